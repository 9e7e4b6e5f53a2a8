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
#include "auth/settings_file.h"
#include "db/backend.h"
#include "db/db_error.h"
#include "ui/dialogs.h"

#include <QApplication>
#include <QElapsedTimer>
#include <QIcon>
#include <QProgressDialog>
#include <QTextStream>
#include <QTimer>
#include <QWidget>

#include <cstdlib>
#include <memory>

using namespace mivo;

namespace {

int printAndExit(const QString& text, int code)
{
    QTextStream(code == 0 ? stdout : stderr) << text << Qt::endl;
    return code;
}

// --smoke, the check of an installation: once the login window is on screen
// the program says so and closes it, which ends the program as a cancelled
// login does (exit code 0). A login window that does not show within 30
// seconds ends the program with code 3.
void closeLoginWindowOnceShown()
{
    auto* poll = new QTimer(qApp);
    QElapsedTimer since;
    since.start();
    QObject::connect(poll, &QTimer::timeout, [poll, since] {
        for (QWidget* w : QApplication::topLevelWidgets()) {
            if (w->objectName() != QLatin1String("Form7") || !w->isVisible())
                continue;
            QTextStream(stdout) << QStringLiteral("Окно входа показано: %1").arg(w->windowTitle()) << Qt::endl;
            poll->stop();
            w->close();
            return;
        }
        if (since.hasExpired(30000)) {
            QTextStream(stderr) << QStringLiteral("Окно входа не появилось за 30 секунд.") << Qt::endl;
            std::_Exit(3);
        }
    });
    poll->start(50);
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
        const auth::ProgramPlaces places = auth::programPlaces(app::ExeFolder);
        try {
            if (cl.action == app::CommandLine::Action::CreateDemo)
                return printAndExit(app::createDemo(places, cl.scale), 0);
            QString written = app::writeSettings(places, cl.settings, cl.settingsFile);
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
    const auth::ProgramPlaces places = auth::programPlaces(app::ExeFolder);

    std::unique_ptr<app::QtProgram> program;
    try {
        program = std::make_unique<app::QtProgram>(places.dataFolder, cl.traceFile);
    } catch (const db::DbError& e) {
        return printAndExit(e.text(), 1);
    }
    QApplication::setWindowIcon(QIcon(QStringLiteral(":/icons/mivo.png")));
    if (cl.smoke)
        closeLoginWindowOnceShown();
    try {
        // A few seconds at the first start of an installed copy: shown.
        std::unique_ptr<QProgressDialog> shown;
        const QString created = app::createDemoOnFirstRun(places, [&shown](int percent, const QString& stage) {
            if (!shown) {
                shown = std::make_unique<QProgressDialog>();
                shown->setWindowTitle(QStringLiteral("MIVO"));
                shown->setCancelButton(nullptr);
                shown->setRange(0, 100);
                shown->setMinimumDuration(0);
                shown->setMinimumWidth(420);
            }
            shown->setLabelText(QStringLiteral("Первый запуск: создаётся демонстрационная база.\n%1").arg(stage));
            shown->setValue(percent);
            QCoreApplication::processEvents();
        });
        if (!created.isEmpty())
            QTextStream(stdout) << created << Qt::endl;
    } catch (const db::DbError& e) {
        // The login still shows: its settings may name another database.
        const QString text = QStringLiteral("Демонстрационная база не создана: %1").arg(e.text());
        QTextStream(stderr) << text << Qt::endl;
        program->dialogs().error(text);
    }
    if (!program->createMainWindow())
        return 0; // the login was cancelled: nothing is shown or loaded
    program->showMainWindow();
    const int code = QApplication::exec();
    program.reset();
    return code;
}
