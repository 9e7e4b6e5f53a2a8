#include "load/distribution_window_view.h"

#include "load/distribution_window.h"
#include "ui/qt/bind.h"
#include "ui/qt/data_grid.h"
#include "ui/qt/qt_dialogs.h"

#include <QCloseEvent>
#include <QComboBox>
#include <QFrame>
#include <QGridLayout>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QKeyEvent>
#include <QLabel>
#include <QPushButton>
#include <QVBoxLayout>

namespace mivo::load {

namespace {

QLabel* label(ui::Label& control, QWidget* parent, Qt::Alignment align = Qt::AlignLeft | Qt::AlignVCenter)
{
    auto* l = new QLabel(parent);
    ui::qt::bind(l, control);
    l->setAlignment(align);
    return l;
}

QLabel* valueLabel(ui::Label& control, QWidget* parent)
{
    QLabel* l = label(control, parent, Qt::AlignCenter);
    l->setMinimumWidth(44);
    l->setFrameShape(QFrame::StyledPanel);
    l->setStyleSheet(QStringLiteral("QLabel { background: white; font-weight: bold; padding: 2px; }"));
    return l;
}

QComboBox* selector(ui::LookupSelector& control, ui::Label& caption, ui::Dialogs& dialogs, QWidget* parent,
                    QGridLayout* grid, int row, int column, int span)
{
    QLabel* l = label(caption, parent, Qt::AlignRight | Qt::AlignVCenter);
    auto* combo = new QComboBox(parent);
    ui::qt::bind(combo, control, dialogs);
    l->setBuddy(combo);
    grid->addWidget(l, row, column);
    grid->addWidget(combo, row, column + 1, 1, span);
    return combo;
}

QPushButton* button(ui::Button& control, ui::Dialogs& dialogs, QWidget* parent)
{
    auto* b = new QPushButton(parent);
    ui::qt::bind(b, control, dialogs);
    b->setCursor(Qt::PointingHandCursor);
    b->setMinimumHeight(28);
    return b;
}

// A panel of counts: captions on top, values under them.
QGroupBox* countsPanel(ui::Label& title, std::initializer_list<ui::Label*> captions,
                       std::initializer_list<ui::Label*> values, QWidget* parent)
{
    auto* box = new QGroupBox(title.caption(), parent);
    box->setObjectName(title.name());
    auto* g = new QGridLayout(box);
    g->setContentsMargins(6, 4, 6, 6);
    int c = 0;
    for (ui::Label* cap : captions)
    {
        QLabel* l = label(*cap, box, Qt::AlignCenter);
        l->setStyleSheet(QStringLiteral("QLabel { font-size: 8pt; }"));
        g->addWidget(l, 0, c++);
    }
    c = 0;
    for (ui::Label* v : values)
        g->addWidget(valueLabel(*v, box), 1, c++);
    return box;
}

} // namespace

DistributionWindowView::DistributionWindowView(TForm1& form, ui::qt::QtDialogs& dialogs, QWidget* parent)
    : QWidget(parent), m_form(form), m_dialogs(dialogs)
{
    setObjectName(QStringLiteral("Form1"));
    setWindowTitle(form.caption());
    setAutoFillBackground(true);
    setStyleSheet(QStringLiteral("mivo--load--DistributionWindowView { background: white; }"));

    auto* outer = new QVBoxLayout(this);
    outer->setContentsMargins(6, 6, 6, 6);
    outer->setSpacing(6);

    // --- selection and information -----------------------------------------
    auto* top = new QHBoxLayout;
    top->setSpacing(10);
    auto* sel = new QGridLayout;
    sel->setHorizontalSpacing(6);
    sel->setVerticalSpacing(4);
    selector(form.DBLookupComboboxEh1, form.RzLabel1, dialogs, this, sel, 0, 0, 5);
    selector(form.DBLookupComboboxEh2, form.RzLabel2, dialogs, this, sel, 1, 0, 1);
    selector(form.DBLookupComboboxEh3, form.RzLabel3, dialogs, this, sel, 1, 2, 1);
    selector(form.DBLookupComboboxEh4, form.RzLabel4, dialogs, this, sel, 1, 4, 1);
    selector(form.DBLookupComboboxEh5, form.RzLabel5, dialogs, this, sel, 2, 0, 5);
    selector(form.DBLookupComboboxEh6, form.RzLabel6, dialogs, this, sel, 3, 0, 5);
    QComboBox* groups = selector(form.DBLookupComboboxEh7, form.RzLabel8, dialogs, this, sel, 4, 0, 1);
    groups->setMinimumWidth(140);
    for (QComboBox* c : findChildren<QComboBox*>())
        c->setMinimumContentsLength(6);
    sel->setColumnStretch(1, 1);
    sel->setColumnStretch(3, 1);
    sel->setColumnStretch(5, 1);
    top->addLayout(sel, 3);

    auto* plan = new QGroupBox(form.RzGroupBox2.caption(), this);
    plan->setObjectName(form.RzGroupBox2.name());
    auto* pg = new QGridLayout(plan);
    pg->setContentsMargins(6, 4, 6, 6);
    int c = 0;
    for (ui::Label* cap : {&form.RzLabel9, &form.RzLabel11, &form.RzLabel12, &form.RzLabel13})
        pg->addWidget(label(*cap, plan, Qt::AlignCenter), 0, c++);
    c = 0;
    for (ui::Label* v : {&form.RzLabel14, &form.RzLabel16, &form.RzLabel17, &form.RzLabel18})
        pg->addWidget(valueLabel(*v, plan), 1, c++);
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
    legend->addWidget(label(form.RzLabel20, this), 0, 0, 1, 6);
    int lc = 0;
    for (ui::Label* l : {&form.RzLabel33, &form.RzLabel34, &form.RzLabel35, &form.RzLabel36, &form.RzLabel37,
                         &form.RzLabel38}) {
        QLabel* w = label(*l, this);
        if (l == &form.RzLabel34 || l == &form.RzLabel36 || l == &form.RzLabel38)
            w->setStyleSheet(QStringLiteral("QLabel { color: navy; font-weight: bold; }"));
        legend->addWidget(w, 1, lc++);
    }
    legend->setColumnStretch(6, 1);
    auto* planColumn = new QVBoxLayout;
    planColumn->addWidget(plan);
    planColumn->addLayout(legend);
    top->addLayout(planColumn, 2);

    auto* students = new QVBoxLayout;
    students->addWidget(countsPanel(form.RzGroupBox3, {&form.RzLabel21, &form.RzLabel22, &form.RzLabel23},
                                    {&form.RzLabel24, &form.RzLabel25, &form.RzLabel26}, this));
    students->addWidget(countsPanel(form.RzGroupBox4, {&form.RzLabel27, &form.RzLabel28, &form.RzLabel29},
                                    {&form.RzLabel30, &form.RzLabel31, &form.RzLabel32}, this));
    top->addLayout(students, 2);

    auto* picture = new QLabel(this);
    picture->setObjectName(QStringLiteral("cxImage1"));
    picture->setPixmap(QPixmap(QStringLiteral(":/icons/load.png")).scaled(48, 48, Qt::KeepAspectRatio, Qt::SmoothTransformation));
    picture->setAlignment(Qt::AlignTop | Qt::AlignRight);
    top->addWidget(picture, 0, Qt::AlignTop);
    outer->addLayout(top);

    // --- commands above the grid ------------------------------------------
    auto* above = new QHBoxLayout;
    above->addWidget(button(form.RzBitBtn7, dialogs, this));
    above->addWidget(button(form.RzBitBtn6, dialogs, this));
    above->addStretch(1);
    above->addWidget(button(form.RzBitBtn1, dialogs, this));
    outer->addLayout(above);

    // --- the grid -------------------------------------------------------------
    m_grid = new ui::qt::DataGrid(form.DBGridEh1, dialogs, this);
    outer->addWidget(m_grid, 1);

    // --- commands under the grid --------------------------------------------
    auto* below = new QHBoxLayout;
    below->addWidget(button(form.RzBitBtn4, dialogs, this));
    below->addStretch(1);
    below->addWidget(button(form.RzBitBtn3, dialogs, this));
    QPushButton* report = button(form.RzBitBtn5, dialogs, this);
    report->setDefault(true);
    below->addWidget(report);
    outer->addLayout(below);

    resize(1200, 720);
}

DistributionWindowView::~DistributionWindowView() = default;

void DistributionWindowView::showEvent(QShowEvent* event)
{
    QWidget::showEvent(event);
    if (m_shown)
        return;
    m_shown = true;
    ui::runStep(m_dialogs, [this] { m_form.FormShow(); });
}

void DistributionWindowView::closeEvent(QCloseEvent* event)
{
    bool mayClose = false;
    if (!ui::runStep(m_dialogs, [&] { mayClose = m_form.FormCloseQuery(); }))
        mayClose = false;
    if (mayClose)
        event->accept();
    else
        event->ignore();
}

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

} // namespace mivo::load
