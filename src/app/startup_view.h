#pragma once

namespace mivo::ui::qt {
class QtDialogs;
}
namespace mivo::mainwin {
class MainWindowView;
class TForm4;
}

namespace mivo::app {

// Tells the Qt Dialogs port how to show each modal window's screen model.
void registerViews(ui::qt::QtDialogs& dialogs);

// Hooks the work windows' buttons of the main window to their views.
void attachMainWindow(mainwin::MainWindowView& view, mainwin::TForm4& form, ui::qt::QtDialogs& dialogs);

} // namespace mivo::app
