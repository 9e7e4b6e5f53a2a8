#pragma once

#include "bench_dialogs.h"

#include "app/globals.h"
#include "auth/login_window.h"
#include "db/data_module.h"
#include "db/data_module2.h"
#include "load/distribution_window.h"
#include "main/main_window.h"

#include <memory>

namespace mivo::bench {

// Shows the distribution window as the main window's view does: created,
// then shown (its FormShow runs).
struct BenchHost : mainwin::WorkWindowHost {
    void showChild(ui::Form& form) override
    {
        if (auto* f = dynamic_cast<load::TForm1*>(&form))
            f->FormShow();
    }
    void activate(ui::Form&) override {}
    void maximize(ui::Form&) override {}
};

// The program's objects as start-up makes them (DM, Form4, DM2 and the
// global references), with the benchmark's dialogs. The settings file is
// Data/QOR below exeFolder; the database file lies in dataFolder.
struct BenchProgram {
    BenchDialogs dialogs;
    std::unique_ptr<db::TDM> dm;
    std::unique_ptr<mainwin::TForm4> form4;
    std::unique_ptr<db::TDM2> dm2;
    BenchHost host;

    BenchProgram(const QString& exeFolder, const QString& dataFolder)
    {
        app::ExeFolder = exeFolder;
        dm = std::make_unique<db::TDM>();
        dm->ADOCon.setDataFolder(dataFolder);
        app::DM = dm.get();
        form4 = std::make_unique<mainwin::TForm4>(dialogs);
        app::Form4 = form4.get();
        form4->setWorkWindowHost(&host);
        dm2 = std::make_unique<db::TDM2>(&dm->ADOCon);
        app::DM2 = dm2.get();
    }
    ~BenchProgram()
    {
        app::DM2 = nullptr;
        dm2.reset();
        form4->setWorkWindowHost(nullptr);
        app::Form4 = nullptr;
        form4.reset();
        app::DM = nullptr;
        dm.reset();
    }
    BenchProgram(const BenchProgram&) = delete;
    BenchProgram& operator=(const BenchProgram&) = delete;

    // Signs in as a user types and presses "Вход"; true when the login
    // window closed with OK.
    bool signIn(const QString& login, const QString& password)
    {
        auth::TForm7 form(dialogs);
        app::Form7 = &form;
        form.Login_Edit.setText(login);
        form.Password_Edit.setText(password);
        ui::runStep(dialogs, [&] { form.SpeedButton2.click(); });
        app::Form7 = nullptr;
        return form.modalResult() == ui::ModalResult::Ok;
    }
};

} // namespace mivo::bench
