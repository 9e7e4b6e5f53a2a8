/*
 * Builds the Qt widgets of the overview window over an OverviewWindow form: selectors and action
 * buttons in the top band, a tinted strip that follows the form's stale flag, three tabs of
 * read-only grids, and two buttons under the tabs. Each widget is bound to a member of the form,
 * so the form holds the state and the view mirrors it and passes user actions on. Clicks on column
 * titles call sortBy, and double clicks or Enter on a row call one of the form's open methods,
 * each through ui::runStep with the window's dialogs. The teachers' tab stacks the totals grid and
 * the chosen teacher's rows grid on one page under the teacher selector.
 */
#include "overview/overview_window_view.h"

#include "overview/overview_window.h"
#include "ui/qt/bind.h"
#include "ui/qt/data_grid.h"
#include "ui/qt/grid_header.h"
#include "ui/qt/qt_dialogs.h"
#include "ui/qt/view_helpers.h"
#include "ui/qt/wrap_layout.h"

#include <QCheckBox>
#include <QComboBox>
#include <QFrame>
#include <QPointer>
#include <QGridLayout>
#include <QHBoxLayout>
#include <QKeyEvent>
#include <QLabel>
#include <QPushButton>
#include <QTabWidget>
#include <QVBoxLayout>

namespace mivo::overview {

namespace {

// Enter (Return or the keypad's) on a grid of the overview runs what a
// double click on its row runs.
class EnterOpens : public QObject {
public:
    // The grid is passed as parent, so the filter is destroyed with the grid it watches.
    EnterOpens(QObject* parent, std::function<void()> open) : QObject(parent), m_open(std::move(open)) { }

protected:
    bool eventFilter(QObject* watched, QEvent* event) override
    {
        // Events other than key presses go on to the normal handling, so the grid still sees them.
        if (event->type() != QEvent::KeyPress)
            return QObject::eventFilter(watched, event);
        auto* key = static_cast<QKeyEvent*>(event);
        // The keypad modifier is dropped so keypad Enter counts as a plain key; with Shift, Ctrl
        // or Alt held the key is left to the grid.
        const Qt::KeyboardModifiers mods = key->modifiers() & ~Qt::KeypadModifier;
        // Returning false lets the grid handle every other key itself, such as the arrows.
        if ((key->key() != Qt::Key_Return && key->key() != Qt::Key_Enter) || mods != Qt::NoModifier)
            return false;
        m_open();
        // The Enter key is consumed, so the grid does not also act on it.
        return true;
    }

private:
    std::function<void()> m_open;
};

} // namespace

OverviewWindowView::OverviewWindowView(OverviewWindow& form, ui::qt::QtDialogs& dialogs, QWidget* parent)
    : QWidget(parent), m_form(form), m_dialogs(dialogs)
{
    ui::qt::WorkWindowFrame frame = ui::qt::workWindowFrame(this, form);
    QVBoxLayout* outer = frame.outer;
    ui::qt::WrapLayout* top = frame.band;
    QWidget* selBox = frame.selectors;
    QGridLayout* sel = frame.grid;
    // The actions are placed in the selectors' parent, the band, so they wrap beside the
    // selectors.
    QWidget* band = selBox->parentWidget();
    // The department takes row 0 across 5 columns; year, half-year and semester share row 1 at
    // columns 0, 2 and 4.
    ui::qt::selector(form.department, form.departmentCaption, dialogs, selBox, sel, 0, 0, 5);
    ui::qt::selector(form.year, form.yearCaption, dialogs, selBox, sel, 1, 0, 1);
    QComboBox* halfYear = ui::qt::selector(form.halfYear, form.halfYearCaption, dialogs, selBox, sel, 1, 2, 1);
    ui::qt::selector(form.semester, form.semesterCaption, dialogs, selBox, sel, 1, 4, 1);
    ui::qt::finishSelectors(frame, halfYear);

    auto* actions = new QWidget(band);
    auto* act = new QGridLayout(actions);
    act->setContentsMargins(0, 0, 0, 0);
    act->setVerticalSpacing(4);
    auto* filter = new QCheckBox(form.onlyDifferences.caption(), actions);
    ui::qt::bind(filter, form.onlyDifferences);
    act->addWidget(filter, 0, 0, 1, 2);
    act->addWidget(ui::qt::commandButton(form.allSemesters, dialogs, actions), 1, 0);
    act->addWidget(ui::qt::commandButton(form.refresh, dialogs, actions), 1, 1);
    act->addWidget(ui::qt::commandButton(form.carryForward, dialogs, actions), 2, 0, 1, 2);
    QLabel* summary = ui::qt::label(form.summary, actions);
    summary->setWordWrap(true);
    act->addWidget(summary, 3, 0, 1, 2);
    top->addWidget(actions, 1);

    // --- the strip that says the figures are older than the last save -------
    auto* strip = new QFrame(this);
    strip->setObjectName(QStringLiteral("staleStrip"));
    strip->setFrameShape(QFrame::StyledPanel);
    strip->setAutoFillBackground(true);
    QPalette stripPalette = strip->palette();
    stripPalette.setColor(QPalette::Window, QColor(0xFF, 0xF4, 0xCE));
    strip->setPalette(stripPalette);
    // The strip starts in the form's current state; the callback below only keeps it in step
    // afterwards.
    strip->setVisible(form.stale());
    // Registered before the strip's label and button are bound: the strip
    // is shown first, then they show themselves in it.
    QPointer<QFrame> stripPointer(strip);
    // The QPointer turns null once the strip is destroyed, so a later call does not touch a
    // deleted widget.
    ui::qt::follow(strip, form.staleNotice, [stripPointer, &form] {
        if (stripPointer)
            stripPointer->setVisible(form.stale());
    });
    auto* stripLayout = new QHBoxLayout(strip);
    stripLayout->setContentsMargins(8, 3, 8, 3);
    stripLayout->addWidget(ui::qt::label(form.staleNotice, strip));
    stripLayout->addWidget(ui::qt::commandButton(form.refreshStale, dialogs, strip));
    stripLayout->addStretch(1);
    outer->addWidget(strip);

    // --- the tabs ---------------------------------------------------------------
    m_tabs = new QTabWidget(this);
    m_tabs->setObjectName(QStringLiteral("tabs"));
    m_rows = addGrid(form.rowsGrid, QStringLiteral("Дисциплины и группы"));
    m_streams = addGrid(form.streamsGrid, QStringLiteral("Дисциплины по выбору"));
    addTeachersTab(dialogs);
    outer->addWidget(m_tabs, 1);

    // A row opens with a double click or with Enter.
    const auto openOn = [this](ui::qt::DataGrid* grid, void (OverviewWindow::*open)()) {
        connect(grid, &QAbstractItemView::doubleClicked, this, [this, open](const QModelIndex& index) {
            if (index.isValid())
                ui::runStep(m_dialogs, [this, open] { (m_form.*open)(); });
        });
        grid->installEventFilter(new EnterOpens(grid, [this, grid, open] {
            if (grid->currentIndex().isValid())
                ui::runStep(m_dialogs, [this, open] { (m_form.*open)(); });
        }));
    };
    // The streams grid gets no opener, so a double click or Enter there does nothing.
    openOn(m_rows, &OverviewWindow::openCurrentRow);
    openOn(m_teachers, &OverviewWindow::openTeacherReport);
    openOn(m_teacherRows, &OverviewWindow::openTeacherRow);

    // --- commands under the tabs ----------------------------------------------
    auto* below = new QHBoxLayout;
    below->addStretch(1);
    below->addWidget(ui::qt::commandButton(form.openDistribution, dialogs, this));
    below->addWidget(ui::qt::commandButton(form.teacherReport, dialogs, this));
    outer->addLayout(below);

    resize(1200, 720);
}

OverviewWindowView::~OverviewWindowView() = default;

ui::qt::DataGrid* OverviewWindowView::addGrid(ui::Grid& grid, const QString& title)
{
    auto* view = new ui::qt::DataGrid(grid, m_dialogs, m_tabs);
    // No row can be inserted or edited: the overview only reads.
    view->setRowInsertAllowed(false);
    view->setEditTriggers(QAbstractItemView::NoEditTriggers);
    // A click on a column's title sorts by that column.
    view->titleHeader()->setSectionsClickable(true);
    // The grid is a member of the form, held by reference in the callback.
    connect(view->titleHeader(), &QHeaderView::sectionClicked, this, [this, &grid](int logical) {
        ui::runStep(m_dialogs, [this, &grid, logical] { m_form.sortBy(grid, logical); });
    });
    // With an empty title the caller places the view itself, as the teachers' tab does.
    if (!title.isEmpty())
        m_tabs->addTab(view, title);
    return view;
}

void OverviewWindowView::addTeachersTab(ui::qt::QtDialogs& dialogs)
{
    auto* page = new QWidget(m_tabs);
    page->setObjectName(QStringLiteral("teachersPage"));
    auto* column = new QVBoxLayout(page);
    column->setContentsMargins(0, 4, 0, 0);
    auto* strip = new QWidget(page);
    auto* grid = new QGridLayout(strip);
    grid->setContentsMargins(4, 0, 4, 0);
    QComboBox* teacher = ui::qt::selector(m_form.teacherFilter, m_form.teacherCaption, dialogs, strip, grid, 0, 0, 1);
    teacher->setMinimumWidth(260);
    teacher->setSizeAdjustPolicy(QComboBox::AdjustToContents);
    grid->addWidget(ui::qt::commandButton(m_form.allTeachers, dialogs, strip), 0, 2);
    // Column 3 takes the spare width, so the selector and button stay at the left.
    grid->setColumnStretch(3, 1);
    column->addWidget(strip);

    m_teachers = addGrid(m_form.teachersGrid, QString());
    // The grid comes from addGrid to get its sortable header, then moves from the tab widget onto
    // the page.
    m_teachers->setParent(page);
    column->addWidget(m_teachers, 1);
    // The single teacher's rows grid is made directly, without the click-to-sort connection that
    // addGrid adds.
    m_teacherRows = new ui::qt::DataGrid(m_form.teacherRowsGrid, m_dialogs, page);
    m_teacherRows->setRowInsertAllowed(false);
    m_teacherRows->setEditTriggers(QAbstractItemView::NoEditTriggers);
    column->addWidget(m_teacherRows, 1);
    m_tabs->addTab(page, QStringLiteral("Преподаватели за учебный год"));
}

QWidget* OverviewWindowKind::view(OverviewWindow& form, ui::qt::QtDialogs& dialogs, QWidget* parent)
{
    return new OverviewWindowView(form, dialogs, parent);
}

} // namespace mivo::overview
