#include "db/embedded/embedded_backend.h"

#include "db/db_error.h"
#include "db/embedded/tsql_rewriter.h"

#include <QAtomicInteger>
#include <QDir>
#include <QFileInfo>
#include <QSqlDatabase>
#include <QSqlDriver>
#include <QSqlError>
#include <QSqlQuery>
#include <QSqlRecord>
#include <QSqlResult>

#include <sqlite3.h>

#include <cstring>

#include <unordered_map>
#include <vector>

namespace mivo::db {

using embedded::AdaptedStatement;
using embedded::ProcedureCall;

namespace {

QAtomicInteger<int> g_connectionNumber;

// Statements are kept prepared by their T-SQL text. The program sends a few
// hundred distinct texts at most between two changes of selection; when the
// cache is full it starts over.
constexpr size_t kStatementCacheLimit = 256;

// What SQL Server's RAISERROR reports as its number.
constexpr int kRaiseErrorNumber = 50000;

DbError sqliteError(const QSqlError& e)
{
    // SQLite's own message; where the driver refused the statement itself
    // (several statements at once), SQLite has none and the driver's counts.
    QString text = e.databaseText().trimmed();
    if (text.isEmpty() || text == QLatin1String("not an error"))
        text = e.driverText().trimmed();
    if (text.isEmpty())
        text = e.text().trimmed();
    bool ok = false;
    const int code = e.nativeErrorCode().toInt(&ok);
    return DbError(text, ok ? code : 0);
}

// A database file that cannot be opened or read: which file, and SQLite's
// own words for why ("database is locked", "file is not a database" ...).
DbError cannotOpen(const QString& file, const QSqlError& e)
{
    const DbError cause = sqliteError(e);
    return DbError(QStringLiteral("Cannot open database \"%1\" (file %2): %3")
                       .arg(QFileInfo(file).fileName(), QDir::toNativeSeparators(file), cause.text()),
                   cause.nativeCode());
}

DbError noKeyError()
{
    return DbError(QStringLiteral("База данных не вернула ключ добавленной записи: инструкция не добавила строку."));
}

// The first 16 bytes of every SQLite database file.
constexpr char kSqliteHeader[] = "SQLite format 3";
static_assert(sizeof(kSqliteHeader) == 16);

// A transaction's end that makes its changes permanent: what the file check
// must precede besides the statements that change rows themselves.
bool endsTransaction(const QString& sql)
{
    const QString first = sql.trimmed().section(QLatin1Char(' '), 0, 0, QString::SectionSkipEmpty);
    return first.compare(QLatin1String("COMMIT"), Qt::CaseInsensitive) == 0
        || first.compare(QLatin1String("END"), Qt::CaseInsensitive) == 0;
}

// True when the prepared statement writes to the database file (SQLite's
// own judgement, sqlite3_stmt_readonly), or commits a transaction.
bool writesToFile(const QSqlQuery& q, const QString& sql)
{
    if (endsTransaction(sql))
        return true;
    const QVariant handle = q.result() ? q.result()->handle() : QVariant();
    if (!handle.isValid() || qstrcmp(handle.typeName(), "sqlite3_stmt*") != 0)
        return true; // not known: checked like a write
    sqlite3_stmt* statement = *static_cast<sqlite3_stmt* const*>(handle.constData());
    return statement && !sqlite3_stmt_readonly(statement);
}

bool changesRows(const QString& sql)
{
    for (const char* word : {"INSERT", "UPDATE", "DELETE", "REPLACE"})
        if (sql.startsWith(QLatin1String(word), Qt::CaseInsensitive))
            return true;
    return false;
}

struct CachedStatement {
    AdaptedStatement adapted;
    std::unique_ptr<QSqlQuery> query;
    bool writes = false; // known once the query is prepared
};

struct ProcedureStep {
    QString sql;
    QList<int> parameterOrder;
    bool changesRows = false;
    std::unique_ptr<QSqlQuery> query;
    bool writes = false; // known once the query is prepared
};

struct Procedure {
    QString name;
    QStringList params;
    QString body;
    bool compiled = false;
    std::vector<ProcedureStep> steps;
};

} // namespace

struct EmbeddedBackend::Impl {
    QString dataFolder;
    QString connectionName;
    QString file;
    QSqlDatabase db;
    // SQLite's connection under the driver, for the file checks before a
    // write; null where the driver's SQLite is not the one this program is
    // linked with (its structures could differ): the checks are then off.
    sqlite3* handle = nullptr;
    bool open = false;

    embedded::FunctionCatalogue functions;
    std::unordered_map<QString, Procedure> procedures; // by lower-case name
    std::unordered_map<QString, CachedStatement> statements;
    std::unique_ptr<QSqlQuery> savepoint, release, rollbackTo, lastRowId;

    void disconnect()
    {
        // Prepared statements go before the connection they belong to.
        statements.clear();
        procedures.clear();
        functions.clear();
        savepoint.reset();
        release.reset();
        rollbackTo.reset();
        lastRowId.reset();
        handle = nullptr;
        if (db.isValid())
            db.close();
        db = QSqlDatabase();
        if (QSqlDatabase::contains(connectionName))
            QSqlDatabase::removeDatabase(connectionName);
        open = false;
    }

    void requireOpen() const
    {
        if (!open)
            throw DbError(QStringLiteral("Соединение с базой данных закрыто."));
    }

    std::unique_ptr<QSqlQuery> prepare(const QString& sql) const
    {
        auto q = std::make_unique<QSqlQuery>(db);
        q->setForwardOnly(true);
        if (!q->prepare(sql))
            throw sqliteError(q->lastError());
        return q;
    }

    static void run(QSqlQuery& q)
    {
        if (!q.exec()) {
            const QSqlError e = q.lastError();
            q.finish();
            throw sqliteError(e);
        }
    }

    // Reads the remaining rows; `skip` is a column left out (-1: none).
    // Returns the first non-NULL value of column `check` (-1: none).
    static QVariant readRows(QSqlQuery& q, ResultSet& rs, int skip = -1, int check = -1)
    {
        const QSqlRecord record = q.record();
        const int n = record.count();
        rs.columns.reserve(n);
        for (int i = 0; i < n; ++i)
            if (i != skip)
                rs.columns << record.fieldName(i);
        QVariant checked;
        while (q.next()) {
            if (check >= 0 && checked.isNull()) {
                const QVariant v = q.value(check);
                if (!v.isNull())
                    checked = v;
            }
            QVariantList row;
            row.reserve(n);
            for (int i = 0; i < n; ++i) {
                if (i == skip)
                    continue;
                QVariant v = q.value(i);
                if (v.isNull())
                    v = QVariant();
                row.append(std::move(v));
            }
            rs.rows.append(std::move(row));
        }
        if (q.lastError().type() != QSqlError::NoError) {
            const QSqlError e = q.lastError();
            q.finish();
            throw sqliteError(e);
        }
        return checked;
    }

    CachedStatement& statement(const QString& sql)
    {
        auto it = statements.find(sql);
        if (it != statements.end())
            return it->second;
        AdaptedStatement adapted = embedded::adaptForEmbedded(sql, functions);
        if (statements.size() >= kStatementCacheLimit)
            statements.clear();
        CachedStatement& entry = statements[sql];
        entry.adapted = std::move(adapted);
        return entry;
    }

    QSqlQuery& prepared(CachedStatement& entry) const
    {
        if (!entry.query) {
            entry.query = prepare(entry.adapted.sql);
            entry.writes = writesToFile(*entry.query, entry.adapted.sql);
        }
        return *entry.query;
    }

    // The driver's SQLite connection, when the driver runs the same SQLite
    // library as this program.
    void takeHandle()
    {
        handle = nullptr;
        const QVariant v = db.driver() ? db.driver()->handle() : QVariant();
        if (!v.isValid() || qstrcmp(v.typeName(), "sqlite3*") != 0)
            return;
        QSqlQuery q(db);
        q.setForwardOnly(true);
        if (!q.exec(QStringLiteral("SELECT sqlite_version()")) || !q.next()
            || q.value(0).toString() != QLatin1String(sqlite3_libversion()))
            return;
        handle = *static_cast<sqlite3* const*>(v.constData());
    }

    // Before every write: the file the connection has open must still be the
    // database file of its name, with a database header. A file deleted or
    // renamed under the running program takes writes that nobody will ever
    // read (they go into the unlinked file and its log); a file whose header
    // was overwritten takes them into the log only. Two calls of the file
    // system and a read of 16 bytes, made only where something is written.
    void requireFileInPlace() const
    {
        if (!handle)
            return;
        int moved = 0;
        if (sqlite3_file_control(handle, "main", SQLITE_FCNTL_HAS_MOVED, &moved) == SQLITE_OK && moved)
            throw DbError(QStringLiteral("Файл базы данных %1 удалён или заменён другим файлом во время работы "
                                         "программы. Изменение не сохранено: оно попало бы в файл, которого больше "
                                         "нет на диске. Закройте программу и проверьте, на месте ли файл.")
                              .arg(QDir::toNativeSeparators(file)),
                          SQLITE_READONLY_DBMOVED);
        sqlite3_file* opened = nullptr;
        if (sqlite3_file_control(handle, "main", SQLITE_FCNTL_FILE_POINTER, &opened) != SQLITE_OK || !opened
            || !opened->pMethods)
            return;
        char header[sizeof(kSqliteHeader)] = {};
        const int rc = opened->pMethods->xRead(opened, header, int(sizeof header), 0);
        if (rc != SQLITE_OK || std::memcmp(header, kSqliteHeader, sizeof header) != 0)
            throw DbError(QStringLiteral("Файл базы данных %1 повреждён во время работы программы: в его начале нет "
                                         "заголовка базы данных SQLite. Изменение не сохранено. Закройте программу "
                                         "и восстановите файл из резервной копии.")
                              .arg(QDir::toNativeSeparators(file)),
                          SQLITE_NOTADB);
    }

    // Runs a statement of the program, checking the file first when the
    // statement writes. A refused commit ends the transaction: nothing of it
    // is kept.
    void runChecked(CachedStatement& entry)
    {
        QSqlQuery& q = prepared(entry);
        if (entry.writes) {
            try {
                requireFileInPlace();
            } catch (const DbError&) {
                if (endsTransaction(entry.adapted.sql) && handle && !sqlite3_get_autocommit(handle)) {
                    QSqlQuery rollback(db);
                    rollback.exec(QStringLiteral("ROLLBACK"));
                }
                throw;
            }
        }
        run(q);
    }

    QSqlQuery& fixed(std::unique_ptr<QSqlQuery>& slot, const char* sql) const
    {
        if (!slot)
            slot = prepare(QLatin1String(sql));
        return *slot;
    }

    // The first statement on the file: here a locked, damaged or unreadable
    // file shows itself (SQLite opens files lazily).
    void checkLogin(const ConnectionParams& p, const QString& path) const
    {
        QSqlQuery q(db);
        q.setForwardOnly(true);
        if (!q.prepare(QStringLiteral("SELECT password FROM sys_logins WHERE name = ? COLLATE NOCASE")))
            throw cannotOpen(path, q.lastError());
        q.bindValue(0, p.user);
        if (!q.exec())
            throw cannotOpen(path, q.lastError());
        bool accepted = false;
        while (q.next())
            accepted = accepted || q.value(0).toString() == p.password;
        if (!accepted)
            throw DbError(QStringLiteral("Login failed for user '%1'.").arg(p.user), 18456);
    }

    // Commits: a write-ahead log, written and flushed to the disk once per
    // commit (synchronous FULL): a save the program reported survives a
    // crash or a power cut, as with the rollback journal, but waits for one
    // flush of the log instead of the journal's and the database file's
    // several. (NORMAL would flush only at checkpoints: cheaper still, but
    // the last saves could be lost on a power cut.) The mode is kept in the
    // file; where it cannot be set (a folder the user may not write, a file
    // another program holds locked), the rollback journal stays, which is
    // just as durable.
    void useWriteAheadLog() const
    {
        QSqlQuery q(db);
        q.setForwardOnly(true);
        q.exec(QStringLiteral("PRAGMA journal_mode = WAL"));
        q.finish();
        if (!q.exec(QStringLiteral("PRAGMA synchronous = FULL")))
            throw sqliteError(q.lastError());
        q.finish();
    }

    // Procedures and functions do not change while the program runs: read
    // them once per connection.
    void loadCatalogues()
    {
        QSqlQuery q(db);
        q.setForwardOnly(true);
        if (!q.exec(QStringLiteral("SELECT name, params, body FROM sys_functions")))
            throw sqliteError(q.lastError());
        while (q.next()) {
            embedded::TableFunction f {q.value(0).toString(), embedded::parameterNames(q.value(1).toString()),
                                       q.value(2).toString()};
            functions.insert(f.name.toLower(), std::move(f));
        }
        if (!q.exec(QStringLiteral("SELECT name, params, body FROM sys_procedures")))
            throw sqliteError(q.lastError());
        while (q.next()) {
            Procedure p;
            p.name = q.value(0).toString();
            p.params = embedded::parameterNames(q.value(1).toString());
            p.body = q.value(2).toString();
            procedures[p.name.toLower()] = std::move(p);
        }
    }

    Procedure& procedure(const QString& name)
    {
        const auto it = procedures.find(name.toLower());
        if (it == procedures.end())
            throw DbError(QStringLiteral("Could not find stored procedure '%1'.").arg(name), 2812);
        Procedure& p = it->second;
        if (!p.compiled) {
            const QList<embedded::BodyStatement> body = embedded::compileProcedureBody(p.name, p.body, p.params);
            p.steps.clear();
            p.steps.reserve(size_t(body.size()));
            for (const auto& s : body)
                p.steps.push_back(ProcedureStep {s.sql, s.parameterOrder, changesRows(s.sql), nullptr});
            p.compiled = true;
        }
        return p;
    }

    static QVariantList argumentValues(const Procedure& p, const ProcedureCall& call)
    {
        QVariantList values(p.params.size());
        std::vector<bool> given(size_t(p.params.size()), false);
        qsizetype position = 0;
        for (const auto& argument : call.arguments) {
            qsizetype at = -1;
            if (argument.name.isEmpty()) {
                at = position++;
                if (at >= p.params.size())
                    throw DbError(
                        QStringLiteral("Procedure or function %1 has too many arguments specified.").arg(p.name), 8144);
            } else {
                for (qsizetype i = 0; i < p.params.size() && at < 0; ++i)
                    if (p.params[i].compare(argument.name, Qt::CaseInsensitive) == 0)
                        at = i;
                if (at < 0)
                    throw DbError(QStringLiteral("@%1 is not a parameter for procedure %2.").arg(argument.name, p.name),
                                  8145);
            }
            if (given[size_t(at)])
                throw DbError(QStringLiteral("Parameter '@%1' was supplied multiple times.").arg(p.params[at]), 8143);
            given[size_t(at)] = true;
            values[at] = argument.value;
        }
        return values;
    }

    // Runs a procedure as one unit. Returns its result rows; adds the rows
    // its statements changed to *changed.
    ResultSet call(const ProcedureCall& call, qint64* changed)
    {
        Procedure& p = procedure(call.procedure);
        const QVariantList values = argumentValues(p, call);

        // A savepoint works inside and outside a transaction of the caller.
        run(fixed(savepoint, "SAVEPOINT mivo_procedure"));
        ResultSet result;
        qint64 touched = 0;
        bool fileChecked = false;
        try {
            for (ProcedureStep& step : p.steps) {
                if (!step.query) {
                    step.query = prepare(step.sql);
                    step.writes = writesToFile(*step.query, step.sql);
                }
                if (step.writes && !fileChecked) {
                    requireFileInPlace();
                    fileChecked = true;
                }
                QSqlQuery& q = *step.query;
                for (qsizetype k = 0; k < step.parameterOrder.size(); ++k)
                    q.bindValue(int(k), values[step.parameterOrder[k]]);
                run(q);
                if (q.isSelect()) {
                    const int raise = q.record().indexOf(QStringLiteral("raise_error"));
                    ResultSet rows;
                    const QVariant raised = readRows(q, rows, raise, raise);
                    q.finish();
                    if (!raised.isNull())
                        throw DbError(raised.toString(), kRaiseErrorNumber);
                    if (!rows.columns.isEmpty())
                        result = std::move(rows);
                } else {
                    if (step.changesRows)
                        touched += q.numRowsAffected();
                    q.finish();
                }
            }
            run(fixed(release, "RELEASE mivo_procedure"));
        } catch (...) {
            try {
                run(fixed(rollbackTo, "ROLLBACK TO mivo_procedure"));
                run(fixed(release, "RELEASE mivo_procedure"));
            } catch (const DbError&) {
                // SQLite may have rolled the whole transaction back already.
            }
            throw;
        }
        if (changed)
            *changed += touched;
        return result;
    }
};

EmbeddedBackend::EmbeddedBackend(QString dataFolder) : d(std::make_unique<Impl>())
{
    d->dataFolder = std::move(dataFolder);
    d->connectionName = QStringLiteral("mivo-sqlite-%1").arg(g_connectionNumber.fetchAndAddRelaxed(1));
}

EmbeddedBackend::~EmbeddedBackend()
{
    d->disconnect();
}

void EmbeddedBackend::open(const ConnectionParams& params)
{
    close();
    const QString server = params.server.trimmed();
    const QString file = QDir(d->dataFolder).absoluteFilePath(server);
    if (server.isEmpty() || !QFileInfo(file).isFile())
        throw DbError(QStringLiteral("Cannot open database \"%1\": the file %2 does not exist.")
                          .arg(server, QDir::toNativeSeparators(file)));

    d->db = QSqlDatabase::addDatabase(QStringLiteral("QSQLITE"), d->connectionName);
    if (!d->db.isValid()) {
        d->disconnect();
        throw DbError(QStringLiteral("Драйвер SQLite для Qt не установлен (QSQLITE)."));
    }
    d->db.setDatabaseName(file);
    // Two connections on one file (two users, or a test of optimistic
    // updates) wait for each other's writes instead of failing at once.
    d->db.setConnectOptions(QStringLiteral("QSQLITE_BUSY_TIMEOUT=5000"));
    if (!d->db.open()) {
        const QSqlError e = d->db.lastError();
        d->disconnect();
        throw cannotOpen(file, e);
    }
    try {
        // As on the server: the login first, then the catalogue.
        d->checkLogin(params, file);
        if (params.catalogue.compare(QLatin1String("QOR"), Qt::CaseInsensitive) != 0)
            throw DbError(QStringLiteral("Cannot open database \"%1\" requested by the login. The login failed.")
                              .arg(params.catalogue),
                          4060);
        d->useWriteAheadLog();
        d->loadCatalogues();
    } catch (...) {
        d->disconnect();
        throw;
    }
    d->file = file;
    d->takeHandle();
    d->open = true;
}

void EmbeddedBackend::close()
{
    d->disconnect();
}

bool EmbeddedBackend::isOpen() const
{
    return d->open;
}

ResultSet EmbeddedBackend::query(const QString& sql)
{
    d->requireOpen();
    CachedStatement& entry = d->statement(sql);
    switch (entry.adapted.kind) {
    case AdaptedStatement::Kind::Nothing:
        return {};
    case AdaptedStatement::Kind::Call:
        return d->call(entry.adapted.call, nullptr);
    case AdaptedStatement::Kind::Sql:
        break;
    }
    d->runChecked(entry);
    QSqlQuery& q = *entry.query;
    ResultSet rs;
    if (q.isSelect())
        Impl::readRows(q, rs);
    q.finish();
    return rs;
}

qint64 EmbeddedBackend::execute(const QString& sql)
{
    d->requireOpen();
    CachedStatement& entry = d->statement(sql);
    switch (entry.adapted.kind) {
    case AdaptedStatement::Kind::Nothing:
        return -1;
    case AdaptedStatement::Kind::Call: {
        qint64 changed = 0;
        d->call(entry.adapted.call, &changed);
        return changed;
    }
    case AdaptedStatement::Kind::Sql:
        break;
    }
    d->runChecked(entry);
    QSqlQuery& q = *entry.query;
    const qint64 touched = entry.adapted.changesRows ? q.numRowsAffected() : -1;
    q.finish();
    return touched;
}

qint64 EmbeddedBackend::insert(const QString& sql)
{
    d->requireOpen();
    CachedStatement& entry = d->statement(sql);
    switch (entry.adapted.kind) {
    case AdaptedStatement::Kind::Nothing:
        throw noKeyError();
    case AdaptedStatement::Kind::Call: {
        qint64 changed = 0;
        d->call(entry.adapted.call, &changed);
        if (changed <= 0)
            throw noKeyError();
        QSqlQuery& q = d->fixed(d->lastRowId, "SELECT last_insert_rowid()");
        Impl::run(q);
        const qint64 id = q.next() ? q.value(0).toLongLong() : 0;
        q.finish();
        return id;
    }
    case AdaptedStatement::Kind::Sql:
        break;
    }
    d->runChecked(entry);
    QSqlQuery& q = *entry.query;
    const bool added = entry.adapted.addsRows && q.numRowsAffected() > 0;
    const QVariant id = added ? q.lastInsertId() : QVariant();
    q.finish();
    if (!id.isValid())
        throw noKeyError();
    return id.toLongLong();
}

QString EmbeddedBackend::kind() const
{
    return QStringLiteral("SQLite");
}

QString EmbeddedBackend::databaseFile() const
{
    return d->file;
}

sqlite3* EmbeddedBackend::sqliteHandle() const
{
    return d->handle;
}

std::unique_ptr<Backend> makeEmbeddedBackend(const QString& dataFolder)
{
    return std::make_unique<EmbeddedBackend>(dataFolder);
}

} // namespace mivo::db
