#include "ui/qt/grid_footer.h"

#include "ui/qt/data_grid.h"
#include "ui/qt/dataset_model.h"
#include "ui/qt/grid_delegates.h"

#include <QHeaderView>
#include <QHelpEvent>
#include <QPainter>
#include <QStyleOptionHeader>
#include <QToolTip>

namespace mivo::ui::qt {

namespace {

QColor gridLineColor(const QWidget* widget)
{
    QStyleOption opt;
    opt.initFrom(widget);
    return QColor::fromRgba(
        static_cast<QRgb>(widget->style()->styleHint(QStyle::SH_Table_GridLineColor, &opt, widget)));
}

} // namespace

FooterStrip::FooterStrip(DataGrid* grid) : QWidget(grid), m_grid(grid)
{
    setObjectName(QStringLiteral("footer"));
    setAccessibleName(QStringLiteral("Итоги"));
    setAttribute(Qt::WA_OpaquePaintEvent);
}

int FooterStrip::cellsLeft() const
{
    return m_grid->viewport()->geometry().left() - geometry().left();
}

QRect FooterStrip::cellRect(int logicalColumn) const
{
    const QHeaderView* header = m_grid->horizontalHeader();
    if (logicalColumn < 0 || logicalColumn >= header->count() || header->isSectionHidden(logicalColumn))
        return {};
    const int position = m_grid->isPinned(logicalColumn) ? header->sectionPosition(logicalColumn)
                                                         : header->sectionViewportPosition(logicalColumn);
    return QRect(cellsLeft() + position, 0, header->sectionSize(logicalColumn), height());
}

QString FooterStrip::cellText(int logicalColumn) const
{
    return m_grid->datasetModel()->footerText(logicalColumn);
}

FooterStrip::Cell& FooterStrip::cell(int logicalColumn)
{
    if (font() != m_cellFont) {
        m_cells.clear();
        m_cellFont = font();
    }
    if (size_t(logicalColumn) >= m_cells.size())
        m_cells.resize(size_t(logicalColumn) + 1);
    Cell& c = m_cells[size_t(logicalColumn)];
    const GridColumn& column = m_grid->grid().columns[size_t(logicalColumn)];
    // The column's own tint, or the plan coverage's when the window set one.
    const QString tintName = m_grid->grid().footerTint(logicalColumn);
    if (c.tintName != tintName || (c.tintName.isNull() != tintName.isNull())) {
        c.tintName = tintName;
        const QColor tint(tintName);
        c.tint = !tintName.isEmpty() && tint.isValid() ? tint : QColor();
    }
    const QString text = cellText(logicalColumn);
    if (c.advance < 0 || c.text != text || c.bold != column.bold) {
        c.text = text;
        c.bold = column.bold;
        QFont f = font();
        if (c.bold)
            f.setBold(true);
        c.advance = text.isEmpty() ? 0 : QFontMetrics(f).horizontalAdvance(text);
    }
    return c;
}

void FooterStrip::paintCell(QPainter& painter, int logicalColumn, const QRect& rect, const QColor& line)
{
    const GridColumn& column = m_grid->grid().columns[size_t(logicalColumn)];
    const Cell& c = cell(logicalColumn);
    painter.fillRect(rect, c.tint.isValid() ? c.tint : palette().color(QPalette::Window));
    painter.setPen(line);
    painter.drawLine(rect.topRight(), rect.bottomRight());
    if (c.text.isEmpty())
        return;
    // Not bold: the grid's font as it is (an explicit normal weight may
    // match another face).
    QFont f = font();
    if (c.bold)
        f.setBold(true);
    painter.setPen(palette().color(QPalette::WindowText));
    const int margin = c.advance + 6 <= rect.width() ? 3 : kNumberMargin;
    drawFittedText(&painter, rect.adjusted(margin, 0, -margin, 0), column.footerAlignment, c.text, f, c.advance);
}

void FooterStrip::paintEvent(QPaintEvent*)
{
    QPainter painter(this);
    const int left = cellsLeft();
    if (left > 0) {
        // The corner under the indicator column, drawn as a header section.
        QStyleOptionHeader corner;
        corner.initFrom(this);
        corner.rect = QRect(0, 0, left, height());
        corner.orientation = Qt::Vertical;
        corner.position = QStyleOptionHeader::OnlyOneSection;
        style()->drawControl(QStyle::CE_HeaderSection, &corner, &painter, this);
    }
    const QRect area(left, 0, width() - left, height());
    painter.fillRect(area, palette().color(QPalette::Window));
    painter.setClipRect(area);
    const QHeaderView* header = m_grid->horizontalHeader();
    const QColor line = gridLineColor(m_grid);
    QList<int> pinned;
    for (int visual = 0; visual < header->count(); ++visual) {
        const int logical = header->logicalIndex(visual);
        if (m_grid->isPinned(logical)) {
            pinned.append(logical);
            continue;
        }
        const QRect rect = cellRect(logical);
        if (rect.isEmpty() || !rect.intersects(area))
            continue;
        paintCell(painter, logical, rect, line);
    }
    // Frozen columns stay at the left edge, over the scrolled ones.
    for (int logical : pinned) {
        const QRect rect = cellRect(logical);
        if (!rect.isEmpty())
            paintCell(painter, logical, rect, line);
    }
    painter.setPen(line);
    painter.drawLine(area.topLeft(), area.topRight());
}

bool FooterStrip::event(QEvent* event)
{
    if (event->type() == QEvent::ToolTip) {
        const auto* help = static_cast<QHelpEvent*>(event);
        const QHeaderView* header = m_grid->horizontalHeader();
        for (int logical = 0; logical < header->count(); ++logical) {
            const QRect rect = cellRect(logical);
            if (rect.isEmpty() || !rect.contains(help->pos()))
                continue;
            const QString tip = m_grid->grid().footerToolTip(logical);
            if (tip.isEmpty())
                break;
            QToolTip::showText(help->globalPos(), tip, this, rect);
            return true;
        }
        QToolTip::hideText();
        event->ignore();
        return true;
    }
    return QWidget::event(event);
}

} // namespace mivo::ui::qt
