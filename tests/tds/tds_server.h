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
    // Appends every batch to this file as well (one line each, line breaks
    // written as \n); empty: none.
    void setFile(const QString& path);

private:
    mutable QMutex m_mutex;
    QStringList m_batches, m_logins;
    QList<int> m_errors;
    QString m_file;
};

// A SQL Server stand-in for tests: listens on TCP, speaks TDS 7.4 as
// FreeTDS's ODBC driver uses it, and answers every SQL batch from a copy of
// the embedded database through the program's own embedded backend (its
// T-SQL adaptation and its stored procedures). Each connection is a session
// with its own embedded connection, its own login and SET options.
//
// The accounts are the database's own list (sys_logins): a wrong password
// is refused with 18456, an unknown database with 4060.
//
// What a real server does and this one does not: TLS, MARS, RPC calls
// (prepared statements), transactions across statements, cursors, and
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
    // The server name in messages ("MIVO-TDS").
    static QString serverName();

private:
    void acceptConnections();

    QString m_databaseFile;
    ColumnCatalogue m_columns;
    QTcpServer m_listener;
    std::shared_ptr<WireLog> m_log;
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

protected:
    void run() override;

private:
    QString m_file;
    quint16 m_port = 0;
    QString m_failure;
    std::shared_ptr<WireLog> m_log;
    QSemaphore m_started;
};

} // namespace mivo::tds
