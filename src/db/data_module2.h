#pragma once

#include "db/connection.h"
#include "db/dataset.h"

namespace mivo::db {

class TDM;

// The second data module: the datasets of the elective-load windows.
// Created at start-up after the main window, kept until the program ends;
// every dataset uses the shared connection and is closed until a window
// opens it.
class TDM2 {
public:
    // The elective row's lookups read the shared plan/fact and kind-of-hours
    // lists of the first module.
    explicit TDM2(TDM& dm);
    TDM2(const TDM2&) = delete;
    TDM2& operator=(const TDM2&) = delete;

    // Lists of the elective window's selectors; each statement is set by
    // the selector before it.
    Dataset ADOQ_semester;
    Dataset ADOQ_faculty;
    Dataset ADOQ_specialityV; // its current row gives o_z and id_f_educ
    Dataset ADOQ_discipline; // its current row gives the discipline's values
    Dataset ADOQ_t_fio;
    Dataset ADOQ_potok;
    // The elective load rows of the chosen stream (MIVOkrdt).
    Dataset ADOQ_MIVOkrdt;
    Dataset ADOQ_mivo_elements_full;
    // The streams of a teacher, for the stream windows.
    Dataset ADOQ_subgroup;
    // Kinds of classes; opened once when the main window is shown.
    Dataset ADOQ_vid_zaniatiy;

    DataSource DS_semester {QStringLiteral("DS_semester"), &ADOQ_semester};
    DataSource DS_faculty {QStringLiteral("DS_faculty"), &ADOQ_faculty};
    DataSource DS_specialityV {QStringLiteral("DS_specialityV"), &ADOQ_specialityV};
    DataSource DS_discipline {QStringLiteral("DS_discipline"), &ADOQ_discipline};
    DataSource DS_t_fio {QStringLiteral("DS_t_fio"), &ADOQ_t_fio};
    DataSource DS_Potok {QStringLiteral("DS_Potok"), &ADOQ_potok};
    DataSource DS_MIVOkrdt {QStringLiteral("DS_MIVOkrdt"), &ADOQ_MIVOkrdt};
    DataSource DS_mivo_elements_full {QStringLiteral("DS_mivo_elements_full"), &ADOQ_mivo_elements_full};
    DataSource DS_subgroup {QStringLiteral("DS_subgroup"), &ADOQ_subgroup};
    DataSource DS_vid_zaniatiy {QStringLiteral("DS_vid_zaniatiy"), &ADOQ_vid_zaniatiy};
};

} // namespace mivo::db
