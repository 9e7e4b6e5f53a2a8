// The data grid on screen: the table model over a dataset and the grid's
// columns, the delegates, the footer row, the keys and the mouse, checked on
// the load rows (ADOQ_MIVO with its real fields) in a small SQLite database.

#include "db/connection.h"
#include "db/data_module.h"
#include "load/distribution_window.h"
#include "db/dataset.h"
#include "db/db_error.h"
#include "support/demo_fixture.h"
#include "support/plain_sqlite_backend.h"
#include "support/schema_fixture.h"
#include "support/scripted_dialogs.h"
#include "support/statement_recorder.h"
#include "ui/grid.h"
#include "ui/qt/data_grid.h"
#include "ui/qt/dataset_model.h"
#include "ui/qt/grid_find_dialog.h"
#include "ui/qt/grid_footer.h"
#include "ui/qt/grid_header.h"

#include <QAbstractItemModelTester>
#include <QApplication>
#include <QComboBox>
#include <QLineEdit>
#include <QMenu>
#include <QScrollBar>
#include <QSignalSpy>
#include <QTemporaryDir>
#include <QTimer>
#include <QtTest>

#include <memory>

using namespace mivo;
using ui::qt::DataGrid;
using ui::qt::DatasetModel;

namespace {

// Three load rows of one curriculum entry and group: a full row, a row whose
// only hours are in a field without a column (gr_kons), and a row whose
// teacher is not in the department's list.
const char* const kRows
    = "INSERT INTO t_fio VALUES (1, 'Иванова Мария Петровна', 'Иванова М.П.');"
      "INSERT INTO t_fio VALUES (2, 'Петров Олег Ильич', 'Петров О.И.');"
      "INSERT INTO TypeChasov (id_type_chasov, n_type_chasov) VALUES (1, 'Основные');"
      "INSERT INTO TypeChasov (id_type_chasov, n_type_chasov) VALUES (2, 'Почасовые');"
      "INSERT INTO MIVO (id_mivo, id_educ_sh, id_teacher, id_group, n_lk, n_pr, id_type_chasov, plan_fakt, Vedomost,"
      "  id_ebe_var) VALUES (10, 5, 1, 7, 36, 1.5, 1, 0, 1, 777);"
      "INSERT INTO MIVO (id_mivo, id_educ_sh, id_teacher, id_group, n_lk, prov_reyt, gr_kons, plan_fakt, Vedomost)"
      "  VALUES (11, 5, 2, 7, NULL, NULL, 2, 1, 0);"
      "INSERT INTO MIVO (id_mivo, id_educ_sh, id_teacher, id_group, n_lk, n_lb, prov_reyt, plan_fakt, Vedomost)"
      "  VALUES (12, 5, 99, 7, NULL, 4.25, NULL, 0, 0);";

// The columns of the distribution window's grid, as that window declares
// them.
std::vector<ui::GridColumn> loadColumns()
{
    // The distribution window's columns, with the grading scale hidden as
    // the window shows it.
    std::vector<ui::GridColumn> cols = load::distributionColumns();
    for (ui::GridColumn& c : cols)
        if (c.field == QLatin1String("id_ebe_var"))
            c.visible = false;
    return cols;
}

constexpr int kButtonColumn = 29;

// A fresh database with the rows above, the shared data module on it with
// the lists of the lookups open, and the grid of the load rows.
class GridFixture {
public:
    explicit GridFixture(const QString& moreSql = {})
    {
        file = dir.filePath(QStringLiteral("grid.sqlite"));
        test::createSchemaDatabase(file);
        test::runSqlScript(file, QString::fromUtf8(kRows) + moreSql);
        dm = std::make_unique<db::TDM>();
        const QString path = file;
        dm->ADOCon.setBackendFactory(
            [path](const db::ConnectionParams&, const QString&) { return test::makePlainSqliteBackend(path); });
        dm->ADOCon.setConnectionString(QStringLiteral("Data Source=test"));
        dm->ADOCon.open();
        dm->ADOQ_t_fio.setSql(QStringLiteral("SELECT id_teacher, t_fio FROM t_fio"));
        dm->ADOQ_t_fio.open();
        dm->ADOQ_plan_fakt.open();
        dm->ADOQ_TypeChasov.open();
        grid = std::make_unique<ui::Grid>(QStringLiteral("DBGridEh1"), &dm->ADOQ_MIVO);
        grid->columns = loadColumns();
        grid->description = QStringLiteral("Нагрузка преподавателей по выбранной дисциплине и группе");
    }
    ~GridFixture()
    {
        grid.reset();
        dm.reset();
    }

    db::Dataset& rows() { return dm->ADOQ_MIVO; }
    void open(const QString& where = QStringLiteral("id_educ_sh=5 AND id_group =7"))
    {
        rows().setSql(QStringLiteral("Select * From mivo Where ") + where + QStringLiteral(" ORDER BY id_mivo"));
        rows().open();
    }
    int col(const char* field) const { return grid->columnOfField(QString::fromLatin1(field)); }
    QVariant value(int row, const char* field)
    {
        return rows().value(row, rows().fieldIndex(QString::fromLatin1(field)));
    }
    QVariant stored(const QString& sql) { return test::probe(file, sql); }

    QTemporaryDir dir;
    QString file;
    test::ScriptedDialogs dialogs;
    std::unique_ptr<db::TDM> dm;
    std::unique_ptr<ui::Grid> grid;
};

void showGrid(DataGrid& view, int width = 1100, int height = 420)
{
    view.resize(width, height);
    view.show();
    QVERIFY(QTest::qWaitForWindowExposed(&view));
    QCoreApplication::processEvents();
}

QModelIndex at(DataGrid& view, int row, int column)
{
    return view.model()->index(row, column);
}

int stateOf(const QModelIndex& index)
{
    return index.data(DatasetModel::EditStateRole).toInt();
}

constexpr int kClean = int(DatasetModel::CellState::Clean);
constexpr int kEdited = int(DatasetModel::CellState::Edited);
constexpr int kFailed = int(DatasetModel::CellState::Failed);

// A cell's rectangle in the grid's own coordinates: the header section and
// the footer cell of a column must line up.
QRect sectionInGrid(DataGrid& view, int column)
{
    QHeaderView* h = view.horizontalHeader();
    const QPoint topLeft = h->mapTo(&view, QPoint(h->sectionViewportPosition(column), 0));
    return QRect(topLeft, QSize(h->sectionSize(column), h->height()));
}

QRect footerCellInGrid(DataGrid& view, int column)
{
    QRect r = view.footer()->cellRect(column);
    r.moveTopLeft(view.footer()->mapTo(&view, r.topLeft()));
    return r;
}

} // namespace

class DataGridTest : public QObject {
    Q_OBJECT

private slots:
    // Qt's model checker follows the model through everything the dataset
    // does: open, close, insert, append, cancel, edit, post and delete.
    void modelFollowsTheDataset()
    {
        GridFixture f;
        DatasetModel model(*f.grid, f.dialogs);
        QAbstractItemModelTester tester(&model, QAbstractItemModelTester::FailureReportingMode::QtTest);
        db::Dataset& ds = f.rows();
        QCOMPARE(model.rowCount(), 0);
        QCOMPARE(model.columnCount(), 30);
        f.open();
        QCOMPARE(model.rowCount(), 3);

        ds.moveTo(1);
        ds.insert();
        QCOMPARE(model.rowCount(), 4);
        // The row that stood at 1 moved down; the new one is empty.
        QCOMPARE(model.index(2, f.col("tfio")).data().toString(), QStringLiteral("Петров Олег Ильич"));
        QCOMPARE(model.index(1, f.col("tfio")).data().toString(), QString());
        QVERIFY(model.setData(model.index(1, f.col("n_lk")), QStringLiteral("3,5")));
        QVERIFY(model.setData(model.index(1, f.col("tfio")), 2, DatasetModel::KeyRole));
        ds.beforePost = [](db::Dataset& d) { // the window's stamping
            d.setValue(QStringLiteral("id_educ_sh"), 5);
            d.setValue(QStringLiteral("id_group"), 7);
        };
        ds.post();
        ds.append();
        QCOMPARE(model.rowCount(), 5);
        ds.cancel();
        QCOMPARE(model.rowCount(), 4);
        ds.moveTo(0);
        ds.deleteCurrent();
        QCOMPARE(model.rowCount(), 3);
        QCOMPARE(model.index(0, f.col("n_lk")).data().toString(), QStringLiteral("3,5"));
        ds.close();
        QCOMPARE(model.rowCount(), 0);
        f.open();
        QCOMPARE(model.rowCount(), 3);
        QCOMPARE(model.index(2, f.col("n_lk")).data().toString(), QStringLiteral("3,5"));
        QCOMPARE(model.index(2, f.col("tfio")).data().toString(), QStringLiteral("Петров Олег Ильич"));
        QVERIFY(f.dialogs.messages.isEmpty());
    }

    // What each kind of cell shows and the roles behind it.
    void cellsShowValuesAsTheDatabaseHoldsThem()
    {
        GridFixture f;
        f.open();
        DatasetModel model(*f.grid, f.dialogs);
        const auto cell = [&](int row, const char* field, int role = Qt::DisplayRole) {
            return model.index(row, f.col(field)).data(role);
        };
        QCOMPARE(cell(0, "tfio").toString(), QStringLiteral("Иванова Мария Петровна"));
        QCOMPARE(cell(0, "tfio", DatasetModel::KeyRole).toLongLong(), 1);
        QCOMPARE(cell(0, "n_lk").toString(), QStringLiteral("36"));
        QCOMPARE(cell(0, "n_pr").toString(), QStringLiteral("1,5"));
        QCOMPARE(cell(0, "n_pr", Qt::EditRole).toDouble(), 1.5);
        QCOMPARE(cell(0, "n_pr", DatasetModel::RawValueRole).typeId(), int(QMetaType::Double));
        QCOMPARE(cell(0, "vsegoChasov").toString(), QStringLiteral("37,5"));
        QCOMPARE(cell(0, "TypeChasov").toString(), QStringLiteral("Основные"));
        QCOMPARE(cell(0, "plan_fakt_st").toString(), QStringLiteral("План"));
        QCOMPARE(cell(1, "plan_fakt_st").toString(), QStringLiteral("Факт"));
        // NULL is empty text; the total counts the field without a column.
        QCOMPARE(cell(1, "n_lk").toString(), QString());
        QVERIFY(cell(1, "n_lk", DatasetModel::RawValueRole).isNull());
        QCOMPARE(cell(1, "vsegoChasov").toString(), QStringLiteral("2"));
        // A teacher missing from the list: no name, the key kept.
        QCOMPARE(cell(2, "tfio").toString(), QString());
        QCOMPARE(cell(2, "tfio", DatasetModel::KeyRole).toLongLong(), 99);
        QCOMPARE(cell(2, "vsegoChasov").toString(), QStringLiteral("4,25"));
        // Yes/no: a check box, no text.
        QCOMPARE(cell(0, "Vedomost", Qt::CheckStateRole).toInt(), int(Qt::Checked));
        QCOMPARE(cell(1, "Vedomost", Qt::CheckStateRole).toInt(), int(Qt::Unchecked));
        QVERIFY(!cell(0, "Vedomost").isValid());
        // Looks and flags.
        QCOMPARE(cell(0, "n_lk", Qt::BackgroundRole).value<QBrush>().color(), QColor(QStringLiteral("#E3ECF4")));
        QVERIFY(!cell(0, "n_lb", Qt::BackgroundRole).isValid());
        QVERIFY(cell(0, "vsegoChasov", Qt::FontRole).value<QFont>().bold());
        QCOMPARE(cell(0, "tfio", Qt::TextAlignmentRole).toInt(), int(Qt::AlignLeft | Qt::AlignVCenter));
        QVERIFY(model.flags(model.index(0, f.col("n_lk"))) & Qt::ItemIsEditable);
        QVERIFY(!(model.flags(model.index(0, f.col("vsegoChasov"))) & Qt::ItemIsEditable));
        QVERIFY(!(model.flags(model.index(0, f.col("id_ebe_var"))) & Qt::ItemIsEditable));
        QVERIFY(!(model.flags(model.index(0, kButtonColumn)) & Qt::ItemIsEditable));
        QVERIFY(model.flags(model.index(0, f.col("Vedomost"))) & Qt::ItemIsUserCheckable);
        QCOMPARE(model.index(0, kButtonColumn).data(Qt::AccessibleTextRole).toString(),
                 QStringLiteral("Удалить запись"));
        QVERIFY(!model.index(0, kButtonColumn).data(Qt::DecorationRole).value<QIcon>().isNull());

        // The indicator column: row numbers from 1 and the current row's
        // marker, which says when the row is being edited.
        QCOMPARE(model.headerData(0, Qt::Vertical).toString(), QStringLiteral("1"));
        QCOMPARE(model.headerData(2, Qt::Vertical).toString(), QStringLiteral("3"));
        const auto marker
            = [&](int row) { return model.headerData(row, Qt::Vertical, DatasetModel::RowMarkerRole).toInt(); };
        QCOMPARE(marker(0), int(DatasetModel::RowMarker::Current));
        QCOMPARE(marker(1), int(DatasetModel::RowMarker::None));
        f.rows().moveTo(2);
        QCOMPARE(marker(0), int(DatasetModel::RowMarker::None));
        f.rows().edit();
        QCOMPARE(marker(2), int(DatasetModel::RowMarker::Editing));
        f.rows().cancel();
        f.grid->showRowNumbers = false;
        QVERIFY(!model.headerData(0, Qt::Vertical).isValid());

        QCOMPARE(model.headerData(f.col("n_lk"), Qt::Horizontal).toString(), QStringLiteral("Лекционные"));
        QVERIFY(model.headerData(f.col("n_lk"), Qt::Horizontal, DatasetModel::VerticalTitleRole).toBool());
        QVERIFY(!model.headerData(f.col("tfio"), Qt::Horizontal, DatasetModel::VerticalTitleRole).toBool());
    }

    // Typing into an hour cell: a comma or a point, blanks between groups,
    // empty for NULL; anything else is refused with a message and the old
    // value stays.
    void typedNumbers_data()
    {
        QTest::addColumn<QString>("typed");
        QTest::addColumn<QVariant>("stored");
        QTest::addColumn<bool>("accepted");
        QTest::addColumn<bool>("changed");
        QTest::newRow("comma") << QStringLiteral("2,25") << QVariant(2.25) << true << true;
        QTest::newRow("point") << QStringLiteral("2.25") << QVariant(2.25) << true << true;
        QTest::newRow("blanks") << QStringLiteral(" 1 000,5 ") << QVariant(1000.5) << true << true;
        QTest::newRow("negative") << QStringLiteral("-4") << QVariant(-4.0) << true << true;
        QTest::newRow("empty is NULL") << QString() << QVariant() << true << true;
        QTest::newRow("the same value") << QStringLiteral("36,0") << QVariant(36.0) << true << false;
        QTest::newRow("letters") << QStringLiteral("abc") << QVariant(36.0) << false << false;
        QTest::newRow("two commas") << QStringLiteral("1,2,3") << QVariant(36.0) << false << false;
        QTest::newRow("comma and point") << QStringLiteral("1.000,5") << QVariant(36.0) << false << false;
        QTest::newRow("too big") << QStringLiteral("1e999") << QVariant(36.0) << false << false;
    }
    void typedNumbers()
    {
        QFETCH(QString, typed);
        QFETCH(QVariant, stored);
        QFETCH(bool, accepted);
        QFETCH(bool, changed);
        GridFixture f;
        f.open();
        DatasetModel model(*f.grid, f.dialogs);
        const QModelIndex lk = model.index(0, f.col("n_lk"));
        QCOMPARE(model.setData(lk, typed), accepted);
        QCOMPARE(f.value(0, "n_lk"), stored);
        if (accepted) {
            QVERIFY(f.dialogs.messages.isEmpty());
            // An unchanged value does not put the row into editing.
            QCOMPARE(stateOf(lk), changed ? kEdited : kClean);
            QCOMPARE(f.rows().state(), changed ? db::Dataset::State::Edit : db::Dataset::State::Browse);
            QCOMPARE(lk.data().toString(), stored.isNull() ? QString() : DatasetModel::numberText(stored));
            return;
        }
        // Refused: the error box in Russian, the row not even put into
        // editing, the cell showing what was typed, marked, with the message.
        QCOMPARE(f.dialogs.messages.size(), 1);
        const ui::MessageRecord box = f.dialogs.messages.first();
        QCOMPARE(box.caption, QStringLiteral("MIVO"));
        QVERIFY2(box.text.contains(QStringLiteral("не число")) && box.text.contains(typed), qPrintable(box.text));
        QCOMPARE(f.rows().state(), db::Dataset::State::Browse);
        QCOMPARE(lk.data().toString(), typed);
        QCOMPARE(stateOf(lk), kFailed);
        QCOMPARE(lk.data(DatasetModel::ErrorTextRole).toString(), box.text);
        QCOMPARE(lk.data(Qt::ToolTipRole).toString(), box.text);
    }

    // Hours are finite and at most 10 000 either way: more is refused with
    // a message, nothing changes, and the cell keeps the typed text for
    // correction. The limit itself is taken.
    void hoursBeyondTheLimit_data()
    {
        QTest::addColumn<QString>("typed");
        QTest::addColumn<bool>("accepted");
        QTest::newRow("the limit") << QStringLiteral("10000") << true;
        QTest::newRow("the negative limit") << QStringLiteral("-10 000") << true;
        QTest::newRow("just over") << QStringLiteral("10000,5") << false;
        QTest::newRow("a zero too many") << QStringLiteral("36 000") << false;
        QTest::newRow("far below") << QStringLiteral("-10001") << false;
        QTest::newRow("huge") << QStringLiteral("1e300") << false;
    }
    void hoursBeyondTheLimit()
    {
        QFETCH(QString, typed);
        QFETCH(bool, accepted);
        GridFixture f;
        f.open();
        DatasetModel model(*f.grid, f.dialogs);
        const QModelIndex lk = model.index(0, f.col("n_lk"));
        QCOMPARE(model.setData(lk, typed), accepted);
        if (accepted) {
            QVERIFY(f.dialogs.messages.isEmpty());
            QCOMPARE(std::abs(f.value(0, "n_lk").toDouble()), 10000.0);
            return;
        }
        QCOMPARE(f.value(0, "n_lk"), QVariant(36.0));
        QCOMPARE(f.rows().state(), db::Dataset::State::Browse);
        QCOMPARE(f.dialogs.messages.size(), 1);
        const QString text = f.dialogs.messages.first().text;
        QVERIFY2(text.contains(typed) && text.contains(QStringLiteral("больше 10 000")), qPrintable(text));
        QCOMPARE(lk.data().toString(), typed);
        QCOMPARE(stateOf(lk), kFailed);

        // A value handed over as a number is held to the same limit.
        f.dialogs.messages.clear();
        QVERIFY(!model.setData(lk, 1e6));
        QCOMPARE(f.value(0, "n_lk"), QVariant(36.0));
    }

    // A refused text stays until the user corrects it or leaves the row.
    void refusedInputStaysUntilCorrected()
    {
        GridFixture f;
        f.open();
        DatasetModel model(*f.grid, f.dialogs);
        const QModelIndex lk = model.index(0, f.col("n_lk"));
        QVERIFY(!model.setData(lk, QStringLiteral("12б")));
        QCOMPARE(lk.data().toString(), QStringLiteral("12б"));
        QVERIFY(model.setData(lk, QStringLiteral("12")));
        QCOMPARE(lk.data().toString(), QStringLiteral("12"));
        QCOMPARE(stateOf(lk), kEdited);
        QVERIFY(lk.data(DatasetModel::ErrorTextRole).toString().isEmpty());

        QVERIFY(!model.setData(model.index(0, f.col("n_lb")), QStringLiteral("x")));
        model.moveDatasetTo(1);
        QCOMPARE(model.index(0, f.col("n_lb")).data().toString(), QString());
        QCOMPARE(stateOf(model.index(0, f.col("n_lb"))), kClean);
        // Leaving the row saved the accepted value.
        QCOMPARE(f.stored(QStringLiteral("SELECT n_lk FROM MIVO WHERE id_mivo = 10")).toDouble(), 12.0);
    }

    // Clearing an hour cell through the model: the row's total and the
    // footer sums change at once, before anything is saved.
    void clearingACellUpdatesTotalAndFooter()
    {
        GridFixture f;
        f.open();
        DatasetModel model(*f.grid, f.dialogs);
        const int total = f.col("vsegoChasov");
        QCOMPARE(model.footerText(f.col("n_lk")), QStringLiteral("36"));
        QCOMPARE(model.footerText(total), QStringLiteral("43,75"));
        QSignalSpy changed(&model, &QAbstractItemModel::dataChanged);
        QVERIFY(model.setData(model.index(0, f.col("n_lk")), QString()));
        QCOMPARE(model.index(0, total).data().toString(), QStringLiteral("1,5"));
        const bool totalRepainted = std::any_of(changed.cbegin(), changed.cend(), [total](const QList<QVariant>& args) {
            const auto from = args.at(0).toModelIndex();
            const auto to = args.at(1).toModelIndex();
            return from.row() <= 0 && to.row() >= 0 && from.column() <= total && to.column() >= total;
        });
        QVERIFY(totalRepainted);
        QCOMPARE(model.footerText(f.col("n_lk")), QStringLiteral("0"));
        QCOMPARE(model.footerText(total), QStringLiteral("7,75"));
        QVERIFY(!f.stored(QStringLiteral("SELECT n_lk FROM MIVO WHERE id_mivo = 10")).isNull());
    }

    // Lookup columns: the drop-down lists the teachers; choosing one sets the
    // key. A name can also be written as text; an unknown one is refused.
    void lookupColumnsSetTheKey()
    {
        GridFixture f;
        f.open();
        DataGrid view(*f.grid, f.dialogs);
        showGrid(view);
        const QModelIndex fio = at(view, 2, f.col("tfio"));
        view.setCurrentIndex(fio);
        view.edit(fio);
        auto* combo = view.viewport()->findChild<QComboBox*>();
        QVERIFY(combo);
        QCOMPARE(combo->count(), 2);
        QCOMPARE(combo->itemText(1), QStringLiteral("Петров Олег Ильич"));
        QCOMPARE(combo->currentIndex(), -1); // teacher 99 is not listed
        combo->setCurrentIndex(1);
        emit combo->activated(1);
        QCOMPARE(f.value(2, "id_teacher").toLongLong(), 2);
        QCOMPARE(fio.data().toString(), QStringLiteral("Петров Олег Ильич"));
        QCOMPARE(stateOf(fio), kEdited);

        auto* model = view.datasetModel();
        QVERIFY(model->setData(fio, QStringLiteral("Иванова Мария Петровна")));
        QCOMPARE(f.value(2, "id_teacher").toLongLong(), 1);
        QVERIFY(!model->setData(fio, QStringLiteral("Сидоров")));
        QCOMPARE(f.value(2, "id_teacher").toLongLong(), 1);
        QVERIFY(f.dialogs.messageTexts().last().contains(QStringLiteral("нет в списке")));
        QVERIFY(model->setData(at(view, 2, f.col("plan_fakt_st")), 1, DatasetModel::KeyRole));
        QCOMPARE(f.value(2, "plan_fakt").toLongLong(), 1);

        // The teachers' list read again (another department): the names are
        // repainted from it.
        QSignalSpy changed(model, &QAbstractItemModel::dataChanged);
        f.dm->ADOQ_t_fio.setSql(QStringLiteral("SELECT id_teacher, t_fio FROM t_fio WHERE id_teacher = 2"));
        f.dm->ADOQ_t_fio.open();
        QCOMPARE(at(view, 0, f.col("tfio")).data().toString(), QString());
        const int name = f.col("tfio");
        QVERIFY(std::any_of(changed.cbegin(), changed.cend(), [&](const QList<QVariant>& args) {
            return args.at(0).toModelIndex().row() == 0 && args.at(1).toModelIndex().row() == 2
                && args.at(0).toModelIndex().column() <= name && args.at(1).toModelIndex().column() >= name;
        }));
    }

    // The footer: the fixed text, sums with the decimal comma, nothing under
    // columns without a footer, a count of entries.
    void footerTexts()
    {
        GridFixture f;
        f.open();
        DataGrid view(*f.grid, f.dialogs);
        showGrid(view);
        ui::qt::FooterStrip* footer = view.footer();
        QVERIFY(footer->isVisible());
        QCOMPARE(footer->cellText(f.col("tfio")), QStringLiteral("Всего:  "));
        QCOMPARE(footer->cellText(f.col("n_lk")), QStringLiteral("36"));
        QCOMPARE(footer->cellText(f.col("n_pr")), QStringLiteral("1,5"));
        QCOMPARE(footer->cellText(f.col("n_lb")), QStringLiteral("4,25"));
        QCOMPARE(footer->cellText(f.col("vsegoChasov")), QStringLiteral("43,75"));
        QCOMPARE(footer->cellText(f.col("Vedomost")), QString());
        f.rows().close();
        QCOMPARE(footer->cellText(f.col("n_lk")), QString());
        QCOMPARE(footer->cellText(f.col("tfio")), QStringLiteral("Всего:  "));

        // The examiners' grid counts its rows, a teacher missing from the
        // list included.
        ui::Grid examiners(QStringLiteral("DBGridEh1"), &f.rows());
        ui::GridColumn name;
        name.field = QStringLiteral("tfio");
        name.title = QStringLiteral("Ф.И.О. экзаменаторов");
        name.footer = ui::FooterKind::Count;
        examiners.columns.push_back(name);
        f.open();
        DataGrid counted(examiners, f.dialogs);
        QCOMPARE(counted.footer()->cellText(0), QStringLiteral("3"));
    }

    // The footer lies under the rows, between them and the scroll bar, and
    // each of its cells under its column: after a resize, a move, a sideways
    // scroll and a reopening of the dataset alike.
    void footerFollowsTheColumns()
    {
        QString many;
        for (int i = 0; i < 40; ++i)
            many += QStringLiteral("INSERT INTO MIVO (id_educ_sh, id_teacher, id_group, n_lk) VALUES (6, 1, 7, %1);")
                        .arg(i);
        GridFixture f(many);
        f.open(QStringLiteral("id_educ_sh=6"));
        DataGrid view(*f.grid, f.dialogs);
        showGrid(view, 1000, 400);
        ui::qt::FooterStrip* footer = view.footer();
        QHeaderView* header = view.horizontalHeader();
        QCOMPARE(footer->height(), 23);
        QCOMPARE(footer->geometry().top(), view.viewport()->geometry().bottom() + 1);
        const auto lineUp = [&](const char* why) {
            for (int c = 0; c < header->count(); ++c) {
                if (header->isSectionHidden(c)) {
                    QVERIFY(footer->cellRect(c).isEmpty());
                    continue;
                }
                const QRect s = sectionInGrid(view, c);
                const QRect r = footerCellInGrid(view, c);
                QVERIFY2(s.left() == r.left() && s.width() == r.width(),
                         qPrintable(QStringLiteral("%1: column %2 header %3+%4 footer %5+%6")
                                        .arg(QString::fromLatin1(why))
                                        .arg(c)
                                        .arg(s.left())
                                        .arg(s.width())
                                        .arg(r.left())
                                        .arg(r.width())));
            }
        };
        lineUp("fitted");
        header->resizeSection(f.col("n_lb"), 260);
        QCoreApplication::processEvents();
        lineUp("resized");
        header->moveSection(header->visualIndex(f.col("vsegoChasov")), 1);
        QCoreApplication::processEvents();
        lineUp("moved");
        QVERIFY(view.horizontalScrollBar()->maximum() > 0);
        view.horizontalScrollBar()->setValue(view.horizontalScrollBar()->maximum());
        QCoreApplication::processEvents();
        lineUp("scrolled");
        // Between the rows and the scroll bar.
        QVERIFY(view.horizontalScrollBar()->isVisible());
        QCOMPARE(footer->geometry().top(), view.viewport()->geometry().bottom() + 1);
        QVERIFY(footer->geometry().bottom() < view.horizontalScrollBar()->mapTo(&view, QPoint(0, 0)).y());
        view.horizontalScrollBar()->setValue(0);
        f.rows().close();
        f.open(QStringLiteral("id_educ_sh=6"));
        QCoreApplication::processEvents();
        QCOMPARE(header->visualIndex(f.col("vsegoChasov")), 1);
        QCOMPARE(header->sectionSize(f.col("n_lb")), 260);
        lineUp("reopened");
        // The last row can be scrolled fully into view above the footer.
        view.scrollToBottom();
        QCoreApplication::processEvents();
        const QRect last = view.visualRect(at(view, 39, f.col("n_lk")));
        QVERIFY(last.isValid());
        QVERIFY2(last.bottom() < view.viewport()->height(), qPrintable(QString::number(last.bottom())));
    }

    // Titles: the header is as high as the longest vertical title; the
    // columns share the width by their relative widths until the user
    // resizes one by hand.
    void titlesAndWidths()
    {
        GridFixture f;
        f.open();
        DataGrid view(*f.grid, f.dialogs);
        // Wide enough for every column's share to pass its minimum (hour
        // columns keep room for "0000,0").
        showGrid(view, 2400, 420);
        QHeaderView* header = view.horizontalHeader();
        // A vertical title may wrap over the lines its column holds, never
        // inside a word: the header is at least as high as the longest word
        // and not higher than the longest title on one line.
        int longest = 0;
        int longestWord = 0;
        for (const ui::GridColumn& c : f.grid->columns) {
            if (!c.visible || !c.verticalTitle)
                continue;
            longest = qMax(longest, header->fontMetrics().horizontalAdvance(c.title));
            for (const QString& word : c.title.split(QLatin1Char(' '), Qt::SkipEmptyParts))
                longestWord = qMax(longestWord, header->fontMetrics().horizontalAdvance(word));
        }
        QVERIFY2(header->height() >= longestWord,
                 qPrintable(QStringLiteral("%1 < %2").arg(header->height()).arg(longestWord)));
        QVERIFY(header->height() < longest + 40);

        const auto shownWidth = [&] {
            int sum = 0;
            for (int c = 0; c < header->count(); ++c)
                if (!header->isSectionHidden(c))
                    sum += header->sectionSize(c);
            return sum;
        };
        QVERIFY(view.fitsColumns());
        QCOMPARE(shownWidth(), view.viewport()->width());
        const double ratio = double(header->sectionSize(f.col("tfio"))) / header->sectionSize(f.col("n_lk"));
        QVERIFY2(qAbs(ratio - 245.0 / 22.0) < 1.0, qPrintable(QString::number(ratio)));
        view.resize(2600, 420);
        QCoreApplication::processEvents();
        QCOMPARE(shownWidth(), view.viewport()->width());

        header->resizeSection(f.col("n_lk"), 90); // by hand
        QVERIFY(!view.fitsColumns());
        view.resize(900, 420);
        QCoreApplication::processEvents();
        QCOMPARE(header->sectionSize(f.col("n_lk")), 90);
        QCOMPARE(view.rowHeight(0), 22);
    }

    // The title header and the footer keep what they measured; after a
    // change of a title, of the widths, of the font or of a value, the grid
    // looks as a grid made afresh on the same state.
    void keptMeasurementsFollowChanges()
    {
        GridFixture f;
        f.open();
        DataGrid view(*f.grid, f.dialogs);
        showGrid(view, 1600, 1000); // every column fitted, and room for the rows under the tallest header
        QFont titleFont = view.titleHeader()->font();
        const auto fresh = [&](const std::function<void(DataGrid&)>& check) {
            DataGrid other(*f.grid, f.dialogs);
            other.titleHeader()->setFont(titleFont);
            showGrid(other, view.width(), view.height());
            check(other);
        };
        const auto sameAsFresh = [&] {
            const int height = view.titleHeader()->sizeHint().height();
            QImage footer(view.footer()->size(), QImage::Format_ARGB32);
            view.footer()->render(&footer);
            fresh([&](DataGrid& other) {
                QCOMPARE(other.titleHeader()->sizeHint().height(), height);
                QImage otherFooter(other.footer()->size(), QImage::Format_ARGB32);
                other.footer()->render(&otherFooter);
                QCOMPARE(otherFooter, footer);
            });
            return height;
        };
        const int start = sameAsFresh();

        // A long title wraps over more lines than the longest vertical
        // title takes.
        const int fio = f.col("tfio");
        QVERIFY(!f.grid->columns[size_t(fio)].verticalTitle);
        f.grid->columns[size_t(fio)].title
            = QStringLiteral("Фамилия, имя и отчество преподавателя, который ведёт занятия этой группы в семестре. ")
                  .repeated(6);
        f.grid->columnsChanged();
        const int longTitle = sameAsFresh();
        QVERIFY2(longTitle > start, qPrintable(QStringLiteral("%1 <= %2").arg(longTitle).arg(start)));

        // A narrower column wraps the long title over more lines still.
        f.grid->columns[size_t(fio)].width = 120;
        f.grid->columnsChanged();
        QCoreApplication::processEvents();
        const int narrow = sameAsFresh();
        QVERIFY2(narrow > longTitle, qPrintable(QStringLiteral("%1 <= %2").arg(narrow).arg(longTitle)));

        // A larger font: every title takes more room.
        titleFont.setPointSizeF(titleFont.pointSizeF() * 1.5);
        view.titleHeader()->setFont(titleFont);
        QCoreApplication::processEvents();
        const int larger = sameAsFresh();
        QVERIFY2(larger > narrow, qPrintable(QStringLiteral("%1 <= %2").arg(larger).arg(narrow)));

        // A value typed: the sum under its column is written anew, with the
        // margins its new width needs.
        const int lk = f.col("n_lk");
        const QString before = view.footer()->cellText(lk);
        QVERIFY(view.model()->setData(view.model()->index(0, lk), QStringLiteral("9876,5")));
        QCoreApplication::processEvents();
        QVERIFY(view.footer()->cellText(lk) != before);
        sameAsFresh();
    }

    // Hidden columns stay in the model and out of the view; changes the
    // window makes to the Grid reach the view.
    void gridChangesReachTheView()
    {
        GridFixture f;
        f.open();
        DataGrid view(*f.grid, f.dialogs);
        showGrid(view, 1600); // every column fitted: no sideways scrolling
        QCOMPARE(view.objectName(), QStringLiteral("DBGridEh1"));
        QCOMPARE(view.accessibleName(), f.grid->description);
        QCOMPARE(view.model()->columnCount(), 30);
        QVERIFY(view.isColumnHidden(f.col("id_ebe_var")));
        QVERIFY(!view.isColumnHidden(f.col("n_lb")));

        QCOMPARE(view.footer()->cellText(f.col("Vedomost")), QString());
        f.grid->columns[size_t(f.col("n_lb"))].visible = false;
        f.grid->columns[size_t(f.col("n_lk"))].title = QStringLiteral("Лекции");
        f.grid->columns[size_t(f.col("Vedomost"))].footer = ui::FooterKind::Count;
        f.grid->columnsChanged();
        QCOMPARE(view.footer()->cellText(f.col("Vedomost")), QStringLiteral("3"));
        QVERIFY(view.isColumnHidden(f.col("n_lb")));
        QCOMPARE(view.model()->headerData(f.col("n_lk"), Qt::Horizontal).toString(), QStringLiteral("Лекции"));
        int sum = 0;
        for (int c = 0; c < view.horizontalHeader()->count(); ++c)
            if (!view.isColumnHidden(c))
                sum += view.columnWidth(c);
        QCOMPARE(sum, view.viewport()->width());
        f.grid->setVisible(false);
        QVERIFY(view.isHidden());
    }

    // Moving to another row saves the row left; a refused save keeps the grid
    // on it, with the database's message in the error box and on the cells.
    void leavingAnEditedRowSavesIt()
    {
        GridFixture f;
        f.open();
        test::probe(f.file,
                    QStringLiteral("CREATE TRIGGER refuse_666 BEFORE UPDATE ON MIVO WHEN NEW.n_lb = 666 "
                                   "BEGIN SELECT RAISE(ABORT, 'Нарушено ограничение CK_MIVO_hours'); END"));
        DataGrid view(*f.grid, f.dialogs);
        showGrid(view);
        db::Dataset& ds = f.rows();
        const QModelIndex lb0 = at(view, 0, f.col("n_lb"));
        view.setCurrentIndex(lb0);
        QVERIFY(view.model()->setData(lb0, QStringLiteral("5")));
        QCOMPARE(ds.state(), db::Dataset::State::Edit);
        QCOMPARE(stateOf(lb0), kEdited);
        view.setCurrentIndex(at(view, 1, f.col("n_lb")));
        QCOMPARE(ds.currentRow(), 1);
        QCOMPARE(f.stored(QStringLiteral("SELECT n_lb FROM MIVO WHERE id_mivo = 10")).toDouble(), 5.0);
        QCOMPARE(stateOf(lb0), kClean);

        // Now a value the database refuses, and a click on another row.
        const QModelIndex lb1 = at(view, 1, f.col("n_lb"));
        QVERIFY(view.model()->setData(lb1, QStringLiteral("666")));
        QTest::mouseClick(view.viewport(), Qt::LeftButton, {}, view.visualRect(at(view, 2, f.col("n_pr"))).center());
        QCOMPARE(f.dialogs.messages.size(), 1);
        QCOMPARE(f.dialogs.messages.first().caption, QStringLiteral("MIVO"));
        QVERIFY(f.dialogs.messages.first().text.contains(QStringLiteral("CK_MIVO_hours")));
        QCOMPARE(ds.currentRow(), 1);
        QCOMPARE(view.currentIndex(), lb1);
        QCOMPARE(view.selectionModel()->selectedIndexes(), QModelIndexList {lb1});
        QCOMPARE(ds.state(), db::Dataset::State::Edit);
        QCOMPARE(f.value(1, "n_lb").toDouble(), 666.0);
        QCOMPARE(stateOf(lb1), kFailed);
        // The box tells the database's text, then the values typed and the
        // way out; the cell's tooltip keeps the database's text.
        QVERIFY(f.dialogs.messages.first().text.startsWith(lb1.data(Qt::ToolTipRole).toString()));
        QVERIFY(f.dialogs.messages.first().text.contains(QStringLiteral("Не сохранено: Лабораторные: 666")));
        QCOMPARE(f.dialogs.messages.first().buttons, ui::MsgButton::Discard | ui::MsgButton::Cancel);
        QVERIFY(f.stored(QStringLiteral("SELECT n_lb FROM MIVO WHERE id_mivo = 11")).isNull());
        // The keyboard too stays.
        QTest::keyClick(&view, Qt::Key_Down);
        QCOMPARE(ds.currentRow(), 1);
        QCOMPARE(f.dialogs.messages.size(), 2);

        // Corrected, the row is left and saved.
        QVERIFY(view.model()->setData(lb1, QStringLiteral("6")));
        QTest::mouseClick(view.viewport(), Qt::LeftButton, {}, view.visualRect(at(view, 2, f.col("n_pr"))).center());
        QCOMPARE(ds.currentRow(), 2);
        QCOMPARE(f.stored(QStringLiteral("SELECT n_lb FROM MIVO WHERE id_mivo = 11")).toDouble(), 6.0);
        QCOMPARE(stateOf(lb1), kClean);
    }

    // Leaving a row whose save is refused offers to drop the change: the
    // rows are read again as the database holds them and the grid moves on
    // from the row the database has.
    void refusedRowCanBeDropped()
    {
        GridFixture f;
        f.open();
        DataGrid view(*f.grid, f.dialogs);
        showGrid(view);
        db::Dataset& ds = f.rows();
        const QModelIndex lb0 = at(view, 0, f.col("n_lb"));
        view.setCurrentIndex(lb0);
        QVERIFY(view.model()->setData(lb0, QStringLiteral("5")));
        test::probe(f.file, QStringLiteral("UPDATE MIVO SET n_lb = 8 WHERE id_mivo = 10"));
        f.dialogs.answers = {ui::MsgButton::Discard};
        view.setCurrentIndex(at(view, 1, f.col("n_lb")));
        QCOMPARE(f.dialogs.messages.size(), 1);
        QVERIFY(f.dialogs.messages[0].text.contains(QStringLiteral("другой пользователь")));
        QCOMPARE(ds.state(), db::Dataset::State::Browse);
        QCOMPARE(f.value(0, "n_lb").toDouble(), 8.0);
        QCOMPARE(at(view, 0, f.col("n_lb")).data().toString(), QStringLiteral("8"));
        QCOMPARE(stateOf(at(view, 0, f.col("n_lb"))), kClean);
        QCOMPARE(view.currentIndex().row(), ds.currentRow());
    }

    // Escape undoes the changes of the current row, as spreadsheets do:
    // outside an editor at once, a refused value included; in an open
    // editor of a changed row the first Escape brings back the values the
    // row was read with and the second leaves the cell; a new row with
    // values goes altogether.
    void escapeUndoesTheRow()
    {
        GridFixture f;
        f.open();
        DataGrid view(*f.grid, f.dialogs);
        showGrid(view);
        db::Dataset& ds = f.rows();
        const QModelIndex lk0 = at(view, 0, f.col("n_lk"));
        const QModelIndex pr0 = at(view, 0, f.col("n_pr"));
        view.setCurrentIndex(lk0);
        view.setFocus();
        QVERIFY(view.model()->setData(lk0, QStringLiteral("40")));
        QVERIFY(!view.model()->setData(pr0, QStringLiteral("abc")));
        QCOMPARE(stateOf(pr0), kFailed);
        QTest::keyClick(&view, Qt::Key_Escape);
        QCOMPARE(ds.state(), db::Dataset::State::Browse);
        QCOMPARE(f.value(0, "n_lk").toDouble(), 36.0);
        QCOMPARE(lk0.data().toString(), QStringLiteral("36"));
        QCOMPARE(pr0.data().toString(), QStringLiteral("1,5"));
        QCOMPARE(stateOf(pr0), kClean);
        QCOMPARE(stateOf(lk0), kClean);

        // In an editor: the first Escape restores the row, the editor stays.
        QVERIFY(view.model()->setData(lk0, QStringLiteral("40")));
        view.setCurrentIndex(pr0);
        view.edit(pr0);
        auto* editor = qobject_cast<QLineEdit*>(view.indexWidget(pr0));
        QVERIFY(editor);
        editor->setText(QStringLiteral("9"));
        QTest::keyClick(editor, Qt::Key_Escape);
        QCOMPARE(ds.state(), db::Dataset::State::Browse);
        QCOMPARE(f.value(0, "n_lk").toDouble(), 36.0);
        QCOMPARE(view.indexWidget(pr0), editor);
        QCOMPARE(editor->text(), QStringLiteral("1,5"));
        QTest::keyClick(editor, Qt::Key_Escape);
        QVERIFY(!view.indexWidget(pr0));
        QCOMPARE(f.value(0, "n_pr").toDouble(), 1.5);
        QVERIFY(f.dialogs.messages.size() == 1); // the refusal of "abc" only

        // A new row with a value: gone at the first Escape.
        const int rows = view.model()->rowCount();
        view.setFocus();
        QTest::keyClick(&view, Qt::Key_Insert);
        QCOMPARE(view.model()->rowCount(), rows + 1);
        QVERIFY(view.model()->setData(at(view, view.currentIndex().row(), f.col("n_lk")), QStringLiteral("2")));
        QTest::keyClick(&view, Qt::Key_Escape);
        QCOMPARE(view.model()->rowCount(), rows);
        QCOMPARE(ds.recordCount(), rows);
        QCOMPARE(f.stored(QStringLiteral("SELECT COUNT(*) FROM MIVO")).toInt(), 3);
    }

    // Insert adds a row before the current one, Down on the last row appends
    // one, Escape drops a new row left empty; typing into the new row and
    // leaving it saves it.
    void keysAddRows()
    {
        GridFixture f;
        f.open();
        DataGrid view(*f.grid, f.dialogs);
        showGrid(view);
        db::Dataset& ds = f.rows();
        const int lk = f.col("n_lk");
        view.setCurrentIndex(at(view, 1, lk));
        QTest::keyClick(&view, Qt::Key_Insert);
        QCOMPARE(ds.recordCount(), 4);
        QCOMPARE(ds.state(), db::Dataset::State::Insert);
        QCOMPARE(ds.currentRow(), 1);
        QCOMPARE(view.currentIndex(), at(view, 1, lk));
        QCOMPARE(view.model()->headerData(1, Qt::Vertical, DatasetModel::RowMarkerRole).toInt(),
                 int(DatasetModel::RowMarker::Inserting));
        QTest::keyClick(&view, Qt::Key_Escape);
        QCOMPARE(ds.recordCount(), 3);
        QCOMPARE(ds.state(), db::Dataset::State::Browse);

        // Leaving an empty new row drops it; the row clicked is the one made
        // current, although the rows below the dropped one moved up.
        QTest::keyClick(&view, Qt::Key_Insert);
        view.setCurrentIndex(at(view, 3, lk));
        QCOMPARE(ds.recordCount(), 3);
        QCOMPARE(ds.currentRow(), 2);
        QCOMPARE(at(view, 2, f.col("n_lb")).data().toString(), QStringLiteral("4,25"));

        QTest::keyClick(&view, Qt::Key_Down);
        QCOMPARE(ds.recordCount(), 4);
        QCOMPARE(ds.currentRow(), 3);
        QCOMPARE(view.currentIndex().row(), 3);
        QTest::keyClick(&view, Qt::Key_Down); // still empty: no second new row
        QCOMPARE(ds.recordCount(), 4);

        // Typing starts the editor; Enter writes the value.
        QTest::keyClick(&view, Qt::Key_7);
        auto* editor = view.viewport()->findChild<QLineEdit*>();
        QVERIFY(editor);
        QCOMPARE(editor->text(), QStringLiteral("7"));
        QTest::keyClicks(editor, QStringLiteral(",5"));
        QTest::keyClick(editor, Qt::Key_Return);
        QCoreApplication::processEvents(); // the editor commits after it has seen the key
        QCOMPARE(f.value(3, "n_lk").toDouble(), 7.5);
        QTest::keyClick(&view, Qt::Key_Down); // saves the new row, appends another
        QCOMPARE(ds.recordCount(), 5);
        QCOMPARE(f.stored(QStringLiteral("SELECT COUNT(*) FROM MIVO WHERE n_lk = 7.5")).toInt(), 1);
        QVERIFY(f.value(3, "id_mivo").toLongLong() > 12);
        QTest::keyClick(&view, Qt::Key_Escape);
        QCOMPARE(ds.recordCount(), 4);

        // An empty list: Insert appends the first row.
        ds.close();
        f.open(QStringLiteral("1 = 0"));
        QCOMPARE(view.model()->rowCount(), 0);
        QTest::keyClick(&view, Qt::Key_Insert);
        QCOMPARE(ds.recordCount(), 1);
        QCOMPARE(view.currentIndex().row(), 0);

        // A grid that may not add rows ignores both keys.
        ds.cancel();
        view.setRowInsertAllowed(false);
        QTest::keyClick(&view, Qt::Key_Insert);
        QTest::keyClick(&view, Qt::Key_Down);
        QCOMPARE(ds.recordCount(), 0);
        QVERIFY(f.dialogs.messages.isEmpty());
    }

    // The Delete key, with any modifier, reports the focused column to the
    // window and deletes nothing.
    void deleteKeyReportsTheFocusedColumn()
    {
        GridFixture f;
        f.open();
        DataGrid view(*f.grid, f.dialogs);
        showGrid(view);
        QList<int> columns;
        QList<int> rowsAtCall;
        f.grid->onDeleteKey = [&](int column) {
            columns << column;
            rowsAtCall << f.rows().currentRow();
        };
        const int pr = f.col("n_pr");
        view.setCurrentIndex(at(view, 1, pr));
        test::StatementRecorder recorder(f.dm->ADOCon);
        for (Qt::KeyboardModifiers m :
             {Qt::KeyboardModifiers(Qt::NoModifier), Qt::KeyboardModifiers(Qt::ShiftModifier),
              Qt::KeyboardModifiers(Qt::ControlModifier), Qt::KeyboardModifiers(Qt::AltModifier)})
            QTest::keyClick(&view, Qt::Key_Delete, m);
        QCOMPARE(columns, QList<int>(4, pr));
        QCOMPARE(rowsAtCall, QList<int>(4, 1));
        QCOMPARE(f.grid->focusedColumn, pr);
        QCOMPARE(f.rows().recordCount(), 3);
        QVERIFY(recorder.statements.isEmpty());

        f.grid->onDeleteKey = [](int) { throw db::DbError(QStringLiteral("Поле нельзя очистить")); };
        QTest::keyClick(&view, Qt::Key_Delete);
        QCOMPARE(f.dialogs.messageTexts(), QStringList {QStringLiteral("Поле нельзя очистить")});
        QCOMPARE(f.rows().recordCount(), 3);
    }

    // The button column: a click makes its row current, then the window's
    // handler runs once; a double click is one press; the space bar and
    // Enter press it too.
    void buttonColumnPressesWithItsRowCurrent()
    {
        GridFixture f;
        f.open();
        DataGrid view(*f.grid, f.dialogs);
        showGrid(view, 1600); // the button column in sight
        QList<QPair<int, int>> presses; // column, current row
        f.grid->onButtonClick = [&](int column) { presses.append({column, f.rows().currentRow()}); };
        view.setCurrentIndex(at(view, 0, f.col("n_lk")));
        QTest::mouseClick(view.viewport(), Qt::LeftButton, {}, view.visualRect(at(view, 2, kButtonColumn)).center());
        QCOMPARE(presses, (QList<QPair<int, int>> {{kButtonColumn, 2}}));
        QCOMPARE(view.currentIndex().row(), 2);

        presses.clear();
        // Through the window, so that the presses and releases come as from
        // a real mouse.
        const QPoint second = view.viewport()->mapTo(&view, view.visualRect(at(view, 1, kButtonColumn)).center());
        QTest::mouseDClick(view.windowHandle(), Qt::LeftButton, {}, second);
        QCOMPARE(presses, (QList<QPair<int, int>> {{kButtonColumn, 1}}));

        presses.clear();
        QTest::keyClick(&view, Qt::Key_Space);
        QTest::keyClick(&view, Qt::Key_Return);
        QCOMPARE(presses, (QList<QPair<int, int>> {{kButtonColumn, 1}, {kButtonColumn, 1}}));

        // A refusal in the handler shows the error box.
        f.grid->onButtonClick = [](int) { throw db::DbError(QStringLiteral("Удаление запрещено")); };
        QTest::mouseClick(view.viewport(), Qt::LeftButton, {}, view.visualRect(at(view, 0, kButtonColumn)).center());
        QCOMPARE(f.dialogs.messageTexts(), QStringList {QStringLiteral("Удаление запрещено")});
    }

    // The check box toggles with the space bar; a click on another row's box
    // moves there and toggles it.
    void checkBoxesToggle()
    {
        GridFixture f;
        f.open();
        DataGrid view(*f.grid, f.dialogs);
        showGrid(view);
        const int sheet = f.col("Vedomost");
        view.setCurrentIndex(at(view, 1, sheet));
        QTest::keyClick(&view, Qt::Key_Space);
        QCOMPARE(f.value(1, "Vedomost").toBool(), true);
        QCOMPARE(f.rows().state(), db::Dataset::State::Edit);
        QTest::mouseClick(view.viewport(), Qt::LeftButton, {}, view.visualRect(at(view, 2, sheet)).center());
        QCOMPARE(f.rows().currentRow(), 2);
        QCOMPARE(f.value(2, "Vedomost").toBool(), true);
        QCOMPARE(f.stored(QStringLiteral("SELECT Vedomost FROM MIVO WHERE id_mivo = 11")).toInt(), 1);
        QTest::keyClick(&view, Qt::Key_Space);
        QCOMPARE(f.value(2, "Vedomost").toBool(), false);
    }

    // A column's menu: its items in order, each running its handler as a
    // step on the row clicked.
    void columnMenusRunTheirCommands()
    {
        GridFixture f;
        int added = 0;
        int rowAtCommand = -1;
        f.grid->columns[size_t(f.col("n_lk"))].menu = {
            {QStringLiteral("N2"), QStringLiteral("Добавить группы/у в поток"),
             [&] {
                 ++added;
                 rowAtCommand = f.rows().currentRow();
             }},
            {QStringLiteral("N1"), QStringLiteral("Изменить часы лекций потока"),
             [] { throw db::DbError(QStringLiteral("Отказано в доступе")); }},
        };
        f.open();
        DataGrid view(*f.grid, f.dialogs);
        showGrid(view);
        const std::unique_ptr<QMenu> menu(view.createCellMenu(at(view, 1, f.col("n_lk"))));
        QVERIFY(menu);
        QCOMPARE(menu->actions().size(), 2);
        QCOMPARE(menu->actions().at(0)->objectName(), QStringLiteral("N2"));
        QCOMPARE(menu->actions().at(1)->text(), QStringLiteral("Изменить часы лекций потока"));
        menu->actions().at(1)->trigger();
        QCOMPARE(f.dialogs.messageTexts(), QStringList {QStringLiteral("Отказано в доступе")});
        QVERIFY(!view.createCellMenu(at(view, 1, f.col("n_lb"))));

        // A right click on row 2 makes it current and shows the menu.
        QString shown;
        QTimer::singleShot(0, &view, [&] {
            if (QWidget* popup = QApplication::activePopupWidget()) {
                shown = popup->objectName();
                static_cast<QMenu*>(popup)->actions().at(0)->trigger();
                popup->close();
            }
        });
        const QPoint pos = view.visualRect(at(view, 2, f.col("n_lk"))).center();
        QContextMenuEvent event(QContextMenuEvent::Mouse, pos, view.viewport()->mapToGlobal(pos));
        QApplication::sendEvent(view.viewport(), &event);
        QCOMPARE(shown, QStringLiteral("menu_n_lk"));
        QCOMPARE(added, 1);
        QCOMPARE(rowAtCommand, 2);
    }

    // Finding text in the visible columns, forwards, backwards and round;
    // hidden columns are not searched. Ctrl+F opens the dialog.
    void findsTextInVisibleColumns()
    {
        GridFixture f;
        f.open();
        DataGrid view(*f.grid, f.dialogs);
        showGrid(view);
        view.setCurrentIndex(at(view, 0, f.col("tfio")));
        QVERIFY(view.find(QStringLiteral("петров")));
        QCOMPARE(view.currentIndex(), at(view, 1, f.col("tfio")));
        QCOMPARE(f.rows().currentRow(), 1);
        QVERIFY(view.find(QStringLiteral("4,25")));
        QCOMPARE(view.currentIndex(), at(view, 2, f.col("n_lb")));
        QVERIFY(view.find(QStringLiteral("36"))); // past the end, round to the top
        QCOMPARE(view.currentIndex(), at(view, 0, f.col("n_lk")));
        QVERIFY(view.find(QStringLiteral("Факт"), false)); // backwards, round to the bottom
        QCOMPARE(view.currentIndex(), at(view, 1, f.col("plan_fakt_st")));
        QVERIFY(!view.find(QStringLiteral("петров"), true, Qt::CaseSensitive));
        QVERIFY(!view.find(QStringLiteral("777"))); // only in the hidden scale column

        QTest::keyClick(&view, Qt::Key_F, Qt::ControlModifier);
        ui::qt::FindDialog* dialog = view.findDialog();
        QVERIFY(dialog->isVisible());
        dialog->textEdit()->setText(QStringLiteral("Иванова"));
        QVERIFY(dialog->findNext());
        QCOMPARE(view.currentIndex(), at(view, 0, f.col("tfio")));
        dialog->textEdit()->setText(QStringLiteral("Сидоров"));
        QVERIFY(!dialog->findPrevious());
        QCOMPARE(dialog->status(), QStringLiteral("Не найдено"));
        QCOMPARE(view.currentIndex(), at(view, 0, f.col("tfio")));
    }

    // A frozen first column stays at the left edge while the grid is
    // scrolled sideways, keeps its place when columns are moved, and its
    // footer cell stays under it.
    void frozenColumnStaysAtTheLeft()
    {
        GridFixture f;
        ui::Grid examiners(QStringLiteral("DBGridEh1"), &f.rows());
        for (const char* field : {"tfio", "n_lk", "n_lb", "n_pr", "Vedomost"}) {
            ui::GridColumn c;
            c.field = QString::fromLatin1(field);
            c.title = c.field;
            c.verticalTitle = false;
            c.width = 80;
            examiners.columns.push_back(c);
        }
        examiners.columns[0].footer = ui::FooterKind::Count;
        examiners.columns[1].footer = ui::FooterKind::Sum;
        examiners.frozenColumns = 1;
        f.open();
        DataGrid view(examiners, f.dialogs);
        showGrid(view, 600, 300);
        QVERIFY(view.frozenView());
        QVERIFY(view.frozenView()->isHidden());
        QHeaderView* header = view.horizontalHeader();
        header->moveSection(0, 2);
        QCOMPARE(header->visualIndex(0), 0);
        header->resizeSection(2, 900);
        QCoreApplication::processEvents();
        view.horizontalScrollBar()->setValue(view.horizontalScrollBar()->maximum());
        QCoreApplication::processEvents();
        QTableView* frozen = view.frozenView();
        QVERIFY(!frozen->isHidden());
        QVERIFY(view.isPinned(0));
        QCOMPARE(frozen->geometry().left(), view.viewport()->geometry().left());
        QCOMPARE(frozen->geometry().width(), header->sectionSize(0));
        QCOMPARE(frozen->visualRect(at(view, 1, 0)).top(), view.visualRect(at(view, 1, 1)).top());
        QVERIFY(header->sectionViewportPosition(0) < 0);
        QCOMPARE(view.footer()->cellRect(0).left(), view.footer()->cellsLeft());
        QCOMPARE(view.footer()->cellText(0), QStringLiteral("3")); // every row counts

        QTest::mouseClick(frozen->viewport(), Qt::LeftButton, {}, frozen->visualRect(at(view, 2, 0)).center());
        QCOMPARE(f.rows().currentRow(), 2);
        view.horizontalScrollBar()->setValue(0);
        QVERIFY(frozen->isHidden());
        QVERIFY(!view.isPinned(0));
    }

    // Ten thousand rows: every page paints, the footer sums them all, the row
    // numbers fit, and nothing is asked of the database while painting. What
    // it costs per row is the benchmark's business (mivo_bench, grid table).
    void tenThousandRows()
    {
        GridFixture f(QStringLiteral(
            "INSERT INTO MIVO (id_educ_sh, id_teacher, id_group, n_lk, n_pr, plan_fakt, id_type_chasov, Vedomost) "
            "WITH RECURSIVE n(i) AS (SELECT 1 UNION ALL SELECT i + 1 FROM n WHERE i < 10000) "
            "SELECT 6, 1 + i % 2, 7, i % 40, (i % 7) * 0.5, i % 2, 1 + i % 2, i % 2 FROM n;"));
        DataGrid view(*f.grid, f.dialogs);
        showGrid(view, 1280, 720);
        bool painted = true;
        const auto paint = [&] { painted = !view.grab().toImage().isNull() && painted; };

        f.open(QStringLiteral("id_educ_sh=6"));
        QCOMPARE(view.model()->rowCount(), 10000);
        test::StatementRecorder recorder(f.dm->ADOCon);
        paint();
        view.scrollToBottom();
        paint();
        QVERIFY(view.viewport()->rect().intersects(view.visualRect(view.model()->index(9999, f.col("n_lk")))));
        for (int i = 0; i < 20; ++i) {
            view.verticalScrollBar()->setValue(i * 500);
            paint();
        }
        QVERIFY(painted);
        QVERIFY(recorder.statements.isEmpty());
        QCOMPARE(view.footer()->cellText(f.col("n_lk")), QStringLiteral("195000"));
        QVERIFY(view.verticalHeader()->width()
                >= view.verticalHeader()->fontMetrics().horizontalAdvance(QStringLiteral("10000")));
    }
};

QTEST_MAIN(DataGridTest)
#include "test_data_grid.moc"
