#pragma once

#include "ui/dialogs.h"
#include "ui/form.h"

#include <QList>
#include <QString>
#include <QStringList>

#include <functional>
#include <typeindex>
#include <unordered_map>

namespace mivo::test {

// The Dialogs port for tests: records every message box, modal run, address
// and wait, and answers from a script.
class ScriptedDialogs : public ui::Dialogs {
public:
    QList<ui::MessageRecord> messages;
    QStringList openedUrls;
    QStringList modalRuns; // names of forms run modally, in order
    QList<int> waits;
    int processEventsCalls = 0;

    // Answers for message boxes, taken in order; when none is left the first
    // button of the box is pressed (Ok / Yes).
    QList<ui::MsgButton> answers;

    // What a modal run does, by the form's type; without a script the form
    // closes with Cancel.
    template <typename FormType> void onModal(std::function<void(FormType&)> script)
    {
        m_scripts[std::type_index(typeid(FormType))] = [script](ui::Form& f) { script(static_cast<FormType&>(f)); };
    }

    ui::MsgButton message(const QString& text, const QString& caption, ui::MsgButtons buttons, ui::Icon icon) override;
    void runModal(ui::Form& form) override;
    // Every address is recorded; the answer is browserStarts (false: no
    // browser could be started).
    bool browserStarts = true;
    bool openUrl(const QString& url) override
    {
        openedUrls << url;
        return browserStarts;
    }
    // Save dialogs asked for: caption, suggested name and filter; each is
    // answered with the next of saveAnswers (empty when none is left: the
    // user cancelled).
    struct SaveRequest {
        QString caption, suggestedName, filter;
    };
    QList<SaveRequest> saveRequests;
    QStringList saveAnswers;
    QString saveFileName(const QString& caption, const QString& suggestedName, const QString& filter) override
    {
        saveRequests.append({caption, suggestedName, filter});
        return saveAnswers.isEmpty() ? QString() : saveAnswers.takeFirst();
    }
    void processEvents() override { ++processEventsCalls; }
    void wait(int milliseconds) override { waits << milliseconds; }

    // Texts of the messages shown so far.
    QStringList messageTexts() const;

private:
    std::unordered_map<std::type_index, std::function<void(ui::Form&)>> m_scripts;
};

} // namespace mivo::test
