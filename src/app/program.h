#pragma once

#include <QString>

#include <memory>

namespace mivo::db {
class TDM;
class TDM2;
} // namespace mivo::db
namespace mivo::mainwin {
class TForm4;
}
namespace mivo::ui {
class Dialogs;
}

namespace mivo::app {

// The program's objects in their start-up order, headless: the data module
// DM with the connection, the main window's logic Form4 (whose creation runs
// the login), the second data module DM2, with the global references set
// while each lives. The program, its tests and the benchmark all start
// through this class; new data modules are added here, new windows to
// app/kinds.h.
class Program {
public:
    // dataFolder: where embedded databases lie (Data beside the executable).
    // traceFile: where every statement is appended; empty for none. Throws
    // db::DbError when the trace file cannot be opened.
    Program(ui::Dialogs& dialogs, const QString& dataFolder, const QString& traceFile = {});
    ~Program();
    Program(const Program&) = delete;
    Program& operator=(const Program&) = delete;

    // Creates the main window's logic with its work windows registered,
    // without running the login.
    mainwin::TForm4& createForm4();
    // Creates the main window's logic and runs its creation step (the login,
    // modally). False when the user cancelled: Form4 is gone again and
    // nothing else may follow.
    bool createMainWindow();
    // Creates DM2 (after a successful login, before the main window shows).
    void createDM2();

    // Signs in through the login window's logic as a user types the login
    // and password and presses "Вход" (tests and the benchmark, in place of
    // the modal login run). On success Form4 holds the user's values.
    bool signIn(const QString& login, const QString& password);

    ui::Dialogs& dialogs() { return m_dialogs; }
    db::TDM& dm() { return *m_dm; }
    mainwin::TForm4* form4() { return m_form4.get(); }
    db::TDM2* dm2() { return m_dm2.get(); }

private:
    ui::Dialogs& m_dialogs;
    std::unique_ptr<db::TDM> m_dm;
    std::unique_ptr<mainwin::TForm4> m_form4;
    std::unique_ptr<db::TDM2> m_dm2;
};

// Registers the work windows the main window's buttons open: every work
// window kind of the program's list (app/kinds.h).
void registerWorkWindows(mainwin::TForm4& form4, ui::Dialogs& dialogs);

} // namespace mivo::app
