#pragma once

#include "ui/qt/qt_dialogs.h"

#include <QString>

#include <memory>

namespace mivo::db {
class TDM;
class TDM2;
}
namespace mivo::mainwin {
class MainWindowView;
class TForm4;
}

namespace mivo::app {

// Tells the Qt Dialogs port how to show each modal window's screen model.
void registerViews(ui::qt::QtDialogs& dialogs);

// Hooks the work windows' buttons of the main window to their views.
void attachMainWindow(mainwin::MainWindowView& view, mainwin::TForm4& form, ui::qt::QtDialogs& dialogs);

// The program's objects in their start-up order, with the global references
// set while they live: the data module DM (with the connection), the main
// window Form4 whose creation runs the login, the second data module DM2,
// and the main window on screen. The program and its end-to-end tests both
// start this way.
class Program {
public:
    // dataFolder: where embedded databases lie (Data beside the executable).
    // traceFile: where every statement is appended; empty for none. Throws
    // db::DbError when the trace file cannot be opened.
    // dialogs: the Dialogs port to use (tests pass one that records the
    // browser's addresses); null for the real one.
    Program(const QString& dataFolder, const QString& traceFile,
            std::unique_ptr<ui::qt::QtDialogs> dialogs = nullptr);
    ~Program();
    Program(const Program&) = delete;
    Program& operator=(const Program&) = delete;

    // Creates the main window's logic, whose creation runs the login
    // modally. False when the user cancelled: nothing else may follow.
    bool createMainWindow();
    // Creates DM2 and shows the main window maximised (its first showing
    // loads the shared lists).
    void showMainWindow();

    ui::qt::QtDialogs& dialogs() { return *m_dialogs; }
    db::TDM& dm() { return *m_dm; }
    mainwin::TForm4* form4() { return m_form4.get(); }
    mainwin::MainWindowView* window() { return m_window.get(); }

private:
    std::unique_ptr<ui::qt::QtDialogs> m_dialogs;
    std::unique_ptr<db::TDM> m_dm;
    std::unique_ptr<mainwin::TForm4> m_form4;
    std::unique_ptr<db::TDM2> m_dm2;
    std::unique_ptr<mainwin::MainWindowView> m_window;
};

} // namespace mivo::app
