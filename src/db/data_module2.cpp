#include "db/data_module2.h"

#include "db/data_module.h"
#include "db/hour_kinds.h"

namespace mivo::db {

namespace {

using F = FieldType;

FieldDef d(const char* name, F type, int size = 0, bool readOnly = false)
{
    return FieldDef::data(QString::fromLatin1(name), type, size, readOnly);
}

// The elective load row (a row of MIVOkrdt) as read with "SELECT *", with
// its lookups and its total; the hour fields are put in their places
// (db/hour_kinds). Columns the database keeps for itself are read
// and never written.
std::vector<FieldDef> electiveRowFields(TDM& dm, Dataset& kindsOfClasses)
{
    std::vector<FieldDef> f;
    f.push_back(d("id_mivoKrdt", F::AutoInc));
    f.push_back(d("id_disciplineName", F::Integer, 0, true));
    for (const char* name :
         {"id_f_educ", "id_o_z", "id_a_year", "id_w_s", "id_semester", "id_kafedra", "id_teacher", "id_discipline"})
        f.push_back(d(name, F::Integer));
    f.push_back(d("kredit", F::Float));
    f.push_back(d("id_examination", F::Integer));
    f.push_back(d("subgroup", F::Word));
    f.push_back(d("id_vid_zaniatiy", F::Integer));
    f.push_back(d("id_ebe_var", F::Integer));
    f.push_back(d("plan_fakt", F::Word));
    f.push_back(d("id_type_chasov", F::Integer));
    f.push_back(d("QOR_user", F::WideString, 20));
    f.push_back(d("QOR_update", F::DateTime, 0, true));
    f.push_back(d("tempUpdated", F::Boolean, 0, true));
    f.push_back(d("dop_potokname", F::WideString, 251));
    f.push_back(d("praktika_rasp", F::Word, 0, true));
    f.push_back(d("beg_nedel", F::Integer, 0, true));
    f.push_back(d("end_nedel", F::Integer, 0, true));
    f.push_back(d("Vedomost", F::Boolean));

    f.push_back(FieldDef::lookup(QStringLiteral("plan_fakt_st"), F::WideString, 50, QStringLiteral("plan_fakt"),
                                 &dm.ADOQ_plan_fakt, QStringLiteral("id_plan_fakt"), QStringLiteral("plan_fakt")));
    f.push_back(FieldDef::lookup(QStringLiteral("TypeChasov"), F::WideString, 50, QStringLiteral("id_type_chasov"),
                                 &dm.ADOQ_TypeChasov, QStringLiteral("id_type_chasov"),
                                 QStringLiteral("n_type_chasov")));
    f.push_back(FieldDef::lookup(QStringLiteral("vid_zaniatiy"), F::WideString, 150, QStringLiteral("id_vid_zaniatiy"),
                                 &kindsOfClasses, QStringLiteral("id_vid_zaniatiy"),
                                 QStringLiteral("name_vid_zaniatiy")));
    f.push_back(FieldDef::calculated(QStringLiteral("vsegoChasov"), F::Float));
    return withHourFields(std::move(f), LoadRow::Elective);
}

} // namespace

QString specialityListText(const QString& speciality, const QVariant& o_z)
{
    if (o_z.isNull() || !o_z.isValid())
        return speciality;
    switch (o_z.toInt()) {
    case 0:
        return speciality;
    case 1:
        return speciality + QStringLiteral(" (заочная)");
    default:
        return speciality + QStringLiteral(" (форма обучения %1)").arg(o_z.toInt());
    }
}

TDM2::TDM2(TDM& dm)
    : ADOQ_semester(QStringLiteral("ADOQ_semester"), &dm.ADOCon),
      ADOQ_faculty(QStringLiteral("ADOQ_faculty"), &dm.ADOCon),
      ADOQ_specialityV(QStringLiteral("ADOQ_specialityV"), &dm.ADOCon),
      ADOQ_discipline(QStringLiteral("ADOQ_discipline"), &dm.ADOCon),
      ADOQ_t_fio(QStringLiteral("ADOQ_t_fio"), &dm.ADOCon),
      ADOQ_potok(QStringLiteral("ADOQ_potok"), &dm.ADOCon),
      ADOQ_MIVOkrdt(QStringLiteral("ADOQ_MIVOkrdt"), &dm.ADOCon),
      ADOQ_mivo_elements_full(QStringLiteral("ADOQ_mivo_elements_full"), &dm.ADOCon),
      ADOQ_subgroup(QStringLiteral("ADOQ_subgroup"), &dm.ADOCon),
      ADOQ_vid_zaniatiy(QStringLiteral("ADOQ_vid_zaniatiy"), &dm.ADOCon)
{
    ADOQ_semester.setFields({d("id_semester", F::Integer), d("p43", F::String, 15)});
    ADOQ_faculty.setFields({d("id_faculty", F::Integer), d("Faculty", F::WideString, 250)});
    ADOQ_specialityV.setFields({d("id_speciality", F::Integer), d("speciality", F::WideString, 250),
                                d("id_f_educ", F::Integer), d("id_faculty", F::Integer), d("o_z", F::Integer),
                                FieldDef::calculated(QStringLiteral("speciality_shown"), F::WideString)});
    ADOQ_specialityV.onCalcFields = [](Dataset& ds, int row) {
        ds.setCalculated(row, ds.fieldIndex(QStringLiteral("speciality_shown")),
                         specialityListText(ds.raw(row, ds.fieldIndex(QStringLiteral("speciality"))).toString(),
                                            ds.raw(row, ds.fieldIndex(QStringLiteral("o_z")))));
    };
    ADOQ_discipline.setFields({d("id_educ_sh", F::Integer), d("id_discipline", F::Integer),
                               d("discipline", F::WideString, 250), d("id_examination", F::Integer),
                               d("p30", F::WideString, 50), d("intermediate_control", F::Boolean),
                               d("id_f_educ", F::Integer), d("o_z", F::Integer), d("Krdt", F::Float)});
    ADOQ_t_fio.setFields({d("id_teacher", F::Integer), d("t_fio", F::WideString, 150)});
    ADOQ_potok.setFields({d("subGroup", F::Integer), d("subgroup_name", F::WideString, 30)});

    ADOQ_vid_zaniatiy.setFields({d("id_vid_zaniatiy", F::Integer), d("name_vid_zaniatiy", F::WideString, 150)});
    ADOQ_vid_zaniatiy.setSqlLines(
        {QStringLiteral("SELECT  id_vid_zaniatiy, name_vid_zaniatiy"), QStringLiteral("FROM  vid_zaniatiy")});

    // No before-post step: saving an elective row leaves its user and time
    // stamp as they were.
    ADOQ_MIVOkrdt.setFields(electiveRowFields(dm, ADOQ_vid_zaniatiy));
    ADOQ_MIVOkrdt.setUpdateTable(QStringLiteral("MIVOkrdt"), QStringLiteral("id_mivoKrdt"));
    installHoursTotal(ADOQ_MIVOkrdt);

    ADOQ_mivo_elements_full.setFields({d("id_mivo_elements", F::AutoInc), d("r_element", F::WideString, 50),
                                       d("n_element", F::WideString, 50), d("visible", F::Boolean),
                                       d("order_pole", F::Integer), d("formula", F::WideString, 100),
                                       d("short_n_element", F::WideString, 50)});
    ADOQ_mivo_elements_full.setSqlLines(
        {QStringLiteral("SELECT *"), QStringLiteral("FROM  mivo_elements"), QStringLiteral("ORDER BY order_pole")});

    ADOQ_subgroup.setFields(
        {d("subgroup", F::Integer), d("id_mivoKrdt", F::Integer), d("id_vid_zaniatiy", F::Integer),
         FieldDef::lookup(QStringLiteral("vid_zaniatiy"), F::WideString, 100, QStringLiteral("id_vid_zaniatiy"),
                          &ADOQ_vid_zaniatiy, QStringLiteral("id_vid_zaniatiy"), QStringLiteral("name_vid_zaniatiy")),
         d("id_ebe_var", F::Integer), d("dop_potokname", F::WideString, 250)});
    // The edit-stream dialog writes a stream's kind and name to its row.
    ADOQ_subgroup.setUpdateTable(QStringLiteral("MIVOkrdt"), QStringLiteral("id_mivoKrdt"));
}

} // namespace mivo::db
