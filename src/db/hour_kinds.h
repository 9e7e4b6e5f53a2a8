#pragma once

#include "db/dataset.h"

#include <QString>

#include <vector>

namespace mivo::db {

// One kind of teaching work whose hours a load row counts (lectures,
// laboratory work, ...): a float column of the same name in the regular
// (MIVO) and the elective (MIVOkrdt) load row. Everything the program knows
// of a kind is here; the data modules, the load grids, the check of the grid
// against the plan and the overview read it from the table of kinds.
struct HourKind {
    // The column in both tables.
    const char* field = nullptr;
    // The load grids: the kind's column title (UTF-8) and its place among
    // the hour columns, counted from 1; 0: the grids do not show the kind.
    const char* title = nullptr;
    int gridOrder = 0;
    // Tinted where the department looks first.
    bool tinted = false;
    // The grids' acceptance column: each grid words its title itself.
    bool acceptance = false;
    // The curriculum entry's plan the kind is checked against; nullptr: none.
    // planColumn is the column of educ_sh, planName the short name under
    // which the plan panel and the overview read it ("lk": plan_lk, dist_lk),
    // planWord the overview's word for the kind (UTF-8, "лекц.").
    const char* planColumn = nullptr;
    const char* planName = nullptr;
    const char* planWord = nullptr;
    // Where the field sits in each data module's row: right after the named
    // field; nullptr: right after the kind before it in the table. Kinds
    // placed after the same field follow it in the order of the table, each
    // with the kinds placed after it.
    const char* regularAfter = nullptr;
    const char* electiveAfter = nullptr;

    QString name() const { return QString::fromLatin1(field); }
    QString gridTitle() const { return QString::fromUtf8(title); }
    bool shown() const { return gridOrder > 0; }
    bool planned() const { return planName != nullptr; }
};

// The kinds, in the order the total of a row adds them; read once, at
// start-up.
const std::vector<HourKind>& hourKinds();
// The kinds the load grids show, in the grids' order.
std::vector<const HourKind*> shownHourKinds();
// The kinds checked against the curriculum's plan, in the table's order.
std::vector<const HourKind*> plannedHourKinds();

// For tests: adds a kind to the table for as long as the object lives.
// Objects made from the table before or after (the data modules, the
// windows) are not remade.
class ExtraHourKind {
public:
    explicit ExtraHourKind(const HourKind& kind);
    ~ExtraHourKind();
    ExtraHourKind(const ExtraHourKind&) = delete;
    ExtraHourKind& operator=(const ExtraHourKind&) = delete;
};

// The two load rows the kinds are columns of.
enum class LoadRow { Regular, Elective };

// The fields of a load row: the row's other fields, in their order, with a
// float field for every hour kind put in its place. Raises std::logic_error
// when a kind's place names a field the row does not have.
std::vector<FieldDef> withHourFields(std::vector<FieldDef> others, LoadRow row);

// The calculated total of a load row ("vsegoChasov"): the sum of its hour
// fields, NULL counting as 0; never empty. Installs the calculation on a
// dataset that has the hour fields and a calculated field named totalField.
void installHoursTotal(Dataset& dataset, const QString& totalField = QStringLiteral("vsegoChasov"));

} // namespace mivo::db
