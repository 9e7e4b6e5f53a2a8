#include "tds/column_types.h"

#include "db/backend.h"

#include <QDateTime>
#include <QRegularExpression>
#include <QSqlDatabase>
#include <QSqlError>
#include <QSqlQuery>
#include <QUuid>

#include <cmath>
#include <stdexcept>

namespace mivo::tds {

namespace {

// The server's types of the columns whose type is not the one the embedded
// declaration gives (INTEGER int, REAL float, TEXT nvarchar(255)), by table
// and column. A column name that stands in several tables is typed by name
// in a result (a result does not say its table): every table holding it is
// listed with the same type.
struct SchemaColumn {
    const char* table;
    const char* column;
    SqlType type;
    int precision = 0;
    int scale = 0;
    int length = 0;
};
const SchemaColumn kServerSchema[] = {
    // flags
    {"mivo_elements", "visible", SqlType::Bit},
    {"a_year", "is_current", SqlType::Bit},
    {"educ_sh", "isSelect", SqlType::Bit},
    {"MIVO", "isKPV", SqlType::Bit},
    {"MIVO", "Vedomost", SqlType::Bit},
    {"MIVOkrdt", "Vedomost", SqlType::Bit},
    {"MIVO_examenator", "examenator_vedomost", SqlType::Bit},
    {"MIVOkrdt", "tempUpdated", SqlType::Bit},
    {"educ_sh", "intermediate_control", SqlType::Bit},
    // small counters and codes
    {"w_s", "ws_sort", SqlType::SmallInt},
    {"semester", "id_rate", SqlType::SmallInt},
    {"g_r_y", "id_rate", SqlType::SmallInt},
    {"movement_t", "id_rate", SqlType::SmallInt},
    {"MIVO_gr_kolst", "id_rate", SqlType::SmallInt},
    {"g_s", "o_z", SqlType::SmallInt},
    {"DisciplineForStudent", "subgroup", SqlType::SmallInt},
    {"MIVOkrdt", "subgroup", SqlType::SmallInt},
    {"MIVO_krdt_kolst", "subgroup", SqlType::SmallInt},
    {"MIVO", "beg_nedel", SqlType::SmallInt},
    {"MIVOkrdt", "beg_nedel", SqlType::SmallInt},
    {"MIVO", "end_nedel", SqlType::SmallInt},
    {"MIVOkrdt", "end_nedel", SqlType::SmallInt},
    {"mark_mag", "mark", SqlType::TinyInt},
    {"movement_t", "id_leave", SqlType::TinyInt},
    {"movement_t", "id_bk", SqlType::TinyInt},
    // keys of the largest tables
    {"mark_mag", "id_mark_mag", SqlType::BigInt},
    {"DisciplineForStudent", "id_dfs", SqlType::BigInt},
    {"movement_t", "id_movement_t", SqlType::BigInt},
    // hours: an examiner's hours as the server keeps them, to the hundredth
    {"MIVO_examenator", "chasy", SqlType::Decimal, 7, 2},
    // stamps
    {"MIVO", "QOR_update", SqlType::DateTime},
    {"MIVOkrdt", "QOR_update", SqlType::DateTime},
    {"MIVO_examenator", "QOR_date", SqlType::DateTime},
    {"QOR_login", "last_login", SqlType::DateTime},
    // the older name columns, in the database's code page
    {"t_fio", "t_fio", SqlType::VarChar},
    {"t_fio", "s_t_fio", SqlType::VarChar},
    {"Kafedra", "f1", SqlType::VarChar},
    {"group", "p20", SqlType::VarChar},
    {"a_year", "p32", SqlType::VarChar},
    {"w_s", "p42", SqlType::VarChar},
    {"semester", "p43", SqlType::VarChar},
    {"discipline", "discipline", SqlType::VarChar},
    {"student", "fio", SqlType::VarChar},
    {"faculty", "p23-1", SqlType::VarChar},
    {"faculty", "p23-2", SqlType::VarChar},
    {"speciality", "p25_2", SqlType::VarChar},
    {"examination", "p30", SqlType::VarChar},
    // the served database's own table
    {"served_types", "st_tiny", SqlType::TinyInt},
    {"served_types", "st_amount", SqlType::Decimal, 9, 3},
    {"served_types", "st_whole", SqlType::Numeric, 12, 0},
    {"served_types", "st_code", SqlType::NChar, 0, 0, 5},
    {"served_types", "st_day", SqlType::Date},
    {"served_types", "st_stamp", SqlType::DateTime2, 0, 3},
    {"served_types", "st_stamp7", SqlType::DateTime2, 0, 7},
    {"served_types", "st_guid", SqlType::UniqueIdentifier},
};

// The table that holds a value of each type the demo tables lack.
constexpr const char* kServedTypesTable = "CREATE TABLE IF NOT EXISTS served_types ("
                                          "id_served_types INTEGER PRIMARY KEY, st_tiny INTEGER, st_amount REAL, "
                                          "st_whole INTEGER, st_code TEXT, st_day TEXT, st_stamp TEXT, "
                                          "st_stamp7 TEXT, st_guid TEXT)";

// Declared length of the text columns.
constexpr int kTextLength = 255;

bool isNull(const QVariant& v)
{
    return !v.isValid() || v.isNull();
}

bool wholeNumber(const QVariant& v, qint64* n)
{
    switch (v.typeId()) {
    case QMetaType::Int:
    case QMetaType::LongLong:
    case QMetaType::Short:
    case QMetaType::UInt:
    case QMetaType::Bool:
        *n = v.toLongLong();
        return true;
    case QMetaType::Double: {
        const double d = v.toDouble();
        if (std::isfinite(d) && d == std::floor(d) && std::fabs(d) < 9.2e18) {
            *n = qint64(d);
            return true;
        }
        return false;
    }
    default:
        return false;
    }
}

bool isNumber(const QVariant& v)
{
    return v.typeId() == QMetaType::Double || v.typeId() == QMetaType::Float || v.typeId() == QMetaType::Int
        || v.typeId() == QMetaType::LongLong || v.typeId() == QMetaType::Short || v.typeId() == QMetaType::Bool;
}

bool isDateTimeText(const QVariant& v)
{
    static const QRegularExpression pattern(QStringLiteral(R"(^\d{4}-\d\d-\d\d[T ]\d\d:\d\d(:\d\d(\.\d{1,3})?)?$)"));
    if (v.typeId() != QMetaType::QString)
        return false;
    QString s = v.toString().trimmed();
    if (!pattern.match(s).hasMatch())
        return false;
    return QDateTime::fromString(s.replace(QLatin1Char(' '), QLatin1Char('T')), Qt::ISODateWithMs).isValid();
}

bool fits(const ColumnCatalogue::Entry& e, const QVariant& v)
{
    qint64 n = 0;
    switch (e.type) {
    case SqlType::Int:
        return wholeNumber(v, &n) && n >= INT32_MIN && n <= INT32_MAX;
    case SqlType::SmallInt:
        return wholeNumber(v, &n) && n >= -32768 && n <= 32767;
    case SqlType::TinyInt:
        return wholeNumber(v, &n) && n >= 0 && n <= 255;
    case SqlType::BigInt:
        return wholeNumber(v, &n);
    case SqlType::Bit:
        return wholeNumber(v, &n) && (n == 0 || n == 1);
    case SqlType::Float:
        return isNumber(v) && std::isfinite(v.toDouble());
    case SqlType::Decimal:
    case SqlType::Numeric:
        return toDecimal(v, e.precision, e.scale).has_value();
    case SqlType::DateTime:
        return v.typeId() == QMetaType::QDateTime || isDateTimeText(v);
    case SqlType::Date:
        return v.typeId() == QMetaType::QString && toDateTime2(v.toString().left(10), 0).has_value();
    case SqlType::DateTime2:
        return v.typeId() == QMetaType::QString && toDateTime2(v.toString(), e.scale).has_value();
    case SqlType::UniqueIdentifier:
        return v.typeId() == QMetaType::QString && !QUuid(v.toString().trimmed()).isNull();
    case SqlType::NChar:
        return v.toString().size() <= std::max(1, e.length);
    case SqlType::NVarChar:
    case SqlType::VarChar:
        return true;
    }
    return false;
}

SqlType typeOfValues(const QList<QVariantList>& rows, int column)
{
    bool any = false, allWhole = true, allNumbers = true, allDates = true;
    qint64 lo = 0, hi = 0;
    for (const QVariantList& row : rows) {
        const QVariant& v = row[column];
        if (isNull(v))
            continue;
        any = true;
        qint64 n = 0;
        if (wholeNumber(v, &n) && v.typeId() != QMetaType::Double) {
            lo = std::min(lo, n);
            hi = std::max(hi, n);
        } else {
            allWhole = false;
        }
        allNumbers = allNumbers && isNumber(v);
        allDates = allDates && isDateTimeText(v);
    }
    if (!any)
        return SqlType::Int; // the type of a bare NULL
    if (allWhole)
        return lo >= INT32_MIN && hi <= INT32_MAX ? SqlType::Int : SqlType::BigInt;
    if (allNumbers)
        return SqlType::Float;
    if (allDates)
        return SqlType::DateTime;
    return SqlType::NVarChar;
}

} // namespace

ColumnCatalogue::ColumnCatalogue(const QString& databaseFile)
{
    const QString name = QStringLiteral("mivo-tds-schema-") + QUuid::createUuid().toString(QUuid::WithoutBraces);
    QString failure;
    {
        QSqlDatabase db = QSqlDatabase::addDatabase(QStringLiteral("QSQLITE"), name);
        db.setDatabaseName(databaseFile);
        db.setConnectOptions(QStringLiteral("QSQLITE_OPEN_READONLY"));
        if (!db.open()) {
            failure = db.lastError().text();
        } else {
            QSqlQuery tables(db);
            QStringList names;
            if (tables.exec(QStringLiteral(
                    "SELECT name FROM sqlite_master WHERE type = 'table' "
                    "AND name NOT LIKE 'sys\\_%' ESCAPE '\\' AND name NOT LIKE 'sqlite\\_%' ESCAPE '\\'")))
                while (tables.next())
                    names << tables.value(0).toString();
            else
                failure = tables.lastError().text();
            for (const QString& table : names) {
                QSqlQuery info(db);
                if (!info.exec(QStringLiteral("PRAGMA table_info(\"%1\")").arg(table))) {
                    failure = info.lastError().text();
                    break;
                }
                while (info.next()) {
                    const QString column = info.value(1).toString();
                    const QString declared = info.value(2).toString().toUpper();
                    Entry e;
                    e.notNull = info.value(3).toInt() != 0 || info.value(5).toInt() != 0;
                    e.type = declared.contains(QLatin1String("INT")) ? SqlType::Int
                        : declared.contains(QLatin1String("REAL")) || declared.contains(QLatin1String("FLOA"))
                        ? SqlType::Float
                        : SqlType::NVarChar;
                    for (const SchemaColumn& c : kServerSchema)
                        if (table.compare(QLatin1String(c.table), Qt::CaseInsensitive) == 0
                            && column.compare(QLatin1String(c.column), Qt::CaseInsensitive) == 0) {
                            e.type = c.type;
                            e.precision = c.precision;
                            e.scale = c.scale;
                            e.length = c.length;
                        }
                    auto it = m_columns.find(column.toLower());
                    if (it == m_columns.end()) {
                        m_columns.insert(column.toLower(), e);
                    } else {
                        // The same name in several tables: NOT NULL only where
                        // every table says so; a number that is fractional
                        // somewhere is a float.
                        it->notNull = it->notNull && e.notNull;
                        if (e.type == SqlType::Float && it->type == SqlType::Int)
                            it->type = SqlType::Float;
                    }
                }
            }
        }
        db.close();
    }
    QSqlDatabase::removeDatabase(name);
    if (!failure.isEmpty())
        throw std::runtime_error(
            qPrintable(QStringLiteral("cannot read the schema of %1: %2").arg(databaseFile, failure)));
    // The columns of served_types, which prepareDatabase adds to the file.
    for (const SchemaColumn& c : kServerSchema) {
        const QString column = QString::fromLatin1(c.column).toLower();
        if (!m_columns.contains(column))
            m_columns.insert(column, Entry {c.type, false, c.precision, c.scale, c.length});
    }
}

void ColumnCatalogue::prepareDatabase(const QString& databaseFile) const
{
    const QString name = QStringLiteral("mivo-tds-stamps-") + QUuid::createUuid().toString(QUuid::WithoutBraces);
    QString failure;
    {
        QSqlDatabase db = QSqlDatabase::addDatabase(QStringLiteral("QSQLITE"), name);
        db.setDatabaseName(databaseFile);
        if (!db.open()) {
            failure = db.lastError().text();
        } else {
            QSqlQuery q(db);
            if (!q.exec(QString::fromLatin1(kServedTypesTable)))
                failure = q.lastError().text();
            QStringList tables;
            if (q.exec(
                    QStringLiteral("SELECT name FROM sqlite_master WHERE type = 'table' AND name NOT LIKE 'sqlite\\_%' "
                                   "ESCAPE '\\'")))
                while (q.next())
                    tables << q.value(0).toString();
            db.transaction();
            for (const QString& table : tables) {
                QStringList stamps;
                QSqlQuery info(db);
                info.exec(QStringLiteral("PRAGMA table_info(\"%1\")").arg(table));
                while (info.next()) {
                    const Entry* e = entry(info.value(1).toString());
                    if (e && e->type == SqlType::DateTime)
                        stamps << info.value(1).toString();
                }
                for (const QString& column : stamps) {
                    QSqlQuery read(db), write(db);
                    read.exec(
                        QStringLiteral("SELECT rowid, \"%1\" FROM \"%2\" WHERE \"%1\" IS NOT NULL").arg(column, table));
                    write.prepare(QStringLiteral("UPDATE \"%2\" SET \"%1\" = ? WHERE rowid = ?").arg(column, table));
                    while (read.next()) {
                        const QString stored = read.value(1).toString();
                        const QString canonical = canonicalDateTime(stored);
                        if (canonical.isEmpty() || canonical == stored)
                            continue;
                        write.addBindValue(canonical);
                        write.addBindValue(read.value(0));
                        if (!write.exec())
                            failure = write.lastError().text();
                    }
                }
            }
            if (failure.isEmpty() && !db.commit())
                failure = db.lastError().text();
        }
        db.close();
    }
    QSqlDatabase::removeDatabase(name);
    if (!failure.isEmpty())
        throw std::runtime_error(qPrintable(QStringLiteral("cannot write %1: %2").arg(databaseFile, failure)));
}

QStringList ColumnCatalogue::storeAsTyped(const QString& table) const
{
    QStringList statements;
    for (const SchemaColumn& c : kServerSchema) {
        if ((c.type != SqlType::Decimal && c.type != SqlType::Numeric)
            || QString::fromLatin1(c.table).compare(table, Qt::CaseInsensitive) != 0)
            continue;
        statements << QStringLiteral("UPDATE [%1] SET [%2] = ROUND([%2], %3) WHERE [%2] <> ROUND([%2], %3)")
                          .arg(QString::fromLatin1(c.table), QString::fromLatin1(c.column))
                          .arg(c.scale);
    }
    return statements;
}

const ColumnCatalogue::Entry* ColumnCatalogue::entry(const QString& column) const
{
    const auto it = m_columns.constFind(column.toLower());
    return it == m_columns.constEnd() ? nullptr : &*it;
}

QList<Column> ColumnCatalogue::describe(const db::ResultSet& rs) const
{
    QList<Column> columns;
    columns.reserve(rs.columns.size());
    for (int i = 0; i < rs.columns.size(); ++i) {
        Column c;
        // An expression without an alias has no name on the server (the
        // embedded database names it by its text).
        static const QRegularExpression expression(QStringLiteral(R"([(),'*+])"));
        c.name = rs.columns[i].contains(expression) ? QString() : rs.columns[i];
        bool hasNull = false, allFit = true;
        int longest = 0;
        const Entry* known = entry(c.name);
        for (const QVariantList& row : rs.rows) {
            const QVariant& v = row[i];
            if (isNull(v)) {
                hasNull = true;
                continue;
            }
            if (known)
                allFit = allFit && fits(*known, v);
            if (v.typeId() == QMetaType::QString)
                longest = std::max(longest, int(v.toString().size()));
        }
        if (known && allFit) {
            c.type = known->type;
            c.nullable = hasNull || !known->notNull;
            c.maxChars = known->length > 0 ? known->length : std::max(kTextLength, longest);
            c.precision = known->precision;
            c.scale = known->scale;
        } else {
            c.type = typeOfValues(rs.rows, i);
            c.nullable = true;
            c.maxChars = std::max(1, longest);
        }
        if (c.type == SqlType::NVarChar && c.maxChars > 4000)
            c.maxChars = 4000;
        columns << c;
    }
    return columns;
}

} // namespace mivo::tds
