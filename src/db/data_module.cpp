#include "db/data_module.h"

#include "db/hour_kinds.h"

namespace mivo::db {

namespace {

using F = FieldType;

// The load row (a row of MIVO) as read with "SELECT *": its own fields, with
// the hour fields put in their places (db/hour_kinds).
std::vector<FieldDef> loadRowFields(TDM& dm)
{
    const auto d = [](const char* name, F type, int size = 0, bool ro = false) {
        return FieldDef::data(QString::fromLatin1(name), type, size, ro);
    };
    std::vector<FieldDef> f;
    f.push_back(d("id_mivo", F::AutoInc));
    f.push_back(d("id_educ_sh", F::Integer));
    f.push_back(d("id_teacher", F::Integer));
    f.push_back(FieldDef::lookup(QStringLiteral("tfio"), F::WideString, 50, QStringLiteral("id_teacher"),
                                 &dm.ADOQ_t_fio, QStringLiteral("id_teacher"), QStringLiteral("t_fio")));
    f.push_back(d("id_group", F::Integer));
    f.push_back(d("isKPV", F::Boolean));
    f.push_back(d("id_type_chasov", F::Integer));
    f.push_back(FieldDef::lookup(QStringLiteral("TypeChasov"), F::WideString, 50, QStringLiteral("id_type_chasov"),
                                 &dm.ADOQ_TypeChasov, QStringLiteral("id_type_chasov"),
                                 QStringLiteral("n_type_chasov")));
    f.push_back(d("plan_fakt", F::Word));
    f.push_back(FieldDef::lookup(QStringLiteral("plan_fakt_st"), F::String, 20, QStringLiteral("plan_fakt"),
                                 &dm.ADOQ_plan_fakt, QStringLiteral("id_plan_fakt"), QStringLiteral("plan_fakt")));
    f.push_back(d("id_ebe_var", F::Integer));
    f.push_back(d("beg_nedel", F::Integer));
    f.push_back(d("end_nedel", F::Integer));
    f.push_back(d("Vedomost", F::Boolean));
    f.push_back(d("QOR_user", F::WideString, 20));
    f.push_back(d("QOR_update", F::DateTime));
    f.push_back(FieldDef::calculated(QStringLiteral("vsegoChasov"), F::Float));
    return withHourFields(std::move(f), LoadRow::Regular);
}

} // namespace

TDM::TDM()
    : ADOQ_Exec(QStringLiteral("ADOQ_Exec"), &ADOCon),
      ADOQ_Temp(QStringLiteral("ADOQ_Temp"), &ADOCon),
      ADOQ_year(QStringLiteral("ADOQ_year"), &ADOCon),
      ADOQ_Kafedra(QStringLiteral("ADOQ_Kafedra"), &ADOCon),
      ADOQ_WS(QStringLiteral("ADOQ_WS"), &ADOCon),
      ADOQ_semestr(QStringLiteral("ADOQ_semestr"), &ADOCon),
      ADOQ_faculty(QStringLiteral("ADOQ_faculty"), &ADOCon),
      ADOQ_discipline(QStringLiteral("ADOQ_discipline"), &ADOCon),
      ADOQ_group(QStringLiteral("ADOQ_group"), &ADOCon),
      ADOQ_t_fio(QStringLiteral("ADOQ_t_fio"), &ADOCon),
      ADOQ_plan_fakt(QStringLiteral("ADOQ_plan_fakt"), &ADOCon),
      ADOQ_TypeChasov(QStringLiteral("ADOQ_TypeChasov"), &ADOCon),
      ADOQ_mivo_elements_full(QStringLiteral("ADOQ_mivo_elements_full"), &ADOCon),
      ADOQ_MIVO(QStringLiteral("ADOQ_MIVO"), &ADOCon)
{
    using FD = FieldDef;
    ADOQ_year.setFields(
        {FD::data(QStringLiteral("id_a_year"), F::Integer), FD::data(QStringLiteral("p32"), F::String, 10),
         FD::data(QStringLiteral("sh_year"), F::Integer), FD::data(QStringLiteral("u_god"), F::Integer)});
    ADOQ_year.setSqlLines({QStringLiteral("SELECT  id_a_year, p32, sh_year, u_god"), QStringLiteral("FROM  a_year")});

    ADOQ_Kafedra.setFields(
        {FD::data(QStringLiteral("id_kafedra"), F::Integer), FD::data(QStringLiteral("f1"), F::WideString, 300)});

    ADOQ_WS.setFields({FD::data(QStringLiteral("id_w_s"), F::Integer), FD::data(QStringLiteral("p42"), F::String, 25)});
    ADOQ_WS.setSqlLines({QStringLiteral("SELECT id_w_s, p42"), QStringLiteral("FROM w_s"),
                         QStringLiteral("WHERE     (id_w_s <> 3)"), QStringLiteral("ORDER BY ws_sort")});

    ADOQ_semestr.setFields(
        {FD::data(QStringLiteral("id_semester"), F::Integer), FD::data(QStringLiteral("p43"), F::String, 15)});
    ADOQ_faculty.setFields(
        {FD::data(QStringLiteral("id_faculty"), F::Integer), FD::data(QStringLiteral("Faculty"), F::WideString, 250)});
    ADOQ_discipline.setFields(
        {FD::data(QStringLiteral("id_educ_sh"), F::Integer), FD::data(QStringLiteral("id_discipline"), F::Integer),
         FD::data(QStringLiteral("discipline"), F::WideString, 250),
         FD::data(QStringLiteral("id_examination"), F::Integer), FD::data(QStringLiteral("p30"), F::WideString, 50),
         FD::data(QStringLiteral("intermediate_control"), F::Boolean)});
    ADOQ_group.setFields(
        {FD::data(QStringLiteral("id_group"), F::Integer), FD::data(QStringLiteral("p20"), F::String, 20)});
    ADOQ_t_fio.setFields(
        {FD::data(QStringLiteral("id_teacher"), F::Integer), FD::data(QStringLiteral("t_fio"), F::WideString, 50)});

    ADOQ_plan_fakt.setFields({FD::data(QStringLiteral("id_plan_fakt"), F::Integer, 0, true),
                              FD::data(QStringLiteral("plan_fakt"), F::String, 4, true)});
    ADOQ_plan_fakt.setSqlLines({QStringLiteral("Select 0 As id_plan_fakt, 'План' As plan_fakt"),
                                QStringLiteral("Union"),
                                QStringLiteral("Select 1 As id_plan_fakt, 'Факт' As plan_fakt")});

    ADOQ_TypeChasov.setFields({FD::data(QStringLiteral("id_type_chasov"), F::AutoInc),
                               FD::data(QStringLiteral("n_type_chasov"), F::WideString, 50)});
    ADOQ_TypeChasov.setSqlLines(
        {QStringLiteral("SELECT id_type_chasov, n_type_chasov"), QStringLiteral("FROM TypeChasov")});

    ADOQ_mivo_elements_full.setFields(
        {FD::data(QStringLiteral("id_mivo_elements"), F::AutoInc),
         FD::data(QStringLiteral("r_element"), F::WideString, 50),
         FD::data(QStringLiteral("n_element"), F::WideString, 50), FD::data(QStringLiteral("visible"), F::Boolean),
         FD::data(QStringLiteral("order_pole"), F::Integer), FD::data(QStringLiteral("formula"), F::WideString, 100),
         FD::data(QStringLiteral("short_n_element"), F::WideString, 50)});
    ADOQ_mivo_elements_full.setSqlLines(
        {QStringLiteral("SELECT *"), QStringLiteral("FROM  mivo_elements"), QStringLiteral("ORDER BY order_pole")});

    ADOQ_MIVO.setFields(loadRowFields(*this));
    ADOQ_MIVO.setSqlLines({QStringLiteral("SELECT *"), QStringLiteral("FROM   MIVO")});
    ADOQ_MIVO.setUpdateTable(QStringLiteral("MIVO"), QStringLiteral("id_mivo"));
    db::installHoursTotal(ADOQ_MIVO);
}

TDM::~TDM()
{
    ADOCon.close();
}

QString TDM::FirstUpperNextCamelCase(const QString& text)
{
    qsizetype start = 0;
    qsizetype end = text.size();
    while (start < end && text.at(start).unicode() <= 32)
        ++start;
    while (end > start && text.at(end - 1).unicode() <= 32)
        --end;
    const QString s = text.mid(start, end - start);
    if (s.isEmpty())
        return {};
    if (s.size() == 1)
        return s.toUpper();
    return s.left(1).toUpper() + s.mid(1).toLower();
}

std::optional<QVariant> onlyDepartment(const Dataset& departments)
{
    if (!departments.isOpen() || departments.recordCount() != 1)
        return std::nullopt;
    return departments.value(0, departments.fieldIndexOrThrow(QStringLiteral("id_kafedra")));
}

} // namespace mivo::db
