// How the SQL Server backend reaches the server named in the settings: every
// value stays what it is in the ODBC connection string (a ";" in the server
// name adds no key of its own), a named instance ("host\\instance") is
// found, or reported missing, within a bounded wait, and the ODBC driver it
// goes through is the one chosen (on Windows: the newest of Microsoft's
// drivers installed), which the settings writer names.

#include "app/command_line.h"
#include "auth/connection_string.h"
#include "db/backend.h"
#include "db/connection.h"
#include "db/db_error.h"

#include <QElapsedTimer>
#include <QScopeGuard>
#include <QNetworkDatagram>
#include <QSqlDatabase>
#include <QTcpServer>
#include <QUdpSocket>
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

    // On Windows the newest "ODBC Driver N for SQL Server" installed wins
    // (by its number, not its text), else Windows' own "SQL Server".
    void windowsDriverChoice_data()
    {
        QTest::addColumn<QStringList>("installed");
        QTest::addColumn<QString>("chosen");
        const QString d18 = QStringLiteral("ODBC Driver 18 for SQL Server");
        const QString d17 = QStringLiteral("ODBC Driver 17 for SQL Server");
        const QString plain = QStringLiteral("SQL Server");
        QTest::newRow("all three") << QStringList {plain, d17, d18} << d18;
        QTest::newRow("17 and the built-in one") << QStringList {d17, plain} << d17;
        QTest::newRow("9 is older than 17")
            << QStringList {QStringLiteral("ODBC Driver 9 for SQL Server"), d17,
                            QStringLiteral("SQL Server Native Client 11.0")}
            << d17;
        QTest::newRow("only the built-in one") << QStringList {QStringLiteral("Microsoft Access Driver (*.mdb)"), plain}
                                               << plain;
        QTest::newRow("none listed") << QStringList() << plain;
    }
    void windowsDriverChoice()
    {
        QFETCH(QStringList, installed);
        QFETCH(QString, chosen);
        QCOMPARE(db::preferredSqlServerDriver(installed), chosen);
    }

    // The driver manager's list is read (unixODBC lists FreeTDS, which the
    // build installs); MIVO_ODBC_DRIVER overrides the choice.
    void driverInUse()
    {
        QVERIFY2(db::installedOdbcDrivers().contains(QStringLiteral("FreeTDS")),
                 qPrintable(db::installedOdbcDrivers().join(u", ")));
        const QByteArray old = qgetenv("MIVO_ODBC_DRIVER");
        const auto restore = qScopeGuard([&] {
            if (old.isEmpty())
                qunsetenv("MIVO_ODBC_DRIVER");
            else
                qputenv("MIVO_ODBC_DRIVER", old);
        });
        qputenv("MIVO_ODBC_DRIVER", "ODBC Driver 17 for SQL Server");
        QCOMPARE(db::sqlServerDriverName(), QStringLiteral("ODBC Driver 17 for SQL Server"));
        qunsetenv("MIVO_ODBC_DRIVER");
#ifdef Q_OS_WIN
        QCOMPARE(db::sqlServerDriverName(), db::preferredSqlServerDriver(db::installedOdbcDrivers()));
#else
        QCOMPARE(db::sqlServerDriverName(), QStringLiteral("FreeTDS"));
#endif
    }

    // What the settings writer says on Windows: the drivers for SQL Server
    // the machine has (no others) and the one in use, or what is missing.
    void settingsWriterNamesTheDrivers_data()
    {
        QTest::addColumn<QStringList>("installed");
        QTest::addColumn<QString>("chosen");
        QTest::addColumn<QStringList>("says");
        QTest::addColumn<QString>("notSays");
        const QString d18 = QStringLiteral("ODBC Driver 18 for SQL Server");
        const QString access = QStringLiteral("Microsoft Access Driver (*.mdb)");
        QTest::newRow("in use") << QStringList {QStringLiteral("SQL Server"), access, d18} << d18
                                << QStringList {QStringLiteral("на этом компьютере: «SQL Server», «%1».").arg(d18),
                                                QStringLiteral("подключается через «%1»").arg(d18)}
                                << access;
        QTest::newRow("chosen one missing")
            << QStringList {QStringLiteral("SQL Server")} << QStringLiteral("ODBC Driver 17 for SQL Server")
            << QStringList {QStringLiteral("«ODBC Driver 17 for SQL Server», но такого драйвера здесь нет"),
                            QStringLiteral("MIVO_ODBC_DRIVER")}
            << QStringLiteral("подключается через");
        QTest::newRow("none for SQL Server")
            << QStringList {access} << QStringLiteral("SQL Server")
            << QStringList {QStringLiteral("нет драйвера ODBC для SQL Server"), d18} << access;
    }
    void settingsWriterNamesTheDrivers()
    {
        QFETCH(QStringList, installed);
        QFETCH(QString, chosen);
        QFETCH(QStringList, says);
        QFETCH(QString, notSays);
        const QString note = app::sqlServerDriverNote(installed, chosen);
        for (const QString& part : says)
            QVERIFY2(note.contains(part), qPrintable(note));
        QVERIFY2(!note.contains(notSays), qPrintable(note));
    }

    // Every value is braced so that ";" inside it adds no key of its own.
    // Microsoft's drivers read "}}" inside braces as one "}" (our parser's
    // rule too); FreeTDS takes "}" as it is and ends a value at "}" followed
    // by ";", so there a value holding "};" is refused before sending.
    void odbcStringBracesEveryValue()
    {
        const db::ConnectionParams p {QStringLiteral("127.0.0.1;Port=14331"), QStringLiteral("QOR;x"),
                                      QStringLiteral("qor}login"), QStringLiteral("pa}ss;word={x}")};
        const QString ms = db::sqlServerOdbcConnectionString(p, QStringLiteral("ODBC Driver 18 for SQL Server"));
        QVERIFY2(ms.startsWith(QStringLiteral("DRIVER={ODBC Driver 18 for SQL Server};Server={127.0.0.1;Port=14331};"
                                              "Database={QOR;x};UID={qor}}login};PWD={pa}}ss;word={x}}};")),
                 qPrintable(ms));
        // The string ends with ";" (Qt would glue a NUL to a last value).
        QVERIFY2(ms.endsWith(QLatin1Char(';')), qPrintable(ms));
        const db::ConnectionParams back = db::parseConnectionString(ms);
        QCOMPARE(back.server, p.server);
        QCOMPARE(back.catalogue, p.catalogue);
        QCOMPARE(back.user, p.user);
        QCOMPARE(back.password, p.password);

        const QString tds = db::sqlServerOdbcConnectionString(p, QStringLiteral("FreeTDS"));
        QVERIFY2(tds.startsWith(QStringLiteral("DRIVER={FreeTDS};Server={127.0.0.1;Port=14331};Database={QOR;x};"
                                               "UID={qor}login};PWD={pa}ss;word={x}};")),
                 qPrintable(tds));
        db::ConnectionParams bad = p;
        bad.password = QStringLiteral("a};b");
        QVERIFY_THROWS_EXCEPTION(db::DbError, db::sqlServerOdbcConnectionString(bad, QStringLiteral("FreeTDS")));
    }

    // Braces do not change what "host,port" means to the driver.
    void bracedServerReachesHostAndPort()
    {
        std::promise<quint16> portPromise;
        std::future<quint16> portFuture = portPromise.get_future();
        std::atomic<bool> connected {false};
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
                                                          QStringLiteral("127.0.0.1,%1").arg(port),
                                                          QStringLiteral("QOR")));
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
            QStringLiteral("qor_login"), QStringLiteral("p"),
            QStringLiteral("127.0.0.1;Port=%1").arg(listener.serverPort()), QStringLiteral("QOR")));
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

    // Nobody answers for the instance: the failure comes within seconds
    // (the driver alone would ask 16 times a second apart), and says what
    // was asked of whom.
    void silentInstanceLookupIsBounded_data()
    {
        QTest::addColumn<QString>("host");
        QTest::addColumn<bool>("silentSocket"); // a socket on UDP 1434 that never replies
        QTest::newRow("nothing on UDP 1434") << QStringLiteral("127.0.0.1") << false;
        QTest::newRow("a socket that never replies") << QStringLiteral("127.0.0.2") << true;
    }
    void silentInstanceLookupIsBounded()
    {
        QFETCH(QString, host);
        QFETCH(bool, silentSocket);
        QUdpSocket silent;
        if (silentSocket && !silent.bind(QHostAddress(host), 1434))
            QSKIP(qPrintable(QStringLiteral("cannot listen on %1 UDP 1434 here: %2").arg(host, silent.errorString())));
        db::Connection c;
        c.setConnectionString(auth::buildConnectionString(QStringLiteral("qor_login"), QStringLiteral("p"),
                                                          host + QStringLiteral("\\MIVOTEST"), QStringLiteral("QOR")));
        QElapsedTimer t;
        t.start();
        QString text;
        try {
            c.open();
            QFAIL("connected to an instance nobody serves");
        } catch (const db::DbError& e) {
            text = e.text();
        }
        const qint64 elapsed = t.elapsed();
        QVERIFY2(elapsed < 10000, qPrintable(QStringLiteral("%1 ms").arg(elapsed)));
        QVERIFY2(text.contains(QStringLiteral("MIVOTEST")) && text.contains(host), qPrintable(text));
        QVERIFY(!c.isOpen());
        if (silentSocket)
            QVERIFY2(silent.hasPendingDatagrams(), "the instance was never asked for");
    }

    // The SQL Server Browser answers: the driver is sent to the port it
    // names for the instance.
    void instanceLookupFindsThePort()
    {
        const QHostAddress host(QStringLiteral("127.0.0.3"));
        std::promise<QString> browserReady; // empty when ready, else why not
        std::future<QString> ready = browserReady.get_future();
        QByteArray request;
        std::atomic<bool> connected {false};
        // The Browser and the instance, in their own thread while the
        // connection waits: the Browser answers one request, the instance
        // accepts one connection and hangs up (so the login fails at once).
        std::thread server([&] {
            QTcpServer instance;
            QUdpSocket browser;
            if (!instance.listen(host) || !browser.bind(host, 1434)) {
                browserReady.set_value(instance.errorString() + browser.errorString());
                return;
            }
            browserReady.set_value(QString());
            if (!browser.waitForReadyRead(10000))
                return;
            const QNetworkDatagram asked = browser.receiveDatagram();
            request = asked.data();
            const QByteArray text = QByteArrayLiteral("ServerName;TESTHOST;InstanceName;MIVOTEST;IsClustered;No;"
                                                      "Version;15.0.2000.5;tcp;")
                + QByteArray::number(instance.serverPort()) + QByteArrayLiteral(";;");
            QByteArray answer(1, char(0x05));
            answer += char(text.size() & 0xFF);
            answer += char(text.size() >> 8);
            answer += text;
            browser.writeDatagram(answer, asked.senderAddress(), quint16(asked.senderPort()));
            if (instance.waitForNewConnection(10000)) {
                connected = true;
                delete instance.nextPendingConnection();
            }
        });
        const QString why = ready.get();
        if (!why.isEmpty()) {
            server.join();
            QSKIP(qPrintable(QStringLiteral("cannot listen on 127.0.0.3 here: ") + why));
        }

        db::Connection c;
        c.setConnectionString(auth::buildConnectionString(QStringLiteral("qor_login"), QStringLiteral("p"),
                                                          QStringLiteral("127.0.0.3\\mivotest"),
                                                          QStringLiteral("QOR")));
        bool opened = true;
        try {
            c.open();
        } catch (const db::DbError&) {
            opened = false;
        }
        server.join();
        QVERIFY(!opened);
        QCOMPARE(request, QByteArray("\x04mivotest\x00", 10));
        QVERIFY2(connected, "the driver did not go to the port the Browser named");
    }
};

QTEST_GUILESS_MAIN(SqlServerAddressTest)
#include "test_sqlserver_address.moc"
