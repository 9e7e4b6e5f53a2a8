#pragma once

#include "ui/grid.h"

#include <QString>

#include <vector>

namespace mivo::db {
class Dataset;
}

// The load row (a row of MIVO) as the windows use it.
namespace mivo::load {

// The grid columns of a load row from the first hour column to the delete
// button, the same for the regular and the elective grid: 23 hour columns
// with footer sums (tinted where the department looks first), the bold
// total, the sheet check box, the kind of hours, plan or fact, the grading
// scale and the delete button. acceptanceTitle is the title of the
// credit/exam acceptance column, which the two grids word differently.
std::vector<ui::GridColumn> hourGridColumns(const QString& acceptanceTitle);

// What a grid's rows are checked against: the rows of one group (the
// distribution window), or the rows of one stream of an elective
// discipline (the elective window). A stream is one teacher's group of
// students who chose the discipline and carries the same hours as one
// group of a regular discipline: the entry's plan for one group.
enum class PlanOf { Group, Stream };

// Checks the footer sums of the lecture, laboratory and practical columns
// against the curriculum entry's plan hours for one group (p51, p52, p53 as
// read for the plan panel: lk, lb, pr of the given dataset's current row; a
// NULL plan is no hours). An empty or closed dataset leaves them unchecked.
// Rows with hours and no teacher are not given against the plan: they are
// marked (markRowsWithoutTeacher) and counted apart.
void setPlanHours(ui::Grid& grid, const db::Dataset& plan, PlanOf of = PlanOf::Group);

// The problem of a load row with hours and no teacher (id_teacher NULL), as
// the grid marks it; empty for any other row.
QString rowWithoutTeacherProblem(const db::Dataset& rows, int row);
extern const QString kRowWithoutTeacher;
// Marks the grid's load rows with hours and no teacher and counts their
// hours apart ("без преподавателя") from the hours given against the plan.
void markRowsWithoutTeacher(ui::Grid& grid);
// The footer sums are no longer checked (no curriculum entry chosen).
void clearPlanHours(ui::Grid& grid);

// Reads a curriculum entry's plan hours into the general statement object
// (lk, lb, pr, srs, their total summ, discipline_modul, component): both
// work windows show them in their plan panel and compare the grid with them.
// educSh is the entry's key as statement text.
void readPlanHours(db::Dataset& exec, const QString& educSh);
// A column of what readPlanHours read, as the panel shows it (empty when
// the entry has no row).
QString planHoursText(const db::Dataset& exec, const char* field);

// Applies the column configuration (rows of mivo_elements, read through the
// given dataset in order_pole order) to a grid, once, when its window is
// created: the first column bound to the field named by r_element (letters
// compared without regard to case) gets the title short_n_element when
// visible is true and is hidden otherwise. A row never shows a column, so a
// hiding row wins over a showing one. Rows naming no column do nothing.
// Applies to any grid bound to load rows.
void applyColumnConfiguration(db::Dataset& elements, ui::Grid& grid);

// Hours belong to a teacher: a load row with hours and no teacher is not
// saved (they would count as distributed to nobody). Raises DbError saying
// so when the current row of the dataset is such a row.
void refuseHoursWithoutTeacher(const db::Dataset& rows);

} // namespace mivo::load
