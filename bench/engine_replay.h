#pragma once

#include "db/connection.h"
#include "db/embedded/tsql_rewriter.h"

#include <QHash>
#include <QList>
#include <QString>
#include <QVariant>

struct sqlite3;

namespace mivo::bench {

// What SQLite alone spent on a list of statements.
struct EngineTiming {
    qint64 nanoseconds = 0;
    qint64 rowsRead = 0; // rows returned to the caller (a procedure: its result rows)
    qint64 rowsChanged = 0; // rows written by INSERT, UPDATE, DELETE and procedures
};

// Replays the statements a step of the program sent, straight on SQLite
// through its C interface, on a connection of its own to the same file: the
// time the database engine alone takes for them. Each T-SQL text is adapted
// beforehand (not timed) exactly as the embedded backend adapts it; then, timed, every
// statement is prepared, run to its end with every column of every row read,
// and finalized. A procedure call runs the procedure's body statements with
// their arguments bound, inside a savepoint, as the embedded database does.
class EngineReplay {
public:
    explicit EngineReplay(const QString& file);
    ~EngineReplay();
    EngineReplay(const EngineReplay&) = delete;
    EngineReplay& operator=(const EngineReplay&) = delete;

    EngineTiming replay(const QList<db::StatementRecord>& statements);

    // Plain SQLite statements for the benchmark's own set-up (not timed).
    void exec(const QString& sql, const QVariantList& values = {});
    QList<QVariantList> select(const QString& sql, const QVariantList& values = {});
    // The first column of the first row, or a null value.
    QVariant value(const QString& sql, const QVariantList& values = {});

private:
    struct Planned {
        db::embedded::AdaptedStatement::Kind kind;
        QByteArray sql; // Sql
        QList<QByteArray> body; // Call: the body's statements
        QList<QVariantList> bodyValues; // Call: the values bound to each
    };
    Planned plan(const QString& tsql);
    // Prepares, binds, steps to the end reading every column, finalizes.
    // Returns the rows; *hasResult: the statement returned columns other
    // than a lone raise_error; rows it wrote are added to *changed.
    qint64 run(const QByteArray& sql, const QVariantList& values, bool* hasResult, qint64* changed);

    sqlite3* m_db = nullptr;
    db::embedded::FunctionCatalogue m_functions;
    struct Procedure {
        QStringList params;
        QList<db::embedded::BodyStatement> body;
    };
    QHash<QString, Procedure> m_procedures; // by lower-case name
    QHash<QString, Planned> m_plans; // by T-SQL text (adaptation is not timed)
    quint64 m_sink = 0;
};

} // namespace mivo::bench
