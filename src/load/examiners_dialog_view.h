#pragma once

#include "ui/qt/view_helpers.h"

namespace mivo::ui {
class Dialogs;
}

namespace mivo::ui::qt {
class DataGrid;
}

namespace mivo::load {

class TForm8;

// "Список экзаменаторов": the band with the selection, the buttons
// "Добавить", "Сохранить", "Удалить", and the examiners' grid filling the
// rest. Closing the window saves a pending change first (a refused save
// keeps it open).
class ExaminersView : public ui::qt::FormDialog {
public:
    ExaminersView(TForm8& form, ui::Dialogs& dialogs, QWidget* parent = nullptr);

    ui::qt::DataGrid* grid() const { return m_grid; }

private:
    ui::qt::DataGrid* m_grid = nullptr;
};

} // namespace mivo::load
