#include "ui/pending_edit.h"

#include "db/dataset.h"
#include "db/db_error.h"
#include "db/sql_text.h"
#include "ui/grid.h"

#include <QRegularExpression>
#include <QStringList>

#include <optional>

namespace mivo::ui::pending {

QString notSaved(const QString& typed)
{
    return typed.isEmpty() ? QString() : QStringLiteral("\n\nНе сохранено: ") + typed + QLatin1Char('.');
}

namespace {

    // What "Отменить изменения" does to the row.
    QString whatDropDoes(const db::Dataset& ds)
    {
        return ds.state() == db::Dataset::State::Insert
            ? QStringLiteral("новая строка будет убрана")
            : QStringLiteral("строка будет прочитана заново такой, какая она сейчас в базе данных");
    }

    // A value a cell refused, as the cause of a refused save; empty when the
    // grid holds none.
    QString refusedInputCause(const Grid& grid)
    {
        if (!grid.refusedInput)
            return {};
        const std::optional<Grid::RefusedInput> refused = grid.refusedInput();
        if (!refused)
            return {};
        QString cause = QStringLiteral("В столбце «%1» введено «%2»").arg(refused->column.simplified(), refused->text);
        if (!refused->reason.isEmpty())
            cause += QStringLiteral(": ") + refused->reason;
        return cause + QStringLiteral("\nСтрока не сохранена: исправьте значение или отмените изменения.");
    }

    void postRow(Grid& grid)
    {
        if (grid.post)
            grid.post();
        else
            grid.dataset()->post();
    }

} // namespace

QString typedValues(const Grid& grid)
{
    const db::Dataset* ds = grid.dataset();
    if (!ds || !ds->isEditing() || ds->currentRow() < 0)
        return {};
    const int row = ds->currentRow();
    const bool inserted = ds->state() == db::Dataset::State::Insert;
    QStringList parts;
    for (const GridColumn& column : grid.columns) {
        if (!column.visible || column.field.isEmpty())
            continue;
        const int idx = ds->fieldIndex(column.field);
        if (idx < 0)
            continue;
        const db::FieldDef& f = ds->field(idx);
        if (f.kind == db::FieldKind::Calculated)
            continue;
        // A name chosen from a list is a change of its key.
        const int compared = f.kind == db::FieldKind::Lookup ? ds->fieldIndex(f.keyField) : idx;
        if (compared < 0)
            continue;
        const QVariant& now = ds->raw(row, compared);
        if (inserted ? now.isNull() : db::sameKey(now, ds->originalValue(compared)))
            continue;
        QString shown = db::sql::displayText(ds->value(row, idx));
        if (shown.isEmpty())
            shown = QStringLiteral("пусто");
        // A title broken for the header ("Бюджет- ников") reads whole.
        static const QRegularExpression broken(QStringLiteral("(\\w)- (\\p{Ll})"),
                                               QRegularExpression::UseUnicodePropertiesOption);
        QString title = column.title.simplified().replace(broken, QStringLiteral("\\1\\2"));
        if (title.isEmpty())
            title = column.field;
        parts << title + QStringLiteral(": ") + shown;
    }
    return parts.join(QStringLiteral("; "));
}

void discard(Grid& grid)
{
    db::Dataset& ds = *grid.dataset();
    if (ds.isEditing())
        ds.cancel();
    if (grid.reload)
        grid.reload();
    else if (ds.isOpen())
        ds.reopen();
}

bool offerDiscard(Dialogs& dialogs, Grid& grid, const QString& cause, const QString& typed)
{
    const MsgButton answer = dialogs.message(
        cause + notSaved(typed) + QStringLiteral("\n\n«Отменить изменения» — ") + whatDropDoes(*grid.dataset())
            + QStringLiteral(". «Вернуться к правке» — введённые значения останутся в таблице."),
        QStringLiteral("MIVO"), MsgButton::Discard | MsgButton::Cancel, Icon::Warning);
    if (answer != MsgButton::Discard)
        return false;
    discard(grid);
    return true;
}

Outcome save(Dialogs& dialogs, Grid& grid)
{
    db::Dataset& ds = *grid.dataset();
    if (!ds.isOpen())
        return Outcome::Nothing;
    const QString typed = typedValues(grid);
    const QString refused = refusedInputCause(grid);
    if (!refused.isEmpty())
        return offerDiscard(dialogs, grid, refused, typed) ? Outcome::Discarded : Outcome::Kept;
    if (!ds.hasPendingChange())
        return Outcome::Nothing;
    try {
        postRow(grid);
        return Outcome::Saved;
    } catch (const db::DbError& e) {
        return offerDiscard(dialogs, grid, e.text(), typed) ? Outcome::Discarded : Outcome::Kept;
    }
}

bool saveBeforeCommand(Dialogs& dialogs, Grid& grid)
{
    const Outcome outcome = save(dialogs, grid);
    return outcome == Outcome::Nothing || outcome == Outcome::Saved;
}

bool mayLeaveRows(Dialogs& dialogs, Grid& grid)
{
    return save(dialogs, grid) != Outcome::Kept;
}

bool mayClose(Dialogs& dialogs, Grid& grid)
{
    db::Dataset& ds = *grid.dataset();
    if (!ds.isOpen())
        return true;
    const QString typed = typedValues(grid);
    const QString refused = refusedInputCause(grid);
    if (!refused.isEmpty()) {
        // Saving again cannot help a value the cell refused.
        const MsgButton answer = dialogs.message(
            refused + notSaved(typed) + QStringLiteral("\n\nОтменить изменения (окно закроется) или вернуться к правке?"),
            QStringLiteral("MIVO"), MsgButton::Discard | MsgButton::Cancel, Icon::Warning);
        if (answer != MsgButton::Discard)
            return false;
        if (ds.isEditing())
            ds.cancel();
        return true;
    }
    if (!ds.hasPendingChange())
        return true;
    for (;;) {
        try {
            postRow(grid);
            return true;
        } catch (const db::DbError& e) {
            const MsgButton answer = dialogs.message(
                e.text() + notSaved(typed)
                    + QStringLiteral("\n\nСохранить ещё раз, отменить изменения (окно закроется) или вернуться к "
                                     "правке?"),
                QStringLiteral("MIVO"), MsgButton::Save | MsgButton::Discard | MsgButton::Cancel, Icon::Warning);
            if (answer == MsgButton::Save)
                continue;
            if (answer == MsgButton::Discard) {
                ds.cancel();
                return true;
            }
            return false;
        }
    }
}

bool mayRefresh(Dialogs& dialogs, Grid& grid)
{
    db::Dataset& ds = *grid.dataset();
    if (!ds.isOpen())
        return true;
    if (!refusedInputCause(grid).isEmpty())
        return save(dialogs, grid) != Outcome::Kept;
    if (!ds.hasPendingChange())
        return true;
    const MsgButton answer = dialogs.message(
        QStringLiteral("В строке есть несохранённые изменения: ") + typedValues(grid)
            + QStringLiteral(".\n\nСохранить их перед обновлением? «Отменить изменения» — ") + whatDropDoes(ds)
            + QLatin1Char('.'),
        QStringLiteral("Уведомление"), MsgButton::Save | MsgButton::Discard | MsgButton::Cancel, Icon::Question);
    if (answer == MsgButton::Save)
        return save(dialogs, grid) != Outcome::Kept;
    if (answer == MsgButton::Discard) {
        ds.cancel();
        return true;
    }
    return false;
}

} // namespace mivo::ui::pending
