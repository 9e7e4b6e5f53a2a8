// The SQL Server backend over ODBC, as far as it can be checked without a
// server: an address where nothing listens fails at once with the driver's
// text, and a blackholed host fails within the login timeout, not minutes.

#include "db/connection.h"
#include "db/db_error.h"

#include <QElapsedTimer>
#include <QSqlDatabase>
#include <QTcpServer>
#include <QtTest>

using namespace mivo;

class SqlServerBackendTest : public QObject {
    Q_OBJECT

    static QString connectionString(const QString& server)
    {
        return QStringLiteral("Provider=SQLOLEDB.1;Password=p;w;Persist Security Info=True;User ID=qor_login;"
                              "Initial Catalog=QOR;Data Source=")
            + server
            + QStringLiteral(
                   ";Use Procedure for Prepare=1;Auto Translate=True;Packet Size=4096;Use Encryption for Data=False;"
                   "Tag with column collation when possible=False");
    }

private slots:
    void initTestCase()
    {
        if (!QSqlDatabase::isDriverAvailable(QStringLiteral("QODBC")))
            QFAIL("Qt's ODBC driver (libqt6sql6-odbc) is not installed");
    }

    void nothingListening()
    {
        QTcpServer probe;
        QVERIFY(probe.listen(QHostAddress::LocalHost));
        const quint16 port = probe.serverPort();
        probe.close(); // a port that was free a moment ago
        db::Connection c;
        c.setConnectionString(connectionString(QStringLiteral("127.0.0.1,%1").arg(port)));
        QElapsedTimer t;
        t.start();
        try {
            c.open();
            QFAIL("connected to a closed port");
        } catch (const db::DbError& e) {
            QVERIFY2(!e.text().isEmpty(), "no driver text");
        }
        QVERIFY2(t.elapsed() < 10000, qPrintable(QString::number(t.elapsed())));
        QVERIFY(!c.isOpen());
        // The connection stays usable: another attempt fails the same way.
        QVERIFY_THROWS_EXCEPTION(db::DbError, c.open());
    }

    // A server that accepts the connection and never answers must not hold
    // the login for minutes.
    void silentServer()
    {
        QTcpServer silent;
        QVERIFY(silent.listen(QHostAddress::LocalHost));
        db::Connection c;
        c.setConnectionString(connectionString(QStringLiteral("127.0.0.1,%1").arg(silent.serverPort())));
        QElapsedTimer t;
        t.start();
        QVERIFY_THROWS_EXCEPTION(db::DbError, c.open());
        QVERIFY2(t.elapsed() < 30000, qPrintable(QString::number(t.elapsed())));
    }
};

QTEST_GUILESS_MAIN(SqlServerBackendTest)
#include "test_sqlserver_backend.moc"
