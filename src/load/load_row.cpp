#include "load/load_row.h"

#include "db/dataset.h"
#include "ui/grid.h"

namespace mivo::load {

void applyColumnConfiguration(db::Dataset& elements, ui::Grid& grid)
{
    elements.open();
    const int rows = elements.recordCount();
    const int fElement = elements.fieldIndexOrThrow(QStringLiteral("r_element"));
    const int fVisible = elements.fieldIndexOrThrow(QStringLiteral("visible"));
    const int fTitle = elements.fieldIndexOrThrow(QStringLiteral("short_n_element"));
    for (int r = 0; r < rows; ++r) {
        const QString field = elements.value(r, fElement).toString();
        const int column = grid.columnOfField(field);
        if (column < 0)
            continue;
        ui::GridColumn& c = grid.columns[size_t(column)];
        if (elements.value(r, fVisible).toBool())
            c.title = elements.value(r, fTitle).toString();
        else
            c.visible = false;
    }
    elements.close();
    grid.columnsChanged();
}

} // namespace mivo::load
