#include "db/hour_kinds.h"

#include <QHash>

#include <algorithm>
#include <functional>
#include <stdexcept>

namespace mivo::db {

namespace {

// The table of kinds. Adding a kind: one line here (its place in the order
// of the total) and the column in MIVO and MIVOkrdt.
std::vector<HourKind>& table()
{
    // One line a kind (clang-format keeps it so).
    // clang-format off
    static std::vector<HourKind> kinds {
        {.field = "n_lk", .title = "Лекционные", .gridOrder = 1, .tinted = true, .planColumn = "p51", .planName = "lk", .planWord = "лекц.", .regularAfter = "id_group", .electiveAfter = "id_type_chasov"},
        {.field = "n_lb", .title = "Лабораторные", .gridOrder = 2, .planColumn = "p52", .planName = "lb", .planWord = "лаб."},
        {.field = "n_pr", .title = "Практические", .gridOrder = 3, .tinted = true, .planColumn = "p53", .planName = "pr", .planWord = "практ."},
        {.field = "n_sem", .title = "Семинарские", .gridOrder = 4},
        {.field = "manual_kp", .title = "Курсовая работа", .gridOrder = 7},
        {.field = "gr_kons"},
        {.field = "ind_zan", .title = "Индивид. занятия", .gridOrder = 8},
        {.field = "ind_kons"},
        {.field = "prov_reyt", .title = "Прием зачета", .gridOrder = 5, .tinted = true, .acceptance = true},
        {.field = "recenth_reyt"},
        {.field = "recenth_kr"},
        {.field = "rukov_uch_pr", .title = "Учебная практика", .gridOrder = 9},
        {.field = "rukov_pr_pr", .title = "Производ. практика", .gridOrder = 10},
        {.field = "rukov_pd_pr", .title = "Пред дипл. практика", .gridOrder = 11},
        {.field = "rukov_d_proj"},
        {.field = "konsul_dl", .title = "Консультации ДП/ДР", .gridOrder = 13},
        {.field = "recenth_dp"},
        {.field = "uchastie_v_gak", .title = "Участие в ГАК и ГЭК", .gridOrder = 15},
        {.field = "irs", .title = "ИРС", .gridOrder = 6},
        {.field = "prochie", .title = "Прочие", .gridOrder = 22},
        {.field = "recenth", .title = "Рецензирование ДП/ДР", .gridOrder = 14, .regularAfter = "TypeChasov", .electiveAfter = "rec_ruk_kontrrab"},
        {.field = "rucov", .title = "Руководство ДП/ДР", .gridOrder = 12},
        {.field = "indivKonsult", .title = "Индивид. консультации", .gridOrder = 17, .regularAfter = "plan_fakt_st"},
        {.field = "groupKonsult", .title = "Групповые консультации", .gridOrder = 16},
        {.field = "srsPriemKontrol", .title = "СРС приём и контроль", .gridOrder = 18},
        {.field = "interactive", .title = "Интерактивные", .gridOrder = 21, .regularAfter = "id_ebe_var"},
        {.field = "online", .title = "Онлайн", .gridOrder = 19, .electiveAfter = "dop_potokname"},
        {.field = "offline", .title = "Офлайн", .gridOrder = 20},
        {.field = "rec_ruk_kontrrab", .title = "Рецен. и контр. работы", .gridOrder = 23, .regularAfter = "prochie", .electiveAfter = "QOR_update"},
    };
    // clang-format on
    return kinds;
}

} // namespace

const std::vector<HourKind>& hourKinds()
{
    return table();
}

std::vector<const HourKind*> shownHourKinds()
{
    std::vector<const HourKind*> shown;
    for (const HourKind& k : hourKinds())
        if (k.shown())
            shown.push_back(&k);
    std::stable_sort(shown.begin(), shown.end(),
                     [](const HourKind* a, const HourKind* b) { return a->gridOrder < b->gridOrder; });
    return shown;
}

std::vector<const HourKind*> plannedHourKinds()
{
    std::vector<const HourKind*> planned;
    for (const HourKind& k : hourKinds())
        if (k.planned())
            planned.push_back(&k);
    return planned;
}

ExtraHourKind::ExtraHourKind(const HourKind& kind)
{
    table().push_back(kind);
}

ExtraHourKind::~ExtraHourKind()
{
    table().pop_back();
}

std::vector<FieldDef> withHourFields(std::vector<FieldDef> others, LoadRow row)
{
    const std::vector<HourKind>& kinds = hourKinds();
    // The kinds placed after each field, by the field's name in lower case,
    // in the order of the table.
    std::vector<QString> after(kinds.size());
    QHash<QString, std::vector<size_t>> followers;
    for (size_t i = 0; i < kinds.size(); ++i) {
        const char* place = row == LoadRow::Regular ? kinds[i].regularAfter : kinds[i].electiveAfter;
        if (place)
            after[i] = QString::fromLatin1(place);
        else if (i > 0)
            after[i] = kinds[i - 1].name();
        followers[after[i].toLower()].push_back(i);
    }
    std::vector<FieldDef> fields;
    fields.reserve(others.size() + kinds.size());
    std::vector<bool> placed(kinds.size(), false);
    const std::function<void(const QString&)> putAfter = [&](const QString& name) {
        const auto it = followers.constFind(name.toLower());
        if (it == followers.constEnd())
            return;
        for (size_t i : *it) {
            if (placed[i])
                continue;
            placed[i] = true;
            fields.push_back(FieldDef::data(kinds[i].name(), FieldType::Float));
            putAfter(kinds[i].name());
        }
    };
    for (FieldDef& f : others) {
        const QString name = f.name;
        fields.push_back(std::move(f));
        putAfter(name);
    }
    for (size_t i = 0; i < kinds.size(); ++i)
        if (!placed[i])
            throw std::logic_error("hour kind " + std::string(kinds[i].field) + ": the load row has no field "
                                   + after[i].toStdString() + " to put it after");
    return fields;
}

void installHoursTotal(Dataset& dataset, const QString& totalField)
{
    std::vector<int> hourIdx;
    for (const HourKind& k : hourKinds())
        hourIdx.push_back(dataset.fieldIndexOrThrow(k.name()));
    const int total = dataset.fieldIndexOrThrow(totalField);
    dataset.onCalcFields = [hourIdx, total](Dataset& ds, int row) {
        long double sum = 0;
        for (int idx : hourIdx) {
            const QVariant& v = ds.raw(row, idx);
            if (!v.isNull())
                sum += v.toDouble();
        }
        ds.setCalculated(row, total, double(sum));
    };
}

} // namespace mivo::db
