#pragma once

#include "ui/qt/qt_dialogs.h"

#include <QString>

#include <memory>

namespace mivo::mainwin {
class MainWindowView;
class TForm4;
} // namespace mivo::mainwin
namespace mivo::db {
class TDM;
}

namespace mivo::app {

class Program;

// Tells the Qt layer how to show each window's and dialog's screen model:
// the view of every kind of the program's list (app/kinds.h), in the
// Dialogs port's one registry of views.
void registerViews(ui::qt::QtDialogs& dialogs);

// The program on screen: the headless start-up (app::Program) with the real
// Dialogs port, and the main window's widgets once the login succeeded. The
// program and its end-to-end tests start this way.
class QtProgram {
public:
    // dataFolder: where embedded databases lie (Data beside the executable).
    // traceFile: where every statement is appended; empty for none. Throws
    // db::DbError when the trace file cannot be opened.
    // dialogs: the Dialogs port to use (tests pass one that records the
    // browser's addresses); null for the real one.
    QtProgram(const QString& dataFolder, const QString& traceFile,
              std::unique_ptr<ui::qt::QtDialogs> dialogs = nullptr);
    ~QtProgram();
    QtProgram(const QtProgram&) = delete;
    QtProgram& operator=(const QtProgram&) = delete;

    // Creates the main window's logic, whose creation runs the login
    // modally. False when the user cancelled: nothing else may follow.
    bool createMainWindow();
    // Creates DM2 and shows the main window maximised (its first showing
    // loads the shared lists).
    void showMainWindow();

    ui::qt::QtDialogs& dialogs() { return *m_dialogs; }
    db::TDM& dm();
    mainwin::TForm4* form4();
    mainwin::MainWindowView* window() { return m_window.get(); }

private:
    std::unique_ptr<ui::qt::QtDialogs> m_dialogs;
    std::unique_ptr<Program> m_program;
    std::unique_ptr<mainwin::MainWindowView> m_window;
};

} // namespace mivo::app
