#pragma once

#include <QString>

namespace mivo::test {

// Creates an empty database file with the demo schema (no rows).
void createSchemaDatabase(const QString& file);

// Runs ";"-separated statements (comments removed) on a SQLite file.
void runSqlScript(const QString& file, const QString& script);

} // namespace mivo::test
