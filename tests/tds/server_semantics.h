#pragma once

// What the test server does as SQL Server's engine does it, on top of the
// embedded database: date literals read by the session's DATEFORMAT, text
// compared as the database's collation Cyrillic_General_CI_AS, and literals
// in the form the server reads them.

#include "tds/column_types.h"

#include <QString>
#include <QStringView>

struct sqlite3;

namespace mivo::tds {

// --- date and time literals ----------------------------------------------------

// How a text converts to a date and time type, and what the test server
// keeps of it: datetime "yyyy-MM-ddTHH:mm:ss.zzz" rounded to 1/300 s
// (canonicalDateTime), date "yyyy-MM-dd", datetime2
// "yyyy-MM-ddTHH:mm:ss.fffffff" rounded to the column's scale.
struct DateConversion {
    enum Status { Ok, NotADate, OutOfRange };
    Status status = NotADate;
    QString stored;
};

// The text as SQL Server converts it to `type` (DateTime, Date or
// DateTime2 of that scale) under the session's date order ("mdy", "dmy",
// "ymd", "ydm", "myd", "dym"). See the rules in server_semantics.cpp.
DateConversion convertDateText(const QString& text, const QString& dateOrder, SqlType type, int scale = 7);

// --- text comparison -------------------------------------------------------------

// The collation's name, as the server and the served SQLite connections
// know it.
QString collationName();

// Compares two texts as Cyrillic_General_CI_AS: <0, 0 or >0.
int compareText(QStringView a, QStringView b);

// T-SQL's LIKE under that collation: % any run, _ one character, [abc],
// [a-c] and [^a] sets; `escape` (when not null) makes the next character
// plain.
bool likeMatches(QStringView text, QStringView pattern, QChar escape = QChar());

// Registers the collation and LIKE (the functions like(pattern, text) and
// like(pattern, text, escape)) on the session's own SQLite connection. The
// program's embedded database registers neither, and keeps SQLite's own.
void installServerSemantics(sqlite3* db);

// --- statements -------------------------------------------------------------------

// A statement as the server reads its literals, written for the embedded
// database:
//  - a literal compared with, assigned or inserted into a datetime, date or
//    datetime2 column (by the catalogue), or cast to one of those types, is
//    converted by convertDateText under the session's date order; a text
//    that is no date throws DbError 241 or 242 with the server's wording;
//  - any other literal in ISO date-time form is kept as a datetime
//    (canonicalDateTime);
//  - a varchar literal (without N) is text in the database's code page:
//    what the code page lacks becomes "?";
//  - text literals compared with =, <>, <, >, LIKE or listed in IN, and the
//    terms of ORDER BY, get COLLATE Cyrillic_General_CI_AS, so that SQLite
//    compares them as the server's collation does (procedure calls are left
//    as they are).
QString serverStatement(const QString& sql, const QString& dateOrder, const ColumnCatalogue& columns);

} // namespace mivo::tds
