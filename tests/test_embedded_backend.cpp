// The embedded SQLite backend: opening and its login checks, the program's
// statements as it sends them (run on a small database of known rows),
// stored procedures, errors, two connections on one file, and every
// statement of the windows on a freshly generated demo database.

#include "db/connection.h"
#include "db/db_error.h"
#include "demo/demo_database.h"
#include "db/embedded/embedded_backend.h"
#include "db/embedded/tsql_rewriter.h"
#include "support/embedded_fixture.h"

#include <QCryptographicHash>
#include <QDateTime>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QTemporaryDir>
#include <QtTest>

using namespace mivo::db;

namespace {

const QString kAppUser = mivo::test::kFixtureAppUser;
const QString kAppPassword = mivo::test::kFixtureAppPassword;

QString render(const QVariant& v)
{
    if (!v.isValid() || v.isNull())
        return QStringLiteral("NULL");
    if (v.typeId() == QMetaType::Double)
        return QString::number(v.toDouble(), 'g', 15);
    return v.toString();
}

// Each row as its values joined by "|"; only the first `width` columns
// when width >= 0.
QStringList rows(const ResultSet& rs, int width = -1)
{
    QStringList out;
    for (const QVariantList& row : rs.rows) {
        QStringList values;
        for (int i = 0; i < row.size() && (width < 0 || i < width); ++i)
            values << render(row[i]);
        out << values.join(QLatin1Char('|'));
    }
    return out;
}

QString errorOf(const std::function<void()>& fn, int* native = nullptr)
{
    try {
        fn();
    } catch (const DbError& e) {
        if (native)
            *native = e.nativeCode();
        return e.text();
    }
    return QStringLiteral("<no error>");
}

QString md5Text(const QString& ascii)
{
    return QString::fromLatin1(QCryptographicHash::hash(ascii.toLatin1(), QCryptographicHash::Md5).toHex().toUpper());
}

// The copy statement of the add-group dialog, joined from its pieces.
QString copyStatement(const QString& group, const QString& user, const QString& when, const QString& idMivo)
{
    return QStringLiteral("INSERT INTO [QOR].[dbo].[MIVO]([id_educ_sh],[id_teacher],[id_group],[n_lb],[n_pr],[n_sem],"
                          "[manual_kp],[gr_kons] ,[ind_zan],[ind_kons],[recenth_reyt],[recenth_kr],[rukov_uch_pr],"
                          "[rukov_pr_pr] ,[rukov_pd_pr],[rukov_d_proj],[konsul_dl],[recenth_dp],[uchastie_v_gak],[irs],"
                          "[prochie] ,[QOR_user],[QOR_update],[rec_ruk_kontrrab],[isKPV],[id_type_chasov],[recenth],"
                          "[rucov] ,[plan_fakt],[indivKonsult],[groupKonsult],[srsPriemKontrol],[id_ebe_var],"
                          "[interactive] ,[online],[offline],[beg_nedel],[end_nedel],[Vedomost]) SELECT id_educ_sh, "
                          "id_teacher,'")
        + group
        + QStringLiteral(
               "', n_lb, n_pr, n_sem, manual_kp, gr_kons, ind_zan, ind_kons, recenth_reyt, recenth_kr, "
               "rukov_uch_pr, rukov_pr_pr, rukov_pd_pr, rukov_d_proj, konsul_dl, recenth_dp, uchastie_v_gak,'")
        + QStringLiteral("0") + QStringLiteral("', prochie, '") + user + QStringLiteral("','") + when
        + QStringLiteral("',rec_ruk_kontrrab, isKPV, id_type_chasov, recenth, rucov, plan_fakt, indivKonsult,"
                         "groupKonsult, srsPriemKontrol, id_ebe_var, interactive, [online], [offline], beg_nedel, "
                         "end_nedel,Vedomost FROM dbo.MIVO WHERE id_mivo =")
        + idMivo;
}

// Statements of the windows, with the values put in as the windows do.
QString currentStudents(const QString& group, const QString& idRate)
{
    return QStringLiteral("SELECT ISNULL(SUM(kol_vsego),0) AS kol_vsego, ISNULL(SUM(kol_b),0) AS kol_b, "
                          "ISNULL(SUM(kol_k),0) AS kol_k FROM (SELECT COUNT(id_student) AS kol_vsego, CASE WHEN id_bk "
                          "= 1 THEN COUNT(id_student) ELSE 0 END AS kol_b, CASE WHEN id_bk = 2 THEN COUNT(id_student) "
                          "ELSE 0 END AS kol_k FROM dbo.movement_t WHERE id_leave = 1  AND id_group =")
        + group + QStringLiteral(" AND id_rate =") + idRate + QStringLiteral("GROUP BY id_bk) AS TT");
}

QString disciplineHours(const QString& educSh)
{
    return QStringLiteral(
               "SELECT dbo.educ_sh.p51 AS lk, dbo.educ_sh.p52 AS lb, dbo.educ_sh.p53 AS pr, dbo.educ_sh.srs, "
               "ISNULL(dbo.educ_sh.p51, 0) + ISNULL(dbo.educ_sh.p52, 0) + ISNULL(dbo.educ_sh.p53, 0) + "
               "ISNULL(dbo.educ_sh.srs, 0) AS summ, dbo.discipline_modul.discipline_modul, "
               "dbo.component.component FROM dbo.component RIGHT OUTER JOIN dbo.educ_sh ON "
               "dbo.component.id_component = dbo.educ_sh.id_component LEFT OUTER JOIN dbo.discipline_modul "
               "INNER JOIN dbo.discipline_modul__fak_rate ON dbo.discipline_modul.id_discipline_modul = "
               "dbo.discipline_modul__fak_rate.id_discipline_modul ON "
               "dbo.educ_sh.id_discipline_modul__fak_rate = "
               "dbo.discipline_modul__fak_rate.id_discipline_modul__fak_rate WHERE id_educ_sh =")
        + educSh;
}

QString semesters(const QString& year, const QString& kafedra, const QString& ws, const QString& isSelect)
{
    return QStringLiteral(
               "SELECT dbo.semester.id_semester, dbo.semester.p43 FROM dbo.educ_sh INNER JOIN dbo.semester ON "
               "dbo.educ_sh.id_semester = dbo.semester.id_semester WHERE dbo.educ_sh.id_a_year =")
        + year + QStringLiteral(" AND dbo.educ_sh.id_kafedra =") + kafedra
        + QStringLiteral(" AND dbo.semester.id_w_s =") + ws + QStringLiteral(" AND dbo.educ_sh.isSelect = ") + isSelect
        + QStringLiteral(" GROUP BY dbo.semester.id_semester, dbo.semester.p43, dbo.semester.id_w_s");
}

QString faculties(const QString& year, const QString& kafedra, const QString& semester, const QString& isSelect)
{
    return QStringLiteral("SELECT dbo.com_sfe.id_faculty, dbo.faculty.[p23-2] AS Faculty FROM dbo.educ_sh INNER JOIN "
                          "dbo.com_sfe ON dbo.educ_sh.id_speciality = dbo.com_sfe.id_speciality INNER JOIN dbo.faculty "
                          "ON dbo.com_sfe.id_faculty = dbo.faculty.id_faculty WHERE dbo.educ_sh.id_a_year =")
        + year + QStringLiteral(" AND dbo.educ_sh.id_kafedra =") + kafedra
        + QStringLiteral(" AND dbo.educ_sh.id_semester =") + semester + QStringLiteral(" AND dbo.educ_sh.isSelect = ")
        + isSelect + QStringLiteral("  GROUP BY dbo.com_sfe.id_faculty, dbo.faculty.[p23-2] ORDER BY Faculty");
}

QString groups(const QString& educSh)
{
    return QStringLiteral(
               "SELECT dbo.[group].id_group, dbo.[group].p20 FROM dbo.g_s INNER JOIN dbo.[group] ON "
               "dbo.g_s.id_group = dbo.[group].id_group INNER JOIN dbo.educ_sh ON dbo.g_s.id_speciality = "
               "dbo.educ_sh.id_speciality INNER JOIN dbo.g_r_y ON dbo.educ_sh.id_a_year = dbo.g_r_y.id_a_year "
               "AND dbo.[group].id_group = dbo.g_r_y.id_group INNER JOIN dbo.semester ON "
               "dbo.educ_sh.id_semester = dbo.semester.id_semester AND dbo.g_r_y.id_rate = "
               "dbo.semester.id_rate WHERE dbo.educ_sh.id_educ_sh =")
        + educSh
        + QStringLiteral(" GROUP BY dbo.[group].id_group, dbo.[group].p20, dbo.[group].id_sub_group_int  ORDER BY "
                         "dbo.[group].id_sub_group_int, dbo.[group].p20");
}

QString plannedStudents(const QString& year, const QString& group)
{
    return QStringLiteral(
               "SELECT dbo.MIVO_gr_kolst.kol_b , dbo.MIVO_gr_kolst.kol_k, "
               "(dbo.MIVO_gr_kolst.kol_b+dbo.MIVO_gr_kolst.kol_k) As kol_vsego_plan, "
               "dbo.MIVO_gr_kolst.id_group, dbo.g_r_y.id_a_year FROM dbo.MIVO_gr_kolst INNER JOIN   dbo.g_r_y "
               " ON dbo.MIVO_gr_kolst.id_rate = dbo.g_r_y.id_rate AND dbo.MIVO_gr_kolst.id_group = "
               "dbo.g_r_y.id_group WHERE dbo.g_r_y.id_a_year =")
        + year + QStringLiteral(" AND  dbo.MIVO_gr_kolst.id_group =") + group;
}

QString marksOfEntry(const QString& educSh)
{
    return QStringLiteral("SELECT COUNT(dbo.mark_mag.id_mark_mag) AS Kol_st FROM dbo.mark_mag INNER JOIN dbo.MIVO ON "
                          "dbo.mark_mag.id_educ_sh = dbo.MIVO.id_educ_sh  AND dbo.mark_mag.id_teacher = "
                          "dbo.MIVO.id_teacher  WHERE dbo.mark_mag.id_educ_sh =")
        + educSh;
}

QString streamGroups(const QString& educSh, const QString& teacher)
{
    return QStringLiteral("SELECT dbo.MIVO.id_group, dbo.[group].p20 FROM dbo.MIVO INNER JOIN dbo.[group] ON "
                          "dbo.MIVO.id_group = dbo.[group].id_group WHERE dbo.MIVO.id_educ_sh =")
        + educSh + QStringLiteral(" AND dbo.MIVO.id_teacher =") + teacher
        + QStringLiteral(" GROUP BY dbo.MIVO.id_group, dbo.[group].id_sub_group_int, dbo.[group].p20 ORDER BY "
                         "dbo.[group].id_sub_group_int");
}

QString sameLectureHours(const QString& educSh, const QString& teacher, const QString& hours)
{
    return QStringLiteral("SELECT MIVO.id_educ_sh, MIVO.id_teacher, MIVO.id_group, [group].p20, MIVO.n_lk FROM MIVO "
                          "INNER JOIN [group] ON MIVO.id_group = [group].id_group WHERE MIVO.id_educ_sh =")
        + educSh + QStringLiteral(" AND MIVO.id_teacher =") + teacher + QStringLiteral(" AND MIVO.n_lk=") + hours;
}

QString copyCandidates(const QString& year, const QString& faculty, const QString& semester, const QString& educSh,
                       const QString& teacher)
{
    return QStringLiteral(
               "SELECT id_group, p20 FROM (SELECT TT.id_group, TT.p20, TT.id_sub_group_int, TT.id_educ_sh, "
               "RR.id_group AS Expr1 FROM (SELECT dbo.educ_sh.id_educ_sh, dbo.educ_sh.id_a_year, "
               "dbo.educ_sh.id_semester, dbo.educ_sh.id_faculty, dbo.[group].id_group, dbo.[group].p20, "
               "dbo.[group].id_sub_group_int FROM dbo.educ_sh INNER JOIN dbo.g_r_y ON dbo.educ_sh.id_a_year = "
               "dbo.g_r_y.id_a_year INNER JOIN dbo.semester ON dbo.educ_sh.id_semester = "
               "dbo.semester.id_semester  AND dbo.g_r_y.id_rate = dbo.semester.id_rate INNER JOIN "
               "dbo.[group] ON dbo.g_r_y.id_group = dbo.[group].id_group AND dbo.educ_sh.id_faculty = "
               "dbo.[group].id_faculty WHERE dbo.educ_sh.id_a_year =")
        + year + QStringLiteral(" AND dbo.educ_sh.id_faculty =") + faculty
        + QStringLiteral(" AND dbo.educ_sh.id_semester =") + semester + QStringLiteral(" AND dbo.educ_sh.id_educ_sh =")
        + educSh
        + QStringLiteral(" GROUP BY dbo.educ_sh.id_a_year, dbo.educ_sh.id_faculty, dbo.educ_sh.id_semester, "
                         "dbo.[group].p20, dbo.[group].id_sub_group_int, dbo.educ_sh.id_educ_sh,dbo.[group].id_group ")
        + QStringLiteral(") AS TT LEFT OUTER JOIN ") + QStringLiteral("(SELECT id_educ_sh, id_teacher, id_group ")
        + QStringLiteral("FROM dbo.MIVO ") + QStringLiteral("WHERE id_educ_sh =") + educSh
        + QStringLiteral(" AND id_teacher =") + teacher + QStringLiteral(" GROUP BY id_educ_sh, id_teacher, id_group ")
        + QStringLiteral(") AS RR ON TT.id_educ_sh = RR.id_educ_sh AND TT.id_group = RR.id_group) AS GR ")
        + QStringLiteral("WHERE (Expr1 IS NULL) ") + QStringLiteral("ORDER BY id_sub_group_int");
}

QString teacherGroups(const QString& educSh, const QString& teacher)
{
    return QStringLiteral("SELECT [group].id_group, [group].p20 FROM MIVO INNER JOIN [group] ON MIVO.id_group = "
                          "[group].id_group WHERE MIVO.id_educ_sh =")
        + educSh + QStringLiteral(" AND MIVO.id_teacher =") + teacher + QStringLiteral(" ORDER BY id_sub_group_int");
}

QString specialities(const QString& faculty)
{
    return QStringLiteral(
               "SELECT dbo.specialityV.id_speciality, ISNULL(dbo.specialityV.[p25-1], '') + ' ' + "
               "dbo.specialityV.p25_2 AS speciality, dbo.specialityV.p25_2, dbo.specialityV.id_f_educ, "
               "dbo.specialityV.id_faculty, dbo.g_s.o_z FROM dbo.specialityV INNER JOIN dbo.g_s ON "
               "dbo.specialityV.id_speciality = dbo.g_s.id_speciality GROUP BY dbo.specialityV.id_speciality, "
               "ISNULL(dbo.specialityV.[p25-1], '') + ' ' + dbo.specialityV.p25_2, dbo.specialityV.p25_2, "
               "dbo.specialityV.id_f_educ, dbo.specialityV.id_faculty, dbo.g_s.o_z HAVING "
               "dbo.specialityV.id_faculty =")
        + faculty + QStringLiteral(" ORDER BY speciality");
}

struct Stream {
    QString kafedra, year, ws, semester, faculty, educSh, discipline, teacher, examination, oz, kredit, fEduc;
};

QString streamList(const Stream& s)
{
    return QStringLiteral("EXEC GetKPVMIVO   @id_kafedra = ") + s.kafedra + QStringLiteral(", @id_a_year = ") + s.year
        + QStringLiteral(", @id_w_s = ") + s.ws + QStringLiteral(", @id_discipline = ") + s.discipline
        + QStringLiteral(", @id_teacher = ") + s.teacher + QStringLiteral(", @id_examination = ") + s.examination
        + QStringLiteral(", @id_o_z = ") + s.oz + QStringLiteral(", @kredit = ") + s.kredit
        + QStringLiteral(", @id_f_educ =") + s.fEduc + QStringLiteral(", @id_faculty =") + s.faculty
        + QStringLiteral(", @id_semester =") + s.semester + QStringLiteral(", @id_educ_sh =") + s.educSh;
}

QString streamRows(const Stream& s, const QString& stream)
{
    return QStringLiteral("SELECT *  FROM mivoKrdt Where id_w_s =") + s.ws + QStringLiteral(" AND id_discipline =")
        + s.discipline + QStringLiteral(" AND kredit =") + s.kredit + QStringLiteral(" AND id_teacher =") + s.teacher
        + QStringLiteral(" AND id_a_year = ") + s.year + QStringLiteral(" AND id_kafedra =") + s.kafedra
        + QStringLiteral(" AND id_examination =") + s.examination + QStringLiteral(" AND subGroup =") + stream
        + QStringLiteral(" AND id_o_z =") + s.oz + QStringLiteral(" AND id_f_educ =") + s.fEduc;
}

QString registeredStudents(const Stream& s, const QString& stream)
{
    return QStringLiteral(
               "SELECT COUNT(*) AS kol_vsego, 0 AS kol_b, 0 AS kol_k FROM (SELECT TOP (100) PERCENT "
               "dbo.DisciplineForStudent.id_student FROM dbo.semester INNER JOIN dbo.DisciplineForStudent ON "
               "dbo.semester.id_semester = dbo.DisciplineForStudent.id_ins_semester GROUP BY "
               "dbo.DisciplineForStudent.subgroup, dbo.DisciplineForStudent.id_student, "
               "dbo.DisciplineForStudent.id_ins_year, dbo.DisciplineForStudent.id_discipline, "
               "dbo.DisciplineForStudent.id_teacher, dbo.DisciplineForStudent.id_examination, "
               "dbo.semester.id_w_s HAVING dbo.DisciplineForStudent.subgroup =")
        + stream + QStringLiteral(" AND dbo.DisciplineForStudent.id_ins_year = ") + s.year
        + QStringLiteral(" AND dbo.DisciplineForStudent.id_discipline =") + s.discipline
        + QStringLiteral(" AND dbo.DisciplineForStudent.id_teacher =") + s.teacher
        + QStringLiteral(" AND dbo.DisciplineForStudent.id_examination =") + s.examination
        + QStringLiteral(" AND dbo.semester.id_w_s =") + s.ws
        + QStringLiteral(" ORDER BY dbo.DisciplineForStudent.id_student) AS TT");
}

QString streamFaculties(const Stream& s)
{
    return QStringLiteral(
               "SELECT dbo.educ_sh.id_faculty, dbo.faculty.[p23-1] AS faculty FROM dbo.educ_sh INNER JOIN "
               "dbo.faculty ON dbo.educ_sh.id_faculty = dbo.faculty.id_faculty WHERE dbo.educ_sh.id_a_year =")
        + s.year + QStringLiteral(" AND dbo.educ_sh.id_semester =") + s.semester
        + QStringLiteral(" AND dbo.educ_sh.Krdt = ") + s.kredit + QStringLiteral(" AND dbo.educ_sh.id_discipline =")
        + s.discipline + QStringLiteral(" AND dbo.educ_sh.id_kafedra = ") + s.kafedra
        + QStringLiteral(" AND dbo.educ_sh.isSelect = 1 GROUP BY dbo.educ_sh.id_faculty, dbo.faculty.[p23-1] ORDER BY "
                         "faculty");
}

QString streamWindowList(const Stream& s)
{
    return QStringLiteral("SELECT subgroup,id_mivoKrdt,dbo.vid_zaniatiy.id_vid_zaniatiy,id_ebe_var, "
                          "dbo.vid_zaniatiy.name_vid_zaniatiy, dop_potokname FROM dbo.MIVOkrdt INNER JOIN "
                          "dbo.vid_zaniatiy ON dbo.MIVOkrdt.id_vid_zaniatiy = dbo.vid_zaniatiy.id_vid_zaniatiy WHERE "
                          "id_a_year =")
        + s.year + QStringLiteral(" and id_w_s =") + s.ws + QStringLiteral(" and id_kafedra =") + s.kafedra
        + QStringLiteral(" and id_teacher =") + s.teacher + QStringLiteral(" and id_discipline =") + s.discipline
        + QStringLiteral(" and kredit =") + s.kredit + QStringLiteral(" and id_examination =") + s.examination
        + QStringLiteral(" and id_o_z = 0  and id_f_educ =") + s.fEduc + QStringLiteral(" ORDER BY subgroup");
}

QString plannedCounts(const Stream& s, const QString& idMivoKrdt, const QString& stream)
{
    return QStringLiteral("SELECT * FROM dbo.MIVO_krdt_kolst WHERE (id_mivokrdt =") + idMivoKrdt + QStringLiteral(") ")
        + QStringLiteral(" OR ((id_w_s =") + s.ws + QStringLiteral(") ") + QStringLiteral(" AND (id_discipline =")
        + s.discipline + QStringLiteral(") ") + QStringLiteral(" AND (id_teacher =") + s.teacher + QStringLiteral(") ")
        + QStringLiteral(" AND (id_a_year =") + s.year + QStringLiteral(") ") + QStringLiteral(" AND (id_kafedra =")
        + s.kafedra + QStringLiteral(") ") + QStringLiteral(" AND (id_examination =") + s.examination
        + QStringLiteral(") ") + QStringLiteral(" AND (subgroup =") + stream + QStringLiteral("))");
}

QString nextStreamNumber(const Stream& s)
{
    return QStringLiteral("SELECT ISNULL(subgroup_max, 0) AS subgroup_max FROM (SELECT TOP (1) MAX(subgroup) AS "
                          "subgroup_max FROM dbo.MIVOkrdt WHERE id_a_year =")
        + s.year + QStringLiteral(" and id_w_s =") + s.ws + QStringLiteral(" and id_kafedra =") + s.kafedra
        + QStringLiteral(" and id_teacher =") + s.teacher + QStringLiteral(" and id_discipline =") + s.discipline
        + QStringLiteral(" and kredit =") + s.kredit + QStringLiteral(" and id_examination =") + s.examination
        + QStringLiteral(" and id_o_z = 0 ") + QStringLiteral(" and id_f_educ =") + s.fEduc + QStringLiteral(") AS TT");
}

QString createStream(const Stream& s, const QString& kind, const QString& number, const QString& user,
                     const QString& ebeVar, const QString& name)
{
    return QStringLiteral("EXEC [dbo].[SP_insert_MIVOkrdt_MIVO_krdt_kolst]   @id_educ_sh =") + s.educSh
        + QStringLiteral(", @id_a_year =") + s.year + QStringLiteral(", @id_w_s =") + s.ws
        + QStringLiteral(", @id_semester =") + s.semester + QStringLiteral(", @id_kafedra =") + s.kafedra
        + QStringLiteral(", @id_teacher =") + s.teacher + QStringLiteral(", @id_discipline =") + s.discipline
        + QStringLiteral(", @kredit =") + s.kredit + QStringLiteral(", @id_vid_zaniatiy =") + kind
        + QStringLiteral(", @subgroup =") + number + QStringLiteral(", @QOR_user ='") + user + QStringLiteral("'")
        + QStringLiteral(", @id_examination =") + s.examination + QStringLiteral(", @plan_fakt =0")
        + QStringLiteral(", @id_o_z = ") + s.oz + QStringLiteral(", @id_f_educ =") + s.fEduc
        + QStringLiteral(", @id_ebe_var =") + ebeVar + QStringLiteral(", @dop_potokname ='") + name
        + QStringLiteral("'") + QStringLiteral(", @id_faculty =") + s.faculty;
}

QString getUser(const QString& login, const QString& digest, const QString& newDigest)
{
    const QString third
        = newDigest.isEmpty() ? QStringLiteral("NULL") : QLatin1Char('\'') + newDigest + QLatin1Char('\'');
    return QStringLiteral("EXEC GET_USER '") + login + QStringLiteral("',") + QStringLiteral("'") + digest
        + QStringLiteral("',") + third + QStringLiteral(", ") + QStringLiteral("'QOR 6'")
        + QStringLiteral(", '10.0.0.5', ") + QStringLiteral("'HOST-1'") + QStringLiteral(", '") + login
        + QStringLiteral("',") + QStringLiteral("'0',") + QStringLiteral("'") + QString::number(third.size())
        + QStringLiteral("'");
}

const Stream kFixtureStream {QStringLiteral("1"), QStringLiteral("2"), QStringLiteral("1"),   QStringLiteral("1"),
                             QStringLiteral("1"), QStringLiteral("3"), QStringLiteral("3"),   QStringLiteral("10"),
                             QStringLiteral("1"), QStringLiteral("0"), QStringLiteral("2.5"), QStringLiteral("1")};

} // namespace

class TestEmbeddedBackend : public QObject {
    Q_OBJECT

private slots:
    void initTestCase();
    void init();
    void cleanup();

    void openRefused_data();
    void openRefused();
    void openAcceptsLoginAndCatalogueInAnyCase();
    void openRefusesAFileThatIsNotADatabase();
    void openThroughTheConnection();

    void valuesKeepTheirTypes();
    void programStatements_data();
    void programStatements();
    void programStatementsThatWrite();
    void dataLayerStatements();
    void dateAndTimeIsLocalNow();
    void refusedStatements_data();
    void refusedStatements();
    void statementRunsAfterItFailedOnce();
    void overflowingNumberChangesNothing_data();
    void overflowingNumberChangesNothing();

    void procedureArguments_data();
    void procedureArguments();
    void procedureArgumentErrors_data();
    void procedureArgumentErrors();
    void procedureRaiseErrorRollsBack();
    void procedureFailingStepRollsBack();
    void procedureResultIsLastStepWithColumns();
    void procedureInsideATransactionOfTheCaller();
    void loginProcedureWithPositionalArguments();

    void twoConnectionsOnOneFile();
    void commitsAreFlushedThroughALog();
    void writesRefusedWhenTheFileIsNoLongerInPlace_data();
    void writesRefusedWhenTheFileIsNoLongerInPlace();

    void everyStatementOnTheDemoDatabase();

private:
    std::unique_ptr<EmbeddedBackend> openBackend(const QString& server = QString());

    QTemporaryDir m_dir;
    QString m_template;
    QString m_fileName; // the fresh copy of each test, in m_dir
    std::unique_ptr<EmbeddedBackend> m_db;
    int m_copies = 0;
};

void TestEmbeddedBackend::initTestCase()
{
    QVERIFY(m_dir.isValid());
    m_template = m_dir.filePath(QStringLiteral("template.sqlite"));
    mivo::test::createEmbeddedFixture(m_template);
}

void TestEmbeddedBackend::init()
{
    m_fileName = QStringLiteral("fixture%1.sqlite").arg(++m_copies);
    QVERIFY(QFile::copy(m_template, m_dir.filePath(m_fileName)));
    m_db = openBackend();
}

void TestEmbeddedBackend::cleanup()
{
    m_db.reset();
}

std::unique_ptr<EmbeddedBackend> TestEmbeddedBackend::openBackend(const QString& server)
{
    auto backend = std::make_unique<EmbeddedBackend>(m_dir.path());
    backend->open({server.isEmpty() ? m_fileName : server, QStringLiteral("QOR"), kAppUser, kAppPassword});
    return backend;
}

void TestEmbeddedBackend::openRefused_data()
{
    QTest::addColumn<QString>("server");
    QTest::addColumn<QString>("catalogue");
    QTest::addColumn<QString>("user");
    QTest::addColumn<QString>("password");
    QTest::addColumn<QString>("message");
    QTest::addColumn<int>("native");

    QTest::newRow("no such file") << QStringLiteral("nosuch.sqlite") << QStringLiteral("QOR") << kAppUser
                                  << kAppPassword << QStringLiteral("Cannot open database \"nosuch.sqlite\": the file ")
                                  << 0;
    QTest::newRow("another catalogue") << QString() << QStringLiteral("QOR2") << kAppUser << kAppPassword
                                       << QStringLiteral(
                                              "Cannot open database \"QOR2\" requested by the login. The login failed.")
                                       << 4060;
    QTest::newRow("empty catalogue") << QString() << QString() << kAppUser << kAppPassword
                                     << QStringLiteral(
                                            "Cannot open database \"\" requested by the login. The login failed.")
                                     << 4060;
    QTest::newRow("unknown user") << QString() << QStringLiteral("QOR") << QStringLiteral("nobody") << kAppPassword
                                  << QStringLiteral("Login failed for user 'nobody'.") << 18456;
    QTest::newRow("password in another case")
        << QString() << QStringLiteral("QOR") << kAppUser << QStringLiteral("app#1")
        << QStringLiteral("Login failed for user 'mivo_app'.") << 18456;
    QTest::newRow("empty user") << QString() << QStringLiteral("QOR") << QString() << QString()
                                << QStringLiteral("Login failed for user ''.") << 18456;
    QTest::newRow("wrong login is told before wrong catalogue")
        << QString() << QStringLiteral("QOR2") << kAppUser << QStringLiteral("wrong")
        << QStringLiteral("Login failed for user 'mivo_app'.") << 18456;
}

void TestEmbeddedBackend::openRefused()
{
    QFETCH(QString, server);
    QFETCH(QString, catalogue);
    QFETCH(QString, user);
    QFETCH(QString, password);
    QFETCH(QString, message);
    QFETCH(int, native);

    EmbeddedBackend backend(m_dir.path());
    int code = -1;
    const QString text = errorOf(
        [&] {
            backend.open({server.isEmpty() ? m_fileName : server, catalogue, user, password});
        },
        &code);
    QVERIFY2(text.startsWith(message), qPrintable(text));
    QCOMPARE(code, native);
    QVERIFY(!backend.isOpen());
    QVERIFY(!QFile::exists(m_dir.filePath(QStringLiteral("nosuch.sqlite")))); // never created

    // The same object opens afterwards with a correct login.
    backend.open({m_fileName, QStringLiteral("QOR"), kAppUser, kAppPassword});
    QVERIFY(backend.isOpen());
    QCOMPARE(rows(backend.query(QStringLiteral("SELECT COUNT(*) FROM Kafedra"))), QStringList {QStringLiteral("2")});
}

void TestEmbeddedBackend::openAcceptsLoginAndCatalogueInAnyCase()
{
    EmbeddedBackend backend(m_dir.path());
    backend.open({QStringLiteral("  ") + m_fileName, QStringLiteral("qor"), QStringLiteral("MIVO_User"),
                  QStringLiteral("User#2")});
    QVERIFY(backend.isOpen());
    QCOMPARE(backend.kind(), QStringLiteral("SQLite"));
    QCOMPARE(backend.databaseFile(), m_dir.filePath(m_fileName));
    backend.close();
    QVERIFY(!backend.isOpen());
    QVERIFY_THROWS_EXCEPTION(DbError, backend.query(QStringLiteral("SELECT 1")));
}

void TestEmbeddedBackend::openRefusesAFileThatIsNotADatabase()
{
    QFile text(m_dir.filePath(QStringLiteral("notes.sqlite")));
    QVERIFY(text.open(QIODevice::WriteOnly));
    text.write(QByteArray(4096, 'x'));
    text.close();
    EmbeddedBackend backend(m_dir.path());
    const QString error = errorOf([&] {
        backend.open({QStringLiteral("notes.sqlite"), QStringLiteral("QOR"), kAppUser, kAppPassword});
    });
    QVERIFY2(error.contains(QStringLiteral("not a database")), qPrintable(error));
    QVERIFY(!backend.isOpen());
}

void TestEmbeddedBackend::openThroughTheConnection()
{
    Connection connection;
    connection.setDataFolder(m_dir.path());
    connection.setConnectionString(
        QStringLiteral("Provider=SQLOLEDB.1;Password=App#1;Persist Security Info=True;User ID=mivo_app;Initial "
                       "Catalog=QOR;Data Source=")
        + m_fileName
        + QStringLiteral(";Use Procedure for Prepare=1;Auto Translate=True;Packet Size=4096;Use Encryption for "
                         "Data=False;Tag with column collation when possible=False"));
    connection.open();
    QCOMPARE(connection.backend()->kind(), QStringLiteral("SQLite"));
    QCOMPARE(rows(connection.query(QStringLiteral("SELECT  n_field FROM  VuzDefaults WHERE  id_vuz_defaults = 22"))),
             QStringList {QStringLiteral("http://reports.example")});
}

void TestEmbeddedBackend::valuesKeepTheirTypes()
{
    const ResultSet rs = m_db->query(QStringLiteral("SELECT id_educ_sh, Krdt, p51, p53, 'текст' AS t, '' AS empty, "
                                                    "NULL AS n FROM dbo.educ_sh WHERE id_educ_sh = 3"));
    QCOMPARE(rs.columns,
             (QStringList {QStringLiteral("id_educ_sh"), QStringLiteral("Krdt"), QStringLiteral("p51"),
                           QStringLiteral("p53"), QStringLiteral("t"), QStringLiteral("empty"), QStringLiteral("n")}));
    QCOMPARE(rs.rows.size(), 1);
    const QVariantList& r = rs.rows.first();
    QCOMPARE(r[0].typeId(), QMetaType::LongLong);
    QCOMPARE(r[0].toLongLong(), 3);
    QCOMPARE(r[1].typeId(), QMetaType::Double);
    QCOMPARE(r[1].toDouble(), 2.5);
    QCOMPARE(r[2].typeId(), QMetaType::Double); // a REAL column holding 30
    QCOMPARE(r[3].typeId(), QMetaType::Double);
    QCOMPARE(r[4], QVariant(QStringLiteral("текст")));
    QCOMPARE(r[5].typeId(), QMetaType::QString);
    QVERIFY(!r[5].isNull());
    QVERIFY(!r[6].isValid());
}

void TestEmbeddedBackend::programStatements_data()
{
    QTest::addColumn<QString>("sql");
    QTest::addColumn<QStringList>("columns"); // empty: not checked
    QTest::addColumn<QStringList>("expected");
    QTest::addColumn<int>("width"); // columns compared from the left; -1: all

    const Stream& s = kFixtureStream;
    auto row = [](const char* text) { return QStringList {QString::fromUtf8(text)}; };
    auto cols = [](const char* text) { return QString::fromLatin1(text).split(QLatin1Char(',')); };

    // Start-up and main window.
    QTest::newRow("user's name") << QStringLiteral(
        "SELECT dbo.t_fio.s_t_fio FROM dbo.QORTeacher INNER JOIN dbo.t_fio ON dbo.QORTeacher.id_teacher "
        "= dbo.t_fio.id_teacher WHERE dbo.QORTeacher.id_qor_login =100")
                                 << cols("s_t_fio") << row("Иванов И.И.") << -1;
    QTest::newRow("report address") << QStringLiteral("SELECT  n_field FROM  VuzDefaults WHERE  id_vuz_defaults = 22")
                                    << cols("n_field") << row("http://reports.example") << -1;
    QTest::newRow("current year") << QStringLiteral("SELECT id_a_year FROM V_GetCurrentAcademicIdYear")
                                  << cols("id_a_year") << row("2") << -1;
    QTest::newRow("user's departments") << QStringLiteral(
        "SELECT User_Kafedra.id_kafedra, Kafedra.f1 FROM User_Kafedra, Kafedra WHERE "
        "User_Kafedra.id_kafedra = Kafedra.id_kafedra  AND User_Kafedra.id_login =100 ORDER BY "
        "Kafedra.f1") << cols("id_kafedra,f1")
                                        << QStringList {QStringLiteral("1|Кафедра информатики"),
                                                        QStringLiteral("2|Кафедра экономики")}
                                        << -1;
    QTest::newRow("years") << QStringLiteral("SELECT  id_a_year, p32, sh_year, u_god\r\nFROM  a_year")
                           << cols("id_a_year,p32,sh_year,u_god")
                           << QStringList {QStringLiteral("1|2024-2025|2024|2024"),
                                           QStringLiteral("2|2025-2026|2025|2025")}
                           << -1;
    QTest::newRow("half-years")
        << QStringLiteral("SELECT id_w_s, p42\r\nFROM w_s\r\nWHERE     (id_w_s <> 3)\r\nORDER BY ws_sort")
        << cols("id_w_s,p42")
        << QStringList {QStringLiteral("1|Осеннее полугодие"), QStringLiteral("2|Весеннее полугодие")} << -1;
    QTest::newRow("plan and fact") << QStringLiteral(
        "Select 0 As id_plan_fakt, 'План' As plan_fakt\r\nUnion\r\nSelect 1 As id_plan_fakt, 'Факт' "
        "As plan_fakt") << cols("id_plan_fakt,plan_fakt")
                                   << QStringList {QStringLiteral("0|План"), QStringLiteral("1|Факт")} << -1;
    QTest::newRow("kinds of hours") << QStringLiteral("SELECT id_type_chasov, n_type_chasov\r\nFROM TypeChasov")
                                    << cols("id_type_chasov,n_type_chasov")
                                    << QStringList {QStringLiteral("1|Основные"), QStringLiteral("2|Почасовые")} << -1;
    QTest::newRow("column configuration")
        << QStringLiteral("SELECT *\r\nFROM  mivo_elements\r\nORDER BY order_pole")
        << cols("id_mivo_elements,r_element,n_element,visible,order_pole,formula,short_n_element")
        << QStringList {QStringLiteral("1|n_lk|Лекционные часы|1|1|NULL|Лекц."),
                        QStringLiteral("2|gr_kons|Групповые консультации|0|2|NULL|Гр.конс.")}
        << -1;
    QTest::newRow("kinds of classes")
        << QStringLiteral("SELECT  id_vid_zaniatiy, name_vid_zaniatiy\r\nFROM  vid_zaniatiy")
        << cols("id_vid_zaniatiy,name_vid_zaniatiy")
        << QStringList {QStringLiteral("1|Лекции"), QStringLiteral("2|Практические занятия")} << -1;

    // Load-distribution cascade.
    QTest::newRow("teachers of a department (table-valued function)")
        << QStringLiteral("SELECT id_teacher, t_fio FROM dbo.GetTFIO_with_pps(4, 1)") << cols("id_teacher,t_fio")
        << QStringList {QStringLiteral("10|Иванов Иван Иванович"), QStringLiteral("11|Петрова Анна Сергеевна")} << -1;
    QTest::newRow("semesters of a half-year")
        << semesters(s.year, s.kafedra, s.ws, QStringLiteral("0")) << cols("id_semester,p43")
        << QStringList {QStringLiteral("1|1 семестр"), QStringLiteral("3|3 семестр")} << -1;
    QTest::newRow("faculties of a semester")
        << faculties(s.year, s.kafedra, s.semester, QStringLiteral("0")) << cols("id_faculty,Faculty")
        << QStringList {QStringLiteral("1|Факультет информационных технологий"),
                        QStringLiteral("2|Экономический факультет")}
        << -1;
    QTest::newRow("year of study of a semester")
        << QStringLiteral("SELECT id_rate FROM dbo.semester WHERE id_semester =1") << cols("id_rate") << row("1") << -1;
    QTest::newRow("year of study missing") << QStringLiteral("SELECT id_rate FROM dbo.semester WHERE id_semester =4")
                                           << cols("id_rate") << row("NULL") << -1;
    QTest::newRow("disciplines (EXEC, qualified, named)")
        << QStringLiteral("EXEC [dbo].[SP_discipline_educ_sh_select]   @id_a_year =2, @id_kafedra =1, @id_semester =1, "
                          "@id_faculty =1")
        << cols("id_educ_sh,id_discipline,discipline,id_examination,p30,intermediate_control")
        << row("1|1|Программирование|1|Экзамен|0") << -1;
    QTest::newRow("plan hours with module and component")
        << disciplineHours(QStringLiteral("1")) << cols("lk,lb,pr,srs,summ,discipline_modul,component")
        << row("36|18|NULL|54|108|Модуль программирования|Базовая часть") << -1;
    QTest::newRow("plan hours without module and component")
        << disciplineHours(QStringLiteral("2")) << QStringList() << row("18|NULL|18|36|72|NULL|NULL") << -1;
    QTest::newRow("grading scale") << QStringLiteral("SELECT id_ebe_var FROM dbo.V_id_ebe_var WHERE id_educ_sh =1")
                                   << cols("id_ebe_var") << row("2") << -1;
    QTest::newRow("no grading scale") << QStringLiteral("SELECT id_ebe_var FROM dbo.V_id_ebe_var WHERE id_educ_sh =2")
                                      << cols("id_ebe_var") << QStringList() << -1;
    QTest::newRow("groups of an entry") << groups(QStringLiteral("1")) << cols("id_group,p20")
                                        << QStringList {QStringLiteral("2|ИТ-11"), QStringLiteral("1|ИТ-12")} << -1;
    QTest::newRow("current students (number glued to GROUP BY)")
        << currentStudents(QStringLiteral("1"), QStringLiteral("1")) << cols("kol_vsego,kol_b,kol_k") << row("3|2|1")
        << -1;
    QTest::newRow("current students of an empty group")
        << currentStudents(QStringLiteral("3"), QStringLiteral("1")) << QStringList() << row("0|0|0") << -1;
    QTest::newRow("planned students") << plannedStudents(QStringLiteral("2"), QStringLiteral("1"))
                                      << cols("kol_b,kol_k,kol_vsego_plan,id_group,id_a_year") << row("20|5|25|1|2")
                                      << -1;
    QTest::newRow("no planned students") << plannedStudents(QStringLiteral("2"), QStringLiteral("2")) << QStringList()
                                         << QStringList() << -1;
    QTest::newRow("load rows of a discipline and group")
        << QStringLiteral("Select * From mivo Where id_educ_sh=1 AND id_group =1") << QStringList()
        << QStringList {QStringLiteral("1|1|10|1|36"), QStringLiteral("2|1|11|1|0")} << 5;
    QTest::newRow("marks of the entry's teachers")
        << marksOfEntry(QStringLiteral("1")) << cols("Kol_st") << row("1") << -1;
    QTest::newRow("no marks") << marksOfEntry(QStringLiteral("2")) << QStringList() << row("0") << -1;

    // Stream dialogs, add-group dialog, examiners.
    QTest::newRow("candidate groups (EXEC, blanks around commas)")
        << QStringLiteral("EXEC [dbo].[SP_Group_all]  @id_educ_sh =1 ,@id_teacher=11") << cols("p20,id_group")
        << row("ИТ-11|2") << -1;
    QTest::newRow("teacher's groups of the stream")
        << streamGroups(QStringLiteral("1"), QStringLiteral("10")) << cols("id_group,p20")
        << QStringList {QStringLiteral("2|ИТ-11"), QStringLiteral("1|ИТ-12")} << -1;
    QTest::newRow("groups with the same lecture hours")
        << sameLectureHours(QStringLiteral("1"), QStringLiteral("10"), QStringLiteral("36"))
        << cols("id_educ_sh,id_teacher,id_group,p20,n_lk")
        << QStringList {QStringLiteral("1|10|1|ИТ-12|36"), QStringLiteral("1|10|2|ИТ-11|36")} << -1;
    QTest::newRow("copy candidates") << copyCandidates(s.year, QStringLiteral("1"), s.semester, QStringLiteral("1"),
                                                       QStringLiteral("11"))
                                     << cols("id_group,p20") << row("2|ИТ-11") << -1;
    QTest::newRow("no copy candidates") << copyCandidates(s.year, QStringLiteral("1"), s.semester, QStringLiteral("1"),
                                                          QStringLiteral("10"))
                                        << QStringList() << QStringList() << -1;
    QTest::newRow("teacher's groups of the entry")
        << teacherGroups(QStringLiteral("1"), QStringLiteral("10")) << cols("id_group,p20")
        << QStringList {QStringLiteral("2|ИТ-11"), QStringLiteral("1|ИТ-12")} << -1;
    QTest::newRow("examiners' design-time statement (top(0)*)")
        << QStringLiteral("SELECT top(0)*\r\nFROM  dbo.MIVO_examenator")
        << cols("id_MIVO_examenator,id_educ_sh,id_MIVO,id_teacher,chasy,examenator_vedomost,id_QOR_user,QOR_date")
        << QStringList() << -1;
    QTest::newRow("examiners of an entry") << QStringLiteral("SELECT * FROM dbo.MIVO_examenator WHERE id_educ_sh =1")
                                           << QStringList() << row("1|1|1|11|4|1|100|2025-10-01T10:00:00.000") << -1;

    // Elective window and streams.
    QTest::newRow("elective semesters") << semesters(s.year, s.kafedra, s.ws, QStringLiteral("1")) << QStringList()
                                        << row("1|1 семестр") << -1;
    QTest::newRow("elective faculties") << faculties(s.year, s.kafedra, s.semester, QStringLiteral("1"))
                                        << QStringList() << row("1|Факультет информационных технологий") << -1;
    QTest::newRow("specialities (ISNULL, + ' ' +)")
        << specialities(QStringLiteral("1")) << cols("id_speciality,speciality,p25_2,id_f_educ,id_faculty,o_z")
        << row("1|09.03.01 Информатика|Информатика|1|1|0") << -1;
    QTest::newRow("speciality without a code")
        << specialities(QStringLiteral("2")) << QStringList() << row("2| Экономика|Экономика|1|2|0") << -1;
    QTest::newRow("elective disciplines")
        << QStringLiteral("EXEC [dbo].[SP_discipline_educ_sh_select_kpv]   @id_a_year =2, @id_kafedra =1, "
                          "@id_semester =1, @id_faculty =1")
        << cols("id_educ_sh,id_discipline,discipline,id_examination,p30,intermediate_control,id_f_educ,o_z,Krdt")
        << row("3|3|Анализ данных (по выбору)|1|Экзамен|0|1|0|2.5") << -1;
    QTest::newRow("teacher's streams") << streamList(s) << cols("subGroup,subgroup_name")
                                       << QStringList {QStringLiteral("1|Поток 1"), QStringLiteral("2|Поток 2"),
                                                       QStringLiteral("5|Поток 5")}
                                       << -1;
    QTest::newRow("rows of a stream") << streamRows(s, QStringLiteral("2")) << QStringList() << row("2") << 1;
    QTest::newRow("registered students (TOP (100) PERCENT)")
        << registeredStudents(s, QStringLiteral("1")) << cols("kol_vsego,kol_b,kol_k") << row("2|0|0") << -1;
    QTest::newRow("registered students of another stream")
        << registeredStudents(s, QStringLiteral("2")) << QStringList() << row("1|0|0") << -1;
    QTest::newRow("no registered students")
        << registeredStudents(s, QStringLiteral("7")) << QStringList() << row("0|0|0") << -1;
    QTest::newRow("faculties of the stream window")
        << streamFaculties(s) << cols("id_faculty,faculty") << row("1|ФИТ") << -1;
    QTest::newRow("stream list of the stream window")
        << streamWindowList(s)
        << cols("subgroup,id_mivoKrdt,id_vid_zaniatiy,id_ebe_var,name_vid_zaniatiy,dop_potokname")
        << QStringList {QStringLiteral("1|1|1|1|Лекции|Поток ИТ"),
                        QStringLiteral("2|2|2|1|Практические занятия|Поток ЭК"), QStringLiteral("5|3|1|1|Лекции|NULL")}
        << -1;
    QTest::newRow("planned counts of a stream")
        << plannedCounts(s, QStringLiteral("1"), QStringLiteral("1")) << QStringList()
        << QStringList {QStringLiteral("1|1|1|10|2"), QStringLiteral("3|2|2|4|1")} << 5;
    QTest::newRow("next stream number (TOP (1) MAX)") << nextStreamNumber(s) << cols("subgroup_max") << row("5") << -1;
    Stream other = s;
    other.teacher = QStringLiteral("11");
    QTest::newRow("next stream number without streams") << nextStreamNumber(other) << QStringList() << row("0") << -1;
}

void TestEmbeddedBackend::programStatements()
{
    QFETCH(QString, sql);
    QFETCH(QStringList, columns);
    QFETCH(QStringList, expected);
    QFETCH(int, width);

    ResultSet rs;
    try {
        rs = m_db->query(sql);
    } catch (const DbError& e) {
        QFAIL(qPrintable(e.text()));
    }
    if (!columns.isEmpty())
        QCOMPARE(rs.columns, columns);
    QVERIFY(!rs.columns.isEmpty());
    QCOMPARE(rows(rs, width), expected);
}

void TestEmbeddedBackend::programStatementsThatWrite()
{
    const Stream& s = kFixtureStream;

    // Add-groups dialog: one new load row per checked group.
    QCOMPARE(m_db->execute(QStringLiteral("EXEC [CreateGroupsMIVO]  @id_educ_sh =1 ,@id_teacher =11 ,@id_group =2 "
                                          ",@QOR_user='ivanov'")),
             1);
    QCOMPARE(rows(m_db->query(QStringLiteral("SELECT id_teacher, id_group, QOR_user FROM MIVO WHERE id_mivo = 5"))),
             QStringList {QStringLiteral("11|2|ivanov")});

    // Change-lecture-hours dialog.
    QCOMPARE(m_db->execute(QStringLiteral("EXEC [UpdateGroupsMIVO_n_lk]  @id_educ_sh =1 ,@id_teacher =10 ,@id_group "
                                          "=2 ,@QOR_user='petrova' ,@n_lk=1.5")),
             1);
    QCOMPARE(rows(m_db->query(sameLectureHours(QStringLiteral("1"), QStringLiteral("10"), QStringLiteral("1.5")))),
             QStringList {QStringLiteral("1|10|2|ИТ-11|1.5")});

    // Add-group dialog: the copy into the catalogue's table, group and irs
    // given as quoted text.
    QCOMPARE(m_db->execute(copyStatement(QStringLiteral("4"), QStringLiteral("ivanov"),
                                         QStringLiteral("12.12.2026 13:45:07"), QStringLiteral("1"))),
             1);
    const ResultSet copied = m_db->query(QStringLiteral(
        "SELECT id_educ_sh, id_teacher, id_group, typeof(id_group), n_lk, n_pr, irs, typeof(irs), prov_reyt, QOR_user, "
        "QOR_update FROM MIVO WHERE id_mivo = 6"));
    QCOMPARE(rows(copied), QStringList {QStringLiteral("1|10|4|integer|0|18|0|real|0|ivanov|12.12.2026 13:45:07")});

    // Elective window: the planned counts of a stream row go before it.
    QCOMPARE(m_db->execute(QStringLiteral("DELETE FROM [QOR].[dbo].[MIVO_krdt_kolst] WHERE id_mivokrdt =1")), 1);

    // Add-stream dialog: a procedure of two inserts with a text holding
    // commas; the new number then appears in the stream list.
    QCOMPARE(m_db->execute(createStream(s, QStringLiteral("2"), QStringLiteral("6"), QStringLiteral("O''Neil"),
                                        QStringLiteral("1"), QStringLiteral("Леч1, 3-курс, 1,2,3,4,5 -группа"))),
             2);
    QCOMPARE(rows(m_db->query(streamWindowList(s))).last(),
             QStringLiteral("6|4|2|1|Практические занятия|Леч1, 3-курс, 1,2,3,4,5 -группа"));
    QCOMPARE(rows(m_db->query(QStringLiteral("SELECT QOR_user FROM MIVOkrdt WHERE id_mivoKrdt = 4"))),
             QStringList {QStringLiteral("O'Neil")});
    QCOMPARE(rows(m_db->query(plannedCounts(s, QStringLiteral("4"), QStringLiteral("6"))), 5),
             QStringList {QStringLiteral("4|4|1|0|0")});
    QCOMPARE(rows(m_db->query(nextStreamNumber(s))), QStringList {QStringLiteral("6")});

    // The login's statement of the date format runs nothing and fails nothing.
    QCOMPARE(m_db->execute(QStringLiteral("SET DATEFORMAT dmy")), -1);
}

void TestEmbeddedBackend::dataLayerStatements()
{
    // Inserting returns the key SQLite assigned.
    const qint64 id = m_db->insert(QStringLiteral("INSERT INTO [MIVO] ([id_educ_sh], [id_teacher], [id_group], [n_lk]) "
                                                  "VALUES (2, 11, 3, 1.5)"));
    QCOMPARE(id, 5);
    QCOMPARE(m_db->insert(QStringLiteral("INSERT INTO [MIVO_examenator] DEFAULT VALUES")), 2);

    // Optimistic update: the count tells whether the row still held what
    // was read.
    QCOMPARE(m_db->execute(QStringLiteral("UPDATE [MIVO] SET [n_lk] = 2 WHERE [id_mivo] = 5 AND [n_lk] = 1.5")), 1);
    QCOMPARE(m_db->execute(QStringLiteral("UPDATE [MIVO] SET [n_lk] = 3 WHERE [id_mivo] = 5 AND [n_lk] = 1.5")), 0);
    QCOMPARE(m_db->execute(QStringLiteral("DELETE FROM [MIVO] WHERE [id_mivo] = 5")), 1);
    QCOMPARE(m_db->execute(QStringLiteral("DELETE FROM [MIVO] WHERE [id_mivo] = 5")), 0);

    // A statement that changes no rows says so, not the count of the last
    // change before it.
    QCOMPARE(m_db->execute(QStringLiteral("CREATE TABLE scratch (a)")), -1);
    QCOMPARE(m_db->execute(QStringLiteral("SELECT * FROM MIVO")), -1);

    // insert() of a statement that added no row has no key to give.
    QVERIFY_THROWS_EXCEPTION(DbError, m_db->insert(QStringLiteral("INSERT INTO [MIVO] (id_group) SELECT 1 WHERE 0")));
    QVERIFY_THROWS_EXCEPTION(DbError, m_db->insert(QStringLiteral("UPDATE [MIVO] SET n_lk = 1 WHERE id_mivo = 1")));
}

void TestEmbeddedBackend::dateAndTimeIsLocalNow()
{
    const QDateTime before = QDateTime::currentDateTime().addSecs(-1);
    const ResultSet rs = m_db->query(QStringLiteral("SELECT GETDATE()"));
    const QDateTime after = QDateTime::currentDateTime().addSecs(1);
    QCOMPARE(rs.rows.size(), 1);
    const QDateTime now = QDateTime::fromString(rs.rows[0][0].toString(), Qt::ISODateWithMs);
    QVERIFY2(now.isValid(), qPrintable(rs.rows[0][0].toString()));
    QVERIFY2(now >= before && now <= after, qPrintable(rs.rows[0][0].toString()));
}

void TestEmbeddedBackend::refusedStatements_data()
{
    QTest::addColumn<QString>("sql");
    QTest::addColumn<QString>("message");
    QTest::addColumn<int>("native");

    QTest::newRow("semester without a year of study")
        << currentStudents(QStringLiteral("1"), QString()) << QStringLiteral("near \"GROUP\": syntax error") << 1;
    QTest::newRow("empty argument of a procedure")
        << QStringLiteral("EXEC GetKPVMIVO   @id_kafedra = 1, @id_a_year = 2, @kredit = , @id_f_educ =1")
        << QStringLiteral("Incorrect syntax near ','.") << 102;
    QTest::newRow("empty key at the end of a statement")
        << QStringLiteral("SELECT id_ebe_var FROM dbo.V_id_ebe_var WHERE id_educ_sh =")
        << QStringLiteral("incomplete input") << 1;
    QTest::newRow("unknown table") << QStringLiteral("SELECT * FROM dbo.nosuch")
                                   << QStringLiteral("no such table: nosuch") << 1;
    QTest::newRow("unknown procedure") << QStringLiteral("EXEC [dbo].[SP_nope] @a = 1")
                                       << QStringLiteral("Could not find stored procedure 'SP_nope'.") << 2812;
    QTest::newRow("constraint") << QStringLiteral("INSERT INTO Kafedra VALUES (1, 'дубль')")
                                << QStringLiteral("UNIQUE constraint failed: Kafedra.id_kafedra") << 1555;
    QTest::newRow("two statements at once") << QStringLiteral("SELECT 1; SELECT 2")
                                            << QStringLiteral("Unable to execute multiple statements at a time") << -1;
}

void TestEmbeddedBackend::refusedStatements()
{
    QFETCH(QString, sql);
    QFETCH(QString, message);
    QFETCH(int, native);
    int code = -1;
    const QString text = errorOf([&] { m_db->query(sql); }, &code);
    QCOMPARE(text, message);
    if (native >= 0)
        QCOMPARE(code, native);
    // The connection stays usable.
    QCOMPARE(rows(m_db->query(QStringLiteral("SELECT 7"))), QStringList {QStringLiteral("7")});
}

void TestEmbeddedBackend::statementRunsAfterItFailedOnce()
{
    const QString sql = QStringLiteral("SELECT a FROM dbo.later");
    QVERIFY_THROWS_EXCEPTION(DbError, m_db->query(sql));
    QCOMPARE(m_db->execute(QStringLiteral("CREATE TABLE later (a)")), -1);
    QCOMPARE(m_db->execute(QStringLiteral("INSERT INTO later VALUES (42)")), 1);
    QCOMPARE(rows(m_db->query(sql)), QStringList {QStringLiteral("42")});
    QCOMPARE(m_db->execute(QStringLiteral("INSERT INTO later VALUES (43)")), 1);
    QCOMPARE(rows(m_db->query(sql)), (QStringList {QStringLiteral("42"), QStringLiteral("43")}));
}

void TestEmbeddedBackend::overflowingNumberChangesNothing_data()
{
    // SQLite would store infinity, which no later statement can write back
    // ("no such column: inf").
    QTest::addColumn<QString>("sql");
    QTest::addColumn<QString>("shown");
    const QString digits400(400, QLatin1Char('9'));
    QTest::newRow("the data layer's update")
        << QStringLiteral("UPDATE [MIVO] SET [n_lk] = ") + digits400 + QStringLiteral(" WHERE [id_mivo] = 1")
        << QStringLiteral("99999999999999999999…");
    QTest::newRow("exponent") << QStringLiteral("UPDATE [MIVO] SET [n_lk] = -1e400 WHERE [id_mivo] = 1")
                              << QStringLiteral("1e400");
    QTest::newRow("change-lecture-hours procedure")
        << QStringLiteral("EXEC [UpdateGroupsMIVO_n_lk]  @id_educ_sh =1 ,@id_teacher =10 ,@id_group =2 "
                          ",@QOR_user='petrova' ,@n_lk=1e400")
        << QStringLiteral("1e400");
}

void TestEmbeddedBackend::overflowingNumberChangesNothing()
{
    QFETCH(QString, sql);
    QFETCH(QString, shown);
    const QString lectures = QStringLiteral("SELECT id_mivo, n_lk, QOR_user FROM MIVO ORDER BY id_mivo");
    const QStringList before = rows(m_db->query(lectures));
    QCOMPARE(errorOf([&] { m_db->execute(sql); }),
             QStringLiteral("Число %1 слишком велико: база данных прочла бы его как бесконечность.").arg(shown));
    QCOMPARE(rows(m_db->query(lectures)), before);
}

void TestEmbeddedBackend::procedureArguments_data()
{
    QTest::addColumn<QString>("sql");
    QTest::addColumn<QString>("expected");
    QTest::newRow("named, any order and case, missing is NULL")
        << QStringLiteral("EXEC echo_args @C = 3, @a = 'x'") << QStringLiteral("x|NULL|3|text");
    QTest::newRow("positional, missing is NULL")
        << QStringLiteral("EXEC dbo.echo_args 1, 2.5") << QStringLiteral("1|2.5|NULL|integer");
    QTest::newRow("positional then named")
        << QStringLiteral("EXEC echo_args 1.5, @c = 'c'") << QStringLiteral("1.5|NULL|c|real");
    QTest::newRow("NULL and negative") << QStringLiteral("EXECUTE [DBO].[ECHO_ARGS] NULL, -4, N'ё'")
                                       << QStringLiteral("NULL|-4|ё|null");
    QTest::newRow("no arguments") << QStringLiteral("EXEC echo_args") << QStringLiteral("NULL|NULL|NULL|null");
}

void TestEmbeddedBackend::procedureArguments()
{
    QFETCH(QString, sql);
    QFETCH(QString, expected);
    ResultSet rs;
    try {
        rs = m_db->query(sql);
    } catch (const DbError& e) {
        QFAIL(qPrintable(e.text()));
    }
    QCOMPARE(rs.columns,
             (QStringList {QStringLiteral("a"), QStringLiteral("b"), QStringLiteral("c"), QStringLiteral("a_type")}));
    QCOMPARE(rows(rs), QStringList {expected});
}

void TestEmbeddedBackend::procedureArgumentErrors_data()
{
    QTest::addColumn<QString>("sql");
    QTest::addColumn<QString>("message");
    QTest::addColumn<int>("native");
    QTest::newRow("unknown name") << QStringLiteral("EXEC echo_args @a = 1, @Dx = 2")
                                  << QStringLiteral("@Dx is not a parameter for procedure echo_args.") << 8145;
    QTest::newRow("too many positional") << QStringLiteral("EXEC echo_args 1, 2, 3, 4")
                                         << QStringLiteral("Procedure or function echo_args has too many arguments "
                                                           "specified.")
                                         << 8144;
    QTest::newRow("given twice") << QStringLiteral("EXEC echo_args 1, @A = 2")
                                 << QStringLiteral("Parameter '@a' was supplied multiple times.") << 8143;
    QTest::newRow("empty value") << QStringLiteral("EXEC echo_args @a = 1, @b =")
                                 << QStringLiteral("Incorrect syntax near '='.") << 102;
}

void TestEmbeddedBackend::procedureArgumentErrors()
{
    QFETCH(QString, sql);
    QFETCH(QString, message);
    QFETCH(int, native);
    int code = 0;
    QCOMPARE(errorOf([&] { m_db->query(sql); }, &code), message);
    QCOMPARE(code, native);
}

void TestEmbeddedBackend::procedureRaiseErrorRollsBack()
{
    int code = 0;
    QCOMPARE(errorOf([&] { m_db->execute(QStringLiteral("EXEC add_discipline @id = 50, @name = 'Тест', @fail = 1")); },
                     &code),
             QStringLiteral("Ошибка: Тест"));
    QCOMPARE(code, 50000);
    QCOMPARE(rows(m_db->query(QStringLiteral("SELECT COUNT(*) FROM discipline WHERE id_discipline = 50"))),
             QStringList {QStringLiteral("0")});

    // Without the failure the same call keeps its row and returns the last
    // step's rows.
    const ResultSet rs = m_db->query(QStringLiteral("EXEC add_discipline @id = 50, @name = 'Тест', @fail = 0"));
    QCOMPARE(rs.columns, (QStringList {QStringLiteral("id_discipline"), QStringLiteral("discipline")}));
    QCOMPARE(rows(rs), QStringList {QStringLiteral("50|Тест")});
    QCOMPARE(m_db->execute(QStringLiteral("EXEC add_discipline 51, 'Ещё', 0")), 1);
}

void TestEmbeddedBackend::procedureFailingStepRollsBack()
{
    const QString error = errorOf([&] { m_db->execute(QStringLiteral("EXEC broken_step @id = 60")); });
    QCOMPARE(error, QStringLiteral("UNIQUE constraint failed: discipline.id_discipline"));
    QCOMPARE(rows(m_db->query(QStringLiteral("SELECT COUNT(*) FROM discipline WHERE id_discipline = 60"))),
             QStringList {QStringLiteral("0")});
    // Nothing was left open: a later change is kept.
    QCOMPARE(m_db->execute(QStringLiteral("EXEC add_discipline 61, 'после', 0")), 1);
    auto second = openBackend();
    QCOMPARE(rows(second->query(QStringLiteral("SELECT discipline FROM discipline WHERE id_discipline = 61"))),
             QStringList {QStringLiteral("после")});
}

void TestEmbeddedBackend::procedureResultIsLastStepWithColumns()
{
    const ResultSet rs = m_db->query(QStringLiteral("EXEC two_results"));
    QCOMPARE(rs.columns, QStringList {QStringLiteral("second")});
    QCOMPARE(rows(rs), QStringList {QStringLiteral("2")});
    QCOMPARE(m_db->execute(QStringLiteral("EXEC two_results")), 1);
    // A procedure whose steps return no rows gives no result set.
    QVERIFY(m_db->query(QStringLiteral("EXEC [CreateGroupsMIVO] @id_educ_sh =2 ,@id_teacher =11 ,@id_group =3 "
                                       ",@QOR_user='x'"))
                .columns.isEmpty());
}

void TestEmbeddedBackend::procedureInsideATransactionOfTheCaller()
{
    QCOMPARE(m_db->execute(QStringLiteral("BEGIN")), -1);
    QCOMPARE(m_db->execute(QStringLiteral("INSERT INTO discipline VALUES (70, 'до')")), 1);
    QVERIFY_THROWS_EXCEPTION(DbError, m_db->execute(QStringLiteral("EXEC add_discipline 71, 'x', 1")));
    QCOMPARE(m_db->execute(QStringLiteral("EXEC add_discipline 72, 'y', 0")), 1);
    QCOMPARE(m_db->execute(QStringLiteral("COMMIT")), -1);
    auto second = openBackend();
    QCOMPARE(rows(second->query(QStringLiteral("SELECT id_discipline FROM discipline WHERE id_discipline >= 70"))),
             (QStringList {QStringLiteral("70"), QStringLiteral("72")}));
}

void TestEmbeddedBackend::loginProcedureWithPositionalArguments()
{
    const ResultSet rs = m_db->query(getUser(QStringLiteral("ivanov"), QStringLiteral("A1B2"), QString()));
    QCOMPARE(rs.columns.size(), 7);
    // len (the ninth argument) is "4" for a plain login: 4 + 17.
    QCOMPARE(rows(rs), QStringList {QStringLiteral("lhun`ts|Tqdq\"1|100|100||21|1")});
    QCOMPARE(rows(m_db->query(QStringLiteral("SELECT last_ip, last_host FROM QOR_login WHERE id_qor_login = 100"))),
             QStringList {QStringLiteral("10.0.0.5|HOST-1")});

    const QString changed = getUser(QStringLiteral("ivanov"), QStringLiteral("A1B2"), md5Text(QStringLiteral("new")));
    QCOMPARE(rows(m_db->query(changed)).first().section(QLatin1Char('|'), 5), QStringLiteral("51|0"));

    int code = 0;
    QCOMPARE(errorOf([&] { m_db->query(getUser(QStringLiteral("ivanov"), QStringLiteral("BAD"), QString())); }, &code),
             QStringLiteral("Неверное имя пользователя или пароль"));
    QCOMPARE(code, 50000);
}

void TestEmbeddedBackend::twoConnectionsOnOneFile()
{
    // Each reads what the other wrote; a read that has been answered holds
    // no lock that would block the other's write.
    auto other = openBackend();
    const QString read = QStringLiteral("SELECT n_lk FROM dbo.MIVO WHERE id_mivo = 1");
    QCOMPARE(rows(m_db->query(read)), QStringList {QStringLiteral("36")});
    QCOMPARE(rows(other->query(read)), QStringList {QStringLiteral("36")});
    QCOMPARE(other->execute(QStringLiteral("UPDATE [MIVO] SET [n_lk] = 40 WHERE [id_mivo] = 1 AND [n_lk] = 36")), 1);
    QCOMPARE(rows(m_db->query(read)), QStringList {QStringLiteral("40")});
    // The first connection's stale optimistic update changes nothing.
    QCOMPARE(m_db->execute(QStringLiteral("UPDATE [MIVO] SET [n_lk] = 41 WHERE [id_mivo] = 1 AND [n_lk] = 36")), 0);
    QCOMPARE(m_db->execute(QStringLiteral("UPDATE [MIVO] SET [n_lk] = 42 WHERE [id_mivo] = 1 AND [n_lk] = 40")), 1);
    QCOMPARE(rows(other->query(read)), QStringList {QStringLiteral("42")});
    QCOMPARE(other->execute(QStringLiteral("EXEC [UpdateGroupsMIVO_n_lk]  @id_educ_sh =1 ,@id_teacher =10 ,@id_group "
                                           "=1 ,@QOR_user='b' ,@n_lk=43")),
             1);
    QCOMPARE(rows(m_db->query(read)), QStringList {QStringLiteral("43")});
}

// A commit goes to a write-ahead log flushed at every commit (synchronous
// FULL): a saved row is on the disk when the save returns. The mode stays
// with the file, so the next connection finds it.
void TestEmbeddedBackend::commitsAreFlushedThroughALog()
{
    QCOMPARE(rows(m_db->query(QStringLiteral("PRAGMA journal_mode"))), QStringList {QStringLiteral("wal")});
    QCOMPARE(rows(m_db->query(QStringLiteral("PRAGMA synchronous"))), QStringList {QStringLiteral("2")});
    QCOMPARE(m_db->execute(QStringLiteral("UPDATE [MIVO] SET [n_lk] = 40 WHERE [id_mivo] = 1 AND [n_lk] = 36")), 1);
    QVERIFY(QFileInfo::exists(m_dir.filePath(m_fileName + QStringLiteral("-wal"))));
    auto other = openBackend();
    QCOMPARE(rows(other->query(QStringLiteral("PRAGMA synchronous"))), QStringList {QStringLiteral("2")});
    QCOMPARE(rows(other->query(QStringLiteral("SELECT n_lk FROM dbo.MIVO WHERE id_mivo = 1"))),
             QStringList {QStringLiteral("40")});
}

// The file taken away or damaged under the running program. A write would
// go into an unlinked file (or only into the log) and be lost when the
// program ends, while the user was told it was saved: every kind of write is
// refused, naming the file, and nothing of it is kept anywhere. Reads still
// answer from the open file.
enum class Mishap { Deleted, Renamed, Replaced, HeaderOverwritten };
enum class Write { Update, Insert, WritingProcedure, LoginProcedure, CommitOfEarlierUpdate, UpdateInTransaction };
Q_DECLARE_METATYPE(Mishap)
Q_DECLARE_METATYPE(Write)

void TestEmbeddedBackend::writesRefusedWhenTheFileIsNoLongerInPlace_data()
{
    QTest::addColumn<Mishap>("mishap");
    QTest::addColumn<Write>("write");
    const std::pair<const char*, Mishap> mishaps[] = {{"deleted", Mishap::Deleted},
                                                      {"renamed", Mishap::Renamed},
                                                      {"replaced", Mishap::Replaced},
                                                      {"header overwritten", Mishap::HeaderOverwritten}};
    const std::pair<const char*, Write> writes[] = {{"UPDATE", Write::Update},
                                                    {"INSERT", Write::Insert},
                                                    {"EXEC that inserts", Write::WritingProcedure},
                                                    {"login EXEC that updates", Write::LoginProcedure},
                                                    {"COMMIT of an earlier UPDATE", Write::CommitOfEarlierUpdate},
                                                    {"UPDATE in a transaction", Write::UpdateInTransaction}};
    for (const auto& [mishapName, mishap] : mishaps)
        for (const auto& [writeName, write] : writes)
            QTest::addRow("%s, %s", mishapName, writeName) << mishap << write;
}

void TestEmbeddedBackend::writesRefusedWhenTheFileIsNoLongerInPlace()
{
    QFETCH(Mishap, mishap);
    QFETCH(Write, write);
    const QString path = m_dir.filePath(m_fileName);
    const QString read = QStringLiteral("SELECT n_lk FROM MIVO WHERE id_mivo = 1");
    const QString update = QStringLiteral("UPDATE [MIVO] SET [n_lk] = 40 WHERE [id_mivo] = 1");
    const QString count = QStringLiteral("SELECT (SELECT COUNT(*) FROM MIVO) || '/' || (SELECT COUNT(*) FROM discipline)");
    const QString before = rows(m_db->query(count)).join(QString());

    if (write == Write::CommitOfEarlierUpdate || write == Write::UpdateInTransaction)
        QCOMPARE(m_db->execute(QStringLiteral("BEGIN TRANSACTION")), -1);
    if (write == Write::CommitOfEarlierUpdate)
        QCOMPARE(m_db->execute(update), 1);

    QByteArray header;
    switch (mishap) {
    case Mishap::Deleted:
        QVERIFY(QFile::remove(path));
        break;
    case Mishap::Renamed:
        QVERIFY(QFile::rename(path, path + QStringLiteral(".old")));
        break;
    case Mishap::Replaced:
        QVERIFY(QFile::rename(path, path + QStringLiteral(".old")));
        QVERIFY(QFile::copy(m_template, path));
        break;
    case Mishap::HeaderOverwritten: {
        QFile f(path);
        QVERIFY(f.open(QIODevice::ReadWrite));
        header = f.read(16);
        QCOMPARE(header, QByteArray("SQLite format 3", 16));
        QVERIFY(f.seek(0));
        QCOMPARE(f.write(QByteArray(16, 'x')), 16);
        break;
    }
    }

    const QString error = errorOf([&] {
        switch (write) {
        case Write::Update:
        case Write::UpdateInTransaction:
            m_db->execute(update);
            break;
        case Write::Insert:
            m_db->insert(QStringLiteral("INSERT INTO [MIVO] ([id_educ_sh], [id_teacher], [id_group], [n_lk]) "
                                        "VALUES (2, 11, 3, 1.5)"));
            break;
        case Write::WritingProcedure:
            m_db->execute(QStringLiteral("EXEC add_discipline 73, 'z', 0"));
            break;
        case Write::LoginProcedure:
            m_db->query(getUser(QStringLiteral("ivanov"), QStringLiteral("A1B2"), QString()));
            break;
        case Write::CommitOfEarlierUpdate:
            m_db->execute(QStringLiteral("COMMIT TRANSACTION"));
            break;
        }
    });
    QVERIFY2(error.contains(QDir::toNativeSeparators(path)), qPrintable(error));
    QVERIFY2(error.contains(QStringLiteral("Изменение не сохранено")), qPrintable(error));
    QVERIFY2(error.contains(mishap == Mishap::HeaderOverwritten ? QStringLiteral("повреждён")
                                                                 : QStringLiteral("удалён или заменён")),
             qPrintable(error));
    if (write == Write::UpdateInTransaction)
        m_db->execute(QStringLiteral("ROLLBACK TRANSACTION"));

    if (mishap == Mishap::HeaderOverwritten) {
        // Nothing went to the log either: with the header put back, the
        // file holds what it held.
        QFile f(path);
        QVERIFY(f.open(QIODevice::ReadWrite));
        QCOMPARE(f.write(header), 16);
        f.close();
        auto other = openBackend();
        QCOMPARE(rows(other->query(read)), QStringList {QStringLiteral("36")});
        QCOMPARE(rows(other->query(count)).join(QString()), before);
        return;
    }
    // The connection still reads its file, which holds what it held ...
    QCOMPARE(rows(m_db->query(read)), QStringList {QStringLiteral("36")});
    QCOMPARE(rows(m_db->query(count)).join(QString()), before);
    QCOMPARE(rows(m_db->query(QStringLiteral("EXEC echo_args 1, 'x', NULL")), 2),
             QStringList {QStringLiteral("1|x")});
    // ... and so does the moved file when it is opened again: no transaction
    // was left open and nothing was written later.
    if (mishap != Mishap::Deleted) {
        m_db.reset();
        auto moved = std::make_unique<EmbeddedBackend>(m_dir.path());
        moved->open({m_fileName + QStringLiteral(".old"), QStringLiteral("QOR"), kAppUser, kAppPassword});
        QCOMPARE(rows(moved->query(read)), QStringList {QStringLiteral("36")});
        QCOMPARE(rows(moved->query(count)).join(QString()), before);
    }
}

// Every statement of the windows, in the order a user meets them, on a demo
// database as the program creates it: each must run, and the cascade must
// find something at every step.
void TestEmbeddedBackend::everyStatementOnTheDemoDatabase()
{
    namespace demo = mivo::db::demo;
    const QString file = m_dir.filePath(QStringLiteral("demo.sqlite"));
    demo::createDemoDatabase(file, demo::DemoOptions {});

    // The login: first the settings file's account, then the user's own.
    EmbeddedBackend first(m_dir.path());
    first.open({QStringLiteral("demo.sqlite"), QString(demo::kCatalogue), QString(demo::kSettingsUser),
                QString(demo::kSettingsPassword)});
    const ResultSet user
        = first.query(getUser(QString(demo::kDemoUser.login), md5Text(QString(demo::kDemoUser.password)), QString()));
    QCOMPARE(user.rows.size(), 1);
    QCOMPARE(user.columns.size(), 6);
    QCOMPARE(user.rows[0][2].toInt(), demo::kDemoUser.idQorLogin);
    QVERIFY_THROWS_EXCEPTION(
        DbError, first.query(getUser(QString(demo::kDemoUser.login), md5Text(QStringLiteral("x")), QString())));
    first.close();

    EmbeddedBackend db(m_dir.path());
    db.open({QStringLiteral("demo.sqlite"), QString(demo::kCatalogue), QString(demo::kUserDbAccount),
             QString(demo::kUserDbPassword)});
    QVERIFY(db.query(QStringLiteral("SELECT GETDATE()")).hasRows());
    QCOMPARE(db.execute(QStringLiteral("SET DATEFORMAT dmy")), -1);

    auto run = [&](const QString& sql) {
        try {
            return db.query(sql);
        } catch (const DbError& e) {
            QTest::qFail(qPrintable(e.text() + QStringLiteral(" in: ") + sql), __FILE__, __LINE__);
            throw;
        }
    };
    auto value = [](const ResultSet& rs, const char* column, int row = 0) {
        const int c = rs.columnIndex(QLatin1String(column));
        return c < 0 || row >= rs.rows.size() ? QString() : render(rs.rows[row][c]);
    };
    const QString idUser = QString::number(demo::kDemoUser.idQorLogin);

    // Main window.
    QVERIFY(run(QStringLiteral("SELECT dbo.t_fio.s_t_fio FROM dbo.QORTeacher INNER JOIN dbo.t_fio ON "
                               "dbo.QORTeacher.id_teacher = dbo.t_fio.id_teacher WHERE dbo.QORTeacher.id_qor_login =")
                + idUser)
                .hasRows());
    QVERIFY(run(QStringLiteral("SELECT  n_field FROM  VuzDefaults WHERE  id_vuz_defaults = 22")).hasRows());
    const QString year = value(run(QStringLiteral("SELECT id_a_year FROM V_GetCurrentAcademicIdYear")), "id_a_year");
    QCOMPARE(year, QString::number(demo::kCurrentYearId));
    for (const char* sql :
         {"SELECT  id_a_year, p32, sh_year, u_god\r\nFROM  a_year",
          "SELECT id_w_s, p42\r\nFROM w_s\r\nWHERE     (id_w_s <> 3)\r\nORDER BY ws_sort",
          "Select 0 As id_plan_fakt, 'План' As plan_fakt\r\nUnion\r\nSelect 1 As id_plan_fakt, 'Факт' "
          "As plan_fakt",
          "SELECT id_type_chasov, n_type_chasov\r\nFROM TypeChasov",
          "SELECT *\r\nFROM  mivo_elements\r\nORDER BY order_pole",
          "SELECT  id_vid_zaniatiy, name_vid_zaniatiy\r\nFROM  vid_zaniatiy", "SELECT *\r\nFROM   MIVO",
          "SELECT top(0)*\r\nFROM  dbo.MIVO_examenator"})
        QVERIFY(!run(QString::fromUtf8(sql)).columns.isEmpty());
    const ResultSet departments = run(QStringLiteral("SELECT User_Kafedra.id_kafedra, Kafedra.f1 FROM User_Kafedra, "
                                                     "Kafedra WHERE User_Kafedra.id_kafedra = Kafedra.id_kafedra  AND "
                                                     "User_Kafedra.id_login =")
                                      + idUser + QStringLiteral(" ORDER BY Kafedra.f1"));
    QCOMPARE(departments.rows.size(), 1);
    const QString kafedra = value(departments, "id_kafedra");
    QVERIFY(run(QStringLiteral("SELECT id_teacher, t_fio FROM dbo.GetTFIO_with_pps(4, ") + kafedra + QLatin1Char(')'))
                .hasRows());

    // Load-distribution window: walk the cascade to a group with load rows.
    const ResultSet halfYears = run(QStringLiteral("SELECT id_w_s, p42 FROM w_s WHERE (id_w_s <> 3) ORDER BY ws_sort"));
    bool reachedLoad = false;
    for (int h = 0; h < halfYears.rows.size() && !reachedLoad; ++h) {
        const QString ws = value(halfYears, "id_w_s", h);
        const ResultSet sems = run(semesters(year, kafedra, ws, QStringLiteral("0")));
        for (int si = 0; si < sems.rows.size() && !reachedLoad; ++si) {
            const QString semester = value(sems, "id_semester", si);
            const ResultSet facs = run(faculties(year, kafedra, semester, QStringLiteral("0")));
            QVERIFY(facs.hasRows());
            const QString idRate = value(
                run(QStringLiteral("SELECT id_rate FROM dbo.semester WHERE id_semester =") + semester), "id_rate");
            for (int f = 0; f < facs.rows.size() && !reachedLoad; ++f) {
                const QString faculty = value(facs, "id_faculty", f);
                const ResultSet disciplines
                    = run(QStringLiteral("EXEC [dbo].[SP_discipline_educ_sh_select]   @id_a_year =") + year
                          + QStringLiteral(", @id_kafedra =") + kafedra + QStringLiteral(", @id_semester =") + semester
                          + QStringLiteral(", @id_faculty =") + faculty);
                QVERIFY(disciplines.hasRows());
                for (int d = 0; d < disciplines.rows.size() && !reachedLoad; ++d) {
                    const QString educ = value(disciplines, "id_educ_sh", d);
                    QVERIFY(run(disciplineHours(educ)).hasRows());
                    run(QStringLiteral("SELECT id_ebe_var FROM dbo.V_id_ebe_var WHERE id_educ_sh =") + educ);
                    const ResultSet grs = run(groups(educ));
                    for (int g = 0; g < grs.rows.size() && !reachedLoad; ++g) {
                        const QString group = value(grs, "id_group", g);
                        QCOMPARE(run(currentStudents(group, idRate)).rows.size(), 1);
                        run(plannedStudents(year, group));
                        const ResultSet load = run(QStringLiteral("Select * From mivo Where id_educ_sh=") + educ
                                                   + QStringLiteral(" AND id_group =") + group);
                        if (!load.hasRows())
                            continue;
                        reachedLoad = true;
                        const QString teacher = value(load, "id_teacher");
                        const QString idMivo = value(load, "id_mivo");
                        const QString lectures = value(load, "n_lk");
                        QCOMPARE(run(marksOfEntry(educ)).rows.size(), 1);
                        run(QStringLiteral("EXEC [dbo].[SP_Group_all]  @id_educ_sh =") + educ
                            + QStringLiteral(" ,@id_teacher=") + teacher);
                        QVERIFY(run(streamGroups(educ, teacher)).hasRows());
                        if (lectures != QLatin1String("NULL"))
                            QVERIFY(run(sameLectureHours(educ, teacher, lectures)).hasRows());
                        const ResultSet candidates = run(copyCandidates(year, faculty, semester, educ, teacher));
                        QVERIFY(run(teacherGroups(educ, teacher)).hasRows());
                        run(QStringLiteral("SELECT * FROM dbo.MIVO_examenator WHERE id_educ_sh =") + educ);

                        // The writing statements of the dialogs.
                        const qint64 before = run(QStringLiteral("SELECT COUNT(*) FROM MIVO")).rows[0][0].toLongLong();
                        if (candidates.hasRows()) {
                            const QString target = value(candidates, "id_group");
                            QCOMPARE(db.execute(copyStatement(target, QStringLiteral("demo"),
                                                              QStringLiteral("12.12.2026 13:45:07"), idMivo)),
                                     1);
                            db.execute(QStringLiteral("EXEC [CreateGroupsMIVO]  @id_educ_sh =") + educ
                                       + QStringLiteral(" ,@id_teacher =") + teacher + QStringLiteral(" ,@id_group =")
                                       + group + QStringLiteral(" ,@QOR_user='demo'"));
                        }
                        db.execute(QStringLiteral("EXEC [UpdateGroupsMIVO_n_lk]  @id_educ_sh =") + educ
                                   + QStringLiteral(" ,@id_teacher =") + teacher + QStringLiteral(" ,@id_group =")
                                   + group + QStringLiteral(" ,@QOR_user='demo' ,@n_lk=1.5"));
                        QVERIFY(run(sameLectureHours(educ, teacher, QStringLiteral("1.5"))).hasRows());
                        const qint64 after = run(QStringLiteral("SELECT COUNT(*) FROM MIVO")).rows[0][0].toLongLong();
                        QCOMPARE(after, before + (candidates.hasRows() ? 1 : 0));
                    }
                }
            }
        }
    }
    QVERIFY2(reachedLoad, "no load row reached through the cascade");

    // Elective window and streams: walk to a teacher's stream.
    bool reachedStream = false;
    for (int h = 0; h < halfYears.rows.size() && !reachedStream; ++h) {
        const QString ws = value(halfYears, "id_w_s", h);
        const ResultSet sems = run(semesters(year, kafedra, ws, QStringLiteral("1")));
        for (int si = 0; si < sems.rows.size() && !reachedStream; ++si) {
            const QString semester = value(sems, "id_semester", si);
            const ResultSet facs = run(faculties(year, kafedra, semester, QStringLiteral("1")));
            for (int f = 0; f < facs.rows.size() && !reachedStream; ++f) {
                const QString faculty = value(facs, "id_faculty", f);
                run(specialities(faculty));
                const ResultSet disciplines
                    = run(QStringLiteral("EXEC [dbo].[SP_discipline_educ_sh_select_kpv]   @id_a_year =") + year
                          + QStringLiteral(", @id_kafedra =") + kafedra + QStringLiteral(", @id_semester =") + semester
                          + QStringLiteral(", @id_faculty =") + faculty);
                for (int d = 0; d < disciplines.rows.size() && !reachedStream; ++d) {
                    Stream s;
                    s.kafedra = kafedra;
                    s.year = year;
                    s.ws = ws;
                    s.semester = semester;
                    s.faculty = faculty;
                    s.educSh = value(disciplines, "id_educ_sh", d);
                    s.discipline = value(disciplines, "id_discipline", d);
                    s.examination = value(disciplines, "id_examination", d);
                    s.oz = value(disciplines, "o_z", d);
                    s.kredit = value(disciplines, "Krdt", d);
                    s.fEduc = value(disciplines, "id_f_educ", d);
                    // The stream window and the next number take full-time
                    // streams only.
                    if (s.oz != QLatin1String("0"))
                        continue;
                    QVERIFY(run(disciplineHours(s.educSh)).hasRows());
                    run(QStringLiteral("SELECT id_ebe_var FROM dbo.V_id_ebe_var WHERE id_educ_sh =") + s.educSh);
                    const ResultSet teachers
                        = run(QStringLiteral("SELECT id_teacher, t_fio FROM dbo.GetTFIO_with_pps(4, ") + kafedra
                              + QLatin1Char(')'));
                    for (int t = 0; t < teachers.rows.size() && !reachedStream; ++t) {
                        s.teacher = value(teachers, "id_teacher", t);
                        const ResultSet streams = run(streamList(s));
                        if (!streams.hasRows())
                            continue;
                        reachedStream = true;
                        const QString stream = value(streams, "subGroup");
                        QVERIFY(run(streamRows(s, stream)).hasRows());
                        QCOMPARE(run(registeredStudents(s, stream)).rows.size(), 1);
                        QVERIFY(run(streamFaculties(s)).hasRows());
                        const ResultSet list = run(streamWindowList(s));
                        run(plannedCounts(s, list.hasRows() ? value(list, "id_mivoKrdt") : QStringLiteral("0"),
                                          stream));
                        const QString next = QString::number(run(nextStreamNumber(s)).rows[0][0].toLongLong() + 1);
                        db.execute(createStream(s, QStringLiteral("1"), next, QStringLiteral("demo"),
                                                QStringLiteral("1"), QStringLiteral("Леч1, 3-курс, 1,2 -группа")));
                        QCOMPARE(render(run(nextStreamNumber(s)).rows[0][0]), next);
                        const ResultSet created = run(streamRows(s, next));
                        QCOMPARE(created.rows.size(), 1);
                        const QString idMivoKrdt = value(created, "id_mivoKrdt");
                        QCOMPARE(db.execute(QStringLiteral("DELETE FROM [QOR].[dbo].[MIVO_krdt_kolst] WHERE "
                                                           "id_mivokrdt =")
                                            + idMivoKrdt),
                                 1);
                    }
                }
            }
        }
    }
    QVERIFY2(reachedStream, "no elective stream reached through the cascade");
}

QTEST_GUILESS_MAIN(TestEmbeddedBackend)
#include "test_embedded_backend.moc"
