#include "engine_replay.h"

#include <QElapsedTimer>

#include <sqlite3.h>

#include <stdexcept>

namespace mivo::bench {

namespace {

std::runtime_error sqliteFailure(sqlite3* db, const QByteArray& sql)
{
    return std::runtime_error(std::string("SQLite: ") + sqlite3_errmsg(db) + "\n" + sql.left(400).toStdString());
}

void bind(sqlite3* db, sqlite3_stmt* st, const QVariantList& values, const QByteArray& sql)
{
    for (int i = 0; i < values.size(); ++i) {
        const QVariant& v = values[i];
        int rc = SQLITE_OK;
        if (!v.isValid() || v.isNull()) {
            rc = sqlite3_bind_null(st, i + 1);
        } else {
            switch (v.typeId()) {
            case QMetaType::Int:
            case QMetaType::LongLong:
            case QMetaType::UInt:
            case QMetaType::ULongLong:
            case QMetaType::Bool:
                rc = sqlite3_bind_int64(st, i + 1, v.toLongLong());
                break;
            case QMetaType::Double:
                rc = sqlite3_bind_double(st, i + 1, v.toDouble());
                break;
            default: {
                const QByteArray text = v.toString().toUtf8();
                rc = sqlite3_bind_text(st, i + 1, text.constData(), int(text.size()), SQLITE_TRANSIENT);
                break;
            }
            }
        }
        if (rc != SQLITE_OK)
            throw sqliteFailure(db, sql);
    }
}

QVariant columnValue(sqlite3_stmt* st, int i)
{
    switch (sqlite3_column_type(st, i)) {
    case SQLITE_INTEGER:
        return qint64(sqlite3_column_int64(st, i));
    case SQLITE_FLOAT:
        return sqlite3_column_double(st, i);
    case SQLITE_TEXT:
        return QString::fromUtf8(reinterpret_cast<const char*>(sqlite3_column_text(st, i)),
                                 sqlite3_column_bytes(st, i));
    case SQLITE_BLOB:
        return QByteArray(static_cast<const char*>(sqlite3_column_blob(st, i)), sqlite3_column_bytes(st, i));
    default:
        return {};
    }
}

} // namespace

EngineReplay::EngineReplay(const QString& file)
{
    const QByteArray path = file.toUtf8();
    if (sqlite3_open_v2(path.constData(), &m_db, SQLITE_OPEN_READWRITE, nullptr) != SQLITE_OK) {
        const std::string message = m_db ? sqlite3_errmsg(m_db) : "out of memory";
        sqlite3_close(m_db);
        m_db = nullptr;
        throw std::runtime_error("Cannot open " + path.toStdString() + ": " + message);
    }
    // As the program's connection: wait for another writer instead of failing.
    sqlite3_busy_timeout(m_db, 5000);

    for (const QVariantList& row : select(QStringLiteral("SELECT name, params, body FROM sys_functions"))) {
        db::embedded::TableFunction f {row[0].toString(), db::embedded::parameterNames(row[1].toString()),
                                       row[2].toString()};
        m_functions.insert(f.name.toLower(), std::move(f));
    }
    for (const QVariantList& row : select(QStringLiteral("SELECT name, params, body FROM sys_procedures"))) {
        Procedure p;
        p.params = db::embedded::parameterNames(row[1].toString());
        p.body = db::embedded::compileProcedureBody(row[0].toString(), row[2].toString(), p.params);
        m_procedures.insert(row[0].toString().toLower(), std::move(p));
    }
}

EngineReplay::~EngineReplay()
{
    sqlite3_close(m_db);
}

EngineReplay::Planned EngineReplay::plan(const QString& tsql)
{
    const auto cached = m_plans.constFind(tsql);
    if (cached != m_plans.constEnd())
        return *cached;
    using Kind = db::embedded::AdaptedStatement::Kind;
    // Exactly the SQLite text the embedded backend runs.
    const db::embedded::AdaptedStatement adapted = db::embedded::adaptForEmbedded(tsql, m_functions);
    Planned p {adapted.kind, {}, {}, {}};
    if (adapted.kind == Kind::Sql) {
        p.sql = adapted.sql.toUtf8();
    } else if (adapted.kind == Kind::Call) {
        const auto it = m_procedures.constFind(adapted.call.procedure.toLower());
        if (it == m_procedures.constEnd())
            throw std::runtime_error("No procedure " + adapted.call.procedure.toStdString());
        const Procedure& proc = *it;
        // Arguments by name (letters compared without regard to case) or by
        // position; a missing one is NULL.
        QVariantList args(proc.params.size());
        qsizetype position = 0;
        for (const auto& a : adapted.call.arguments) {
            const qsizetype at = a.name.isEmpty() ? position++ : proc.params.indexOf(a.name.toLower());
            if (at < 0 || at >= args.size())
                throw std::runtime_error("Bad argument in " + tsql.toStdString());
            args[at] = a.value;
        }
        for (const auto& s : proc.body) {
            p.body << s.sql.toUtf8();
            QVariantList values;
            for (int k : s.parameterOrder)
                values << args[k];
            p.bodyValues << values;
        }
    }
    // At most 4096 texts are kept: a save carries a new time stamp every time.
    if (m_plans.size() < 4096)
        m_plans.insert(tsql, p);
    return p;
}

qint64 EngineReplay::run(const QByteArray& sql, const QVariantList& values, bool* hasResult, qint64* changed)
{
    sqlite3_stmt* st = nullptr;
    if (sqlite3_prepare_v2(m_db, sql.constData(), int(sql.size()), &st, nullptr) != SQLITE_OK)
        throw sqliteFailure(m_db, sql);
    *hasResult = false;
    if (!st) // nothing but a comment
        return 0;
    const bool writes = !sqlite3_stmt_readonly(st);
    bind(m_db, st, values, sql);
    const int columns = sqlite3_column_count(st);
    qint64 rows = 0;
    int rc;
    while ((rc = sqlite3_step(st)) == SQLITE_ROW) {
        ++rows;
        // Every value read, as a client reads it.
        for (int i = 0; i < columns; ++i) {
            switch (sqlite3_column_type(st, i)) {
            case SQLITE_INTEGER:
                m_sink += quint64(sqlite3_column_int64(st, i));
                break;
            case SQLITE_FLOAT:
                m_sink += quint64(sqlite3_column_double(st, i));
                break;
            case SQLITE_TEXT:
                m_sink += quint64(reinterpret_cast<quintptr>(sqlite3_column_text(st, i)));
                m_sink += quint64(sqlite3_column_bytes(st, i));
                break;
            case SQLITE_BLOB:
                m_sink += quint64(sqlite3_column_bytes(st, i));
                break;
            default:
                break;
            }
        }
    }
    if (rc != SQLITE_DONE) {
        const auto failure = sqliteFailure(m_db, sql);
        sqlite3_finalize(st);
        throw failure;
    }
    *hasResult = columns > 0 && !(columns == 1 && qstrcmp(sqlite3_column_name(st, 0), "raise_error") == 0);
    if (changed && writes && columns == 0)
        *changed += sqlite3_changes(m_db);
    sqlite3_finalize(st);
    return rows;
}

EngineTiming EngineReplay::replay(const QList<db::StatementRecord>& statements)
{
    using Kind = db::embedded::AdaptedStatement::Kind;
    QList<Planned> plans;
    plans.reserve(statements.size());
    for (const auto& s : statements)
        plans << plan(s.sql);

    static const QByteArray savepoint("SAVEPOINT mivo_procedure");
    static const QByteArray release("RELEASE mivo_procedure");
    EngineTiming t;
    QElapsedTimer timer;
    timer.start();
    for (const Planned& p : plans) {
        bool result = false;
        if (p.kind == Kind::Sql) {
            const qint64 rows = run(p.sql, {}, &result, &t.rowsChanged);
            if (result)
                t.rowsRead += rows;
        } else if (p.kind == Kind::Call) {
            run(savepoint, {}, &result, nullptr);
            qint64 resultRows = 0;
            for (qsizetype i = 0; i < p.body.size(); ++i) {
                const qint64 rows = run(p.body[i], p.bodyValues[i], &result, &t.rowsChanged);
                if (result)
                    resultRows = rows;
            }
            run(release, {}, &result, nullptr);
            t.rowsRead += resultRows;
        }
    }
    t.nanoseconds = timer.nsecsElapsed();
    m_sink += quint64(t.nanoseconds & 1);
    return t;
}

void EngineReplay::exec(const QString& sql, const QVariantList& values)
{
    bool result = false;
    run(sql.toUtf8(), values, &result, nullptr);
}

QList<QVariantList> EngineReplay::select(const QString& sql, const QVariantList& values)
{
    const QByteArray text = sql.toUtf8();
    sqlite3_stmt* st = nullptr;
    if (sqlite3_prepare_v2(m_db, text.constData(), int(text.size()), &st, nullptr) != SQLITE_OK)
        throw sqliteFailure(m_db, text);
    bind(m_db, st, values, text);
    QList<QVariantList> rows;
    const int columns = sqlite3_column_count(st);
    int rc;
    while ((rc = sqlite3_step(st)) == SQLITE_ROW) {
        QVariantList row;
        for (int i = 0; i < columns; ++i)
            row << columnValue(st, i);
        rows << row;
    }
    sqlite3_finalize(st);
    if (rc != SQLITE_DONE)
        throw sqliteFailure(m_db, text);
    return rows;
}

QVariant EngineReplay::value(const QString& sql, const QVariantList& values)
{
    const auto rows = select(sql, values);
    return rows.isEmpty() || rows.first().isEmpty() ? QVariant() : rows.first().first();
}

} // namespace mivo::bench
