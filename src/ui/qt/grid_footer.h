#pragma once

#include <QColor>
#include <QFont>
#include <QList>
#include <QWidget>

#include <vector>

namespace mivo::ui::qt {

class DataGrid;

// The footer row of a data grid: one cell under each column, showing the
// grid's footer text (sums with the decimal comma, a fixed text, a count)
// with the column's footer alignment, tint and boldness. It lies in the
// bottom viewport margin of the grid and follows the column header: section
// positions and sizes, moved and hidden sections, horizontal scrolling.
// Texts are read when painted; the grid caches its sums until the dataset
// changes, so a repaint costs nothing per row, and a text is measured only
// when it (or the font) changed.
class FooterStrip : public QWidget {
    Q_OBJECT

public:
    explicit FooterStrip(DataGrid* grid);

    // The cell under a column, in this widget's coordinates; empty when the
    // column is hidden.
    QRect cellRect(int logicalColumn) const;
    // The text shown under a column.
    QString cellText(int logicalColumn) const;
    // Left edge of the cells' area (right of the indicator column's corner).
    int cellsLeft() const;
    // Number of columns of the grid.
    int columnCount() const;
    // The columns whose cell shows something, in the order they stand.
    QList<int> shownCells() const;
    // What a screen reader says of a cell: its column's title and its text
    // ("Лекции: 36").
    QString cellAccessibleText(int logicalColumn) const;

protected:
    void paintEvent(QPaintEvent* event) override;
    bool event(QEvent* event) override;

private:
    // What a cell shows, measured once per change of its text or font
    // rather than on every paint.
    struct Cell {
        QString text;
        bool bold = false;
        int advance = -1;
        QColor tint; // invalid: none
        QString tintName;
    };
    void paintCell(QPainter& painter, int logicalColumn, const QRect& rect, const QColor& line);
    Cell& cell(int logicalColumn);

    DataGrid* m_grid;
    std::vector<Cell> m_cells;
    QFont m_cellFont;
};

} // namespace mivo::ui::qt
