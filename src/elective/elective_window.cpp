#include "elective/elective_window.h"

#include "common/globals.h"
#include "db/data_module.h"
#include "db/data_module2.h"
#include "db/db_error.h"
#include "db/sql_text.h"
#include "db/transaction.h"
#include "elective/stream_window.h"
#include "load/distribution_window.h"
#include "load/load_row.h"
#include "main/main_window.h"
#include "main/report_links.h"
#include "ui/grid_export.h"
#include "ui/pending_edit.h"
#include "ui/work_windows.h"

#include <QStringList>

namespace mivo::elective {

namespace {

using db::sql::integer;

using ui::currentFieldText;
using ui::keyText;

} // namespace

std::vector<ui::GridColumn> electiveColumns()
{
    return load::hourGridColumns(QStringLiteral("Прием зачет/экзамен"));
}

TForm10::TForm10(ui::Dialogs& dialogs)
    : ui::Form(QStringLiteral("Form10"), QStringLiteral("Нагрузка на дисциплины по выбору (регистрируемые предметы)")),
      DBLookupComboboxEh1(QStringLiteral("DBLookupComboboxEh1"), &app::DM->ADOQ_Kafedra, QStringLiteral("id_kafedra"),
                          QStringLiteral("f1")),
      DBLookupComboboxEh2(QStringLiteral("DBLookupComboboxEh2"), &app::DM->ADOQ_year, QStringLiteral("id_a_year"),
                          QStringLiteral("p32")),
      DBLookupComboboxEh3(QStringLiteral("DBLookupComboboxEh3"), &app::DM->ADOQ_WS, QStringLiteral("id_w_s"),
                          QStringLiteral("p42")),
      DBLookupComboboxEh4(QStringLiteral("DBLookupComboboxEh4"), &app::DM2->ADOQ_semester,
                          QStringLiteral("id_semester"), QStringLiteral("p43")),
      DBLookupComboboxEh5(QStringLiteral("DBLookupComboboxEh5"), &app::DM2->ADOQ_faculty, QStringLiteral("id_faculty"),
                          QStringLiteral("Faculty")),
      // The list names the form of study where it is not full-time: two
      // specialities may carry the same code and name.
      DBLookupComboboxEh9(QStringLiteral("DBLookupComboboxEh9"), &app::DM2->ADOQ_specialityV,
                          QStringLiteral("id_speciality"), QStringLiteral("speciality_shown")),
      DBLookupComboboxEh6(QStringLiteral("DBLookupComboboxEh6"), &app::DM2->ADOQ_discipline,
                          QStringLiteral("id_educ_sh"), QStringLiteral("discipline")),
      DBLookupComboboxEh8(QStringLiteral("DBLookupComboboxEh8"), &app::DM2->ADOQ_t_fio, QStringLiteral("id_teacher"),
                          QStringLiteral("t_fio")),
      DBLookupComboboxEh7(QStringLiteral("DBLookupComboboxEh7"), &app::DM2->ADOQ_potok, QStringLiteral("subGroup"),
                          QStringLiteral("subgroup_name")),
      DBGridEh1(QStringLiteral("DBGridEh1"), &app::DM2->ADOQ_MIVOkrdt),
      teacherYear(
          app::DM2->ADOQ_MIVOkrdt, app::DM->ADOQ_WS,
          [this] {
              return load::TeacherYear::Choice {DBLookupComboboxEh1.value(), DBLookupComboboxEh2.value(),
                                                DBLookupComboboxEh3.value()};
          },
          [this] {
              // The rows of the grid are the chosen teacher's stream.
              return load::TeacherYear::Teacher {DBLookupComboboxEh8.value(), DBLookupComboboxEh8.text()};
          }),
      m_dialogs(dialogs),
      m_dm(*app::DM),
      m_dm2(*app::DM2)
{
    DBLookupComboboxEh1.onChange = [this] { DBLookupComboboxEh1Change(); };
    DBLookupComboboxEh2.onChange = [this] { DBLookupComboboxEh2Change(); };
    DBLookupComboboxEh3.onChange = [this] { DBLookupComboboxEh3Change(); };
    DBLookupComboboxEh4.onChange = [this] { DBLookupComboboxEh4Change(); };
    DBLookupComboboxEh5.onChange = [this] { DBLookupComboboxEh5Change(); };
    DBLookupComboboxEh9.onChange = [this] { DBLookupComboboxEh9Change(); };
    DBLookupComboboxEh6.onChange = [this] { DBLookupComboboxEh6Change(); };
    DBLookupComboboxEh8.onChange = [this] { DBLookupComboboxEh8Change(); };
    DBLookupComboboxEh7.onChange = [this] { DBLookupComboboxEh7Change(); };

    DBGridEh1.columns = electiveColumns();
    DBGridEh1.description = QStringLiteral("Нагрузка по дисциплине по выбору для выбранного потока");
    DBGridEh1.exportTitle = [this] {
        return ui::exportTitleLines(caption(),
                                    {{QStringLiteral("Кафедра"), DBLookupComboboxEh1.text()},
                                     {QStringLiteral("Учебный год"), DBLookupComboboxEh2.text()},
                                     {QStringLiteral("Полугодие"), DBLookupComboboxEh3.text()},
                                     {QStringLiteral("Семестр"), DBLookupComboboxEh4.text()},
                                     {QStringLiteral("Структурное подразделение"), DBLookupComboboxEh5.text()},
                                     {QStringLiteral("Специальность"), DBLookupComboboxEh9.text()},
                                     {QStringLiteral("Дисциплина"), DBLookupComboboxEh6.text()},
                                     {QStringLiteral("Преподаватель"), DBLookupComboboxEh8.text()},
                                     {QStringLiteral("Поток"), DBLookupComboboxEh7.text()}});
    };
    DBGridEh1.onButtonClick = [this](int column) {
        if (column == kDeleteColumn)
            DBGridEh1Columns28EditButtons0Click();
    };

    RzBitBtn3.onClick = [this] { RzBitBtn3Click(); };
    saveCommand = &RzBitBtn3; // Ctrl+S
    RzBitBtn5.onClick = [this] { RzBitBtn5Click(); };
    RzBitBtn6.onClick = [this] { RzBitBtn6Click(); };
    setStreamWindow([this] { m_dialogs.run<StreamWindowKind>(); });
    // A pick that would empty the grid first settles its pending change:
    // saved, dropped, or kept with the pick undone.
    for (ui::LookupSelector* s : {&DBLookupComboboxEh1, &DBLookupComboboxEh2, &DBLookupComboboxEh3,
                                  &DBLookupComboboxEh4, &DBLookupComboboxEh5, &DBLookupComboboxEh9,
                                  &DBLookupComboboxEh6, &DBLookupComboboxEh8, &DBLookupComboboxEh7})
        s->mayPick = [this] { return ui::pending::mayLeaveRows(m_dialogs, DBGridEh1); };

    noDepartmentNotice.setVisible(false);
    FormCreate();
}

TForm10::~TForm10() = default;

void TForm10::setStreamWindow(std::function<void()> open)
{
    m_openStreams = std::move(open);
    const bool available = bool(m_openStreams);
    RzBitBtn6.setEnabled(available);
    RzBitBtn6.setHint(available ? QString() : ui::WorkWindows::unavailableHint());
}

void TForm10::FormCreate()
{
    load::applyColumnConfiguration(m_dm2.ADOQ_mivo_elements_full, DBGridEh1);
}

void TForm10::FormShow()
{
    db::Dataset& departments = m_dm.ADOQ_Kafedra;
    const bool noDepartment = departments.isOpen() && departments.isEmpty();
    noDepartmentNotice.setCaption(noDepartment ? load::noDepartmentText() : QString());
    noDepartmentNotice.setVisible(noDepartment);
    if (const auto only = db::onlyDepartment(departments))
        DBLookupComboboxEh1.setValue(*only);
    DBLookupComboboxEh2.setValue(app::Form4->V_GetCurrentAcademicIdYear);
}

bool TForm10::hasPendingChange() const
{
    return m_dm2.ADOQ_MIVOkrdt.hasPendingChange();
}

void TForm10::closeGrid()
{
    db::Dataset& rows = m_dm2.ADOQ_MIVOkrdt;
    // The user's picks settle a pending change before anything moves; a
    // step that empties the grid on its own saves it here. Refused, the user
    // sees what was not saved and why, and the grid closes all the same: its
    // rows belong to a choice the window no longer shows.
    if (hasPendingChange()) {
        const QString typed = ui::pending::typedValues(DBGridEh1);
        try {
            rows.post();
        } catch (const db::DbError& e) {
            rows.close();
            m_dialogs.error(QStringLiteral("Изменения строки потока не сохранены:\n") + e.text()
                            + ui::pending::notSaved(typed));
            return;
        }
    }
    rows.close();
}

void TForm10::DBLookupComboboxEh1Change()
{
    DBLookupComboboxEh2.clear();
    DBLookupComboboxEh2.setValue(app::Form4->V_GetCurrentAcademicIdYear);
    DBLookupComboboxEh3.clear();
    DBLookupComboboxEh4.clear();
    DBLookupComboboxEh5.clear();
    DBLookupComboboxEh9.clear();
    DBLookupComboboxEh6.clear();
    DBLookupComboboxEh8.clear();
    DBLookupComboboxEh7.clear();
    closeGrid();
}

void TForm10::DBLookupComboboxEh2Change()
{
    DBLookupComboboxEh3.clear();
    DBLookupComboboxEh4.clear();
    DBLookupComboboxEh5.clear();
    DBLookupComboboxEh9.clear();
    DBLookupComboboxEh6.clear();
    DBLookupComboboxEh8.clear();
    DBLookupComboboxEh7.clear();
    closeGrid();
}

void TForm10::DBLookupComboboxEh3Change()
{
    DBLookupComboboxEh4.clear();
    DBLookupComboboxEh5.clear();
    DBLookupComboboxEh9.clear();
    DBLookupComboboxEh6.clear();
    DBLookupComboboxEh8.clear();
    DBLookupComboboxEh7.clear();
    closeGrid();
    if (DBLookupComboboxEh1.isEmpty() || DBLookupComboboxEh3.isEmpty())
        return;
    db::Dataset& semesters = m_dm2.ADOQ_semester;
    semesters.close();
    semesters.setSql(QStringLiteral("SELECT dbo.semester.id_semester, dbo.semester.p43 FROM dbo.educ_sh INNER JOIN "
                                    "dbo.semester ON dbo.educ_sh.id_semester = dbo.semester.id_semester WHERE "
                                    "dbo.educ_sh.id_a_year =")
                     + keyText(DBLookupComboboxEh2) + QStringLiteral(" AND dbo.educ_sh.id_kafedra =")
                     + keyText(DBLookupComboboxEh1) + QStringLiteral(" AND dbo.semester.id_w_s =")
                     + keyText(DBLookupComboboxEh3) + QStringLiteral(" AND dbo.educ_sh.isSelect = 1 ")
                     + QStringLiteral("GROUP BY dbo.semester.id_semester, dbo.semester.p43, dbo.semester.id_w_s"));
    semesters.open();
    DBLookupComboboxEh4.offer();
    DBLookupComboboxEh5.clear();
    DBLookupComboboxEh6.clear();
    DBLookupComboboxEh7.clear();
}

void TForm10::DBLookupComboboxEh4Change()
{
    DBLookupComboboxEh5.clear();
    DBLookupComboboxEh9.clear();
    DBLookupComboboxEh6.clear();
    DBLookupComboboxEh8.clear();
    DBLookupComboboxEh7.clear();
    closeGrid();
    if (DBLookupComboboxEh1.isEmpty() || DBLookupComboboxEh2.isEmpty() || DBLookupComboboxEh3.isEmpty()
        || DBLookupComboboxEh4.isEmpty())
        return;
    db::Dataset& faculties = m_dm2.ADOQ_faculty;
    faculties.close();
    faculties.setSql(QStringLiteral("SELECT dbo.com_sfe.id_faculty, dbo.faculty.[p23-2] AS Faculty FROM dbo.educ_sh "
                                    "INNER JOIN dbo.com_sfe ON dbo.educ_sh.id_speciality = dbo.com_sfe.id_speciality "
                                    "INNER JOIN dbo.faculty ON dbo.com_sfe.id_faculty = dbo.faculty.id_faculty WHERE "
                                    "dbo.educ_sh.id_a_year =")
                     + keyText(DBLookupComboboxEh2) + QStringLiteral(" AND dbo.educ_sh.id_kafedra =")
                     + keyText(DBLookupComboboxEh1) + QStringLiteral(" AND dbo.educ_sh.id_semester =")
                     + keyText(DBLookupComboboxEh4) + QStringLiteral(" AND dbo.educ_sh.isSelect = 1 ")
                     + QStringLiteral(" GROUP BY dbo.com_sfe.id_faculty, dbo.faculty.[p23-2] ")
                     + QStringLiteral("ORDER BY Faculty"));
    faculties.open();
    DBLookupComboboxEh6.clear();
    DBLookupComboboxEh7.clear();
}

void TForm10::DBLookupComboboxEh5Change()
{
    if (DBLookupComboboxEh1.isEmpty() || DBLookupComboboxEh2.isEmpty() || DBLookupComboboxEh3.isEmpty()
        || DBLookupComboboxEh5.isEmpty())
        return;
    DBLookupComboboxEh6.clear();
    DBLookupComboboxEh8.clear();
    DBLookupComboboxEh7.clear();
    closeGrid();
    // The speciality is chosen again for the new faculty: a speciality kept
    // from the faculty before would give its o_z and form of education to
    // the statements below it, and the disciplines listed for it belong to
    // that faculty.
    DBLookupComboboxEh9.clear();
    m_dm2.ADOQ_discipline.close();
    db::Dataset& specialities = m_dm2.ADOQ_specialityV;
    specialities.close();
    specialities.setSql(
        QStringLiteral("SELECT dbo.specialityV.id_speciality, ISNULL(dbo.specialityV.[p25-1], '') + ' ' + "
                       "dbo.specialityV.p25_2 AS speciality, dbo.specialityV.p25_2, dbo.specialityV.id_f_educ, "
                       "dbo.specialityV.id_faculty, dbo.g_s.o_z FROM dbo.specialityV INNER JOIN dbo.g_s ON "
                       "dbo.specialityV.id_speciality = dbo.g_s.id_speciality GROUP BY dbo.specialityV.id_speciality, "
                       "ISNULL(dbo.specialityV.[p25-1], '') + ' ' + dbo.specialityV.p25_2, dbo.specialityV.p25_2, "
                       "dbo.specialityV.id_f_educ, dbo.specialityV.id_faculty, dbo.g_s.o_z HAVING "
                       "dbo.specialityV.id_faculty =")
        + keyText(DBLookupComboboxEh5) + QStringLiteral(" ORDER BY speciality"));
    specialities.open();
}

void TForm10::DBLookupComboboxEh9Change()
{
    if (DBLookupComboboxEh1.isEmpty() || DBLookupComboboxEh2.isEmpty() || DBLookupComboboxEh3.isEmpty()
        || DBLookupComboboxEh5.isEmpty() || DBLookupComboboxEh9.isEmpty())
        return;
    DBLookupComboboxEh6.clear();
    DBLookupComboboxEh8.clear();
    DBLookupComboboxEh7.clear();
    closeGrid();
    db::Dataset& disciplines = m_dm2.ADOQ_discipline;
    disciplines.close();
    disciplines.setSql(QStringLiteral("EXEC [dbo].[SP_discipline_educ_sh_select_kpv]   @id_a_year =")
                       + keyText(DBLookupComboboxEh2) + QStringLiteral(", @id_kafedra =") + keyText(DBLookupComboboxEh1)
                       + QStringLiteral(", @id_semester =") + keyText(DBLookupComboboxEh4)
                       + QStringLiteral(", @id_faculty =") + keyText(DBLookupComboboxEh5));
    disciplines.open();
}

void TForm10::DBLookupComboboxEh6Change()
{
    if (DBLookupComboboxEh1.isEmpty() || DBLookupComboboxEh2.isEmpty() || DBLookupComboboxEh3.isEmpty()
        || DBLookupComboboxEh5.isEmpty() || DBLookupComboboxEh6.isEmpty())
        return;
    DBLookupComboboxEh8.clear();
    DBLookupComboboxEh7.clear();
    closeGrid();

    db::Dataset& exec = m_dm.ADOQ_Exec;
    load::readPlanHours(exec, keyText(DBLookupComboboxEh6));
    const auto text = [&exec](const char* field) { return load::planHoursText(exec, field); };
    RzLabel14.setCaption(text("lk"));
    RzLabel16.setCaption(text("pr"));
    RzLabel17.setCaption(text("srs"));
    RzLabel18.setCaption(text("summ"));
    load::setPlanHours(DBGridEh1, exec, load::PlanOf::Stream);

    exec.close();
    exec.setSql(QStringLiteral("SELECT id_ebe_var FROM dbo.V_id_ebe_var WHERE id_educ_sh =")
                + keyText(DBLookupComboboxEh6));
    exec.open();
    id_ebe_var_kpv = exec.isEmpty() ? 1 : qint32(exec.asInteger(QStringLiteral("id_ebe_var")));

    db::Dataset& teachers = m_dm2.ADOQ_t_fio;
    teachers.close();
    teachers.setSql(QStringLiteral("SELECT id_teacher, t_fio FROM dbo.GetTFIO_with_pps(4, ") + keyText(DBLookupComboboxEh1)
                    + QLatin1Char(')'));
    teachers.open();
}

void TForm10::DBLookupComboboxEh8Change()
{
    if (DBLookupComboboxEh1.isEmpty() || DBLookupComboboxEh2.isEmpty() || DBLookupComboboxEh3.isEmpty()
        || DBLookupComboboxEh6.isEmpty() || DBLookupComboboxEh8.isEmpty())
        return;
    DBLookupComboboxEh7.clear();
    closeGrid();
    db::Dataset& streams = m_dm2.ADOQ_potok;
    streams.close();
    const db::Dataset& discipline = m_dm2.ADOQ_discipline;
    const db::Dataset& speciality = m_dm2.ADOQ_specialityV;
    streams.setSql(QStringLiteral("EXEC GetKPVMIVO   @id_kafedra = ") + keyText(DBLookupComboboxEh1)
                   + QStringLiteral(", @id_a_year = ") + keyText(DBLookupComboboxEh2) + QStringLiteral(", @id_w_s = ")
                   + keyText(DBLookupComboboxEh3) + QStringLiteral(", @id_discipline = ")
                   + currentFieldText(discipline, "id_discipline") + QStringLiteral(", @id_teacher = ") + keyText(DBLookupComboboxEh8)
                   + QStringLiteral(", @id_examination = ") + currentFieldText(discipline, "id_examination")
                   + QStringLiteral(", @id_o_z = ") + currentFieldText(speciality, "o_z") + QStringLiteral(", @kredit = ")
                   + currentFieldText(discipline, "Krdt") + QStringLiteral(", @id_f_educ =") + currentFieldText(discipline, "id_f_educ")
                   + QStringLiteral(", @id_faculty =") + keyText(DBLookupComboboxEh5) + QStringLiteral(", @id_semester =")
                   + keyText(DBLookupComboboxEh4) + QStringLiteral(", @id_educ_sh =") + keyText(DBLookupComboboxEh6));
    streams.open();
}

void TForm10::DBLookupComboboxEh7Change()
{
    DBLookupComboboxEh7.setHint(QString());
    if (DBLookupComboboxEh7.isEmpty())
        return;
    closeGrid();
    const db::Dataset& discipline = m_dm2.ADOQ_discipline;
    const db::Dataset& speciality = m_dm2.ADOQ_specialityV;
    db::Dataset& rows = m_dm2.ADOQ_MIVOkrdt;
    rows.setSql(QStringLiteral("SELECT *  FROM mivoKrdt Where id_w_s =") + keyText(DBLookupComboboxEh3)
                + QStringLiteral(" AND id_discipline =") + currentFieldText(discipline, "id_discipline")
                + QStringLiteral(" AND kredit =") + currentFieldText(discipline, "Krdt") + QStringLiteral(" AND id_teacher =")
                + keyText(DBLookupComboboxEh8) + QStringLiteral(" AND id_a_year = ") + keyText(DBLookupComboboxEh2)
                + QStringLiteral(" AND id_kafedra =") + keyText(DBLookupComboboxEh1)
                + QStringLiteral(" AND id_examination =") + currentFieldText(discipline, "id_examination")
                + QStringLiteral(" AND subGroup =") + keyText(DBLookupComboboxEh7) + QStringLiteral(" AND id_o_z =")
                + currentFieldText(speciality, "o_z") + QStringLiteral(" AND id_f_educ =") + currentFieldText(speciality, "id_f_educ"));
    rows.open();
    DBLookupComboboxEh7.setHint(streamNames());

    countRegistered();
    db::Dataset& exec = m_dm.ADOQ_Exec;
    RzLabel24.setCaption(exec.asString(QStringLiteral("kol_b")));
    RzLabel25.setCaption(exec.asString(QStringLiteral("kol_k")));
    RzLabel26.setCaption(exec.asString(QStringLiteral("kol_vsego")));
}

QString TForm10::streamNames() const
{
    const db::Dataset& rows = m_dm2.ADOQ_MIVOkrdt;
    const int name = rows.fieldIndex(QStringLiteral("dop_potokname"));
    QStringList names;
    for (int r = 0; r < rows.recordCount(); ++r) {
        const QString n = rows.value(r, name).toString().trimmed();
        if (!n.isEmpty() && !names.contains(n))
            names << n;
    }
    if (names.isEmpty())
        return QString();
    return QStringLiteral("Поток %1: ").arg(DBLookupComboboxEh7.value().toString()) + names.join(QStringLiteral("; "));
}

void TForm10::countRegistered()
{
    const db::Dataset& discipline = m_dm2.ADOQ_discipline;
    db::Dataset& exec = m_dm.ADOQ_Exec;
    exec.close();
    exec.setSql(
        QStringLiteral("SELECT COUNT(*) AS kol_vsego, 0 AS kol_b, 0 AS kol_k FROM (SELECT TOP (100) PERCENT "
                       "dbo.DisciplineForStudent.id_student FROM dbo.semester INNER JOIN dbo.DisciplineForStudent ON "
                       "dbo.semester.id_semester = dbo.DisciplineForStudent.id_ins_semester GROUP BY "
                       "dbo.DisciplineForStudent.subgroup, dbo.DisciplineForStudent.id_student, "
                       "dbo.DisciplineForStudent.id_ins_year, dbo.DisciplineForStudent.id_discipline, "
                       "dbo.DisciplineForStudent.id_teacher, dbo.DisciplineForStudent.id_examination, "
                       "dbo.semester.id_w_s HAVING dbo.DisciplineForStudent.subgroup =")
        + keyText(DBLookupComboboxEh7) + QStringLiteral(" AND dbo.DisciplineForStudent.id_ins_year = ")
        + keyText(DBLookupComboboxEh2) + QStringLiteral(" AND dbo.DisciplineForStudent.id_discipline =")
        + currentFieldText(discipline, "id_discipline") + QStringLiteral(" AND dbo.DisciplineForStudent.id_teacher =")
        + keyText(DBLookupComboboxEh8) + QStringLiteral(" AND dbo.DisciplineForStudent.id_examination =")
        + currentFieldText(discipline, "id_examination") + QStringLiteral(" AND dbo.semester.id_w_s =") + keyText(DBLookupComboboxEh3)
        // Streams are numbered apart for each form of study (o_z): only the
        // students of the speciality's form (their group's o_z) belong to
        // this stream.
        + QStringLiteral(" AND EXISTS (SELECT dbo.movement_t.id_student FROM dbo.movement_t INNER JOIN dbo.g_s ON "
                         "dbo.g_s.id_group = dbo.movement_t.id_group WHERE dbo.movement_t.id_student = "
                         "dbo.DisciplineForStudent.id_student AND dbo.g_s.o_z =")
        + currentFieldText(m_dm2.ADOQ_specialityV, "o_z")
        + QStringLiteral(") ORDER BY dbo.DisciplineForStudent.id_student) AS TT"));
    exec.open();
}

void TForm10::DBGridEh1Columns28EditButtons0Click()
{
    db::Dataset& rows = m_dm2.ADOQ_MIVOkrdt;
    if (!rows.isOpen() || rows.currentRow() < 0)
        return;
    countRegistered();
    if (m_dm.ADOQ_Exec.asInteger(QStringLiteral("kol_vsego")) >= 1) {
        m_dialogs.message(QStringLiteral("Нельзя удалять запись, есть за регистрируемые студенты "),
                          QStringLiteral("Информационное сообщение"), ui::MsgButton::Ok, ui::Icon::Information);
        return;
    }
    const ui::MsgButton answer = m_dialogs.message(
        QStringLiteral("Вы предпринимаете попытку удалить выделенную запись. После подтверждения отмена будет не "
                       "возможна. Продолжить удаление? ")
            + DBLookupComboboxEh8.text(),
        QStringLiteral("Внимание!!!"), ui::MsgButton::Ok | ui::MsgButton::Cancel, ui::Icon::Warning);
    if (answer != ui::MsgButton::Ok)
        return;
    // The stream row's planned student counts and the row itself go
    // together or not at all.
    const QString id = integer(rows.asInteger(QStringLiteral("id_mivoKrdt")));
    db::Transaction transaction(m_dm.ADOCon);
    db::Dataset& temp = m_dm.ADOQ_Temp;
    temp.close();
    temp.setSql(QStringLiteral("DELETE FROM [QOR].[dbo].[MIVO_krdt_kolst] WHERE id_mivokrdt =") + id);
    temp.execSql();
    rows.deleteCurrent();
    transaction.commit();
    m_dialogs.message(QStringLiteral("Удалено"), QString(), ui::MsgButton::Ok, ui::Icon::None);
}

void TForm10::RzBitBtn3Click()
{
    if (DBLookupComboboxEh7.isEmpty())
        return;
    if (ui::pending::save(m_dialogs, DBGridEh1) != ui::pending::Outcome::Saved)
        return;
    m_dialogs.message(QStringLiteral("Сохранено"), QString(), ui::MsgButton::Ok, ui::Icon::None);
}

void TForm10::RzBitBtn5Click()
{
    if (DBLookupComboboxEh8.isEmpty())
        return;
    m_dialogs.openUrl(app::Form4->T_Default_url + mainwin::reports::kTeacherLoadReport + QStringLiteral("&teacher=")
                      + keyText(DBLookupComboboxEh8) + QStringLiteral("&year=") + keyText(DBLookupComboboxEh2)
                      + QStringLiteral("&kaf=") + keyText(DBLookupComboboxEh1));
}

void TForm10::RzBitBtn6Click()
{
    if (DBLookupComboboxEh8.isEmpty() || !m_openStreams)
        return;
    // The stream window writes this teacher's stream rows by statements of
    // its own: a pending edit is saved first, or it does not open.
    if (!ui::pending::saveBeforeCommand(m_dialogs, DBGridEh1))
        return;
    m_openStreams();
}

bool TForm10::FormCloseQuery()
{
    return ui::pending::mayClose(m_dialogs, DBGridEh1);
}

} // namespace mivo::elective
