// How the SQL Server backend reaches the server named in the settings: every
// value stays what it is in the ODBC connection string (a ";" in the server
// name adds no key of its own).

#include "auth/connection_string.h"
#include "db/backend.h"
#include "db/connection.h"
#include "db/db_error.h"

#include <QElapsedTimer>
#include <QSqlDatabase>
#include <QTcpServer>
#include <QtTest>

#include <atomic>
#include <future>
#include <thread>

using namespace mivo;

class SqlServerAddressTest : public QObject {
    Q_OBJECT

private slots:
    void initTestCase()
    {
        if (!QSqlDatabase::isDriverAvailable(QStringLiteral("QODBC")))
            QFAIL("Qt's ODBC driver (libqt6sql6-odbc) is not installed");
    }

    void odbcStringBracesEveryValue()
    {
        const db::ConnectionParams p{QStringLiteral("127.0.0.1;Port=14331"), QStringLiteral("QOR;x"),
                                     QStringLiteral("qor}login"), QStringLiteral("pa}ss;word={x}")};
        const QString cs = db::sqlServerOdbcConnectionString(p, QStringLiteral("FreeTDS"));
        QVERIFY2(cs.startsWith(QStringLiteral("DRIVER={FreeTDS};Server={127.0.0.1;Port=14331};Database={QOR;x};"
                                              "UID={qor}}login};PWD={pa}}ss;word={x}}};")),
                 qPrintable(cs));
        // The driver's options follow; the string ends with ";" (Qt would
        // glue a NUL to a last value).
        QVERIFY2(cs.endsWith(QLatin1Char(';')), qPrintable(cs));
        // The driver reads back what was meant: the same rules as ours.
        const db::ConnectionParams back = db::parseConnectionString(cs);
        QCOMPARE(back.server, p.server);
        QCOMPARE(back.catalogue, p.catalogue);
        QCOMPARE(back.user, p.user);
        QCOMPARE(back.password, p.password);
    }

    // Braces do not change what "host,port" means to the driver.
    void bracedServerReachesHostAndPort()
    {
        std::promise<quint16> portPromise;
        std::future<quint16> portFuture = portPromise.get_future();
        std::atomic<bool> connected{false};
        // Accepts one connection and hangs up at once, so the login fails
        // fast instead of waiting for its timeout.
        std::thread server([&] {
            QTcpServer s;
            if (!s.listen(QHostAddress::LocalHost)) {
                portPromise.set_value(0);
                return;
            }
            portPromise.set_value(s.serverPort());
            if (s.waitForNewConnection(10000)) {
                connected = true;
                delete s.nextPendingConnection();
            }
        });
        const quint16 port = portFuture.get();
        db::Connection c;
        c.setConnectionString(auth::buildConnectionString(QStringLiteral("qor_login"), QStringLiteral("p"),
                                                          QStringLiteral("127.0.0.1,%1").arg(port), QStringLiteral("QOR")));
        bool opened = true;
        try {
            c.open();
        } catch (const db::DbError&) {
            opened = false;
        }
        server.join();
        QVERIFY(port != 0);
        QVERIFY(!opened);
        QVERIFY2(connected, "the driver did not reach host,port");
    }

    // A server name with ";Port=" in it is a (wrong) server name: the driver
    // must not take the port from it and connect to whatever listens there.
    void portInTheServerNameIsNoPort()
    {
        QTcpServer listener;
        QVERIFY(listener.listen(QHostAddress::LocalHost));
        db::Connection c;
        c.setConnectionString(auth::buildConnectionString(
            QStringLiteral("qor_login"), QStringLiteral("p"), QStringLiteral("127.0.0.1;Port=%1").arg(listener.serverPort()),
            QStringLiteral("QOR")));
        QElapsedTimer t;
        t.start();
        try {
            c.open();
            QFAIL("connected with a server name that names no server");
        } catch (const db::DbError& e) {
            QVERIFY2(!e.text().isEmpty(), "no driver text");
        }
        QVERIFY2(!listener.waitForNewConnection(0), "the driver connected to the port written into the server name");
        QVERIFY(!c.isOpen());
    }
};

QTEST_GUILESS_MAIN(SqlServerAddressTest)
#include "test_sqlserver_address.moc"
