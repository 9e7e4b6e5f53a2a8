#pragma once

#include "ui/controls.h"
#include "ui/form.h"

#include <QString>

#include <deque>
#include <functional>
#include <memory>
#include <vector>

namespace mivo::ui {

class Dialogs;

// The button of the main window that opens a work window: its name, its
// caption and its picture (a resource path; empty for none).
struct WindowButton {
    QString name;
    QString caption;
    QString picture;
};

// Where the work windows live: the Qt main window hosts them as child
// windows in its client area; tests and the benchmark record what was asked
// or run the window's first showing themselves.
class WorkWindowHost {
public:
    virtual ~WorkWindowHost() = default;
    // Shows a newly created work window as a child window, maximised. Throws
    // MissingViewError when it has no way to show that kind of window.
    virtual void showChild(Form& form) = 0;
    // Brings an open work window to the front and gives it the focus.
    virtual void activate(Form& form) = 0;
    // Maximises an open work window and gives it the focus.
    virtual void maximize(Form& form) = 0;
};

// The work windows of the main window, each opened by one of its buttons and
// open at most once. A button no window is registered for stays disabled
// with a hint saying so; registering a window enables it.
class WorkWindows {
public:
    // What a press of the button does while the window is already open.
    enum class Reopen {
        Activate, // bring it to the front
        Maximize, // maximise it and give it the focus
    };
    struct Options {
        Reopen reopen = Reopen::Activate;
        // The window takes the button's caption, when created and each time
        // the button brings it forward.
        bool captionFromButton = false;
    };

    WorkWindows() = default;
    ~WorkWindows();
    WorkWindows(const WorkWindows&) = delete;
    WorkWindows& operator=(const WorkWindows&) = delete;

    // Declares a button that opens a work window. Until a window is
    // registered for it, it is disabled and its hint says why.
    void declareButton(Button& button);

    // Registers the window the button opens. reference is the program's
    // global reference to that window kind: set while the window is open,
    // emptied when it closes.
    template <typename FormType>
    void add(Button& button, FormType*& reference, std::function<std::unique_ptr<FormType>()> create,
             Options options = {})
    {
        Entry e;
        e.button = &button;
        e.options = options;
        e.create = [create]() -> std::unique_ptr<Form> { return create(); };
        e.setReference = [&reference](Form* f) { reference = static_cast<FormType*>(f); };
        addEntry(std::move(e));
    }

    // Registers a window kind (ui/window_kind.h): its button (the declared
    // button of that name, or a new one after the others) takes the kind's
    // caption and picture and opens the kind's model, built from dialogs.
    template <typename Kind> void add(Dialogs& dialogs)
    {
        using Model = typename Kind::Model;
        const WindowButton look = Kind::button();
        Button& b = button(look.name);
        b.setCaption(look.caption);
        add<Model>(
            b, Kind::reference(), [&dialogs] { return std::make_unique<Model>(dialogs); }, Kind::options);
        find(b)->picture = look.picture;
    }

    // The declared button of that name; a new one, declared after the
    // others and opening its window when pressed, when there is none.
    Button& button(const QString& name);

    // The declared buttons in order, and the picture of each.
    std::vector<Button*> buttons() const;
    QString picture(const Button& button) const;

    // The button's press: brings the open window forward, or creates it,
    // sets its reference and shows it through the host. When the host cannot
    // show it, the window is destroyed, its reference emptied and the error
    // goes on to the caller.
    void open(Button& button);

    // The open window of a button; null when closed or not registered.
    Form* window(const Button& button) const;

    // Asks each open window whether it may close (a pending edit is saved
    // then); false as soon as one refuses. A refusal by error goes on to the
    // caller.
    bool closeQuery();

    // The host reports that a window has closed (after its close query
    // agreed): its reference is emptied and it is destroyed.
    void closed(Form& form);

    // Runs the closing step (FormClose) of every open window: the program
    // ends. They are destroyed later, with their views.
    void closing();

    // Destroys every open window, emptying its reference (the program ends).
    void closeAll();

    void setHost(WorkWindowHost* host) { m_host = host; }
    WorkWindowHost* host() const { return m_host; }

    // The hint of a button whose window is not part of this version.
    static QString unavailableHint();

private:
    struct Entry {
        Button* button = nullptr;
        Options options;
        std::function<std::unique_ptr<Form>()> create;
        std::function<void(Form*)> setReference;
        std::unique_ptr<Form> form; // while open
        QString picture;
    };
    void addEntry(Entry entry);
    Entry* find(const Button& button);
    const Entry* find(const Button& button) const;

    std::vector<Entry> m_entries;
    std::deque<Button> m_ownButtons; // buttons of kinds the main window does not name
    WorkWindowHost* m_host = nullptr;
};

} // namespace mivo::ui
