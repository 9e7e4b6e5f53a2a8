#pragma once

#include "ui/dialogs.h"
#include "ui/form.h"

#include <QList>

#include <functional>

namespace mivo::bench {

// The Dialogs port of the benchmark: no window is shown. Every box is
// recorded; a question is answered with its negative button (Cancel, No), so
// that the delete command runs its check but deletes nothing. A modal
// window is closed at once with Cancel unless `modal` is set: then `modal`
// plays the user's part in it (shows it, works in it, closes it).
class BenchDialogs : public ui::Dialogs {
public:
    QList<ui::MessageRecord> messages;

    ui::MsgButton message(const QString& text, const QString& caption, ui::MsgButtons buttons, ui::Icon icon) override
    {
        messages.append(ui::MessageRecord {text, caption, buttons, icon});
        if (buttons.testFlag(ui::MsgButton::Cancel))
            return ui::MsgButton::Cancel;
        if (buttons.testFlag(ui::MsgButton::No))
            return ui::MsgButton::No;
        return ui::MsgButton::Ok;
    }
    std::function<void(ui::Form&)> modal;

    void runModal(ui::Form& form) override
    {
        if (modal)
            modal(form);
        else
            form.setModalResult(ui::ModalResult::Cancel);
    }
    bool openUrl(const QString&) override { return true; }
    void wait(int) override { }

    // Error boxes (statements the database refused) since the last clear.
    QStringList errors() const
    {
        QStringList out;
        for (const auto& m : messages)
            if (m.caption == QLatin1String("MIVO"))
                out << m.text;
        return out;
    }
};

} // namespace mivo::bench
