// The stream dialogs of the distribution window on the demo database:
// "Добавить группы" (Form5) and "Изменить лекционные часы" (Form6), run
// through the window's commands; at the end both on screen, opened from the
// grid's context menu of the real program.

#include "common/globals.h"
#include "app/startup_view.h"
#include "db/data_module.h"
#include "load/distribution_window.h"
#include "load/stream_group_dialogs.h"
#include "main/main_window.h"
#include "main/main_window_view.h"
#include "support/demo_fixture.h"
#include "support/screen_helpers.h"
#include "support/distribution_fixture.h"
#include "support/statement_recorder.h"
#include "ui/qt/data_grid.h"

#include <QAbstractButton>
#include <QAccessible>
#include <QApplication>
#include <QCheckBox>
#include <QClipboard>
#include <QComboBox>
#include <QDialog>
#include <QGuiApplication>
#include <QLabel>
#include <QLineEdit>
#include <QListWidget>
#include <QMdiArea>
#include <QMdiSubWindow>
#include <QMenu>
#include <QMessageBox>
#include <QPushButton>
#include <QTimer>
#include "demo/demo_facts.h"

#include "ui/text_check.h"

#include <QtTest>

using namespace mivo;
using namespace mivo::db::demo::facts;
using test::child;
using test::chooseKey;
using test::whenModal;

namespace {

// Discipline 32 of the demo (an exam of semester 7, faculty 1, year 4) is
// taught to groups 10 (Л-401), 11 (Л-402) and 12 (Л-403). Teacher 3 reads
// its lectures (36 hours) in groups 10 and 11; teacher 25 has a practical
// row in group 10 only.
struct Window : test::DistributionFixture {
    using DistributionFixture::DistributionFixture;

    int count(const QString& where)
    {
        return probe(QStringLiteral("SELECT COUNT(*) FROM MIVO WHERE ") + where).toInt();
    }

    // Discipline 32 and the group, with the teacher's row current.
    void toRow(int group, int teacher)
    {
        f->DBLookupComboboxEh3.pick(kAutumnHalfYear);
        f->DBLookupComboboxEh5.pick(kFaculty1);
        f->DBLookupComboboxEh6.pick(kExamWithoutMarks);
        f->DBLookupComboboxEh7.pick(group);
        if (!rows().locate(QStringLiteral("id_teacher"), teacher))
            throw std::runtime_error("no row of the teacher");
    }

    // A further group of faculty 1 in year 4 (rate 4, speciality 1), listed
    // before the others (its sort key is lower) although its id is higher.
    void addGroup900()
    {
        dm().ADOCon.execute(QStringLiteral("INSERT INTO [group] (id_group, p20, id_sub_group_int, id_faculty) "
                                           "VALUES (900, 'Л-399', 399, 1)"));
        dm().ADOCon.execute(QStringLiteral("INSERT INTO g_s (id_group, id_speciality) VALUES (900, 1)"));
        dm().ADOCon.execute(QStringLiteral("INSERT INTO g_r_y (id_group, id_a_year, id_rate) VALUES (900, 4, 4)"));
    }

    // Runs Form5 (N2) or Form6 (N1) through the window's command: shown,
    // then the script.
    template <typename Dialog> void run(std::function<void(Dialog&)> script)
    {
        p.dialogs.onModal<Dialog>([script](Dialog& d) {
            d.FormShow();
            script(d);
        });
        if constexpr (std::is_same_v<Dialog, load::TForm5>)
            f->N2Click();
        else
            f->N1Click();
    }
};

void setChecks(ui::CheckList& list, const QString& pattern)
{
    for (int i = 0; i < list.count(); ++i)
        list.setChecked(i, pattern.at(i) == QLatin1Char('1'));
}

// The name of each group id, as the database has it.
QStringList groupNames(Window& w, const QStringList& ids)
{
    QStringList names;
    for (const QString& id : ids)
        names << w.probe(QStringLiteral("SELECT p20 FROM [group] WHERE id_group = ") + id).toString();
    return names;
}

QString createStatement(const QString& teacher, const QString& group, const QString& user = QStringLiteral("N'demo'"))
{
    return QStringLiteral("EXEC [CreateGroupsMIVO]  @id_educ_sh =32 ,@id_teacher =") + teacher
        + QStringLiteral(" ,@id_group =") + group + QStringLiteral(" ,@QOR_user=") + user;
}

QString updateStatement(const QString& group, const QString& hours, const QString& user = QStringLiteral("N'demo'"))
{
    return QStringLiteral("EXEC [UpdateGroupsMIVO_n_lk]  @id_educ_sh =32 ,@id_teacher =3 ,@id_group =") + group
        + QStringLiteral(" ,@QOR_user=") + user + QStringLiteral(" ,@n_lk=") + hours;
}

// Refuses every new or changed load row of a group, as a server constraint
// would (created on the file, outside the program).
void refuseGroup(Window& w, int group)
{
    test::probe(w.p.folder.databaseFile(),
                QStringLiteral("CREATE TRIGGER refuse_ins BEFORE INSERT ON MIVO WHEN NEW.id_group = %1 BEGIN "
                               "SELECT RAISE(ABORT, 'Группа закрыта для изменений'); END")
                    .arg(group));
    test::probe(w.p.folder.databaseFile(),
                QStringLiteral("CREATE TRIGGER refuse_upd BEFORE UPDATE ON MIVO WHEN NEW.id_group = %1 BEGIN "
                               "SELECT RAISE(ABORT, 'Группа закрыта для изменений'); END")
                    .arg(group));
}

// --- on screen -------------------------------------------------------------------

// Answers the next message box with the button, after noting its caption
// and text.
void answerBox(QObject* owner, QMessageBox::StandardButton button, QStringList* seen)
{
    auto* timer = new QTimer(owner);
    timer->setInterval(10);
    QObject::connect(timer, &QTimer::timeout, timer, [timer, button, seen] {
        auto* box = qobject_cast<QMessageBox*>(QApplication::activeModalWidget());
        if (!box || !box->isVisible())
            return;
        timer->stop();
        timer->deleteLater();
        *seen << box->windowTitle() + QLatin1Char('|') + box->text();
        box->button(button)->click();
    });
    timer->start();
}

QStringList itemTexts(QListWidget* list)
{
    QStringList out;
    for (int i = 0; i < list->count(); ++i)
        out << list->item(i)->text();
    return out;
}

QString accessibleName(QWidget* w)
{
    QAccessibleInterface* iface = QAccessible::queryAccessibleInterface(w);
    return iface ? iface->text(QAccessible::Name) : QString();
}

// The real program signed in as "demo" with the distribution window on
// discipline 32 and a group, the teacher's row current in the grid.
struct OnScreen {
    QObject waits; // owns the pending waits for windows
    test::DemoFolder folder;
    std::unique_ptr<app::QtProgram> program;
    QMdiSubWindow* sub = nullptr;
    ui::qt::DataGrid* grid = nullptr;
    int row = -1;

    OnScreen(int group, int teacher)
    {
        program = std::make_unique<app::QtProgram>(folder.dataFolder(), QString());
        sub = test::openDistributionOnScreen(*program, &waits);
        chooseKey(child<QComboBox>(sub, "DBLookupComboboxEh3"), kAutumnHalfYear);
        chooseKey(child<QComboBox>(sub, "DBLookupComboboxEh5"), kFaculty1);
        chooseKey(child<QComboBox>(sub, "DBLookupComboboxEh6"), kExamWithoutMarks);
        chooseKey(child<QComboBox>(sub, "DBLookupComboboxEh7"), group);
        grid = child<ui::qt::DataGrid>(sub, "DBGridEh1");
        db::Dataset& rows = program->dm().ADOQ_MIVO;
        row = rows.findRow(rows.fieldIndex(QStringLiteral("id_teacher")), teacher);
        grid->setCurrentIndex(grid->model()->index(row, 1));
    }
    ~OnScreen()
    {
        // A window left open by a failed check must not block the next test.
        while (QWidget* w = QApplication::activeModalWidget())
            if (auto* d = qobject_cast<QDialog*>(w))
                d->done(0);
            else
                break;
    }

    // Runs the lecture column's context-menu command (N1, N2) on the current row.
    void menuCommand(const char* name)
    {
        const std::unique_ptr<QMenu> menu(grid->createCellMenu(grid->model()->index(row, 1)));
        QAction* action = menu ? menu->findChild<QAction*>(QString::fromLatin1(name)) : nullptr;
        QVERIFY(action);
        action->trigger();
    }
};

} // namespace

class StreamGroupDialogsTest : public QObject {
    Q_OBJECT

private slots:
    // --- "Добавить группы" ---------------------------------------------------------

    void addGroupsShowsTheStreamOfTheRow()
    {
        Window w;
        w.toRow(10, 3);
        test::StatementRecorder rec(w.dm().ADOCon);
        bool ran = false;
        w.run<load::TForm5>([&](load::TForm5& d) {
            ran = true;
            QCOMPARE(app::Form5, &d);
            QCOMPARE(d.caption(), QStringLiteral("Добавить группы"));
            QCOMPARE(
                rec.statements,
                (QStringList {
                    QStringLiteral("EXEC [dbo].[SP_Group_all]  @id_educ_sh =32 ,@id_teacher=3"),
                    QStringLiteral("SELECT dbo.MIVO.id_group, dbo.[group].p20 FROM dbo.MIVO INNER JOIN dbo.[group] ON "
                                   "dbo.MIVO.id_group = dbo.[group].id_group WHERE dbo.MIVO.id_educ_sh =32 AND "
                                   "dbo.MIVO.id_teacher =3 GROUP BY dbo.MIVO.id_group, dbo.[group].id_sub_group_int, "
                                   "dbo.[group].p20 ORDER BY dbo.[group].id_sub_group_int"),
                }));
            QCOMPARE(d.RzLabel2.caption(), QStringLiteral("Кафедра внутренних болезней"));
            QVERIFY(!w.f->DBLookupComboboxEh2.text().isEmpty() && !w.f->DBLookupComboboxEh4.text().isEmpty());
            QCOMPARE(d.RzLabel3.caption(),
                     w.f->DBLookupComboboxEh2.text() + QStringLiteral("     ") + w.f->DBLookupComboboxEh4.text());
            QCOMPARE(d.RzLabel5.caption(), w.f->DBLookupComboboxEh5.text());
            QCOMPARE(d.RzLabel6.caption(), w.f->DBLookupComboboxEh6.text());
            QCOMPARE(d.RzLabel7.caption(), QStringLiteral("Наумов Евгений Игоревич"));
            QCOMPARE(d.RzLabel1.caption(), QStringLiteral("36"));
            // The candidate (the group the teacher has no row for) checked;
            // the groups he has on the right.
            QCOMPARE(d.CheckListBox1.texts(), QStringList {QStringLiteral("Л-403")});
            QVERIFY(d.CheckListBox1.checked(0));
            QCOMPARE(d.GroupsFromList, QStringList {QStringLiteral("12")});
            QVERIFY(d.CheckBox1.checked());
            QCOMPARE(d.ListBox1.items(), (QStringList {QStringLiteral("Л-401"), QStringLiteral("Л-402")}));
        });
        QVERIFY(ran);
        QCOMPARE(w.p.dialogs.modalRuns, QStringList {QStringLiteral("Form5")});
        QVERIFY(app::Form5 == nullptr);
        QVERIFY(w.p.dialogs.messages.isEmpty());
    }

    // The checked candidates get a load row each, in list order; an
    // unchecked one is skipped and the others keep their own group ids.
    void addCreatesRowsForTheCheckedGroups_data()
    {
        QTest::addColumn<QString>("checks");
        QTest::addColumn<QStringList>("sent");
        QTest::addColumn<QStringList>("own"); // the teacher's groups afterwards
        QTest::newRow("all") << QStringLiteral("111") << QStringList {"900", "11", "12"}
                             << QStringList {"Л-399", "Л-401", "Л-402", "Л-403"};
        QTest::newRow("first unchecked") << QStringLiteral("011") << QStringList {"11", "12"}
                                         << QStringList {"Л-401", "Л-402", "Л-403"};
        QTest::newRow("middle unchecked")
            << QStringLiteral("101") << QStringList {"900", "12"} << QStringList {"Л-399", "Л-401", "Л-403"};
        QTest::newRow("last only") << QStringLiteral("001") << QStringList {"12"} << QStringList {"Л-401", "Л-403"};
        QTest::newRow("none") << QStringLiteral("000") << QStringList {} << QStringList {"Л-401"};
    }
    void addCreatesRowsForTheCheckedGroups()
    {
        QFETCH(QString, checks);
        QFETCH(QStringList, sent);
        QFETCH(QStringList, own);
        Window w;
        w.addGroup900();
        w.toRow(10, 25);
        w.run<load::TForm5>([&](load::TForm5& d) {
            QCOMPARE(d.CheckListBox1.texts(),
                     (QStringList {QStringLiteral("Л-399"), QStringLiteral("Л-402"), QStringLiteral("Л-403")}));
            QCOMPARE(d.GroupsFromList, (QStringList {"900", "11", "12"}));
            setChecks(d.CheckListBox1, checks);
            test::StatementRecorder rec(w.dm().ADOCon);
            d.RzBitBtn1.click();

            QStringList expected;
            for (const QString& g : sent)
                expected << createStatement(QStringLiteral("25"), g);
            QCOMPARE(rec.statements.filter(QStringLiteral("CreateGroupsMIVO")), expected);
            QVERIFY(rec.failed.isEmpty());
            // Afterwards both lists are read again.
            QCOMPARE(rec.statements.size(), expected.size() + 2);
            QVERIFY(rec.statements.last().startsWith(QStringLiteral("SELECT dbo.MIVO.id_group")));

            for (const QString& g : {QStringLiteral("900"), QStringLiteral("11"), QStringLiteral("12")})
                QCOMPARE(w.count(QStringLiteral("id_educ_sh = 32 AND id_teacher = 25 AND id_group = ") + g),
                         sent.contains(g) ? 1 : 0);
            QCOMPARE(d.ListBox1.items(), own);
            // The candidates left, each with its own id beside it.
            QCOMPARE(d.CheckListBox1.count(), 3 - int(sent.size()));
            QCOMPARE(d.CheckListBox1.texts(), groupNames(w, d.GroupsFromList));
            QCOMPARE(int(d.CheckListBox1.checkedIndexes().size()), d.CheckListBox1.count());
        });
        const ui::MessageRecord question = w.p.dialogs.messages.value(0);
        QCOMPARE(w.p.dialogs.messages.size(), 1);
        QCOMPARE(question.text, QStringLiteral("Вы действительно хотите добавить группы?"));
        QCOMPARE(question.caption, QStringLiteral("Уведомление"));
        QCOMPARE(question.buttons, ui::MsgButton::Yes | ui::MsgButton::No);
        QCOMPARE(question.icon, ui::Icon::Question);
    }

    void addAnsweredNoChangesNothing()
    {
        Window w;
        w.addGroup900();
        w.toRow(10, 25);
        const int before = w.count(QStringLiteral("1 = 1"));
        w.p.dialogs.answers = {ui::MsgButton::No};
        w.run<load::TForm5>([&](load::TForm5& d) {
            d.CheckListBox1.setChecked(1, false);
            test::StatementRecorder rec(w.dm().ADOCon);
            d.RzBitBtn1.click();
            QVERIFY(rec.statements.isEmpty());
            QCOMPARE(d.CheckListBox1.texts(),
                     (QStringList {QStringLiteral("Л-399"), QStringLiteral("Л-402"), QStringLiteral("Л-403")}));
            QCOMPARE(d.CheckListBox1.checkedIndexes(), (std::vector<int> {0, 2}));
            QCOMPARE(d.ListBox1.items(), QStringList {QStringLiteral("Л-401")});
        });
        QCOMPARE(w.count(QStringLiteral("1 = 1")), before);
        QCOMPARE(w.p.dialogs.messages.size(), 1);
    }

    // "Обновить" empties both lists and the ids before reading them again:
    // nothing doubles, every candidate is checked again, CheckBox1 too.
    void refreshReadsTheListsAgain()
    {
        Window w;
        w.addGroup900();
        w.toRow(10, 25);
        w.run<load::TForm5>([&](load::TForm5& d) {
            d.CheckListBox1.setChecked(0, false);
            d.CheckBox1.setChecked(false);
            // Someone else adds the teacher to group 11 meanwhile.
            w.dm().ADOCon.execute(
                QStringLiteral("INSERT INTO MIVO (id_educ_sh, id_teacher, id_group) VALUES (32, 25, 11)"));
            d.RzBitBtn9.click();
            d.RzBitBtn9.click();
            QCOMPARE(d.CheckListBox1.texts(), (QStringList {QStringLiteral("Л-399"), QStringLiteral("Л-403")}));
            QCOMPARE(d.GroupsFromList, (QStringList {"900", "12"}));
            QCOMPARE(d.CheckListBox1.checkedIndexes(), (std::vector<int> {0, 1}));
            QVERIFY(d.CheckBox1.checked());
            QCOMPARE(d.ListBox1.items(), (QStringList {QStringLiteral("Л-401"), QStringLiteral("Л-402")}));
        });
    }

    // A teacher with every group already: no candidate, the box still checked.
    void noCandidates()
    {
        Window w;
        w.toRow(10, 3);
        w.dm().ADOCon.execute(QStringLiteral("INSERT INTO MIVO (id_educ_sh, id_teacher, id_group) VALUES (32, 3, 12)"));
        w.run<load::TForm5>([&](load::TForm5& d) {
            QCOMPARE(d.CheckListBox1.count(), 0);
            QVERIFY(d.GroupsFromList.isEmpty());
            QVERIFY(d.CheckBox1.checked());
            test::StatementRecorder rec(w.dm().ADOCon);
            d.RzBitBtn1.click();
            QCOMPARE(rec.statements.size(), 2); // the two lists, nothing created
            QCOMPARE(d.ListBox1.count(), 3);
        });
    }

    // "Выбрать все группы" checks or clears every group of both dialogs and
    // shows whether all are checked; a group cleared by hand clears the box
    // and leaves the others as they are. Each step: what is done ("box on",
    // "box off", "item N on/off") and the check marks after it ("1" checked).
    void selectAllGroups_data()
    {
        QTest::addColumn<bool>("changeHours"); // Form6 instead of Form5
        QTest::addColumn<QStringList>("steps");
        QTest::addColumn<QStringList>("marks");
        QTest::addColumn<QList<bool>>("box");
        for (bool form6 : {false, true}) {
            const char* name = form6 ? "change hours" : "add groups";
            QTest::addRow("%s: box off, then on", name)
                << form6 << QStringList {"box off", "box on"} << QStringList {"00", "11"} << QList<bool> {false, true};
            QTest::addRow("%s: one group off, then on again", name)
                << form6 << QStringList {"item 1 off", "item 1 on"} << QStringList {"10", "11"}
                << QList<bool> {false, true};
            QTest::addRow("%s: box off, groups on one by one", name)
                << form6 << QStringList {"box off", "item 0 on", "item 1 on"} << QStringList {"00", "10", "11"}
                << QList<bool> {false, false, true};
            QTest::addRow("%s: one group off, then the box checks all", name)
                << form6 << QStringList {"item 0 off", "box on"} << QStringList {"01", "11"}
                << QList<bool> {false, true};
        }
    }
    void selectAllGroups()
    {
        QFETCH(bool, changeHours);
        QFETCH(QStringList, steps);
        QFETCH(QStringList, marks);
        QFETCH(QList<bool>, box);
        Window w;
        w.addGroup900();
        const auto play = [&](ui::CheckBox& all, ui::CheckList& list) {
            QCOMPARE(list.count(), 2);
            QVERIFY(all.checked());
            for (int k = 0; k < steps.size(); ++k) {
                const QStringList words = steps[k].split(QLatin1Char(' '));
                if (words[0] == QLatin1String("box"))
                    all.setChecked(words[1] == QLatin1String("on"));
                else
                    list.setChecked(words[1].toInt(), words[2] == QLatin1String("on"));
                QString now;
                for (int i = 0; i < list.count(); ++i)
                    now += list.checked(i) ? QLatin1Char('1') : QLatin1Char('0');
                QCOMPARE(now, marks[k]);
                QCOMPARE(all.checked(), box[k]);
            }
        };
        bool ran = false;
        if (changeHours) {
            // Teacher 3 reads 36 lecture hours in groups 10 and 11.
            w.toRow(10, 3);
            w.run<load::TForm6>([&](load::TForm6& d) {
                ran = true;
                play(d.CheckBox1, d.CheckListBox1);
            });
        } else {
            // Teacher 3's candidates: Л-399 (900) and Л-403 (12).
            w.toRow(10, 3);
            w.run<load::TForm5>([&](load::TForm5& d) {
                ran = true;
                play(d.CheckBox1, d.CheckListBox1);
            });
        }
        QVERIFY(ran);
    }

    // A refused statement stops the command there: rows already made stay,
    // the rest is not sent and the lists are not read again.
    void refusedCreateStopsTheAdd()
    {
        Window w;
        w.addGroup900();
        w.toRow(10, 25);
        refuseGroup(w, 11);
        w.run<load::TForm5>([&](load::TForm5& d) {
            test::StatementRecorder rec(w.dm().ADOCon);
            QVERIFY(!ui::runStep(w.p.dialogs, [&] { d.RzBitBtn1.click(); }));
            QCOMPARE(rec.statements,
                     (QStringList {createStatement(QStringLiteral("25"), QStringLiteral("900")),
                                   createStatement(QStringLiteral("25"), QStringLiteral("11"))}));
            QCOMPARE(d.CheckListBox1.count(), 3);
            QCOMPARE(d.ListBox1.items(), QStringList {QStringLiteral("Л-401")});
        });
        QCOMPARE(w.count(QStringLiteral("id_educ_sh = 32 AND id_teacher = 25")), 2);
        const ui::MessageRecord error = w.p.dialogs.messages.last();
        QCOMPARE(error.caption, QStringLiteral("MIVO"));
        QVERIFY2(error.text.contains(QStringLiteral("Группа закрыта для изменений")), qPrintable(error.text));
    }

    // A quote in the login name cannot end the text early.
    void userNameIsQuoted()
    {
        Window w;
        w.toRow(10, 3);
        app::Form4->QOR_User = QStringLiteral("d'Artagnan");
        w.run<load::TForm5>([&](load::TForm5& d) {
            test::StatementRecorder rec(w.dm().ADOCon);
            d.RzBitBtn1.click();
            QCOMPARE(rec.statements.value(0),
                     createStatement(QStringLiteral("3"), QStringLiteral("12"), QStringLiteral("N'd''Artagnan'")));
        });
        QCOMPARE(w.probe(QStringLiteral("SELECT QOR_user FROM MIVO WHERE id_educ_sh = 32 AND id_teacher = 3 AND "
                                        "id_group = 12"))
                     .toString(),
                 QStringLiteral("d'Artagnan"));
    }

    // A load row without a teacher leaves the value out: the server refuses
    // the list statement and the dialog shows no candidates.
    void rowWithoutTeacherIsRefused()
    {
        Window w;
        w.toRow(10, 25);
        w.rows().setValue(QStringLiteral("id_teacher"), QVariant());
        w.p.dialogs.onModal<load::TForm5>([&](load::TForm5& d) {
            QVERIFY(!ui::runStep(w.p.dialogs, [&] { d.FormShow(); }));
            QCOMPARE(d.CheckListBox1.count(), 0);
        });
        w.f->N2Click();
        QCOMPARE(w.p.dialogs.messages.value(0).caption, QStringLiteral("MIVO"));
    }

    // --- "Изменить лекционные часы" ---------------------------------------------------

    // The groups of the teacher whose lecture hours equal the row's, the
    // hours written with a point in the statement and a comma on screen.
    void changeListsTheGroupsWithTheSameHours_data()
    {
        QTest::addColumn<QString>("update");
        QTest::addColumn<QString>("inStatement");
        QTest::addColumn<QString>("shown");
        QTest::addColumn<QStringList>("groups");
        QTest::addColumn<QStringList>("ids");
        QTest::newRow("36 in both groups")
            << QString() << QStringLiteral("36") << QStringLiteral("36")
            << QStringList {QStringLiteral("Л-401"), QStringLiteral("Л-402")} << QStringList {"10", "11"};
        QTest::newRow("one and a half in group 10 only")
            << QStringLiteral("UPDATE MIVO SET n_lk = 1.5 WHERE id_educ_sh = 32 AND id_teacher = 3 AND id_group = 10")
            << QStringLiteral("1.5") << QStringLiteral("1,5") << QStringList {QStringLiteral("Л-401")}
            << QStringList {"10"};
        QTest::newRow("in both, listed in the server's order")
            << QStringLiteral("UPDATE MIVO SET n_lk = 0.25 WHERE id_educ_sh = 32 AND id_teacher = 3")
            << QStringLiteral("0.25") << QStringLiteral("0,25")
            << QStringList {QStringLiteral("Л-401"), QStringLiteral("Л-402")} << QStringList {"10", "11"};
    }
    void changeListsTheGroupsWithTheSameHours()
    {
        QFETCH(QString, update);
        QFETCH(QString, inStatement);
        QFETCH(QString, shown);
        QFETCH(QStringList, groups);
        QFETCH(QStringList, ids);
        Window w;
        if (!update.isEmpty())
            w.dm().ADOCon.execute(update);
        w.toRow(10, 3);
        test::StatementRecorder rec(w.dm().ADOCon);
        w.run<load::TForm6>([&](load::TForm6& d) {
            QCOMPARE(app::Form6, &d);
            QCOMPARE(d.caption(), QStringLiteral("Изменить лекционные часы"));
            QCOMPARE(
                rec.statements,
                QStringList {QStringLiteral("SELECT MIVO.id_educ_sh, MIVO.id_teacher, MIVO.id_group, [group].p20, "
                                            "MIVO.n_lk FROM MIVO INNER JOIN [group] ON MIVO.id_group = "
                                            "[group].id_group WHERE MIVO.id_educ_sh =32 AND MIVO.id_teacher =3 AND "
                                            "MIVO.n_lk=")
                             + inStatement});
            QCOMPARE(d.RzEdit1.text(), shown);
            QVERIFY(d.RzEdit1.readOnly());
            QCOMPARE(d.RzEdit2.text(), QStringLiteral("0"));
            QCOMPARE(d.CheckListBox1.texts(), groups);
            QCOMPARE(d.GroupsFromList, ids);
            QCOMPARE(int(d.CheckListBox1.checkedIndexes().size()), groups.size());
            QVERIFY(d.CheckBox1.checked());
            QCOMPARE(d.RzLabel2.caption(), QStringLiteral("Кафедра внутренних болезней"));
            QCOMPARE(d.RzLabel3.caption(),
                     w.f->DBLookupComboboxEh2.text() + QStringLiteral("     ") + w.f->DBLookupComboboxEh4.text());
            QCOMPARE(d.RzLabel7.caption(), QStringLiteral("Наумов Евгений Игоревич"));
        });
        QVERIFY(app::Form6 == nullptr);
    }

    // Each typed character against the filter, with the field's text before it.
    void keyFilter_data()
    {
        QTest::addColumn<QString>("text");
        QTest::addColumn<int>("key");
        QTest::addColumn<bool>("passes");
        QTest::newRow("0") << QString() << int('0') << true;
        QTest::newRow("9") << QStringLiteral("1") << int('9') << true;
        QTest::newRow("first comma") << QStringLiteral("1") << int(',') << true;
        QTest::newRow("comma into empty") << QString() << int(',') << true;
        QTest::newRow("second comma") << QStringLiteral("1,5") << int(',') << false;
        QTest::newRow("point") << QStringLiteral("1") << int('.') << false;
        QTest::newRow("letter") << QString() << int('a') << false;
        QTest::newRow("minus") << QString() << int('-') << false;
        QTest::newRow("blank") << QStringLiteral("1") << int(' ') << false;
        QTest::newRow("Cyrillic") << QString() << int(u'б') << false;
        QTest::newRow("other digit") << QString() << int(u'\u0663') << false; // ARABIC-INDIC THREE
        QTest::newRow("Enter") << QStringLiteral("1") << 13 << false;
        QTest::newRow("backspace") << QStringLiteral("1,5") << 8 << true;
        QTest::newRow("127") << QStringLiteral("1,5") << 127 << true;
    }
    void keyFilter()
    {
        QFETCH(QString, text);
        QFETCH(int, key);
        QFETCH(bool, passes);
        load::TForm6 d(dialogs());
        d.RzEdit2.setText(text);
        QChar k {char16_t(key)};
        d.RzEdit2KeyPress(&k);
        QCOMPARE(!k.isNull(), passes);
        if (passes)
            QCOMPARE(int(k.unicode()), key);
    }

    // What typing a sequence leaves in the field (starting empty).
    void typing_data()
    {
        QTest::addColumn<QString>("keys");
        QTest::addColumn<QString>("text");
        QTest::newRow("1,5") << QStringLiteral("1,5") << QStringLiteral("1,5");
        QTest::newRow("second comma refused") << QStringLiteral("1,5,0") << QStringLiteral("1,50");
        QTest::newRow("point refused") << QStringLiteral("1.5") << QStringLiteral("15");
        QTest::newRow("comma again after backspace") << QStringLiteral("1,\b,5") << QStringLiteral("1,5");
        QTest::newRow("letters dropped") << QStringLiteral("a3б6") << QStringLiteral("36");
    }
    void typing()
    {
        QFETCH(QString, keys);
        QFETCH(QString, text);
        load::TForm6 d(dialogs());
        d.RzEdit2.setText(QString());
        d.RzEdit2.type(keys);
        QCOMPARE(d.RzEdit2.text(), text);
    }

    // "Изменить" checks the whole text first: a pasted text that is not a
    // number is refused with a message, before the question, and nothing
    // is sent.
    void newHoursAreCheckedBeforeSending_data()
    {
        QTest::addColumn<QString>("text");
        QTest::addColumn<bool>("accepted");
        QTest::newRow("1,5") << QStringLiteral("1,5") << true;
        QTest::newRow("36") << QStringLiteral("36") << true;
        QTest::newRow("0") << QStringLiteral("0") << true;
        QTest::newRow("trailing comma") << QStringLiteral("1,") << true;
        QTest::newRow("leading comma") << QStringLiteral(",5") << true;
        QTest::newRow("empty") << QString() << false;
        QTest::newRow("comma only") << QStringLiteral(",") << false;
        QTest::newRow("point") << QStringLiteral("1.5") << false;
        QTest::newRow("two commas") << QStringLiteral("1,5,0") << false;
        QTest::newRow("statement") << QStringLiteral("1; DELETE FROM MIVO") << false;
        QTest::newRow("comment") << QStringLiteral("1--") << false;
        QTest::newRow("leading blank") << QStringLiteral(" 36") << false;
        QTest::newRow("line break") << QStringLiteral("36\n") << false;
        QTest::newRow("negative") << QStringLiteral("-1") << false;
        QTest::newRow("exponent") << QStringLiteral("1e3") << false;
        QTest::newRow("other digits") << QStringLiteral("\u0663\u0666") << false;
    }
    void newHoursAreCheckedBeforeSending()
    {
        QFETCH(QString, text);
        QFETCH(bool, accepted);
        QCOMPARE(load::TForm6::isHoursText(text), accepted);

        Window w;
        w.toRow(10, 3);
        w.p.dialogs.answers = {ui::MsgButton::No};
        w.run<load::TForm6>([&](load::TForm6& d) {
            d.RzEdit2.setText(text); // as a paste leaves it
            test::StatementRecorder rec(w.dm().ADOCon);
            d.RzBitBtn6.click();
            QVERIFY(rec.statements.isEmpty());
            QCOMPARE(d.RzEdit1.text(), QStringLiteral("36"));
        });
        QCOMPARE(w.p.dialogs.messages.size(), 1);
        const ui::MessageRecord box = w.p.dialogs.messages.first();
        if (accepted) {
            QCOMPARE(box.text, QStringLiteral("Вы действительно хотите изменить лекционные часы?"));
            QCOMPARE(box.caption, QStringLiteral("Уведомление"));
            QCOMPARE(box.buttons, ui::MsgButton::Yes | ui::MsgButton::No);
            QCOMPARE(box.icon, ui::Icon::Question);
        } else {
            QCOMPARE(box.text, load::TForm6::notANumberMessage());
            QCOMPARE(box.caption, QStringLiteral("Информационное сообщение"));
            QCOMPARE(box.buttons, ui::MsgButtons(ui::MsgButton::Ok));
        }
    }

    // New hours beyond what one row can carry are refused before the
    // question: nothing is sent and the typed text stays for correction.
    void newHoursBeyondTheLimit_data()
    {
        QTest::addColumn<QString>("text");
        QTest::addColumn<bool>("accepted");
        QTest::newRow("the limit") << QStringLiteral("10000") << true;
        QTest::newRow("just under") << QStringLiteral("9999,75") << true;
        QTest::newRow("just over") << QStringLiteral("10000,5") << false;
        QTest::newRow("a zero too many") << QStringLiteral("360000") << false;
        QTest::newRow("too long for a number") << QString(400, QLatin1Char('9')) << false;
    }
    void newHoursBeyondTheLimit()
    {
        QFETCH(QString, text);
        QFETCH(bool, accepted);
        Window w;
        w.toRow(10, 3);
        w.p.dialogs.answers = {ui::MsgButton::No};
        w.run<load::TForm6>([&](load::TForm6& d) {
            d.RzEdit2.setText(text);
            test::StatementRecorder rec(w.dm().ADOCon);
            d.RzBitBtn6.click();
            QVERIFY(rec.statements.isEmpty());
            QCOMPARE(d.RzEdit2.text(), text);
            QCOMPARE(d.RzEdit1.text(), QStringLiteral("36"));
        });
        QCOMPARE(w.p.dialogs.messages.size(), 1);
        const ui::MessageRecord box = w.p.dialogs.messages.first();
        if (accepted) {
            QCOMPARE(box.text, QStringLiteral("Вы действительно хотите изменить лекционные часы?"));
        } else {
            QCOMPARE(box.text, load::TForm6::tooManyHoursMessage());
            QVERIFY(box.text.contains(QStringLiteral("больше 10 000")));
            QCOMPARE(box.caption, QStringLiteral("Информационное сообщение"));
        }
    }

    // New hours written with more digits than a number keeps (or than the
    // server reads in a literal) are refused for that, not as too many
    // hours: nothing is sent, the text stays.
    void newHoursWithTooManyDigits_data()
    {
        QTest::addColumn<QString>("text");
        QTest::addColumn<int>("digits"); // 0: taken
        QTest::newRow("fifteen digits") << QStringLiteral("9999,99999999999") << 0;
        QTest::newRow("a tiny fraction") << QStringLiteral("0,") + QString(400, QLatin1Char('0')) + QStringLiteral("1")
                                         << 402;
        QTest::newRow("sixteen digits") << QStringLiteral("1,000000000000001") << 16;
        QTest::newRow("leading zeros") << QString(20, QLatin1Char('0')) + QStringLiteral("36") << 22;
    }
    void newHoursWithTooManyDigits()
    {
        QFETCH(QString, text);
        QFETCH(int, digits);
        Window w;
        w.toRow(10, 3);
        w.p.dialogs.answers = {ui::MsgButton::No};
        w.run<load::TForm6>([&](load::TForm6& d) {
            d.RzEdit2.setText(text);
            test::StatementRecorder rec(w.dm().ADOCon);
            d.RzBitBtn6.click();
            QVERIFY(rec.statements.isEmpty());
            QCOMPARE(d.RzEdit2.text(), text);
        });
        QCOMPARE(w.p.dialogs.messages.size(), 1);
        const ui::MessageRecord box = w.p.dialogs.messages.first();
        if (digits == 0) {
            QCOMPARE(box.text, QStringLiteral("Вы действительно хотите изменить лекционные часы?"));
            return;
        }
        QCOMPARE(box.text, ui::tooManyDigitsMessage(QStringLiteral("Новые лекционные часы"), digits));
        QVERIFY2(box.text.contains(QString::number(digits)) && box.text.contains(QStringLiteral("не больше 15 цифр"))
                     && !box.text.contains(QStringLiteral("10 000")),
                 qPrintable(box.text));
    }

    // The checked groups get the new hours, in list order; the field's text
    // moves to the current hours, the distribution window reads its rows
    // again, and the check list stays as the user left it.
    void changeGivesTheCheckedGroupsNewHours_data()
    {
        QTest::addColumn<QString>("checks");
        QTest::addColumn<QStringList>("sent");
        QTest::newRow("both") << QStringLiteral("11") << QStringList {"10", "11"};
        QTest::newRow("first unchecked") << QStringLiteral("01") << QStringList {"11"};
        QTest::newRow("second unchecked") << QStringLiteral("10") << QStringList {"10"};
        QTest::newRow("none") << QStringLiteral("00") << QStringList {};
    }
    void changeGivesTheCheckedGroupsNewHours()
    {
        QFETCH(QString, checks);
        QFETCH(QStringList, sent);
        Window w;
        w.toRow(10, 3);
        w.run<load::TForm6>([&](load::TForm6& d) {
            setChecks(d.CheckListBox1, checks);
            d.RzEdit2.setText(QString());
            d.RzEdit2.type(QStringLiteral("1,5"));
            test::StatementRecorder rec(w.dm().ADOCon);
            d.RzBitBtn6.click();
            QStringList expected;
            for (const QString& g : sent)
                expected << updateStatement(g, QStringLiteral("1.5"));
            expected << QStringLiteral("Select * From mivo Where id_educ_sh=32 AND id_group =10");
            QCOMPARE(rec.statements, expected);
            QCOMPARE(d.RzEdit1.text(), QStringLiteral("1,5"));
            QCOMPARE(d.CheckListBox1.texts(), (QStringList {QStringLiteral("Л-401"), QStringLiteral("Л-402")}));
            for (int i = 0; i < 2; ++i)
                QCOMPARE(d.CheckListBox1.checked(i), checks.at(i) == QLatin1Char('1'));
        });
        for (const QString& g : {QStringLiteral("10"), QStringLiteral("11")}) {
            const QString where = QStringLiteral("id_educ_sh = 32 AND id_teacher = 3 AND id_group = ") + g;
            QCOMPARE(w.probe(QStringLiteral("SELECT n_lk FROM MIVO WHERE ") + where).toDouble(),
                     sent.contains(g) ? 1.5 : 36.0);
        }
        // The grid shows group 10 as the database has it now.
        QVERIFY(w.rows().locate(QStringLiteral("id_teacher"), 3));
        QCOMPARE(w.rows().asFloat(QStringLiteral("n_lk")), sent.contains(QStringLiteral("10")) ? 1.5 : 36.0);
    }

    void changeAnsweredNoChangesNothing()
    {
        Window w;
        w.toRow(10, 3);
        w.p.dialogs.answers = {ui::MsgButton::No};
        w.run<load::TForm6>([&](load::TForm6& d) {
            d.RzEdit2.setText(QStringLiteral("40"));
            test::StatementRecorder rec(w.dm().ADOCon);
            d.RzBitBtn6.click();
            QVERIFY(rec.statements.isEmpty());
            QCOMPARE(d.RzEdit1.text(), QStringLiteral("36"));
            QCOMPARE(d.CheckListBox1.checkedIndexes(), (std::vector<int> {0, 1}));
        });
        QCOMPARE(w.count(QStringLiteral("id_educ_sh = 32 AND n_lk = 40")), 0);
    }

    void changeStampsTheQuotedUserName()
    {
        Window w;
        w.toRow(10, 3);
        app::Form4->QOR_User = QStringLiteral("d'Artagnan");
        w.run<load::TForm6>([&](load::TForm6& d) {
            setChecks(d.CheckListBox1, QStringLiteral("01"));
            d.RzEdit2.setText(QStringLiteral("40"));
            test::StatementRecorder rec(w.dm().ADOCon);
            d.RzBitBtn6.click();
            QCOMPARE(rec.statements.value(0),
                     updateStatement(QStringLiteral("11"), QStringLiteral("40"), QStringLiteral("N'd''Artagnan'")));
        });
        QCOMPARE(w.probe(QStringLiteral("SELECT QOR_user FROM MIVO WHERE id_educ_sh = 32 AND id_teacher = 3 AND "
                                        "id_group = 11"))
                     .toString(),
                 QStringLiteral("d'Artagnan"));
    }

    // A refused update ends the command: the field is not copied and the
    // window is not refreshed.
    void refusedUpdateStopsTheChange()
    {
        Window w;
        w.toRow(10, 3);
        refuseGroup(w, 11);
        w.run<load::TForm6>([&](load::TForm6& d) {
            d.RzEdit2.setText(QStringLiteral("40"));
            test::StatementRecorder rec(w.dm().ADOCon);
            QVERIFY(!ui::runStep(w.p.dialogs, [&] { d.RzBitBtn6.click(); }));
            QCOMPARE(rec.statements,
                     (QStringList {updateStatement(QStringLiteral("10"), QStringLiteral("40")),
                                   updateStatement(QStringLiteral("11"), QStringLiteral("40"))}));
            QCOMPARE(d.RzEdit1.text(), QStringLiteral("36"));
        });
        QCOMPARE(w.probe(QStringLiteral("SELECT n_lk FROM MIVO WHERE id_educ_sh = 32 AND id_teacher = 3 AND "
                                        "id_group = 10"))
                     .toDouble(),
                 40.0);
        QCOMPARE(w.p.dialogs.messages.last().caption, QStringLiteral("MIVO"));
    }

    // --- on screen ------------------------------------------------------------------

    void addGroupsOnScreen()
    {
        OnScreen s(10, 3);
        QStringList boxes;
        bool shown = false;
        whenModal(&s.waits, QStringLiteral("Form5"), [&](QWidget* dialog) {
            shown = true;
            [&] {
                QCOMPARE(dialog->windowTitle(), QStringLiteral("Добавить группы"));
                QVERIFY(dialog->windowFlags() & Qt::WindowCloseButtonHint);
                QVERIFY(!(dialog->windowFlags() & (Qt::WindowMinimizeButtonHint | Qt::WindowMaximizeButtonHint)));
                QCOMPARE(dialog->palette().color(QPalette::Window), QColor(Qt::white));
                QCOMPARE(app::Form5 != nullptr, true);
                QCOMPARE(child<QLabel>(dialog, "RzLabel7")->text(), QStringLiteral("Наумов Евгений Игоревич"));
                QCOMPARE(child<QLabel>(dialog, "RzLabel1")->text(), QStringLiteral("36"));
                QVERIFY(child<QCheckBox>(dialog, "CheckBox1")->isChecked());
                auto* candidates = child<QListWidget>(dialog, "CheckListBox1");
                auto* own = child<QListWidget>(dialog, "ListBox1");
                QCOMPARE(itemTexts(candidates), QStringList {QStringLiteral("Л-403")});
                QCOMPARE(candidates->item(0)->checkState(), Qt::Checked);
                // "Выбрать все группы" clicked clears the groups on screen,
                // clicked again checks them.
                auto* all = child<QCheckBox>(dialog, "CheckBox1");
                QTest::mouseClick(all, Qt::LeftButton, {}, QPoint(8, all->height() / 2));
                QVERIFY(!all->isChecked());
                QCOMPARE(candidates->item(0)->checkState(), Qt::Unchecked);
                QTest::mouseClick(all, Qt::LeftButton, {}, QPoint(8, all->height() / 2));
                QCOMPARE(candidates->item(0)->checkState(), Qt::Checked);
                QCOMPARE(itemTexts(own), (QStringList {QStringLiteral("Л-401"), QStringLiteral("Л-402")}));
                QCOMPARE(accessibleName(own), QStringLiteral("Группы"));
                QVERIFY(!accessibleName(candidates).isEmpty());

                answerBox(&s.waits, QMessageBox::Yes, &boxes);
                QTest::mouseClick(child<QPushButton>(dialog, "RzBitBtn1"), Qt::LeftButton);
                QCOMPARE(boxes, QStringList {QStringLiteral("Уведомление|Вы действительно хотите добавить группы?")});
                QCOMPARE(itemTexts(own),
                         (QStringList {QStringLiteral("Л-401"), QStringLiteral("Л-402"), QStringLiteral("Л-403")}));
                QCOMPARE(candidates->count(), 0);
            }();
            dialog->close();
        });
        s.menuCommand("N2");
        QVERIFY(shown);
        QVERIFY(app::Form5 == nullptr);
        QCOMPARE(test::probe(s.folder.databaseFile(),
                             QStringLiteral("SELECT COUNT(*) FROM MIVO WHERE id_educ_sh = 32 "
                                            "AND id_teacher = 3 AND id_group = 12"))
                     .toInt(),
                 1);
    }

    void changeLecturesOnScreen()
    {
        OnScreen s(10, 3);
        QStringList boxes;
        bool shown = false;
        whenModal(&s.waits, QStringLiteral("Form6"), [&](QWidget* dialog) {
            shown = true;
            [&] {
                QCOMPARE(dialog->windowTitle(), QStringLiteral("Изменить лекционные часы"));
                auto* current = child<QLineEdit>(dialog, "RzEdit1");
                auto* hours = child<QLineEdit>(dialog, "RzEdit2");
                QCOMPARE(current->text(), QStringLiteral("36"));
                QVERIFY(current->isReadOnly());
                QCOMPARE(accessibleName(current), QStringLiteral("Текущие лекционные часы:"));
                QCOMPARE(accessibleName(hours), QStringLiteral("Новые лекционные часы:"));
                QCOMPARE(itemTexts(child<QListWidget>(dialog, "CheckListBox1")),
                         (QStringList {QStringLiteral("Л-401"), QStringLiteral("Л-402")}));

                // Pasted text keeps to the key filter's rule as it arrives:
                // Ctrl+V or the context menu's paste of anything but digits
                // and one comma is refused and the field keeps its text.
                QGuiApplication::clipboard()->setText(QStringLiteral("1; DELETE FROM MIVO"));
                hours->selectAll();
                QTest::keyClick(hours, Qt::Key_V, Qt::ControlModifier);
                QCOMPARE(hours->text(), QStringLiteral("0"));
                QCOMPARE(app::Form6->RzEdit2.text(), QStringLiteral("0"));
                for (const QString& pasted : {QStringLiteral("1.5"), QStringLiteral("1,5,0"), QStringLiteral(" 36")}) {
                    hours->selectAll();
                    hours->insert(pasted);
                    QCOMPARE(hours->text(), QStringLiteral("0"));
                }
                QGuiApplication::clipboard()->setText(QStringLiteral("2,5"));
                hours->selectAll();
                QTest::keyClick(hours, Qt::Key_V, Qt::ControlModifier);
                QCOMPARE(hours->text(), QStringLiteral("2,5"));

                // Typed: the point and the second comma are dropped; Enter
                // presses the default button.
                hours->selectAll();
                QTest::keyClicks(hours, QStringLiteral("1.,5,"));
                QCOMPARE(hours->text(), QStringLiteral("1,5"));
                answerBox(&s.waits, QMessageBox::Yes, &boxes);
                QTest::keyClick(hours, Qt::Key_Return);
                QCOMPARE(boxes,
                         QStringList {QStringLiteral("Уведомление|Вы действительно хотите изменить лекционные часы?")});
                QCOMPARE(current->text(), QStringLiteral("1,5"));
            }();
            dialog->close();
        });
        s.menuCommand("N1");
        QVERIFY(shown);
        QVERIFY(app::Form6 == nullptr);
        QCOMPARE(test::probe(s.folder.databaseFile(),
                             QStringLiteral("SELECT COUNT(*) FROM MIVO WHERE id_educ_sh = 32 "
                                            "AND id_teacher = 3 AND n_lk = 1.5"))
                     .toInt(),
                 2);
        QCOMPARE(s.program->dm().ADOQ_MIVO.recordCount(), 2);
        // The grid was read again: its lecture sum is the new one plus the
        // other teacher's 0.
        QCOMPARE(s.grid->grid().footerDisplay(1), QStringLiteral("1,5"));
    }

private:
    test::ScriptedDialogs& dialogs()
    {
        static test::ScriptedDialogs d;
        return d;
    }
};

QTEST_MAIN(StreamGroupDialogsTest)
#include "test_stream_group_dialogs.moc"
