#include "load/stream_group_dialogs_view.h"

#include "load/stream_group_dialogs.h"
#include "ui/dialogs.h"
#include "ui/qt/bind.h"
#include "ui/qt/qt_dialogs.h"

#include <QCheckBox>
#include <QCloseEvent>
#include <QGridLayout>
#include <QGroupBox>
#include <QGuiApplication>
#include <QHBoxLayout>
#include <QKeyEvent>
#include <QLabel>
#include <QLineEdit>
#include <QListWidget>
#include <QPushButton>
#include <QScreen>
#include <QValidator>
#include <QVBoxLayout>

namespace mivo::load {

// --- the shared frame ------------------------------------------------------------

LoadDialogView::LoadDialogView(ui::Form& form, ui::Dialogs& dialogs, QWidget* parent)
    : QDialog(parent), m_dialogs(dialogs), m_form(form)
{
    setObjectName(form.name());
    setWindowTitle(form.caption());
    setWindowFlags(Qt::Dialog | Qt::CustomizeWindowHint | Qt::WindowTitleHint | Qt::WindowCloseButtonHint);
    setModal(true);
    setSizeGripEnabled(false);
    QPalette white = palette();
    white.setColor(QPalette::Window, Qt::white);
    setPalette(white);
    setAutoFillBackground(true);
    form.onCaptionChanged = [this] { setWindowTitle(m_form.caption()); };
}

LoadDialogView::~LoadDialogView()
{
    m_form.onCaptionChanged = nullptr;
}

void LoadDialogView::showEvent(QShowEvent* event)
{
    QDialog::showEvent(event);
    if (m_shown)
        return;
    m_shown = true;
    if (m_showStep)
        ui::runStep(m_dialogs, m_showStep);
    if (m_fitToContent)
        adjustSize();
    if (const QScreen* s = screen() ? screen() : QGuiApplication::primaryScreen())
        move(s->availableGeometry().center() - QPoint(width() / 2, height() / 2));
}

void LoadDialogView::closeEvent(QCloseEvent* event)
{
    bool mayClose = true;
    if (m_closeQuery && !ui::runStep(m_dialogs, [&] { mayClose = m_closeQuery(); }))
        mayClose = false;
    if (!mayClose) {
        event->ignore();
        return;
    }
    QDialog::closeEvent(event);
}

void LoadDialogView::keyPressEvent(QKeyEvent* event)
{
    if (event->key() == Qt::Key_Escape) {
        event->accept();
        return;
    }
    QDialog::keyPressEvent(event);
}

QLabel* captionLabel(ui::Label& control, QWidget* parent)
{
    auto* label = new QLabel(parent);
    ui::qt::bind(label, control);
    QFont bold = label->font();
    bold.setBold(true);
    label->setFont(bold);
    label->setAlignment(Qt::AlignRight | Qt::AlignVCenter);
    return label;
}

QLabel* valueLabel(ui::Label& control, QWidget* parent)
{
    auto* label = new QLabel(parent);
    ui::qt::bind(label, control);
    label->setTextInteractionFlags(Qt::TextSelectableByMouse);
    label->setMinimumWidth(260);
    return label;
}

namespace {

QPushButton* button(ui::Button& control, ui::Dialogs& dialogs, QWidget* parent)
{
    auto* b = new QPushButton(parent);
    b->setAutoDefault(false);
    ui::qt::bind(b, control, dialogs);
    b->setMinimumWidth(110);
    return b;
}

// The band under the title: one caption and value per row.
QGroupBox* band(QWidget* parent, const QString& name, std::initializer_list<std::pair<ui::Label*, ui::Label*>> rows)
{
    auto* box = new QGroupBox(parent);
    box->setObjectName(name);
    auto* grid = new QGridLayout(box);
    grid->setHorizontalSpacing(12);
    int r = 0;
    for (const auto& [caption, value] : rows) {
        grid->addWidget(captionLabel(*caption, box), r, 0);
        grid->addWidget(valueLabel(*value, box), r, 1);
        ++r;
    }
    grid->setColumnStretch(1, 1);
    return box;
}

// The new-hours field takes, however the text arrives (typed, pasted with
// Ctrl+V or the context menu, dropped), only what its key filter lets
// through: digits and at most one comma. A paste that would make anything
// else is refused as a whole and the field keeps its text.
class HoursTextValidator : public QValidator {
public:
    using QValidator::QValidator;

    State validate(QString& input, int&) const override
    {
        if (TForm6::isHoursText(input))
            return Acceptable;
        // Nothing but an empty field or a lone comma is short of a number.
        if (input.isEmpty() || input == QStringLiteral(","))
            return Intermediate;
        return Invalid;
    }
};

QListWidget* checkList(ui::CheckList& control, QWidget* parent)
{
    auto* list = new QListWidget(parent);
    ui::qt::bind(list, control);
    list->setMinimumSize(200, 220);
    return list;
}

} // namespace

// --- TForm5 ---------------------------------------------------------------------------

AddGroupsToStreamView::AddGroupsToStreamView(TForm5& form, ui::Dialogs& dialogs, QWidget* parent)
    : LoadDialogView(form, dialogs, parent)
{
    auto* top = band(this, QStringLiteral("RzGroupBox2"),
                     {{&form.RzLabel8, &form.RzLabel2},
                      {&form.RzLabel9, &form.RzLabel3},
                      {&form.RzLabel10, &form.RzLabel5},
                      {&form.RzLabel11, &form.RzLabel6},
                      {&form.RzLabel12, &form.RzLabel7},
                      {&form.RzLabel13, &form.RzLabel1}});

    auto* lower = new QGroupBox(this);
    lower->setObjectName(QStringLiteral("RzGroupBox1"));
    auto* columns = new QHBoxLayout(lower);

    auto* left = new QVBoxLayout;
    auto* all = new QCheckBox(lower);
    ui::qt::bind(all, form.CheckBox1);
    left->addWidget(all);
    left->addWidget(checkList(form.CheckListBox1, lower), 1);
    columns->addLayout(left, 1);

    auto* middle = new QVBoxLayout;
    middle->addStretch(1);
    middle->addWidget(button(form.RzBitBtn1, dialogs, lower));
    middle->addStretch(1);
    columns->addLayout(middle);

    auto* right = new QVBoxLayout;
    auto* heading = new QLabel(lower);
    ui::qt::bind(heading, form.RzLabel4);
    QFont bold = heading->font();
    bold.setBold(true);
    heading->setFont(bold);
    right->addWidget(heading);
    auto* own = new QListWidget(lower);
    ui::qt::bind(own, form.ListBox1);
    own->setMinimumSize(200, 220);
    heading->setBuddy(own);
    // Item views take their accessible name from themselves only, not from
    // a buddy label.
    own->setAccessibleName(form.RzLabel4.caption());
    right->addWidget(own, 1);
    right->addWidget(button(form.RzBitBtn9, dialogs, lower), 0, Qt::AlignRight);
    columns->addLayout(right, 1);

    auto* layout = new QVBoxLayout(this);
    layout->addWidget(top);
    layout->addWidget(lower, 1);

    m_showStep = [&form] { form.FormShow(); };
}

// --- TForm6 ---------------------------------------------------------------------------

ChangeStreamLecturesView::ChangeStreamLecturesView(TForm6& form, ui::Dialogs& dialogs, QWidget* parent)
    : LoadDialogView(form, dialogs, parent)
{
    auto* top = band(this, QStringLiteral("RzGroupBox2"),
                     {{&form.RzLabel8, &form.RzLabel2},
                      {&form.RzLabel9, &form.RzLabel3},
                      {&form.RzLabel10, &form.RzLabel5},
                      {&form.RzLabel11, &form.RzLabel6},
                      {&form.RzLabel12, &form.RzLabel7}});

    auto* lower = new QGroupBox(this);
    lower->setObjectName(QStringLiteral("RzGroupBox1"));
    auto* columns = new QHBoxLayout(lower);

    auto* left = new QVBoxLayout;
    auto* all = new QCheckBox(lower);
    ui::qt::bind(all, form.CheckBox1);
    left->addWidget(all);
    left->addWidget(checkList(form.CheckListBox1, lower), 1);
    columns->addLayout(left, 1);

    auto* right = new QVBoxLayout;
    const auto hoursEdit = [&](ui::Label& caption, ui::TextEdit& control) {
        auto* label = new QLabel(lower);
        ui::qt::bind(label, caption);
        auto* edit = new QLineEdit(lower);
        ui::qt::bind(edit, control, dialogs);
        edit->setAlignment(Qt::AlignCenter);
        label->setBuddy(edit);
        right->addWidget(label);
        right->addWidget(edit);
        return edit;
    };
    hoursEdit(form.RzLabel13, form.RzEdit1);
    right->addSpacing(8);
    auto* newHours = hoursEdit(form.RzLabel1, form.RzEdit2);
    right->addSpacing(8);
    auto* change = new QPushButton(lower);
    ui::qt::bind(change, form.RzBitBtn6, dialogs);
    change->setDefault(true);
    right->addWidget(change);
    right->addStretch(1);
    columns->addLayout(right);

    auto* layout = new QVBoxLayout(this);
    layout->addWidget(top);
    layout->addWidget(lower, 1);

    // Enter in the new-hours field presses the default button before the
    // field's key filter sees it, as a dialog key does.
    m_newHours = newHours;
    m_change = change;
    newHours->setValidator(new HoursTextValidator(newHours));
    newHours->installEventFilter(this);
    newHours->setFocus();

    m_showStep = [&form] { form.FormShow(); };
}

bool ChangeStreamLecturesView::eventFilter(QObject* watched, QEvent* event)
{
    if (watched == m_newHours && event->type() == QEvent::KeyPress) {
        const int key = static_cast<QKeyEvent*>(event)->key();
        if (key == Qt::Key_Return || key == Qt::Key_Enter) {
            m_change->click();
            return true;
        }
    }
    return LoadDialogView::eventFilter(watched, event);
}

void registerStreamGroupViews(ui::qt::QtDialogs& dialogs)
{
    dialogs.registerView<TForm5>([](TForm5& form, ui::qt::QtDialogs& d, QWidget* parent) -> QDialog* {
        return new AddGroupsToStreamView(form, d, parent);
    });
    dialogs.registerView<TForm6>([](TForm6& form, ui::qt::QtDialogs& d, QWidget* parent) -> QDialog* {
        return new ChangeStreamLecturesView(form, d, parent);
    });
}

} // namespace mivo::load
