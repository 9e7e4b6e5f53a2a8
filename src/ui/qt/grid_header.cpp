#include "ui/qt/grid_header.h"

#include "ui/qt/dataset_model.h"

#include <QEvent>
#include <QPainter>
#include <QPainterPath>
#include <QStyleOptionHeader>

namespace mivo::ui::qt {

namespace {

constexpr int kMargin = 3;
// A vertical title longer than this wraps (when its column holds two lines)
// or is cut; the header never grows beyond it.
constexpr int kMaxVerticalTitle = 240;
constexpr int kMarkerWidth = 9;

QString titleOf(const QHeaderView* header, int logicalIndex)
{
    return header->model()
        ? header->model()->headerData(logicalIndex, header->orientation(), Qt::DisplayRole).toString()
        : QString();
}

bool isVertical(const QHeaderView* header, int logicalIndex)
{
    return header->model()
        && header->model()->headerData(logicalIndex, header->orientation(), DatasetModel::VerticalTitleRole).toBool();
}

} // namespace

// --- GridHeader -------------------------------------------------------------------

GridHeader::GridHeader(QWidget* parent) : QHeaderView(Qt::Horizontal, parent)
{
    setSectionsMovable(true);
    setSectionsClickable(false);
    setHighlightSections(true);
    setDefaultAlignment(Qt::AlignCenter);
    setMinimumSectionSize(12);
    setTextElideMode(Qt::ElideNone);
}

int GridHeader::titleHeight(int logicalIndex, int width) const
{
    const QString title = titleOf(this, logicalIndex);
    const bool vertical = isVertical(this, logicalIndex);
    if (logicalIndex < 0)
        return measureTitle(title, vertical, width);
    if (font() != m_measuredFont) {
        m_measured.clear();
        m_measuredFont = font();
    }
    if (size_t(logicalIndex) >= m_measured.size())
        m_measured.resize(size_t(logicalIndex) + 1);
    Measured& m = m_measured[size_t(logicalIndex)];
    if (m.width != width || m.vertical != vertical || m.title != title) {
        m.height = measureTitle(title, vertical, width);
        m.title = title;
        m.vertical = vertical;
        m.width = width;
    }
    return m.height;
}

int GridHeader::measureTitle(const QString& title, bool vertical, int width) const
{
    if (title.trimmed().isEmpty())
        return 0;
    // Every grid of a window measures the same titles in the same font:
    // what one header measured, the next one (the window opened again) reuses.
    // A vertical title's height depends on the width only through the
    // number of lines the width holds.
    static QHash<QString, int> measured;
    const QFontMetrics fm = fontMetrics();
    const int lines = qMax(1, (width - 2 * kMargin) / fm.lineSpacing());
    const QString key = font().key() + QLatin1Char('|')
        + (vertical ? QStringLiteral("v%1").arg(lines) : QStringLiteral("h%1").arg(width)) + QLatin1Char('|') + title;
    if (const auto it = measured.constFind(key); it != measured.constEnd())
        return *it;
    if (measured.size() > 4096)
        measured.clear();

    int height;
    if (!vertical) {
        const QRect r = fm.boundingRect(QRect(0, 0, qMax(1, width - 2 * kMargin), 100000),
                                        Qt::TextWordWrap | Qt::AlignHCenter, title);
        height = r.height() + 2 * kMargin;
    } else {
        // Bottom-up: the title's length is the height it takes; it wraps only
        // when the column is wide enough for more than one line, at the
        // shortest length (in steps) at which it fits that many lines. A
        // longer length never needs more lines, so the steps are halved.
        const int oneLine = fm.horizontalAdvance(title);
        int length = oneLine;
        if (lines > 1) {
            const int step = qMax(4, fm.averageCharWidth());
            const int first = oneLine / lines;
            const auto fits = [&](int tryLength) {
                const QRect r = fm.boundingRect(QRect(0, 0, tryLength, 100000), Qt::TextWordWrap, title);
                return r.height() <= lines * fm.lineSpacing() && r.width() <= tryLength;
            };
            // Steps first + k * step below oneLine; find the first that fits.
            int lo = 0, hi = first < oneLine ? (oneLine - first - 1) / step + 1 : 0; // hi: no step fits
            while (lo < hi) {
                const int mid = lo + (hi - lo) / 2;
                if (fits(first + mid * step))
                    hi = mid;
                else
                    lo = mid + 1;
            }
            if (first + lo * step < oneLine)
                length = first + lo * step;
        }
        height = qMin(length, kMaxVerticalTitle) + 2 * kMargin + 2;
    }
    measured.insert(key, height);
    return height;
}

QSize GridHeader::sizeHint() const
{
    int height = fontMetrics().height() + 2 * kMargin;
    for (int i = 0; i < count(); ++i)
        if (!isSectionHidden(i))
            height = qMax(height, titleHeight(i, sectionSize(i)));
    return QSize(length(), height);
}

QSize GridHeader::sectionSizeFromContents(int logicalIndex) const
{
    const QFontMetrics fm = fontMetrics();
    int width;
    if (isVertical(this, logicalIndex))
        width = fm.lineSpacing() + 2 * kMargin;
    else
        width = qMin(fm.horizontalAdvance(titleOf(this, logicalIndex)), 200) + 2 * kMargin;
    return QSize(width, titleHeight(logicalIndex, sectionSize(logicalIndex)));
}

void GridHeader::paintSection(QPainter* painter, const QRect& rect, int logicalIndex) const
{
    if (!rect.isValid())
        return;
    QStyleOptionHeader opt;
    initStyleOptionForIndex(&opt, logicalIndex);
    const bool vertical = isVertical(this, logicalIndex);
    // A section looks the same as long as its title, size and state do: it
    // is drawn once into a picture and the picture is shown after that
    // (laying a wrapped or turned title out is most of a header's paint).
    const QString key = QStringLiteral("%1|%2x%3|%4|%5|%6|%7|%8|%9|")
                            .arg(logicalIndex)
                            .arg(rect.width())
                            .arg(rect.height())
                            .arg(int(opt.state))
                            .arg(int(opt.position))
                            .arg(int(opt.selectedPosition))
                            .arg(int(opt.sortIndicator))
                            .arg(int(opt.textAlignment))
                            .arg(vertical ? 1 : 0)
        + opt.text;
    const qreal ratio = devicePixelRatioF();
    auto it = m_sections.constFind(key);
    if (it == m_sections.constEnd() || !qFuzzyCompare(it->devicePixelRatio(), ratio)) {
        if (m_sections.size() > 1024)
            m_sections.clear();
        QPixmap picture(rect.size() * ratio);
        picture.setDevicePixelRatio(ratio);
        picture.fill(Qt::transparent);
        QPainter p(&picture);
        p.setFont(painter->font());
        drawSection(&p, QRect(QPoint(0, 0), rect.size()), opt, vertical);
        p.end();
        it = m_sections.insert(key, picture);
    }
    painter->drawPixmap(rect.topLeft(), *it);
}

void GridHeader::drawSection(QPainter* painter, const QRect& rect, QStyleOptionHeader opt, bool vertical) const
{
    opt.rect = rect;
    const QString title = opt.text;
    const Qt::Alignment alignment = opt.textAlignment;
    opt.text.clear();
    opt.icon = QIcon();
    painter->save();
    style()->drawControl(QStyle::CE_HeaderSection, &opt, painter, this);
    painter->setPen(opt.palette.color(isEnabled() ? QPalette::Active : QPalette::Disabled, QPalette::ButtonText));
    painter->setClipRect(rect.adjusted(1, 1, -1, -1));
    if (vertical) {
        // Rotated a quarter turn left: x runs up from the bottom of the
        // section, y across it.
        painter->translate(rect.left(), rect.bottom() + 1);
        painter->rotate(-90);
        const QRect r(kMargin, 0, rect.height() - 2 * kMargin, rect.width());
        painter->drawText(r, Qt::AlignLeft | Qt::AlignVCenter | Qt::TextWordWrap, title);
    } else {
        painter->drawText(rect.adjusted(kMargin, kMargin, -kMargin, -kMargin), alignment | Qt::TextWordWrap, title);
    }
    painter->restore();
}

void GridHeader::changeEvent(QEvent* event)
{
    // What the pictures of the sections were drawn with has changed.
    if (event->type() == QEvent::FontChange || event->type() == QEvent::PaletteChange
        || event->type() == QEvent::StyleChange || event->type() == QEvent::EnabledChange)
        m_sections.clear();
    QHeaderView::changeEvent(event);
}

// --- RowIndicatorHeader -------------------------------------------------------------

RowIndicatorHeader::RowIndicatorHeader(QWidget* parent) : QHeaderView(Qt::Vertical, parent)
{
    setSectionResizeMode(QHeaderView::Fixed);
    setSectionsClickable(true);
    setHighlightSections(true);
    setDefaultAlignment(Qt::AlignRight | Qt::AlignVCenter);
}

void RowIndicatorHeader::setShowNumbers(bool on)
{
    if (m_numbers == on)
        return;
    m_numbers = on;
    updateGeometry();
    viewport()->update();
}

QSize RowIndicatorHeader::sectionSizeFromContents(int) const
{
    const QFontMetrics fm = fontMetrics();
    const int digits = int(QString::number(qMax(1, count())).size());
    const int text = m_numbers ? fm.horizontalAdvance(QString(qMax(2, digits), QLatin1Char('0'))) + 4 : 0;
    return QSize(kMarkerWidth + 6 + text + kMargin, defaultSectionSize());
}

void RowIndicatorHeader::paintSection(QPainter* painter, const QRect& rect, int logicalIndex) const
{
    if (!rect.isValid())
        return;
    QStyleOptionHeader opt;
    initStyleOptionForIndex(&opt, logicalIndex);
    opt.rect = rect;
    const QString number = opt.text;
    opt.text.clear();
    opt.icon = QIcon();
    painter->save();
    style()->drawControl(QStyle::CE_HeaderSection, &opt, painter, this);
    const QColor ink = opt.palette.color(isEnabled() ? QPalette::Active : QPalette::Disabled, QPalette::ButtonText);
    painter->setPen(ink);
    painter->drawText(rect.adjusted(kMarkerWidth + 6, 0, -kMargin, 0), Qt::AlignRight | Qt::AlignVCenter, number);

    const auto marker = DatasetModel::RowMarker(
        model() ? model()->headerData(logicalIndex, Qt::Vertical, DatasetModel::RowMarkerRole).toInt() : 0);
    const QRect box(rect.left() + 3, rect.center().y() - kMarkerWidth / 2, kMarkerWidth, kMarkerWidth);
    painter->setRenderHint(QPainter::Antialiasing, true);
    switch (marker) {
    case DatasetModel::RowMarker::None:
        break;
    case DatasetModel::RowMarker::Current: {
        // The current row: a triangle pointing at it.
        QPainterPath p;
        p.moveTo(box.left() + 1, box.top());
        p.lineTo(box.right(), box.center().y() + 0.5);
        p.lineTo(box.left() + 1, box.bottom() + 1);
        p.closeSubpath();
        painter->fillPath(p, ink);
        break;
    }
    case DatasetModel::RowMarker::Editing: {
        // Being edited: a text cursor.
        QPen pen(ink, 1.5);
        painter->setPen(pen);
        const double x = box.center().x() + 0.5;
        painter->drawLine(QPointF(x, box.top()), QPointF(x, box.bottom() + 1));
        painter->drawLine(QPointF(x - 2.5, box.top()), QPointF(x + 2.5, box.top()));
        painter->drawLine(QPointF(x - 2.5, box.bottom() + 1), QPointF(x + 2.5, box.bottom() + 1));
        break;
    }
    case DatasetModel::RowMarker::Inserting: {
        // A new row: a star.
        QPen pen(ink, 1.5);
        painter->setPen(pen);
        const QPointF c(box.center().x() + 0.5, box.center().y() + 0.5);
        const double r = kMarkerWidth / 2.0;
        painter->drawLine(QPointF(c.x(), c.y() - r), QPointF(c.x(), c.y() + r));
        painter->drawLine(QPointF(c.x() - r * 0.87, c.y() - r / 2), QPointF(c.x() + r * 0.87, c.y() + r / 2));
        painter->drawLine(QPointF(c.x() - r * 0.87, c.y() + r / 2), QPointF(c.x() + r * 0.87, c.y() - r / 2));
        break;
    }
    }
    painter->restore();
}

} // namespace mivo::ui::qt
