#include "tds/engine_errors.h"

#include <QStringList>

namespace mivo::tds {

namespace {

// One table for the whole server: number, severity, state, reach, text.
// Syntax errors and unknown columns are found when the batch is compiled, so
// nothing of the batch runs; an unknown table is found only when its
// statement is compiled at run time (deferred name resolution): what ran
// before it stays, the rest of the batch does not run.
constexpr EngineError kErrors[] = {
    {102, 15, 1, ErrorScope::Compile, "Incorrect syntax near '%1'."},
    {137, 15, 2, ErrorScope::Compile, "Must declare the scalar variable \"%1\"."},
    {207, 16, 1, ErrorScope::Compile, "Invalid column name '%1'."},
    {208, 16, 1, ErrorScope::Batch, "Invalid object name '%1'."},
    {245, 16, 1, ErrorScope::Batch, "Conversion failed when converting the %1 value '%2' to data type %3."},
    {515, 16, 2, ErrorScope::Statement,
     "Cannot insert the value NULL into column '%1', table '%2'; column does not allow nulls. %3 fails."},
    {547, 16, 0, ErrorScope::Statement,
     "The %1 statement conflicted with the %2 constraint \"%3\". The conflict occurred in database \"QOR\", table "
     "\"%4\", column '%5'."},
    {1205, 13, 51, ErrorScope::BatchRollback,
     "Transaction (Process ID %1) was deadlocked on lock resources with another process and has been chosen as the "
     "deadlock victim. Rerun the transaction."},
    {1222, 16, 51, ErrorScope::Statement, "Lock request time out period exceeded."},
    {2601, 14, 1, ErrorScope::Statement,
     "Cannot insert duplicate key row in object '%1' with unique index '%2'. The duplicate key value is %3."},
    {2627, 14, 1, ErrorScope::Statement,
     "Violation of PRIMARY KEY constraint '%1'. Cannot insert duplicate key in object '%2'."},
    {2741, 16, 1, ErrorScope::Statement, "'%1' is not a valid date order."},
    {2812, 16, 62, ErrorScope::Statement, "Could not find stored procedure '%1'."},
    {3902, 16, 1, ErrorScope::Statement, "The COMMIT TRANSACTION request has no corresponding BEGIN TRANSACTION."},
    {3903, 16, 1, ErrorScope::Statement,
     "The ROLLBACK TRANSACTION request has no corresponding BEGIN TRANSACTION."},
    {3906, 16, 1, ErrorScope::Statement, "Failed to update database \"QOR\" because the database is read-only."},
    {8143, 16, 1, ErrorScope::Statement, "Parameter '%1' was supplied multiple times."},
    {8144, 16, 2, ErrorScope::Statement, "Procedure or function %1 has too many arguments specified."},
    {8145, 16, 1, ErrorScope::Statement, "%1 is not a parameter for procedure %2."},
    {8152, 16, 14, ErrorScope::Statement, "String or binary data would be truncated."},
    {50000, 16, 1, ErrorScope::Statement, "%1"},
};

} // namespace

const EngineError* engineError(int number)
{
    for (const EngineError& e : kErrors)
        if (e.number == number)
            return &e;
    return nullptr;
}

QString engineErrorText(const EngineError& e, const QStringList& names)
{
    QString text = QString::fromLatin1(e.text);
    for (int i = 1; i <= 9; ++i) {
        const QString place = QLatin1Char('%') + QString::number(i);
        if (!text.contains(place))
            break;
        text.replace(place, names.value(i - 1, QStringLiteral("?")));
    }
    return text;
}

} // namespace mivo::tds
