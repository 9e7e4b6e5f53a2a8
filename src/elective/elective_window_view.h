#pragma once

#include <QWidget>

namespace mivo::ui::qt {
class DataGrid;
class QtDialogs;
} // namespace mivo::ui::qt

namespace mivo::elective {

class TForm10;

// The elective-load window on screen: the nine selectors with the plan
// hours and registered students beside them, the grid of the stream's rows
// and the command strip under it. No logic: every action goes to TForm10.
class ElectiveWindowView : public QWidget {
    Q_OBJECT
public:
    ElectiveWindowView(TForm10& form, ui::qt::QtDialogs& dialogs, QWidget* parent = nullptr);
    ~ElectiveWindowView() override;

    ui::qt::DataGrid* grid() const { return m_grid; }

private:
    ui::qt::DataGrid* m_grid = nullptr;
};

} // namespace mivo::elective
