#include "ui/grid_clipboard.h"

#include "db/connection.h"
#include "db/dataset.h"
#include "db/db_error.h"
#include "db/transaction.h"
#include "ui/grid.h"
#include "ui/pending_edit.h"

namespace mivo::ui::clipboard {

QList<QStringList> parseBlock(const QString& text)
{
    QList<QStringList> rows;
    QStringList row;
    QString cell;
    bool rowStarted = false; // the current row has a character or a tab
    const qsizetype n = text.size();
    qsizetype i = 0;
    const auto endRow = [&] {
        row << cell;
        rows << row;
        row.clear();
        cell.clear();
        rowStarted = false;
    };
    while (i < n) {
        const QChar c = text.at(i);
        if (c == QLatin1Char('"') && cell.isEmpty()) {
            // A quoted cell: up to the quote that is not doubled.
            rowStarted = true;
            ++i;
            while (i < n) {
                if (text.at(i) == QLatin1Char('"')) {
                    if (i + 1 < n && text.at(i + 1) == QLatin1Char('"')) {
                        cell += QLatin1Char('"');
                        i += 2;
                        continue;
                    }
                    ++i;
                    break;
                }
                cell += text.at(i++);
            }
            continue;
        }
        if (c == QLatin1Char('\t')) {
            row << cell;
            cell.clear();
            rowStarted = true;
        } else if (c == QLatin1Char('\r') || c == QLatin1Char('\n')) {
            if (c == QLatin1Char('\r') && i + 1 < n && text.at(i + 1) == QLatin1Char('\n'))
                ++i;
            endRow();
        } else {
            cell += c;
            rowStarted = true;
        }
        ++i;
    }
    if (rowStarted)
        endRow();
    return rows;
}

QString formatBlock(const QList<QStringList>& rows)
{
    QString out;
    for (const QStringList& row : rows) {
        for (qsizetype c = 0; c < row.size(); ++c) {
            if (c > 0)
                out += QLatin1Char('\t');
            const QString& cell = row.at(c);
            if (cell.contains(QLatin1Char('\t')) || cell.contains(QLatin1Char('\n')) || cell.contains(QLatin1Char('\r'))
                || cell.contains(QLatin1Char('"'))) {
                QString quoted = cell;
                quoted.replace(QLatin1String("\""), QLatin1String("\"\""));
                out += QLatin1Char('"') + quoted + QLatin1Char('"');
            } else {
                out += cell;
            }
        }
        out += QLatin1Char('\n');
    }
    return out;
}

QString Refusal::text() const
{
    if (row <= 0)
        return reason;
    QString where = QStringLiteral("Строка %1").arg(row);
    if (!column.isEmpty())
        where += QStringLiteral(", столбец «%1»").arg(column.simplified());
    return where + QStringLiteral(": ") + reason;
}

std::optional<Refusal> writeRows(Grid& grid, const std::vector<RowWrite>& rows)
{
    db::Dataset& ds = *grid.dataset();
    if (rows.empty() || !ds.isOpen())
        return std::nullopt;
    if (ds.hasPendingChange())
        throw db::DbError(QStringLiteral("В таблице есть несохранённые изменения: сначала сохраните их."));
    if (ds.isEditing())
        ds.cancel(); // an edit without a change: nothing to keep
    const int back = ds.currentRow();
    std::optional<Refusal> refusal;
    Refusal at;
    {
        db::Transaction transaction(*ds.connection());
        try {
            for (const RowWrite& r : rows) {
                at = Refusal {r.row + 1, QString(), QString()};
                ds.moveTo(r.row);
                for (const CellWrite& cell : r.cells) {
                    at.column = cell.column;
                    ds.setValue(cell.field, cell.value);
                }
                at.column.clear();
                if (ds.hasPendingChange())
                    ds.post();
                else if (ds.isEditing())
                    ds.cancel();
            }
            at = Refusal {};
            transaction.commit();
        } catch (const db::DbError& e) {
            at.reason = e.text();
            refusal = at;
        }
        // Not committed: rolled back here, before the rows are read again.
    }
    if (refusal) {
        // The rows as the database holds them.
        pending::discard(grid);
        return refusal;
    }
    if (back >= 0 && back < ds.recordCount())
        ds.moveTo(back);
    return std::nullopt;
}

} // namespace mivo::ui::clipboard
