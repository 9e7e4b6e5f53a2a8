#pragma once

#include "ui/controls.h"
#include "ui/dialogs.h"
#include "ui/lists.h"
#include "ui/lookup_selector.h"

#include <functional>

class QAbstractButton;
class QComboBox;
class QCheckBox;
class QLabel;
class QLineEdit;
class QListWidget;
class QObject;
class QWidget;

// Binds a widget to the headless control it shows. The widget follows the
// control's state; the user's actions reach the control (a click runs its
// handler inside ui::runStep, so a database error shows the error box).
// The binding lives as long as the widget.
namespace mivo::ui::qt {

class QtDialogs;

// Keeps the listener as long as the object lives.
void keepWhile(QObject* owner, Subscription subscription);
// Calls fn whenever the control changes, as long as the object lives.
void follow(QObject* owner, Control& control, std::function<void()> fn);

void bind(QLabel* widget, Label& control);
void bind(QAbstractButton* widget, Button& control, Dialogs& dialogs);
// A text field: typed or pasted text holding a character the database cannot
// take (ui/text_check.h) is refused as it arrives, with a tooltip saying why,
// and never reaches the control (the field's validator does this; a view
// that sets a validator of its own replaces it).
void bind(QLineEdit* widget, TextEdit& control, Dialogs& dialogs);
// Calls fn with the message whenever a field bound above refuses a character
// (for a window that shows such messages in a place of its own).
void onRefusedCharacter(QLineEdit* widget, std::function<void(const QString& message)> fn);
// A read-only number field, centred, showing the control's number as the
// control formats it.
void bind(QLineEdit* widget, NumericEdit& control);
void bind(QCheckBox* widget, CheckBox& control);
// A drop-down over a lookup selector: its items are the rows of the
// selector's list (refilled when the list opens or closes), the shown item
// follows the selector, a pick by the user runs the selector's change step.
void bind(QComboBox* widget, LookupSelector& control, Dialogs& dialogs);
// Makes screen readers name every drop-down by its accessible name or its
// caption label (the buddy) and read its entry as its value; Qt alone names
// it by the entry. Done once; the binding of a drop-down and a grid (whose
// editors are drop-downs) call it.
void nameComboBoxesByCaption();
// A list with check marks: its items follow the control, a click on a check
// mark sets the control's item.
void bind(QListWidget* widget, CheckList& control);
// A read-only list of texts following the control.
void bind(QListWidget* widget, ListBox& control);

// A push button whose caption wraps over several lines (QPushButton itself
// never wraps), with an optional picture on its left; the caption follows
// the control.
QAbstractButton* makeWrappingButton(Button& control, Dialogs& dialogs, QWidget* parent,
                                    const QString& picture = QString());

// objectName, visibility and enabled state shared by every binding.
void bindCommon(QWidget* widget, Control& control);

} // namespace mivo::ui::qt
