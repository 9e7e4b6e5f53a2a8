#include "load/load_row.h"

#include "db/dataset.h"
#include "db/db_error.h"
#include "db/hour_kinds.h"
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
    // The hour columns as the table of kinds orders and titles them.
    std::vector<ui::GridColumn> cols;
    for (const db::HourKind* k : db::shownHourKinds()) {
        cols.push_back(hours(k->field, k->acceptance ? acceptanceTitle : k->gridTitle()));
        if (k->tinted)
            cols.back().tint = blue;
    }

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
    // The plan of each kind checked against it, then the independent work;
    // summ is their total.
    QString columns, total;
    for (const db::HourKind* k : db::plannedHourKinds()) {
        const QString column = QStringLiteral("dbo.educ_sh.") + QString::fromLatin1(k->planColumn);
        columns += column + QStringLiteral(" AS ") + QString::fromLatin1(k->planName) + QStringLiteral(", ");
        total += QStringLiteral("ISNULL(") + column + QStringLiteral(", 0) + ");
    }
    exec.setSql(
        QStringLiteral("SELECT ") + columns + QStringLiteral("dbo.educ_sh.srs, ") + total
        + QStringLiteral(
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

const QString kRowWithoutTeacher
    = QStringLiteral("Преподаватель не выбран: часы этой строки не считаются распределёнными");

QString rowWithoutTeacherProblem(const db::Dataset& rows, int row)
{
    if (!rows.isOpen() || row < 0 || row >= rows.recordCount())
        return {};
    const int teacher = rows.fieldIndex(QStringLiteral("id_teacher"));
    if (teacher < 0 || !rows.raw(row, teacher).isNull())
        return {};
    for (const db::HourKind& k : db::hourKinds()) {
        const int idx = rows.fieldIndex(k.name());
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
    for (const db::HourKind* k : db::plannedHourKinds()) {
        const QVariant v = plan.value(QString::fromLatin1(k->planName));
        grid.setFooterPlan(grid.columnOfField(k->name()), v.isNull() ? 0.0 : v.toDouble());
    }
}

void clearPlanHours(ui::Grid& grid)
{
    for (const db::HourKind* k : db::plannedHourKinds())
        grid.setFooterPlan(grid.columnOfField(k->name()), std::nullopt);
}

void refuseHoursWithoutTeacher(const db::Dataset& rows)
{
    const int row = rows.currentRow();
    if (row < 0 || !rows.value(row, rows.fieldIndexOrThrow(QStringLiteral("id_teacher"))).isNull())
        return;
    for (const db::HourKind& k : db::hourKinds()) {
        const int idx = rows.fieldIndex(k.name());
        if (idx >= 0 && rows.value(row, idx).toDouble() != 0.0)
            throw db::DbError(QStringLiteral("Выберите преподавателя в столбце «ФИО»: часы строки без преподавателя "
                                             "не сохраняются, они не были бы никому распределены."));
    }
}

} // namespace mivo::load
