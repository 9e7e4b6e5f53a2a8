#pragma once

#include <QString>

#include <array>

namespace mivo::db {

class Dataset;

// The 29 hour fields of a load row, the same in the regular (MIVO) and the
// elective (MIVOkrdt) row: how many hours of each kind of work a teacher
// takes on.
inline constexpr std::array<const char*, 29> kHourFields = {
    "n_lk",
    "n_lb",
    "n_pr",
    "n_sem",
    "manual_kp",
    "gr_kons",
    "ind_zan",
    "ind_kons",
    "prov_reyt",
    "recenth_reyt",
    "recenth_kr",
    "rukov_uch_pr",
    "rukov_pr_pr",
    "rukov_pd_pr",
    "rukov_d_proj",
    "konsul_dl",
    "recenth_dp",
    "uchastie_v_gak",
    "irs",
    "prochie",
    "recenth",
    "rucov",
    "indivKonsult",
    "groupKonsult",
    "srsPriemKontrol",
    "interactive",
    "online",
    "offline",
    "rec_ruk_kontrrab",
};

// The calculated total of a load row ("vsegoChasov"): the sum of its 29 hour
// fields, NULL counting as 0; never empty. Installs the calculation on a
// dataset that has the hour fields and a calculated field named totalField.
void installHoursTotal(Dataset& dataset, const QString& totalField = QStringLiteral("vsegoChasov"));

} // namespace mivo::db
