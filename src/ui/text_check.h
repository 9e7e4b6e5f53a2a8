#pragma once

#include <QString>
#include <QStringView>

// Text a user types that the database cannot hold. Checked where the text is
// typed, so that it never reaches a window's logic or a statement.
namespace mivo::ui {

// Position of the first character no database text can hold, -1 when there
// is none: the NUL character (the driver takes it for the end of the text)
// and half of a surrogate pair without its other half (no encoding carries
// it). A complete pair (a character beyond U+FFFF) is fine.
qsizetype unstorableCharacterAt(const QString& text);

// The refusal as the user reads it, naming the field and the character's
// code: "Логин содержит символ U+0000, который нельзя сохранить в базе данных.
// Введите текст заново." Empty when the text holds no such character.
QString unstorableCharacterMessage(const QString& field, const QString& text);

// The refusal of one typed or pasted character, by its code.
QString refusedCharacterMessage(char16_t code);

// The most digits a typed decimal number may have, before and after its
// comma together. A double keeps 15 significant digits, and the text goes
// into a statement as it was typed, where the server reads at most 38 digits
// of a numeric literal; a longer text (say "0," followed by 400 zeros and
// a 1) would be kept as another number or refused by the server.
inline constexpr int kMaxNumberDigits = 15;

// The count of digits 0-9 in a text.
qsizetype digitCount(QStringView text);

// The refusal of a number with more than kMaxNumberDigits digits, naming the
// field and the count: "Новые лекционные часы: цифр в числе — 402, а
// программа принимает не больше 15 цифр до и после запятой вместе ..."
QString tooManyDigitsMessage(const QString& field, qsizetype digits);

} // namespace mivo::ui
