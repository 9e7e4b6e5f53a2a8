#pragma once

#include <QDateTime>
#include <QString>
#include <QVariant>

// Building statement text from values. Every statement the program sends is
// plain SQL text, so every value that goes into one passes through here.
namespace mivo::db::sql {

// Integer key as decimal digits: 42 -> "42".
QString integer(qint64 value);

// Hours and credits: the shortest decimal text with a point, up to 15
// significant digits and no grouping: 36 -> "36", 1.5 -> "1.5". A value that
// is not a finite number (NaN, infinity) has no literal: DbError.
QString number(double value);

// A double with every digit needed to read back the very same value
// (0.1 + 0.2 -> "0.30000000000000004"), for criteria that must meet a stored
// value exactly. Refuses what number() refuses.
QString exactNumber(double value);

// A Unicode text literal, each quote inside doubled, so that nothing a user
// types can change the statement: O'Neil -> N'O''Neil'. Text that no
// database column can hold (a NUL character, half of a UTF-16 surrogate pair)
// is refused with DbError.
QString text(const QString& value);

// A date and time in a form the server reads the same way whatever its
// language or DATEFORMAT: '2026-12-12T13:45:07.250'.
QString dateTime(const QDateTime& value);

// Any stored value as a literal: NULL, an integer, a number, a quoted text
// or a quoted date and time. Booleans become 1 / 0. Refuses what number()
// and text() refuse.
QString literal(const QVariant& value);

// A field's text as the windows put it into statements: decimal digits for
// integers, empty for NULL (so that the server refuses the statement with its
// own message, and nothing is stored in place of the missing value). Numbers
// as number().
QString fieldText(const QVariant& value);

// The text of a stored value for display: numbers with the decimal comma of
// the Russian locale, NULL as empty text.
QString displayText(const QVariant& value);

// Converts a selector key or a field value to an integer for a statement: an
// empty value or a non-number raises ConversionError with "'<text>' is not a
// valid integer value", so that no statement goes out with a missing key.
qint64 toInteger(const QVariant& value);

} // namespace mivo::db::sql
