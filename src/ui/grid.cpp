#include "ui/grid.h"

#include "db/sql_text.h"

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

} // namespace

Grid::Grid(QString name, db::Dataset* dataset) : Control(std::move(name)), m_dataset(dataset)
{
    m_listener = m_dataset->addListener([this](const db::DatasetEvent& e) {
        if (e.kind != db::DatasetEvent::Kind::Scrolled && e.kind != db::DatasetEvent::Kind::StateChanged)
            m_footerValid = false;
    });
}

Grid::~Grid()
{
    m_dataset->removeListener(m_listener);
}

int Grid::columnOfField(const QString& field) const
{
    for (int i = 0; i < int(columns.size()); ++i) {
        const GridColumn& c = columns[size_t(i)];
        if (!c.field.isEmpty() && asciiEqualsIgnoreCase(c.field, field))
            return i;
    }
    return -1;
}

double Grid::footerValue(int column) const
{
    if (!m_footerValid) {
        m_footerCache.assign(columns.size(), 0.0);
        if (m_dataset->isOpen()) {
            const int rows = m_dataset->recordCount();
            for (size_t c = 0; c < columns.size(); ++c) {
                const GridColumn& col = columns[c];
                if (col.footer != FooterKind::Sum && col.footer != FooterKind::Count)
                    continue;
                const int idx = m_dataset->fieldIndex(col.field);
                if (idx < 0)
                    continue;
                if (col.footer == FooterKind::Count) {
                    // The rows, whatever their cells hold (a name a lookup
                    // cannot resolve still is an entry).
                    m_footerCache[c] = rows;
                    continue;
                }
                long double sum = 0;
                const bool lookup = m_dataset->field(idx).kind == db::FieldKind::Lookup;
                for (int r = 0; r < rows; ++r) {
                    const QVariant v = lookup ? m_dataset->value(r, idx) : m_dataset->raw(r, idx);
                    if (!v.isNull())
                        sum += v.toDouble();
                }
                m_footerCache[c] = double(sum);
            }
        }
        m_footerValid = true;
    }
    if (column < 0 || size_t(column) >= m_footerCache.size())
        return 0.0;
    return m_footerCache[size_t(column)];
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

} // namespace mivo::ui
