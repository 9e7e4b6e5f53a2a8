#pragma once

#include "ui/qt/dataset_model.h"

#include <QPersistentModelIndex>
#include <QStyledItemDelegate>

// The item delegates of a data grid. They paint and edit one cell at a time
// from the roles of DatasetModel; none of them holds a widget per cell.
namespace mivo::ui::qt {

// Draws a number so that it can be read in a narrow column: as it is when it
// fits, else with the font made smaller (down to three quarters), and only
// then cut with an ellipsis. `advance`, when known (not negative), is the
// text's width in the font: a text that fits is then not measured again.
void drawFittedText(QPainter* painter, const QRect& rect, Qt::Alignment alignment, const QString& text, QFont font,
                    int advance = -1);

// The width of the widest number an hour cell or a footer sum holds, four
// digits and a decimal ("0000,0"), in a font: five of its widest digit and a
// comma (digits need not be of one width).
int widestNumberWidth(const QFont& font);
// The margin at each side of a number drawn in a cell just wide enough for
// it (the style's wider margins are used when there is room).
constexpr int kNumberMargin = 1;

// Text cells, and the base of the others: edits the text the cell shows in
// a line edit, and marks a cell changed in the row being edited (a blue
// corner) or refused (a red corner on a pink ground; the message is the
// cell's tooltip).
class CellDelegate : public QStyledItemDelegate {
    Q_OBJECT

public:
    using QStyledItemDelegate::QStyledItemDelegate;

    void paint(QPainter* painter, const QStyleOptionViewItem& option, const QModelIndex& index) const override;
    QWidget* createEditor(QWidget* parent, const QStyleOptionViewItem& option, const QModelIndex& index) const override;
    void setEditorData(QWidget* editor, const QModelIndex& index) const override;
    void setModelData(QWidget* editor, QAbstractItemModel* model, const QModelIndex& index) const override;
    // A cell too narrow for its text shows the whole text as its tooltip.
    bool helpEvent(QHelpEvent* event, QAbstractItemView* view, const QStyleOptionViewItem& option,
                   const QModelIndex& index) override;

protected:
    void initStyleOption(QStyleOptionViewItem* option, const QModelIndex& index) const override;
    // The corner mark of an edited or refused cell.
    static void paintMark(QPainter* painter, const QRect& rect, const QModelIndex& index);
};

// Numbers: shown and edited with the decimal comma ("1,5"); a point is
// accepted too. The text goes to the model, which refuses what is not a
// number, or hours beyond the sane range (db/hours.h), with a message and
// keeps the old value; the cell shows the typed text for correction.
class NumberDelegate : public CellDelegate {
    Q_OBJECT

public:
    using CellDelegate::CellDelegate;

    QWidget* createEditor(QWidget* parent, const QStyleOptionViewItem& option, const QModelIndex& index) const override;
    void paint(QPainter* painter, const QStyleOptionViewItem& option, const QModelIndex& index) const override;
};

// Lookup columns: a drop-down of the list dataset's result texts; choosing
// one writes its key (DatasetModel::KeyRole), which sets the key field.
class LookupDelegate : public CellDelegate {
    Q_OBJECT

public:
    using CellDelegate::CellDelegate;

    QWidget* createEditor(QWidget* parent, const QStyleOptionViewItem& option, const QModelIndex& index) const override;
    void setEditorData(QWidget* editor, const QModelIndex& index) const override;
    void setModelData(QWidget* editor, QAbstractItemModel* model, const QModelIndex& index) const override;

    // Whether the next editor opens its list at once (a mouse or F2 start;
    // not when the user starts by typing a letter).
    void setPopupOnOpen(bool on) { m_popupOnOpen = on; }

private:
    bool m_popupOnOpen = false;
};

// Yes/no columns: a check box in the middle of the cell. A click on the
// current row's cell or the space bar toggles it.
class CheckBoxDelegate : public CellDelegate {
    Q_OBJECT

public:
    using CellDelegate::CellDelegate;

    void paint(QPainter* painter, const QStyleOptionViewItem& option, const QModelIndex& index) const override;
    bool editorEvent(QEvent* event, QAbstractItemModel* model, const QStyleOptionViewItem& option,
                     const QModelIndex& index) override;
    QWidget* createEditor(QWidget*, const QStyleOptionViewItem&, const QModelIndex&) const override { return nullptr; }
};

// Button columns: a push button with the column's picture in every row,
// painted (no widget per row). The view reports the click.
class ButtonDelegate : public CellDelegate {
    Q_OBJECT

public:
    using CellDelegate::CellDelegate;

    void paint(QPainter* painter, const QStyleOptionViewItem& option, const QModelIndex& index) const override;
    bool editorEvent(QEvent* event, QAbstractItemModel* model, const QStyleOptionViewItem& option,
                     const QModelIndex& index) override;
    QWidget* createEditor(QWidget*, const QStyleOptionViewItem&, const QModelIndex&) const override { return nullptr; }

private:
    QPersistentModelIndex m_pressed;
};

} // namespace mivo::ui::qt
