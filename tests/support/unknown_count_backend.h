#pragma once

#include "db/backend.h"

#include <memory>

namespace mivo::test {

// Runs every statement on another backend but, like a driver that cannot
// tell, reports -1 rows touched for every statement without rows.
std::unique_ptr<db::Backend> makeUnknownCountBackend(std::unique_ptr<db::Backend> inner);

} // namespace mivo::test
