#pragma once

class QLineEdit;

namespace mivo::ui {
class Dialogs;
class FieldEdit;
} // namespace mivo::ui

namespace mivo::ui::qt {

// A line edit over a field-bound edit: it shows the field of the current
// row and follows it; read-only (or with no row to write to) it takes no
// typing. What the user typed is written into the row when the field loses
// the focus or Enter is pressed (a value the field cannot hold shows the
// error box and the typed text stays for correction); then onExit runs.
void bind(QLineEdit* widget, FieldEdit& control, Dialogs& dialogs);

} // namespace mivo::ui::qt
