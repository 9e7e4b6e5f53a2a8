// The department overview: its rows and totals against the raw tables of the
// demo database, the filter, sorting, the way a double-click leads into the
// distribution window's own cascade, the teachers' totals, and the
// statements it sends (plain T-SQL, a fixed number whatever the rows).

#include "common/globals.h"
#include "db/data_module.h"
#include "db/embedded/demo_facts.h"
#include "db/hour_fields.h"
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

#include <map>
#include <set>
#include <tuple>

using namespace mivo;
using namespace mivo::db::demo::facts;

namespace {

// Shows the work windows the way the Qt host does: their first showing runs.
class RunningHost : public ui::WorkWindowHost {
public:
    void showChild(ui::Form& form) override
    {
        form.FormShow();
        ++shown;
    }
    void activate(ui::Form&) override { ++activated; }
    void maximize(ui::Form&) override { }
    int shown = 0;
    int activated = 0;
};

// Every row of a statement run straight on the database file.
std::vector<QVariantList> rawRows(const QString& file, const QString& sql)
{
    const QString name = QUuid::createUuid().toString();
    std::vector<QVariantList> out;
    {
        QSqlDatabase db = QSqlDatabase::addDatabase(QStringLiteral("QSQLITE"), name);
        db.setDatabaseName(file);
        if (!db.open())
            qFatal("cannot open %s", qPrintable(file));
        QSqlQuery q(db);
        if (!q.exec(sql))
            qFatal("%s: %s", qPrintable(sql), qPrintable(q.lastError().text()));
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

// One curriculum entry and group as worked out here from the raw tables.
struct Expected {
    double plan[3] = {0, 0, 0};
    double dist[3] = {0, 0, 0};
    QStringList teachers;
    QString status() const
    {
        bool over = false, equal = true;
        for (int k = 0; k < 3; ++k) {
            over = over || dist[k] > plan[k];
            equal = equal && dist[k] == plan[k];
        }
        if (over)
            return QStringLiteral("превышение");
        if (equal)
            return QStringLiteral("распределено");
        return dist[0] + dist[1] + dist[2] == 0 ? QStringLiteral("не распределено") : QStringLiteral("частично");
    }
};
using Key = std::pair<qint64, qint64>; // id_educ_sh, id_group

// The regular curriculum entries of a department, year and half-year with
// their groups (a group belongs to an entry when it studies the entry's
// speciality in the entry's year of study that year), and the plan rows of
// the load on them, read table by table and put together here.
std::map<Key, Expected> expectedRows(const QString& file, qint64 dep, qint64 year, qint64 ws)
{
    std::map<qint64, qint64> rateOfSemester, wsOfSemester;
    for (const QVariantList& r : rawRows(file, QStringLiteral("SELECT id_semester, id_rate, id_w_s FROM semester"))) {
        rateOfSemester[r[0].toLongLong()] = r[1].toLongLong();
        wsOfSemester[r[0].toLongLong()] = r[2].toLongLong();
    }
    std::multimap<qint64, qint64> groupsOfSpeciality;
    for (const QVariantList& r : rawRows(file, QStringLiteral("SELECT id_speciality, id_group FROM g_s")))
        groupsOfSpeciality.emplace(r[0].toLongLong(), r[1].toLongLong());
    std::set<std::tuple<qint64, qint64, qint64>> groupYearRate;
    for (const QVariantList& r : rawRows(file, QStringLiteral("SELECT id_group, id_a_year, id_rate FROM g_r_y")))
        groupYearRate.emplace(r[0].toLongLong(), r[1].toLongLong(), r[2].toLongLong());

    std::map<Key, Expected> out;
    for (const QVariantList& e : rawRows(file,
                                         QStringLiteral("SELECT id_educ_sh, id_semester, id_speciality, p51, p52, "
                                                        "p53, id_kafedra, id_a_year, isSelect FROM educ_sh"))) {
        if (e[6].toLongLong() != dep || e[7].toLongLong() != year || e[8].toInt() != 0
            || wsOfSemester[e[1].toLongLong()] != ws)
            continue;
        const auto [from, to] = groupsOfSpeciality.equal_range(e[2].toLongLong());
        for (auto it = from; it != to; ++it) {
            if (!groupYearRate.count({it->second, year, rateOfSemester[e[1].toLongLong()]}))
                continue;
            Expected& x = out[{e[0].toLongLong(), it->second}];
            for (int k = 0; k < 3; ++k)
                x.plan[k] = e[3 + k].toDouble();
        }
    }
    std::map<qint64, QString> names;
    for (const QVariantList& r : rawRows(file, QStringLiteral("SELECT id_teacher, s_t_fio FROM t_fio")))
        names[r[0].toLongLong()] = r[1].toString();
    for (const QVariantList& m : rawRows(file,
                                         QStringLiteral("SELECT id_educ_sh, id_group, n_lk, n_lb, n_pr, plan_fakt, "
                                                        "id_teacher FROM MIVO"))) {
        const auto it = out.find({m[0].toLongLong(), m[1].toLongLong()});
        if (it == out.end() || m[5].toInt() == 1)
            continue;
        for (int k = 0; k < 3; ++k)
            it->second.dist[k] += m[2 + k].toDouble();
        const QString name = names[m[6].toLongLong()];
        if (!it->second.teachers.contains(name))
            it->second.teachers << name;
    }
    for (auto& [key, x] : out)
        x.teachers.sort();
    return out;
}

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
    ~OverviewFixture()
    {
        p.form4->workWindows().closeAll();
        p.form4->setWorkWindowHost(nullptr);
    }
    QString file() const { return p.folder.databaseFile(); }
    qint64 department() const { return w->department.key(); }

    test::ProgramFixture p;
    RunningHost host;
    overview::OverviewWindow* w = nullptr;
};

int rowOf(db::Dataset& rows, qint64 educ, qint64 group)
{
    for (int r = 0; r < rows.recordCount(); ++r)
        if (rows.value(r, rows.fieldIndex(QStringLiteral("id_educ_sh"))).toLongLong() == educ
            && rows.value(r, rows.fieldIndex(QStringLiteral("id_group"))).toLongLong() == group)
            return r;
    return -1;
}

} // namespace

class OverviewWindowTest : public QObject {
    Q_OBJECT

private slots:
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

    void rowsAndTotalsMatchTheRawTables_data()
    {
        QTest::addColumn<int>("halfYear");
        QTest::newRow("spring") << kSpringHalfYear;
        QTest::newRow("autumn") << kAutumnHalfYear;
    }
    void rowsAndTotalsMatchTheRawTables()
    {
        QFETCH(int, halfYear);
        OverviewFixture f;
        f.w->halfYear.pick(halfYear);
        const std::map<Key, Expected> expected = expectedRows(f.file(), f.department(), f.w->year.key(), halfYear);
        QVERIFY(!expected.empty());
        db::Dataset& rows = f.w->rows;
        QCOMPARE(rows.recordCount(), int(expected.size()));

        const char* planFields[] = {"plan_lk", "plan_lb", "plan_pr"};
        const char* distFields[] = {"dist_lk", "dist_lb", "dist_pr"};
        double planTotal[3] = {0, 0, 0}, distTotal[3] = {0, 0, 0};
        QSet<QString> statuses;
        for (int r = 0; r < rows.recordCount(); ++r) {
            rows.moveTo(r);
            const Key key {rows.asInteger(QStringLiteral("id_educ_sh")), rows.asInteger(QStringLiteral("id_group"))};
            const auto it = expected.find(key);
            QVERIFY2(it != expected.end(), qPrintable(rows.asString(QStringLiteral("discipline"))));
            const Expected& x = it->second;
            double left = 0;
            for (int k = 0; k < 3; ++k) {
                QCOMPARE(rows.asFloat(QString::fromLatin1(planFields[k])), x.plan[k]);
                QCOMPARE(rows.asFloat(QString::fromLatin1(distFields[k])), x.dist[k]);
                planTotal[k] += x.plan[k];
                distTotal[k] += x.dist[k];
                left += x.plan[k] - x.dist[k];
            }
            QCOMPARE(rows.asFloat(QStringLiteral("diff")), left);
            QCOMPARE(rows.asString(QStringLiteral("status")), x.status());
            QCOMPARE(rows.asString(QStringLiteral("teachers")), x.teachers.join(QStringLiteral(", ")));
            statuses << x.status();
        }
        // The demo has work left in both half-years: the overview is not a
        // list of done rows only.
        QVERIFY(statuses.size() >= 2);

        ui::Grid& grid = f.w->rowsGrid;
        for (int k = 0; k < 3; ++k) {
            QCOMPARE(grid.footerValue(grid.columnOfField(QString::fromLatin1(planFields[k]))), planTotal[k]);
            QCOMPARE(grid.footerValue(grid.columnOfField(QString::fromLatin1(distFields[k]))), distTotal[k]);
        }
        QCOMPARE(grid.footerValue(grid.columnOfField(QStringLiteral("diff"))),
                 planTotal[0] + planTotal[1] + planTotal[2] - distTotal[0] - distTotal[1] - distTotal[2]);
        QCOMPARE(grid.footerValue(grid.columnOfField(QStringLiteral("group_name"))), double(expected.size()));
    }

    void semesterNarrowsTheRows()
    {
        OverviewFixture f;
        f.w->halfYear.pick(kSpringHalfYear);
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
        rawExec(f.file(),
                QStringLiteral("INSERT INTO MIVO (id_educ_sh, id_teacher, id_group, n_lk, n_lb, n_pr, plan_fakt) "
                               "VALUES (%1, 1, %2, %3, %4, %5, 0)")
                    .arg(rows.asInteger(QStringLiteral("id_educ_sh")))
                    .arg(rows.asInteger(QStringLiteral("id_group")))
                    .arg(rows.asFloat(QStringLiteral("plan_lk")) - rows.asFloat(QStringLiteral("dist_lk")))
                    .arg(rows.asFloat(QStringLiteral("plan_lb")) - rows.asFloat(QStringLiteral("dist_lb")))
                    .arg(rows.asFloat(QStringLiteral("plan_pr")) - rows.asFloat(QStringLiteral("dist_pr"))));
        f.w->refresh.click();
        const int all = rows.recordCount();
        int open = 0;
        for (int r = 0; r < all; ++r)
            if (rows.value(r, rows.fieldIndex(QStringLiteral("status"))).toString() != QStringLiteral("распределено"))
                ++open;
        QVERIFY(open > 0);
        QVERIFY(open < all);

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
        QVERIFY(f.w->summary.caption().contains(QString::number(open)));

        // An exported tab says what it holds: the window, the tab, the
        // choice, and the filter while it is on; the teachers' tab is for
        // the whole year.
        const QStringList title = f.w->rowsGrid.exportTitle();
        QCOMPARE(title.mid(0, 2), (QStringList {f.w->caption(), f.w->rowsGrid.description}));
        QVERIFY(title.contains(QStringLiteral("Кафедра: ") + f.w->department.text()));
        QVERIFY(title.contains(QStringLiteral("Полугодие: ") + f.w->halfYear.text()));
        QCOMPARE(title.last(), QStringLiteral("Только с расхождением"));
        const QStringList teachersTitle = f.w->teachersGrid.exportTitle();
        QVERIFY(teachersTitle.contains(QStringLiteral("Учебный год: ") + f.w->year.text()));
        QVERIFY(!teachersTitle.join(QLatin1Char('\n')).contains(QStringLiteral("Полугодие")));
        f.w->onlyDifferences.setChecked(false);
        QCOMPARE(rows.recordCount(), all);
        QVERIFY(!f.w->rowsGrid.exportTitle().contains(QStringLiteral("Только с расхождением")));
    }

    void sortsByAnyColumnBothWays_data()
    {
        QTest::addColumn<QString>("field");
        QTest::newRow("left") << QStringLiteral("diff");
        QTest::newRow("group") << QStringLiteral("group_name");
        QTest::newRow("status") << QStringLiteral("status");
        QTest::newRow("teachers") << QStringLiteral("teachers");
        QTest::newRow("plan lectures") << QStringLiteral("plan_lk");
    }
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
        const auto ordered = [&](bool descending) {
            for (int r = 1; r < rows.recordCount(); ++r) {
                const QVariant a = valueAt(r - 1), b = valueAt(r);
                const int c = QVariant::compare(a, b) == QPartialOrdering::Less ? -1
                    : QVariant::compare(a, b) == QPartialOrdering::Greater      ? 1
                                                                                : 0;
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
            QVERIFY2(f.p.dialogs.messages.isEmpty(), qPrintable(what + f.p.dialogs.messageTexts().join(u'|')));
            QCOMPARE(d->DBLookupComboboxEh3.value().toInt(), halfYear);
            QCOMPARE(d->DBLookupComboboxEh4.value().toLongLong(), rows.asInteger(QStringLiteral("id_semester")));
            QCOMPARE(d->DBLookupComboboxEh6.value().toLongLong(), educ);
            QCOMPARE(d->DBLookupComboboxEh7.value().toLongLong(), group);
            QCOMPARE(d->DBLookupComboboxEh7.text(), rows.asString(QStringLiteral("group_name")));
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
        OverviewFixture f;
        const qint64 dep = f.department(), year = f.w->year.key();
        const QString file = f.file();
        const auto teacherRows = rawRows(
            file,
            QStringLiteral("SELECT k.id_teacher FROM MIVOkrdt k WHERE k.id_kafedra = %1 AND k.id_a_year = %2 AND "
                           "EXISTS (SELECT 1 FROM MIVO m JOIN educ_sh e ON e.id_educ_sh = m.id_educ_sh WHERE "
                           "m.id_teacher = k.id_teacher AND e.id_kafedra = %1 AND e.id_a_year = %2) "
                           "ORDER BY k.id_teacher")
                .arg(dep)
                .arg(year));
        QVERIFY(!teacherRows.empty());
        const qint64 teacher = teacherRows[0][0].toLongLong();
        // One row of what was done of each kind, so that every total counts.
        rawExec(file,
                QStringLiteral("INSERT INTO MIVO (id_educ_sh, id_teacher, id_group, n_lk, n_pr, irs, plan_fakt) "
                               "SELECT m.id_educ_sh, m.id_teacher, m.id_group, 4, 6, 1.5, 1 FROM MIVO m JOIN educ_sh e "
                               "ON e.id_educ_sh = m.id_educ_sh WHERE m.id_teacher = %1 AND e.id_kafedra = %2 AND "
                               "e.id_a_year = %3 LIMIT 1")
                    .arg(teacher)
                    .arg(dep)
                    .arg(year));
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
        for (const char* h : db::kHourFields)
            total << QStringLiteral("IFNULL(x.%1, 0)").arg(QString::fromLatin1(h));
        const auto sums = [&](const QString& from, int planFakt) {
            return rawRows(file,
                           QStringLiteral("SELECT COALESCE(SUM(%1), 0), COALESCE(SUM(IFNULL(x.n_lk, 0)), 0), "
                                          "COALESCE(SUM(IFNULL(x.n_lb, 0)), 0), COALESCE(SUM(IFNULL(x.n_pr, 0)), 0) ")
                                   .arg(total.join(u'+'))
                               + from + QStringLiteral(" AND IFNULL(x.plan_fakt, 0) = %1").arg(planFakt))[0];
        };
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
        const QVariantList rp = sums(regular, 0), rf = sums(regular, 1), ep = sums(elective, 0), ef = sums(elective, 1);
        QVERIFY(rp[0].toDouble() > 0 && ep[0].toDouble() > 0);
        QVERIFY(rf[0].toDouble() >= 11.5 && ef[0].toDouble() >= 8.5);
        const auto count = [&](const QString& sql) { return rawRows(file, sql)[0][0].toInt(); };
        const int disciplines = count(
            QStringLiteral("SELECT COUNT(*) FROM (SELECT e.id_discipline FROM MIVO x JOIN educ_sh e ON e.id_educ_sh = "
                           "x.id_educ_sh WHERE x.id_teacher = %1 AND e.id_kafedra = %2 AND e.id_a_year = %3 UNION "
                           "SELECT x.id_discipline FROM MIVOkrdt x WHERE x.id_teacher = %1 AND x.id_kafedra = %2 AND "
                           "x.id_a_year = %3)")
                .arg(teacher)
                .arg(dep)
                .arg(year));
        const int groups = count(QStringLiteral("SELECT COUNT(DISTINCT x.id_group) ") + regular);

        f.w->refresh.click();
        db::Dataset& t = f.w->teachers;
        QVERIFY(t.locate(QStringLiteral("id_teacher"), teacher));
        QCOMPARE(t.asFloat(QStringLiteral("regular_plan")), rp[0].toDouble());
        QCOMPARE(t.asFloat(QStringLiteral("regular_fact")), rf[0].toDouble());
        QCOMPARE(t.asFloat(QStringLiteral("elective_plan")), ep[0].toDouble());
        QCOMPARE(t.asFloat(QStringLiteral("elective_fact")), ef[0].toDouble());
        QCOMPARE(t.asFloat(QStringLiteral("total_plan")), rp[0].toDouble() + ep[0].toDouble());
        QCOMPARE(t.asFloat(QStringLiteral("total_fact")), rf[0].toDouble() + ef[0].toDouble());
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
        QCOMPARE(f.p.dialogs.openedUrls.size(), 1);
        QCOMPARE(f.p.dialogs.openedUrls[0],
                 mainwin::reports::teacherLoadReport(f.p.form4->T_Default_url, teacher, year, dep));
    }

    void electiveStreamsAndTheirLoadRows()
    {
        OverviewFixture f;
        f.w->halfYear.pick(kAutumnHalfYear);
        db::Dataset& s = f.w->streams;
        QVERIFY(s.isOpen());
        QVERIFY(s.recordCount() > 0);
        const qint64 dep = f.department(), year = f.w->year.key();
        int studentsSeen = 0;
        // Each stream's load rows and students as the raw tables count them.
        for (int r = 0; r < s.recordCount(); ++r) {
            s.moveTo(r);
            if (s.isNull(QStringLiteral("subgroup"))) {
                QCOMPARE(s.asString(QStringLiteral("status")), QStringLiteral("нет потоков"));
                continue;
            }
            const int n = rawRows(f.file(),
                                  QStringLiteral("SELECT COUNT(*) FROM MIVOkrdt WHERE id_kafedra = %1 AND "
                                                 "id_a_year = %2 AND id_w_s = %3 AND id_discipline = %4 AND "
                                                 "id_teacher = %5 AND subgroup = %6")
                                      .arg(dep)
                                      .arg(year)
                                      .arg(kAutumnHalfYear)
                                      .arg(s.asInteger(QStringLiteral("id_discipline")))
                                      .arg(s.asInteger(QStringLiteral("id_teacher")))
                                      .arg(s.asInteger(QStringLiteral("subgroup"))))[0][0]
                              .toInt();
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
                                                        "d.subgroup = %5")
                                             .arg(year)
                                             .arg(kAutumnHalfYear)
                                             .arg(s.asInteger(QStringLiteral("id_discipline")))
                                             .arg(s.asInteger(QStringLiteral("id_teacher")))
                                             .arg(s.asInteger(QStringLiteral("subgroup"))))[0][0]
                                     .toInt();
            QCOMPARE(int(s.asInteger(QStringLiteral("students"))), students);
            studentsSeen += students;
        }
        QVERIFY(studentsSeen > 0); // the demo registers students in its streams
        // A stream whose rows were all deleted stays listed, without rows.
        const int before = s.recordCount();
        s.moveTo(0);
        int withRows = -1;
        for (int r = 0; r < s.recordCount(); ++r)
            if (s.value(r, s.fieldIndex(QStringLiteral("load_rows"))).toInt() > 0) {
                withRows = r;
                break;
            }
        QVERIFY(withRows >= 0);
        s.moveTo(withRows);
        const qint64 disc = s.asInteger(QStringLiteral("id_discipline")),
                     teacher = s.asInteger(QStringLiteral("id_teacher")), sub = s.asInteger(QStringLiteral("subgroup"));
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
        rawExec(f.file(),
                QStringLiteral("DELETE FROM MIVOkrdt WHERE id_discipline = %1 AND id_teacher = %2 AND subgroup = %3 "
                               "AND id_a_year = %4")
                    .arg(disc)
                    .arg(teacher)
                    .arg(sub)
                    .arg(year));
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

    // The statements are plain T-SQL the embedded backend adapts, and their
    // number does not grow with the rows.
    void statementsArePlainAndFixedInNumber()
    {
        OverviewFixture f;
        test::StatementRecorder rec(f.p.dm->ADOCon);
        f.w->halfYear.pick(kSpringHalfYear);
        const int springRows = f.w->rows.recordCount();
        const QStringList spring = rec.statements;
        QVERIFY(rec.failed.isEmpty());
        rec.clear();
        f.w->halfYear.pick(kAutumnHalfYear);
        QVERIFY(f.w->rows.recordCount() != springRows);
        QCOMPARE(rec.statements.size(), spring.size());
        QVERIFY(spring.size() <= 5);
        rec.clear();
        f.w->refresh.click();
        // Teachers of the rows, the rows, the streams, the teachers' totals.
        QCOMPARE(rec.statements.size(), 4);
        const QStringList all = spring + rec.statements;
        for (const QString& sql : all) {
            const QString upper = sql.toUpper();
            QVERIFY2(!upper.contains(QLatin1String("LIMIT")), qPrintable(sql));
            QVERIFY2(!upper.contains(QLatin1String("IFNULL")), qPrintable(sql));
            QVERIFY2(!upper.contains(QLatin1String("GROUP_CONCAT")), qPrintable(sql));
            QVERIFY2(!sql.contains(QLatin1String("||")), qPrintable(sql));
            QVERIFY2(!sql.contains(QLatin1Char('`')), qPrintable(sql));
            QVERIFY2(!sql.contains(QLatin1Char('"')), qPrintable(sql));
        }
        QVERIFY(rec.failed.isEmpty());
    }
};

QTEST_MAIN(OverviewWindowTest)
#include "test_overview_window.moc"
