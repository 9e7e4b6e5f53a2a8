#include "rewrite_properties.h"

#include "db/db_error.h"
#include "db/embedded/tsql_rewriter.h"

#include <QStringList>

namespace mivo::test {

namespace {

using db::embedded::Token;
using db::embedded::TokenKind;

struct Pieces {
    QStringList literals; // text between the quotes, as written
    QStringList comments;
};

Pieces piecesOf(const QString& sql, const QList<Token>& tokens)
{
    Pieces p;
    for (const Token& t : tokens) {
        const QStringView x = t.text(sql);
        if (t.kind == TokenKind::String) {
            const QStringView quoted = x.front() == u'\'' ? x : x.mid(1);
            p.literals << quoted.mid(1, quoted.size() - 2).toString();
        } else if (t.kind == TokenKind::Comment) {
            p.comments << x.toString();
        }
    }
    return p;
}

QString shown(const QString& s)
{
    return s.size() > 60 ? s.left(60) + QStringLiteral("...") : s;
}

} // namespace

RewriteCheck checkRewrite(const QString& tsql)
{
    RewriteCheck result;
    db::embedded::AdaptedStatement adapted;
    QList<Token> inputTokens;
    try {
        inputTokens = db::embedded::tokenize(tsql);
        adapted = db::embedded::adaptForEmbedded(tsql);
    } catch (const db::DbError&) {
        return result; // refused: nothing runs
    }
    if (adapted.kind != db::embedded::AdaptedStatement::Kind::Sql)
        return result;
    result.adapted = true;
    result.output = adapted.sql;

    QList<Token> outputTokens;
    try {
        outputTokens = db::embedded::tokenize(adapted.sql);
    } catch (const db::DbError& e) {
        result.violation = QStringLiteral("the output does not split into tokens: ") + e.text();
        return result;
    }
    const Pieces in = piecesOf(tsql, inputTokens);
    const Pieces out = piecesOf(adapted.sql, outputTokens);

    // (a) The input's literals, in order; GETDATE()'s three between them.
    static const QStringList getDate {QStringLiteral("%Y-%m-%dT%H:%M:%f"), QStringLiteral("now"),
                                      QStringLiteral("localtime")};
    qsizetype next = 0;
    for (qsizetype k = 0; k < out.literals.size(); ++k) {
        if (next < in.literals.size() && out.literals[k] == in.literals[next]) {
            ++next;
            continue;
        }
        if (out.literals.mid(k, getDate.size()) == getDate) {
            k += getDate.size() - 1;
            continue;
        }
        result.violation = next < in.literals.size()
            ? QStringLiteral("literal '%1' became '%2'").arg(shown(in.literals[next]), shown(out.literals[k]))
            : QStringLiteral("literal '%1' appeared").arg(shown(out.literals[k]));
        return result;
    }
    if (next < in.literals.size()) {
        result.violation = QStringLiteral("literal '%1' was lost").arg(shown(in.literals[next]));
        return result;
    }

    // (b) Comments of the output are comments of the input, in order.
    next = 0;
    for (const QString& comment : out.comments) {
        while (next < in.comments.size() && in.comments[next] != comment)
            ++next;
        if (next == in.comments.size()) {
            result.violation = QStringLiteral("comment %1 appeared").arg(shown(comment));
            return result;
        }
        ++next;
    }
    return result;
}

} // namespace mivo::test
