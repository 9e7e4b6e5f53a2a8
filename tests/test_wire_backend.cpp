// The SQL Server backend through the wire: QtSql's ODBC driver, unixODBC and
// FreeTDS talking TDS 7.4 to the test server on loopback, which answers from
// a copy of the demo database. What comes back must be what was written:
// values with their types and NULLs, row counts, identity keys, and the
// server's refusals with their text and number.

#include "auth/connection_string.h"
#include "db/connection.h"
#include "db/db_error.h"
#include "db/sql_text.h"
#include "wire/wire_fixture.h"

#include <QProcess>
#include <QSqlDatabase>
#include <QTemporaryDir>
#include <QtTest>

using namespace mivo;

namespace {

// Opens a connection to the folder's server with the settings account.
void openAs(db::Connection& c, const test::WireFolder& wire, const QString& user, const QString& password,
            const QString& catalogue = QStringLiteral("QOR"))
{
    c.setConnectionString(wire.connectionString(user, password, catalogue));
    c.open();
}

} // namespace

class WireBackendTest : public QObject {
    Q_OBJECT

private slots:
    void initTestCase()
    {
        if (!QSqlDatabase::isDriverAvailable(QStringLiteral("QODBC")))
            QFAIL("Qt's ODBC driver (libqt6sql6-odbc) is not installed");
    }

    // The server's own account list decides; its refusal reaches the caller
    // with the server's number and text.
    void logins_data()
    {
        QTest::addColumn<QString>("user");
        QTest::addColumn<QString>("password");
        QTest::addColumn<QString>("catalogue");
        QTest::addColumn<int>("number"); // 0: the login succeeds; -1: the client refuses
        QTest::addColumn<QString>("text");

        QTest::newRow("settings account")
            << test::WireFolder::settingsUser() << test::WireFolder::settingsPassword() << "QOR" << 0 << "";
        QTest::newRow("handed-out account")
            << test::WireFolder::userAccount() << test::WireFolder::userPassword() << "QOR" << 0 << "";
        QTest::newRow("password with ; and }") << "semi"
                                               << "a;b}c=d{"
                                               << "QOR" << 0 << "";
        QTest::newRow("password ending in }") << "brace"
                                              << "pass}"
                                              << "QOR" << 0 << "";
        QTest::newRow("password with }; refused before sending") << "semi"
                                                                 << "a};b"
                                                                 << "QOR" << -1 << "FreeTDS не может передать";
        QTest::newRow("wrong password") << test::WireFolder::settingsUser() << "wrong"
                                        << "QOR" << 18456 << "Login failed for user 'mivo_login'.";
        QTest::newRow("unknown user") << "nobody"
                                      << "x"
                                      << "QOR" << 18456 << "Login failed for user 'nobody'.";
        QTest::newRow("unknown database")
            << test::WireFolder::settingsUser() << test::WireFolder::settingsPassword() << "QOR2" << 4060
            << "Cannot open database \"QOR2\" requested by the login. The login failed.";
    }

    void logins()
    {
        QFETCH(QString, user);
        QFETCH(QString, password);
        QFETCH(QString, catalogue);
        QFETCH(int, number);
        QFETCH(QString, text);
        test::WireFolder wire;
        test::probe(wire.folder.databaseFile(),
                    QStringLiteral("INSERT INTO sys_logins VALUES ('semi', 'a;b}c=d{'), ('brace', 'pass}')"));
        db::Connection c;
        try {
            openAs(c, wire, user, password, catalogue);
            QCOMPARE(number, 0);
            QVERIFY(c.isOpen());
            QCOMPARE(c.query(QStringLiteral("SELECT COUNT(*) FROM t_fio")).rows.value(0).value(0).toInt() > 0, true);
        } catch (const db::DbError& e) {
            QVERIFY2(number != 0, qPrintable(e.text()));
            QVERIFY2(e.text().contains(text), qPrintable(e.text()));
            QCOMPARE(e.nativeCode(), std::max(number, 0));
            QVERIFY(!c.isOpen());
            if (number < 0)
                QVERIFY(wire.server->log()->logins().isEmpty());
        }
    }

    // Every column type of the schema comes back as written, NULLs as NULL,
    // through UPDATE and SELECT in the program's literal forms.
    void roundTrip_data()
    {
        QTest::addColumn<QString>("table");
        QTest::addColumn<QString>("column");
        QTest::addColumn<QString>("where");
        QTest::addColumn<QVariant>("value");

        const QString mivo = QStringLiteral("id_mivo = 1");
        const QString teacher = QStringLiteral("id_teacher = 1");
        QTest::newRow("float") << "MIVO"
                               << "n_lk" << mivo << QVariant(0.1 + 0.2);
        QTest::newRow("float small") << "MIVO"
                                     << "n_lb" << mivo << QVariant(1.0e-7);
        QTest::newRow("float large") << "MIVO"
                                     << "n_pr" << mivo << QVariant(123456789.125);
        QTest::newRow("float NULL") << "MIVO"
                                    << "n_lk" << mivo << QVariant();
        QTest::newRow("int") << "MIVO"
                             << "id_type_chasov" << mivo << QVariant(2147483647LL);
        QTest::newRow("int negative") << "MIVO"
                                      << "id_ebe_var" << mivo << QVariant(-7LL);
        QTest::newRow("int NULL") << "MIVO"
                                  << "id_ebe_var" << mivo << QVariant();
        QTest::newRow("smallint") << "MIVO"
                                  << "beg_nedel" << mivo << QVariant(32767LL);
        QTest::newRow("smallint NULL") << "MIVO"
                                       << "end_nedel" << mivo << QVariant();
        QTest::newRow("bit 1") << "MIVO"
                               << "isKPV" << mivo << QVariant(true);
        QTest::newRow("bit 0") << "MIVO"
                               << "Vedomost" << mivo << QVariant(false);
        QTest::newRow("bit NULL") << "MIVO"
                                  << "Vedomost" << mivo << QVariant();
        QTest::newRow("datetime") << "MIVO"
                                  << "QOR_update" << mivo
                                  << QVariant(QDateTime(QDate(2026, 2, 28), QTime(23, 59, 58, 500)));
        QTest::newRow("datetime in 1/300 s")
            << "MIVO"
            << "QOR_update" << mivo << QVariant(QDateTime(QDate(2025, 6, 16), QTime(13, 59, 28, 57)));
        QTest::newRow("datetime NULL") << "MIVO"
                                       << "QOR_update" << mivo << QVariant();
        QTest::newRow("nvarchar Cyrillic") << "MIVO"
                                           << "QOR_user" << mivo << QVariant(QStringLiteral("Ёжиков ёж №5"));
        QTest::newRow("nvarchar quote") << "MIVO"
                                        << "QOR_user" << mivo << QVariant(QStringLiteral("О'Коннор"));
        QTest::newRow("nvarchar empty") << "MIVO"
                                        << "QOR_user" << mivo << QVariant(QString(QLatin1String("")));
        QTest::newRow("nvarchar NULL") << "MIVO"
                                       << "QOR_user" << mivo << QVariant();
        QTest::newRow("nvarchar long") << "MIVO"
                                       << "QOR_user" << mivo << QVariant(QString(300, QChar(0x0429)));
        QTest::newRow("varchar Cyrillic") << "t_fio"
                                          << "s_t_fio" << teacher << QVariant(QStringLiteral("Щукин Ё.Ж. «№1»"));
        QTest::newRow("varchar long") << "t_fio"
                                      << "t_fio" << teacher
                                      << QVariant(QString(200, QChar(0x0436)) + QStringLiteral("конец"));
    }

    void roundTrip()
    {
        QFETCH(QString, table);
        QFETCH(QString, column);
        QFETCH(QString, where);
        QFETCH(QVariant, value);
        test::WireFolder wire;
        db::Connection c;
        openAs(c, wire, test::WireFolder::userAccount(), test::WireFolder::userPassword());
        c.execute(QStringLiteral("SET DATEFORMAT dmy"));
        QCOMPARE(
            c.execute(
                QStringLiteral("UPDATE %1 SET %2 = %3 WHERE %4").arg(table, column, db::sql::literal(value), where)),
            qint64(1));
        const db::ResultSet rs = c.query(QStringLiteral("SELECT %1 FROM %2 WHERE %3").arg(column, table, where));
        QCOMPARE(rs.columns, QStringList {column});
        QCOMPARE(rs.rows.size(), 1);
        const QVariant back = rs.rows[0][0];
        if (value.isNull()) {
            QVERIFY2(back.isNull(), qPrintable(back.toString()));
            return;
        }
        QVERIFY(!back.isNull());
        switch (value.typeId()) {
        case QMetaType::Double:
            QCOMPARE(back.typeId(), QMetaType::Double);
            QCOMPARE(back.toDouble(), value.toDouble()); // exactly
            break;
        case QMetaType::LongLong:
            QCOMPARE(back.toLongLong(), value.toLongLong());
            break;
        case QMetaType::Bool:
            QCOMPARE(back.toInt(), value.toBool() ? 1 : 0);
            break;
        case QMetaType::QDateTime:
            QCOMPARE(back.typeId(), QMetaType::QDateTime);
            QCOMPARE(back.toDateTime(), value.toDateTime());
            break;
        default:
            QCOMPARE(back.typeId(), QMetaType::QString);
            QCOMPARE(back.toString(), value.toString());
        }
    }

    // A key comes back for each INSERT, and the row counts of the session's
    // later statements are still reported: a change that touched no row
    // reads 0, never "unknown".
    void insertReturnsKeyAndKeepsRowCounts()
    {
        test::WireFolder wire;
        db::Connection c;
        openAs(c, wire, test::WireFolder::userAccount(), test::WireFolder::userPassword());
        const QString add = QStringLiteral("INSERT INTO [QOR].[dbo].[MIVO_examenator] (id_educ_sh, id_teacher, chasy) "
                                           "VALUES (36, 2, 1.5)");
        const qint64 first = c.insert(add);
        const qint64 second = c.insert(add);
        QCOMPARE(second, first + 1);
        QCOMPARE(test::probe(wire.folder.databaseFile(),
                             QStringLiteral("SELECT MAX(id_MIVO_examenator) FROM MIVO_examenator"))
                     .toLongLong(),
                 second);
        QCOMPARE(c.execute(QStringLiteral("UPDATE MIVO_examenator SET chasy = 2 WHERE id_MIVO_examenator = -1")),
                 qint64(0));
        QCOMPARE(
            c.execute(QStringLiteral("UPDATE MIVO_examenator SET chasy = 2 WHERE id_MIVO_examenator = %1").arg(first)),
            qint64(1));
        QCOMPARE(c.execute(QStringLiteral("DELETE FROM MIVO_examenator WHERE id_MIVO_examenator >= %1").arg(first)),
                 qint64(2));
        QCOMPARE(c.execute(QStringLiteral("DELETE FROM MIVO_examenator WHERE id_MIVO_examenator = %1").arg(first)),
                 qint64(0));
    }

    // An INSERT that adds no row has no key: a failure, not key 0.
    void insertOfNoRowFails()
    {
        test::WireFolder wire;
        db::Connection c;
        openAs(c, wire, test::WireFolder::userAccount(), test::WireFolder::userPassword());
        QVERIFY_THROWS_EXCEPTION(db::DbError,
                                 c.insert(QStringLiteral("INSERT INTO MIVO_examenator (id_educ_sh, id_teacher) "
                                                         "SELECT id_educ_sh, id_teacher FROM MIVO WHERE 1 = 0")));
        QCOMPARE(c.execute(QStringLiteral("UPDATE MIVO SET n_lk = n_lk WHERE id_mivo = -1")), qint64(0));
    }

    // A refused statement: the server's text and number reach the caller,
    // and the connection answers the next statement.
    void refusals_data()
    {
        QTest::addColumn<QString>("statement");
        QTest::addColumn<bool>("rows");
        QTest::addColumn<int>("number");
        QTest::addColumn<QString>("text");

        QTest::newRow("unknown table") << "SELECT * FROM no_such_table" << true << 208
                                       << "Invalid object name 'no_such_table'.";
        QTest::newRow("unknown column") << "SELECT no_such_column FROM t_fio" << true << 207
                                        << "Invalid column name 'no_such_column'.";
        QTest::newRow("unknown procedure")
            << "EXEC no_such_procedure 1" << false << 2812 << "Could not find stored procedure 'no_such_procedure'.";
        QTest::newRow("procedure's own error") << "EXEC GET_USER 'demo','00000000000000000000000000000000',NULL, 'QOR "
                                                  "6', '127.0.0.1', 'pc', 'demo','0','4'"
                                               << true << 50000 << "Неверное имя пользователя или пароль";
        QTest::newRow("NULL into NOT NULL") << "INSERT INTO Kafedra (id_kafedra, f1) VALUES (999, NULL)" << false << 515
                                            << "Cannot insert the value NULL into column 'f1'";
        QTest::newRow("duplicate key") << "INSERT INTO Kafedra (id_kafedra, f1) VALUES (1, 'x')" << false << 2627
                                       << "Violation of PRIMARY KEY constraint";
    }

    void refusals()
    {
        QFETCH(QString, statement);
        QFETCH(bool, rows);
        QFETCH(int, number);
        QFETCH(QString, text);
        test::WireFolder wire;
        db::Connection c;
        openAs(c, wire, test::WireFolder::userAccount(), test::WireFolder::userPassword());
        try {
            if (rows)
                c.query(statement);
            else
                c.execute(statement);
            QFAIL("the statement was not refused");
        } catch (const db::DbError& e) {
            QVERIFY2(e.text().contains(text), qPrintable(e.text()));
            QCOMPARE(e.nativeCode(), number);
        }
        QCOMPARE(wire.server->log()->errors().last(), number);
        QVERIFY(c.isOpen());
        QCOMPARE(c.query(QStringLiteral("SELECT f1 FROM Kafedra WHERE id_kafedra = 1")).rows.size(), 1);
    }

    // A batch of several statements: the rows are those of the statement
    // that returns rows, wherever it stands; a procedure's rows likewise.
    void rowsOfABatch()
    {
        test::WireFolder wire;
        db::Connection c;
        openAs(c, wire, test::WireFolder::userAccount(), test::WireFolder::userPassword());
        const db::ResultSet rs = c.query(QStringLiteral("UPDATE Kafedra SET f1 = f1 WHERE id_kafedra = 1; SELECT "
                                                        "id_kafedra, f1 FROM Kafedra WHERE id_kafedra = 1"));
        QCOMPARE(rs.columns, (QStringList {QStringLiteral("id_kafedra"), QStringLiteral("f1")}));
        QCOMPARE(rs.rows.size(), 1);
        QCOMPARE(rs.rows[0][1].toString(), QStringLiteral("Кафедра внутренних болезней"));
        const db::ResultSet user
            = c.query(QStringLiteral("EXEC GET_USER 'demo','%1',NULL, 'QOR 6', '127.0.0.1', 'pc', 'demo','0','4'")
                          .arg(QString::fromLatin1(
                              QCryptographicHash::hash("demo2026", QCryptographicHash::Md5).toHex().toUpper())));
        QCOMPARE(user.rows.size(), 1);
        QCOMPARE(user.rows[0].size(), 6);
        QCOMPARE(user.rows[0][2].toInt() > 0, true);
    }

    // The standalone server, as a developer starts it by hand: it makes the
    // demo database where none is, prints its address and takes a login.
    void standaloneServer()
    {
        QTemporaryDir dir;
        QProcess server;
        server.start(QCoreApplication::applicationDirPath() + QStringLiteral("/mivo_tds_server"),
                     {QStringLiteral("--port"), QStringLiteral("0"), QStringLiteral("--data"),
                      dir.filePath(QStringLiteral("demo.sqlite"))});
        QVERIFY2(server.waitForStarted(), qPrintable(server.errorString()));
        QString line;
        for (int i = 0; i < 100 && !line.contains(QLatin1Char('\n')); ++i) {
            server.waitForReadyRead(100);
            line += QString::fromUtf8(server.readAllStandardOutput());
        }
        const QRegularExpressionMatch m
            = QRegularExpression(QStringLiteral(R"(^listening on 127\.0\.0\.1:(\d+) )")).match(line);
        QVERIFY2(m.hasMatch(), qPrintable(line + QString::fromUtf8(server.readAllStandardError())));
        db::Connection c;
        c.setConnectionString(
            auth::buildConnectionString(test::WireFolder::settingsUser(), test::WireFolder::settingsPassword(),
                                        QStringLiteral("127.0.0.1,") + m.captured(1), QStringLiteral("QOR")));
        c.open();
        QCOMPARE(
            c.query(QStringLiteral("SELECT f1 FROM Kafedra WHERE id_kafedra = 1")).rows.value(0).value(0).toString(),
            QStringLiteral("Кафедра внутренних болезней"));
        c.close();
        server.kill();
        server.waitForFinished();
    }
};

QTEST_GUILESS_MAIN(WireBackendTest)
#include "test_wire_backend.moc"
