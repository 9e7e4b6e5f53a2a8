// The program's own objects against the TDS test server: the settings file
// names "127.0.0.1,PORT", so the connection takes the SQL Server backend and
// every statement of the sign-in and of the distribution window goes through
// QODBC, FreeTDS and the wire. Headless (the windows' logic with scripted
// message boxes), plus the real program on screen (offscreen).

#include "app/program.h"
#include "app/startup_view.h"
#include "common/globals.h"
#include "db/data_module.h"
#include "db/data_module2.h"
#include "db/db_error.h"
#include "load/distribution_window.h"
#include "load/examiners_dialog.h"
#include "main/main_window.h"
#include "main/main_window_view.h"
#include "support/screen_helpers.h"
#include "ui/qt/data_grid.h"
#include "wire/wire_fixture.h"

#include <QComboBox>
#include <QLabel>
#include <QMdiArea>
#include <QMdiSubWindow>
#include <QSqlDatabase>
#include <QtTest>

using namespace mivo;

using WireProgram = test::WireProgram;

class WireProgramTest : public QObject {
    Q_OBJECT

private slots:
    void initTestCase()
    {
        if (!QSqlDatabase::isDriverAvailable(QStringLiteral("QODBC")))
            QFAIL("Qt's ODBC driver (libqt6sql6-odbc) is not installed");
    }

    // Sign-in: GET_USER under the settings account, the reconnect under the
    // account it hands out, "SET DATEFORMAT dmy" on that session; then the
    // main window's first showing and the cascade down to the grid.
    void signInAndCascade()
    {
        WireProgram w;
        QCOMPARE(w.dm().ADOCon.isOpen(), false);
        w.toDiscipline36();
        QCOMPARE(w.dm().ADOCon.backend()->kind(), QStringLiteral("SQL Server"));
        QCOMPARE(w.wire.server->log()->logins(),
                 (QStringList {test::WireFolder::settingsUser(), test::WireFolder::userAccount()}));
        const QStringList batches = w.batches();
        const qsizetype getUser = batches.indexOf(QRegularExpression(QStringLiteral("EXEC GET_USER N'demo',.*")));
        const qsizetype dateFormat = batches.indexOf(QStringLiteral("SET DATEFORMAT dmy"));
        QVERIFY(getUser >= 0);
        QVERIFY(dateFormat > getUser);
        QCOMPARE(batches.indexOf(QStringLiteral("SELECT GETDATE()"), getUser) < dateFormat, true);
        QVERIFY(app::Form4->id_qor_user > 0);
        QCOMPARE(app::Form4->QOR_User, QStringLiteral("demo"));

        // The main window's first showing read the name (a varchar column).
        QCOMPARE(w.form4().RzPanel1.caption(), QStringLiteral("Шевченко Д.Д."));
        // The cascade: the single faculty and group chose themselves, the
        // plan hours came from the discipline's row, the grid holds its rows
        // with their types as the grid reads them.
        QCOMPARE(w.f->DBLookupComboboxEh5.key(), 5);
        QCOMPARE(w.f->DBLookupComboboxEh7.key(), 59);
        QCOMPARE(w.f->RzLabel18.caption(), QStringLiteral("144"));
        QCOMPARE(w.rows().recordCount(), 2);
        QVERIFY(w.rows().locate(QStringLiteral("id_mivo"), w.lectureRow()));
        QCOMPARE(w.rows().asFloat(QStringLiteral("n_lk")), 36.0);
        QVERIFY(!w.rows().asString(QStringLiteral("tfio")).isEmpty());
        QVERIFY(w.rows().value(QStringLiteral("QOR_update")).toDateTime().isValid());
        QVERIFY(w.dialogs.messages.isEmpty());
    }

    // A new row comes back with its key, and after that insert the session
    // still reports row counts: an edit saved over a row that another user
    // changed meanwhile is refused, not reported "Сохранено".
    void saveInsertThenRefusedStaleSave()
    {
        WireProgram w;
        w.toDiscipline36();
        w.rows().append();
        w.rows().setValue(QStringLiteral("tfio"), w.dm().ADOQ_t_fio.value(0, 1));
        w.rows().setValue(QStringLiteral("n_lb"), 1.5);
        w.f->RzBitBtn7.click();
        QCOMPARE(w.dialogs.messageTexts(), QStringList {QStringLiteral("Сохранено")});
        const qint64 added = w.probe(QStringLiteral("SELECT MAX(id_mivo) FROM MIVO")).toLongLong();
        QCOMPARE(w.rows().recordCount(), 3);
        QVERIFY(w.rows().locate(QStringLiteral("id_mivo"), added));
        QCOMPARE(w.rows().asFloat(QStringLiteral("n_lb")), 1.5);

        // An edit of the lecture row saves (its stamp read as a datetime and
        // written back compares equal).
        const qint64 lecture = w.lectureRow();
        QVERIFY(w.rows().locate(QStringLiteral("id_mivo"), lecture));
        w.rows().setValue(QStringLiteral("n_lk"), 40.5);
        w.dialogs.messages.clear();
        QVERIFY(ui::runStep(w.dialogs, [&] { w.f->RzBitBtn3.click(); }));
        QCOMPARE(w.probe(QStringLiteral("SELECT n_lk FROM MIVO WHERE id_mivo = %1").arg(lecture)).toDouble(), 40.5);

        // Another user changes the row; this user's next save is refused.
        QVERIFY(w.rows().locate(QStringLiteral("id_mivo"), lecture));
        w.rows().setValue(QStringLiteral("n_lk"), 41.5);
        w.probe(QStringLiteral("UPDATE MIVO SET n_lk = 50 WHERE id_mivo = %1").arg(lecture));
        w.dialogs.messages.clear();
        // Told with the values typed; the user drops the change and sees
        // the other user's value.
        w.dialogs.answers = {ui::MsgButton::Discard};
        QVERIFY(ui::runStep(w.dialogs, [&] { w.f->RzBitBtn3.click(); }));
        QCOMPARE(w.dialogs.messages.size(), 1);
        QCOMPARE(w.dialogs.messages[0].caption, QStringLiteral("MIVO"));
        QVERIFY2(w.dialogs.messages[0].text.contains(QStringLiteral("другой пользователь")),
                 qPrintable(w.dialogs.messages[0].text));
        QVERIFY(w.dialogs.messages[0].text.contains(QStringLiteral("Не сохранено: Лекции: 41,5")));
        QCOMPARE(w.probe(QStringLiteral("SELECT n_lk FROM MIVO WHERE id_mivo = %1").arg(lecture)).toDouble(), 50.0);
        QCOMPARE(w.rows().asFloat(QStringLiteral("n_lk")), 50.0);
        QVERIFY(!w.rows().isEditing());
    }

    // A delete, and an examiner row added in the examiners list with the key
    // the server gave it.
    void deleteAndExaminer()
    {
        WireProgram w;
        w.toDiscipline36();
        QVERIFY(w.rows().locate(QStringLiteral("id_mivo"), w.lectureRow()));
        qint64 examiner = 0;
        w.dialogs.onModal<load::TForm8>([&](load::TForm8& d) {
            d.FormShow();
            db::Dataset& ex = d.ADOQ_MIVO_examenator;
            d.RzBitBtn2.click();
            ex.setValue(QStringLiteral("tfio"),
                        w.dm().ADOQ_t_fio.value(1, w.dm().ADOQ_t_fio.fieldIndex(QStringLiteral("t_fio"))));
            ex.setValue(QStringLiteral("chasy"), 2.25);
            d.RzBitBtn3.click();
            examiner = ex.asInteger(QStringLiteral("id_MIVO_examenator"));
            QVERIFY(d.FormCloseQuery());
        });
        w.f->RzBitBtn1.click();
        QCOMPARE(w.probe(QStringLiteral("SELECT MAX(id_MIVO_examenator) FROM MIVO_examenator")).toLongLong(), examiner);
        QCOMPARE(
            w.probe(QStringLiteral("SELECT chasy FROM MIVO_examenator WHERE id_MIVO_examenator = %1").arg(examiner))
                .toDouble(),
            2.25);

        const qint64 practice
            = w.probe(QStringLiteral("SELECT id_mivo FROM MIVO WHERE id_educ_sh = 36 AND id_group = 59 AND n_pr > 0"))
                  .toLongLong();
        QVERIFY(w.rows().locate(QStringLiteral("id_mivo"), practice));
        w.dialogs.messages.clear();
        w.dialogs.answers = {ui::MsgButton::Ok};
        QVERIFY(ui::runStep(w.dialogs, [&] { w.f->DBGridEh1Columns29EditButtons0Click(); }));
        QCOMPARE(w.dialogs.messageTexts().last(), QStringLiteral("Удалено"));
        QCOMPARE(w.probe(QStringLiteral("SELECT COUNT(*) FROM MIVO WHERE id_mivo = %1").arg(practice)).toInt(), 0);
        QCOMPARE(w.rows().recordCount(), 1);
    }

    // A statement the server refuses: its text and number reach the user,
    // and the program goes on.
    void refusedStatementReachesTheUser()
    {
        WireProgram w;
        w.toDiscipline36();
        w.probe(QStringLiteral("DROP TABLE mark_mag"));
        QVERIFY(w.rows().locate(QStringLiteral("id_mivo"), w.lectureRow()));
        try {
            w.f->DBGridEh1.onButtonClick(load::TForm1::kDeleteColumn);
            QFAIL("the marks check was not refused");
        } catch (const db::DbError& e) {
            QVERIFY2(e.text().contains(QStringLiteral("Invalid object name 'mark_mag'.")), qPrintable(e.text()));
            QCOMPARE(e.nativeCode(), 208);
        }
        w.dialogs.messages.clear();
        QVERIFY(!ui::runStep(w.dialogs, [&] { w.f->DBGridEh1.onButtonClick(load::TForm1::kDeleteColumn); }));
        QCOMPARE(w.dialogs.messages.size(), 1);
        QCOMPARE(w.dialogs.messages[0].caption, QStringLiteral("MIVO"));
        QVERIFY(w.dialogs.messages[0].text.contains(QStringLiteral("Invalid object name 'mark_mag'.")));
        QCOMPARE(w.rows().recordCount(), 2);
        w.f->RzBitBtn4.click(); // the connection answers the next statement
        QCOMPARE(w.rows().recordCount(), 2);
    }

    // Refused sign-ins: a wrong password (the login procedure's own error),
    // and an account the server refuses at the reconnect (18456).
    void refusedSignIns_data()
    {
        QTest::addColumn<QString>("password");
        QTest::addColumn<QString>("prepare");
        QTest::addColumn<QString>("box");
        QTest::newRow("wrong password") << "wrong"
                                        << ""
                                        << "Неверное имя пользователя или пароль";
        QTest::newRow("handed-out account refused")
            << "demo2026"
            << "UPDATE sys_logins SET password = 'changed' WHERE name = 'mivo_user'"
            << "Login failed for user 'mivo_user'.";
    }

    void refusedSignIns()
    {
        QFETCH(QString, password);
        QFETCH(QString, prepare);
        QFETCH(QString, box);
        WireProgram w;
        if (!prepare.isEmpty())
            w.probe(prepare);
        QVERIFY(!w.program->signIn(QStringLiteral("demo"), password));
        QCOMPARE(w.dialogs.messages.size(), 1);
        QVERIFY2(w.dialogs.messages[0].text.contains(box), qPrintable(w.dialogs.messages[0].text));
        QVERIFY(!w.dm().ADOCon.isOpen());
        // A later attempt with the right password signs in.
        if (prepare.isEmpty())
            QVERIFY(w.program->signIn(QStringLiteral("demo"), QStringLiteral("demo2026")));
    }

    // The real program with Data/QOR naming the test server: the login
    // dialog, the main window and the distribution window with its rows.
    void programOnScreen()
    {
        test::WireFolder wire;
        QObject waits;
        app::QtProgram program(wire.folder.dataFolder(), QString());
        QMdiSubWindow* sub = test::openDistributionOnScreen(program, &waits);
        QVERIFY(sub);
        QCOMPARE(program.dm().ADOCon.backend()->kind(), QStringLiteral("SQL Server"));
        QCOMPARE(test::child<QLabel>(program.window(), "RzPanel1")->text(), QStringLiteral("Шевченко Д.Д."));
        test::chooseKey(test::child<QComboBox>(sub, "DBLookupComboboxEh3"), 2);
        test::chooseKey(test::child<QComboBox>(sub, "DBLookupComboboxEh4"), 6);
        test::chooseKey(test::child<QComboBox>(sub, "DBLookupComboboxEh6"), 36);
        QCOMPARE(test::child<QComboBox>(sub, "DBLookupComboboxEh6")->currentText(),
                 QStringLiteral("Пропедевтика внутренних болезней"));
        QCOMPARE(test::child<QComboBox>(sub, "DBLookupComboboxEh7")->currentText(), QStringLiteral("М-301"));
        auto* grid = test::child<ui::qt::DataGrid>(sub, "DBGridEh1");
        QCOMPARE(grid->model()->rowCount(), 2);
        QVERIFY(!grid->model()->index(0, 0).data().toString().isEmpty());
        QVERIFY(wire.server->log()->batches().size() > 10);
    }
};

QTEST_MAIN(WireProgramTest)
#include "test_wire_program.moc"
