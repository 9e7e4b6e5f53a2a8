// The data grid as a spreadsheet: copy, paste, fill down and undo.

#include "ui/qt/data_grid.h"

#include "db/db_error.h"
#include "ui/grid_clipboard.h"
#include "ui/pending_edit.h"

#include <QClipboard>
#include <QGuiApplication>
#include <QHeaderView>
#include <QItemSelection>

#include <algorithm>
#include <utility>

namespace mivo::ui::qt {

namespace {

    using Kind = DatasetModel::ColumnKind;

    // The selected block: its rows and its columns in their order on screen.
    struct Block {
        // Both stay -1 when no selected cell lies in a value column; callers test
        // columns.isEmpty(), which is empty in exactly that case.
        int top = -1;
        int bottom = -1;
        // Logical column numbers, contiguous in screen order from the leftmost to the rightmost
        // selected value column, so an unselected column between them is still part of the block.
        QList<int> columns;
        bool isSingleCell() const { return top == bottom && columns.size() == 1; }
    };

} // namespace

// Walks the header by screen position and maps each position to its logical column, so a column
// the user dragged elsewhere is copied and pasted where it is seen; hidden and button columns are
// skipped, so a block neither copies them nor writes into them.
QList<int> DataGrid::blockColumns() const
{
    QList<int> columns;
    const QHeaderView* header = horizontalHeader();
    for (int visual = 0; visual < header->count(); ++visual) {
        const int logical = header->logicalIndex(visual);
        if (!isColumnHidden(logical) && m_model->columnKind(logical) != Kind::Button)
            columns << logical;
    }
    return columns;
}

namespace {

    // The bounding block of the selection over the columns that hold
    // values; the current cell alone when nothing of them is selected.
    Block selectedBlock(const QItemSelectionModel& selection, const QModelIndex& current, const QList<int>& columns)
    {
        Block block;
        // With nothing selected, the current cell stands in, so a copy or a fill down acts on the
        // cell under the cursor.
        QModelIndexList cells = selection.selectedIndexes();
        if (cells.isEmpty() && current.isValid())
            cells << current;
        // first and last are positions in columns, not logical numbers. Example: with columns [3,
        // 0, 5] and cells selected in logical 5 and 3, first is 0, last is 2, and the block covers
        // 3, 0 and 5.
        qsizetype first = -1, last = -1;
        for (const QModelIndex& i : std::as_const(cells)) {
            const qsizetype at = columns.indexOf(i.column());
            // A cell in a hidden or button column does not widen the block.
            if (at < 0)
                continue;
            // Bounds come from min and max over all cells, so the order in which selectedIndexes
            // lists them does not matter.
            block.top = block.top < 0 ? i.row() : std::min(block.top, i.row());
            block.bottom = std::max(block.bottom, i.row());
            first = first < 0 ? at : std::min(first, at);
            last = std::max(last, at);
        }
        // Without this, columns stays empty, and top and bottom are still -1.
        if (first >= 0)
            block.columns = columns.mid(first, last - first + 1);
        return block;
    }

} // namespace

// Takes each cell's shown text, row by row over the block, and hands the rows to
// clipboard::formatBlock; with no value cell selected it returns an empty string, which
// copySelection reads as nothing to copy.
QString DataGrid::selectedText() const
{
    const Block block = selectedBlock(*selectionModel(), currentIndex(), blockColumns());
    if (block.columns.isEmpty())
        return {};
    QList<QStringList> rows;
    for (int r = block.top; r <= block.bottom; ++r) {
        QStringList cells;
        for (int c : block.columns) {
            const QModelIndex index = m_model->index(r, c);
            // A check box as the word a spreadsheet and a paste read back.
            cells << (m_model->columnKind(c) == Kind::Boolean ? index.data(Qt::AccessibleTextRole).toString()
                                                               : index.data(Qt::DisplayRole).toString());
        }
        rows << cells;
    }
    return clipboard::formatBlock(rows);
}

void DataGrid::copySelection()
{
    const QString text = selectedText();
    if (!text.isEmpty())
        QGuiApplication::clipboard()->setText(text);
}

// A block means more than one cell: two or more rows, or one row of at least two cells. A single
// value does not count.
bool DataGrid::clipboardHoldsABlock()
{
    const QList<QStringList> rows = clipboard::parseBlock(QGuiApplication::clipboard()->text());
    return rows.size() > 1 || (rows.size() == 1 && rows.first().size() > 1);
}

void DataGrid::paste()
{
    pasteText(QGuiApplication::clipboard()->text());
}

// Shows the reason as a warning; each caller returns false right after, so a refused paste or fill
// writes nothing.
void DataGrid::refuseBlock(const QString& why)
{
    m_dialogs.message(why, QStringLiteral("MIVO"), MsgButton::Ok, Icon::Warning);
}

// Returns true only when layBlock wrote the whole block. Every refusal first tells the user why.
bool DataGrid::pasteText(const QString& text)
{
    const QList<QStringList> rows = clipboard::parseBlock(text);
    if (rows.isEmpty()) {
        refuseBlock(QStringLiteral("В буфере обмена нет ячеек для вставки."));
        return false;
    }
    const QList<int> columns = blockColumns();
    const QModelIndex current = currentIndex();
    // Position of the current column among the block columns; it is -1 when there is no current
    // cell or it lies in a hidden or button column, and that is refused below.
    const qsizetype start = current.isValid() ? columns.indexOf(current.column()) : -1;
    if (!m_grid.dataset()->isOpen() || m_model->rowCount() == 0 || start < 0) {
        refuseBlock(QStringLiteral("Выберите ячейку таблицы, с которой начать вставку."));
        return false;
    }
    // One value over a selection of several cells: each of them gets it.
    const Block selected = selectedBlock(*selectionModel(), current, columns);
    // Example: with rows 2 to 4 selected over two columns and one cell on the clipboard, a 3 by 2
    // block of that text is laid from row 2.
    if (rows.size() == 1 && rows.first().size() == 1 && !selected.columns.isEmpty() && !selected.isSingleCell()) {
        const QList<QVariantList> block(selected.bottom - selected.top + 1,
                                        QVariantList(selected.columns.size(), rows.first().first()));
        return layBlock(selected.top, selected.columns, block, false);
    }
    // The block's width is its widest row. A shorter row writes fewer cells, starting from the
    // same left column.
    qsizetype width = 0;
    for (const QStringList& row : rows)
        width = std::max(width, row.size());
    const int firstRow = current.row();
    // Example: a table of 10 rows with the cursor on row 7 leaves 3 rows, so a block of 4 rows is
    // refused; the message counts rows from one.
    const int rowsLeft = m_model->rowCount() - firstRow;
    const qsizetype columnsLeft = columns.size() - start;
    if (rows.size() > rowsLeft) {
        refuseBlock(QStringLiteral("Блок не помещается в таблицу: в нём строк: %1, а от строки %2 до конца "
                                   "таблицы их %3. Новые строки вставка не добавляет.\n\nНичего не вставлено.")
                        .arg(rows.size())
                        .arg(firstRow + 1)
                        .arg(rowsLeft));
        return false;
    }
    if (width > columnsLeft) {
        refuseBlock(QStringLiteral("Блок не помещается в таблицу: в нём столбцов: %1, а от столбца «%2» до "
                                   "правого края таблицы их %3.\n\nНичего не вставлено.")
                        .arg(width)
                        .arg(m_grid.columns[size_t(current.column())].title.simplified())
                        .arg(columnsLeft));
        return false;
    }
    // Each cell stays text, so checkedWrite parses it as if it were typed (key is false).
    QList<QVariantList> block;
    for (const QStringList& row : rows) {
        QVariantList cells;
        for (const QString& cell : row)
            cells << cell;
        block << cells;
    }
    // The block takes columns from the current one rightward in screen order, as many as its
    // widest row.
    return layBlock(firstRow, columns.mid(start, width), block, false);
}

// Copies the row above the selection into every selected row. It passes values as the model holds
// them, with key true, so a lookup column receives its key rather than a name.
bool DataGrid::fillDown()
{
    const Block selected = selectedBlock(*selectionModel(), currentIndex(), blockColumns());
    if (selected.columns.isEmpty() || !m_grid.dataset()->isOpen())
        return false;
    // Row 0 has no row above it to copy from.
    if (selected.top <= 0) {
        refuseBlock(QStringLiteral("Над выделенными ячейками нет строки, из которой их заполнить."));
        return false;
    }
    // The values of the row above, as they are held: a lookup column by
    // its key (two teachers may share a name).
    QVariantList source;
    for (int c : selected.columns)
        source << m_model->index(selected.top - 1, c).data(DatasetModel::KeyRole);
    const QList<QVariantList> block(selected.bottom - selected.top + 1, source);
    return layBlock(selected.top, selected.columns, block, true);
}

bool DataGrid::undoLastChange()
{
    if (state() == QAbstractItemView::EditingState)
        return false; // the open editor undoes its own typing
    return m_model->undoLastChange();
}

// Lays a block of values whose top-left cell is at firstRow and columns.first(). With key true the
// values are stored values; with false they are typed text. Returns true only when every cell was
// written.
bool DataGrid::layBlock(int firstRow, const QList<int>& columns, const QList<QVariantList>& block, bool key)
{
    // A view opened for reading only has no edit triggers, and nothing is written through it.
    if (editTriggers() == QAbstractItemView::NoEditTriggers) {
        refuseBlock(QStringLiteral("Эта таблица только для просмотра: в неё ничего не вставляется."));
        return false;
    }
    // Every cell is checked before anything is written.
    std::vector<clipboard::RowWrite> writes;
    std::vector<clipboard::Refusal> refused;
    // All cells go through checkedWrite first, so a single bad cell refuses the whole block before
    // the dataset is touched.
    for (qsizetype r = 0; r < block.size(); ++r) {
        clipboard::RowWrite row;
        row.row = firstRow + int(r);
        for (qsizetype c = 0; c < block[r].size(); ++c) {
            const int column = columns[c];
            const QString title = m_grid.columns[size_t(column)].title.simplified();
            try {
                const DatasetModel::Write w = m_model->checkedWrite(column, block[r][c], key);
                row.cells.push_back({w.field, w.value, title});
            } catch (const db::DbError& e) {
                // The row number in a refusal counts from one.
                refused.push_back({row.row + 1, title, e.text()});
            }
        }
        writes.push_back(std::move(row));
    }
    if (!refused.empty()) {
        // Only the first refusal is shown in full, followed by the count of bad cells when there
        // is more than one.
        QString text = refused.front().text();
        if (refused.size() > 1)
            text += QStringLiteral("\n(ячеек с ошибками в блоке: %1)").arg(refused.size());
        refuseBlock(text + QStringLiteral("\n\nНичего не вставлено: таблица осталась как была."));
        return false;
    }
    db::Dataset& ds = *m_grid.dataset();
    // The corners of the laid block; after a write succeeds the block is selected as one range.
    const QModelIndex topLeft = m_model->index(firstRow, columns.first());
    const QModelIndex bottomRight = m_model->index(firstRow + int(block.size()) - 1, columns.last());

    if (writes.size() == 1) {
        // One row: into the row as typing would put it, all or nothing.
        const clipboard::RowWrite& row = writes.front();
        std::optional<clipboard::Refusal> refusal;
        const bool ran = m_model->userStep([&] {
            // Moving away may need the row being left to be saved; if it is not, the dataset stays
            // elsewhere and the block is not written.
            m_model->moveDatasetTo(row.row);
            if (ds.currentRow() != row.row)
                return;
            // Kept so that a failure part-way can put the row back: whether it was already being
            // edited, and each cell's value before the write.
            const bool wasEditing = ds.isEditing();
            const std::vector<QVariant> before = [&] {
                std::vector<QVariant> values;
                for (const clipboard::CellWrite& cell : row.cells)
                    values.push_back(ds.value(row.row, cell.field));
                return values;
            }();
            // On a failure, done is the index of the refusing cell, so the refusal names that
            // cell's column.
            size_t done = 0;
            try {
                for (; done < row.cells.size(); ++done)
                    ds.setValue(row.cells[done].field, row.cells[done].value);
            } catch (const db::DbError& e) {
                refusal = clipboard::Refusal {row.row + 1, row.cells[done].column, e.text()};
                // What was laid of the block goes again.
                if (!wasEditing && ds.state() == db::Dataset::State::Edit) {
                    ds.cancel();
                } else {
                    while (done-- > 0)
                        ds.setValue(row.cells[done].field, before[done]);
                }
            }
        });
        if (refusal) {
            refuseBlock(refusal->text() + QStringLiteral("\n\nНичего не вставлено: строка осталась как была."));
            return false;
        }
        // Stops here when the step did not run through, or when the dataset did not reach the row.
        if (!ran || ds.currentRow() != row.row)
            return false;
        selectionModel()->select(QItemSelection(topLeft, bottomRight), QItemSelectionModel::ClearAndSelect);
        return true;
    }

    // Several rows: saved at once, every row or none.
    if (!pending::saveBeforeCommand(m_dialogs, m_grid))
        return false;
    // A new row that is still being inserted blocks a write that spans several rows.
    if (ds.state() == db::Dataset::State::Insert) {
        refuseBlock(QStringLiteral("В таблице есть новая пустая строка: заполните её или уберите (Esc), затем "
                                   "вставьте блок.\n\nНичего не вставлено."));
        return false;
    }
    std::optional<clipboard::Refusal> refusal;
    // Here writeRows writes the rows; a refusal from it comes back in refusal.
    if (!m_model->userStep([&] { refusal = clipboard::writeRows(m_grid, writes); }))
        return false;
    if (refusal) {
        refuseBlock(refusal->text()
                    + QStringLiteral("\n\nНичего не сохранено: строки прочитаны заново такими, какие они в базе "
                                     "данных."));
        return false;
    }
    selectionModel()->select(QItemSelection(topLeft, bottomRight), QItemSelectionModel::ClearAndSelect);
    // A write of several rows ends with a confirmation; a one-row write does not show one.
    m_dialogs.message(QStringLiteral("Сохранено"), QString(), MsgButton::Ok, Icon::None);
    return true;
}

} // namespace mivo::ui::qt
