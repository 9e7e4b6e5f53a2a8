#pragma once

#include <QList>
#include <QString>
#include <QStringList>
#include <QVariant>

#include <optional>
#include <vector>

namespace mivo::ui {

class Grid;

// A grid as a spreadsheet: blocks of cells to and from the clipboard, and
// the writing of a block that spans several rows.
namespace clipboard {

    // A block of cells as Excel or LibreOffice Calc put it on the clipboard:
    // cells separated by tabs, rows by line breaks (CR LF, LF or a lone CR),
    // usually with a line break after the last row, which ends that row and
    // starts none. A cell that begins with a double quote is quoted: it may
    // hold tabs and line breaks, and "" stands for one quote. A row keeps
    // the cells it has (a row of a ragged text may be shorter than the
    // others); an empty line in the middle is a row of one empty cell. An
    // empty text is no row at all.
    QList<QStringList> parseBlock(const QString& text);

    // A block as text for the clipboard, the way the spreadsheets write it:
    // tabs between cells, "\n" after every row; a cell holding a tab, a line
    // break or a double quote is quoted.
    QString formatBlock(const QList<QStringList>& rows);

    // One cell of a block to write: the dataset field and the value, already
    // checked by the rules of typed input, and the column's title for a
    // message.
    struct CellWrite {
        int field = -1;
        QVariant value;
        QString column;
    };
    // The cells of one dataset row.
    struct RowWrite {
        int row = -1;
        std::vector<CellWrite> cells;
    };

    // Why a block was not written: the row as the grid numbers it (from 1;
    // 0 when the transaction as a whole was refused at its end), the column
    // (empty when the row's save as a whole was refused) and the database's
    // or the field's own reason.
    struct Refusal {
        int row = 0;
        QString column;
        QString reason;
        // "Строка 3, столбец «Лекционные»: …" — for a message.
        QString text() const;
    };

    // Writes the cells row by row, each row saved as leaving it in the grid
    // saves it (the window's stamping before the post, the optimistic check
    // of the row as read, its count checked), all rows in one transaction:
    // either every row is saved, or none is and the rows are read again
    // (Grid::reload) so that the grid shows what the database holds. The
    // dataset must hold no pending change (the caller settles it first).
    // The row that was current before stays current when all went well.
    // Returns the refusal when the block was not written.
    std::optional<Refusal> writeRows(Grid& grid, const std::vector<RowWrite>& rows);

} // namespace clipboard

} // namespace mivo::ui
