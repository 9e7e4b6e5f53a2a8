#include "ui/qt/form_lifecycle.h"

#include "ui/dialogs.h"
#include "ui/form.h"

#include <QCloseEvent>
#include <QEvent>
#include <QKeyEvent>
#include <QWidget>

namespace mivo::ui::qt {

class FormLifecycle : public QObject {
public:
    FormLifecycle(QWidget* window, Form& form, Dialogs& dialogs)
        : QObject(window), m_window(window), m_form(form), m_dialogs(dialogs)
    {
        window->installEventFilter(this);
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
