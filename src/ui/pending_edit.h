#pragma once

#include "ui/dialogs.h"

#include <QString>

namespace mivo::ui {

class Grid;

// A row the user changed in a grid and has not saved yet. Every window
// with an editable grid settles such a change by the same rules, so that a
// save the database refuses never locks the user in:
//  - a command that writes the same rows by another statement, or reads
//    them again, saves the change first (save); when that is refused the
//    command does not start;
//  - a refused save tells its true cause and the values typed, and offers
//    a way out: drop the change (the rows are read again, so the user sees
//    what the database holds now) or go back to editing with nothing lost;
//  - closing the window saves the change; refused, one question: save
//    again, drop the change (the window closes) or go back to editing
//    (mayClose);
//  - "Обновить" asks before it saves or drops anything (mayRefresh).
namespace pending {

    // The values of the grid's current row that differ from what was read,
    // by the grid's column titles: "ФИО: Петров П. П.; Практические: 3".
    // Empty when nothing is pending.
    QString typedValues(const Grid& grid);

    // The line that names those values in a message ("\n\nНе сохранено:
    // …."); empty when there are none.
    QString notSaved(const QString& typed);

    enum class Outcome {
        Nothing, // no change was pending
        Saved,
        Discarded, // refused, and dropped by the user: the rows were read again
        Kept, // refused, and the user went back to editing: nothing lost
    };

    // Saves the grid's pending change, if any; a refusal is told with its
    // cause and the user chooses (offerDiscard).
    Outcome save(Dialogs& dialogs, Grid& grid);

    // Before a command that writes or reads again the grid's rows by
    // another statement: true when the command may start, that is nothing
    // was pending or the change is saved. After a refusal the command does
    // not start, whatever the user chose.
    bool saveBeforeCommand(Dialogs& dialogs, Grid& grid);

    // Before the user's pick in a selector whose change empties the grid:
    // true when the pick may go on (nothing pending, saved, or dropped).
    bool mayLeaveRows(Dialogs& dialogs, Grid& grid);

    // Before the window closes: true when it may close (nothing pending,
    // saved, or dropped by the user after a refusal).
    bool mayClose(Dialogs& dialogs, Grid& grid);

    // Before the rows are read again: with a change pending the user is
    // asked to save it, drop it or go back. True when the rows may be read
    // again (the change then saved or dropped).
    bool mayRefresh(Dialogs& dialogs, Grid& grid);

    // Drops the pending change and reads the rows again (Grid::reload).
    void discard(Grid& grid);

    // The question after a refused save: the cause, the values typed, and
    // the way out. Shown by save() and by the grid when leaving a row was
    // refused; true when the user chose to drop the change (done here).
    bool offerDiscard(Dialogs& dialogs, Grid& grid, const QString& cause, const QString& typed);

} // namespace pending

} // namespace mivo::ui
