#pragma once

#include <QString>

namespace mivo::db {
class Dataset;
}
namespace mivo::ui {
class Grid;
}

// The load row (a row of MIVO) as the windows use it.
namespace mivo::load {

// Applies the column configuration (rows of mivo_elements, read through the
// given dataset in order_pole order) to a grid, once, when its window is
// created: the first column bound to the field named by r_element (letters
// compared without regard to case) gets the title short_n_element when
// visible is true and is hidden otherwise. A row never shows a column, so a
// hiding row wins over a showing one. Rows naming no column do nothing.
void applyColumnConfiguration(db::Dataset& elements, ui::Grid& grid);

} // namespace mivo::load
