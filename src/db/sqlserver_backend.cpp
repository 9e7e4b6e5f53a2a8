#include "db/backend.h"
#include "db/db_error.h"

#include <QAtomicInteger>
#include <QDateTime>
#include <QDeadlineTimer>
#include <QHostAddress>
#include <QHostInfo>
#include <QNetworkDatagram>
#include <QUdpSocket>
#include <QSqlDatabase>
#include <QSqlDriver>
#include <QSqlError>
#include <QSqlQuery>
#include <QSqlRecord>
#include <QSqlResult>

#ifdef Q_OS_WIN
#include <qt_windows.h>
#endif
#include <sql.h>
#include <sqlext.h>

#include <vector>

// SQL Server through QtSql's ODBC driver: FreeTDS on Linux, Microsoft's
// driver on Windows.
namespace mivo::db {

namespace {

QAtomicInteger<int> g_connectionNumber;

QString odbcDriverName()
{
    const QByteArray env = qgetenv("MIVO_ODBC_DRIVER");
    if (!env.isEmpty())
        return QString::fromLocal8Bit(env);
#ifdef Q_OS_WIN
    return QStringLiteral("SQL Server");
#else
    return QStringLiteral("FreeTDS");
#endif
}

// A value for the ODBC connection string, braced so that ";" inside it
// survives. Microsoft's drivers read "}}" inside braces as one "}"; FreeTDS
// does not undouble it and ends the value at the first "}" followed by ";"
// or by the end, so there "}" goes in as it is and "};" cannot be given.
QString braced(const QString& value, const QString& driver)
{
    QString v = value;
    if (driver.contains(QLatin1String("FreeTDS"), Qt::CaseInsensitive)) {
        if (v.contains(QLatin1String("};")))
            throw DbError(QStringLiteral("Драйвер ODBC FreeTDS не может передать серверу значение, в котором за «}» "
                                         "следует «;»: измените имя пользователя или пароль."));
    } else {
        v.replace(QLatin1Char('}'), QLatin1String("}}"));
    }
    return QLatin1Char('{') + v + QLatin1Char('}');
}

QString errorText(const QSqlError& e)
{
    QString text = e.databaseText().trimmed();
    if (text.isEmpty())
        text = e.text().trimmed();
    // The driver lists several diagnostic records joined by blanks; the
    // server's own message is what the user needs.
    return text;
}

// The driver's diagnostic records of a statement: their texts and the first
// native error number.
DbError odbcError(SQLHANDLE statement)
{
    QStringList texts;
    int native = 0;
    for (SQLSMALLINT i = 1;; ++i) {
        SQLWCHAR state[6] = {};
        SQLWCHAR message[1024] = {};
        SQLINTEGER code = 0;
        SQLSMALLINT length = 0;
        const SQLRETURN r = SQLGetDiagRecW(SQL_HANDLE_STMT, statement, i, state, &code, message,
                                           SQLSMALLINT(std::size(message)), &length);
        if (!SQL_SUCCEEDED(r))
            break;
        if (i == 1)
            native = int(code);
        texts << QString::fromUtf16(reinterpret_cast<const char16_t*>(message),
                                    std::min<qsizetype>(length, qsizetype(std::size(message)) - 1));
    }
    if (texts.isEmpty())
        texts << QStringLiteral("Ошибка драйвера ODBC при чтении результата запроса.");
    return DbError(texts.join(QLatin1Char(' ')), native);
}

// One value of the current row, typed by the column's SQL type; NULL as a
// null QVariant. Text of any length is read in pieces as UTF-16.
QVariant readValue(SQLHANDLE h, SQLUSMALLINT column, SQLSMALLINT type, SQLSMALLINT scale)
{
    SQLLEN indicator = 0;
    auto get = [&](SQLSMALLINT target, void* buffer, SQLLEN size) {
        const SQLRETURN r = SQLGetData(h, column, target, buffer, size, &indicator);
        if (!SQL_SUCCEEDED(r) && r != SQL_NO_DATA)
            throw odbcError(h);
        return r;
    };
    switch (type) {
    case SQL_BIT:
    case SQL_TINYINT:
    case SQL_SMALLINT:
    case SQL_INTEGER: {
        SQLINTEGER v = 0;
        get(SQL_C_SLONG, &v, sizeof v);
        return indicator == SQL_NULL_DATA ? QVariant() : QVariant(int(v));
    }
    case SQL_BIGINT: {
        SQLBIGINT v = 0;
        get(SQL_C_SBIGINT, &v, sizeof v);
        return indicator == SQL_NULL_DATA ? QVariant() : QVariant(qlonglong(v));
    }
    case SQL_NUMERIC:
    case SQL_DECIMAL:
        if (scale == 0) {
            SQLBIGINT v = 0;
            get(SQL_C_SBIGINT, &v, sizeof v);
            return indicator == SQL_NULL_DATA ? QVariant() : QVariant(qlonglong(v));
        }
        [[fallthrough]];
    case SQL_REAL:
    case SQL_FLOAT:
    case SQL_DOUBLE: {
        double v = 0;
        get(SQL_C_DOUBLE, &v, sizeof v);
        return indicator == SQL_NULL_DATA ? QVariant() : QVariant(v);
    }
    case SQL_TYPE_TIMESTAMP:
    case SQL_TYPE_DATE:
    case SQL_TYPE_TIME:
    case SQL_TIMESTAMP: // the ODBC 2 codes, which QtSql's driver asks for
    case SQL_DATE:
    case SQL_TIME: {
        SQL_TIMESTAMP_STRUCT t = {};
        get(SQL_C_TYPE_TIMESTAMP, &t, sizeof t);
        if (indicator == SQL_NULL_DATA)
            return {};
        const QDate date(t.year, t.month, t.day);
        const QTime time(t.hour, t.minute, t.second, int(t.fraction / 1000000));
        if (type == SQL_TYPE_DATE || type == SQL_DATE)
            return date;
        if (type == SQL_TYPE_TIME || type == SQL_TIME)
            return time;
        return QDateTime(date, time);
    }
    case SQL_BINARY:
    case SQL_VARBINARY:
    case SQL_LONGVARBINARY: {
        QByteArray bytes;
        char buffer[4096];
        for (;;) {
            if (get(SQL_C_BINARY, buffer, sizeof buffer) == SQL_NO_DATA)
                break;
            if (indicator == SQL_NULL_DATA)
                return {};
            const bool full = indicator == SQL_NO_TOTAL || indicator > SQLLEN(sizeof buffer);
            bytes.append(buffer, full ? qsizetype(sizeof buffer) : qsizetype(indicator));
            if (!full)
                break;
        }
        return bytes;
    }
    default: {
        QString text = QStringLiteral("");
        SQLWCHAR buffer[2048];
        constexpr SQLLEN kBytes = sizeof buffer;
        for (;;) {
            if (get(SQL_C_WCHAR, buffer, kBytes) == SQL_NO_DATA)
                break;
            if (indicator == SQL_NULL_DATA)
                return {};
            // A full buffer holds its characters and a terminator.
            const bool full = indicator == SQL_NO_TOTAL || indicator >= kBytes;
            const qsizetype chars = full ? qsizetype(std::size(buffer)) - 1 : qsizetype(indicator / sizeof(SQLWCHAR));
            text.append(QStringView(reinterpret_cast<const char16_t*>(buffer), chars));
            if (!full)
                break;
        }
        return text;
    }
    }
}

void readRows(SQLHANDLE h, int columns, ResultSet& rs)
{
    std::vector<SQLSMALLINT> types(static_cast<size_t>(columns)), scales(static_cast<size_t>(columns));
    for (int i = 0; i < columns; ++i) {
        SQLULEN size = 0;
        SQLSMALLINT nameLength = 0, nullable = 0;
        if (!SQL_SUCCEEDED(SQLDescribeColW(h, SQLUSMALLINT(i + 1), nullptr, 0, &nameLength, &types[size_t(i)], &size,
                                           &scales[size_t(i)], &nullable)))
            throw odbcError(h);
    }
    for (;;) {
        const SQLRETURN r = SQLFetch(h);
        if (r == SQL_NO_DATA)
            break;
        if (!SQL_SUCCEEDED(r))
            throw odbcError(h);
        QVariantList row;
        row.reserve(columns);
        for (int i = 0; i < columns; ++i)
            row << readValue(h, SQLUSMALLINT(i + 1), types[size_t(i)], scales[size_t(i)]);
        rs.rows << std::move(row);
    }
}

int nativeCode(const QSqlError& e)
{
    bool ok = false;
    const int code = e.nativeErrorCode().toInt(&ok);
    return ok ? code : 0;
}

// The SQL Server Browser: a UDP service on port 1434 that tells the TCP port
// of a named instance.
constexpr quint16 kBrowserPort = 1434;
// How long the Browser is asked: one request a second, three times. It
// answers within milliseconds when it runs; the repeats cover a lost packet.
constexpr int kBrowserTries = 3;
constexpr int kBrowserTryMs = 1000;

// The TCP port in the Browser's answer to a request for one instance
// (SVR_RESP: 0x05, two bytes of length, then "ServerName;X;InstanceName;Y;
// IsClustered;No;Version;...;tcp;1433;;"); 0 when it names none.
quint16 portFromBrowserAnswer(const QByteArray& answer, const QString& instance)
{
    if (answer.size() < 3 || answer.at(0) != char(0x05))
        return 0;
    const int length = int(uchar(answer.at(1))) | (int(uchar(answer.at(2))) << 8);
    const QStringList parts = QString::fromLatin1(answer.mid(3, length)).split(QLatin1Char(';'));
    QString current; // the instance being described
    qsizetype i = 0;
    while (i + 1 < parts.size()) {
        const QString& key = parts.at(i);
        if (key.isEmpty()) { // ";;" ends the description of one instance
            current.clear();
            ++i;
            continue;
        }
        const QString& value = parts.at(i + 1);
        if (key.compare(QLatin1String("InstanceName"), Qt::CaseInsensitive) == 0) {
            current = value;
        } else if (key.compare(QLatin1String("tcp"), Qt::CaseInsensitive) == 0
                   && (current.isEmpty() || current.compare(instance, Qt::CaseInsensitive) == 0)) {
            bool ok = false;
            const uint port = value.toUInt(&ok);
            if (ok && port > 0 && port <= 0xFFFF)
                return quint16(port);
        }
        i += 2;
    }
    return 0;
}

// The server as the driver is given it. For a named instance ("host\instance"
// without a port) the program asks the SQL Server Browser for the instance's
// port itself and hands the driver "host,port". FreeTDS would ask too, but
// when nothing answers it repeats its request 16 times a second apart,
// outside the login timeout, and has no setting for that wait (neither a
// connection-string key nor an ODBC attribute): the user would wait 16 s to
// learn that the server is unreachable. Asked here, the wait is bounded
// (kBrowserTries x kBrowserTryMs) and the failure says what was asked of
// whom. Microsoft's driver is served the same way. An answer without a TCP
// port leaves the name to the driver, which may know other ways in.
QString serverForDriver(const QString& server)
{
    const qsizetype slash = server.indexOf(QLatin1Char('\\'));
    if (slash < 0 || server.contains(QLatin1Char(',')))
        return server;
    const QString host = server.left(slash).trimmed();
    const QString instance = server.mid(slash + 1).trimmed();
    if (host.isEmpty() || instance.isEmpty())
        return server;

    QHostAddress address;
    if (!address.setAddress(host)) {
        const QHostInfo info = QHostInfo::fromName(host);
        const auto addresses = info.addresses();
        for (const QHostAddress& a : addresses)
            if (address.isNull()
                || (a.protocol() == QAbstractSocket::IPv4Protocol
                    && address.protocol() != QAbstractSocket::IPv4Protocol))
                address = a;
        if (address.isNull())
            throw DbError(QStringLiteral("Сервер «%1» не найден: %2").arg(host, info.errorString()));
    }

    QUdpSocket socket;
    const bool v6 = address.protocol() == QAbstractSocket::IPv6Protocol;
    if (!socket.bind(v6 ? QHostAddress(QHostAddress::AnyIPv6) : QHostAddress(QHostAddress::AnyIPv4), 0))
        throw DbError(QStringLiteral("Не удаётся спросить порт экземпляра «%1» у сервера «%2»: %3")
                          .arg(instance, host, socket.errorString()));
    // CLNT_UCAST_INST: 0x04, the instance name, a terminating zero.
    const QByteArray request = QByteArray(1, char(0x04)) + instance.toLocal8Bit() + QByteArray(1, '\0');
    // The answer may come from another address of a cluster: any sender is
    // taken.
    for (int attempt = 0; attempt < kBrowserTries; ++attempt) {
        socket.writeDatagram(request, address, kBrowserPort);
        QDeadlineTimer deadline(kBrowserTryMs);
        while (!deadline.hasExpired()) {
            if (!socket.hasPendingDatagrams() && !socket.waitForReadyRead(int(deadline.remainingTime())))
                break;
            while (socket.hasPendingDatagrams()) {
                const QNetworkDatagram answer = socket.receiveDatagram();
                const quint16 port = portFromBrowserAnswer(answer.data(), instance);
                if (port != 0)
                    return host + QLatin1Char(',') + QString::number(port);
                if (!answer.data().isEmpty() && answer.data().at(0) == char(0x05))
                    return server;
            }
        }
    }
    throw DbError(QStringLiteral("Сервер «%1» не сообщил порт экземпляра «%2» за %4 с (служба SQL Server Browser, "
                                 "UDP %3). Проверьте имя сервера или укажите порт: «%1,порт».")
                      .arg(host, instance)
                      .arg(kBrowserPort)
                      .arg(kBrowserTries * kBrowserTryMs / 1000));
}

class SqlServerBackend final : public Backend {
public:
    SqlServerBackend() : m_name(QStringLiteral("mivo-mssql-%1").arg(g_connectionNumber.fetchAndAddRelaxed(1))) { }
    ~SqlServerBackend() override { close(); }

    void open(const ConnectionParams& p) override
    {
        close();
        QSqlDatabase db = QSqlDatabase::addDatabase(QStringLiteral("QODBC"), m_name);
        if (!db.isValid())
            throw DbError(QStringLiteral("Драйвер ODBC для Qt не установлен (QODBC)."));
        ConnectionParams target = p;
        target.server = serverForDriver(p.server);
        db.setDatabaseName(sqlServerOdbcConnectionString(target, odbcDriverName()));
        // A host that accepts and never answers would block for minutes.
        db.setConnectOptions(QStringLiteral("SQL_ATTR_LOGIN_TIMEOUT=5;SQL_ATTR_CONNECTION_TIMEOUT=0"));
        if (!db.open()) {
            const QSqlError e = db.lastError();
            db = QSqlDatabase();
            QSqlDatabase::removeDatabase(m_name);
            throw DbError(errorText(e), nativeCode(e));
        }
        m_open = true;
    }

    void close() override
    {
        if (!QSqlDatabase::contains(m_name))
            return;
        {
            QSqlDatabase db = QSqlDatabase::database(m_name, false);
            db.close();
        }
        QSqlDatabase::removeDatabase(m_name);
        m_open = false;
    }

    bool isOpen() const override { return m_open; }

    ResultSet query(const QString& sql) override
    {
        QSqlQuery q = run(sql);
        ResultSet rs;
        // A batch may begin with row counts (SET NOCOUNT OFF): take the first
        // result that has columns.
        while (!q.isSelect() && q.nextResult()) { }
        const QSqlRecord rec = q.record();
        for (int i = 0; i < rec.count(); ++i)
            rs.columns << rec.fieldName(i);
        if (rec.isEmpty())
            return rs;
        // The rows are read from the driver directly: QtSql reads text from
        // FreeTDS as 8-bit characters into a buffer of the column's declared
        // length, so a Cyrillic value longer than half of it (two bytes per
        // letter in UTF-8) came back cut or empty.
        const QVariant handle = q.result()->handle();
        if (!handle.isValid() || handle.metaType().sizeOf() != int(sizeof(SQLHANDLE)))
            throw DbError(QStringLiteral("Драйвер ODBC не дал доступа к результату запроса."));
        readRows(*static_cast<const SQLHANDLE*>(handle.constData()), rec.count(), rs);
        return rs;
    }

    qint64 execute(const QString& sql) override
    {
        QSqlQuery q = run(sql);
        return q.numRowsAffected();
    }

    qint64 insert(const QString& sql) override
    {
        // The key is SCOPE_IDENTITY() of the same batch. No session setting is
        // changed for it: a SET NOCOUNT ON here would stay in force on the
        // connection and hide the row counts of every later UPDATE and DELETE,
        // on which the optimistic checks rely. The INSERT's own count (and a
        // trigger's) come first; the key is the first result with columns.
        QSqlQuery q = run(sql + QStringLiteral("; SELECT CAST(SCOPE_IDENTITY() AS bigint)"));
        do {
            if (q.isSelect()) {
                // NULL: the INSERT added no row.
                if (q.next() && !q.value(0).isNull())
                    return q.value(0).toLongLong();
                break;
            }
        } while (q.nextResult());
        if (q.lastError().isValid())
            throw DbError(errorText(q.lastError()), nativeCode(q.lastError()));
        throw DbError(QStringLiteral("Сервер не вернул ключ добавленной записи: инструкция не добавила строку."));
    }

    QString kind() const override { return QStringLiteral("SQL Server"); }

private:
    QSqlQuery run(const QString& sql)
    {
        if (!m_open)
            throw DbError(QStringLiteral("Соединение с сервером закрыто."));
        QSqlDatabase db = QSqlDatabase::database(m_name, false);
        QSqlQuery q(db);
        q.setForwardOnly(true);
        if (!q.exec(sql)) {
            const QSqlError e = q.lastError();
            throw DbError(errorText(e), nativeCode(e));
        }
        return q;
    }

    QString m_name;
    bool m_open = false;
};

} // namespace

QString sqlServerOdbcConnectionString(const ConnectionParams& p, const QString& driver)
{
    // The server may be "host", "host,port" or "host\instance"; braced like
    // every value, so that a ";" in it cannot add a key of its own.
    QString cs = QStringLiteral("DRIVER={%1};Server=%2;Database=%3;UID=%4;PWD=%5;")
                     .arg(driver, braced(p.server, driver), braced(p.catalogue, driver), braced(p.user, driver),
                          braced(p.password, driver));
#ifdef Q_OS_WIN
    cs += QStringLiteral("Encrypt=no;");
#else
    cs += QStringLiteral("PacketSize=4096;Encryption=off;TDS_Version=7.4;ClientCharset=UTF-8;");
#endif
    return cs;
}

std::unique_ptr<Backend> makeSqlServerBackend()
{
    return std::make_unique<SqlServerBackend>();
}

} // namespace mivo::db
