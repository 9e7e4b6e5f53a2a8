#pragma once

#include "tds/tds_wire.h"

#include <QHash>
#include <QList>
#include <QString>

namespace mivo::db {
struct ResultSet;
}

namespace mivo::tds {

// The SQL Server types of the university database's columns, as the test
// server announces them. The embedded database knows only INTEGER, REAL and
// TEXT; the server's own schema is that (int, float, nvarchar(255), NOT NULL
// as declared), refined by one map of table.column (kServerSchema in
// column_types.cpp): flags are bit, small counters smallint or tinyint, the
// keys of the largest tables bigint, hours decimal, the stamps datetime, the
// older name columns varchar in the Cyrillic code page. The served database
// also gets a table of its own, served_types, for the types the demo tables
// have no natural column for (nchar, numeric, date, datetime2,
// uniqueidentifier).
//
// A result column is typed by its name when the name is a schema column and
// every value fits that type; otherwise (an expression, an alias) by its
// values, as the server would type the expression: whole numbers int (bigint
// beyond its range), other numbers float, ISO date-time text datetime, other
// text nvarchar, a column of NULLs int.
class ColumnCatalogue {
public:
    // Reads the schema of the SQLite file (its tables' declared types and NOT
    // NULL constraints). Throws std::runtime_error when the file cannot be
    // read.
    explicit ColumnCatalogue(const QString& databaseFile);
    ColumnCatalogue() = default;

    QList<Column> describe(const db::ResultSet& rows) const;

    // Prepares the served copy of the database: adds the table
    // served_types (when missing) and rewrites the stored values of the
    // datetime columns in the form a datetime literal takes on the test
    // server (canonicalDateTime), so that a value read and written back
    // compares equal to the stored one, as on the server. Throws
    // std::runtime_error when the file cannot be written.
    void prepareDatabase(const QString& databaseFile) const;

    struct Entry {
        SqlType type = SqlType::NVarChar;
        bool notNull = false;
        int precision = 0; // decimal, numeric
        int scale = 0; // decimal, numeric, datetime2
        int length = 0; // text: characters (0: the default, 255)
    };
    // The schema column of that name (letters compared without case), or
    // nothing.
    const Entry* entry(const QString& column) const;

    // Statements that make the table's stored decimal and numeric values
    // what the server's columns would hold (rounded to their scale), to be
    // run after a write of the table: the server stores 1.34 in a
    // decimal(7,2) column given 1.335, and a later comparison meets 1.34.
    QStringList storeAsTyped(const QString& table) const;

private:
    QHash<QString, Entry> m_columns; // by lower-case name
};

} // namespace mivo::tds
