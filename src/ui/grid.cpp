#include "ui/grid.h"

#include "db/sql_text.h"

#include <cmath>

namespace mivo::ui {

namespace {

bool asciiEqualsIgnoreCase(const QString& a, const QString& b)
{
    if (a.size() != b.size())
        return false;
    for (qsizetype i = 0; i < a.size(); ++i) {
        char16_t x = a.at(i).unicode();
        char16_t y = b.at(i).unicode();
        if (x >= u'A' && x <= u'Z')
            x = char16_t(x + 32);
        if (y >= u'A' && y <= u'Z')
            y = char16_t(y + 32);
        if (x != y)
            return false;
    }
    return true;
}

// Hours carry at most a few decimals; sums of them differ from the plan by
// rounding noise only.
bool sameHours(double a, double b)
{
    return std::fabs(a - b) < 1e-6;
}

QString hoursText(double v)
{
    return db::sql::displayText(sameHours(v, std::round(v)) ? std::round(v) : v);
}

} // namespace

Grid::Grid(QString name, db::Dataset* dataset) : Control(std::move(name)), m_dataset(dataset)
{
    m_listener = m_dataset->addListener([this](const db::DatasetEvent& e) {
        if (e.kind != db::DatasetEvent::Kind::Scrolled && e.kind != db::DatasetEvent::Kind::StateChanged)
            m_footerValid = false;
    });
}

Grid::~Grid() = default;

int Grid::columnOfField(const QString& field) const
{
    for (int i = 0; i < int(columns.size()); ++i) {
        const GridColumn& c = columns[size_t(i)];
        if (!c.field.isEmpty() && asciiEqualsIgnoreCase(c.field, field))
            return i;
    }
    return -1;
}

void Grid::computeFooters() const
{
    m_footerCache.assign(columns.size(), 0.0);
    m_apartCache.assign(columns.size(), 0.0);
    if (m_dataset->isOpen()) {
        const int rows = m_dataset->recordCount();
        // The rows with a problem, asked once per row.
        std::vector<bool> apart;
        if (rowProblem) {
            apart.resize(size_t(rows));
            for (int r = 0; r < rows; ++r)
                apart[size_t(r)] = !rowProblem(r).isEmpty();
        }
        for (size_t c = 0; c < columns.size(); ++c) {
            const GridColumn& col = columns[c];
            if (col.footer != FooterKind::Sum && col.footer != FooterKind::Count)
                continue;
            const int idx = m_dataset->fieldIndex(col.field);
            if (idx < 0)
                continue;
            if (col.footer == FooterKind::Count) {
                // The rows, whatever their cells hold (a name a lookup
                // cannot resolve still is an entry); rows with a problem
                // are counted apart.
                int counted = rows;
                for (bool a : apart)
                    counted -= a ? 1 : 0;
                m_footerCache[c] = counted;
                m_apartCache[c] = rows - counted;
                continue;
            }
            long double sum = 0, apartSum = 0;
            const bool lookup = m_dataset->field(idx).kind == db::FieldKind::Lookup;
            for (int r = 0; r < rows; ++r) {
                const QVariant v = lookup ? m_dataset->value(r, idx) : m_dataset->raw(r, idx);
                if (v.isNull())
                    continue;
                sum += v.toDouble();
                if (!apart.empty() && apart[size_t(r)])
                    apartSum += v.toDouble();
            }
            m_footerCache[c] = double(sum);
            m_apartCache[c] = double(apartSum);
        }
    }
    m_footerValid = true;
}

double Grid::footerValue(int column) const
{
    if (!m_footerValid)
        computeFooters();
    if (column < 0 || size_t(column) >= m_footerCache.size())
        return 0.0;
    return m_footerCache[size_t(column)];
}

double Grid::footerApart(int column) const
{
    if (!m_footerValid)
        computeFooters();
    if (column < 0 || size_t(column) >= m_apartCache.size())
        return 0.0;
    return m_apartCache[size_t(column)];
}

QString Grid::footerDisplay(int column) const
{
    if (column < 0 || size_t(column) >= columns.size())
        return {};
    const GridColumn& col = columns[size_t(column)];
    switch (col.footer) {
    case FooterKind::None:
        return {};
    case FooterKind::Text:
        return col.footerText;
    case FooterKind::Count:
        return QString::number(qint64(footerValue(column)));
    case FooterKind::Sum:
        if (!m_dataset->isOpen())
            return {};
        return db::sql::displayText(footerValue(column));
    }
    return {};
}

void Grid::setFooterPlan(int column, std::optional<double> plan)
{
    if (column < 0 || size_t(column) >= columns.size())
        return;
    GridColumn& col = columns[size_t(column)];
    if (col.footerPlan == plan)
        return;
    col.footerPlan = plan;
    if (onFooterChanged)
        onFooterChanged();
}

void Grid::setRowProblem(std::function<QString(int row)> problem, QString caption)
{
    rowProblem = std::move(problem);
    m_apartCaption = std::move(caption);
    m_footerValid = false;
    if (onFooterChanged)
        onFooterChanged();
}

FooterCoverage Grid::footerCoverage(int column) const
{
    if (column < 0 || size_t(column) >= columns.size())
        return FooterCoverage::None;
    const GridColumn& col = columns[size_t(column)];
    if (!col.footerPlan || col.footer != FooterKind::Sum || !m_dataset->isOpen())
        return FooterCoverage::None;
    const double plan = *col.footerPlan;
    const double given = footerGiven(column);
    if (sameHours(given, plan))
        return sameHours(plan, 0) ? FooterCoverage::None : FooterCoverage::Equal;
    return given < plan ? FooterCoverage::Under : FooterCoverage::Over;
}

QString Grid::footerTint(int column) const
{
    switch (footerCoverage(column)) {
    case FooterCoverage::Equal:
        return QStringLiteral("#D5EFD9");
    case FooterCoverage::Under:
        return QStringLiteral("#FFE2A6");
    case FooterCoverage::Over:
        return QStringLiteral("#F7B9B3");
    case FooterCoverage::None:
        break;
    }
    if (column < 0 || size_t(column) >= columns.size())
        return {};
    return columns[size_t(column)].tint;
}

QString Grid::footerToolTip(int column) const
{
    const QString text = footerDisplay(column);
    if (text.isEmpty())
        return {};
    const GridColumn& col = columns[size_t(column)];
    const QString title = col.title.trimmed();
    const FooterCoverage coverage = footerCoverage(column);
    const double apart = col.footer == FooterKind::Sum ? footerApart(column) : 0.0;
    // Hours of rows with a problem are never among the given ones.
    const QString apartLine = sameHours(apart, 0) || m_apartCaption.isEmpty()
        ? QString()
        : QStringLiteral("%1 %2 — не входят в распределённые").arg(m_apartCaption.toLower(), hoursText(apart));
    if (coverage == FooterCoverage::None) {
        QString line = title.isEmpty() ? text : title + QStringLiteral(": ") + text;
        if (!apartLine.isEmpty())
            line += QLatin1Char('\n') + apartLine;
        return line;
    }
    const double plan = *col.footerPlan;
    const double given = footerGiven(column);
    QString line = QStringLiteral("%1 %2, распределено %3").arg(planCaption, hoursText(plan), hoursText(given));
    switch (coverage) {
    case FooterCoverage::Under:
        line += QStringLiteral(", осталось ") + hoursText(plan - given);
        break;
    case FooterCoverage::Over:
        line += QStringLiteral(", превышение на ") + hoursText(given - plan);
        break;
    case FooterCoverage::Equal:
    case FooterCoverage::None:
        break;
    }
    if (!apartLine.isEmpty())
        line += QLatin1Char('\n') + apartLine;
    return title.isEmpty() ? line : title + QLatin1Char('\n') + line;
}

} // namespace mivo::ui
