// The connection as the one door for statements (tracing, failure), the
// statement text helpers, and the command line.

#include "app/command_line.h"
#include "db/connection.h"
#include "db/db_error.h"
#include "db/sql_text.h"
#include "support/plain_sqlite_backend.h"
#include "support/schema_fixture.h"

#include <QTemporaryDir>
#include <QtTest>

using namespace mivo;

namespace {

// A backend that tells a notice on its first statement and refuses the
// statements that say so.
class NoticingBackend final : public db::Backend {
public:
    // open ignores the parameters and only sets the flag that isOpen reports; close clears it
    // again.
    void open(const db::ConnectionParams&) override { m_open = true; }
    void close() override { m_open = false; }
    bool isOpen() const override { return m_open; }
    // Both behaviours the busy test needs live here: the notice is sent before the refusal check,
    // so even a refused first statement still delivers it.
    db::ResultSet query(const QString& sql) override
    {
        // The notice callback is called only when one is set, and m_told limits it to the first
        // statement of this backend; execute goes through query, so it shares the same one-shot
        // state.
        if (notice && !m_told) {
            m_told = true;
            notice(QStringLiteral("восстановлено"));
        }
        // Any statement whose text contains "refuse" throws DbError after the notice has already
        // gone out.
        if (sql.contains(QLatin1String("refuse")))
            throw db::DbError(QStringLiteral("refused"));
        return {};
    }
    // Routed through query so execute gets the same notice and refusal rules; the empty result
    // makes it report 0 rows.
    qint64 execute(const QString& sql) override { return query(sql).rows.size(); }
    // Reports one row and never touches the notice state.
    qint64 insert(const QString&) override { return 1; }
    QString kind() const override { return QStringLiteral("test"); }
    bool mayWait() const override { return true; }

private:
    // What isOpen reports; set by open, cleared by close.
    bool m_open = false;
    // Records that the notice was already sent, so a second statement stays silent.
    bool m_told = false;
};

} // namespace

// Each private slot is one test; a slot named X_data supplies rows to X, which reads the columns
// by name with QFETCH.
class ConnectionTest : public QObject {
    Q_OBJECT

private slots:
    // The rows fix db::sql::number's text: no ".0" on integral values, no exponent on 1234567, and
    // negative zero written as plain "0".
    void numbers_data()
    {
        QTest::addColumn<double>("value");
        QTest::addColumn<QString>("text");
        QTest::newRow("integral") << 36.0 << QStringLiteral("36");
        QTest::newRow("half") << 1.5 << QStringLiteral("1.5");
        QTest::newRow("credits") << 2.5 << QStringLiteral("2.5");
        // As a double this sum is 0.30000000000000004, so expecting "0.3" shows the value is
        // written with 15 significant digits, as the row name says.
        QTest::newRow("15 digits") << (0.1 + 0.2) << QStringLiteral("0.3");
        QTest::newRow("fraction") << 0.35 << QStringLiteral("0.35");
        QTest::newRow("negative zero") << -0.0 << QStringLiteral("0");
        QTest::newRow("large") << 1234567.0 << QStringLiteral("1234567");
    }
    void numbers()
    {
        QFETCH(double, value);
        QFETCH(QString, text);
        QCOMPARE(db::sql::number(value), text);
    }

    // text wraps the value in N'...' and doubles every single quote, so a value that opens with a
    // quote and a semicolon stays inside one literal; a null string gives N''.
    void texts()
    {
        QCOMPARE(db::sql::text(QStringLiteral("O'Neil")), QStringLiteral("N'O''Neil'"));
        QCOMPARE(db::sql::text(QStringLiteral("'; DROP TABLE MIVO --")), QStringLiteral("N'''; DROP TABLE MIVO --'"));
        QCOMPARE(db::sql::text(QString()), QStringLiteral("N''"));
        // dateTime pads milliseconds to three digits, so 40 ms is written as .040, and quotes the
        // whole value.
        QCOMPARE(db::sql::dateTime(QDateTime(QDate(2026, 12, 1), QTime(9, 5, 7, 40))),
                 QStringLiteral("'2026-12-01T09:05:07.040'"));
        QCOMPARE(db::sql::literal(QVariant()), QStringLiteral("NULL"));
        // displayText uses a comma as the decimal separator and no thousands grouping, as 12345,25
        // shows.
        QCOMPARE(db::sql::displayText(1.5), QStringLiteral("1,5"));
        QCOMPARE(db::sql::displayText(12345.25), QStringLiteral("12345,25"));
        QCOMPARE(db::sql::fieldText(QVariant()), QString());
    }

    // toInteger accepts numeric text and qint64 alike; a null QVariant throws ConversionError
    // whose message quotes the value as '', and "1,5" throws too.
    void integerConversion()
    {
        QCOMPARE(db::sql::toInteger(QStringLiteral("42")), 42);
        QCOMPARE(db::sql::toInteger(qint64(7)), 7);
        try {
            db::sql::toInteger(QVariant());
            QFAIL("an empty value converted");
        } catch (const db::ConversionError& e) {
            QCOMPARE(e.text(), QStringLiteral("'' is not a valid integer value"));
        }
        QVERIFY_THROWS_EXCEPTION(db::ConversionError, db::sql::toInteger(QStringLiteral("1,5")));
    }

    // The string's own rules: braces keep ";" and "=", "}}" is "}", keys in
    // any letter case and in their ODBC spellings, unknown parts ignored.
    void parsesConnectionStrings_data()
    {
        QTest::addColumn<QString>("cs");
        QTest::addColumn<QStringList>("values"); // user, password, server, catalogue
        // The password in braces keeps its ";" and "=" and comes back without the braces; keys the
        // parser doesn't know, such as Provider or Packet Size, are skipped.
        QTest::newRow("the login's string")
            << QStringLiteral("Provider=SQLOLEDB.1;Password={p;w=d};Persist Security Info=True;User ID=qor_login;"
                              "Initial Catalog=QOR;Data Source=srv\\SQL2019;Use Procedure for Prepare=1;"
                              "Auto Translate=True;Packet Size=4096;Use Encryption for Data=False;"
                              "Tag with column collation when possible=False")
            << QStringList {QStringLiteral("qor_login"), QStringLiteral("p;w=d"), QStringLiteral("srv\\SQL2019"),
                            QStringLiteral("QOR")};
        // Braces are honoured before the string is split on ";", so the Initial Catalog inside the
        // password does not override the real one that follows.
        QTest::newRow("a fragment inside braces is no key")
            << QStringLiteral("Password={x;Initial Catalog=Other};User ID=u;Initial Catalog=QOR;Data Source=s")
            << QStringList {QStringLiteral("u"), QStringLiteral("x;Initial Catalog=Other"), QStringLiteral("s"),
                            QStringLiteral("QOR")};
        // Inside braces "}}" decodes to "}": {a}}b}}} gives a}b} and {}}} gives }. PWD, UID,
        // Database and Server are the ODBC spellings; {} yields an empty catalogue and the comma
        // in the server is kept.
        QTest::newRow("doubled closing brace")
            << QStringLiteral("PWD={a}}b}}};UID={}}};Database={};Server={h,1433}")
            << QStringList {QStringLiteral("}"), QStringLiteral("a}b}"), QStringLiteral("h,1433"), QString()};
        // Keys are trimmed and matched in any letter case, but the value keeps its trailing blank,
        // so "u " stays "u ".
        QTest::newRow("keys in any case, blanks around keys")
            << QStringLiteral(" data source =demo.sqlite; USER ID=u ;password=p")
            << QStringList {QStringLiteral("u "), QStringLiteral("p"), QStringLiteral("demo.sqlite"), QString()};
        // A part with no "=", an empty part and an empty key are all dropped without an error.
        QTest::newRow("parts without a value") << QStringLiteral("junk;;Data Source=x;=y;tail")
                                               << QStringList {QString(), QString(), QStringLiteral("x"), QString()};
    }
    void parsesConnectionStrings()
    {
        QFETCH(QString, cs);
        QFETCH(QStringList, values);
        const db::ConnectionParams p = db::parseConnectionString(cs);
        QCOMPARE(QStringList({p.user, p.password, p.server, p.catalogue}), values);
        // Checked with fixed inputs on every row: a .sqlite file name counts as embedded, a named
        // instance does not.
        QVERIFY(db::isEmbeddedServerName(QStringLiteral("demo.sqlite")));
        QVERIFY(!db::isEmbeddedServerName(QStringLiteral("srv\\SQL2019")));
    }

    // Every statement is traced as composed, one line each, failures too;
    // a failure carries the database's text and the connection stays usable.
    void tracesEveryStatement()
    {
        // The temporary directory removes the database and the trace file when the test ends.
        QTemporaryDir dir;
        const QString file = dir.filePath(QStringLiteral("t.sqlite"));
        test::createSchemaDatabase(file);
        db::Connection c;
        // The factory ignores the parameters and always opens the prepared file, so "Data
        // Source=x" only has to parse.
        c.setBackendFactory(
            [file](const db::ConnectionParams&, const QString&) { return test::makePlainSqliteBackend(file); });
        c.setConnectionString(QStringLiteral("Data Source=x"));
        const QString trace = dir.filePath(QStringLiteral("trace.log"));
        // Set before any statement so that even the call made before open is logged.
        c.setTraceFile(trace);

        // A query before open throws DbError and still writes a trace line, with "error" where the
        // row count goes.
        QVERIFY_THROWS_EXCEPTION(db::DbError, c.query(QStringLiteral("SELECT 1"))); // not open yet
        c.open();
        // The CRLF in the statement is traced as a literal "\n", so each statement stays on one
        // line of the trace.
        c.query(QStringLiteral("SELECT id_a_year,\r\np32 FROM a_year"));
        try {
            c.query(QStringLiteral("SELECT missing_col FROM nowhere"));
            QFAIL("a wrong statement ran");
        } catch (const db::DbError& e) {
            QVERIFY2(e.text().contains(QStringLiteral("nowhere")), qPrintable(e.text()));
        }
        // execute returns the affected row count, and the same count is written to the trace.
        QCOMPARE(c.execute(QStringLiteral("INSERT INTO w_s VALUES (1, 'Осеннее', 1)")), 1);

        QFile f(trace);
        QVERIFY(f.open(QIODevice::ReadOnly));
        // Each line holds a timestamp, a tab, the row count or "error", a tab and the statement;
        // four statements give four lines.
        const QStringList lines = QString::fromUtf8(f.readAll()).split(QLatin1Char('\n'), Qt::SkipEmptyParts);
        QCOMPARE(lines.size(), 4);
        QVERIFY(lines[0].endsWith(QStringLiteral("\terror\tSELECT 1")));
        QVERIFY2(lines[1].endsWith(QStringLiteral("\t0\tSELECT id_a_year,\\np32 FROM a_year")), qPrintable(lines[1]));
        // Checked with contains rather than endsWith, so this line may go on after the statement
        // text.
        QVERIFY(lines[2].contains(QStringLiteral("\terror\tSELECT missing_col FROM nowhere")));
        QVERIFY(lines[3].endsWith(QStringLiteral("\t1\tINSERT INTO w_s VALUES (1, 'Осеннее', 1)")));
        // The first tab-separated field must parse as a timestamp with milliseconds.
        QVERIFY(
            QDateTime::fromString(lines[3].section(QLatin1Char('\t'), 0, 0), QStringLiteral("yyyy-MM-dd HH:mm:ss.zzz"))
                .isValid());
    }

    // detail depends on the action: the trace file for Run, the scale for CreateDemo, the settings
    // joined with "|" for WriteSettings; it stays empty where nothing is compared.
    void commandLine_data()
    {
        QTest::addColumn<QStringList>("args");
        QTest::addColumn<int>("action");
        QTest::addColumn<QString>("detail");
        using A = app::CommandLine::Action;
        QTest::newRow("run") << QStringList {} << int(A::Run) << QString();
        QTest::newRow("trace") << QStringList {QStringLiteral("--trace-sql"), QStringLiteral("/tmp/t.log")}
                               << int(A::Run) << QStringLiteral("/tmp/t.log");
        // --trace-sql without a following file name is an error.
        QTest::newRow("trace without file")
            << QStringList {QStringLiteral("--trace-sql")} << int(A::Error) << QString();
        QTest::newRow("demo") << QStringList {QStringLiteral("--create-demo")} << int(A::CreateDemo) << QString();
        QTest::newRow("demo scaled") << QStringList {QStringLiteral("--create-demo"), QStringLiteral("--scale"),
                                                     QStringLiteral("2")}
                                     << int(A::CreateDemo) << QStringLiteral("2");
        // --scale is valid only together with --create-demo, and a scale that isn't a number is
        // rejected.
        QTest::newRow("scale alone") << QStringList {QStringLiteral("--scale"), QStringLiteral("2")} << int(A::Error)
                                     << QString();
        QTest::newRow("bad scale") << QStringList {QStringLiteral("--create-demo"), QStringLiteral("--scale"),
                                                   QStringLiteral("x")}
                                   << int(A::Error) << QString();
        QTest::newRow("settings") << QStringList {QStringLiteral("--write-settings"), QStringLiteral("s"),
                                                  QStringLiteral("QOR"), QStringLiteral("u"), QStringLiteral("p")}
                                  << int(A::WriteSettings) << QStringLiteral("s|QOR|u|p");
        // Up to two timeouts may follow the four settings; 0 is accepted while -1 is rejected.
        QTest::newRow("settings with timeouts")
            << QStringList {QStringLiteral("--write-settings"), QStringLiteral("s"), QStringLiteral("QOR"),
                            QStringLiteral("u"), QStringLiteral("p"), QStringLiteral("60"), QStringLiteral("0")}
            << int(A::WriteSettings) << QStringLiteral("s|QOR|u|p|60|0");
        QTest::newRow("settings with a bad timeout")
            << QStringList {QStringLiteral("--write-settings"), QStringLiteral("s"), QStringLiteral("QOR"),
                            QStringLiteral("u"), QStringLiteral("p"), QStringLiteral("-1")}
            << int(A::Error) << QString();
        QTest::newRow("settings short") << QStringList {QStringLiteral("--write-settings"), QStringLiteral("s")}
                                        << int(A::Error) << QString();
        // --file takes the next argument as the settings file, which is not part of the settings,
        // so detail has five parts.
        QTest::newRow("settings to a file")
            << QStringList {QStringLiteral("--write-settings"), QStringLiteral("s"), QStringLiteral("QOR"),
                            QStringLiteral("u"), QStringLiteral("p"), QStringLiteral("60"), QStringLiteral("--file"),
                            QStringLiteral("/tmp/my QOR")}
            << int(A::WriteSettings) << QStringLiteral("s|QOR|u|p|60");
        QTest::newRow("file without its name")
            << QStringList {QStringLiteral("--write-settings"), QStringLiteral("s"), QStringLiteral("QOR"),
                            QStringLiteral("u"), QStringLiteral("p"), QStringLiteral("--file")}
            << int(A::Error) << QString();
        // --file without --write-settings is an error.
        QTest::newRow("file without settings") << QStringList {QStringLiteral("--file"), QStringLiteral("/tmp/q")}
                                               << int(A::Error) << QString();
        QTest::newRow("smoke") << QStringList {QStringLiteral("--smoke")} << int(A::Run) << QString();
        // --smoke is a plain run; combined with another action it is an error.
        QTest::newRow("smoke with another action")
            << QStringList {QStringLiteral("--create-demo"), QStringLiteral("--smoke")} << int(A::Error) << QString();
        QTest::newRow("unknown") << QStringList {QStringLiteral("--frobnicate")} << int(A::Error) << QString();
        QTest::newRow("help") << QStringList {QStringLiteral("--help")} << int(A::Help) << QString();
    }
    void commandLine()
    {
        QFETCH(QStringList, args);
        QFETCH(int, action);
        QFETCH(QString, detail);
        // The program name is prepended because parseCommandLine expects it as the first element,
        // as in argv.
        args.prepend(QStringLiteral("mivo"));
        const app::CommandLine cl = app::parseCommandLine(args);
        QCOMPARE(int(cl.action), action);
        if (cl.action == app::CommandLine::Action::Error)
            QVERIFY(!cl.error.isEmpty());
        // Compared only when set; rows whose detail holds a scale or settings leave traceFile
        // empty.
        if (!cl.traceFile.isEmpty())
            QCOMPARE(cl.traceFile, detail);
        if (cl.action == app::CommandLine::Action::CreateDemo && !detail.isEmpty())
            QCOMPARE(QString::number(cl.scale), detail);
        if (cl.action == app::CommandLine::Action::WriteSettings)
            QCOMPARE(cl.settings.join(QLatin1Char('|')), detail);
        if (cl.action != app::CommandLine::Action::Error) {
            // For any accepted command, settingsFile must be the argument after "--file" or empty,
            // and smoke must match the presence of --smoke.
            const qsizetype file = args.indexOf(QStringLiteral("--file"));
            QCOMPARE(cl.settingsFile, file < 0 ? QString() : args.at(file + 1));
            QCOMPARE(cl.smoke, args.contains(QStringLiteral("--smoke")));
        }
    }

    // The busy hook brackets every statement, also one that fails; a notice
    // of the backend reaches the user after the statement, busy cursor gone.
    void busyAndNotices_data()
    {
        QTest::addColumn<QString>("sql");
        QTest::addColumn<bool>("fails");
        QTest::newRow("statement runs") << "SELECT 1" << false;
        QTest::newRow("statement refused") << "SELECT refuse" << true;
    }
    void busyAndNotices()
    {
        QFETCH(QString, sql);
        QFETCH(bool, fails);
        db::Connection c;
        // The factory makes a new backend each time, so every row starts with the notice not yet
        // sent.
        c.setBackendFactory([](const db::ConnectionParams&, const QString&) { return std::make_unique<NoticingBackend>(); });
        QStringList events;
        // Both handlers append to the same list so their relative order is checked.
        c.setBusyHandler([&](bool on) { events << (on ? QStringLiteral("busy") : QStringLiteral("idle")); });
        c.setNoticeHandler([&](const QString& text) { events << text; });
        c.setConnectionString(QStringLiteral("Data Source=x"));
        c.open();
        bool failed = false;
        try {
            c.query(sql);
        } catch (const db::DbError&) {
            failed = true;
        }
        QCOMPARE(failed, fails);
        // The same sequence appears whether the statement ran or was refused: the backend sends
        // the notice while busy, yet it arrives after idle, so the connection holds it until the
        // statement is done.
        QCOMPARE(events, (QStringList {QStringLiteral("busy"), QStringLiteral("idle"), QStringLiteral("восстановлено")}));
        // Adds busy and idle but no notice, since this backend already sent it.
        c.execute(QStringLiteral("SELECT 2"));
        QCOMPARE(events.size(), 5); // busy, idle; the notice only once
    }
};

// Runs the test slots without creating a GUI application.
QTEST_GUILESS_MAIN(ConnectionTest)
#include "test_connection.moc"
