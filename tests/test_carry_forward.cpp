// "Как в прошлом году": last year's load of a department carried forward to
// the year being distributed. A department of its own is laid out beside the
// demo's (last year two groups and three teachers, this year three groups),
// so every rule of the matching can be seen in a few rows: the preview, the
// write (one transaction per curriculum entry, checked again inside it), and
// the undo that keeps what someone else changed since. Then the dialog as
// the overview and the distribution window run it.

#include "common/globals.h"
#include "db/connection.h"
#include "db/data_module.h"
#include "db/hour_kinds.h"
#include "demo/demo_facts.h"
#include "load/carry_forward.h"
#include "load/carry_forward_dialog.h"
#include "load/carry_forward_dialog_view.h"
#include "load/distribution_window.h"
#include "main/main_window.h"
#include "overview/overview_window.h"
#include "support/demo_fixture.h"
#include "support/distribution_fixture.h"
#include "ui/work_windows.h"

#include <QAbstractItemModel>
#include <QSqlDatabase>
#include <QSqlError>
#include <QSqlQuery>
#include <QTableView>
#include <QUuid>
#include <QtTest>

using namespace mivo;

namespace {

constexpr qint64 kDepartment = 99;
constexpr qint64 kLastYear = 3;
constexpr qint64 kYear = 4;
constexpr qint64 kEntry = 9411; // this year's regular entry; last year's is 9401
constexpr qint64 kElective = 9412; // this year's elective entry; last year's is 9402
const QString kFirst = QStringLiteral("Первов Пётр Петрович"); // 9001
const QString kSecond = QStringLiteral("Вторых Вера Васильевна"); // 9002
const QString kThird = QStringLiteral("Третьяков Тимур Тимурович"); // 9003

// Runs statements straight on the database file, outside the program: the
// other user, or the administrator laying out the department.
void rawExec(const QString& file, const QStringList& statements)
{
    // A fresh unique connection name keeps each call apart from the program's own connection and
    // from earlier calls. The inner braces destroy the database handle and its queries before
    // removeDatabase below, which Qt needs before it can drop the connection.
    const QString name = QUuid::createUuid().toString();
    {
        QSqlDatabase db = QSqlDatabase::addDatabase(QStringLiteral("QSQLITE"), name);
        db.setDatabaseName(file);
        if (!db.open())
            qFatal("cannot open %s", qPrintable(file));
        // Statements run in the given order, so a test's changes act on the rows inserted before
        // them. The first statement that fails stops the whole run, rather than leaving a test
        // over half a layout.
        for (const QString& sql : statements) {
            QSqlQuery q(db);
            if (!q.exec(sql))
                qFatal("%s: %s", qPrintable(sql), qPrintable(q.lastError().text()));
        }
    }
    QSqlDatabase::removeDatabase(name);
}

// The department of the tests. Last year (3), semester 7: П-1 had Первов
// for lectures and practicals (and 5 hours of credits, which no plan
// gives); П-2 had Первов for lectures and Вторых for practicals, and a row
// of what Вторых did (plan_fakt 1), which is not carried. This year (4)
// the same entry has Н-1, Н-2 and Н-3. The elective discipline had two
// streams: Первов's stream 1 (a lecture row and a practical row) and
// Вторых's stream 2 (one row).
const QStringList kDepartmentRows {
    QStringLiteral("INSERT INTO Kafedra (id_kafedra, f1) VALUES (99, 'Кафедра для переноса')"),
    QStringLiteral("INSERT INTO User_Kafedra (id_login, id_kafedra) VALUES (1, 99)"),
    QStringLiteral("INSERT INTO t_fio (id_teacher, t_fio, s_t_fio) VALUES (9001, 'Первов Пётр Петрович', "
                   "'Первов П. П.'), (9002, 'Вторых Вера Васильевна', 'Вторых В. В.'), "
                   "(9003, 'Третьяков Тимур Тимурович', 'Третьяков Т. Т.')"),
    QStringLiteral("INSERT INTO pps (id_pps, id_teacher, id_kafedra, id_pps_kind) VALUES (9001, 9001, 99, 1), "
                   "(9002, 9002, 99, 1), (9003, 9003, 99, 2)"),
    QStringLiteral("INSERT INTO discipline (id_discipline, discipline) VALUES (9101, 'Регулярная дисциплина'), "
                   "(9102, 'Дисциплина по выбору')"),
    QStringLiteral("INSERT INTO speciality (id_speciality, [p25-1], p25_2, id_f_educ, id_faculty) "
                   "VALUES (9201, '99.99.99', 'Специальность переноса', 1, 1)"),
    QStringLiteral("INSERT INTO com_sfe (id_com_sfe, id_speciality, id_faculty) VALUES (9201, 9201, 1)"),
    QStringLiteral("INSERT INTO [group] (id_group, p20, id_sub_group_int, id_faculty) VALUES (9301, 'П-1', 1, 1), "
                   "(9302, 'П-2', 2, 1), (9311, 'Н-1', 1, 1), (9312, 'Н-2', 2, 1), (9313, 'Н-3', 3, 1)"),
    QStringLiteral("INSERT INTO g_s (id_g_s, id_group, id_speciality, o_z) VALUES (9301, 9301, 9201, 0), "
                   "(9302, 9302, 9201, 0), (9311, 9311, 9201, 0), (9312, 9312, 9201, 0), (9313, 9313, 9201, 0)"),
    QStringLiteral("INSERT INTO g_r_y (id_g_r_y, id_group, id_a_year, id_rate) VALUES (9301, 9301, 3, 4), "
                   "(9302, 9302, 3, 4), (9311, 9311, 4, 4), (9312, 9312, 4, 4), (9313, 9313, 4, 4)"),
    QStringLiteral("INSERT INTO educ_sh (id_educ_sh, id_a_year, id_kafedra, id_semester, id_speciality, id_faculty, "
                   "id_f_educ, id_discipline, id_examination, isSelect, p51, p52, p53, Krdt, id_ebe_var) VALUES "
                   "(9401, 3, 99, 7, 9201, 1, 1, 9101, 1, 0, 36, NULL, 72, 4, 1), "
                   "(9411, 4, 99, 7, 9201, 1, 1, 9101, 1, 0, 36, NULL, 72, 4, 1), "
                   "(9402, 3, 99, 7, 9201, 1, 1, 9102, 2, 1, 18, NULL, 36, 2, 2), "
                   "(9412, 4, 99, 7, 9201, 1, 1, 9102, 2, 1, 18, NULL, 36, 2, 2)"),
    QStringLiteral("INSERT INTO MIVO (id_educ_sh, id_teacher, id_group, n_lk, n_pr, prov_reyt, QOR_user, QOR_update, "
                   "plan_fakt, id_type_chasov, id_ebe_var, Vedomost) VALUES "
                   "(9401, 9001, 9301, 36, 72, 5, 'demo', '2025-09-01T10:00:00.000', 0, 1, 1, 1), "
                   "(9401, 9001, 9302, 36, NULL, 0, 'demo', '2025-09-01T10:00:00.000', 0, 1, 1, 0), "
                   "(9401, 9002, 9302, 0, 72, 0, 'demo', '2025-09-01T10:00:00.000', 0, 1, 1, 1), "
                   "(9401, 9002, 9302, 0, 70, 0, 'demo', '2026-06-01T10:00:00.000', 1, 1, 1, 0)"),
    QStringLiteral("INSERT INTO MIVOkrdt (id_f_educ, id_o_z, id_a_year, id_w_s, id_semester, id_kafedra, id_teacher, "
                   "id_discipline, kredit, id_examination, subgroup, id_vid_zaniatiy, id_ebe_var, plan_fakt, "
                   "id_type_chasov, n_lk, n_pr, QOR_user, QOR_update, dop_potokname, Vedomost) VALUES "
                   "(1, 0, 3, 1, 7, 99, 9001, 9102, 2, 2, 1, 1, 2, 0, 1, 18, NULL, 'demo', "
                   "'2025-09-01T10:00:00.000', 'Леч1, 4-курс', 0), "
                   "(1, 0, 3, 1, 7, 99, 9001, 9102, 2, 2, 1, 2, 2, 0, 1, NULL, 36, 'demo', "
                   "'2025-09-01T10:00:00.000', 'Леч1, 4-курс', 1), "
                   "(1, 0, 3, 1, 7, 99, 9002, 9102, 2, 2, 2, 2, 2, 0, 1, 18, 36, 'demo', "
                   "'2025-09-01T10:00:00.000', 'Леч2, 4-курс', 1)"),
};

// A program signed in as "demo" (who works for the department of the tests
// as well) over a fresh demo database with that department.
struct Department {
    // The member p is built before this body runs, so file() already names the fixture's database.
    // The department's rows are written before sign-in, so the program finds the department on its
    // first read. The changes come after the base rows, so their UPDATE and DELETE statements
    // reach the inserted rows.
    explicit Department(const QStringList& changes = {})
    {
        rawExec(file(), kDepartmentRows + changes);
        if (!p.signIn(QStringLiteral("demo"), QStringLiteral("demo2026")))
            qFatal("sign-in failed");
        p.form4->FormShow();
    }
    QString file() const { return p.folder.databaseFile(); }
    // Each call builds an engine over the same connection the windows use, so what it writes is
    // visible to them without reopening anything.
    load::CarryForward engine() { return load::CarryForward(p.dm->ADOCon); }
    // The default share 0.2 is the 20% named in the "план отличается более чем на 20%" reason.
    // Entry 0 in the scope takes every curriculum entry of the department and year; oneEntryOnly
    // passes kEntry instead to narrow it.
    load::CarryPreview preview(double share = 0.2)
    {
        return engine().preview({kDepartment, kYear, 0}, share);
    }
    // Used for single-value SELECTs whose result the tests compare as text or as a number.
    QVariant probe(const QString& sql) const { return test::probe(file(), sql); }

    test::ProgramFixture p;
};

// Shows the work windows the way the Qt host does: their first showing runs.
class RunningHost : public ui::WorkWindowHost {
public:
    // Running FormShow here is what lets the overview load its figures when OverviewButtonClick
    // shows it.
    void showChild(ui::Form& form) override { form.FormShow(); }
    // Activating and maximizing mean nothing without a screen, so both are left empty.
    void activate(ui::Form&) override { }
    void maximize(ui::Form&) override { }
};

// A row as the tests read it: teacher, reason, hours, check mark.
QString signature(const load::CarryRow& row)
{
    // An unmatched row gets an empty teacher, so its signature starts with "|", as in "|нет
    // соответствия в прошлом году||✗". A matched row with a null teacher reads "нет
    // преподавателя". A row with no reason gives an empty middle field, as in kFirst + "||лекц.
    // 36, практ. 72|✓".
    const QString teacher = row.noMatch ? QString() : row.teacher.isNull() ? QStringLiteral("нет преподавателя")
                                                                            : row.teacherName;
    return QStringLiteral("%1|%2|%3|%4")
        .arg(teacher, load::carryReasonText(row.reason, 20), row.hoursText(),
             row.checked ? QStringLiteral("✓") : QStringLiteral("✗"));
}

// Rows are taken in preview order, so the expected lists in preview_data also check the order of
// the rows.
QStringList signaturesOf(const load::CarryPreview& preview, const QString& target)
{
    QStringList out;
    for (const load::CarryRow& row : preview.rows)
        if (row.target == target)
            out << signature(row);
    return out;
}

// Finds the row by group or stream and by last year's teacher name, which stays the same even
// after a different teacher is chosen. It returns -1 when no row matches.
int rowOf(const load::CarryPreview& preview, const QString& target, const QString& lastTeacher)
{
    for (size_t i = 0; i < preview.rows.size(); ++i)
        if (preview.rows[i].target == target && preview.rows[i].lastTeacherName == lastTeacher)
            return int(i);
    return -1;
}

// A fixed stamp lets the tests find the written rows by QOR_update and pass the same moment to
// every write.
const QString kStamp = QStringLiteral("2026-12-13T09:30:15.000");
QDateTime stamp()
{
    return QDateTime::fromString(kStamp, Qt::ISODateWithMs);
}

} // namespace

class CarryForwardTest : public QObject {
    Q_OBJECT

private slots:
    // --- the preview: which rows are proposed, with what, and why not ------
    void preview_data()
    {
        // changes are extra SQL statements run after the base rows. target is the group or stream
        // whose rows are compared. expected holds their signatures in order.
        QTest::addColumn<QStringList>("changes");
        QTest::addColumn<QString>("target");
        QTest::addColumn<QStringList>("expected");

        // Suffix of a row that has no reason and is checked; together with the teacher and hours
        // it gives "teacher||hours|✓".
        const QString ok = QStringLiteral("|✓");
        // Н-1 and П-1 both have sub-group 1, so they match. The hours are 9411's p51 = 36 lectures
        // and p53 = 72 practicals. The 5 credits are not part of the hours.
        QTest::newRow("same discipline: teacher and kinds from last year, hours from this year's plan")
            << QStringList() << QStringLiteral("Н-1")
            << QStringList {kFirst + QStringLiteral("||лекц. 36, практ. 72") + ok};
        // This year's p53 is raised to 80 and last year's n_pr is cut to 60. The row shows 80, so
        // the hours come from the plan alone.
        QTest::newRow("the plan of this year, not last year's figures")
            << QStringList {QStringLiteral("UPDATE educ_sh SET p53 = 80 WHERE id_educ_sh = 9411"),
                            QStringLiteral("UPDATE MIVO SET n_pr = 60 WHERE id_group = 9301")}
            << QStringLiteral("Н-1") << QStringList {kFirst + QStringLiteral("||лекц. 36, практ. 80") + ok};
        // Н-2 matches П-2 through sub-group 2. There the first teacher had only lectures and the
        // second only practicals, so two rows come out. The plan_fakt 1 row with 70 hours yields
        // nothing.
        QTest::newRow("split groups matched by their order; fact rows not carried")
            << QStringList() << QStringLiteral("Н-2")
            << QStringList {kFirst + QStringLiteral("||лекц. 36") + ok, kSecond + QStringLiteral("||практ. 72") + ok};
        // Last year's lectures were split 24 and 12, that is 2/3 and 1/3. This year's 42 planned
        // lecture hours become 28 for the first teacher and 14 for the second.
        QTest::newRow("a kind split between teachers: this year's plan in last year's shares")
            << QStringList {QStringLiteral("UPDATE MIVO SET n_lk = 24 WHERE id_group = 9301"),
                            QStringLiteral("INSERT INTO MIVO (id_educ_sh, id_teacher, id_group, n_lk, plan_fakt) "
                                           "VALUES (9401, 9002, 9301, 12, 0)"),
                            QStringLiteral("UPDATE educ_sh SET p51 = 42 WHERE id_educ_sh = 9411")}
            << QStringLiteral("Н-1")
            << QStringList {kFirst + QStringLiteral("||лекц. 28, практ. 72") + ok,
                            kSecond + QStringLiteral("||лекц. 14") + ok};
        // Н-3 has sub-group 3 and last year has no such group. Its row carries no teacher and no
        // hours, and it is unchecked.
        QTest::newRow("one group more this year")
            << QStringList() << QStringLiteral("Н-3")
            << QStringList {QStringLiteral("|нет соответствия в прошлом году||✗")};
        // Last year's entry moves to semester 9, so no entry of semester 7 is left to match.
        QTest::newRow("no entry last year with the same semester")
            << QStringList {QStringLiteral("UPDATE educ_sh SET id_semester = 9 WHERE id_educ_sh = 9401")}
            << QStringLiteral("Н-1") << QStringList {QStringLiteral("|нет соответствия в прошлом году||✗")};
        // A different speciality on last year's entry breaks the match in the same way.
        QTest::newRow("no entry last year of the same speciality")
            << QStringList {QStringLiteral("UPDATE educ_sh SET id_speciality = 1 WHERE id_educ_sh = 9401")}
            << QStringLiteral("Н-2") << QStringList {QStringLiteral("|нет соответствия в прошлом году||✗")};
        // Only the second teacher's row loses its teacher; the first teacher's lecture row in the
        // same group is still proposed. The gone row keeps its 72 hours but cannot be checked.
        QTest::newRow("teacher gone")
            << QStringList {QStringLiteral("UPDATE pps SET id_pps_kind = 5 WHERE id_pps = 9002")}
            << QStringLiteral("Н-2")
            << QStringList {kFirst + QStringLiteral("||лекц. 36") + ok,
                            QStringLiteral("нет преподавателя|преподаватель не работает на кафедре|практ. 72|✗")};
        // A single row already in this year's entry for Н-2 blocks both proposed rows of that
        // group. Their hours are still shown.
        QTest::newRow("group already has rows")
            << QStringList {QStringLiteral("INSERT INTO MIVO (id_educ_sh, id_teacher, id_group, n_pr, plan_fakt) "
                                           "VALUES (9411, 9003, 9312, 10, 0)")}
            << QStringLiteral("Н-2")
            << QStringList {kFirst + QStringLiteral("|у группы уже есть строки|лекц. 36|✗"),
                            kSecond + QStringLiteral("|у группы уже есть строки|практ. 72|✗")};
        // 90 against last year's 72 differs by 18, which is 25% of 72. That is above 20%, and it
        // stays below the 26% tried in shareAndChosenTeacherDecideAgain.
        QTest::newRow("plan differs by more than the share")
            << QStringList {QStringLiteral("UPDATE educ_sh SET p53 = 90 WHERE id_educ_sh = 9411")}
            << QStringLiteral("Н-1")
            << QStringList {kFirst + QStringLiteral("|план отличается более чем на 20%|лекц. 36, практ. 90|✗")};
        // A kind planned this year but empty last year counts as a plan difference. The shown
        // hours still list only lectures and practicals.
        QTest::newRow("a kind planned this year and not last year")
            << QStringList {QStringLiteral("UPDATE educ_sh SET p52 = 18 WHERE id_educ_sh = 9411")}
            << QStringLiteral("Н-1")
            << QStringList {kFirst + QStringLiteral("|план отличается более чем на 20%|лекц. 36, практ. 72|✗")};
        // An elective is matched by stream number and form of study, not by group. Stream 1's
        // lecture row and practical row are each carried as their own row, with 9412's hours of 18
        // and 36.
        QTest::newRow("elective streams, each with its teacher and rows")
            << QStringList() << QStringLiteral("поток 1, очная")
            << QStringList {kFirst + QStringLiteral("||лекц. 18") + ok, kFirst + QStringLiteral("||практ. 36") + ok};
        // A MIVOkrdt row for subgroup 2 of the discipline in year 4 marks stream 2 as already
        // having rows.
        QTest::newRow("elective stream already there this year")
            << QStringList {QStringLiteral(
                   "INSERT INTO MIVOkrdt (id_o_z, id_a_year, id_w_s, id_semester, id_kafedra, id_teacher, "
                   "id_discipline, subgroup, plan_fakt) VALUES (0, 4, 1, 7, 99, 9002, 9102, 2, 0)")}
            << QStringLiteral("поток 2, очная")
            << QStringList {kSecond + QStringLiteral("|у группы уже есть строки|лекц. 18, практ. 36|✗")};
        // Removing the pps row has the same effect as a pps kind of 5: the stream loses its
        // teacher.
        QTest::newRow("elective stream whose teacher is gone")
            << QStringList {QStringLiteral("DELETE FROM pps WHERE id_pps = 9002")} << QStringLiteral("поток 2, очная")
            << QStringList {QStringLiteral("нет преподавателя|преподаватель не работает на кафедре|лекц. 18, практ. 36|✗")};
    }
    void preview()
    {
        QFETCH(QStringList, changes);
        QFETCH(QString, target);
        QFETCH(QStringList, expected);
        // Each data row gets a fresh database with its own changes, so the cases cannot affect one
        // another.
        Department d(changes);
        const load::CarryPreview preview = d.preview();
        // Year 3 is found as the year before the year being distributed.
        QCOMPARE(preview.lastYear, kLastYear);
        QCOMPARE(signaturesOf(preview, target), expected);
    }

    // Credits and the other kinds no plan speaks of are named, not carried.
    void kindsWithoutAPlanAreNamedNotCarried()
    {
        Department d;
        const load::CarryPreview preview = d.preview();
        const int row = rowOf(preview, QStringLiteral("Н-1"), kFirst);
        QVERIFY(row >= 0);
        // The prov_reyt value of 5 on П-1's row has no planned kind, so it is named in notCarried
        // with its hours and never written.
        QCOMPARE(preview.rows[size_t(row)].notCarried, QStringList {QStringLiteral("Прием зачета 5")});
    }

    // The share the plan may differ by decides again; a teacher chosen for
    // a row whose teacher is gone makes it a row to write.
    void shareAndChosenTeacherDecideAgain()
    {
        // Two obstacles at once: Н-1's plan differs by 25%, and the second teacher is gone from
        // Н-2.
        Department d({QStringLiteral("UPDATE educ_sh SET p53 = 90 WHERE id_educ_sh = 9411"),
                      QStringLiteral("UPDATE pps SET id_pps_kind = 5 WHERE id_pps = 9002")});
        load::CarryPreview preview = d.preview();
        const size_t n1 = size_t(rowOf(preview, QStringLiteral("Н-1"), kFirst));
        const size_t gone = size_t(rowOf(preview, QStringLiteral("Н-2"), kSecond));
        QCOMPARE(preview.rows[n1].reason, load::CarryReason::PlanDiffers);
        // At 30% the difference of 25% is allowed, so the reason clears and the row becomes
        // checked.
        preview.applyShare(0.3);
        QCOMPARE(preview.rows[n1].reason, load::CarryReason::None);
        QVERIFY(preview.rows[n1].checked);
        preview.rows[n1].checked = false; // the user's own choice stays ...
        // At 26% the reason is still None, so the row keeps the check state the user set.
        preview.applyShare(0.26);
        QVERIFY(!preview.rows[n1].checked);
        preview.applyShare(0.1); // ... until the reason changes
        QCOMPARE(preview.rows[n1].reason, load::CarryReason::PlanDiffers);

        // A row whose teacher is gone cannot be checked by the user.
        QVERIFY(!preview.rows[gone].checkable());
        // The share does not touch a TeacherGone reason.
        preview.applyShare(0.3);
        QCOMPARE(preview.rows[gone].reason, load::CarryReason::TeacherGone);
        // Teacher 9003 has pps kind 2 in the department and can still be chosen. Choosing a
        // teacher clears the reason and checks the row.
        preview.chooseTeacher(gone, 9003);
        QCOMPARE(preview.rows[gone].teacherName, kThird);
        QCOMPARE(preview.rows[gone].reason, load::CarryReason::None);
        QVERIFY(preview.rows[gone].checked);
        // A null choice brings back the gone reason and unchecks the row.
        preview.chooseTeacher(gone, QVariant());
        QCOMPARE(preview.rows[gone].reason, load::CarryReason::TeacherGone);
        QVERIFY(!preview.rows[gone].checked);
    }

    // Only the chosen curriculum entry, as the distribution window asks.
    void oneEntryOnly()
    {
        Department d;
        // With kEntry as the scope's entry, the elective entry 9412 drops out and every row
        // belongs to 9411.
        const load::CarryPreview preview = d.engine().preview({kDepartment, kYear, kEntry});
        QVERIFY(!preview.rows.empty());
        for (const load::CarryRow& row : preview.rows)
            QCOMPARE(row.entry, kEntry);
    }

    // --- writing ----------------------------------------------------------------
    void writesTheCheckedRowsStamped()
    {
        Department d;
        load::CarryPreview preview = d.preview();
        // Unchecking the second teacher's Н-2 row leaves 5 of the 6 proposed rows to write.
        preview.rows[size_t(rowOf(preview, QStringLiteral("Н-2"), kSecond))].checked = false;
        const load::CarryWriteResult result = d.engine().write(preview, QStringLiteral("demo"), stamp());
        QCOMPARE(result.failed, QStringList());
        QCOMPARE(result.skipped, QStringList());
        QCOMPARE(int(result.written.size()), 5); // Н-1, Н-2 Первов, three stream rows

        // Н-1 gets lectures 36 and practicals 72 with prov_reyt 0, because the credits are not
        // carried. Н-2 gets only the lecture hours, so its n_pr stays NULL. Both keep id_ebe_var 1
        // from the entry.
        QCOMPARE(d.probe(QStringLiteral("SELECT group_concat(id_group || ':' || id_teacher || ':' || n_lk || ':' || "
                                        "IFNULL(n_pr, '-') || ':' || IFNULL(prov_reyt, '-') || ':' || id_ebe_var, ';') "
                                        "FROM (SELECT * FROM MIVO WHERE id_educ_sh = 9411 ORDER BY id_group)"))
                     .toString(),
                 QStringLiteral("9311:9001:36.0:72.0:0.0:1;9312:9001:36.0:-:0.0:1"));
        // The LIKE matches the fixed stamp whatever separator is stored between its parts.
        // plan_fakt 0 shows the written rows are plan rows.
        QCOMPARE(d.probe(QStringLiteral("SELECT COUNT(*) FROM MIVO WHERE id_educ_sh = 9411 AND QOR_user = 'demo' "
                                        "AND QOR_update LIKE '2026-12-13%09:30:15%' AND plan_fakt = 0"))
                     .toInt(),
                 2);
        // The stream rows go to year 4 with the subgroup, the kind of class (id_vid_zaniatiy) and
        // the hours kept. Stream 2 stays a single row holding both lectures and practicals.
        QCOMPARE(d.probe(QStringLiteral("SELECT group_concat(id_teacher || ':' || subgroup || ':' || id_vid_zaniatiy "
                                        "|| ':' || IFNULL(n_lk, '-') || ':' || IFNULL(n_pr, '-') || ':' || id_w_s || "
                                        "':' || QOR_user, ';') FROM (SELECT * FROM MIVOkrdt WHERE id_a_year = 4 AND "
                                        "id_kafedra = 99 ORDER BY id_mivoKrdt)"))
                     .toString(),
                 QStringLiteral("9001:1:1:18.0:-:1:demo;9001:1:2:-:36.0:1:demo;9002:2:2:18.0:36.0:1:demo"));
        // Read again, the groups written have rows now.
        const load::CarryPreview again = d.preview();
        // The preview reads the database afresh, so what was just written blocks the same group
        // now.
        QCOMPARE(again.rows[size_t(rowOf(again, QStringLiteral("Н-1"), kFirst))].reason,
                 load::CarryReason::TargetHasRows);
    }

    // A row that appeared in a group after the preview keeps the group's
    // rows from being written; they are named, the other groups written.
    void rowThatAppearedMeanwhileIsSkippedAndNamed()
    {
        Department d;
        const load::CarryPreview preview = d.preview();
        // The other user's row goes in after the preview, so only the check made again during the
        // write can see it.
        rawExec(d.file(), {QStringLiteral("INSERT INTO MIVO (id_educ_sh, id_teacher, id_group, n_pr, QOR_user, "
                                          "plan_fakt) VALUES (9411, 9003, 9312, 10, 'demo2', 0)")});
        const load::CarryWriteResult result = d.engine().write(preview, QStringLiteral("demo"), stamp());
        QCOMPARE(result.failed, QStringList());
        // Both Н-2 rows are skipped. The first message names the group and the teacher.
        QCOMPARE(result.skipped.size(), 2);
        QVERIFY2(result.skipped[0].contains(QStringLiteral("Н-2")) && result.skipped[0].contains(kFirst),
                 qPrintable(result.skipped[0]));
        QVERIFY2(result.skipped[1].contains(kSecond), qPrintable(result.skipped[1]));
        // The only row in Н-2 is the other user's; nothing carried was added beside it.
        QCOMPARE(d.probe(QStringLiteral("SELECT group_concat(id_teacher || ':' || QOR_user, ';') FROM MIVO "
                                        "WHERE id_educ_sh = 9411 AND id_group = 9312"))
                     .toString(),
                 QStringLiteral("9003:demo2"));
        // Н-1 belongs to the same entry and is still written. A skip drops a group's rows, not the
        // whole entry.
        QCOMPARE(d.probe(QStringLiteral("SELECT COUNT(*) FROM MIVO WHERE id_educ_sh = 9411 AND id_group = 9311"))
                     .toInt(),
                 1);
    }

    // A failure in the middle of an entry leaves nothing of that entry; the
    // other entries are written.
    void failureMidEntryLeavesNothingOfIt()
    {
        Department d;
        const load::CarryPreview preview = d.preview();
        // The second group's row is refused after the first group's row was
        // written in the same transaction.
        rawExec(d.file(), {QStringLiteral("CREATE TRIGGER refuse_n2 BEFORE INSERT ON MIVO WHEN NEW.id_group = 9312 "
                                          "BEGIN SELECT RAISE(ABORT, 'строки группы Н-2 запрещены'); END")});
        const load::CarryWriteResult result = d.engine().write(preview, QStringLiteral("demo"), stamp());
        // One failure for the regular discipline's entry. The message carries the database's error
        // text.
        QCOMPARE(result.failed.size(), 1);
        QVERIFY2(result.failed[0].contains(QStringLiteral("Регулярная дисциплина"))
                     && result.failed[0].contains(QStringLiteral("строки группы Н-2 запрещены")),
                 qPrintable(result.failed[0]));
        // Н-1's row was rolled back along with Н-2's, so entry 9411 has no rows at all.
        QCOMPARE(d.probe(QStringLiteral("SELECT COUNT(*) FROM MIVO WHERE id_educ_sh = 9411")).toInt(), 0);
        QCOMPARE(int(result.written.size()), 3); // the elective discipline's streams
        // The elective's entry had its own transaction, so its three rows stay.
        QCOMPARE(d.probe(QStringLiteral("SELECT COUNT(*) FROM MIVOkrdt WHERE id_a_year = 4 AND id_kafedra = 99"))
                     .toInt(),
                 3);
    }

    // --- taking it back ---------------------------------------------------------
    void undoKeepsWhatAnotherUserChanged()
    {
        Department d;
        const load::CarryPreview preview = d.preview();
        // With nothing unchecked, all 6 proposed rows are written: Н-1, two rows in Н-2 and three
        // stream rows.
        const load::CarryWriteResult written = d.engine().write(preview, QStringLiteral("demo"), stamp());
        QCOMPARE(int(written.written.size()), 6);
        // Another user then changes the second written row, altering its hours, user and stamp.
        const load::CarriedRow& changed = written.written[1];
        rawExec(d.file(), {QStringLiteral("UPDATE MIVO SET n_pr = 70, QOR_user = 'demo2', "
                                          "QOR_update = '2026-12-13T10:00:00.000' WHERE id_mivo = %1")
                               .arg(changed.id)});
        const load::CarryUndoResult undone = d.engine().undo(written.written);
        // Every row that still holds what the write left is deleted; the changed row is not.
        QCOMPARE(undone.removed, 5);
        // The kept row is reported by the same text it had when it was written.
        QCOMPARE(undone.kept, QStringList {changed.what});
        QCOMPARE(undone.failed, QStringList());
        QCOMPARE(d.probe(QStringLiteral("SELECT group_concat(id_mivo || ':' || n_pr) FROM MIVO WHERE id_educ_sh = 9411"))
                     .toString(),
                 QStringLiteral("%1:70.0").arg(changed.id));
        // All three stream rows were unchanged, so all of them are gone.
        QCOMPARE(d.probe(QStringLiteral("SELECT COUNT(*) FROM MIVOkrdt WHERE id_a_year = 4 AND id_kafedra = 99"))
                     .toInt(),
                 0);
        // Last year's rows are what they were.
        QCOMPARE(d.probe(QStringLiteral("SELECT COUNT(*) FROM MIVO WHERE id_educ_sh = 9401")).toInt(), 4);
    }

    // A row whose stamp alone was renewed (saved again unchanged) is
    // someone else's save as well: kept.
    void undoKeepsARowSavedAgain()
    {
        Department d;
        const load::CarryWriteResult written = d.engine().write(d.preview(), QStringLiteral("demo"), stamp());
        const load::CarriedRow& saved = written.written[0];
        rawExec(d.file(), {QStringLiteral("UPDATE MIVO SET QOR_update = '2026-12-13T11:00:00.000' WHERE id_mivo = %1")
                               .arg(saved.id)});
        // Undo is given this single row, so it acts on nothing else that was written.
        const load::CarryUndoResult undone = d.engine().undo({saved});
        QCOMPARE(undone.removed, 0);
        QCOMPARE(undone.kept, QStringList {saved.what});
    }

    // --- the dialog --------------------------------------------------------------
    // From the overview: the department and year chosen there; a row
    // unchecked is not written; the report names what was written and left
    // out; the overview reads its figures again.
    void fromTheOverview()
    {
        Department d;
        RunningHost host;
        // The running host makes the overview load its figures when it is shown.
        d.p.form4->setWorkWindowHost(&host);
        d.p.form4->OverviewButtonClick();
        // The overview window is reached through the application-wide pointer.
        overview::OverviewWindow* w = app::Overview;
        QVERIFY(w);
        w->department.pick(kDepartment);
        w->year.pick(kYear);
        w->halfYear.pick(db::demo::facts::kAutumnHalfYear);
        // A fresh overview with its choices made is not stale.
        QVERIFY(!w->stale());
        QString shownYear, summaryBefore, summaryAfter;
        // The handler is registered before the click at the end of this test, which opens the
        // dialog modally. The dialog takes its department and year from the overview's choices.
        d.p.dialogs.onModal<load::CarryForwardDialog>([&](load::CarryForwardDialog& dialog) {
            dialog.FormShow();
            shownYear = dialog.year.caption() + QLatin1Char('/') + dialog.lastYear.caption();
            const size_t second = size_t(rowOf(dialog.preview(), QStringLiteral("Н-2"), kSecond));
            summaryBefore = dialog.summary.caption();
            // Unchecking the second teacher's Н-2 row drops the checked count from 6 to 5.
            dialog.setChecked(second, false);
            summaryAfter = dialog.summary.caption();
            dialog.writeRows.click();
            // Undo becomes available only once something has been written.
            QVERIFY(dialog.undo.enabled());
            dialog.closeButton.click();
        });
        w->carryForward.click();
        // The dialog shows this year's and last year's p32 side by side.
        QCOMPARE(shownYear, d.probe(QStringLiteral("SELECT p32 FROM a_year WHERE id_a_year = 4")).toString()
                     + QLatin1Char('/') + d.probe(QStringLiteral("SELECT p32 FROM a_year WHERE id_a_year = 3")).toString());
        // The 7 rows are Н-1, Н-2 twice, Н-3 and the three stream rows. Only Н-3 has a reason, so
        // 6 are proposed.
        QCOMPARE(summaryBefore, QStringLiteral("Строк: 7, предложено: 6, отмечено: 6, не переносится: 1"));
        QCOMPARE(summaryAfter, QStringLiteral("Строк: 7, предложено: 6, отмечено: 5, не переносится: 1"));
        // Of the regular entry, only Н-1 and the first teacher's Н-2 row were written.
        QCOMPARE(d.probe(QStringLiteral("SELECT COUNT(*) FROM MIVO WHERE id_educ_sh = 9411 AND QOR_user = 'demo'"))
                     .toInt(),
                 2);
        // The single message is the report of the write.
        QCOMPARE(d.p.dialogs.messages.size(), 1);
        const QString report = d.p.dialogs.messages.first().text;
        QVERIFY2(report.startsWith(QStringLiteral("Записано строк: 5.")), qPrintable(report));
        QVERIFY2(report.contains(QStringLiteral("«Отменить перенос»")), qPrintable(report));
        // Written through the program's connection: the overview read its
        // figures again at once.
        QVERIFY(!w->stale());
        // Н-1's practical figure shows 72 at once, read through the same connection that wrote it.
        QCOMPARE(w->rows.locate(QStringLiteral("group_name"), QStringLiteral("Н-1")), true);
        QCOMPARE(w->rows.asFloat(QStringLiteral("dist_pr")), 72.0);
        // Closing the windows and detaching the host keeps the program from using a host on this
        // test's stack after it returns.
        d.p.form4->workWindows().closeAll();
        d.p.form4->setWorkWindowHost(nullptr);
    }

    // Taken back in the dialog: every row written goes, the rest stays.
    // Read again after each, the preview keeps what the user decided.
    void undoInTheDialog()
    {
        // With the second teacher gone, both that teacher's Н-2 row and stream 2 need a teacher
        // chosen.
        Department d({QStringLiteral("UPDATE pps SET id_pps_kind = 5 WHERE id_pps = 9002")});
        d.p.dialogs.onModal<load::CarryForwardDialog>([&](load::CarryForwardDialog& dialog) {
            dialog.FormShow();
            const size_t gone = size_t(rowOf(dialog.preview(), QStringLiteral("Н-2"), kSecond));
            const size_t stream = size_t(rowOf(dialog.preview(), QStringLiteral("поток 2, очная"), kSecond));
            // Choosing teacher 9003 for both makes them proposed and checked. Stream 2 is then
            // unchecked by hand.
            dialog.chooseTeacher(gone, 9003);
            dialog.chooseTeacher(stream, 9003);
            dialog.setChecked(stream, false);
            dialog.writeRows.click();
            // After the write the preview is read again. It keeps the chosen teacher and the
            // unchecked state of stream 2.
            QCOMPARE(dialog.preview().rows[stream].teacherName, kThird);
            QVERIFY(!dialog.preview().rows[stream].checked);
            QCOMPARE(dialog.preview().rows[stream].reason, load::CarryReason::None);
            QCOMPARE(dialog.preview().rows[gone].reason, load::CarryReason::TargetHasRows);
            // Written: Н-1, Н-2's lecture and practical rows, and stream 1's two rows. Stream 2
            // was left out.
            QCOMPARE(int(dialog.written().size()), 5);
            QCOMPARE(d.probe(QStringLiteral("SELECT COUNT(*) FROM MIVO WHERE id_educ_sh = 9411 AND id_group = 9312 "
                                            "AND id_teacher = 9003"))
                         .toInt(),
                     1);
            dialog.undo.click(); // asked first: "Да"
            // After the undo nothing written is left, so undo turns off again.
            QVERIFY(!dialog.undo.enabled());
            QVERIFY(dialog.written().empty());
            // The deleted rows no longer block Н-2, and the teacher chosen for it stays.
            QCOMPARE(dialog.preview().rows[gone].reason, load::CarryReason::None);
            QCOMPARE(dialog.preview().rows[gone].teacherName, kThird);
        });
        load::CarryRequest request;
        request.scope = {kDepartment, kYear, 0};
        // runCarryForward opens the dialog that the handler above drives.
        QVERIFY(load::runCarryForward(d.p.dialogs, request));
        const QStringList texts = d.p.dialogs.messageTexts();
        // Three messages: the report of the write, the question before the undo, and the report of
        // the undo.
        QCOMPARE(texts.size(), 3);
        QVERIFY2(texts[1].startsWith(QStringLiteral("Удалить строки, записанные переносом (5)?")), qPrintable(texts[1]));
        QCOMPARE(texts[2], QStringLiteral("Удалено строк: 5."));
        QCOMPARE(d.probe(QStringLiteral("SELECT COUNT(*) FROM MIVO WHERE id_educ_sh = 9411")).toInt(), 0);
        QCOMPARE(d.probe(QStringLiteral("SELECT COUNT(*) FROM MIVOkrdt WHERE id_a_year = 4 AND id_kafedra = 99")).toInt(), 0);
    }

    // From the distribution window: the chosen discipline only; a pending
    // edit is saved first, and the grid shows the rows written.
    void fromTheDistributionWindow()
    {
        Department d;
        load::TForm1 form(d.p.dialogs);
        app::Form1 = &form;
        form.FormShow();
        // The combo boxes narrow the window step by step: department, year, half-year, semester 7,
        // a further choice of 1, the regular entry and finally group Н-1.
        form.DBLookupComboboxEh1.pick(kDepartment);
        form.DBLookupComboboxEh2.pick(kYear);
        form.DBLookupComboboxEh3.pick(db::demo::facts::kAutumnHalfYear);
        form.DBLookupComboboxEh4.pick(7);
        form.DBLookupComboboxEh5.pick(1);
        form.DBLookupComboboxEh6.pick(kEntry);
        form.DBLookupComboboxEh7.pick(9311);
        // Before the carry, the window's grid has no rows for Н-1.
        QCOMPARE(d.p.dm->ADOQ_MIVO.recordCount(), 0);
        std::vector<qint64> entries;
        QString scope;
        d.p.dialogs.onModal<load::CarryForwardDialog>([&](load::CarryForwardDialog& dialog) {
            dialog.FormShow();
            // The scope caption names the one discipline and semester the window had chosen.
            scope = dialog.scope.caption();
            for (const load::CarryRow& row : dialog.preview().rows)
                entries.push_back(row.entry);
            dialog.writeRows.click();
        });
        // This click opens the dialog that the handler drives.
        form.carryForward.click();
        QCOMPARE(scope, QStringLiteral("Регулярная дисциплина, 7 семестр"));
        // All four rows belong to the chosen entry: Н-1, Н-2 twice and Н-3. The elective is
        // absent.
        QCOMPARE(entries, std::vector<qint64>(4, kEntry)); // Н-1, Н-2 twice, Н-3
        // The grid shows Н-1's written row, so the window read its rows again after the write.
        QCOMPARE(d.p.dm->ADOQ_MIVO.recordCount(), 1);
        QCOMPARE(d.p.dm->ADOQ_MIVO.asFloat(QStringLiteral("n_pr")), 72.0);
        // Clearing the global pointer keeps later code from reaching the form on this stack after
        // it is gone.
        app::Form1 = nullptr;
    }

    // The table on screen: a row's check box and the teacher chosen in its
    // cell reach the preview, the reason and the hours read as the rows say.
    void tableOnScreen()
    {
        // The second teacher is gone, so the Н-2 practical row has no teacher and its teacher cell
        // can be edited.
        Department d({QStringLiteral("UPDATE pps SET id_pps_kind = 5 WHERE id_pps = 9002")});
        QStringList headers, gone, chosen;
        int rows = 0;
        QString summary;
        Qt::ItemFlags goneFlags;
        d.p.dialogs.onModal<load::CarryForwardDialog>([&](load::CarryForwardDialog& dialog) {
            dialog.FormShow();
            // The view is built over the running dialog, and its model reads and writes the
            // dialog's preview.
            load::CarryForwardView view(dialog, d.p.dialogs);
            QAbstractItemModel* model = view.table()->model();
            rows = model->rowCount();
            for (int c = 0; c < model->columnCount(); ++c)
                headers << model->headerData(c, Qt::Horizontal, Qt::DisplayRole).toString();
            const int row = rowOf(dialog.preview(), QStringLiteral("Н-2"), kSecond);
            // Reads the display text of every column but the first, the check box column.
            const auto text = [&](int r) {
                QStringList cells;
                for (int c = 1; c < model->columnCount(); ++c)
                    cells << model->data(model->index(r, c), Qt::DisplayRole).toString();
                return cells;
            };
            gone = text(row);
            // Column 4 is the teacher column.
            goneFlags = model->flags(model->index(row, 4));
            // Putting the teacher id through EditRole chooses the teacher just as chooseTeacher
            // does.
            model->setData(model->index(row, 4), 9003, Qt::EditRole);
            chosen = text(row);
            // Clearing the box through CheckStateRole unchecks the row in the preview.
            model->setData(model->index(row, 0), Qt::Unchecked, Qt::CheckStateRole);
            summary = dialog.summary.caption();
        });
        load::CarryRequest request;
        request.scope = {kDepartment, kYear, 0};
        load::runCarryForward(d.p.dialogs, request);
        // One table row for each preview row.
        QCOMPARE(rows, 7);
        QCOMPARE(headers,
                 (QStringList {QStringLiteral("Перенести"), QStringLiteral("Дисциплина"), QStringLiteral("Семестр"),
                               QStringLiteral("Группа / поток"), QStringLiteral("Преподаватель"),
                               QStringLiteral("Не переносится, потому что"), QStringLiteral("Лекционные"),
                               QStringLiteral("Практические"), QStringLiteral("Без плана (не переносится)"),
                               QStringLiteral("В прошлом году")}));
        // The gone row: its reason is shown, the lecture cell is empty and the practical cell
        // reads 72. The empty cell is what lies without a plan, and the last column names last
        // year's teacher.
        QCOMPARE(gone,
                 (QStringList {QStringLiteral("Регулярная дисциплина"), QStringLiteral("7 семестр"),
                               QStringLiteral("Н-2"), QStringLiteral("нет преподавателя"),
                               QStringLiteral("преподаватель не работает на кафедре"), QString(), QStringLiteral("72"),
                               QString(), kSecond}));
        QVERIFY(goneFlags.testFlag(Qt::ItemIsEditable));
        // After the choice, the teacher column holds the chosen teacher and the reason column is
        // empty.
        QCOMPARE(chosen.mid(3, 2), (QStringList {kThird, QString()}));
        // Chosen, the row was checked; unchecked again by its box.
        QCOMPARE(summary, QStringLiteral("Строк: 7, предложено: 5, отмечено: 4, не переносится: 2"));
    }
};

// Builds the test runner's main function for CarryForwardTest.
QTEST_MAIN(CarryForwardTest)
#include "test_carry_forward.moc"
