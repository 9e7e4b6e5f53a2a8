#pragma once

#include <QWidget>

namespace mivo::ui::qt {

class DataGrid;

// The footer row of a data grid: one cell under each column, showing the
// grid's footer text (sums with the decimal comma, a fixed text, a count)
// with the column's footer alignment, tint and boldness. It lies in the
// bottom viewport margin of the grid and follows the column header: section
// positions and sizes, moved and hidden sections, horizontal scrolling.
// Texts are read when painted; the grid caches its sums until the dataset
// changes, so a repaint costs nothing per row.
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

protected:
    void paintEvent(QPaintEvent* event) override;
    bool event(QEvent* event) override;

private:
    void paintCell(QPainter& painter, int logicalColumn, const QRect& rect) const;

    DataGrid* m_grid;
};

} // namespace mivo::ui::qt
