#pragma once

#include "support/program_objects.h"
#include "support/scripted_dialogs.h"

#include <QString>
#include <QTemporaryDir>

#include <memory>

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

// What a ProgramFixture's program is made over: scripted dialogs and a
// fresh demo folder.
struct DemoProgramParts {
    ScriptedDialogs dialogs;
    DemoFolder folder;
};

// The program's objects as start-up makes them (ProgramObjects) over a fresh
// demo folder, with scripted dialogs.
class ProgramFixture : public DemoProgramParts, public ProgramObjects {
public:
    ProgramFixture() : ProgramObjects(dialogs, folder.dataFolder()) { }
};

// Runs a statement straight on a SQLite file (outside the program) and
// returns the first column of the first row; for checking what was written.
QVariant probe(const QString& file, const QString& sql);

} // namespace mivo::test
