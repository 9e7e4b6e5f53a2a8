#pragma once

#include "ui/dialogs.h"
#include "ui/grid.h"
#include "ui/qt/dataset_model.h"

#include <QPointer>
#include <QTableView>

class QMenu;

namespace mivo::ui::qt {

class ButtonDelegate;
class CellDelegate;
class CheckBoxDelegate;
class FindDialog;
class FooterStrip;
class GridHeader;
class LookupDelegate;
class NumberDelegate;
class RowIndicatorHeader;

// The data grid (DBGridEh...) on screen: shows a headless ui::Grid over its
// dataset and reports the user's actions back to it.
//
//     auto* view = new DataGrid(form.DBGridEh1, dialogs, parent);
//     layout->addWidget(view);
//
// That is the whole binding: the view takes its columns, titles, widths,
// footers, tints, menus and handlers from the Grid and follows the Grid's
// changes (columnsChanged) and the dataset's (open, close, rows, values,
// current row). The Grid and its dataset must outlive the view.
//
// What the user does:
//  - moving to another row moves the dataset (Dataset::moveTo), which saves
//    a pending edit first; when the save is refused the user is told why,
//    with the values typed, and chooses to drop the change (the rows are
//    read again) or to stay on the edited row (ui/pending_edit);
//  - typing into a cell writes the field (numbers with a decimal comma or
//    point; lookup columns offer their list; check boxes toggle with a click
//    or the space bar);
//  - Insert adds a row before the current one (appends when there is none),
//    Down on the last row appends one; Escape undoes the changes of the
//    current row (its values as read come back, a new row is dropped): in
//    an open editor of a changed row the first Escape does that and the
//    second closes the editor, as spreadsheets do;
//  - Delete, with or without Shift, Ctrl or Alt, runs Grid::onDeleteKey for
//    the focused column and nothing else (no row is deleted);
//  - a button column's button makes its row current and runs
//    Grid::onButtonClick; a column's menu opens on a right click;
//  - Ctrl+F opens the find dialog; Enter and F2 edit the current cell;
//  - Tab moves to the next editable cell, on to the next row (Shift+Tab
//    back), as in a spreadsheet, also from an open editor; a grid without
//    editable cells moves through all its visible cells. Ctrl+Tab and
//    Ctrl+Shift+Tab leave the grid for the next or previous control;
//  - Escape with nothing to undo is left to the window (a dialog closes);
//  - Ctrl+E, or "Экспорт в Excel…" at the end of every context menu, writes
//    the grid as shown (its visible columns in their order on screen) to an
//    Excel workbook (ui/grid_export);
//  - as in a spreadsheet (data_grid_clipboard.cpp): a block of cells is
//    selected with Shift and the arrows or the mouse; Ctrl+C copies it,
//    Ctrl+V pastes a block from Excel or LibreOffice at the current cell,
//    Ctrl+D fills the selected cells from the cell above the selection,
//    Ctrl+Z undoes the last change of a cell not saved yet.
// Every action that may reach the database runs as one ui::runStep.
//
// Columns are fitted to the width of the grid by their relative widths, and
// again whenever the grid is resized, until the user resizes a column by
// hand. Columns can be moved by their titles. Frozen columns
// (Grid::frozenColumns) stay at the left edge when the grid is scrolled
// sideways and cannot be moved.
class DataGrid : public QTableView {
    Q_OBJECT

public:
    DataGrid(Grid& grid, Dialogs& dialogs, QWidget* parent = nullptr);
    ~DataGrid() override;

    Grid& grid() const { return m_grid; }
    DatasetModel* datasetModel() const { return m_model; }
    GridHeader* titleHeader() const { return m_titles; }
    FooterStrip* footer() const { return m_footer; }
    // The find dialog, made the first time it is needed.
    FindDialog* findDialog();

    // Reads the Grid's columns again: titles, visibility, delegates, row
    // height, accessible name. Runs whenever the Grid reports a change.
    void applyColumns();
    // Fits the visible columns to the viewport's width by their relative
    // widths, a number column never narrower than minimumColumnWidth (the
    // rule is at the definition).
    void fitColumns();
    // The least width fitting gives a column: for a number column, room for
    // "0000,0" in the grid's font (bold for a bold column) and its margins;
    // else the header's minimum section size.
    int minimumColumnWidth(int logicalColumn) const;
    // True until the user resizes a column: the columns then keep the widths
    // they were given.
    bool fitsColumns() const { return m_autoFit; }
    void setFitsColumns(bool on);

    // Whether the user may add rows with the keys (Insert, Down on the last
    // row). On by default.
    bool rowInsertAllowed() const { return m_insertAllowed; }
    void setRowInsertAllowed(bool on) { m_insertAllowed = on; }

    // The user's commands, as the keys and the mouse run them.
    void insertRow(); // Insert
    void appendRow(); // Down on the last row
    void pressDeleteKey(); // Delete
    void pressButton(const QModelIndex& index); // the button of a button column
    // Escape outside an editor: the current row gets back the values it was
    // read with (a new row is dropped), and a value the cell refused goes.
    // False when there was nothing to undo.
    bool cancelRowEdit();
    // Finds the text in the visible columns after (or before) the current
    // cell, round past the end; the cell found becomes current. False when
    // no cell holds it.
    bool find(const QString& text, bool forward = true, Qt::CaseSensitivity cs = Qt::CaseInsensitive);
    void showFindDialog();
    // The context menu of a cell's column (its items run their handler in a
    // step); null when the column has none. The caller owns it.
    QMenu* createCellMenu(const QModelIndex& index, QWidget* parent = nullptr);
    // The menu a right click shows: the column's commands (when the index
    // has any), then "Экспорт в Excel…". The caller owns it.
    QMenu* createContextMenu(const QModelIndex& index, QWidget* parent = nullptr);
    // Exports the grid to Excel (asks for the file name), as one step.
    void exportToExcel();

    // --- the grid as a spreadsheet (data_grid_clipboard.cpp) -------------
    // The columns that hold values (no button column), visible, in their
    // order on screen: the columns a block of cells is laid over.
    QList<int> blockColumns() const;
    // The selected cells as a spreadsheet block (the current cell when
    // nothing is selected): cells as the grid shows them, numbers with the
    // decimal comma, a check box as "Да" or "Нет".
    QString selectedText() const;
    // Ctrl+C: selectedText to the clipboard.
    void copySelection();
    // Ctrl+V: the clipboard's text as pasteText.
    void paste();
    // Lays a block of cells (clipboard::parseBlock) over the grid from the
    // current cell to the right and down (one value over a selection of
    // several cells fills each of them). Every cell is checked as typed
    // input first; an empty cell clears its cell. A block that does not
    // fit, covers a column that is not typed into, or holds a value its
    // column refuses is not laid at all: the user is told which cell and
    // why. A block within one row goes into the row as typing would (not
    // saved yet, Ctrl+Z undoes it); a block over several rows is saved at
    // once, every row or none (clipboard::writeRows), and "Сохранено" is
    // said. True when the block was laid.
    bool pasteText(const QString& text);
    // Ctrl+D: each selected cell gets the value of the cell above the
    // selection in its column, by the same rules as a paste.
    bool fillDown();
    // Ctrl+Z: the last change of a cell of the row being edited is undone.
    bool undoLastChange();

    // True when a frozen column is drawn pinned at the left edge (the grid
    // is scrolled sideways).
    bool isPinned(int logicalColumn) const;
    // The view that shows the frozen columns while they are pinned; null
    // without frozen columns.
    QTableView* frozenView() const;

    // The picture of the delete button ("Удалить запись").
    static QString deletePicture() { return QStringLiteral(":/grid/delete.png"); }

    using QTableView::edit;

    // Ctrl+Tab (forward) or Ctrl+Shift+Tab in the grid or in its open
    // editor, whose value then goes to the row: the focus leaves the grid.
    void pressCtrlTab(QWidget* focus, bool forward);

signals:
    // The user is typing into a cell: the dataset field and the value the
    // text would write (checked as a typed value is), before it goes to the
    // row; field -1 when the text is no value of the cell or the editor
    // closed. A window shows what the row would hold (load::TeacherYear).
    void typing(int field, const QVariant& value);

protected:
    void focusInEvent(QFocusEvent* event) override;
    void keyPressEvent(QKeyEvent* event) override;
    void mousePressEvent(QMouseEvent* event) override;
    void contextMenuEvent(QContextMenuEvent* event) override;
    void resizeEvent(QResizeEvent* event) override;
    void showEvent(QShowEvent* event) override;
    void currentChanged(const QModelIndex& current, const QModelIndex& previous) override;
    bool edit(const QModelIndex& index, EditTrigger trigger, QEvent* event) override;
    // Tab and Shift+Tab: the next (previous) editable cell in the order on
    // screen, row after row; at either end of the grid the cell stays.
    QModelIndex moveCursor(CursorAction action, Qt::KeyboardModifiers modifiers) override;
    // Escape in an open editor of a changed row undoes the row's changes
    // first; the editor closes at the next Escape.
    bool eventFilter(QObject* watched, QEvent* event) override;
    // A value the cell refused keeps the focus on its cell: the message box
    // that told why must not leave it to whatever the window manager
    // activates next.
    void commitData(QWidget* editor) override;
    void closeEditor(QWidget* editor, QAbstractItemDelegate::EndEditHint hint) override;
    void updateGeometries() override;
    void scrollContentsBy(int dx, int dy) override;

private:
    void followDatasetRow();
    // The open editor's value goes to the row and the editor closes.
    void commitOpenEditor(QWidget* focus);
    // The clipboard holds more than one cell (data_grid_clipboard.cpp).
    static bool clipboardHoldsABlock();
    // Ctrl+Tab: the focus goes to the next (previous) control outside the grid.
    void leaveGrid(bool forward);
    void showCellMenu(const QModelIndex& index, const QPoint& globalPos);
    void sectionResized(int logical, int oldSize, int newSize);
    void sectionMoved(int logical, int oldVisual, int newVisual);
    void clicked(const QModelIndex& index);
    int footerHeight() const;
    int frozenCount() const;
    int firstVisibleColumn() const;
    bool atLastRow() const;
    void placeFooter();
    void placeFrozen();
    QAbstractItemDelegate* delegateFor(DatasetModel::ColumnKind kind) const;
    // The cells of a block laid at a row and column (model indices), checked
    // and written as pasteText says; `key` lays lookup keys rather than names.
    bool layBlock(int firstRow, const QList<int>& columns, const QList<QVariantList>& block, bool key);
    // Tells the user why a block was not laid (one box, nothing changed).
    void refuseBlock(const QString& why);

    Grid& m_grid;
    Dialogs& m_dialogs;
    DatasetModel* m_model = nullptr;
    GridHeader* m_titles = nullptr;
    RowIndicatorHeader* m_indicator = nullptr;
    FooterStrip* m_footer = nullptr;
    QPointer<FindDialog> m_find;
    QTableView* m_frozen = nullptr;
    QAbstractItemDelegate* m_frozenNumbers = nullptr;
    QAbstractItemDelegate* m_frozenChecks = nullptr;
    QAbstractItemDelegate* m_frozenButtons = nullptr;

    CellDelegate* m_textDelegate = nullptr;
    NumberDelegate* m_numberDelegate = nullptr;
    LookupDelegate* m_lookupDelegate = nullptr;
    CheckBoxDelegate* m_checkDelegate = nullptr;
    ButtonDelegate* m_buttonDelegate = nullptr;

    Subscription m_gridListener;
    int m_lastColumn = -1;
    int m_fittedWidth = -1;
    bool m_autoFit = true;
    bool m_fitting = false;
    bool m_moving = false;
    bool m_syncing = false;
    bool m_reverted = false;
    bool m_swallowClick = false;
    bool m_insertAllowed = true;
    bool m_placing = false;
    bool m_pressedOnCurrent = false;
};

} // namespace mivo::ui::qt
