#pragma once

class QLabel;
class QWidget;

namespace mivo::ui::qt {
class DataGrid;
}

namespace mivo::load {

class TeacherYear;

// The line of a teacher's year on screen, under the grid it follows:
// wrapped, so nothing of it is cut on a narrow screen, and told what is
// typed into the grid's cells before a cell is left. Showing it starts its
// reading (TeacherYear::setShown).
QLabel* teacherYearLine(TeacherYear& year, ui::qt::DataGrid* grid, QWidget* parent);

} // namespace mivo::load
