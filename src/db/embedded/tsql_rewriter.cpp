#include "db/embedded/tsql_rewriter.h"

#include "db/db_error.h"

#include <cmath>
#include <functional>
#include <vector>

namespace mivo::db::embedded {

namespace {

bool isAsciiDigit(QChar c)
{
    return c >= u'0' && c <= u'9';
}
bool isHexDigit(QChar c)
{
    return isAsciiDigit(c) || (c >= u'a' && c <= u'f') || (c >= u'A' && c <= u'F');
}
bool isWordStart(QChar c)
{
    return c.isLetter() || c == u'_' || c == u'#';
}
bool isWordPart(QChar c)
{
    return c.isLetterOrNumber() || c == u'_' || c == u'#' || c == u'@' || c == u'$';
}

DbError syntaxErrorNear(QStringView what)
{
    return DbError(QStringLiteral("Incorrect syntax near '%1'.").arg(what), 102);
}

DbError undeclaredVariable(QStringView name)
{
    return DbError(QStringLiteral("Must declare the scalar variable \"%1\".").arg(name), 137);
}

// Two-character operators of T-SQL and SQLite; everything else is one
// character.
bool isTwoCharOperator(QChar a, QChar b)
{
    static constexpr char16_t pairs[][2] = {
        {u'<', u'>'}, {u'!', u'='}, {u'>', u'='}, {u'<', u'='}, {u'!', u'<'}, {u'!', u'>'}, {u'|', u'|'},
        {u':', u':'}, {u'+', u'='}, {u'-', u'='}, {u'*', u'='}, {u'/', u'='}, {u'%', u'='}, {u'&', u'='},
        {u'|', u'='}, {u'^', u'='}, {u'=', u'='}, {u'<', u'<'}, {u'>', u'>'},
    };
    for (const auto& p : pairs)
        if (a == p[0] && b == p[1])
            return true;
    return false;
}

// Whether two characters written side by side may read differently than
// with a blank between them: as one name, number, literal or operator, or as
// the start of a comment. Operator characters join operator characters
// ("--", "/*", "<>"), the rest join the rest ("ab", "''", "N'", "1.5");
// brackets, commas and semicolons stand alone.
bool couldJoin(QChar a, QChar b)
{
    const auto alone = [](QChar c) { return c.isSpace() || c == u'(' || c == u')' || c == u',' || c == u';'; };
    if (alone(a) || alone(b))
        return false;
    const auto isOperator = [](QChar c) { return QStringView(u"+-*/%<>=!|&^~").contains(c); };
    return isOperator(a) == isOperator(b);
}

bool equalsWord(QStringView text, QStringView word)
{
    return text.compare(word, Qt::CaseInsensitive) == 0;
}

// Calls `statement(first, end)` for each token range between top-level ";".
// Inside CREATE TRIGGER, the ";" between BEGIN and END do not split.
void forEachStatement(QStringView source, const QList<Token>& tokens,
                      const std::function<void(qsizetype, qsizetype)>& statement)
{
    qsizetype start = 0;
    int significant = 0;
    bool startsWithCreate = false;
    bool trigger = false;
    int block = 0;
    for (qsizetype i = 0; i < tokens.size(); ++i) {
        const Token& t = tokens[i];
        if (t.isTrivia())
            continue;
        const QStringView x = t.text(source);
        if (t.kind == TokenKind::Symbol && x == u";" && block == 0) {
            statement(start, i);
            start = i + 1;
            significant = 0;
            trigger = false;
            continue;
        }
        if (t.kind == TokenKind::Word) {
            if (significant == 0)
                startsWithCreate = equalsWord(x, u"CREATE");
            else if (startsWithCreate && significant < 4 && equalsWord(x, u"TRIGGER"))
                trigger = true;
            if (trigger) {
                if (equalsWord(x, u"BEGIN") || equalsWord(x, u"CASE"))
                    ++block;
                else if (equalsWord(x, u"END") && block > 0)
                    --block;
            }
        }
        ++significant;
    }
    statement(start, tokens.size());
}

bool hasSignificant(const QList<Token>& tokens, qsizetype first, qsizetype end)
{
    for (qsizetype i = first; i < end; ++i)
        if (!tokens[i].isTrivia())
            return true;
    return false;
}

// A decimal literal too large for a double: SQLite reads it as infinity and
// stores that, a value no later statement can write back. SQL Server refuses
// such a literal; so does the embedded database.
void requireFiniteNumber(QStringView literal)
{
    if (literal.startsWith(u"0x", Qt::CaseInsensitive))
        return; // SQLite refuses a hex literal beyond 64 bits itself
    if (!std::isinf(literal.toDouble()))
        return;
    QString shown = literal.toString();
    if (shown.size() > 24)
        shown = shown.left(20) + QStringLiteral("…");
    throw DbError(QStringLiteral("Число %1 слишком велико: база данных прочла бы его как бесконечность.").arg(shown));
}

QVariant numberValue(QStringView text, bool negative)
{
    QVariant v;
    if (text.startsWith(u"0x", Qt::CaseInsensitive)) {
        bool ok = false;
        const qlonglong x = text.mid(2).toLongLong(&ok, 16);
        v = ok ? QVariant(negative ? -x : x) : QVariant(text.toString());
        return v;
    }
    const bool integral = !text.contains(u'.') && !text.contains(u'e', Qt::CaseInsensitive);
    if (integral) {
        bool ok = false;
        const qlonglong x = text.toLongLong(&ok);
        if (ok)
            return QVariant(negative ? -x : x);
    }
    requireFiniteNumber(text);
    const double d = text.toDouble();
    return QVariant(negative ? -d : d);
}

// Keywords that may follow a table in FROM and therefore are not its alias.
bool endsTableReference(QStringView word)
{
    static constexpr QStringView words[] = {
        u"WHERE",   u"INNER",  u"LEFT",   u"RIGHT",  u"FULL",   u"CROSS",     u"JOIN",  u"ON",
        u"ORDER",   u"GROUP",  u"HAVING", u"UNION",  u"EXCEPT", u"INTERSECT", u"LIMIT", u"OUTER",
        u"NATURAL", u"WINDOW", u"USING",  u"OPTION", u"FOR",    u"WITH",
    };
    for (QStringView w : words)
        if (equalsWord(word, w))
            return true;
    return false;
}

// Replaces the :name placeholders of a function body by the arguments' text.
QString expandFunctionBody(const TableFunction& fn, const QStringList& args)
{
    const QList<Token> tokens = tokenize(fn.body);
    QString out;
    out.reserve(fn.body.size() + 16 * args.size());
    qsizetype end = tokens.size();
    // A trailing ";" would end the enclosing statement.
    while (end > 0
           && (tokens[end - 1].isTrivia()
               || (tokens[end - 1].kind == TokenKind::Symbol && tokens[end - 1].text(fn.body) == u";")))
        --end;
    for (qsizetype i = 0; i < end; ++i) {
        const Token& t = tokens[i];
        const QStringView x = t.text(fn.body);
        if (t.kind == TokenKind::Placeholder) {
            const qsizetype at = fn.params.indexOf(x.mid(1).toString().toLower());
            if (at < 0)
                throw DbError(
                    QStringLiteral("The function %1 uses %2, which is not one of its parameters.").arg(fn.name, x));
            out += args[at];
        } else if (t.kind == TokenKind::Comment) {
            out += QLatin1Char(' ');
        } else {
            out += x;
        }
    }
    return out.trimmed();
}

class Adapter {
public:
    Adapter(const QString& sql, const FunctionCatalogue& functions)
        : m_src(sql),
          m_tokens(tokenize(sql)),
          m_functions(functions),
          m_n(m_tokens.size()),
          m_drop(size_t(m_n), false),
          m_prefixDropped(size_t(m_n), false),
          m_replace(size_t(m_n)),
          m_before(size_t(m_n) + 1)
    { }

    AdaptedStatement run()
    {
        AdaptedStatement result;
        const qsizetype first = nextSig(-1);
        if (first == m_n) {
            result.kind = AdaptedStatement::Kind::Nothing;
            return result;
        }
        if (isKeyword(first, u"EXEC") || isKeyword(first, u"EXECUTE")) {
            result.kind = AdaptedStatement::Kind::Call;
            result.call = parseExec(first);
            return result;
        }
        if (isKeyword(first, u"SET") && isKeyword(nextSig(first), u"DATEFORMAT")) {
            const qsizetype format = nextSig(nextSig(first));
            if (format == m_n)
                throw syntaxErrorNear(u"DATEFORMAT");
            if (m_tokens[format].kind != TokenKind::Word && m_tokens[format].kind != TokenKind::String)
                throw syntaxErrorNear(text(format));
            if (!atEnd(nextSig(format)))
                throw syntaxErrorNear(text(nextSig(format)));
            result.kind = AdaptedStatement::Kind::Nothing;
            return result;
        }
        result.addsRows = isKeyword(first, u"INSERT") || isKeyword(first, u"REPLACE");
        result.changesRows = result.addsRows || isKeyword(first, u"UPDATE") || isKeyword(first, u"DELETE");
        rewrite();
        result.sql = render(0, m_n);
        return result;
    }

private:
    struct Join {
        qsizetype keyword;
        bool nested;
    };
    struct FunctionSite {
        qsizetype name;
        const TableFunction* function;
    };

    QStringView text(qsizetype i) const { return m_tokens[i].text(m_src); }
    TokenKind kind(qsizetype i) const { return m_tokens[i].kind; }

    qsizetype nextSig(qsizetype i) const
    {
        for (++i; i < m_n; ++i)
            if (!m_tokens[i].isTrivia())
                return i;
        return m_n;
    }
    qsizetype prevSig(qsizetype i) const
    {
        for (--i; i >= 0; --i)
            if (!m_tokens[i].isTrivia())
                return i;
        return -1;
    }
    bool valid(qsizetype i) const { return i >= 0 && i < m_n; }
    bool isKeyword(qsizetype i, QStringView word) const
    {
        return valid(i) && kind(i) == TokenKind::Word && equalsWord(text(i), word);
    }
    bool isSymbol(qsizetype i, QStringView symbol) const
    {
        return valid(i) && kind(i) == TokenKind::Symbol && text(i) == symbol;
    }
    bool isName(qsizetype i) const
    {
        return valid(i) && (kind(i) == TokenKind::Word || kind(i) == TokenKind::QuotedName);
    }
    bool isDbo(qsizetype i) const
    {
        return isName(i) && unquotedName(text(i)).compare(u"dbo", Qt::CaseInsensitive) == 0;
    }
    // The end of the statement, or a final ";".
    bool atEnd(qsizetype i) const { return i == m_n || (isSymbol(i, u";") && nextSig(i) == m_n); }

    void drop(qsizetype from, qsizetype to)
    {
        for (qsizetype k = from; k <= to && k < m_n; ++k)
            m_drop[size_t(k)] = true;
    }

    // Where a dropped token stood, the text on either side must not run
    // together: 'a'N'' must not become one literal, -[QOR].[dbo].- a
    // comment. A blank goes between them wherever they could.
    QString render(qsizetype first, qsizetype end) const
    {
        QString out;
        out.reserve((end - first) * 8);
        bool gap = false; // something was dropped since the last text written
        const auto put = [&](QStringView piece) {
            if (piece.isEmpty())
                return;
            if (gap && !out.isEmpty() && couldJoin(out.back(), piece.front()))
                out += QLatin1Char(' ');
            gap = false;
            out += piece;
        };
        for (qsizetype k = first; k < end; ++k) {
            put(m_before[size_t(k)]);
            if (m_drop[size_t(k)]) {
                gap = true;
                continue;
            }
            if (m_prefixDropped[size_t(k)])
                gap = true;
            const QString& r = m_replace[size_t(k)];
            put(r.isNull() ? text(k) : QStringView(r));
        }
        if (end == m_n)
            put(m_before[size_t(m_n)]);
        return out;
    }

    void rewrite()
    {
        qsizetype depth = 0;
        std::vector<std::vector<Join>> joins(1);
        std::vector<FunctionSite> functions;
        for (qsizetype i = 0; i < m_n; ++i) {
            if (m_drop[size_t(i)])
                continue;
            switch (kind(i)) {
            case TokenKind::Whitespace:
                break;
            case TokenKind::Comment:
                // A comment would swallow what is appended after it.
                m_replace[size_t(i)] = QStringLiteral(" ");
                break;
            case TokenKind::Variable:
                throw undeclaredVariable(text(i));
            case TokenKind::Placeholder:
                throw syntaxErrorNear(u":");
            case TokenKind::String:
                if (text(i).front() != u'\'') {
                    m_replace[size_t(i)] = text(i).mid(1).toString(); // N'...'
                    m_prefixDropped[size_t(i)] = true;
                }
                break;
            case TokenKind::Number:
                requireFiniteNumber(text(i));
                // "=5GROUP BY": SQL Server reads a number and a keyword.
                if (i + 1 < m_n && kind(i + 1) == TokenKind::Word)
                    m_before[size_t(i) + 1] += QLatin1Char(' ');
                break;
            case TokenKind::Symbol: {
                const QStringView x = text(i);
                if (x == u"(") {
                    ++depth;
                    if (size_t(depth) >= joins.size())
                        joins.emplace_back();
                    joins[size_t(depth)].clear();
                } else if (x == u")") {
                    joins[size_t(depth)].clear();
                    if (depth > 0)
                        --depth;
                } else if (x == u"+") {
                    const qsizetype p = prevSig(i);
                    const qsizetype q = nextSig(i);
                    if ((valid(p) && kind(p) == TokenKind::String) || (valid(q) && kind(q) == TokenKind::String))
                        m_replace[size_t(i)] = QStringLiteral("||");
                }
                break;
            }
            case TokenKind::Word:
            case TokenKind::QuotedName:
                if (stripQualifiers(i))
                    break;
                if (kind(i) == TokenKind::Word)
                    handleWord(i, joins[size_t(depth)]);
                if (!m_functions.isEmpty() && isSymbol(nextSig(i), u"(")) {
                    const auto it = m_functions.constFind(unquotedName(text(i)).toLower());
                    if (it != m_functions.constEnd())
                        functions.push_back({i, &it.value()});
                }
                break;
            }
        }
        for (const FunctionSite& site : functions)
            expandFunction(site);
    }

    // [QOR].[dbo].[MIVO] -> [MIVO]; dbo.MIVO.id_mivo -> MIVO.id_mivo.
    bool stripQualifiers(qsizetype i)
    {
        const qsizetype dot = nextSig(i);
        if (!isSymbol(dot, u"."))
            return false;
        if (isDbo(i)) {
            drop(i, dot);
            return true;
        }
        const qsizetype schema = nextSig(dot);
        if (isDbo(schema)) {
            const qsizetype dot2 = nextSig(schema);
            if (isSymbol(dot2, u".")) {
                drop(i, dot2);
                return true;
            }
        }
        return false;
    }

    void handleWord(qsizetype i, std::vector<Join>& joins)
    {
        const QStringView w = text(i);
        if (equalsWord(w, u"ISNULL")) {
            if (isSymbol(nextSig(i), u"("))
                m_replace[size_t(i)] = QStringLiteral("IFNULL");
        } else if (equalsWord(w, u"GETDATE")) {
            const qsizetype open = nextSig(i);
            const qsizetype close = nextSig(open);
            if (isSymbol(open, u"(") && isSymbol(close, u")")) {
                // The same form in which the program writes its stamps.
                m_replace[size_t(i)] = QStringLiteral("strftime('%Y-%m-%dT%H:%M:%f','now','localtime')");
                drop(i + 1, close);
            }
        } else if (equalsWord(w, u"TOP")) {
            handleTop(i);
        } else if (equalsWord(w, u"JOIN")) {
            const qsizetype p = prevSig(i);
            if (!isKeyword(p, u"CROSS") && !isKeyword(p, u"NATURAL")) {
                if (!joins.empty())
                    joins.back().nested = true;
                joins.push_back({i, false});
            }
        } else if (equalsWord(w, u"ON")) {
            if (!joins.empty()) {
                const Join j = joins.back();
                joins.pop_back();
                if (j.nested) {
                    // A LEFT JOIN B INNER JOIN C ON c1 ON c2: the right side of
                    // the outer join is "B INNER JOIN C ON c1".
                    m_before[size_t(nextSig(j.keyword))] += QLatin1Char('(');
                    m_before[size_t(i)] += QStringLiteral(") ");
                }
            }
        } else if (equalsWord(w, u"FROM") || equalsWord(w, u"WHERE") || equalsWord(w, u"GROUP")
                   || equalsWord(w, u"ORDER") || equalsWord(w, u"HAVING") || equalsWord(w, u"UNION")
                   || equalsWord(w, u"EXCEPT") || equalsWord(w, u"INTERSECT") || equalsWord(w, u"SELECT")) {
            joins.clear();
        }
    }

    void handleTop(qsizetype i)
    {
        const qsizetype p = prevSig(i);
        const bool afterSelect = isKeyword(p, u"SELECT")
            || ((isKeyword(p, u"DISTINCT") || isKeyword(p, u"ALL")) && isKeyword(prevSig(p), u"SELECT"));
        if (!afterSelect)
            return;
        qsizetype k = nextSig(i);
        qsizetype last = 0;
        qsizetype value = 0;
        if (isSymbol(k, u"(")) {
            value = nextSig(k);
            last = nextSig(value);
            if (!isSymbol(last, u")"))
                throw DbError(QStringLiteral("The embedded database takes TOP only with a number: %1")
                                  .arg(QStringView(m_src).mid(m_tokens[i].begin, 40)));
        } else {
            value = last = k;
        }
        if (!valid(value) || kind(value) != TokenKind::Number)
            throw syntaxErrorNear(valid(value) ? text(value) : text(i));
        bool integral = true;
        const qlonglong count = text(value).toLongLong(&integral);
        if (!integral || count < 0)
            throw DbError(
                QStringLiteral("The embedded database takes TOP only with a whole number, not %1.").arg(text(value)));

        qsizetype after = nextSig(last);
        const bool percent = isKeyword(after, u"PERCENT");
        if (percent) {
            last = after;
            after = nextSig(after);
        }
        if (isKeyword(after, u"WITH") && isKeyword(nextSig(after), u"TIES"))
            throw DbError(QStringLiteral("The embedded database does not take TOP ... WITH TIES."));
        drop(i, last);
        if (i > 0 && kind(i - 1) == TokenKind::Whitespace && last + 1 < m_n && kind(last + 1) == TokenKind::Whitespace)
            m_drop[size_t(last) + 1] = true;
        if (percent) {
            if (count != 100)
                throw DbError(QStringLiteral("The embedded database takes TOP ... PERCENT only as TOP (100) PERCENT."));
            return; // all rows
        }
        // The SELECT ends at the ")" that closes its level, at ";" or at the end.
        int depth = 0;
        qsizetype lastOfSelect = last;
        for (qsizetype j = last + 1; j < m_n; ++j) {
            if (m_tokens[j].isTrivia())
                continue;
            if (isSymbol(j, u"(")) {
                ++depth;
            } else if (isSymbol(j, u")")) {
                if (depth == 0)
                    break;
                --depth;
            } else if (depth == 0 && isSymbol(j, u";")) {
                break;
            } else if (depth == 0
                       && (isKeyword(j, u"UNION") || isKeyword(j, u"EXCEPT") || isKeyword(j, u"INTERSECT"))) {
                throw DbError(QStringLiteral("The embedded database does not take TOP in a SELECT joined by %1.")
                                  .arg(text(j).toString().toUpper()));
            }
            lastOfSelect = j;
        }
        m_before[size_t(lastOfSelect) + 1] += QStringLiteral(" LIMIT ") + QString::number(count);
    }

    void expandFunction(const FunctionSite& site)
    {
        const TableFunction& fn = *site.function;
        const qsizetype open = nextSig(site.name);
        int depth = 0;
        qsizetype close = m_n;
        QList<std::pair<qsizetype, qsizetype>> ranges;
        qsizetype argStart = open + 1;
        for (qsizetype j = open; j < m_n; ++j) {
            if (m_tokens[j].isTrivia())
                continue;
            if (isSymbol(j, u"(")) {
                ++depth;
            } else if (isSymbol(j, u")")) {
                if (--depth == 0) {
                    close = j;
                    break;
                }
            } else if (depth == 1 && isSymbol(j, u",")) {
                ranges.append({argStart, j});
                argStart = j + 1;
            }
        }
        if (close == m_n)
            throw syntaxErrorNear(u"(");
        if (!ranges.isEmpty() || hasSignificant(m_tokens, argStart, close))
            ranges.append({argStart, close});

        QStringList args;
        for (const auto& [b, e] : ranges) {
            qsizetype significant = 0;
            for (qsizetype k = b; k < e; ++k)
                if (!m_tokens[k].isTrivia())
                    ++significant;
            if (significant == 0)
                throw syntaxErrorNear(e == close ? u")" : u",");
            const QString t = render(b, e).trimmed();
            args << (significant == 1 ? t : QLatin1Char('(') + t + QLatin1Char(')'));
        }
        if (args.size() < fn.params.size())
            throw DbError(QStringLiteral("An insufficient number of arguments were supplied for the procedure or "
                                         "function %1.")
                              .arg(text(site.name)),
                          313);
        if (args.size() > fn.params.size())
            throw DbError(
                QStringLiteral("Procedure or function %1 has too many arguments specified.").arg(text(site.name)),
                8144);

        QString expansion = QLatin1Char('(') + expandFunctionBody(fn, args) + QLatin1Char(')');
        const qsizetype after = nextSig(close);
        const bool hasAlias = isKeyword(after, u"AS") || (valid(after) && kind(after) == TokenKind::QuotedName)
            || (valid(after) && kind(after) == TokenKind::Word && !endsTableReference(text(after)));
        if (!hasAlias)
            expansion += QStringLiteral(" AS ") + text(site.name);
        m_replace[size_t(site.name)] = expansion;
        drop(open, close);
    }

    ProcedureCall parseExec(qsizetype first)
    {
        ProcedureCall call;
        qsizetype k = nextSig(first);
        if (k == m_n)
            throw syntaxErrorNear(text(first));
        if (kind(k) == TokenKind::Variable)
            throw DbError(QStringLiteral("The embedded database does not take EXEC @variable = procedure."));
        if (!isName(k))
            throw syntaxErrorNear(text(k));
        call.procedure = unquotedName(text(k));
        k = nextSig(k);
        while (isSymbol(k, u".")) {
            const qsizetype part = nextSig(k);
            if (!isName(part))
                throw syntaxErrorNear(u".");
            call.procedure = unquotedName(text(part));
            k = nextSig(part);
        }
        if (atEnd(k))
            return call;

        bool named = false;
        while (true) {
            ProcedureArgument argument;
            if (kind(k) == TokenKind::Variable) {
                const qsizetype eq = nextSig(k);
                if (!isSymbol(eq, u"="))
                    throw undeclaredVariable(text(k));
                argument.name = text(k).mid(1).toString();
                named = true;
                k = nextSig(eq);
                if (k == m_n)
                    throw syntaxErrorNear(u"=");
            } else if (named) {
                throw DbError(QStringLiteral("Must pass parameter number %1 and subsequent parameters as '@name = "
                                             "value'. After the form '@name = value' has been used, all subsequent "
                                             "parameters must be passed in the form '@name = value'.")
                                  .arg(call.arguments.size() + 1),
                              119);
            }
            k = parseValue(k, &argument.value);
            if (isKeyword(k, u"OUTPUT") || isKeyword(k, u"OUT"))
                k = nextSig(k);
            call.arguments.append(std::move(argument));
            if (atEnd(k))
                break;
            if (!isSymbol(k, u","))
                throw syntaxErrorNear(text(k));
            const qsizetype next = nextSig(k);
            if (next == m_n || isSymbol(next, u";"))
                throw syntaxErrorNear(u",");
            k = next;
        }
        return call;
    }

    // Reads one literal argument value at k; returns the token after it.
    qsizetype parseValue(qsizetype k, QVariant* value)
    {
        switch (kind(k)) {
        case TokenKind::String:
            *value = stringValue(text(k));
            return nextSig(k);
        case TokenKind::Number:
            *value = numberValue(text(k), false);
            return nextSig(k);
        case TokenKind::Word:
            if (equalsWord(text(k), u"NULL") || equalsWord(text(k), u"DEFAULT"))
                *value = QVariant();
            else
                *value = text(k).toString(); // EXEC takes a bare word as text
            return nextSig(k);
        case TokenKind::Variable:
            throw undeclaredVariable(text(k));
        case TokenKind::Symbol:
            if (text(k) == u"-" || text(k) == u"+") {
                const qsizetype number = nextSig(k);
                if (valid(number) && kind(number) == TokenKind::Number) {
                    *value = numberValue(text(number), text(k) == u"-");
                    return nextSig(number);
                }
            }
            throw syntaxErrorNear(text(k));
        default:
            throw syntaxErrorNear(text(k));
        }
    }

    const QString& m_src;
    const QList<Token> m_tokens;
    const FunctionCatalogue& m_functions;
    const qsizetype m_n;
    std::vector<bool> m_drop;
    std::vector<bool> m_prefixDropped; // the token's replacement lacks its first characters (N'...')
    std::vector<QString> m_replace;
    std::vector<QString> m_before; // text put before token i (m_n: at the end)
};

} // namespace

QList<Token> tokenize(QStringView s)
{
    QList<Token> out;
    out.reserve(s.size() / 4 + 4);
    const qsizetype n = s.size();
    qsizetype i = 0;
    const auto closeQuoted = [&](qsizetype start, QChar quote) {
        // i is just after the opening quote; a doubled quote stands for one.
        while (i < n) {
            if (s[i] == quote) {
                if (i + 1 < n && s[i + 1] == quote) {
                    i += 2;
                    continue;
                }
                ++i;
                return;
            }
            ++i;
        }
        throw DbError(QStringLiteral("Unclosed quotation mark after the character string '%1'.").arg(s.mid(start)),
                      105);
    };
    while (i < n) {
        const qsizetype b = i;
        const QChar c = s[i];
        const QChar next = i + 1 < n ? s[i + 1] : QChar();
        TokenKind kind = TokenKind::Symbol;
        if (c.isSpace()) {
            while (i < n && s[i].isSpace())
                ++i;
            kind = TokenKind::Whitespace;
        } else if (c == u'-' && next == u'-') {
            while (i < n && s[i] != u'\n')
                ++i;
            kind = TokenKind::Comment;
        } else if (c == u'/' && next == u'*') {
            int depth = 0;
            while (i < n) {
                if (s[i] == u'/' && i + 1 < n && s[i + 1] == u'*') {
                    ++depth;
                    i += 2;
                } else if (s[i] == u'*' && i + 1 < n && s[i + 1] == u'/') {
                    i += 2;
                    if (--depth == 0)
                        break;
                } else {
                    ++i;
                }
            }
            if (depth != 0)
                throw DbError(QStringLiteral("Missing end comment mark '*/'."), 113);
            kind = TokenKind::Comment;
        } else if (c == u'\'' || ((c == u'N' || c == u'n') && next == u'\'')) {
            i += c == u'\'' ? 1 : 2;
            closeQuoted(i, u'\'');
            kind = TokenKind::String;
        } else if (c == u'[') {
            ++i;
            closeQuoted(i, u']');
            kind = TokenKind::QuotedName;
        } else if (c == u'"') {
            ++i;
            closeQuoted(i, u'"');
            kind = TokenKind::QuotedName;
        } else if (isAsciiDigit(c) || (c == u'.' && isAsciiDigit(next))) {
            if (c == u'0' && (next == u'x' || next == u'X')) {
                i += 2;
                while (i < n && isHexDigit(s[i]))
                    ++i;
            } else {
                while (i < n && isAsciiDigit(s[i]))
                    ++i;
                if (i < n && s[i] == u'.') {
                    ++i;
                    while (i < n && isAsciiDigit(s[i]))
                        ++i;
                }
                if (i < n && (s[i] == u'e' || s[i] == u'E')) {
                    qsizetype j = i + 1;
                    if (j < n && (s[j] == u'+' || s[j] == u'-'))
                        ++j;
                    if (j < n && isAsciiDigit(s[j])) {
                        i = j;
                        while (i < n && isAsciiDigit(s[i]))
                            ++i;
                    }
                }
            }
            kind = TokenKind::Number;
        } else if (isWordStart(c)) {
            while (i < n && isWordPart(s[i]))
                ++i;
            kind = TokenKind::Word;
        } else if (c == u'@') {
            ++i;
            while (i < n && isWordPart(s[i]))
                ++i;
            kind = TokenKind::Variable;
        } else if (c == u':' && isWordStart(next)) {
            ++i;
            while (i < n && isWordPart(s[i]))
                ++i;
            kind = TokenKind::Placeholder;
        } else {
            i += (i + 1 < n && isTwoCharOperator(c, next)) ? 2 : 1;
        }
        out.append(Token {kind, b, i - b});
    }
    return out;
}

QString unquotedName(QStringView t)
{
    if (t.size() >= 2 && t.front() == u'[')
        return t.mid(1, t.size() - 2).toString().replace(QStringLiteral("]]"), QStringLiteral("]"));
    if (t.size() >= 2 && t.front() == u'"')
        return t.mid(1, t.size() - 2).toString().replace(QStringLiteral("\"\""), QStringLiteral("\""));
    return t.toString();
}

QString stringValue(QStringView t)
{
    if (!t.isEmpty() && t.front() != u'\'')
        t = t.mid(1);
    if (t.size() < 2)
        return QString();
    return t.mid(1, t.size() - 2).toString().replace(QStringLiteral("''"), QStringLiteral("'"));
}

QStringList splitStatements(const QString& script)
{
    const QList<Token> tokens = tokenize(script);
    QStringList out;
    forEachStatement(script, tokens, [&](qsizetype first, qsizetype end) {
        if (!hasSignificant(tokens, first, end))
            return;
        const qsizetype from = tokens[first].begin;
        const qsizetype to = end < tokens.size() ? tokens[end].begin : script.size();
        out << QStringView(script).mid(from, to - from).trimmed().toString();
    });
    return out;
}

QStringList parameterNames(const QString& commaSeparated)
{
    QStringList out;
    const auto parts = QStringView(commaSeparated).split(u',');
    for (QStringView part : parts) {
        QString name = part.trimmed().toString();
        if (name.startsWith(QLatin1Char('@')))
            name.remove(0, 1);
        name = name.trimmed().toLower();
        if (!name.isEmpty())
            out << name;
    }
    return out;
}

AdaptedStatement adaptToSqlite(const QString& tsql, const FunctionCatalogue& functions)
{
    return Adapter(tsql, functions).run();
}

namespace {

// Words that end a table reference instead of being its alias.
bool endsTableName(QStringView word)
{
    return endsTableReference(word) || equalsWord(word, u"AS") || equalsWord(word, u"SELECT")
        || equalsWord(word, u"FROM");
}

// A plain table reference from token `at`: name(.name)* [[AS] alias].
// Returns the index after its last token, or -1 when it is anything else (a
// subquery, a parenthesised join, a function).
qsizetype plainTableEnd(QStringView src, const QList<Token>& tokens, qsizetype at)
{
    const auto next = [&tokens](qsizetype i) {
        for (++i; i < tokens.size(); ++i)
            if (!tokens[i].isTrivia())
                return i;
        return tokens.size();
    };
    const auto isName = [&](qsizetype i) {
        return i < tokens.size()
            && (tokens[i].kind == TokenKind::QuotedName
                || (tokens[i].kind == TokenKind::Word && !endsTableName(tokens[i].text(src))));
    };
    const auto isSymbol = [&](qsizetype i, QStringView s) {
        return i < tokens.size() && tokens[i].kind == TokenKind::Symbol && tokens[i].text(src) == s;
    };
    if (!isName(at))
        return -1;
    qsizetype last = at;
    qsizetype k = next(at);
    while (isSymbol(k, u".")) {
        const qsizetype part = next(k);
        if (!isName(part))
            return -1;
        last = part;
        k = next(part);
    }
    if (isSymbol(k, u"("))
        return -1; // a table-valued function
    if (k < tokens.size() && tokens[k].kind == TokenKind::Word && equalsWord(tokens[k].text(src), u"AS")) {
        const qsizetype alias = next(k);
        if (!isName(alias))
            return -1;
        last = alias;
    } else if (isName(k)) {
        last = k;
    }
    return last + 1;
}

} // namespace

QString preferLeftJoins(const QString& sql)
{
    if (!sql.contains(QLatin1String("RIGHT"), Qt::CaseInsensitive))
        return sql;
    const QList<Token> tokens = tokenize(sql);
    const qsizetype n = tokens.size();
    const auto next = [&tokens, n](qsizetype i) {
        for (++i; i < n; ++i)
            if (!tokens[i].isTrivia())
                return i;
        return n;
    };
    const auto word = [&](qsizetype i, QStringView w) {
        return i >= 0 && i < n && tokens[i].kind == TokenKind::Word && equalsWord(tokens[i].text(sql), w);
    };
    const auto symbol = [&](qsizetype i, QStringView s) {
        return i >= 0 && i < n && tokens[i].kind == TokenKind::Symbol && tokens[i].text(sql) == s;
    };

    struct Swap {
        qsizetype first; // first character of the left table
        qsizetype leftEnd; // after the left table
        qsizetype right; // first character of the right table
        qsizetype end; // after the right table
    };
    QList<Swap> swaps;
    // The SELECT of each parenthesis level, and whether its list has a bare *.
    std::vector<bool> bareStar(1, false);
    std::vector<bool> inList(1, false);
    qsizetype previous = -1;
    for (qsizetype i = 0; i < n; ++i) {
        const Token& t = tokens[i];
        if (t.isTrivia())
            continue;
        const qsizetype before = previous;
        previous = i;
        if (symbol(i, u"(")) {
            bareStar.push_back(false);
            inList.push_back(false);
        } else if (symbol(i, u")")) {
            if (bareStar.size() > 1) {
                bareStar.pop_back();
                inList.pop_back();
            }
        } else if (word(i, u"SELECT")) {
            bareStar.back() = false;
            inList.back() = true;
        } else if (symbol(i, u"*") && inList.back()
                   && (symbol(before, u",") || word(before, u"SELECT") || word(before, u"DISTINCT")
                       || word(before, u"ALL"))) {
            bareStar.back() = true;
        } else if (word(i, u"FROM")) {
            inList.back() = false;
            const qsizetype left = next(i);
            const qsizetype leftEnd = plainTableEnd(sql, tokens, left);
            if (leftEnd < 0 || bareStar.back())
                continue;
            qsizetype k = next(leftEnd - 1);
            if (!word(k, u"RIGHT"))
                continue;
            k = next(k);
            if (word(k, u"OUTER"))
                k = next(k);
            if (!word(k, u"JOIN"))
                continue;
            const qsizetype right = next(k);
            const qsizetype rightEnd = plainTableEnd(sql, tokens, right);
            if (rightEnd < 0 || !word(next(rightEnd - 1), u"ON"))
                continue;
            swaps.append({tokens[left].begin, tokens[leftEnd - 1].begin + tokens[leftEnd - 1].length,
                          tokens[right].begin, tokens[rightEnd - 1].begin + tokens[rightEnd - 1].length});
        }
    }
    if (swaps.isEmpty())
        return sql;
    QString out = sql;
    for (qsizetype s = swaps.size() - 1; s >= 0; --s) {
        const Swap& w = swaps[s];
        const QString left = sql.mid(w.first, w.leftEnd - w.first);
        const QString right = sql.mid(w.right, w.end - w.right);
        QString swapped = right + QStringLiteral(" LEFT OUTER JOIN ") + left;
        // "FROM[a] RIGHT JOIN b" must not become "FROMb ...", nor "[b]ON" "aON".
        if (w.first > 0 && couldJoin(sql[w.first - 1], swapped.front()))
            swapped.prepend(QLatin1Char(' '));
        if (w.end < sql.size() && couldJoin(swapped.back(), sql[w.end]))
            swapped.append(QLatin1Char(' '));
        out.replace(w.first, w.end - w.first, swapped);
    }
    return out;
}

QString unnestLeftJoins(const QString& sql)
{
    if (!sql.contains(QLatin1Char('(')) || !sql.contains(QLatin1String("LEFT"), Qt::CaseInsensitive))
        return sql;
    const QList<Token> tokens = tokenize(sql);
    std::vector<qsizetype> sig; // the tokens that are not blanks or comments
    for (qsizetype i = 0; i < tokens.size(); ++i)
        if (!tokens[i].isTrivia())
            sig.push_back(i);
    const qsizetype n = qsizetype(sig.size());
    const auto tok = [&](qsizetype p) -> const Token& { return tokens[sig[size_t(p)]]; };
    const auto word = [&](qsizetype p, QStringView w) {
        return p >= 0 && p < n && tok(p).kind == TokenKind::Word && equalsWord(tok(p).text(sql), w);
    };
    const auto symbol = [&](qsizetype p, QStringView s) {
        return p >= 0 && p < n && tok(p).kind == TokenKind::Symbol && tok(p).text(sql) == s;
    };
    const auto name = [&](qsizetype p) {
        return p >= 0 && p < n
            && (tok(p).kind == TokenKind::QuotedName
                || (tok(p).kind == TokenKind::Word && !endsTableName(tok(p).text(sql))
                    && !equalsWord(tok(p).text(sql), u"AND")));
    };
    const auto textOf = [&](qsizetype first, qsizetype last) {
        return sql.mid(tok(first).begin, tok(last).begin + tok(last).length - tok(first).begin);
    };
    // A plain table from p: name[.name] [[AS] alias]. Sets *end past it and
    // *ref to the name its columns are qualified with (lower case).
    const auto table = [&](qsizetype p, qsizetype* end, QString* ref) {
        if (!name(p))
            return false;
        qsizetype last = p;
        if (symbol(p + 1, u".")) {
            if (!name(p + 2))
                return false;
            last = p + 2;
        }
        *ref = unquotedName(tok(last).text(sql)).toLower();
        qsizetype k = last + 1;
        if (word(k, u"AS"))
            ++k;
        if (name(k)) {
            *ref = unquotedName(tok(k).text(sql)).toLower();
            last = k;
        } else if (k != last + 1) {
            return false;
        }
        *end = last + 1;
        return true;
    };
    // A condition of equalities joined by AND: column = column or column =
    // literal, every column qualified. Sets *end past it; each term's
    // qualifiers go to *terms (one or two per term).
    const auto condition = [&](qsizetype p, qsizetype* end, QList<QStringList>* terms) {
        const auto operand = [&](qsizetype at, qsizetype* after, QStringList* refs) {
            if (at < n && (tok(at).kind == TokenKind::Number || tok(at).kind == TokenKind::String)) {
                *after = at + 1;
                return true;
            }
            if (!name(at) || !symbol(at + 1, u".") || !name(at + 2))
                return false;
            refs->append(unquotedName(tok(at).text(sql)).toLower());
            *after = at + 3;
            return true;
        };
        for (;;) {
            QStringList refs;
            qsizetype k = 0;
            if (!operand(p, &k, &refs) || !symbol(k, u"=") || !operand(k + 1, &k, &refs) || refs.isEmpty())
                return false;
            terms->append(refs);
            if (!word(k, u"AND")) {
                *end = k;
                return true;
            }
            p = k + 1;
        }
    };

    struct Edit {
        qsizetype from;
        qsizetype to;
        QString text;
    };
    QList<Edit> edits;
    for (qsizetype p = 0; p < n; ++p) {
        if (!word(p, u"LEFT"))
            continue;
        qsizetype k = p + 1;
        if (word(k, u"OUTER"))
            ++k;
        if (!word(k, u"JOIN") || !symbol(k + 1, u"("))
            continue;
        const qsizetype open = k + 1;
        qsizetype end1 = 0, end2 = 0, endOn = 0, endOuter = 0;
        QString ref1, ref2;
        if (!table(open + 1, &end1, &ref1))
            continue;
        k = end1;
        if (word(k, u"INNER"))
            ++k;
        if (!word(k, u"JOIN") || !table(k + 1, &end2, &ref2) || ref1 == ref2 || !word(end2, u"ON"))
            continue;
        QList<QStringList> inner, outer;
        if (!condition(end2 + 1, &endOn, &inner) || !symbol(endOn, u")") || !word(endOn + 1, u"ON")
            || !condition(endOn + 2, &endOuter, &outer))
            continue;
        // Where the outer condition ends, the join must end too.
        if (endOuter < n && !symbol(endOuter, u")") && !symbol(endOuter, u";")
            && !(tok(endOuter).kind == TokenKind::Word && endsTableReference(tok(endOuter).text(sql))))
            continue;
        // The inner condition ties the two tables together (so it is false
        // when either is missing) and names no other table.
        bool tied = false, foreign = false;
        for (const QStringList& refs : inner) {
            for (const QString& r : refs)
                foreign = foreign || (r != ref1 && r != ref2);
            tied = tied || (refs.size() == 2 && refs[0] != refs[1]);
        }
        // The outer condition reaches the pair through one of them only.
        bool uses1 = false, uses2 = false;
        for (const QStringList& refs : outer)
            for (const QString& r : refs) {
                uses1 = uses1 || r == ref1;
                uses2 = uses2 || r == ref2;
            }
        if (!tied || foreign || uses1 == uses2)
            continue;
        const QString first = textOf(open + 1, end1 - 1);
        const QString second = textOf(k + 1, end2 - 1);
        const QString near = uses1 ? first : second;
        const QString far = uses1 ? second : first;
        const QString on = textOf(end2 + 1, endOn - 1);
        const QString onOuter = textOf(endOn + 2, endOuter - 1);
        edits.append({tok(open).begin, tok(endOuter - 1).begin + tok(endOuter - 1).length,
                      near + QStringLiteral(" ON (") + onOuter + QStringLiteral(") AND EXISTS (SELECT 1 FROM ") + far
                          + QStringLiteral(" WHERE ") + on + QStringLiteral(") LEFT OUTER JOIN ") + far
                          + QStringLiteral(" ON ") + on});
        p = endOuter - 1;
    }
    if (edits.isEmpty())
        return sql;
    QString out = sql;
    for (qsizetype e = edits.size() - 1; e >= 0; --e) {
        const Edit& x = edits[e];
        QString text = x.text;
        if (x.from > 0 && couldJoin(out[x.from - 1], text.front()))
            text.prepend(QLatin1Char(' '));
        if (x.to < out.size() && couldJoin(text.back(), out[x.to]))
            text.append(QLatin1Char(' '));
        out.replace(x.from, x.to - x.from, text);
    }
    return out;
}

AdaptedStatement adaptForEmbedded(const QString& tsql, const FunctionCatalogue& functions)
{
    AdaptedStatement adapted = adaptToSqlite(tsql, functions);
    if (adapted.kind == AdaptedStatement::Kind::Sql)
        adapted.sql = unnestLeftJoins(preferLeftJoins(adapted.sql));
    return adapted;
}

QList<BodyStatement> compileProcedureBody(const QString& procedure, const QString& body, const QStringList& params)
{
    const QList<Token> tokens = tokenize(body);
    QList<BodyStatement> out;
    forEachStatement(body, tokens, [&](qsizetype first, qsizetype end) {
        if (!hasSignificant(tokens, first, end))
            return;
        BodyStatement statement;
        for (qsizetype i = first; i < end; ++i) {
            const Token& t = tokens[i];
            const QStringView x = t.text(body);
            if (t.kind == TokenKind::Placeholder) {
                const qsizetype at = params.indexOf(x.mid(1).toString().toLower());
                if (at < 0)
                    throw DbError(QStringLiteral("The procedure %1 uses %2, which is not one of its parameters.")
                                      .arg(procedure, x));
                statement.sql += QLatin1Char('?');
                statement.parameterOrder.append(int(at));
            } else if (t.kind == TokenKind::Comment) {
                statement.sql += QLatin1Char(' ');
            } else {
                statement.sql += x;
            }
        }
        statement.sql = statement.sql.trimmed();
        out.append(std::move(statement));
    });
    return out;
}

} // namespace mivo::db::embedded
