#include "ui/lookup_selector.h"

#include "db/sql_text.h"

namespace mivo::ui {

LookupSelector::LookupSelector(QString name, db::Dataset* list, QString keyField, QString listField)
    : Control(std::move(name)), m_list(list), m_keyField(std::move(keyField)), m_listField(std::move(listField))
{
    m_listener = m_list->addListener([this](const db::DatasetEvent& e) { listEvent(e); });
}

LookupSelector::~LookupSelector() = default;

qint64 LookupSelector::key() const
{
    return db::sql::toInteger(m_value);
}

bool LookupSelector::refresh()
{
    int row = -1;
    QString text;
    if (m_list->isOpen() && !m_value.isNull()) {
        const int keyIdx = m_list->fieldIndexOrThrow(m_keyField);
        row = m_list->findRow(keyIdx, m_value);
        if (row >= 0)
            text = m_list->value(row, m_list->fieldIndexOrThrow(m_listField)).toString();
    }
    const bool shownChanged = (row >= 0) != (m_shownRow >= 0) || text != m_text;
    m_shownRow = row;
    // Following the shown row never writes the list (see Dataset::scrollTo).
    if (row >= 0 && m_list->currentRow() != row)
        m_list->scrollTo(row);
    if (!shownChanged)
        return false;
    m_text = text;
    changed();
    return true;
}

void LookupSelector::runChange()
{
    if (onChange)
        onChange();
}

void LookupSelector::setValue(const QVariant& key)
{
    QVariant v = key;
    if (v.isValid() && !v.isNull() && v.typeId() == QMetaType::QString && v.toString().isEmpty())
        v = QVariant();
    if (!v.isValid())
        v = QVariant();
    if (db::sameKey(v, m_value))
        return;
    m_value = v.isNull() ? QVariant() : v;
    if (!m_list->isOpen()) {
        changed();
        return;
    }
    refresh();
    changed();
    runChange();
}

void LookupSelector::pick(const QVariant& key)
{
    if (mayPick && !db::sameKey(key, m_value) && !mayPick()) {
        changed(); // the view shows the kept value again
        return;
    }
    setValue(key);
}

void LookupSelector::listEvent(const db::DatasetEvent& e)
{
    using K = db::DatasetEvent::Kind;
    switch (e.kind) {
    case K::Opened:
        // The kept value comes back when the new list holds it.
        if (!m_value.isNull() && refresh() && m_shownRow >= 0)
            runChange();
        break;
    case K::Closed:
        if (m_shownRow >= 0) {
            m_shownRow = -1;
            m_text.clear();
            changed();
            runChange();
        }
        break;
    default:
        break;
    }
}

void LookupSelector::offer()
{
    if (!m_list->isOpen())
        return;
    const int n = m_list->recordCount();
    if (n >= 2) {
        ++m_dropDowns;
        if (onDropDown)
            onDropDown();
    } else if (n == 1) {
        const int keyIdx = m_list->fieldIndexOrThrow(m_keyField);
        setValue(m_list->value(0, keyIdx));
        ++m_focuses;
        if (onFocus)
            onFocus();
    }
}

QString keyText(const LookupSelector& selector)
{
    return db::sql::integer(selector.key());
}

QString currentFieldText(const db::Dataset& list, const char* field)
{
    return db::sql::fieldText(list.value(QString::fromLatin1(field)));
}

} // namespace mivo::ui
