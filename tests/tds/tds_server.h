#pragma once

#include "tds/column_types.h"

#include <QHash>
#include <QHostAddress>
#include <QMutex>
#include <QSemaphore>
#include <QObject>
#include <QString>
#include <QStringList>
#include <QTcpServer>
#include <QThread>

#include <memory>

namespace mivo::tds {

// What the server saw, readable from any thread.
class WireLog {
public:
    void addBatch(const QString& text);
    void addLogin(const QString& user, bool accepted);
    void addError(int number);
    QStringList batches() const;
    QStringList logins() const; // "user" or "user (refused)"
    QList<int> errors() const; // numbers of the ERROR tokens sent
    // The procedures of the RPC requests received (refused).
    void addRpc(const QString& procedure);
    QStringList rpcs() const;
    // The encryption each client asked for in its pre-login (0 off, 1 on,
    // 2 not supported, 3 required).
    void addPreLogin(int encryption);
    QList<int> preLoginEncryption() const;
    // Appends every batch to this file as well (one line each, line breaks
    // written as \n); empty: none.
    void setFile(const QString& path);

private:
    mutable QMutex m_mutex;
    QStringList m_batches, m_logins, m_rpcs;
    QList<int> m_errors;
    QList<int> m_encryption;
    QString m_file;
};

// An AFTER trigger on a table, as the server fires it: after every INSERT,
// UPDATE or DELETE of the table named in `events` (also one that touched no
// row), in the same unit as the statement. Its statements (T-SQL) run in
// order; without SET NOCOUNT ON in the trigger (nocount false) and in the
// session, each one's count goes to the client as a DONEINPROC token before
// the firing statement's own DONE. A failing trigger statement ends the batch
// and rolls the transaction back, as in SQL Server (errors in triggers abort
// the batch).
struct Trigger {
    QString table;
    QStringList events; // "INSERT", "UPDATE", "DELETE"
    QStringList statements; // "@event" stands for the firing statement's kind
    bool nocount = false;

    // One row per firing statement in the table `auditTable` (made by the
    // caller) with the columns table_name and event.
    static Trigger audit(const QString& table, const QString& auditTable, bool nocount = false);
    // An UPDATE of another table that touches no row.
    static Trigger touchNothing(const QString& table, const QString& otherTable, const QString& column,
                                bool nocount = false);
};

class Engine;

// A SQL Server stand-in for tests: listens on TCP, speaks TDS 7.4 as
// FreeTDS's ODBC driver uses it, and answers every SQL batch from a copy of
// the embedded database through the program's own embedded backend (its
// T-SQL adaptation and its stored procedures). Each connection is a session
// with its own embedded connection, its own login and SET options.
//
// The accounts are the database's own list (sys_logins): a wrong password
// is refused with 18456, an unknown database with 4060.
//
// What it imitates of the engine:
//  - @@ROWCOUNT, @@TRANCOUNT, @@SPID, ROWCOUNT_BIG(), SCOPE_IDENTITY() and
//    @@IDENTITY as SELECT of their own (optionally cast to int or bigint);
//    @@ROWCOUNT as the engine keeps it: the count of the last DML statement
//    or SELECT, kept by EXEC, reset to 0 by SET, BEGIN TRAN, COMMIT,
//    ROLLBACK, PRINT and WAITFOR, 0 after a failed statement; a trigger does
//    not change its caller's;
//  - transactions across batches (BEGIN TRAN, COMMIT, ROLLBACK, nesting by
//    @@TRANCOUNT) and locks: a transaction's writes lock every table the
//    statement names (also through views, procedures, functions and
//    triggers) exclusively until its end; under REPEATABLE READ or
//    SERIALIZABLE its reads lock them shared until its end, under READ
//    COMMITTED (the default) a read waits for exclusive locks of others but
//    keeps none. SQLite lets one transaction write a file at a time, so a
//    second writing transaction waits for the first whatever its tables
//    (writes are serialised per database, reads per table). A waiting
//    statement does not hold up the other sessions (the batch is resumed on
//    a timer) and honours SET LOCK_TIMEOUT (error 1222); sessions that wait
//    on each other are a deadlock: one is the victim (error 1205, its
//    transaction rolled back): the one with the lower SET DEADLOCK_PRIORITY,
//    else the one whose transaction wrote fewer rows, else the one whose
//    request closed the cycle;
//  - ATTENTION (the client's cancel) ends a waiting or a running batch
//    (WAITFOR DELAY) and is acknowledged with DONE_ATTN; the transaction
//    stays open, as on the engine;
//  - errors end the statement, the batch, or refuse the batch before it
//    runs, by the table of engine_errors.h; SET XACT_ABORT ON makes every
//    error end the batch and roll the transaction back;
//  - AFTER triggers (addTrigger) and their DONEINPROC counts;
//  - PRINT (an INFO message) and WAITFOR DELAY.
//
// What it does not: TLS, MARS, RPC calls (prepared statements: refused with
// an error; FreeTDS sends SQL batches for statements without parameters),
// transaction manager requests (ODBC's autocommit off), cursors, row
// versioning (READ_COMMITTED_SNAPSHOT), row and page locks, savepoints, and
// whatever the real engine and the real procedures do beyond the embedded
// adaptation.
class TdsServer : public QObject {
    Q_OBJECT
public:
    // databaseFile: the SQLite file the sessions open (it is changed by the
    // statements they run). Throws std::runtime_error when its schema cannot
    // be read.
    explicit TdsServer(QString databaseFile, QObject* parent = nullptr);
    ~TdsServer() override;

    bool listen(const QHostAddress& address, quint16 port);
    quint16 port() const { return m_listener.serverPort(); }
    QString errorString() const { return m_listener.errorString(); }

    std::shared_ptr<WireLog> log() const { return m_log; }
    const ColumnCatalogue& columns() const { return m_columns; }
    const QString& databaseFile() const { return m_databaseFile; }
    Engine& engine() { return *m_engine; }
    // The server name in messages ("MIVO-TDS").
    static QString serverName();

    // Safe from any thread.
    void addTrigger(const Trigger& trigger);
    // Every statement whose text contains `statementText` (letters compared
    // without case) fails with the engine's error `number` (engine_errors.h)
    // before it runs, as if the engine had raised it; number 0 removes the
    // rule. For errors the embedded database cannot raise (547, 8152, 245,
    // 1205 ...).
    void injectError(const QString& statementText, int number);

private:
    void acceptConnections();

    QString m_databaseFile;
    ColumnCatalogue m_columns;
    QTcpServer m_listener;
    std::shared_ptr<WireLog> m_log;
    std::unique_ptr<Engine> m_engine;
    quint16 m_nextSpid = 51;
};

// The server on a thread of its own, listening on a free loopback port: the
// ODBC calls of a test block the test's thread, so the server cannot share
// its event loop. Every batch is also appended to the file named by the
// environment variable MIVO_TDS_LOG, when it is set.
class TdsServerThread : public QThread {
public:
    // Throws std::runtime_error when the server cannot start.
    explicit TdsServerThread(const QString& databaseFile);
    ~TdsServerThread() override;

    quint16 port() const { return m_port; }
    // "127.0.0.1,PORT": the server name for the settings file.
    QString address() const;
    std::shared_ptr<WireLog> log() const { return m_log; }

    // As a server restart: stopServer() drops every connection (their open
    // transactions are rolled back) and stops listening; startServer()
    // listens again on the same port, with the same triggers and injected
    // errors, and a new log. startServer() throws std::runtime_error when
    // the server cannot start.
    void stopServer();
    void startServer();
    bool isServing() const { return isRunning(); }

    // As TdsServer's; kept across restarts.
    void addTrigger(const Trigger& trigger);
    void injectError(const QString& statementText, int number);

protected:
    void run() override;

private:
    QString m_file;
    quint16 m_port = 0;
    QString m_failure;
    std::shared_ptr<WireLog> m_log;
    QSemaphore m_started;
    QMutex m_mutex; // guards the lists below and m_server
    QList<Trigger> m_triggers;
    QList<std::pair<QString, int>> m_injected;
    TdsServer* m_server = nullptr;
};

} // namespace mivo::tds
