#pragma once

#include "db/backend.h"

#include <memory>

namespace mivo::test {

// A backend that hands statements to SQLite unchanged: for tests of the data
// layer that need a real database but none of the T-SQL adaptation.
std::unique_ptr<db::Backend> makePlainSqliteBackend(const QString& file);

} // namespace mivo::test
