#include "load/distribution_window_view.h"

#include "load/distribution_window.h"
#include "load/teacher_year_view.h"
#include "ui/qt/bind.h"
#include "ui/qt/data_grid.h"
#include "ui/qt/qt_dialogs.h"
#include "ui/qt/view_helpers.h"
#include "ui/qt/wrap_layout.h"

#include <QComboBox>
#include <QGridLayout>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QKeyEvent>
#include <QLabel>
#include <QPushButton>
#include <QVBoxLayout>

namespace mivo::load {

using ui::qt::label;
using ui::qt::selector;
using ui::qt::setBoldInk;

DistributionWindowView::DistributionWindowView(TForm1& form, ui::qt::QtDialogs& dialogs, QWidget* parent)
    : QWidget(parent), m_form(form), m_dialogs(dialogs)
{
    ui::qt::WorkWindowFrame frame = ui::qt::workWindowFrame(this, form);
    QVBoxLayout* outer = frame.outer;
    ui::qt::WrapLayout* top = frame.band;
    QWidget* selBox = frame.selectors;
    QGridLayout* sel = frame.grid;
    QWidget* band = selBox->parentWidget();
    // Why the lists are empty, above them, for a user with no department.
    QLabel* notice = label(form.noDepartmentNotice, this);
    notice->setWordWrap(true);
    setBoldInk(notice, QColor(0xA0, 0x00, 0x00));
    outer->insertWidget(0, notice);
    selector(form.DBLookupComboboxEh1, form.RzLabel1, dialogs, selBox, sel, 0, 0, 5);
    selector(form.DBLookupComboboxEh2, form.RzLabel2, dialogs, selBox, sel, 1, 0, 1);
    QComboBox* halfYear = selector(form.DBLookupComboboxEh3, form.RzLabel3, dialogs, selBox, sel, 1, 2, 1);
    selector(form.DBLookupComboboxEh4, form.RzLabel4, dialogs, selBox, sel, 1, 4, 1);
    selector(form.DBLookupComboboxEh5, form.RzLabel5, dialogs, selBox, sel, 2, 0, 5);
    selector(form.DBLookupComboboxEh6, form.RzLabel6, dialogs, selBox, sel, 3, 0, 5);
    QComboBox* groups = selector(form.DBLookupComboboxEh7, form.RzLabel8, dialogs, selBox, sel, 4, 0, 1);
    groups->setMinimumWidth(140);
    ui::qt::finishSelectors(frame, halfYear);

    auto* planBox = new QWidget(band);
    auto* plan = new QGroupBox(form.RzGroupBox2.caption(), planBox);
    plan->setObjectName(form.RzGroupBox2.name());
    auto* pg = new QGridLayout(plan);
    pg->setContentsMargins(6, 4, 6, 6);
    int c = 0;
    for (ui::Label* cap : {&form.RzLabel9, &form.RzLabel11, &form.RzLabel12, &form.RzLabel13})
        pg->addWidget(label(*cap, plan, Qt::AlignCenter), 0, c++);
    c = 0;
    for (const auto& [v, meaning] : {std::pair {&form.RzLabel14, QStringLiteral("лекции")},
                                     std::pair {&form.RzLabel16, QStringLiteral("практические занятия")},
                                     std::pair {&form.RzLabel17, QStringLiteral("самостоятельная работа")},
                                     std::pair {&form.RzLabel18, QStringLiteral("всего")}})
        pg->addWidget(ui::qt::countLabel(*v, plan, ui::qt::figureName(form.RzGroupBox2, meaning)), 1, c++);
    QLabel* control = label(form.RzLabel7, plan);
    control->setWordWrap(true);
    pg->addWidget(control, 2, 0, 1, 4);
    QLabel* module = label(form.RzLabel19, plan);
    module->setWordWrap(true);
    pg->addWidget(module, 3, 0, 1, 4);

    // The legend: its caption, then the three coefficients on one line.
    auto* legend = new QGridLayout;
    legend->setHorizontalSpacing(4);
    legend->setVerticalSpacing(0);
    legend->addWidget(label(form.RzLabel20, planBox), 0, 0, 1, 6);
    int lc = 0;
    for (ui::Label* l :
         {&form.RzLabel33, &form.RzLabel34, &form.RzLabel35, &form.RzLabel36, &form.RzLabel37, &form.RzLabel38}) {
        QLabel* w = label(*l, planBox);
        if (l == &form.RzLabel34 || l == &form.RzLabel36 || l == &form.RzLabel38)
            setBoldInk(w, QColor(0x00, 0x00, 0x80)); // navy
        legend->addWidget(w, 1, lc++);
    }
    legend->setColumnStretch(6, 1);
    auto* planColumn = new QVBoxLayout(planBox);
    planColumn->setContentsMargins(0, 0, 0, 0);
    planColumn->addWidget(plan);
    planColumn->addLayout(legend);
    top->addWidget(planBox, 2);

    // The two students' panels: one under the other beside the plan, side
    // by side when the band has wrapped them underneath.
    auto* studentsBox = new QWidget(band);
    auto* students = new ui::qt::WrapLayout(studentsBox, 6);
    students->addWidget(ui::qt::countsPanel(form.RzGroupBox3, {&form.RzLabel21, &form.RzLabel22, &form.RzLabel23},
                                            {&form.RzLabel24, &form.RzLabel25, &form.RzLabel26}, studentsBox,
                                            {QStringLiteral("бюджетников"), QStringLiteral("контрактников"),
                                             QStringLiteral("всего")}),
                        1);
    students->addWidget(ui::qt::countsPanel(form.RzGroupBox4, {&form.RzLabel27, &form.RzLabel28, &form.RzLabel29},
                                            {&form.RzLabel30, &form.RzLabel31, &form.RzLabel32}, studentsBox,
                                            {QStringLiteral("бюджетников"), QStringLiteral("контрактников"),
                                             QStringLiteral("всего")}),
                        1);
    top->addWidget(studentsBox, 2);

    auto* picture = new QLabel(band);
    picture->setObjectName(QStringLiteral("cxImage1"));
    picture->setPixmap(
        QPixmap(QStringLiteral(":/icons/load.png")).scaled(48, 48, Qt::KeepAspectRatio, Qt::SmoothTransformation));
    picture->setAlignment(Qt::AlignTop | Qt::AlignRight);
    picture->setFixedSize(48, 48);
    top->addWidget(picture, 0);

    // --- commands above the grid ------------------------------------------
    auto* above = new QHBoxLayout;
    above->addWidget(ui::qt::commandButton(form.RzBitBtn7, dialogs, this));
    above->addWidget(ui::qt::commandButton(form.RzBitBtn6, dialogs, this));
    above->addWidget(ui::qt::commandButton(form.carryForward, dialogs, this));
    above->addStretch(1);
    above->addWidget(ui::qt::commandButton(form.RzBitBtn1, dialogs, this));
    outer->addLayout(above);

    // --- the grid -------------------------------------------------------------
    m_grid = new ui::qt::DataGrid(form.DBGridEh1, dialogs, this);
    outer->addWidget(m_grid, 1);
    // The teacher of the current row over the year, under the grid.
    outer->addWidget(load::teacherYearLine(form.teacherYear, m_grid, this));

    // --- commands under the grid --------------------------------------------
    auto* below = new QHBoxLayout;
    below->addWidget(ui::qt::commandButton(form.RzBitBtn4, dialogs, this));
    below->addStretch(1);
    below->addWidget(ui::qt::commandButton(form.RzBitBtn3, dialogs, this));
    QPushButton* report = ui::qt::commandButton(form.RzBitBtn5, dialogs, this);
    report->setDefault(true);
    below->addWidget(report);
    outer->addLayout(below);

    resize(1200, 720);
}

DistributionWindowView::~DistributionWindowView() = default;

void DistributionWindowView::keyPressEvent(QKeyEvent* event)
{
    // Enter presses the window's default button (the teacher's report)
    // unless the focused control uses the key itself.
    if (event->key() == Qt::Key_Return || event->key() == Qt::Key_Enter) {
        ui::runStep(m_dialogs, [this] { m_form.RzBitBtn5.click(); });
        return;
    }
    QWidget::keyPressEvent(event);
}

QWidget* DistributionWindowKind::view(TForm1& form, ui::qt::QtDialogs& dialogs, QWidget* parent)
{
    return new DistributionWindowView(form, dialogs, parent);
}

} // namespace mivo::load
