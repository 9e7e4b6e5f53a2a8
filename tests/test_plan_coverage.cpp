// The footer sums of the lecture, laboratory and practical columns checked
// against the curriculum entry's plan hours: the grid's coverage states,
// tints and tooltips on a small database, the footer strip that paints
// them, and the two windows that set the plan without a statement of their
// own.

#include "common/globals.h"
#include "db/connection.h"
#include "db/data_module.h"
#include "db/dataset.h"
#include "elective/elective_window.h"
#include "load/distribution_window.h"
#include "load/load_row.h"
#include "support/distribution_fixture.h"
#include "support/elective_fixture.h"
#include "support/plain_sqlite_backend.h"
#include "support/schema_fixture.h"
#include "support/scripted_dialogs.h"
#include "support/statement_recorder.h"
#include "ui/grid.h"
#include "ui/qt/data_grid.h"
#include "ui/qt/grid_footer.h"

#include "demo/demo_facts.h"

#include <QtTest>

#include <memory>

using namespace mivo;
using ui::FooterCoverage;

namespace {

// Load rows of entry 5, group 7: lectures 36 (one row), laboratory 4.25,
// practicals 1.5. Group 8 has no rows. Entries 1..6 hold the plans.
const char* const kRows
    = "INSERT INTO t_fio VALUES (1, 'Иванова Мария Петровна', 'Иванова М.П.');"
      "INSERT INTO t_fio VALUES (2, 'Петров Олег Ильич', 'Петров О.И.');"
      "INSERT INTO MIVO (id_mivo, id_educ_sh, id_teacher, id_group, n_lk, n_pr, plan_fakt, Vedomost)"
      "  VALUES (10, 5, 1, 7, 36, 1.5, 0, 0);"
      "INSERT INTO MIVO (id_mivo, id_educ_sh, id_teacher, id_group, n_lk, n_lb, plan_fakt, Vedomost)"
      "  VALUES (11, 5, 2, 7, NULL, 4.25, 0, 0);"
      "INSERT INTO educ_sh (id_educ_sh, id_a_year, id_kafedra, id_semester, id_speciality, id_faculty, id_discipline,"
      "  p51, p52, p53) VALUES (1, 1, 1, 1, 1, 1, 1, 36, 4.25, 1.5);" // all met
      "INSERT INTO educ_sh (id_educ_sh, id_a_year, id_kafedra, id_semester, id_speciality, id_faculty, id_discipline,"
      "  p51, p52, p53) VALUES (2, 1, 1, 1, 1, 1, 1, 54, 4.5, 2);" // all short
      "INSERT INTO educ_sh (id_educ_sh, id_a_year, id_kafedra, id_semester, id_speciality, id_faculty, id_discipline,"
      "  p51, p52, p53) VALUES (3, 1, 1, 1, 1, 1, 1, 30, 4, 1);" // all over
      "INSERT INTO educ_sh (id_educ_sh, id_a_year, id_kafedra, id_semester, id_speciality, id_faculty, id_discipline,"
      "  p51, p52, p53) VALUES (4, 1, 1, 1, 1, 1, 1, NULL, NULL, 0);"; // no plan hours

class Fixture {
public:
    Fixture()
    {
        file = dir.filePath(QStringLiteral("coverage.sqlite"));
        test::createSchemaDatabase(file);
        test::runSqlScript(file, QString::fromUtf8(kRows));
        dm = std::make_unique<db::TDM>();
        const QString path = file;
        dm->ADOCon.setBackendFactory(
            [path](const db::ConnectionParams&, const QString&) { return test::makePlainSqliteBackend(path); });
        dm->ADOCon.setConnectionString(QStringLiteral("Data Source=test"));
        dm->ADOCon.open();
        dm->ADOQ_t_fio.setSql(QStringLiteral("SELECT id_teacher, t_fio FROM t_fio"));
        dm->ADOQ_t_fio.open();
        grid = std::make_unique<ui::Grid>(QStringLiteral("DBGridEh1"), &dm->ADOQ_MIVO);
        grid->columns = load::distributionColumns();
    }
    ~Fixture()
    {
        grid.reset();
        dm.reset();
    }

    void openRows(int group)
    {
        dm->ADOQ_MIVO.setSql(QStringLiteral("Select * From mivo Where id_educ_sh=5 AND id_group =%1").arg(group));
        dm->ADOQ_MIVO.open();
    }
    // The plan panel's fields of an entry, as the windows read them.
    void readPlan(int entry)
    {
        db::Dataset& exec = dm->ADOQ_Exec;
        exec.close();
        exec.setSql(
            QStringLiteral("SELECT p51 AS lk, p52 AS lb, p53 AS pr FROM educ_sh WHERE id_educ_sh =%1").arg(entry));
        exec.open();
        load::setPlanHours(*grid, exec);
    }
    int col(const char* field) const { return grid->columnOfField(QString::fromLatin1(field)); }

    QTemporaryDir dir;
    QString file;
    std::unique_ptr<db::TDM> dm;
    std::unique_ptr<ui::Grid> grid;
};

const QString kGreen = QStringLiteral("#D5EFD9");
const QString kAmber = QStringLiteral("#FFE2A6");
const QString kRed = QStringLiteral("#F7B9B3");
const QString kBlue = QStringLiteral("#E3ECF4"); // the lecture and practical columns' own tint

} // namespace

Q_DECLARE_METATYPE(ui::FooterCoverage)

class PlanCoverageTest : public QObject {
    Q_OBJECT

private slots:
    void states_data()
    {
        QTest::addColumn<int>("entry");
        QTest::addColumn<int>("group");
        QTest::addColumn<QString>("field");
        QTest::addColumn<ui::FooterCoverage>("coverage");
        QTest::addColumn<QString>("tint");
        QTest::addColumn<QString>("tooltip");
        QTest::addColumn<QString>("footer");

        QTest::newRow("lectures met") << 1 << 7 << "n_lk" << FooterCoverage::Equal << kGreen
                                      << "Лекционные\nПлан 36, распределено 36"
                                      << "36";
        QTest::newRow("fractional laboratory met")
            << 1 << 7 << "n_lb" << FooterCoverage::Equal << kGreen << "Лабораторные\nПлан 4,25, распределено 4,25"
            << "4,25";
        QTest::newRow("lectures short") << 2 << 7 << "n_lk" << FooterCoverage::Under << kAmber
                                        << "Лекционные\nПлан 54, распределено 36, осталось 18"
                                        << "36";
        QTest::newRow("practicals short by a half") << 2 << 7 << "n_pr" << FooterCoverage::Under << kAmber
                                                    << "Практические\nПлан 2, распределено 1,5, осталось 0,5"
                                                    << "1,5";
        QTest::newRow("lectures over") << 3 << 7 << "n_lk" << FooterCoverage::Over << kRed
                                       << "Лекционные\nПлан 30, распределено 36, превышение на 6"
                                       << "36";
        QTest::newRow("laboratory over by a quarter") << 3 << 7 << "n_lb" << FooterCoverage::Over << kRed
                                                      << "Лабораторные\nПлан 4, распределено 4,25, превышение на 0,25"
                                                      << "4,25";
        // No plan hours (NULL or 0): nothing given is no state at all,
        // hours given are more than planned.
        QTest::newRow("no plan, nothing given") << 4 << 8 << "n_lk" << FooterCoverage::None << kBlue << "Лекционные: 0"
                                                << "0";
        QTest::newRow("zero plan, nothing given")
            << 4 << 8 << "n_pr" << FooterCoverage::None << kBlue << "Практические: 0"
            << "0";
        QTest::newRow("no plan, hours given") << 4 << 7 << "n_lk" << FooterCoverage::Over << kRed
                                              << "Лекционные\nПлан 0, распределено 36, превышение на 36"
                                              << "36";
        QTest::newRow("no rows yet") << 1 << 8 << "n_lk" << FooterCoverage::Under << kAmber
                                     << "Лекционные\nПлан 36, распределено 0, осталось 36"
                                     << "0";
        // A column the plan says nothing about keeps its plain footer.
        QTest::newRow("seminars unchecked")
            << 2 << 7 << "n_sem" << FooterCoverage::None << QString() << "Семинарские: 0"
            << "0";
    }

    void states()
    {
        QFETCH(int, entry);
        QFETCH(int, group);
        QFETCH(QString, field);
        QFETCH(ui::FooterCoverage, coverage);
        QFETCH(QString, tint);
        QFETCH(QString, tooltip);
        QFETCH(QString, footer);
        Fixture f;
        f.openRows(group);
        f.readPlan(entry);
        const int column = f.grid->columnOfField(field);
        QCOMPARE(f.grid->footerCoverage(column), coverage);
        QCOMPARE(f.grid->footerTint(column), tint);
        QCOMPARE(f.grid->footerToolTip(column), tooltip);
        // The footer's text stays the sum.
        QCOMPARE(f.grid->footerDisplay(column), footer);
    }

    // A row with hours and no teacher (made by another program) is no
    // distributed load: its hours are counted apart and never make the
    // plan look met.
    void rowsWithoutTeacher_data()
    {
        QTest::addColumn<int>("entry");
        QTest::addColumn<QString>("field");
        QTest::addColumn<ui::FooterCoverage>("coverage");
        QTest::addColumn<QString>("tint");
        QTest::addColumn<QString>("tooltip");
        QTest::addColumn<QString>("footer");
        const QString apart = QStringLiteral("\nбез преподавателя 6 — не входят в распределённые");
        // Counted with the rows, 42 lecture hours would be over the plan.
        QTest::newRow("met by the teachers' rows")
            << 1 << "n_lk" << FooterCoverage::Equal << kGreen << "Лекционные\nПлан 36, распределено 36" + apart
            << "42";
        // Counted with the rows, 42 of 42 would look met.
        QTest::newRow("short, not made up by them")
            << 6 << "n_lk" << FooterCoverage::Under << kAmber
            << "Лекционные\nПлан 42, распределено 36, осталось 6" + apart << "42";
        QTest::newRow("a column they have no hours in")
            << 1 << "n_lb" << FooterCoverage::Equal << kGreen << "Лабораторные\nПлан 4,25, распределено 4,25"
            << "4,25";
    }
    void rowsWithoutTeacher()
    {
        QFETCH(int, entry);
        QFETCH(QString, field);
        QFETCH(ui::FooterCoverage, coverage);
        QFETCH(QString, tint);
        QFETCH(QString, tooltip);
        QFETCH(QString, footer);
        Fixture f;
        test::runSqlScript(f.file,
                           QStringLiteral(
                               "INSERT INTO MIVO (id_mivo, id_educ_sh, id_teacher, id_group, n_lk, plan_fakt, Vedomost)"
                               "  VALUES (12, 5, NULL, 7, 6, 0, 0);"
                               "INSERT INTO MIVO (id_mivo, id_educ_sh, id_teacher, id_group, n_lk, plan_fakt, Vedomost)"
                               "  VALUES (13, 5, NULL, 7, 0, 0, 0);"
                               "INSERT INTO educ_sh (id_educ_sh, id_a_year, id_kafedra, id_semester, id_speciality, "
                               "  id_faculty, id_discipline, p51, p52, p53) VALUES (6, 1, 1, 1, 1, 1, 1, 42, 4.25, 1.5);"));
        f.openRows(7);
        f.readPlan(entry);
        const int column = f.grid->columnOfField(field);
        QCOMPARE(f.grid->footerCoverage(column), coverage);
        QCOMPARE(f.grid->footerTint(column), tint);
        QCOMPARE(f.grid->footerToolTip(column), tooltip);
        QCOMPARE(f.grid->footerDisplay(column), footer);
    }

    // The row with hours and no teacher is marked in the grid, with the
    // reason in its tooltip; a row without a teacher and without hours (a
    // row being typed) and the teachers' rows are not.
    void rowWithoutTeacherIsMarked()
    {
        Fixture f;
        test::runSqlScript(f.file,
                           QStringLiteral(
                               "INSERT INTO MIVO (id_mivo, id_educ_sh, id_teacher, id_group, n_pr, plan_fakt, Vedomost)"
                               "  VALUES (12, 5, NULL, 7, 2, 0, 0);"
                               "INSERT INTO MIVO (id_mivo, id_educ_sh, id_teacher, id_group, plan_fakt, Vedomost)"
                               "  VALUES (13, 5, NULL, 7, 0, 0);"));
        f.openRows(7);
        f.readPlan(1);
        db::Dataset& rows = f.dm->ADOQ_MIVO;
        QCOMPARE(rows.recordCount(), 4);
        const QString reason
            = QStringLiteral("Преподаватель не выбран: часы этой строки не считаются распределёнными");

        test::ScriptedDialogs dialogs;
        ui::qt::DataGrid view(*f.grid, dialogs);
        view.resize(1100, 420);
        view.show();
        QVERIFY(QTest::qWaitForWindowExposed(&view));
        QAbstractItemModel* model = view.model();
        const int pr = f.col("n_pr");
        for (const auto& [id, marked] : {std::pair {12, true}, std::pair {13, false}, std::pair {10, false}}) {
            QVERIFY(rows.locate(QStringLiteral("id_mivo"), id));
            const int r = rows.currentRow();
            QCOMPARE(f.grid->rowProblemText(r), marked ? reason : QString());
            const QModelIndex cell = model->index(r, pr);
            QCOMPARE(cell.data(Qt::ToolTipRole).toString(), marked ? reason : QString());
            QCOMPARE(model->headerData(r, Qt::Vertical, Qt::ToolTipRole).toString(), marked ? reason : QString());
            const QVariant background = cell.data(Qt::BackgroundRole);
            if (marked)
                QCOMPARE(background.value<QBrush>().color().name(QColor::HexRgb).toUpper(), QStringLiteral("#FDE2CF"));
            else
                QCOMPARE(background.value<QBrush>().color().name(QColor::HexRgb).toUpper(), kBlue);
        }
        // A teacher chosen for it, the row counts as given at once.
        QVERIFY(rows.locate(QStringLiteral("id_mivo"), 12));
        QCOMPARE(f.grid->footerCoverage(pr), FooterCoverage::Equal);
        QCOMPARE(f.grid->footerToolTip(pr),
                 QStringLiteral("Практические\nПлан 1,5, распределено 1,5\nбез преподавателя 2 — не входят в "
                                "распределённые"));
        rows.setValue(QStringLiteral("id_teacher"), 1);
        QCOMPARE(f.grid->rowProblemText(rows.currentRow()), QString());
        QCOMPARE(f.grid->footerCoverage(pr), FooterCoverage::Over);
        QCOMPARE(f.grid->footerToolTip(pr),
                 QStringLiteral("Практические\nПлан 1,5, распределено 3,5, превышение на 2"));
    }

    // The state follows the rows as they are edited, and goes with the
    // grid's rows or the plan.
    void followsEditsAndGoes()
    {
        Fixture f;
        f.openRows(7);
        f.readPlan(1);
        const int lk = f.col("n_lk");
        QCOMPARE(f.grid->footerCoverage(lk), FooterCoverage::Equal);
        db::Dataset& rows = f.dm->ADOQ_MIVO;
        rows.moveTo(1);
        rows.setValue(QStringLiteral("n_lk"), 2);
        QCOMPARE(f.grid->footerCoverage(lk), FooterCoverage::Over);
        QCOMPARE(f.grid->footerToolTip(lk), QStringLiteral("Лекционные\nПлан 36, распределено 38, превышение на 2"));
        rows.cancel();
        QCOMPARE(f.grid->footerCoverage(lk), FooterCoverage::Equal);

        // An entry that is not found checks nothing.
        f.readPlan(99);
        QCOMPARE(f.grid->footerCoverage(lk), FooterCoverage::None);
        QCOMPARE(f.grid->footerTint(lk), kBlue);
        QCOMPARE(f.grid->footerToolTip(lk), QStringLiteral("Лекционные: 36"));

        f.readPlan(2);
        QCOMPARE(f.grid->footerCoverage(lk), FooterCoverage::Under);
        load::clearPlanHours(*f.grid);
        QCOMPARE(f.grid->footerCoverage(lk), FooterCoverage::None);

        // A closed grid shows no sums and no state.
        f.readPlan(2);
        rows.close();
        QCOMPARE(f.grid->footerCoverage(lk), FooterCoverage::None);
        QCOMPARE(f.grid->footerToolTip(lk), QString());
    }

    // The footer strip paints the coverage tint, keeps the sum as its text
    // and repaints when the plan changes.
    void footerStripPaintsTheState()
    {
        Fixture f;
        f.openRows(7);
        test::ScriptedDialogs dialogs;
        ui::qt::DataGrid view(*f.grid, dialogs);
        view.resize(1100, 420);
        view.show();
        QVERIFY(QTest::qWaitForWindowExposed(&view));
        ui::qt::FooterStrip* footer = view.footer();
        const auto colourAt = [&](int column) {
            const QRect cell = footer->cellRect(column);
            return footer->grab().toImage().pixelColor(cell.left() + 2, cell.top() + 3).name(QColor::HexRgb).toUpper();
        };
        const int lk = f.col("n_lk");
        const int lb = f.col("n_lb");
        const int pr = f.col("n_pr");
        QCOMPARE(colourAt(lk), kBlue);
        f.readPlan(2);
        QCOMPARE(colourAt(lk), kAmber);
        QCOMPARE(colourAt(lb), kAmber);
        f.readPlan(1);
        QCOMPARE(colourAt(lk), kGreen);
        QCOMPARE(colourAt(pr), kGreen);
        f.readPlan(3);
        QCOMPARE(colourAt(lb), kRed);
        QCOMPARE(footer->cellText(lk), QStringLiteral("36"));
        load::clearPlanHours(*f.grid);
        QCOMPARE(colourAt(lk), kBlue);

        // A new plan repaints the footer by itself, without showing the
        // columns again (no reset of the titles or the rows).
        struct PaintCount : QObject {
            int paints = 0;
            bool eventFilter(QObject*, QEvent* e) override
            {
                paints += e->type() == QEvent::Paint ? 1 : 0;
                return false;
            }
        } count;
        footer->installEventFilter(&count);
        int resets = 0;
        connect(view.model(), &QAbstractItemModel::modelReset, this, [&] { ++resets; });
        connect(view.model(), &QAbstractItemModel::headerDataChanged, this, [&] { ++resets; });
        QCoreApplication::processEvents();
        count.paints = 0;
        f.readPlan(2);
        QTRY_VERIFY(count.paints > 0);
        QCOMPARE(resets, 0);
        footer->removeEventFilter(&count);
    }

    // The distribution window checks its grid against the plan panel's
    // hours, read by the cascade's own statement: no statement is added and
    // reading the states sends none.
    void distributionWindowUsesThePlanPanel()
    {
        test::DistributionFixture w;
        using namespace db::demo::facts;
        w.f->DBLookupComboboxEh3.pick(kSpringHalfYear);
        w.f->DBLookupComboboxEh4.pick(kSemester6);
        w.f->DBLookupComboboxEh5.clear();
        test::StatementRecorder rec(w.dm().ADOCon);
        w.f->DBLookupComboboxEh5.pick(kFacultyOfSemester6);
        QVERIFY(w.rows().isOpen());
        // The cascade from the faculty down to the grid, as it always was.
        QCOMPARE(rec.statements.size(), 7);
        QCOMPARE(rec.statements.filter(QStringLiteral("p51")).size(), 1);
        QVERIFY(rec.statements.last().startsWith(QStringLiteral("Select * From mivo Where id_educ_sh=")));
        rec.clear();

        ui::Grid& grid = w.f->DBGridEh1;
        const int lk = grid.columnOfField(QStringLiteral("n_lk"));
        const int lb = grid.columnOfField(QStringLiteral("n_lb"));
        const int pr = grid.columnOfField(QStringLiteral("n_pr"));
        const auto plan = [&](const char* field) {
            return w
                .probe(QStringLiteral("SELECT IFNULL(%1, 0) FROM educ_sh WHERE id_educ_sh = %2")
                           .arg(QString::fromLatin1(field))
                           .arg(kPropaedeutics))
                .toDouble();
        };
        const auto given = [&](const char* field) {
            return w
                .probe(QStringLiteral("SELECT IFNULL(SUM(%1), 0) FROM MIVO WHERE id_educ_sh = %2 AND id_group = %3")
                           .arg(QString::fromLatin1(field))
                           .arg(kPropaedeutics)
                           .arg(kGroupM301))
                .toDouble();
        };
        // The plan's column of the curriculum entry and the load row's column.
        const auto expected = [&](const char* planField, const char* hoursField) {
            const double p = plan(planField);
            const double g = given(hoursField);
            if (qFuzzyCompare(1 + p, 1 + g))
                return p == 0 ? FooterCoverage::None : FooterCoverage::Equal;
            return g < p ? FooterCoverage::Under : FooterCoverage::Over;
        };
        QCOMPARE(grid.footerCoverage(lk), expected("p51", "n_lk"));
        QCOMPARE(grid.footerCoverage(lb), expected("p52", "n_lb"));
        QCOMPARE(grid.footerCoverage(pr), expected("p53", "n_pr"));
        QCOMPARE(grid.footerCoverage(lk), FooterCoverage::Equal); // the demo's M-301 is fully given
        QVERIFY(grid.footerToolTip(lk).endsWith(QStringLiteral("План 36, распределено 36")));

        // A change of lecture hours turns the state at once.
        w.rows().locate(QStringLiteral("n_lk"), 36);
        w.rows().setValue(QStringLiteral("n_lk"), 18);
        QCOMPARE(grid.footerCoverage(lk), FooterCoverage::Under);
        // (The column's title is the department's configured one.)
        QCOMPARE(grid.footerToolTip(lk),
                 grid.columns[size_t(lk)].title.trimmed() + QStringLiteral("\nПлан 36, распределено 18, осталось 18"));
        w.rows().cancel();
        QVERIFY(rec.statements.isEmpty());

        // No discipline, nothing checked.
        w.f->DBLookupComboboxEh6.clear();
        QCOMPARE(grid.footerCoverage(lk), FooterCoverage::None);
        QVERIFY(!grid.columns[size_t(lk)].footerPlan);
    }

    // The elective window checks its stream's rows against the elective
    // discipline's plan hours.
    void electiveWindowUsesThePlanPanel()
    {
        test::ElectiveFixture w;
        w.open();
        // "Рациональная фармакотерапия", full-time, Смирнова Н. О., stream 1:
        // plan 18 lecture and 18 practical hours.
        w.f->DBLookupComboboxEh3.pick(1);
        w.f->DBLookupComboboxEh4.pick(9);
        w.f->DBLookupComboboxEh5.pick(4);
        w.f->DBLookupComboboxEh9.pick(4);
        test::StatementRecorder rec(w.p.dm->ADOCon);
        w.f->DBLookupComboboxEh6.pick(107);
        w.f->DBLookupComboboxEh8.pick(2);
        w.f->DBLookupComboboxEh7.pick(1);
        QVERIFY(w.rows().isOpen());
        QCOMPARE(rec.statements.filter(QStringLiteral("p51")).size(), 1);
        QCOMPARE(rec.statements.size(), 6);
        rec.clear();
        ui::Grid& grid = w.f->DBGridEh1;
        for (const auto& [field, label] : {std::pair {"n_lk", &w.f->RzLabel14}, std::pair {"n_pr", &w.f->RzLabel16}}) {
            const int column = grid.columnOfField(QString::fromLatin1(field));
            QVERIFY(grid.columns[size_t(column)].footerPlan);
            QCOMPARE(*grid.columns[size_t(column)].footerPlan, label->caption().toDouble());
            const double given = grid.footerValue(column);
            const double plan = label->caption().toDouble();
            QCOMPARE(grid.footerCoverage(column),
                     given == plan      ? FooterCoverage::Equal
                         : given < plan ? FooterCoverage::Under
                                        : FooterCoverage::Over);
            // The tooltip says what a stream is compared with.
            QVERIFY2(grid.footerToolTip(column).contains(
                         QStringLiteral("План потока (часы дисциплины на одну группу) ") + label->caption()
                         + QStringLiteral(", распределено ")),
                     qPrintable(grid.footerToolTip(column)));
        }
        QVERIFY(rec.statements.isEmpty());
    }
};

QTEST_MAIN(PlanCoverageTest)
#include "test_plan_coverage.moc"
