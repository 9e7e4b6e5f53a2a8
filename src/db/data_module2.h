#pragma once

#include "db/connection.h"
#include "db/dataset.h"

namespace mivo::db {

class TDM;

// How the speciality list names a speciality: its code and name, and for a
// form of study other than full-time (o_z 0) that form, so that specialities
// of the same name stay apart ("33.05.01 Фармация (заочная)").
QString specialityListText(const QString& speciality, const QVariant& o_z);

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
    // Its current row gives o_z and id_f_educ; speciality_shown is what the
    // list shows (specialityListText).
    Dataset ADOQ_specialityV;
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
};

} // namespace mivo::db
