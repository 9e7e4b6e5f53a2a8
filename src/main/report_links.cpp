#include "main/report_links.h"

#include "db/data_module.h"
#include "db/sql_text.h"

namespace mivo::mainwin::reports {

QString departmentReport(const QString& baseUrl, const QString& fragment, const db::Dataset& departments)
{
    if (const auto only = db::onlyDepartment(departments))
        return baseUrl + fragment + QStringLiteral("&id_kafedra=") + db::sql::fieldText(*only);
    return baseUrl + fragment;
}

QString teacherLoadReport(const QString& baseUrl, const QVariant& teacher, qint64 year, qint64 department)
{
    return baseUrl + kTeacherLoadReport + QStringLiteral("&teacher=") + db::sql::fieldText(teacher)
        + QStringLiteral("&year=") + db::sql::integer(year) + QStringLiteral("&kaf=") + db::sql::integer(department);
}

} // namespace mivo::mainwin::reports
