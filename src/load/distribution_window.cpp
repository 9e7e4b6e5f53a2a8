/*
 * Backs the load-distribution window. Seven lookup selectors narrow the choice from department and
 * year through half-year, semester, faculty and discipline to group. Each change reopens the next
 * selector's list by SQL on the shared data module and clears what lies below it. The grid shows
 * mivo rows for the chosen discipline and group. readRows records which discipline, group and
 * id_ebe_var they were read for, so that a pending edit saved after the selectors moved goes back
 * there: closeRows sets m_postingToReadFor and ADOQ_MIVOBeforePost honours it. Commands save,
 * refresh, delete, open reports and dialogs, and start the carry-forward; those that write rows
 * themselves first settle a pending edit.
 */
#include "load/distribution_window.h"

#include "common/globals.h"
#include "db/data_module.h"
#include "db/db_error.h"
#include "db/sql_text.h"
#include "load/add_group_dialog.h"
#include "load/carry_forward_dialog.h"
#include "load/examiners_dialog.h"
#include "load/load_row.h"
#include "load/stream_group_dialogs.h"
#include "main/main_window.h"
#include "main/report_links.h"
#include "ui/grid_export.h"
#include "ui/pending_edit.h"

#include <QDateTime>

#include <memory>

namespace mivo::load {

namespace {


using ui::keyText;

} // namespace

QString noDepartmentText()
{
    return QStringLiteral("За вами не закреплена ни одна кафедра, поэтому списки пусты. "
                          "Обратитесь к администратору.");
}

// The teacher-name column comes first with a lookup editor and the "Всего:" footer, followed by
// the hour columns from hourGridColumns. Other code relies on this order: frozenColumns = 1
// freezes the name, and the stream menu is attached to columns[1].
std::vector<ui::GridColumn> distributionColumns()
{
    std::vector<ui::GridColumn> cols;
    ui::GridColumn fio;
    fio.field = QStringLiteral("tfio");
    fio.title = QStringLiteral("ФИО");
    fio.width = 245;
    fio.verticalTitle = false;
    fio.alignment = Qt::AlignLeft | Qt::AlignVCenter;
    fio.footer = ui::FooterKind::Text;
    fio.footerText = QStringLiteral("Всего:  ");
    fio.editor = ui::CellEditor::Lookup;
    cols.push_back(fio);
    for (ui::GridColumn& c : hourGridColumns(QStringLiteral("Прием зачета")))
        cols.push_back(std::move(c));
    return cols;
}

TForm1::TForm1(ui::Dialogs& dialogs)
    : ui::Form(QStringLiteral("Form1"), QStringLiteral("Расчет распределение нагрузки")),
      DBLookupComboboxEh1(QStringLiteral("DBLookupComboboxEh1"), &app::DM->ADOQ_Kafedra, QStringLiteral("id_kafedra"),
                          QStringLiteral("f1")),
      DBLookupComboboxEh2(QStringLiteral("DBLookupComboboxEh2"), &app::DM->ADOQ_year, QStringLiteral("id_a_year"),
                          QStringLiteral("p32")),
      DBLookupComboboxEh3(QStringLiteral("DBLookupComboboxEh3"), &app::DM->ADOQ_WS, QStringLiteral("id_w_s"),
                          QStringLiteral("p42")),
      DBLookupComboboxEh4(QStringLiteral("DBLookupComboboxEh4"), &app::DM->ADOQ_semestr, QStringLiteral("id_semester"),
                          QStringLiteral("p43")),
      DBLookupComboboxEh5(QStringLiteral("DBLookupComboboxEh5"), &app::DM->ADOQ_faculty, QStringLiteral("id_faculty"),
                          QStringLiteral("Faculty")),
      DBLookupComboboxEh6(QStringLiteral("DBLookupComboboxEh6"), &app::DM->ADOQ_discipline,
                          QStringLiteral("id_educ_sh"), QStringLiteral("discipline")),
      DBLookupComboboxEh7(QStringLiteral("DBLookupComboboxEh7"), &app::DM->ADOQ_group, QStringLiteral("id_group"),
                          QStringLiteral("p20")),
      DBGridEh1(QStringLiteral("DBGridEh1"), &app::DM->ADOQ_MIVO),
      teacherYear(
          app::DM->ADOQ_MIVO, app::DM->ADOQ_WS,
          [this] {
              // The choice is read from the department, year and half-year selectors each time
              // teacherYear asks, not when the window is built.
              return TeacherYear::Choice {DBLookupComboboxEh1.value(), DBLookupComboboxEh2.value(),
                                          DBLookupComboboxEh3.value()};
          },
          [this] {
              const db::Dataset& rows = app::DM->ADOQ_MIVO;
              // The teacher is that of the grid's current row.
              return TeacherYear::Teacher {rows.value(QStringLiteral("id_teacher")),
                                           rows.asString(QStringLiteral("tfio"))};
          }),
      m_dialogs(dialogs),
      m_dm(*app::DM)
{
    DBLookupComboboxEh1.onChange = [this] { DBLookupComboboxEh1Change(); };
    DBLookupComboboxEh2.onChange = [this] { DBLookupComboboxEh2Change(); };
    DBLookupComboboxEh3.onChange = [this] { DBLookupComboboxEh3Change(); };
    DBLookupComboboxEh4.onChange = [this] { DBLookupComboboxEh4Change(); };
    DBLookupComboboxEh5.onChange = [this] { DBLookupComboboxEh5Change(); };
    DBLookupComboboxEh6.onChange = [this] { DBLookupComboboxEh6Change(); };
    DBLookupComboboxEh7.onChange = [this] { DBLookupComboboxEh7Change(); };

    DBGridEh1.columns = distributionColumns();
    // The teacher's name stays in sight when the hours scroll sideways.
    DBGridEh1.frozenColumns = 1;
    DBGridEh1.description = QStringLiteral("Нагрузка преподавателей по выбранной дисциплине и группе");
    // Only the delete column's button is handled; buttons in other columns do nothing.
    DBGridEh1.onButtonClick = [this](int column) {
        if (column == kDeleteColumn)
            DBGridEh1Columns29EditButtons0Click();
    };
    DBGridEh1.onDeleteKey = [this](int column) { DBGridEh1KeyDown(column); };
    DBGridEh1.exportTitle = [this] {
        return ui::exportTitleLines(caption(),
                                    {{QStringLiteral("Кафедра"), DBLookupComboboxEh1.text()},
                                     {QStringLiteral("Учебный год"), DBLookupComboboxEh2.text()},
                                     {QStringLiteral("Полугодие"), DBLookupComboboxEh3.text()},
                                     {QStringLiteral("Семестр"), DBLookupComboboxEh4.text()},
                                     {QStringLiteral("Структурное подразделение"), DBLookupComboboxEh5.text()},
                                     {QStringLiteral("Дисциплина"), DBLookupComboboxEh6.text()},
                                     {QStringLiteral("Группа"), DBLookupComboboxEh7.text()}});
    };
    // Index 1 is the first hour column, because the name column is always at 0.
    DBGridEh1.columns[1].menu = {
        {QStringLiteral("N2"), QStringLiteral("Добавить группы/у в поток"), [this] { N2Click(); }},
        {QStringLiteral("N1"), QStringLiteral("Изменить часы лекций потока"), [this] { N1Click(); }},
    };

    RzBitBtn1.onClick = [this] { RzBitBtn1Click(); };
    RzBitBtn3.onClick = [this] { RzBitBtn3Click(); };
    RzBitBtn4.onClick = [this] { RzBitBtn4Click(); };
    saveCommand = &RzBitBtn3; // Ctrl+S
    refreshCommand = &RzBitBtn4; // F5
    RzBitBtn5.onClick = [this] { RzBitBtn5Click(); };
    RzBitBtn6.onClick = [this] { RzBitBtn6Click(); };
    RzBitBtn7.onClick = [this] { RzBitBtn7Click(); };
    carryForward.onClick = [this] { carryForwardClick(); };

    // The hook captures this and is installed on the shared dataset, so the destructor removes it.
    m_dm.ADOQ_MIVO.beforePost = [this](db::Dataset& ds) { ADOQ_MIVOBeforePost(ds); };
    // A pick that would empty the grid first settles its pending change:
    // saved, dropped, or kept with the pick undone.
    for (ui::LookupSelector* s : {&DBLookupComboboxEh1, &DBLookupComboboxEh2, &DBLookupComboboxEh3,
                                  &DBLookupComboboxEh4, &DBLookupComboboxEh5, &DBLookupComboboxEh6,
                                  &DBLookupComboboxEh7})
        s->mayPick = [this] { return ui::pending::mayLeaveRows(m_dialogs, DBGridEh1); };
    DBGridEh1.reload = [this] { readRows(); };
    // A change of discipline or group closes rows read for another choice. The closing saves their
    // pending edit to the old choice first.
    m_selectorListeners[0] = DBLookupComboboxEh6.onChanged([this] { closeRowsIfStale(); });
    m_selectorListeners[1] = DBLookupComboboxEh7.onChanged([this] { closeRowsIfStale(); });

    openExaminers = [this] { m_dialogs.run<ExaminersKind>(); };
    openCopyToGroups = [this] { m_dialogs.run<CopyToGroupsKind>(); };
    openAddGroupsToStream = [this] { m_dialogs.run<AddGroupsToStreamKind>(); };
    // Form6 runs this window's refresh itself after changing hours.
    openChangeStreamLectures = [this] { m_dialogs.run<ChangeStreamLecturesKind>(); };

    noDepartmentNotice.setVisible(false);
    FormCreate();
}

TForm1::~TForm1()
{
    m_dm.ADOQ_MIVO.beforePost = nullptr;
}

// Builds the query from the current discipline and group keys. Afterwards it records those keys
// and id_ebe_var as the choice the rows belong to.
void TForm1::readRows()
{
    db::Dataset& rows = m_dm.ADOQ_MIVO;
    const QString sql = QStringLiteral("Select * From mivo Where id_educ_sh=") + keyText(DBLookupComboboxEh6)
        + QStringLiteral(" AND id_group =") + keyText(DBLookupComboboxEh7);
    // Read again for the same discipline and group (a save, "Обновить"):
    // the user stays on the row they were on.
    if (rows.isOpen() && !rows.hasPendingChange() && rows.sql() == sql) {
        rows.reopen();
    } else {
        closeRows();
        rows.setSql(sql);
        rows.open();
    }
    m_rowsEducSh = DBLookupComboboxEh6.key();
    m_rowsGroup = DBLookupComboboxEh7.key();
    m_rowsEbeVar = id_ebe_var;
}

void TForm1::closeRowsIfStale()
{
    db::Dataset& rows = m_dm.ADOQ_MIVO;
    if (!rows.isOpen())
        return;
    const auto same = [](const ui::LookupSelector& s, const QVariant& read) {
        // An empty selector or a null recorded key never counts as the same, so either one closes
        // the rows. Keys are compared as 64-bit integers.
        return !s.isEmpty() && !read.isNull() && s.value().toLongLong() == read.toLongLong();
    };
    if (!same(DBLookupComboboxEh6, m_rowsEducSh) || !same(DBLookupComboboxEh7, m_rowsGroup))
        closeRows();
}

void TForm1::closeRows()
{
    db::Dataset& rows = m_dm.ADOQ_MIVO;
    if (!rows.isOpen())
        return;
    // A pending edit of the current row is saved first, to the discipline
    // and group it was read for, exactly as leaving the row would save it.
    // Refused, the user sees what was not saved and why; the grid closes all
    // the same, since its rows belong to a choice the window no longer shows.
    if (rows.hasPendingChange()) {
        const QString teacher = rows.asString(QStringLiteral("tfio"));
        const QString typed = ui::pending::typedValues(DBGridEh1);
        // Setting the flag makes ADOQ_MIVOBeforePost write the recorded discipline, group and
        // id_ebe_var instead of the selectors' current values. It is cleared on both the success
        // and the error path.
        m_postingToReadFor = true;
        try {
            rows.post();
        } catch (const db::DbError& e) {
            m_postingToReadFor = false;
            // On a refused save the grid is closed at once and the message lists the teacher, the
            // database's reason and the values that were typed.
            rows.close();
            m_dialogs.error(QStringLiteral("Изменения строки «%1» не сохранены:\n").arg(teacher) + e.text()
                            + ui::pending::notSaved(typed));
            return;
        }
        m_postingToReadFor = false;
    }
    rows.close();
}

void TForm1::FormCreate()
{
    // The grid's columns are set up from the ADOQ_mivo_elements_full dataset.
    applyColumnConfiguration(m_dm.ADOQ_mivo_elements_full, DBGridEh1);
}

void TForm1::FormShow()
{
    const int scaleColumn = DBGridEh1.columnOfField(QStringLiteral("id_ebe_var"));
    if (scaleColumn >= 0) {
        // The id_ebe_var column, when configured, stays hidden because ADOQ_MIVOBeforePost fills
        // it.
        DBGridEh1.columns[size_t(scaleColumn)].visible = false;
        DBGridEh1.columnsChanged();
    }
    db::Dataset& departments = m_dm.ADOQ_Kafedra;
    // The notice shows only when the department list is open and empty. An unopened list shows
    // nothing.
    const bool noDepartment = departments.isOpen() && departments.isEmpty();
    noDepartmentNotice.setCaption(noDepartment ? noDepartmentText() : QString());
    noDepartmentNotice.setVisible(noDepartment);
    // When onlyDepartment yields a key it is chosen, and the year selector starts on the current
    // academic year.
    if (const auto only = db::onlyDepartment(departments))
        DBLookupComboboxEh1.setValue(*only);
    DBLookupComboboxEh2.setValue(app::Form4->V_GetCurrentAcademicIdYear);
}

// Clears every selector below year and closes the lists behind them. Closing the grid comes last,
// after the lists it depends on are gone.
void TForm1::resetAfterDepartmentOrYear()
{
    DBLookupComboboxEh3.clear();
    DBLookupComboboxEh4.clear();
    m_dm.ADOQ_semestr.close();
    DBLookupComboboxEh5.clear();
    m_dm.ADOQ_faculty.close();
    DBLookupComboboxEh6.clear();
    m_dm.ADOQ_discipline.close();
    DBLookupComboboxEh7.clear();
    m_dm.ADOQ_group.close();
    closeRows();
}

void TForm1::DBLookupComboboxEh1Change()
{
    if (DBLookupComboboxEh1.isEmpty())
        return;
    db::Dataset& teachers = m_dm.ADOQ_t_fio;
    teachers.close();
    // The teacher list is read for the chosen department. An empty department returns early and
    // leaves the lists below as they are.
    teachers.setSql(QStringLiteral("SELECT id_teacher, t_fio FROM dbo.GetTFIO_with_pps(4, ") + keyText(DBLookupComboboxEh1)
                    + QLatin1Char(')'));
    teachers.open();
    resetAfterDepartmentOrYear();
}

void TForm1::DBLookupComboboxEh2Change()
{
    // A change of year resets everything below it, even when the year was cleared.
    resetAfterDepartmentOrYear();
}

void TForm1::DBLookupComboboxEh3Change()
{
    // The semester list needs both a department and a half-year. GROUP BY makes each semester
    // appear once, however many educ_sh rows it has.
    if (DBLookupComboboxEh1.isEmpty() || DBLookupComboboxEh3.isEmpty())
        return;
    db::Dataset& semesters = m_dm.ADOQ_semestr;
    semesters.close();
    semesters.setSql(QStringLiteral("SELECT dbo.semester.id_semester, dbo.semester.p43 FROM dbo.educ_sh INNER JOIN "
                                    "dbo.semester ON dbo.educ_sh.id_semester = dbo.semester.id_semester WHERE "
                                    "dbo.educ_sh.id_a_year =")
                     + keyText(DBLookupComboboxEh2) + QStringLiteral(" AND dbo.educ_sh.id_kafedra =")
                     + keyText(DBLookupComboboxEh1) + QStringLiteral(" AND dbo.semester.id_w_s =")
                     + keyText(DBLookupComboboxEh3) + QStringLiteral(" AND dbo.educ_sh.isSelect = 0 ")
                     + QStringLiteral("GROUP BY dbo.semester.id_semester, dbo.semester.p43, dbo.semester.id_w_s"));
    semesters.open();
    // The semester list is offered, and the selectors and lists below are emptied, because their
    // contents came from the previous half-year.
    DBLookupComboboxEh4.offer();
    DBLookupComboboxEh5.clear();
    DBLookupComboboxEh6.clear();
    m_dm.ADOQ_discipline.close();
    DBLookupComboboxEh7.clear();
    m_dm.ADOQ_group.close();
    closeRows();
}

void TForm1::DBLookupComboboxEh4Change()
{
    if (DBLookupComboboxEh4.isEmpty())
        return;
    db::Dataset& faculties = m_dm.ADOQ_faculty;
    faculties.close();
    faculties.setSql(QStringLiteral("SELECT dbo.com_sfe.id_faculty, dbo.faculty.[p23-2] AS Faculty FROM dbo.educ_sh "
                                    "INNER JOIN dbo.com_sfe ON dbo.educ_sh.id_speciality = dbo.com_sfe.id_speciality "
                                    "INNER JOIN dbo.faculty ON dbo.com_sfe.id_faculty = dbo.faculty.id_faculty WHERE "
                                    "dbo.educ_sh.id_a_year =")
                     + keyText(DBLookupComboboxEh2) + QStringLiteral(" AND dbo.educ_sh.id_kafedra =")
                     + keyText(DBLookupComboboxEh1) + QStringLiteral(" AND dbo.educ_sh.id_semester =")
                     + keyText(DBLookupComboboxEh4) + QStringLiteral(" AND dbo.educ_sh.isSelect = 0 ")
                     + QStringLiteral(" GROUP BY dbo.com_sfe.id_faculty, dbo.faculty.[p23-2] ")
                     + QStringLiteral("ORDER BY Faculty"));
    faculties.open();

    db::Dataset& exec = m_dm.ADOQ_Exec;
    exec.close();
    exec.setSql(QStringLiteral("SELECT id_rate FROM dbo.semester WHERE id_semester =") + keyText(DBLookupComboboxEh4));
    exec.open();
    // id_rate is kept as text and is put into the student-count query when a group is chosen. It
    // is empty when the semester has no row.
    id_rate = exec.isEmpty() ? QString() : exec.asString(QStringLiteral("id_rate"));

    DBLookupComboboxEh5.offer();
    DBLookupComboboxEh6.clear();
    DBLookupComboboxEh7.clear();
    m_dm.ADOQ_group.close();
    closeRows();
}

void TForm1::DBLookupComboboxEh5Change()
{
    if (DBLookupComboboxEh5.isEmpty())
        return;
    db::Dataset& disciplines = m_dm.ADOQ_discipline;
    disciplines.close();
    // The discipline list comes from a stored procedure with year, department, semester and
    // faculty. This handler clears nothing below it.
    disciplines.setSql(QStringLiteral("EXEC [dbo].[SP_discipline_educ_sh_select]   @id_a_year =")
                       + keyText(DBLookupComboboxEh2) + QStringLiteral(", @id_kafedra =") + keyText(DBLookupComboboxEh1)
                       + QStringLiteral(", @id_semester =") + keyText(DBLookupComboboxEh4)
                       + QStringLiteral(", @id_faculty =") + keyText(DBLookupComboboxEh5));
    disciplines.open();
    DBLookupComboboxEh6.offer();
}

void TForm1::DBLookupComboboxEh6Change()
{
    // An empty discipline blanks the plan-hour labels and the grid's plan hours, resets the module
    // and control-form captions, and returns.
    if (DBLookupComboboxEh6.isEmpty()) {
        RzLabel14.setCaption(QString());
        RzLabel16.setCaption(QString());
        RzLabel17.setCaption(QString());
        RzLabel18.setCaption(QString());
        RzLabel19.setCaption(QStringLiteral("Модуль: "));
        // Nothing chosen: no form of control from a discipline shown before.
        RzLabel7.setCaption(QStringLiteral("Форма контроля: "));
        clearPlanHours(DBGridEh1);
        return;
    }
    // The discipline list's current row; with the list closed there is
    // none and its fields read as empty.
    db::Dataset& disciplines = m_dm.ADOQ_discipline;
    // The control-form caption reads the discipline list's current row, and "Промежуточный" is
    // added when intermediate_control is set.
    if (disciplines.asBoolean(QStringLiteral("intermediate_control")))
        RzLabel7.setCaption(QStringLiteral("Форма контроля: Промежуточный ")
                            + disciplines.asString(QStringLiteral("p30")));
    else
        RzLabel7.setCaption(QStringLiteral("Форма контроля: ") + disciplines.asString(QStringLiteral("p30")));

    db::Dataset& exec = m_dm.ADOQ_Exec;
    readPlanHours(exec, keyText(DBLookupComboboxEh6));
    const auto text = [&exec](const char* field) { return planHoursText(exec, field); };
    RzLabel14.setCaption(text("lk"));
    RzLabel16.setCaption(text("pr"));
    RzLabel17.setCaption(text("srs"));
    RzLabel18.setCaption(text("summ"));
    RzLabel19.setCaption(QStringLiteral("Модуль: ") + text("discipline_modul"));
    // The plan hours are taken from ADOQ_Exec before it is reused for the id_ebe_var query below.
    setPlanHours(DBGridEh1, exec);

    exec.close();
    exec.setSql(QStringLiteral("SELECT id_ebe_var FROM dbo.V_id_ebe_var WHERE id_educ_sh =")
                + keyText(DBLookupComboboxEh6));
    exec.open();
    // An empty result gives 0. readRows records this value for rows read afterwards.
    id_ebe_var = exec.isEmpty() ? 0 : qint32(exec.asInteger(QStringLiteral("id_ebe_var")));

    db::Dataset& groups = m_dm.ADOQ_group;
    groups.close();
    // The group list joins through speciality, academic year and rate to match the discipline, and
    // is ordered by sub-group first, then by name.
    groups.setSql(
        QStringLiteral(
            "SELECT dbo.[group].id_group, dbo.[group].p20 FROM dbo.g_s INNER JOIN dbo.[group] ON "
            "dbo.g_s.id_group = dbo.[group].id_group INNER JOIN dbo.educ_sh ON dbo.g_s.id_speciality = "
            "dbo.educ_sh.id_speciality INNER JOIN dbo.g_r_y ON dbo.educ_sh.id_a_year = dbo.g_r_y.id_a_year "
            "AND dbo.[group].id_group = dbo.g_r_y.id_group INNER JOIN dbo.semester ON dbo.educ_sh.id_semester "
            "= dbo.semester.id_semester AND dbo.g_r_y.id_rate = dbo.semester.id_rate WHERE "
            "dbo.educ_sh.id_educ_sh =")
        + keyText(DBLookupComboboxEh6)
        + QStringLiteral(" GROUP BY dbo.[group].id_group, dbo.[group].p20, dbo.[group].id_sub_group_int ")
        + QStringLiteral(" ORDER BY dbo.[group].id_sub_group_int, dbo.[group].p20"));
    groups.open();
    DBLookupComboboxEh7.offer();
}

void TForm1::DBLookupComboboxEh7Change()
{
    // An empty group blanks the six count captions and closes the grid.
    if (DBLookupComboboxEh7.isEmpty()) {
        for (ui::Label* l : {&RzLabel24, &RzLabel25, &RzLabel26, &RzLabel30, &RzLabel31, &RzLabel32})
            l->setCaption(QString());
        closeRows();
        return;
    }
    db::Dataset& exec = m_dm.ADOQ_Exec;
    exec.close();
    // id_rate goes in as read and is followed directly by GROUP BY.
    exec.setSql(QStringLiteral("SELECT ISNULL(SUM(kol_vsego),0) AS kol_vsego, ISNULL(SUM(kol_b),0) AS kol_b, "
                               "ISNULL(SUM(kol_k),0) AS kol_k FROM (SELECT COUNT(id_student) AS kol_vsego, CASE WHEN "
                               "id_bk = 1 THEN COUNT(id_student) ELSE 0 END AS kol_b, CASE WHEN id_bk = 2 THEN "
                               "COUNT(id_student) ELSE 0 END AS kol_k FROM dbo.movement_t WHERE id_leave = 1  AND "
                               "id_group =")
                + keyText(DBLookupComboboxEh7) + QStringLiteral(" AND id_rate =") + id_rate
                + QStringLiteral("GROUP BY id_bk) AS TT"));
    exec.open();
    RzLabel24.setCaption(exec.asString(QStringLiteral("kol_b")));
    RzLabel25.setCaption(exec.asString(QStringLiteral("kol_k")));
    RzLabel26.setCaption(exec.asString(QStringLiteral("kol_vsego")));

    exec.close();
    exec.setSql(QStringLiteral("SELECT dbo.MIVO_gr_kolst.kol_b , dbo.MIVO_gr_kolst.kol_k, "
                               "(dbo.MIVO_gr_kolst.kol_b+dbo.MIVO_gr_kolst.kol_k) As kol_vsego_plan, "
                               "dbo.MIVO_gr_kolst.id_group, dbo.g_r_y.id_a_year FROM dbo.MIVO_gr_kolst INNER JOIN   "
                               "dbo.g_r_y  ON dbo.MIVO_gr_kolst.id_rate = dbo.g_r_y.id_rate AND "
                               "dbo.MIVO_gr_kolst.id_group = dbo.g_r_y.id_group WHERE dbo.g_r_y.id_a_year =")
                + keyText(DBLookupComboboxEh2) + QStringLiteral(" AND  dbo.MIVO_gr_kolst.id_group =")
                + keyText(DBLookupComboboxEh7));
    exec.open();
    // Without a planned-counts row for this year and group, the three plan captions are left
    // empty.
    const bool planned = !exec.isEmpty();
    RzLabel30.setCaption(planned ? exec.asString(QStringLiteral("kol_b")) : QString());
    RzLabel31.setCaption(planned ? exec.asString(QStringLiteral("kol_k")) : QString());
    RzLabel32.setCaption(planned ? exec.asString(QStringLiteral("kol_vsego_plan")) : QString());

    // The grid is read last, once the counts show.
    readRows();
}

void TForm1::ADOQ_MIVOBeforePost(db::Dataset& ds)
{
    // This check runs first, before any key of the row is set.
    refuseHoursWithoutTeacher(ds);
    if (m_postingToReadFor) {
        // The selectors have moved on: the row goes where it was read from.
        ds.setValue(QStringLiteral("id_educ_sh"), m_rowsEducSh);
        ds.setValue(QStringLiteral("id_ebe_var"), m_rowsEbeVar);
        ds.setValue(QStringLiteral("id_group"), m_rowsGroup);
    } else {
        // Converted first: an empty selector refuses the save before anything
        // of the row is touched.
        const qint64 educ = DBLookupComboboxEh6.key();
        ds.setValue(QStringLiteral("id_educ_sh"), educ);
        ds.setValue(QStringLiteral("id_ebe_var"), id_ebe_var);
        ds.setValue(QStringLiteral("id_group"), DBLookupComboboxEh7.key());
    }
    // Every save is stamped with the user and the current time in whole seconds.
    ds.setValue(QStringLiteral("QOR_user"), app::Form4->QOR_User);
    // Whole seconds: the stamp is compared when the row is saved again.
    QDateTime now = QDateTime::currentDateTime();
    now.setTime(QTime(now.time().hour(), now.time().minute(), now.time().second()));
    ds.setValue(QStringLiteral("QOR_update"), now);
}

bool TForm1::gridHasRows() const
{
    // A closed grid counts as having no rows.
    return m_dm.ADOQ_MIVO.isOpen() && m_dm.ADOQ_MIVO.recordCount() > 0;
}

void TForm1::openDialog(const std::function<void()>& hook)
{
    // A command whose hook is not set shows a notice instead of doing nothing.
    if (hook)
        hook();
    else
        m_dialogs.message(QStringLiteral("Это окно пока недоступно."), QString(), ui::MsgButton::Ok,
                          ui::Icon::Information);
}

void TForm1::RzBitBtn3Click()
{
    db::Dataset& rows = m_dm.ADOQ_MIVO;
    if (!rows.isOpen())
        return;
    // The rows are read again and "Сохранено" shown only when the pending edit was actually saved.
    if (ui::pending::save(m_dialogs, DBGridEh1) != ui::pending::Outcome::Saved)
        return;
    readRows();
    m_dialogs.message(QStringLiteral("Сохранено"), QString(), ui::MsgButton::Ok, ui::Icon::None);
}

void TForm1::RzBitBtn7Click()
{
    // This button does the same as the save button.
    RzBitBtn3Click();
}

void TForm1::RzBitBtn4Click()
{
    db::Dataset& rows = m_dm.ADOQ_MIVO;
    if (!rows.isOpen())
        return;
    // Reading again would drop a pending edit: the user says whether it is
    // saved or dropped first.
    if (!ui::pending::mayRefresh(m_dialogs, DBGridEh1))
        return;
    readRows();
}

void TForm1::RzBitBtn5Click()
{
    if (!gridHasRows())
        return;
    const QVariant teacher = m_dm.ADOQ_MIVO.value(QStringLiteral("id_teacher"));
    const qint64 year = DBLookupComboboxEh2.key();
    const qint64 department = DBLookupComboboxEh1.key();
    // The report URL is built from the default address, the current row's teacher and the year and
    // department keys.
    m_dialogs.openUrl(mainwin::reports::teacherLoadReport(app::Form4->T_Default_url, teacher, year, department));
}

void TForm1::RzBitBtn1Click()
{
    if (DBLookupComboboxEh6.isEmpty() || !gridHasRows())
        return;
    // The examiners dialog opens only when id_examination of the discipline's current row is at
    // most 1; otherwise the user gets a notice.
    const qint64 examination = m_dm.ADOQ_discipline.asInteger(QStringLiteral("id_examination"));
    if (examination <= 1)
        openDialog(openExaminers);
    else
        m_dialogs.message(QStringLiteral("Только для экзаменационных дисциплин"), QString(), ui::MsgButton::Ok,
                          ui::Icon::None);
}

void TForm1::RzBitBtn6Click()
{
    // The dialog writes the teacher's rows by statements of its own: a
    // pending edit is saved first, or the dialog does not open.
    if (gridHasRows() && ui::pending::saveBeforeCommand(m_dialogs, DBGridEh1))
        openDialog(openCopyToGroups);
}

void TForm1::N2Click()
{
    // The dialog writes the teacher's rows by statements of its own: a
    // pending edit is saved first, or the dialog does not open.
    if (gridHasRows() && ui::pending::saveBeforeCommand(m_dialogs, DBGridEh1))
        openDialog(openAddGroupsToStream);
}

void TForm1::N1Click()
{
    // The dialog writes the teacher's rows by statements of its own: a
    // pending edit is saved first, or the dialog does not open.
    if (gridHasRows() && ui::pending::saveBeforeCommand(m_dialogs, DBGridEh1))
        openDialog(openChangeStreamLectures);
}

void TForm1::DBGridEh1Columns29EditButtons0Click()
{
    db::Dataset& rows = m_dm.ADOQ_MIVO;
    if (!rows.isOpen() || rows.currentRow() < 0)
        return;
    db::Dataset& exec = m_dm.ADOQ_Exec;
    exec.close();
    exec.setSql(QStringLiteral("SELECT COUNT(dbo.mark_mag.id_mark_mag) AS Kol_st FROM dbo.mark_mag INNER JOIN dbo.MIVO "
                               "ON dbo.mark_mag.id_educ_sh = dbo.MIVO.id_educ_sh  AND dbo.mark_mag.id_teacher = "
                               "dbo.MIVO.id_teacher  WHERE dbo.mark_mag.id_educ_sh =")
                + keyText(DBLookupComboboxEh6));
    exec.open();
    // Any marks counted for the discipline block the deletion. Otherwise the user must confirm
    // with Ok, since the deletion cannot be undone.
    if (exec.asInteger(QStringLiteral("Kol_st")) > 0) {
        m_dialogs.message(QStringLiteral("Нельзя удалять запись, выставлены оценки студентам "),
                          QStringLiteral("Информационное сообщение"), ui::MsgButton::Ok, ui::Icon::Information);
        return;
    }
    const ui::MsgButton answer = m_dialogs.message(
        QStringLiteral("Вы предпринимаете попытку удалить выделенную запись. После подтверждения отмена будет не "
                       "возможна. Продолжить удаление? ")
            + rows.asString(QStringLiteral("tfio")),
        QStringLiteral("Внимание!!!"), ui::MsgButton::Ok | ui::MsgButton::Cancel, ui::Icon::Warning);
    if (answer != ui::MsgButton::Ok)
        return;
    rows.deleteCurrent();
    m_dialogs.message(QStringLiteral("Удалено"), QString(), ui::MsgButton::Ok, ui::Icon::None);
}

void TForm1::DBGridEh1KeyDown(int column)
{
    db::Dataset& rows = m_dm.ADOQ_MIVO;
    // The key is ignored without a current row or for a column index outside the grid.
    if (!rows.isOpen() || rows.currentRow() < 0 || column < 0 || size_t(column) >= DBGridEh1.columns.size())
        return;
    const QString& field = DBGridEh1.columns[size_t(column)].field;
    if (field.isEmpty())
        return;
    // A grid field that is not in the dataset throws. The row enters edit mode first, and only
    // data fields are cleared.
    const int idx = rows.fieldIndexOrThrow(field);
    rows.edit();
    if (rows.field(idx).kind == db::FieldKind::Data)
        rows.clearField(idx);
}

void TForm1::carryForwardClick()
{
    // The carry-forward needs a chosen discipline, and any pending edit is saved first because the
    // dialog writes this discipline's rows itself.
    if (DBLookupComboboxEh6.isEmpty()) {
        m_dialogs.message(QStringLiteral("Выберите дисциплину."), QString(), ui::MsgButton::Ok, ui::Icon::Information);
        return;
    }
    // The carry-forward writes rows of this discipline itself: a pending
    // edit is saved first, or it does not start.
    if (!ui::pending::saveBeforeCommand(m_dialogs, DBGridEh1))
        return;
    CarryRequest request;
    request.scope.department = DBLookupComboboxEh1.key();
    request.scope.year = DBLookupComboboxEh2.key();
    request.scope.entry = DBLookupComboboxEh6.key();
    request.department = DBLookupComboboxEh1.text();
    // The dialog's scope caption shows the discipline name followed by the semester, e.g.
    // "Математика, 1 семестр".
    request.discipline = DBLookupComboboxEh6.text() + QStringLiteral(", ") + DBLookupComboboxEh4.text();
    // The grid is read again only when the dialog wrote or took back rows and the grid is open.
    if (runCarryForward(m_dialogs, request) && m_dm.ADOQ_MIVO.isOpen())
        readRows();
}

bool TForm1::chooseRow(const RowChoice& row)
{
    // The selectors are picked top to bottom because each pick opens the list the next one chooses
    // from.
    DBLookupComboboxEh1.pick(row.department);
    DBLookupComboboxEh2.pick(row.year);
    DBLookupComboboxEh3.pick(row.halfYear);
    DBLookupComboboxEh4.pick(row.semester);
    DBLookupComboboxEh5.pick(row.faculty);
    DBLookupComboboxEh6.pick(row.discipline);
    DBLookupComboboxEh7.pick(row.group);
    // The result is true only when discipline and group both landed on the asked keys and show
    // text, so a key missing from its list fails.
    return db::sameKey(DBLookupComboboxEh6.value(), row.discipline) && !DBLookupComboboxEh6.text().isEmpty()
        && db::sameKey(DBLookupComboboxEh7.value(), row.group) && !DBLookupComboboxEh7.text().isEmpty();
}

bool TForm1::FormCloseQuery()
{
    // Closing waits until a pending edit of the grid is settled.
    return ui::pending::mayClose(m_dialogs, DBGridEh1);
}

} // namespace mivo::load
