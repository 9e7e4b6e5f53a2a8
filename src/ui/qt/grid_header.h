#pragma once

#include <QFont>
#include <QHash>
#include <QHeaderView>
#include <QPixmap>

#include <QStyleOptionHeader>

#include <vector>

// The two headers of a data grid.
namespace mivo::ui::qt {

// Column titles: wrapped over several lines, or written bottom-up for the
// columns whose title is vertical (DatasetModel::VerticalTitleRole). The
// header is as high as its tallest title needs: the longest vertical title
// on one line (or on two when its column is wide enough for two), the
// horizontal titles wrapped to their column's width.
class GridHeader : public QHeaderView {
    Q_OBJECT

public:
    explicit GridHeader(QWidget* parent = nullptr);

    QSize sizeHint() const override;
    // Height the title of a section needs at a given width.
    int titleHeight(int logicalIndex, int width) const;

protected:
    void paintSection(QPainter* painter, const QRect& rect, int logicalIndex) const override;
    QSize sectionSizeFromContents(int logicalIndex) const override;
    void changeEvent(QEvent* event) override;

private:
    void drawSection(QPainter* painter, const QRect& rect, QStyleOptionHeader opt, bool vertical) const;
    // Each section as last drawn, by what its look depends on.
    mutable QHash<QString, QPixmap> m_sections;
    // Measuring a title lays its text out: the height of each section is
    // kept with what it depends on (title, direction, width, font) and
    // measured again only when one of them changed.
    struct Measured {
        QString title;
        bool vertical = false;
        int width = -1;
        int height = 0;
    };
    int measureTitle(const QString& title, bool vertical, int width) const;
    mutable std::vector<Measured> m_measured;
    mutable QFont m_measuredFont;
};

// The indicator column: the row number and, on the current row, the marker
// (a triangle; a pencil while the row is edited; a star on a new row).
class RowIndicatorHeader : public QHeaderView {
    Q_OBJECT

public:
    explicit RowIndicatorHeader(QWidget* parent = nullptr);

    // Whether the rows are numbered (the width leaves room for the numbers).
    void setShowNumbers(bool on);

protected:
    void paintSection(QPainter* painter, const QRect& rect, int logicalIndex) const override;
    QSize sectionSizeFromContents(int logicalIndex) const override;

private:
    bool m_numbers = true;
};

} // namespace mivo::ui::qt
