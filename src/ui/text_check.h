#pragma once

#include <QString>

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

} // namespace mivo::ui
