#pragma once

#include "common/subscription.h"
#include "db/backend.h"

#include <QElapsedTimer>
#include <QFile>
#include <QString>
#include <QStringList>

#include <functional>
#include <memory>
#include <vector>

namespace mivo::db {

// One statement as it went to the database, for traces and tests.
struct StatementRecord {
    QString sql;
    qint64 rows = -1; // rows returned or touched; -1 when it failed
    qint64 nanoseconds = 0;
    bool failed = false;
    // Sent to change data (execute, insert), not to read it. Settings and
    // transaction control (SET, BEGIN, COMMIT, ROLLBACK) change no data.
    bool changesData = false;
};

// Reads server, catalogue, user and password from a connection string by its
// own rules: "key=value" parts separated by ";", keys in any letter case
// ("Data Source"/"Server", "Initial Catalog"/"Database", "User ID"/"UID",
// "Password"/"PWD"); a value in braces may hold ";" and "=", and "}}" in it
// stands for "}". Other keys are ignored.
ConnectionParams parseConnectionString(const QString& connectionString);

// The program's single connection (ADOCon). Every statement of every window
// passes through it: here it is traced, and here the backend is chosen.
class Connection {
public:
    Connection();
    ~Connection();
    Connection(const Connection&) = delete;
    Connection& operator=(const Connection&) = delete;

    void setConnectionString(const QString& connectionString);
    const QString& connectionString() const { return m_connectionString; }

    // Folder that holds embedded database files (Data beside the executable).
    void setDataFolder(const QString& folder) { m_dataFolder = folder; }
    const QString& dataFolder() const { return m_dataFolder; }

    // Seconds a statement may run and may wait for a row another session
    // holds (0: no limit), from the next opening on; the settings file's.
    void setTimeouts(int statementSeconds, int lockSeconds)
    {
        m_statementTimeout = statementSeconds;
        m_lockTimeout = lockSeconds;
    }

    // Opens with the connection string; closes first when open.
    void open();
    void close();
    bool isOpen() const;

    ResultSet query(const QString& sql);
    qint64 execute(const QString& sql);
    qint64 insert(const QString& sql);
    // An UPDATE of one row and the row read back as the database stored it
    // (readBack selects it by its key): see Backend::updateAndRead. Traced
    // as the UPDATE.
    qint64 updateAndRead(const QString& sql, const QString& readBack, ResultSet* row);

    // Told what the backend did on its own that the user should know of (a
    // lost connection opened again).
    void setNoticeHandler(std::function<void(const QString&)> handler);
    // Called with true before each statement that may keep the user waiting
    // (Backend::mayWait) and with false after it: the program shows the busy
    // cursor meanwhile.
    void setBusyHandler(std::function<void(bool)> handler) { m_busy = std::move(handler); }

    // Appends every statement sent to the file, one per line:
    // time, milliseconds, rows, statement (line breaks written as \n).
    void setTraceFile(const QString& path);
    // Called for every statement after it ran (or failed); for tests and
    // benchmarks, as long as the returned handle lives.
    Subscription addObserver(std::function<void(const StatementRecord&)> observer);

    // How the backend of an opening is made. The standard maker serves a
    // server name ending in ".sqlite" from that file in the data folder and
    // anything else from a SQL Server; another maker can take its place.
    using BackendFactory = std::function<std::unique_ptr<Backend>(const ConnectionParams&, const QString& dataFolder)>;
    static std::unique_ptr<Backend> standardBackend(const ConnectionParams& params, const QString& dataFolder);
    void setBackendFactory(BackendFactory factory) { m_factory = factory ? std::move(factory) : standardBackend; }

    Backend* backend() const { return m_backend.get(); }

private:
    template <typename Fn> auto run(const QString& sql, bool write, Fn&& fn);
    void notify(const StatementRecord& record);
    void deliverNotices();

    QString m_connectionString;
    QString m_dataFolder;
    std::unique_ptr<Backend> m_backend;
    BackendFactory m_factory = standardBackend;
    std::unique_ptr<QFile> m_trace;
    std::function<void(const QString&)> m_notice;
    QStringList m_pendingNotices;
    std::function<void(bool)> m_busy;
    int m_statementTimeout = ConnectionParams::kDefaultStatementTimeout;
    int m_lockTimeout = ConnectionParams::kDefaultLockTimeout;
    Listeners<const StatementRecord&> m_observers;
};

} // namespace mivo::db
