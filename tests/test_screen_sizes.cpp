// The windows on the screens department offices have: 1280×1024 monitors,
// 1366×768 laptops and 1920×1080. At each size every control of the
// distribution and elective windows is inside the visible area, hours of up
// to four digits and a decimal read whole in the grids (which fit their
// width at 1920 and scroll sideways on narrower screens), and the half-year
// box shows its longest entry whole. The dialogs fit the smallest of them.
//
// With MIVO_SCREENSHOTS set to a folder, a picture of each size is saved
// there.

#include "app/startup_view.h"
#include "common/globals.h"
#include "db/data_module.h"
#include "demo/demo_facts.h"
#include "load/load_row.h"
#include "main/main_window_view.h"
#include "support/demo_fixture.h"
#include "support/schema_fixture.h"
#include "support/screen_helpers.h"
#include "ui/qt/data_grid.h"
#include "ui/qt/grid_delegates.h"
#include "ui/qt/grid_footer.h"
#include "ui/qt/wrap_layout.h"

#include <QAbstractButton>
#include <QComboBox>
#include <QDir>
#include <QGroupBox>
#include <QHeaderView>
#include <QLabel>
#include <QMenu>
#include <QMdiArea>
#include <QMdiSubWindow>
#include <QScrollBar>
#include <QStyleOptionComboBox>
#include <QTabWidget>
#include <QTableView>
#include <QtTest>

using namespace mivo;
using namespace mivo::db::demo::facts;
using namespace Qt::StringLiterals;

namespace {

// The main window's share of a screen: the taskbar and the window's own
// title bar and frame take about 70 pixels of height.
QSize workArea(const QSize& screen)
{
    return {screen.width(), screen.height() - 70};
}

// Names of the visible controls that are not wholly inside the area (in the
// coordinates of `area`).
QStringList outside(QWidget* root, QWidget* area)
{
    QStringList out;
    const QRect visible = area->rect();
    for (QWidget* w : root->findChildren<QWidget*>()) {
        if (!w->isVisible() || w->objectName().isEmpty() || w->objectName().startsWith(QLatin1String("qt_")))
            continue;
        const bool control = qobject_cast<QAbstractButton*>(w) || qobject_cast<QComboBox*>(w)
            || qobject_cast<QLabel*>(w) || qobject_cast<QGroupBox*>(w) || qobject_cast<QTableView*>(w);
        if (!control)
            continue;
        const QRect r(w->mapTo(area, QPoint(0, 0)), w->size());
        if (!visible.contains(r))
            out << QStringLiteral("%1 %2,%3 %4×%5")
                       .arg(w->objectName())
                       .arg(r.x())
                       .arg(r.y())
                       .arg(r.width())
                       .arg(r.height());
    }
    return out;
}

// The hours the checks below write: two and three digits, a decimal, and the
// widest a cell holds.
const QStringList kHourTexts {u"36"_s, u"54"_s, u"10,5"_s, u"1234,5"_s};

// Sets the hour fields of every load row of a table: 36, 54 and 10,5 in
// turn, and 1234,5 in the first field (a row's total stays under 10 000,
// as do the footer sums of two rows).
void writeHours(const QString& databaseFile, const QString& table)
{
    const char* values[] = {"36", "54", "10.5"};
    QStringList sets;
    int i = 0;
    for (const ui::GridColumn& c : load::hourGridColumns(QString()))
        if (c.footer == ui::FooterKind::Sum && !c.readOnly)
            sets << c.field + u" = "_s + (sets.isEmpty() ? u"1234.5"_s : QString::fromLatin1(values[i++ % 3]));
    test::runSqlScript(databaseFile, u"UPDATE "_s + table + u" SET "_s + sets.join(u", "_s) + u";"_s);
}

// The hour texts that a grid would not show whole: in each column of
// numbers, each of kHourTexts and each text its rows show, against the
// cell's width less the margins at its sides, in the cell's font (bold in a
// bold column); the same for the footer under it, with its sum.
QStringList cutHours(ui::qt::DataGrid* grid)
{
    QStringList cut;
    const QHeaderView* header = grid->horizontalHeader();
    const ui::qt::FooterStrip* footer = grid->footer();
    for (int col = 0; col < header->count(); ++col) {
        const ui::GridColumn& column = grid->grid().columns[size_t(col)];
        if (header->isSectionHidden(col) || column.footer != ui::FooterKind::Sum)
            continue;
        QFont cellFont = grid->font();
        QFont footerFont = footer->font();
        if (column.bold) {
            cellFont.setBold(true);
            footerFont.setBold(true);
        }
        const QRect cell = grid->visualRect(grid->model()->index(0, col));
        const int cellRoom = cell.width() - 2 * ui::qt::kNumberMargin;
        // The footer cell ends in the line that closes the column.
        const int footerRoom = footer->cellRect(col).width() - 1 - 2 * ui::qt::kNumberMargin;
        QStringList texts = kHourTexts;
        for (int row = 0; row < grid->model()->rowCount(); ++row)
            texts << grid->model()->index(row, col).data().toString();
        for (const QString& text : std::as_const(texts)) {
            const int advance = QFontMetrics(cellFont).horizontalAdvance(text);
            if (advance > cellRoom)
                cut << u"%1: \"%2\" %3 px in %4"_s.arg(column.field, text).arg(advance).arg(cellRoom);
        }
        texts = kHourTexts;
        texts << footer->cellText(col);
        for (const QString& text : std::as_const(texts)) {
            const int advance = QFontMetrics(footerFont).horizontalAdvance(text);
            if (advance > footerRoom)
                cut << u"footer %1: \"%2\" %3 px in %4"_s.arg(column.field, text).arg(advance).arg(footerRoom);
        }
    }
    return cut;
}

// Shows the main window filling the work area of a screen of the given
// size; false when it never appeared.
bool placeOnScreen(mainwin::MainWindowView* window, QSize screen)
{
    window->showNormal();
    window->setGeometry(QRect(QPoint(0, 0), workArea(screen)));
    return QTest::qWaitForWindowExposed(window);
}

// The distribution window down to a discipline with rows (spring, sixth
// semester, propaedeutics), so the panels and the grid are full.
void chooseDistributionDiscipline(QMdiSubWindow* sub)
{
    test::chooseKey(test::child<QComboBox>(sub, "DBLookupComboboxEh3"), kSpringHalfYear);
    test::chooseKey(test::child<QComboBox>(sub, "DBLookupComboboxEh4"), kSemester6);
    test::chooseKey(test::child<QComboBox>(sub, "DBLookupComboboxEh6"), kPropaedeutics);
}

// The elective window down to a stream with rows, its longest names in the
// boxes.
void chooseElectiveStream(QMdiSubWindow* sub)
{
    for (const auto& [box, key] : std::initializer_list<std::pair<const char*, int>> {{"DBLookupComboboxEh3", 1},
                                                                                      {"DBLookupComboboxEh4", 9},
                                                                                      {"DBLookupComboboxEh5", 4},
                                                                                      {"DBLookupComboboxEh9", 4},
                                                                                      {"DBLookupComboboxEh6", 107},
                                                                                      {"DBLookupComboboxEh8", 2},
                                                                                      {"DBLookupComboboxEh7", 1}})
        test::chooseKey(test::child<QComboBox>(sub, box), key);
}

} // namespace

class ScreenSizesTest : public QObject {
    Q_OBJECT

private slots:
    void distributionWindowFits_data()
    {
        QTest::addColumn<QSize>("screen");
        QTest::newRow("1280x1024") << QSize(1280, 1024);
        QTest::newRow("1366x768") << QSize(1366, 768);
        QTest::newRow("1920x1080") << QSize(1920, 1080);
    }
    void distributionWindowFits()
    {
        QFETCH(QSize, screen);
        test::DemoFolder folder;
        app::QtProgram program(folder.dataFolder(), QString());
        QObject waits;
        QMdiSubWindow* sub = test::openDistributionOnScreen(program, &waits);
        QVERIFY(sub);
        mainwin::MainWindowView* window = program.window();
        QVERIFY(placeOnScreen(window, screen));

        // Down to a group with rows, so the panels and the grid are full.
        chooseDistributionDiscipline(sub);
        QCoreApplication::processEvents();
        auto* grid = test::child<ui::qt::DataGrid>(sub, "DBGridEh1");
        QVERIFY(grid->model()->rowCount() > 0);

        const QString shots = qEnvironmentVariable("MIVO_SCREENSHOTS");
        if (!shots.isEmpty())
            window->grab().save(QDir(shots).filePath(
                QStringLiteral("distribution-%1x%2.png").arg(screen.width()).arg(screen.height())));

        QWidget* area = window->mdiArea()->viewport();
        QVERIFY(sub->isMaximized());
        const QStringList cut = outside(sub, area);
        QVERIFY2(cut.isEmpty(),
                 qPrintable(QStringLiteral("area %1×%2: ").arg(area->width()).arg(area->height())
                            + cut.join(QStringLiteral("; "))));

        // The grid's columns fit the width of a 1920 px screen; on a
        // narrower one the hours keep their width and the grid scrolls
        // sideways, the teacher's name frozen at the left edge.
        QTableView* table = grid;
        if (screen.width() >= 1920)
            QVERIFY2(!table->horizontalScrollBar()->isVisible() || table->horizontalScrollBar()->maximum() == 0,
                     qPrintable(QStringLiteral("columns %1 px wide in %2 px")
                                    .arg(table->horizontalHeader()->length())
                                    .arg(table->viewport()->width())));
        else if (table->horizontalScrollBar()->maximum() > 0)
            QCOMPARE(grid->grid().frozenColumns, 1);

        // "Осеннее полугодие" shows whole in the half-year box.
        auto* halfYear = test::child<QComboBox>(sub, "DBLookupComboboxEh3");
        QStyleOptionComboBox opt;
        opt.initFrom(halfYear);
        opt.editable = halfYear->isEditable();
        const QRect field
            = halfYear->style()->subControlRect(QStyle::CC_ComboBox, &opt, QStyle::SC_ComboBoxEditField, halfYear);
        const int needed = halfYear->fontMetrics().horizontalAdvance(QStringLiteral("Осеннее полугодие"));
        QVERIFY2(field.width() >= needed, qPrintable(QStringLiteral("%1 < %2").arg(field.width()).arg(needed)));
    }

    // Freshly opened, before anything is chosen: the figures' boxes are
    // empty and keep the height of a figure; a user with no department
    // reads why the lists are empty, above them, whole, at 1366×768.
    void freshWindowsOnTheSmallestScreen_data()
    {
        QTest::addColumn<bool>("elective");
        QTest::addColumn<QString>("user");
        QTest::newRow("distribution, demo") << false << QStringLiteral("demo");
        QTest::newRow("distribution, guest") << false << QStringLiteral("guest");
        QTest::newRow("elective, demo") << true << QStringLiteral("demo");
        QTest::newRow("elective, guest") << true << QStringLiteral("guest");
    }
    void freshWindowsOnTheSmallestScreen()
    {
        QFETCH(bool, elective);
        QFETCH(QString, user);
        test::DemoFolder folder;
        app::QtProgram program(folder.dataFolder(), QString());
        QObject waits;
        QMdiSubWindow* sub = elective ? test::openElectiveOnScreen(program, &waits, user)
                                      : test::openDistributionOnScreen(program, &waits, user);
        QVERIFY(sub);
        mainwin::MainWindowView* window = program.window();
        QVERIFY(placeOnScreen(window, QSize(1366, 768)));
        QCoreApplication::processEvents();

        const QString shots = qEnvironmentVariable("MIVO_SCREENSHOTS");
        if (!shots.isEmpty())
            window->grab().save(QDir(shots).filePath(
                QStringLiteral("%1-fresh-%2-1366x768.png").arg(elective ? u"elective"_s : u"distribution"_s, user)));

        QStringList values {u"RzLabel14"_s, u"RzLabel16"_s, u"RzLabel17"_s, u"RzLabel18"_s,
                            u"RzLabel24"_s, u"RzLabel25"_s, u"RzLabel26"_s};
        if (!elective)
            values << u"RzLabel30"_s << u"RzLabel31"_s << u"RzLabel32"_s;
        for (const QString& name : values) {
            auto* l = sub->findChild<QLabel*>(name);
            QVERIFY2(l, qPrintable(name));
            QVERIFY2(l->text().isEmpty(), qPrintable(name + u' ' + l->text()));
            QVERIFY2(l->isVisible(), qPrintable(name));
            QVERIFY2(l->height() >= l->fontMetrics().height(),
                     qPrintable(QStringLiteral("%1: %2 px").arg(name).arg(l->height())));
        }

        auto* notice = sub->findChild<QLabel*>(u"noDepartmentNotice"_s);
        QVERIFY(notice);
        const bool guest = user == u"guest"_s;
        QCOMPARE(notice->isVisible(), guest);
        if (guest) {
            QVERIFY(notice->text().startsWith(u"За вами не закреплена ни одна кафедра"_s));
            // Above the selectors.
            auto* department = test::child<QComboBox>(sub, "DBLookupComboboxEh1");
            QVERIFY(notice->mapTo(sub, QPoint(0, notice->height())).y()
                    <= department->mapTo(sub, QPoint(0, 0)).y());
        }
        QWidget* area = window->mdiArea()->viewport();
        const QStringList cut = outside(sub, area);
        QVERIFY2(cut.isEmpty(), qPrintable(cut.join(QStringLiteral("; "))));
    }

    // The dialogs of the distribution window fit the smallest screen
    // (1366×768 less the taskbar) with their content whole.
    void dialogsFitTheSmallestScreen_data()
    {
        QTest::addColumn<QString>("dialog");
        QTest::addColumn<QString>("command");
        QTest::newRow("examiners") << QStringLiteral("Form8") << QStringLiteral("RzBitBtn1");
        QTest::newRow("add group") << QStringLiteral("Form9") << QStringLiteral("RzBitBtn6");
        QTest::newRow("change lecture hours") << QStringLiteral("Form6") << QStringLiteral("N1");
        QTest::newRow("add groups to the stream") << QStringLiteral("Form5") << QStringLiteral("N2");
    }
    void dialogsFitTheSmallestScreen()
    {
        QFETCH(QString, dialog);
        QFETCH(QString, command);
        test::DemoFolder folder;
        app::QtProgram program(folder.dataFolder(), QString());
        QObject waits;
        QMdiSubWindow* sub = test::openDistributionOnScreen(program, &waits);
        QVERIFY(sub);
        chooseDistributionDiscipline(sub);
        auto* grid = test::child<ui::qt::DataGrid>(sub, "DBGridEh1");
        QVERIFY(grid->model()->rowCount() > 0);

        QSize size;
        QSize needed;
        test::whenModal(&waits, dialog, [&](QWidget* w) {
            size = w->frameGeometry().size();
            needed = w->minimumSizeHint();
            w->close();
        });
        if (command.startsWith(QLatin1Char('N'))) {
            const std::unique_ptr<QMenu> menu(grid->createCellMenu(grid->model()->index(0, 1)));
            QAction* action = menu ? menu->findChild<QAction*>(command) : nullptr;
            QVERIFY(action);
            action->trigger();
        } else {
            QTest::mouseClick(test::child<QAbstractButton>(sub, command.toLatin1().constData()), Qt::LeftButton);
        }
        QVERIFY2(size.isValid(), "the dialog did not appear");
        const QSize screen = workArea(QSize(1366, 768));
        QVERIFY2(size.width() <= screen.width() && size.height() <= screen.height(),
                 qPrintable(QStringLiteral("%1×%2").arg(size.width()).arg(size.height())));
        QVERIFY(size.width() >= needed.width() && size.height() >= needed.height());
    }

    // The band of panels keeps the heights it measured until a panel's
    // size changes: a label that grows moves the panel after it to a new
    // row, and the height follows.
    void wrappedPanelsFollowTheirContents()
    {
        QWidget band;
        auto* layout = new ui::qt::WrapLayout(&band);
        auto* first = new QLabel(QStringLiteral("Кафедра"));
        auto* second = new QLabel(QStringLiteral("Учебный год"));
        layout->addWidget(first, 0);
        layout->addWidget(second, 1);
        const int width = first->sizeHint().width() + second->sizeHint().width() + 40;
        QCOMPARE(layout->rowsForWidth(width), 1);
        const int oneRow = layout->heightForWidth(width);
        QCOMPARE(layout->heightForWidth(width), oneRow); // kept

        first->setText(QStringLiteral("Кафедра внутренних болезней и клинической фармакологии"));
        first->setMinimumWidth(first->sizeHint().width());
        QCOMPARE(layout->rowsForWidth(width), 2);
        const int twoRows = layout->heightForWidth(width);
        QVERIFY2(twoRows > oneRow, qPrintable(QStringLiteral("%1 <= %2").arg(twoRows).arg(oneRow)));
        QCOMPARE(layout->minimumSize().width(), first->minimumWidth());

        second->hide();
        QCOMPARE(layout->heightForWidth(width), first->sizeHint().height());
    }

    void electiveWindowFits_data() { distributionWindowFits_data(); }
    void electiveWindowFits()
    {
        QFETCH(QSize, screen);
        test::DemoFolder folder;
        app::QtProgram program(folder.dataFolder(), QString());
        QObject waits;
        QMdiSubWindow* sub = test::openElectiveOnScreen(program, &waits);
        QVERIFY(sub);
        mainwin::MainWindowView* window = program.window();
        QVERIFY(placeOnScreen(window, screen));

        // Down to a stream with rows, its longest names in the boxes.
        chooseElectiveStream(sub);
        QCoreApplication::processEvents();
        auto* grid = test::child<ui::qt::DataGrid>(sub, "DBGridEh1");
        QCOMPARE(grid->model()->rowCount(), 2);

        const QString shots = qEnvironmentVariable("MIVO_SCREENSHOTS");
        if (!shots.isEmpty())
            window->grab().save(
                QDir(shots).filePath(QStringLiteral("elective-%1x%2.png").arg(screen.width()).arg(screen.height())));

        QWidget* area = window->mdiArea()->viewport();
        QVERIFY(sub->isMaximized());
        const QStringList cut = outside(sub, area);
        QVERIFY2(cut.isEmpty(),
                 qPrintable(QStringLiteral("area %1×%2: ").arg(area->width()).arg(area->height())
                            + cut.join(QStringLiteral("; "))));
        // Rows stay visible under the selectors and panels.
        QVERIFY2(grid->viewport()->height() >= 2 * grid->grid().rowHeight,
                 qPrintable(QString::number(grid->viewport()->height())));
        // The columns fit the width of a 1920 px screen; on a narrower one
        // the hours keep their width and the grid scrolls sideways.
        QTableView* table = grid;
        if (screen.width() >= 1920)
            QVERIFY2(!table->horizontalScrollBar()->isVisible() || table->horizontalScrollBar()->maximum() == 0,
                     qPrintable(QStringLiteral("columns %1 px wide in %2 px")
                                    .arg(table->horizontalHeader()->length())
                                    .arg(table->viewport()->width())));
    }

    // Hours of up to four digits and a decimal read whole in every hour
    // column and footer of the distribution and the elective grids, on each
    // screen, with the columns fitted and none widened by hand; the grids
    // still need no sideways scrolling.
    void hourValuesReadWhole_data()
    {
        QTest::addColumn<QSize>("screen");
        QTest::addColumn<bool>("elective");
        for (const QSize& size : {QSize(1280, 1024), QSize(1366, 768), QSize(1920, 1080)}) {
            const QByteArray name = QByteArray::number(size.width()) + 'x' + QByteArray::number(size.height());
            QTest::newRow(QByteArray("distribution " + name).constData()) << size << false;
            QTest::newRow(QByteArray("elective " + name).constData()) << size << true;
        }
    }
    void hourValuesReadWhole()
    {
        QFETCH(QSize, screen);
        QFETCH(bool, elective);
        test::DemoFolder folder;
        writeHours(folder.databaseFile(), elective ? u"MIVOkrdt"_s : u"MIVO"_s);
        app::QtProgram program(folder.dataFolder(), QString());
        QObject waits;
        QMdiSubWindow* sub
            = elective ? test::openElectiveOnScreen(program, &waits) : test::openDistributionOnScreen(program, &waits);
        QVERIFY(sub);
        mainwin::MainWindowView* window = program.window();
        QVERIFY(placeOnScreen(window, screen));
        if (elective) {
            chooseElectiveStream(sub);
        } else {
            chooseDistributionDiscipline(sub);
        }
        QCoreApplication::processEvents();
        auto* grid = test::child<ui::qt::DataGrid>(sub, "DBGridEh1");
        QCOMPARE(grid->model()->rowCount(), 2);
        QVERIFY(grid->fitsColumns());
        // The rows hold what was written: a four-digit value and its sums.
        const int first = grid->grid().columnOfField(u"n_lk"_s);
        QCOMPARE(grid->model()->index(0, first).data().toString(), u"1234,5"_s);
        QCOMPARE(grid->footer()->cellText(first), u"2469"_s);

        const QString shots = qEnvironmentVariable("MIVO_SCREENSHOTS");
        if (!shots.isEmpty())
            window->grab().save(QDir(shots).filePath(u"hours-%1-%2x%3.png"_s.arg(elective ? u"elective"_s : u"distribution"_s)
                                                         .arg(screen.width())
                                                         .arg(screen.height())));

        QStringList cut = cutHours(grid);
        QVERIFY2(cut.isEmpty(), qPrintable(cut.join(u"; "_s)));
        // Where the hours need more than the width, the grid scrolls
        // sideways: the teacher's name stays in sight, as wide as it was
        // laid out, and the hours stay whole at the far end.
        QScrollBar* sideways = grid->horizontalScrollBar();
        if (sideways->maximum() > 0) {
            QVERIFY(sideways->isVisible());
            if (!elective) {
                const int fio = grid->grid().columnOfField(u"tfio"_s);
                QVERIFY(grid->columnWidth(fio) >= grid->grid().columns[size_t(fio)].width);
                sideways->setValue(sideways->maximum());
                QCoreApplication::processEvents();
                QVERIFY(grid->isPinned(fio));
            }
            cut = cutHours(grid);
            QVERIFY2(cut.isEmpty(), qPrintable(cut.join(u"; "_s)));
        }
        if (screen.width() >= 1920)
            QCOMPARE(sideways->maximum(), 0);
    }

    // The stream window and its two dialogs, opened from the elective
    // window with a stream chosen, fit the smallest screen (1366×768 less
    // the taskbar) with nothing cut off.
    void streamWindowsFitTheSmallestScreen_data()
    {
        QTest::addColumn<QString>("dialog");
        QTest::addColumn<QString>("command");
        QTest::newRow("stream window") << QStringLiteral("Form12") << QString();
        QTest::newRow("add stream") << QStringLiteral("Form13") << QStringLiteral("RzBitBtn1");
        QTest::newRow("edit stream") << QStringLiteral("Form14") << QStringLiteral("RzBitBtn2");
    }
    void streamWindowsFitTheSmallestScreen()
    {
        QFETCH(QString, dialog);
        QFETCH(QString, command);
        test::DemoFolder folder;
        app::QtProgram program(folder.dataFolder(), QString());
        QObject waits;
        QMdiSubWindow* sub = test::openElectiveOnScreen(program, &waits);
        QVERIFY(sub);
        chooseElectiveStream(sub);

        QSize size;
        QSize needed;
        QStringList cut;
        const auto measure = [&](QWidget* w) {
            QCoreApplication::processEvents();
            size = w->frameGeometry().size();
            needed = w->minimumSizeHint();
            cut = outside(w, w);
            const QString shots = qEnvironmentVariable("MIVO_SCREENSHOTS");
            if (!shots.isEmpty())
                w->grab().save(QDir(shots).filePath(dialog + QStringLiteral(".png")));
            w->close();
        };
        if (command.isEmpty()) {
            test::whenModal(&waits, dialog, measure);
        } else {
            test::whenModal(&waits, dialog, measure);
            test::whenModal(&waits, QStringLiteral("Form12"), [command](QWidget* streams) {
                QTest::mouseClick(test::child<QAbstractButton>(streams, command.toLatin1().constData()),
                                  Qt::LeftButton);
                streams->close();
            });
        }
        QTest::mouseClick(test::child<QAbstractButton>(sub, "RzBitBtn6"), Qt::LeftButton);
        QVERIFY2(size.isValid(), "the window did not appear");
        const QSize screen = workArea(QSize(1366, 768));
        QVERIFY2(size.width() <= screen.width() && size.height() <= screen.height(),
                 qPrintable(QStringLiteral("%1×%2").arg(size.width()).arg(size.height())));
        QVERIFY(size.width() >= needed.width() && size.height() >= needed.height());
        QVERIFY2(cut.isEmpty(), qPrintable(cut.join(QStringLiteral("; "))));
    }

    // The department overview with a half-year chosen: every control and
    // the main window's left panel inside the screen, the columns of each
    // tab within its width, rows visible under the selectors.
    void overviewWindowFits_data() { distributionWindowFits_data(); }
    void overviewWindowFits()
    {
        QFETCH(QSize, screen);
        test::DemoFolder folder;
        app::QtProgram program(folder.dataFolder(), QString());
        QObject waits;
        QMdiSubWindow* sub = test::openOverviewOnScreen(program, &waits);
        QVERIFY(sub);
        mainwin::MainWindowView* window = program.window();
        QVERIFY(placeOnScreen(window, screen));
        test::chooseKey(test::child<QComboBox>(sub, "halfYear"), kSpringHalfYear);
        QCoreApplication::processEvents();
        auto* grid = test::child<ui::qt::DataGrid>(sub, "rowsGrid");
        QVERIFY(grid->model()->rowCount() > 0);

        const QString shots = qEnvironmentVariable("MIVO_SCREENSHOTS");
        if (!shots.isEmpty())
            window->grab().save(
                QDir(shots).filePath(QStringLiteral("overview-%1x%2.png").arg(screen.width()).arg(screen.height())));

        QWidget* area = window->mdiArea()->viewport();
        QVERIFY(sub->isMaximized());
        const QStringList cut = outside(sub, area);
        QVERIFY2(cut.isEmpty(),
                 qPrintable(QStringLiteral("area %1×%2: ").arg(area->width()).arg(area->height())
                            + cut.join(QStringLiteral("; "))));
        const QStringList panelCut = outside(window->leftPanel(), window->leftPanel());
        QVERIFY2(panelCut.isEmpty(), qPrintable(panelCut.join(QStringLiteral("; "))));
        QVERIFY2(grid->viewport()->height() >= 5 * grid->grid().rowHeight,
                 qPrintable(QString::number(grid->viewport()->height())));
        QTableView* table = grid;
        QVERIFY2(!table->horizontalScrollBar()->isVisible() || table->horizontalScrollBar()->maximum() == 0,
                 qPrintable(QStringLiteral("columns %1 px wide in %2 px")
                                .arg(table->horizontalHeader()->length())
                                .arg(table->viewport()->width())));

        // The streams' tab, with its plan and form-of-study columns, fits too.
        auto* tabs = test::child<QTabWidget>(sub, "tabs");
        tabs->setCurrentIndex(1);
        QCoreApplication::processEvents();
        QTableView* streams = test::child<ui::qt::DataGrid>(sub, "streamsGrid");
        QVERIFY(streams->isVisible());
        QVERIFY2(!streams->horizontalScrollBar()->isVisible() || streams->horizontalScrollBar()->maximum() == 0,
                 qPrintable(QStringLiteral("columns %1 px wide in %2 px")
                                .arg(streams->horizontalHeader()->length())
                                .arg(streams->viewport()->width())));
        if (!shots.isEmpty())
            window->grab().save(QDir(shots).filePath(
                QStringLiteral("overview-streams-%1x%2.png").arg(screen.width()).arg(screen.height())));
        tabs->setCurrentIndex(0);

        // A save elsewhere shows the strip that says the figures are old,
        // inside the window; its button reads them again and hides it.
        auto* strip = test::child<QWidget>(sub, "staleStrip");
        QVERIFY(strip->isHidden());
        app::DM->ADOCon.execute(QStringLiteral("UPDATE MIVO SET n_lk = n_lk WHERE id_mivo = 0"));
        QCoreApplication::processEvents();
        QVERIFY(strip->isVisible());
        QVERIFY(test::child<QLabel>(sub, "staleNotice")->isVisible());
        auto* again = test::child<QAbstractButton>(sub, "refreshStale");
        QVERIFY(again->isVisible());
        if (!shots.isEmpty())
            window->grab().save(QDir(shots).filePath(
                QStringLiteral("overview-stale-%1x%2.png").arg(screen.width()).arg(screen.height())));
        const QStringList stripCut = outside(sub, area);
        QVERIFY2(stripCut.isEmpty(), qPrintable(stripCut.join(QStringLiteral("; "))));
        QTest::mouseClick(again, Qt::LeftButton);
        QCoreApplication::processEvents();
        QVERIFY(strip->isHidden());
        QVERIFY(grid->model()->rowCount() > 0);
    }
};

QTEST_MAIN(ScreenSizesTest)
#include "test_screen_sizes.moc"
