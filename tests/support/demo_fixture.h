#pragma once

#include "support/scripted_dialogs.h"

#include <QString>
#include <QTemporaryDir>

#include <memory>

namespace mivo::app {
class Program;
}
namespace mivo::db {
class TDM;
class TDM2;
} // namespace mivo::db
namespace mivo::mainwin {
class TForm4;
}

namespace mivo::test {

// A program folder of its own: Data/QOR written for the demo and a fresh
// copy of the demo database (made once per test process), with
// app::ExeFolder pointing at it.
class DemoFolder {
public:
    DemoFolder();
    ~DemoFolder();
    DemoFolder(const DemoFolder&) = delete;
    DemoFolder& operator=(const DemoFolder&) = delete;

    QString exeFolder() const { return m_dir.path(); }
    QString dataFolder() const;
    QString databaseFile() const;

private:
    QTemporaryDir m_dir;
};

// The program's objects as start-up makes them (app::Program: DM, Form4
// with its work windows, DM2 and the global references), over a fresh demo
// folder, with scripted dialogs. Form4's creation (the login) is not run:
// signIn does the sign-in.
class ProgramFixture {
public:
    ProgramFixture();
    ~ProgramFixture();
    ProgramFixture(const ProgramFixture&) = delete;
    ProgramFixture& operator=(const ProgramFixture&) = delete;

    // Signs in through the real login window logic, as a user types and
    // presses "Вход". True when the login window closed with OK.
    bool signIn(const QString& login, const QString& password);

    ScriptedDialogs dialogs;
    DemoFolder folder;
    std::unique_ptr<app::Program> program;
    db::TDM* dm = nullptr;
    mainwin::TForm4* form4 = nullptr;
    db::TDM2* dm2 = nullptr;
};

// Runs a statement straight on a SQLite file (outside the program) and
// returns the first column of the first row; for checking what was written.
QVariant probe(const QString& file, const QString& sql);

} // namespace mivo::test
