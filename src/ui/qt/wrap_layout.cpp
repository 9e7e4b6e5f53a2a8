#include "ui/qt/wrap_layout.h"

#include <QWidget>
#include <QWidgetItem>

#include <algorithm>

namespace mivo::ui::qt {

WrapLayout::WrapLayout(QWidget* parent, int spacing) : QLayout(parent)
{
    setSpacing(spacing);
    setContentsMargins(0, 0, 0, 0);
}

WrapLayout::~WrapLayout()
{
    while (QLayoutItem* item = takeAt(0))
        delete item;
}

void WrapLayout::addWidget(QWidget* widget, int stretch)
{
    addChildWidget(widget);
    m_items.push_back(new QWidgetItemV2(widget));
    m_stretch.push_back(stretch);
    invalidate();
}

void WrapLayout::addItem(QLayoutItem* item)
{
    m_items.push_back(item);
    m_stretch.push_back(0);
    invalidate();
}

QLayoutItem* WrapLayout::itemAt(int index) const
{
    return index >= 0 && index < count() ? m_items[size_t(index)] : nullptr;
}

QLayoutItem* WrapLayout::takeAt(int index)
{
    if (index < 0 || index >= count())
        return nullptr;
    QLayoutItem* item = m_items[size_t(index)];
    m_items.erase(m_items.begin() + index);
    m_stretch.erase(m_stretch.begin() + index);
    invalidate();
    return item;
}

int WrapLayout::count() const
{
    return int(m_items.size());
}

Qt::Orientations WrapLayout::expandingDirections() const
{
    return Qt::Horizontal;
}

bool WrapLayout::hasHeightForWidth() const
{
    return true;
}

void WrapLayout::invalidate()
{
    for (Height& h : m_heights)
        h = Height {};
    m_minimum = QSize();
    m_hint = QSize();
    QLayout::invalidate();
}

int WrapLayout::heightForWidth(int width) const
{
    for (const Height& h : m_heights)
        if (h.width == width)
            return h.height;
    const QMargins m = contentsMargins();
    Height& h = m_heights[m_nextHeight];
    m_nextHeight = (m_nextHeight + 1) % 3;
    h.height = arrange(QRect(0, 0, std::max(0, width), 0), false) + m.top() + m.bottom();
    h.width = width;
    return h.height;
}

int WrapLayout::rowsForWidth(int width) const
{
    int rows = 0;
    arrange(QRect(0, 0, width, 0), false, &rows);
    return rows;
}

QSize WrapLayout::minimumSize() const
{
    if (m_minimum.isValid())
        return m_minimum;
    // As narrow as the widest item: everything else goes underneath.
    int w = 0;
    for (QLayoutItem* item : m_items)
        if (!item->isEmpty())
            w = std::max(w, item->minimumSize().width());
    const QMargins m = contentsMargins();
    m_minimum = QSize(w + m.left() + m.right(), heightForWidth(w + m.left() + m.right()));
    return m_minimum;
}

QSize WrapLayout::sizeHint() const
{
    if (m_hint.isValid())
        return m_hint;
    // One row of preferred widths.
    int w = 0;
    int n = 0;
    for (QLayoutItem* item : m_items) {
        if (item->isEmpty())
            continue;
        w += item->sizeHint().width();
        ++n;
    }
    if (n > 1)
        w += spacing() * (n - 1);
    const QMargins m = contentsMargins();
    w += m.left() + m.right();
    m_hint = QSize(w, heightForWidth(w));
    return m_hint;
}

void WrapLayout::setGeometry(const QRect& rect)
{
    QLayout::setGeometry(rect);
    arrange(rect.marginsRemoved(contentsMargins()), true);
}

int WrapLayout::arrange(const QRect& rect, bool apply, int* rows) const
{
    const int gap = spacing();
    const int width = std::max(0, rect.width());
    // Rows of item indices, each filled while the minimum widths fit.
    std::vector<std::vector<size_t>> lines;
    int used = 0;
    for (size_t i = 0; i < m_items.size(); ++i) {
        if (m_items[i]->isEmpty())
            continue;
        const int min = m_items[i]->minimumSize().width();
        if (lines.empty() || (used + gap + min > width && !lines.back().empty())) {
            lines.emplace_back();
            used = min;
        } else {
            used += gap + min;
        }
        lines.back().push_back(i);
    }
    if (rows)
        *rows = int(lines.size());

    int y = rect.top();
    for (const auto& line : lines) {
        // Widths: minimum, then the room left up to the preferred widths,
        // then what remains by stretch.
        std::vector<int> w(line.size());
        int total = gap * int(line.size() - 1);
        int stretchSum = 0;
        for (size_t k = 0; k < line.size(); ++k) {
            w[k] = m_items[line[k]]->minimumSize().width();
            total += w[k];
            stretchSum += m_stretch[line[k]];
        }
        int room = width - total;
        for (size_t k = 0; k < line.size() && room > 0; ++k) {
            const int grow = std::min(room, std::max(0, m_items[line[k]]->sizeHint().width() - w[k]));
            if (m_stretch[line[k]] == 0) {
                w[k] += grow;
                room -= grow;
            }
        }
        if (room > 0 && stretchSum > 0) {
            int given = 0;
            int acc = 0;
            for (size_t k = 0; k < line.size(); ++k) {
                if (m_stretch[line[k]] == 0)
                    continue;
                acc += m_stretch[line[k]];
                const int share = room * acc / stretchSum - given;
                given += share;
                w[k] += share;
            }
        }
        for (size_t k = 0; k < line.size(); ++k)
            w[k] = std::min(w[k],
                            std::max(m_items[line[k]]->maximumSize().width(), m_items[line[k]]->minimumSize().width()));

        int height = 0;
        for (size_t k = 0; k < line.size(); ++k) {
            QLayoutItem* item = m_items[line[k]];
            const int h = item->hasHeightForWidth() ? item->heightForWidth(w[k]) : item->sizeHint().height();
            height = std::max(height, std::max(h, item->minimumSize().height()));
        }
        if (apply) {
            int x = rect.left();
            for (size_t k = 0; k < line.size(); ++k) {
                QLayoutItem* item = m_items[line[k]];
                const int h = item->hasHeightForWidth() ? item->heightForWidth(w[k])
                                                        : std::min(height, item->maximumSize().height());
                item->setGeometry(QRect(x, y, w[k], std::max(h, item->minimumSize().height())));
                x += w[k] + gap;
            }
        }
        y += height + gap;
    }
    return lines.empty() ? 0 : y - gap - rect.top();
}

} // namespace mivo::ui::qt
