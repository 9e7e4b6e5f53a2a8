#include "tds/server_semantics.h"

#include "db/db_error.h"
#include "db/embedded/tsql_rewriter.h"

#include <QDateTime>
#include <QRegularExpression>
#include <QSet>
#include <QStringDecoder>

#include <sqlite3.h>

#include <optional>
#include <stdexcept>
#include <vector>

namespace mivo::tds {

using SqlToken = db::embedded::Token;
using db::embedded::TokenKind;

// --- date and time literals ----------------------------------------------------
//
// The rules, from Microsoft's documentation of datetime ("Supported string
// literal formats for datetime"), of the numeric date format and of SET
// DATEFORMAT:
//  - ISO 8601 "yyyy-MM-ddThh:mm:ss[.mmm]" (every element, the T included)
//    and the unseparated "yyyyMMdd[ hh:mm[:ss][.mmm]]" are read whatever the
//    date order;
//  - the numeric format "number sep number sep number [time]" (sep "/", "-"
//    or ".") is read in the session's order (SET DATEFORMAT; mdy for
//    us_english). A four-digit year is known by its length: where it stands
//    elsewhere than the order puts it, the day and month keep their order
//    relative to each other (so for datetime "2026-12-13 10:00:00" under dmy
//    is year, day 12, month 13);
//  - date and datetime2 read "yyyy-MM-dd[ hh:mm:ss[.fffffff]]" as ISO 8601
//    too, whatever the order, and do not support the order ydm;
//  - datetime keeps 1/300 s (.000, .003, .007) and takes at most three
//    digits of a second's fraction; datetime2 up to seven.
// A text of none of these forms fails with 241 ("Conversion failed when
// converting date and/or time from character string."); numbers that are no
// date in the order with 242 ("... resulted in an out-of-range value.") for
// datetime, 241 for date and datetime2.

namespace {

struct Parts {
    int year = 0, month = 0, day = 0;
    int hour = 0, minute = 0, second = 0;
    QString fraction; // digits after the point
};

// The time part "hh:mm[:ss[.fff]] [AM|PM]"; false when it is not one.
bool parseTime(const QString& text, Parts& p, bool* outOfRange)
{
    if (text.isEmpty())
        return true;
    static const QRegularExpression time(
        QStringLiteral(R"(^(\d{1,2}):(\d{1,2})(?::(\d{1,2})(?:\.(\d+))?)?\s*(AM|PM)?$)"),
        QRegularExpression::CaseInsensitiveOption);
    const QRegularExpressionMatch m = time.match(text);
    if (!m.hasMatch())
        return false;
    p.hour = m.captured(1).toInt();
    p.minute = m.captured(2).toInt();
    p.second = m.captured(3).toInt();
    p.fraction = m.captured(4);
    const QString half = m.captured(5).toUpper();
    if (!half.isEmpty()) {
        if (p.hour < 1 || p.hour > 12)
            *outOfRange = true;
        p.hour = p.hour % 12 + (half == QLatin1String("PM") ? 12 : 0);
    }
    if (p.hour > 23 || p.minute > 59 || p.second > 59)
        *outOfRange = true;
    return true;
}

int fullYear(const QString& digits)
{
    const int y = digits.toInt();
    // The two-digit year cutoff: 2049.
    return digits.size() <= 2 ? (y <= 49 ? 2000 + y : 1900 + y) : y;
}

} // namespace

DateConversion convertDateText(const QString& input, const QString& dateOrder, SqlType type, int scale)
{
    const bool isDateTime = type == SqlType::DateTime;
    const QString text = input.trimmed();
    const DateConversion notADate {DateConversion::NotADate, {}};
    const DateConversion outOfRange {isDateTime ? DateConversion::OutOfRange : DateConversion::NotADate, {}};
    Parts p;
    bool badNumbers = false;
    bool fixedOrder = false;

    static const QRegularExpression iso(QStringLiteral(R"(^(\d{4})-(\d\d)-(\d\d)T(\d\d):(\d\d):(\d\d)(?:\.(\d+))?$)"));
    static const QRegularExpression unseparated(QStringLiteral(R"(^(\d{8}|\d{6})(?:\s+(.*))?$)"));
    static const QRegularExpression numeric(QStringLiteral(R"(^(\d{1,4})([/.-])(\d{1,4})\2(\d{1,4})(?:\s+(.*))?$)"));
    static const QRegularExpression isoSpace(QStringLiteral(R"(^(\d{4})-(\d\d)-(\d\d)(?:\s+(.*))?$)"));

    if (const QRegularExpressionMatch m = iso.match(text); m.hasMatch()) {
        p.year = m.captured(1).toInt();
        p.month = m.captured(2).toInt();
        p.day = m.captured(3).toInt();
        p.hour = m.captured(4).toInt();
        p.minute = m.captured(5).toInt();
        p.second = m.captured(6).toInt();
        p.fraction = m.captured(7);
        badNumbers = p.hour > 23 || p.minute > 59 || p.second > 59;
        fixedOrder = true;
    } else if (const QRegularExpressionMatch u = unseparated.match(text); u.hasMatch()) {
        const QString d = u.captured(1);
        const int yearDigits = d.size() == 8 ? 4 : 2;
        p.year = fullYear(d.left(yearDigits));
        p.month = d.mid(yearDigits, 2).toInt();
        p.day = d.mid(yearDigits + 2, 2).toInt();
        if (!parseTime(u.captured(2).trimmed(), p, &badNumbers))
            return notADate;
        fixedOrder = true;
    } else if (const QRegularExpressionMatch s = isoSpace.match(text); s.hasMatch() && !isDateTime) {
        // date and datetime2: ISO 8601 with a blank, whatever the order.
        p.year = s.captured(1).toInt();
        p.month = s.captured(2).toInt();
        p.day = s.captured(3).toInt();
        if (!parseTime(s.captured(4).trimmed(), p, &badNumbers))
            return notADate;
        fixedOrder = true;
    } else if (const QRegularExpressionMatch n = numeric.match(text); n.hasMatch()) {
        if (!isDateTime && dateOrder == QLatin1String("ydm"))
            return notADate;
        const QString parts[3] = {n.captured(1), n.captured(3), n.captured(4)};
        const qsizetype yearAt = dateOrder.indexOf(QLatin1Char('y'));
        qsizetype longYear = -1;
        for (int i = 0; i < 3; ++i)
            if (parts[i].size() > 2)
                longYear = longYear < 0 ? i : -2; // two long numbers: no date
        if (longYear == -2)
            return notADate;
        QString order = dateOrder;
        if (longYear >= 0 && longYear != yearAt) {
            // The year where its length puts it; day and month in the
            // order's relative order.
            const bool dayFirst = dateOrder.indexOf(QLatin1Char('d')) < dateOrder.indexOf(QLatin1Char('m'));
            QString rest = dayFirst ? QStringLiteral("dm") : QStringLiteral("md");
            order = rest.insert(longYear, QLatin1Char('y'));
        }
        for (int i = 0; i < 3; ++i) {
            const QChar what = order[i];
            if (what == QLatin1Char('y'))
                p.year = fullYear(parts[i]);
            else if (what == QLatin1Char('m'))
                p.month = parts[i].toInt();
            else
                p.day = parts[i].toInt();
        }
        if (!parseTime(n.captured(5).trimmed(), p, &badNumbers))
            return notADate;
    } else {
        return notADate;
    }
    Q_UNUSED(fixedOrder)

    if (isDateTime && p.fraction.size() > 3)
        return notADate;
    if (p.fraction.size() > 7)
        return notADate;
    const QDate date(p.year, p.month, p.day);
    if (badNumbers || !date.isValid() || p.year < (isDateTime ? 1753 : 1) || p.year > 9999)
        return outOfRange;

    DateConversion r {DateConversion::Ok, {}};
    switch (type) {
    case SqlType::Date:
        r.stored = date.toString(QStringLiteral("yyyy-MM-dd"));
        break;
    case SqlType::DateTime2: {
        const QString seven = p.fraction.leftJustified(7, QLatin1Char('0'));
        const QString stored = QStringLiteral("%1T%2:%3:%4.%5")
                                   .arg(date.toString(QStringLiteral("yyyy-MM-dd")))
                                   .arg(p.hour, 2, 10, QLatin1Char('0'))
                                   .arg(p.minute, 2, 10, QLatin1Char('0'))
                                   .arg(p.second, 2, 10, QLatin1Char('0'))
                                   .arg(seven);
        // Rounded to the scale, kept with seven digits.
        const std::optional<DateTime2Value> v = toDateTime2(stored, scale);
        if (!v)
            return notADate;
        quint64 unit = 1;
        for (int i = scale; i < 7; ++i)
            unit *= 10;
        const quint64 ticks = v->units * unit;
        const QDate day = QDate(1, 1, 1).addDays(v->days);
        if (day.year() > 9999)
            return outOfRange;
        const quint64 seconds = ticks / 10000000ULL;
        r.stored = QStringLiteral("%1T%2:%3:%4.%5")
                       .arg(day.toString(QStringLiteral("yyyy-MM-dd")))
                       .arg(seconds / 3600, 2, 10, QLatin1Char('0'))
                       .arg(seconds / 60 % 60, 2, 10, QLatin1Char('0'))
                       .arg(seconds % 60, 2, 10, QLatin1Char('0'))
                       .arg(ticks % 10000000ULL, 7, 10, QLatin1Char('0'));
        break;
    }
    default: {
        const int ms = p.fraction.isEmpty() ? 0 : p.fraction.leftJustified(3, QLatin1Char('0')).toInt();
        const QDateTime value(date, QTime(p.hour, p.minute, p.second, ms));
        r.stored = canonicalDateTime(value.toString(QStringLiteral("yyyy-MM-dd'T'HH:mm:ss.zzz")));
        if (r.stored.isEmpty() || r.stored.left(4).toInt() > 9999)
            return outOfRange;
    }
    }
    return r;
}

// --- text comparison -------------------------------------------------------------
//
// Cyrillic_General_CI_AS is a Windows collation: SQL Server compares its
// text as Windows' CompareStringW does with the Russian locale's table,
// case ignored (CI) and accents kept (AS). What the comparison here does:
//  - letters compare by the alphabet, Latin before Cyrillic, digits before
//    letters, other signs before digits; upper and lower case are equal;
//  - a letter with an accent equals its base letter in the alphabetical
//    comparison and differs from it after that (accent-sensitive): "é" and
//    "e" are different, and sort next to each other;
//  - Ё/ё is such a letter: Е/е with a diaeresis. Microsoft's documentation
//    of the collation does not list its letters; the source here is Unicode:
//    ё's canonical decomposition is U+0435 U+0308, and the default table of
//    the Unicode collation algorithm (DUCET, allkeys.txt) gives it е's
//    alphabetical (primary) weight with a diaeresis at the accent
//    (secondary) level, as Windows' sorting does for letters with
//    diacritics. So under CI_AS "ёж" = "ЁЖ", "ёж" <> "еж", and "еж" < "ёж" <
//    "еза" (the alphabet decides first); under Cyrillic_General_CI_AI they
//    would be equal. Й is a letter of its own (after И), not И with an
//    accent;
//  - the hyphen and the apostrophe count only when all else is equal
//    (Windows' word sort), and trailing blanks are ignored (SQL Server pads
//    the shorter text with blanks before it compares).

namespace {

struct Folded {
    char32_t base; // lower case, accent removed
    char16_t accent; // the combining mark, or 0
};

Folded fold(QChar c)
{
    const char16_t u = c.unicode();
    if (u == u'ё' || u == u'Ё')
        return {U'е', u'\u0308'};
    if (u >= 0x00C0 && u < 0x0250 && c.decompositionTag() == QChar::Canonical) {
        const QString d = c.decomposition();
        return {QChar(d[0]).toLower().unicode(), d.size() > 1 ? d[1].unicode() : char16_t(0)};
    }
    return {c.toLower().unicode(), 0};
}

// The alphabetical weight: other signs, then digits, then letters.
quint32 primary(char32_t base)
{
    const QChar c {char16_t(base)};
    const quint32 group = c.isLetter() ? 2 : c.isDigit() ? 1 : 0;
    return (group << 16) | quint32(base);
}

bool wordSortIgnored(QChar c)
{
    return c == QLatin1Char('-') || c == QLatin1Char('\'') || c == QChar(0x2019);
}

QStringView withoutTrailingBlanks(QStringView s)
{
    qsizetype n = s.size();
    while (n > 0 && s[n - 1] == QLatin1Char(' '))
        --n;
    return s.left(n);
}

int compareFolded(QStringView a, QStringView b, bool accents)
{
    qsizetype i = 0, j = 0;
    for (;;) {
        while (i < a.size() && wordSortIgnored(a[i]))
            ++i;
        while (j < b.size() && wordSortIgnored(b[j]))
            ++j;
        if (i >= a.size() || j >= b.size())
            return i < a.size() ? 1 : j < b.size() ? -1 : 0;
        const Folded x = fold(a[i]), y = fold(b[j]);
        if (!accents) {
            const quint32 px = primary(x.base), py = primary(y.base);
            if (px != py)
                return px < py ? -1 : 1;
        } else if (x.accent != y.accent) {
            return x.accent < y.accent ? -1 : 1;
        }
        ++i;
        ++j;
    }
}

} // namespace

QString collationName()
{
    return QStringLiteral("Cyrillic_General_CI_AS");
}

int compareText(QStringView a, QStringView b)
{
    a = withoutTrailingBlanks(a);
    b = withoutTrailingBlanks(b);
    if (const int r = compareFolded(a, b, false))
        return r;
    if (const int r = compareFolded(a, b, true))
        return r;
    // Last: the signs the word sort passed over, case still ignored.
    const QString x = a.toString().toLower(), y = b.toString().toLower();
    return x < y ? -1 : x > y ? 1 : 0;
}

namespace {

bool sameLetter(QChar a, QChar b)
{
    const Folded x = fold(a), y = fold(b);
    return x.base == y.base && x.accent == y.accent;
}

// A set "[...]" at pattern[at] (at on "["): whether c is in it; `end` gets
// the index past "]". False with end = -1 when the set is not closed (then
// "[" is a plain character).
bool inSet(QStringView pattern, qsizetype at, QChar c, qsizetype* end)
{
    qsizetype i = at + 1;
    bool negate = false;
    if (i < pattern.size() && pattern[i] == QLatin1Char('^')) {
        negate = true;
        ++i;
    }
    bool found = false;
    const qsizetype first = i;
    for (; i < pattern.size(); ++i) {
        if (pattern[i] == QLatin1Char(']') && i > first) {
            *end = i + 1;
            return found != negate;
        }
        if (i + 2 < pattern.size() && pattern[i + 1] == QLatin1Char('-') && pattern[i + 2] != QLatin1Char(']')) {
            const QChar lo = pattern[i], hi = pattern[i + 2];
            const QString s(c);
            if (compareText(s, QString(lo)) >= 0 && compareText(s, QString(hi)) <= 0)
                found = true;
            i += 2;
            continue;
        }
        if (sameLetter(pattern[i], c))
            found = true;
    }
    *end = -1;
    return false;
}

} // namespace

bool likeMatches(QStringView text, QStringView pattern, QChar escape)
{
    // Positions in the text reachable after each pattern element.
    std::vector<char> reach(size_t(text.size()) + 1, 0), next(reach.size());
    reach[0] = 1;
    qsizetype p = 0;
    while (p < pattern.size()) {
        std::fill(next.begin(), next.end(), 0);
        const QChar c = pattern[p];
        if (!escape.isNull() && c == escape && p + 1 < pattern.size()) {
            for (qsizetype i = 0; i < text.size(); ++i)
                if (reach[size_t(i)] && sameLetter(text[i], pattern[p + 1]))
                    next[size_t(i + 1)] = 1;
            p += 2;
        } else if (c == QLatin1Char('%')) {
            bool any = false;
            for (size_t i = 0; i < reach.size(); ++i) {
                any = any || reach[i];
                next[i] = any;
            }
            ++p;
        } else if (c == QLatin1Char('_')) {
            for (qsizetype i = 0; i < text.size(); ++i)
                if (reach[size_t(i)])
                    next[size_t(i + 1)] = 1;
            ++p;
        } else if (c == QLatin1Char('[')) {
            qsizetype end = -1;
            for (qsizetype i = 0; i < text.size(); ++i)
                if (reach[size_t(i)] && inSet(pattern, p, text[i], &end))
                    next[size_t(i + 1)] = 1;
            if (end < 0) {
                inSet(pattern, p, QChar(), &end);
                if (end < 0) { // not a set: "[" itself
                    for (qsizetype i = 0; i < text.size(); ++i)
                        if (reach[size_t(i)] && text[i] == c)
                            next[size_t(i + 1)] = 1;
                    end = p + 1;
                }
            }
            p = end;
        } else {
            for (qsizetype i = 0; i < text.size(); ++i)
                if (reach[size_t(i)] && sameLetter(text[i], c))
                    next[size_t(i + 1)] = 1;
            ++p;
        }
        reach.swap(next);
    }
    return reach.back() != 0;
}

namespace {

int collate(void*, int lengthA, const void* a, int lengthB, const void* b)
{
    return compareText(QStringView(static_cast<const char16_t*>(a), lengthA / 2),
                       QStringView(static_cast<const char16_t*>(b), lengthB / 2));
}

QString textArgument(sqlite3_value* v)
{
    const void* p = sqlite3_value_text16(v);
    const int bytes = sqlite3_value_bytes16(v);
    return p ? QStringView(static_cast<const char16_t*>(p), bytes / 2).toString() : QString();
}

void like(sqlite3_context* context, int argc, sqlite3_value** argv)
{
    for (int i = 0; i < argc; ++i)
        if (sqlite3_value_type(argv[i]) == SQLITE_NULL) {
            sqlite3_result_null(context);
            return;
        }
    QChar escape;
    if (argc == 3) {
        const QString e = textArgument(argv[2]);
        if (e.size() != 1) {
            sqlite3_result_error(context, "ESCAPE expression must be a single character", -1);
            return;
        }
        escape = e[0];
    }
    sqlite3_result_int(context, likeMatches(textArgument(argv[1]), textArgument(argv[0]), escape) ? 1 : 0);
}

} // namespace

void installServerSemantics(sqlite3* db)
{
    if (!db)
        throw std::runtime_error("the session's SQLite connection is not reachable");
    const QByteArray name = collationName().toLatin1();
    if (sqlite3_create_collation_v2(db, name.constData(), SQLITE_UTF16, nullptr, collate, nullptr) != SQLITE_OK
        || sqlite3_create_function_v2(db, "like", 2, SQLITE_UTF8 | SQLITE_DETERMINISTIC, nullptr, like, nullptr,
                                      nullptr, nullptr)
            != SQLITE_OK
        || sqlite3_create_function_v2(db, "like", 3, SQLITE_UTF8 | SQLITE_DETERMINISTIC, nullptr, like, nullptr,
                                      nullptr, nullptr)
            != SQLITE_OK)
        throw std::runtime_error(std::string("cannot register the collation: ") + sqlite3_errmsg(db));
}

// --- statements -------------------------------------------------------------------

namespace {

bool isWord(QStringView t, const char* word)
{
    return t.compare(QLatin1String(word), Qt::CaseInsensitive) == 0;
}

bool isComparison(QStringView t)
{
    static const QStringList ops = {QStringLiteral("="),  QStringLiteral("<>"), QStringLiteral("!="),
                                    QStringLiteral("<"),  QStringLiteral(">"),  QStringLiteral("<="),
                                    QStringLiteral(">="), QStringLiteral("!<"), QStringLiteral("!>")};
    return ops.contains(t.toString()) || isWord(t, "LIKE");
}

class Statement {
public:
    Statement(const QString& sql) : m_sql(sql)
    {
        for (const SqlToken& t : db::embedded::tokenize(sql))
            m_all << t;
        for (qsizetype i = 0; i < m_all.size(); ++i)
            if (!m_all[i].isTrivia())
                m_sig << i;
    }

    qsizetype size() const { return m_sig.size(); }
    const SqlToken& token(qsizetype k) const { return m_all[m_sig[k]]; }
    QStringView text(qsizetype k) const
    {
        return k >= 0 && k < m_sig.size() ? token(k).text(m_sql) : QStringView();
    }
    bool isName(qsizetype k) const
    {
        return k >= 0 && k < m_sig.size()
            && (token(k).kind == TokenKind::Word || token(k).kind == TokenKind::QuotedName);
    }
    bool isString(qsizetype k) const { return k >= 0 && k < m_sig.size() && token(k).kind == TokenKind::String; }
    // The column named by the name ending at k (a.b.c: c), or empty.
    QString columnAt(qsizetype k) const
    {
        return isName(k) ? db::embedded::unquotedName(text(k)) : QString();
    }
    // The column named by the name starting at k (a.b.c: c).
    QString columnFrom(qsizetype k) const
    {
        while (isName(k) && text(k + 1) == QLatin1String("."))
            k += 2;
        return columnAt(k);
    }

    const QString& m_sql;
    QList<SqlToken> m_all;
    QList<qsizetype> m_sig; // indices of the tokens that are not blanks or comments
};

// The column or type a literal at k meets: compared with, assigned, listed
// in IN, between, cast to, or inserted into.
struct Target {
    SqlType type = SqlType::NVarChar;
    int scale = 7;
    bool known = false;
};

Target fromColumn(const ColumnCatalogue& columns, const QString& name)
{
    Target t;
    if (const ColumnCatalogue::Entry* e = name.isEmpty() ? nullptr : columns.entry(name)) {
        t.type = e->type;
        t.scale = e->type == SqlType::DateTime2 ? e->scale : 7;
        t.known = true;
    }
    return t;
}

// INSERT INTO t (c1, c2, ...) VALUES (v1, v2, ...), (...): the column of
// each value's first token.
QHash<qsizetype, QString> insertedColumns(const Statement& s)
{
    QHash<qsizetype, QString> out;
    if (!isWord(s.text(0), "INSERT"))
        return out;
    qsizetype k = 1;
    while (k < s.size() && s.text(k) != QLatin1String("("))
        ++k;
    QStringList names;
    for (++k; k < s.size() && s.text(k) != QLatin1String(")"); ++k)
        if (s.isName(k) && s.text(k + 1) != QLatin1String("."))
            names << s.columnAt(k);
    while (k < s.size() && !isWord(s.text(k), "VALUES"))
        ++k;
    int depth = 0, position = 0;
    bool startOfValue = false;
    for (++k; k < s.size(); ++k) {
        const QStringView t = s.text(k);
        if (t == QLatin1String("(")) {
            if (++depth == 1) {
                position = 0;
                startOfValue = true;
                continue;
            }
        } else if (t == QLatin1String(")")) {
            --depth;
        } else if (t == QLatin1String(",") && depth == 1) {
            ++position;
            startOfValue = true;
            continue;
        }
        if (startOfValue && depth == 1 && position < names.size())
            out.insert(k, names[position]);
        startOfValue = false;
    }
    return out;
}

Target targetOf(const Statement& s, qsizetype k, const ColumnCatalogue& columns,
                const QHash<qsizetype, QString>& inserted)
{
    if (inserted.contains(k))
        return fromColumn(columns, inserted.value(k));
    // CAST('...' AS type[(n)])
    if (s.text(k - 1) == QLatin1String("(") && isWord(s.text(k - 2), "CAST") && isWord(s.text(k + 1), "AS")) {
        const QStringView type = s.text(k + 2);
        Target t;
        t.known = true;
        if (isWord(type, "datetime") || isWord(type, "smalldatetime"))
            t.type = SqlType::DateTime;
        else if (isWord(type, "date"))
            t.type = SqlType::Date;
        else if (isWord(type, "datetime2")) {
            t.type = SqlType::DateTime2;
            if (s.text(k + 3) == QLatin1String("("))
                t.scale = s.text(k + 4).toInt();
        } else
            t.known = false;
        return t;
    }
    // column op 'x'
    if (isComparison(s.text(k - 1)))
        return fromColumn(columns, s.columnAt(k - 2));
    // 'x' op column
    if (isComparison(s.text(k + 1)))
        return fromColumn(columns, s.columnFrom(k + 2));
    // column BETWEEN 'x' AND 'y'
    if (isWord(s.text(k - 1), "BETWEEN"))
        return fromColumn(columns, s.columnAt(k - 2));
    if (isWord(s.text(k - 1), "AND") && isWord(s.text(k - 3), "BETWEEN"))
        return fromColumn(columns, s.columnAt(k - 4));
    // column IN ('x', 'y')
    qsizetype j = k - 1;
    while (j > 0 && (s.text(j) == QLatin1String(",") || s.isString(j)))
        --j;
    if (s.text(j) == QLatin1String("(") && isWord(s.text(j - 1), "IN"))
        return fromColumn(columns, s.columnAt(isWord(s.text(j - 2), "NOT") ? j - 3 : j - 2));
    return {};
}

// Whether the literal at k is compared as text: an operand of a comparison
// or LIKE, or listed in IN.
bool comparedAsText(const Statement& s, qsizetype k)
{
    if (isComparison(s.text(k - 1)) || isComparison(s.text(k + 1)))
        return true;
    qsizetype j = k - 1;
    while (j > 0 && (s.text(j) == QLatin1String(",") || s.isString(j)))
        --j;
    return s.text(j) == QLatin1String("(") && isWord(s.text(j - 1), "IN");
}

// The ends of the ORDER BY terms: the significant token after which
// COLLATE goes.
QList<qsizetype> orderByTermEnds(const Statement& s)
{
    QList<qsizetype> ends;
    for (qsizetype k = 0; k + 1 < s.size(); ++k) {
        if (!isWord(s.text(k), "ORDER") || !isWord(s.text(k + 1), "BY"))
            continue;
        int depth = 0;
        qsizetype last = -1;
        bool hasCollate = false;
        qsizetype j = k + 2;
        auto endTerm = [&] {
            if (last >= 0 && !hasCollate)
                ends << last;
            last = -1;
            hasCollate = false;
        };
        for (; j < s.size(); ++j) {
            const QStringView t = s.text(j);
            if (t == QLatin1String("("))
                ++depth;
            else if (t == QLatin1String(")")) {
                if (depth == 0)
                    break;
                --depth;
            }
            if (depth == 0) {
                if (t == QLatin1String(",")) {
                    endTerm();
                    continue;
                }
                if (isWord(t, "ASC") || isWord(t, "DESC")) {
                    endTerm();
                    continue;
                }
                if (t == QLatin1String(";") || isWord(t, "OFFSET") || isWord(t, "FOR") || isWord(t, "LIMIT")
                    || isWord(t, "UNION") || isWord(t, "OPTION") || isWord(t, "EXCEPT") || isWord(t, "INTERSECT"))
                    break;
                if (isWord(t, "COLLATE"))
                    hasCollate = true;
            }
            last = j;
        }
        endTerm();
        k = j;
    }
    return ends;
}

} // namespace

QString serverStatement(const QString& sql, const QString& dateOrder, const ColumnCatalogue& columns)
{
    const Statement s(sql);
    const bool call = isWord(s.text(0), "EXEC") || isWord(s.text(0), "EXECUTE");
    const QHash<qsizetype, QString> inserted = insertedColumns(s);
    QSet<qsizetype> collateAfter;
    if (!call) {
        for (qsizetype k : orderByTermEnds(s))
            collateAfter.insert(s.m_sig[k]);
        // column [NOT] IN ('a', ...): SQLite compares a list by the left
        // operand's collation (a list of several values becomes an index of
        // that collation), so the column gets it.
        for (qsizetype k = 1; k + 2 < s.size(); ++k)
            if (isWord(s.text(k), "IN") && s.text(k + 1) == QLatin1String("(") && s.isString(k + 2)) {
                const qsizetype operand = isWord(s.text(k - 1), "NOT") ? k - 2 : k - 1;
                if (s.isName(operand))
                    collateAfter.insert(s.m_sig[operand]);
            }
    }
    const QString collate = QStringLiteral(" COLLATE ") + collationName();

    QHash<qsizetype, qsizetype> sigOf; // token index -> significant index
    for (qsizetype k = 0; k < s.size(); ++k)
        sigOf.insert(s.m_sig[k], k);

    QString out;
    out.reserve(sql.size() + 64);
    for (qsizetype i = 0; i < s.m_all.size(); ++i) {
        const SqlToken& t = s.m_all[i];
        const QStringView text = t.text(sql);
        if (t.kind != TokenKind::String) {
            out += text;
            if (collateAfter.contains(i))
                out += collate;
            continue;
        }
        const qsizetype k = sigOf.value(i, -1);
        const QString value = db::embedded::stringValue(text);
        const bool unicode = text.startsWith(QLatin1Char('N'), Qt::CaseInsensitive);
        const Target target = call ? Target() : targetOf(s, k, columns, inserted);
        if (target.known
            && (target.type == SqlType::DateTime || target.type == SqlType::Date
                || target.type == SqlType::DateTime2)) {
            const DateConversion d = convertDateText(value, dateOrder, target.type, target.scale);
            if (d.status == DateConversion::OutOfRange)
                throw db::DbError(QStringLiteral("The conversion of a %1 data type to a datetime data type resulted "
                                                 "in an out-of-range value.")
                                      .arg(unicode ? QStringLiteral("nvarchar") : QStringLiteral("varchar")),
                                  242);
            if (d.status == DateConversion::NotADate)
                throw db::DbError(QStringLiteral("Conversion failed when converting date and/or time from "
                                                 "character string."),
                                  241);
            out += QLatin1Char('\'') + d.stored + QLatin1Char('\'');
            continue;
        }
        const QString stamp = canonicalDateTime(value);
        if (!stamp.isEmpty()) {
            out += QLatin1Char('\'') + stamp + QLatin1Char('\'');
            continue;
        }
        if (!unicode) {
            QStringDecoder decode("windows-1251");
            out += decode(toCp1251(text.toString()));
        } else {
            out += text;
        }
        if (!call && k >= 0 && comparedAsText(s, k))
            out += collate;
    }
    return out;
}

} // namespace mivo::tds
