// The main window's logic: creation runs the login (cancel sends nothing),
// the first showing's statements, and the report links.

#include "common/globals.h"
#include "auth/login_window.h"
#include "db/data_module.h"
#include "db/data_module2.h"
#include "demo/demo_database.h"
#include "main/main_window.h"
#include "main/report_links.h"
#include "support/demo_fixture.h"
#include "support/statement_recorder.h"

#include <QtTest>

using namespace mivo;

namespace {

QStringList formShowStatements(int user)
{
    const QString id = QString::number(user);
    return {
        QStringLiteral(
            "SELECT dbo.t_fio.s_t_fio FROM dbo.QORTeacher INNER JOIN dbo.t_fio ON dbo.QORTeacher.id_teacher = "
            "dbo.t_fio.id_teacher WHERE dbo.QORTeacher.id_qor_login =")
            + id,
        QStringLiteral("SELECT  n_field FROM  VuzDefaults WHERE  id_vuz_defaults = 22"),
        QStringLiteral("SELECT id_a_year FROM V_GetCurrentAcademicIdYear"),
        QStringLiteral(
            "Select 0 As id_plan_fakt, 'План' As plan_fakt\r\nUnion\r\nSelect 1 As id_plan_fakt, 'Факт' As plan_fakt"),
        QStringLiteral("SELECT id_type_chasov, n_type_chasov\r\nFROM TypeChasov"),
        QStringLiteral("SELECT  id_vid_zaniatiy, name_vid_zaniatiy\r\nFROM  vid_zaniatiy"),
        QStringLiteral(
            "SELECT User_Kafedra.id_kafedra, Kafedra.f1 FROM User_Kafedra, Kafedra WHERE User_Kafedra.id_kafedra "
            "= Kafedra.id_kafedra  AND User_Kafedra.id_login =")
            + id + QStringLiteral(" ORDER BY Kafedra.f1"),
        QStringLiteral("SELECT  id_a_year, p32, sh_year, u_god\r\nFROM  a_year"),
        QStringLiteral("SELECT id_w_s, p42\r\nFROM w_s\r\nWHERE     (id_w_s <> 3)\r\nORDER BY ws_sort"),
    };
}

} // namespace

class MainWindowTest : public QObject {
    Q_OBJECT

private slots:
    // Cancelling the login ends the program before anything of the first
    // showing is sent.
    void cancelledLoginSendsNothing()
    {
        test::ProgramFixture p;
        test::StatementRecorder rec(p.dm->ADOCon);
        p.dialogs.onModal<auth::TForm7>([](auth::TForm7& f) { f.SpeedButton1.click(); });
        QVERIFY(!p.form4->FormCreate());
        QVERIFY(rec.statements.isEmpty());
        QCOMPARE(p.dialogs.modalRuns, QStringList {QStringLiteral("Form7")});
        QVERIFY(app::Form7 == nullptr);
    }

    void createdAfterSignIn()
    {
        test::ProgramFixture p;
        p.dialogs.onModal<auth::TForm7>([](auth::TForm7& f) {
            f.Login_Edit.setText(QStringLiteral("demo"));
            f.Password_Edit.setText(QStringLiteral("demo2026"));
            f.SpeedButton2.click();
        });
        QVERIFY(p.form4->FormCreate());
        QCOMPARE(p.form4->QOR_User, QStringLiteral("demo"));
        QCOMPARE(p.form4->id_qor_user, db::demo::kDemoUser.idQorLogin);
        QVERIFY(p.dm->ADOCon.isOpen());
    }

    void firstShowing_data()
    {
        QTest::addColumn<QString>("login");
        QTest::addColumn<int>("userId");
        QTest::addColumn<bool>("hasName");
        QTest::addColumn<int>("departments");
        QTest::newRow("teacher of one department")
            << QStringLiteral("demo") << db::demo::kDemoUser.idQorLogin << true << 1;
        QTest::newRow("two departments") << QStringLiteral("demo2") << db::demo::kDemoUser2.idQorLogin << true << 2;
        QTest::newRow("no teacher, no department")
            << QStringLiteral("guest") << db::demo::kGuestUser.idQorLogin << false << 0;
    }
    // The first showing sends its statements exactly as written and fills
    // the values and lists.
    void firstShowing()
    {
        QFETCH(QString, login);
        QFETCH(int, userId);
        QFETCH(bool, hasName);
        QFETCH(int, departments);
        test::ProgramFixture p;
        QVERIFY(p.signIn(login, QStringLiteral("demo2026")));
        test::StatementRecorder rec(p.dm->ADOCon);
        p.form4->FormShow();
        QCOMPARE(rec.statements, formShowStatements(userId));
        QVERIFY(rec.failed.isEmpty());

        QCOMPARE(p.form4->RzPanel1.caption().isEmpty(), !hasName);
        QCOMPARE(p.form4->T_Default_url, QStringLiteral("http://reports.demo.local"));
        QCOMPARE(p.form4->V_GetCurrentAcademicIdYear, db::demo::kCurrentYearId);
        QCOMPARE(p.dm->ADOQ_Kafedra.recordCount(), departments);
        for (db::Dataset* ds : {&p.dm->ADOQ_plan_fakt, &p.dm->ADOQ_TypeChasov, &p.dm->ADOQ_year, &p.dm->ADOQ_WS,
                                &p.dm->ADOQ_Kafedra, &p.dm2->ADOQ_vid_zaniatiy})
            QVERIFY2(ds->isOpen(), qPrintable(ds->name()));
        QVERIFY(p.dm->ADOQ_WS.findRow(0, 3) < 0);
    }

    // A refused statement stops the remaining steps; what was loaded stays.
    void failingStepStopsTheRest()
    {
        test::ProgramFixture p;
        QVERIFY(p.signIn(QStringLiteral("demo"), QStringLiteral("demo2026")));
        p.dm->ADOCon.execute(QStringLiteral("DROP VIEW V_GetCurrentAcademicIdYear"));
        test::StatementRecorder rec(p.dm->ADOCon);
        QVERIFY(!ui::runStep(p.dialogs, [&] { p.form4->FormShow(); }));
        QCOMPARE(rec.statements.size(), 3);
        QCOMPARE(p.dialogs.messages.size(), 1);
        QCOMPARE(p.dialogs.messages.first().caption, QStringLiteral("MIVO"));
        QVERIFY(!p.form4->RzPanel1.caption().isEmpty());
        QVERIFY(!p.dm->ADOQ_Kafedra.isOpen());
        // The connection is still usable.
        QCOMPARE(p.dm->ADOCon.query(QStringLiteral("SELECT COUNT(*) AS n FROM a_year")).rows.size(), 1);
    }

    void reportLinks_data()
    {
        QTest::addColumn<QString>("login");
        QTest::addColumn<QString>("base");
        QTest::addColumn<QString>("suffix");
        QTest::newRow("one department") << QStringLiteral("demo") << QStringLiteral("http://reports.demo.local")
                                        << QStringLiteral("&id_kafedra=1");
        QTest::newRow("two departments") << QStringLiteral("demo2") << QStringLiteral("http://reports.demo.local")
                                         << QString();
        QTest::newRow("no department") << QStringLiteral("guest") << QStringLiteral("http://reports.demo.local")
                                       << QString();
        QTest::newRow("base ending in slash")
            << QStringLiteral("demo") << QStringLiteral("http://r.local/") << QStringLiteral("&id_kafedra=1");
        QTest::newRow("empty base") << QStringLiteral("guest") << QString() << QString();
    }
    // One address per press, the department appended only for a user with
    // exactly one; the base address used unchanged.
    void reportLinks()
    {
        QFETCH(QString, login);
        QFETCH(QString, base);
        QFETCH(QString, suffix);
        test::ProgramFixture p;
        QVERIFY(p.signIn(login, QStringLiteral("demo2026")));
        p.form4->FormShow();
        p.form4->T_Default_url = base;
        p.form4->RzBitBtn4.click();
        p.form4->RzBitBtn6.click();
        p.form4->RzBitBtn7.click();
        p.form4->RzBitBtn5.click();
        QCOMPARE(
            p.dialogs.openedUrls,
            (QStringList {
                base
                    + QStringLiteral("/ReportServer/Pages/ReportViewer.aspx?%2fVUZ%2fnew_educ_sh_kaf&rs:Command=Render")
                    + suffix,
                base
                    + QStringLiteral(
                        "/ReportServer/Pages/ReportViewer.aspx?%2fVUZ%2fMIVO_kafedra_plan&rs:Command=Render")
                    + suffix,
                base
                    + QStringLiteral(
                        "/ReportServer/Pages/ReportViewer.aspx?%2fVUZ%2fMIVO_teacher_plan&rs:Command=Render")
                    + suffix,
                base + QStringLiteral("/QOR7.html"),
            }));
    }

    // The one place the teacher's load report address is built, for both
    // work windows: the base as it is, the teacher as its field's text.
    void teacherLoadReportAddress_data()
    {
        QTest::addColumn<QString>("base");
        QTest::addColumn<QVariant>("teacher");
        QTest::addColumn<QString>("address");
        const QString report
            = QStringLiteral("/ReportServer/Pages/ReportViewer.aspx?%2fVUZ%2fpps_1_1&rs:Command=Render");
        QTest::newRow("base with a slash")
            << QStringLiteral("http://r/") << QVariant(17)
            << QStringLiteral("http://r/") + report + QStringLiteral("&teacher=17&year=4&kaf=1");
        QTest::newRow("key of a selector")
            << QStringLiteral("http://r") << QVariant(qint64(1234567))
            << QStringLiteral("http://r") + report + QStringLiteral("&teacher=1234567&year=4&kaf=1");
        QTest::newRow("row without a teacher")
            << QStringLiteral("http://r") << QVariant()
            << QStringLiteral("http://r") + report + QStringLiteral("&teacher=&year=4&kaf=1");
        QTest::newRow("no base address") << QString() << QVariant(17)
                                         << report + QStringLiteral("&teacher=17&year=4&kaf=1");
    }
    void teacherLoadReportAddress()
    {
        QFETCH(QString, base);
        QFETCH(QVariant, teacher);
        QFETCH(QString, address);
        QCOMPARE(mainwin::reports::teacherLoadReport(base, teacher, 4, 1), address);
    }
};

QTEST_GUILESS_MAIN(MainWindowTest)
#include "test_main_window.moc"
