// The load-distribution window's logic on the demo database: the cascade
// with its statements, the information panels, the stamping and the row
// commands.

#include "common/globals.h"
#include "db/data_module.h"
#include "db/db_error.h"
#include "load/distribution_window.h"
#include "load/load_row.h"
#include "main/main_window.h"
#include "support/demo_fixture.h"
#include "support/distribution_fixture.h"
#include "support/statement_recorder.h"

#include "demo/demo_facts.h"

#include <QtTest>

using namespace mivo;
using namespace mivo::db::demo::facts;

namespace {

// Department 1 of the demo (user "demo"), current year 4:
//  half-year 1 has one semester (7) with three faculties;
//  half-year 2 has semesters 6, 8 and 10;
//  semester 6 has one faculty (5) with one discipline (36) with one group (59);
//  (named in demo/demo_facts.h: kSemester6, kFacultyOfSemester6,
//  kPropaedeutics, kGroupM301 ...)
//  semester 10 has one faculty (1) with disciplines 40 and 41;
//  disciplines 32 (exam, no marks) and 33 (credit, marks) in semester 7, faculty 1.
struct Window : test::DistributionFixture {
    using DistributionFixture::DistributionFixture;
    // Half-year 2, semester 6 (its single faculty chooses itself), then
    // discipline 36, whose single group chooses itself and opens the grid.
    void toGroup59()
    {
        f->DBLookupComboboxEh3.pick(kSpringHalfYear);
        f->DBLookupComboboxEh4.pick(kSemester6);
        f->DBLookupComboboxEh6.pick(kPropaedeutics);
    }
    void toDiscipline(int halfYear, int semester, int faculty, int discipline, int group)
    {
        f->DBLookupComboboxEh3.pick(halfYear);
        f->DBLookupComboboxEh4.pick(semester);
        f->DBLookupComboboxEh5.pick(faculty);
        f->DBLookupComboboxEh6.pick(discipline);
        f->DBLookupComboboxEh7.pick(group);
    }
    // Load row ids of discipline 36, group 59: the lecturer's row (n_lk 36)
    // and the practical teacher's row (n_pr 72).
    qint64 lectureRow() { return rowOf(QStringLiteral("n_lk")); }
    qint64 practiceRow() { return rowOf(QStringLiteral("n_pr")); }
    qint64 rowOf(const QString& hours)
    {
        return probe(QStringLiteral("SELECT id_mivo FROM MIVO WHERE id_educ_sh = %1 AND id_group = %2 AND %3 > 0")
                         .arg(kPropaedeutics)
                         .arg(kGroupM301)
                         .arg(hours))
            .toLongLong();
    }
};

} // namespace

class DistributionWindowTest : public QObject {
    Q_OBJECT

private slots:
    void shownWithOneDepartment()
    {
        test::ProgramFixture p;
        QVERIFY(p.signIn(QStringLiteral("demo"), QStringLiteral("demo2026")));
        p.form4->FormShow();
        load::TForm1 f(p.dialogs);
        test::StatementRecorder rec(p.dm->ADOQ_MIVO.connection() ? *p.dm->ADOQ_MIVO.connection() : p.dm->ADOCon);
        f.FormShow();
        QCOMPARE(f.DBLookupComboboxEh1.text(), QStringLiteral("Кафедра внутренних болезней"));
        QCOMPARE(f.DBLookupComboboxEh2.key(), 4);
        QVERIFY(f.DBLookupComboboxEh3.isEmpty());
        QCOMPARE(rec.statements,
                 QStringList {QStringLiteral("SELECT id_teacher, t_fio FROM dbo.GetTFIO_with_pps(4, 1)")});
        QVERIFY(p.dm->ADOQ_t_fio.recordCount() > 0);
        QVERIFY(!f.DBGridEh1.columns[size_t(f.DBGridEh1.columnOfField(QStringLiteral("id_ebe_var")))].visible);
        // No figure before there is one: the value labels are empty, their
        // headings stay.
        for (ui::Label* l : {&f.RzLabel14, &f.RzLabel16, &f.RzLabel17, &f.RzLabel18, &f.RzLabel24, &f.RzLabel25,
                             &f.RzLabel26, &f.RzLabel30, &f.RzLabel31, &f.RzLabel32})
            QVERIFY2(l->caption().isEmpty(), qPrintable(l->name() + QLatin1Char(' ') + l->caption()));
        QCOMPARE(f.RzLabel9.caption(), QStringLiteral("Лекц."));
        QCOMPARE(f.RzLabel27.caption(), QStringLiteral("Бюджетников"));
        QVERIFY(!f.noDepartmentNotice.visible());
    }

    // A user with no department is told why the window's lists are empty;
    // a user with departments sees no such line.
    void noDepartmentIsTold_data()
    {
        QTest::addColumn<QString>("login");
        QTest::addColumn<bool>("told");
        QTest::newRow("no department") << QStringLiteral("guest") << true;
        QTest::newRow("one department") << QStringLiteral("demo") << false;
        QTest::newRow("two departments") << QStringLiteral("demo2") << false;
    }
    void noDepartmentIsTold()
    {
        QFETCH(QString, login);
        QFETCH(bool, told);
        Window w(login);
        QCOMPARE(w.f->noDepartmentNotice.visible(), told);
        QCOMPARE(w.f->noDepartmentNotice.caption(), told ? load::noDepartmentText() : QString());
        QCOMPARE(w.dm().ADOQ_Kafedra.isEmpty(), told);
        QVERIFY(w.p.dialogs.messages.isEmpty());
    }

    void shownWithTwoDepartmentsChoosesOnlyTheYear()
    {
        Window w(QStringLiteral("demo2"));
        QVERIFY(w.f->DBLookupComboboxEh1.isEmpty());
        QCOMPARE(w.f->DBLookupComboboxEh2.key(), 4);
        QVERIFY(!w.dm().ADOQ_t_fio.isOpen());
    }

    // A half-year with one semester chooses it and loads its faculties; the
    // half-year step then empties faculty, discipline and group.
    void halfYearWithOneSemester()
    {
        Window w;
        test::StatementRecorder rec(w.dm().ADOCon);
        w.f->DBLookupComboboxEh3.pick(1);
        QCOMPARE(
            rec.statements,
            (QStringList {
                QStringLiteral(
                    "SELECT dbo.semester.id_semester, dbo.semester.p43 FROM dbo.educ_sh INNER JOIN dbo.semester ON "
                    "dbo.educ_sh.id_semester = dbo.semester.id_semester WHERE dbo.educ_sh.id_a_year =4 AND "
                    "dbo.educ_sh.id_kafedra =1 AND dbo.semester.id_w_s =1 AND dbo.educ_sh.isSelect = 0 GROUP BY "
                    "dbo.semester.id_semester, dbo.semester.p43, dbo.semester.id_w_s"),
                QStringLiteral(
                    "SELECT dbo.com_sfe.id_faculty, dbo.faculty.[p23-2] AS Faculty FROM dbo.educ_sh INNER JOIN "
                    "dbo.com_sfe ON dbo.educ_sh.id_speciality = dbo.com_sfe.id_speciality INNER JOIN dbo.faculty ON "
                    "dbo.com_sfe.id_faculty = dbo.faculty.id_faculty WHERE dbo.educ_sh.id_a_year =4 AND "
                    "dbo.educ_sh.id_kafedra =1 AND dbo.educ_sh.id_semester =7 AND dbo.educ_sh.isSelect = 0  GROUP BY "
                    "dbo.com_sfe.id_faculty, dbo.faculty.[p23-2] ORDER BY Faculty"),
                QStringLiteral("SELECT id_rate FROM dbo.semester WHERE id_semester =7"),
            }));
        QCOMPARE(w.f->DBLookupComboboxEh4.key(), 7);
        QCOMPARE(w.f->DBLookupComboboxEh4.focusRequests(), 1);
        QCOMPARE(w.f->id_rate, QStringLiteral("4"));
        QCOMPARE(w.dm().ADOQ_faculty.recordCount(), 3);
        QCOMPARE(w.f->DBLookupComboboxEh5.dropDownRequests(), 1);
        QVERIFY(w.f->DBLookupComboboxEh5.isEmpty());
        QVERIFY(!w.dm().ADOQ_discipline.isOpen());
        QVERIFY(!w.dm().ADOQ_group.isOpen());
    }

    // A semester with one faculty chooses it and loads its disciplines; the
    // semester step then empties discipline and group, keeping the list.
    void semesterWithOneFaculty()
    {
        Window w;
        w.f->DBLookupComboboxEh3.pick(2);
        QCOMPARE(w.f->DBLookupComboboxEh4.dropDownRequests(), 1);
        w.f->DBLookupComboboxEh4.pick(6);
        QCOMPARE(w.f->DBLookupComboboxEh5.key(), 5);
        QVERIFY(w.f->DBLookupComboboxEh6.isEmpty());
        QVERIFY(w.f->DBLookupComboboxEh7.isEmpty());
        QCOMPARE(w.dm().ADOQ_discipline.recordCount(), 1);
        QVERIFY(!w.dm().ADOQ_group.isOpen());
        QVERIFY(!w.rows().isOpen());
    }

    // A faculty with one discipline that has one group: both are chosen one
    // after the other and the grid opens, with every panel filled.
    void singleChoicesOpenTheGrid()
    {
        Window w;
        w.f->DBLookupComboboxEh3.pick(2);
        w.f->DBLookupComboboxEh4.pick(6);
        w.f->DBLookupComboboxEh5.clear();
        test::StatementRecorder rec(w.dm().ADOCon);
        w.f->DBLookupComboboxEh5.pick(5);
        QCOMPARE(w.f->DBLookupComboboxEh6.key(), kPropaedeutics);
        QCOMPARE(w.f->DBLookupComboboxEh7.key(), kGroupM301);
        QVERIFY(w.rows().isOpen());
        QCOMPARE(w.rows().recordCount(), 2);
        QCOMPARE(rec.statements.size(), 7);
        QCOMPARE(rec.statements[0],
                 QStringLiteral("EXEC [dbo].[SP_discipline_educ_sh_select]   @id_a_year =4, "
                                "@id_kafedra =1, @id_semester =6, @id_faculty =5"));
        QCOMPARE(rec.statements[2], QStringLiteral("SELECT id_ebe_var FROM dbo.V_id_ebe_var WHERE id_educ_sh =36"));
        QCOMPARE(rec.statements[4],
                 QStringLiteral(
                     "SELECT ISNULL(SUM(kol_vsego),0) AS kol_vsego, ISNULL(SUM(kol_b),0) AS kol_b, "
                     "ISNULL(SUM(kol_k),0) AS kol_k FROM (SELECT COUNT(id_student) AS kol_vsego, CASE WHEN id_bk = 1 "
                     "THEN COUNT(id_student) ELSE 0 END AS kol_b, CASE WHEN id_bk = 2 THEN COUNT(id_student) ELSE 0 "
                     "END AS kol_k FROM dbo.movement_t WHERE id_leave = 1  AND id_group =59 AND id_rate "
                     "=3GROUP BY id_bk) AS TT"));
        QCOMPARE(rec.statements.last(), QStringLiteral("Select * From mivo Where id_educ_sh=36 AND id_group =59"));
        QVERIFY(rec.failed.isEmpty());

        QCOMPARE(w.f->RzLabel7.caption(), QStringLiteral("Форма контроля: Экзамен"));
        QCOMPARE(w.f->RzLabel14.caption(), QStringLiteral("36"));
        QCOMPARE(w.f->RzLabel16.caption(), QStringLiteral("72"));
        QCOMPARE(w.f->RzLabel17.caption(), QStringLiteral("36"));
        QCOMPARE(w.f->RzLabel18.caption(), QStringLiteral("144"));
        QVERIFY(w.f->RzLabel19.caption().startsWith(QStringLiteral("Модуль: ")));
        QCOMPARE(w.f->id_ebe_var, 1);
        QCOMPARE(w.f->RzLabel24.caption(), QStringLiteral("12"));
        QCOMPARE(w.f->RzLabel25.caption(), QStringLiteral("1"));
        QCOMPARE(w.f->RzLabel26.caption(), QStringLiteral("13"));
        QCOMPARE(w.f->RzLabel30.caption(), QStringLiteral("11"));
        QCOMPARE(w.f->RzLabel31.caption(), QStringLiteral("0"));
        QCOMPARE(w.f->RzLabel32.caption(), QStringLiteral("11"));
        // Footers: the text under the names, sums under the hours.
        QCOMPARE(w.f->DBGridEh1.footerDisplay(0), QStringLiteral("Всего:  "));
        QCOMPARE(w.f->DBGridEh1.footerDisplay(1), QStringLiteral("36"));
    }

    // The one entry point others use to show a row (the overview's double
    // click): it runs the cascade from the department down and says whether
    // the discipline and the group landed.
    void chooseRowRunsTheCascade_data()
    {
        QTest::addColumn<int>("halfYear");
        QTest::addColumn<int>("semester");
        QTest::addColumn<int>("faculty");
        QTest::addColumn<int>("discipline");
        QTest::addColumn<int>("group");
        QTest::addColumn<bool>("landed");
        QTest::addColumn<int>("rows"); // load rows shown when it landed
        QTest::newRow("single choices") << kSpringHalfYear << kSemester6 << kFacultyOfSemester6 << kPropaedeutics
                                        << kGroupM301 << true << 2;
        QTest::newRow("several faculties and groups")
            << kAutumnHalfYear << kSemester7 << kFaculty1 << kExamWithoutMarks << 11 << true << 2;
        QTest::newRow("group not offered for the discipline")
            << kSpringHalfYear << kSemester6 << kFacultyOfSemester6 << kPropaedeutics << 11 << false << -1;
        QTest::newRow("discipline of another semester")
            << kSpringHalfYear << kSemester6 << kFacultyOfSemester6 << kExamWithoutMarks << 11 << false << -1;
    }
    void chooseRowRunsTheCascade()
    {
        QFETCH(int, halfYear);
        QFETCH(int, semester);
        QFETCH(int, faculty);
        QFETCH(int, discipline);
        QFETCH(int, group);
        QFETCH(bool, landed);
        QFETCH(int, rows);

        Window w;
        // Something else is chosen already: the row replaces it.
        w.toDiscipline(kAutumnHalfYear, kSemester7, kFaculty1, kCreditWithMarks, 11);
        load::RowChoice row;
        row.department = w.f->DBLookupComboboxEh1.value();
        row.year = w.p.form4->V_GetCurrentAcademicIdYear;
        row.halfYear = halfYear;
        row.semester = semester;
        row.faculty = faculty;
        row.discipline = discipline;
        row.group = group;
        QCOMPARE(w.f->chooseRow(row), landed);
        QCOMPARE(w.f->DBLookupComboboxEh3.key(), halfYear);
        QCOMPARE(w.f->DBLookupComboboxEh4.key(), semester);
        if (landed) {
            QCOMPARE(w.f->DBLookupComboboxEh6.key(), discipline);
            QCOMPARE(w.f->DBLookupComboboxEh7.key(), group);
            QVERIFY(w.rows().isOpen());
            QCOMPARE(w.rows().recordCount(), rows);
            QCOMPARE(w.probe(QStringLiteral("SELECT COUNT(*) FROM MIVO WHERE id_educ_sh = %1 AND id_group = %2")
                                 .arg(discipline)
                                 .arg(group))
                         .toInt(),
                     rows);
        } else {
            // The entry the window does not offer shows as nothing chosen.
            QVERIFY(w.f->DBLookupComboboxEh6.text().isEmpty() || w.f->DBLookupComboboxEh7.text().isEmpty());
        }
    }

    // Another discipline while a group is chosen: closing the group list
    // runs the group step with the kept group, for the new discipline.
    void otherDisciplineWithKeptGroup()
    {
        Window w;
        w.toDiscipline(1, 7, 1, 32, 11);
        QCOMPARE(w.rows().recordCount(), 2);
        test::StatementRecorder rec(w.dm().ADOCon);
        w.f->DBLookupComboboxEh6.pick(33);
        const QStringList grids = rec.statements.filter(QStringLiteral("Select * From mivo"));
        QCOMPARE(grids,
                 (QStringList {QStringLiteral("Select * From mivo Where id_educ_sh=33 AND id_group =11"),
                               QStringLiteral("Select * From mivo Where id_educ_sh=33 AND id_group =11")}));
        QCOMPARE(w.f->DBLookupComboboxEh7.text(), QStringLiteral("Л-402"));
        QCOMPARE(w.f->DBLookupComboboxEh7.dropDownRequests(), 2);
        QCOMPARE(w.f->RzLabel7.caption(), QStringLiteral("Форма контроля: Зачет"));
    }

    // Another faculty while a discipline is chosen: the discipline step runs
    // with its list closed (no form of control), then the new list is offered.
    void otherFacultyWithKeptDiscipline()
    {
        Window w;
        w.toDiscipline(1, 7, 1, 32, 10);
        QStringList captions;
        {
            const Subscription recording = w.f->RzLabel7.onChanged([&] { captions << w.f->RzLabel7.caption(); });
            w.f->DBLookupComboboxEh5.pick(2);
        }
        QCOMPARE(captions.first(), QStringLiteral("Форма контроля: "));
        QCOMPARE(w.dm().ADOQ_discipline.recordCount(), 1);
        // The single discipline of faculty 2 (34, intermediate control) is chosen.
        QCOMPARE(w.f->DBLookupComboboxEh6.key(), 34);
        QVERIFY(w.f->RzLabel7.caption().startsWith(QStringLiteral("Форма контроля: Промежуточный ")));
    }

    // A semester without id_rate: the current-students statement is refused
    // and the group step stops before the planned students and the grid.
    void semesterWithoutRate()
    {
        Window w;
        w.toGroup59();
        w.rows().close();
        w.f->id_rate.clear();
        test::StatementRecorder rec(w.dm().ADOCon);
        QVERIFY(!ui::runStep(w.p.dialogs, [&] { w.f->DBLookupComboboxEh7Change(); }));
        QCOMPARE(rec.statements.size(), 1);
        QVERIFY(rec.statements.last().endsWith(QStringLiteral("AND id_group =59 AND id_rate =GROUP BY id_bk) AS TT")));
        QCOMPARE(rec.failed.size(), 1);
        QCOMPARE(w.p.dialogs.messages.last().caption, QStringLiteral("MIVO"));
        QVERIFY(!w.rows().isOpen());
        QCOMPARE(w.f->RzLabel32.caption(), QStringLiteral("11"));
    }

    void saveStampsWritesAndRereads()
    {
        Window w;
        w.toGroup59();
        // Nothing changed: nothing happens.
        w.f->RzBitBtn3.click();
        QVERIFY(w.p.dialogs.messages.isEmpty());

        w.rows().append();
        w.rows().setValue(QStringLiteral("tfio"), w.dm().ADOQ_t_fio.value(0, 1));
        w.rows().setValue(QStringLiteral("n_lb"), 1.5);
        w.rows().setValue(QStringLiteral("gr_kons"), 2.0);
        w.f->RzBitBtn7.click();
        QCOMPARE(w.p.dialogs.messageTexts(), QStringList {QStringLiteral("Сохранено")});
        QCOMPARE(w.p.dialogs.messages.first().caption, QString());
        QCOMPARE(w.rows().recordCount(), 3);
        const qint64 id = w.probe(QStringLiteral("SELECT MAX(id_mivo) FROM MIVO")).toLongLong();
        QVERIFY(w.rows().locate(QStringLiteral("id_mivo"), id));
        QCOMPARE(w.rows().asFloat(QStringLiteral("vsegoChasov")), 3.5);
        QCOMPARE(w.probe(QStringLiteral("SELECT id_educ_sh || '/' || id_group || '/' || id_ebe_var || '/' || QOR_user "
                                        "FROM MIVO WHERE id_mivo = %1")
                             .arg(id))
                     .toString(),
                 QStringLiteral("%1/%2/1/demo").arg(kPropaedeutics).arg(kGroupM301));
        QVERIFY(w.probe(QStringLiteral("SELECT QOR_update FROM MIVO WHERE id_mivo = %1").arg(id))
                    .toString()
                    .startsWith(QDate::currentDate().toString(Qt::ISODate)));

        // Changing one field of an existing row stamps it anew.
        const qint64 lecture = w.lectureRow();
        w.dm().ADOCon.execute(QStringLiteral("UPDATE MIVO SET QOR_user = 'other' WHERE id_mivo = %1").arg(lecture));
        w.f->RzBitBtn4.click();
        QVERIFY(w.rows().locate(QStringLiteral("id_mivo"), lecture));
        w.rows().setValue(QStringLiteral("n_lk"), 40.0);
        w.f->RzBitBtn3.click();
        QCOMPARE(w.probe(QStringLiteral("SELECT QOR_user FROM MIVO WHERE id_mivo = %1").arg(lecture)).toString(),
                 QStringLiteral("demo"));
    }

    // A row read for one discipline and group is never saved under another:
    // when the discipline changes and the kept group is not in the new
    // discipline's list (so no group step re-reads the grid), the grid
    // closes at once, and the pending edit is saved first where it was read
    // from, as leaving the row would.
    void rowsNeverMoveToAnotherDiscipline()
    {
        Window w;
        // Discipline 34 (groups 25 and 26) offered beside 32 (groups 10-12).
        w.dm().ADOCon.execute(QStringLiteral("INSERT INTO com_sfe (id_speciality, id_faculty) SELECT id_speciality, 1 "
                                             "FROM educ_sh WHERE id_educ_sh = 34"));
        w.dm().ADOCon.execute(QStringLiteral("UPDATE educ_sh SET id_semester = 7 WHERE id_educ_sh = 34"));
        w.toDiscipline(1, 7, 1, 32, 10);
        // The group selector keeps 10 without showing it (its list was read
        // again without that group); the grid still holds the rows of 32/10.
        db::Dataset& groups = w.dm().ADOQ_group;
        groups.close();
        groups.setSql(QStringLiteral("SELECT id_group, p20 FROM [group] WHERE id_group IN (11, 12)"));
        groups.open();
        QVERIFY(w.rows().isOpen());
        const qint64 id = w.rows().asInteger(QStringLiteral("id_mivo"));
        const qint32 scale = w.f->id_ebe_var;
        w.rows().setValue(QStringLiteral("n_lk"), 99.0);

        w.f->DBLookupComboboxEh6.pick(34);
        QCOMPARE(w.f->DBLookupComboboxEh7.value().toInt(), 10); // kept, not shown
        QCOMPARE(w.f->DBLookupComboboxEh7.text(), QString());
        QVERIFY(!w.rows().isOpen());
        QVERIFY(w.p.dialogs.messages.isEmpty());
        w.f->RzBitBtn3.click();
        QCOMPARE(w.probe(QStringLiteral("SELECT id_educ_sh || '/' || id_group || '/' || n_lk || '/' || id_ebe_var "
                                        "FROM MIVO WHERE id_mivo = %1")
                             .arg(id))
                     .toString(),
                 QStringLiteral("32/10/99.0/%1").arg(scale));
    }

    // Every box change that closes the grid saves a pending edit first, to
    // the discipline and group it was read for; so does "Обновить".
    void pendingEditSavedWhenTheGridCloses_data()
    {
        QTest::addColumn<QString>("how");
        QTest::newRow("another half-year") << QStringLiteral("halfYear");
        QTest::newRow("another year") << QStringLiteral("year");
        QTest::newRow("group list closed") << QStringLiteral("groupEmptied");
        QTest::newRow("refresh") << QStringLiteral("refresh");
    }
    void pendingEditSavedWhenTheGridCloses()
    {
        QFETCH(QString, how);
        Window w;
        w.toGroup59();
        const qint64 lecture = w.lectureRow();
        QVERIFY(w.rows().locate(QStringLiteral("id_mivo"), lecture));
        w.rows().setValue(QStringLiteral("n_lk"), 41.5); // typed, not saved
        if (how == QLatin1String("halfYear"))
            w.f->DBLookupComboboxEh3.pick(kAutumnHalfYear);
        else if (how == QLatin1String("year"))
            w.f->DBLookupComboboxEh2.pick(kEarlierYear);
        else if (how == QLatin1String("groupEmptied"))
            w.f->DBLookupComboboxEh7.setValue(QVariant());
        else {
            // "Обновить" asks first; the user saves.
            w.p.dialogs.answers = {ui::MsgButton::Save};
            w.f->RzBitBtn4.click();
        }
        QCOMPARE(w.rows().isOpen(), how == QLatin1String("refresh"));
        QCOMPARE(w.p.dialogs.messages.size(), how == QLatin1String("refresh") ? 1 : 0);
        QCOMPARE(w.probe(QStringLiteral("SELECT id_educ_sh || '/' || id_group || '/' || n_lk || '/' || QOR_user "
                                        "FROM MIVO WHERE id_mivo = %1")
                             .arg(lecture))
                     .toString(),
                 QStringLiteral("%1/%2/41.5/demo").arg(kPropaedeutics).arg(kGroupM301));
    }

    // Refused by the database (another user changed the row meanwhile): a
    // pick of the user is told with the values typed and, the change
    // dropped, the cascade goes on; a step that empties the grid on its own
    // tells whose row was not saved and why, and the grid closes. The other
    // user's change stays either way.
    void refusedPendingEditIsTold()
    {
        Window w;
        w.toGroup59();
        const qint64 lecture = w.lectureRow();
        QVERIFY(w.rows().locate(QStringLiteral("id_mivo"), lecture));
        w.rows().setValue(QStringLiteral("n_lk"), 41.5);
        w.dm().ADOCon.execute(QStringLiteral("UPDATE MIVO SET n_lk = 50, QOR_update = '2030-01-01 00:00:00' "
                                             "WHERE id_mivo = %1")
                                  .arg(lecture));
        w.p.dialogs.answers = {ui::MsgButton::Discard};
        w.f->DBLookupComboboxEh3.pick(1);
        QVERIFY(!w.rows().isOpen());
        QCOMPARE(w.p.dialogs.messages.size(), 1);
        QCOMPARE(w.p.dialogs.messages[0].caption, QStringLiteral("MIVO"));
        QVERIFY2(w.p.dialogs.messages[0].text.contains(QStringLiteral("другой пользователь")),
                 qPrintable(w.p.dialogs.messages[0].text));
        QVERIFY(w.p.dialogs.messages[0].text.contains(QStringLiteral("Не сохранено: Лекции: 41,5")));
        QCOMPARE(w.probe(QStringLiteral("SELECT n_lk FROM MIVO WHERE id_mivo = %1").arg(lecture)).toDouble(), 50.0);
        // The cascade went on: the new half-year's semester was offered.
        QCOMPARE(w.f->DBLookupComboboxEh4.key(), 7);

        w.toGroup59();
        QVERIFY(w.rows().locate(QStringLiteral("id_mivo"), lecture));
        const QString teacher = w.rows().asString(QStringLiteral("tfio"));
        w.rows().setValue(QStringLiteral("n_lk"), 42.5);
        w.dm().ADOCon.execute(QStringLiteral("UPDATE MIVO SET n_lk = 51, QOR_update = '2031-01-01 00:00:00' "
                                             "WHERE id_mivo = %1")
                                  .arg(lecture));
        w.p.dialogs.messages.clear();
        w.f->DBLookupComboboxEh7.setValue(QVariant());
        QVERIFY(!w.rows().isOpen());
        QCOMPARE(w.p.dialogs.messages.size(), 1);
        QVERIFY2(w.p.dialogs.messages[0].text.startsWith(
                     QStringLiteral("Изменения строки «%1» не сохранены:\n").arg(teacher)),
                 qPrintable(w.p.dialogs.messages[0].text));
        QVERIFY(w.p.dialogs.messages[0].text.contains(QStringLiteral("Не сохранено: Лекции: 42,5")));
        QCOMPARE(w.probe(QStringLiteral("SELECT n_lk FROM MIVO WHERE id_mivo = %1").arg(lecture)).toDouble(), 51.0);
    }

    // A refresh whose save is refused stops there: going back to editing,
    // the typed value stays.
    void refusedRefreshKeepsTheEdit()
    {
        Window w;
        w.toGroup59();
        const qint64 lecture = w.lectureRow();
        QVERIFY(w.rows().locate(QStringLiteral("id_mivo"), lecture));
        w.rows().setValue(QStringLiteral("n_lk"), 41.5);
        w.dm().ADOCon.execute(
            QStringLiteral("UPDATE MIVO SET QOR_update = '2030-01-01 00:00:00' WHERE id_mivo = %1").arg(lecture));
        w.p.dialogs.answers = {ui::MsgButton::Save, ui::MsgButton::Cancel};
        w.f->RzBitBtn4.click();
        QCOMPARE(w.p.dialogs.messages.size(), 2);
        QVERIFY(w.rows().isOpen());
        QCOMPARE(w.rows().asFloat(QStringLiteral("n_lk")), 41.5);
        QCOMPARE(w.rows().state(), db::Dataset::State::Edit);
    }

    // The group selector emptied without a step (its list closed) closes
    // the grid too; a save with an empty selector is refused by the stamp.
    void emptiedGroupClosesTheGrid()
    {
        Window w;
        w.toGroup59();
        w.f->DBLookupComboboxEh7.list()->close(); // group step: the rows are read again
        QVERIFY(w.rows().isOpen());
        w.f->DBLookupComboboxEh7.setValue(QVariant());
        QVERIFY(!w.rows().isOpen());

        w.rows().setSql(QStringLiteral("Select * From mivo Where id_educ_sh=36 AND id_group =59"));
        w.rows().open();
        w.rows().setValue(QStringLiteral("n_lk"), 10.0);
        try {
            w.rows().post();
            QFAIL("saved without a group");
        } catch (const db::ConversionError& e) {
            QCOMPARE(e.text(), QStringLiteral("'' is not a valid integer value"));
        }
        QCOMPARE(w.rows().state(), db::Dataset::State::Edit);
    }

    void deleteKeyClearsTheCell()
    {
        Window w;
        w.toGroup59();
        const qint64 practice = w.practiceRow();
        QVERIFY(w.rows().locate(QStringLiteral("id_mivo"), practice));
        const double before = w.rows().asFloat(QStringLiteral("vsegoChasov"));
        const int prCol = w.f->DBGridEh1.columnOfField(QStringLiteral("n_pr"));
        w.f->DBGridEh1.onDeleteKey(prCol);
        QVERIFY(w.rows().isNull(QStringLiteral("n_pr")));
        QCOMPARE(w.rows().asFloat(QStringLiteral("vsegoChasov")), before - 72.0);
        QCOMPARE(w.probe(QStringLiteral("SELECT n_pr FROM MIVO WHERE id_mivo = %1").arg(practice)).toDouble(), 72.0);
        // A lookup column only puts the row into editing.
        w.f->DBGridEh1.onDeleteKey(0);
        QVERIFY(w.rows().asInteger(QStringLiteral("id_teacher")) > 0);
        // Closing the window saves the pending change silently.
        QVERIFY(w.f->FormCloseQuery());
        QVERIFY(w.probe(QStringLiteral("SELECT n_pr FROM MIVO WHERE id_mivo = %1").arg(practice)).isNull());
        QVERIFY(w.p.dialogs.messages.isEmpty());
    }

    void closingWithAFailingSaveStaysOpen()
    {
        Window w;
        w.toGroup59();
        w.rows().setValue(QStringLiteral("n_lk"), 1.0);
        w.dm().ADOCon.execute(QStringLiteral("DELETE FROM MIVO WHERE id_educ_sh = 36"));
        w.p.dialogs.answers = {ui::MsgButton::Cancel};
        QVERIFY(!w.f->FormCloseQuery());
        QCOMPARE(w.rows().state(), db::Dataset::State::Edit);
        // Dropping the change lets the window close.
        w.p.dialogs.answers = {ui::MsgButton::Discard};
        QVERIFY(w.f->FormCloseQuery());
        QCOMPARE(w.p.dialogs.messages.size(), 2);
    }

    void deleteRefusedWhenMarksExist()
    {
        Window w;
        w.toDiscipline(1, 7, 1, 33, 10);
        const int before = w.rows().recordCount();
        test::StatementRecorder rec(w.dm().ADOCon);
        w.f->DBGridEh1.onButtonClick(load::TForm1::kDeleteColumn);
        QCOMPARE(rec.statements,
                 QStringList {QStringLiteral(
                     "SELECT COUNT(dbo.mark_mag.id_mark_mag) AS Kol_st FROM dbo.mark_mag INNER JOIN dbo.MIVO ON "
                     "dbo.mark_mag.id_educ_sh = dbo.MIVO.id_educ_sh  AND dbo.mark_mag.id_teacher = dbo.MIVO.id_teacher "
                     " WHERE "
                     "dbo.mark_mag.id_educ_sh =33")});
        QCOMPARE(w.p.dialogs.messages.size(), 1);
        QCOMPARE(w.p.dialogs.messages.first().text,
                 QStringLiteral("Нельзя удалять запись, выставлены оценки студентам "));
        QCOMPARE(w.p.dialogs.messages.first().caption, QStringLiteral("Информационное сообщение"));
        QCOMPARE(w.rows().recordCount(), before);
    }

    void deleteAfterConfirmation()
    {
        Window w;
        w.toDiscipline(1, 7, 1, 32, 10);
        const qint64 id = w.rows().asInteger(QStringLiteral("id_mivo"));
        const QString name = w.rows().asString(QStringLiteral("tfio"));
        QVERIFY(!name.isEmpty());
        w.p.dialogs.answers = {ui::MsgButton::Cancel};
        w.f->DBGridEh1Columns29EditButtons0Click();
        QCOMPARE(w.probe(QStringLiteral("SELECT COUNT(*) FROM MIVO WHERE id_mivo = %1").arg(id)).toInt(), 1);
        const ui::MessageRecord question = w.p.dialogs.messages.first();
        QCOMPARE(question.text,
                 QStringLiteral("Вы предпринимаете попытку удалить выделенную запись. После подтверждения "
                                "отмена будет не возможна. Продолжить удаление? ")
                     + name);
        QCOMPARE(question.caption, QStringLiteral("Внимание!!!"));
        QCOMPARE(question.buttons, ui::MsgButton::Ok | ui::MsgButton::Cancel);
        QCOMPARE(question.icon, ui::Icon::Warning);

        w.f->DBGridEh1Columns29EditButtons0Click(); // answered OK
        QCOMPARE(w.probe(QStringLiteral("SELECT COUNT(*) FROM MIVO WHERE id_mivo = %1").arg(id)).toInt(), 0);
        QCOMPARE(w.p.dialogs.messageTexts().last(), QStringLiteral("Удалено"));
    }

    // A row another user saved since the grid read it is not deleted: the
    // error box says why, "Удалено" is not shown, the other user's change
    // stays and the row stays in the grid.
    void deleteOfARowChangedMeanwhileIsRefused()
    {
        Window w;
        w.toDiscipline(1, 7, 1, 32, 10);
        const qint64 id = w.rows().asInteger(QStringLiteral("id_mivo"));
        const int before = w.rows().recordCount();
        w.probe(QStringLiteral("UPDATE MIVO SET n_lb = 12, QOR_user = 'other', QOR_update = '2026-10-01T09:00:00' "
                               "WHERE id_mivo = %1")
                    .arg(id));
        w.p.dialogs.answers = {ui::MsgButton::Ok};
        QVERIFY(!ui::runStep(w.p.dialogs, [&] { w.f->DBGridEh1Columns29EditButtons0Click(); }));
        const ui::MessageRecord box = w.p.dialogs.messages.last();
        QCOMPARE(box.caption, QStringLiteral("MIVO"));
        QVERIFY2(box.text.contains(QStringLiteral("Запись не удалена: её изменил или удалил другой пользователь")),
                 qPrintable(box.text));
        QVERIFY(!w.p.dialogs.messageTexts().contains(QStringLiteral("Удалено")));
        QCOMPARE(w.probe(QStringLiteral("SELECT n_lb FROM MIVO WHERE id_mivo = %1").arg(id)).toDouble(), 12.0);
        QCOMPARE(w.rows().recordCount(), before);
    }

    void commandsWithoutRowsDoNothing()
    {
        Window w;
        int opened = 0;
        w.f->openExaminers = w.f->openCopyToGroups = w.f->openAddGroupsToStream = w.f->openChangeStreamLectures
            = [&] { ++opened; };
        test::StatementRecorder rec(w.dm().ADOCon);
        for (ui::Button* b :
             {&w.f->RzBitBtn1, &w.f->RzBitBtn3, &w.f->RzBitBtn4, &w.f->RzBitBtn5, &w.f->RzBitBtn6, &w.f->RzBitBtn7})
            b->click();
        w.f->N1Click();
        w.f->N2Click();
        QVERIFY(rec.statements.isEmpty());
        QCOMPARE(opened, 0);
        QVERIFY(w.p.dialogs.messages.isEmpty());
        QVERIFY(w.p.dialogs.openedUrls.isEmpty());

        // An open grid without rows: refresh re-reads, the rest does nothing.
        w.toGroup59();
        w.dm().ADOCon.execute(QStringLiteral("DELETE FROM MIVO WHERE id_educ_sh = 36"));
        w.f->RzBitBtn4.click();
        QCOMPARE(w.rows().recordCount(), 0);
        w.f->RzBitBtn5.click();
        w.f->RzBitBtn1.click();
        w.f->RzBitBtn6.click();
        QCOMPARE(opened, 0);
        QVERIFY(w.p.dialogs.openedUrls.isEmpty());
    }

    void examinersOnlyForExams()
    {
        Window w;
        int opened = 0;
        w.f->openExaminers = [&] { ++opened; };
        w.toDiscipline(1, 7, 1, 33, 10); // credit
        w.f->RzBitBtn1.click();
        QCOMPARE(w.p.dialogs.messageTexts(), QStringList {QStringLiteral("Только для экзаменационных дисциплин")});
        QCOMPARE(opened, 0);
        w.f->DBLookupComboboxEh6.pick(32); // exam
        w.f->RzBitBtn1.click();
        QCOMPARE(opened, 1);
    }

    void teacherReport()
    {
        Window w;
        w.toGroup59();
        QVERIFY(w.rows().locate(QStringLiteral("id_mivo"), w.lectureRow()));
        const QString teacher = w.rows().asString(QStringLiteral("id_teacher"));
        w.f->RzBitBtn5.click();
        QCOMPARE(w.p.dialogs.openedUrls,
                 QStringList {
                     QStringLiteral("http://reports.demo.local/ReportServer/Pages/ReportViewer.aspx?%2fVUZ%2fpps_1_1"
                                    "&rs:Command=Render&teacher=")
                     + teacher + QStringLiteral("&year=4&kaf=1")});
    }

    void columnConfiguration()
    {
        Window w;
        // Title from the short name; hidden fields' rows name no column.
        QCOMPARE(w.f->DBGridEh1.columns[1].title, QStringLiteral("Лекции"));
        QCOMPARE(w.f->DBGridEh1.columnOfField(QStringLiteral("gr_kons")), -1);
        db::Dataset& el = w.dm().ADOQ_mivo_elements_full;
        w.dm().ADOCon.execute(
            QStringLiteral("INSERT INTO mivo_elements (r_element, visible, order_pole, short_n_element) "
                           "VALUES ('N_LK', 0, 100, 'x'), ('n_pr', NULL, 101, 'y'), "
                           "('n_lb', 1, 102, NULL)"));
        load::applyColumnConfiguration(el, w.f->DBGridEh1);
        QVERIFY(!w.f->DBGridEh1.columns[1].visible); // hidden by the later row, case ignored
        QVERIFY(!w.f->DBGridEh1.columns[3].visible); // visible NULL hides
        QCOMPARE(w.f->DBGridEh1.columns[2].title, QString());
        QVERIFY(w.f->DBGridEh1.columns[2].visible);
        QVERIFY(!el.isOpen());
    }

    // The main window keeps one distribution window at a time.
    // The current row's teacher over the academic year: the saved hours of
    // every load row of theirs in the department, regular and elective, by
    // half-year, plan and done apart; read once per teacher and again after
    // a save or "Обновить"; the row's unsaved change worked out from its
    // edit buffer, without a statement, as the user types.
    void teacherYearFollowsTheRow()
    {
        Window w;
        load::TeacherYear& year = w.f->teacherYear;
        year.setShown(true);
        w.toGroup59();
        db::Dataset& rows = w.rows();
        QVERIFY(rows.locate(QStringLiteral("id_mivo"), w.lectureRow()));
        const qint64 teacher = rows.value(QStringLiteral("id_teacher")).toLongLong();
        const QString name = rows.asString(QStringLiteral("tfio"));
        QVERIFY(year.caption.caption().startsWith(name + QStringLiteral(" за учебный год на кафедре: ")));
        const auto savedIn = [&](int halfYear) {
            const auto it = year.saved().find(halfYear);
            return it == year.saved().end() ? load::TeacherYear::Hours {} : it->second;
        };
        const auto before = std::pair {savedIn(kAutumnHalfYear), savedIn(kSpringHalfYear)};
        QVERIFY(before.second.plan >= 36); // the lecture row of М-301 at least

        // Rows of the teacher made meanwhile: an autumn discipline of the
        // department, an elective stream row in spring, a spring row marked
        // as done; a row of an earlier year does not count.
        const QVariant earlier = w.probe(
            QStringLiteral("SELECT MIN(id_educ_sh) FROM educ_sh WHERE id_kafedra = 1 AND id_a_year = %1").arg(kEarlierYear));
        QVERIFY(!earlier.isNull());
        for (const QString& sql :
             {QStringLiteral("INSERT INTO MIVO (id_educ_sh, id_group, id_teacher, n_lk, plan_fakt) VALUES (%1, 1, %2, 10, 0)")
                  .arg(kExamWithoutMarks)
                  .arg(teacher),
              QStringLiteral("INSERT INTO MIVO (id_educ_sh, id_group, id_teacher, n_lk, plan_fakt) VALUES (%1, 1, %2, 500, 0)")
                  .arg(earlier.toLongLong())
                  .arg(teacher),
              QStringLiteral("INSERT INTO MIVOkrdt (id_kafedra, id_a_year, id_w_s, id_teacher, subgroup, n_pr, plan_fakt) "
                             "VALUES (1, 4, %1, %2, 9, 4, 0)")
                  .arg(kSpringHalfYear)
                  .arg(teacher),
              QStringLiteral("INSERT INTO MIVO (id_educ_sh, id_group, id_teacher, n_sem, plan_fakt) VALUES (%1, %2, %3, 3, 1)")
                  .arg(kPropaedeutics)
                  .arg(kGroupM301)
                  .arg(teacher)})
            w.probe(sql);
        const int readsBefore = year.reads();
        w.f->RzBitBtn4Click();
        QCOMPARE(year.reads(), readsBefore + 1);
        QVERIFY(rows.locate(QStringLiteral("id_mivo"), w.lectureRow()));
        QCOMPARE(year.reads(), readsBefore + 1); // the same teacher: nothing read
        QCOMPARE(savedIn(kAutumnHalfYear).plan, before.first.plan + 10);
        QCOMPARE(savedIn(kSpringHalfYear).plan, before.second.plan + 4);
        QCOMPARE(savedIn(kSpringHalfYear).fact, before.second.fact + 3);
        QVERIFY2(year.caption.caption().contains(QStringLiteral("по факту")), qPrintable(year.caption.caption()));

        // Typing: the change counts at once, and nothing is sent.
        const double lectures = rows.asFloat(QStringLiteral("n_lk"));
        {
            test::StatementRecorder rec(w.dm().ADOCon);
            rows.setValue(QStringLiteral("n_lk"), lectures + 6);
            rows.setValue(QStringLiteral("n_pr"), rows.asFloat(QStringLiteral("n_pr")) + 0.5);
            QVERIFY(rec.statements.isEmpty());
        }
        QCOMPARE(year.withChange().at(kSpringHalfYear).plan, savedIn(kSpringHalfYear).plan + 6.5);
        QCOMPARE(year.withChange().at(kAutumnHalfYear).plan, savedIn(kAutumnHalfYear).plan);
        // Still in the cell: what is typed so far counts in place of the
        // field's value, until the row changes.
        year.typing(rows.fieldIndex(QStringLiteral("n_lk")), lectures + 10);
        QCOMPARE(year.withChange().at(kSpringHalfYear).plan, savedIn(kSpringHalfYear).plan + 10.5);
        year.typing(-1, QVariant());
        QCOMPARE(year.withChange().at(kSpringHalfYear).plan, savedIn(kSpringHalfYear).plan + 6.5);
        QVERIFY2(year.caption.caption().endsWith(QStringLiteral("(+6,5)")), qPrintable(year.caption.caption()));

        // The row given to another teacher: all its hours are theirs now.
        const QVariant other = w.probe(QStringLiteral("SELECT id_teacher FROM MIVO WHERE id_mivo = %1").arg(w.practiceRow()));
        const double rowHours = rows.asFloat(QStringLiteral("vsegoChasov"));
        rows.setValue(QStringLiteral("id_teacher"), other);
        QCOMPARE(year.reads(), readsBefore + 2);
        QCOMPARE(year.withChange().at(kSpringHalfYear).plan, savedIn(kSpringHalfYear).plan + rowHours);
        QVERIFY(year.caption.caption().startsWith(rows.asString(QStringLiteral("tfio"))));
        rows.setValue(QStringLiteral("id_teacher"), teacher);

        // Saved: the saved hours are read again and hold the change.
        const double spring = savedIn(kSpringHalfYear).plan;
        w.f->RzBitBtn3Click();
        QVERIFY(w.rows().locate(QStringLiteral("id_mivo"), w.lectureRow()));
        QCOMPARE(savedIn(kSpringHalfYear).plan, spring + 6.5);
        QCOMPARE(year.withChange().at(kSpringHalfYear).plan, savedIn(kSpringHalfYear).plan);
        QVERIFY(!year.caption.caption().contains(QStringLiteral("несохранённым")));

        // The first keys typed into a row not yet edited count too.
        QVERIFY(!rows.isEditing());
        year.typing(rows.fieldIndex(QStringLiteral("n_lk")), rows.asFloat(QStringLiteral("n_lk")) + 1);
        QCOMPARE(year.withChange().at(kSpringHalfYear).plan, savedIn(kSpringHalfYear).plan + 1);
        QVERIFY2(year.caption.caption().endsWith(QStringLiteral("(+1)")), qPrintable(year.caption.caption()));
    }

    // Nobody looks at the line (no view shows it): nothing is read.
    void teacherYearUnshownReadsNothing()
    {
        Window w;
        w.toGroup59();
        QCOMPARE(w.f->teacherYear.reads(), 0);
        QVERIFY(w.f->teacherYear.caption.caption().isEmpty());
    }

    void oneInstance()
    {
        test::ProgramFixture p;
        QVERIFY(p.signIn(QStringLiteral("demo"), QStringLiteral("demo2026")));
        p.form4->FormShow();
        struct Host : ui::WorkWindowHost {
            QStringList calls;
            void showChild(ui::Form& f) override { calls << QStringLiteral("show ") + f.caption(); }
            void activate(ui::Form& f) override { calls << QStringLiteral("activate ") + f.caption(); }
            void maximize(ui::Form& f) override { calls << QStringLiteral("maximize ") + f.caption(); }
        } host;
        p.form4->setWorkWindowHost(&host);
        p.form4->RzBitBtn2.click();
        load::TForm1* first = app::Form1;
        QVERIFY(first);
        first->setCaption(QStringLiteral("changed"));
        p.form4->RzBitBtn2.click();
        QCOMPARE(app::Form1, first);
        QCOMPARE(host.calls,
                 (QStringList {QStringLiteral("show Нагрузка на дисциплины"), QStringLiteral("activate changed")}));
        QCOMPARE(first->caption(), QStringLiteral("Нагрузка на дисциплины"));
        p.form4->workWindows().closed(*first);
        QVERIFY(app::Form1 == nullptr);
        p.form4->RzBitBtn2.click();
        QVERIFY(app::Form1 != nullptr);
        QCOMPARE(host.calls.last(), QStringLiteral("show Нагрузка на дисциплины"));
        p.form4->setWorkWindowHost(nullptr);
    }
};

QTEST_GUILESS_MAIN(DistributionWindowTest)
#include "test_distribution_window.moc"
