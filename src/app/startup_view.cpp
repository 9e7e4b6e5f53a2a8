#include "app/startup_view.h"

#include "app/globals.h"
#include "auth/login_window.h"
#include "db/data_module.h"
#include "db/data_module2.h"
#include "auth/login_window_view.h"
#include "load/add_group_dialog_view.h"
#include "load/distribution_window.h"
#include "load/distribution_window_view.h"
#include "load/examiners_dialog_view.h"
#include "load/stream_group_dialogs_view.h"
#include "main/main_window.h"
#include "main/main_window_view.h"
#include "ui/qt/qt_dialogs.h"

#include <QGuiApplication>
#include <QScreen>

static void initResources()
{
    // Resources of a static library are linked only when referenced.
    Q_INIT_RESOURCE(icons);
}

namespace mivo::app {

void registerViews(ui::qt::QtDialogs& dialogs)
{
    initResources();
    auth::registerLoginView(dialogs);
    load::registerStreamGroupViews(dialogs);
    load::registerAddGroupView(dialogs);
    load::registerExaminersView(dialogs);
}

void attachMainWindow(mainwin::MainWindowView& view, mainwin::TForm4& form, ui::qt::QtDialogs& dialogs)
{
    Q_UNUSED(dialogs);
    view.registerWorkView<load::TForm1>([](load::TForm1& f, ui::qt::QtDialogs& d) -> QWidget* {
        return new load::DistributionWindowView(f, d);
    });
    // The elective-load window is not built yet: its button says so rather
    // than pretend to work.
    form.RzBitBtn3.setEnabled(false);
    form.RzBitBtn3.setHint(QStringLiteral("Это окно пока недоступно: оно появится в следующей версии программы."));
}

} // namespace mivo::app

namespace mivo::app {

Program::Program(const QString& dataFolder, const QString& traceFile, std::unique_ptr<ui::qt::QtDialogs> dialogs)
    : m_dialogs(dialogs ? std::move(dialogs) : std::make_unique<ui::qt::QtDialogs>())
{
    registerViews(*m_dialogs);
    m_dm = std::make_unique<db::TDM>();
    m_dm->ADOCon.setDataFolder(dataFolder);
    if (!traceFile.isEmpty())
        m_dm->ADOCon.setTraceFile(traceFile);
    DM = m_dm.get();
}

Program::~Program()
{
    if (m_window) {
        m_dialogs->setParentWidget(nullptr);
        m_window.reset();
    }
    Form4 = nullptr;
    m_form4.reset();
    DM2 = nullptr;
    m_dm2.reset();
    DM = nullptr;
    m_dm.reset(); // closes the connection
}

bool Program::createMainWindow()
{
    m_form4 = std::make_unique<mainwin::TForm4>(*m_dialogs);
    Form4 = m_form4.get();
    if (m_form4->FormCreate())
        return true;
    Form4 = nullptr;
    m_form4.reset();
    return false;
}

void Program::showMainWindow()
{
    m_dm2 = std::make_unique<db::TDM2>(&m_dm->ADOCon);
    DM2 = m_dm2.get();
    m_window = std::make_unique<mainwin::MainWindowView>(*m_form4, *m_dialogs);
    m_dialogs->setParentWidget(m_window.get());
    attachMainWindow(*m_window, *m_form4, *m_dialogs);
    // Without a window manager (a bare X server) maximising does nothing:
    // take the screen's working area first.
    if (QScreen* screen = QGuiApplication::primaryScreen())
        m_window->setGeometry(screen->availableGeometry());
    m_window->showMaximized();
}

} // namespace mivo::app
