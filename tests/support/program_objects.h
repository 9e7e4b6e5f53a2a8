#pragma once

#include "app/program.h"

#include <QString>

#include <memory>

namespace mivo::test {

// The program's objects as start-up makes them (app::Program: DM, Form4 with
// its work windows, DM2 and the global references) over a data folder, with
// the given dialogs, for the tests' fixtures and the benchmark. Form4's
// creation (the login) is not run: signIn does the sign-in.
class ProgramObjects {
public:
    ProgramObjects(ui::Dialogs& dialogs, const QString& dataFolder);
    ~ProgramObjects();
    ProgramObjects(const ProgramObjects&) = delete;
    ProgramObjects& operator=(const ProgramObjects&) = delete;

    // Signs in through the real login window logic, as a user types and
    // presses "Вход". True when the login window closed with OK.
    bool signIn(const QString& login, const QString& password);

    std::unique_ptr<app::Program> program;
    db::TDM* dm = nullptr;
    mainwin::TForm4* form4 = nullptr;
    db::TDM2* dm2 = nullptr;
};

} // namespace mivo::test
