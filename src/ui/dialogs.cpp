#include "ui/dialogs.h"

#include "db/db_error.h"

namespace mivo::ui {

MissingViewError::MissingViewError(const QString& windowName)
    : std::runtime_error("no view registered for " + windowName.toStdString()),
      m_text(QStringLiteral("Окно «%1» не может быть открыто: программа собрана без его вида. "
                            "Сообщите об этом разработчикам.")
                 .arg(windowName))
{ }

bool runStep(Dialogs& dialogs, const std::function<void()>& step)
{
    try {
        step();
        return true;
    } catch (const db::DbError& e) {
        dialogs.error(e.text());
        return false;
    } catch (const MissingViewError& e) {
        dialogs.error(e.text());
        return false;
    }
}

} // namespace mivo::ui
