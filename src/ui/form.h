#pragma once

#include "ui/controls.h"

#include <QString>

#include <functional>

namespace mivo::ui {

enum class ModalResult { None, Ok, Cancel };

// Base of every window's screen model: a caption, the result of a modal run,
// a way for the logic to close its own window, and the window's lifecycle.
//
// The lifecycle steps are run by the Qt layer (ui/qt/form_lifecycle) for
// every window however it is shown or closed, so no view wires them by hand:
// FormShow at the first showing; FormCloseQuery when the user closes the
// window (title bar, Escape, a close button, the program's end) — false
// keeps it open; FormClose once closing was agreed. A database error in a
// step shows the error box; in FormCloseQuery it keeps the window open.
class Form {
public:
    explicit Form(QString name, QString caption = {}) : m_name(std::move(name)), m_caption(std::move(caption)) { }
    virtual ~Form() = default;
    Form(const Form&) = delete;
    Form& operator=(const Form&) = delete;

    virtual void FormShow() { }
    virtual bool FormCloseQuery() { return true; }
    virtual void FormClose() { }

    // Whether Escape closes the window (through FormCloseQuery, like the
    // close box). Off by default; the modal dialogs turn it on. Escape that
    // cancels an edit or closes a drop-down inside the window stays there.
    bool closesOnEscape() const { return m_closesOnEscape; }
    void setClosesOnEscape(bool on) { m_closesOnEscape = on; }

    // The window's keys, set by the window's logic: Ctrl+S presses
    // saveCommand and F5 refreshCommand, exactly as a click would (nothing
    // when the button is disabled or hidden); an open cell editor is
    // committed first, so what was typed is part of the save.
    Button* saveCommand = nullptr;
    Button* refreshCommand = nullptr;

    const QString& name() const { return m_name; }
    const QString& caption() const { return m_caption; }
    void setCaption(const QString& c)
    {
        if (m_caption != c) {
            m_caption = c;
            if (onCaptionChanged)
                onCaptionChanged();
        }
    }

    ModalResult modalResult() const { return m_modalResult; }

    // Closes the window from its own logic with a result (a modal run then
    // returns). The view binds onCloseRequested; without a view only the
    // result is kept.
    void closeWith(ModalResult result)
    {
        m_modalResult = result;
        if (onCloseRequested)
            onCloseRequested();
    }
    void setModalResult(ModalResult r) { m_modalResult = r; }

    // The view's hooks.
    std::function<void()> onCloseRequested;
    std::function<void()> onCaptionChanged;

    // Window height the logic asks for (the login's password-change area);
    // 0: as laid out.
    int height() const { return m_height; }
    void setHeight(int h)
    {
        if (m_height != h) {
            m_height = h;
            if (onHeightChanged)
                onHeightChanged();
        }
    }
    std::function<void()> onHeightChanged;

private:
    QString m_name;
    QString m_caption;
    ModalResult m_modalResult = ModalResult::None;
    int m_height = 0;
    bool m_closesOnEscape = false;
};

} // namespace mivo::ui
