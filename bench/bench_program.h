#pragma once

#include "bench_dialogs.h"

#include "app/program.h"
#include "common/globals.h"
#include "db/data_module.h"
#include "db/data_module2.h"
#include "load/distribution_window.h"
#include "main/main_window.h"

#include <memory>

namespace mivo::bench {

// Shows a work window as the main window's view does: created, then shown
// (its FormShow runs).
struct BenchHost : ui::WorkWindowHost {
    void showChild(ui::Form& form) override { form.FormShow(); }
    void activate(ui::Form&) override { }
    void maximize(ui::Form&) override { }
};

// The program's objects as start-up makes them (app::Program: DM, Form4,
// DM2 and the global references), with the benchmark's dialogs. The
// settings file is Data/QOR below exeFolder; the database file lies in
// dataFolder.
struct BenchProgram {
    BenchDialogs dialogs;
    BenchHost host;
    std::unique_ptr<app::Program> program;
    db::TDM* dm = nullptr;
    mainwin::TForm4* form4 = nullptr;
    db::TDM2* dm2 = nullptr;

    BenchProgram(const QString& exeFolder, const QString& dataFolder)
    {
        app::ExeFolder = exeFolder;
        program = std::make_unique<app::Program>(dialogs, dataFolder);
        dm = &program->dm();
        form4 = &program->createForm4();
        form4->setWorkWindowHost(&host);
        program->createDM2();
        dm2 = program->dm2();
    }
    ~BenchProgram() { form4->setWorkWindowHost(nullptr); }
    BenchProgram(const BenchProgram&) = delete;
    BenchProgram& operator=(const BenchProgram&) = delete;

    // Signs in as a user types and presses "Вход"; true when the login
    // window closed with OK.
    bool signIn(const QString& login, const QString& password) { return program->signIn(login, password); }
};

} // namespace mivo::bench
