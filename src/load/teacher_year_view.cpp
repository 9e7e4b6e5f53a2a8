#include "load/teacher_year_view.h"

#include "load/teacher_year.h"
#include "ui/qt/data_grid.h"
#include "ui/qt/view_helpers.h"

#include <QLabel>

namespace mivo::load {

QLabel* teacherYearLine(TeacherYear& year, ui::qt::DataGrid* grid, QWidget* parent)
{
    QLabel* line = ui::qt::label(year.caption, parent);
    line->setWordWrap(true);
    line->setTextInteractionFlags(Qt::TextSelectableByMouse);
    QObject::connect(grid, &ui::qt::DataGrid::typing, line,
                     [&year](int field, const QVariant& value) { year.typing(field, value); });
    year.setShown(true);
    return line;
}

} // namespace mivo::load
