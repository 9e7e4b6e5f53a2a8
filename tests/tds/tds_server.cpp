#include "tds/tds_server.h"

#include "tds/engine_errors.h"
#include "tds/server_semantics.h"

#include "db/db_error.h"
#include "db/embedded/embedded_backend.h"
#include "db/embedded/tsql_rewriter.h"

#include <QAtomicInteger>
#include <QElapsedTimer>
#include <QFile>
#include <QFileInfo>
#include <QMutexLocker>
#include <QRegularExpression>
#include <QSet>
#include <QSqlDatabase>
#include <QSqlError>
#include <QSqlQuery>
#include <QStringDecoder>
#include <QTcpSocket>
#include <QTimer>

#include <algorithm>
#include <functional>
#include <optional>
#include <stdexcept>

namespace mivo::tds {

// --- log -----------------------------------------------------------------------

void WireLog::addBatch(const QString& text)
{
    QMutexLocker lock(&m_mutex);
    m_batches << text;
    if (m_file.isEmpty())
        return;
    QFile f(m_file);
    if (f.open(QIODevice::WriteOnly | QIODevice::Append)) {
        QString line = text;
        line.replace(QLatin1String("\r\n"), QLatin1String("\\n")).replace(QLatin1Char('\n'), QLatin1String("\\n"));
        f.write((line + QLatin1Char('\n')).toUtf8());
    }
}

void WireLog::addLogin(const QString& user, bool accepted)
{
    QMutexLocker lock(&m_mutex);
    m_logins << (accepted ? user : user + QStringLiteral(" (refused)"));
}

void WireLog::addError(int number)
{
    QMutexLocker lock(&m_mutex);
    m_errors << number;
}

QStringList WireLog::batches() const
{
    QMutexLocker lock(&m_mutex);
    return m_batches;
}

QStringList WireLog::logins() const
{
    QMutexLocker lock(&m_mutex);
    return m_logins;
}

QList<int> WireLog::errors() const
{
    QMutexLocker lock(&m_mutex);
    return m_errors;
}

void WireLog::addRpc(const QString& procedure)
{
    QMutexLocker lock(&m_mutex);
    m_rpcs << procedure;
}

QStringList WireLog::rpcs() const
{
    QMutexLocker lock(&m_mutex);
    return m_rpcs;
}

void WireLog::addPreLogin(int encryption)
{
    QMutexLocker lock(&m_mutex);
    m_encryption << encryption;
}

QList<int> WireLog::preLoginEncryption() const
{
    QMutexLocker lock(&m_mutex);
    return m_encryption;
}

void WireLog::setFile(const QString& path)
{
    QMutexLocker lock(&m_mutex);
    m_file = path;
}

// A refusal as SQL Server words and numbers it.
struct ServerError {
    int number = 50000;
    quint8 severity = 16;
    quint8 state = 1;
    QString text;
};

namespace {

constexpr quint32 kTds74 = 0x74000004;
constexpr int kPacketSize = 4096;

// Environment change types.
constexpr quint8 kEnvDatabase = 1, kEnvLanguage = 2, kEnvPacketSize = 4;


// The embedded backend speaks SQL Server's numbers where it imitates the
// server (logins, procedures, RAISERROR) and SQLite's otherwise; the latter
// are translated for the refusals a client meets most.
ServerError serverError(const db::DbError& e)
{
    ServerError r;
    r.text = e.text();
    struct Rule {
        const char* pattern;
        int number;
        const char* text;
    };
    static const Rule rules[] = {
        {R"(^no such table: (?:\w+\.)?(.+)$)", 208, "Invalid object name '%1'."},
        {R"(^no such column: (.+)$)", 207, "Invalid column name '%1'."},
        {R"re(^near "(.*)": syntax error$)re", 102, "Incorrect syntax near '%1'."},
        {R"(^NOT NULL constraint failed: (\w+)\.(\w+)$)", 515,
         "Cannot insert the value NULL into column '%2', table 'QOR.dbo.%1'; column does not allow nulls. INSERT "
         "fails."},
        {R"(^attempt to write a readonly database$)", 3906,
         "Failed to update database \"QOR\" because the database is read-only."},
        {R"(^UNIQUE constraint failed: (\w+)\..*$)", 2627,
         "Violation of PRIMARY KEY constraint 'PK_%1'. Cannot insert duplicate key in object 'dbo.%1'."},
    };
    for (const Rule& rule : rules) {
        const QRegularExpression re(QString::fromLatin1(rule.pattern));
        const QRegularExpressionMatch m = re.match(e.text().trimmed());
        if (!m.hasMatch())
            continue;
        r.number = rule.number;
        QString text = QString::fromLatin1(rule.text);
        for (int i = 1; i <= m.lastCapturedIndex(); ++i)
            text = text.arg(m.captured(i));
        r.text = text;
        if (const EngineError* known = engineError(r.number)) {
            r.severity = known->severity;
            r.state = known->state;
        }
        return r;
    }
    // The numbers the embedded backend gives in SQL Server's own terms.
    static const QList<int> serverNumbers = {102, 137, 241, 242, 2741, 2812, 4060, 8143, 8144, 8145, 18456, 50000};
    if (serverNumbers.contains(e.nativeCode())) {
        r.number = e.nativeCode();
        r.severity = r.number == 18456 ? 14 : r.number == 4060 ? 11 : 16;
    }
    return r;
}

// An error of the engine's table by its number, with its severity and state.
ServerError tableError(int number, const QString& text)
{
    ServerError r {number, 16, 1, text};
    if (const EngineError* e = engineError(number)) {
        r.severity = e->severity;
        r.state = e->state;
    }
    return r;
}

// SQLite's refusal because another connection holds the file's write lock.
bool isBusy(const db::DbError& e)
{
    const int primary = e.nativeCode() & 0xff;
    return primary == 5 /* SQLITE_BUSY */ || primary == 6 /* SQLITE_LOCKED */
        || e.text().contains(QLatin1String("database is locked"));
}

// Literals as the server reads them (serverStatement): date literals by the
// session's date order, varchar literals in the database's code page, text
// compared as the database's collation.
QString serverLiterals(const QString& sql, const QString& dateOrder, const ColumnCatalogue& columns)
{
    return serverStatement(sql, dateOrder, columns);
}

bool callsWithoutExec(const QString& sql)
{
    static const QStringList statements = {
        QStringLiteral("SELECT"),   QStringLiteral("INSERT"),  QStringLiteral("UPDATE"),   QStringLiteral("DELETE"),
        QStringLiteral("EXEC"),     QStringLiteral("EXECUTE"), QStringLiteral("SET"),      QStringLiteral("WITH"),
        QStringLiteral("BEGIN"),    QStringLiteral("COMMIT"),  QStringLiteral("ROLLBACK"), QStringLiteral("SAVE"),
        QStringLiteral("IF"),       QStringLiteral("WHILE"),   QStringLiteral("DECLARE"),  QStringLiteral("PRINT"),
        QStringLiteral("RETURN"),   QStringLiteral("CREATE"),  QStringLiteral("ALTER"),    QStringLiteral("DROP"),
        QStringLiteral("TRUNCATE"), QStringLiteral("MERGE"),   QStringLiteral("USE"),      QStringLiteral("RAISERROR"),
        QStringLiteral("THROW"),    QStringLiteral("GRANT"),   QStringLiteral("REVOKE"),   QStringLiteral("DENY"),
        QStringLiteral("WAITFOR"),
    };
    const QList<db::embedded::Token> tokens = db::embedded::tokenize(sql);
    for (const auto& t : tokens) {
        if (t.isTrivia())
            continue;
        return (t.kind == db::embedded::TokenKind::Word || t.kind == db::embedded::TokenKind::QuotedName)
            && !statements.contains(t.text(sql).toString().toUpper());
    }
    return false;
}

QStringList words(const QString& sql)
{
    QStringList w;
    for (const auto& t : db::embedded::tokenize(sql))
        if (!t.isTrivia())
            w << t.text(sql).toString();
    return w;
}

} // namespace

// --- triggers ------------------------------------------------------------------

Trigger Trigger::audit(const QString& table, const QString& auditTable, bool nocount)
{
    Trigger t;
    t.table = table;
    t.events = {QStringLiteral("INSERT"), QStringLiteral("UPDATE"), QStringLiteral("DELETE")};
    t.statements = {QStringLiteral("INSERT INTO %1 (table_name, event) VALUES ('%2', '@event')").arg(auditTable, table)};
    t.nocount = nocount;
    return t;
}

Trigger Trigger::touchNothing(const QString& table, const QString& otherTable, const QString& column, bool nocount)
{
    Trigger t;
    t.table = table;
    t.events = {QStringLiteral("INSERT"), QStringLiteral("UPDATE"), QStringLiteral("DELETE")};
    t.statements = {QStringLiteral("UPDATE %1 SET %2 = %2 WHERE 1 = 0").arg(otherTable, column)};
    t.nocount = nocount;
    return t;
}

// --- engine ----------------------------------------------------------------------

class Session;

enum class LockMode { Shared, Exclusive };

// What a statement touches: the tables it names (through views, procedures,
// functions and triggers too), whether it writes, and the table an INSERT,
// UPDATE or DELETE changes (for its triggers).
struct Access {
    QSet<QString> tables; // lower-case
    bool writes = false;
    QString target; // lower-case; empty: none known
};

namespace {

// SQLite lets one connection write the file at a time: every writing
// transaction holds this resource besides its tables.
const QString kWholeDatabase = QStringLiteral("*database*");

QAtomicInteger<int> g_engineNumber;

QString firstWord(const QString& sql)
{
    for (const auto& t : db::embedded::tokenize(sql))
        if (!t.isTrivia())
            return t.text(sql).toString().toUpper();
    return {};
}

} // namespace

// What the sessions of one server share: the schema's names (for locks), the
// lock table, the sessions (for deadlocks), the triggers and the injected
// errors. Lives on the server's thread; triggers and injected errors may be
// added from any thread.
class Engine {
public:
    explicit Engine(const QString& file) : m_connection(QStringLiteral("mivo-tds-engine-%1").arg(g_engineNumber++))
    {
        m_db = QSqlDatabase::addDatabase(QStringLiteral("QSQLITE"), m_connection);
        m_db.setDatabaseName(file);
        if (!m_db.open())
            throw std::runtime_error("cannot open " + file.toStdString() + ": "
                                     + m_db.lastError().text().toStdString());
        loadCatalogue();
    }

    ~Engine()
    {
        m_db.close();
        m_db = QSqlDatabase();
        QSqlDatabase::removeDatabase(m_connection);
    }

    // --- names ---

    // After a change of the schema (also one made outside the server).
    void schemaChanged() { m_stale = true; }

    Access access(const QString& statement)
    {
        refresh();
        const auto cached = m_access.constFind(statement);
        if (cached != m_access.cend())
            return *cached;
        Access a;
        const QList<db::embedded::Token> tokens = db::embedded::tokenize(statement);
        QStringList w;
        for (const auto& t : tokens)
            if (!t.isTrivia())
                w << t.text(statement).toString();
        const QString first = w.value(0).toUpper();
        for (const QString& x : std::as_const(w))
            addNamed(db::embedded::unquotedName(x).toLower(), a.tables, a.writes, 0);
        a.writes = a.writes || first == QLatin1String("INSERT") || first == QLatin1String("UPDATE")
            || first == QLatin1String("DELETE") || first == QLatin1String("MERGE");
        // The changed table: INSERT [INTO] t, UPDATE t, DELETE [FROM] t.
        if (first == QLatin1String("INSERT") || first == QLatin1String("UPDATE") || first == QLatin1String("DELETE")) {
            qsizetype i = 1;
            if (i < w.size() && (w[i].toUpper() == QLatin1String("INTO") || w[i].toUpper() == QLatin1String("FROM")))
                ++i;
            // catalogue.schema.table
            while (i + 2 < w.size() && w[i + 1] == QLatin1String("."))
                i += 2;
            const QString name = i < w.size() ? db::embedded::unquotedName(w[i]).toLower() : QString();
            if (m_tables.contains(name))
                a.target = name;
        }
        if (m_access.size() > 1000)
            m_access.clear();
        m_access.insert(statement, a);
        return a;
    }

    // The error that refuses the whole batch before it runs (a syntax error,
    // an unknown column), or none (number 0).
    ServerError compileError(const QString& statement)
    {
        refresh();
        const auto cached = m_compiled.constFind(statement);
        if (cached != m_compiled.cend())
            return *cached;
        ServerError result {0, 16, 1, {}};
        try {
            const db::embedded::AdaptedStatement adapted = db::embedded::adaptForEmbedded(statement, m_functions);
            if (adapted.kind == db::embedded::AdaptedStatement::Kind::Sql) {
                QSqlQuery q(m_db);
                if (!q.prepare(adapted.sql)) {
                    const ServerError e = serverError(db::DbError(q.lastError().databaseText(), 0));
                    if (e.number == 102 || e.number == 207)
                        result = e;
                }
            }
        } catch (const db::DbError& e) {
            const ServerError se = serverError(e);
            if (const EngineError* known = engineError(se.number); known && known->scope == ErrorScope::Compile)
                result = se;
        }
        if (m_compiled.size() > 1000)
            m_compiled.clear();
        m_compiled.insert(statement, result);
        return result;
    }

    // --- locks ---

    // The other sessions whose locks stand in the way of `mode` on the
    // statement's tables (and, for a write, of the whole database's).
    QSet<quint16> conflicts(quint16 spid, const Access& a, LockMode mode) const
    {
        QSet<quint16> blockers;
        const auto check = [&](const QString& resource) {
            const auto held = m_locks.constFind(resource);
            if (held == m_locks.cend())
                return;
            for (auto h = held->cbegin(); h != held->cend(); ++h)
                if (h.key() != spid && (mode == LockMode::Exclusive || h.value() == LockMode::Exclusive))
                    blockers.insert(h.key());
        };
        for (const QString& t : a.tables)
            check(t);
        if (mode == LockMode::Exclusive)
            check(kWholeDatabase);
        return blockers;
    }

    void grant(quint16 spid, const Access& a, LockMode mode)
    {
        const auto take = [&](const QString& resource) {
            auto& holders = m_locks[resource];
            const auto h = holders.find(spid);
            if (h == holders.end())
                holders.insert(spid, mode);
            else if (mode == LockMode::Exclusive)
                h.value() = mode;
        };
        for (const QString& t : a.tables)
            take(t);
        if (mode == LockMode::Exclusive)
            take(kWholeDatabase);
    }

    void release(quint16 spid)
    {
        for (auto it = m_locks.begin(); it != m_locks.end();) {
            it->remove(spid);
            it = it->isEmpty() ? m_locks.erase(it) : std::next(it);
        }
    }

    // --- sessions ---

    void enrol(quint16 spid, Session* s) { m_sessions.insert(spid, s); }
    void leave(quint16 spid)
    {
        m_sessions.remove(spid);
        release(spid);
    }
    QList<Session*> sessions() const { return m_sessions.values(); }

    // The victim of a deadlock that `waiting`'s request closes, or nullptr.
    Session* deadlockVictim(Session* waiting) const;

    // --- triggers and injected errors ---

    void addTrigger(const Trigger& t)
    {
        QMutexLocker lock(&m_mutex);
        m_triggers << t;
        m_stale = true;
    }

    QList<Trigger> triggersOn(const QString& table, const QString& event) const
    {
        QMutexLocker lock(&m_mutex);
        QList<Trigger> found;
        for (const Trigger& t : m_triggers)
            if (t.table.compare(table, Qt::CaseInsensitive) == 0 && t.events.contains(event, Qt::CaseInsensitive))
                found << t;
        return found;
    }

    void injectError(const QString& text, int number)
    {
        QMutexLocker lock(&m_mutex);
        m_injected.removeIf([&](const auto& rule) { return rule.first.compare(text, Qt::CaseInsensitive) == 0; });
        if (number != 0)
            m_injected.append({text, number});
    }

    int injectedError(const QString& statement) const
    {
        QMutexLocker lock(&m_mutex);
        for (const auto& rule : m_injected)
            if (statement.contains(rule.first, Qt::CaseInsensitive))
                return rule.second;
        return 0;
    }

private:
    void refresh()
    {
        if (m_stale.fetchAndStoreRelaxed(0))
            loadCatalogue();
    }

    // The tables behind each view, procedure, function and trigger.
    void loadCatalogue()
    {
        m_tables.clear();
        m_behind.clear();
        m_writingRoutines.clear();
        m_functions.clear();
        m_access.clear();
        m_compiled.clear();
        QHash<QString, QString> bodies;
        QSqlQuery q(m_db);
        q.setForwardOnly(true);
        if (q.exec(QStringLiteral("SELECT type, name, sql FROM sqlite_master WHERE type IN ('table', 'view') AND name "
                                  "NOT LIKE 'sqlite_%'")))
            while (q.next()) {
                const QString name = q.value(1).toString().toLower();
                if (q.value(0).toString() == QLatin1String("table"))
                    m_tables.insert(name);
                else
                    bodies.insert(name, q.value(2).toString());
            }
        for (const char* routines : {"SELECT name, body, params FROM sys_procedures",
                                     "SELECT name, body, params FROM sys_functions"}) {
            if (!q.exec(QLatin1String(routines)))
                continue;
            const bool functions = QByteArray(routines).contains("functions");
            while (q.next()) {
                bodies.insert(q.value(0).toString().toLower(), q.value(1).toString());
                if (functions) {
                    db::embedded::TableFunction f {q.value(0).toString(),
                                                   db::embedded::parameterNames(q.value(2).toString()),
                                                   q.value(1).toString()};
                    m_functions.insert(f.name.toLower(), std::move(f));
                }
            }
        }
        {
            QMutexLocker lock(&m_mutex);
            for (const Trigger& t : std::as_const(m_triggers))
                bodies[t.table.toLower()] += QLatin1Char(';') + t.statements.join(QLatin1Char(';'));
        }
        // A name's tables, read from its body (names it shares with a
        // table: the table itself and what its triggers touch).
        for (auto it = bodies.cbegin(); it != bodies.cend(); ++it) {
            QSet<QString> names;
            bool writes = false;
            const QString& body = it.value();
            for (const auto& t : db::embedded::tokenize(body)) {
                if (t.isTrivia())
                    continue;
                const QString w = db::embedded::unquotedName(t.text(body)).toLower();
                if (w == QLatin1String("insert") || w == QLatin1String("update") || w == QLatin1String("delete"))
                    writes = true;
                names.insert(w);
            }
            m_behind.insert(it.key(), names);
            if (writes)
                m_writingRoutines.insert(it.key());
        }
    }

    // Adds the tables behind a name, depth-limited against cycles.
    void addNamed(const QString& name, QSet<QString>& tables, bool& writes, int depth) const
    {
        if (depth > 8 || name.isEmpty())
            return;
        if (m_tables.contains(name))
            tables.insert(name);
        const auto behind = m_behind.constFind(name);
        if (behind == m_behind.cend())
            return;
        // A table's triggers write when it is written: counted by the caller.
        if (m_writingRoutines.contains(name) && !m_tables.contains(name))
            writes = true;
        for (const QString& n : *behind)
            if (n != name)
                addNamed(n, tables, writes, depth + 1);
    }

    QString m_connection;
    QSqlDatabase m_db;
    QAtomicInteger<int> m_stale = 0;
    QSet<QString> m_tables;
    QHash<QString, QSet<QString>> m_behind;
    QSet<QString> m_writingRoutines;
    db::embedded::FunctionCatalogue m_functions;
    QHash<QString, Access> m_access;
    QHash<QString, ServerError> m_compiled;
    QHash<QString, QHash<quint16, LockMode>> m_locks;
    QHash<quint16, Session*> m_sessions;
    mutable QMutex m_mutex;
    QList<Trigger> m_triggers;
    QList<std::pair<QString, int>> m_injected;
};

// --- session -------------------------------------------------------------------

namespace {

// How often a waiting statement tries again.
constexpr int kRetryMs = 5;

// ENVCHANGE of a transaction's begin (8), commit (9) or rollback (10): the
// 8-byte descriptor as the new value (begin) or the old one.
QByteArray transactionChange(quint8 type, quint64 descriptor)
{
    QByteArray id(8, '\0');
    for (int i = 0; i < 8; ++i)
        id[i] = char((descriptor >> (8 * i)) & 0xff);
    QByteArray body;
    body.append(char(type));
    if (type == 8) {
        body.append(char(8)).append(id).append(char(0));
    } else {
        body.append(char(0)).append(char(8)).append(id);
    }
    QByteArray token;
    token.append(char(kTokenEnvChange));
    token.append(char(body.size() & 0xff)).append(char(body.size() >> 8));
    return token + body;
}

// "hh:mm[:ss[.mmm]]" as milliseconds; -1 when it is not that.
qint64 delayMs(const QString& text)
{
    static const QRegularExpression form(QStringLiteral(R"(^(\d{1,2}):(\d{1,2})(?::(\d{1,2})(?:\.(\d{1,3}))?)?$)"));
    const QRegularExpressionMatch m = form.match(text.trimmed());
    if (!m.hasMatch())
        return -1;
    return ((m.captured(1).toLongLong() * 60 + m.captured(2).toLongLong()) * 60 + m.captured(3).toLongLong()) * 1000
        + m.captured(4).leftJustified(3, QLatin1Char('0')).toLongLong();
}

// The procedure an RPC request calls: its name, or for the well-known ones
// sent by number, theirs.
QString rpcName(const QByteArray& payload)
{
    const auto u16 = [&](qsizetype at) {
        return at + 2 <= payload.size() ? quint16(quint8(payload[at]) | (quint8(payload[at + 1]) << 8)) : quint16(0);
    };
    if (payload.size() < 4)
        return {};
    const qsizetype headers = qsizetype(quint8(payload[0]) | (quint8(payload[1]) << 8) | (quint8(payload[2]) << 16)
                                        | (quint32(quint8(payload[3])) << 24));
    const quint16 length = u16(headers);
    if (length == 0xFFFF) {
        static const char* const known[] = {"",         "sp_cursor",     "sp_cursoropen", "sp_cursorprepare",
                                            "sp_cursorexecute", "sp_cursorprepexec", "sp_cursorunprepare",
                                            "sp_cursorfetch",   "sp_cursoroption",   "sp_cursorclose",
                                            "sp_executesql",    "sp_prepare",        "sp_execute",
                                            "sp_prepexec",      "sp_prepexecrpc",    "sp_unprepare"};
        const quint16 id = u16(headers + 2);
        return id < std::size(known) ? QString::fromLatin1(known[id]) : QStringLiteral("#%1").arg(id);
    }
    const QByteArray name = payload.mid(headers + 2, qsizetype(length) * 2);
    return QString::fromUtf16(reinterpret_cast<const char16_t*>(name.constData()), name.size() / 2);
}

quint16 commandOf(const QString& first)
{
    if (first == QLatin1String("INSERT"))
        return kCmdInsert;
    if (first == QLatin1String("UPDATE"))
        return kCmdUpdate;
    if (first == QLatin1String("DELETE"))
        return kCmdDelete;
    if (first == QLatin1String("SELECT"))
        return kCmdSelect;
    return kCmdNone;
}

// An error raised by the server itself, with its number from the engine's
// table.
struct Raised {
    ServerError error;
};

// The batch ended; its refusal is written already.
struct BatchEnded { };

} // namespace

class Session : public QObject {
public:
    Session(QTcpSocket* socket, TdsServer& server, quint16 spid)
        : QObject(&server), m_socket(socket), m_server(server), m_engine(server.engine()), m_spid(spid)
    {
        socket->setParent(this);
        connect(socket, &QTcpSocket::readyRead, this, &Session::readIncoming);
        connect(socket, &QTcpSocket::disconnected, this, &Session::end);
        m_retry.setSingleShot(true);
        connect(&m_retry, &QTimer::timeout, this, &Session::proceed);
        m_engine.enrol(m_spid, this);
    }

    ~Session() override { leave(); }

    // --- what the engine asks of a session (deadlocks) ---

    quint16 spid() const { return m_spid; }
    // The sessions this one's statement waits for; nullptr when it does not
    // wait for a lock.
    const QSet<quint16>* waitingFor() const
    {
        return m_batch && m_batch->waiting ? &m_batch->blockers : nullptr;
    }
    int deadlockPriority() const { return m_deadlockPriority; }
    qint64 written() const { return m_written; }

    // Chosen as a deadlock victim while waiting: the batch ends with 1205,
    // the transaction is rolled back.
    void becomeVictim()
    {
        if (!m_batch)
            return;
        PendingBatch& b = *m_batch;
        refuse(b.out, deadlockError(), b.procedure);
        rollbackTransaction(b.out);
        m_rowCount = 0;
        b.status = kDoneError;
        finishBatch();
    }

private:
    enum class Stage { PreLogin, Login, Ready, Closing };
    enum class Step { Next, Wait, End };

    // A batch being run: kept between the tries of a waiting statement.
    struct PendingBatch {
        QStringList statements;
        qsizetype next = 0;
        TokenWriter out;
        QVariant scopeIdentity; // a batch is a scope of its own
        quint16 status = 0;
        QString procedure;
        bool waiting = false; // for a lock
        QElapsedTimer waitingSince;
        QSet<quint16> blockers;
        qint64 delayUntil = -1; // WAITFOR: ms of `clock`
        QElapsedTimer clock;
    };

    void leave()
    {
        if (m_left)
            return;
        m_left = true;
        m_retry.stop();
        m_batch.reset();
        m_engine.leave(m_spid);
    }

    void end()
    {
        leave();
        if (m_db)
            m_db->close(); // rolls an open transaction back
        m_stage = Stage::Closing;
        deleteLater();
    }

    void readIncoming()
    {
        m_reader.feed(m_socket->readAll());
        try {
            quint8 type = 0;
            QByteArray payload;
            while (m_stage != Stage::Closing && m_reader.next(&type, &payload)) {
                if (type == kAttention)
                    attention();
                else if (m_batch)
                    m_queue.append({type, payload}); // no MARS: after the batch
                else
                    handle(type, payload);
            }
        } catch (const std::exception& e) {
            fail(e);
        }
    }

    void fail(const std::exception& e)
    {
        qWarning("TDS session %d: %s", int(m_spid), e.what());
        m_stage = Stage::Closing;
        leave();
        m_socket->disconnectFromHost();
    }

    void send(const QByteArray& payload)
    {
        m_socket->write(framePackets(kTabularResult, payload, m_packetSize, m_spid));
    }

    void handle(quint8 type, const QByteArray& payload)
    {
        switch (type) {
        case kPreLogin:
            if (m_stage != Stage::PreLogin)
                throw std::runtime_error("a second pre-login");
            preLogin(payload);
            return;
        case kLogin7:
            if (m_stage == Stage::Ready)
                throw std::runtime_error("a second login");
            login(payload);
            return;
        case kSqlBatch:
            if (m_stage != Stage::Ready)
                throw std::runtime_error("a batch before the login");
            batch(payload);
            return;
        case kRpc: {
            m_server.log()->addRpc(rpcName(payload));
            TokenWriter out;
            refuse(out,
                   ServerError {50000, 16, 1,
                                QStringLiteral("The test server runs SQL batches only; remote procedure calls "
                                               "(prepared statements) are not supported.")},
                   QString());
            out.finish(kDoneError);
            send(out.bytes());
            return;
        }
        default:
            throw std::runtime_error("unexpected packet type " + std::to_string(type));
        }
    }

    // The client's cancel: a batch still running (waiting for a lock, in a
    // WAITFOR) stops where it is; its transaction stays as it is. The
    // acknowledgement is a DONE with the attention bit, alone: the client
    // drops whatever came before it.
    void attention()
    {
        if (m_batch) {
            m_retry.stop();
            m_batch.reset();
        }
        TokenWriter out;
        out.done(kTokenDone, kDoneAttention, kCmdNone, 0);
        send(out.bytes());
        drainQueue();
    }

    void drainQueue()
    {
        while (!m_batch && !m_queue.isEmpty() && m_stage != Stage::Closing) {
            const auto [type, payload] = m_queue.takeFirst();
            handle(type, payload);
        }
    }

    void preLogin(const QByteArray& payload)
    {
        const PreLogin p = parsePreLogin(payload);
        send(preLoginResponse());
        // A client that demands encryption gives up on "not supported".
        m_stage = p.hasEncryption && (p.encryption == kEncryptOn || p.encryption == kEncryptRequired) ? Stage::Closing
                                                                                                      : Stage::Login;
        if (p.hasEncryption)
            m_server.log()->addPreLogin(p.encryption);
    }

    void login(const QByteArray& payload)
    {
        const Login7 l = parseLogin7(payload);
        TokenWriter out;
        const QString database = l.database.isEmpty() ? QStringLiteral("QOR") : l.database;
        auto db = std::make_unique<db::EmbeddedBackend>(QFileInfo(m_server.databaseFile()).absolutePath());
        try {
            db->open(
                db::ConnectionParams {QFileInfo(m_server.databaseFile()).fileName(), database, l.userName, l.password});
        } catch (const db::DbError& e) {
            ServerError err = serverError(e);
            refuse(out, err, QString());
            if (err.number == 4060)
                refuse(out, ServerError {18456, 14, 1, QStringLiteral("Login failed for user '%1'.").arg(l.userName)},
                       QString());
            out.finish(kDoneError);
            send(out.bytes());
            m_server.log()->addLogin(l.userName, false);
            m_stage = Stage::Closing;
            m_socket->disconnectFromHost();
            return;
        }
        m_db = std::move(db);
        installServerSemantics(m_db->sqliteHandle());
        // A statement that meets another connection's write lock fails at
        // once (and waits here, without holding up the other sessions).
        try {
            m_db->execute(QStringLiteral("PRAGMA busy_timeout = 0"));
        } catch (const db::DbError&) {
            // Then it waits in SQLite (at most the backend's busy timeout).
        }
        m_user = l.userName;
        m_server.log()->addLogin(l.userName, true);

        // As SQL Server answers a login: database, collation, language,
        // the acknowledgement, the packet size, DONE.
        const QString server = TdsServer::serverName();
        out.envChange(kEnvDatabase, database, QStringLiteral("master"));
        out.message(false, 5701, 2, 0, QStringLiteral("Changed database context to '%1'.").arg(database), server,
                    QString(), 1);
        out.envChangeCollation(cyrillicCollation());
        out.envChange(kEnvLanguage, QStringLiteral("us_english"), QString());
        out.message(false, 5703, 1, 0, QStringLiteral("Changed language setting to us_english."), server, QString(), 1);
        out.loginAck(QStringLiteral("Microsoft SQL Server"), std::min(l.tdsVersion, kTds74));
        out.envChange(kEnvPacketSize, QString::number(kPacketSize), QString::number(kPacketSize));
        out.done(kTokenDone, kDoneFinal, kCmdNone, 0);
        send(out.bytes());
        m_packetSize = kPacketSize;
        m_stage = Stage::Ready;
    }

    void refuse(TokenWriter& out, const ServerError& e, const QString& procedure)
    {
        out.message(true, e.number, e.state, e.severity, e.text, TdsServer::serverName(), procedure, 1);
        m_server.log()->addError(e.number);
    }

    ServerError deadlockError() const
    {
        const EngineError* e = engineError(1205);
        return tableError(1205, engineErrorText(*e, {QString::number(m_spid)}));
    }

    // --- batches -------------------------------------------------------------

    void batch(const QByteArray& payload)
    {
        const QString text = batchText(payload);
        m_server.log()->addBatch(text);
        PendingBatch b;
        b.statements = db::embedded::splitStatements(text);
        b.clock.start();
        // A procedure may be called without EXEC as the first statement of a
        // batch (drivers do: "sp_datatype_info_100 11").
        if (!b.statements.isEmpty() && callsWithoutExec(b.statements[0]))
            b.statements[0] = QStringLiteral("EXEC ") + b.statements[0];
        // The engine compiles the batch first: a syntax error runs none of it.
        for (const QString& statement : std::as_const(b.statements)) {
            const QString first = firstWord(statement);
            if (first != QLatin1String("SELECT") && first != QLatin1String("INSERT") && first != QLatin1String("UPDATE")
                && first != QLatin1String("DELETE") && first != QLatin1String("WITH"))
                continue;
            if (variable(statement))
                continue;
            // A literal that is no date in the session's order is a run-time
            // error (241, 242), not a compile error: left for the run.
            QString compiled;
            try {
                compiled = serverLiterals(statement, m_dateFormat, m_server.columns());
            } catch (const db::DbError&) {
                continue;
            }
            const ServerError e = m_engine.compileError(compiled);
            if (e.number != 0) {
                refuse(b.out, e, QString());
                b.out.finish(kDoneError);
                send(b.out.bytes());
                return;
            }
        }
        m_batch.emplace(std::move(b));
        proceed();
    }

    // Runs the batch's statements from where it stopped, until it ends or a
    // statement has to wait.
    void proceed()
    {
        if (!m_batch)
            return;
        PendingBatch& b = *m_batch;
        while (b.next < b.statements.size()) {
            const Step s = step(b.statements[b.next]);
            if (!m_batch)
                return; // ended meanwhile (a deadlock victim)
            if (s == Step::Wait) {
                qint64 wait = kRetryMs;
                if (b.delayUntil >= 0)
                    wait = std::clamp<qint64>(b.delayUntil - b.clock.elapsed(), 0, 50);
                m_retry.start(int(wait));
                return;
            }
            if (s == Step::End)
                break;
            ++b.next;
        }
        finishBatch();
    }

    void finishBatch()
    {
        m_retry.stop();
        PendingBatch& b = *m_batch;
        b.out.finish(b.status);
        send(b.out.bytes());
        m_batch.reset();
        try {
            drainQueue();
        } catch (const std::exception& e) {
            fail(e);
        }
    }

    quint16 countStatus() const { return m_nocount ? quint16(kDoneMore) : quint16(kDoneMore | kDoneCount); }

    // One statement: Next when it ended (also with an error that ends only
    // the statement), Wait when it waits for a lock or a delay, End when the
    // batch ends.
    Step step(const QString& statement)
    {
        PendingBatch& b = *m_batch;
        b.procedure.clear();
        const QString first = firstWord(statement);
        if (first.isEmpty())
            return Step::Next;
        try {
            if (const int injected = m_engine.injectedError(statement)) {
                const EngineError* e = engineError(injected);
                throw Raised {
                    injected == 1205 ? deadlockError()
                                     : tableError(injected, e ? engineErrorText(*e) : QStringLiteral("Error %1.").arg(injected))};
            }
            if (first == QLatin1String("WAITFOR"))
                return waitFor(statement);
            if (takesLocks(first, statement)) {
                const Access a = m_engine.access(statement);
                const LockMode mode = a.writes ? LockMode::Exclusive : LockMode::Shared;
                const QSet<quint16> blockers = m_engine.conflicts(m_spid, a, mode);
                if (!blockers.isEmpty())
                    return waitForLock(blockers);
                if (m_tranCount > 0 && (mode == LockMode::Exclusive || m_holdShared))
                    m_engine.grant(m_spid, a, mode);
                if (m_tranCount > 0 && a.writes && !m_sqliteTransaction) {
                    m_db->execute(QStringLiteral("BEGIN TRANSACTION"));
                    m_sqliteTransaction = true;
                }
            }
            run(statement, first);
            b.waiting = false;
            return Step::Next;
        } catch (const db::DbError& e) {
            if (isBusy(e))
                return waitForLock({}); // a writer outside this server
            return failed(serverError(e));
        } catch (const std::invalid_argument& e) {
            return failed(tableError(245, QString::fromUtf8(e.what())));
        } catch (const Raised& r) {
            return failed(r.error);
        } catch (const BatchEnded&) {
            b.status = kDoneError;
            m_rowCount = 0;
            return Step::End;
        }
    }

    // Statements that read or write tables (the server's own statements do
    // not).
    bool takesLocks(const QString& first, const QString& statement)
    {
        static const QStringList own = {QStringLiteral("SET"),     QStringLiteral("BEGIN"), QStringLiteral("COMMIT"),
                                        QStringLiteral("ROLLBACK"), QStringLiteral("PRINT"), QStringLiteral("IF"),
                                        QStringLiteral("SAVE")};
        return !own.contains(first) && !variable(statement);
    }

    Step waitForLock(const QSet<quint16>& blockers)
    {
        PendingBatch& b = *m_batch;
        if (!b.waiting) {
            b.waiting = true;
            b.waitingSince.start();
        }
        b.blockers = blockers;
        if (m_lockTimeout >= 0 && b.waitingSince.elapsed() >= m_lockTimeout) {
            b.waiting = false;
            return failed(tableError(1222, engineErrorText(*engineError(1222))));
        }
        if (Session* victim = m_engine.deadlockVictim(this)) {
            if (victim == this) {
                b.waiting = false;
                return failed(deadlockError());
            }
            victim->becomeVictim();
        }
        return Step::Wait;
    }

    Step waitFor(const QString& statement)
    {
        PendingBatch& b = *m_batch;
        if (b.delayUntil < 0) {
            const QStringList w = words(statement);
            const qint64 ms = w.size() == 3 && w[1].toUpper() == QLatin1String("DELAY")
                ? delayMs(db::embedded::stringValue(w[2]))
                : -1;
            if (ms < 0)
                throw Raised {tableError(102, QStringLiteral("Incorrect syntax near '%1'.").arg(w.value(1)))};
            b.delayUntil = b.clock.elapsed() + ms;
        }
        if (b.clock.elapsed() < b.delayUntil)
            return Step::Wait;
        b.delayUntil = -1;
        m_rowCount = 0;
        return Step::Next;
    }

    // A refused statement: how far the refusal reaches is the engine's
    // table's (engine_errors.h); under SET XACT_ABORT ON every error ends
    // the batch and rolls the transaction back.
    Step failed(const ServerError& e)
    {
        PendingBatch& b = *m_batch;
        const EngineError* known = engineError(e.number);
        ErrorScope scope = known ? known->scope : ErrorScope::Statement;
        if (m_xactAbort && scope != ErrorScope::Compile)
            scope = ErrorScope::BatchRollback;
        refuse(b.out, e, b.procedure);
        m_rowCount = 0;
        switch (scope) {
        case ErrorScope::Statement:
            b.out.done(kTokenDone, kDoneMore | kDoneError, kCmdNone, 0);
            return Step::Next;
        case ErrorScope::BatchRollback:
            rollbackTransaction(b.out);
            [[fallthrough]];
        case ErrorScope::Batch:
        case ErrorScope::Compile:
            b.status = kDoneError;
            return Step::End;
        }
        return Step::End;
    }

    // --- transactions ----------------------------------------------------------

    void beginTransaction(TokenWriter& out)
    {
        if (m_tranCount++ == 0) {
            m_transactionId = ++s_transactions;
            m_written = 0;
            out.raw(transactionChange(8, m_transactionId));
        }
    }

    void commitTransaction(TokenWriter& out)
    {
        if (m_tranCount == 0) {
            const EngineError* e = engineError(3902);
            throw Raised {tableError(3902, engineErrorText(*e))};
        }
        if (--m_tranCount > 0)
            return;
        if (m_sqliteTransaction) {
            m_sqliteTransaction = false;
            try {
                m_db->execute(QStringLiteral("COMMIT TRANSACTION"));
            } catch (...) {
                endTransaction(out, 10);
                throw;
            }
        }
        endTransaction(out, 9);
    }

    // Rolls back the whole transaction, if one is open.
    void rollbackTransaction(TokenWriter& out)
    {
        if (m_tranCount == 0)
            return;
        if (m_sqliteTransaction) {
            m_sqliteTransaction = false;
            try {
                m_db->execute(QStringLiteral("ROLLBACK TRANSACTION"));
            } catch (const db::DbError&) {
                // SQLite may have ended it already.
            }
        }
        endTransaction(out, 10);
    }

    void endTransaction(TokenWriter& out, quint8 change)
    {
        m_tranCount = 0;
        m_engine.release(m_spid);
        out.raw(transactionChange(change, m_transactionId));
    }

    // --- statements ------------------------------------------------------------

    void run(const QString& statement, const QString& first)
    {
        PendingBatch& b = *m_batch;
        TokenWriter& out = b.out;
        const QStringList w = words(statement);
        if (first == QLatin1String("SET")) {
            set(w);
            m_rowCount = 0;
            return;
        }
        if (first == QLatin1String("BEGIN") && w.size() >= 2
            && (w[1].toUpper() == QLatin1String("TRAN") || w[1].toUpper() == QLatin1String("TRANSACTION"))) {
            beginTransaction(out);
            m_rowCount = 0;
            out.done(kTokenDone, kDoneMore, kCmdNone, 0);
            return;
        }
        if (first == QLatin1String("COMMIT")) {
            m_rowCount = 0;
            commitTransaction(out);
            out.done(kTokenDone, kDoneMore, kCmdNone, 0);
            return;
        }
        if (first == QLatin1String("ROLLBACK")) {
            m_rowCount = 0;
            if (m_tranCount == 0) {
                const EngineError* e = engineError(3903);
                throw Raised {tableError(3903, engineErrorText(*e))};
            }
            rollbackTransaction(out);
            out.done(kTokenDone, kDoneMore, kCmdNone, 0);
            return;
        }
        if (first == QLatin1String("SAVE"))
            throw Raised {tableError(50000, QStringLiteral("The test server does not keep savepoints."))};
        if (first == QLatin1String("IF")) {
            // IF @@TRANCOUNT > 0 COMMIT | ROLLBACK ...
            static const QRegularExpression pattern(
                QStringLiteral(R"(^\s*IF\s+@@TRANCOUNT\s*>\s*0\s+((?:COMMIT|ROLLBACK)\b.*)$)"),
                QRegularExpression::CaseInsensitiveOption | QRegularExpression::DotMatchesEverythingOption);
            const QRegularExpressionMatch m = pattern.match(statement);
            if (!m.hasMatch())
                throw Raised {tableError(50000, QStringLiteral("The test server runs IF @@TRANCOUNT > 0 COMMIT or "
                                                               "ROLLBACK only."))};
            m_rowCount = 0;
            if (m_tranCount > 0)
                run(m.captured(1), firstWord(m.captured(1)));
            return;
        }
        if (first == QLatin1String("PRINT")) {
            const QString what = statement.trimmed().mid(5).trimmed();
            const QList<db::embedded::Token> t = db::embedded::tokenize(what);
            const bool literal = t.size() == 1 && t[0].kind == db::embedded::TokenKind::String;
            out.message(false, 0, 1, 0, literal ? db::embedded::stringValue(what) : what, TdsServer::serverName(),
                        b.procedure, 1);
            m_rowCount = 0;
            return;
        }
        const QString sql = serverLiterals(statement, m_dateFormat, m_server.columns());
        if (first == QLatin1String("SELECT") || first == QLatin1String("WITH")) {
            if (variable(sql, &out, &b.scopeIdentity))
                return;
            const db::ResultSet rs = m_db->query(sql);
            rows(rs, out, kTokenDone, kCmdSelect);
            m_rowCount = rs.rows.size();
            return;
        }
        if (first == QLatin1String("INSERT") || first == QLatin1String("UPDATE") || first == QLatin1String("DELETE")) {
            const Access a = m_engine.access(statement);
            const QList<Trigger> triggers = a.target.isEmpty() ? QList<Trigger>() : m_engine.triggersOn(a.target, first);
            if (triggers.isEmpty()) {
                const qint64 n = std::max<qint64>(m_db->execute(sql), 0);
                if (first == QLatin1String("INSERT") && n > 0)
                    b.scopeIdentity = m_identity = lastInsertId();
                storeAsTyped(a.target);
                changed(first, n);
                return;
            }
            // The statement and its triggers are one unit.
            m_db->execute(QStringLiteral("SAVEPOINT mivo_trigger"));
            qint64 n = 0;
            try {
                n = std::max<qint64>(m_db->execute(sql), 0);
                if (first == QLatin1String("INSERT") && n > 0)
                    b.scopeIdentity = m_identity = lastInsertId();
            } catch (...) {
                undoTo();
                throw;
            }
            try {
                fire(triggers, first, out);
            } catch (const db::DbError& e) {
                // An error in a trigger ends the batch and its transaction.
                undoTo();
                refuse(out, serverError(e), QString());
                rollbackTransaction(out);
                throw BatchEnded {};
            }
            m_db->execute(QStringLiteral("RELEASE mivo_trigger"));
            storeAsTyped(a.target);
            changed(first, n);
            return;
        }
        if (first == QLatin1String("EXEC") || first == QLatin1String("EXECUTE")) {
            // The procedure's name without catalogue and schema.
            for (int i = 1; i < w.size() && !w[i].startsWith(QLatin1Char('@')); ++i) {
                if (w[i] == QLatin1String("."))
                    continue;
                b.procedure = db::embedded::unquotedName(w[i]);
                if (i + 1 >= w.size() || w[i + 1] != QLatin1String("."))
                    break;
            }
            const db::ResultSet rs = m_db->query(sql);
            if (!rs.columns.isEmpty())
                rows(rs, out, kTokenDoneInProc, kCmdSelect);
            out.returnStatus(0);
            out.done(kTokenDoneProc, kDoneMore, kCmdExecute, 0);
            // EXECUTE keeps the caller's @@ROWCOUNT.
            return;
        }
        m_db->execute(sql);
        if (first == QLatin1String("CREATE") || first == QLatin1String("DROP") || first == QLatin1String("ALTER"))
            m_engine.schemaChanged();
        m_rowCount = 0;
        out.done(kTokenDone, kDoneMore, kCmdNone, 0);
    }

    void changed(const QString& first, qint64 n)
    {
        m_batch->out.done(kTokenDone, countStatus(), commandOf(first), quint64(n));
        m_rowCount = n;
        if (m_tranCount > 0)
            m_written += n;
    }

    QVariant lastInsertId()
    {
        const db::ResultSet id = m_db->query(QStringLiteral("SELECT last_insert_rowid()"));
        return id.rows.value(0).value(0);
    }

    void undoTo()
    {
        try {
            m_db->execute(QStringLiteral("ROLLBACK TO mivo_trigger"));
            m_db->execute(QStringLiteral("RELEASE mivo_trigger"));
        } catch (const db::DbError&) {
            // SQLite may have rolled the whole transaction back already.
        }
    }

    // The written table's values as its columns' types hold them.
    void storeAsTyped(const QString& table)
    {
        if (table.isEmpty())
            return;
        for (const QString& statement : m_server.columns().storeAsTyped(table))
            m_db->execute(statement);
    }

    // The AFTER triggers of a statement. Their counts go out as DONEINPROC
    // before the statement's own DONE, unless SET NOCOUNT ON (the session's
    // or the trigger's own); the caller's @@ROWCOUNT stays the statement's.
    // An INSERT of a trigger sets @@IDENTITY, not SCOPE_IDENTITY().
    void fire(const QList<Trigger>& triggers, const QString& event, TokenWriter& out)
    {
        for (const Trigger& t : triggers) {
            for (const QString& statement : t.statements) {
                QString sql = statement;
                sql.replace(QLatin1String("@event"), event);
                const QString first = firstWord(sql);
                const qint64 n = std::max<qint64>(m_db->execute(serverLiterals(sql, m_dateFormat, m_server.columns())), 0);
                if (first == QLatin1String("INSERT") && n > 0)
                    m_identity = lastInsertId();
                if (!m_nocount && !t.nocount)
                    out.done(kTokenDoneInProc, kDoneMore | kDoneCount, commandOf(first), quint64(n));
            }
        }
    }

    void rows(const db::ResultSet& rs, TokenWriter& out, Token done, quint16 command)
    {
        const QList<Column> columns = m_server.columns().describe(rs);
        // Rows are written to a buffer first: a value that does not fit its
        // column refuses the statement before any of its tokens went out.
        TokenWriter result;
        result.columnMetadata(columns);
        for (const QVariantList& row : rs.rows)
            result.row(columns, row);
        out.raw(result.bytes());
        out.done(done, countStatus(), command, quint64(rs.rows.size()));
    }

    // SELECT of one of the session's values: @@ROWCOUNT, ROWCOUNT_BIG(),
    // @@TRANCOUNT, @@SPID, @@LOCK_TIMEOUT, SCOPE_IDENTITY() (the key of the last INSERT of
    // this batch) and @@IDENTITY (of this session, also a trigger's), alone,
    // optionally cast to int or bigint and named. With out null: only
    // whether the statement is one.
    bool variable(const QString& sql, TokenWriter* out = nullptr, const QVariant* scopeIdentity = nullptr)
    {
        static const QRegularExpression pattern(
            QStringLiteral(R"(^\s*SELECT\s+(CAST\s*\(\s*)?(SCOPE_IDENTITY\s*\(\s*\)|ROWCOUNT_BIG\s*\(\s*\)|)"
                           R"(@@IDENTITY|@@ROWCOUNT|@@TRANCOUNT|@@SPID|@@LOCK_TIMEOUT)\s*(?:AS\s+(\w+)\s*\))?)"
                           R"(\s*(?:AS\s+\[?(\w+)\]?)?\s*;?\s*$)"),
            QRegularExpression::CaseInsensitiveOption);
        const QRegularExpressionMatch m = pattern.match(sql);
        if (!m.hasMatch())
            return false;
        if (!out)
            return true;
        const QString name = m.captured(2).toUpper().remove(QLatin1Char(' '));
        const QString cast = m.captured(3).toLower();
        const bool identity = name.startsWith(QLatin1String("SCOPE")) || name == QLatin1String("@@IDENTITY");
        if (!m.captured(1).isEmpty() && cast != QLatin1String("bigint") && cast != QLatin1String("int"))
            throw db::DbError(QStringLiteral("The test server casts %1 only to bigint or int.").arg(m.captured(2)));
        if (identity && m.captured(1).isEmpty())
            throw db::DbError(
                QStringLiteral("The test server returns %1 only cast to bigint or int.").arg(m.captured(2)));
        QVariant value;
        SqlType type = SqlType::Int;
        if (name.startsWith(QLatin1String("SCOPE")))
            value = *scopeIdentity;
        else if (name == QLatin1String("@@IDENTITY"))
            value = m_identity;
        else if (name == QLatin1String("@@ROWCOUNT"))
            value = m_rowCount;
        else if (name.startsWith(QLatin1String("ROWCOUNT_BIG"))) {
            value = m_rowCount;
            type = SqlType::BigInt;
        } else if (name == QLatin1String("@@TRANCOUNT"))
            value = m_tranCount;
        else if (name == QLatin1String("@@LOCK_TIMEOUT"))
            value = m_lockTimeout;
        else
            value = int(m_spid);
        if (!cast.isEmpty())
            type = cast == QLatin1String("int") ? SqlType::Int : SqlType::BigInt;
        if (type == SqlType::Int && !value.isNull())
            value = int(value.toLongLong());
        const Column c {m.captured(4), type, identity, 0};
        out->columnMetadata({c});
        out->row({c}, {value});
        out->done(kTokenDone, countStatus(), kCmdSelect, 1);
        m_rowCount = 1;
        return true;
    }

    // SET options are kept per session, as the server keeps them.
    void set(const QStringList& w)
    {
        if (w.size() < 3)
            throw db::DbError(QStringLiteral("Incorrect syntax near '%1'.").arg(w.last()), 102);
        const QString option = w[1].toUpper();
        const QString value = w.mid(2).join(QLatin1Char(' '));
        const QString v = value.toUpper();
        if (option.startsWith(QLatin1Char('@')))
            throw db::DbError(QStringLiteral("Must declare the scalar variable \"%1\".").arg(w[1]), 137);
        const auto onOff = [&]() {
            if (v != QLatin1String("ON") && v != QLatin1String("OFF"))
                throw db::DbError(QStringLiteral("Incorrect syntax near '%1'.").arg(value), 102);
            return v == QLatin1String("ON");
        };
        if (option == QLatin1String("NOCOUNT")) {
            m_nocount = onOff();
            return;
        }
        if (option == QLatin1String("XACT_ABORT")) {
            m_xactAbort = onOff();
            return;
        }
        if (option == QLatin1String("LOCK_TIMEOUT")) {
            bool ok = false;
            const int ms = QString(value).remove(QLatin1Char(' ')).toInt(&ok);
            if (!ok)
                throw db::DbError(QStringLiteral("Incorrect syntax near '%1'.").arg(value), 102);
            m_lockTimeout = ms < 0 ? -1 : ms;
            return;
        }
        if (option == QLatin1String("DEADLOCK_PRIORITY")) {
            bool ok = false;
            const int n = value.toInt(&ok);
            if (ok)
                m_deadlockPriority = n;
            else if (v == QLatin1String("LOW") || v == QLatin1String("NORMAL") || v == QLatin1String("HIGH"))
                m_deadlockPriority = v == QLatin1String("LOW") ? -5 : v == QLatin1String("HIGH") ? 5 : 0;
            else
                throw db::DbError(QStringLiteral("Incorrect syntax near '%1'.").arg(value), 102);
            return;
        }
        if (option == QLatin1String("TRANSACTION")) {
            // SET TRANSACTION ISOLATION LEVEL ...
            m_holdShared = v.contains(QLatin1String("REPEATABLE")) || v.contains(QLatin1String("SERIALIZABLE"));
            m_options.insert(option, value);
            return;
        }
        if (option == QLatin1String("DATEFORMAT")) {
            static const QStringList orders = {QStringLiteral("mdy"), QStringLiteral("dmy"), QStringLiteral("ymd"),
                                               QStringLiteral("ydm"), QStringLiteral("myd"), QStringLiteral("dym")};
            const QString order = db::embedded::unquotedName(value).toLower();
            if (!orders.contains(order))
                throw db::DbError(QStringLiteral("'%1' is not a valid date order.").arg(value), 2741);
            m_dateFormat = order;
            return;
        }
        m_options.insert(option, value);
    }

    static inline quint64 s_transactions = 0;

    QTcpSocket* m_socket;
    TdsServer& m_server;
    Engine& m_engine;
    MessageReader m_reader;
    quint16 m_spid;
    int m_packetSize = kPacketSize;
    Stage m_stage = Stage::PreLogin;
    std::unique_ptr<db::EmbeddedBackend> m_db;
    QString m_user;
    bool m_nocount = false;
    bool m_xactAbort = false;
    bool m_holdShared = false; // REPEATABLE READ, SERIALIZABLE
    int m_lockTimeout = -1; // ms; -1: for ever
    int m_deadlockPriority = 0;
    QString m_dateFormat = QStringLiteral("mdy");
    QHash<QString, QString> m_options;
    QVariant m_identity;
    qint64 m_rowCount = 0; // @@ROWCOUNT
    int m_tranCount = 0; // @@TRANCOUNT
    bool m_sqliteTransaction = false; // begun at the transaction's first write
    quint64 m_transactionId = 0;
    qint64 m_written = 0; // rows the open transaction changed
    std::optional<PendingBatch> m_batch;
    QList<std::pair<quint8, QByteArray>> m_queue;
    QTimer m_retry;
    bool m_left = false;
};

Session* Engine::deadlockVictim(Session* waiting) const
{
    // A path of waits from the waiting session back to itself.
    QList<Session*> path;
    QSet<quint16> seen;
    const std::function<bool(quint16)> reaches = [&](quint16 spid) -> bool {
        if (spid == waiting->spid())
            return true;
        if (seen.contains(spid))
            return false;
        seen.insert(spid);
        Session* s = m_sessions.value(spid);
        const QSet<quint16>* next = s ? s->waitingFor() : nullptr;
        if (!next)
            return false;
        path.append(s);
        for (quint16 n : *next)
            if (reaches(n))
                return true;
        path.removeLast();
        return false;
    };
    const QSet<quint16>* first = waiting->waitingFor();
    if (!first)
        return nullptr;
    bool cycle = false;
    for (quint16 n : *first)
        if ((cycle = reaches(n)))
            break;
    if (!cycle)
        return nullptr;
    Session* victim = waiting;
    for (Session* s : std::as_const(path))
        if (s->deadlockPriority() < victim->deadlockPriority()
            || (s->deadlockPriority() == victim->deadlockPriority() && s->written() < victim->written()))
            victim = s;
    return victim;
}

// --- server --------------------------------------------------------------------

TdsServer::TdsServer(QString databaseFile, QObject* parent)
    : QObject(parent),
      m_databaseFile(std::move(databaseFile)),
      m_columns(m_databaseFile),
      m_log(std::make_shared<WireLog>())
{
    m_columns.prepareDatabase(m_databaseFile);
    m_engine = std::make_unique<Engine>(m_databaseFile);
    connect(&m_listener, &QTcpServer::newConnection, this, &TdsServer::acceptConnections);
}

TdsServer::~TdsServer()
{
    // The sessions go before the engine they use (also those about to be
    // deleted after their client went).
    const QObjectList children = this->children();
    for (QObject* child : children)
        if (auto* session = dynamic_cast<Session*>(child))
            delete session;
}

bool TdsServer::listen(const QHostAddress& address, quint16 port)
{
    return m_listener.listen(address, port);
}

QString TdsServer::serverName()
{
    return QStringLiteral("MIVO-TDS");
}

void TdsServer::addTrigger(const Trigger& trigger)
{
    m_engine->addTrigger(trigger);
}

void TdsServer::injectError(const QString& statementText, int number)
{
    m_engine->injectError(statementText, number);
}

void TdsServer::acceptConnections()
{
    while (QTcpSocket* socket = m_listener.nextPendingConnection()) {
        new Session(socket, *this, m_nextSpid);
        m_nextSpid = m_nextSpid >= 30000 ? 51 : quint16(m_nextSpid + 1);
    }
}

// --- thread ----------------------------------------------------------------------

TdsServerThread::TdsServerThread(const QString& databaseFile) : m_file(databaseFile)
{
    startServer();
}

TdsServerThread::~TdsServerThread()
{
    stopServer();
}

QString TdsServerThread::address() const
{
    return QStringLiteral("127.0.0.1,%1").arg(m_port);
}

void TdsServerThread::stopServer()
{
    quit();
    wait();
}

void TdsServerThread::startServer()
{
    if (isRunning())
        return;
    m_failure.clear();
    start();
    m_started.acquire();
    if (!m_failure.isEmpty()) {
        wait();
        throw std::runtime_error(m_failure.toStdString());
    }
}

void TdsServerThread::addTrigger(const Trigger& trigger)
{
    QMutexLocker lock(&m_mutex);
    m_triggers << trigger;
    if (m_server)
        m_server->addTrigger(trigger);
}

void TdsServerThread::injectError(const QString& statementText, int number)
{
    QMutexLocker lock(&m_mutex);
    m_injected.append({statementText, number});
    if (m_server)
        m_server->injectError(statementText, number);
}

void TdsServerThread::run()
{
    std::unique_ptr<TdsServer> server;
    try {
        server = std::make_unique<TdsServer>(m_file);
    } catch (const std::exception& e) {
        m_failure = QString::fromUtf8(e.what());
        m_started.release();
        return;
    }
    // A restart listens on the port of the first start.
    if (!server->listen(QHostAddress::LocalHost, m_port)) {
        m_failure = server->errorString();
        m_started.release();
        return;
    }
    m_port = server->port();
    m_log = server->log();
    m_log->setFile(qEnvironmentVariable("MIVO_TDS_LOG"));
    {
        QMutexLocker lock(&m_mutex);
        for (const Trigger& t : std::as_const(m_triggers))
            server->addTrigger(t);
        for (const auto& [text, number] : std::as_const(m_injected))
            server->injectError(text, number);
        m_server = server.get();
    }
    m_started.release();
    exec();
    {
        QMutexLocker lock(&m_mutex);
        m_server = nullptr;
    }
    server.reset();
}

} // namespace mivo::tds
