#pragma once

#include "db/connection.h"
#include "db/dataset.h"

#include <QString>
#include <QVariant>

#include <optional>

namespace mivo::db {

// The shared data module: the one connection and the datasets several
// windows share. One instance (DM) lives from start-up to exit.
class TDM {
public:
    TDM();
    ~TDM();
    TDM(const TDM&) = delete;
    TDM& operator=(const TDM&) = delete;

    Connection ADOCon;

    Dataset ADOQ_Exec; // general statement object
    Dataset ADOQ_Temp; // second general statement object
    Dataset ADOQ_year;
    Dataset ADOQ_Kafedra;
    Dataset ADOQ_WS;
    Dataset ADOQ_semestr;
    Dataset ADOQ_faculty;
    Dataset ADOQ_discipline;
    Dataset ADOQ_group;
    Dataset ADOQ_t_fio;
    Dataset ADOQ_plan_fakt;
    Dataset ADOQ_TypeChasov;
    Dataset ADOQ_mivo_elements_full;
    Dataset ADOQ_MIVO; // load rows of the distribution window

    // Normalises a name typed by the user: blanks and control characters cut
    // from both ends, the first character upper case, the rest lower case.
    static QString FirstUpperNextCamelCase(const QString& text);
};

// The user's department (id_kafedra) when ADOQ_Kafedra is open and holds
// exactly one: the windows choose it for the user and the department reports
// are filtered by it. Nothing with none or several.
std::optional<QVariant> onlyDepartment(const Dataset& departments);

} // namespace mivo::db
