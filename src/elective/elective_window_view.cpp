#include "elective/elective_window_view.h"

#include "elective/elective_window.h"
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

namespace {

// The window's command buttons show a hand cursor and keep their height.
QPushButton* command(ui::Button& control, ui::Dialogs& dialogs, QWidget* parent)
{
    QPushButton* b = ui::qt::button(control, dialogs, parent);
    b->setCursor(Qt::PointingHandCursor);
    b->setMinimumHeight(28);
    return b;
}

} // namespace

ElectiveWindowView::ElectiveWindowView(TForm10& form, ui::qt::QtDialogs& dialogs, QWidget* parent) : QWidget(parent)
{
    setObjectName(QStringLiteral("Form10"));
    setWindowTitle(form.caption());
    setAutoFillBackground(true);
    setStyleSheet(QStringLiteral("mivo--elective--ElectiveWindowView { background: white; }"));

    auto* outer = new QVBoxLayout(this);
    outer->setContentsMargins(6, 6, 6, 6);
    outer->setSpacing(6);

    // --- selection and information -----------------------------------------
    // The band wraps like the distribution window's: panels that do not fit
    // beside the selectors go underneath them.
    auto* band = new QWidget(this);
    band->setObjectName(QStringLiteral("selectionBand"));
    auto* top = new ui::qt::WrapLayout(band, 10);
    auto* selBox = new QWidget(band);
    auto* sel = new QGridLayout(selBox);
    sel->setContentsMargins(0, 0, 0, 0);
    sel->setHorizontalSpacing(6);
    sel->setVerticalSpacing(4);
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
    sel->addWidget(command(form.RzBitBtn6, dialogs, selBox), 6, 4, 1, 2, Qt::AlignLeft);
    // The boxes take their width from the band, not from their longest
    // entry; the half-year box always shows "Осеннее полугодие" whole.
    for (QComboBox* c : selBox->findChildren<QComboBox*>()) {
        c->setSizeAdjustPolicy(QComboBox::AdjustToMinimumContentsLengthWithIcon);
        c->setMinimumContentsLength(6);
    }
    halfYear->setMinimumContentsLength(int(QStringLiteral("Осеннее полугодие").size()) + 1);
    sel->setColumnStretch(1, 1);
    sel->setColumnStretch(3, 1);
    sel->setColumnStretch(5, 1);
    top->addWidget(selBox, 3);

    // The two panels, one under the other beside the selectors, and the
    // picture at the top right; they wrap under the selectors together.
    auto* panels = new QWidget(band);
    auto* right = new QHBoxLayout(panels);
    right->setContentsMargins(0, 0, 0, 0);
    auto* panelColumn = new QVBoxLayout;
    panelColumn->addWidget(
        ui::qt::countsPanel(form.RzGroupBox2, {&form.RzLabel9, &form.RzLabel11, &form.RzLabel12, &form.RzLabel13},
                            {&form.RzLabel14, &form.RzLabel16, &form.RzLabel17, &form.RzLabel18}, panels));
    QGroupBox* students = ui::qt::countsPanel(form.RzGroupBox3, {&form.RzLabel21, &form.RzLabel22, &form.RzLabel23},
                                              {&form.RzLabel24, &form.RzLabel25, &form.RzLabel26}, panels);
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
    outer->addWidget(band);

    // --- the grid -------------------------------------------------------------
    m_grid = new ui::qt::DataGrid(form.DBGridEh1, dialogs, this);
    // The window makes no rows: streams and their rows come from the stream
    // window.
    m_grid->setRowInsertAllowed(false);
    outer->addWidget(m_grid, 1);

    // --- commands under the grid --------------------------------------------
    auto* below = new QHBoxLayout;
    below->addStretch(1);
    below->addWidget(command(form.RzBitBtn3, dialogs, this));
    below->addWidget(command(form.RzBitBtn5, dialogs, this));
    outer->addLayout(below);

    resize(1200, 720);
}

ElectiveWindowView::~ElectiveWindowView() = default;

} // namespace mivo::elective
