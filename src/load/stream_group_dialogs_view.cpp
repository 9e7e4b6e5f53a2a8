#include "load/stream_group_dialogs_view.h"

#include "load/stream_group_dialogs.h"
#include "ui/dialogs.h"
#include "ui/qt/bind.h"
#include "ui/qt/qt_dialogs.h"

#include <QCheckBox>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QKeyEvent>
#include <QLabel>
#include <QLineEdit>
#include <QListWidget>
#include <QPushButton>
#include <QValidator>
#include <QVBoxLayout>

namespace mivo::load {

using ui::qt::button;
using ui::qt::checkList;
using ui::qt::selectionBand;

namespace {

// The lower box both stream dialogs share: "all" and the stream's groups
// with check marks on the left; the dialog adds its own columns beside them.
QHBoxLayout* groupColumns(QGroupBox* lower, ui::CheckBox& all, ui::CheckList& groups)
{
    lower->setObjectName(QStringLiteral("RzGroupBox1"));
    auto* columns = new QHBoxLayout(lower);
    auto* left = new QVBoxLayout;
    auto* box = new QCheckBox(lower);
    ui::qt::bind(box, all);
    left->addWidget(box);
    left->addWidget(checkList(groups, lower), 1);
    columns->addLayout(left, 1);
    return columns;
}

// The selection band over the lower box.
void stack(QDialog* dialog, QWidget* top, QWidget* lower)
{
    auto* layout = new QVBoxLayout(dialog);
    layout->addWidget(top);
    layout->addWidget(lower, 1);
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

} // namespace

// --- TForm5 ---------------------------------------------------------------------------

AddGroupsToStreamView::AddGroupsToStreamView(TForm5& form, ui::Dialogs& dialogs, QWidget* parent)
    : ui::qt::FormDialog(form, parent)
{
    auto* top = selectionBand(this, QStringLiteral("RzGroupBox2"),
                              {{&form.RzLabel8, &form.RzLabel2},
                               {&form.RzLabel9, &form.RzLabel3},
                               {&form.RzLabel10, &form.RzLabel5},
                               {&form.RzLabel11, &form.RzLabel6},
                               {&form.RzLabel12, &form.RzLabel7},
                               {&form.RzLabel13, &form.RzLabel1}});

    auto* lower = new QGroupBox(this);
    QHBoxLayout* columns = groupColumns(lower, form.CheckBox1, form.CheckListBox1);

    auto* middle = new QVBoxLayout;
    middle->addStretch(1);
    middle->addWidget(button(form.RzBitBtn1, dialogs, lower, 110));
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
    right->addWidget(button(form.RzBitBtn9, dialogs, lower, 110), 0, Qt::AlignRight);
    columns->addLayout(right, 1);

    stack(this, top, lower);
}

// --- TForm6 ---------------------------------------------------------------------------

ChangeStreamLecturesView::ChangeStreamLecturesView(TForm6& form, ui::Dialogs& dialogs, QWidget* parent)
    : ui::qt::FormDialog(form, parent)
{
    auto* top = selectionBand(this, QStringLiteral("RzGroupBox2"),
                              {{&form.RzLabel8, &form.RzLabel2},
                               {&form.RzLabel9, &form.RzLabel3},
                               {&form.RzLabel10, &form.RzLabel5},
                               {&form.RzLabel11, &form.RzLabel6},
                               {&form.RzLabel12, &form.RzLabel7}});

    auto* lower = new QGroupBox(this);
    QHBoxLayout* columns = groupColumns(lower, form.CheckBox1, form.CheckListBox1);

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

    stack(this, top, lower);

    // Enter in the new-hours field presses the default button before the
    // field's key filter sees it, as a dialog key does.
    m_newHours = newHours;
    m_change = change;
    newHours->setValidator(new HoursTextValidator(newHours));
    newHours->installEventFilter(this);
    newHours->setFocus();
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
    return ui::qt::FormDialog::eventFilter(watched, event);
}

QWidget* AddGroupsToStreamKind::view(TForm5& form, ui::qt::QtDialogs& dialogs, QWidget* parent)
{
    return new AddGroupsToStreamView(form, dialogs, parent);
}

QWidget* ChangeStreamLecturesKind::view(TForm6& form, ui::qt::QtDialogs& dialogs, QWidget* parent)
{
    return new ChangeStreamLecturesView(form, dialogs, parent);
}

} // namespace mivo::load
