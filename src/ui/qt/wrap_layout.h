#pragma once

#include <QLayout>

#include <vector>

namespace mivo::ui::qt {

// Lays its items out left to right and wraps to a new row when the next one
// would not fit at its minimum width, so a band of panels stays whole on a
// narrow screen: what does not fit beside goes underneath. Within a row the
// room beyond the minimum widths is shared by the items' stretch factors;
// each row is as high as its highest item (items whose height depends on
// their width are asked for it). Wrapping is decided by width alone, so the
// layout is stable while the height changes.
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

private:
    // Lays out in the rectangle; with apply false only measures. Returns the
    // height used and the number of rows.
    int arrange(const QRect& rect, bool apply, int* rows = nullptr) const;

    std::vector<QLayoutItem*> m_items;
    std::vector<int> m_stretch;
};

} // namespace mivo::ui::qt
