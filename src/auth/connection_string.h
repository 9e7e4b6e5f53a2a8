#pragma once

#include <QString>

namespace mivo::db {
class Connection;
}

namespace mivo::auth {

// The connection string of the login's two connections, with the options the
// SQL Server client is given. Values go in as they are, without quoting.
QString buildConnectionString(const QString& user, const QString& password, const QString& server,
                              const QString& catalogue);

// Closes the connection if open, gives it the string and opens it. Throws
// db::DbError with the server's text when the opening fails.
void openConnection(db::Connection& connection, const QString& connectionString);

// A connection error as the login window shows it: every occurrence of the
// settings file's user name removed (exact letter case).
QString withoutUserName(const QString& errorText, const QString& userName);

} // namespace mivo::auth
