#pragma once

class QWidget;

namespace mivo::ui {
class Dialogs;
class Form;
} // namespace mivo::ui

namespace mivo::ui::qt {

// Runs a screen model's lifecycle for the top-level widget that shows it
// (a dialog, a work window's view, the main window), however the window is
// shown or closed:
//   - the first showing runs FormShow (an error shows the error box; the
//     window stays);
//   - a close request (title bar, a close button, Escape, the program's end)
//     runs FormCloseQuery — false or an error keeps the window open — and
//     then FormClose;
//   - Escape closes the window that way when the model allows it
//     (Form::closesOnEscape), and does nothing otherwise;
//   - Ctrl+S and F5 press the model's saveCommand and refreshCommand, when
//     it has them, wherever the focus is inside the window;
//   - the window's push buttons get their Alt+letter (assignMnemonics).
// The views never wire these steps themselves. The lifecycle lives as long
// as the widget.
class FormLifecycle;
FormLifecycle* attachLifecycle(QWidget* window, Form& form, Dialogs& dialogs);

// Runs FormClose if the window ended without a close request (a dialog
// whose logic closed it with a result); does nothing when it already ran.
void finishLifecycle(FormLifecycle* lifecycle);

} // namespace mivo::ui::qt
