#include "elective/elective_window_view.h"

#include "elective/elective_window.h"
#include "load/teacher_year_view.h"
#include "ui/qt/data_grid.h"
#include "ui/qt/qt_dialogs.h"
#include "ui/qt/view_helpers.h"
#include "ui/qt/wrap_layout.h"

#include <QComboBox>
#include <QGridLayout>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QLabel>
#include <QPushButton>
#include <QVBoxLayout>

namespace mivo::elective {

using ui::qt::label;
using ui::qt::selector;
using ui::qt::setBoldInk;

ElectiveWindowView::ElectiveWindowView(TForm10& form, ui::qt::QtDialogs& dialogs, QWidget* parent) : QWidget(parent)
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
    selector(form.DBLookupComboboxEh9, form.RzLabel10, dialogs, selBox, sel, 3, 0, 5);
    selector(form.DBLookupComboboxEh6, form.RzLabel6, dialogs, selBox, sel, 4, 0, 5);
    selector(form.DBLookupComboboxEh8, form.RzLabel7, dialogs, selBox, sel, 5, 0, 5);
    // The stream box stands lowest, "Управление потоками" to its right.
    QComboBox* stream = selector(form.DBLookupComboboxEh7, form.RzLabel8, dialogs, selBox, sel, 6, 0, 3);
    stream->setMinimumWidth(200);
    sel->addWidget(ui::qt::commandButton(form.RzBitBtn6, dialogs, selBox), 6, 4, 1, 2, Qt::AlignLeft);
    ui::qt::finishSelectors(frame, halfYear);

    // The two panels, one under the other beside the selectors, and the
    // picture at the top right; they wrap under the selectors together.
    auto* panels = new QWidget(band);
    auto* right = new QHBoxLayout(panels);
    right->setContentsMargins(0, 0, 0, 0);
    auto* panelColumn = new QVBoxLayout;
    panelColumn->addWidget(
        ui::qt::countsPanel(form.RzGroupBox2, {&form.RzLabel9, &form.RzLabel11, &form.RzLabel12, &form.RzLabel13},
                            {&form.RzLabel14, &form.RzLabel16, &form.RzLabel17, &form.RzLabel18}, panels,
                            {QStringLiteral("лекции"), QStringLiteral("практические занятия"),
                             QStringLiteral("самостоятельная работа"), QStringLiteral("всего")}));
    QGroupBox* students = ui::qt::countsPanel(form.RzGroupBox3, {&form.RzLabel21, &form.RzLabel22, &form.RzLabel23},
                                              {&form.RzLabel24, &form.RzLabel25, &form.RzLabel26}, panels,
                                              {QStringLiteral("бюджетников"), QStringLiteral("контрактников"),
                                               QStringLiteral("всего")});
    // A banner: the title stands out above the counts.
    students->setStyleSheet(QStringLiteral("QGroupBox#RzGroupBox3 { font-weight: bold; }"
                                           "QGroupBox#RzGroupBox3 QLabel { font-weight: normal; }"));
    panelColumn->addWidget(students);
    panelColumn->addStretch(1);
    right->addLayout(panelColumn, 1);

    auto* picture = new QLabel(panels);
    picture->setObjectName(QStringLiteral("cxImage1"));
    picture->setPixmap(
        QPixmap(QStringLiteral(":/icons/elective.png")).scaled(48, 48, Qt::KeepAspectRatio, Qt::SmoothTransformation));
    picture->setAlignment(Qt::AlignTop | Qt::AlignRight);
    picture->setFixedSize(48, 48);
    right->addWidget(picture, 0, Qt::AlignTop | Qt::AlignRight);
    top->addWidget(panels, 2);

    // --- the grid -------------------------------------------------------------
    m_grid = new ui::qt::DataGrid(form.DBGridEh1, dialogs, this);
    // The window makes no rows: streams and their rows come from the stream
    // window.
    m_grid->setRowInsertAllowed(false);
    outer->addWidget(m_grid, 1);
    // The teacher of the current row over the year, under the grid.
    outer->addWidget(load::teacherYearLine(form.teacherYear, m_grid, this));

    // --- commands under the grid --------------------------------------------
    auto* below = new QHBoxLayout;
    below->addStretch(1);
    below->addWidget(ui::qt::commandButton(form.RzBitBtn3, dialogs, this));
    below->addWidget(ui::qt::commandButton(form.RzBitBtn5, dialogs, this));
    outer->addLayout(below);

    resize(1200, 720);
}

ElectiveWindowView::~ElectiveWindowView() = default;

QWidget* ElectiveWindowKind::view(TForm10& form, ui::qt::QtDialogs& dialogs, QWidget* parent)
{
    return new ElectiveWindowView(form, dialogs, parent);
}

} // namespace mivo::elective
