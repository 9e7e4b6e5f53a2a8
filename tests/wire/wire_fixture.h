#pragma once

#include "support/demo_fixture.h"
#include "tds/tds_server.h"

#include <QString>
#include <QStringList>
#include <QVariant>

#include <memory>

namespace mivo::app {
class Program;
}
namespace mivo::db {
class Dataset;
class TDM;
} // namespace mivo::db
namespace mivo::load {
class TForm1;
}
namespace mivo::mainwin {
class TForm4;
}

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

// The program's objects as start-up makes them (scripted dialogs), over a
// wire folder whose settings file also holds the given timeouts.
class WireProgram {
public:
    explicit WireProgram(int statementTimeout = 30, int lockTimeout = 10);
    ~WireProgram();

    db::TDM& dm();
    mainwin::TForm4& form4();
    db::Dataset& rows(); // the distribution window's load rows
    QVariant probe(const QString& sql) const;
    QStringList batches() const;

    // Signed in as demo, the main window shown, the distribution window on
    // discipline 36 (half-year 2, semester 6; its one faculty and its one
    // group 59 choose themselves). Throws when the sign-in fails.
    void toDiscipline36();
    // The lecture row of that discipline and group, as stored.
    qint64 lectureRow() const;

    ScriptedDialogs dialogs;
    WireFolder wire;
    std::unique_ptr<app::Program> program;
    std::unique_ptr<load::TForm1> f;
};

} // namespace mivo::test
