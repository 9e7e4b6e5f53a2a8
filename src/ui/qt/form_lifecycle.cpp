#include "ui/qt/form_lifecycle.h"

#include "ui/dialogs.h"
#include "ui/form.h"
#include "ui/qt/view_helpers.h"

#include <QAbstractItemDelegate>
#include <QAbstractItemView>
#include <QApplication>
#include <QCloseEvent>
#include <QEvent>
#include <QKeyEvent>
#include <QShortcut>
#include <QWidget>

namespace mivo::ui::qt {

class FormLifecycle : public QObject {
public:
    FormLifecycle(QWidget* window, Form& form, Dialogs& dialogs)
        : QObject(window), m_window(window), m_form(form), m_dialogs(dialogs)
    {
        window->installEventFilter(this);
        // The window's keys reach it from any of its controls, and only
        // while the focus is inside it (a work window among others, a
        // dialog over it).
        keyFor(QKeySequence(Qt::CTRL | Qt::Key_S), m_form.saveCommand);
        keyFor(QKeySequence(Qt::Key_F5), m_form.refreshCommand);
    }

    void finish()
    {
        if (m_closed)
            return;
        m_closed = true;
        runStep(m_dialogs, [this] { m_form.FormClose(); });
    }

protected:
    bool eventFilter(QObject* watched, QEvent* event) override
    {
        if (watched != m_window)
            return false;
        switch (event->type()) {
        case QEvent::Show:
            if (!m_shown) {
                m_shown = true;
                // Now that the window stands where it is shown (a work
                // window inside the main window), its buttons get letters
                // the window around it has not taken.
                assignMnemonics(m_window);
                m_closed = false;
                runStep(m_dialogs, [this] { m_form.FormShow(); });
            }
            return false;
        case QEvent::Close: {
            bool mayClose = true;
            if (!runStep(m_dialogs, [&] { mayClose = m_form.FormCloseQuery(); }))
                mayClose = false;
            if (!mayClose) {
                event->ignore();
                return true; // the widget never sees the request
            }
            finish();
            return false;
        }
        case QEvent::KeyPress: {
            auto* key = static_cast<QKeyEvent*>(event);
            if (key->key() != Qt::Key_Escape || key->modifiers() != Qt::NoModifier)
                return false;
            key->accept();
            if (m_form.closesOnEscape())
                m_window->close();
            return true;
        }
        default:
            return false;
        }
    }

private:
    void keyFor(const QKeySequence& keys, Button* command)
    {
        if (!command)
            return;
        auto* shortcut = new QShortcut(keys, m_window);
        shortcut->setContext(Qt::WidgetWithChildrenShortcut);
        QObject::connect(shortcut, &QShortcut::activated, this, [this, command] { press(*command); });
    }

    // A key presses its button as a click does: a cell editor open in the
    // window hands its value to the grid first (as it does when a click
    // takes the focus from it), then the button's handler runs as a step.
    void press(Button& command)
    {
        commitOpenEditor();
        if (!command.enabled() || !command.visible())
            return;
        runStep(m_dialogs, [&command] { command.click(); });
    }

    void commitOpenEditor()
    {
        QWidget* focus = QApplication::focusWidget();
        for (QWidget* w = focus; w && w != m_window; w = w->parentWidget()) {
            auto* view = qobject_cast<QAbstractItemView*>(w);
            if (!view)
                continue;
            const QModelIndex current = view->currentIndex();
            QWidget* editor = current.isValid() ? view->indexWidget(current) : nullptr;
            if (editor && (editor == focus || editor->isAncestorOf(focus))) {
                QAbstractItemDelegate* delegate = view->itemDelegateForIndex(current);
                emit delegate->commitData(editor);
                emit delegate->closeEditor(editor, QAbstractItemDelegate::NoHint);
            }
            return;
        }
    }

    QWidget* m_window;
    Form& m_form;
    Dialogs& m_dialogs;
    bool m_shown = false;
    bool m_closed = false;
};

FormLifecycle* attachLifecycle(QWidget* window, Form& form, Dialogs& dialogs)
{
    return new FormLifecycle(window, form, dialogs);
}

void finishLifecycle(FormLifecycle* lifecycle)
{
    if (lifecycle)
        lifecycle->finish();
}

} // namespace mivo::ui::qt
