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
// TEXT; the server's own schema is that, refined by name: flags are bit,
// small counters smallint, the keys of the largest tables bigint, the
// stamps datetime, the older name columns varchar in the Cyrillic code page
// and every other text nvarchar.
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

    // Rewrites the stored values of the datetime columns in the form a
    // datetime literal takes on the test server (canonicalDateTime), so that
    // a value read and written back compares equal to the stored one, as on
    // the server. Throws std::runtime_error when the file cannot be written.
    void normaliseDateTimes(const QString& databaseFile) const;

    struct Entry {
        SqlType type = SqlType::NVarChar;
        bool notNull = false;
    };
    // The schema column of that name (letters compared without case), or
    // nothing.
    const Entry* entry(const QString& column) const;

private:
    QHash<QString, Entry> m_columns; // by lower-case name
};

} // namespace mivo::tds
