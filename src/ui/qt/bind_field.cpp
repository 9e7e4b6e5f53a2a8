#include "ui/qt/bind_field.h"

#include "ui/dialogs.h"
#include "ui/field_edit.h"
#include "ui/qt/bind.h"

#include <QLineEdit>
#include <QPointer>

namespace mivo::ui::qt {

void bind(QLineEdit* widget, FieldEdit& control, Dialogs& dialogs)
{
    bindCommon(widget, control);
    widget->setText(control.text());
    widget->setReadOnly(!control.editable());
    QPointer<QLineEdit> w(widget);
    follow(widget, control, [w, &control] {
        if (!w)
            return;
        if (w->text() != control.text())
            w->setText(control.text());
        w->setReadOnly(!control.editable());
    });
    QObject::connect(widget, &QLineEdit::editingFinished, widget, [w, &control, &dialogs] {
        if (!w || w->isReadOnly())
            return;
        const QString typed = w->text();
        if (!runStep(dialogs, [&] { control.setText(typed); }))
            return;
        if (control.onExit)
            runStep(dialogs, [&] { control.onExit(); });
    });
}

} // namespace mivo::ui::qt
