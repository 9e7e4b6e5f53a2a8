// MIVO: distribution of a department's teaching load.
//
// Start-up order: the application object (title "MIVO"), the data module DM
// with the connection, the main window Form4 whose creation runs the login
// modally (cancelling ends the program here), the second data module DM2,
// then the main window shown maximised; its first showing loads the shared
// lists.

#include "app/command_line.h"
#include "app/demo_setup.h"
#include "app/globals.h"
#include "app/startup_view.h"
#include "db/data_module.h"
#include "db/data_module2.h"
#include "db/db_error.h"
#include "main/main_window.h"
#include "main/main_window_view.h"
#include "ui/qt/qt_dialogs.h"

#include <QApplication>
#include <QDir>
#include <QIcon>
#include <QScreen>
#include <QTextStream>

#include <memory>

using namespace mivo;

namespace {

int printAndExit(const QString& text, int code)
{
    QTextStream(code == 0 ? stdout : stderr) << text << Qt::endl;
    return code;
}

} // namespace

int main(int argc, char* argv[])
{
    // Tools first: they need no display.
    QStringList args;
    for (int i = 0; i < argc; ++i)
        args << QString::fromLocal8Bit(argv[i]);
    const app::CommandLine cl = app::parseCommandLine(args);
    switch (cl.action) {
    case app::CommandLine::Action::Help:
        return printAndExit(app::usageText(), 0);
    case app::CommandLine::Action::Error:
        return printAndExit(cl.error + QStringLiteral("\n\n") + app::usageText(), 2);
    case app::CommandLine::Action::CreateDemo:
    case app::CommandLine::Action::WriteSettings: {
        QCoreApplication core(argc, argv);
        app::ExeFolder = QCoreApplication::applicationDirPath();
        try {
            if (cl.action == app::CommandLine::Action::CreateDemo)
                return printAndExit(app::createDemoBesideExecutable(app::ExeFolder, cl.scale), 0);
            return printAndExit(app::writeSettingsBesideExecutable(app::ExeFolder, cl.settings), 0);
        } catch (const db::DbError& e) {
            return printAndExit(e.text(), 1);
        }
    }
    case app::CommandLine::Action::Run:
        break;
    }

    QApplication application(argc, argv);
    QApplication::setApplicationName(QStringLiteral("MIVO"));
    QApplication::setApplicationDisplayName(QString());
    QApplication::setWindowIcon(QIcon(QStringLiteral(":/icons/mivo.png")));
    ui::qt::installRussianTranslations();
    app::ExeFolder = QCoreApplication::applicationDirPath();

    ui::qt::QtDialogs dialogs;
    app::registerViews(dialogs);

    auto dm = std::make_unique<db::TDM>();
    app::DM = dm.get();
    dm->ADOCon.setDataFolder(QDir(app::ExeFolder).filePath(QStringLiteral("Data")));
    if (!cl.traceFile.isEmpty()) {
        try {
            dm->ADOCon.setTraceFile(cl.traceFile);
        } catch (const db::DbError& e) {
            return printAndExit(e.text(), 1);
        }
    }

    auto form4 = std::make_unique<mainwin::TForm4>(dialogs);
    app::Form4 = form4.get();
    if (!form4->FormCreate()) {
        app::Form4 = nullptr;
        app::DM = nullptr;
        return 0;
    }

    auto dm2 = std::make_unique<db::TDM2>(&dm->ADOCon);
    app::DM2 = dm2.get();

    int code = 0;
    {
        mainwin::MainWindowView window(*form4, dialogs);
        dialogs.setParentWidget(&window);
        app::attachMainWindow(window, *form4, dialogs);
        // Without a window manager (a bare X server) maximising does
        // nothing: take the screen's working area first.
        if (QScreen* screen = QGuiApplication::primaryScreen())
            window.setGeometry(screen->availableGeometry());
        window.showMaximized();
        code = QApplication::exec();
        dialogs.setParentWidget(nullptr);
    }

    app::Form4 = nullptr;
    form4.reset();
    app::DM2 = nullptr;
    dm2.reset();
    app::DM = nullptr;
    dm.reset(); // closes the connection
    return code;
}
