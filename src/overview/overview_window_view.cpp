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
#include <QGridLayout>
#include <QHBoxLayout>
#include <QLabel>
#include <QPushButton>
#include <QTabWidget>
#include <QVBoxLayout>

namespace mivo::overview {

namespace {

QPushButton* command(ui::Button& control, ui::Dialogs& dialogs, QWidget* parent)
{
    QPushButton* b = ui::qt::button(control, dialogs, parent);
    b->setCursor(Qt::PointingHandCursor);
    b->setMinimumHeight(28);
    return b;
}

} // namespace

OverviewWindowView::OverviewWindowView(OverviewWindow& form, ui::qt::QtDialogs& dialogs, QWidget* parent)
    : QWidget(parent), m_form(form), m_dialogs(dialogs)
{
    setObjectName(form.name());
    setWindowTitle(form.caption());
    setAutoFillBackground(true);
    setStyleSheet(QStringLiteral("mivo--overview--OverviewWindowView { background: white; }"));

    auto* outer = new QVBoxLayout(this);
    outer->setContentsMargins(6, 6, 6, 6);
    outer->setSpacing(6);

    // --- the choice, the filter and the commands: a band that wraps ----------
    auto* band = new QWidget(this);
    band->setObjectName(QStringLiteral("selectionBand"));
    auto* top = new ui::qt::WrapLayout(band, 10);
    auto* selBox = new QWidget(band);
    auto* sel = new QGridLayout(selBox);
    sel->setContentsMargins(0, 0, 0, 0);
    sel->setHorizontalSpacing(6);
    sel->setVerticalSpacing(4);
    ui::qt::selector(form.department, form.departmentCaption, dialogs, selBox, sel, 0, 0, 5);
    ui::qt::selector(form.year, form.yearCaption, dialogs, selBox, sel, 1, 0, 1);
    QComboBox* halfYear = ui::qt::selector(form.halfYear, form.halfYearCaption, dialogs, selBox, sel, 1, 2, 1);
    ui::qt::selector(form.semester, form.semesterCaption, dialogs, selBox, sel, 1, 4, 1);
    for (QComboBox* c : selBox->findChildren<QComboBox*>()) {
        c->setSizeAdjustPolicy(QComboBox::AdjustToMinimumContentsLengthWithIcon);
        c->setMinimumContentsLength(6);
    }
    halfYear->setMinimumContentsLength(int(QStringLiteral("Осеннее полугодие").size()) + 1);
    sel->setColumnStretch(1, 1);
    sel->setColumnStretch(3, 1);
    sel->setColumnStretch(5, 1);
    top->addWidget(selBox, 3);

    auto* actions = new QWidget(band);
    auto* act = new QGridLayout(actions);
    act->setContentsMargins(0, 0, 0, 0);
    act->setVerticalSpacing(4);
    auto* filter = new QCheckBox(form.onlyDifferences.caption(), actions);
    ui::qt::bind(filter, form.onlyDifferences);
    act->addWidget(filter, 0, 0, 1, 2);
    act->addWidget(command(form.allSemesters, dialogs, actions), 1, 0);
    act->addWidget(command(form.refresh, dialogs, actions), 1, 1);
    QLabel* summary = ui::qt::label(form.summary, actions);
    summary->setWordWrap(true);
    act->addWidget(summary, 2, 0, 1, 2);
    top->addWidget(actions, 1);
    outer->addWidget(band);

    // --- the tabs ---------------------------------------------------------------
    m_tabs = new QTabWidget(this);
    m_tabs->setObjectName(QStringLiteral("tabs"));
    m_rows = addGrid(form.rowsGrid, QStringLiteral("Дисциплины и группы"));
    m_streams = addGrid(form.streamsGrid, QStringLiteral("Дисциплины по выбору"));
    m_teachers = addGrid(form.teachersGrid, QStringLiteral("Преподаватели за учебный год"));
    outer->addWidget(m_tabs, 1);

    connect(m_rows, &QAbstractItemView::doubleClicked, this, [this](const QModelIndex& index) {
        if (index.isValid())
            ui::runStep(m_dialogs, [this] { m_form.openCurrentRow(); });
    });
    connect(m_teachers, &QAbstractItemView::doubleClicked, this, [this](const QModelIndex& index) {
        if (index.isValid())
            ui::runStep(m_dialogs, [this] { m_form.openTeacherReport(); });
    });

    // --- commands under the tabs ----------------------------------------------
    auto* below = new QHBoxLayout;
    below->addStretch(1);
    below->addWidget(command(form.openDistribution, dialogs, this));
    below->addWidget(command(form.teacherReport, dialogs, this));
    outer->addLayout(below);

    resize(1200, 720);
}

OverviewWindowView::~OverviewWindowView() = default;

ui::qt::DataGrid* OverviewWindowView::addGrid(ui::Grid& grid, const QString& title)
{
    auto* view = new ui::qt::DataGrid(grid, m_dialogs, m_tabs);
    view->setRowInsertAllowed(false);
    view->setEditTriggers(QAbstractItemView::NoEditTriggers);
    // A click on a column's title sorts by that column.
    view->titleHeader()->setSectionsClickable(true);
    connect(view->titleHeader(), &QHeaderView::sectionClicked, this, [this, &grid](int logical) {
        ui::runStep(m_dialogs, [this, &grid, logical] { m_form.sortBy(grid, logical); });
    });
    m_tabs->addTab(view, title);
    return view;
}

} // namespace mivo::overview
