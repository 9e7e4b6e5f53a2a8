#pragma once

#include "db/connection.h"

#include <QStringList>

namespace mivo::test {

// Records the text of every statement sent on a connection while it lives.
class StatementRecorder {
public:
    explicit StatementRecorder(db::Connection& connection)
        : m_observer(connection.addObserver([this](const db::StatementRecord& r) {
            statements << r.sql;
            if (r.failed)
                failed << r.sql;
        }))
    { }
    StatementRecorder(const StatementRecorder&) = delete;
    StatementRecorder& operator=(const StatementRecorder&) = delete;

    void clear()
    {
        statements.clear();
        failed.clear();
    }

    QStringList statements;
    QStringList failed;

private:
    Subscription m_observer;
};

} // namespace mivo::test
