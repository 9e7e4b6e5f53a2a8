#pragma once

#include "support/scripted_dialogs.h"

#include <QString>
#include <QTemporaryDir>

#include <memory>

namespace mivo::app {
class Program;
}
namespace mivo::db {
class TDM;
class TDM2;
} // namespace mivo::db
namespace mivo::mainwin {
class TForm4;
}
namespace mivo::tds {
class TdsServerThread;
}

namespace mivo::test {

// How the program under test reaches its database. Embedded: the settings
// file names the SQLite file, the embedded backend opens it. Wire: a TDS
// test server (tests/tds) runs on a thread of the test, answering from that
// same file, and the settings file names it ("127.0.0.1,PORT"), so the
// program goes through its SQL Server backend (QODBC, unixODBC, FreeTDS).
// Either way the file is the test's own, and probe() reads what was written.
enum class TestBackend { Embedded, Wire };

// The backend chosen for this test process by the environment variable
// MIVO_TEST_BACKEND: unset, empty or "embedded", or "wire" (the "_wire"
// entries of CTest set it). Any other value stops the process.
TestBackend testBackend();
inline bool overTheWire()
{
    return testBackend() == TestBackend::Wire;
}

// Writes the program folder's settings file (Data/QOR) for the demo accounts
// and the database file: naming the file itself, or, over the wire, the
// test server started here on it (returned; null for the embedded
// database). The server stops when the returned object is destroyed.
std::unique_ptr<tds::TdsServerThread> pointSettingsAt(const QString& exeFolder, const QString& databaseFile,
                                                      TestBackend backend = testBackend());

// A program folder of its own: Data/QOR written for the demo and a fresh
// copy of the demo database (made once per test process), with
// app::ExeFolder pointing at it; over the wire, with the test server on
// that copy running as long as the folder lives.
class DemoFolder {
public:
    explicit DemoFolder(TestBackend backend = testBackend());
    ~DemoFolder();
    DemoFolder(const DemoFolder&) = delete;
    DemoFolder& operator=(const DemoFolder&) = delete;

    QString exeFolder() const { return m_dir.path(); }
    QString dataFolder() const;
    QString databaseFile() const;
    // The test server answering from databaseFile(); null on the embedded
    // database.
    tds::TdsServerThread* server() const { return m_server.get(); }

private:
    QTemporaryDir m_dir;
    std::unique_ptr<tds::TdsServerThread> m_server; // stops before the folder goes
};

// The program's objects as start-up makes them (app::Program: DM, Form4
// with its work windows, DM2 and the global references), over a fresh demo
// folder, with scripted dialogs. Form4's creation (the login) is not run:
// signIn does the sign-in.
class ProgramFixture {
public:
    ProgramFixture();
    ~ProgramFixture();
    ProgramFixture(const ProgramFixture&) = delete;
    ProgramFixture& operator=(const ProgramFixture&) = delete;

    // Signs in through the real login window logic, as a user types and
    // presses "Вход". True when the login window closed with OK.
    bool signIn(const QString& login, const QString& password);

    ScriptedDialogs dialogs;
    DemoFolder folder;
    std::unique_ptr<app::Program> program;
    db::TDM* dm = nullptr;
    mainwin::TForm4* form4 = nullptr;
    db::TDM2* dm2 = nullptr;
};

// Runs a statement straight on a SQLite file (outside the program) and
// returns the first column of the first row; for checking what was written.
QVariant probe(const QString& file, const QString& sql);

} // namespace mivo::test
