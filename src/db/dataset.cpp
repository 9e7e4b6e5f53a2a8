#include "db/dataset.h"

#include "db/connection.h"
#include "db/db_error.h"
#include "db/sql_text.h"

#include <QLocale>
#include <QRegularExpression>

#include <algorithm>
#include <cmath>
#include <limits>

namespace mivo::db {

FieldDef FieldDef::data(QString name, FieldType type, int size, bool readOnly)
{
    FieldDef f;
    f.name = std::move(name);
    f.type = type;
    f.size = size;
    f.readOnly = readOnly || type == FieldType::AutoInc;
    return f;
}

FieldDef FieldDef::lookup(QString name, FieldType type, int size, QString keyField, Dataset* list, QString listKey,
                          QString listResult)
{
    FieldDef f;
    f.name = std::move(name);
    f.type = type;
    f.size = size;
    f.kind = FieldKind::Lookup;
    f.keyField = std::move(keyField);
    f.lookupDataset = list;
    f.lookupKeyField = std::move(listKey);
    f.lookupResultField = std::move(listResult);
    return f;
}

qint64 integerFieldMinimum(FieldType type)
{
    return type == FieldType::Word ? 0 : std::numeric_limits<qint32>::min();
}

qint64 integerFieldMaximum(FieldType type)
{
    return type == FieldType::Word ? std::numeric_limits<quint16>::max() : std::numeric_limits<qint32>::max();
}

namespace {

QString fieldLabel(const FieldDef& f)
{
    return f.displayLabel.isEmpty() ? f.name : f.displayLabel;
}

ConversionError notHoldable(const FieldDef& f, const QString& shown)
{
    return ConversionError(QStringLiteral("Число %1 не помещается в поле «%2»: в нём хранятся целые числа от %3 до %4.")
                               .arg(shown, fieldLabel(f))
                               .arg(integerFieldMinimum(f.type))
                               .arg(integerFieldMaximum(f.type)));
}

// A value typed for an integer field that the field cannot hold: the
// database would refuse it, or keep something else.
void requireHoldable(const FieldDef& f, qint64 v)
{
    if (f.notNegative && v < 0)
        throw ConversionError(QStringLiteral("«%1» не может быть отрицательным числом, а введено %2. "
                                             "Введите 0 или больше.")
                                  .arg(fieldLabel(f))
                                  .arg(v));
    if (v < integerFieldMinimum(f.type) || v > integerFieldMaximum(f.type))
        throw notHoldable(f, QString::number(v));
}

} // namespace

FieldDef FieldDef::calculated(QString name, FieldType type)
{
    FieldDef f;
    f.name = std::move(name);
    f.type = type;
    f.kind = FieldKind::Calculated;
    f.readOnly = true;
    return f;
}

namespace {

bool isNullValue(const QVariant& v)
{
    return !v.isValid() || v.isNull();
}

// Literal for the dataset's own writes: doubles with every digit needed to
// read back the same value, so that the row criteria meet the stored value.
QString exactLiteral(const QVariant& v)
{
    // The shortest text that reads back as the same double; a non-finite
    // number is refused rather than written as a bare word.
    if (v.isValid() && !v.isNull() && (v.typeId() == QMetaType::Double || v.typeId() == QMetaType::Float))
        return sql::exactNumber(v.toDouble());
    return sql::literal(v);
}

QString quotedName(const QString& name)
{
    return QLatin1Char('[') + name + QLatin1Char(']');
}

// The criterion that a column still holds what was read.
QString holds(const QString& field, const QVariant& value)
{
    if (isNullValue(value))
        return quotedName(field) + QStringLiteral(" IS NULL");
    return quotedName(field) + QStringLiteral(" = ") + exactLiteral(value);
}

const QString kStaleSave = QStringLiteral(
    "Запись не сохранена: её изменил или удалил другой пользователь после того, как она была прочитана. Обновите "
    "данные и внесите изменение ещё раз.");
const QString kStaleDelete = QStringLiteral(
    "Запись не удалена: её изменил или удалил другой пользователь после того, как она была прочитана. Обновите "
    "данные и, если запись всё ещё нужно удалить, удалите её ещё раз.");
const QString kUnknownSave = QStringLiteral(
    "Не удалось узнать, сохранена ли запись: база данных не сообщила, сколько строк изменено. Обновите данные и "
    "проверьте запись.");
const QString kUnknownDelete = QStringLiteral(
    "Не удалось узнать, удалена ли запись: база данных не сообщила, сколько строк удалено. Обновите данные и "
    "проверьте список.");

} // namespace

QString keyText(const QVariant& v)
{
    if (isNullValue(v))
        return {};
    switch (v.typeId()) {
    case QMetaType::Int:
    case QMetaType::UInt:
    case QMetaType::LongLong:
    case QMetaType::ULongLong:
    case QMetaType::Short:
    case QMetaType::UShort:
    case QMetaType::Char:
    case QMetaType::SChar:
    case QMetaType::UChar:
    case QMetaType::Long:
    case QMetaType::ULong:
    case QMetaType::Bool:
        return QLatin1Char('n') + QString::number(v.toLongLong());
    case QMetaType::Double:
    case QMetaType::Float: {
        const double d = v.toDouble();
        // Whole numbers within the range of a 64-bit integer meet the integers.
        if (d == std::trunc(d) && std::fabs(d) < 9.0e18)
            return QLatin1Char('n') + QString::number(qint64(d));
        return QLatin1Char('n') + QString::number(d, 'g', 17);
    }
    default: {
        const QString s = v.toString();
        bool ok = false;
        const qint64 n = s.toLongLong(&ok);
        if (ok && QString::number(n) == s)
            return QLatin1Char('n') + s;
        return QLatin1Char('s') + s;
    }
    }
}

bool sameKey(const QVariant& a, const QVariant& b)
{
    const bool an = isNullValue(a);
    const bool bn = isNullValue(b);
    if (an || bn)
        return an == bn;
    return keyText(a) == keyText(b);
}

Dataset::Dataset(QString name, Connection* connection) : m_name(std::move(name)), m_connection(connection) { }

Dataset::~Dataset() = default;

Subscription Dataset::addListener(std::function<void(const DatasetEvent&)> listener, bool view)
{
    // Views after the other views, before every logic listener.
    return m_listeners.add(std::move(listener), view);
}

void Dataset::notify(DatasetEvent::Kind kind, int row, int field)
{
    m_listeners.notify(DatasetEvent {kind, row, field});
}

void Dataset::setSql(const QString& sql)
{
    if (isOpen())
        close();
    m_sql = sql;
}

void Dataset::setSqlLines(const QStringList& lines)
{
    setSql(lines.join(QLatin1String("\r\n")));
}

void Dataset::setFields(std::vector<FieldDef> fields)
{
    if (isOpen())
        close();
    m_fields = std::move(fields);
    m_persistentFields = !m_fields.empty();
    m_fieldByName.clear();
    for (int i = 0; i < int(m_fields.size()); ++i)
        m_fieldByName.insert(m_fields[size_t(i)].name.toLower(), i);
}

int Dataset::fieldIndex(const QString& name) const
{
    return m_fieldByName.value(name.toLower(), -1);
}

int Dataset::fieldIndexOrThrow(const QString& name) const
{
    const int i = fieldIndex(name);
    if (i < 0)
        throw DbError(QStringLiteral("%1: Field '%2' not found").arg(m_name, name));
    return i;
}

void Dataset::setCalculated(int row, int fieldIndex, const QVariant& value)
{
    m_rows[size_t(row)][fieldIndex] = value;
}

void Dataset::setUpdateTable(const QString& table, const QString& keyField)
{
    m_updateTable = table;
    m_keyField = keyField;
}

void Dataset::setState(State s)
{
    if (m_state != s) {
        m_state = s;
        notify(DatasetEvent::Kind::StateChanged);
    }
}

void Dataset::loadRows(ResultSet&& result)
{
    if (!m_persistentFields) {
        m_fields.clear();
        m_fieldByName.clear();
        for (int c = 0; c < result.columns.size(); ++c) {
            FieldDef f;
            f.name = result.columns.at(c);
            f.type = FieldType::WideString; // typed by the values themselves
            m_fieldByName.insert(f.name.toLower(), int(m_fields.size()));
            m_fields.push_back(std::move(f));
        }
    }
    const int nFields = int(m_fields.size());
    m_columnOfField.assign(size_t(nFields), -1);
    bool identity = true;
    for (int i = 0; i < nFields; ++i) {
        if (m_fields[size_t(i)].kind != FieldKind::Data)
            continue;
        const int col = result.columnIndex(m_fields[size_t(i)].name);
        if (col < 0)
            throw DbError(QStringLiteral("%1: Field '%2' not found").arg(m_name, m_fields[size_t(i)].name));
        m_columnOfField[size_t(i)] = col;
        if (col != i)
            identity = false;
    }
    if (identity && nFields == result.columns.size()) {
        // Fields are the columns: take the rows as they are.
        m_rows.assign(std::make_move_iterator(result.rows.begin()), std::make_move_iterator(result.rows.end()));
    } else {
        m_rows.clear();
        m_rows.reserve(size_t(result.rows.size()));
        for (QVariantList& src : result.rows) {
            QVariantList row;
            row.resize(nFields);
            for (int i = 0; i < nFields; ++i) {
                const int col = m_columnOfField[size_t(i)];
                if (col >= 0)
                    row[i] = std::move(src[col]);
            }
            m_rows.push_back(std::move(row));
        }
    }
    if (onCalcFields)
        for (int r = 0; r < int(m_rows.size()); ++r)
            onCalcFields(*this, r);
}

void Dataset::open()
{
    if (isOpen())
        return;
    if (m_sql.trimmed().isEmpty())
        throw DbError(QStringLiteral("%1: CommandText does not return a result set").arg(m_name));
    openLookupLists();
    ResultSet result = m_connection->query(m_sql);
    invalidateIndexes();
    loadRows(std::move(result));
    m_current = m_rows.empty() ? -1 : 0;
    m_eof = false;
    m_modified = false;
    m_editRow = -1;
    setState(State::Browse);
    notify(DatasetEvent::Kind::Opened);
    notify(DatasetEvent::Kind::Scrolled);
}

void Dataset::openLookupLists()
{
    for (const FieldDef& f : m_fields) {
        Dataset* list = f.lookupDataset;
        if (f.kind != FieldKind::Lookup || !list || list == this || list->isOpen())
            continue;
        if (list->sql().trimmed().isEmpty())
            continue; // nothing to open yet: its lookups show empty texts
        list->open();
    }
}

qint64 Dataset::execSql()
{
    if (isOpen())
        close();
    return m_connection->execute(m_sql);
}

void Dataset::close()
{
    if (!isOpen())
        return;
    m_rows.clear();
    m_current = -1;
    m_eof = false;
    m_modified = false;
    m_editRow = -1;
    m_original.clear();
    invalidateIndexes();
    setState(State::Inactive);
    notify(DatasetEvent::Kind::Closed);
}

void Dataset::reopen()
{
    const int row = m_current;
    QVariant key;
    const int keyIdx = m_keyField.isEmpty() ? -1 : fieldIndex(m_keyField);
    if (isOpen() && row >= 0 && keyIdx >= 0)
        key = m_state == State::Edit ? m_original.value(keyIdx) : m_rows[size_t(row)][keyIdx];
    close();
    open();
    if (isEmpty())
        return;
    const int found = key.isNull() ? -1 : findRow(keyIdx, key);
    if (found >= 0)
        moveTo(found);
    else if (row > 0)
        moveTo(std::min(row, recordCount() - 1));
}

void Dataset::moveTo(int row)
{
    if (!isOpen() || row < 0 || row >= recordCount())
        return;
    m_eof = false;
    if (row == m_current)
        return;
    // Leaving a new row without changes drops it: rows after it move up.
    const bool dropsInsert = m_state == State::Insert && !m_modified;
    const int inserted = m_current;
    checkBrowseMode();
    if (dropsInsert && inserted < row)
        --row;
    if (row >= recordCount())
        row = recordCount() - 1;
    if (row == m_current || row < 0)
        return;
    m_current = row;
    notify(DatasetEvent::Kind::Scrolled);
}

bool Dataset::scrollTo(int row)
{
    if (!isOpen() || row < 0 || row >= recordCount())
        return false;
    if (row == m_current)
        return true;
    if (isEditing())
        return false;
    m_eof = false;
    m_current = row;
    notify(DatasetEvent::Kind::Scrolled);
    return true;
}

bool Dataset::locate(const QString& field, const QVariant& value)
{
    const int idx = fieldIndexOrThrow(field);
    const int row = findRow(idx, value);
    if (row < 0)
        return false;
    moveTo(row);
    return true;
}

int Dataset::findRow(int fieldIndex, const QVariant& value) const
{
    if (!isOpen() || fieldIndex < 0)
        return -1;
    const QString key = keyText(value);
    if (key.isEmpty())
        return -1;
    auto it = m_indexes.find(fieldIndex);
    if (it == m_indexes.end()) {
        QHash<QString, int> index;
        index.reserve(int(m_rows.size()));
        for (int r = int(m_rows.size()) - 1; r >= 0; --r) {
            const QString k = keyText(m_rows[size_t(r)][fieldIndex]);
            if (!k.isEmpty())
                index.insert(k, r); // walking backwards leaves the first row
        }
        it = m_indexes.insert(fieldIndex, std::move(index));
    }
    return it->value(key, -1);
}

QVariant Dataset::convert(const QVariant& raw, FieldType type) const
{
    if (!raw.isValid() || raw.isNull())
        return {};
    switch (type) {
    case FieldType::Integer:
    case FieldType::AutoInc:
    case FieldType::Word: {
        bool ok = false;
        const qint64 v = raw.toLongLong(&ok);
        if (ok)
            return v;
        const double d = raw.toDouble(&ok);
        return ok ? QVariant(qint64(d)) : raw;
    }
    case FieldType::Float: {
        bool ok = false;
        const double d = raw.toDouble(&ok);
        return ok ? QVariant(d) : raw;
    }
    case FieldType::Boolean:
        if (raw.typeId() == QMetaType::QString) {
            const QString s = raw.toString().trimmed().toLower();
            return !(s.isEmpty() || s == QLatin1String("0") || s == QLatin1String("false"));
        }
        return raw.toBool();
    case FieldType::DateTime:
        if (raw.typeId() == QMetaType::QDateTime)
            return raw;
        if (raw.typeId() == QMetaType::QString) {
            QString s = raw.toString();
            QDateTime dt = QDateTime::fromString(s, Qt::ISODateWithMs);
            if (!dt.isValid())
                dt = QDateTime::fromString(s.replace(QLatin1Char(' '), QLatin1Char('T')), Qt::ISODateWithMs);
            return dt.isValid() ? QVariant(dt) : raw;
        }
        return raw.toDateTime();
    case FieldType::String:
    case FieldType::WideString:
        return raw;
    }
    return raw;
}

QVariant Dataset::value(int row, int fieldIndex) const
{
    if (row < 0 || row >= recordCount() || fieldIndex < 0 || fieldIndex >= fieldCount())
        return {};
    const FieldDef& f = m_fields[size_t(fieldIndex)];
    if (f.kind == FieldKind::Lookup) {
        const int keyIdx = this->fieldIndex(f.keyField);
        if (keyIdx < 0 || !f.lookupDataset || !f.lookupDataset->isOpen())
            return {};
        Dataset* list = f.lookupDataset;
        const int listKey = list->fieldIndex(f.lookupKeyField);
        const int listResult = list->fieldIndex(f.lookupResultField);
        const int hit = list->findRow(listKey, m_rows[size_t(row)][keyIdx]);
        if (hit < 0 || listResult < 0)
            return {};
        return list->value(hit, listResult);
    }
    const QVariant& raw = m_rows[size_t(row)][fieldIndex];
    if (!m_persistentFields)
        return raw.isNull() ? QVariant() : raw;
    return convert(raw, f.type);
}

QVariant Dataset::value(const QString& field) const
{
    const int idx = fieldIndexOrThrow(field);
    return value(m_current, idx);
}

QString Dataset::asString(const QString& field) const
{
    return sql::fieldText(value(field));
}

qint64 Dataset::asInteger(const QString& field) const
{
    const QVariant v = value(field);
    if (v.isNull())
        return 0;
    return sql::toInteger(v);
}

double Dataset::asFloat(const QString& field) const
{
    const QVariant v = value(field);
    if (v.isNull())
        return 0.0;
    bool ok = false;
    const double d = v.toDouble(&ok);
    if (!ok)
        throw ConversionError(QStringLiteral("'%1' is not a valid floating point value").arg(v.toString()));
    return d;
}

bool Dataset::asBoolean(const QString& field) const
{
    const QVariant v = value(field);
    if (v.isNull())
        return false;
    if (v.typeId() == QMetaType::QString) {
        const QString s = v.toString().trimmed().toLower();
        return !(s.isEmpty() || s == QLatin1String("0") || s == QLatin1String("false"));
    }
    return v.toBool();
}

bool Dataset::isNull(const QString& field) const
{
    return value(field).isNull();
}

void Dataset::recalc(int row)
{
    if (onCalcFields && row >= 0 && row < recordCount())
        onCalcFields(*this, row);
}

void Dataset::edit()
{
    if (!isOpen())
        throw DbError(QStringLiteral("%1: Cannot perform this operation on a closed dataset").arg(m_name));
    if (isEditing())
        return;
    if (m_current < 0)
        throw DbError(QStringLiteral("%1: Cannot perform this operation on an empty dataset").arg(m_name));
    m_original = m_rows[size_t(m_current)];
    m_editRow = m_current;
    m_modified = false;
    setState(State::Edit);
}

void Dataset::insert()
{
    insertRow(false);
}

void Dataset::append()
{
    insertRow(true);
}

void Dataset::insertRow(bool atEnd)
{
    if (!isOpen())
        throw DbError(QStringLiteral("%1: Cannot perform this operation on a closed dataset").arg(m_name));
    checkBrowseMode();
    const int at = atEnd ? recordCount() : (m_current < 0 ? 0 : m_current);
    QVariantList row;
    row.resize(fieldCount());
    m_rows.insert(m_rows.begin() + at, std::move(row));
    invalidateIndexes();
    m_current = at;
    m_editRow = at;
    m_original.clear();
    m_modified = false;
    recalc(at);
    notify(DatasetEvent::Kind::RowInserted, at);
    setState(State::Insert);
    notify(DatasetEvent::Kind::Scrolled);
}

void Dataset::setValue(const QString& field, const QVariant& value)
{
    setValue(fieldIndexOrThrow(field), value);
}

void Dataset::setValue(int fieldIndex, const QVariant& value)
{
    if (fieldIndex < 0 || fieldIndex >= fieldCount())
        throw DbError(QStringLiteral("%1: Field index out of range").arg(m_name));
    const FieldDef& f = m_fields[size_t(fieldIndex)];
    if (f.kind == FieldKind::Lookup) {
        // Choosing a name sets the key field.
        const int keyIdx = fieldIndexOrThrow(f.keyField);
        QVariant key;
        if (value.isValid() && !value.isNull() && f.lookupDataset && f.lookupDataset->isOpen()) {
            Dataset* list = f.lookupDataset;
            const int hit = list->findRow(list->fieldIndex(f.lookupResultField), value);
            if (hit >= 0)
                key = list->value(hit, list->fieldIndex(f.lookupKeyField));
        }
        setValue(keyIdx, key);
        return;
    }
    if (f.kind == FieldKind::Calculated)
        throw DbError(QStringLiteral("%1: Field '%2' cannot be modified").arg(m_name, f.name));
    if (m_state == State::Browse)
        edit();
    if (!isEditing())
        throw DbError(QStringLiteral("%1: Dataset not in edit or insert mode").arg(m_name));
    QVariant stored = value;
    if (stored.isValid() && !stored.isNull()) {
        switch (f.type) {
        case FieldType::Float: {
            bool ok = false;
            const double d = stored.toDouble(&ok);
            if (!ok)
                throw ConversionError(
                    QStringLiteral("'%1' is not a valid floating point value").arg(stored.toString()));
            stored = d;
            break;
        }
        case FieldType::Integer:
        case FieldType::Word:
        case FieldType::AutoInc: {
            if (stored.typeId() == QMetaType::QString) {
                // Digits beyond 64 bits are a number too, only far too large.
                static const QRegularExpression digits(QStringLiteral("^\\s*[+-]?[0-9]+\\s*$"));
                bool ok = false;
                const QString text = stored.toString();
                text.trimmed().toLongLong(&ok);
                if (!ok && digits.match(text).hasMatch())
                    throw notHoldable(f, text.trimmed());
            }
            const qint64 v = sql::toInteger(stored);
            requireHoldable(f, v);
            stored = v;
            break;
        }
        case FieldType::Boolean:
            stored = stored.toBool();
            break;
        default:
            break;
        }
    } else {
        stored = QVariant();
    }
    QVariant& cell = m_rows[size_t(m_current)][fieldIndex];
    if (sameKey(cell, stored) && cell.typeId() == stored.typeId())
        return;
    cell = stored;
    m_modified = true;
    m_indexes.remove(fieldIndex);
    recalc(m_current);
    notify(DatasetEvent::Kind::FieldChanged, m_current, fieldIndex);
}

void Dataset::checkBrowseMode()
{
    if (hasPendingChange())
        post();
    else if (isEditing())
        cancel();
}

void Dataset::post()
{
    if (!isEditing())
        return;
    if (beforePost)
        beforePost(*this);
    if (m_updateTable.isEmpty())
        throw DbError(QStringLiteral("%1: Insufficient key column information for updating").arg(m_name));

    const int row = m_current;
    QVariantList& values = m_rows[size_t(row)];
    const int keyIdx = fieldIndexOrThrow(m_keyField);

    if (m_state == State::Insert) {
        QStringList cols, vals;
        for (int i = 0; i < fieldCount(); ++i) {
            const FieldDef& f = m_fields[size_t(i)];
            if (f.kind != FieldKind::Data || f.type == FieldType::AutoInc || i == keyIdx)
                continue;
            if (values[i].isNull() || !values[i].isValid())
                continue;
            cols << quotedName(f.name);
            vals << exactLiteral(values[i]);
        }
        QString statement = QStringLiteral("INSERT INTO ") + quotedName(m_updateTable);
        if (cols.isEmpty())
            statement += QStringLiteral(" DEFAULT VALUES");
        else
            statement += QStringLiteral(" (") + cols.join(QStringLiteral(", ")) + QStringLiteral(") VALUES (")
                + vals.join(QStringLiteral(", ")) + QLatin1Char(')');
        const qint64 id = m_connection->insert(statement);
        values[keyIdx] = id;
        readBack(row, id);
    } else {
        QStringList sets, where;
        where << quotedName(m_keyField) + QStringLiteral(" = ") + exactLiteral(m_original.value(keyIdx));
        for (int i = 0; i < fieldCount(); ++i) {
            const FieldDef& f = m_fields[size_t(i)];
            if (f.kind != FieldKind::Data || i == keyIdx || f.readOnly)
                continue;
            const QVariant& before = m_original[i];
            if (sameKey(before, values[i]))
                continue;
            sets << quotedName(f.name) + QStringLiteral(" = ") + exactLiteral(values[i]);
            // Optimistic update: the row must still hold what was read.
            where << holds(f.name, before);
        }
        if (!sets.isEmpty()) {
            const QString statement = QStringLiteral("UPDATE ") + quotedName(m_updateTable) + QStringLiteral(" SET ")
                + sets.join(QStringLiteral(", ")) + QStringLiteral(" WHERE ") + where.join(QStringLiteral(" AND "));
            // The row is read back with the save: what the database made of
            // the values (its column types' rounding, defaults, a trigger's
            // changes) is what the next save or delete must find there.
            ResultSet stored;
            const qint64 touched
                = m_connection->updateAndRead(statement, rowStatement(values.value(keyIdx)), &stored);
            if (touched == 0)
                throw DbError(kStaleSave);
            if (touched < 0)
                throw DbError(kUnknownSave);
            takeStored(row, stored);
        }
    }
    m_indexes.clear();
    m_modified = false;
    m_editRow = -1;
    m_original.clear();
    recalc(row);
    setState(State::Browse);
    notify(DatasetEvent::Kind::RowRefreshed, row);
}

QString Dataset::rowStatement(const QVariant& key) const
{
    return QStringLiteral("SELECT * FROM ") + quotedName(m_updateTable) + QStringLiteral(" WHERE ")
        + quotedName(m_keyField) + QStringLiteral(" = ") + exactLiteral(key);
}

void Dataset::readBack(int row, qint64 id)
{
    // The new row as the database stored it: the columns it filled itself
    // (defaults, triggers) are then known, so a later save or delete of the
    // row compares with what is really there. The row is already written:
    // should this read fail, the row keeps the values that were sent.
    ResultSet result;
    try {
        result = m_connection->query(rowStatement(id));
    } catch (const DbError&) {
        return;
    }
    takeStored(row, result);
}

void Dataset::takeStored(int row, const ResultSet& result)
{
    if (result.rows.size() != 1)
        return;
    QVariantList& values = m_rows[size_t(row)];
    const QVariantList& stored = result.rows.first();
    for (int i = 0; i < fieldCount(); ++i) {
        if (m_fields[size_t(i)].kind != FieldKind::Data)
            continue;
        const int col = result.columnIndex(m_fields[size_t(i)].name);
        if (col >= 0)
            values[i] = stored.at(col);
    }
}

void Dataset::cancel()
{
    if (m_state == State::Insert) {
        const int row = m_current;
        m_rows.erase(m_rows.begin() + row);
        invalidateIndexes();
        m_modified = false;
        m_editRow = -1;
        if (m_current >= recordCount())
            m_current = recordCount() - 1;
        setState(State::Browse);
        notify(DatasetEvent::Kind::RowRemoved, row);
        notify(DatasetEvent::Kind::Scrolled);
        return;
    }
    if (m_state == State::Edit) {
        const int row = m_current;
        m_rows[size_t(row)] = m_original;
        m_original.clear();
        m_modified = false;
        m_editRow = -1;
        invalidateIndexes();
        recalc(row);
        setState(State::Browse);
        notify(DatasetEvent::Kind::RowRefreshed, row);
    }
}

void Dataset::deleteCurrent()
{
    if (!isOpen() || m_current < 0)
        throw DbError(QStringLiteral("%1: Cannot perform this operation on an empty dataset").arg(m_name));
    if (m_state == State::Insert) {
        cancel();
        return;
    }
    if (m_state == State::Edit)
        cancel();
    if (m_updateTable.isEmpty())
        throw DbError(QStringLiteral("%1: Insufficient key column information for updating").arg(m_name));
    const int keyIdx = fieldIndexOrThrow(m_keyField);
    const int row = m_current;
    // Optimistic delete, as a save is checked: the row must still hold
    // every value it was read with (its stamp among them), so a change
    // another user saved meanwhile is never deleted unseen.
    const QVariantList& values = m_rows[size_t(row)];
    QStringList where;
    where << quotedName(m_keyField) + QStringLiteral(" = ") + exactLiteral(values[keyIdx]);
    for (int i = 0; i < fieldCount(); ++i) {
        const FieldDef& f = m_fields[size_t(i)];
        if (f.kind == FieldKind::Data && i != keyIdx && !f.readOnly)
            where << holds(f.name, values[i]);
    }
    const QString statement = QStringLiteral("DELETE FROM ") + quotedName(m_updateTable) + QStringLiteral(" WHERE ")
        + where.join(QStringLiteral(" AND "));
    const qint64 touched = m_connection->execute(statement);
    if (touched == 0)
        throw DbError(kStaleDelete);
    if (touched < 0)
        throw DbError(kUnknownDelete);
    m_rows.erase(m_rows.begin() + row);
    invalidateIndexes();
    if (m_current >= recordCount())
        m_current = recordCount() - 1;
    notify(DatasetEvent::Kind::RowRemoved, row);
    notify(DatasetEvent::Kind::Scrolled);
}

} // namespace mivo::db
