#pragma once

#include "ui/qt/view_helpers.h"

namespace mivo::ui {
class Dialogs;
}

namespace mivo::load {

class TForm9;

// "Добавить группу": the teacher's name across the top, the discipline,
// year, semester and faculty under it; below, the hours of the row over
// three columns: the candidate groups, "Добавить", the teacher's groups.
// The window takes the size of its content.
class AddGroupView : public ui::qt::FormDialog {
public:
    AddGroupView(TForm9& form, ui::Dialogs& dialogs, QWidget* parent = nullptr);
};

} // namespace mivo::load
