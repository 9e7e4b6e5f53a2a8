#pragma once

// The bytes of the Tabular Data Stream protocol (version 7.4) that a SQL
// Server sends and reads, as far as the test server needs them: packet
// framing, the pre-login exchange, the LOGIN7 record and the tokens of a
// response (login acknowledgement, environment changes, messages, column
// metadata, rows, DONE).
//
// Numbers are little-endian on the wire except the packet header's length and
// the pre-login option table, which are big-endian.

#include <QByteArray>
#include <QDateTime>
#include <QList>
#include <QString>
#include <QVariant>

#include <optional>

namespace mivo::tds {

enum PacketType : quint8 {
    kSqlBatch = 0x01,
    kRpc = 0x03,
    kTabularResult = 0x04,
    kAttention = 0x06,
    kLogin7 = 0x10,
    kPreLogin = 0x12,
};

// Status bits of DONE, DONEPROC and DONEINPROC.
enum DoneStatus : quint16 {
    kDoneFinal = 0x0000,
    kDoneMore = 0x0001,
    kDoneError = 0x0002,
    kDoneCount = 0x0010,
    kDoneAttention = 0x0020,
};

// The statement a DONE token closes (its CurCmd field).
enum DoneCommand : quint16 {
    kCmdNone = 0x0000,
    kCmdSelect = 0x00C1,
    kCmdInsert = 0x00C3,
    kCmdDelete = 0x00C4,
    kCmdUpdate = 0x00C5,
    kCmdExecute = 0x00E0,
};

enum Token : quint8 {
    kTokenReturnStatus = 0x79,
    kTokenColMetadata = 0x81,
    kTokenError = 0xAA,
    kTokenInfo = 0xAB,
    kTokenLoginAck = 0xAD,
    kTokenRow = 0xD1,
    kTokenNbcRow = 0xD2,
    kTokenEnvChange = 0xE3,
    kTokenDone = 0xFD,
    kTokenDoneProc = 0xFE,
    kTokenDoneInProc = 0xFF,
};

// Collects the packets of a byte stream into whole messages (a message ends
// with the packet whose status has the end-of-message bit).
class MessageReader {
public:
    void feed(const QByteArray& bytes);
    // The next whole message, if one has arrived. Throws std::runtime_error
    // for a malformed packet header.
    bool next(quint8* type, QByteArray* payload);

private:
    QByteArray m_buffer;
    QByteArray m_message;
};

// A message as packets of at most packetSize bytes (header included).
QByteArray framePackets(quint8 type, const QByteArray& payload, int packetSize, quint16 spid);

// --- pre-login ---------------------------------------------------------------

// Encryption choices of the pre-login exchange.
enum Encryption : quint8 { kEncryptOff = 0, kEncryptOn = 1, kEncryptNotSupported = 2, kEncryptRequired = 3 };

struct PreLogin {
    quint8 encryption = kEncryptOff;
    bool hasEncryption = false;
};
// Throws std::runtime_error when the option table runs past the payload.
PreLogin parsePreLogin(const QByteArray& payload);
// The server's answer: its version, no encryption, no MARS.
QByteArray preLoginResponse();

// --- LOGIN7 ------------------------------------------------------------------

struct Login7 {
    quint32 tdsVersion = 0;
    quint32 packetSize = 0;
    QString hostName, userName, password, appName, serverName, library, language, database;
};
// Decodes the record; the password is taken out of its obfuscation (each
// byte's nibbles swapped and XORed with 0xA5). Throws std::runtime_error when
// an offset points outside the record.
Login7 parseLogin7(const QByteArray& payload);
// The client's obfuscation of a password, for tests of the decoder.
QByteArray obfuscatePassword(const QString& password);

// --- SQL batch ---------------------------------------------------------------

// The text of a SQL batch message (its ALL_HEADERS skipped).
QString batchText(const QByteArray& payload);

// --- collation -----------------------------------------------------------------

// A Windows collation: LCID, comparison flags and sort id, five bytes on the
// wire. Cyrillic_General_CI_AS: LCID 0x0419, case-insensitive, accent-,
// kana- and width-sensitivity as SQL Server's _CI_AS.
QByteArray cyrillicCollation();

// --- result columns -----------------------------------------------------------

enum class SqlType {
    Int,
    SmallInt,
    BigInt,
    TinyInt,
    Bit,
    Float,
    Decimal, // decimal(precision, scale); numeric is the same type on the wire but for its code
    Numeric,
    DateTime,
    Date,
    DateTime2, // datetime2(scale)
    UniqueIdentifier,
    NVarChar,
    VarChar,
    NChar, // nchar(maxChars), padded with blanks
};

// The type's name as SQL Server writes it: "decimal(7,2)", "nchar(5)",
// "datetime2(3)", "int".
QString typeName(SqlType type, int precision = 0, int scale = 0, int length = 0);

struct Column {
    QString name;
    SqlType type = SqlType::NVarChar;
    bool nullable = true;
    int maxChars = 0; // NVarChar, VarChar, NChar: declared length in characters
    int precision = 0; // Decimal, Numeric: digits in all
    int scale = 0; // Decimal, Numeric: digits after the point; DateTime2: digits of the second's fraction
};

// Builds the tokens of one response.
class TokenWriter {
public:
    const QByteArray& bytes() const { return m_out; }
    bool isEmpty() const { return m_out.isEmpty(); }
    void clear() { m_out.clear(); }

    void envChange(quint8 type, const QString& newValue, const QString& oldValue);
    void envChangeCollation(const QByteArray& collation);
    // INFO (class 0..10) or ERROR (class 11 and above) with the server's name,
    // the procedure (empty for a batch) and the line.
    void message(bool error, qint32 number, quint8 state, quint8 severity, const QString& text, const QString& server,
                 const QString& procedure, qint32 line);
    void loginAck(const QString& programName, quint32 tdsVersion);
    void done(Token token, quint16 status, quint16 command, quint64 rows);
    // Ends a response: the last token, when it is a DONE, loses its "more"
    // bit; otherwise a final DONE is added (a batch always ends with one).
    void finish(quint16 extraStatus = 0);
    void returnStatus(qint32 value);
    // Tokens written by another writer.
    void raw(const QByteArray& tokens) { m_out.append(tokens); }

    void columnMetadata(const QList<Column>& columns);
    // One row; a NULL is a null QVariant. Rows with NULLs go as NBCROW (the
    // null bitmap), as SQL Server sends them; others as ROW. Throws
    // std::invalid_argument when a value does not fit its column's type.
    void row(const QList<Column>& columns, const QVariantList& values);

private:
    void u8(quint8 v) { m_out.append(char(v)); }
    void u16(quint16 v);
    void u32(quint32 v);
    void u64(quint64 v);
    void bVarchar(const QString& s);
    void usVarchar(const QString& s);
    void typeInfo(const Column& c);
    void value(const Column& c, const QVariant& v);

    QByteArray m_out;
    qsizetype m_lastDone = -1; // offset of the last DONE token
    qsizetype m_lastDoneEnd = -1; // offset just past it
};

// A datetime value as its 8 bytes: days since 1900-01-01 and 1/300 seconds.
QByteArray encodeDateTime(const QDateTime& value);
// An ISO date-time text ("2026-02-28T23:59:58.5", "2026-02-28 10:00") as
// the test server keeps datetime values: "yyyy-MM-ddTHH:mm:ss.zzz" rounded to
// the datetime's 1/300 s, so that equal datetimes are equal texts. Empty for
// any other text.
QString canonicalDateTime(const QString& text);
// A decimal value of that precision and scale as SQL Server converts a
// number to it: rounded half away from zero to the scale, from the shortest
// decimal text of a double (1.335 -> 1.34). The digits without the point
// and the sign; empty when the value has more digits before the point than
// the type allows (the server's arithmetic overflow) or is not a number.
struct DecimalValue {
    bool negative = false;
    QString digits; // without the point: the last `scale` are the fraction; no leading zeros but one
    int scale = 0;
    QString text() const; // "-12.50"
};
std::optional<DecimalValue> toDecimal(const QVariant& value, int precision, int scale);
// A datetime2 or date value kept as text ("yyyy-MM-ddTHH:mm:ss[.fffffff]",
// "yyyy-MM-dd"), as days since 0001-01-01 and units of 10^-scale seconds
// since midnight, rounded to the scale (a carry past midnight goes to the
// next day). Nothing for a text of another form.
struct DateTime2Value {
    qint64 days = 0;
    quint64 units = 0;
};
std::optional<DateTime2Value> toDateTime2(const QString& text, int scale);
// Windows-1251 bytes; a character the code page lacks becomes "?", as a
// server stores it in a varchar column of that code page.
QByteArray toCp1251(const QString& text);

} // namespace mivo::tds
