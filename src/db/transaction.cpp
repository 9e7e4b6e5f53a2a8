#include "db/transaction.h"

#include "db/connection.h"

namespace mivo::db {

Transaction::Transaction(Connection& connection) : m_connection(connection)
{
    m_connection.execute(QStringLiteral("BEGIN TRANSACTION"));
}

Transaction::~Transaction()
{
    if (!m_open)
        return;
    try {
        m_connection.execute(QStringLiteral("ROLLBACK TRANSACTION"));
    } catch (...) {
        // The error that brought us here is the one the user must see; a
        // transaction the database already ended has nothing to roll back.
    }
}

void Transaction::commit()
{
    m_connection.execute(QStringLiteral("COMMIT TRANSACTION"));
    m_open = false;
}

} // namespace mivo::db
