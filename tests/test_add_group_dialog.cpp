// The add-group dialog (Form9) of the distribution window on the demo
// database, run through the window's "Добавить группу"; at the end on
// screen, opened with that button of the real program.

#include "common/globals.h"
#include "app/startup_view.h"
#include "db/backend.h"
#include "db/data_module.h"
#include "load/add_group_dialog.h"
#include "load/distribution_window.h"
#include "main/main_window.h"
#include "main/main_window_view.h"
#include "support/demo_fixture.h"
#include "support/screen_helpers.h"
#include "support/distribution_fixture.h"
#include "support/statement_recorder.h"
#include "support/unknown_count_backend.h"
#include "ui/qt/data_grid.h"

#include <QAbstractButton>
#include <QApplication>
#include <QComboBox>
#include <QDialog>
#include <QLabel>
#include <QLineEdit>
#include <QListWidget>
#include <QMdiArea>
#include <QMdiSubWindow>
#include <QMessageBox>
#include <QPushButton>
#include <QRegularExpression>
#include <QTimer>
#include "demo/demo_facts.h"

#include <QtTest>

using namespace mivo;
using namespace mivo::db::demo::facts;
using test::answerBoxes;
using test::child;
using test::chooseKey;
using test::whenModal;

namespace {

// Discipline 32 of the demo (year 4, semester 7, faculty 1) is taught to
// groups 10 (Л-401), 11 (Л-402) and 12 (Л-403) of faculty 1. In group 10
// teacher 3 has the lectures (36 hours), teacher 25 the practical classes
// (72 hours, 5 hours of credits).
struct Window : test::DistributionFixture {
    using DistributionFixture::DistributionFixture;

    void toRow(int group, int teacher)
    {
        f->DBLookupComboboxEh3.pick(kAutumnHalfYear);
        f->DBLookupComboboxEh5.pick(kFaculty1);
        f->DBLookupComboboxEh6.pick(kExamWithoutMarks);
        f->DBLookupComboboxEh7.pick(group);
        if (!p.dm->ADOQ_MIVO.locate(QStringLiteral("id_teacher"), teacher))
            throw std::runtime_error("no row of the teacher");
    }
    qint64 currentRowId() { return p.dm->ADOQ_MIVO.asInteger(QStringLiteral("id_mivo")); }

    // A further group of faculty 1 in year 4, sorted first (399) with the
    // highest id.
    void addGroup900()
    {
        dm().ADOCon.execute(QStringLiteral("INSERT INTO [group] (id_group, p20, id_sub_group_int, id_faculty) "
                                           "VALUES (900, 'Л-399', 399, 1)"));
        dm().ADOCon.execute(QStringLiteral("INSERT INTO g_r_y (id_group, id_a_year, id_rate) VALUES (900, 4, 4)"));
    }

    // Runs Form9 through the window's button: shown, then the script.
    void run(std::function<void(load::TForm9&)> script)
    {
        p.dialogs.onModal<load::TForm9>([script](load::TForm9& d) {
            d.FormShow();
            script(d);
        });
        f->RzBitBtn6.click();
    }
};

void setChecks(ui::CheckList& list, const QString& pattern)
{
    for (int i = 0; i < list.count(); ++i)
        list.setChecked(i, pattern.at(i) == QLatin1Char('1'));
}

QString candidateStatement(const QString& teacher)
{
    return QStringLiteral(
               "SELECT id_group, p20 FROM (SELECT TT.id_group, TT.p20, TT.id_sub_group_int, TT.id_educ_sh, RR.id_group "
               "AS Expr1 FROM (SELECT dbo.educ_sh.id_educ_sh, dbo.educ_sh.id_a_year, dbo.educ_sh.id_semester, "
               "dbo.educ_sh.id_faculty, dbo.[group].id_group, dbo.[group].p20, dbo.[group].id_sub_group_int FROM "
               "dbo.educ_sh INNER JOIN dbo.g_r_y ON dbo.educ_sh.id_a_year = dbo.g_r_y.id_a_year INNER JOIN "
               "dbo.semester "
               "ON dbo.educ_sh.id_semester = dbo.semester.id_semester  AND dbo.g_r_y.id_rate = dbo.semester.id_rate "
               "INNER JOIN dbo.[group] ON dbo.g_r_y.id_group = dbo.[group].id_group AND dbo.educ_sh.id_faculty = "
               "dbo.[group].id_faculty WHERE dbo.educ_sh.id_a_year =4 AND dbo.educ_sh.id_faculty =1 AND "
               "dbo.educ_sh.id_semester =7 AND dbo.educ_sh.id_educ_sh =32 GROUP BY dbo.educ_sh.id_a_year, "
               "dbo.educ_sh.id_faculty, dbo.educ_sh.id_semester, dbo.[group].p20, dbo.[group].id_sub_group_int, "
               "dbo.educ_sh.id_educ_sh,dbo.[group].id_group ) AS TT LEFT OUTER JOIN (SELECT id_educ_sh, id_teacher, "
               "id_group FROM dbo.MIVO WHERE id_educ_sh =32 AND id_teacher =")
        + teacher
        + QStringLiteral(" GROUP BY id_educ_sh, id_teacher, id_group ) AS RR ON TT.id_educ_sh = RR.id_educ_sh AND "
                         "TT.id_group = RR.id_group) AS GR WHERE (Expr1 IS NULL) ORDER BY id_sub_group_int");
}

QString ownGroupsStatement(const QString& teacher)
{
    return QStringLiteral("SELECT [group].id_group, [group].p20 FROM MIVO INNER JOIN [group] ON MIVO.id_group = "
                          "[group].id_group WHERE MIVO.id_educ_sh =32 AND MIVO.id_teacher =")
        + teacher + QStringLiteral(" ORDER BY id_sub_group_int");
}

// The copy statement as it must go out, the moment given.
QString copyStatement(const QString& group, const QString& user, const QString& stamp, qint64 row)
{
    return QStringLiteral(
               "INSERT INTO [QOR].[dbo].[MIVO]([id_educ_sh],[id_teacher],[id_group],[n_lb],[n_pr],[n_sem],[manual_kp],"
               "[gr_kons] ,[ind_zan],[ind_kons],[recenth_reyt],[recenth_kr],[rukov_uch_pr],[rukov_pr_pr] ,"
               "[rukov_pd_pr],[rukov_d_proj],[konsul_dl],[recenth_dp],[uchastie_v_gak],[irs],[prochie] ,[QOR_user],"
               "[QOR_update],[rec_ruk_kontrrab],[isKPV],[id_type_chasov],[recenth],[rucov] ,[plan_fakt],"
               "[indivKonsult],[groupKonsult],[srsPriemKontrol],[id_ebe_var],[interactive] ,[online],[offline],"
               "[beg_nedel],[end_nedel],[Vedomost]) SELECT id_educ_sh, id_teacher,N'")
        + group
        + QStringLiteral("', n_lb, n_pr, n_sem, manual_kp, gr_kons, ind_zan, ind_kons, recenth_reyt, recenth_kr, "
                         "rukov_uch_pr, rukov_pr_pr, rukov_pd_pr, rukov_d_proj, konsul_dl, recenth_dp, "
                         "uchastie_v_gak,N'0', prochie, ")
        + user + QStringLiteral(",'") + stamp
        + QStringLiteral("',rec_ruk_kontrrab, isKPV, id_type_chasov, recenth, rucov, plan_fakt, indivKonsult,"
                         "groupKonsult, srsPriemKontrol, id_ebe_var, interactive, [online], [offline], beg_nedel, "
                         "end_nedel,Vedomost FROM dbo.MIVO WHERE id_mivo =")
        + QString::number(row);
}

// The moment written into a copy statement.
QString stampOf(const QString& statement)
{
    static const QRegularExpression re(QStringLiteral("'(\\d{4}-\\d\\d-\\d\\dT\\d\\d:\\d\\d:\\d\\d\\.\\d{3})'"));
    return re.match(statement).captured(1);
}

// Refuses new load rows of a group, as a server constraint would.
void refuseGroup(Window& w, int group)
{
    test::probe(w.p.folder.databaseFile(),
                QStringLiteral("CREATE TRIGGER refuse_ins BEFORE INSERT ON MIVO WHEN NEW.id_group = %1 BEGIN "
                               "SELECT RAISE(ABORT, 'Группа закрыта для изменений'); END")
                    .arg(group));
}

// --- on screen -------------------------------------------------------------------

// The real program signed in as "demo" with the distribution window on
// discipline 32 and a group, the teacher's row current in the grid.
struct OnScreen {
    QObject waits;
    test::DemoFolder folder;
    std::unique_ptr<app::QtProgram> program;
    QMdiSubWindow* sub = nullptr;

    OnScreen(int group, int teacher)
    {
        program = std::make_unique<app::QtProgram>(folder.dataFolder(), QString());
        sub = test::openDistributionOnScreen(*program, &waits);
        chooseKey(child<QComboBox>(sub, "DBLookupComboboxEh3"), kAutumnHalfYear);
        chooseKey(child<QComboBox>(sub, "DBLookupComboboxEh5"), kFaculty1);
        chooseKey(child<QComboBox>(sub, "DBLookupComboboxEh6"), kExamWithoutMarks);
        chooseKey(child<QComboBox>(sub, "DBLookupComboboxEh7"), group);
        auto* grid = child<ui::qt::DataGrid>(sub, "DBGridEh1");
        db::Dataset& rows = program->dm().ADOQ_MIVO;
        const int row = rows.findRow(rows.fieldIndex(QStringLiteral("id_teacher")), teacher);
        grid->setCurrentIndex(grid->model()->index(row, 1));
    }
    ~OnScreen()
    {
        while (auto* d = qobject_cast<QDialog*>(QApplication::activeModalWidget()))
            d->done(0);
    }
};

} // namespace

class AddGroupDialogTest : public QObject {
    Q_OBJECT

private slots:
    // What the dialog shows: the row's teacher and hours, the selection, the
    // candidate groups unchecked and the teacher's groups of the entry (one
    // entry per load row).
    void showsTheRowAndTheGroups_data()
    {
        QTest::addColumn<int>("teacher");
        QTest::addColumn<QString>("before");
        QTest::addColumn<QStringList>("hours"); // lectures, practical, laboratory labels
        QTest::addColumn<QStringList>("candidates");
        QTest::addColumn<QStringList>("ids");
        QTest::addColumn<QStringList>("own");
        QTest::newRow("lecturer") << 3 << QString()
                                  << QStringList {" Лекций:       36", " Практические: ", " Лабораторные: "}
                                  << QStringList {"Л-399", "Л-403"} << QStringList {"900", "12"}
                                  << QStringList {"Л-401", "Л-402"};
        QTest::newRow("practical teacher, laboratory hours")
            << 25 << QStringLiteral("UPDATE MIVO SET n_lb = 1.5 WHERE id_educ_sh = 32 AND id_teacher = 25")
            << QStringList {" Лекций:       0", " Практические: 72", " Лабораторные: 1,5"}
            << QStringList {"Л-399", "Л-402", "Л-403"} << QStringList {"900", "11", "12"} << QStringList {"Л-401"};
        QTest::newRow("two rows in one group")
            << 3 << QStringLiteral("INSERT INTO MIVO (id_educ_sh, id_teacher, id_group, n_pr) VALUES (32, 3, 11, 18)")
            << QStringList {" Лекций:       36", " Практические: ", " Лабораторные: "} << QStringList {"Л-399", "Л-403"}
            << QStringList {"900", "12"} << QStringList {"Л-401", "Л-402", "Л-402"};
    }
    void showsTheRowAndTheGroups()
    {
        QFETCH(int, teacher);
        QFETCH(QString, before);
        QFETCH(QStringList, hours);
        QFETCH(QStringList, candidates);
        QFETCH(QStringList, ids);
        QFETCH(QStringList, own);
        Window w;
        w.addGroup900();
        if (!before.isEmpty())
            w.dm().ADOCon.execute(before);
        w.toRow(10, teacher);
        test::StatementRecorder rec(w.dm().ADOCon);
        bool ran = false;
        w.run([&](load::TForm9& d) {
            ran = true;
            QCOMPARE(app::Form9, &d);
            QCOMPARE(d.caption(), QStringLiteral("Добавить группу"));
            const QString t = QString::number(teacher);
            QCOMPARE(rec.statements, (QStringList {candidateStatement(t), ownGroupsStatement(t)}));
            QCOMPARE(d.RzLabel2.caption(), w.dm().ADOQ_MIVO.asString(QStringLiteral("tfio")));
            QVERIFY(!d.RzLabel2.caption().isEmpty());
            QCOMPARE(d.RzLabel3.caption(), w.f->DBLookupComboboxEh6.text());
            QCOMPARE(d.RzLabel5.caption(), QStringLiteral("2026-2027"));
            QCOMPARE(d.RzLabel7.caption(), QStringLiteral("7 семестр"));
            QCOMPARE(d.RzLabel9.caption(), QStringLiteral("Лечебный факультет"));
            QCOMPARE((QStringList {d.RzLabel10.caption(), d.RzLabel12.caption(), d.RzLabel11.caption()}), hours);
            QCOMPARE(d.CheckListBox1.texts(), candidates);
            QCOMPARE(d.GroupsFromList, ids);
            QVERIFY(d.CheckListBox1.checkedIndexes().empty());
            QCOMPARE(d.ListBox1.items(), own);
            for (const QString& g : own)
                QVERIFY(!candidates.contains(g));
        });
        QVERIFY(ran);
        QVERIFY(app::Form9 == nullptr);
        QVERIFY(w.p.dialogs.messages.isEmpty());
    }

    // Every checked group gets a copy of the stored row: hours copied, irs
    // 0, n_lk and prov_reyt the table's defaults, the user and the moment
    // of the copy (ISO 8601); the unchecked group is skipped. Then the
    // teacher's groups are read again, "Добавлено" is said and the dialog
    // closes.
    void copyWritesTheCheckedGroups()
    {
        Window w;
        w.addGroup900();
        w.dm().ADOCon.execute(QStringLiteral(
            "UPDATE MIVO SET n_lk = 36, prov_reyt = 5, irs = 7, n_lb = 3.5, n_sem = 2, recenth = 1.25, [online] = 4, "
            "beg_nedel = 2, end_nedel = 17, Vedomost = 1, id_type_chasov = 2, plan_fakt = 1, id_ebe_var = 1, "
            "QOR_user = 'other', QOR_update = '2020-01-01T00:00:00.000' WHERE id_educ_sh = 32 AND id_teacher = 25"));
        w.toRow(10, 25);
        const qint64 source = w.currentRowId();
        // An edit not saved yet is saved before the dialog opens, so the
        // copy and the row agree.
        w.dm().ADOQ_MIVO.setValue(QStringLiteral("n_lb"), 99.0);
        const QDateTime before = QDateTime::currentDateTime().addSecs(-1);
        QStringList sent;
        w.run([&](load::TForm9& d) {
            setChecks(d.CheckListBox1, QStringLiteral("101"));
            test::StatementRecorder rec(w.dm().ADOCon);
            d.RzBitBtn1.click();
            sent = rec.statements;
            QCOMPARE(d.modalResult(), ui::ModalResult::Ok);
            QCOMPARE(d.ListBox1.items(), (QStringList {"Л-399", "Л-401", "Л-403"}));
        });
        const QDateTime after = QDateTime::currentDateTime();

        QCOMPARE(sent.size(), 3);
        for (int i = 0; i < 2; ++i) {
            const QString stamp = stampOf(sent[i]);
            const QDateTime at = QDateTime::fromString(stamp, Qt::ISODateWithMs);
            QVERIFY2(at.isValid() && at >= before && at <= after, qPrintable(stamp));
            QVERIFY(stamp.endsWith(QStringLiteral(".000")));
            QCOMPARE(sent[i],
                     copyStatement(i == 0 ? QStringLiteral("900") : QStringLiteral("12"), QStringLiteral("N'demo'"),
                                   stamp, source));
        }
        QCOMPARE(sent[2], ownGroupsStatement(QStringLiteral("25")));

        for (const QString& g : {QStringLiteral("900"), QStringLiteral("12")}) {
            const QString row
                = w.probe(QStringLiteral(
                              "SELECT n_lk || '/' || prov_reyt || '/' || irs || '/' || n_lb || '/' || n_pr || '/' || "
                              "n_sem || '/' || "
                              "recenth || '/' || [online] || '/' || beg_nedel || '/' || end_nedel || '/' || Vedomost "
                              "|| '/' || "
                              "id_type_chasov || '/' || plan_fakt || '/' || id_ebe_var || '/' || QOR_user || '/' || "
                              "(QOR_update > '2020-01-01T00:00:00.000') FROM MIVO WHERE id_educ_sh = 32 AND id_teacher "
                              "= 25 AND "
                              "id_group = ")
                          + g)
                      .toString();
            QCOMPARE(row, QStringLiteral("0.0/0.0/0.0/99.0/72.0/2.0/1.25/4.0/2/17/1/2/1/1/demo/1"));
        }
        QCOMPARE(w.probe(QStringLiteral("SELECT COUNT(*) FROM MIVO WHERE id_educ_sh = 32 AND id_teacher = 25 AND "
                                        "id_group = 11"))
                     .toInt(),
                 0);

        QCOMPARE(w.p.dialogs.messages.size(), 2);
        const ui::MessageRecord question = w.p.dialogs.messages[0];
        QCOMPARE(question.text, QStringLiteral("Вы действительно хотите добавить группу(ы)?"));
        QCOMPARE(question.caption, QStringLiteral("Уведомление"));
        QCOMPARE(question.buttons, ui::MsgButton::Yes | ui::MsgButton::No);
        QCOMPARE(question.icon, ui::Icon::Question);
        const ui::MessageRecord done = w.p.dialogs.messages[1];
        QCOMPARE(done.text, QStringLiteral("Добавлено"));
        QCOMPARE(done.caption, QString());
        QCOMPARE(done.buttons, ui::MsgButtons(ui::MsgButton::Ok));
        QCOMPARE(w.p.dialogs.processEventsCalls, 1);
    }

    void answeringNoKeepsTheDialogOpen()
    {
        Window w;
        w.addGroup900();
        w.toRow(10, 25);
        w.p.dialogs.answers = {ui::MsgButton::No};
        w.run([&](load::TForm9& d) {
            setChecks(d.CheckListBox1, QStringLiteral("010"));
            test::StatementRecorder rec(w.dm().ADOCon);
            d.RzBitBtn1.click();
            QVERIFY(rec.statements.isEmpty());
            QCOMPARE(d.modalResult(), ui::ModalResult::None);
            QCOMPARE(d.CheckListBox1.checkedIndexes(), std::vector<int> {1});
        });
        QCOMPARE(w.p.dialogs.messages.size(), 1);
        QCOMPARE(w.probe(QStringLiteral("SELECT COUNT(*) FROM MIVO WHERE id_educ_sh = 32 AND id_teacher = 25")).toInt(),
                 1);
    }

    // A teacher with a row in every group: nothing to check; "Добавить"
    // still reads his groups again, says "Добавлено" and closes.
    void noCandidates()
    {
        Window w;
        w.dm().ADOCon.execute(QStringLiteral("INSERT INTO MIVO (id_educ_sh, id_teacher, id_group) VALUES (32, 3, 12)"));
        w.toRow(10, 3);
        w.run([&](load::TForm9& d) {
            QCOMPARE(d.CheckListBox1.count(), 0);
            test::StatementRecorder rec(w.dm().ADOCon);
            d.RzBitBtn1.click();
            QCOMPARE(rec.statements, QStringList {ownGroupsStatement(QStringLiteral("3"))});
            QCOMPARE(d.ListBox1.items(), (QStringList {"Л-401", "Л-402", "Л-403"}));
            QCOMPARE(d.modalResult(), ui::ModalResult::Ok);
        });
        QCOMPARE(w.p.dialogs.messageTexts().last(), QStringLiteral("Добавлено"));
    }

    void userNameIsQuoted()
    {
        Window w;
        w.toRow(10, 3);
        app::Form4->QOR_User = QStringLiteral("d'Artagnan");
        QString sent;
        w.run([&](load::TForm9& d) {
            d.CheckListBox1.setChecked(0, true);
            test::StatementRecorder rec(w.dm().ADOCon);
            d.RzBitBtn1.click();
            sent = rec.statements.value(0);
        });
        QCOMPARE(sent,
                 copyStatement(QStringLiteral("12"), QStringLiteral("N'd''Artagnan'"), stampOf(sent),
                               w.dm().ADOQ_MIVO.asInteger(QStringLiteral("id_mivo"))));
        QCOMPARE(w.probe(QStringLiteral("SELECT QOR_user FROM MIVO WHERE id_educ_sh = 32 AND id_teacher = 3 AND "
                                        "id_group = 12"))
                     .toString(),
                 QStringLiteral("d'Artagnan"));
    }

    // A refused copy stops the command there: copies made stay, the rest is
    // not sent, the list is not read again, nothing is said and the dialog
    // stays open.
    void refusedCopyStopsTheCommand()
    {
        Window w;
        w.addGroup900();
        w.toRow(10, 25);
        refuseGroup(w, 11);
        w.run([&](load::TForm9& d) {
            setChecks(d.CheckListBox1, QStringLiteral("111"));
            test::StatementRecorder rec(w.dm().ADOCon);
            QVERIFY(!ui::runStep(w.p.dialogs, [&] { d.RzBitBtn1.click(); }));
            QCOMPARE(rec.statements.size(), 2);
            QVERIFY(rec.statements[1].contains(QStringLiteral("id_teacher,N'11', n_lb")));
            QCOMPARE(d.ListBox1.items(), QStringList {"Л-401"});
            QCOMPARE(d.modalResult(), ui::ModalResult::None);
        });
        QCOMPARE(w.probe(QStringLiteral("SELECT COUNT(*) FROM MIVO WHERE id_educ_sh = 32 AND id_teacher = 25")).toInt(),
                 2);
        QCOMPARE(w.p.dialogs.messages.size(), 2);
        QCOMPARE(w.p.dialogs.messages[1].caption, QStringLiteral("MIVO"));
        QVERIFY(w.p.dialogs.messages[1].text.contains(QStringLiteral("Группа закрыта для изменений")));
    }

    // The copy reads the stored row: when another user deleted it after the
    // dialog was shown, a copy adds nothing. That is said plainly, with what
    // was added before it; "Добавлено" is not said, the list is not read
    // again and the dialog stays open.
    void copyOfADeletedRowAddsNothing_data()
    {
        QTest::addColumn<QString>("deletedAfterGroup"); // empty: before the first copy
        QTest::addColumn<int>("copies");
        QTest::newRow("deleted before the first copy") << QString() << 0;
        QTest::newRow("deleted after the first copy") << QStringLiteral("900") << 1;
    }
    void copyOfADeletedRowAddsNothing()
    {
        QFETCH(QString, deletedAfterGroup);
        QFETCH(int, copies);
        Window w;
        w.addGroup900();
        w.toRow(10, 25);
        const qint64 source = w.currentRowId();
        w.run([&](load::TForm9& d) {
            setChecks(d.CheckListBox1, QStringLiteral("101")); // Л-399 (900) and Л-403 (12)
            if (deletedAfterGroup.isEmpty())
                w.probe(QStringLiteral("DELETE FROM MIVO WHERE id_mivo = %1").arg(source));
            else
                w.probe(QStringLiteral("CREATE TRIGGER gone AFTER INSERT ON MIVO WHEN NEW.id_group = %1 BEGIN "
                                       "DELETE FROM MIVO WHERE id_mivo = %2; END")
                            .arg(deletedAfterGroup)
                            .arg(source));
            test::StatementRecorder rec(w.dm().ADOCon);
            d.RzBitBtn1.click();
            QCOMPARE(rec.statements.size(), copies + 1);
            QCOMPARE(d.modalResult(), ui::ModalResult::None);
            QCOMPARE(d.ListBox1.items(), QStringList {"Л-401"});
        });
        QCOMPARE(w.probe(QStringLiteral("SELECT COUNT(*) FROM MIVO WHERE id_educ_sh = 32 AND id_teacher = 25")).toInt(),
                 copies);
        QCOMPARE(w.p.dialogs.messages.size(), 2);
        const ui::MessageRecord box = w.p.dialogs.messages[1];
        QCOMPARE(box.caption, QStringLiteral("Информационное сообщение"));
        QCOMPARE(box.buttons, ui::MsgButtons(ui::MsgButton::Ok));
        QVERIFY2(box.text.contains(QStringLiteral("её удалил другой пользователь")), qPrintable(box.text));
        if (copies == 0) {
            QVERIFY2(box.text.startsWith(QStringLiteral("Ничего не добавлено")), qPrintable(box.text));
        } else {
            QVERIFY2(box.text.startsWith(QStringLiteral("Группа «Л-403» и следующие за ней не добавлены")),
                     qPrintable(box.text));
            QVERIFY2(box.text.endsWith(QStringLiteral("Уже добавлено групп: 1.")), qPrintable(box.text));
        }
    }

    // A copy whose row count the database does not report is not taken for
    // success: it is said, and the dialog stays open.
    void unknownCopyCountIsAFailure()
    {
        Window w;
        w.toRow(10, 25);
        w.dm().ADOCon.setBackendFactory([](const db::ConnectionParams& params, const QString& dataFolder) {
            return test::makeUnknownCountBackend(db::Connection::standardBackend(params, dataFolder));
        });
        w.dm().ADOCon.open();
        w.run([&](load::TForm9& d) {
            setChecks(d.CheckListBox1, QStringLiteral("11"));
            d.RzBitBtn1.click();
            QCOMPARE(d.modalResult(), ui::ModalResult::None);
        });
        QCOMPARE(w.p.dialogs.messages.size(), 2);
        const ui::MessageRecord box = w.p.dialogs.messages[1];
        QCOMPARE(box.caption, QStringLiteral("Информационное сообщение"));
        QVERIFY2(box.text.startsWith(QStringLiteral("Не удалось узнать, добавлена ли группа «Л-402»")),
                 qPrintable(box.text));
        QVERIFY(!w.p.dialogs.messageTexts().contains(QStringLiteral("Добавлено")));
    }

    // --- on screen ------------------------------------------------------------------

    void copyToGroupsOnScreen()
    {
        OnScreen s(10, 25);
        QStringList boxes;
        bool shown = false;
        whenModal(&s.waits, QStringLiteral("Form9"), [&](QWidget* dialog) {
            shown = true;
            [&] {
                QCOMPARE(dialog->windowTitle(), QStringLiteral("Добавить группу"));
                QVERIFY(dialog->windowFlags() & Qt::WindowCloseButtonHint);
                QCOMPARE(dialog->palette().color(QPalette::Window), QColor(Qt::white));
                QVERIFY(app::Form9 != nullptr);
                QCOMPARE(child<QLabel>(dialog, "RzLabel12")->text(), QStringLiteral(" Практические: 72"));
                QCOMPARE(child<QLabel>(dialog, "RzLabel9")->text(), QStringLiteral("Лечебный факультет"));
                auto* candidates = child<QListWidget>(dialog, "CheckListBox1");
                QCOMPARE(candidates->count(), 2);
                QCOMPARE(candidates->item(1)->text(), QStringLiteral("Л-403"));
                // An unchecked item shows its empty box.
                QCOMPARE(candidates->item(1)->data(Qt::CheckStateRole), QVariant(int(Qt::Unchecked)));
                QVERIFY(!candidates->accessibleName().isEmpty());
                QCOMPARE(child<QListWidget>(dialog, "ListBox1")->item(0)->text(), QStringLiteral("Л-401"));
                candidates->item(1)->setCheckState(Qt::Checked); // the user's click on the mark
            }();
            answerBoxes(&s.waits, {QMessageBox::Yes, QMessageBox::Ok}, &boxes);
            QTest::mouseClick(child<QPushButton>(dialog, "RzBitBtn1"), Qt::LeftButton);
        });
        QTest::mouseClick(child<QAbstractButton>(s.sub, "RzBitBtn6"), Qt::LeftButton);
        QVERIFY(shown);
        // The dialog closed itself after "Добавлено".
        QVERIFY(app::Form9 == nullptr);
        QVERIFY(QApplication::activeModalWidget() == nullptr);
        QCOMPARE(boxes,
                 (QStringList {QStringLiteral("Уведомление|Вы действительно хотите добавить группу(ы)?"),
                               QStringLiteral("|Добавлено")}));
        QCOMPARE(test::probe(s.folder.databaseFile(),
                             QStringLiteral("SELECT COUNT(*) FROM MIVO WHERE id_educ_sh = 32 "
                                            "AND id_teacher = 25 AND id_group = 12"))
                     .toInt(),
                 1);
    }
};

QTEST_MAIN(AddGroupDialogTest)
#include "test_add_group_dialog.moc"
