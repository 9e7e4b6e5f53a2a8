// MIVO: distribution of a department's teaching load.
//
// Start-up order: the application object (title "MIVO"), the data module DM
// with the connection, the main window Form4 whose creation runs the login
// modally (cancelling ends the program here), the second data module DM2,
// then the main window shown maximised; its first showing loads the shared
// lists.

#include "app/command_line.h"
#include "app/demo_setup.h"
#include "common/globals.h"
#include "app/startup_view.h"
#include "db/backend.h"
#include "db/db_error.h"

#include <QApplication>
#include <QDir>
#include <QIcon>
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
            QString written = app::writeSettingsBesideExecutable(app::ExeFolder, cl.settings);
#ifdef Q_OS_WIN
            written += u'\n' + app::sqlServerDriverNote(db::installedOdbcDrivers(), db::sqlServerDriverName());
#endif
            return printAndExit(written, 0);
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
    ui::qt::installRussianTranslations();
    app::ExeFolder = QCoreApplication::applicationDirPath();

    std::unique_ptr<app::QtProgram> program;
    try {
        program = std::make_unique<app::QtProgram>(QDir(app::ExeFolder).filePath(QStringLiteral("Data")), cl.traceFile);
    } catch (const db::DbError& e) {
        return printAndExit(e.text(), 1);
    }
    QApplication::setWindowIcon(QIcon(QStringLiteral(":/icons/mivo.png")));
    if (!program->createMainWindow())
        return 0; // the login was cancelled: nothing is shown or loaded
    program->showMainWindow();
    const int code = QApplication::exec();
    program.reset();
    return code;
}
