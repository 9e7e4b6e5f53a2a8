#pragma once

#include "ui/dialogs.h"
#include "ui/form.h"

#include <QDialog>
#include <QPointer>

#include <functional>
#include <typeindex>
#include <unordered_map>

class QWidget;

namespace mivo::ui::qt {

// The Dialogs port on real widgets: QMessageBox, QDialog::exec, and the
// system's opener for addresses (xdg-open, open, or the shell's "open" on
// Windows), which gets each address exactly as built; an address that no
// opener could get unchanged (a NUL, half of a surrogate pair) is not
// opened and the user is told why; so is an address for which no opener
// could be started, with the address to copy.
//
// It holds the program's one registry of views: how to build the widgets of
// each kind of screen model, a dialog's (a QDialog, run modally here) as
// well as a work window's (put into the main window by its view).
// Running a model with no registered view throws MissingViewError; the
// dialog's lifecycle (FormShow, FormCloseQuery, FormClose) runs through
// ui/qt/form_lifecycle.
class QtDialogs : public Dialogs {
public:
    using ViewFactory = std::function<QWidget*(Form& form, QtDialogs& dialogs, QWidget* parent)>;

    explicit QtDialogs(QWidget* parent = nullptr) : m_parent(parent) { }

    void setParentWidget(QWidget* parent) { m_parent = parent; }
    QWidget* parentWidget() const { return m_parent; }

    template <typename FormType> void registerView(std::function<QWidget*(FormType&, QtDialogs&, QWidget*)> factory)
    {
        m_factories[std::type_index(typeid(FormType))]
            = [factory](Form& f, QtDialogs& d, QWidget* p) { return factory(static_cast<FormType&>(f), d, p); };
    }
    // The view of a window or dialog kind (ui/window_kind.h).
    template <typename Kind> void addView() { registerView<typename Kind::Model>(&Kind::view); }

    // Builds the view of a screen model under parent. Throws
    // MissingViewError when no view is registered for the model's type.
    QWidget* createView(Form& form, QWidget* parent);

    MsgButton message(const QString& text, const QString& caption, MsgButtons buttons, Icon icon) override;
    void runModal(Form& form) override;
    bool openUrl(const QString& url) override;
    // QFileDialog in the folder used last (the user's documents at first).
    QString saveFileName(const QString& caption, const QString& suggestedName, const QString& filter) override;
    void processEvents() override;
    void wait(int milliseconds) override;
    void busy(bool on) override;

private:
    QPointer<QWidget> m_parent;
    std::unordered_map<std::type_index, ViewFactory> m_factories;
};

// Loads Qt's Russian translations so the standard buttons read "Да", "Нет",
// "Отмена".
void installRussianTranslations();

} // namespace mivo::ui::qt
