#include "app/startup_view.h"

#include "app/kinds.h"
#include "app/program.h"
#include "main/main_window.h"
#include "main/main_window_view.h"
#include "ui/qt/form_lifecycle.h"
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
    Kinds::forEach([&]<typename Kind>() { dialogs.addView<Kind>(); });
}

QtProgram::QtProgram(const QString& dataFolder, const QString& traceFile, std::unique_ptr<ui::qt::QtDialogs> dialogs)
    : m_dialogs(dialogs ? std::move(dialogs) : std::make_unique<ui::qt::QtDialogs>())
{
    registerViews(*m_dialogs);
    m_program = std::make_unique<Program>(*m_dialogs, dataFolder, traceFile);
}

QtProgram::~QtProgram()
{
    // The views go before the screen models they show.
    if (m_window) {
        m_dialogs->setParentWidget(nullptr);
        m_window.reset();
    }
    m_program.reset();
}

db::TDM& QtProgram::dm()
{
    return m_program->dm();
}

mainwin::TForm4* QtProgram::form4()
{
    return m_program->form4();
}

bool QtProgram::createMainWindow()
{
    return m_program->createMainWindow();
}

void QtProgram::showMainWindow()
{
    m_program->createDM2();
    mainwin::TForm4& form4 = *m_program->form4();
    m_window = std::make_unique<mainwin::MainWindowView>(form4, *m_dialogs);
    m_dialogs->setParentWidget(m_window.get());
    ui::qt::attachLifecycle(m_window.get(), form4, *m_dialogs);
    // Without a window manager (a bare X server) maximising does nothing:
    // take the screen's working area first.
    if (QScreen* screen = QGuiApplication::primaryScreen())
        m_window->setGeometry(screen->availableGeometry());
    m_window->showMaximized();
}

} // namespace mivo::app
