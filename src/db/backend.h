#pragma once

#include <QList>
#include <QString>
#include <QStringList>
#include <QVariant>

#include <functional>
#include <memory>

namespace mivo::db {

// The four values a connection is opened with, as read from the settings
// file (server and catalogue) and from the login (user and password).
struct ConnectionParams {
    QString server;
    QString catalogue;
    QString user;
    QString password;
    // How long one statement may run, and how long it may wait for a row
    // another session holds, in seconds; 0: no limit. A real server serves
    // other clients at the same time: without bounds a colleague's open
    // transaction would freeze the window for as long as it lasts.
    int statementTimeout = kDefaultStatementTimeout;
    int lockTimeout = kDefaultLockTimeout;

    static constexpr int kDefaultStatementTimeout = 30;
    static constexpr int kDefaultLockTimeout = 10;
};

// Rows returned by one statement. Values are as the backend delivered them:
// NULL is a null QVariant.
struct ResultSet {
    QStringList columns;
    QList<QVariantList> rows;

    // Column position by name, letters compared without regard to case; -1
    // when the statement returned no such column.
    int columnIndex(const QString& name) const;
    bool hasRows() const { return !rows.isEmpty(); }
};

// One kind of database behind the connection. Every method throws DbError
// with the database's own text when it fails.
class Backend {
public:
    virtual ~Backend() = default;
    virtual void open(const ConnectionParams& params) = 0;
    virtual void close() = 0;
    virtual bool isOpen() const = 0;
    // A statement that returns rows (SELECT, EXEC of a procedure with rows).
    virtual ResultSet query(const QString& sql) = 0;
    // A statement without rows; returns the number of rows it touched
    // (-1 when the database does not tell).
    virtual qint64 execute(const QString& sql) = 0;
    // An INSERT of one row into a table with an identity key; returns the
    // key the database assigned.
    virtual qint64 insert(const QString& sql) = 0;
    // An UPDATE followed by a read of the row it wrote (readBack: a SELECT
    // of that row by its key), so that the caller holds what the database
    // stored: defaults, triggers and the rounding of its column types.
    // Returns the UPDATE's own count; *row is filled only when it is 1.
    virtual qint64 updateAndRead(const QString& sql, const QString& readBack, ResultSet* row)
    {
        const qint64 n = execute(sql);
        if (n == 1 && row)
            *row = query(readBack);
        return n;
    }
    // Called with a text for the user when the backend did something on its
    // own that the user should know of (the connection was lost and opened
    // again). Set by the connection.
    std::function<void(const QString&)> notice;
    // Short name for messages and traces: "SQL Server" or "SQLite".
    virtual QString kind() const = 0;
    // Whether a statement may keep the user waiting: on the network, or
    // for a row another session holds. The busy cursor is shown for those
    // only; a local file answers before a cursor could be seen.
    virtual bool mayWait() const { return false; }
};

// The embedded demo database: a SQLite file that takes the program's T-SQL.
std::unique_ptr<Backend> makeEmbeddedBackend(const QString& dataFolder);
// A real SQL Server through ODBC (FreeTDS on Linux, Microsoft's driver on
// Windows).
std::unique_ptr<Backend> makeSqlServerBackend();

// The ODBC connection string the SQL Server backend opens with: the driver,
// then server, catalogue, user and password each in braces ("}" doubled
// inside), then the driver's options (packet size 4096, no encryption). It
// ends with ";" because Qt appends a NUL to the last value of the string.
QString sqlServerOdbcConnectionString(const ConnectionParams& params, const QString& driver);

// The ODBC drivers the driver manager lists on this machine (SQLDrivers).
QStringList installedOdbcDrivers();
// Of the drivers installed on a Windows machine, the one to reach SQL
// Server through: the newest "ODBC Driver N for SQL Server", else "SQL
// Server", which every Windows has.
QString preferredSqlServerDriver(const QStringList& installed);
// The driver the SQL Server backend connects through: the environment
// variable MIVO_ODBC_DRIVER when set; else on Windows the preferred one of
// those installed, elsewhere FreeTDS.
QString sqlServerDriverName();

// True when the server name of the settings names an embedded database file
// ("demo.sqlite") rather than a SQL Server instance.
bool isEmbeddedServerName(const QString& server);

} // namespace mivo::db
