#pragma once

#include <QLayout>

#include <limits>
#include <vector>

namespace mivo::ui::qt {

// Lays its items out left to right and wraps to a new row when the next one
// would not fit at its minimum width, so a band of panels stays whole on a
// narrow screen: what does not fit beside goes underneath. Within a row the
// room beyond the minimum widths is shared by the items' stretch factors;
// each row is as high as its highest item (items whose height depends on
// their width are asked for it). Wrapping is decided by width alone, so the
// layout is stable while the height changes. Widgets are held by items
// that keep their size hints until the widget changes them.
class WrapLayout : public QLayout {
public:
    explicit WrapLayout(QWidget* parent = nullptr, int spacing = 6);
    ~WrapLayout() override;

    // Adds a widget with a stretch factor (0: keeps its preferred width).
    void addWidget(QWidget* widget, int stretch);
    using QLayout::addWidget;

    // Number of rows at the given width (for tests and for views that adapt
    // their content to the arrangement).
    int rowsForWidth(int width) const;

    void addItem(QLayoutItem* item) override;
    QLayoutItem* itemAt(int index) const override;
    QLayoutItem* takeAt(int index) override;
    int count() const override;
    Qt::Orientations expandingDirections() const override;
    bool hasHeightForWidth() const override;
    int heightForWidth(int width) const override;
    QSize minimumSize() const override;
    QSize sizeHint() const override;
    void setGeometry(const QRect& rect) override;
    // Forgets the measurements kept since the last change of an item.
    void invalidate() override;

private:
    // Lays out in the rectangle; with apply false only measures. Returns the
    // height used and the number of rows.
    int arrange(const QRect& rect, bool apply, int* rows = nullptr) const;

    std::vector<QLayoutItem*> m_items;
    std::vector<int> m_stretch;
    // Measurements asked for again and again while the window lays out
    // (the layouts above ask for the height at a width many times); kept
    // until an item or its size hints change (invalidate).
    struct Height {
        int width = std::numeric_limits<int>::min(); // none yet
        int height = 0;
    };
    mutable Height m_heights[3];
    mutable int m_nextHeight = 0;
    mutable QSize m_minimum;
    mutable QSize m_hint;
};

} // namespace mivo::ui::qt
