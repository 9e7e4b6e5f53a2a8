#include "ui/text_check.h"

namespace mivo::ui {

namespace {

QString codeText(char16_t code)
{
    return QStringLiteral("U+%1").arg(uint(code), 4, 16, QLatin1Char('0')).toUpper();
}

} // namespace

qsizetype unstorableCharacterAt(const QString& text)
{
    const qsizetype n = text.size();
    for (qsizetype i = 0; i < n; ++i) {
        const QChar c = text.at(i);
        if (c.isNull())
            return i;
        if (c.isHighSurrogate()) {
            if (i + 1 < n && text.at(i + 1).isLowSurrogate()) {
                ++i; // a complete pair
                continue;
            }
            return i;
        }
        if (c.isLowSurrogate())
            return i;
    }
    return -1;
}

QString unstorableCharacterMessage(const QString& field, const QString& text)
{
    const qsizetype at = unstorableCharacterAt(text);
    if (at < 0)
        return {};
    return QStringLiteral("%1 содержит символ %2, который нельзя сохранить в базе данных. Введите текст заново.")
        .arg(field, codeText(text.at(at).unicode()));
}

QString refusedCharacterMessage(char16_t code)
{
    return QStringLiteral("Символ %1 не принят: его нельзя сохранить в базе данных.").arg(codeText(code));
}

qsizetype digitCount(QStringView text)
{
    qsizetype n = 0;
    for (const QChar c : text)
        if (c >= u'0' && c <= u'9')
            ++n;
    return n;
}

QString tooManyDigitsMessage(const QString& field, qsizetype digits)
{
    return QStringLiteral("%1: цифр в числе — %2, а программа принимает не больше %3 цифр до и после запятой "
                          "вместе (столько знаков число хранит точно). Введите число короче, например 1,5.")
        .arg(field)
        .arg(digits)
        .arg(kMaxNumberDigits);
}

} // namespace mivo::ui
