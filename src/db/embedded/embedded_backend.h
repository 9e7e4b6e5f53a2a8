#pragma once

#include "db/backend.h"

#include <memory>

struct sqlite3;

namespace mivo::db {

// The embedded demo database: a SQLite file in the data folder, named by the
// server name of the settings ("demo.sqlite"), opened through QtSql's QSQLITE
// driver. It takes the program's T-SQL statements (adapted by the T-SQL
// rewriter), checks the login against sys_logins like a server would, and
// runs EXEC of the procedures stored in sys_procedures:
//
//  - arguments bind by name (case-insensitive) or by position; a missing one
//    is NULL;
//  - the body's statements (separated by ";") run in order as one unit: a
//    failure rolls back what the procedure changed;
//  - a statement that returns a non-NULL column raise_error fails the
//    procedure with that text;
//  - the result is the rows of the last statement that returned columns
//    other than raise_error (that column left out).
//
// Before anything is written (a statement that changes the file, a procedure
// step that does, a COMMIT), the file is checked: one deleted, renamed or
// replaced since it was opened, or one whose first 16 bytes are no longer
// SQLite's header, refuses the write with DbError naming the file, and a
// refused COMMIT rolls its transaction back. Reads are not checked.
//
// Each instance has its own QtSql connection; several may share one file.
class EmbeddedBackend final : public Backend {
public:
    explicit EmbeddedBackend(QString dataFolder);
    ~EmbeddedBackend() override;
    EmbeddedBackend(const EmbeddedBackend&) = delete;
    EmbeddedBackend& operator=(const EmbeddedBackend&) = delete;

    void open(const ConnectionParams& params) override;
    void close() override;
    bool isOpen() const override;
    ResultSet query(const QString& sql) override;
    qint64 execute(const QString& sql) override;
    qint64 insert(const QString& sql) override;
    QString kind() const override;

    // The SQLite file that open() used (empty before the first open).
    QString databaseFile() const;
    // SQLite's own connection under the driver, for a host that registers
    // functions or collations on it (the TDS test server); null when closed
    // or when the driver runs another SQLite library than this program.
    sqlite3* sqliteHandle() const;

private:
    struct Impl;
    std::unique_ptr<Impl> d;
};

} // namespace mivo::db
