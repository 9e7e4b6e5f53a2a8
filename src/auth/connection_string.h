#pragma once

#include <QString>

namespace mivo::db {
class Connection;
}

namespace mivo::auth {

// A value as the connection string holds it: as it is, or between braces
// ("}" doubled inside) when it contains ";", "{" or "}", begins with a quote
// or begins or ends with a blank, so that it can never end early or be read
// as another key.
QString connectionStringValue(const QString& value);

// The connection string of the login's two connections, with the options the
// SQL Server client is given. Each value goes in as connectionStringValue
// writes it; db::parseConnectionString gives the four values back.
QString buildConnectionString(const QString& user, const QString& password, const QString& server,
                              const QString& catalogue);

// Closes the connection if open, gives it the string and opens it. Throws
// db::DbError with the server's text when the opening fails.
void openConnection(db::Connection& connection, const QString& connectionString);

// A connection error as the login window shows it: every occurrence of the
// settings file's user name (exact letter case) replaced by "…".
QString withoutUserName(const QString& errorText, const QString& userName);

// What the login window says when the first connection fails: the cause in
// Russian where the error tells it (the account refused, no such catalogue,
// no server answering), then on its own line the driver's or the server's
// text without the settings file's user name.
QString connectionFailureText(const QString& errorText, int nativeCode, const QString& server,
                              const QString& catalogue, const QString& settingsUser);

} // namespace mivo::auth
