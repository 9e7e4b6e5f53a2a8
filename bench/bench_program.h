#pragma once

#include "bench_dialogs.h"

#include "app/program.h"
#include "common/globals.h"
#include "db/data_module.h"
#include "db/data_module2.h"
#include "load/distribution_window.h"
#include "main/main_window.h"
#include "support/program_objects.h"

#include <memory>

namespace mivo::bench {

// Shows a work window as the main window's view does: created, then shown
// (its FormShow runs).
struct BenchHost : ui::WorkWindowHost {
    void showChild(ui::Form& form) override { form.FormShow(); }
    void activate(ui::Form&) override { }
    void maximize(ui::Form&) override { }
};

// What a BenchProgram's program is made over: the benchmark's dialogs, the
// host that shows work windows, and app::ExeFolder set to the program folder.
struct BenchProgramParts {
    BenchDialogs dialogs;
    BenchHost host;
    explicit BenchProgramParts(const QString& exeFolder) { app::ExeFolder = exeFolder; }
};

// The program's objects as start-up makes them (test::ProgramObjects), with
// the benchmark's dialogs. The settings file is Data/QOR below exeFolder;
// the database file lies in dataFolder.
struct BenchProgram : BenchProgramParts, test::ProgramObjects {
    BenchProgram(const QString& exeFolder, const QString& dataFolder)
        : BenchProgramParts(exeFolder), test::ProgramObjects(dialogs, dataFolder)
    {
        form4->setWorkWindowHost(&host);
    }
    ~BenchProgram() { form4->setWorkWindowHost(nullptr); }
};

} // namespace mivo::bench
