#include "db/sql_text.h"

#include "db/db_error.h"

#include <QLocale>

namespace mivo::db::sql {

QString integer(qint64 value) { return QString::number(value); }

QString number(double value)
{
    if (value == 0.0)
        return QStringLiteral("0"); // also turns -0 into 0
    return QString::number(value, 'g', 15);
}

QString text(const QString& value)
{
    QString quoted = value;
    quoted.replace(QLatin1Char('\''), QLatin1String("''"));
    return QLatin1Char('\'') + quoted + QLatin1Char('\'');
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
