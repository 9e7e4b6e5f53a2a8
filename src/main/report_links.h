#pragma once

#include <QString>
#include <QVariant>

namespace mivo::db {
class Dataset;
}

// Addresses of the reports on the report server. The program renders no
// report itself: it builds the address and the browser opens it.
namespace mivo::mainwin::reports {

inline const QString kPlanReport
    = QStringLiteral("/ReportServer/Pages/ReportViewer.aspx?%2fVUZ%2fnew_educ_sh_kaf&rs:Command=Render");
inline const QString kDepartmentLoadReport
    = QStringLiteral("/ReportServer/Pages/ReportViewer.aspx?%2fVUZ%2fMIVO_kafedra_plan&rs:Command=Render");
inline const QString kTeacherPlanReport
    = QStringLiteral("/ReportServer/Pages/ReportViewer.aspx?%2fVUZ%2fMIVO_teacher_plan&rs:Command=Render");
inline const QString kTeacherLoadReport
    = QStringLiteral("/ReportServer/Pages/ReportViewer.aspx?%2fVUZ%2fpps_1_1&rs:Command=Render");
inline const QString kReportsPage = QStringLiteral("/QOR7.html");

// A department report: filtered by the department when the user has exactly
// one (rows of ADOQ_Kafedra), unfiltered with none or several. The base
// address is used as it is: no separator is added or removed.
QString departmentReport(const QString& baseUrl, const QString& fragment, const db::Dataset& departments);

// The teacher's load report with teacher, year and department, for the
// button "Просмотр нагрузки преподователя" of both work windows. The
// teacher goes in as its field's text (decimal digits; empty for a row
// without a teacher), year and department as decimal keys.
QString teacherLoadReport(const QString& baseUrl, const QVariant& teacher, qint64 year, qint64 department);

} // namespace mivo::mainwin::reports
