#pragma once

namespace mivo::db {

class Connection;

// Statements that stand or fall together: the transaction begins when the
// object is made and is rolled back when it goes out of scope without
// commit() (for example when a statement inside it was refused and the
// error is on its way to the user).
//
//     db::Transaction t(connection);
//     connection.execute(first);
//     connection.execute(second);
//     t.commit();
//
// The three statements (BEGIN, COMMIT and ROLLBACK TRANSACTION) go through
// the connection like any other, on either backend.
class Transaction {
public:
    explicit Transaction(Connection& connection);
    ~Transaction();
    Transaction(const Transaction&) = delete;
    Transaction& operator=(const Transaction&) = delete;

    // Makes the statements since the beginning permanent. A refused commit
    // raises the database's error; the transaction is then rolled back.
    void commit();

private:
    Connection& m_connection;
    bool m_open = true;
};

} // namespace mivo::db
