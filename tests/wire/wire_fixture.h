#pragma once

#include "support/demo_fixture.h"
#include "tds/tds_server.h"

#include <QString>

namespace mivo::test {

// A demo folder whose settings file names the TDS test server on loopback
// ("127.0.0.1,PORT"), the server answering from the folder's own copy of the
// demo database, whatever MIVO_TEST_BACKEND says. The program reaches it
// through its SQL Server backend: QtSql's ODBC driver, unixODBC and FreeTDS.
class WireFolder {
public:
    WireFolder();
    ~WireFolder();

    // The login's connection string for this server and account.
    QString connectionString(const QString& user, const QString& password,
                             const QString& catalogue = QStringLiteral("QOR")) const;
    // An ODBC connection string straight to this server through FreeTDS
    // (the keys the program's SQL Server backend gives it), for QODBC or
    // raw ODBC calls that bypass the program's backend.
    QString odbcConnectionString(const QString& user = settingsUser(), const QString& password = settingsPassword(),
                                 const QString& catalogue = QStringLiteral("QOR")) const;
    // The accounts the server accepts: the settings file's and the one that
    // GET_USER hands out.
    static QString settingsUser();
    static QString settingsPassword();
    static QString userAccount();
    static QString userPassword();

    DemoFolder folder {TestBackend::Wire};
    tds::TdsServerThread* const server; // the folder's
};

} // namespace mivo::test
