#include "overview/overview_window.h"

#include "common/globals.h"
#include "db/data_module.h"
#include "db/hour_kinds.h"
#include "db/sql_text.h"
#include "load/carry_forward_dialog.h"
#include "load/distribution_window.h"
#include "main/main_window.h"
#include "main/report_links.h"
#include "ui/grid_export.h"

#include <cmath>

namespace mivo::overview {

namespace {

using db::FieldDef;
using F = db::FieldType;

using ui::keyText;

// The total of a load row's hour fields (NULL counting 0), for rows of MIVO
// and MIVOkrdt alike.
QString hoursTotal(const QString& alias)
{
    QStringList terms;
    for (const db::HourKind& k : db::hourKinds())
        terms << QStringLiteral("ISNULL(%1.%2, 0)").arg(alias, k.name());
    return terms.join(QStringLiteral(" + "));
}

// A piece of text for each kind of hours checked against the plan, joined by
// the separator: {kind} stands for the kind's short name (lk: plan_lk,
// dist_lk), {column} for its plan column of educ_sh (p51), {field} for its
// field of the load row (n_lk).
QString eachPlanned(const QString& pattern, const QString& separator = {})
{
    QStringList parts;
    for (const db::HourKind* k : db::plannedHourKinds())
        parts << QString(pattern)
                     .replace(QLatin1String("{kind}"), QString::fromLatin1(k->planName))
                     .replace(QLatin1String("{column}"), QString::fromLatin1(k->planColumn))
                     .replace(QLatin1String("{field}"), k->name());
    return parts.join(separator);
}

// The column of a grid bound to the field.
ui::GridColumn& columnOf(ui::Grid& grid, const char* field)
{
    return grid.columns[size_t(grid.columnOfField(QString::fromLatin1(field)))];
}

ui::GridColumn textColumn(const QString& field, const QString& title, int width)
{
    ui::GridColumn c;
    c.field = field;
    c.title = title;
    c.width = width;
    c.readOnly = true;
    c.verticalTitle = false;
    c.alignment = Qt::AlignLeft | Qt::AlignVCenter;
    return c;
}

ui::GridColumn hoursColumn(const QString& field, const QString& title, const QString& tint = {})
{
    ui::GridColumn c;
    c.field = field;
    c.title = title;
    c.width = 58;
    c.readOnly = true;
    // Written bottom-up, as in the distribution grid: a narrow column of
    // figures keeps its whole title at every screen width.
    c.verticalTitle = true;
    c.footer = ui::FooterKind::Sum;
    c.tint = tint;
    return c;
}

ui::GridColumn totalsCaption(ui::GridColumn c)
{
    c.footer = ui::FooterKind::Text;
    c.footerText = QStringLiteral("Итого:");
    c.footerAlignment = Qt::AlignLeft | Qt::AlignVCenter;
    return c;
}

ui::GridColumn countColumn(ui::GridColumn c)
{
    c.footer = ui::FooterKind::Count;
    return c;
}

const QString kPlanTint = QStringLiteral("#EEF3F8");
const QString kDoneTint = QStringLiteral("#F1F7EE");

// The order a sortable column sorts by: its field, or the value behind a
// calculated field.
QString sortKey(const QString& field)
{
    if (field == QLatin1String("status"))
        return QStringLiteral("status_rank");
    if (field == QLatin1String("teachers"))
        return QStringLiteral("first_teacher");
    return field;
}

} // namespace

QString OverviewWindow::statusText(int rank)
{
    switch (rank) {
    case Distributed:
        return QStringLiteral("распределено");
    case Partly:
        return QStringLiteral("частично");
    case NotDistributed:
        return QStringLiteral("не распределено");
    case Over:
        return QStringLiteral("превышение");
    case ShortAndOver:
        return QStringLiteral("недобор и превышение");
    }
    return QString();
}

QString OverviewWindow::statusOfRow(const db::Dataset& ds, int row)
{
    const auto at = [&](const QString& field) { return ds.raw(row, ds.fieldIndex(field)).toDouble(); };
    const int rank = ds.raw(row, ds.fieldIndex(QStringLiteral("status_rank"))).toInt();
    QString text = statusText(rank);
    // Each kind that differs from the plan, with its own sign: "−" short
    // of the plan, "+" over it.
    if (rank == Partly || rank == Over || rank == ShortAndOver) {
        QStringList parts;
        for (const db::HourKind* k : db::plannedHourKinds()) {
            const QString name = QString::fromLatin1(k->planName);
            const double d = at(QStringLiteral("dist_") + name) - at(QStringLiteral("plan_") + name);
            if (std::fabs(d) < 1e-6)
                continue;
            parts << QString::fromUtf8(k->planWord) + QLatin1Char(' ')
                    + (d < 0 ? QStringLiteral("−") : QStringLiteral("+")) + db::sql::displayText(std::fabs(d));
        }
        if (!parts.isEmpty())
            text += QStringLiteral(": ") + parts.join(QStringLiteral(", "));
    }
    const double apart = at(QStringLiteral("no_teacher"));
    if (std::fabs(apart) >= 1e-6)
        text += QStringLiteral("; без преподавателя ") + db::sql::displayText(apart) + QStringLiteral(" ч");
    return text;
}

OverviewWindow::OverviewWindow(ui::Dialogs& dialogs)
    : ui::Form(QStringLiteral("OverviewWindow"), QStringLiteral("Контроль распределения")),
      m_semesters(QStringLiteral("ADOQ_overview_semester"), &app::DM->ADOCon),
      department(QStringLiteral("department"), &app::DM->ADOQ_Kafedra, QStringLiteral("id_kafedra"),
                 QStringLiteral("f1")),
      year(QStringLiteral("year"), &app::DM->ADOQ_year, QStringLiteral("id_a_year"), QStringLiteral("p32")),
      halfYear(QStringLiteral("halfYear"), &app::DM->ADOQ_WS, QStringLiteral("id_w_s"), QStringLiteral("p42")),
      semester(QStringLiteral("semester"), &m_semesters, QStringLiteral("id_semester"), QStringLiteral("p43")),
      rows(QStringLiteral("ADOQ_overview"), &app::DM->ADOCon),
      streams(QStringLiteral("ADOQ_overview_streams"), &app::DM->ADOCon),
      teachers(QStringLiteral("ADOQ_overview_teachers"), &app::DM->ADOCon),
      rowsGrid(QStringLiteral("rowsGrid"), &rows),
      streamsGrid(QStringLiteral("streamsGrid"), &streams),
      teachersGrid(QStringLiteral("teachersGrid"), &teachers),
      teacherFilter(QStringLiteral("teacherFilter"), &teachers, QStringLiteral("id_teacher"), QStringLiteral("teacher")),
      teacherRows(QStringLiteral("ADOQ_overview_teacher_rows"), &app::DM->ADOCon),
      teacherRowsGrid(QStringLiteral("teacherRowsGrid"), &teacherRows),
      m_dialogs(dialogs),
      m_dm(*app::DM),
      m_rowTeachers(QStringLiteral("ADOQ_overview_row_teachers"), &app::DM->ADOCon)
{
    m_semesters.setFields({FieldDef::data(QStringLiteral("id_semester"), F::Integer),
                           FieldDef::data(QStringLiteral("p43"), F::String, 15)});

    // Per kind of hours checked against the plan: the plan and what is
    // distributed ("План лекц.", "Распр. лекц."); the teachers' tab: the
    // planned load of each such kind ("Лекц. (план)").
    std::vector<FieldDef> planFields, distFields, teacherKindFields;
    std::vector<ui::GridColumn> planColumns, distColumns, teacherKindColumns;
    for (const db::HourKind* k : db::plannedHourKinds()) {
        const QString name = QString::fromLatin1(k->planName);
        const QString word = QString::fromUtf8(k->planWord);
        planFields.push_back(FieldDef::data(QStringLiteral("plan_") + name, F::Float));
        distFields.push_back(FieldDef::data(QStringLiteral("dist_") + name, F::Float));
        teacherKindFields.push_back(FieldDef::data(name, F::Float));
        planColumns.push_back(hoursColumn(QStringLiteral("plan_") + name, QStringLiteral("План ") + word, kPlanTint));
        distColumns.push_back(hoursColumn(QStringLiteral("dist_") + name, QStringLiteral("Распр. ") + word, kDoneTint));
        teacherKindColumns.push_back(
            hoursColumn(name, word.left(1).toUpper() + word.mid(1) + QStringLiteral(" (план)")));
    }
    const auto join = [](std::vector<std::vector<FieldDef>> parts) {
        std::vector<FieldDef> all;
        for (std::vector<FieldDef>& p : parts)
            all.insert(all.end(), p.begin(), p.end());
        return all;
    };
    const auto joinColumns = [](std::vector<std::vector<ui::GridColumn>> parts) {
        std::vector<ui::GridColumn> all;
        for (std::vector<ui::GridColumn>& p : parts)
            all.insert(all.end(), p.begin(), p.end());
        return all;
    };

    rows.setFields(join(
        {{FieldDef::data(QStringLiteral("id_educ_sh"), F::Integer),
          FieldDef::data(QStringLiteral("id_group"), F::Integer),
          FieldDef::data(QStringLiteral("id_semester"), F::Integer),
          FieldDef::data(QStringLiteral("id_faculty"), F::Integer),
          FieldDef::data(QStringLiteral("discipline"), F::WideString, 250),
          FieldDef::data(QStringLiteral("semester_name"), F::String, 15),
          FieldDef::data(QStringLiteral("faculty"), F::WideString, 250),
          FieldDef::data(QStringLiteral("group_name"), F::String, 20)},
         planFields,
         distFields,
         {FieldDef::data(QStringLiteral("no_teacher"), F::Float), FieldDef::data(QStringLiteral("shortfall"), F::Float),
          FieldDef::data(QStringLiteral("excess"), F::Float), FieldDef::data(QStringLiteral("status_rank"), F::Integer),
          FieldDef::data(QStringLiteral("first_teacher"), F::WideString, 50),
          FieldDef::calculated(QStringLiteral("status"), F::WideString),
          FieldDef::calculated(QStringLiteral("teachers"), F::WideString)}}));
    rows.onCalcFields = [this](db::Dataset& ds, int row) {
        ds.setCalculated(row, ds.fieldIndex(QStringLiteral("status")), statusOfRow(ds, row));
        const QString k = db::keyText(ds.raw(row, 0)) + QLatin1Char(':') + db::keyText(ds.raw(row, 1));
        ds.setCalculated(row, ds.fieldIndex(QStringLiteral("teachers")),
                         m_teachersOfRow.value(k).join(QStringLiteral(", ")));
    };
    m_rowTeachers.setFields({FieldDef::data(QStringLiteral("id_educ_sh"), F::Integer),
                             FieldDef::data(QStringLiteral("id_group"), F::Integer),
                             FieldDef::data(QStringLiteral("s_t_fio"), F::WideString, 50)});

    streams.setFields(
        {FieldDef::data(QStringLiteral("id_discipline"), F::Integer),
         FieldDef::data(QStringLiteral("discipline"), F::WideString, 250),
         FieldDef::data(QStringLiteral("id_teacher"), F::Integer),
         FieldDef::data(QStringLiteral("teacher"), F::WideString, 50),
         FieldDef::data(QStringLiteral("subgroup"), F::Integer), FieldDef::data(QStringLiteral("id_o_z"), F::Integer),
         FieldDef::data(QStringLiteral("form"), F::WideString, 20),
         FieldDef::data(QStringLiteral("load_rows"), F::Integer), FieldDef::data(QStringLiteral("hours"), F::Float),
         FieldDef::data(QStringLiteral("students"), F::Integer), FieldDef::data(QStringLiteral("plan_hours"), F::Float),
         FieldDef::data(QStringLiteral("shortfall"), F::Float), FieldDef::data(QStringLiteral("excess"), F::Float),
         FieldDef::data(QStringLiteral("status_rank"), F::Integer),
         FieldDef::calculated(QStringLiteral("status"), F::WideString)});
    streams.onCalcFields = [](db::Dataset& ds, int row) {
        static const QString texts[] = {QStringLiteral("есть строки нагрузки"), QStringLiteral("нет строк нагрузки"),
                                        QStringLiteral("нет потоков"), QStringLiteral("нет преподавателя")};
        const int rank = ds.raw(row, ds.fieldIndex(QStringLiteral("status_rank"))).toInt();
        ds.setCalculated(row, ds.fieldIndex(QStringLiteral("status")), rank >= 0 && rank < 4 ? texts[rank] : QString());
    };

    teachers.setFields(join({{FieldDef::data(QStringLiteral("id_teacher"), F::Integer),
                              FieldDef::data(QStringLiteral("teacher"), F::WideString, 50),
                              FieldDef::data(QStringLiteral("regular_plan"), F::Float),
                              FieldDef::data(QStringLiteral("regular_fact"), F::Float),
                              FieldDef::data(QStringLiteral("elective_plan"), F::Float),
                              FieldDef::data(QStringLiteral("elective_fact"), F::Float),
                              FieldDef::data(QStringLiteral("total_plan"), F::Float),
                              FieldDef::data(QStringLiteral("total_fact"), F::Float)},
                             teacherKindFields,
                             {FieldDef::data(QStringLiteral("discipline_count"), F::Integer),
                              FieldDef::data(QStringLiteral("group_count"), F::Integer)}}));

    rowsGrid.columns = joinColumns({
        {
            totalsCaption(textColumn(QStringLiteral("discipline"), QStringLiteral("Дисциплина"), 210)),
            textColumn(QStringLiteral("semester_name"), QStringLiteral("Семестр"), 100),
            textColumn(QStringLiteral("faculty"), QStringLiteral("Структурное подразделение"), 150),
            countColumn(textColumn(QStringLiteral("group_name"), QStringLiteral("Группа"), 70)),
        },
        planColumns,
        distColumns,
        {
            hoursColumn(QStringLiteral("shortfall"), QStringLiteral("Не распр.")),
            hoursColumn(QStringLiteral("excess"), QStringLiteral("Сверх плана")),
            hoursColumn(QStringLiteral("no_teacher"), QStringLiteral("Без преп.")),
            textColumn(QStringLiteral("status"), QStringLiteral("Состояние"), 190),
            textColumn(QStringLiteral("teachers"), QStringLiteral("Преподаватели"), 170),
        },
    });
    columnOf(rowsGrid, "shortfall").bold = true;
    columnOf(rowsGrid, "excess").bold = true;
    columnOf(rowsGrid, "shortfall").titleToolTip = QStringLiteral(
        "Не распределено: сумма по видам часов (лекции, лабораторные, практические) того, чего не хватает до "
        "плана; превышение одного вида не покрывает недостачу другого");
    columnOf(rowsGrid, "excess").titleToolTip
        = QStringLiteral("Сверх плана: сумма по видам часов того, что распределено сверх плана");
    columnOf(rowsGrid, "no_teacher").titleToolTip = QStringLiteral(
        "Часы строк нагрузки без преподавателя (их создали в другой программе): не входят в распределённые");
    rowsGrid.description = QStringLiteral("Часы учебного плана и распределённые часы по дисциплинам и группам");

    streamsGrid.columns = {
        totalsCaption(textColumn(QStringLiteral("discipline"), QStringLiteral("Дисциплина по выбору"), 250)),
        countColumn(textColumn(QStringLiteral("teacher"), QStringLiteral("Преподаватель"), 200)),
        hoursColumn(QStringLiteral("subgroup"), QStringLiteral("Поток")),
        textColumn(QStringLiteral("form"), QStringLiteral("Форма"), 64),
        hoursColumn(QStringLiteral("load_rows"), QStringLiteral("Строк нагрузки")),
        hoursColumn(QStringLiteral("hours"), QStringLiteral("Часов"), kDoneTint),
        hoursColumn(QStringLiteral("students"), QStringLiteral("Записано студентов")),
        hoursColumn(QStringLiteral("plan_hours"), QStringLiteral("План потока"), kPlanTint),
        hoursColumn(QStringLiteral("shortfall"), QStringLiteral("Не распр.")),
        hoursColumn(QStringLiteral("excess"), QStringLiteral("Сверх плана")),
        textColumn(QStringLiteral("status"), QStringLiteral("Состояние"), 150),
    };
    streamsGrid.columns[0].width = 220;
    streamsGrid.columns[1].width = 180;
    streamsGrid.columns[4].width = 70; // "Строк нагрузки" and "Записано студентов" whole at 1366 px
    streamsGrid.columns[6].width = 84;
    streamsGrid.columns[2].footer = ui::FooterKind::None;
    streamsGrid.columns[7].footer = ui::FooterKind::None; // a plan per stream: no total
    // What the stream's figures compare, in the titles' tooltips.
    streamsGrid.columns[7].titleToolTip = QStringLiteral(
        "План потока: часы дисциплины по учебному плану на одну группу (лекции, лабораторные, практические) — "
        "столько должен нести каждый поток");
    streamsGrid.columns[8].titleToolTip = QStringLiteral(
        "Не распределено: сколько часов каждого вида (лекции, лабораторные, практические) строкам потока "
        "не хватает до плана потока; виды не взаимозачитываются");
    streamsGrid.columns[9].titleToolTip = QStringLiteral(
        "Сверх плана: на сколько часы строк потока каждого вида превышают план потока; виды не взаимозачитываются");
    streamsGrid.description = QStringLiteral(
        "Потоки дисциплин по выбору и их строки нагрузки; план потока — часы дисциплины на одну группу "
        "(лекции, лабораторные, практические), с ним сравниваются часы строк потока");

    teachersGrid.columns = joinColumns({
        {
            countColumn(totalsCaption(textColumn(QStringLiteral("teacher"), QStringLiteral("Преподаватель"), 230))),
            hoursColumn(QStringLiteral("regular_plan"), QStringLiteral("Дисциплины, план"), kPlanTint),
            hoursColumn(QStringLiteral("regular_fact"), QStringLiteral("Дисциплины, факт"), kDoneTint),
            hoursColumn(QStringLiteral("elective_plan"), QStringLiteral("По выбору, план"), kPlanTint),
            hoursColumn(QStringLiteral("elective_fact"), QStringLiteral("По выбору, факт"), kDoneTint),
            hoursColumn(QStringLiteral("total_plan"), QStringLiteral("Всего, план"), kPlanTint),
            hoursColumn(QStringLiteral("total_fact"), QStringLiteral("Всего, факт"), kDoneTint),
        },
        teacherKindColumns,
        {
            hoursColumn(QStringLiteral("discipline_count"), QStringLiteral("Дисциплин")),
            hoursColumn(QStringLiteral("group_count"), QStringLiteral("Групп")),
        },
    });
    // The footer counts teachers rather than showing "Итого:".
    columnOf(teachersGrid, "teacher").footer = ui::FooterKind::Count;
    columnOf(teachersGrid, "total_plan").bold = true;
    columnOf(teachersGrid, "total_fact").bold = true;
    columnOf(teachersGrid, "discipline_count").footer = ui::FooterKind::None;
    columnOf(teachersGrid, "group_count").footer = ui::FooterKind::None;
    teachersGrid.description = QStringLiteral("Нагрузка преподавателей кафедры за учебный год");

    // One teacher's rows: regular and elective, each with what leads back to
    // it (the curriculum entry and group, or the stream).
    std::vector<FieldDef> rowKindFields;
    std::vector<ui::GridColumn> rowKindColumns;
    for (const db::HourKind* k : db::plannedHourKinds()) {
        const QString name = QString::fromLatin1(k->planName);
        const QString word = QString::fromUtf8(k->planWord);
        rowKindFields.push_back(FieldDef::data(name, F::Float));
        rowKindColumns.push_back(hoursColumn(name, word.left(1).toUpper() + word.mid(1)));
    }
    teacherRows.setFields(join({{FieldDef::data(QStringLiteral("elective"), F::Integer),
                                 FieldDef::data(QStringLiteral("id_row"), F::Integer),
                                 FieldDef::data(QStringLiteral("id_educ_sh"), F::Integer),
                                 FieldDef::data(QStringLiteral("id_group"), F::Integer),
                                 FieldDef::data(QStringLiteral("id_semester"), F::Integer),
                                 FieldDef::data(QStringLiteral("id_faculty"), F::Integer),
                                 FieldDef::data(QStringLiteral("id_w_s"), F::Integer),
                                 FieldDef::data(QStringLiteral("subgroup"), F::Integer),
                                 FieldDef::data(QStringLiteral("id_o_z"), F::Integer),
                                 FieldDef::data(QStringLiteral("half_year"), F::WideString, 50),
                                 FieldDef::data(QStringLiteral("semester_name"), F::String, 15),
                                 FieldDef::data(QStringLiteral("discipline"), F::WideString, 250),
                                 FieldDef::data(QStringLiteral("group_name"), F::String, 20)},
                                rowKindFields,
                                {FieldDef::data(QStringLiteral("hours"), F::Float),
                                 FieldDef::data(QStringLiteral("pf"), F::Integer),
                                 FieldDef::calculated(QStringLiteral("target"), F::WideString),
                                 FieldDef::calculated(QStringLiteral("plan_fact"), F::WideString)}}));
    teacherRows.onCalcFields = [](db::Dataset& ds, int row) {
        const auto at = [&](const char* field) { return ds.raw(row, ds.fieldIndex(QString::fromLatin1(field))); };
        QString target = at("group_name").toString();
        if (at("elective").toInt() == 1) {
            target = QStringLiteral("поток ") + db::sql::displayText(at("subgroup"));
            if (at("id_o_z").toInt() == 1)
                target += QStringLiteral(" (заочная)");
        }
        ds.setCalculated(row, ds.fieldIndex(QStringLiteral("target")), target);
        ds.setCalculated(row, ds.fieldIndex(QStringLiteral("plan_fact")),
                         at("pf").toInt() == 1 ? QStringLiteral("Факт") : QStringLiteral("План"));
    };
    teacherRowsGrid.columns = joinColumns({
        {
            totalsCaption(textColumn(QStringLiteral("half_year"), QStringLiteral("Полугодие"), 130)),
            textColumn(QStringLiteral("semester_name"), QStringLiteral("Семестр"), 90),
            textColumn(QStringLiteral("discipline"), QStringLiteral("Дисциплина"), 250),
            countColumn(textColumn(QStringLiteral("target"), QStringLiteral("Группа / поток"), 110)),
        },
        rowKindColumns,
        {
            hoursColumn(QStringLiteral("hours"), QStringLiteral("Всего часов"), kDoneTint),
            textColumn(QStringLiteral("plan_fact"), QStringLiteral("План / факт"), 70),
        },
    });
    columnOf(teacherRowsGrid, "hours").bold = true;
    teacherRowsGrid.frozenColumns = 1;
    teacherRowsGrid.description = QStringLiteral("Строки нагрузки выбранного преподавателя за учебный год");
    teacherRowsGrid.setVisible(false);
    teacherRowsGrid.exportTitle = [this] {
        QStringList lines = ui::exportTitleLines(caption(), {{QStringLiteral("Кафедра"), department.text()},
                                                             {QStringLiteral("Учебный год"), year.text()},
                                                             {QStringLiteral("Преподаватель"), teacherFilter.text()}});
        lines.insert(1, teacherRowsGrid.description);
        return lines;
    };
    teacherFilter.onChange = [this] { readTeacherRows(); };
    allTeachers.onClick = [this] { teacherFilter.clear(); };

    // Load rows without a teacher (made by other programs) are listed apart
    // and marked: their hours are in nobody's load.
    const auto withoutTeacher = [](const db::Dataset* ds, const QString& text) {
        return [ds, text](int row) {
            if (!ds->isOpen() || row < 0 || row >= ds->recordCount())
                return QString();
            const int teacher = ds->fieldIndex(QStringLiteral("id_teacher"));
            const int stream = ds->fieldIndex(QStringLiteral("subgroup"));
            if (!ds->raw(row, teacher).isNull() || (stream >= 0 && ds->raw(row, stream).isNull()))
                return QString();
            return text;
        };
    };
    streamsGrid.setRowProblem(
        withoutTeacher(&streams, QStringLiteral("Строки нагрузки без преподавателя: это не поток, их часы не "
                                                "считаются распределёнными")),
        QStringLiteral("Без преподавателя"));
    teachersGrid.setRowProblem(
        withoutTeacher(&teachers, QStringLiteral("Строки нагрузки без преподавателя: их часы не входят в нагрузку "
                                                 "ни одного преподавателя")),
        QStringLiteral("Без преподавателя"));

    for (ui::Grid* g : {&rowsGrid, &streamsGrid, &teachersGrid}) {
        g->frozenColumns = 1;
        // The title block of an exported tab: the window, the tab and the
        // choice its rows were read for.
        g->exportTitle = [this, g] {
            const bool wholeYear = g == &teachersGrid;
            QStringList lines
                = ui::exportTitleLines(caption(),
                                       {{QStringLiteral("Кафедра"), department.text()},
                                        {QStringLiteral("Учебный год"), year.text()},
                                        {QStringLiteral("Полугодие"), wholeYear ? QString() : halfYear.text()},
                                        {QStringLiteral("Семестр"), wholeYear ? QString() : semester.text()}});
            lines.insert(1, g->description);
            if (g == &rowsGrid && onlyDifferences.checked())
                lines << onlyDifferences.caption();
            return lines;
        };
        std::vector<QString>& titles = m_titles[g == &rowsGrid ? 0 : g == &streamsGrid ? 1 : 2];
        for (const ui::GridColumn& c : g->columns)
            titles.push_back(c.title);
    }

    department.onChange = [this] { semestersOfChoice(); };
    year.onChange = [this] { semestersOfChoice(); };
    halfYear.onChange = [this] { semestersOfChoice(); };
    semester.onChange = [this] { reload(); };
    m_filterListener = onlyDifferences.onChanged([this] {
        if (rows.isOpen() || choiceComplete())
            readRows();
        showSummary();
    });
    allSemesters.onClick = [this] {
        semester.clear();
        reload();
    };
    // After the user has refreshed, the notice speaks of the refresh.
    refresh.onClick = [this] {
        m_refreshed = true;
        reload();
    };
    refreshStale.onClick = [this] {
        m_refreshed = true;
        reload();
    };
    refreshCommand = &refresh; // F5
    setStale(false);
    // Any change of data through the program's connection makes the
    // figures older than the database; the overview itself only reads.
    m_writeObserver = m_dm.ADOCon.addObserver([this](const db::StatementRecord& r) {
        if (r.changesData && !r.failed)
            setStale(true);
    });
    openDistribution.onClick = [this] { openCurrentRow(); };
    teacherReport.onClick = [this] { openTeacherReport(); };
    carryForward.onClick = [this] { carryForwardClick(); };
}

OverviewWindow::~OverviewWindow() = default;

void OverviewWindow::setStale(bool s)
{
    m_stale = s;
    staleNotice.setCaption(m_refreshed ? QStringLiteral("Данные изменены после последнего обновления обзора —")
                                      : QStringLiteral("Данные изменены после открытия обзора —"));
    staleNotice.setVisible(s);
    refreshStale.setVisible(s);
}

namespace {

// The key of a tab's current row (the values of its key fields), and the
// way back to it after the tab was read again.
QVariantList currentKey(const db::Dataset& ds, const QStringList& fields)
{
    QVariantList key;
    if (!ds.isOpen() || ds.currentRow() < 0)
        return key;
    for (const QString& f : fields)
        key << ds.raw(ds.currentRow(), ds.fieldIndex(f));
    return key;
}

void moveToKey(db::Dataset& ds, const QStringList& fields, const QVariantList& key)
{
    if (key.isEmpty() || !ds.isOpen())
        return;
    for (int r = 0; r < ds.recordCount(); ++r) {
        bool same = true;
        for (int i = 0; i < fields.size() && same; ++i) {
            const QVariant& v = ds.raw(r, ds.fieldIndex(fields[i]));
            same = v.isNull() == key[i].isNull() && (v.isNull() || db::sameKey(v, key[i]));
        }
        if (same) {
            ds.moveTo(r);
            return;
        }
    }
}

} // namespace

void OverviewWindow::FormShow()
{
    db::Dataset& departments = m_dm.ADOQ_Kafedra;
    if (const auto only = db::onlyDepartment(departments))
        department.setValue(*only);
    year.setValue(app::Form4->V_GetCurrentAcademicIdYear);
}

bool OverviewWindow::yearChosen() const
{
    return !department.isEmpty() && !year.isEmpty();
}

bool OverviewWindow::choiceComplete() const
{
    return yearChosen() && !halfYear.isEmpty();
}

void OverviewWindow::semestersOfChoice()
{
    // The semester belongs to the half-year: a new choice above starts with
    // all semesters.
    semester.clear();
    m_semesters.close();
    if (choiceComplete()) {
        m_semesters.setSql(
            QStringLiteral("SELECT dbo.semester.id_semester, dbo.semester.p43 FROM dbo.educ_sh INNER JOIN "
                           "dbo.semester ON dbo.educ_sh.id_semester = dbo.semester.id_semester WHERE "
                           "dbo.educ_sh.id_a_year =")
            + keyText(year) + QStringLiteral(" AND dbo.educ_sh.id_kafedra =") + keyText(department)
            + QStringLiteral(" AND dbo.semester.id_w_s =") + keyText(halfYear)
            + QStringLiteral(" GROUP BY dbo.semester.id_semester, dbo.semester.p43 ORDER BY "
                             "dbo.semester.id_semester"));
        m_semesters.open();
    }
    reload();
}

void OverviewWindow::reload()
{
    // The current rows are kept across the reading.
    const QStringList rowKeyFields {QStringLiteral("id_educ_sh"), QStringLiteral("id_group")};
    const QStringList streamKeyFields {QStringLiteral("id_discipline"), QStringLiteral("id_teacher"),
                                       QStringLiteral("subgroup"), QStringLiteral("id_o_z")};
    const QStringList teacherKeyFields {QStringLiteral("id_teacher")};
    const QVariantList rowKey = currentKey(rows, rowKeyFields);
    const QVariantList streamKey = currentKey(streams, streamKeyFields);
    const QVariantList teacherKey = currentKey(teachers, teacherKeyFields);
    reloadTabs();
    moveToKey(rows, rowKeyFields, rowKey);
    moveToKey(streams, streamKeyFields, streamKey);
    moveToKey(teachers, teacherKeyFields, teacherKey);
    setStale(false);
}

void OverviewWindow::reloadTabs()
{
    m_teachersOfRow.clear();
    if (choiceComplete()) {
        m_rowTeachers.close();
        m_rowTeachers.setSql(teachersOfRowsStatement());
        m_rowTeachers.open();
        const int e = m_rowTeachers.fieldIndex(QStringLiteral("id_educ_sh"));
        const int g = m_rowTeachers.fieldIndex(QStringLiteral("id_group"));
        const int t = m_rowTeachers.fieldIndex(QStringLiteral("s_t_fio"));
        for (int r = 0; r < m_rowTeachers.recordCount(); ++r)
            m_teachersOfRow[db::keyText(m_rowTeachers.raw(r, e)) + QLatin1Char(':')
                            + db::keyText(m_rowTeachers.raw(r, g))]
                << m_rowTeachers.value(r, t).toString();
        m_rowTeachers.close();
        readRows();
        readStreams();
    } else {
        rows.close();
        streams.close();
    }
    if (yearChosen())
        readTeachers();
    else
        teachers.close();
    showSummary();
}

OverviewWindow::Sort& OverviewWindow::sortOf(const ui::Grid& grid)
{
    return &grid == &rowsGrid ? m_rowsSort : &grid == &streamsGrid ? m_streamsSort : m_teachersSort;
}

QString OverviewWindow::orderBy(const ui::Grid& grid, const Sort& sort, const QString& fallback) const
{
    if (sort.column < 0 || size_t(sort.column) >= grid.columns.size())
        return QStringLiteral(" ORDER BY ") + fallback;
    return QStringLiteral(" ORDER BY ") + sortKey(grid.columns[size_t(sort.column)].field)
        + (sort.descending ? QStringLiteral(" DESC, ") : QStringLiteral(", ")) + fallback;
}

void OverviewWindow::sortBy(ui::Grid& grid, int column)
{
    if (column < 0 || size_t(column) >= grid.columns.size() || grid.columns[size_t(column)].field.isEmpty())
        return;
    Sort& sort = sortOf(grid);
    sort.descending = sort.column == column ? !sort.descending : false;
    sort.column = column;
    const std::vector<QString>& titles = m_titles[&grid == &rowsGrid ? 0 : &grid == &streamsGrid ? 1 : 2];
    for (size_t i = 0; i < grid.columns.size(); ++i)
        grid.columns[i].title = titles[i]
            + (int(i) == column ? (sort.descending ? QStringLiteral(" ▼") : QStringLiteral(" ▲")) : QString());
    grid.columnsChanged();
    if (&grid == &rowsGrid && choiceComplete())
        readRows();
    else if (&grid == &streamsGrid && choiceComplete())
        readStreams();
    else if (&grid == &teachersGrid && yearChosen())
        readTeachers();
}

// The curriculum entries of the choice: department, year, half-year, the
// regular (not elective) ones, and the semester when one is chosen.
static QString choiceOf(const QString& e, const QString& s, const QString& k, const QString& y, const QString& w,
                        const QString& sem, int isSelect)
{
    QString c = e + QStringLiteral(".id_a_year = ") + y + QStringLiteral(" AND ") + e + QStringLiteral(".id_kafedra = ")
        + k + QStringLiteral(" AND ") + s + QStringLiteral(".id_w_s = ") + w + QStringLiteral(" AND ") + e
        + QStringLiteral(".isSelect = ") + QString::number(isSelect);
    if (!sem.isEmpty())
        c += QStringLiteral(" AND ") + e + QStringLiteral(".id_semester = ") + sem;
    return c;
}

QString OverviewWindow::rowsStatement() const
{
    const QString k = keyText(department), y = keyText(year), w = keyText(halfYear);
    const QString sem = semester.isEmpty() ? QString() : keyText(semester);
    const auto choice = [&](const char* e, const char* s) {
        return choiceOf(QString::fromLatin1(e), QString::fromLatin1(s), k, y, w, sem, 0);
    };
    // Per kind of hours (lectures, laboratory, practicals) what is short of
    // the plan and what is over it, never netted against each other; hours
    // of rows without a teacher are given to nobody and counted apart.
    const QString shortfall = eachPlanned(
        QStringLiteral("CASE WHEN t.plan_{kind} > t.dist_{kind} THEN t.plan_{kind} - t.dist_{kind} ELSE 0 END"),
        QStringLiteral(" + "));
    const QString excess = eachPlanned(
        QStringLiteral("CASE WHEN t.dist_{kind} > t.plan_{kind} THEN t.dist_{kind} - t.plan_{kind} ELSE 0 END"),
        QStringLiteral(" + "));
    const QString anyOver = QStringLiteral("(")
        + eachPlanned(QStringLiteral("t.dist_{kind} > t.plan_{kind}"), QStringLiteral(" OR ")) + QStringLiteral(")");
    const QString anyShort = QStringLiteral("(")
        + eachPlanned(QStringLiteral("t.dist_{kind} < t.plan_{kind}"), QStringLiteral(" OR ")) + QStringLiteral(")");
    const QString allEqual = eachPlanned(QStringLiteral("t.dist_{kind} = t.plan_{kind}"), QStringLiteral(" AND "));
    QString sql
        = QStringLiteral("SELECT t.id_educ_sh AS id_educ_sh, t.id_group AS id_group, t.id_semester AS id_semester, "
                         "t.id_faculty AS id_faculty, t.discipline AS discipline, t.semester_name AS semester_name, "
                         "f.[p23-2] AS faculty, t.group_name AS group_name, ")
        + eachPlanned(QStringLiteral("t.plan_{kind} AS plan_{kind}, "))
        + eachPlanned(QStringLiteral("t.dist_{kind} AS dist_{kind}, ")) + QStringLiteral("t.no_teacher AS no_teacher, ")
        + shortfall + QStringLiteral(" AS shortfall, ") + excess + QStringLiteral(" AS excess, CASE WHEN ") + anyOver
        + QStringLiteral(" AND ") + anyShort + QStringLiteral(" THEN 4 WHEN ") + anyOver
        + QStringLiteral(" THEN 3 WHEN ") + allEqual + QStringLiteral(" THEN 0 WHEN ")
        + eachPlanned(QStringLiteral("t.dist_{kind}"), QStringLiteral(" + "))
        + QStringLiteral(
              " = 0 THEN 2 ELSE 1 END AS status_rank, t.first_teacher AS "
              "first_teacher "
              "FROM (SELECT e.id_educ_sh, eg.id_group, e.id_semester, "
              "(SELECT MIN(c.id_faculty) FROM dbo.com_sfe c WHERE c.id_speciality = e.id_speciality) AS id_faculty, "
              "d.discipline, s.p43 AS semester_name, g.p20 AS group_name, ")
        + eachPlanned(QStringLiteral("ISNULL(e.{column}, 0) AS plan_{kind}, "))
        + eachPlanned(QStringLiteral("ISNULL(m.{kind}, 0) AS dist_{kind}, "))
        + QStringLiteral(
              "ISNULL(m.no_teacher, 0) AS no_teacher, m.first_teacher "
              "FROM (SELECT e2.id_educ_sh, gs.id_group FROM dbo.educ_sh e2 "
              "INNER JOIN dbo.semester s2 ON s2.id_semester = e2.id_semester "
              "INNER JOIN dbo.g_s gs ON gs.id_speciality = e2.id_speciality "
              "INNER JOIN dbo.g_r_y y ON y.id_a_year = e2.id_a_year AND y.id_group = gs.id_group AND y.id_rate = "
              "s2.id_rate "
              "WHERE ")
        + choice("e2", "s2")
        + QStringLiteral(" GROUP BY e2.id_educ_sh, gs.id_group) AS eg "
                         "INNER JOIN dbo.educ_sh e ON e.id_educ_sh = eg.id_educ_sh "
                         "INNER JOIN dbo.semester s ON s.id_semester = e.id_semester "
                         "INNER JOIN dbo.discipline d ON d.id_discipline = e.id_discipline "
                         "INNER JOIN dbo.[group] g ON g.id_group = eg.id_group "
                         "LEFT OUTER JOIN (SELECT mv.id_educ_sh, mv.id_group, ")
        + eachPlanned(
              QStringLiteral("SUM(CASE WHEN mv.id_teacher IS NULL THEN 0 ELSE ISNULL(mv.{field}, 0) END) AS {kind}, "))
        + QStringLiteral("SUM(CASE WHEN mv.id_teacher IS NULL THEN ")
        + eachPlanned(QStringLiteral("ISNULL(mv.{field}, 0)"), QStringLiteral(" + "))
        + QStringLiteral(" ELSE 0 END) AS no_teacher, MIN(tf.s_t_fio) AS first_teacher "
                         "FROM dbo.MIVO mv INNER JOIN dbo.educ_sh e3 ON e3.id_educ_sh = mv.id_educ_sh "
                         "INNER JOIN dbo.semester s3 ON s3.id_semester = e3.id_semester "
                         "LEFT OUTER JOIN dbo.t_fio tf ON tf.id_teacher = mv.id_teacher WHERE ")
        + choice("e3", "s3")
        + QStringLiteral(" AND ISNULL(mv.plan_fakt, 0) = 0 GROUP BY mv.id_educ_sh, mv.id_group) AS m "
                         "ON m.id_educ_sh = eg.id_educ_sh AND m.id_group = eg.id_group) AS t "
                         "LEFT OUTER JOIN dbo.faculty f ON f.id_faculty = t.id_faculty");
    if (onlyDifferences.checked())
        sql += QStringLiteral(" WHERE NOT (") + allEqual + QStringLiteral(") OR t.no_teacher <> 0");
    return sql + orderBy(rowsGrid, m_rowsSort, QStringLiteral("discipline, id_educ_sh, group_name"));
}

QString OverviewWindow::teachersOfRowsStatement() const
{
    const QString sem = semester.isEmpty() ? QString() : keyText(semester);
    return QStringLiteral("SELECT mv.id_educ_sh, mv.id_group, tf.s_t_fio FROM dbo.MIVO mv "
                          "INNER JOIN dbo.educ_sh e ON e.id_educ_sh = mv.id_educ_sh "
                          "INNER JOIN dbo.semester s ON s.id_semester = e.id_semester "
                          "INNER JOIN dbo.t_fio tf ON tf.id_teacher = mv.id_teacher WHERE ")
        + choiceOf(QStringLiteral("e"), QStringLiteral("s"), keyText(department), keyText(year), keyText(halfYear), sem, 0)
        + QStringLiteral(" AND ISNULL(mv.plan_fakt, 0) = 0 GROUP BY mv.id_educ_sh, mv.id_group, tf.s_t_fio "
                         "ORDER BY tf.s_t_fio");
}

QString OverviewWindow::streamsStatement() const
{
    const QString k = keyText(department), y = keyText(year), w = keyText(halfYear);
    const QString sem = semester.isEmpty() ? QString() : keyText(semester);
    const auto ofStreams = [&](const char* alias) -> QString {
        const QString a = QString::fromLatin1(alias);
        return QStringLiteral(" WHERE ") + a + QStringLiteral(".id_kafedra = ") + k + QStringLiteral(" AND ") + a
            + QStringLiteral(".id_a_year = ") + y + QStringLiteral(" AND ") + a + QStringLiteral(".id_w_s = ") + w;
    };
    // Two values that may both be NULL are the same here.
    const auto same = [](const QString& a, const QString& b) -> QString {
        return QStringLiteral("(") + a + QStringLiteral(" = ") + b + QStringLiteral(" OR ") + a
            + QStringLiteral(" IS NULL AND ") + b + QStringLiteral(" IS NULL)");
    };
    // A stream is one teacher's group of students of the discipline, for
    // one form of study (o_z): it carries the discipline's plan hours for
    // one group, kind by kind. Rows without a teacher are no stream and
    // their hours are given to nobody.
    const QString counted = QStringLiteral("x.subgroup IS NOT NULL AND x.id_teacher IS NOT NULL");
    const QString shortfall = eachPlanned(QStringLiteral("CASE WHEN x.plan_{kind} > ISNULL(r.{kind}, 0) THEN "
                                                         "x.plan_{kind} - ISNULL(r.{kind}, 0) ELSE 0 END"),
                                          QStringLiteral(" + "));
    const QString excess = eachPlanned(QStringLiteral("CASE WHEN ISNULL(r.{kind}, 0) > x.plan_{kind} THEN "
                                                      "ISNULL(r.{kind}, 0) - x.plan_{kind} ELSE 0 END"),
                                       QStringLiteral(" + "));
    return QStringLiteral(
               "SELECT x.id_discipline AS id_discipline, x.discipline AS discipline, x.id_teacher AS id_teacher, "
               "CASE WHEN x.subgroup IS NOT NULL AND x.id_teacher IS NULL THEN N'(без преподавателя)' "
               "ELSE tf.t_fio END AS teacher, x.subgroup AS subgroup, x.id_o_z AS id_o_z, "
               "CASE WHEN x.id_o_z = 0 THEN N'очная' WHEN x.id_o_z = 1 THEN N'заочная' END AS form, "
               "ISNULL(r.load_rows, 0) AS load_rows, ISNULL(r.hours, 0) AS hours, "
               "ISNULL(st.students, 0) AS students, "
               "CASE WHEN x.subgroup IS NULL THEN NULL ELSE ")
        + eachPlanned(QStringLiteral("x.plan_{kind}"), QStringLiteral(" + "))
        + QStringLiteral(" END AS plan_hours, CASE WHEN ") + counted + QStringLiteral(" THEN ") + shortfall
        + QStringLiteral(" ELSE 0 END AS shortfall, CASE WHEN ") + counted + QStringLiteral(" THEN ") + excess
        + QStringLiteral(" ELSE 0 END AS excess, "
                         "CASE WHEN x.subgroup IS NULL THEN 2 WHEN x.id_teacher IS NULL THEN 3 "
                         "WHEN ISNULL(r.load_rows, 0) > 0 THEN 0 ELSE 1 END AS status_rank "
                         "FROM (SELECT cd.id_discipline, d.discipline, ")
        + eachPlanned(QStringLiteral("cd.plan_{kind}, "))
        + QStringLiteral("p.id_teacher, p.subgroup, p.id_o_z FROM (SELECT e.id_discipline, ")
        + eachPlanned(QStringLiteral("MAX(ISNULL(e.{column}, 0)) AS plan_{kind}"), QStringLiteral(", "))
        + QStringLiteral(" FROM dbo.educ_sh e "
                         "INNER JOIN dbo.semester s ON s.id_semester = e.id_semester WHERE ")
        + choiceOf(QStringLiteral("e"), QStringLiteral("s"), k, y, w, sem, 1)
        + QStringLiteral(" GROUP BY e.id_discipline) AS cd "
                         "INNER JOIN dbo.discipline d ON d.id_discipline = cd.id_discipline "
                         "LEFT OUTER JOIN (SELECT k0.id_discipline, k0.id_teacher, k0.subgroup, k0.id_o_z "
                         "FROM dbo.MIVOkrdt k0")
        + ofStreams("k0")
        // Planned students keep a stream whose rows were deleted; its form
        // of study is its first row's, unknown once that row is gone.
        + QStringLiteral(" UNION SELECT kk.id_discipline, kk.id_teacher, kk.subgroup, k1.id_o_z "
                         "FROM dbo.MIVO_krdt_kolst kk LEFT OUTER JOIN dbo.MIVOkrdt k1 ON k1.id_mivoKrdt = "
                         "kk.id_mivokrdt")
        + ofStreams("kk")
        + QStringLiteral(" AND (k1.id_mivoKrdt IS NOT NULL OR NOT EXISTS (SELECT k2.id_mivoKrdt FROM dbo.MIVOkrdt k2 "
                         "WHERE k2.id_discipline = kk.id_discipline AND k2.id_teacher = kk.id_teacher AND "
                         "k2.subgroup = kk.subgroup AND k2.id_kafedra = kk.id_kafedra AND k2.id_a_year = "
                         "kk.id_a_year AND k2.id_w_s = kk.id_w_s))"
                         ") AS p ON p.id_discipline = cd.id_discipline) AS x "
                         "LEFT OUTER JOIN (SELECT k.id_discipline, k.id_teacher, k.subgroup, k.id_o_z, "
                         "COUNT(*) AS load_rows, SUM(")
        + hoursTotal(QStringLiteral("k")) + QStringLiteral(") AS hours, ")
        + eachPlanned(QStringLiteral("SUM(ISNULL(k.{field}, 0)) AS {kind}"), QStringLiteral(", "))
        + QStringLiteral(" FROM dbo.MIVOkrdt k") + ofStreams("k")
        + QStringLiteral(" GROUP BY k.id_discipline, k.id_teacher, k.subgroup, k.id_o_z) AS r "
                         "ON r.id_discipline = x.id_discipline AND ")
        + same(QStringLiteral("r.id_teacher"), QStringLiteral("x.id_teacher"))
        + QStringLiteral(" AND r.subgroup = x.subgroup AND ")
        + same(QStringLiteral("r.id_o_z"), QStringLiteral("x.id_o_z"))
        // A registered student belongs to the stream of the form of study
        // of the student's group.
        + QStringLiteral(" LEFT OUTER JOIN (SELECT dfs.id_discipline, dfs.id_teacher, dfs.subgroup, gs6.o_z, "
                         "COUNT(DISTINCT dfs.id_student) AS students FROM dbo.DisciplineForStudent dfs "
                         "INNER JOIN dbo.semester s4 ON s4.id_semester = dfs.id_ins_semester "
                         "INNER JOIN dbo.movement_t mt6 ON mt6.id_student = dfs.id_student "
                         "INNER JOIN dbo.g_s gs6 ON gs6.id_group = mt6.id_group WHERE dfs.id_ins_year = ")
        + y + QStringLiteral(" AND s4.id_w_s = ")
        + w
        // Only the students of the streams listed: the department's teachers
        // of streams and its elective disciplines of the choice (the whole
        // university's registrations are many times more).
        + QStringLiteral(" AND dfs.id_teacher IN (SELECT k3.id_teacher FROM dbo.MIVOkrdt k3") + ofStreams("k3")
        + QStringLiteral(" UNION SELECT k4.id_teacher FROM dbo.MIVO_krdt_kolst k4") + ofStreams("k4")
        + QStringLiteral(") AND dfs.id_discipline IN (SELECT e5.id_discipline FROM dbo.educ_sh e5 "
                         "INNER JOIN dbo.semester s5 ON s5.id_semester = e5.id_semester WHERE ")
        + choiceOf(QStringLiteral("e5"), QStringLiteral("s5"), k, y, w, sem, 1)
        + QStringLiteral(") GROUP BY dfs.id_discipline, dfs.id_teacher, dfs.subgroup, gs6.o_z) AS st "
                         "ON st.id_discipline = x.id_discipline AND st.id_teacher = x.id_teacher "
                         "AND st.subgroup = x.subgroup AND st.o_z = x.id_o_z "
                         "LEFT OUTER JOIN dbo.t_fio tf ON tf.id_teacher = x.id_teacher")
        + orderBy(streamsGrid, m_streamsSort, QStringLiteral("discipline, teacher, subgroup, id_o_z"));
}

QString OverviewWindow::teachersStatement() const
{
    const QString k = keyText(department), y = keyText(year);
    return QStringLiteral("SELECT u.id_teacher AS id_teacher, "
                          "CASE WHEN u.id_teacher IS NULL THEN N'(без преподавателя)' ELSE tf.t_fio END AS teacher, "
                          "SUM(CASE WHEN u.elective = 0 AND u.pf = 0 THEN u.hours ELSE 0 END) AS regular_plan, "
                          "SUM(CASE WHEN u.elective = 0 AND u.pf = 1 THEN u.hours ELSE 0 END) AS regular_fact, "
                          "SUM(CASE WHEN u.elective = 1 AND u.pf = 0 THEN u.hours ELSE 0 END) AS elective_plan, "
                          "SUM(CASE WHEN u.elective = 1 AND u.pf = 1 THEN u.hours ELSE 0 END) AS elective_fact, "
                          "SUM(CASE WHEN u.pf = 0 THEN u.hours ELSE 0 END) AS total_plan, "
                          "SUM(CASE WHEN u.pf = 1 THEN u.hours ELSE 0 END) AS total_fact, ")
        + eachPlanned(QStringLiteral("SUM(CASE WHEN u.pf = 0 THEN u.{kind} ELSE 0 END) AS {kind}, "))
        + QStringLiteral(
               "COUNT(DISTINCT u.id_discipline) AS discipline_count, COUNT(DISTINCT u.id_group) AS group_count "
               "FROM (SELECT m.id_teacher, 0 AS elective, ISNULL(m.plan_fakt, 0) AS pf, ")
        + hoursTotal(QStringLiteral("m")) + QStringLiteral(" AS hours, ")
        + eachPlanned(QStringLiteral("ISNULL(m.{field}, 0) AS {kind}, "))
        + QStringLiteral("e.id_discipline, m.id_group FROM dbo.MIVO m "
                         "INNER JOIN dbo.educ_sh e ON e.id_educ_sh = m.id_educ_sh WHERE e.id_kafedra = ")
        + k + QStringLiteral(" AND e.id_a_year = ") + y
        + QStringLiteral(" UNION ALL SELECT k.id_teacher, 1, ISNULL(k.plan_fakt, 0), ")
        + hoursTotal(QStringLiteral("k")) + QStringLiteral(", ") + eachPlanned(QStringLiteral("ISNULL(k.{field}, 0), "))
        + QStringLiteral("k.id_discipline, NULL "
                         "FROM dbo.MIVOkrdt k WHERE k.id_kafedra = ")
        + k + QStringLiteral(" AND k.id_a_year = ") + y
        + QStringLiteral(") AS u LEFT OUTER JOIN dbo.t_fio tf ON tf.id_teacher = u.id_teacher "
                         "GROUP BY u.id_teacher, tf.t_fio")
        + orderBy(teachersGrid, m_teachersSort, QStringLiteral("teacher, id_teacher"));
}

QString OverviewWindow::teacherRowsStatement() const
{
    const QString k = keyText(department), y = keyText(year), t = keyText(teacherFilter);
    return QStringLiteral("SELECT r.elective AS elective, r.id_row AS id_row, r.id_educ_sh AS id_educ_sh, "
                          "r.id_group AS id_group, r.id_semester AS id_semester, r.id_faculty AS id_faculty, "
                          "r.id_w_s AS id_w_s, r.subgroup AS subgroup, r.id_o_z AS id_o_z, w.p42 AS half_year, "
                          "sm.p43 AS semester_name, d.discipline AS discipline, r.group_name AS group_name, ")
        + eachPlanned(QStringLiteral("r.{kind} AS {kind}, "))
        + QStringLiteral("r.hours AS hours, r.pf AS pf FROM (SELECT 0 AS elective, m.id_mivo AS id_row, "
                         "m.id_educ_sh AS id_educ_sh, m.id_group AS id_group, e.id_semester AS id_semester, "
                         "(SELECT MIN(c.id_faculty) FROM dbo.com_sfe c WHERE c.id_speciality = e.id_speciality) "
                         "AS id_faculty, s.id_w_s AS id_w_s, NULL AS subgroup, NULL AS id_o_z, "
                         "e.id_discipline AS id_discipline, g.p20 AS group_name, ")
        + eachPlanned(QStringLiteral("ISNULL(m.{field}, 0) AS {kind}, ")) + hoursTotal(QStringLiteral("m"))
        + QStringLiteral(" AS hours, ISNULL(m.plan_fakt, 0) AS pf FROM dbo.MIVO m "
                         "INNER JOIN dbo.educ_sh e ON e.id_educ_sh = m.id_educ_sh "
                         "INNER JOIN dbo.semester s ON s.id_semester = e.id_semester "
                         "LEFT OUTER JOIN dbo.[group] g ON g.id_group = m.id_group WHERE e.id_kafedra = ")
        + k + QStringLiteral(" AND e.id_a_year = ") + y + QStringLiteral(" AND m.id_teacher = ") + t
        + QStringLiteral(" UNION ALL SELECT 1, k.id_mivoKrdt, NULL, NULL, k.id_semester, NULL, k.id_w_s, k.subgroup, "
                         "k.id_o_z, k.id_discipline, NULL, ")
        + eachPlanned(QStringLiteral("ISNULL(k.{field}, 0), ")) + hoursTotal(QStringLiteral("k"))
        + QStringLiteral(", ISNULL(k.plan_fakt, 0) FROM dbo.MIVOkrdt k WHERE k.id_kafedra = ") + k
        + QStringLiteral(" AND k.id_a_year = ") + y + QStringLiteral(" AND k.id_teacher = ") + t
        + QStringLiteral(") AS r LEFT OUTER JOIN dbo.w_s w ON w.id_w_s = r.id_w_s "
                         "LEFT OUTER JOIN dbo.semester sm ON sm.id_semester = r.id_semester "
                         "LEFT OUTER JOIN dbo.discipline d ON d.id_discipline = r.id_discipline "
                         "ORDER BY r.id_w_s, sm.p43, d.discipline, r.elective, r.group_name, r.subgroup, r.id_row");
}

void OverviewWindow::readTeacherRows()
{
    teacherRows.close();
    // Read while the teacher is shown: the list (the totals) is read again
    // before the rows are.
    if (!teacherFilter.isEmpty() && !teacherFilter.text().isEmpty() && yearChosen()) {
        teacherRows.setSql(teacherRowsStatement());
        teacherRows.open();
    }
    teachersGrid.setVisible(!teacherRows.isOpen());
    teacherRowsGrid.setVisible(teacherRows.isOpen());
}

void OverviewWindow::readRows()
{
    rows.close();
    if (!choiceComplete())
        return;
    rows.setSql(rowsStatement());
    rows.open();
}

void OverviewWindow::readStreams()
{
    streams.close();
    streams.setSql(streamsStatement());
    streams.open();
}

void OverviewWindow::readTeachers()
{
    teachers.close();
    teachers.setSql(teachersStatement());
    teachers.open();
}

void OverviewWindow::showSummary()
{
    if (!rows.isOpen()) {
        summary.setCaption(choiceComplete() ? QString() : QStringLiteral("Выберите кафедру, учебный год и полугодие."));
        return;
    }
    const int rank = rows.fieldIndex(QStringLiteral("status_rank"));
    const int shortfall = rows.fieldIndex(QStringLiteral("shortfall"));
    const int excess = rows.fieldIndex(QStringLiteral("excess"));
    const int apart = rows.fieldIndex(QStringLiteral("no_teacher"));
    int open = 0;
    double left = 0, over = 0, withoutTeacher = 0;
    for (int r = 0; r < rows.recordCount(); ++r) {
        const double a = rows.raw(r, apart).toDouble();
        if (rows.raw(r, rank).toInt() != Distributed || a != 0)
            ++open;
        left += rows.raw(r, shortfall).toDouble();
        over += rows.raw(r, excess).toDouble();
        withoutTeacher += a;
    }
    // Shortfalls and excesses are totalled apart: hours over the plan in
    // one place do not make up for hours missing in another.
    QString text = QStringLiteral("Строк: %1, с расхождением: %2; не распределено %3 ч, сверх плана %4 ч")
                       .arg(rows.recordCount())
                       .arg(open)
                       .arg(db::sql::displayText(left), db::sql::displayText(over));
    if (withoutTeacher != 0)
        text += QStringLiteral("; без преподавателя %1 ч").arg(db::sql::displayText(withoutTeacher));
    summary.setCaption(text);
}

bool OverviewWindow::openInDistribution(const load::RowChoice& row, const QString& what)
{
    app::Form4->RzBitBtn2Click();
    load::TForm1* form = app::Form1;
    if (!form)
        return false;
    if (form->chooseRow(row))
        return true;
    m_dialogs.message(QStringLiteral("В окне распределения не удалось выбрать «%1»: её нет среди дисциплин и групп, "
                                     "которые окно предлагает для этого выбора.")
                          .arg(what),
                      QString(), ui::MsgButton::Ok, ui::Icon::Warning);
    return false;
}

void OverviewWindow::openTeacherRow()
{
    if (!teacherRows.isOpen() || teacherRows.currentRow() < 0)
        return;
    const db::Dataset& r = teacherRows;
    if (r.asInteger(QStringLiteral("elective")) == 1) {
        m_dialogs.message(
            QStringLiteral("Строки потоков дисциплин по выбору правят в окне «Нагрузка на дисциплины по выбору»: "
                           "выберите в нём %1, семестр «%2», дисциплину «%3», преподавателя «%4» и %5.")
                .arg(r.asString(QStringLiteral("half_year")).toLower(), r.asString(QStringLiteral("semester_name")),
                     r.asString(QStringLiteral("discipline")), teacherFilter.text(), r.asString(QStringLiteral("target"))),
            QString(), ui::MsgButton::Ok, ui::Icon::Information);
        return;
    }
    load::RowChoice row;
    row.department = department.value();
    row.year = year.value();
    row.halfYear = r.value(QStringLiteral("id_w_s"));
    row.semester = r.value(QStringLiteral("id_semester"));
    row.faculty = r.value(QStringLiteral("id_faculty"));
    row.discipline = r.value(QStringLiteral("id_educ_sh"));
    row.group = r.value(QStringLiteral("id_group"));
    const QVariant id = r.value(QStringLiteral("id_row"));
    const QString what = r.asString(QStringLiteral("discipline")) + QStringLiteral(", группа ")
        + r.asString(QStringLiteral("group_name"));
    if (!openInDistribution(row, what))
        return;
    // The teacher's row itself becomes current in the grid.
    db::Dataset& loadRows = m_dm.ADOQ_MIVO;
    if (loadRows.isOpen())
        loadRows.locate(QStringLiteral("id_mivo"), id);
}

void OverviewWindow::openCurrentRow()
{
    if (!rows.isOpen() || rows.currentRow() < 0)
        return;
    load::RowChoice row;
    row.department = department.value();
    row.year = year.value();
    row.halfYear = halfYear.value();
    row.semester = rows.value(QStringLiteral("id_semester"));
    row.faculty = rows.value(QStringLiteral("id_faculty"));
    row.discipline = rows.value(QStringLiteral("id_educ_sh"));
    row.group = rows.value(QStringLiteral("id_group"));
    const QString what = rows.asString(QStringLiteral("discipline")) + QStringLiteral(", группа ")
        + rows.asString(QStringLiteral("group_name"));
    openInDistribution(row, what);
}

void OverviewWindow::openTeacherReport()
{
    if (!teachers.isOpen() || teachers.currentRow() < 0 || !yearChosen()
        || teachers.isNull(QStringLiteral("id_teacher")))
        return;
    m_dialogs.openUrl(mainwin::reports::teacherLoadReport(
        app::Form4->T_Default_url, teachers.value(QStringLiteral("id_teacher")), year.key(), department.key()));
}

void OverviewWindow::carryForwardClick()
{
    if (!yearChosen()) {
        m_dialogs.message(QStringLiteral("Выберите кафедру и учебный год, который распределяете."), QString(),
                          ui::MsgButton::Ok, ui::Icon::Information);
        return;
    }
    load::CarryRequest request;
    request.scope.department = department.key();
    request.scope.year = year.key();
    request.department = department.text();
    if (load::runCarryForward(m_dialogs, request))
        reload();
}

} // namespace mivo::overview
