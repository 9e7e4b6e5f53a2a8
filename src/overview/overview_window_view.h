#pragma once

#include <QWidget>

class QTabWidget;

namespace mivo::ui {
class Grid;
}

namespace mivo::ui::qt {
class DataGrid;
class QtDialogs;
} // namespace mivo::ui::qt

namespace mivo::overview {

class OverviewWindow;

// The department overview on screen: the selectors and the filter on top,
// three tabs (curriculum entries and groups, elective streams, teachers)
// each with its grid. A click on a column's title sorts by it; a
// double-click on a row opens it where it is edited. No logic: every action
// goes to OverviewWindow.
class OverviewWindowView : public QWidget {
    Q_OBJECT
public:
    OverviewWindowView(OverviewWindow& form, ui::qt::QtDialogs& dialogs, QWidget* parent = nullptr);
    ~OverviewWindowView() override;

    QTabWidget* tabs() const { return m_tabs; }
    ui::qt::DataGrid* rowsGrid() const { return m_rows; }
    ui::qt::DataGrid* streamsGrid() const { return m_streams; }
    ui::qt::DataGrid* teachersGrid() const { return m_teachers; }
    ui::qt::DataGrid* teacherRowsGrid() const { return m_teacherRows; }

private:
    ui::qt::DataGrid* addGrid(ui::Grid& grid, const QString& title);
    // The teachers' tab: the teacher to filter by above the totals, or that
    // teacher's rows in their place.
    void addTeachersTab(ui::qt::QtDialogs& dialogs);

    OverviewWindow& m_form;
    ui::qt::QtDialogs& m_dialogs;
    QTabWidget* m_tabs = nullptr;
    ui::qt::DataGrid* m_rows = nullptr;
    ui::qt::DataGrid* m_streams = nullptr;
    ui::qt::DataGrid* m_teachers = nullptr;
    ui::qt::DataGrid* m_teacherRows = nullptr;
};

} // namespace mivo::overview
