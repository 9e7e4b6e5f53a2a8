// The department overview: its rows and totals against the raw tables of the
// demo database, the filter, sorting, the way a double-click leads into the
// distribution window's own cascade, the teachers' totals, and the
// statements it sends (plain T-SQL, a fixed number whatever the rows).

#include "common/globals.h"
#include "db/connection.h"
#include "db/data_module.h"
#include "db/db_error.h"
#include "db/hour_kinds.h"
#include "demo/demo_facts.h"
#include "load/distribution_window.h"
#include "main/main_window.h"
#include "main/report_links.h"
#include "overview/overview_window.h"
#include "support/demo_fixture.h"
#include "support/statement_recorder.h"
#include "ui/work_windows.h"

#include <QSqlDatabase>
#include <QSqlError>
#include <QSqlRecord>
#include <QSqlQuery>
#include <QUuid>
#include <QtTest>

#include <algorithm>
#include <cmath>
#include <map>
#include <set>
#include <tuple>

using namespace mivo;
using namespace mivo::db::demo::facts;

namespace {

// Shows the work windows the way the Qt host does: their first showing runs.
class RunningHost : public ui::WorkWindowHost {
public:
    // Calls FormShow before counting, so each window runs its first-showing code (reading its
    // lists and data) as it would on screen. The fixture's tests then read `shown` to know how
    // many distinct work windows were opened.
    void showChild(ui::Form& form) override
    {
        form.FormShow();
        ++shown;
    }
    // Only counts. A second click on a button whose window is already open reaches this instead of
    // showChild, which is how opensOnceWithTheDepartmentAndCurrentYear tells reuse from a new
    // window.
    void activate(ui::Form&) override { ++activated; }
    // Nothing here depends on window size, so maximizing is a no-op.
    void maximize(ui::Form&) override { }
    // Both counters start at zero with each fixture and only grow.
    // doubleClickLandsOnTheDisciplineAndGroup expects 2 after many double clicks: the overview
    // plus one reused distribution window.
    int shown = 0;
    int activated = 0;
};

// Every row of a statement run straight on the database file.
std::vector<QVariantList> rawRows(const QString& file, const QString& sql)
{
    // A fresh UUID as the connection name gives each call its own QSqlDatabase connection to the
    // file, apart from the program's connection and from every earlier call. The name is removed
    // again before returning.
    const QString name = QUuid::createUuid().toString();
    std::vector<QVariantList> out;
    {
        // db and q live in the inner block so both are destroyed before removeDatabase below; Qt's
        // removeDatabase expects no live QSqlDatabase or query still using the connection.
        QSqlDatabase db = QSqlDatabase::addDatabase(QStringLiteral("QSQLITE"), name);
        db.setDatabaseName(file);
        // qFatal ends the whole test run, not just the current test: without the file nothing can
        // be compared.
        if (!db.open())
            qFatal("cannot open %s", qPrintable(file));
        QSqlQuery q(db);
        if (!q.exec(sql))
            qFatal("%s: %s", qPrintable(sql), qPrintable(q.lastError().text()));
        // Each row is copied column by column in SELECT order. Callers index the lists by the
        // position of the column in their own statement, e.g. r[0] and r[1] for "SELECT
        // id_semester, id_rate ...".
        while (q.next()) {
            QVariantList row;
            for (int i = 0; i < q.record().count(); ++i)
                row << q.value(i);
            out.push_back(row);
        }
    }
    QSqlDatabase::removeDatabase(name);
    return out;
}

// Runs one statement for its effect only, writing to the database file outside the program's
// connection. The window does not see the change until a test clicks refresh (or refreshStale).
// The result of open() is not checked; a statement that fails ends the run through qFatal.
void rawExec(const QString& file, const QString& sql)
{
    const QString name = QUuid::createUuid().toString();
    {
        QSqlDatabase db = QSqlDatabase::addDatabase(QStringLiteral("QSQLITE"), name);
        db.setDatabaseName(file);
        db.open();
        QSqlQuery q(db);
        if (!q.exec(sql))
            qFatal("%s: %s", qPrintable(sql), qPrintable(q.lastError().text()));
    }
    QSqlDatabase::removeDatabase(name);
}

// Hours as the overview writes them: the decimal comma, no grouping.
QString hoursText(double v)
{
    // The Russian locale writes a decimal comma. 'g' with 15 significant digits drops trailing
    // zeros, so 3.5 gives "3,5" and 20 gives "20". Removing the group separator keeps 1500 as
    // "1500", the way the overview writes it.
    const QLocale ru(QLocale::Russian, QLocale::Russia);
    return ru.toString(v, 'g', 15).remove(ru.groupSeparator());
}

// One curriculum entry and group as worked out here from the raw tables.
struct Expected {
    // Index 0, 1, 2 is lectures, laboratory, practicals throughout: plan comes from p51, p52, p53
    // of educ_sh, dist from n_lk, n_lb, n_pr of MIVO.
    double plan[3] = {0, 0, 0};
    double dist[3] = {0, 0, 0}; // rows with a teacher
    double noTeacher = 0; // lecture, laboratory and practical hours of rows without one
    QStringList teachers;
    // Adds only the per-kind deficits, so a surplus in one kind never offsets a deficit in
    // another. Plan {40, 10, 20} with dist {20, 10, 23.5} gives 20, not 16.5.
    double shortfall() const
    {
        double s = 0;
        for (int k = 0; k < 3; ++k)
            s += std::max(0.0, plan[k] - dist[k]);
        return s;
    }
    // The mirror of shortfall(): for plan {40, 10, 20} and dist {20, 10, 23.5} it gives 3.5.
    double excess() const
    {
        double s = 0;
        for (int k = 0; k < 3; ++k)
            s += std::max(0.0, dist[k] - plan[k]);
        return s;
    }
    // Builds the status text the overview is expected to show. Plan {40, 10, 20}, dist {20, 0,
    // 23.5} and noTeacher 5 give "недобор и превышение: лекц. −20, лаб. −10, практ. +3,5; без
    // преподавателя 5 ч". No kind short, none over and all equal gives plain "распределено".
    QString status() const
    {
        bool over = false, under = false, equal = true;
        for (int k = 0; k < 3; ++k) {
            over = over || dist[k] > plan[k];
            under = under || dist[k] < plan[k];
            equal = equal && dist[k] == plan[k];
        }
        // The order of the tests matters. "Over" is checked before "equal", and "equal" before
        // "nothing distributed". So an entry whose plan and dist are both all zero counts as
        // "распределено", not "не распределено".
        QString text = over && under ? QStringLiteral("недобор и превышение")
            : over                   ? QStringLiteral("превышение")
            : equal                  ? QStringLiteral("распределено")
            : dist[0] + dist[1] + dist[2] == 0 ? QStringLiteral("не распределено")
                                               : QStringLiteral("частично");
        // The per-kind details follow only for partial or mixed results. Each differing kind is
        // listed with a minus sign (U+2212) when short and a plus when over, followed by the
        // absolute difference. Equal kinds are left out.
        if (!equal && dist[0] + dist[1] + dist[2] != 0) {
            static const char* const names[] = {"лекц.", "лаб.", "практ."};
            QStringList parts;
            for (int k = 0; k < 3; ++k)
                if (dist[k] != plan[k])
                    parts << QString::fromUtf8(names[k]) + (dist[k] < plan[k] ? QStringLiteral(" −") : QStringLiteral(" +"))
                            + hoursText(std::fabs(dist[k] - plan[k]));
            text += QStringLiteral(": ") + parts.join(QStringLiteral(", "));
        }
        // Hours on rows without a teacher are added after any status, including "распределено" and
        // "не распределено". They are never part of dist, so they never reduce the shortfall.
        if (noTeacher != 0)
            text += QStringLiteral("; без преподавателя ") + hoursText(noTeacher)
                + QStringLiteral(" ч");
        return text;
    }
};
using Key = std::pair<qint64, qint64>; // id_educ_sh, id_group

// The regular curriculum entries of a department, year and half-year with
// their groups (a group belongs to an entry when it studies the entry's
// speciality in the entry's year of study that year), and the plan rows of
// the load on them, read table by table and put together here.
std::map<Key, Expected> expectedRows(const QString& file, qint64 dep, qint64 year, qint64 ws)
{
    // An entry reaches its half-year and its id_rate only through its semester, so both are looked
    // up by id_semester.
    std::map<qint64, qint64> rateOfSemester, wsOfSemester;
    for (const QVariantList& r : rawRows(file, QStringLiteral("SELECT id_semester, id_rate, id_w_s FROM semester"))) {
        rateOfSemester[r[0].toLongLong()] = r[1].toLongLong();
        wsOfSemester[r[0].toLongLong()] = r[2].toLongLong();
    }
    // A multimap, since one speciality can have several groups and each becomes its own overview
    // row.
    std::multimap<qint64, qint64> groupsOfSpeciality;
    for (const QVariantList& r : rawRows(file, QStringLiteral("SELECT id_speciality, id_group FROM g_s")))
        groupsOfSpeciality.emplace(r[0].toLongLong(), r[1].toLongLong());
    // Triples (id_group, id_a_year, id_rate) from g_r_y, tested below for membership only.
    std::set<std::tuple<qint64, qint64, qint64>> groupYearRate;
    for (const QVariantList& r : rawRows(file, QStringLiteral("SELECT id_group, id_a_year, id_rate FROM g_r_y")))
        groupYearRate.emplace(r[0].toLongLong(), r[1].toLongLong(), r[2].toLongLong());

    std::map<Key, Expected> out;
    // Positions in e: 0 id_educ_sh, 1 id_semester, 2 id_speciality, 3 to 5 p51 to p53, 6
    // id_kafedra, 7 id_a_year, 8 isSelect.
    for (const QVariantList& e : rawRows(file,
                                         QStringLiteral("SELECT id_educ_sh, id_semester, id_speciality, p51, p52, "
                                                        "p53, id_kafedra, id_a_year, isSelect FROM educ_sh"))) {
        // Keeps only entries of the department and year with isSelect 0, whose semester lies in
        // the requested half-year. Entries with isSelect 1 are left to the streams tab.
        if (e[6].toLongLong() != dep || e[7].toLongLong() != year || e[8].toInt() != 0
            || wsOfSemester[e[1].toLongLong()] != ws)
            continue;
        const auto [from, to] = groupsOfSpeciality.equal_range(e[2].toLongLong());
        for (auto it = from; it != to; ++it) {
            // A group of the speciality counts only if g_r_y places it in this academic year at
            // the id_rate of the entry's semester.
            if (!groupYearRate.count({it->second, year, rateOfSemester[e[1].toLongLong()]}))
                continue;
            // operator[] creates the pair's entry with zero dist. plan is assigned rather than
            // added, since each key holds one id_educ_sh whose p51 to p53 are fixed.
            Expected& x = out[{e[0].toLongLong(), it->second}];
            for (int k = 0; k < 3; ++k)
                x.plan[k] = e[3 + k].toDouble();
        }
    }
    std::map<qint64, QString> names;
    for (const QVariantList& r : rawRows(file, QStringLiteral("SELECT id_teacher, s_t_fio FROM t_fio")))
        names[r[0].toLongLong()] = r[1].toString();
    // Positions in m: 0 id_educ_sh, 1 id_group, 2 to 4 n_lk, n_lb, n_pr, 5 plan_fakt, 6
    // id_teacher.
    for (const QVariantList& m : rawRows(file,
                                         QStringLiteral("SELECT id_educ_sh, id_group, n_lk, n_lb, n_pr, plan_fakt, "
                                                        "id_teacher FROM MIVO"))) {
        const auto it = out.find({m[0].toLongLong(), m[1].toLongLong()});
        // Load rows of pairs outside the overview are ignored. So are rows with plan_fakt 1; a
        // NULL plan_fakt reads as 0 through toInt and counts as plan.
        if (it == out.end() || m[5].toInt() == 1)
            continue;
        // A row without a teacher adds all three kinds to noTeacher and nothing to dist or to the
        // names.
        if (m[6].isNull()) {
            for (int k = 0; k < 3; ++k)
                it->second.noTeacher += m[2 + k].toDouble();
            continue;
        }
        for (int k = 0; k < 3; ++k)
            it->second.dist[k] += m[2 + k].toDouble();
        // names[] yields an empty string for a teacher missing from t_fio. Each name is listed
        // once per pair, however many rows the teacher has there.
        const QString name = names[m[6].toLongLong()];
        if (!it->second.teachers.contains(name))
            it->second.teachers << name;
    }
    // Sorted so the comma-joined list matches the overview's teachers column, which the sorting
    // test also reads by its first name.
    for (auto& [key, x] : out)
        x.teachers.sort();
    return out;
}

// Signs into the demo program, shows the main window, attaches the host and opens the overview
// with the button. After that app::Overview points to it. The host is attached before the click so
// the overview is shown through it, making shown 1.
struct OverviewFixture {
    OverviewFixture()
    {
        if (!p.signIn(QStringLiteral("demo"), QStringLiteral("demo2026")))
            qFatal("sign-in failed");
        p.form4->FormShow();
        p.form4->setWorkWindowHost(&host);
        p.form4->OverviewButtonClick();
        w = app::Overview;
        if (!w)
            qFatal("the overview did not open");
    }
    // Closes the work windows and detaches the host here. The members are destroyed in reverse
    // order (host before p), so form4 must not keep a pointer to host after this body.
    ~OverviewFixture()
    {
        p.form4->workWindows().closeAll();
        p.form4->setWorkWindowHost(nullptr);
    }
    // The demo's database file, which rawRows and rawExec open next to the program's own
    // connection.
    QString file() const { return p.folder.databaseFile(); }
    qint64 department() const { return w->department.key(); }

    test::ProgramFixture p;
    RunningHost host;
    overview::OverviewWindow* w = nullptr;
};

// The first teacher with both regular and elective rows in the department
// and year; 0 when there is none.
qint64 teacherWithRegularAndElectiveRows(const QString& file, qint64 department, qint64 year)
{
    // A teacher qualifies with at least one MIVOkrdt row of the department and year, plus at least
    // one MIVO row whose educ_sh entry is of that department and year. Ordering by id makes the
    // choice repeatable; a teacher listed more than once only repeats the same first value.
    const auto teachers = rawRows(
        file,
        QStringLiteral("SELECT k.id_teacher FROM MIVOkrdt k WHERE k.id_kafedra = %1 AND k.id_a_year = %2 AND "
                       "EXISTS (SELECT 1 FROM MIVO m JOIN educ_sh e ON e.id_educ_sh = m.id_educ_sh WHERE "
                       "m.id_teacher = k.id_teacher AND e.id_kafedra = %1 AND e.id_a_year = %2) "
                       "ORDER BY k.id_teacher")
            .arg(department)
            .arg(year));
    return teachers.empty() ? 0 : teachers[0][0].toLongLong();
}

// Finds the row by reading values at each index without moving the dataset's current row; it
// returns -1 when the pair is not shown.
int rowOf(db::Dataset& rows, qint64 educ, qint64 group)
{
    for (int r = 0; r < rows.recordCount(); ++r)
        if (rows.value(r, rows.fieldIndex(QStringLiteral("id_educ_sh"))).toLongLong() == educ
            && rows.value(r, rows.fieldIndex(QStringLiteral("id_group"))).toLongLong() == group)
            return r;
    return -1;
}

} // namespace

// Each private slot builds its own OverviewFixture, so writes made with rawExec stay within that
// test's demo folder. A slot ending in _data feeds rows to the slot of the same name.
class OverviewWindowTest : public QObject {
    Q_OBJECT

private slots:
    // On opening, the department is the first row of ADOQ_Kafedra and the year is the main
    // window's current academic year.
    void opensOnceWithTheDepartmentAndCurrentYear()
    {
        OverviewFixture f;
        QCOMPARE(f.host.shown, 1);
        QCOMPARE(
            f.w->department.value().toLongLong(),
            f.p.dm->ADOQ_Kafedra.value(0, f.p.dm->ADOQ_Kafedra.fieldIndex(QStringLiteral("id_kafedra"))).toLongLong());
        QCOMPARE(f.w->year.value().toLongLong(), qint64(f.p.form4->V_GetCurrentAcademicIdYear));
        // Without a half-year nothing of the curriculum is read yet, but the
        // year's teachers are.
        QVERIFY(!f.w->rows.isOpen());
        QVERIFY(f.w->teachers.isOpen());
        f.p.form4->OverviewButtonClick();
        QCOMPARE(f.host.shown, 1);
        QCOMPARE(f.host.activated, 1);
    }

    // Both half-years, so spring and autumn are each checked against a full reading of the raw
    // tables.
    void rowsAndTotalsMatchTheRawTables_data()
    {
        QTest::addColumn<int>("halfYear");
        QTest::newRow("spring") << kSpringHalfYear;
        QTest::newRow("autumn") << kAutumnHalfYear;
    }
    // Every row and every footer is checked against expectedRows. Equal counts, with every shown
    // row found in the map, mean no pair is missing.
    void rowsAndTotalsMatchTheRawTables()
    {
        QFETCH(int, halfYear);
        OverviewFixture f;
        f.w->halfYear.pick(halfYear);
        // Computed after the pick, so the year key is the one the window actually uses.
        const std::map<Key, Expected> expected = expectedRows(f.file(), f.department(), f.w->year.key(), halfYear);
        QVERIFY(!expected.empty());
        db::Dataset& rows = f.w->rows;
        QCOMPARE(rows.recordCount(), int(expected.size()));

        const char* planFields[] = {"plan_lk", "plan_lb", "plan_pr"};
        const char* distFields[] = {"dist_lk", "dist_lb", "dist_pr"};
        double planTotal[3] = {0, 0, 0}, distTotal[3] = {0, 0, 0}, shortTotal = 0, overTotal = 0;
        QSet<QString> statuses;
        for (int r = 0; r < rows.recordCount(); ++r) {
            rows.moveTo(r);
            const Key key {rows.asInteger(QStringLiteral("id_educ_sh")), rows.asInteger(QStringLiteral("id_group"))};
            const auto it = expected.find(key);
            QVERIFY2(it != expected.end(), qPrintable(rows.asString(QStringLiteral("discipline"))));
            const Expected& x = it->second;
            for (int k = 0; k < 3; ++k) {
                // QCOMPARE on doubles uses Qt's fuzzy comparison; the values are sums of a few
                // hour figures.
                QCOMPARE(rows.asFloat(QString::fromLatin1(planFields[k])), x.plan[k]);
                QCOMPARE(rows.asFloat(QString::fromLatin1(distFields[k])), x.dist[k]);
                planTotal[k] += x.plan[k];
                distTotal[k] += x.dist[k];
            }
            QCOMPARE(rows.asFloat(QStringLiteral("shortfall")), x.shortfall());
            QCOMPARE(rows.asFloat(QStringLiteral("excess")), x.excess());
            QCOMPARE(rows.asFloat(QStringLiteral("no_teacher")), x.noTeacher);
            shortTotal += x.shortfall();
            overTotal += x.excess();
            QCOMPARE(rows.asString(QStringLiteral("status")), x.status());
            QCOMPARE(rows.asString(QStringLiteral("teachers")), x.teachers.join(QStringLiteral(", ")));
            statuses << x.status();
        }
        // The demo has work left in both half-years: the overview is not a
        // list of done rows only.
        QVERIFY(statuses.size() >= 2);

        // The plan and dist footers are plain column sums. shortTotal and overTotal were summed
        // row by row, so a row over in one kind does not lower another row's shortfall.
        ui::Grid& grid = f.w->rowsGrid;
        for (int k = 0; k < 3; ++k) {
            QCOMPARE(grid.footerValue(grid.columnOfField(QString::fromLatin1(planFields[k]))), planTotal[k]);
            QCOMPARE(grid.footerValue(grid.columnOfField(QString::fromLatin1(distFields[k]))), distTotal[k]);
        }
        // Shortfalls and excesses are totalled apart, never netted.
        QCOMPARE(grid.footerValue(grid.columnOfField(QStringLiteral("shortfall"))), shortTotal);
        QCOMPARE(grid.footerValue(grid.columnOfField(QStringLiteral("excess"))), overTotal);
        // The summary strip repeats both totals in the overview's number format, e.g. "не
        // распределено 20 ч, сверх плана 3,5 ч".
        QVERIFY2(f.w->summary.caption().contains(QStringLiteral("не распределено %1 ч, сверх плана %2 ч")
                                                     .arg(hoursText(shortTotal), hoursText(overTotal))),
                 qPrintable(f.w->summary.caption()));
        // The footer under the group column holds the number of rows, not a sum.
        QCOMPARE(grid.footerValue(grid.columnOfField(QStringLiteral("group_name"))), double(expected.size()));
    }

    // Picking a semester narrows the rows to it and keeps a known pair of that semester.
    // allSemesters restores the full half-year count.
    void semesterNarrowsTheRows()
    {
        OverviewFixture f;
        f.w->halfYear.pick(kSpringHalfYear);
        // Recorded before narrowing, to check both that the semester is a subset and that
        // allSemesters brings every row back.
        const int all = f.w->rows.recordCount();
        QVERIFY(f.w->semester.list()->recordCount() >= 1);
        f.w->semester.pick(kSemester6);
        QVERIFY(f.w->rows.recordCount() > 0);
        QVERIFY(f.w->rows.recordCount() <= all);
        for (int r = 0; r < f.w->rows.recordCount(); ++r)
            QCOMPARE(f.w->rows.value(r, f.w->rows.fieldIndex(QStringLiteral("id_semester"))).toInt(), kSemester6);
        QVERIFY(rowOf(f.w->rows, kPropaedeutics, kGroupM301) >= 0);
        f.w->allSemesters.click();
        QCOMPARE(f.w->rows.recordCount(), all);
    }

    void filterShowsOnlyRowsWithADifference()
    {
        OverviewFixture f;
        f.w->halfYear.pick(kSpringHalfYear);
        db::Dataset& rows = f.w->rows;
        // One entry and group made distributed exactly: a plan row carries
        // what is left of each kind.
        rows.moveTo(0);
        // Adds, for row 0's pair, a plan row (plan_fakt 0) with teacher 1 holding plan minus dist
        // for each kind. For example, plan 40 and dist 20 lectures insert 20, so after refresh
        // that pair's dist equals its plan in all three kinds.
        rawExec(f.file(),
                QStringLiteral("INSERT INTO MIVO (id_educ_sh, id_teacher, id_group, n_lk, n_lb, n_pr, plan_fakt) "
                               "VALUES (%1, 1, %2, %3, %4, %5, 0)")
                    .arg(rows.asInteger(QStringLiteral("id_educ_sh")))
                    .arg(rows.asInteger(QStringLiteral("id_group")))
                    .arg(rows.asFloat(QStringLiteral("plan_lk")) - rows.asFloat(QStringLiteral("dist_lk")))
                    .arg(rows.asFloat(QStringLiteral("plan_lb")) - rows.asFloat(QStringLiteral("dist_lb")))
                    .arg(rows.asFloat(QStringLiteral("plan_pr")) - rows.asFloat(QStringLiteral("dist_pr"))));
        // refresh re-reads from the file, since rawExec wrote outside the program's connection.
        f.w->refresh.click();
        // Both counts must be strictly between 0 and all, so the filter has rows to drop and rows
        // to keep.
        const int all = rows.recordCount();
        int open = 0;
        for (int r = 0; r < all; ++r)
            if (rows.value(r, rows.fieldIndex(QStringLiteral("status"))).toString() != QStringLiteral("распределено"))
                ++open;
        QVERIFY(open > 0);
        QVERIFY(open < all);

        // Attached after refresh, so it records only what the filter sends: one statement, not one
        // per row.
        test::StatementRecorder rec(f.p.dm->ADOCon);
        f.w->onlyDifferences.setChecked(true);
        QCOMPARE(rec.statements.size(), 1);
        QCOMPARE(rows.recordCount(), open);
        for (int r = 0; r < rows.recordCount(); ++r)
            QVERIFY(rows.value(r, rows.fieldIndex(QStringLiteral("status"))).toString()
                    != QStringLiteral("распределено"));
        // The teachers of the rows are kept from the full reading.
        const auto expected = expectedRows(f.file(), f.department(), f.w->year.key(), kSpringHalfYear);
        for (int r = 0; r < rows.recordCount(); ++r) {
            rows.moveTo(r);
            const Key key {rows.asInteger(QStringLiteral("id_educ_sh")), rows.asInteger(QStringLiteral("id_group"))};
            QCOMPARE(rows.asString(QStringLiteral("teachers")), expected.at(key).teachers.join(QStringLiteral(", ")));
        }
        // The summary states how many rows the filter left.
        QVERIFY(f.w->summary.caption().contains(QString::number(open)));

        // An exported tab says what it holds: the window, the tab, the
        // choice, and the filter while it is on; the teachers' tab is for
        // the whole year.
        const QStringList title = f.w->rowsGrid.exportTitle();
        QCOMPARE(title.mid(0, 2), (QStringList {f.w->caption(), f.w->rowsGrid.description}));
        QVERIFY(title.contains(QStringLiteral("Кафедра: ") + f.w->department.text()));
        QVERIFY(title.contains(QStringLiteral("Полугодие: ") + f.w->halfYear.text()));
        QCOMPARE(title.last(), QStringLiteral("Только с расхождением"));
        // The teachers' tab covers the whole year, so its title names the year and never a
        // half-year.
        const QStringList teachersTitle = f.w->teachersGrid.exportTitle();
        QVERIFY(teachersTitle.contains(QStringLiteral("Учебный год: ") + f.w->year.text()));
        QVERIFY(!teachersTitle.join(QLatin1Char('\n')).contains(QStringLiteral("Полугодие")));
        // Switching the filter off brings back the full count and drops the filter line from the
        // title.
        f.w->onlyDifferences.setChecked(false);
        QCOMPARE(rows.recordCount(), all);
        QVERIFY(!f.w->rowsGrid.exportTitle().contains(QStringLiteral("Только с расхождением")));
    }

    // Numeric, plain text, weighted and list columns, each of which sorts by a different value.
    void sortsByAnyColumnBothWays_data()
    {
        QTest::addColumn<QString>("field");
        QTest::newRow("not distributed") << QStringLiteral("shortfall");
        QTest::newRow("over the plan") << QStringLiteral("excess");
        QTest::newRow("group") << QStringLiteral("group_name");
        QTest::newRow("status") << QStringLiteral("status");
        QTest::newRow("teachers") << QStringLiteral("teachers");
        QTest::newRow("plan lectures") << QStringLiteral("plan_lk");
    }
    // Two sortBy calls on the same column: the first sorts ascending and marks the title with ▲,
    // the second reverses to ▼. The row count is unchanged.
    void sortsByAnyColumnBothWays()
    {
        QFETCH(QString, field);
        OverviewFixture f;
        f.w->halfYear.pick(kSpringHalfYear);
        ui::Grid& grid = f.w->rowsGrid;
        db::Dataset& rows = f.w->rows;
        const int column = grid.columnOfField(field);
        QVERIFY(column >= 0);
        const int count = rows.recordCount();
        // Statuses sort by their weight; the teachers by the first of them.
        const auto valueAt = [&](int r) -> QVariant {
            if (field == QLatin1String("status"))
                return rows.value(r, rows.fieldIndex(QStringLiteral("status_rank")));
            if (field == QLatin1String("teachers"))
                return rows.value(r, rows.fieldIndex(QStringLiteral("teachers")))
                    .toString()
                    .section(QLatin1Char(','), 0, 0);
            return rows.value(r, rows.fieldIndex(field));
        };
        // Checks adjacent pairs only. Equal values, and pairs QVariant::compare cannot order,
        // count as 0 and never fail.
        const auto ordered = [&](bool descending) {
            for (int r = 1; r < rows.recordCount(); ++r) {
                const QVariant a = valueAt(r - 1), b = valueAt(r);
                const int c = QVariant::compare(a, b) == QPartialOrdering::Less ? -1
                    : QVariant::compare(a, b) == QPartialOrdering::Greater      ? 1
                                                                                : 0;
                // Ascending fails on an earlier value greater than the next; descending fails on
                // one that is less.
                if (descending ? c < 0 : c > 0)
                    return false;
            }
            return true;
        };
        f.w->sortBy(grid, column);
        QCOMPARE(rows.recordCount(), count);
        QVERIFY(ordered(false));
        QVERIFY(grid.columns[size_t(column)].title.endsWith(QStringLiteral("▲")));
        f.w->sortBy(grid, column);
        QVERIFY(ordered(true));
        QVERIFY(grid.columns[size_t(column)].title.endsWith(QStringLiteral("▼")));
        // Only one column carries the mark.
        int marked = 0;
        for (const ui::GridColumn& c : grid.columns)
            marked += c.title.endsWith(QStringLiteral("▲")) || c.title.endsWith(QStringLiteral("▼"));
        QCOMPARE(marked, 1);
    }

    void doubleClickLandsOnTheDisciplineAndGroup_data()
    {
        QTest::addColumn<int>("halfYear");
        QTest::newRow("spring") << kSpringHalfYear;
        QTest::newRow("autumn") << kAutumnHalfYear;
    }
    // Every row of a half-year, one after the other in one distribution
    // window: each lands on its discipline and group with the grid read for
    // them.
    void doubleClickLandsOnTheDisciplineAndGroup()
    {
        // Every row in turn, with openCurrentRow on each. app::Form1 is read after each call, and
        // the host count at the end shows one distribution window was reused.
        QFETCH(int, halfYear);
        OverviewFixture f;
        f.w->halfYear.pick(halfYear);
        db::Dataset& rows = f.w->rows;
        QVERIFY(rows.recordCount() > 0);
        for (int r = 0; r < rows.recordCount(); ++r) {
            rows.moveTo(r);
            const qint64 educ = rows.asInteger(QStringLiteral("id_educ_sh"));
            const qint64 group = rows.asInteger(QStringLiteral("id_group"));
            f.w->openCurrentRow();
            load::TForm1* d = app::Form1;
            QVERIFY(d);
            const QString what = rows.asString(QStringLiteral("discipline")) + QLatin1Char(' ')
                + rows.asString(QStringLiteral("group_name"));
            // Any message box raised on the way fails the row, naming the discipline, the group
            // and every message text.
            QVERIFY2(f.p.dialogs.messages.isEmpty(), qPrintable(what + f.p.dialogs.messageTexts().join(u'|')));
            // The combo boxes must follow the row's half-year, semester, id_educ_sh and group, in
            // the cascade order the distribution window uses.
            QCOMPARE(d->DBLookupComboboxEh3.value().toInt(), halfYear);
            QCOMPARE(d->DBLookupComboboxEh4.value().toLongLong(), rows.asInteger(QStringLiteral("id_semester")));
            QCOMPARE(d->DBLookupComboboxEh6.value().toLongLong(), educ);
            QCOMPARE(d->DBLookupComboboxEh7.value().toLongLong(), group);
            QCOMPARE(d->DBLookupComboboxEh7.text(), rows.asString(QStringLiteral("group_name")));
            // ADOQ_MIVO is the grid the distribution window reads. Its SQL text is checked with
            // the exact spacing it uses, "id_educ_sh=" and "id_group =".
            db::Dataset& grid = f.p.dm->ADOQ_MIVO;
            QVERIFY(grid.isOpen());
            QVERIFY(grid.sql().contains(QStringLiteral("id_educ_sh=") + QString::number(educ)));
            QVERIFY(grid.sql().contains(QStringLiteral("id_group =") + QString::number(group)));
            // The grid holds every load row of the discipline and group.
            const int loadRows = int(rawRows(f.file(),
                                             QStringLiteral("SELECT COUNT(*) FROM MIVO WHERE id_educ_sh = %1 "
                                                            "AND id_group = %2")
                                                 .arg(educ)
                                                 .arg(group))[0][0]
                                         .toInt());
            QCOMPARE(grid.recordCount(), loadRows);
        }
        QCOMPARE(f.host.shown, 2); // the overview and one distribution window
    }

    // Opens through the openDistribution button instead of a double click. The faculty combo must
    // follow the semester, and the demo pair has 2 load rows.
    void doubleClickOnTheFirstWalk()
    {
        OverviewFixture f;
        f.w->halfYear.pick(kSpringHalfYear);
        const int r = rowOf(f.w->rows, kPropaedeutics, kGroupM301);
        QVERIFY(r >= 0);
        f.w->rows.moveTo(r);
        f.w->openDistribution.click();
        load::TForm1* d = app::Form1;
        QVERIFY(d);
        QCOMPARE(d->DBLookupComboboxEh5.value().toInt(), kFacultyOfSemester6);
        QCOMPARE(d->DBLookupComboboxEh7.text(), kGroupM301Name.toString());
        QCOMPARE(f.p.dm->ADOQ_MIVO.recordCount(), 2);
    }

    // A teacher with regular and elective rows, plan and fact: each total as
    // the raw rows give it.
    void teachersTotalsSplitRegularElectivePlanAndFact()
    {
        // The teacher is picked from the demo before any insert, so both kinds of rows exist
        // already.
        OverviewFixture f;
        const qint64 dep = f.department(), year = f.w->year.key();
        const QString file = f.file();
        const qint64 teacher = teacherWithRegularAndElectiveRows(file, dep, year);
        QVERIFY(teacher > 0);
        // One row of what was done of each kind, so that every total counts.
        rawExec(file,
                QStringLiteral("INSERT INTO MIVO (id_educ_sh, id_teacher, id_group, n_lk, n_pr, irs, plan_fakt) "
                               "SELECT m.id_educ_sh, m.id_teacher, m.id_group, 4, 6, 1.5, 1 FROM MIVO m JOIN educ_sh e "
                               "ON e.id_educ_sh = m.id_educ_sh WHERE m.id_teacher = %1 AND e.id_kafedra = %2 AND "
                               "e.id_a_year = %3 LIMIT 1")
                    .arg(teacher)
                    .arg(dep)
                    .arg(year));
        // Together with the MIVO row above (4 lectures, 6 practicals, 1.5 irs, plan_fakt 1), this
        // copies one of the teacher's elective rows as a fact row with 8 practicals and 0.5
        // prochie. After this, every one of the four totals has at least one row behind it.
        rawExec(file,
                QStringLiteral("INSERT INTO MIVOkrdt (id_kafedra, id_a_year, id_w_s, id_teacher, id_discipline, "
                               "subgroup, n_pr, prochie, plan_fakt) SELECT id_kafedra, id_a_year, id_w_s, id_teacher, "
                               "id_discipline, subgroup, 8, 0.5, 1 FROM MIVOkrdt WHERE id_teacher = %1 AND "
                               "id_kafedra = %2 AND id_a_year = %3 LIMIT 1")
                    .arg(teacher)
                    .arg(dep)
                    .arg(year));

        // Expected, from the raw rows.
        QStringList total;
        // One IFNULL(x.<name>, 0) term per hour kind from db::hourKinds(), joined with + into a
        // per-row sum of all kinds.
        for (const db::HourKind& h : db::hourKinds())
            total << QStringLiteral("IFNULL(x.%1, 0)").arg(h.name());
        // Returns one row: [0] the sum of all kinds, [1] to [3] lectures, laboratory and
        // practicals, over rows whose plan_fakt (NULL read as 0) equals planFakt.
        const auto sums = [&](const QString& from, int planFakt) {
            return rawRows(file,
                           QStringLiteral("SELECT COALESCE(SUM(%1), 0), COALESCE(SUM(IFNULL(x.n_lk, 0)), 0), "
                                          "COALESCE(SUM(IFNULL(x.n_lb, 0)), 0), COALESCE(SUM(IFNULL(x.n_pr, 0)), 0) ")
                                   .arg(total.join(u'+'))
                               + from + QStringLiteral(" AND IFNULL(x.plan_fakt, 0) = %1").arg(planFakt))[0];
        };
        // Regular rows belong to the department and year through their educ_sh entry; elective
        // rows carry id_kafedra and id_a_year themselves.
        const QString regular = QStringLiteral("FROM MIVO x JOIN educ_sh e ON e.id_educ_sh = x.id_educ_sh WHERE "
                                               "x.id_teacher = %1 AND e.id_kafedra = %2 AND e.id_a_year = %3")
                                    .arg(teacher)
                                    .arg(dep)
                                    .arg(year);
        const QString elective = QStringLiteral("FROM MIVOkrdt x WHERE x.id_teacher = %1 AND x.id_kafedra = %2 AND "
                                                "x.id_a_year = %3")
                                     .arg(teacher)
                                     .arg(dep)
                                     .arg(year);
        // rp is regular plan, rf regular fact, ep elective plan, ef elective fact.
        const QVariantList rp = sums(regular, 0), rf = sums(regular, 1), ep = sums(elective, 0), ef = sums(elective, 1);
        QVERIFY(rp[0].toDouble() > 0 && ep[0].toDouble() > 0);
        // The bounds are the inserted rows: 4 + 6 + 1.5 = 11.5 regular fact and 8 + 0.5 = 8.5
        // elective fact.
        QVERIFY(rf[0].toDouble() >= 11.5 && ef[0].toDouble() >= 8.5);
        const auto count = [&](const QString& sql) { return rawRows(file, sql)[0][0].toInt(); };
        // UNION removes duplicates, so a discipline the teacher has both as regular and elective
        // counts once.
        const int disciplines = count(
            QStringLiteral("SELECT COUNT(*) FROM (SELECT e.id_discipline FROM MIVO x JOIN educ_sh e ON e.id_educ_sh = "
                           "x.id_educ_sh WHERE x.id_teacher = %1 AND e.id_kafedra = %2 AND e.id_a_year = %3 UNION "
                           "SELECT x.id_discipline FROM MIVOkrdt x WHERE x.id_teacher = %1 AND x.id_kafedra = %2 AND "
                           "x.id_a_year = %3)")
                .arg(teacher)
                .arg(dep)
                .arg(year));
        // Groups come only from regular rows; elective rows are grouped by stream.
        const int groups = count(QStringLiteral("SELECT COUNT(DISTINCT x.id_group) ") + regular);

        // The teachers' totals were read when the window opened, before the inserts, so they must
        // be read again.
        f.w->refresh.click();
        db::Dataset& t = f.w->teachers;
        QVERIFY(t.locate(QStringLiteral("id_teacher"), teacher));
        QCOMPARE(t.asFloat(QStringLiteral("regular_plan")), rp[0].toDouble());
        QCOMPARE(t.asFloat(QStringLiteral("regular_fact")), rf[0].toDouble());
        QCOMPARE(t.asFloat(QStringLiteral("elective_plan")), ep[0].toDouble());
        QCOMPARE(t.asFloat(QStringLiteral("elective_fact")), ef[0].toDouble());
        QCOMPARE(t.asFloat(QStringLiteral("total_plan")), rp[0].toDouble() + ep[0].toDouble());
        QCOMPARE(t.asFloat(QStringLiteral("total_fact")), rf[0].toDouble() + ef[0].toDouble());
        // lk, lb and pr are compared with plan sums only (rp and ep). The 4 lectures and 6
        // practicals inserted as fact must not appear in them.
        for (int k = 1; k <= 3; ++k)
            QCOMPARE(t.asFloat(QString::fromLatin1(k == 1       ? "lk"
                                                       : k == 2 ? "lb"
                                                                : "pr")),
                     rp[k].toDouble() + ep[k].toDouble());
        QCOMPARE(int(t.asInteger(QStringLiteral("discipline_count"))), disciplines);
        QCOMPARE(int(t.asInteger(QStringLiteral("group_count"))), groups);
        QCOMPARE(t.asString(QStringLiteral("teacher")),
                 rawRows(file, QStringLiteral("SELECT t_fio FROM t_fio WHERE id_teacher = %1").arg(teacher))[0][0]
                     .toString());

        // The teacher's load report, at the same address as the distribution
        // window's button.
        f.w->teacherReport.click();
        // The report opens as a URL through the dialogs recorder. It is built by teacherLoadReport
        // from T_Default_url, the teacher, the year and the department, so both windows lead to
        // the same page.
        QCOMPARE(f.p.dialogs.openedUrls.size(), 1);
        QCOMPARE(f.p.dialogs.openedUrls[0],
                 mainwin::reports::teacherLoadReport(f.p.form4->T_Default_url, teacher, year, dep));
    }

    // The teachers' tab narrowed to one teacher with regular and elective
    // rows: every row of theirs listed (its hours add up to the teacher's
    // totals, read by another statement); a double click on a regular row
    // lands on that very row in the distribution window; one on a stream
    // row says what to choose in the elective window; "Все преподаватели"
    // brings the totals back.
    void teacherFilterListsEveryRowOfTheTeacher()
    {
        OverviewFixture f;
        const qint64 dep = f.department(), year = f.w->year.key();
        const qint64 teacher = teacherWithRegularAndElectiveRows(f.file(), dep, year);
        QVERIFY(teacher > 0);
        // The arguments fill %1 with the teacher, %2 with the department and %3 with the year, the
        // order both statements below use.
        const auto count = [&](const QString& sql) { return rawRows(f.file(), sql.arg(teacher).arg(dep).arg(year))[0][0].toInt(); };
        const int regular = count(QStringLiteral("SELECT COUNT(*) FROM MIVO m JOIN educ_sh e ON e.id_educ_sh = "
                                                 "m.id_educ_sh WHERE m.id_teacher = %1 AND e.id_kafedra = %2 AND "
                                                 "e.id_a_year = %3"));
        const int elective = count(QStringLiteral("SELECT COUNT(*) FROM MIVOkrdt k WHERE k.id_teacher = %1 AND "
                                                  "k.id_kafedra = %2 AND k.id_a_year = %3"));
        QVERIFY(regular > 0 && elective > 0);

        // Without a teacher filter the totals grid shows and the rows grid is hidden. Picking a
        // teacher swaps them and opens teacherRows.
        QVERIFY(f.w->teachersGrid.visible());
        QVERIFY(!f.w->teacherRowsGrid.visible());
        f.w->teacherFilter.pick(teacher);
        db::Dataset& rows = f.w->teacherRows;
        QVERIFY(rows.isOpen());
        QVERIFY(!f.w->teachersGrid.visible());
        QVERIFY(f.w->teacherRowsGrid.visible());
        // Every MIVO and MIVOkrdt row of the teacher in the year is listed, whatever its half-year
        // or plan_fakt.
        QCOMPARE(rows.recordCount(), regular + elective);
        QVERIFY(f.w->teachers.locate(QStringLiteral("id_teacher"), teacher));
        // The footer of the hours column is checked against the totals of the teachers dataset,
        // plan plus fact, which a separate statement read.
        const double total
            = f.w->teachers.asFloat(QStringLiteral("total_plan")) + f.w->teachers.asFloat(QStringLiteral("total_fact"));
        QCOMPARE(f.w->teacherRowsGrid.footerValue(f.w->teacherRowsGrid.columnOfField(QStringLiteral("hours"))), total);
        int streams = 0;
        for (int r = 0; r < rows.recordCount(); ++r) {
            rows.moveTo(r);
            QVERIFY(!rows.asString(QStringLiteral("half_year")).isEmpty());
            QVERIFY(!rows.asString(QStringLiteral("discipline")).isEmpty());
            // Elective rows name their stream ("поток ..."); regular rows must name some target
            // too.
            if (rows.asInteger(QStringLiteral("elective")) == 1) {
                ++streams;
                QVERIFY(rows.asString(QStringLiteral("target")).startsWith(QStringLiteral("поток ")));
            } else {
                QVERIFY(!rows.asString(QStringLiteral("target")).isEmpty());
            }
        }
        QCOMPARE(streams, elective);

        // A stream row: told what to choose where, nothing opened.
        QVERIFY(rows.locate(QStringLiteral("elective"), 1));
        f.w->openTeacherRow();
        QCOMPARE(f.p.dialogs.messages.size(), 1);
        QVERIFY2(f.p.dialogs.messages[0].text.contains(rows.asString(QStringLiteral("target"))),
                 qPrintable(f.p.dialogs.messages[0].text));
        QVERIFY(!app::Form1);

        // Each regular row: the distribution window on its discipline and
        // group, the row itself current.
        for (int r = 0; r < rows.recordCount(); ++r) {
            rows.moveTo(r);
            if (rows.asInteger(QStringLiteral("elective")) == 1)
                continue;
            f.w->openTeacherRow();
            QVERIFY2(f.p.dialogs.messages.size() == 1, qPrintable(f.p.dialogs.messageTexts().join(u'|')));
            load::TForm1* d = app::Form1;
            QVERIFY(d);
            QCOMPARE(d->DBLookupComboboxEh6.value().toLongLong(), rows.asInteger(QStringLiteral("id_educ_sh")));
            QCOMPARE(d->DBLookupComboboxEh7.value().toLongLong(), rows.asInteger(QStringLiteral("id_group")));
            db::Dataset& grid = f.p.dm->ADOQ_MIVO;
            QCOMPARE(grid.asInteger(QStringLiteral("id_mivo")), rows.asInteger(QStringLiteral("id_row")));
            QCOMPARE(grid.asInteger(QStringLiteral("id_teacher")), teacher);
        }

        // Read again with the tab ("Обновить"): still the teacher's rows.
        f.w->refresh.click();
        // Refresh re-reads the teacher's rows with the filter still set.
        QVERIFY(rows.isOpen());
        QCOMPARE(rows.recordCount(), regular + elective);
        // allTeachers closes teacherRows and swaps the grids back.
        f.w->allTeachers.click();
        QVERIFY(!rows.isOpen());
        QVERIFY(f.w->teachersGrid.visible());
        QVERIFY(!f.w->teacherRowsGrid.visible());
    }

    void electiveStreamsAndTheirLoadRows()
    {
        OverviewFixture f;
        f.w->halfYear.pick(kAutumnHalfYear);
        // Autumn is picked because the streams are checked for that half-year below.
        db::Dataset& s = f.w->streams;
        QVERIFY(s.isOpen());
        QVERIFY(s.recordCount() > 0);
        const qint64 dep = f.department(), year = f.w->year.key();
        int studentsSeen = 0;
        // Each stream's load rows and students as the raw tables count them.
        for (int r = 0; r < s.recordCount(); ++r) {
            s.moveTo(r);
            // A row with no subgroup stands for a discipline without streams and carries the
            // status "нет потоков".
            if (s.isNull(QStringLiteral("subgroup"))) {
                QCOMPARE(s.asString(QStringLiteral("status")), QStringLiteral("нет потоков"));
                continue;
            }
            // A stream is one form of study's (o_z): the full-time and the
            // extramural streams are numbered apart.
            const int n = rawRows(f.file(),
                                  QStringLiteral("SELECT COUNT(*) FROM MIVOkrdt WHERE id_kafedra = %1 AND "
                                                 "id_a_year = %2 AND id_w_s = %3 AND id_discipline = %4 AND "
                                                 "id_teacher = %5 AND subgroup = %6 AND id_o_z = %7")
                                      .arg(dep)
                                      .arg(year)
                                      .arg(kAutumnHalfYear)
                                      .arg(s.asInteger(QStringLiteral("id_discipline")))
                                      .arg(s.asInteger(QStringLiteral("id_teacher")))
                                      .arg(s.asInteger(QStringLiteral("subgroup")))
                                      .arg(s.asInteger(QStringLiteral("id_o_z"))))[0][0]
                              .toInt();
            // load_rows must equal the MIVOkrdt rows of this department, year, autumn half-year,
            // discipline, teacher, subgroup and form of study. The status follows from the count:
            // 3 gives "есть строки нагрузки", 0 gives "нет строк нагрузки".
            QCOMPARE(int(s.asInteger(QStringLiteral("load_rows"))), n);
            QCOMPARE(s.asString(QStringLiteral("status")),
                     n > 0 ? QStringLiteral("есть строки нагрузки") : QStringLiteral("нет строк нагрузки"));
            // The students registered in the stream, counted once each.
            const int students = rawRows(f.file(),
                                         QStringLiteral("SELECT COUNT(DISTINCT d.id_student) FROM "
                                                        "DisciplineForStudent d JOIN semester m ON "
                                                        "m.id_semester = d.id_ins_semester WHERE "
                                                        "d.id_ins_year = %1 AND m.id_w_s = %2 AND "
                                                        "d.id_discipline = %3 AND d.id_teacher = %4 AND "
                                                        "d.subgroup = %5 AND d.id_student IN (SELECT "
                                                        "mt.id_student FROM movement_t mt JOIN g_s g ON "
                                                        "g.id_group = mt.id_group WHERE g.o_z = %6)")
                                             .arg(year)
                                             .arg(kAutumnHalfYear)
                                             .arg(s.asInteger(QStringLiteral("id_discipline")))
                                             .arg(s.asInteger(QStringLiteral("id_teacher")))
                                             .arg(s.asInteger(QStringLiteral("subgroup")))
                                             .arg(s.asInteger(QStringLiteral("id_o_z"))))[0][0]
                                     .toInt();
            // Students are counted once each from DisciplineForStudent in the year, in an autumn
            // semester of the stream. Only those whose movement_t group has g_s.o_z equal to the
            // stream's form of study are included.
            QCOMPARE(int(s.asInteger(QStringLiteral("students"))), students);
            studentsSeen += students;
        }
        // Makes sure the loop compared at least one non-zero student count.
        QVERIFY(studentsSeen > 0); // the demo registers students in its streams
        // A stream whose rows were all deleted stays listed, without rows.
        const int before = s.recordCount();
        s.moveTo(0);
        // Stays -1 unless a stream with load rows and a number used by one form of study is found.
        int withRows = -1;
        // (A stream whose number no stream of another form of study shares:
        // once its rows are gone its form of study is not known.)
        const auto formsOfNumber = [&](int r) {
            // Counts distinct forms of study among MIVOkrdt rows with this discipline, teacher and
            // subgroup in the year, over both half-years. 1 means no other form of study shares
            // the number.
            return rawRows(f.file(),
                           QStringLiteral("SELECT COUNT(DISTINCT id_o_z) FROM MIVOkrdt WHERE id_discipline = %1 AND "
                                          "id_teacher = %2 AND subgroup = %3 AND id_a_year = %4")
                               .arg(s.value(r, s.fieldIndex(QStringLiteral("id_discipline"))).toLongLong())
                               .arg(s.value(r, s.fieldIndex(QStringLiteral("id_teacher"))).toLongLong())
                               .arg(s.value(r, s.fieldIndex(QStringLiteral("subgroup"))).toLongLong())
                               .arg(year))[0][0]
                .toInt();
        };
        // The first stream that has load rows and whose number is used by a single form.
        for (int r = 0; r < s.recordCount(); ++r)
            if (s.value(r, s.fieldIndex(QStringLiteral("load_rows"))).toInt() > 0 && formsOfNumber(r) == 1) {
                withRows = r;
                break;
            }
        QVERIFY(withRows >= 0);
        s.moveTo(withRows);
        const qint64 disc = s.asInteger(QStringLiteral("id_discipline")),
                     teacher = s.asInteger(QStringLiteral("id_teacher")), sub = s.asInteger(QStringLiteral("subgroup"));
        // MIVO_krdt_kolst rows for the discipline, teacher and subgroup are what keep the stream
        // listed once its load rows are gone. Without any, the check below cannot be made and the
        // test is skipped.
        const int planned = rawRows(f.file(),
                                    QStringLiteral("SELECT COUNT(*) FROM MIVO_krdt_kolst WHERE id_discipline = %1 "
                                                   "AND id_teacher = %2 AND subgroup = %3 AND id_a_year = %4")
                                        .arg(disc)
                                        .arg(teacher)
                                        .arg(sub)
                                        .arg(year))[0][0]
                                .toInt();
        if (planned == 0)
            QSKIP("the demo stream has no planned-students row to keep it");
        // Deletes every MIVOkrdt row with that discipline, teacher and subgroup in the year,
        // whatever the form of study or half-year.
        rawExec(f.file(),
                QStringLiteral("DELETE FROM MIVOkrdt WHERE id_discipline = %1 AND id_teacher = %2 AND subgroup = %3 "
                               "AND id_a_year = %4")
                    .arg(disc)
                    .arg(teacher)
                    .arg(sub)
                    .arg(year));
        // After re-reading, the stream list keeps its length, and the stream is still found with 0
        // load rows.
        f.w->refresh.click();
        QCOMPARE(s.recordCount(), before);
        bool found = false;
        for (int r = 0; r < s.recordCount(); ++r) {
            s.moveTo(r);
            if (s.asInteger(QStringLiteral("id_discipline")) == disc
                && s.asInteger(QStringLiteral("id_teacher")) == teacher
                && s.asInteger(QStringLiteral("subgroup")) == sub) {
                found = true;
                QCOMPARE(s.asInteger(QStringLiteral("load_rows")), 0);
                QCOMPARE(s.asString(QStringLiteral("status")), QStringLiteral("нет строк нагрузки"));
            }
        }
        QVERIFY(found);
    }

    // One entry and group with lectures short by 20 and practicals over by
    // 3,5, and laboratory hours on a row without a teacher: each kind keeps
    // its own sign, nothing is netted, and the row without a teacher gives
    // nobody its hours.
    void shortfallsExcessesAndRowsWithoutTeacher()
    {
        OverviewFixture f;
        f.w->halfYear.pick(kSpringHalfYear);
        db::Dataset& rows = f.w->rows;
        int r = -1;
        // The first row with at least 20 lecture hours and some practicals, so that lk − 20 is not
        // negative and pr + 3.5 is surely over plan.
        for (int i = 0; i < rows.recordCount() && r < 0; ++i)
            if (rows.value(i, rows.fieldIndex(QStringLiteral("plan_lk"))).toDouble() >= 20
                && rows.value(i, rows.fieldIndex(QStringLiteral("plan_pr"))).toDouble() > 0)
                r = i;
        QVERIFY(r >= 0);
        rows.moveTo(r);
        const qint64 educ = rows.asInteger(QStringLiteral("id_educ_sh")), group = rows.asInteger(QStringLiteral("id_group"));
        const double lk = rows.asFloat(QStringLiteral("plan_lk")), lb = rows.asFloat(QStringLiteral("plan_lb")),
                     pr = rows.asFloat(QStringLiteral("plan_pr"));
        // Removes all load rows of the pair, plan and fact alike, so its dist comes only from the
        // two inserts below.
        rawExec(f.file(), QStringLiteral("DELETE FROM MIVO WHERE id_educ_sh = %1 AND id_group = %2").arg(educ).arg(group));
        // Teacher 1 gets lectures 20 short and practicals 3.5 over, with no laboratory hours. Plan
        // 36 lectures and 18 practicals, for example, insert 16 and 21.5.
        rawExec(f.file(),
                QStringLiteral("INSERT INTO MIVO (id_educ_sh, id_teacher, id_group, n_lk, n_pr, plan_fakt) "
                               "VALUES (%1, 1, %2, %3, %4, 0)")
                    .arg(educ)
                    .arg(group)
                    .arg(lk - 20)
                    .arg(pr + 3.5));
        // Five laboratory hours with no teacher: they go to no_teacher, so dist_lb stays 0 and all
        // of the planned laboratory hours remain short.
        rawExec(f.file(),
                QStringLiteral("INSERT INTO MIVO (id_educ_sh, id_teacher, id_group, n_lb, plan_fakt) "
                               "VALUES (%1, NULL, %2, 5, 0)")
                    .arg(educ)
                    .arg(group));
        f.w->refresh.click();
        // After refresh the same pair is at the same index and is still current.
        QCOMPARE(rowOf(rows, educ, group), r); // the current row is kept
        QCOMPARE(rows.currentRow(), r);
        QCOMPARE(rows.asFloat(QStringLiteral("dist_lb")), 0.0);
        QCOMPARE(rows.asFloat(QStringLiteral("no_teacher")), 5.0);
        // Lectures are 20 short and laboratory all of lb short; the 3.5 practical excess offsets
        // neither.
        QCOMPARE(rows.asFloat(QStringLiteral("shortfall")), 20 + lb);
        QCOMPARE(rows.asFloat(QStringLiteral("excess")), 3.5);
        QString expected = QStringLiteral("недобор и превышение: лекц. −20");
        // With lb 0, laboratory is equal (0 against 0) and does not appear in the text.
        if (lb > 0)
            expected += QStringLiteral(", лаб. −") + hoursText(lb);
        expected += QStringLiteral(", практ. +3,5; без преподавателя 5 ч");
        QCOMPARE(rows.asString(QStringLiteral("status")), expected);
        // Only the teacher of the load, not a nameless one.
        QCOMPARE(rows.asString(QStringLiteral("teachers")),
                 rawRows(f.file(), QStringLiteral("SELECT s_t_fio FROM t_fio WHERE id_teacher = 1"))[0][0].toString());
        QVERIFY2(f.w->summary.caption().contains(QStringLiteral("без преподавателя 5 ч")),
                 qPrintable(f.w->summary.caption()));
        // The filter keeps it.
        f.w->onlyDifferences.setChecked(true);
        QVERIFY(rowOf(rows, educ, group) >= 0);
    }

    // The teachers' tab lists the load without a teacher apart, marked, and
    // does not count it as a teacher.
    void teachersTabListsRowsWithoutTeacherApart()
    {
        OverviewFixture f;
        const qint64 dep = f.department(), year = f.w->year.key();
        // Any one pair with load in the department and year, to hang a teacherless row on.
        const auto some = rawRows(f.file(),
                                  QStringLiteral("SELECT m.id_educ_sh, m.id_group FROM MIVO m JOIN educ_sh e ON "
                                                 "e.id_educ_sh = m.id_educ_sh WHERE e.id_kafedra = %1 AND "
                                                 "e.id_a_year = %2 LIMIT 1")
                                      .arg(dep)
                                      .arg(year));
        QVERIFY(!some.empty());
        const int teachersBefore = f.w->teachers.recordCount();
        // A teacherless row with 7 lectures and 1.5 irs. The count rising by exactly one below
        // shows no teacherless line existed before, so its total_plan 8.5 is this row alone.
        rawExec(f.file(),
                QStringLiteral("INSERT INTO MIVO (id_educ_sh, id_teacher, id_group, n_lk, irs, plan_fakt) "
                               "VALUES (%1, NULL, %2, 7, 1.5, 0)")
                    .arg(some[0][0].toLongLong())
                    .arg(some[0][1].toLongLong()));
        f.w->refresh.click();
        db::Dataset& t = f.w->teachers;
        QCOMPARE(t.recordCount(), teachersBefore + 1);
        int apart = -1;
        for (int r = 0; r < t.recordCount(); ++r) {
            QVERIFY(!t.value(r, t.fieldIndex(QStringLiteral("teacher"))).toString().isEmpty());
            // id_teacher is read raw to find the NULL, while every row, this one included, must
            // show some text in the teacher column.
            if (t.raw(r, t.fieldIndex(QStringLiteral("id_teacher"))).isNull())
                apart = r;
        }
        QVERIFY(apart >= 0);
        t.moveTo(apart);
        QCOMPARE(t.asString(QStringLiteral("teacher")), QStringLiteral("(без преподавателя)"));
        QCOMPARE(t.asFloat(QStringLiteral("total_plan")), 8.5);
        QCOMPARE(t.asFloat(QStringLiteral("lk")), 7.0);
        // The teacherless line carries a problem text on its grid row.
        QVERIFY(!f.w->teachersGrid.rowProblemText(apart).isEmpty());
        // The footer counts the teachers only.
        QCOMPARE(f.w->teachersGrid.footerValue(0), double(teachersBefore));
        // No report for nobody.
        f.w->teacherReport.click();
        // With the teacherless line current, the report button opens no URL.
        QVERIFY(f.p.dialogs.openedUrls.isEmpty());
    }

    // A stream is counted for its own form of study: Шевченко's full-time
    // stream 1 and extramural stream 1 share the number, not their
    // students; each stream is set against the discipline's plan for one
    // group, kind by kind.
    void streamsCountTheirOwnFormOfStudy()
    {
        OverviewFixture f;
        f.w->halfYear.pick(kAutumnHalfYear);
        db::Dataset& s = f.w->streams;
        const qint64 year = f.w->year.key();
        // Keyed by id_o_z, for the stream with the discipline, teacher and subgroup numbers tested
        // below.
        std::map<qint64, int> studentsOfForm; // o_z -> students of Шевченко's stream 1
        for (int r = 0; r < s.recordCount(); ++r) {
            s.moveTo(r);
            // Rows without a stream, or without a known form of study, have nothing to count.
            if (s.isNull(QStringLiteral("subgroup")) || s.isNull(QStringLiteral("id_o_z")))
                continue;
            const qint64 disc = s.asInteger(QStringLiteral("id_discipline")),
                         teacher = s.asInteger(QStringLiteral("id_teacher")), sub = s.asInteger(QStringLiteral("subgroup")),
                         oz = s.asInteger(QStringLiteral("id_o_z"));
            const int students
                = rawRows(f.file(),
                          QStringLiteral("SELECT COUNT(DISTINCT d.id_student) FROM DisciplineForStudent d JOIN "
                                         "semester m ON m.id_semester = d.id_ins_semester WHERE d.id_ins_year = %1 "
                                         "AND m.id_w_s = %2 AND d.id_discipline = %3 AND d.id_teacher = %4 AND "
                                         "d.subgroup = %5 AND d.id_student IN (SELECT mt.id_student FROM movement_t mt "
                                         "JOIN g_s g ON g.id_group = mt.id_group WHERE g.o_z = %6)")
                              .arg(year)
                              .arg(kAutumnHalfYear)
                              .arg(disc)
                              .arg(teacher)
                              .arg(sub)
                              .arg(oz))[0][0]
                      .toInt();
            QCOMPARE(int(s.asInteger(QStringLiteral("students"))), students);
            if (disc == 26 && teacher == 1 && sub == 1)
                studentsOfForm[oz] = students;
            // The stream's plan: the discipline's hours for one group.
            const QVariantList plan = rawRows(
                f.file(),
                QStringLiteral("SELECT MAX(IFNULL(p51, 0)), MAX(IFNULL(p52, 0)), MAX(IFNULL(p53, 0)) FROM educ_sh e "
                               "JOIN semester m ON m.id_semester = e.id_semester WHERE e.id_discipline = %1 AND "
                               "e.id_a_year = %2 AND e.id_kafedra = %3 AND e.isSelect = 1 AND m.id_w_s = %4")
                    .arg(disc)
                    .arg(year)
                    .arg(f.department())
                    .arg(kAutumnHalfYear))[0];
            // The plan is the largest p51, p52, p53 among the autumn elective entries (isSelect 1)
            // of the discipline, department and year, so one group's hours, never the sum over
            // groups. given sums the stream's own MIVOkrdt hours for its form of study. Plan {18,
            // 0, 18} against given {18, 0, 20} gives planned 36, shortfall 0, excess 2.
            const QVariantList given = rawRows(
                f.file(),
                QStringLiteral("SELECT IFNULL(SUM(IFNULL(n_lk, 0)), 0), IFNULL(SUM(IFNULL(n_lb, 0)), 0), "
                               "IFNULL(SUM(IFNULL(n_pr, 0)), 0) FROM MIVOkrdt WHERE id_kafedra = %1 AND id_a_year = %2 "
                               "AND id_w_s = %3 AND id_discipline = %4 AND id_teacher = %5 AND subgroup = %6 AND "
                               "id_o_z = %7")
                    .arg(f.department())
                    .arg(year)
                    .arg(kAutumnHalfYear)
                    .arg(disc)
                    .arg(teacher)
                    .arg(sub)
                    .arg(oz))[0];
            double planned = 0, shortfall = 0, excess = 0;
            for (int k = 0; k < 3; ++k) {
                planned += plan[k].toDouble();
                shortfall += std::max(0.0, plan[k].toDouble() - given[k].toDouble());
                excess += std::max(0.0, given[k].toDouble() - plan[k].toDouble());
            }
            QCOMPARE(s.asFloat(QStringLiteral("plan_hours")), planned);
            QCOMPARE(s.asFloat(QStringLiteral("shortfall")), shortfall);
            QCOMPARE(s.asFloat(QStringLiteral("excess")), excess);
        }
        // The same stream number is found under two forms of study, with students counted apart: 0
        // under one and 4 under the other.
        QCOMPARE(studentsOfForm.size(), size_t(2));
        QCOMPARE(studentsOfForm[0], 0);
        QCOMPARE(studentsOfForm[1], 4);
        // What the plan column compares is said in its title's tooltip.
        const ui::Grid& grid = f.w->streamsGrid;
        // The plan column's title tooltip must say it compares against one group ("на одну
        // группу").
        QVERIFY(grid.columns[size_t(grid.columnOfField(QStringLiteral("plan_hours")))].titleToolTip.contains(
            QStringLiteral("на одну группу")));
    }

    // A write through the program's connection (a save in another window)
    // makes the figures old: the strip says so until they are read again,
    // with the choice and the current rows kept. Reading, and a refused
    // write, change nothing.
    void staleAfterASaveElsewhere()
    {
        OverviewFixture f;
        // The semester and current row chosen here must survive the refresh below.
        f.w->halfYear.pick(kSpringHalfYear);
        f.w->semester.pick(kSemester6);
        // The filter is off, so the pair is found among all rows.
        f.w->onlyDifferences.setChecked(false);
        QVERIFY(!f.w->stale());
        QVERIFY(!f.w->staleNotice.visible());
        QVERIFY(!f.w->refreshStale.visible());
        db::Dataset& rows = f.w->rows;
        const int r = rowOf(rows, kPropaedeutics, kGroupM301);
        QVERIFY(r >= 0);
        rows.moveTo(r);
        const double lecturesBefore = rows.asFloat(QStringLiteral("dist_lk"));

        db::Connection& con = f.p.dm->ADOCon;
        // A read through the connection does not mark the figures stale.
        con.query(QStringLiteral("SELECT COUNT(*) FROM MIVO"));
        QVERIFY(!f.w->stale());
        // A statement that fails throws DbError and leaves the stale flag unset.
        QVERIFY_THROWS_EXCEPTION(db::DbError, con.execute(QStringLiteral("UPDATE no_such_table SET x = 1")));
        QVERIFY(!f.w->stale());

        // The distribution window saves a changed row.
        f.w->openCurrentRow();
        // ADOQ_MIVO is the distribution window's grid for the current pair. Posting its row with
        // 36 lectures changed to 30 is a write through the same connection.
        db::Dataset& grid = f.p.dm->ADOQ_MIVO;
        QVERIFY(grid.locate(QStringLiteral("n_lk"), 36));
        grid.setValue(QStringLiteral("n_lk"), 30);
        grid.post();
        // Stale is set on the write, and the notice and its button show, while rows keeps its old
        // figures until the next reading.
        QVERIFY(f.w->stale());
        QVERIFY(f.w->staleNotice.visible());
        QVERIFY(f.w->refreshStale.visible());
        QCOMPARE(f.w->staleNotice.caption(), QStringLiteral("Данные изменены после открытия обзора —"));
        // The figures are still the old ones until asked for.
        QCOMPARE(rows.asFloat(QStringLiteral("dist_lk")), lecturesBefore);

        // refreshStale re-reads, keeping half-year, semester and current pair. dist_lk drops by
        // exactly the 6 hours taken off.
        f.w->refreshStale.click();
        QVERIFY(!f.w->stale());
        QVERIFY(!f.w->staleNotice.visible());
        QCOMPARE(f.w->semester.key(), qint64(kSemester6));
        QCOMPARE(f.w->halfYear.key(), qint64(kSpringHalfYear));
        QCOMPARE(rows.asInteger(QStringLiteral("id_educ_sh")), qint64(kPropaedeutics));
        QCOMPARE(rows.asInteger(QStringLiteral("id_group")), qint64(kGroupM301));
        QCOMPARE(rows.asFloat(QStringLiteral("dist_lk")), lecturesBefore - 6);

        // A later write through execute marks the figures stale again; the notice now speaks of
        // the last refresh rather than the opening.
        con.execute(QStringLiteral("UPDATE MIVO SET n_lk = 36 WHERE n_lk = 30"));
        QVERIFY(f.w->stale());
        QCOMPARE(f.w->staleNotice.caption(), QStringLiteral("Данные изменены после последнего обновления обзора —"));
    }

    // The statements are plain T-SQL the embedded backend adapts, and their
    // number does not grow with the rows.
    void statementsArePlainAndFixedInNumber()
    {
        OverviewFixture f;
        // Attached before the first pick, so it records every statement of the first full reading.
        test::StatementRecorder rec(f.p.dm->ADOCon);
        f.w->halfYear.pick(kSpringHalfYear);
        const int springRows = f.w->rows.recordCount();
        const QStringList spring = rec.statements;
        QVERIFY(rec.failed.isEmpty());
        rec.clear();
        f.w->halfYear.pick(kAutumnHalfYear);
        // The autumn reading returns a different number of rows, yet sends as many statements as
        // spring.
        QVERIFY(f.w->rows.recordCount() != springRows);
        QCOMPARE(rec.statements.size(), spring.size());
        // At most five statements for a whole half-year.
        QVERIFY(spring.size() <= 5);
        rec.clear();
        // A refresh sends exactly four statements.
        f.w->refresh.click();
        // Teachers of the rows, the rows, the streams, the teachers' totals.
        QCOMPARE(rec.statements.size(), 4);
        const QStringList all = spring + rec.statements;
        for (const QString& sql : all) {
            // Keywords are matched in upper case, so lower-case spellings are caught too. LIMIT,
            // IFNULL, GROUP_CONCAT, the || operator, backticks and double quotes must appear in no
            // recorded statement.
            const QString upper = sql.toUpper();
            QVERIFY2(!upper.contains(QLatin1String("LIMIT")), qPrintable(sql));
            QVERIFY2(!upper.contains(QLatin1String("IFNULL")), qPrintable(sql));
            QVERIFY2(!upper.contains(QLatin1String("GROUP_CONCAT")), qPrintable(sql));
            QVERIFY2(!sql.contains(QLatin1String("||")), qPrintable(sql));
            QVERIFY2(!sql.contains(QLatin1Char('`')), qPrintable(sql));
            QVERIFY2(!sql.contains(QLatin1Char('"')), qPrintable(sql));
        }
        // No statement recorded during the refresh failed either.
        QVERIFY(rec.failed.isEmpty());
    }
};

// Builds the test application and runs each private slot in turn, once per data row for the slots
// that have a _data slot.
QTEST_MAIN(OverviewWindowTest)
#include "test_overview_window.moc"
