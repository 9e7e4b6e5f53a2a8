#include "db/sql_text.h"

#include "db/db_error.h"

#include <QLocale>

#include <cmath>

namespace mivo::db::sql {

QString integer(qint64 value)
{
    return QString::number(value);
}

namespace {

// QString::number would write "inf" or "nan": a column name to the database,
// or a value stored that no later statement can match.
void requireFinite(double value)
{
    if (std::isnan(value))
        throw DbError(QStringLiteral("Значение не является числом (NaN): его нельзя записать в базу данных."));
    if (std::isinf(value))
        throw DbError(QStringLiteral("Число слишком велико (%1бесконечность): его нельзя записать в базу данных.")
                          .arg(value < 0 ? QStringLiteral("минус ") : QString()));
}

} // namespace

QString number(double value)
{
    requireFinite(value);
    if (value == 0.0)
        return QStringLiteral("0"); // also turns -0 into 0
    return QString::number(value, 'g', 15);
}

QString exactNumber(double value)
{
    requireFinite(value);
    return QString::number(value, 'g', QLocale::FloatingPointShortest);
}

QString text(const QString& value)
{
    // A NUL ends the text early in the drivers' C strings; a lone surrogate
    // has no encoding in UTF-8 or in the server's Unicode columns.
    const qsizetype n = value.size();
    for (qsizetype i = 0; i < n; ++i) {
        const QChar c = value[i];
        if (c.isNull())
            throw DbError(QStringLiteral("Текст нельзя записать в базу данных: в нём нулевой символ (код 0), "
                                         "позиция %1.")
                              .arg(i + 1));
        if (c.isHighSurrogate() && i + 1 < n && value[i + 1].isLowSurrogate()) {
            ++i;
            continue;
        }
        if (c.isSurrogate())
            throw DbError(QStringLiteral("Текст нельзя записать в базу данных: в нём половина суррогатной пары "
                                         "UTF-16 без пары (U+%1), позиция %2.")
                              .arg(QString::number(c.unicode(), 16).toUpper())
                              .arg(i + 1));
    }
    QString quoted = value;
    quoted.replace(QLatin1Char('\''), QLatin1String("''"));
    // A Unicode literal: without the N the server reads the text in the
    // database's code page (Windows-1251), and letters outside it (the
    // Tatar and Kazakh "Ә", "Ө", "Ү", "Җ", "Ң") arrive as "?". The server
    // converts it where a column holds varchar, as it did the plain literal.
    return QStringLiteral("N'") + quoted + QLatin1Char('\'');
}

QString dateTime(const QDateTime& value)
{
    return QLatin1Char('\'') + value.toString(QStringLiteral("yyyy-MM-ddTHH:mm:ss.zzz")) + QLatin1Char('\'');
}

QString literal(const QVariant& value)
{
    if (!value.isValid() || value.isNull())
        return QStringLiteral("NULL");
    switch (value.typeId()) {
    case QMetaType::Bool:
        return value.toBool() ? QStringLiteral("1") : QStringLiteral("0");
    case QMetaType::Int:
    case QMetaType::UInt:
    case QMetaType::LongLong:
    case QMetaType::ULongLong:
    case QMetaType::Short:
    case QMetaType::UShort:
        return integer(value.toLongLong());
    case QMetaType::Double:
    case QMetaType::Float:
        return number(value.toDouble());
    case QMetaType::QDateTime:
        return dateTime(value.toDateTime());
    case QMetaType::QDate:
        return dateTime(value.toDate().startOfDay());
    default:
        return text(value.toString());
    }
}

QString fieldText(const QVariant& value)
{
    if (!value.isValid() || value.isNull())
        return QString();
    switch (value.typeId()) {
    case QMetaType::Double:
    case QMetaType::Float:
        return number(value.toDouble());
    case QMetaType::Bool:
        return value.toBool() ? QStringLiteral("True") : QStringLiteral("False");
    default:
        return value.toString();
    }
}

QString displayText(const QVariant& value)
{
    if (!value.isValid() || value.isNull())
        return QString();
    if (value.typeId() == QMetaType::Double || value.typeId() == QMetaType::Float) {
        static const QLocale ru(QLocale::Russian, QLocale::Russia);
        QString s = ru.toString(value.toDouble(), 'g', 15);
        s.remove(ru.groupSeparator());
        return s;
    }
    return fieldText(value);
}

qint64 toInteger(const QVariant& value)
{
    if (value.isValid() && !value.isNull()) {
        switch (value.typeId()) {
        case QMetaType::Int:
        case QMetaType::UInt:
        case QMetaType::LongLong:
        case QMetaType::ULongLong:
        case QMetaType::Short:
        case QMetaType::UShort:
            return value.toLongLong();
        case QMetaType::Bool:
            return value.toBool() ? 1 : 0;
        default:
            break;
        }
        bool ok = false;
        const qint64 v = value.toString().trimmed().toLongLong(&ok);
        if (ok)
            return v;
    }
    const QString shown = value.isNull() ? QString() : value.toString();
    throw ConversionError(QStringLiteral("'%1' is not a valid integer value").arg(shown));
}

} // namespace mivo::db::sql
