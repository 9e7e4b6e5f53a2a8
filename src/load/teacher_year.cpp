#include "load/teacher_year.h"

#include "db/connection.h"
#include "db/dataset.h"
#include "db/db_error.h"
#include "db/hour_kinds.h"
#include "db/sql_text.h"

#include <cmath>
#include <functional>

namespace mivo::load {

namespace {

    // The hours of a load row of either table (NULL counting 0) as a
    // statement adds them.
    QString rowHoursSql(const QString& alias)
    {
        QStringList terms;
        for (const db::HourKind& k : db::hourKinds())
            terms << QStringLiteral("ISNULL(") + alias + QLatin1Char('.') + k.name() + QStringLiteral(", 0)");
        return terms.join(QStringLiteral(" + "));
    }

    // The hours of a row of the dataset, each field's value given by `at`.
    double rowHours(const db::Dataset& rows, const std::function<QVariant(int field)>& at)
    {
        double sum = 0;
        for (const db::HourKind& k : db::hourKinds()) {
            const int idx = rows.fieldIndex(k.name());
            if (idx < 0)
                continue;
            const QVariant v = at(idx);
            if (!v.isNull())
                sum += v.toDouble();
        }
        return sum;
    }

    bool isFact(const QVariant& planFakt)
    {
        return !planFakt.isNull() && planFakt.toLongLong() == 1;
    }

    double& bucket(TeacherYear::Hours& h, bool fact)
    {
        return fact ? h.fact : h.plan;
    }

    bool same(double a, double b)
    {
        return std::fabs(a - b) < 1e-9;
    }

    QString hours(double v)
    {
        return db::sql::displayText(v) + QStringLiteral(" ч");
    }

} // namespace

TeacherYear::TeacherYear(db::Dataset& rows, const db::Dataset& halfYears, std::function<Choice()> choice,
                         std::function<Teacher()> teacher)
    : m_rows(rows), m_halfYears(halfYears), m_choice(std::move(choice)), m_teacher(std::move(teacher))
{
    m_rowsListener = m_rows.addListener(
        [this](const db::DatasetEvent& e) {
            using K = db::DatasetEvent::Kind;
            if (e.kind == K::StateChanged)
                return;
            // What was typed is in the row now, or gone.
            m_typedField = -1;
            // Read again: someone may have saved meanwhile ("Обновить").
            if (e.kind == K::Opened)
                m_stale = true;
            update();
        },
        true);
    // What was written (or rolled back) through the connection may have
    // changed the saved hours.
    if (db::Connection* connection = m_rows.connection())
        m_writeObserver = connection->addObserver([this](const db::StatementRecord& r) {
            if (r.changesData || r.sql.startsWith(QLatin1String("ROLLBACK"), Qt::CaseInsensitive))
                m_stale = true;
        });
}

TeacherYear::~TeacherYear() = default;

void TeacherYear::setShown(bool shown)
{
    if (m_shown == shown)
        return;
    m_shown = shown;
    update();
}

void TeacherYear::typing(int field, const QVariant& value)
{
    if (field == m_typedField && db::sameKey(value, m_typedValue))
        return;
    m_typedField = field;
    m_typedValue = field < 0 ? QVariant() : value;
    update();
}

double TeacherYear::rowHoursNow(int row) const
{
    return rowHours(m_rows, [&](int field) { return field == m_typedField ? m_typedValue : m_rows.value(row, field); });
}

void TeacherYear::read(const QVariant& teacher, const Choice& choice)
{
    using db::sql::integer;
    using db::sql::toInteger;
    const QString t = integer(toInteger(teacher));
    const QString k = integer(toInteger(choice.department));
    const QString y = integer(toInteger(choice.year));
    db::Dataset ds(QStringLiteral("ADOQ_teacher_year"), m_rows.connection());
    ds.setSql(QStringLiteral("SELECT u.id_w_s AS id_w_s, SUM(CASE WHEN u.pf = 1 THEN 0 ELSE u.hours END) AS plan_hours, "
                             "SUM(CASE WHEN u.pf = 1 THEN u.hours ELSE 0 END) AS fact_hours "
                             "FROM (SELECT s.id_w_s AS id_w_s, ISNULL(m.plan_fakt, 0) AS pf, ")
              + rowHoursSql(QStringLiteral("m"))
              + QStringLiteral(" AS hours FROM dbo.MIVO m INNER JOIN dbo.educ_sh e ON e.id_educ_sh = m.id_educ_sh "
                               "INNER JOIN dbo.semester s ON s.id_semester = e.id_semester WHERE e.id_kafedra = ")
              + k + QStringLiteral(" AND e.id_a_year = ") + y + QStringLiteral(" AND m.id_teacher = ") + t
              + QStringLiteral(" UNION ALL SELECT k.id_w_s, ISNULL(k.plan_fakt, 0), ") + rowHoursSql(QStringLiteral("k"))
              + QStringLiteral(" FROM dbo.MIVOkrdt k WHERE k.id_kafedra = ") + k
              + QStringLiteral(" AND k.id_a_year = ") + y + QStringLiteral(" AND k.id_teacher = ") + t
              + QStringLiteral(") AS u GROUP BY u.id_w_s ORDER BY u.id_w_s"));
    ++m_reads;
    ds.open();
    std::map<qint64, Hours> saved;
    const int w = ds.fieldIndexOrThrow(QStringLiteral("id_w_s"));
    const int plan = ds.fieldIndexOrThrow(QStringLiteral("plan_hours"));
    const int fact = ds.fieldIndexOrThrow(QStringLiteral("fact_hours"));
    for (int r = 0; r < ds.recordCount(); ++r) {
        if (ds.value(r, w).isNull())
            continue;
        Hours& h = saved[ds.value(r, w).toLongLong()];
        h.plan += ds.value(r, plan).toDouble();
        h.fact += ds.value(r, fact).toDouble();
    }
    m_saved = std::move(saved);
}

QString TeacherYear::halfYearName(qint64 id) const
{
    if (m_halfYears.isOpen()) {
        const int key = m_halfYears.fieldIndex(QStringLiteral("id_w_s"));
        const int name = m_halfYears.fieldIndex(QStringLiteral("p42"));
        const int row = key >= 0 ? m_halfYears.findRow(key, id) : -1;
        if (row >= 0 && name >= 0) {
            const QString text = m_halfYears.value(row, name).toString().trimmed();
            if (!text.isEmpty())
                return text.left(1).toLower() + text.mid(1);
        }
    }
    return QStringLiteral("полугодие %1").arg(id);
}

QString TeacherYear::text(const std::map<qint64, Hours>& byHalfYear) const
{
    // Every half-year of the list, a half-year without hours too.
    std::map<qint64, Hours> all = byHalfYear;
    if (m_halfYears.isOpen()) {
        const int key = m_halfYears.fieldIndex(QStringLiteral("id_w_s"));
        for (int r = 0; key >= 0 && r < m_halfYears.recordCount(); ++r)
            if (!m_halfYears.value(r, key).isNull())
                all.try_emplace(m_halfYears.value(r, key).toLongLong());
    }
    QStringList parts;
    double plan = 0, fact = 0;
    for (const auto& [id, h] : all) {
        parts << halfYearName(id) + QLatin1Char(' ') + hours(h.plan);
        plan += h.plan;
        fact += h.fact;
    }
    parts << QStringLiteral("всего ") + hours(plan);
    QString line = parts.join(QStringLiteral(", "));
    if (!same(fact, 0))
        line += QStringLiteral(" (и по факту ") + hours(fact) + QLatin1Char(')');
    return line;
}

void TeacherYear::update()
{
    if (!m_shown)
        return;
    m_withChange.clear();
    if (!m_rows.isOpen() || m_rows.currentRow() < 0) {
        caption.setCaption(QString());
        return;
    }
    const Teacher teacher = m_teacher();
    const Choice choice = m_choice();
    if (choice.department.isNull() || choice.year.isNull()) {
        caption.setCaption(QString());
        return;
    }
    if (teacher.id.isNull()) {
        caption.setCaption(QStringLiteral("Преподаватель строки не выбран: его нагрузка за учебный год появится, "
                                          "когда он будет выбран."));
        return;
    }
    const QString readFor = db::keyText(teacher.id) + QLatin1Char(':') + db::keyText(choice.department)
        + QLatin1Char(':') + db::keyText(choice.year);
    if (m_stale || readFor != m_readFor) {
        try {
            read(teacher.id, choice);
        } catch (const db::DbError& e) {
            m_readFor.clear();
            m_saved.clear();
            caption.setCaption(QStringLiteral("Нагрузка преподавателя за учебный год не прочитана: ") + e.text());
            return;
        }
        m_readFor = readFor;
        m_stale = false;
    }

    // The row's change not saved yet, from its edit buffer: what it holds
    // now counts for the teacher, what it held when read (if it was this
    // teacher's) no more.
    m_withChange = m_saved;
    const int row = m_rows.currentRow();
    const bool editing = m_rows.isEditing();
    if ((editing || m_typedField >= 0) && !choice.halfYear.isNull()) {
        Hours& h = m_withChange[choice.halfYear.toLongLong()];
        // As read: the values the edit began with; a row not yet in editing
        // (the first keys typed) holds them still.
        const auto asRead = [&](int field) { return editing ? m_rows.originalValue(field) : m_rows.value(row, field); };
        const int teacherField = m_rows.fieldIndex(QStringLiteral("id_teacher"));
        const int planFakt = m_rows.fieldIndex(QStringLiteral("plan_fakt"));
        if (m_rows.state() != db::Dataset::State::Insert && teacherField >= 0
            && db::sameKey(asRead(teacherField), teacher.id))
            bucket(h, planFakt >= 0 && isFact(asRead(planFakt))) -= rowHours(m_rows, asRead);
        bucket(h, planFakt >= 0 && isFact(m_rows.value(row, planFakt))) += rowHoursNow(row);
    }
    double before = 0, after = 0;
    bool changed = false;
    for (const auto& [id, h] : m_withChange) {
        const auto was = m_saved.find(id);
        const Hours old = was == m_saved.end() ? Hours {} : was->second;
        changed = changed || !same(old.plan, h.plan) || !same(old.fact, h.fact);
        before += old.plan + old.fact;
        after += h.plan + h.fact;
    }

    QString line = teacher.name + QStringLiteral(" за учебный год на кафедре: ") + text(m_saved);
    if (changed) {
        const double delta = after - before;
        line += QStringLiteral("; с несохранённым изменением строки: ") + text(m_withChange) + QStringLiteral(" (")
            + (delta < 0 ? QStringLiteral("−") : QStringLiteral("+")) + db::sql::displayText(std::fabs(delta))
            + QLatin1Char(')');
    }
    caption.setCaption(line);
}

} // namespace mivo::load
