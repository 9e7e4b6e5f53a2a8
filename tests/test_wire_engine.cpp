// The test server behaves as SQL Server's engine where the SQL Server backend
// depends on it: @@ROWCOUNT, the counts of triggers, transactions across
// batches, locks and their waits, LOCK_TIMEOUT, deadlocks, the client's
// cancel on a query timeout, how far each error reaches, and a restart.
// Everything goes through QtSql's ODBC driver or raw ODBC calls on FreeTDS,
// straight to the server: what is asserted is what the driver reports.

#include "wire/wire_fixture.h"

#include <QElapsedTimer>
#include <QSemaphore>
#include <QSqlDatabase>
#include <QSqlDriver>
#include <QSqlError>
#include <QSqlQuery>
#include <QSqlRecord>
#include <QtTest>

#include <sql.h>
#include <sqlext.h>

#include <dlfcn.h>

#include <atomic>
#include <functional>
#include <thread>

using namespace mivo;

namespace {

QAtomicInteger<int> g_connections;

// A QODBC connection to the folder's server; closed and removed with it.
class Odbc {
public:
    explicit Odbc(const test::WireFolder& wire) : m_name(QStringLiteral("engine-%1").arg(g_connections++))
    {
        QSqlDatabase db = QSqlDatabase::addDatabase(QStringLiteral("QODBC"), m_name);
        db.setDatabaseName(wire.odbcConnectionString());
        if (!db.open())
            qWarning("cannot connect: %s", qPrintable(db.lastError().text()));
    }
    ~Odbc()
    {
        {
            QSqlDatabase db = QSqlDatabase::database(m_name, false);
            db.close();
        }
        QSqlDatabase::removeDatabase(m_name);
    }
    QSqlDatabase db() const { return QSqlDatabase::database(m_name, false); }
    bool isOpen() const { return db().isOpen(); }

    // Runs a batch; the first value of its first result with columns (null
    // when none). Fails the test on an error unless `ok` is given.
    QVariant value(const QString& sql, bool* ok = nullptr) const
    {
        QSqlQuery q(db());
        q.setForwardOnly(true); // as the program's backend: a scrollable one goes as a server cursor (RPC)
        const bool done = q.exec(sql);
        if (ok)
            *ok = done;
        else if (!done)
            qWarning("%s: %s", qPrintable(sql), qPrintable(q.lastError().text()));
        if (!done)
            return {};
        do {
            if (q.record().count() > 0 && q.next())
                return q.value(0);
        } while (q.nextResult());
        return {};
    }

    // Runs a batch; the native error number of its refusal (0: none).
    int error(const QString& sql) const
    {
        QSqlQuery q(db());
        q.setForwardOnly(true);
        if (q.exec(sql))
            return 0;
        const int number = q.lastError().nativeErrorCode().toInt();
        return number != 0 ? number : -1;
    }

private:
    QString m_name;
};

// The ODBC calls the tests make themselves, from the driver manager QODBC
// has loaded (on QODBC's connection handle).
struct OdbcApi {
    decltype(&SQLAllocHandle) allocHandle = nullptr;
    decltype(&SQLFreeHandle) freeHandle = nullptr;
    decltype(&SQLSetStmtAttr) setStmtAttr = nullptr;
    decltype(&SQLExecDirect) execDirect = nullptr;
    decltype(&SQLGetDiagRec) getDiagRec = nullptr;
    decltype(&SQLMoreResults) moreResults = nullptr;
    decltype(&SQLRowCount) rowCount = nullptr;
    decltype(&SQLFetch) fetch = nullptr;
    decltype(&SQLGetData) getData = nullptr;
    decltype(&SQLNumResultCols) numResultCols = nullptr;

    static const OdbcApi& get()
    {
        static const OdbcApi api = [] {
            OdbcApi a;
            void* lib = dlopen("libodbc.so.2", RTLD_NOW);
            if (!lib)
                return a;
            a.allocHandle = reinterpret_cast<decltype(a.allocHandle)>(dlsym(lib, "SQLAllocHandle"));
            a.freeHandle = reinterpret_cast<decltype(a.freeHandle)>(dlsym(lib, "SQLFreeHandle"));
            a.setStmtAttr = reinterpret_cast<decltype(a.setStmtAttr)>(dlsym(lib, "SQLSetStmtAttr"));
            a.execDirect = reinterpret_cast<decltype(a.execDirect)>(dlsym(lib, "SQLExecDirect"));
            a.getDiagRec = reinterpret_cast<decltype(a.getDiagRec)>(dlsym(lib, "SQLGetDiagRec"));
            a.moreResults = reinterpret_cast<decltype(a.moreResults)>(dlsym(lib, "SQLMoreResults"));
            a.rowCount = reinterpret_cast<decltype(a.rowCount)>(dlsym(lib, "SQLRowCount"));
            a.fetch = reinterpret_cast<decltype(a.fetch)>(dlsym(lib, "SQLFetch"));
            a.getData = reinterpret_cast<decltype(a.getData)>(dlsym(lib, "SQLGetData"));
            a.numResultCols = reinterpret_cast<decltype(a.numResultCols)>(dlsym(lib, "SQLNumResultCols"));
            return a;
        }();
        return api;
    }
    bool loaded() const { return allocHandle && execDirect && numResultCols; }
};

// One raw ODBC statement on a QODBC connection.
class RawStatement {
public:
    explicit RawStatement(const Odbc& connection)
    {
        const QVariant h = connection.db().driver()->handle();
        SQLHANDLE dbc = h.isValid() ? *static_cast<const SQLHANDLE*>(h.constData()) : nullptr;
        if (!dbc || api().allocHandle(SQL_HANDLE_STMT, dbc, &m_stmt) != SQL_SUCCESS)
            m_stmt = nullptr;
    }
    ~RawStatement()
    {
        if (m_stmt)
            api().freeHandle(SQL_HANDLE_STMT, m_stmt);
    }
    bool isValid() const { return m_stmt != nullptr; }

    void setQueryTimeout(int seconds)
    {
        api().setStmtAttr(m_stmt, SQL_ATTR_QUERY_TIMEOUT, reinterpret_cast<SQLPOINTER>(SQLULEN(seconds)), 0);
    }

    // SQLExecDirect; its diagnostics go to state() and native().
    SQLRETURN exec(const QString& sql)
    {
        QByteArray text = sql.toUtf8();
        const SQLRETURN rc = api().execDirect(m_stmt, reinterpret_cast<SQLCHAR*>(text.data()), SQLINTEGER(text.size()));
        diagnose(rc);
        return rc;
    }
    SQLRETURN more()
    {
        const SQLRETURN rc = api().moreResults(m_stmt);
        diagnose(rc);
        return rc;
    }
    qint64 rowCount() const
    {
        SQLLEN n = -2;
        api().rowCount(m_stmt, &n);
        return n;
    }
    int columns() const
    {
        SQLSMALLINT n = 0;
        api().numResultCols(m_stmt, &n);
        return n;
    }
    // The first column of the next row, as text; null at the end.
    QVariant next()
    {
        if (api().fetch(m_stmt) != SQL_SUCCESS)
            return {};
        char buffer[256] = {};
        SQLLEN length = 0;
        if (!SQL_SUCCEEDED(api().getData(m_stmt, 1, SQL_C_CHAR, buffer, sizeof buffer, &length)) || length < 0)
            return {};
        return QString::fromUtf8(buffer);
    }

    QString state() const { return m_state; }
    int native() const { return m_native; }
    QString text() const { return m_text; }

private:
    static const OdbcApi& api() { return OdbcApi::get(); }
    void diagnose(SQLRETURN rc)
    {
        m_state.clear();
        m_native = 0;
        m_text.clear();
        if (rc != SQL_ERROR && rc != SQL_SUCCESS_WITH_INFO)
            return;
        SQLCHAR state[6] = {};
        SQLINTEGER native = 0;
        SQLCHAR text[1024] = {};
        SQLSMALLINT length = 0;
        if (SQL_SUCCEEDED(api().getDiagRec(SQL_HANDLE_STMT, m_stmt, 1, state, &native, text, sizeof text, &length))) {
            m_state = QString::fromLatin1(reinterpret_cast<const char*>(state));
            m_native = native;
            m_text = QString::fromUtf8(reinterpret_cast<const char*>(text));
        }
    }

    SQLHANDLE m_stmt = nullptr;
    QString m_state, m_text;
    int m_native = 0;
};

// A second client on its own thread (ODBC calls block their thread): runs
// the batches it is given one at a time, on its own connection.
class Client {
public:
    explicit Client(const test::WireFolder& wire)
        : m_thread([this, &wire] {
              Odbc c(wire);
              m_ready.release();
              for (;;) {
                  m_work.acquire();
                  if (m_stop)
                      return;
                  QSqlQuery q(c.db());
        q.setForwardOnly(true);
                  m_ok = q.exec(m_sql);
                  m_errorNumber = m_ok ? 0 : q.lastError().nativeErrorCode().toInt();
                  m_rows = m_ok ? q.numRowsAffected() : -1;
                  m_done.release();
              }
          })
    {
        m_ready.acquire();
    }
    ~Client()
    {
        m_stop = true;
        m_work.release();
        m_thread.join();
    }
    // Starts a batch; finished() waits for it.
    void start(const QString& sql)
    {
        m_sql = sql;
        m_work.release();
    }
    bool finished(int ms) { return m_done.tryAcquire(1, ms); }
    // Runs a batch to its end.
    bool run(const QString& sql)
    {
        start(sql);
        return finished(30000) && m_ok;
    }
    int errorNumber() const { return m_errorNumber; }
    qint64 rows() const { return m_rows; }

private:
    QString m_sql;
    std::atomic<bool> m_stop {false}, m_ok {false};
    std::atomic<int> m_errorNumber {0};
    std::atomic<qint64> m_rows {0};
    QSemaphore m_ready, m_work, m_done;
    std::thread m_thread;
};

const QString kHoldRow = QStringLiteral("BEGIN TRANSACTION; UPDATE Kafedra SET f1 = f1 WHERE id_kafedra = 1");

// Makes the audit table of Trigger::audit in the server's database.
void createAuditTable(Odbc& c)
{
    QSqlQuery q(c.db());
        q.setForwardOnly(true);
    QVERIFY2(q.exec(QStringLiteral("CREATE TABLE trigger_audit (id INTEGER PRIMARY KEY, table_name TEXT, event TEXT)")),
             qPrintable(q.lastError().text()));
}

} // namespace

class WireEngineTest : public QObject {
    Q_OBJECT

private slots:
    void initTestCase()
    {
        if (!QSqlDatabase::isDriverAvailable(QStringLiteral("QODBC")))
            QFAIL("Qt's ODBC driver (libqt6sql6-odbc) is not installed");
    }

    // @@ROWCOUNT as the engine keeps it: the last DML statement's or
    // SELECT's count, reset to 0 by SET, BEGIN TRAN, COMMIT, ROLLBACK and
    // PRINT, 0 after a failed statement, 1 after a SELECT of it; kept from
    // one batch to the next (it is the session's).
    void rowCount_data()
    {
        QTest::addColumn<QString>("before"); // a batch run first (it may fail)
        QTest::addColumn<QString>("read");
        QTest::addColumn<int>("expected"); // -1: the number of departments

        const QStringList reads = {QStringLiteral("SELECT @@ROWCOUNT"), QStringLiteral("SELECT @@ROWCOUNT AS n"),
                                   QStringLiteral("SELECT CAST(@@ROWCOUNT AS bigint)")};
        for (const QString& read : reads) {
            const QByteArray r = read.toLatin1();
            QTest::newRow(QByteArray("UPDATE of every row / " + r).constData())
                << "UPDATE Kafedra SET f1 = f1" << read << -1;
            QTest::newRow(QByteArray("UPDATE of no row / " + r).constData())
                << "UPDATE Kafedra SET f1 = f1 WHERE id_kafedra = -1" << read << 0;
        }
        QTest::newRow("SELECT") << "SELECT id_kafedra FROM Kafedra"
                                << "SELECT @@ROWCOUNT" << -1;
        QTest::newRow("DELETE of no row") << "DELETE FROM Kafedra WHERE id_kafedra = -1"
                                          << "SELECT @@ROWCOUNT" << 0;
        QTest::newRow("INSERT") << "INSERT INTO Kafedra (id_kafedra, f1) VALUES (9001, N'x')"
                                << "SELECT @@ROWCOUNT" << 1;
        QTest::newRow("SET after UPDATE") << "UPDATE Kafedra SET f1 = f1; SET NOCOUNT OFF"
                                          << "SELECT @@ROWCOUNT" << 0;
        QTest::newRow("BEGIN TRAN after UPDATE") << "UPDATE Kafedra SET f1 = f1; BEGIN TRAN"
                                                 << "SELECT @@ROWCOUNT; ROLLBACK" << 0;
        QTest::newRow("COMMIT after UPDATE") << "BEGIN TRAN; UPDATE Kafedra SET f1 = f1; COMMIT"
                                             << "SELECT @@ROWCOUNT" << 0;
        QTest::newRow("ROLLBACK after UPDATE") << "BEGIN TRAN; UPDATE Kafedra SET f1 = f1; ROLLBACK"
                                               << "SELECT @@ROWCOUNT" << 0;
        QTest::newRow("PRINT after UPDATE") << "UPDATE Kafedra SET f1 = f1; PRINT 'x'"
                                            << "SELECT @@ROWCOUNT" << 0;
        QTest::newRow("failed INSERT after UPDATE")
            << "UPDATE Kafedra SET f1 = f1; INSERT INTO Kafedra (id_kafedra, f1) VALUES (1, N'x')"
            << "SELECT @@ROWCOUNT" << 0;
        QTest::newRow("SELECT @@ROWCOUNT itself") << "UPDATE Kafedra SET f1 = f1; SELECT @@ROWCOUNT"
                                                  << "SELECT @@ROWCOUNT" << 1;
        QTest::newRow("in the same batch") << ""
                                           << "UPDATE Kafedra SET f1 = f1; SELECT @@ROWCOUNT" << -1;
    }

    void rowCount()
    {
        QFETCH(QString, before);
        QFETCH(QString, read);
        QFETCH(int, expected);
        test::WireFolder wire;
        Odbc c(wire);
        QVERIFY(c.isOpen());
        const int departments = c.value(QStringLiteral("SELECT COUNT(*) FROM Kafedra")).toInt();
        QVERIFY(departments > 1);
        if (!before.isEmpty()) {
            bool ok = false;
            c.value(before, &ok);
        }
        const QVariant n = c.value(read);
        QVERIFY(n.isValid());
        QCOMPARE(n.toLongLong(), qint64(expected < 0 ? departments : expected));
    }

    // AFTER triggers fire also for a statement that touched no row. Their
    // counts (without SET NOCOUNT ON) come before the statement's own, and
    // FreeTDS reports the first count of the batch as the statement's
    // SQLRowCount (QSqlQuery::numRowsAffected): the trigger's. The
    // statement's own count is the next result's, and @@ROWCOUNT after it
    // is the statement's.
    void triggerCounts_data()
    {
        QTest::addColumn<QString>("kind"); // audit: one audit row; nothing: an UPDATE of no row
        QTest::addColumn<bool>("triggerNocount");
        QTest::addColumn<QString>("statement");
        QTest::addColumn<int>("driverCount"); // numRowsAffected of the batch's first result
        QTest::addColumn<int>("ownCount"); // @@ROWCOUNT after the statement

        const QString none = QStringLiteral("UPDATE Kafedra SET f1 = f1 WHERE id_kafedra = -1");
        const QString one = QStringLiteral("UPDATE Kafedra SET f1 = f1 WHERE id_kafedra = 1");
        QTest::newRow("audit, UPDATE of no row") << "audit" << false << none << 1 << 0;
        QTest::newRow("audit, UPDATE of one row") << "audit" << false << one << 1 << 1;
        QTest::newRow("audit with NOCOUNT, UPDATE of no row") << "audit" << true << none << 0 << 0;
        QTest::newRow("UPDATE of nothing, UPDATE of one row") << "nothing" << false << one << 0 << 1;
        QTest::newRow("UPDATE of nothing with NOCOUNT, UPDATE of one row") << "nothing" << true << one << 1 << 1;
    }

    void triggerCounts()
    {
        QFETCH(QString, kind);
        QFETCH(bool, triggerNocount);
        QFETCH(QString, statement);
        QFETCH(int, driverCount);
        QFETCH(int, ownCount);
        test::WireFolder wire;
        Odbc c(wire);
        createAuditTable(c);
        wire.server->addTrigger(kind == QLatin1String("audit")
                                    ? tds::Trigger::audit(QStringLiteral("Kafedra"), QStringLiteral("trigger_audit"),
                                                          triggerNocount)
                                    : tds::Trigger::touchNothing(QStringLiteral("Kafedra"), QStringLiteral("t_fio"),
                                                                 QStringLiteral("t_fio"), triggerNocount));

        {
            QSqlQuery q(c.db());
        q.setForwardOnly(true);
            QVERIFY2(q.exec(statement), qPrintable(q.lastError().text()));
            QCOMPARE(q.numRowsAffected(), driverCount);
        }
        QCOMPARE(c.value(QStringLiteral("SELECT @@ROWCOUNT")).toInt(), ownCount);
        // "<statement>; SELECT @@ROWCOUNT": the statement's own count.
        QCOMPARE(c.value(statement + QStringLiteral("; SELECT @@ROWCOUNT")).toInt(), ownCount);
        // The audit trigger wrote one row per statement, whatever it touched.
        QCOMPARE(c.value(QStringLiteral("SELECT COUNT(*) FROM trigger_audit WHERE event = 'UPDATE'")).toInt(),
                 kind == QLatin1String("audit") ? 2 : 0);
    }

    // The results one by one, as raw ODBC sees them: SQLRowCount is the
    // trigger's count, and the statement's own is not to be had from the
    // driver (only by SELECT @@ROWCOUNT).
    void triggerCountsComeFirst()
    {
        QVERIFY(OdbcApi::get().loaded());
        test::WireFolder wire;
        Odbc c(wire);
        createAuditTable(c);
        wire.server->addTrigger(tds::Trigger::audit(QStringLiteral("Kafedra"), QStringLiteral("trigger_audit")));
        RawStatement s(c);
        QVERIFY(s.isValid());
        QVERIFY(SQL_SUCCEEDED(s.exec(QStringLiteral("UPDATE Kafedra SET f1 = f1 WHERE id_kafedra IN (1, 2)"))));
        QCOMPARE(s.rowCount(), 1); // the audit row
        // FreeTDS does not make the statement's own count a result of its
        // own: the batch has no second result.
        QCOMPARE(s.more(), SQLRETURN(SQL_NO_DATA));
    }

    // A trigger's INSERT sets @@IDENTITY, not SCOPE_IDENTITY(); a failing
    // trigger undoes its statement and ends the batch.
    void triggerIdentityAndFailure()
    {
        test::WireFolder wire;
        Odbc c(wire);
        createAuditTable(c);
        wire.server->addTrigger(tds::Trigger::audit(QStringLiteral("Kafedra"), QStringLiteral("trigger_audit")));
        const QVariant scope = c.value(QStringLiteral(
            "INSERT INTO Kafedra (id_kafedra, f1) VALUES (9100, N'x'); SELECT CAST(SCOPE_IDENTITY() AS int)"));
        QCOMPARE(scope.toInt(), 9100);
        const int audit = c.value(QStringLiteral("SELECT MAX(id) FROM trigger_audit")).toInt();
        QCOMPARE(c.value(QStringLiteral("SELECT CAST(@@IDENTITY AS int)")).toInt(), audit);

        tds::Trigger failing;
        failing.table = QStringLiteral("t_fio");
        failing.events = {QStringLiteral("UPDATE")};
        failing.statements = {QStringLiteral("INSERT INTO Kafedra (id_kafedra, f1) VALUES (9100, N'again')")};
        wire.server->addTrigger(failing);
        bool ok = true;
        c.value(QStringLiteral("UPDATE t_fio SET t_fio = N'changed' WHERE id_teacher = (SELECT MIN(id_teacher) FROM "
                               "t_fio); UPDATE Kafedra SET f1 = N'after' WHERE id_kafedra = 9100"),
                &ok);
        QVERIFY(!ok);
        QCOMPARE(c.value(QStringLiteral("SELECT COUNT(*) FROM t_fio WHERE t_fio = N'changed'")).toInt(), 0);
        QCOMPARE(c.value(QStringLiteral("SELECT f1 FROM Kafedra WHERE id_kafedra = 9100")).toString(), "x");
    }

    // BEGIN TRAN, COMMIT and ROLLBACK across batches; nesting counts.
    void transactionsAcrossBatches()
    {
        test::WireFolder wire;
        Odbc a(wire), b(wire);
        const QString before = a.value(QStringLiteral("SELECT f1 FROM Kafedra WHERE id_kafedra = 1")).toString();
        QCOMPARE(a.error(QStringLiteral("BEGIN TRANSACTION")), 0);
        QCOMPARE(a.error(QStringLiteral("UPDATE Kafedra SET f1 = N'rolled back' WHERE id_kafedra = 1")), 0);
        QCOMPARE(a.value(QStringLiteral("SELECT f1 FROM Kafedra WHERE id_kafedra = 1")).toString(), "rolled back");
        QCOMPARE(a.value(QStringLiteral("SELECT @@TRANCOUNT")).toInt(), 1);
        QCOMPARE(a.error(QStringLiteral("ROLLBACK TRANSACTION")), 0);
        QCOMPARE(a.value(QStringLiteral("SELECT f1 FROM Kafedra WHERE id_kafedra = 1")).toString(), before);

        QCOMPARE(a.error(QStringLiteral("BEGIN TRAN; BEGIN TRAN")), 0);
        QCOMPARE(a.error(QStringLiteral("UPDATE Kafedra SET f1 = N'kept' WHERE id_kafedra = 1; COMMIT")), 0);
        QCOMPARE(a.value(QStringLiteral("SELECT @@TRANCOUNT")).toInt(), 1);
        QCOMPARE(a.error(QStringLiteral("COMMIT TRANSACTION")), 0);
        QCOMPARE(a.value(QStringLiteral("SELECT @@TRANCOUNT")).toInt(), 0);
        QCOMPARE(b.value(QStringLiteral("SELECT f1 FROM Kafedra WHERE id_kafedra = 1")).toString(), "kept");

        QCOMPARE(a.error(QStringLiteral("COMMIT")), 3902);
        QCOMPARE(a.error(QStringLiteral("ROLLBACK")), 3903);
    }

    // A transaction that wrote holds its tables (writes: the whole
    // database); another session waits for it as long as its LOCK_TIMEOUT
    // says, then gets 1222, which ends the statement only: the batch goes on
    // and an open transaction stays open.
    void lockTimeout_data()
    {
        QTest::addColumn<int>("timeout");
        QTest::addColumn<QString>("statement");
        QTest::addColumn<bool>("waits");

        QTest::newRow("write of the held table, 0 ms") << 0 << "UPDATE Kafedra SET f1 = f1 WHERE id_kafedra = 2"
                                                       << true;
        QTest::newRow("write of the held table, 300 ms")
            << 300 << "UPDATE Kafedra SET f1 = f1 WHERE id_kafedra = 2" << true;
        QTest::newRow("read of the held table") << 300 << "SELECT f1 FROM Kafedra WHERE id_kafedra = 2" << true;
        QTest::newRow("read through a join") << 300
                                             << "SELECT p.id_pps FROM pps p JOIN Kafedra k ON k.id_kafedra = "
                                                "p.id_kafedra"
                                             << true;
        QTest::newRow("write of another table (one writer per file)")
            << 300 << "UPDATE t_fio SET t_fio = t_fio WHERE id_teacher = -1" << true;
        QTest::newRow("read of another table") << 300 << "SELECT COUNT(*) FROM t_fio" << false;
    }

    void lockTimeout()
    {
        QFETCH(int, timeout);
        QFETCH(QString, statement);
        QFETCH(bool, waits);
        QVERIFY(OdbcApi::get().loaded());
        test::WireFolder wire;
        Odbc holder(wire), c(wire);
        QCOMPARE(holder.error(kHoldRow), 0);
        QCOMPARE(c.error(QStringLiteral("SET LOCK_TIMEOUT %1; BEGIN TRAN").arg(timeout)), 0);

        {
            RawStatement s(c);
            QElapsedTimer clock;
            clock.start();
            const SQLRETURN rc = s.exec(statement + QStringLiteral("; SET LOCK_TIMEOUT 4321"));
            const qint64 elapsed = clock.elapsed();
            if (waits) {
                QCOMPARE(rc, SQLRETURN(SQL_ERROR));
                QCOMPARE(s.native(), 1222);
                QVERIFY2(s.text().contains(QLatin1String("Lock request time out period exceeded.")),
                         qPrintable(s.text()));
                QVERIFY2(elapsed >= timeout && elapsed < timeout + 2000, qPrintable(QString::number(elapsed)));
            } else {
                QVERIFY(SQL_SUCCEEDED(rc));
                QVERIFY2(elapsed < 1000, qPrintable(QString::number(elapsed)));
            }
            while (SQL_SUCCEEDED(s.more())) { }
        }
        // The batch went on after the refused statement.
        QCOMPARE(c.value(QStringLiteral("SELECT @@LOCK_TIMEOUT")).toInt(), 4321);
        QCOMPARE(c.value(QStringLiteral("SELECT @@TRANCOUNT")).toInt(), 1);
        // Once the holder ends its transaction, the statement runs.
        QCOMPARE(holder.error(QStringLiteral("ROLLBACK")), 0);
        QCOMPARE(c.error(statement), 0);
    }

    // A waiting statement does not hold up the server: other sessions are
    // answered meanwhile, and the waiting one goes on when the lock goes.
    void waitingDoesNotBlockOthers()
    {
        test::WireFolder wire;
        Odbc holder(wire), other(wire);
        QCOMPARE(holder.error(kHoldRow), 0);
        Client waiting(wire);
        waiting.start(QStringLiteral("UPDATE Kafedra SET f1 = N'after the wait' WHERE id_kafedra = 1"));
        QVERIFY(!waiting.finished(300));
        QElapsedTimer clock;
        clock.start();
        QVERIFY(other.value(QStringLiteral("SELECT COUNT(*) FROM t_fio")).toInt() > 0);
        QVERIFY(clock.elapsed() < 1000);
        QVERIFY(!waiting.finished(0));
        QCOMPARE(holder.error(QStringLiteral("COMMIT")), 0);
        QVERIFY(waiting.finished(5000));
        QCOMPARE(waiting.errorNumber(), 0);
        QCOMPARE(waiting.rows(), 1);
        QCOMPARE(other.value(QStringLiteral("SELECT f1 FROM Kafedra WHERE id_kafedra = 1")).toString(),
                 "after the wait");
    }

    // Two REPEATABLE READ transactions that read a table and then both
    // update it wait on each other: the one with the lower deadlock priority
    // (equal: the one whose request closed the cycle) gets 1205 and loses its
    // transaction; the other goes on.
    void deadlock_data()
    {
        QTest::addColumn<QString>("closerPriority");
        QTest::addColumn<bool>("closerIsVictim");
        QTest::newRow("equal priorities: the closer") << "NORMAL" << true;
        QTest::newRow("closer HIGH: the other") << "HIGH" << false;
    }

    void deadlock()
    {
        QFETCH(QString, closerPriority);
        QFETCH(bool, closerIsVictim);
        test::WireFolder wire;
        Client first(wire);
        Odbc closer(wire);
        const QString start = QStringLiteral("SET TRANSACTION ISOLATION LEVEL REPEATABLE READ; BEGIN TRAN; SELECT "
                                             "COUNT(*) FROM Kafedra");
        QVERIFY(first.run(start));
        QCOMPARE(closer.error(QStringLiteral("SET DEADLOCK_PRIORITY %1; ").arg(closerPriority) + start), 0);
        first.start(QStringLiteral("UPDATE Kafedra SET f1 = N'first' WHERE id_kafedra = 1"));
        QVERIFY(!first.finished(200)); // waits for the closer's shared lock

        QSqlQuery q(closer.db());
        q.setForwardOnly(true);
        const bool closed = q.exec(QStringLiteral("UPDATE Kafedra SET f1 = N'closer' WHERE id_kafedra = 2"));
        QVERIFY(first.finished(5000));
        if (closerIsVictim) {
            QVERIFY(!closed);
            QCOMPARE(q.lastError().nativeErrorCode().toInt(), 1205);
            QVERIFY2(q.lastError().databaseText().contains(
                         QLatin1String("was deadlocked on lock resources with another process and has been chosen as "
                                       "the deadlock victim. Rerun the transaction.")),
                     qPrintable(q.lastError().databaseText()));
            QCOMPARE(closer.value(QStringLiteral("SELECT @@TRANCOUNT")).toInt(), 0);
            QCOMPARE(first.errorNumber(), 0);
            QVERIFY(first.run(QStringLiteral("COMMIT")));
        } else {
            QVERIFY2(closed, qPrintable(q.lastError().text()));
            QCOMPARE(first.errorNumber(), 1205);
            QCOMPARE(closer.error(QStringLiteral("COMMIT")), 0);
        }
        QCOMPARE(closer.value(QStringLiteral("SELECT f1 FROM Kafedra WHERE id_kafedra = 1")).toString() == "first",
                 closerIsVictim);
        QCOMPARE(closer.value(QStringLiteral("SELECT f1 FROM Kafedra WHERE id_kafedra = 2")).toString() == "closer",
                 !closerIsVictim);
    }

    // The query timeout: FreeTDS cancels (ATTENTION) after the statement's
    // SQL_ATTR_QUERY_TIMEOUT and reports HYT00; the server stops the batch
    // (waiting for a lock or in a WAITFOR), and the session serves the next
    // one; its transaction stays as it was.
    void queryTimeout_data()
    {
        QTest::addColumn<bool>("holdLock");
        QTest::addColumn<QString>("statement");
        QTest::newRow("waiting for a lock") << true << "UPDATE Kafedra SET f1 = N'late' WHERE id_kafedra = 1";
        QTest::newRow("a long batch") << false << "WAITFOR DELAY '00:00:05'; UPDATE Kafedra SET f1 = N'late' WHERE "
                                                  "id_kafedra = 1";
    }

    void queryTimeout()
    {
        QFETCH(bool, holdLock);
        QFETCH(QString, statement);
        QVERIFY(OdbcApi::get().loaded());
        test::WireFolder wire;
        Odbc holder(wire), c(wire);
        if (holdLock)
            QCOMPARE(holder.error(kHoldRow), 0);
        QCOMPARE(c.error(QStringLiteral("BEGIN TRAN")), 0);
        {
            RawStatement s(c);
            s.setQueryTimeout(1);
            QElapsedTimer clock;
            clock.start();
            QCOMPARE(s.exec(statement), SQLRETURN(SQL_ERROR));
            const qint64 elapsed = clock.elapsed();
            // FreeTDS's "Timeout expired" under the ODBC 2 name of HYT00 (QODBC
            // asks the driver manager for ODBC 2 behaviour).
            QCOMPARE(s.state(), "S1T00");
            QVERIFY2(s.text().contains(QLatin1String("Timeout expired")), qPrintable(s.text()));
            QVERIFY2(elapsed >= 900 && elapsed < 3000, qPrintable(QString::number(elapsed)));
        }
        QVERIFY(c.value(QStringLiteral("SELECT COUNT(*) FROM t_fio")).toInt() > 0);
        QCOMPARE(c.value(QStringLiteral("SELECT @@TRANCOUNT")).toInt(), 1);
        QCOMPARE(c.error(QStringLiteral("ROLLBACK")), 0);
        if (holdLock)
            QCOMPARE(holder.error(QStringLiteral("ROLLBACK")), 0);
        QVERIFY(c.value(QStringLiteral("SELECT f1 FROM Kafedra WHERE id_kafedra = 1")).toString() != "late");
    }

    // How far an error reaches: of three updates in a batch the second
    // fails; the first always stays, the third runs when the error ends the
    // statement only. Errors the embedded database cannot raise are
    // injected by number.
    void errorReach_data()
    {
        QTest::addColumn<QString>("second");
        QTest::addColumn<int>("inject"); // 0: the statement's own error
        QTest::addColumn<int>("number");
        QTest::addColumn<bool>("firstStays");
        QTest::addColumn<bool>("thirdRuns");

        const QString plain = QStringLiteral("UPDATE Kafedra SET f1 = N'second' WHERE id_kafedra = 2");
        QTest::newRow("515 NULL into NOT NULL") << "UPDATE Kafedra SET f1 = NULL WHERE id_kafedra = 2" << 0 << 515
                                                << true << true;
        QTest::newRow("2627 duplicate key") << "UPDATE Kafedra SET id_kafedra = 1 WHERE id_kafedra = 2" << 0 << 2627
                                            << true << true;
        QTest::newRow("547 constraint") << plain << 547 << 547 << true << true;
        QTest::newRow("8152 truncation") << plain << 8152 << 8152 << true << true;
        QTest::newRow("2812 unknown procedure") << "EXEC no_such_procedure" << 0 << 2812 << true << true;
        QTest::newRow("245 conversion") << plain << 245 << 245 << true << false;
        QTest::newRow("208 unknown table") << "UPDATE no_such_table SET x = 1" << 0 << 208 << true << false;
        QTest::newRow("1205 deadlock") << plain << 1205 << 1205 << true << false;
        QTest::newRow("102 syntax") << "UPDATE Kafedra SET WHERE" << 0 << 102 << false << false;
        QTest::newRow("207 unknown column") << "UPDATE Kafedra SET no_such_column = 1" << 0 << 207 << false << false;
    }

    void errorReach()
    {
        QFETCH(QString, second);
        QFETCH(int, inject);
        QFETCH(int, number);
        QFETCH(bool, firstStays);
        QFETCH(bool, thirdRuns);
        test::WireFolder wire;
        if (inject)
            wire.server->injectError(QStringLiteral("id_kafedra = 2"), inject);
        Odbc c(wire);
        // QODBC reports the first statement's result: an error of a later
        // one shows in the server's log and in what the batch changed.
        c.error(QStringLiteral("UPDATE Kafedra SET f1 = N'first' WHERE id_kafedra = 1; ") + second
                + QStringLiteral("; UPDATE Kafedra SET f1 = N'third' WHERE id_kafedra = 3"));
        QList<int> errors = wire.server->log()->errors();
        errors.removeAll(50000); // the refused server cursor FreeTDS tries first (batchesAndCalls)
        QCOMPARE(errors, QList<int> {number});
        QCOMPARE(c.value(QStringLiteral("SELECT f1 FROM Kafedra WHERE id_kafedra = 1")).toString() == "first",
                 firstStays);
        QCOMPARE(c.value(QStringLiteral("SELECT f1 FROM Kafedra WHERE id_kafedra = 3")).toString() == "third",
                 thirdRuns);
    }

    // A deadlock victim's and XACT_ABORT's errors roll the transaction back;
    // a statement's error leaves it open.
    void errorsAndTransactions_data()
    {
        QTest::addColumn<QString>("options");
        QTest::addColumn<int>("inject");
        QTest::addColumn<int>("tranCount");
        QTest::newRow("515: transaction open") << "" << 0 << 1;
        QTest::newRow("1205: rolled back") << "" << 1205 << 0;
        QTest::newRow("515 under XACT_ABORT: rolled back") << "SET XACT_ABORT ON;" << 0 << 0;
    }

    void errorsAndTransactions()
    {
        QFETCH(QString, options);
        QFETCH(int, inject);
        QFETCH(int, tranCount);
        test::WireFolder wire;
        if (inject)
            wire.server->injectError(QStringLiteral("id_kafedra = 2"), inject);
        Odbc c(wire);
        QCOMPARE(c.error(options + QStringLiteral("BEGIN TRAN; UPDATE Kafedra SET f1 = N'first' WHERE id_kafedra = 1")),
                 0);
        QVERIFY(c.error(QStringLiteral("UPDATE Kafedra SET f1 = NULL WHERE id_kafedra = 2")) != 0);
        QCOMPARE(c.value(QStringLiteral("SELECT @@TRANCOUNT")).toInt(), tranCount);
        QCOMPARE(c.value(QStringLiteral("SELECT f1 FROM Kafedra WHERE id_kafedra = 1")).toString() == "first",
                 tranCount == 1);
    }

    // A restart drops the connections (their transactions rolled back) and
    // listens again on the same port: an old connection fails, a new one
    // works.
    void restart()
    {
        test::WireFolder wire;
        const QString address = wire.server->address();
        {
            Odbc c(wire);
            QCOMPARE(c.error(QStringLiteral("UPDATE Kafedra SET f1 = N'committed' WHERE id_kafedra = 1")), 0);
            QCOMPARE(c.error(QStringLiteral("BEGIN TRAN; UPDATE Kafedra SET f1 = N'lost' WHERE id_kafedra = 2")), 0);
            wire.server->stopServer();
            QVERIFY(!wire.server->isServing());
            QVERIFY(c.error(QStringLiteral("SELECT 1")) != 0);
            wire.server->startServer();
            QCOMPARE(wire.server->address(), address);
            QVERIFY(c.error(QStringLiteral("SELECT 1")) != 0); // the old connection is gone
        }
        Odbc fresh(wire);
        QVERIFY(fresh.isOpen());
        QCOMPARE(fresh.value(QStringLiteral("SELECT f1 FROM Kafedra WHERE id_kafedra = 1")).toString(), "committed");
        QVERIFY(fresh.value(QStringLiteral("SELECT f1 FROM Kafedra WHERE id_kafedra = 2")).toString() != "lost");
    }

    // What FreeTDS sends for QODBC's statements without parameters: first a
    // server cursor (RPC sp_cursoropen), also for a forward-only statement;
    // refused, it sends the statement again as a SQL batch, which runs. A
    // prepared statement goes as RPC sp_prepexec, with no second try: the
    // test server refuses it. With Encryption=off the client's pre-login says
    // it does not support encryption (ENCRYPT_NOT_SUP): no TLS is asked for.
    void batchesAndCalls()
    {
        test::WireFolder wire;
        Odbc c(wire);
        QVERIFY(c.isOpen());
        QCOMPARE(wire.server->log()->preLoginEncryption(), QList<int> {tds::kEncryptNotSupported});
        QSqlQuery direct(c.db());
        direct.setForwardOnly(true);
        QVERIFY(direct.exec(QStringLiteral("SELECT COUNT(*) FROM Kafedra")));
        QVERIFY(direct.next());
        direct.finish();
        QCOMPARE(wire.server->log()->rpcs(), QStringList {QStringLiteral("sp_cursoropen")});
        QCOMPARE(wire.server->log()->batches(), QStringList {QStringLiteral("SELECT COUNT(*) FROM Kafedra")});

        QSqlQuery prepared(c.db());
        prepared.setForwardOnly(true);
        QVERIFY(prepared.prepare(QStringLiteral("SELECT COUNT(*) FROM t_fio")));
        QVERIFY(!prepared.exec());
        QCOMPARE(wire.server->log()->rpcs().value(1), QStringLiteral("sp_prepexec"));
    }
};

QTEST_GUILESS_MAIN(WireEngineTest)
#include "test_wire_engine.moc"
