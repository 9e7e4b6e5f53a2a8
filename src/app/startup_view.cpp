#include "app/startup_view.h"

#include "auth/login_window.h"
#include "auth/login_window_view.h"
#include "main/main_window.h"
#include "main/main_window_view.h"
#include "ui/qt/qt_dialogs.h"

namespace mivo::app {

void registerViews(ui::qt::QtDialogs& dialogs)
{
    auth::registerLoginView(dialogs);
}

void attachMainWindow(mainwin::MainWindowView& view, mainwin::TForm4& form, ui::qt::QtDialogs& dialogs)
{
    Q_UNUSED(view);
    Q_UNUSED(dialogs);
    // The elective-load window is not built yet: its button says so rather
    // than pretend to work.
    form.RzBitBtn3.setEnabled(false);
    form.RzBitBtn3.setHint(QStringLiteral("Это окно пока недоступно: оно появится в следующей версии программы."));
}

} // namespace mivo::app
