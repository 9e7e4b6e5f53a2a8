#include "load/carry_forward.h"

#include "db/connection.h"
#include "db/db_error.h"
#include "db/hour_kinds.h"
#include "db/hours.h"
#include "db/sql_text.h"
#include "db/transaction.h"

#include <QHash>
#include <QSet>

#include <algorithm>
#include <cmath>
#include <limits>
#include <map>

namespace mivo::load {

namespace {

using db::ResultSet;
namespace sql = db::sql;

constexpr double kInfinite = std::numeric_limits<double>::infinity();

double round2(double v)
{
    return std::round(v * 100.0) / 100.0;
}

// The rows of a result by column name. The names are the program's own
// constants, so a column is looked up by the name's address after the
// first time: thousands of rows are read without making a string.
class Columns {
public:
    explicit Columns(const ResultSet& rs) : m_rs(rs) { }
    const QVariant& at(int row, const char* column) const
    {
        auto it = m_index.constFind(column);
        if (it == m_index.constEnd())
            it = m_index.insert(column, m_rs.columnIndex(QString::fromLatin1(column)));
        static const QVariant null;
        return *it < 0 ? null : m_rs.rows[row].at(*it);
    }
    qint64 key(int row, const char* column) const { return at(row, column).toLongLong(); }
    QString text(int row, const char* column) const { return at(row, column).toString(); }
    int count() const { return int(m_rs.rows.size()); }

private:
    const ResultSet& m_rs;
    mutable QHash<const char*, int> m_index;
};

// ", alias.n_lk, alias.n_lb ...": every kind of hours of a load row.
QString hourColumns(const QString& alias)
{
    QString s;
    for (const db::HourKind& k : db::hourKinds())
        s += QStringLiteral(", ") + alias + QLatin1Char('.') + k.name();
    return s;
}

// ", e.p51, e.p52 ...": the plan columns of the kinds checked against the plan.
QString planColumns(const QString& alias)
{
    QString s;
    for (const db::HourKind* k : db::plannedHourKinds())
        s += QStringLiteral(", ") + alias + QLatin1Char('.') + QString::fromLatin1(k->planColumn);
    return s;
}

size_t kindIndex(const db::HourKind* kind)
{
    return size_t(kind - db::hourKinds().data());
}

// A value as written into a statement and compared with what is stored:
// floating values with every digit needed to meet the stored value.
QString exactLiteral(const QVariant& v)
{
    if (!v.isNull() && (v.typeId() == QMetaType::Double || v.typeId() == QMetaType::Float))
        return sql::exactNumber(v.toDouble());
    return sql::literal(v);
}

// The criterion that a column still holds a value.
QString holds(const QString& column, const QVariant& value)
{
    if (value.isNull() || !value.isValid())
        return column + QStringLiteral(" IS NULL");
    return column + QStringLiteral(" = ") + exactLiteral(value);
}

QString inList(const std::vector<qint64>& keys)
{
    QStringList parts;
    for (qint64 k : keys)
        parts << sql::integer(k);
    return parts.join(QStringLiteral(", "));
}

// A curriculum entry as the preview reads it, with its groups in their
// order (id_sub_group_int, then name).
struct Entry {
    qint64 id = 0;
    qint64 year = 0;
    qint64 discipline = 0;
    qint64 semester = 0;
    qint64 faculty = 0;
    qint64 speciality = 0;
    qint64 fEduc = 0;
    qint64 halfYear = 0;
    bool elective = false;
    QVariant ebe, credits, examination;
    std::vector<double> plan; // per planned kind; NULL as 0
    QString disciplineName, semesterName;
    std::vector<std::pair<qint64, QString>> groups;
    int rowsLastYear = 0; // plan rows with a teacher, to choose among look-alikes
};

struct LoadRow {
    qint64 id = 0;
    QVariant teacher;
    QString teacherName;
    std::vector<QVariant> hours;
    QVariantMap carried; // columns copied as they are
};

std::vector<QVariant> hoursOf(const Columns& c, int row)
{
    std::vector<QVariant> hours;
    hours.reserve(db::hourKinds().size());
    for (const db::HourKind& k : db::hourKinds())
        hours.push_back(c.at(row, k.field));
    return hours;
}

// The largest change of a planned kind against last year's plan, as a share.
double planChange(const std::vector<double>& now, const std::vector<double>& before)
{
    double change = 0;
    for (size_t i = 0; i < now.size() && i < before.size(); ++i) {
        if (std::fabs(now[i] - before[i]) < 1e-9)
            continue;
        change = std::max(change, before[i] <= 0 ? kInfinite : std::fabs(now[i] - before[i]) / before[i]);
    }
    return change;
}

// Proposed rows of one group (stream): last year's rows with teachers, each
// kind checked against the plan given this year's plan hours in the share
// the row had of the kind last year; a kind no plan speaks of is not
// carried, only named. Shares are rounded to hundredths, the last row of a
// kind taking what rounding left, so that the rows add up to the plan.
void shareThePlan(std::vector<CarryRow>& rows, const std::vector<LoadRow>& last, const std::vector<double>& plan)
{
    const std::vector<const db::HourKind*> planned = db::plannedHourKinds();
    const std::vector<db::HourKind>& kinds = db::hourKinds();
    std::vector<double> total(planned.size(), 0);
    for (const LoadRow& r : last)
        for (size_t p = 0; p < planned.size(); ++p)
            total[p] += r.hours[kindIndex(planned[p])].toDouble();
    std::vector<int> lastWith(planned.size(), -1);
    for (size_t i = 0; i < rows.size(); ++i) {
        CarryRow& row = rows[i];
        const LoadRow& r = last[i];
        row.hours.assign(kinds.size(), QVariant());
        for (size_t p = 0; p < planned.size(); ++p) {
            const size_t k = kindIndex(planned[p]);
            // A kind the row had no hours of (0 is the table's default) is
            // not the row's kind.
            const double had = r.hours[k].toDouble();
            if (had == 0 || plan[p] <= 0 || total[p] <= 0)
                continue;
            row.hours[k] = round2(plan[p] * had / total[p]);
            lastWith[p] = int(i);
        }
        for (size_t k = 0; k < kinds.size(); ++k) {
            if (kinds[k].planned() || r.hours[k].isNull() || r.hours[k].toDouble() == 0)
                continue;
            row.notCarried << (kinds[k].shown() ? kinds[k].gridTitle() : kinds[k].name()) + QLatin1Char(' ')
                    + sql::displayText(r.hours[k]);
        }
    }
    for (size_t p = 0; p < planned.size(); ++p) {
        if (lastWith[p] < 0)
            continue;
        const size_t k = kindIndex(planned[p]);
        double sum = 0;
        for (const CarryRow& row : rows)
            sum += row.hours[k].toDouble();
        QVariant& v = rows[size_t(lastWith[p])].hours[k];
        v = round2(v.toDouble() + plan[p] - sum);
    }
}

// Rows proposed after last year's rows of a group (stream): the base row
// with each one's teacher (none when the teacher no longer works for the
// department: `present`, id -> name) and columns, finished by `finish`,
// with this year's plan shared out.
void propose(std::vector<CarryRow>& out, const CarryRow& base, const std::vector<LoadRow>& last,
             const std::vector<double>& plan, const QHash<qint64, QString>& present,
             const std::function<void(CarryRow&)>& finish = {})
{
    std::vector<CarryRow> proposed;
    for (const LoadRow& r : last) {
        CarryRow row = base;
        row.sourceRow = r.id;
        row.lastTeacher = r.teacher;
        row.lastTeacherName = r.teacherName;
        const auto it = present.constFind(r.teacher.toLongLong());
        if (it != present.constEnd()) {
            row.teacher = r.teacher.toLongLong();
            row.teacherName = *it;
        } else {
            row.teacherGone = true;
        }
        for (auto c = r.carried.constBegin(); c != r.carried.constEnd(); ++c)
            row.columns.insert(c.key(), c.value());
        if (finish)
            finish(row);
        proposed.push_back(std::move(row));
    }
    shareThePlan(proposed, last, plan);
    for (CarryRow& row : proposed)
        out.push_back(std::move(row));
}

QString streamTarget(const QVariant& subgroup, const QVariant& oz)
{
    return QStringLiteral("поток %1, %2")
        .arg(subgroup.toString(), oz.toInt() == 1 ? QStringLiteral("заочная") : QStringLiteral("очная"));
}

QString streamKey(qint64 discipline, qint64 semester, const QVariant& teacher, const QVariant& subgroup,
                  const QVariant& oz)
{
    return QStringLiteral("%1:%2:%3:%4:%5")
        .arg(discipline)
        .arg(semester)
        .arg(db::keyText(teacher), db::keyText(subgroup), db::keyText(oz));
}

} // namespace

// A preview read: every row starts without a reason, checked, and the share
// decides.
static CarryPreview finished(CarryPreview preview, double share)
{
    for (CarryRow& row : preview.rows)
        row.checked = true;
    preview.applyShare(share);
    return preview;
}

// --- rows --------------------------------------------------------------------

QString CarryRow::hoursText() const
{
    QStringList parts;
    const std::vector<db::HourKind>& kinds = db::hourKinds();
    for (size_t k = 0; k < kinds.size() && k < hours.size(); ++k) {
        if (hours[k].isNull())
            continue;
        const QString word = kinds[k].planWord ? QString::fromUtf8(kinds[k].planWord) : kinds[k].gridTitle();
        parts << word + QLatin1Char(' ') + sql::displayText(hours[k]);
    }
    return parts.join(QStringLiteral(", "));
}

QString CarryRow::describe() const
{
    QStringList parts {discipline, semester, target};
    const QString who = teacher.isNull() ? lastTeacherName : teacherName;
    if (!who.isEmpty())
        parts << who;
    parts.removeAll(QString());
    return parts.join(QStringLiteral(", "));
}

QString carryReasonText(CarryReason reason, int percent)
{
    switch (reason) {
    case CarryReason::None:
        return {};
    case CarryReason::NoMatch:
        return QStringLiteral("нет соответствия в прошлом году");
    case CarryReason::TeacherGone:
        return QStringLiteral("преподаватель не работает на кафедре");
    case CarryReason::TargetHasRows:
        return QStringLiteral("у группы уже есть строки");
    case CarryReason::PlanDiffers:
        return QStringLiteral("план отличается более чем на %1%").arg(percent);
    }
    return {};
}

void CarryPreview::decide(CarryRow& row)
{
    CarryReason reason = CarryReason::None;
    if (row.noMatch)
        reason = CarryReason::NoMatch;
    else if (row.targetHasRows)
        reason = CarryReason::TargetHasRows;
    else if (row.teacher.isNull())
        reason = CarryReason::TeacherGone;
    else if (row.planChange > m_share + 1e-9)
        reason = CarryReason::PlanDiffers;
    if (reason != row.reason) {
        row.reason = reason;
        row.checked = reason == CarryReason::None;
    }
    if (!row.checkable())
        row.checked = false;
}

void CarryPreview::applyShare(double share)
{
    m_share = std::isfinite(share) && share >= 0 ? share : 0;
    for (CarryRow& row : rows)
        decide(row);
}

void CarryPreview::chooseTeacher(size_t index, const QVariant& teacher)
{
    if (index >= rows.size())
        return;
    CarryRow& row = rows[index];
    if (!row.teacherGone)
        return;
    row.teacher = teacher.isNull() ? QVariant() : QVariant(teacher.toLongLong());
    row.teacherName.clear();
    for (const auto& [id, name] : teachers)
        if (!row.teacher.isNull() && id == row.teacher.toLongLong())
            row.teacherName = name;
    if (row.kind == CarryRow::Kind::Stream) {
        const QVariantMap& c = row.columns;
        row.targetHasRows = streamsThisYear.contains(
            streamKey(c.value(QStringLiteral("id_discipline")).toLongLong(),
                      c.value(QStringLiteral("id_semester")).toLongLong(), row.teacher,
                      c.value(QStringLiteral("subgroup")), c.value(QStringLiteral("id_o_z"))));
    }
    const CarryReason before = row.reason;
    decide(row);
    // A teacher chosen is a wish to write the row, unless something else
    // still stands in its way.
    if (row.reason == before && row.reason == CarryReason::None)
        row.checked = true;
}

int CarryPreview::checkedCount() const
{
    return int(std::count_if(rows.begin(), rows.end(), [](const CarryRow& r) { return r.checked; }));
}

// --- preview -------------------------------------------------------------------

CarryForward::CarryForward(db::Connection& connection) : m_connection(connection) { }

CarryPreview CarryForward::preview(const CarryScope& scope, double share)
{
    CarryPreview out;
    out.scope = scope;
    const QString k = sql::integer(scope.department);
    const QString y = sql::integer(scope.year);

    const ResultSet yearRows = m_connection.query(
        QStringLiteral("SELECT t.p32 AS year_name, p.id_a_year AS last_year, p.p32 AS last_year_name "
                       "FROM dbo.a_year t LEFT OUTER JOIN dbo.a_year p ON p.sh_year = t.sh_year - 1 "
                       "WHERE t.id_a_year = ")
        + y);
    if (!yearRows.hasRows())
        throw db::DbError(QStringLiteral("Учебный год %1 не найден в базе данных.").arg(scope.year));
    const Columns yc(yearRows);
    out.yearName = yc.text(0, "year_name");
    out.lastYear = yc.key(0, "last_year");
    out.lastYearName = yc.text(0, "last_year_name");
    const QString years = out.lastYear ? y + QStringLiteral(", ") + sql::integer(out.lastYear) : y;

    const ResultSet teacherRows
        = m_connection.query(QStringLiteral("SELECT id_teacher, t_fio FROM dbo.GetTFIO_with_pps(4, ") + k
                             + QLatin1Char(')'));
    QHash<qint64, QString> present;
    {
        const Columns c(teacherRows);
        for (int r = 0; r < c.count(); ++r) {
            out.teachers.emplace_back(c.key(r, "id_teacher"), c.text(r, "t_fio"));
            present.insert(c.key(r, "id_teacher"), c.text(r, "t_fio"));
        }
    }

    // The curriculum entries of both years, then their groups.
    const ResultSet entryRows = m_connection.query(
        QStringLiteral("SELECT e.id_educ_sh, e.id_a_year, e.id_discipline, e.id_semester, e.id_faculty, "
                       "e.id_speciality, e.id_f_educ, e.isSelect, ISNULL(e.id_ebe_var, 0) AS id_ebe_var, e.Krdt, "
                       "e.id_examination")
        + planColumns(QStringLiteral("e"))
        + QStringLiteral(", d.discipline, s.p43, s.id_w_s FROM dbo.educ_sh e "
                         "INNER JOIN dbo.discipline d ON d.id_discipline = e.id_discipline "
                         "INNER JOIN dbo.semester s ON s.id_semester = e.id_semester "
                         "WHERE e.id_kafedra = ")
        + k + QStringLiteral(" AND e.id_a_year IN (") + years
        + QStringLiteral(") ORDER BY d.discipline, e.id_semester, e.id_educ_sh"));
    std::vector<Entry> entries;
    QHash<qint64, size_t> entryAt;
    {
        const Columns c(entryRows);
        const std::vector<const db::HourKind*> planned = db::plannedHourKinds();
        for (int r = 0; r < c.count(); ++r) {
            Entry e;
            e.id = c.key(r, "id_educ_sh");
            e.year = c.key(r, "id_a_year");
            e.discipline = c.key(r, "id_discipline");
            e.semester = c.key(r, "id_semester");
            e.faculty = c.key(r, "id_faculty");
            e.speciality = c.key(r, "id_speciality");
            e.fEduc = c.key(r, "id_f_educ");
            e.halfYear = c.key(r, "id_w_s");
            e.elective = c.key(r, "isSelect") != 0;
            e.ebe = c.at(r, "id_ebe_var");
            e.credits = c.at(r, "Krdt");
            e.examination = c.at(r, "id_examination");
            for (const db::HourKind* kind : planned)
                e.plan.push_back(c.at(r, kind->planColumn).toDouble());
            e.disciplineName = c.text(r, "discipline");
            e.semesterName = c.text(r, "p43");
            entryAt.insert(e.id, entries.size());
            entries.push_back(std::move(e));
        }
    }
    const ResultSet groupRows = m_connection.query(
        QStringLiteral("SELECT e.id_educ_sh, g.id_group, g.p20, g.id_sub_group_int FROM dbo.educ_sh e "
                       "INNER JOIN dbo.semester s ON s.id_semester = e.id_semester "
                       "INNER JOIN dbo.g_s gs ON gs.id_speciality = e.id_speciality "
                       "INNER JOIN dbo.g_r_y y ON y.id_a_year = e.id_a_year AND y.id_group = gs.id_group "
                       "AND y.id_rate = s.id_rate "
                       "INNER JOIN dbo.[group] g ON g.id_group = gs.id_group "
                       "WHERE e.id_kafedra = ")
        + k + QStringLiteral(" AND e.isSelect = 0 AND e.id_a_year IN (") + years
        + QStringLiteral(") GROUP BY e.id_educ_sh, g.id_group, g.p20, g.id_sub_group_int "
                         "ORDER BY e.id_educ_sh, g.id_sub_group_int, g.p20"));
    {
        const Columns c(groupRows);
        for (int r = 0; r < c.count(); ++r) {
            const auto it = entryAt.constFind(c.key(r, "id_educ_sh"));
            if (it != entryAt.constEnd())
                entries[*it].groups.emplace_back(c.key(r, "id_group"), c.text(r, "p20"));
        }
    }

    // The load rows of both years: last year's plan rows are carried; any
    // row of this year keeps its group from being proposed.
    const ResultSet loadRows = m_connection.query(
        QStringLiteral("SELECT m.id_mivo, m.id_educ_sh, m.id_group, m.id_teacher, tf.t_fio, e.id_a_year, "
                       "ISNULL(m.plan_fakt, 0) AS plan_fakt, m.id_type_chasov, m.isKPV, m.Vedomost, m.beg_nedel, "
                       "m.end_nedel")
        + hourColumns(QStringLiteral("m"))
        + QStringLiteral(" FROM dbo.MIVO m INNER JOIN dbo.educ_sh e ON e.id_educ_sh = m.id_educ_sh "
                         "LEFT OUTER JOIN dbo.t_fio tf ON tf.id_teacher = m.id_teacher "
                         "WHERE e.id_kafedra = ")
        + k + QStringLiteral(" AND e.isSelect = 0 AND (e.id_a_year = ") + y
        + (out.lastYear ? QStringLiteral(" OR e.id_a_year = ") + sql::integer(out.lastYear)
                              + QStringLiteral(" AND ISNULL(m.plan_fakt, 0) = 0 AND m.id_teacher IS NOT NULL")
                        : QString())
        + QStringLiteral(") ORDER BY m.id_educ_sh, m.id_group, m.id_mivo"));
    QSet<QString> groupsWithRows; // "entry:group" of this year
    QHash<QString, std::vector<LoadRow>> lastRows; // "entry:group" of last year
    {
        const Columns c(loadRows);
        for (int r = 0; r < c.count(); ++r) {
            const QString at = QString::number(c.key(r, "id_educ_sh")) + QLatin1Char(':')
                + QString::number(c.key(r, "id_group"));
            if (c.key(r, "id_a_year") == scope.year) {
                groupsWithRows.insert(at);
                continue;
            }
            if (c.key(r, "plan_fakt") != 0 || c.at(r, "id_teacher").isNull())
                continue;
            LoadRow row;
            row.id = c.key(r, "id_mivo");
            row.teacher = c.key(r, "id_teacher");
            row.teacherName = c.text(r, "t_fio");
            row.hours = hoursOf(c, r);
            for (const char* col : {"id_type_chasov", "isKPV", "Vedomost", "beg_nedel", "end_nedel"})
                row.carried.insert(QString::fromLatin1(col), c.at(r, col));
            lastRows[at].push_back(std::move(row));
            const auto e = entryAt.constFind(c.key(r, "id_educ_sh"));
            if (e != entryAt.constEnd())
                ++entries[*e].rowsLastYear;
        }
    }

    // Last year's look-alike of an entry: the same discipline, semester,
    // faculty, speciality and form of study; among several, the one with
    // the most rows.
    QHash<QString, const Entry*> lastEntryOf;
    const auto matchKey = [](const Entry& e) {
        return QStringLiteral("%1:%2:%3:%4:%5:%6")
            .arg(e.discipline)
            .arg(e.semester)
            .arg(e.faculty)
            .arg(e.speciality)
            .arg(e.fEduc)
            .arg(e.elective ? 1 : 0);
    };
    for (const Entry& e : entries) {
        if (e.year == scope.year)
            continue;
        const Entry*& best = lastEntryOf[matchKey(e)];
        if (!best || e.rowsLastYear > best->rowsLastYear)
            best = &e;
    }

    // --- regular entries: group by group ---------------------------------
    for (const Entry& e : entries) {
        if (e.year != scope.year || e.elective || (scope.entry && e.id != scope.entry))
            continue;
        const Entry* last = lastEntryOf.value(matchKey(e));
        const double change = last ? planChange(e.plan, last->plan) : 0;
        for (size_t gi = 0; gi < e.groups.size(); ++gi) {
            const auto& [group, groupName] = e.groups[gi];
            CarryRow base;
            base.kind = CarryRow::Kind::Group;
            base.entry = e.id;
            base.discipline = e.disciplineName;
            base.semester = e.semesterName;
            base.group = group;
            base.target = groupName;
            base.hours.assign(db::hourKinds().size(), QVariant());
            base.planChange = change;
            base.targetHasRows = groupsWithRows.contains(QString::number(e.id) + QLatin1Char(':')
                                                         + QString::number(group));
            base.columns.insert(QStringLiteral("id_educ_sh"), e.id);
            base.columns.insert(QStringLiteral("id_group"), group);
            base.columns.insert(QStringLiteral("id_ebe_var"), e.ebe);
            // Groups are matched by their order: the first of this year takes
            // what the first of last year had, and so on.
            const std::vector<LoadRow>* source = nullptr;
            if (last && gi < last->groups.size()) {
                const auto it = lastRows.constFind(QString::number(last->id) + QLatin1Char(':')
                                                   + QString::number(last->groups[gi].first));
                if (it != lastRows.constEnd() && !it->empty())
                    source = &*it;
            }
            if (!source) {
                base.noMatch = true;
                out.rows.push_back(std::move(base));
                continue;
            }
            propose(out.rows, base, *source, e.plan, present);
        }
    }

    // --- elective disciplines: stream by stream ----------------------------
    // Streams belong to a discipline of a semester, whatever speciality its
    // students come from; the plan of a stream is the discipline's for one
    // group (the largest among its entries, as the overview reads it).
    struct Unit {
        std::vector<const Entry*> entries;
        std::vector<double> plan;
    };
    std::map<std::pair<QString, qint64>, Unit> unitsNow; // (discipline name, semester) in order
    QHash<QString, Unit> unitsBefore; // "discipline:semester"
    bool anyElective = false;
    for (const Entry& e : entries) {
        if (!e.elective)
            continue;
        Unit* u = nullptr;
        if (e.year == scope.year) {
            if (scope.entry && e.id != scope.entry)
                continue;
            u = &unitsNow[{e.disciplineName + QLatin1Char('\x1f') + QString::number(e.discipline), e.semester}];
        } else {
            u = &unitsBefore[QString::number(e.discipline) + QLatin1Char(':') + QString::number(e.semester)];
        }
        anyElective = true;
        u->entries.push_back(&e);
        if (u->plan.empty())
            u->plan = e.plan;
        for (size_t p = 0; p < e.plan.size(); ++p)
            u->plan[p] = std::max(u->plan[p], e.plan[p]);
    }
    if (!anyElective || unitsNow.empty())
        return finished(std::move(out), share);

    const ResultSet streamRows = m_connection.query(
        QStringLiteral("SELECT k.id_mivoKrdt, k.id_a_year, k.id_semester, k.id_discipline, k.id_teacher, tf.t_fio, "
                       "k.subgroup, k.id_o_z, k.id_f_educ, k.id_vid_zaniatiy, k.id_ebe_var, k.id_type_chasov, "
                       "k.dop_potokname, k.Vedomost, ISNULL(k.plan_fakt, 0) AS plan_fakt")
        + hourColumns(QStringLiteral("k"))
        + QStringLiteral(" FROM dbo.MIVOkrdt k LEFT OUTER JOIN dbo.t_fio tf ON tf.id_teacher = k.id_teacher "
                         "WHERE k.id_kafedra = ")
        + k + QStringLiteral(" AND k.id_a_year IN (") + years
        + QStringLiteral(") ORDER BY k.id_discipline, k.id_semester, k.id_o_z, k.subgroup, k.id_teacher, "
                         "k.id_mivoKrdt"));
    // Last year's streams of a discipline and semester, in order: key ->
    // its rows.
    QHash<QString, std::vector<std::pair<QString, std::vector<LoadRow>>>> lastStreams;
    {
        const Columns c(streamRows);
        for (int r = 0; r < c.count(); ++r) {
            const qint64 discipline = c.key(r, "id_discipline");
            const qint64 semester = c.key(r, "id_semester");
            const QString key = streamKey(discipline, semester, c.at(r, "id_teacher"), c.at(r, "subgroup"),
                                          c.at(r, "id_o_z"));
            if (c.key(r, "id_a_year") == scope.year) {
                out.streamsThisYear.insert(key);
                continue;
            }
            if (c.key(r, "plan_fakt") != 0 || c.at(r, "id_teacher").isNull())
                continue;
            auto& streams = lastStreams[QString::number(discipline) + QLatin1Char(':') + QString::number(semester)];
            if (streams.empty() || streams.back().first != key)
                streams.emplace_back(key, std::vector<LoadRow>());
            LoadRow row;
            row.id = c.key(r, "id_mivoKrdt");
            row.teacher = c.key(r, "id_teacher");
            row.teacherName = c.text(r, "t_fio");
            row.hours = hoursOf(c, r);
            for (const char* col : {"subgroup", "id_o_z", "id_f_educ", "id_vid_zaniatiy", "id_ebe_var",
                                    "id_type_chasov", "dop_potokname", "Vedomost"})
                row.carried.insert(QString::fromLatin1(col), c.at(r, col));
            streams.back().second.push_back(std::move(row));
        }
    }

    for (const auto& [unitKey, unit] : unitsNow) {
        const Entry& first = *unit.entries.front();
        const QString at = QString::number(first.discipline) + QLatin1Char(':') + QString::number(first.semester);
        const auto before = unitsBefore.constFind(at);
        CarryRow base;
        base.kind = CarryRow::Kind::Stream;
        base.entry = first.id;
        base.discipline = first.disciplineName;
        base.semester = first.semesterName;
        base.hours.assign(db::hourKinds().size(), QVariant());
        base.columns.insert(QStringLiteral("id_a_year"), scope.year);
        base.columns.insert(QStringLiteral("id_kafedra"), scope.department);
        base.columns.insert(QStringLiteral("id_discipline"), first.discipline);
        base.columns.insert(QStringLiteral("id_semester"), first.semester);
        base.columns.insert(QStringLiteral("id_w_s"), first.halfYear);
        base.columns.insert(QStringLiteral("kredit"), first.credits);
        base.columns.insert(QStringLiteral("id_examination"), first.examination);
        base.columns.insert(QStringLiteral("tempUpdated"), 0);
        const auto streams = lastStreams.constFind(at);
        if (before == unitsBefore.constEnd() || streams == lastStreams.constEnd()) {
            base.target = QStringLiteral("потоки");
            base.noMatch = true;
            out.rows.push_back(std::move(base));
            continue;
        }
        base.planChange = planChange(unit.plan, before->plan);
        for (const auto& [key, rows] : *streams) {
            propose(out.rows, base, rows, unit.plan, present, [&](CarryRow& row) {
                const QVariant subgroup = row.columns.value(QStringLiteral("subgroup"));
                const QVariant oz = row.columns.value(QStringLiteral("id_o_z"));
                row.target = streamTarget(subgroup, oz);
                row.targetHasRows = !row.teacher.isNull()
                    && out.streamsThisYear.contains(
                        streamKey(first.discipline, first.semester, row.teacher, subgroup, oz));
            });
        }
    }
    return finished(std::move(out), share);
}

// --- writing -------------------------------------------------------------------

namespace {

struct Table {
    QString name; // as in statements
    QString key; // its identity column
};

Table tableOf(CarryRow::Kind kind)
{
    return kind == CarryRow::Kind::Group ? Table {QStringLiteral("dbo.MIVO"), QStringLiteral("id_mivo")}
                                         : Table {QStringLiteral("dbo.MIVOkrdt"), QStringLiteral("id_mivoKrdt")};
}

// The criterion of the rows this year that keep a row from being written:
// any row of its group (of its stream, for the teacher written).
QString occupying(const CarryRow& row, const std::vector<qint64>& ownRows)
{
    const QVariantMap& c = row.columns;
    QString where;
    if (row.kind == CarryRow::Kind::Group) {
        where = QStringLiteral("id_educ_sh = ") + sql::integer(c.value(QStringLiteral("id_educ_sh")).toLongLong())
            + QStringLiteral(" AND id_group = ") + sql::integer(c.value(QStringLiteral("id_group")).toLongLong());
    } else {
        where = QStringLiteral("id_kafedra = ") + sql::integer(c.value(QStringLiteral("id_kafedra")).toLongLong())
            + QStringLiteral(" AND id_a_year = ") + sql::integer(c.value(QStringLiteral("id_a_year")).toLongLong())
            + QStringLiteral(" AND id_discipline = ")
            + sql::integer(c.value(QStringLiteral("id_discipline")).toLongLong())
            + QStringLiteral(" AND id_semester = ") + sql::integer(c.value(QStringLiteral("id_semester")).toLongLong())
            + QStringLiteral(" AND id_teacher = ") + sql::integer(row.teacher.toLongLong()) + QStringLiteral(" AND ")
            + holds(QStringLiteral("subgroup"), c.value(QStringLiteral("subgroup"))) + QStringLiteral(" AND ")
            + holds(QStringLiteral("id_o_z"), c.value(QStringLiteral("id_o_z")));
    }
    if (!ownRows.empty())
        where += QStringLiteral(" AND ") + tableOf(row.kind).key + QStringLiteral(" NOT IN (") + inList(ownRows)
            + QLatin1Char(')');
    return where;
}

// The INSERT of a proposed row, adding it only while nothing but this
// carry-forward's own rows stands in its group (stream).
QString insertStatement(const CarryRow& row, const QString& user, const QDateTime& stamp,
                        const std::vector<qint64>& ownRows)
{
    QStringList columns, values;
    const auto put = [&](const QString& column, const QVariant& value) {
        if (value.isNull() || !value.isValid())
            return;
        columns << column;
        values << exactLiteral(value);
    };
    for (auto it = row.columns.constBegin(); it != row.columns.constEnd(); ++it)
        put(it.key(), it.value());
    put(QStringLiteral("id_teacher"), row.teacher);
    const std::vector<db::HourKind>& kinds = db::hourKinds();
    for (size_t k = 0; k < kinds.size() && k < row.hours.size(); ++k) {
        if (!row.hours[k].isNull())
            db::requireValidHours(row.hours[k].toDouble());
        put(kinds[k].name(), row.hours[k]);
    }
    put(QStringLiteral("plan_fakt"), 0);
    put(QStringLiteral("QOR_user"), user);
    put(QStringLiteral("QOR_update"), stamp);
    const Table t = tableOf(row.kind);
    return QStringLiteral("INSERT INTO ") + t.name + QStringLiteral(" (") + columns.join(QStringLiteral(", "))
        + QStringLiteral(") SELECT ") + values.join(QStringLiteral(", "))
        + QStringLiteral(" WHERE NOT EXISTS (SELECT 1 FROM ") + t.name + QStringLiteral(" WHERE ")
        + occupying(row, ownRows) + QLatin1Char(')');
}

QVariantMap storedRow(const QStringList& columns, const QVariantList& values)
{
    QVariantMap row;
    for (int i = 0; i < columns.size(); ++i)
        row.insert(columns[i], values.value(i));
    return row;
}

// Where a row goes: its group, or its teacher's stream.
QString placeOf(const CarryRow& row)
{
    const QVariantMap& c = row.columns;
    if (row.kind == CarryRow::Kind::Group)
        return db::keyText(c.value(QStringLiteral("id_group")));
    return streamKey(c.value(QStringLiteral("id_discipline")).toLongLong(),
                     c.value(QStringLiteral("id_semester")).toLongLong(), row.teacher,
                     c.value(QStringLiteral("subgroup")), c.value(QStringLiteral("id_o_z")));
}

// The places (placeOf) of the row's entry (discipline) that have rows now.
QSet<QString> placesTaken(db::Connection& connection, const CarryRow& row)
{
    const QVariantMap& c = row.columns;
    QSet<QString> taken;
    if (row.kind == CarryRow::Kind::Group) {
        const ResultSet rs = connection.query(
            QStringLiteral("SELECT id_group FROM dbo.MIVO WHERE id_educ_sh = ")
            + sql::integer(c.value(QStringLiteral("id_educ_sh")).toLongLong()) + QStringLiteral(" GROUP BY id_group"));
        for (const QVariantList& values : rs.rows)
            taken.insert(db::keyText(values.value(0)));
        return taken;
    }
    const qint64 discipline = c.value(QStringLiteral("id_discipline")).toLongLong();
    const qint64 semester = c.value(QStringLiteral("id_semester")).toLongLong();
    const ResultSet rs = connection.query(
        QStringLiteral("SELECT id_teacher, subgroup, id_o_z FROM dbo.MIVOkrdt WHERE id_kafedra = ")
        + sql::integer(c.value(QStringLiteral("id_kafedra")).toLongLong()) + QStringLiteral(" AND id_a_year = ")
        + sql::integer(c.value(QStringLiteral("id_a_year")).toLongLong()) + QStringLiteral(" AND id_discipline = ")
        + sql::integer(discipline) + QStringLiteral(" AND id_semester = ") + sql::integer(semester)
        + QStringLiteral(" GROUP BY id_teacher, subgroup, id_o_z"));
    for (const QVariantList& values : rs.rows)
        taken.insert(streamKey(discipline, semester, values.value(0), values.value(1), values.value(2)));
    return taken;
}

} // namespace

CarryWriteResult CarryForward::write(const CarryPreview& preview, const QString& user, const QDateTime& stamp,
                                     const std::function<void(int, int)>& progress)
{
    CarryWriteResult result;
    // The checked rows by their entry, in the order of the preview.
    std::vector<std::vector<const CarryRow*>> units;
    std::map<std::pair<int, qint64>, size_t> unitOf;
    for (const CarryRow& row : preview.rows) {
        if (!row.checked || !row.checkable())
            continue;
        const auto key = std::make_pair(int(row.kind), row.entry);
        auto it = unitOf.find(key);
        if (it == unitOf.end()) {
            it = unitOf.emplace(key, units.size()).first;
            units.emplace_back();
        }
        units[it->second].push_back(&row);
    }
    int done = 0;
    for (const std::vector<const CarryRow*>& unit : units) {
        std::vector<CarriedRow> written;
        QStringList skipped;
        try {
            db::Transaction transaction(m_connection);
            // Checked again where it counts: inside the transaction, what
            // stands in the entry's groups (the discipline's streams) now.
            const CarryRow& first = *unit.front();
            const Table t = tableOf(first.kind);
            const QSet<QString> taken = placesTaken(m_connection, first);
            std::vector<qint64> own;
            for (const CarryRow* row : unit) {
                if (taken.contains(placeOf(*row))) {
                    skipped << row->describe()
                            + (row->kind == CarryRow::Kind::Group
                                   ? QStringLiteral(": у группы появились строки после просмотра")
                                   : QStringLiteral(": у потока появились строки после просмотра"));
                    continue;
                }
                const qint64 id = m_connection.insert(insertStatement(*row, user, stamp, own));
                own.push_back(id);
                CarriedRow carried;
                carried.kind = row->kind;
                carried.id = id;
                carried.what = row->describe();
                written.push_back(std::move(carried));
            }
            // The rows as the database stored them: what the undo must find.
            if (!own.empty()) {
                const ResultSet stored = m_connection.query(QStringLiteral("SELECT * FROM ") + t.name
                                                            + QStringLiteral(" WHERE ") + t.key
                                                            + QStringLiteral(" IN (") + inList(own) + QLatin1Char(')'));
                const int key = stored.columnIndex(t.key);
                for (CarriedRow& carried : written) {
                    for (const QVariantList& values : stored.rows)
                        if (key >= 0 && values.value(key).toLongLong() == carried.id)
                            carried.stored = storedRow(stored.columns, values);
                    if (carried.stored.isEmpty())
                        throw db::DbError(QStringLiteral("Записанная строка не читается обратно: ") + carried.what);
                }
            }
            transaction.commit();
        } catch (const db::DbError& e) {
            const CarryRow& first = *unit.front();
            result.failed << QStringLiteral("%1, %2: ничего не записано (%3 строк): %4")
                                 .arg(first.discipline, first.semester)
                                 .arg(unit.size())
                                 .arg(e.text());
            written.clear();
            skipped.clear();
        }
        for (CarriedRow& c : written)
            result.written.push_back(std::move(c));
        result.skipped << skipped;
        if (progress)
            progress(++done, int(units.size()));
    }
    return result;
}

CarryUndoResult CarryForward::undo(const std::vector<CarriedRow>& rows)
{
    CarryUndoResult result;
    for (const CarriedRow& row : rows) {
        const Table t = tableOf(row.kind);
        QStringList where {t.key + QStringLiteral(" = ") + sql::integer(row.id)};
        for (auto it = row.stored.constBegin(); it != row.stored.constEnd(); ++it)
            if (it.key().compare(t.key, Qt::CaseInsensitive) != 0)
                where << holds(it.key(), it.value());
        try {
            const qint64 n = m_connection.execute(QStringLiteral("DELETE FROM ") + t.name + QStringLiteral(" WHERE ")
                                                  + where.join(QStringLiteral(" AND ")));
            if (n == 1)
                ++result.removed;
            else if (n == 0)
                result.kept << row.what;
            else
                result.failed << row.what
                        + QStringLiteral(": база данных не сообщила, удалена ли строка; обновите данные и проверьте");
        } catch (const db::DbError& e) {
            result.failed << row.what + QStringLiteral(": ") + e.text();
            result.remaining.push_back(row);
        }
    }
    return result;
}

} // namespace mivo::load
