#include "ui/qt/bind.h"

#include "ui/dialogs.h"
#include "ui/text_check.h"
#include "ui/qt/view_helpers.h"

#include <QAbstractButton>
#include <QAbstractItemView>
#include <QAccessible>
#include <QAccessibleWidget>
#include <QCheckBox>
#include <QComboBox>
#include <QTimer>
#include <QKeyEvent>
#include <QLabel>
#include <QLineEdit>
#include <QListWidget>
#include <QPointer>
#include <QPushButton>
#include <QToolTip>
#include <QValidator>
#include <QHBoxLayout>
#include <QPixmap>

namespace mivo::ui::qt {

namespace {

// Passes typed characters through the control's key filter (onKeyPress);
// Enter and Return reach it too, as character 13.
class KeyFilter : public QObject {
public:
    KeyFilter(QLineEdit* edit, TextEdit& control, Dialogs& dialogs)
        : QObject(edit), m_control(control), m_dialogs(dialogs)
    { }

protected:
    bool eventFilter(QObject* watched, QEvent* event) override
    {
        if (event->type() != QEvent::KeyPress || !m_control.onKeyPress)
            return false;
        auto* ke = static_cast<QKeyEvent*>(event);
        QChar key;
        if (ke->key() == Qt::Key_Return || ke->key() == Qt::Key_Enter)
            key = QChar(13);
        else if (ke->key() == Qt::Key_Backspace)
            key = QChar(8);
        else if (ke->key() == Qt::Key_Delete)
            key = QChar(127);
        else if (!ke->text().isEmpty() && !(ke->modifiers() & (Qt::ControlModifier | Qt::AltModifier)))
            key = ke->text().at(0);
        if (key.isNull())
            return false;
        QChar filtered = key;
        runStep(m_dialogs, [&] { m_control.onKeyPress(&filtered); });
        if (filtered.isNull())
            return true; // dropped
        Q_UNUSED(watched);
        return false;
    }

private:
    TextEdit& m_control;
    Dialogs& m_dialogs;
};

// Refuses text that holds a character the database cannot take (see
// ui/text_check.h), so a paste or an input method cannot bring one into the
// control; the field keeps its text and the refused code is noted for the
// message.
class StorableTextValidator : public QValidator {
public:
    using QValidator::QValidator;

    State validate(QString& input, int& position) const override
    {
        Q_UNUSED(position);
        const qsizetype at = unstorableCharacterAt(input);
        if (at < 0)
            return Acceptable;
        m_refused = input.at(at).unicode();
        return Invalid;
    }

    // Code of the last character refused; -1 before any.
    int refused() const { return m_refused; }

private:
    mutable int m_refused = -1;
};

} // namespace

void keepWhile(QObject* owner, Subscription subscription)
{
    auto held = std::make_shared<Subscription>(std::move(subscription));
    QObject::connect(owner, &QObject::destroyed, owner, [held] { held->reset(); });
}

void follow(QObject* owner, Control& control, std::function<void()> fn)
{
    keepWhile(owner, control.onChanged(std::move(fn)));
}

void bindCommon(QWidget* widget, Control& control)
{
    widget->setObjectName(control.name());
    widget->setEnabled(control.enabled());
    widget->setToolTip(control.hint());
    if (!control.visible())
        widget->setVisible(false);
    QPointer<QWidget> w(widget);
    follow(widget, control, [w, &control] {
        if (!w)
            return;
        w->setEnabled(control.enabled());
        w->setToolTip(control.hint());
        // Only hide here: showing is the layout's business (a child of a
        // hidden window must not be shown on its own).
        if (!control.visible())
            w->setVisible(false);
        else if (w->isHidden() && w->parentWidget() && w->parentWidget()->isVisible())
            w->setVisible(true);
    });
}

void bind(QLabel* widget, Label& control)
{
    bindCommon(widget, control);
    widget->setText(control.caption());
    QPointer<QLabel> w(widget);
    follow(widget, control, [w, &control] {
        // The widget may underline a letter of the caption (Alt+letter):
        // a new caption keeps it where it still has the letter.
        if (w && plainCaption(w->text()) != control.caption())
            w->setText(withMnemonic(control.caption(), w->property("mivoMnemonic").toChar()));
    });
}

void onRefusedCharacter(QLineEdit* widget, std::function<void(const QString& message)> fn)
{
    const auto* validator = dynamic_cast<const StorableTextValidator*>(widget->validator());
    if (!validator)
        return;
    QObject::connect(widget, &QLineEdit::inputRejected, widget, [validator, fn = std::move(fn)] {
        if (validator->refused() >= 0)
            fn(refusedCharacterMessage(char16_t(validator->refused())));
    });
}

void bind(QAbstractButton* widget, Button& control, Dialogs& dialogs)
{
    bindCommon(widget, control);
    widget->setText(control.caption());
    QPointer<QAbstractButton> w(widget);
    follow(widget, control, [w, &control] {
        // The widget may underline a letter of the caption (Alt+letter):
        // a new caption keeps it where it still has the letter.
        if (w && plainCaption(w->text()) != control.caption())
            w->setText(withMnemonic(control.caption(), w->property("mivoMnemonic").toChar()));
    });
    QObject::connect(widget, &QAbstractButton::clicked, widget,
                     [&control, &dialogs] { runStep(dialogs, [&] { control.click(); }); });
}

void bind(QLineEdit* widget, TextEdit& control, Dialogs& dialogs)
{
    bindCommon(widget, control);
    widget->setText(control.text());
    widget->setReadOnly(control.readOnly());
    if (!control.passwordChar().isNull()) {
        widget->setEchoMode(QLineEdit::Password);
        widget->setStyleSheet(
            QStringLiteral("QLineEdit { lineedit-password-character: %1; }").arg(control.passwordChar().unicode()));
    }
    QPointer<QLineEdit> w(widget);
    follow(widget, control, [w, &control] {
        if (!w)
            return;
        if (w->text() != control.text())
            w->setText(control.text());
        w->setReadOnly(control.readOnly());
        w->setEchoMode(control.passwordChar().isNull() ? QLineEdit::Normal : QLineEdit::Password);
    });
    auto* validator = new StorableTextValidator(widget);
    widget->setValidator(validator);
    QObject::connect(widget, &QLineEdit::inputRejected, widget, [w, validator] {
        if (w && validator->refused() >= 0)
            QToolTip::showText(w->mapToGlobal(QPoint(0, w->height())),
                               refusedCharacterMessage(char16_t(validator->refused())), w);
    });
    QObject::connect(widget, &QLineEdit::textChanged, widget, [&control](const QString& t) { control.setText(t); });
    QObject::connect(widget, &QLineEdit::editingFinished, widget, [&control, &dialogs] {
        if (control.onExit)
            runStep(dialogs, [&] { control.onExit(); });
    });
    widget->installEventFilter(new KeyFilter(widget, control, dialogs));
    control.onFocus = [w] {
        if (w)
            w->setFocus(Qt::OtherFocusReason);
    };
}

QAbstractButton* makeWrappingButton(Button& control, Dialogs& dialogs, QWidget* parent, const QString& picture)
{
    auto* button = new QPushButton(parent);
    bindCommon(button, control);
    auto* label = new QLabel(control.caption(), button);
    label->setObjectName(control.name() + QStringLiteral("_caption"));
    label->setWordWrap(true);
    label->setAlignment(Qt::AlignCenter);
    label->setAttribute(Qt::WA_TransparentForMouseEvents);
    label->setAttribute(Qt::WA_TranslucentBackground);
    auto* lay = new QHBoxLayout(button);
    lay->setContentsMargins(6, 4, 6, 4);
    lay->setSpacing(6);
    if (!picture.isEmpty()) {
        auto* icon = new QLabel(button);
        icon->setObjectName(control.name() + QStringLiteral("_picture"));
        icon->setPixmap(QPixmap(picture).scaled(32, 32, Qt::KeepAspectRatio, Qt::SmoothTransformation));
        icon->setAttribute(Qt::WA_TransparentForMouseEvents);
        icon->setAttribute(Qt::WA_TranslucentBackground);
        lay->addWidget(icon);
    }
    lay->addWidget(label, 1);
    button->setAccessibleName(control.caption());
    QPointer<QLabel> l(label);
    QPointer<QPushButton> b(button);
    follow(button, control, [l, b, &control] {
        if (l && l->text() != control.caption()) {
            l->setText(control.caption());
            b->setAccessibleName(control.caption());
        }
        if (l)
            l->setEnabled(control.enabled());
    });
    label->setEnabled(control.enabled());
    QObject::connect(button, &QAbstractButton::clicked, button,
                     [&control, &dialogs] { runStep(dialogs, [&] { control.click(); }); });
    return button;
}

void bind(QLineEdit* widget, NumericEdit& control)
{
    bindCommon(widget, control);
    widget->setAlignment(Qt::AlignCenter);
    widget->setReadOnly(true);
    QPointer<QLineEdit> w(widget);
    const auto show = [w, &control] {
        if (w && w->text() != control.displayText())
            w->setText(control.displayText());
    };
    show();
    follow(widget, control, show);
}

void bind(QCheckBox* widget, CheckBox& control)
{
    bindCommon(widget, control);
    widget->setText(control.caption());
    widget->setChecked(control.checked());
    QPointer<QCheckBox> w(widget);
    follow(widget, control, [w, &control] {
        if (w && w->isChecked() != control.checked())
            w->setChecked(control.checked());
    });
    QObject::connect(widget, &QCheckBox::toggled, widget, [&control](bool on) { control.setChecked(on); });
}

} // namespace mivo::ui::qt

namespace mivo::ui::qt {

namespace {

// Opens the combo's list with an entry highlighted: the one shown (the
// selector's value) or, when nothing is shown, the first. Enter then picks
// what is highlighted and Down moves on to the next entry; without it an
// empty selector's list opened with nothing highlighted and Down went to the
// first entry unseen.
void openOnCurrent(QComboBox* combo)
{
    combo->showPopup();
    QAbstractItemView* view = combo->view();
    if (!view || !view->selectionModel() || combo->count() == 0)
        return;
    const int row = combo->currentIndex() >= 0 ? combo->currentIndex() : 0;
    const QModelIndex index = combo->model()->index(row, combo->modelColumn(), combo->rootModelIndex());
    view->selectionModel()->setCurrentIndex(index, QItemSelectionModel::ClearAndSelect);
    view->scrollTo(index);
}

// What a screen reader learns of a drop-down. Qt's own interface on Linux
// names a combo box by its current entry, so "Полугодие" would be read as
// "Весеннее полугодие" and a user could not tell the lists apart. This one
// names it by its accessible name or, failing that, by its caption label
// (the buddy); the entry is its value. The open list is its child, and it
// opens and closes it as the user's "press" does.
class ComboBoxAccessible : public QAccessibleWidget {
public:
    explicit ComboBoxAccessible(QComboBox* combo) : QAccessibleWidget(combo, QAccessible::ComboBox) { }

    QComboBox* combo() const { return static_cast<QComboBox*>(object()); }

    QString text(QAccessible::Text t) const override
    {
        const QString value = combo()->isEditable() && combo()->lineEdit() ? combo()->lineEdit()->text()
                                                                           : combo()->currentText();
        if (t == QAccessible::Value)
            return value;
        const QString own = QAccessibleWidget::text(t);
        // A box no caption names is still called something: its entry.
        if (t == QAccessible::Name && own.isEmpty())
            return value;
        return own;
    }

    QAccessible::State state() const override
    {
        QAccessible::State s = QAccessibleWidget::state();
        s.expandable = true;
        s.expanded = combo()->view() && combo()->view()->isVisible();
        s.editable = combo()->isEditable();
        return s;
    }

    int childCount() const override { return combo()->isEditable() ? 2 : 1; }
    QAccessibleInterface* child(int index) const override
    {
        if (index == 0 && combo()->view())
            return QAccessible::queryAccessibleInterface(combo()->view());
        if (index == 1 && combo()->isEditable())
            return QAccessible::queryAccessibleInterface(combo()->lineEdit());
        return nullptr;
    }
    int indexOfChild(const QAccessibleInterface* child) const override
    {
        if (!child)
            return -1;
        if (child->object() == combo()->view())
            return 0;
        if (combo()->isEditable() && child->object() == combo()->lineEdit())
            return 1;
        return -1;
    }

    QStringList actionNames() const override
    {
        return {QAccessibleActionInterface::showMenuAction(), QAccessibleActionInterface::pressAction()};
    }
    void doAction(const QString& actionName) override
    {
        if (actionName != QAccessibleActionInterface::showMenuAction()
            && actionName != QAccessibleActionInterface::pressAction())
            return;
        if (combo()->view() && combo()->view()->isVisible())
            combo()->hidePopup();
        else
            combo()->showPopup();
    }
    QStringList keyBindingsForAction(const QString&) const override { return {}; }
};

QAccessibleInterface* comboBoxAccessible(const QString& className, QObject* object)
{
    if (className == QLatin1String("QComboBox"))
        if (auto* combo = qobject_cast<QComboBox*>(object))
            return new ComboBoxAccessible(combo);
    return nullptr;
}

} // namespace

void nameComboBoxesByCaption()
{
    static const bool installed = [] {
        QAccessible::installFactory(comboBoxAccessible);
        return true;
    }();
    Q_UNUSED(installed);
}

void bind(QComboBox* widget, LookupSelector& control, Dialogs& dialogs)
{
    nameComboBoxesByCaption();
    bindCommon(widget, control);
    widget->setEditable(false);
    widget->setInsertPolicy(QComboBox::NoInsert);
    widget->setSizeAdjustPolicy(QComboBox::AdjustToMinimumContentsLengthWithIcon);
    widget->setMinimumContentsLength(8);
    QPointer<QComboBox> w(widget);
    db::Dataset* list = control.list();

    const auto fill = [w, list, &control] {
        if (!w)
            return;
        const QSignalBlocker block(w);
        w->clear();
        if (list->isOpen()) {
            const int keyIdx = list->fieldIndex(control.keyField());
            const int textIdx = list->fieldIndex(control.listField());
            const int n = list->recordCount();
            QStringList texts;
            texts.reserve(n);
            for (int r = 0; r < n; ++r)
                texts << list->value(r, textIdx).toString();
            w->addItems(texts);
            for (int r = 0; r < n; ++r)
                w->setItemData(r, list->value(r, keyIdx));
        }
        w->setCurrentIndex(control.shownRow());
    };
    const auto showRow = [w, &control] {
        if (!w)
            return;
        const QSignalBlocker block(w);
        if (w->currentIndex() != control.shownRow())
            w->setCurrentIndex(control.shownRow());
    };
    fill();
    keepWhile(widget, list->addListener(
                          [fill](const db::DatasetEvent& e) {
                              if (e.kind == db::DatasetEvent::Kind::Opened || e.kind == db::DatasetEvent::Kind::Closed)
                                  fill();
                          },
                          true));
    follow(widget, control, showRow);

    QObject::connect(widget, qOverload<int>(&QComboBox::activated), widget, [w, &control, &dialogs](int index) {
        if (!w || index < 0)
            return;
        const QVariant key = w->itemData(index);
        runStep(dialogs, [&] { control.pick(key); });
        if (w && w->currentIndex() != control.shownRow()) {
            const QSignalBlocker block(w);
            w->setCurrentIndex(control.shownRow());
        }
    });
    control.onDropDown = [w, &control] {
        if (w && w->isVisible())
            QTimer::singleShot(0, w, [w, &control] {
                // Offered to the user only if still nothing is chosen in it
                // once the step is over: a cascade run in one go (the
                // overview's double-click) chooses down to the last list, and
                // would otherwise leave every list it passed open.
                if (w && w->count() > 1 && control.isEmpty())
                    openOnCurrent(w);
            });
    };
    control.onFocus = [w] {
        if (w)
            w->setFocus(Qt::OtherFocusReason);
    };
}

} // namespace mivo::ui::qt

namespace mivo::ui::qt {

void bind(QListWidget* widget, CheckList& control)
{
    bindCommon(widget, control);
    if (!control.description.isEmpty())
        widget->setAccessibleName(control.description);
    widget->setSelectionMode(QAbstractItemView::SingleSelection);
    QPointer<QListWidget> w(widget);
    const auto sync = [w, &control] {
        if (!w)
            return;
        const QSignalBlocker block(w);
        // Items added at the end (the usual case while a list loads) are
        // appended; any other change rebuilds the list.
        int kept = 0;
        while (kept < w->count() && kept < control.count() && w->item(kept)->text() == control.text(kept))
            ++kept;
        if (kept < w->count()) {
            w->clear();
            kept = 0;
        }
        for (int i = kept; i < control.count(); ++i) {
            auto* item = new QListWidgetItem(control.text(i), w);
            item->setFlags(Qt::ItemIsEnabled | Qt::ItemIsSelectable | Qt::ItemIsUserCheckable);
            // Set even when unchecked: an item without a state shows no box.
            item->setCheckState(control.checked(i) ? Qt::Checked : Qt::Unchecked);
        }
        for (int i = 0; i < kept; ++i) {
            const Qt::CheckState state = control.checked(i) ? Qt::Checked : Qt::Unchecked;
            if (w->item(i)->checkState() != state)
                w->item(i)->setCheckState(state);
        }
    };
    sync();
    follow(widget, control, sync);
    QObject::connect(widget, &QListWidget::itemChanged, widget, [w, &control](QListWidgetItem* item) {
        if (!w)
            return;
        const int row = w->row(item);
        if (row >= 0 && row < control.count())
            control.setChecked(row, item->checkState() == Qt::Checked);
    });
}

void bind(QListWidget* widget, ListBox& control)
{
    bindCommon(widget, control);
    if (!control.description.isEmpty())
        widget->setAccessibleName(control.description);
    widget->setSelectionMode(QAbstractItemView::SingleSelection);
    widget->setEditTriggers(QAbstractItemView::NoEditTriggers);
    QPointer<QListWidget> w(widget);
    const auto sync = [w, &control] {
        if (!w)
            return;
        const QStringList& items = control.items();
        int kept = 0;
        while (kept < w->count() && kept < items.size() && w->item(kept)->text() == items.at(kept))
            ++kept;
        const QSignalBlocker block(w);
        if (kept < w->count()) {
            w->clear();
            kept = 0;
        }
        if (kept < items.size())
            w->addItems(items.mid(kept));
    };
    sync();
    follow(widget, control, sync);
}

} // namespace mivo::ui::qt
