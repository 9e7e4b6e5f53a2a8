#pragma once

#include <QFlags>
#include <QString>

#include <functional>
#include <memory>
#include <stdexcept>

namespace mivo::ui {

class Form;

enum class MsgButton {
    NoButton = 0x0,
    Ok = 0x1,
    Cancel = 0x2,
    Yes = 0x4,
    No = 0x8,
    // A question about a change that is not saved yet: save it, drop it
    // ("Отменить изменения"); Cancel then means "back to editing".
    Save = 0x10,
    Discard = 0x20,
};
Q_DECLARE_FLAGS(MsgButtons, MsgButton)
Q_DECLARE_OPERATORS_FOR_FLAGS(MsgButtons)

enum class Icon { None, Information, Warning, Question, Error };

// One recorded message box (test implementation, error display).
struct MessageRecord {
    QString text;
    QString caption;
    MsgButtons buttons;
    Icon icon = Icon::None;
};

// Everything a window's logic asks of the user's desktop goes through this
// port: message boxes, modal runs of other windows, the browser, waiting.
// The Qt implementation shows real windows; the test implementation records
// what was asked and answers from a script.
class Dialogs {
public:
    virtual ~Dialogs() = default;

    // A message box; returns the button pressed.
    virtual MsgButton message(const QString& text, const QString& caption, MsgButtons buttons, Icon icon) = 0;

    // The error box for a statement the database refused: the database's
    // text, captioned "MIVO", OK only.
    void error(const QString& text) { message(text, QStringLiteral("MIVO"), MsgButton::Ok, Icon::Error); }

    // Shows a window's screen model modally; returns when it has closed.
    virtual void runModal(Form& form) = 0;

    // A dialog of a kind (ui/window_kind.h) for a single use: its model is
    // built, its global reference set while it runs modally, then the
    // reference emptied and the model destroyed, also when the run ends by
    // an error.
    template <typename Kind> void run()
    {
        using Model = typename Kind::Model;
        auto dialog = std::make_unique<Model>(*this);
        Model*& reference = Kind::reference();
        reference = dialog.get();
        struct ClearReference {
            Model*& ref;
            ~ClearReference() { ref = nullptr; }
        } clear {reference};
        runModal(*dialog);
    }

    // Asks for the name of a file to write (the system's save dialog, which
    // asks before overwriting): caption, the name suggested, and the filter
    // ("Книга Excel (*.xlsx)"); the name gets the filter's extension when
    // typed without one. Empty when the user cancelled. A desktop without
    // a file chooser has none to offer and answers empty.
    virtual QString saveFileName(const QString& caption, const QString& suggestedName, const QString& filter)
    {
        Q_UNUSED(caption);
        Q_UNUSED(suggestedName);
        Q_UNUSED(filter);
        return {};
    }

    // Opens an address in the system's web browser, handing it on exactly
    // as given. False when no browser could be started for it; the user has
    // then been told so, with the address to copy.
    virtual bool openUrl(const QString& url) = 0;

    // The busy cursor while a statement runs (on: shown; off: as before).
    // Calls nest.
    virtual void busy(bool on) { Q_UNUSED(on); }

    // Lets the screen repaint (pending window messages processed once).
    virtual void processEvents() { }
    // Waits, keeping the screen painted.
    virtual void wait(int milliseconds) = 0;
};

// A window or dialog was asked to appear that the program has no view for:
// a fault of the program's assembly, told to the user like a database error
// (runStep shows it) instead of silently doing nothing.
class MissingViewError : public std::runtime_error {
public:
    explicit MissingViewError(const QString& windowName);
    const QString& text() const { return m_text; }

private:
    QString m_text;
};

// Runs one event step (a button press, a pick in a selector) as the
// program's event loop does: a database error (or a MissingViewError) stops
// the step where it is and its text is shown in the error box captioned
// "MIVO"; the program goes on.
// Returns false when the step was stopped by an error.
bool runStep(Dialogs& dialogs, const std::function<void()>& step);

} // namespace mivo::ui
