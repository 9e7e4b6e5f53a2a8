#include "tds/tds_wire.h"

#include <QHash>
#include <QRegularExpression>
#include <QUuid>
#include <QStringDecoder>
#include <QtEndian>

#include <cmath>
#include <cstring>
#include <stdexcept>

namespace mivo::tds {

namespace {

constexpr int kHeaderSize = 8;
constexpr quint8 kStatusEndOfMessage = 0x01;

// Pre-login option tokens.
constexpr quint8 kOptVersion = 0x00;
constexpr quint8 kOptEncryption = 0x01;
constexpr quint8 kOptInstance = 0x02;
constexpr quint8 kOptThreadId = 0x03;
constexpr quint8 kOptMars = 0x04;
constexpr quint8 kOptTerminator = 0xFF;

// Fixed-length and variable-length type codes of TYPE_INFO.
constexpr quint8 kInt2 = 0x34, kInt4 = 0x38, kInt8 = 0x7F, kIntN = 0x26;
constexpr quint8 kBit = 0x32, kBitN = 0x68;
constexpr quint8 kFloat8 = 0x3E, kFloatN = 0x6D;
constexpr quint8 kDateTime = 0x3D, kDateTimeN = 0x6F;
constexpr quint8 kBigVarChar = 0xA7, kNVarChar = 0xE7, kNChar = 0xEF;
constexpr quint8 kInt1 = 0x30;
constexpr quint8 kDecimalN = 0x6A, kNumericN = 0x6C;
constexpr quint8 kDateN = 0x28, kDateTime2N = 0x2A;
constexpr quint8 kGuid = 0x24;

// Bytes of a decimal's value (sign byte included) by its precision.
int decimalBytes(int precision)
{
    return precision <= 9 ? 5 : precision <= 19 ? 9 : precision <= 28 ? 13 : 17;
}

// Bytes of a datetime2's time part by its scale.
int timeBytes(int scale)
{
    return scale <= 2 ? 3 : scale <= 4 ? 4 : 5;
}

constexpr quint16 kCharNull = 0xFFFF;

quint16 be16(const QByteArray& b, int at)
{
    return quint16((quint8(b[at]) << 8) | quint8(b[at + 1]));
}

quint16 le16(const QByteArray& b, int at)
{
    return qFromLittleEndian<quint16>(b.constData() + at);
}

quint32 le32(const QByteArray& b, int at)
{
    return qFromLittleEndian<quint32>(b.constData() + at);
}

QString utf16(const QByteArray& b, int at, int chars)
{
    if (chars == 0)
        return {};
    if (at < 0 || chars < 0 || at + 2 * chars > b.size())
        throw std::runtime_error("string outside the record");
    QString s(chars, Qt::Uninitialized);
    for (int i = 0; i < chars; ++i)
        s[i] = QChar(le16(b, at + 2 * i));
    return s;
}

void appendUtf16(QByteArray& out, const QString& s)
{
    for (QChar c : s) {
        const quint16 u = c.unicode();
        out.append(char(u & 0xFF));
        out.append(char(u >> 8));
    }
}

bool isWholeNumber(const QVariant& v, qint64* out)
{
    switch (v.typeId()) {
    case QMetaType::Bool:
        *out = v.toBool() ? 1 : 0;
        return true;
    case QMetaType::Int:
    case QMetaType::LongLong:
    case QMetaType::UInt:
    case QMetaType::Short:
    case QMetaType::UShort:
        *out = v.toLongLong();
        return true;
    case QMetaType::Double: {
        const double d = v.toDouble();
        if (std::isfinite(d) && d == std::floor(d) && std::fabs(d) < 9.2e18) {
            *out = qint64(d);
            return true;
        }
        return false;
    }
    case QMetaType::QString: {
        bool ok = false;
        *out = v.toString().trimmed().toLongLong(&ok);
        return ok;
    }
    default:
        return false;
    }
}

} // namespace

// --- framing -----------------------------------------------------------------

void MessageReader::feed(const QByteArray& bytes)
{
    m_buffer.append(bytes);
}

bool MessageReader::next(quint8* type, QByteArray* payload)
{
    while (m_buffer.size() >= kHeaderSize) {
        const int length = be16(m_buffer, 2);
        if (length < kHeaderSize)
            throw std::runtime_error("packet shorter than its header");
        if (m_buffer.size() < length)
            return false;
        const quint8 packetType = quint8(m_buffer[0]);
        const quint8 status = quint8(m_buffer[1]);
        m_message.append(m_buffer.constData() + kHeaderSize, length - kHeaderSize);
        m_buffer.remove(0, length);
        if (status & kStatusEndOfMessage) {
            *type = packetType;
            *payload = m_message;
            m_message.clear();
            return true;
        }
    }
    return false;
}

QByteArray framePackets(quint8 type, const QByteArray& payload, int packetSize, quint16 spid)
{
    const int room = packetSize - kHeaderSize;
    QByteArray out;
    quint8 packetId = 1;
    int at = 0;
    do {
        const int n = std::min(room, int(payload.size()) - at);
        const bool last = at + n >= payload.size();
        const int length = kHeaderSize + n;
        out.append(char(type));
        out.append(char(last ? kStatusEndOfMessage : 0));
        out.append(char(length >> 8));
        out.append(char(length & 0xFF));
        out.append(char(spid >> 8));
        out.append(char(spid & 0xFF));
        out.append(char(packetId++));
        out.append(char(0));
        out.append(payload.constData() + at, n);
        at += n;
    } while (at < payload.size());
    return out;
}

// --- pre-login ---------------------------------------------------------------

PreLogin parsePreLogin(const QByteArray& payload)
{
    PreLogin p;
    int at = 0;
    while (at < payload.size() && quint8(payload[at]) != kOptTerminator) {
        if (at + 5 > payload.size())
            throw std::runtime_error("pre-login option table cut short");
        const quint8 option = quint8(payload[at]);
        const int offset = be16(payload, at + 1);
        const int length = be16(payload, at + 3);
        if (offset + length > payload.size())
            throw std::runtime_error("pre-login option outside the message");
        if (option == kOptEncryption && length >= 1) {
            p.encryption = quint8(payload[offset]);
            p.hasEncryption = true;
        }
        at += 5;
    }
    return p;
}

QByteArray preLoginResponse()
{
    struct Option {
        quint8 token;
        QByteArray data;
    };
    // Version 16.0.2000: what the server announces (the version of its
    // engine; the protocol version is agreed in LOGIN7).
    const QList<Option> options = {
        {kOptVersion, QByteArray("\x10\x00\x07\xD0\x00\x00", 6)},
        {kOptEncryption, QByteArray(1, char(kEncryptNotSupported))},
        {kOptInstance, QByteArray(1, '\0')},
        {kOptThreadId, QByteArray()},
        {kOptMars, QByteArray(1, '\0')},
    };
    QByteArray table, data;
    const int tableSize = int(options.size()) * 5 + 1;
    for (const Option& o : options) {
        const int offset = tableSize + int(data.size());
        table.append(char(o.token));
        table.append(char(offset >> 8));
        table.append(char(offset & 0xFF));
        table.append(char(o.data.size() >> 8));
        table.append(char(o.data.size() & 0xFF));
        data.append(o.data);
    }
    table.append(char(kOptTerminator));
    return table + data;
}

// --- LOGIN7 ------------------------------------------------------------------

namespace {

quint8 unobfuscate(quint8 b)
{
    b ^= 0xA5;
    return quint8((b << 4) | (b >> 4));
}

quint8 obfuscate(quint8 b)
{
    b = quint8((b << 4) | (b >> 4));
    return b ^ 0xA5;
}

} // namespace

Login7 parseLogin7(const QByteArray& payload)
{
    constexpr int kFixedSize = 94;
    if (payload.size() < kFixedSize)
        throw std::runtime_error("LOGIN7 record too short");
    Login7 l;
    l.tdsVersion = le32(payload, 4);
    l.packetSize = le32(payload, 8);
    auto text = [&](int field) { return utf16(payload, le16(payload, field), le16(payload, field + 2)); };
    l.hostName = text(36);
    l.userName = text(40);
    {
        const int at = le16(payload, 44);
        const int chars = le16(payload, 46);
        if (at + 2 * chars > payload.size())
            throw std::runtime_error("password outside the record");
        QByteArray clear(2 * chars, Qt::Uninitialized);
        for (int i = 0; i < 2 * chars; ++i)
            clear[i] = char(unobfuscate(quint8(payload[at + i])));
        l.password = utf16(clear, 0, chars);
    }
    l.appName = text(48);
    l.serverName = text(52);
    l.library = text(60);
    l.language = text(64);
    l.database = text(68);
    return l;
}

QByteArray obfuscatePassword(const QString& password)
{
    QByteArray clear;
    appendUtf16(clear, password);
    for (char& c : clear)
        c = char(obfuscate(quint8(c)));
    return clear;
}

// --- SQL batch ---------------------------------------------------------------

QString batchText(const QByteArray& payload)
{
    int at = 0;
    // ALL_HEADERS (TDS 7.2 and later): its total length comes first. A
    // client that sends none starts with the text; the total length is then
    // not a plausible header size.
    if (payload.size() >= 4) {
        const quint32 total = le32(payload, 0);
        if (total >= 4 && total <= quint32(payload.size()) && total < 1024)
            at = int(total);
    }
    return utf16(payload, at, (int(payload.size()) - at) / 2);
}

// --- collation -----------------------------------------------------------------

QByteArray cyrillicCollation()
{
    // LCID in bits 0-19, then fIgnoreCase (20), fIgnoreAccent (21),
    // fIgnoreKana (22), fIgnoreWidth (23); sort id 0 (a Windows collation).
    const quint32 info = 0x0419u | (1u << 20) | (1u << 22) | (1u << 23);
    QByteArray c(5, '\0');
    qToLittleEndian(info, c.data());
    return c;
}

QString typeName(SqlType type, int precision, int scale, int length)
{
    switch (type) {
    case SqlType::Int:
        return QStringLiteral("int");
    case SqlType::SmallInt:
        return QStringLiteral("smallint");
    case SqlType::BigInt:
        return QStringLiteral("bigint");
    case SqlType::TinyInt:
        return QStringLiteral("tinyint");
    case SqlType::Bit:
        return QStringLiteral("bit");
    case SqlType::Float:
        return QStringLiteral("float");
    case SqlType::Decimal:
        return QStringLiteral("decimal(%1,%2)").arg(precision).arg(scale);
    case SqlType::Numeric:
        return QStringLiteral("numeric(%1,%2)").arg(precision).arg(scale);
    case SqlType::DateTime:
        return QStringLiteral("datetime");
    case SqlType::Date:
        return QStringLiteral("date");
    case SqlType::DateTime2:
        return QStringLiteral("datetime2(%1)").arg(scale);
    case SqlType::UniqueIdentifier:
        return QStringLiteral("uniqueidentifier");
    case SqlType::NVarChar:
        return length > 0 ? QStringLiteral("nvarchar(%1)").arg(length) : QStringLiteral("nvarchar");
    case SqlType::VarChar:
        return length > 0 ? QStringLiteral("varchar(%1)").arg(length) : QStringLiteral("varchar");
    case SqlType::NChar:
        return QStringLiteral("nchar(%1)").arg(std::max(1, length));
    }
    return {};
}

// --- tokens ------------------------------------------------------------------

void TokenWriter::u16(quint16 v)
{
    char b[2];
    qToLittleEndian(v, b);
    m_out.append(b, 2);
}

void TokenWriter::u32(quint32 v)
{
    char b[4];
    qToLittleEndian(v, b);
    m_out.append(b, 4);
}

void TokenWriter::u64(quint64 v)
{
    char b[8];
    qToLittleEndian(v, b);
    m_out.append(b, 8);
}

void TokenWriter::bVarchar(const QString& s)
{
    const QString t = s.left(255);
    u8(quint8(t.size()));
    appendUtf16(m_out, t);
}

void TokenWriter::usVarchar(const QString& s)
{
    const QString t = s.left(65535);
    u16(quint16(t.size()));
    appendUtf16(m_out, t);
}

void TokenWriter::envChange(quint8 type, const QString& newValue, const QString& oldValue)
{
    QByteArray body;
    body.append(char(type));
    body.append(char(newValue.size()));
    appendUtf16(body, newValue);
    body.append(char(oldValue.size()));
    appendUtf16(body, oldValue);
    u8(kTokenEnvChange);
    u16(quint16(body.size()));
    m_out.append(body);
}

void TokenWriter::envChangeCollation(const QByteArray& collation)
{
    constexpr quint8 kSqlCollation = 7;
    u8(kTokenEnvChange);
    u16(quint16(1 + 1 + collation.size() + 1));
    u8(kSqlCollation);
    u8(quint8(collation.size()));
    m_out.append(collation);
    u8(0); // no old value
}

void TokenWriter::message(bool error, qint32 number, quint8 state, quint8 severity, const QString& text,
                          const QString& server, const QString& procedure, qint32 line)
{
    const QString msg = text.left(65535);
    const QString srv = server.left(255), proc = procedure.left(255);
    const int length = 4 + 1 + 1 + 2 + 2 * int(msg.size()) + 1 + 2 * int(srv.size()) + 1 + 2 * int(proc.size()) + 4;
    u8(error ? kTokenError : kTokenInfo);
    u16(quint16(length));
    u32(quint32(number));
    u8(state);
    u8(severity);
    usVarchar(msg);
    bVarchar(srv);
    bVarchar(proc);
    u32(quint32(line));
}

void TokenWriter::loginAck(const QString& programName, quint32 tdsVersion)
{
    const QString name = programName.left(255);
    constexpr quint8 kInterfaceTransactSql = 1;
    u8(kTokenLoginAck);
    u16(quint16(1 + 4 + 1 + 2 * name.size() + 4));
    u8(kInterfaceTransactSql);
    // The version goes most significant byte first.
    m_out.append(char(tdsVersion >> 24));
    m_out.append(char((tdsVersion >> 16) & 0xFF));
    m_out.append(char((tdsVersion >> 8) & 0xFF));
    m_out.append(char(tdsVersion & 0xFF));
    bVarchar(name);
    // Program version 16.0.2000.
    m_out.append("\x10\x00\x07\xD0", 4);
}

void TokenWriter::done(Token token, quint16 status, quint16 command, quint64 rows)
{
    m_lastDone = m_out.size();
    u8(token);
    u16(status);
    u16(command);
    u64(rows);
    m_lastDoneEnd = m_out.size();
}

void TokenWriter::finish(quint16 extraStatus)
{
    if (m_lastDoneEnd == m_out.size() && quint8(m_out[m_lastDone]) == kTokenDone) {
        quint16 status = qFromLittleEndian<quint16>(m_out.constData() + m_lastDone + 1);
        status = quint16((status & ~kDoneMore) | extraStatus);
        qToLittleEndian(status, m_out.data() + m_lastDone + 1);
        return;
    }
    done(kTokenDone, quint16(kDoneFinal | extraStatus), kCmdNone, 0);
}

void TokenWriter::returnStatus(qint32 value)
{
    u8(kTokenReturnStatus);
    u32(quint32(value));
}

void TokenWriter::typeInfo(const Column& c)
{
    switch (c.type) {
    case SqlType::Int:
        if (c.nullable) {
            u8(kIntN);
            u8(4);
        } else
            u8(kInt4);
        break;
    case SqlType::SmallInt:
        if (c.nullable) {
            u8(kIntN);
            u8(2);
        } else
            u8(kInt2);
        break;
    case SqlType::BigInt:
        if (c.nullable) {
            u8(kIntN);
            u8(8);
        } else
            u8(kInt8);
        break;
    case SqlType::Bit:
        if (c.nullable) {
            u8(kBitN);
            u8(1);
        } else
            u8(kBit);
        break;
    case SqlType::Float:
        if (c.nullable) {
            u8(kFloatN);
            u8(8);
        } else
            u8(kFloat8);
        break;
    case SqlType::DateTime:
        if (c.nullable) {
            u8(kDateTimeN);
            u8(8);
        } else
            u8(kDateTime);
        break;
    case SqlType::NVarChar:
        u8(kNVarChar);
        u16(quint16(std::min(8000, 2 * std::max(1, c.maxChars))));
        m_out.append(cyrillicCollation());
        break;
    case SqlType::VarChar:
        u8(kBigVarChar);
        u16(quint16(std::min(8000, std::max(1, c.maxChars))));
        m_out.append(cyrillicCollation());
        break;
    case SqlType::TinyInt:
        if (c.nullable) {
            u8(kIntN);
            u8(1);
        } else
            u8(kInt1);
        break;
    case SqlType::Decimal:
    case SqlType::Numeric:
        // No fixed-length form: DECIMALN / NUMERICN with the value's size,
        // precision and scale.
        u8(c.type == SqlType::Decimal ? kDecimalN : kNumericN);
        u8(quint8(decimalBytes(c.precision)));
        u8(quint8(c.precision));
        u8(quint8(c.scale));
        break;
    case SqlType::Date:
        u8(kDateN);
        break;
    case SqlType::DateTime2:
        u8(kDateTime2N);
        u8(quint8(c.scale));
        break;
    case SqlType::UniqueIdentifier:
        u8(kGuid);
        u8(16);
        break;
    case SqlType::NChar:
        u8(kNChar);
        u16(quint16(std::min(8000, 2 * std::max(1, c.maxChars))));
        m_out.append(cyrillicCollation());
        break;
    }
}

void TokenWriter::columnMetadata(const QList<Column>& columns)
{
    constexpr quint16 kNullable = 0x0001;
    constexpr quint16 kUpdateableUnknown = 0x0008;
    u8(kTokenColMetadata);
    u16(quint16(columns.size()));
    for (const Column& c : columns) {
        u32(0); // user type
        u16(quint16(kUpdateableUnknown | (c.nullable ? kNullable : 0)));
        typeInfo(c);
        bVarchar(c.name);
    }
}

void TokenWriter::value(const Column& c, const QVariant& v)
{
    const bool null = !v.isValid() || v.isNull();
    if (null && !c.nullable)
        throw std::invalid_argument("NULL in a column that does not allow NULLs");
    auto fixedOrLength = [&](int size) {
        if (c.nullable)
            u8(null ? 0 : quint8(size));
    };
    auto whole = [&](qint64 min, qint64 max) {
        qint64 n = 0;
        if (!isWholeNumber(v, &n) || n < min || n > max)
            throw std::invalid_argument(
                qPrintable(QStringLiteral("'%1' is not a value of %2").arg(v.toString(), typeName(c.type))));
        return n;
    };
    switch (c.type) {
    case SqlType::Int:
        fixedOrLength(4);
        if (!null)
            u32(quint32(qint32(whole(INT32_MIN, INT32_MAX))));
        break;
    case SqlType::SmallInt:
        fixedOrLength(2);
        if (!null)
            u16(quint16(qint16(whole(-32768, 32767))));
        break;
    case SqlType::BigInt:
        fixedOrLength(8);
        if (!null)
            u64(quint64(whole(INT64_MIN, INT64_MAX)));
        break;
    case SqlType::Bit:
        fixedOrLength(1);
        if (!null)
            u8(whole(INT64_MIN, INT64_MAX) != 0 ? 1 : 0);
        break;
    case SqlType::Float: {
        fixedOrLength(8);
        if (null)
            break;
        bool ok = false;
        const double d = v.toDouble(&ok);
        if (!ok || !std::isfinite(d))
            throw std::invalid_argument(qPrintable(QStringLiteral("'%1' is not a float").arg(v.toString())));
        quint64 bits;
        std::memcpy(&bits, &d, sizeof bits);
        u64(bits);
        break;
    }
    case SqlType::DateTime: {
        fixedOrLength(8);
        if (null)
            break;
        QDateTime dt = v.toDateTime();
        if (v.typeId() == QMetaType::QString) {
            QString s = v.toString().trimmed();
            dt = QDateTime::fromString(s, Qt::ISODateWithMs);
            if (!dt.isValid())
                dt = QDateTime::fromString(s.replace(QLatin1Char(' '), QLatin1Char('T')), Qt::ISODateWithMs);
        }
        if (!dt.isValid())
            throw std::invalid_argument(qPrintable(QStringLiteral("'%1' is not a datetime").arg(v.toString())));
        m_out.append(encodeDateTime(dt));
        break;
    }
    case SqlType::NVarChar: {
        if (null) {
            u16(kCharNull);
            break;
        }
        const QString s = v.toString();
        if (s.size() > std::min(4000, std::max(1, c.maxChars)))
            throw std::invalid_argument("text longer than its column");
        u16(quint16(2 * s.size()));
        appendUtf16(m_out, s);
        break;
    }
    case SqlType::VarChar: {
        if (null) {
            u16(kCharNull);
            break;
        }
        const QByteArray b = toCp1251(v.toString());
        if (b.size() > std::min(8000, std::max(1, c.maxChars)))
            throw std::invalid_argument("text longer than its column");
        u16(quint16(b.size()));
        m_out.append(b);
        break;
    }
    case SqlType::TinyInt:
        fixedOrLength(1);
        if (!null)
            u8(quint8(whole(0, 255)));
        break;
    case SqlType::Decimal:
    case SqlType::Numeric: {
        if (null) {
            u8(0);
            break;
        }
        const std::optional<DecimalValue> d = toDecimal(v, c.precision, c.scale);
        if (!d)
            throw std::invalid_argument(qPrintable(QStringLiteral("'%1' is not a value of %2")
                                                       .arg(v.toString(), typeName(c.type, c.precision, c.scale))));
        const int size = decimalBytes(c.precision);
        u8(quint8(size));
        u8(d->negative ? 0 : 1);
        // The magnitude as a little-endian integer of size - 1 bytes.
        QByteArray magnitude(size - 1, '\0');
        for (QChar digit : d->digits) {
            unsigned carry = unsigned(digit.unicode() - u'0');
            for (char& byte : magnitude) {
                const unsigned next = unsigned(quint8(byte)) * 10 + carry;
                byte = char(next & 0xFF);
                carry = next >> 8;
            }
        }
        m_out.append(magnitude);
        break;
    }
    case SqlType::Date: {
        if (null) {
            u8(0);
            break;
        }
        const QString text = v.typeId() == QMetaType::QDate ? v.toDate().toString(Qt::ISODate) : v.toString();
        const std::optional<DateTime2Value> d = toDateTime2(text.left(10), 0);
        if (!d)
            throw std::invalid_argument(qPrintable(QStringLiteral("'%1' is not a date").arg(v.toString())));
        u8(3);
        for (int i = 0; i < 3; ++i)
            u8(quint8((d->days >> (8 * i)) & 0xFF));
        break;
    }
    case SqlType::DateTime2: {
        if (null) {
            u8(0);
            break;
        }
        const QString text = v.typeId() == QMetaType::QDateTime
            ? v.toDateTime().toString(QStringLiteral("yyyy-MM-dd'T'HH:mm:ss.zzz"))
            : v.toString();
        const std::optional<DateTime2Value> d = toDateTime2(text, c.scale);
        if (!d)
            throw std::invalid_argument(qPrintable(QStringLiteral("'%1' is not a datetime2").arg(v.toString())));
        const int bytes = timeBytes(c.scale);
        u8(quint8(bytes + 3));
        for (int i = 0; i < bytes; ++i)
            u8(quint8((d->units >> (8 * i)) & 0xFF));
        for (int i = 0; i < 3; ++i)
            u8(quint8((d->days >> (8 * i)) & 0xFF));
        break;
    }
    case SqlType::UniqueIdentifier: {
        if (null) {
            u8(0);
            break;
        }
        const QUuid id(v.toString().trimmed());
        if (id.isNull() && v.toString().trimmed() != QUuid().toString(QUuid::WithoutBraces))
            throw std::invalid_argument(
                qPrintable(QStringLiteral("'%1' is not a uniqueidentifier").arg(v.toString())));
        // The first three fields little-endian, the last eight bytes as
        // they stand.
        const QByteArray rfc = id.toRfc4122();
        static constexpr int order[16] = {3, 2, 1, 0, 5, 4, 7, 6, 8, 9, 10, 11, 12, 13, 14, 15};
        u8(16);
        for (int i : order)
            m_out.append(rfc[i]);
        break;
    }
    case SqlType::NChar: {
        if (null) {
            u16(kCharNull);
            break;
        }
        QString s = v.toString();
        const int length = std::max(1, c.maxChars);
        if (s.size() > length)
            throw std::invalid_argument("text longer than its column");
        s = s.leftJustified(length, QLatin1Char(' '));
        u16(quint16(2 * s.size()));
        appendUtf16(m_out, s);
        break;
    }
    }
}

void TokenWriter::row(const QList<Column>& columns, const QVariantList& values)
{
    bool anyNull = false;
    for (const QVariant& v : values)
        anyNull = anyNull || !v.isValid() || v.isNull();
    if (!anyNull) {
        u8(kTokenRow);
        for (qsizetype i = 0; i < columns.size(); ++i)
            value(columns[i], values.value(i));
        return;
    }
    u8(kTokenNbcRow);
    QByteArray bitmap((columns.size() + 7) / 8, '\0');
    for (qsizetype i = 0; i < columns.size(); ++i) {
        const QVariant& v = values[i];
        if (!v.isValid() || v.isNull()) {
            if (!columns[i].nullable)
                throw std::invalid_argument("NULL in a column that does not allow NULLs");
            bitmap[i / 8] = char(quint8(bitmap[i / 8]) | (1 << (i % 8)));
        }
    }
    m_out.append(bitmap);
    for (qsizetype i = 0; i < columns.size(); ++i) {
        const QVariant& v = values[i];
        if (v.isValid() && !v.isNull())
            value(columns[i], v);
    }
}

QByteArray encodeDateTime(const QDateTime& value)
{
    static const QDate epoch(1900, 1, 1);
    qint64 days = epoch.daysTo(value.date());
    const QTime t = value.time();
    qint64 ticks = std::llround(double(t.msecsSinceStartOfDay()) * 0.3);
    if (ticks >= 300LL * 86400) {
        ticks -= 300LL * 86400;
        ++days;
    }
    QByteArray b(8, '\0');
    qToLittleEndian(qint32(days), b.data());
    qToLittleEndian(quint32(ticks), b.data() + 4);
    return b;
}

QString canonicalDateTime(const QString& text)
{
    static const QRegularExpression pattern(QStringLiteral(R"(^\d{4}-\d\d-\d\d[T ]\d\d:\d\d(:\d\d(\.\d{1,3})?)?$)"));
    QString s = text.trimmed();
    if (!pattern.match(s).hasMatch())
        return {};
    const QDateTime dt = QDateTime::fromString(s.replace(QLatin1Char(' '), QLatin1Char('T')), Qt::ISODateWithMs);
    if (!dt.isValid())
        return {};
    // Round to the tick and back, as the value travels (encodeDateTime).
    const qint64 ticks = std::llround(double(dt.time().msecsSinceStartOfDay()) * 0.3);
    const qint64 ms = std::llround(double(ticks) / 0.3);
    return QDateTime(dt.date(), QTime(0, 0)).addMSecs(ms).toString(QStringLiteral("yyyy-MM-dd'T'HH:mm:ss.zzz"));
}

QString DecimalValue::text() const
{
    QString t = digits;
    if (scale > 0)
        t.insert(t.size() - scale, QLatin1Char('.'));
    return (negative ? QStringLiteral("-") : QString()) + t;
}

std::optional<DecimalValue> toDecimal(const QVariant& value, int precision, int scale)
{
    QString text;
    switch (value.typeId()) {
    case QMetaType::Double:
    case QMetaType::Float: {
        const double d = value.toDouble();
        if (!std::isfinite(d))
            return std::nullopt;
        text = QString::number(d, 'f', QLocale::FloatingPointShortest);
        break;
    }
    case QMetaType::Int:
    case QMetaType::LongLong:
    case QMetaType::UInt:
    case QMetaType::ULongLong:
    case QMetaType::Short:
    case QMetaType::UShort:
    case QMetaType::Bool:
        text = QString::number(value.toLongLong());
        break;
    default:
        text = value.toString().trimmed();
    }
    static const QRegularExpression number(QStringLiteral(R"(^([+-]?)(\d*)(?:\.(\d*))?$)"));
    const QRegularExpressionMatch m = number.match(text);
    if (!m.hasMatch() || (m.captured(2).isEmpty() && m.captured(3).isEmpty()))
        return std::nullopt;
    QString whole = m.captured(2);
    QString fraction = m.captured(3);
    const bool roundUp = fraction.size() > scale && fraction[scale] >= QLatin1Char('5');
    fraction = fraction.left(scale).leftJustified(scale, QLatin1Char('0'));
    QString digits = whole + fraction;
    if (roundUp) {
        // Add one at the last place, carrying.
        qsizetype i = digits.size() - 1;
        for (; i >= 0; --i) {
            if (digits[i] == QLatin1Char('9')) {
                digits[i] = QLatin1Char('0');
            } else {
                digits[i] = QChar(digits[i].unicode() + 1);
                break;
            }
        }
        if (i < 0)
            digits.prepend(QLatin1Char('1'));
    }
    while (digits.size() > scale + 1 && digits.startsWith(QLatin1Char('0')))
        digits.remove(0, 1);
    if (digits.size() < scale + 1)
        digits = digits.rightJustified(scale + 1, QLatin1Char('0'));
    const qsizetype wholeDigits = digits.size() - scale;
    if (wholeDigits > precision - scale && !(wholeDigits == 1 && digits[0] == QLatin1Char('0')))
        return std::nullopt;
    DecimalValue d;
    d.digits = digits;
    d.scale = scale;
    d.negative = m.captured(1) == QLatin1String("-") && digits.contains(QRegularExpression(QStringLiteral("[1-9]")));
    return d;
}

std::optional<DateTime2Value> toDateTime2(const QString& text, int scale)
{
    static const QRegularExpression pattern(
        QStringLiteral(R"(^(\d{4})-(\d\d)-(\d\d)(?:[T ](\d\d):(\d\d)(?::(\d\d)(?:\.(\d{1,7}))?)?)?$)"));
    const QRegularExpressionMatch m = pattern.match(text.trimmed());
    if (!m.hasMatch())
        return std::nullopt;
    const QDate date(m.captured(1).toInt(), m.captured(2).toInt(), m.captured(3).toInt());
    const int h = m.captured(4).toInt(), mi = m.captured(5).toInt(), sec = m.captured(6).toInt();
    if (!date.isValid() || h > 23 || mi > 59 || sec > 59)
        return std::nullopt;
    const quint64 ticks = quint64(h * 3600 + mi * 60 + sec) * 10000000ULL
        + m.captured(7).leftJustified(7, QLatin1Char('0')).toULongLong();
    quint64 divisor = 1;
    for (int i = scale; i < 7; ++i)
        divisor *= 10;
    DateTime2Value v;
    v.days = QDate(1, 1, 1).daysTo(date);
    v.units = (ticks + divisor / 2) / divisor;
    const quint64 perDay = 86400ULL * (10000000ULL / divisor);
    if (v.units >= perDay) {
        v.units -= perDay;
        ++v.days;
    }
    return v;
}

QByteArray toCp1251(const QString& text)
{
    // The code page's table, read once from the converter: character -> byte.
    static const QHash<char16_t, char> table = [] {
        QHash<char16_t, char> t;
        QStringDecoder decode("windows-1251");
        for (int b = 0; b < 256; ++b) {
            const QString c = decode(QByteArray(1, char(b)));
            if (c.size() == 1 && c[0] != QChar::ReplacementCharacter)
                t.insert(c[0].unicode(), char(b));
        }
        return t;
    }();
    QByteArray out;
    out.reserve(text.size());
    for (QChar c : text)
        out.append(table.value(c.unicode(), '?'));
    return out;
}

} // namespace mivo::tds
