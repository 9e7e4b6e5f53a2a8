// The table of hour kinds: where the kinds go in a load row, and a kind
// added to the table at run time (with its column in a copy of the demo
// database) reaching the rows of both data modules, the load grids, the
// check against the plan and the overview's sums.

#include "common/globals.h"
#include "db/data_module.h"
#include "db/data_module2.h"
#include "demo/demo_facts.h"
#include "db/hour_kinds.h"
#include "load/distribution_window.h"
#include "load/load_row.h"
#include "main/main_window.h"
#include "overview/overview_window.h"
#include "support/distribution_fixture.h"
#include "support/schema_fixture.h"
#include "ui/work_windows.h"

#include <QtTest>

#include <stdexcept>

using namespace mivo;
using namespace mivo::db::demo::facts;

namespace {

// Control works: shown after the last hour column and checked against the
// curriculum's column p54.
const db::HourKind kControlWorks {.field = "n_kontr",
                                  .title = "Контрольные",
                                  .gridOrder = 24,
                                  .planColumn = "p54",
                                  .planName = "kontr",
                                  .planWord = "контр."};

QStringList names(const std::vector<db::FieldDef>& fields)
{
    QStringList out;
    for (const db::FieldDef& f : fields)
        out << f.name;
    return out;
}

std::vector<db::FieldDef> floats(const QStringList& names)
{
    std::vector<db::FieldDef> out;
    for (const QString& n : names)
        out.push_back(db::FieldDef::data(n, db::FieldType::Float));
    return out;
}

// The demo database with the new kind's columns, the kind in the table
// before the program's data modules are made, and the distribution window
// on discipline 36, group 59 (lecture row: the lecturer's n_lk 36).
struct NewKind {
    NewKind()
    {
        test::runSqlScript(file(),
                           QStringLiteral("ALTER TABLE MIVO ADD COLUMN n_kontr REAL; "
                                          "ALTER TABLE MIVOkrdt ADD COLUMN n_kontr REAL; "
                                          "ALTER TABLE educ_sh ADD COLUMN p54 REAL; "
                                          "UPDATE educ_sh SET p54 = 10 WHERE id_educ_sh = %1;")
                               .arg(kPropaedeutics));
    }
    QString file() const { return w.p.folder.databaseFile(); }
    void run(const QString& sql) const { test::runSqlScript(file(), sql); }
    qint64 lectureRow() const
    {
        return test::probe(
                   file(),
                   QStringLiteral("SELECT id_mivo FROM MIVO WHERE id_educ_sh = %1 AND id_group = %2 AND n_lk > 0")
                       .arg(kPropaedeutics)
                       .arg(kGroupM301))
            .toLongLong();
    }
    void toGroup59()
    {
        w.f->DBLookupComboboxEh3.pick(kSpringHalfYear);
        w.f->DBLookupComboboxEh4.pick(kSemester6);
        w.f->DBLookupComboboxEh6.pick(kPropaedeutics);
    }
    // The total of a row as the database adds it up, every kind of the
    // table (the new one too) counting.
    double rawTotal(const QString& table, const QString& where) const
    {
        QStringList terms;
        for (const db::HourKind& k : db::hourKinds())
            terms << QStringLiteral("IFNULL(%1, 0)").arg(k.name());
        return test::probe(file(),
                           QStringLiteral("SELECT ") + terms.join(u'+') + QStringLiteral(" FROM ") + table
                               + QStringLiteral(" WHERE ") + where)
            .toDouble();
    }

    db::ExtraHourKind kind {kControlWorks};
    test::DistributionFixture w;
};

struct Host : ui::WorkWindowHost {
    void showChild(ui::Form& form) override { form.FormShow(); }
    void activate(ui::Form&) override { }
    void maximize(ui::Form&) override { }
};

double at(const db::Dataset& ds, int row, const QByteArray& field)
{
    return ds.value(row, ds.fieldIndexOrThrow(QString::fromLatin1(field))).toDouble();
}

int rowWhere(const db::Dataset& ds, const std::vector<std::pair<const char*, qint64>>& key)
{
    for (int r = 0; r < ds.recordCount(); ++r) {
        bool same = true;
        for (const auto& [field, value] : key)
            same = same && ds.value(r, ds.fieldIndexOrThrow(QString::fromLatin1(field))).toLongLong() == value;
        if (same)
            return r;
    }
    return -1;
}

} // namespace

class HourKindsTest : public QObject {
    Q_OBJECT

private slots:
    // Each kind goes right after the field its place names, or after the
    // kind before it in the table; kinds placed after the same field follow
    // it in table order, each with the kinds placed after it.
    void placesInTheRow()
    {
        const QStringList regular = names(db::withHourFields(
            floats({QStringLiteral("id"), QStringLiteral("id_group"), QStringLiteral("isKPV"),
                    QStringLiteral("TypeChasov"), QStringLiteral("plan_fakt_st"), QStringLiteral("id_ebe_var")}),
            db::LoadRow::Regular));
        QCOMPARE(regular.size(), 6 + 29);
        QCOMPARE(regular.mid(0, 3), (QStringList {"id", "id_group", "n_lk"}));
        QCOMPARE(regular.mid(21, 4), (QStringList {"prochie", "rec_ruk_kontrrab", "isKPV", "TypeChasov"}));
        QCOMPARE(regular.mid(25, 3), (QStringList {"recenth", "rucov", "plan_fakt_st"}));
        QCOMPARE(regular.mid(31, 4), (QStringList {"id_ebe_var", "interactive", "online", "offline"}));

        const db::ExtraHourKind last {{.field = "n_last"}};
        const QStringList elective
            = names(db::withHourFields(floats({QStringLiteral("id_type_chasov"), QStringLiteral("QOR_update"),
                                               QStringLiteral("tempUpdated"), QStringLiteral("dop_potokname")}),
                                       db::LoadRow::Elective));
        QCOMPARE(elective.size(), 4 + 30);
        QCOMPARE(elective.mid(20, 3), (QStringList {"prochie", "QOR_update", "rec_ruk_kontrrab"}));
        // After rec_ruk_kontrrab come recenth with the kinds after it, then
        // the new kind, placed after rec_ruk_kontrrab by default.
        QCOMPARE(elective.mid(23, 11),
                 (QStringList {"recenth", "rucov", "indivKonsult", "groupKonsult", "srsPriemKontrol", "interactive",
                               "n_last", "tempUpdated", "dop_potokname", "online", "offline"}));
    }

    void aPlaceTheRowLacksIsRefused()
    {
        const db::ExtraHourKind stray {{.field = "n_stray", .regularAfter = "no_such_field"}};
        QVERIFY_THROWS_EXCEPTION(
            std::logic_error,
            db::withHourFields(floats({QStringLiteral("id_group"), QStringLiteral("prochie")}), db::LoadRow::Regular));
    }

    // Both data modules read the new kind's column, count it in the
    // total and write it.
    void theRowsCarryTheNewKind()
    {
        NewKind k;
        db::Dataset& regular = k.w.dm().ADOQ_MIVO;
        QCOMPARE(regular.fieldIndex(QStringLiteral("n_kontr")),
                 regular.fieldIndex(QStringLiteral("rec_ruk_kontrrab")) + 1);
        db::Dataset& elective = k.w.p.dm2->ADOQ_MIVOkrdt;
        QCOMPARE(elective.fieldIndex(QStringLiteral("n_kontr")),
                 elective.fieldIndex(QStringLiteral("interactive")) + 1);

        const qint64 lecture = k.lectureRow();
        k.run(QStringLiteral("UPDATE MIVO SET n_kontr = 4 WHERE id_mivo = %1;").arg(lecture));
        k.toGroup59();
        QVERIFY(regular.isOpen());
        const int row = rowWhere(regular, {{"id_mivo", lecture}});
        QVERIFY(row >= 0);
        regular.moveTo(row);
        QCOMPARE(regular.value(QStringLiteral("n_kontr")).toDouble(), 4.0);
        const QString where = QStringLiteral("id_mivo = %1").arg(lecture);
        const double total = regular.value(QStringLiteral("vsegoChasov")).toDouble();
        QCOMPARE(total, k.rawTotal(QStringLiteral("MIVO"), where));
        regular.setValue(QStringLiteral("n_kontr"), 6.5);
        QCOMPARE(regular.value(QStringLiteral("vsegoChasov")).toDouble(), total + 2.5);
        regular.post();
        QCOMPARE(test::probe(k.file(), QStringLiteral("SELECT n_kontr FROM MIVO WHERE ") + where).toDouble(), 6.5);

        const qint64 electiveRow
            = test::probe(k.file(), QStringLiteral("SELECT MIN(id_mivoKrdt) FROM MIVOkrdt")).toLongLong();
        k.run(QStringLiteral("UPDATE MIVOkrdt SET n_kontr = 2.25 WHERE id_mivoKrdt = %1;").arg(electiveRow));
        elective.close();
        elective.setSql(QStringLiteral("SELECT * FROM MIVOkrdt WHERE id_mivoKrdt = %1").arg(electiveRow));
        elective.open();
        QCOMPARE(elective.value(QStringLiteral("n_kontr")).toDouble(), 2.25);
        QCOMPARE(elective.value(QStringLiteral("vsegoChasov")).toDouble(),
                 k.rawTotal(QStringLiteral("MIVOkrdt"), QStringLiteral("id_mivoKrdt = %1").arg(electiveRow)));
    }

    // The grids show the new kind after the last hour column, summed in
    // the footer and checked against its plan column.
    void theGridsShowTheNewKindAgainstItsPlan()
    {
        NewKind k;
        for (const QString& acceptance : {QStringLiteral("Прием зачета"), QStringLiteral("Прием зачет/экзамен")}) {
            const std::vector<ui::GridColumn> cols = load::hourGridColumns(acceptance);
            QCOMPARE(int(cols.size()), 30);
            QCOMPARE(cols[22].field, QStringLiteral("rec_ruk_kontrrab"));
            QCOMPARE(cols[23].field, QStringLiteral("n_kontr"));
            QCOMPARE(cols[23].title, QStringLiteral("Контрольные"));
            QCOMPARE(cols[23].footer, ui::FooterKind::Sum);
            QCOMPARE(cols[24].field, QStringLiteral("vsegoChasov"));
        }

        k.run(QStringLiteral("UPDATE MIVO SET n_kontr = 4 WHERE id_mivo = %1;").arg(k.lectureRow()));
        k.toGroup59();
        ui::Grid& grid = k.w.f->DBGridEh1;
        const int c = grid.columnOfField(QStringLiteral("n_kontr"));
        QCOMPARE(c, grid.columnOfField(QStringLiteral("vsegoChasov")) - 1);
        QCOMPARE(grid.columns[size_t(c)].footerPlan, std::optional<double>(10.0));
        QCOMPARE(grid.footerToolTip(c), QStringLiteral("Контрольные\nПлан 10, распределено 4, осталось 6"));
        // The plan panel's total counts the new kind's plan.
        db::Dataset plan(QStringLiteral("plan"), &k.w.dm().ADOCon);
        load::readPlanHours(plan, QString::number(kPropaedeutics));
        QCOMPARE(plan.value(QStringLiteral("kontr")).toDouble(), 10.0);
        QCOMPARE(plan.value(QStringLiteral("summ")).toDouble(),
                 test::probe(k.file(),
                             QStringLiteral("SELECT IFNULL(p51, 0) + IFNULL(p52, 0) + IFNULL(p53, 0) + IFNULL(srs, 0) "
                                            "FROM educ_sh WHERE id_educ_sh = %1")
                                 .arg(kPropaedeutics))
                         .toDouble()
                     + 10.0);
    }

    // The overview compares the new kind with its plan and counts it in the
    // teachers' totals and the streams' hours.
    void theOverviewCountsTheNewKind()
    {
        NewKind k;
        Host host;
        k.w.p.form4->setWorkWindowHost(&host);
        k.w.p.form4->OverviewButtonClick();
        overview::OverviewWindow* o = app::Overview;
        QVERIFY(o);
        o->halfYear.pick(kSpringHalfYear);
        QVERIFY(o->rows.isOpen() && o->teachers.isOpen() && o->streams.isOpen());
        QVERIFY(o->rowsGrid.columnOfField(QStringLiteral("plan_kontr")) >= 0);
        QCOMPARE(o->rowsGrid.columns[size_t(o->rowsGrid.columnOfField(QStringLiteral("plan_kontr")))].title,
                 QStringLiteral("План контр."));
        QCOMPARE(o->rowsGrid.columns[size_t(o->rowsGrid.columnOfField(QStringLiteral("dist_kontr")))].title,
                 QStringLiteral("Распр. контр."));
        QCOMPARE(o->teachersGrid.columns[size_t(o->teachersGrid.columnOfField(QStringLiteral("kontr")))].title,
                 QStringLiteral("Контр. (план)"));

        const qint64 lecture = k.lectureRow();
        const qint64 lecturer
            = test::probe(k.file(), QStringLiteral("SELECT id_teacher FROM MIVO WHERE id_mivo = %1").arg(lecture))
                  .toLongLong();
        const qint64 streamRow
            = test::probe(
                  k.file(),
                  QStringLiteral("SELECT MIN(id_mivoKrdt) FROM MIVOkrdt WHERE id_kafedra = %1 AND id_a_year = %2 "
                                 "AND id_w_s = %3 AND id_teacher IS NOT NULL AND IFNULL(plan_fakt, 0) = 0")
                      .arg(o->department.key())
                      .arg(o->year.key())
                      .arg(kSpringHalfYear))
                  .toLongLong();
        QVERIFY(streamRow > 0);
        const auto of = [&](const char* field) {
            return test::probe(k.file(),
                               QStringLiteral("SELECT %1 FROM MIVOkrdt WHERE id_mivoKrdt = %2")
                                   .arg(QString::fromLatin1(field))
                                   .arg(streamRow))
                .toLongLong();
        };
        const std::vector<std::pair<const char*, qint64>> stream {{"id_discipline", of("id_discipline")},
                                                                  {"id_teacher", of("id_teacher")},
                                                                  {"subgroup", of("subgroup")},
                                                                  {"id_o_z", of("id_o_z")}};
        const qint64 streamTeacher = of("id_teacher");

        const auto totalPlan = [&](qint64 teacher) {
            return at(o->teachers, rowWhere(o->teachers, {{"id_teacher", teacher}}), "total_plan");
        };
        const double lecturerBefore = totalPlan(lecturer);
        const double streamTeacherBefore = totalPlan(streamTeacher);
        const double streamHoursBefore = at(o->streams, rowWhere(o->streams, stream), "hours");

        k.run(QStringLiteral("UPDATE MIVO SET n_kontr = 4 WHERE id_mivo = %1; "
                             "UPDATE MIVOkrdt SET n_kontr = 3 WHERE id_mivoKrdt = %2;")
                  .arg(lecture)
                  .arg(streamRow));
        o->reload();

        const int row = rowWhere(o->rows, {{"id_educ_sh", kPropaedeutics}, {"id_group", kGroupM301}});
        QVERIFY(row >= 0);
        QCOMPARE(at(o->rows, row, "plan_kontr"), 10.0);
        QCOMPARE(at(o->rows, row, "dist_kontr"), 4.0);
        double shortfall = 0;
        for (const db::HourKind* kind : db::plannedHourKinds()) {
            const QByteArray name = kind->planName;
            shortfall += std::max(0.0, at(o->rows, row, "plan_" + name) - at(o->rows, row, "dist_" + name));
        }
        QCOMPARE(at(o->rows, row, "shortfall"), shortfall);
        QVERIFY2(o->rows.value(row, o->rows.fieldIndex(QStringLiteral("status")))
                     .toString()
                     .contains(QStringLiteral("контр. −6")),
                 qPrintable(o->rows.value(row, o->rows.fieldIndex(QStringLiteral("status"))).toString()));

        const double lecturerAdded = 4 + (streamTeacher == lecturer ? 3 : 0);
        QCOMPARE(totalPlan(lecturer), lecturerBefore + lecturerAdded);
        QCOMPARE(at(o->teachers, rowWhere(o->teachers, {{"id_teacher", lecturer}}), "kontr"), lecturerAdded);
        if (streamTeacher != lecturer)
            QCOMPARE(totalPlan(streamTeacher), streamTeacherBefore + 3);
        QCOMPARE(at(o->streams, rowWhere(o->streams, stream), "hours"), streamHoursBefore + 3);

        k.w.p.form4->workWindows().closeAll();
        k.w.p.form4->setWorkWindowHost(nullptr);
    }
};

QTEST_MAIN(HourKindsTest)
#include "test_hour_kinds.moc"
