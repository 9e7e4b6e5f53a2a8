#include "tds/tds_server.h"

#include "tds/server_semantics.h"

#include "db/db_error.h"
#include "db/embedded/embedded_backend.h"
#include "db/embedded/tsql_rewriter.h"

#include <QFile>
#include <QFileInfo>
#include <QMutexLocker>
#include <QRegularExpression>
#include <QStringDecoder>
#include <QTcpSocket>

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

void WireLog::setFile(const QString& path)
{
    QMutexLocker lock(&m_mutex);
    m_file = path;
}

namespace {

constexpr quint32 kTds74 = 0x74000004;
constexpr int kPacketSize = 4096;

// Environment change types.
constexpr quint8 kEnvDatabase = 1, kEnvLanguage = 2, kEnvPacketSize = 4;

// A refusal as SQL Server words and numbers it.
struct ServerError {
    int number = 50000;
    quint8 severity = 16;
    quint8 state = 1;
    QString text;
};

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

// --- session -------------------------------------------------------------------

class Session : public QObject {
public:
    Session(QTcpSocket* socket, TdsServer& server, quint16 spid)
        : QObject(&server), m_socket(socket), m_server(server), m_spid(spid)
    {
        socket->setParent(this);
        connect(socket, &QTcpSocket::readyRead, this, &Session::readIncoming);
        connect(socket, &QTcpSocket::disconnected, this, &Session::end);
    }

private:
    enum class Stage { PreLogin, Login, Ready, Closing };

    void end()
    {
        if (m_db)
            m_db->close();
        m_stage = Stage::Closing;
        deleteLater();
    }

    void readIncoming()
    {
        m_reader.feed(m_socket->readAll());
        try {
            quint8 type = 0;
            QByteArray payload;
            while (m_stage != Stage::Closing && m_reader.next(&type, &payload))
                handle(type, payload);
        } catch (const std::exception& e) {
            qWarning("TDS session %d: %s", int(m_spid), e.what());
            m_stage = Stage::Closing;
            m_socket->disconnectFromHost();
        }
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
        case kAttention: {
            // Every response is complete before the next message is read, so
            // there is nothing left to cancel: acknowledge.
            TokenWriter out;
            out.done(kTokenDone, kDoneAttention, kCmdNone, 0);
            send(out.bytes());
            return;
        }
        case kRpc: {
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

    void preLogin(const QByteArray& payload)
    {
        const PreLogin p = parsePreLogin(payload);
        send(preLoginResponse());
        // A client that demands encryption gives up on "not supported".
        m_stage = p.hasEncryption && (p.encryption == kEncryptOn || p.encryption == kEncryptRequired) ? Stage::Closing
                                                                                                      : Stage::Login;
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

    // --- batches -------------------------------------------------------------

    void batch(const QByteArray& payload)
    {
        const QString text = batchText(payload);
        m_server.log()->addBatch(text);
        TokenWriter out;
        QVariant scopeIdentity; // a batch is a scope of its own
        quint16 status = 0;
        QString procedure;
        try {
            const QStringList statements = db::embedded::splitStatements(text);
            for (qsizetype i = 0; i < statements.size(); ++i) {
                procedure.clear();
                // A procedure may be called without EXEC as the first
                // statement of a batch (drivers do: "sp_datatype_info_100 11").
                const QString& statement = statements[i];
                run(i == 0 && callsWithoutExec(statement) ? QStringLiteral("EXEC ") + statement : statement, out,
                    scopeIdentity, &procedure);
            }
        } catch (const db::DbError& e) {
            // The rest of the batch is not run.
            refuse(out, serverError(e), procedure);
            status = kDoneError;
        } catch (const std::invalid_argument& e) {
            refuse(out, ServerError {245, 16, 1, QString::fromUtf8(e.what())}, procedure);
            status = kDoneError;
        }
        out.finish(status);
        send(out.bytes());
    }

    quint16 countStatus() const { return m_nocount ? quint16(kDoneMore) : quint16(kDoneMore | kDoneCount); }

    void run(const QString& statement, TokenWriter& out, QVariant& scopeIdentity, QString* procedure)
    {
        const QStringList w = words(statement);
        if (w.isEmpty())
            return;
        const QString first = w[0].toUpper();
        if (first == QLatin1String("SET")) {
            set(w);
            return;
        }
        const QString sql = serverLiterals(statement, m_dateFormat, m_server.columns());
        if (first == QLatin1String("SELECT") || first == QLatin1String("WITH")) {
            if (identity(sql, out, scopeIdentity))
                return;
            rows(m_db->query(sql), out, kTokenDone, kCmdSelect);
            return;
        }
        if (first == QLatin1String("INSERT")) {
            const qint64 n = m_db->execute(sql);
            if (n > 0) {
                const db::ResultSet id = m_db->query(QStringLiteral("SELECT last_insert_rowid()"));
                scopeIdentity = m_identity = id.rows.value(0).value(0);
            }
            out.done(kTokenDone, countStatus(), kCmdInsert, quint64(std::max<qint64>(n, 0)));
            return;
        }
        if (first == QLatin1String("UPDATE") || first == QLatin1String("DELETE")) {
            const qint64 n = m_db->execute(sql);
            out.done(kTokenDone, countStatus(), first == QLatin1String("UPDATE") ? kCmdUpdate : kCmdDelete,
                     quint64(std::max<qint64>(n, 0)));
            return;
        }
        if (first == QLatin1String("EXEC") || first == QLatin1String("EXECUTE")) {
            // The procedure's name without catalogue and schema.
            for (int i = 1; i < w.size() && !w[i].startsWith(QLatin1Char('@')); ++i) {
                if (w[i] == QLatin1String("."))
                    continue;
                *procedure = db::embedded::unquotedName(w[i]);
                if (i + 1 >= w.size() || w[i + 1] != QLatin1String("."))
                    break;
            }
            const db::ResultSet rs = m_db->query(sql);
            if (!rs.columns.isEmpty())
                rows(rs, out, kTokenDoneInProc, kCmdSelect);
            out.returnStatus(0);
            out.done(kTokenDoneProc, kDoneMore, kCmdExecute, 0);
            return;
        }
        m_db->execute(sql);
        out.done(kTokenDone, kDoneMore, kCmdNone, 0);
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

    // SELECT SCOPE_IDENTITY() and @@IDENTITY: the key of the last INSERT of
    // this batch and of this session.
    bool identity(const QString& sql, TokenWriter& out, const QVariant& scopeIdentity)
    {
        static const QRegularExpression pattern(
            QStringLiteral(R"(^\s*SELECT\s+(CAST\s*\(\s*)?(SCOPE_IDENTITY\s*\(\s*\)|@@IDENTITY)\s*(?:AS\s+(\w+)\s*\))?)"
                           R"(\s*(?:AS\s+\[?(\w+)\]?)?\s*;?\s*$)"),
            QRegularExpression::CaseInsensitiveOption);
        const QRegularExpressionMatch m = pattern.match(sql);
        if (!m.hasMatch())
            return false;
        const QString cast = m.captured(3).toLower();
        if (m.captured(1).isEmpty() || (cast != QLatin1String("bigint") && cast != QLatin1String("int")))
            throw db::DbError(
                QStringLiteral("The test server returns %1 only cast to bigint or int.").arg(m.captured(2)));
        Column c {m.captured(4), cast == QLatin1String("int") ? SqlType::Int : SqlType::BigInt, true, 0};
        const QVariant value = m.captured(2).startsWith(QLatin1Char('@')) ? m_identity : scopeIdentity;
        out.columnMetadata({c});
        out.row({c}, {value});
        out.done(kTokenDone, countStatus(), kCmdSelect, 1);
        return true;
    }

    // SET options are kept per session, as the server keeps them.
    void set(const QStringList& w)
    {
        if (w.size() < 3)
            throw db::DbError(QStringLiteral("Incorrect syntax near '%1'.").arg(w.last()), 102);
        const QString option = w[1].toUpper();
        const QString value = w.mid(2).join(QLatin1Char(' '));
        if (option.startsWith(QLatin1Char('@')))
            throw db::DbError(QStringLiteral("Must declare the scalar variable \"%1\".").arg(w[1]), 137);
        if (option == QLatin1String("NOCOUNT")) {
            const QString v = value.toUpper();
            if (v != QLatin1String("ON") && v != QLatin1String("OFF"))
                throw db::DbError(QStringLiteral("Incorrect syntax near '%1'.").arg(value), 102);
            m_nocount = v == QLatin1String("ON");
            return;
        }
        if (option == QLatin1String("DATEFORMAT")) {
            static const QStringList orders = {QStringLiteral("mdy"), QStringLiteral("dmy"), QStringLiteral("ymd"),
                                               QStringLiteral("ydm"), QStringLiteral("myd"), QStringLiteral("dym")};
            const QString v = db::embedded::unquotedName(value).toLower();
            if (!orders.contains(v))
                throw db::DbError(QStringLiteral("'%1' is not a valid date order.").arg(value), 2741);
            m_dateFormat = v;
            return;
        }
        m_options.insert(option, value);
    }

    QTcpSocket* m_socket;
    TdsServer& m_server;
    MessageReader m_reader;
    quint16 m_spid;
    int m_packetSize = kPacketSize;
    Stage m_stage = Stage::PreLogin;
    std::unique_ptr<db::EmbeddedBackend> m_db;
    QString m_user;
    bool m_nocount = false;
    QString m_dateFormat = QStringLiteral("mdy");
    QHash<QString, QString> m_options;
    QVariant m_identity;
};

// --- server --------------------------------------------------------------------

TdsServer::TdsServer(QString databaseFile, QObject* parent)
    : QObject(parent),
      m_databaseFile(std::move(databaseFile)),
      m_columns(m_databaseFile),
      m_log(std::make_shared<WireLog>())
{
    m_columns.prepareDatabase(m_databaseFile);
    connect(&m_listener, &QTcpServer::newConnection, this, &TdsServer::acceptConnections);
}

TdsServer::~TdsServer() = default;

bool TdsServer::listen(const QHostAddress& address, quint16 port)
{
    return m_listener.listen(address, port);
}

QString TdsServer::serverName()
{
    return QStringLiteral("MIVO-TDS");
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
    start();
    m_started.acquire();
    if (!m_failure.isEmpty()) {
        wait();
        throw std::runtime_error(m_failure.toStdString());
    }
}

TdsServerThread::~TdsServerThread()
{
    quit();
    wait();
}

QString TdsServerThread::address() const
{
    return QStringLiteral("127.0.0.1,%1").arg(m_port);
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
    if (!server->listen(QHostAddress::LocalHost, 0)) {
        m_failure = server->errorString();
        m_started.release();
        return;
    }
    m_port = server->port();
    m_log = server->log();
    m_log->setFile(qEnvironmentVariable("MIVO_TDS_LOG"));
    m_started.release();
    exec();
    server.reset();
}

} // namespace mivo::tds
