#include "support/scripted_dialogs.h"

namespace mivo::test {

ui::MsgButton ScriptedDialogs::message(const QString& text, const QString& caption, ui::MsgButtons buttons,
                                       ui::Icon icon)
{
    messages.append({text, caption, buttons, icon});
    if (!answers.isEmpty())
        return answers.takeFirst();
    // A question about an unsaved change is answered "back to editing"
    // (Cancel) unless the test says otherwise.
    for (ui::MsgButton b : {ui::MsgButton::Ok, ui::MsgButton::Yes, ui::MsgButton::No, ui::MsgButton::Cancel,
                            ui::MsgButton::Save, ui::MsgButton::Discard})
        if (buttons.testFlag(b))
            return b;
    return ui::MsgButton::Ok;
}

void ScriptedDialogs::runModal(ui::Form& form)
{
    modalRuns << form.name();
    form.setModalResult(ui::ModalResult::None);
    const auto it = m_scripts.find(std::type_index(typeid(form)));
    if (it != m_scripts.end())
        it->second(form);
    if (form.modalResult() == ui::ModalResult::None)
        form.setModalResult(ui::ModalResult::Cancel);
}

QStringList ScriptedDialogs::messageTexts() const
{
    QStringList out;
    for (const auto& m : messages)
        out << m.text;
    return out;
}

} // namespace mivo::test
