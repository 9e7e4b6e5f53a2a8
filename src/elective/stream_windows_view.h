#pragma once

#include "ui/qt/view_helpers.h"

namespace mivo::ui {
class Dialogs;
}
namespace mivo::ui::qt {
class DataGrid;
}

namespace mivo::elective {

class TForm12;
class TForm13;
class TForm14;

// "Поток": the elective window's selection in read-only fields with the two
// stream buttons under them, the stream box with the stream's kind and name,
// and the planned students per faculty: a strip of four buttons over the
// grid. A status bar at the bottom.
class StreamWindowView : public ui::qt::FormDialog {
public:
    StreamWindowView(TForm12& form, ui::Dialogs& dialogs, QWidget* parent = nullptr);

    ui::qt::DataGrid* grid() const { return m_grid; }

private:
    ui::qt::DataGrid* m_grid = nullptr;
};

// "Добавить поток": the number, the kind of classes, the name with its
// sample, and "Создать новый поток".
class AddStreamView : public ui::qt::FormDialog {
public:
    AddStreamView(TForm13& form, ui::Dialogs& dialogs, QWidget* parent = nullptr);
};

// "Редактировать поток": the number, the kind of classes, the name and
// "Сохранить изменение".
class EditStreamView : public ui::qt::FormDialog {
public:
    EditStreamView(TForm14& form, ui::Dialogs& dialogs, QWidget* parent = nullptr);
};

} // namespace mivo::elective
