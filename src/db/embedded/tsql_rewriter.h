#pragma once

#include <QHash>
#include <QList>
#include <QString>
#include <QStringList>
#include <QStringView>
#include <QVariant>

// Adapting the program's T-SQL statements to SQLite. The program writes its
// statements for SQL Server; the embedded demo database runs them after a
// small, token-based rewrite:
//
//  - catalogue and schema qualifiers are dropped: [QOR].[dbo].[MIVO] -> [MIVO],
//    dbo.MIVO.id_mivo -> MIVO.id_mivo;
//  - SELECT TOP (n) / TOP n becomes LIMIT n at the end of that SELECT;
//    TOP (100) PERCENT is dropped;
//  - ISNULL( becomes IFNULL(, GETDATE() the local date and time;
//  - a number glued to a word ("=5GROUP BY") gets a blank between them;
//  - "+" next to a string literal becomes "||";
//  - T-SQL's nested joins (A LEFT JOIN B INNER JOIN C ON c1 ON c2) get the
//    parentheses SQLite needs: A LEFT JOIN (B INNER JOIN C ON c1) ON c2;
//  - a table-valued function in FROM is replaced by its body from
//    sys_functions, the arguments put in place of its :name placeholders;
//  - EXEC name @a = 1, @b = 'x' (or positional arguments) is parsed into a
//    procedure call for the backend to run;
//  - SET DATEFORMAT is accepted and does nothing.
//
// Text inside string literals is never changed, and where a token is dropped
// a blank keeps its neighbours apart wherever they could run together (into
// one literal or name, or into a comment). Statements the server would
// refuse for their syntax (an empty argument value, an unclosed quote) are
// refused with the server's wording; a number too large for a double, which
// SQLite would read as infinity, is refused too.
namespace mivo::db::embedded {

enum class TokenKind {
    Whitespace,
    Comment, // -- to the end of the line, or /* */ (nested, as T-SQL reads them)
    Word, // identifier or keyword
    QuotedName, // [name] or "name"
    String, // 'text' or N'text', quotes inside doubled
    Number, // 12, 1.5, .5, 1e3, 0x1F
    Variable, // @name, @@name
    Placeholder, // :name (parameters in procedure and function bodies)
    Symbol, // punctuation and operators: ( ) , . ; + <> >= ...
};

struct Token {
    TokenKind kind;
    qsizetype begin;
    qsizetype length;

    QStringView text(QStringView source) const { return source.mid(begin, length); }
    bool isTrivia() const { return kind == TokenKind::Whitespace || kind == TokenKind::Comment; }
};

// Splits SQL text into tokens that together cover the whole text. Throws
// DbError for an unclosed string, quoted name or comment.
QList<Token> tokenize(QStringView sql);

// A name without its brackets or double quotes ("]]" and "\"\"" undoubled).
QString unquotedName(QStringView nameToken);
// A string literal's value: quotes removed, doubled quotes undoubled, an N
// prefix dropped.
QString stringValue(QStringView stringToken);

// The statements of a script, split at ";" (a trigger's BEGIN ... END is kept
// whole), each trimmed; pieces without a statement are left out.
QStringList splitStatements(const QString& script);

// Parameter names as stored in sys_procedures and sys_functions
// ("id_a_year, @id_kafedra"): lower case, without "@", blanks dropped.
QStringList parameterNames(const QString& commaSeparated);

// A table-valued function of sys_functions: one SELECT with :name
// placeholders for its parameters.
struct TableFunction {
    QString name;
    QStringList params; // lower case, in positional order
    QString body;
};
// Keyed by the function's name in lower case.
using FunctionCatalogue = QHash<QString, TableFunction>;

// One argument of EXEC: named (as written, without "@") or positional (empty
// name); the value as the literal gave it: qlonglong, double, QString or
// NULL (a null QVariant).
struct ProcedureArgument {
    QString name;
    QVariant value;
};

struct ProcedureCall {
    QString procedure; // as written, without qualifiers and brackets
    QList<ProcedureArgument> arguments;
};

struct AdaptedStatement {
    enum class Kind {
        Sql, // run `sql` on SQLite
        Call, // run the stored procedure `call`
        Nothing, // accepted, nothing to run (SET DATEFORMAT, an empty text)
    };
    Kind kind = Kind::Sql;
    QString sql;
    ProcedureCall call;
    // INSERT, UPDATE or DELETE: the count of changed rows means something.
    bool changesRows = false;
    // INSERT: the key of the new row means something.
    bool addsRows = false;
};

// Rewrites one T-SQL statement for SQLite. `functions` are the table-valued
// functions that may appear in FROM. Throws DbError with SQL Server's wording
// for the syntax errors it detects.
AdaptedStatement adaptToSqlite(const QString& tsql, const FunctionCatalogue& functions = {});

// A join order SQLite plans well. SQLite (3.40 at least) runs
// "A RIGHT JOIN B ON c WHERE B.key = k" by scanning both tables, whatever
// indexes they have; "B LEFT JOIN A ON c" with the same WHERE finds B's row by
// its key. So a FROM that begins "A RIGHT [OUTER] JOIN B ON c", A and B plain
// tables (with or without an alias), becomes "B LEFT OUTER JOIN A ON c": the
// same rows. Left alone where the order of the tables shows in the result: a
// bare "*" in that SELECT's list. Takes and gives SQLite text.
QString preferLeftJoins(const QString& sqlite);

// A nested join SQLite plans well. "X LEFT JOIN (A INNER JOIN B ON c1) ON c2"
// (the T-SQL "LEFT JOIN A INNER JOIN B ON c1 ON c2" as adaptToSqlite writes
// it) is run by SQLite as a subquery: the whole join of A and B is made for
// every statement, and its rows are scanned. When A and B are plain tables,
// c1 ties them by an equality, c2 reaches the pair through B alone, and both
// are equalities of qualified columns (or literals) joined by AND, it becomes
// "X LEFT OUTER JOIN B ON (c2) AND EXISTS (SELECT 1 FROM A WHERE c1) LEFT
// OUTER JOIN A ON c1": B's row is found by c2 and A's by c1, and the rows are
// the same (a B without its A counts as missing, as in the inner join).
// Anything else is left as it is. Takes and gives SQLite text.
QString unnestLeftJoins(const QString& sqlite);

// What the embedded database runs for a statement of the program:
// adaptToSqlite, then preferLeftJoins and unnestLeftJoins on its SQL.
AdaptedStatement adaptForEmbedded(const QString& tsql, const FunctionCatalogue& functions = {});

// One statement of a procedure body, ready to prepare: its :name placeholders
// replaced by "?", and for each "?" in order the position of the procedure
// parameter that supplies its value.
struct BodyStatement {
    QString sql;
    QList<int> parameterOrder;
};

// Splits a procedure body into its statements and numbers their placeholders.
// Throws DbError when a placeholder names no parameter of the procedure.
QList<BodyStatement> compileProcedureBody(const QString& procedure, const QString& body, const QStringList& params);

} // namespace mivo::db::embedded
