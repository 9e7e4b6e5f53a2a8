#pragma once

#include <QByteArray>
#include <QString>

// The single-byte code page of the workstations the program serves
// (Windows-1251) and the MD5 text digest with which passwords travel to the
// login procedure.
namespace mivo::auth {

// The Windows-1251 byte of one UTF-16 code unit, or -1 when the code page has
// no such character. Byte 0x98, which the code page leaves unassigned, stands
// for U+0098 as Windows converts it.
int cp1251Byte(char16_t ch);

// Text to Windows-1251, one byte per character. A character the code page
// cannot represent becomes "?" (a surrogate pair counts as one character), as
// Windows converts it. Unlike QStringEncoder, which writes 0x1A.
QByteArray toCp1251(const QString& text);

// Windows-1251 bytes to text; every byte has a character.
QString fromCp1251(const QByteArray& bytes);

// MD5 of the text's Windows-1251 bytes (no terminator), as 32 hexadecimal
// digits with upper-case letters: "" -> "D41D8CD98F00B204E9800998ECF8427E".
QString md5Digest(const QString& text);

} // namespace mivo::auth
