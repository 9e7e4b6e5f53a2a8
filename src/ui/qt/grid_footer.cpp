/*
 * Paints the totals row under a DataGrid and presents it to screen readers. Each cell's place
 * follows the grid's horizontal header: frozen columns use their unscrolled section position, the
 * others their scrolled one, both offset by where the grid's viewport starts inside the strip.
 * Texts come from the model's footerText, tints and tooltips from the grid's column description. A
 * per-column cache keeps the tint and the measured text width and is emptied when the font
 * changes. An accessibility factory is installed once; it gives the strip an interface whose
 * children are the shown, non-empty cells, created on demand and registered by id.
 */
#include "ui/qt/grid_footer.h"

#include "ui/qt/data_grid.h"
#include "ui/qt/dataset_model.h"
#include "ui/qt/grid_delegates.h"

#include <QAccessible>
#include <QAccessibleWidget>
#include <QHash>
#include <QHeaderView>
#include <QHelpEvent>
#include <QPainter>
#include <QPointer>
#include <QStyleOptionHeader>
#include <QToolTip>

namespace mivo::ui::qt {

namespace {

// The style returns the grid line colour as an int hint; it is reread as an RGBA value so the
// footer's lines match the table's.
QColor gridLineColor(const QWidget* widget)
{
    QStyleOption opt;
    opt.initFrom(widget);
    return QColor::fromRgba(
        static_cast<QRgb>(widget->style()->styleHint(QStyle::SH_Table_GridLineColor, &opt, widget)));
}

// What a screen reader finds in the footer: the row is named "Итоги", each
// cell that shows something is a child named by its column and its text
// ("Лекции: 36"), and the row's description reads them all in the order
// the columns stand.
class FooterCellAccessible : public QAccessibleInterface {
public:
    // One footer cell for accessibility, named by its logical column; the strip is held through a
    // QPointer, so after the strip is deleted the cell reports itself invalid instead of reaching
    // a deleted widget.
    FooterCellAccessible(FooterStrip* strip, int logicalColumn) : m_strip(strip), m_column(logicalColumn) { }

    bool isValid() const override { return m_strip && m_column < m_strip->columnCount(); }
    QObject* object() const override { return nullptr; }
    QWindow* window() const override { return m_strip ? m_strip->window()->windowHandle() : nullptr; }
    QAccessibleInterface* focusChild() const override { return nullptr; }
    QAccessibleInterface* childAt(int, int) const override { return nullptr; }
    QAccessibleInterface* parent() const override { return QAccessible::queryAccessibleInterface(m_strip.data()); }
    QAccessibleInterface* child(int) const override { return nullptr; }
    int childCount() const override { return 0; }
    int indexOfChild(const QAccessibleInterface*) const override { return -1; }
    QString text(QAccessible::Text t) const override
    {
        if (!isValid())
            return {};
        // The name joins the column title and the text ("Лекции: 36"); the value is the bare
        // footer text.
        switch (t) {
        case QAccessible::Name:
            return m_strip->cellAccessibleText(m_column);
        case QAccessible::Value:
            return m_strip->cellText(m_column);
        default:
            return {};
        }
    }
    void setText(QAccessible::Text, const QString&) override { }
    QRect rect() const override
    {
        if (!isValid())
            return {};
        const QRect r = m_strip->cellRect(m_column);
        // Accessibility wants screen coordinates, so the strip-local rect is mapped to global; a
        // hidden column's empty rect stays empty.
        return r.isEmpty() ? QRect() : QRect(m_strip->mapToGlobal(r.topLeft()), r.size());
    }
    QAccessible::Role role() const override { return QAccessible::Cell; }
    QAccessible::State state() const override
    {
        QAccessible::State s;
        s.readOnly = true;
        s.invisible = !isValid() || m_strip->cellRect(m_column).isEmpty() || !m_strip->isVisible();
        return s;
    }

private:
    QPointer<FooterStrip> m_strip;
    int m_column;
};

// The cells are not QObjects, so the footer's interface keeps the registered id of each cell
// interface it has made, by logical column.
class FooterAccessible : public QAccessibleWidget {
public:
    explicit FooterAccessible(FooterStrip* strip) : QAccessibleWidget(strip, QAccessible::Footer) { }
    // Cell interfaces registered in child() are deleted with the footer's interface.
    ~FooterAccessible() override
    {
        for (QAccessible::Id id : std::as_const(m_cells))
            QAccessible::deleteAccessibleInterface(id);
    }

    FooterStrip* strip() const { return static_cast<FooterStrip*>(object()); }

    QString text(QAccessible::Text t) const override
    {
        // Only a description set on the widget itself replaces the one built from the shown cells.
        if (t == QAccessible::Description && strip()->accessibleDescription().isEmpty()) {
            QStringList cells;
            for (int column : strip()->shownCells())
                cells << strip()->cellAccessibleText(column);
            return cells.join(QStringLiteral("; "));
        }
        return QAccessibleWidget::text(t);
    }

    int childCount() const override { return int(strip()->shownCells().size()); }
    // The index counts shown cells in visual order, not logical columns: with shown cells {4, 1},
    // child(0) is column 4. Each column's interface is made once and reused, so repeated queries
    // return the same object.
    QAccessibleInterface* child(int index) const override
    {
        const QList<int> shown = strip()->shownCells();
        if (index < 0 || index >= shown.size())
            return nullptr;
        const int column = shown.at(index);
        auto found = m_cells.constFind(column);
        if (found != m_cells.constEnd())
            return QAccessible::accessibleInterface(*found);
        auto* cell = new FooterCellAccessible(strip(), column);
        m_cells.insert(column, QAccessible::registerAccessibleInterface(cell));
        return cell;
    }
    // Returns -1 when the child's column is no longer shown, for example after its text became
    // empty.
    int indexOfChild(const QAccessibleInterface* child) const override
    {
        const QList<int> shown = strip()->shownCells();
        for (int i = 0; i < shown.size(); ++i) {
            auto found = m_cells.constFind(shown.at(i));
            if (found != m_cells.constEnd() && QAccessible::accessibleInterface(*found) == child)
                return i;
        }
        return -1;
    }

private:
    // Mutable because the const child() fills it.
    mutable QHash<int, QAccessible::Id> m_cells;
};

// Qt asks the factory for many objects; only a FooterStrip gets an interface, all others fall
// through with null.
QAccessibleInterface* footerAccessible(const QString& className, QObject* object)
{
    if (className == QLatin1String(FooterStrip::staticMetaObject.className()))
        if (auto* strip = qobject_cast<FooterStrip*>(object))
            return new FooterAccessible(strip);
    return nullptr;
}

} // namespace

FooterStrip::FooterStrip(DataGrid* grid) : QWidget(grid), m_grid(grid)
{
    // The function-local static runs the lambda once per process, so several grids do not install
    // the factory twice.
    static const bool accessible = [] {
        QAccessible::installFactory(footerAccessible);
        return true;
    }();
    Q_UNUSED(accessible);
    setObjectName(QStringLiteral("footer"));
    setAccessibleName(QStringLiteral("Итоги"));
    // paintEvent fills every pixel (corner and cell area), so Qt need not clear the background
    // first.
    setAttribute(Qt::WA_OpaquePaintEvent);
}

int FooterStrip::cellsLeft() const
{
    // Both geometries are in the grid's coordinates, so the difference is where cells start in the
    // strip: a viewport at x 30 with the strip at x 0 gives 30.
    return m_grid->viewport()->geometry().left() - geometry().left();
}

QRect FooterStrip::cellRect(int logicalColumn) const
{
    const QHeaderView* header = m_grid->horizontalHeader();
    // Out-of-range or hidden columns give an empty rect, which every caller treats as not drawn.
    if (logicalColumn < 0 || logicalColumn >= header->count() || header->isSectionHidden(logicalColumn))
        return {};
    // Frozen columns keep their unscrolled position; the others follow horizontal scrolling, so a
    // section at 200 scrolled by 150 lands at 50.
    const int position = m_grid->isPinned(logicalColumn) ? header->sectionPosition(logicalColumn)
                                                         : header->sectionViewportPosition(logicalColumn);
    return QRect(cellsLeft() + position, 0, header->sectionSize(logicalColumn), height());
}

QString FooterStrip::cellText(int logicalColumn) const
{
    return m_grid->datasetModel()->footerText(logicalColumn);
}

int FooterStrip::columnCount() const
{
    return m_grid->horizontalHeader()->count();
}

// Walking visual indexes puts accessible children in the order the columns stand on screen.
QList<int> FooterStrip::shownCells() const
{
    QList<int> out;
    const QHeaderView* header = m_grid->horizontalHeader();
    for (int visual = 0; visual < header->count(); ++visual) {
        const int logical = header->logicalIndex(visual);
        if (!header->isSectionHidden(logical) && !cellText(logical).isEmpty())
            out.append(logical);
    }
    return out;
}

QString FooterStrip::cellAccessibleText(int logicalColumn) const
{
    // Collapsing whitespace turns a multi-line title into one line; without a title only the text
    // is read.
    const QString title
        = m_grid->model()->headerData(logicalColumn, Qt::Horizontal, Qt::AccessibleTextRole).toString().simplified();
    const QString text = cellText(logicalColumn);
    return title.isEmpty() ? text : title + QStringLiteral(": ") + text;
}

// A font change makes every measured width stale, so the whole cache is dropped and rebuilt column
// by column.
FooterStrip::Cell& FooterStrip::cell(int logicalColumn)
{
    if (font() != m_cellFont) {
        m_cells.clear();
        m_cellFont = font();
    }
    // The cache is indexed by logical column and grows to the highest one asked for.
    if (size_t(logicalColumn) >= m_cells.size())
        m_cells.resize(size_t(logicalColumn) + 1);
    Cell& c = m_cells[size_t(logicalColumn)];
    const GridColumn& column = m_grid->grid().columns[size_t(logicalColumn)];
    // The column's own tint, or the plan coverage's when the window set one.
    const QString tintName = m_grid->grid().footerTint(logicalColumn);
    // QString's == treats null and empty alike, so the isNull test makes a switch between them
    // refresh the entry too.
    if (c.tintName != tintName || (c.tintName.isNull() != tintName.isNull())) {
        c.tintName = tintName;
        const QColor tint(tintName);
        // An empty or unparseable name leaves the colour invalid, and paintCell then uses the
        // window colour.
        c.tint = !tintName.isEmpty() && tint.isValid() ? tint : QColor();
    }
    const QString text = cellText(logicalColumn);
    // A negative advance marks an entry not yet measured; the width is taken in the bold font for
    // bold columns so drawFittedText can skip measuring a text that fits.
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
    // Each cell paints its own ground and right-hand line, so a tint covers exactly its column.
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
    // Three pixels per side when the text plus six fits, else kNumberMargin: text 40 wide in a
    // 45-pixel cell needs 46, so it gets 1 per side and a 43-pixel area.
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
    // The clip keeps scrolled cells from painting over the corner left of the cells.
    painter.setClipRect(area);
    const QHeaderView* header = m_grid->horizontalHeader();
    const QColor line = gridLineColor(m_grid);
    // Frozen columns are collected here and painted after the loop, so they cover scrolled cells
    // passing beneath them.
    QList<int> pinned;
    for (int visual = 0; visual < header->count(); ++visual) {
        const int logical = header->logicalIndex(visual);
        if (m_grid->isPinned(logical)) {
            pinned.append(logical);
            continue;
        }
        const QRect rect = cellRect(logical);
        // Cells scrolled wholly outside the area are skipped.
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
    // The top line separates the totals from the grid's last row.
    painter.drawLine(area.topLeft(), area.topRight());
}

bool FooterStrip::event(QEvent* event)
{
    // The first column in logical order whose rect holds the pointer decides; passing its rect to
    // showText lets the tip close when the pointer leaves that cell.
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
        // No column tooltip under the pointer hides any tip shown; returning true keeps QWidget's
        // own tooltip handling from running.
        QToolTip::hideText();
        event->ignore();
        return true;
    }
    return QWidget::event(event);
}

} // namespace mivo::ui::qt
