#include "db/backend.h"
#include "db/db_error.h"

#include <QAtomicInteger>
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

// SQL Server through QtSql's ODBC driver: FreeTDS on Linux, Microsoft's
// driver on Windows.
namespace mivo::db {

namespace {

QAtomicInteger<int> g_connectionNumber;

// A value for the ODBC connection string, braced so that ";" and "}" inside
// it survive ("}" is doubled inside braces).
QString braced(const QString& value)
{
    QString v = value;
    v.replace(QLatin1Char('}'), QLatin1String("}}"));
    return QLatin1Char('{') + v + QLatin1Char('}');
}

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

QString errorText(const QSqlError& e)
{
    QString text = e.databaseText().trimmed();
    if (text.isEmpty())
        text = e.text().trimmed();
    // The driver lists several diagnostic records joined by blanks; the
    // server's own message is what the user needs.
    return text;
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
            if (address.isNull() || (a.protocol() == QAbstractSocket::IPv4Protocol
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
    SqlServerBackend()
        : m_name(QStringLiteral("mivo-mssql-%1").arg(g_connectionNumber.fetchAndAddRelaxed(1)))
    {
    }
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
        while (!q.isSelect() && q.nextResult()) {
        }
        const QSqlRecord rec = q.record();
        for (int i = 0; i < rec.count(); ++i)
            rs.columns << rec.fieldName(i);
        const int n = rec.count();
        while (q.next()) {
            QVariantList row;
            row.reserve(n);
            for (int i = 0; i < n; ++i) {
                QVariant v = q.value(i);
                if (v.isNull())
                    v = QVariant();
                row << std::move(v);
            }
            rs.rows << std::move(row);
        }
        return rs;
    }

    qint64 execute(const QString& sql) override
    {
        QSqlQuery q = run(sql);
        return q.numRowsAffected();
    }

    qint64 insert(const QString& sql) override
    {
        QSqlQuery q = run(QStringLiteral("SET NOCOUNT ON; ") + sql + QStringLiteral("; SELECT CAST(SCOPE_IDENTITY() AS bigint)"));
        do {
            if (q.isSelect() && q.next())
                return q.value(0).toLongLong();
        } while (q.nextResult());
        throw DbError(QStringLiteral("Сервер не вернул ключ добавленной записи."));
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
                     .arg(driver, braced(p.server), braced(p.catalogue), braced(p.user), braced(p.password));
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
