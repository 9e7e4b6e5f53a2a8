#include "load/load_row.h"

#include "db/dataset.h"
#include "db/db_error.h"
#include "db/hour_fields.h"
#include "db/sql_text.h"
#include "ui/grid.h"

namespace mivo::load {

std::vector<ui::GridColumn> hourGridColumns(const QString& acceptanceTitle)
{
    const QString blue = QStringLiteral("#E3ECF4");
    const auto hours = [](const char* field, const QString& title) {
        ui::GridColumn c;
        c.field = QString::fromLatin1(field);
        c.title = title;
        c.width = 22;
        c.footer = ui::FooterKind::Sum;
        return c;
    };
    const auto add = [&](std::vector<ui::GridColumn>& cols, const char* field, const char* title) {
        cols.push_back(hours(field, QString::fromUtf8(title)));
    };
    std::vector<ui::GridColumn> cols;
    add(cols, "n_lk", "Лекционные");
    cols.back().tint = blue;
    add(cols, "n_lb", "Лабораторные");
    add(cols, "n_pr", "Практические");
    cols.back().tint = blue;
    add(cols, "n_sem", "Семинарские");
    cols.push_back(hours("prov_reyt", acceptanceTitle));
    cols.back().tint = blue;
    add(cols, "irs", "ИРС");
    add(cols, "manual_kp", "Курсовая работа");
    add(cols, "ind_zan", "Индивид. занятия");
    add(cols, "rukov_uch_pr", "Учебная практика");
    add(cols, "rukov_pr_pr", "Производ. практика");
    add(cols, "rukov_pd_pr", "Пред дипл. практика");
    add(cols, "rucov", "Руководство ДП/ДР");
    add(cols, "konsul_dl", "Консультации ДП/ДР");
    add(cols, "recenth", "Рецензирование ДП/ДР");
    add(cols, "uchastie_v_gak", "Участие в ГАК и ГЭК");
    add(cols, "groupKonsult", "Групповые консультации");
    add(cols, "indivKonsult", "Индивид. консультации");
    add(cols, "srsPriemKontrol", "СРС приём и контроль");
    add(cols, "online", "Онлайн");
    add(cols, "offline", "Офлайн");
    add(cols, "interactive", "Интерактивные");
    add(cols, "prochie", "Прочие");
    add(cols, "rec_ruk_kontrrab", "Рецен. и контр. работы");

    ui::GridColumn total = hours("vsegoChasov", QStringLiteral(" Всего часов"));
    total.width = 27;
    total.readOnly = true;
    total.bold = true;
    total.tint = QStringLiteral("#A6FFBC");
    cols.push_back(total);

    ui::GridColumn sheet;
    sheet.field = QStringLiteral("Vedomost");
    sheet.title = QStringLiteral(" Ведомость");
    sheet.width = 25;
    sheet.tint = QStringLiteral("#FFE8F3");
    sheet.editor = ui::CellEditor::CheckBox;
    sheet.alignment = Qt::AlignCenter;
    cols.push_back(sheet);

    ui::GridColumn kind;
    kind.field = QStringLiteral("TypeChasov");
    kind.title = QStringLiteral("Тип часов");
    kind.width = 75;
    kind.verticalTitle = false;
    kind.alignment = Qt::AlignCenter;
    kind.editor = ui::CellEditor::Lookup;
    cols.push_back(kind);

    ui::GridColumn pf;
    pf.field = QStringLiteral("plan_fakt_st");
    pf.title = QStringLiteral("План / факт");
    pf.width = 50;
    pf.alignment = Qt::AlignCenter;
    pf.editor = ui::CellEditor::Lookup;
    cols.push_back(pf);

    ui::GridColumn scale;
    scale.field = QStringLiteral("id_ebe_var");
    scale.title = QStringLiteral("Шкала оценок");
    scale.width = 25;
    scale.readOnly = true;
    cols.push_back(scale);

    ui::GridColumn del;
    del.title = QStringLiteral("Удалить запись");
    del.width = 30;
    del.editor = ui::CellEditor::Button;
    del.picture = QStringLiteral(":/grid/delete.png");
    del.alignment = Qt::AlignCenter;
    cols.push_back(del);
    return cols;
}

void readPlanHours(db::Dataset& exec, const QString& educSh)
{
    exec.close();
    exec.setSql(
        QStringLiteral(
            "SELECT dbo.educ_sh.p51 AS lk, dbo.educ_sh.p52 AS lb, dbo.educ_sh.p53 AS pr, dbo.educ_sh.srs, "
            "ISNULL(dbo.educ_sh.p51, 0) + ISNULL(dbo.educ_sh.p52, 0) + ISNULL(dbo.educ_sh.p53, 0) + "
            "ISNULL(dbo.educ_sh.srs, 0) AS summ, dbo.discipline_modul.discipline_modul, dbo.component.component "
            "FROM dbo.component RIGHT OUTER JOIN dbo.educ_sh ON dbo.component.id_component = "
            "dbo.educ_sh.id_component LEFT OUTER JOIN dbo.discipline_modul INNER JOIN "
            "dbo.discipline_modul__fak_rate ON dbo.discipline_modul.id_discipline_modul = "
            "dbo.discipline_modul__fak_rate.id_discipline_modul ON dbo.educ_sh.id_discipline_modul__fak_rate = "
            "dbo.discipline_modul__fak_rate.id_discipline_modul__fak_rate WHERE id_educ_sh =")
        + educSh);
    exec.open();
}

QString planHoursText(const db::Dataset& exec, const char* field)
{
    return exec.isEmpty() ? QString() : db::sql::displayText(exec.value(QString::fromLatin1(field)));
}

void applyColumnConfiguration(db::Dataset& elements, ui::Grid& grid)
{
    elements.open();
    const int rows = elements.recordCount();
    const int fElement = elements.fieldIndexOrThrow(QStringLiteral("r_element"));
    const int fVisible = elements.fieldIndexOrThrow(QStringLiteral("visible"));
    const int fTitle = elements.fieldIndexOrThrow(QStringLiteral("short_n_element"));
    for (int r = 0; r < rows; ++r) {
        const QString field = elements.value(r, fElement).toString();
        const int column = grid.columnOfField(field);
        if (column < 0)
            continue;
        ui::GridColumn& c = grid.columns[size_t(column)];
        if (elements.value(r, fVisible).toBool())
            c.title = elements.value(r, fTitle).toString();
        else
            c.visible = false;
    }
    elements.close();
    grid.columnsChanged();
}

namespace {

// The hour columns checked against the plan, with the plan panel's fields.
constexpr std::pair<const char*, const char*> kPlannedHours[] = {
    {"n_lk", "lk"},
    {"n_lb", "lb"},
    {"n_pr", "pr"},
};

} // namespace

const QString kRowWithoutTeacher
    = QStringLiteral("Преподаватель не выбран: часы этой строки не считаются распределёнными");

QString rowWithoutTeacherProblem(const db::Dataset& rows, int row)
{
    if (!rows.isOpen() || row < 0 || row >= rows.recordCount())
        return {};
    const int teacher = rows.fieldIndex(QStringLiteral("id_teacher"));
    if (teacher < 0 || !rows.raw(row, teacher).isNull())
        return {};
    for (const char* f : db::kHourFields) {
        const int idx = rows.fieldIndex(QString::fromLatin1(f));
        if (idx < 0)
            continue;
        const QVariant v = rows.raw(row, idx);
        if (!v.isNull() && v.toDouble() != 0)
            return kRowWithoutTeacher;
    }
    return {};
}

void markRowsWithoutTeacher(ui::Grid& grid)
{
    const db::Dataset* rows = grid.dataset();
    // Asked for every painted cell: the teacher's field is looked up by
    // name only when the fields changed.
    grid.setRowProblem(
        [rows, teacher = -1](int row) mutable {
            if (!rows->isOpen() || row < 0 || row >= rows->recordCount())
                return QString();
            if (teacher < 0 || teacher >= rows->fieldCount()
                || rows->field(teacher).name.compare(QLatin1String("id_teacher"), Qt::CaseInsensitive) != 0)
                teacher = rows->fieldIndex(QStringLiteral("id_teacher"));
            if (teacher < 0 || !rows->raw(row, teacher).isNull())
                return QString();
            return rowWithoutTeacherProblem(*rows, row);
        },
        QStringLiteral("Без преподавателя"));
}

void setPlanHours(ui::Grid& grid, const db::Dataset& plan, PlanOf of)
{
    if (!grid.hasRowProblem())
        markRowsWithoutTeacher(grid);
    grid.planCaption = of == PlanOf::Stream ? QStringLiteral("План потока (часы дисциплины на одну группу)")
                                            : QStringLiteral("План");
    if (!plan.isOpen() || plan.isEmpty()) {
        clearPlanHours(grid);
        return;
    }
    for (const auto& [column, field] : kPlannedHours) {
        const QVariant v = plan.value(QString::fromLatin1(field));
        grid.setFooterPlan(grid.columnOfField(QString::fromLatin1(column)), v.isNull() ? 0.0 : v.toDouble());
    }
}

void clearPlanHours(ui::Grid& grid)
{
    for (const auto& [column, field] : kPlannedHours)
        grid.setFooterPlan(grid.columnOfField(QString::fromLatin1(column)), std::nullopt);
}

void refuseHoursWithoutTeacher(const db::Dataset& rows)
{
    const int row = rows.currentRow();
    if (row < 0 || !rows.value(row, rows.fieldIndexOrThrow(QStringLiteral("id_teacher"))).isNull())
        return;
    for (const char* name : db::kHourFields) {
        const int idx = rows.fieldIndex(QString::fromLatin1(name));
        if (idx >= 0 && rows.value(row, idx).toDouble() != 0.0)
            throw db::DbError(QStringLiteral("Выберите преподавателя в столбце «ФИО»: часы строки без преподавателя "
                                             "не сохраняются, они не были бы никому распределены."));
    }
}

} // namespace mivo::load
