#include "db/hours.h"

#include "db/db_error.h"
#include "db/sql_text.h"

#include <cmath>

namespace mivo::db {

QString hoursProblem(double hours)
{
    if (std::isfinite(hours) && hours >= -kMaxHours && hours <= kMaxHours)
        return QString();
    const QString range = QStringLiteral("Число часов должно быть от %1 до %2")
                              .arg(sql::displayText(-kMaxHours), sql::displayText(kMaxHours));
    if (std::isnan(hours))
        return range + QStringLiteral(", а введено не число.");
    if (std::isinf(hours))
        return range + QStringLiteral(", а введённое число слишком велико.");
    return range + QStringLiteral(", а введено %1.").arg(sql::displayText(hours));
}

bool hoursAreValid(double hours)
{
    return hoursProblem(hours).isEmpty();
}

void requireValidHours(double hours)
{
    const QString problem = hoursProblem(hours);
    if (!problem.isEmpty())
        throw DbError(problem);
}

} // namespace mivo::db
