#include "ui/dialogs.h"

#include "db/db_error.h"

namespace mivo::ui {

bool runStep(Dialogs& dialogs, const std::function<void()>& step)
{
    try {
        step();
        return true;
    } catch (const db::DbError& e) {
        dialogs.error(e.text());
        return false;
    }
}

} // namespace mivo::ui
