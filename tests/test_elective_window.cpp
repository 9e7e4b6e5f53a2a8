// The elective-load window's logic on the demo database: the cascade with
// its statements, the plan-hour and student labels, the column
// configuration, the total, save, delete and pending edits.

#include "common/globals.h"
#include "db/data_module.h"
#include "db/data_module2.h"
#include "db/db_error.h"
#include "db/hour_kinds.h"
#include "elective/elective_window.h"
#include "load/distribution_window.h"
#include "main/main_window.h"
#include "support/elective_fixture.h"
#include "support/statement_recorder.h"
#include "ui/dialogs.h"

#include <QSet>
#include <QtTest>

using namespace mivo;

namespace {

QString n(qint64 v)
{
    return QString::number(v);
}

constexpr int kYear = 4; // the demo's current academic year
constexpr int kDepartment = 1; // "Кафедра внутренних болезней" of user demo

// The statements of the cascade as the window sends them.
QString semesters(int year, int halfYear)
{
    return QStringLiteral(
               "SELECT dbo.semester.id_semester, dbo.semester.p43 FROM dbo.educ_sh INNER JOIN dbo.semester ON "
               "dbo.educ_sh.id_semester = dbo.semester.id_semester WHERE dbo.educ_sh.id_a_year =")
        + n(year) + QStringLiteral(" AND dbo.educ_sh.id_kafedra =") + n(kDepartment)
        + QStringLiteral(" AND dbo.semester.id_w_s =") + n(halfYear)
        + QStringLiteral(" AND dbo.educ_sh.isSelect = 1 GROUP BY dbo.semester.id_semester, dbo.semester.p43, "
                         "dbo.semester.id_w_s");
}

QString faculties(int semester)
{
    return QStringLiteral(
               "SELECT dbo.com_sfe.id_faculty, dbo.faculty.[p23-2] AS Faculty FROM dbo.educ_sh INNER JOIN "
               "dbo.com_sfe ON dbo.educ_sh.id_speciality = dbo.com_sfe.id_speciality INNER JOIN dbo.faculty ON "
               "dbo.com_sfe.id_faculty = dbo.faculty.id_faculty WHERE dbo.educ_sh.id_a_year =")
        + n(kYear) + QStringLiteral(" AND dbo.educ_sh.id_kafedra =") + n(kDepartment)
        + QStringLiteral(" AND dbo.educ_sh.id_semester =") + n(semester)
        + QStringLiteral(" AND dbo.educ_sh.isSelect = 1  GROUP BY dbo.com_sfe.id_faculty, dbo.faculty.[p23-2] ORDER "
                         "BY Faculty");
}

QString specialities(int faculty)
{
    return QStringLiteral(
               "SELECT dbo.specialityV.id_speciality, ISNULL(dbo.specialityV.[p25-1], '') + ' ' + "
               "dbo.specialityV.p25_2 AS speciality, dbo.specialityV.p25_2, dbo.specialityV.id_f_educ, "
               "dbo.specialityV.id_faculty, dbo.g_s.o_z FROM dbo.specialityV INNER JOIN dbo.g_s ON "
               "dbo.specialityV.id_speciality = dbo.g_s.id_speciality GROUP BY dbo.specialityV.id_speciality, "
               "ISNULL(dbo.specialityV.[p25-1], '') + ' ' + dbo.specialityV.p25_2, dbo.specialityV.p25_2, "
               "dbo.specialityV.id_f_educ, dbo.specialityV.id_faculty, dbo.g_s.o_z HAVING "
               "dbo.specialityV.id_faculty =")
        + n(faculty) + QStringLiteral(" ORDER BY speciality");
}

QString disciplines(int semester, int faculty)
{
    return QStringLiteral("EXEC [dbo].[SP_discipline_educ_sh_select_kpv]   @id_a_year =") + n(kYear)
        + QStringLiteral(", @id_kafedra =") + n(kDepartment) + QStringLiteral(", @id_semester =") + n(semester)
        + QStringLiteral(", @id_faculty =") + n(faculty);
}

QString planHours(int entry)
{
    return QStringLiteral(
               "SELECT dbo.educ_sh.p51 AS lk, dbo.educ_sh.p52 AS lb, dbo.educ_sh.p53 AS pr, dbo.educ_sh.srs, "
               "ISNULL(dbo.educ_sh.p51, 0) + ISNULL(dbo.educ_sh.p52, 0) + ISNULL(dbo.educ_sh.p53, 0) + "
               "ISNULL(dbo.educ_sh.srs, 0) AS summ, dbo.discipline_modul.discipline_modul, "
               "dbo.component.component FROM dbo.component RIGHT OUTER JOIN dbo.educ_sh ON "
               "dbo.component.id_component = dbo.educ_sh.id_component LEFT OUTER JOIN dbo.discipline_modul "
               "INNER JOIN dbo.discipline_modul__fak_rate ON dbo.discipline_modul.id_discipline_modul = "
               "dbo.discipline_modul__fak_rate.id_discipline_modul ON "
               "dbo.educ_sh.id_discipline_modul__fak_rate = "
               "dbo.discipline_modul__fak_rate.id_discipline_modul__fak_rate WHERE id_educ_sh =")
        + n(entry);
}

// One way down the cascade to a teacher's stream.
struct Path {
    int halfYear, semester, faculty, speciality, entry;
    int discipline, examination, oz, specialityForm, disciplineForm;
    QString credits; // as statements carry it
    int teacher, stream;

    QString streams() const
    {
        return QStringLiteral("EXEC GetKPVMIVO   @id_kafedra = ") + n(kDepartment) + QStringLiteral(", @id_a_year = ")
            + n(kYear) + QStringLiteral(", @id_w_s = ") + n(halfYear) + QStringLiteral(", @id_discipline = ")
            + n(discipline) + QStringLiteral(", @id_teacher = ") + n(teacher) + QStringLiteral(", @id_examination = ")
            + n(examination) + QStringLiteral(", @id_o_z = ") + n(oz) + QStringLiteral(", @kredit = ") + credits
            + QStringLiteral(", @id_f_educ =") + n(disciplineForm) + QStringLiteral(", @id_faculty =") + n(faculty)
            + QStringLiteral(", @id_semester =") + n(semester) + QStringLiteral(", @id_educ_sh =") + n(entry);
    }
    QString rows() const
    {
        return QStringLiteral("SELECT *  FROM mivoKrdt Where id_w_s =") + n(halfYear)
            + QStringLiteral(" AND id_discipline =") + n(discipline) + QStringLiteral(" AND kredit =") + credits
            + QStringLiteral(" AND id_teacher =") + n(teacher) + QStringLiteral(" AND id_a_year = ") + n(kYear)
            + QStringLiteral(" AND id_kafedra =") + n(kDepartment) + QStringLiteral(" AND id_examination =")
            + n(examination) + QStringLiteral(" AND subGroup =") + n(stream) + QStringLiteral(" AND id_o_z =") + n(oz)
            + QStringLiteral(" AND id_f_educ =") + n(specialityForm);
    }
    QString registered() const
    {
        return QStringLiteral(
                   "SELECT COUNT(*) AS kol_vsego, 0 AS kol_b, 0 AS kol_k FROM (SELECT TOP (100) PERCENT "
                   "dbo.DisciplineForStudent.id_student FROM dbo.semester INNER JOIN dbo.DisciplineForStudent ON "
                   "dbo.semester.id_semester = dbo.DisciplineForStudent.id_ins_semester GROUP BY "
                   "dbo.DisciplineForStudent.subgroup, dbo.DisciplineForStudent.id_student, "
                   "dbo.DisciplineForStudent.id_ins_year, dbo.DisciplineForStudent.id_discipline, "
                   "dbo.DisciplineForStudent.id_teacher, dbo.DisciplineForStudent.id_examination, dbo.semester.id_w_s "
                   "HAVING dbo.DisciplineForStudent.subgroup =")
            + n(stream) + QStringLiteral(" AND dbo.DisciplineForStudent.id_ins_year = ") + n(kYear)
            + QStringLiteral(" AND dbo.DisciplineForStudent.id_discipline =") + n(discipline)
            + QStringLiteral(" AND dbo.DisciplineForStudent.id_teacher =") + n(teacher)
            + QStringLiteral(" AND dbo.DisciplineForStudent.id_examination =") + n(examination)
            + QStringLiteral(" AND dbo.semester.id_w_s =") + n(halfYear)
            + QStringLiteral(" AND EXISTS (SELECT dbo.movement_t.id_student FROM dbo.movement_t INNER JOIN dbo.g_s "
                             "ON dbo.g_s.id_group = dbo.movement_t.id_group WHERE dbo.movement_t.id_student = "
                             "dbo.DisciplineForStudent.id_student AND dbo.g_s.o_z =")
            + n(oz) + QStringLiteral(") ORDER BY dbo.DisciplineForStudent.id_student) AS TT");
    }
};

// The demo's showcase elective "Рациональная фармакотерапия" (3 credits),
// teacher Смирнова Н. О.: full-time pharmacists, stream 1 with a lecture and
// a practical row and 12 registered students; extramural pharmacists
// (o_z 1), stream 2 with one row and nobody registered.
const Path kFullTime {1, 9, 4, 4, 107, 26, 2, 0, 1, 1, QStringLiteral("3"), 2, 1};
const Path kExtramural {1, 9, 4, 5, 108, 26, 2, 1, 3, 3, QStringLiteral("3"), 2, 2};
// Шевченко Д. Д. (1) has full-time streams 1, 2 and 5, nobody registered,
// and an extramural stream 1 with four registered extramural students: the
// same number, told apart by the form of study.
const Path kShevchenkoFullTime {1, 9, 4, 4, 107, 26, 2, 0, 1, 1, QStringLiteral("3"), 1, 1};
const Path kShevchenkoExtramural {1, 9, 4, 5, 108, 26, 2, 1, 3, 3, QStringLiteral("3"), 1, 1};
// "Неотложные состояния в терапии", 2.5 credits, teacher Ильин Г. Г.
const Path kTwoAndAHalf {1, 9, 1, 1, 44, 9, 2, 0, 1, 1, QStringLiteral("2.5"), 5, 1};

struct Window : test::ElectiveFixture {
    explicit Window(const QString& login = QStringLiteral("demo")) : ElectiveFixture(login) { open(); }

    void down(const Path& path)
    {
        f->DBLookupComboboxEh3.pick(path.halfYear);
        f->DBLookupComboboxEh4.pick(path.semester);
        f->DBLookupComboboxEh5.pick(path.faculty);
        f->DBLookupComboboxEh9.pick(path.speciality);
        f->DBLookupComboboxEh6.pick(path.entry);
        f->DBLookupComboboxEh8.pick(path.teacher);
        f->DBLookupComboboxEh7.pick(path.stream);
    }
    int count(const QString& sql) { return probe(sql).toInt(); }
    // A step as the Qt layer runs it: a refused statement shows the error
    // box and stops the step.
    bool step(const std::function<void()>& fn) { return ui::runStep(p.dialogs, fn); }
    // Makes the database refuse a kind of change of MIVOkrdt.
    void refuse(const char* event)
    {
        probe(QStringLiteral("CREATE TRIGGER refuse_%1 BEFORE %1 ON MIVOkrdt BEGIN SELECT RAISE(ABORT, 'Изменение "
                             "запрещено администратором'); END")
                  .arg(QString::fromLatin1(event)));
    }
};

} // namespace

Q_DECLARE_METATYPE(Path)

class ElectiveWindowTest : public QObject {
    Q_OBJECT

private slots:
    void init() { QLocale::setDefault(QLocale(QLocale::Russian, QLocale::Russia)); }
    void cleanup() { QLocale::setDefault(QLocale::c()); }

    // With one department the department and the current year are chosen;
    // nothing is read for them.
    void shownWithOneDepartment()
    {
        test::ElectiveFixture w;
        test::StatementRecorder rec(w.p.dm->ADOCon);
        w.open();
        QCOMPARE(rec.statements,
                 QStringList {QStringLiteral("SELECT *\r\nFROM  mivo_elements\r\nORDER BY order_pole")});
        QCOMPARE(w.f->DBLookupComboboxEh1.text(), QStringLiteral("Кафедра внутренних болезней"));
        QCOMPARE(w.f->DBLookupComboboxEh2.key(), kYear);
        for (ui::LookupSelector* s : {&w.f->DBLookupComboboxEh3, &w.f->DBLookupComboboxEh4, &w.f->DBLookupComboboxEh5,
                                      &w.f->DBLookupComboboxEh9, &w.f->DBLookupComboboxEh6, &w.f->DBLookupComboboxEh8,
                                      &w.f->DBLookupComboboxEh7})
            QVERIFY2(s->isEmpty(), qPrintable(s->name()));
        QVERIFY(!w.rows().isOpen());
        // No figure before there is one: the value labels are empty, their
        // headings stay.
        for (ui::Label* l : {&w.f->RzLabel14, &w.f->RzLabel16, &w.f->RzLabel17, &w.f->RzLabel18, &w.f->RzLabel24,
                             &w.f->RzLabel25, &w.f->RzLabel26})
            QVERIFY2(l->caption().isEmpty(), qPrintable(l->name() + QLatin1Char(' ') + l->caption()));
        QCOMPARE(w.f->RzLabel9.caption(), QStringLiteral("Лекц."));
        QCOMPARE(w.f->RzLabel21.caption(), QStringLiteral("Бюджетников"));
        QVERIFY(!w.f->noDepartmentNotice.visible());
        // The stream window is part of the window: its button is on.
        QVERIFY(w.f->RzBitBtn6.enabled());
        QVERIFY(w.f->RzBitBtn6.hint().isEmpty());
    }

    // With two departments only the year is chosen; choosing another
    // department puts the year back to the current one.
    void anotherDepartmentResetsTheYear()
    {
        Window w(QStringLiteral("demo2"));
        QVERIFY(w.f->DBLookupComboboxEh1.isEmpty());
        QCOMPARE(w.f->DBLookupComboboxEh2.key(), kYear);
        db::Dataset& departments = w.p.dm->ADOQ_Kafedra;
        QCOMPARE(departments.recordCount(), 2);
        const QVariant first = departments.value(0, 0);
        const QVariant second = departments.value(1, 0);
        w.f->DBLookupComboboxEh1.pick(first);
        w.f->DBLookupComboboxEh2.pick(kYear - 1);
        w.f->DBLookupComboboxEh3.pick(1);
        test::StatementRecorder rec(w.p.dm->ADOCon);
        w.f->DBLookupComboboxEh1.pick(second);
        QCOMPARE(w.f->DBLookupComboboxEh2.key(), kYear);
        QVERIFY(w.f->DBLookupComboboxEh3.isEmpty());
        QVERIFY(rec.statements.isEmpty());
    }

    // A half-year with one elective semester chooses it (which reads its
    // faculties) and gives it the focus; with several the list drops open;
    // with none nothing is chosen.
    void halfYear_data()
    {
        QTest::addColumn<int>("year");
        QTest::addColumn<int>("halfYear");
        QTest::addColumn<QStringList>("statements");
        QTest::addColumn<int>("chosen");
        QTest::addColumn<int>("dropDowns");
        QTest::addColumn<int>("focus");
        QTest::newRow("one semester") << kYear << 2 << QStringList {semesters(kYear, 2), faculties(8)} << 8 << 0 << 1;
        QTest::newRow("two semesters") << kYear << 1 << QStringList {semesters(kYear, 1)} << 0 << 1 << 0;
        QTest::newRow("none") << 1 << 1 << QStringList {semesters(1, 1)} << 0 << 0 << 0;
    }
    void halfYear()
    {
        QFETCH(int, year);
        QFETCH(int, halfYear);
        QFETCH(QStringList, statements);
        QFETCH(int, chosen);
        QFETCH(int, dropDowns);
        QFETCH(int, focus);
        Window w;
        w.f->DBLookupComboboxEh2.pick(year);
        test::StatementRecorder rec(w.p.dm->ADOCon);
        w.f->DBLookupComboboxEh3.pick(halfYear);
        QCOMPARE(rec.statements, statements);
        QCOMPARE(w.f->DBLookupComboboxEh4.value().toInt(), chosen);
        QCOMPARE(w.f->DBLookupComboboxEh4.dropDownRequests(), dropDowns);
        QCOMPARE(w.f->DBLookupComboboxEh4.focusRequests(), focus);
        // The faculty list is read but never offered.
        QVERIFY(w.f->DBLookupComboboxEh5.isEmpty());
        QCOMPARE(w.f->DBLookupComboboxEh5.dropDownRequests(), 0);
        QCOMPARE(w.p.dm2->ADOQ_faculty.isOpen(), chosen != 0);
    }

    // Down to a stream: every statement in order, the plan hours, the
    // registered students and the rows. Credits go into statements with a
    // point under the Russian locale.
    void downToAStream_data()
    {
        QTest::addColumn<Path>("path");
        QTest::addColumn<QStringList>("plan");
        QTest::addColumn<QString>("registered");
        QTest::addColumn<int>("rows");
        QTest::newRow("12 registered, 3 credits")
            << kFullTime << QStringList {u"18"_qs, u"36"_qs, u"18"_qs, u"72"_qs} << u"12"_qs << 2;
        QTest::newRow("none registered, extramural")
            << kExtramural << QStringList {u"18"_qs, u"36"_qs, u"18"_qs, u"72"_qs} << u"0"_qs << 1;
        QTest::newRow("2.5 credits") << kTwoAndAHalf << QStringList {u"18"_qs, u"36"_qs, QString(), u"54"_qs}
                                     << u"19"_qs << 1;
    }
    void downToAStream()
    {
        QFETCH(Path, path);
        QFETCH(QStringList, plan);
        QFETCH(QString, registered);
        QFETCH(int, rows);
        Window w;
        test::StatementRecorder rec(w.p.dm->ADOCon);
        w.down(path);
        QCOMPARE(
            rec.statements,
            (QStringList {semesters(kYear, path.halfYear), faculties(path.semester), specialities(path.faculty),
                          disciplines(path.semester, path.faculty), planHours(path.entry),
                          QStringLiteral("SELECT id_ebe_var FROM dbo.V_id_ebe_var WHERE id_educ_sh =") + n(path.entry),
                          QStringLiteral("SELECT id_teacher, t_fio FROM dbo.GetTFIO_with_pps(4, 1)"), path.streams(),
                          path.rows(), path.registered()}));
        QCOMPARE((QStringList {w.f->RzLabel14.caption(), w.f->RzLabel16.caption(), w.f->RzLabel17.caption(),
                               w.f->RzLabel18.caption()}),
                 plan);
        QCOMPARE(w.f->RzLabel24.caption(), QStringLiteral("0"));
        QCOMPARE(w.f->RzLabel25.caption(), QStringLiteral("0"));
        QCOMPARE(w.f->RzLabel26.caption(), registered);
        QCOMPARE(w.f->id_ebe_var_kpv, 2);
        QCOMPARE(w.rows().recordCount(), rows);
        QVERIFY(!w.f->DBLookupComboboxEh7.text().isEmpty());
    }

    // Two specialities of the same code and name (full-time and extramural
    // pharmacy) read apart in the list by their form of study; the list's
    // statement is the same.
    void specialitiesOfOneNameReadApart()
    {
        Window w;
        test::StatementRecorder rec(w.p.dm->ADOCon);
        w.f->DBLookupComboboxEh3.pick(1);
        w.f->DBLookupComboboxEh4.pick(9);
        w.f->DBLookupComboboxEh5.pick(4);
        QCOMPARE(rec.statements.last(), specialities(4));
        const db::Dataset& list = w.p.dm2->ADOQ_specialityV;
        QStringList shown;
        for (int r = 0; r < list.recordCount(); ++r)
            shown << list.value(r, list.fieldIndex(QStringLiteral("speciality_shown"))).toString();
        QVERIFY2(shown.contains(QStringLiteral("33.05.01 Фармация")), qPrintable(shown.join(u'|')));
        QVERIFY2(shown.contains(QStringLiteral("33.05.01 Фармация (заочная)")), qPrintable(shown.join(u'|')));
        QCOMPARE(QSet<QString>(shown.begin(), shown.end()).size(), shown.size());
        w.f->DBLookupComboboxEh9.pick(kExtramural.speciality);
        QCOMPARE(w.f->DBLookupComboboxEh9.text(), QStringLiteral("33.05.01 Фармация (заочная)"));
        w.f->DBLookupComboboxEh9.pick(kFullTime.speciality);
        QCOMPARE(w.f->DBLookupComboboxEh9.text(), QStringLiteral("33.05.01 Фармация"));
    }

    // The list's text of a form of study, o_z as the list reads it.
    void specialityListText_data()
    {
        QTest::addColumn<QVariant>("oz");
        QTest::addColumn<QString>("shown");
        QTest::newRow("full-time") << QVariant(0) << QStringLiteral("33.05.01 Фармация");
        QTest::newRow("extramural") << QVariant(1) << QStringLiteral("33.05.01 Фармация (заочная)");
        QTest::newRow("another form") << QVariant(2) << QStringLiteral("33.05.01 Фармация (форма обучения 2)");
        QTest::newRow("NULL") << QVariant(QMetaType(QMetaType::Int)) << QStringLiteral("33.05.01 Фармация");
    }
    void specialityListText()
    {
        QFETCH(QVariant, oz);
        QFETCH(QString, shown);
        QCOMPARE(db::specialityListText(QStringLiteral("33.05.01 Фармация"), oz), shown);
    }

    // A stream's name longer than the list's text (cut by the list's
    // procedure) is whole in the stream box's hint while the stream is
    // chosen, and the hint goes with the choice.
    void streamBoxHintHoldsTheWholeName()
    {
        Window w;
        const QString name = QStringLiteral("Фарм1, 5-курс, 1,2,3,4,5,6,7,8 -группа, дополнительный набор");
        w.probe(QStringLiteral("UPDATE MIVOkrdt SET dop_potokname = '%1' WHERE id_teacher = 2 AND subgroup = 1 "
                               "AND id_o_z = 0 AND id_discipline = 26")
                    .arg(name));
        w.down(kFullTime);
        QVERIFY2(w.f->DBLookupComboboxEh7.text().size() <= 30, qPrintable(w.f->DBLookupComboboxEh7.text()));
        QVERIFY(!w.f->DBLookupComboboxEh7.text().contains(name));
        QCOMPARE(w.f->DBLookupComboboxEh7.hint(), QStringLiteral("Поток 1: ") + name);
        w.f->DBLookupComboboxEh8.pick(1); // another teacher: the stream box is emptied
        QVERIFY(w.f->DBLookupComboboxEh7.isEmpty());
        QCOMPARE(w.f->DBLookupComboboxEh7.hint(), QString());
    }

    // A user with no department is told why the window's lists are empty;
    // a user with departments sees no such line.
    void noDepartmentIsTold_data()
    {
        QTest::addColumn<QString>("login");
        QTest::addColumn<bool>("told");
        QTest::newRow("no department") << QStringLiteral("guest") << true;
        QTest::newRow("one department") << QStringLiteral("demo") << false;
        QTest::newRow("three departments") << QStringLiteral("metodist") << false;
    }
    void noDepartmentIsTold()
    {
        QFETCH(QString, login);
        QFETCH(bool, told);
        Window w(login);
        QCOMPARE(w.f->noDepartmentNotice.visible(), told);
        QCOMPARE(w.f->noDepartmentNotice.caption(), told ? load::noDepartmentText() : QString());
        QCOMPARE(w.p.dm->ADOQ_Kafedra.isEmpty(), told);
        QVERIFY(w.p.dialogs.messages.isEmpty());
    }

    // A change of faculty empties the speciality: the next statements must
    // not take o_z and the form of education from a speciality of another
    // faculty.
    void facultyChangeClearsTheSpeciality()
    {
        Window w;
        w.down(kFullTime);
        test::StatementRecorder rec(w.p.dm->ADOCon);
        w.f->DBLookupComboboxEh5.pick(1);
        QCOMPARE(rec.statements, QStringList {specialities(1)});
        QVERIFY(w.f->DBLookupComboboxEh9.isEmpty());
        QVERIFY(w.f->DBLookupComboboxEh6.isEmpty());
        QVERIFY(!w.p.dm2->ADOQ_discipline.isOpen());
        QVERIFY(!w.rows().isOpen());
    }

    // A box a step uses without testing it fails the step at that
    // statement, and the error reaches the user.
    void anUntestedBoxFailsTheStep()
    {
        Window w;
        w.down(kFullTime);
        // The stream and teacher boxes are emptied by hand; the stream list
        // stays open.
        w.f->DBLookupComboboxEh7.clear();
        w.f->DBLookupComboboxEh8.clear();
        test::StatementRecorder rec(w.p.dm->ADOCon);
        QVERIFY(!w.step([&] { w.f->DBLookupComboboxEh7.pick(1); }));
        QVERIFY(rec.statements.isEmpty());
        QCOMPARE(w.p.dialogs.messages.last().caption, QStringLiteral("MIVO"));
        QCOMPARE(w.p.dialogs.messages.last().text, QStringLiteral("'' is not a valid integer value"));
    }

    void deleteRefusedWhileStudentsAreRegistered()
    {
        Window w;
        w.down(kFullTime);
        w.rows().moveTo(1); // the practical row; the count is the stream's
        test::StatementRecorder rec(w.p.dm->ADOCon);
        w.f->DBGridEh1.onButtonClick(elective::TForm10::kDeleteColumn);
        QCOMPARE(rec.statements, QStringList {kFullTime.registered()});
        QCOMPARE(w.p.dialogs.messages.size(), 1);
        QCOMPARE(w.p.dialogs.messages[0].text,
                 QStringLiteral("Нельзя удалять запись, есть за регистрируемые студенты "));
        QCOMPARE(w.p.dialogs.messages[0].caption, QStringLiteral("Информационное сообщение"));
        QCOMPARE(w.rows().recordCount(), 2);
        QCOMPARE(w.count(QStringLiteral("SELECT COUNT(*) FROM MIVOkrdt WHERE id_teacher = 2")), 3);
    }

    // Streams are numbered apart for each form of study: a full-time and an
    // extramural stream with the same number count their own students, and
    // the delete refusal follows each stream's own count.
    void registeredStudentsOfTheStreamsFormOfStudy_data()
    {
        QTest::addColumn<Path>("path");
        QTest::addColumn<QString>("registered");
        QTest::addColumn<bool>("refused");
        QTest::newRow("full-time stream 1, nobody") << kShevchenkoFullTime << u"0"_qs << false;
        QTest::newRow("extramural stream 1, four") << kShevchenkoExtramural << u"4"_qs << true;
    }
    void registeredStudentsOfTheStreamsFormOfStudy()
    {
        QFETCH(Path, path);
        QFETCH(QString, registered);
        QFETCH(bool, refused);
        Window w;
        // Both streams exist, with the same number and teacher.
        QCOMPARE(w.count(QStringLiteral("SELECT COUNT(DISTINCT id_o_z) FROM MIVOkrdt WHERE id_teacher = 1 AND "
                                        "id_discipline = 26 AND subgroup = 1 AND id_a_year = ")
                         + n(kYear)),
                 2);
        w.down(path);
        QVERIFY(w.rows().recordCount() >= 1);
        QCOMPARE(w.f->RzLabel26.caption(), registered);
        // The registrations of the number, whatever the form: the count
        // of the stream is not theirs.
        QCOMPARE(w.count(QStringLiteral("SELECT COUNT(DISTINCT d.id_student) FROM DisciplineForStudent d JOIN "
                                        "semester s ON s.id_semester = d.id_ins_semester WHERE d.id_teacher = 1 AND "
                                        "d.id_discipline = 26 AND d.subgroup = 1 AND s.id_w_s = 1 AND d.id_ins_year = ")
                         + n(kYear)),
                 4);

        w.p.dialogs.answers = {ui::MsgButton::Cancel};
        test::StatementRecorder rec(w.p.dm->ADOCon);
        w.f->DBGridEh1.onButtonClick(elective::TForm10::kDeleteColumn);
        QCOMPARE(rec.statements, QStringList {path.registered()});
        QCOMPARE(w.p.dialogs.messages.size(), 1);
        QCOMPARE(w.p.dialogs.messages[0].text == QStringLiteral("Нельзя удалять запись, есть за регистрируемые "
                                                                "студенты "),
                 refused);
        QCOMPARE(w.p.dialogs.messages[0].caption,
                 refused ? QStringLiteral("Информационное сообщение") : QStringLiteral("Внимание!!!"));
    }

    void deleteCancelled()
    {
        Window w;
        w.down(kExtramural);
        w.p.dialogs.answers = {ui::MsgButton::Cancel};
        test::StatementRecorder rec(w.p.dm->ADOCon);
        w.f->DBGridEh1.onButtonClick(elective::TForm10::kDeleteColumn);
        QCOMPARE(rec.statements, QStringList {kExtramural.registered()});
        QCOMPARE(w.p.dialogs.messages.size(), 1);
        const ui::MessageRecord& question = w.p.dialogs.messages[0];
        QCOMPARE(question.text,
                 QStringLiteral("Вы предпринимаете попытку удалить выделенную запись. После подтверждения "
                                "отмена будет не возможна. Продолжить удаление? Смирнова Надежда Олеговна"));
        QCOMPARE(question.caption, QStringLiteral("Внимание!!!"));
        QCOMPARE(question.buttons, ui::MsgButton::Ok | ui::MsgButton::Cancel);
        QCOMPARE(question.icon, ui::Icon::Warning);
        QCOMPARE(w.rows().recordCount(), 1);
        QCOMPARE(w.count(QStringLiteral("SELECT COUNT(*) FROM MIVO_krdt_kolst WHERE id_teacher = 2 AND subgroup = 2")),
                 1);
    }

    // Confirmed, the stream row's student counts and the row go together.
    void deleteConfirmed()
    {
        Window w;
        w.down(kExtramural);
        const qint64 id = w.rows().asInteger(QStringLiteral("id_mivoKrdt"));
        test::StatementRecorder rec(w.p.dm->ADOCon);
        w.f->DBGridEh1.onButtonClick(elective::TForm10::kDeleteColumn);
        QCOMPARE(rec.statements.size(), 5);
        QCOMPARE(
            rec.statements.mid(0, 3),
            (QStringList {kExtramural.registered(), QStringLiteral("BEGIN TRANSACTION"),
                          QStringLiteral("DELETE FROM [QOR].[dbo].[MIVO_krdt_kolst] WHERE id_mivokrdt =") + n(id)}));
        QVERIFY(rec.statements[3].startsWith(QStringLiteral("DELETE FROM")));
        QCOMPARE(rec.statements[4], QStringLiteral("COMMIT TRANSACTION"));
        QCOMPARE(w.p.dialogs.messageTexts().last(), QStringLiteral("Удалено"));
        QCOMPARE(w.p.dialogs.messages.last().caption, QString());
        QCOMPARE(w.rows().recordCount(), 0);
        QCOMPARE(w.count(QStringLiteral("SELECT COUNT(*) FROM MIVOkrdt WHERE id_mivoKrdt = ") + n(id)), 0);
        QCOMPARE(w.count(QStringLiteral("SELECT COUNT(*) FROM MIVO_krdt_kolst WHERE id_mivokrdt = ") + n(id)), 0);
    }

    // When the row itself may not be deleted, its student counts stay too.
    void deleteOfTheRowRefusedKeepsTheCounts()
    {
        Window w;
        w.down(kExtramural);
        const qint64 id = w.rows().asInteger(QStringLiteral("id_mivoKrdt"));
        w.refuse("DELETE");
        QVERIFY(!w.step([&] { w.f->DBGridEh1.onButtonClick(elective::TForm10::kDeleteColumn); }));
        QCOMPARE(w.p.dialogs.messages.last().caption, QStringLiteral("MIVO"));
        QVERIFY2(w.p.dialogs.messages.last().text.contains(QStringLiteral("Изменение запрещено администратором")),
                 qPrintable(w.p.dialogs.messages.last().text));
        QCOMPARE(w.rows().recordCount(), 1);
        QCOMPARE(w.count(QStringLiteral("SELECT COUNT(*) FROM MIVOkrdt WHERE id_mivoKrdt = ") + n(id)), 1);
        QCOMPARE(w.count(QStringLiteral("SELECT COUNT(*) FROM MIVO_krdt_kolst WHERE id_mivokrdt = ") + n(id)), 1);
        // The connection is not left inside a transaction.
        w.f->DBLookupComboboxEh8.pick(3);
        QCOMPARE(w.count(QStringLiteral("SELECT COUNT(*) FROM MIVO_krdt_kolst WHERE id_mivokrdt = ") + n(id)), 1);
        QVERIFY(w.step([&] { w.p.dm->ADOCon.execute(QStringLiteral("BEGIN TRANSACTION")); }));
        w.p.dm->ADOCon.execute(QStringLiteral("ROLLBACK TRANSACTION"));
    }

    // "Сохранить данные" posts a pending change, leaving the row's stamp as
    // it was; without a stream or a change it does nothing.
    void save_data()
    {
        QTest::addColumn<bool>("stream");
        QTest::addColumn<bool>("change");
        QTest::newRow("no stream") << false << false;
        QTest::newRow("no change") << true << false;
        QTest::newRow("a change") << true << true;
    }
    void save()
    {
        QFETCH(bool, stream);
        QFETCH(bool, change);
        Window w;
        if (stream)
            w.down(kFullTime);
        const QString stampOf
            = QStringLiteral("SELECT QOR_user || '|' || QOR_update FROM MIVOkrdt WHERE id_mivoKrdt = 41");
        const QString stamp = w.probe(stampOf).toString();
        if (change) {
            w.rows().edit();
            w.rows().setValue(QStringLiteral("n_sem"), 2.5);
        }
        test::StatementRecorder rec(w.p.dm->ADOCon);
        w.f->RzBitBtn3.click();
        QCOMPARE(rec.statements.size(), change ? 1 : 0);
        QCOMPARE(w.p.dialogs.messageTexts(), change ? QStringList {QStringLiteral("Сохранено")} : QStringList {});
        QCOMPARE(w.probe(QStringLiteral("SELECT n_sem FROM MIVOkrdt WHERE id_mivoKrdt = 41")).toDouble(),
                 change ? 2.5 : 0.0);
        QCOMPARE(w.probe(stampOf).toString(), stamp);
    }

    // The column configuration applies to the elective grid as well; the
    // field's name is matched whatever its letter case.
    void hiddenColumnNamedInCapitals()
    {
        test::ElectiveFixture w;
        w.probe(QStringLiteral("UPDATE mivo_elements SET r_element = 'N_LK', visible = 0 WHERE r_element = 'n_lk'"));
        w.open();
        const auto& columns = w.f->DBGridEh1.columns;
        QCOMPARE(columns.size(), size_t(29));
        QCOMPARE(columns[0].field, QStringLiteral("n_lk"));
        QVERIFY(!columns[0].visible);
        QCOMPARE(columns[1].title, QStringLiteral("Лабораторные"));
        QCOMPARE(columns[4].field, QStringLiteral("prov_reyt"));
        QVERIFY(columns[28].visible);
        QCOMPARE(columns[28].title, QStringLiteral("Удалить запись"));
    }

    // The total never stays empty and follows every change of a cell.
    void totalOfARow()
    {
        Window w;
        w.down(kFullTime);
        db::Dataset& rows = w.rows();
        QCOMPARE(rows.value(QStringLiteral("vsegoChasov")).toDouble(), 18.0);
        for (const db::HourKind& k : db::hourKinds())
            rows.setValue(k.name(), QVariant());
        QVERIFY(!rows.value(QStringLiteral("vsegoChasov")).isNull());
        QCOMPARE(rows.value(QStringLiteral("vsegoChasov")).toDouble(), 0.0);
        rows.setValue(QStringLiteral("n_lk"), 2);
        rows.setValue(QStringLiteral("n_pr"), 1.5);
        QCOMPARE(rows.value(QStringLiteral("vsegoChasov")).toDouble(), 3.5);
        rows.clearField(rows.fieldIndex(QStringLiteral("n_pr")));
        QCOMPARE(rows.value(QStringLiteral("vsegoChasov")).toDouble(), 2.0);
        // A column the grid does not show still counts.
        rows.setValue(QStringLiteral("rukov_d_proj"), 1);
        QCOMPARE(rows.value(QStringLiteral("vsegoChasov")).toDouble(), 3.0);
        QCOMPARE(w.f->DBGridEh1.footerValue(23), 3.0 + 36.0 + 4.2);
    }

    void lookupsOfTheRow()
    {
        Window w;
        w.down(kFullTime);
        db::Dataset& rows = w.rows();
        QCOMPARE(rows.asString(QStringLiteral("plan_fakt_st")), QStringLiteral("План"));
        QCOMPARE(
            rows.asString(QStringLiteral("vid_zaniatiy")),
            w.probe(QStringLiteral("SELECT name_vid_zaniatiy FROM vid_zaniatiy WHERE id_vid_zaniatiy = 1")).toString());
        rows.setValue(QStringLiteral("plan_fakt"), 1);
        QCOMPARE(rows.asString(QStringLiteral("plan_fakt_st")), QStringLiteral("Факт"));
        rows.setValue(QStringLiteral("plan_fakt"), 7);
        QVERIFY(rows.isNull(QStringLiteral("plan_fakt_st")));
        rows.setValue(QStringLiteral("id_vid_zaniatiy"), 999);
        QVERIFY(rows.isNull(QStringLiteral("vid_zaniatiy")));
    }

    // A pending edit is saved when the window closes; when the database
    // refuses it the user is asked once: back to editing keeps the window
    // open with the user's value, dropping the change closes it.
    void editSavedOnClose()
    {
        Window w;
        w.down(kFullTime);
        w.rows().setValue(QStringLiteral("n_sem"), 4);
        QVERIFY(w.f->FormCloseQuery());
        QCOMPARE(w.probe(QStringLiteral("SELECT n_sem FROM MIVOkrdt WHERE id_mivoKrdt = 41")).toDouble(), 4.0);

        w.refuse("UPDATE");
        w.rows().setValue(QStringLiteral("n_sem"), 6);
        w.p.dialogs.answers = {ui::MsgButton::Cancel};
        QVERIFY(!w.f->FormCloseQuery());
        QCOMPARE(w.p.dialogs.messages.size(), 1);
        QVERIFY(w.p.dialogs.messages[0].text.contains(QStringLiteral("Изменение запрещено администратором")));
        QCOMPARE(w.rows().state(), db::Dataset::State::Edit);
        QCOMPARE(w.rows().asFloat(QStringLiteral("n_sem")), 6.0);
        w.p.dialogs.answers = {ui::MsgButton::Discard};
        QVERIFY(w.f->FormCloseQuery());
        QCOMPARE(w.probe(QStringLiteral("SELECT n_sem FROM MIVOkrdt WHERE id_mivoKrdt = 41")).toDouble(), 4.0);
    }

    // A box change that closes the grid posts the pending edit first, to the
    // row it was made in; when refused, the user is told and, going back to
    // editing, the pick is undone and the edit stays in the grid.
    void editPostedBeforeABoxChange()
    {
        Window w;
        w.down(kFullTime);
        w.rows().moveTo(1);
        w.rows().setValue(QStringLiteral("n_sem"), 5);
        w.f->DBLookupComboboxEh8.pick(3);
        QVERIFY(!w.rows().isOpen());
        QCOMPARE(w.probe(QStringLiteral("SELECT n_sem FROM MIVOkrdt WHERE id_mivoKrdt = 42")).toDouble(), 5.0);

        w.f->DBLookupComboboxEh8.pick(2);
        w.f->DBLookupComboboxEh7.pick(1);
        w.refuse("UPDATE");
        w.rows().setValue(QStringLiteral("n_sem"), 7);
        QVERIFY(w.step([&] { w.f->DBLookupComboboxEh6.pick(108); }));
        QVERIFY(w.p.dialogs.messages.last().text.contains(QStringLiteral("Изменение запрещено администратором")));
        QCOMPARE(w.f->DBLookupComboboxEh6.key(), 107);
        QVERIFY(w.rows().isOpen());
        QCOMPARE(w.rows().state(), db::Dataset::State::Edit);
        QCOMPARE(w.rows().asFloat(QStringLiteral("n_sem")), 7.0);
    }

    // The stream's teacher over the academic year, under the grid: their
    // elective and regular rows of the department together, by half-year;
    // the current row's unsaved change counted from its edit buffer.
    void teacherYearOfTheStream()
    {
        Window w;
        load::TeacherYear& year = w.f->teacherYear;
        year.setShown(true);
        w.down(kFullTime);
        QVERIFY(w.rows().recordCount() > 0);
        QVERIFY2(year.caption.caption().startsWith(w.f->DBLookupComboboxEh8.text() + QStringLiteral(" за учебный год")),
                 qPrintable(year.caption.caption()));
        const auto planIn = [&](int halfYear) {
            const auto it = year.saved().find(halfYear);
            return it == year.saved().end() ? 0.0 : it->second.plan;
        };
        const double streamHours
            = w.probe(QStringLiteral("SELECT SUM(IFNULL(n_lk, 0) + IFNULL(n_pr, 0) + IFNULL(n_sem, 0)) FROM MIVOkrdt "
                                     "WHERE id_teacher = %1 AND id_kafedra = %2 AND id_a_year = %3 AND id_w_s = %4 "
                                     "AND subgroup = %5 AND id_discipline = %6")
                          .arg(kFullTime.teacher)
                          .arg(kDepartment)
                          .arg(kYear)
                          .arg(kFullTime.halfYear)
                          .arg(kFullTime.stream)
                          .arg(kFullTime.discipline))
                  .toDouble();
        QVERIFY(streamHours > 0);
        QVERIFY(planIn(kFullTime.halfYear) >= streamHours);

        // A regular row of hers made meanwhile counts too once read again.
        const double before = planIn(kFullTime.halfYear);
        const QVariant entry = w.probe(QStringLiteral("SELECT MIN(e.id_educ_sh) FROM educ_sh e INNER JOIN semester s ON "
                                                      "s.id_semester = e.id_semester WHERE e.id_kafedra = %1 AND "
                                                      "e.id_a_year = %2 AND s.id_w_s = %3")
                                           .arg(kDepartment)
                                           .arg(kYear)
                                           .arg(kFullTime.halfYear));
        w.probe(QStringLiteral("INSERT INTO MIVO (id_educ_sh, id_group, id_teacher, n_pr, plan_fakt) VALUES (%1, 1, %2, 8, 0)")
                    .arg(entry.toLongLong())
                    .arg(kFullTime.teacher));
        w.rows().reopen();
        QCOMPARE(planIn(kFullTime.halfYear), before + 8);

        w.rows().setValue(QStringLiteral("n_sem"), w.rows().asFloat(QStringLiteral("n_sem")) + 2.5);
        QCOMPARE(year.withChange().at(kFullTime.halfYear).plan, before + 8 + 2.5);
        QVERIFY2(year.caption.caption().endsWith(QStringLiteral("(+2,5)")), qPrintable(year.caption.caption()));
    }

    void teacherReport()
    {
        Window w;
        w.f->RzBitBtn5.click();
        QVERIFY(w.p.dialogs.openedUrls.isEmpty());
        w.down(kFullTime);
        w.f->RzBitBtn5.click();
        QCOMPARE(w.p.dialogs.openedUrls.size(), 1);
        QVERIFY2(w.p.dialogs.openedUrls[0].endsWith(QStringLiteral("&teacher=2&year=4&kaf=1")),
                 qPrintable(w.p.dialogs.openedUrls[0]));
        QVERIFY(w.p.dialogs.openedUrls[0].startsWith(app::Form4->T_Default_url));
    }
};

QTEST_MAIN(ElectiveWindowTest)
#include "test_elective_window.moc"
