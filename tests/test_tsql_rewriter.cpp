// The T-SQL to SQLite rewriter on the program's own statements: each rule,
// text that must stay untouched, EXEC parsing and the syntax errors the
// server would report.

#include "db/db_error.h"
#include "db/embedded/tsql_rewriter.h"

#include <QtTest>

using namespace mivo::db;
using namespace mivo::db::embedded;

namespace {

// The entry is keyed by the lower-cased name, so calls in any case find it. Its placeholders :kind
// and :KAF match the parameters kind and kaf regardless of case. The quoted ':kind' must stay as
// text, and the final semicolon disappears when the body is inlined, as body4and7 shows.
FunctionCatalogue teacherFunction()
{
    FunctionCatalogue functions;
    functions.insert(QStringLiteral("gettfio_with_pps"),
                     TableFunction {QStringLiteral("GetTFIO_with_pps"),
                                    {QStringLiteral("kind"), QStringLiteral("kaf")},
                                    QStringLiteral("SELECT id_teacher, t_fio FROM t_fio WHERE k < :kind AND d = :KAF "
                                                   "AND note <> ':kind';")});
    return functions;
}

// Returns the DbError text, or "<no error>" when fn completes. A statement that is wrongly
// accepted then fails QCOMPARE with a readable value. Exceptions of other types are not caught and
// end the test.
QString errorOf(const std::function<void()>& fn)
{
    try {
        fn();
    } catch (const DbError& e) {
        return e.text();
    }
    return QStringLiteral("<no error>");
}

} // namespace

// Each *_data slot supplies rows to the slot of the same name without the suffix, by Qt Test's
// convention.
class TestTsqlRewriter : public QObject {
    Q_OBJECT

private slots:
    void rewrite_data();
    void rewrite();
    void droppedTokensLeaveASeparator_data();
    void droppedTokensLeaveASeparator();
    void overflowingNumbersRefused_data();
    void overflowingNumbersRefused();
    void statementsThatRunNothing_data();
    void statementsThatRunNothing();
    void changesRows_data();
    void changesRows();
    void tableFunction_data();
    void tableFunction();
    void tableFunctionArgumentCount();
    void exec_data();
    void exec();
    void execErrors_data();
    void execErrors();
    void syntaxErrors_data();
    void syntaxErrors();
    void splitStatements_data();
    void splitStatements();
    void procedureBody();
    void procedureBodyUnknownPlaceholder();
    void parameterNamesNormalised();
};

// Each row pairs a T-SQL statement with the exact SQLite text expected. Blanks and line breaks are
// compared too, so a rule that shifts spacing fails here.
void TestTsqlRewriter::rewrite_data()
{
    QTest::addColumn<QString>("tsql");
    QTest::addColumn<QString>("sqlite");

    // Catalogue and schema qualifiers.
    QTest::newRow("catalogue and schema in DELETE")
        << QStringLiteral("DELETE FROM [QOR].[dbo].[MIVO_krdt_kolst] WHERE id_mivokrdt =17")
        << QStringLiteral("DELETE FROM [MIVO_krdt_kolst] WHERE id_mivokrdt =17");
    // dbo. goes from table names and from the table part of three-part column names, leaving
    // table.column.
    QTest::newRow("dbo on tables and three-part columns")
        << QStringLiteral(
               "SELECT dbo.t_fio.s_t_fio FROM dbo.QORTeacher INNER JOIN dbo.t_fio ON dbo.QORTeacher.id_teacher "
               "= dbo.t_fio.id_teacher WHERE dbo.QORTeacher.id_qor_login =100")
        << QStringLiteral("SELECT t_fio.s_t_fio FROM QORTeacher INNER JOIN t_fio ON QORTeacher.id_teacher "
                          "= t_fio.id_teacher WHERE QORTeacher.id_qor_login =100");
    QTest::newRow("dbo before a bracketed name")
        << QStringLiteral("SELECT dbo.MIVO.id_group, dbo.[group].p20 FROM dbo.MIVO INNER JOIN dbo.[group] ON "
                          "dbo.MIVO.id_group = dbo.[group].id_group")
        << QStringLiteral("SELECT MIVO.id_group, [group].p20 FROM MIVO INNER JOIN [group] ON "
                          "MIVO.id_group = [group].id_group");
    // The schema is matched in any case, bracketed or not. The three-part qor.dbo.a_year loses
    // both leading parts.
    QTest::newRow("bracketed schema, any case")
        << QStringLiteral("SELECT * FROM [DBO].[semester], Dbo.w_s, qor.dbo.a_year")
        << QStringLiteral("SELECT * FROM [semester], w_s, a_year");
    // The brackets on [p23-2] stay because the dash needs quoting, while the dbo. before it goes.
    QTest::newRow("bracketed column with a dash stays")
        << QStringLiteral("SELECT dbo.com_sfe.id_faculty, dbo.faculty.[p23-2] AS Faculty FROM dbo.faculty "
                          "GROUP BY dbo.com_sfe.id_faculty, dbo.faculty.[p23-2] ORDER BY Faculty")
        << QStringLiteral("SELECT com_sfe.id_faculty, faculty.[p23-2] AS Faculty FROM faculty "
                          "GROUP BY com_sfe.id_faculty, faculty.[p23-2] ORDER BY Faculty");
    // Only the qualifiers of the target table change. Column list, literals and the source table's
    // dbo. are handled by the same rules as elsewhere.
    QTest::newRow("copy statement into the catalogue's table")
        << QStringLiteral("INSERT INTO [QOR].[dbo].[MIVO]([id_educ_sh],[id_teacher],[id_group],[irs],[QOR_user]) "
                          "SELECT id_educ_sh, id_teacher,'3','0', 'ivanov' FROM dbo.MIVO WHERE id_mivo =5")
        << QStringLiteral("INSERT INTO [MIVO]([id_educ_sh],[id_teacher],[id_group],[irs],[QOR_user]) "
                          "SELECT id_educ_sh, id_teacher,'3','0', 'ivanov' FROM MIVO WHERE id_mivo =5");

    // A number glued to a keyword, and the same statement with the value
    // missing, which must stay as it is (and fail on SQLite as on the server).
    QTest::newRow("number glued to GROUP BY")
        << QStringLiteral("SELECT ISNULL(SUM(kol_vsego),0) AS kol_vsego FROM (SELECT COUNT(id_student) AS kol_vsego, "
                          "CASE WHEN id_bk = 1 THEN COUNT(id_student) ELSE 0 END AS kol_b FROM dbo.movement_t WHERE "
                          "id_leave = 1  AND id_group =4 AND id_rate =5GROUP BY id_bk) AS TT")
        << QStringLiteral("SELECT IFNULL(SUM(kol_vsego),0) AS kol_vsego FROM (SELECT COUNT(id_student) AS kol_vsego, "
                          "CASE WHEN id_bk = 1 THEN COUNT(id_student) ELSE 0 END AS kol_b FROM movement_t WHERE "
                          "id_leave = 1  AND id_group =4 AND id_rate =5 GROUP BY id_bk) AS TT");
    // There is no number before GROUP here, so "=GROUP" is not split. The statement keeps the same
    // syntax error on SQLite that it has on the server.
    QTest::newRow("missing value before GROUP BY stays")
        << QStringLiteral("SELECT COUNT(id_student) FROM dbo.movement_t WHERE id_group =4 AND id_rate =GROUP BY id_bk")
        << QStringLiteral("SELECT COUNT(id_student) FROM movement_t WHERE id_group =4 AND id_rate =GROUP BY id_bk");
    // A number followed by a letter gets a blank: 1.5AS becomes 1.5 AS and 2e3AS becomes 2e3 AS.
    // In "7e c" no digit follows the e, so the number ends at 7 and e becomes a separate alias.
    QTest::newRow("decimal and exponent numbers") << QStringLiteral("SELECT 1.5AS a, 2e3AS b, .5 c, 0x1F d, 7e c")
                                                  << QStringLiteral("SELECT 1.5 AS a, 2e3 AS b, .5 c, 0x1F d, 7 e c");
    // These are kept as written, including 1e-400, which only underflows, and an over-long integer
    // or hex literal. Only values that would read as infinity are refused; see
    // overflowingNumbersRefused.
    QTest::newRow("numbers a double holds stay, however long")
        << QStringLiteral("SELECT 1e308, -1.7976931348623157E+308, 1e-400, 99999999999999999999, 0xFFFFFFFFFFFFFFFFFF")
        << QStringLiteral("SELECT 1e308, -1.7976931348623157E+308, 1e-400, 99999999999999999999, 0xFFFFFFFFFFFFFFFFFF");

    // TOP.
    QTest::newRow("TOP (1) in a subquery before AS TT")
        << QStringLiteral("SELECT ISNULL(subgroup_max, 0) AS subgroup_max FROM (SELECT TOP (1) MAX(subgroup) AS "
                          "subgroup_max FROM dbo.MIVOkrdt WHERE id_a_year =2 and id_w_s =1 and id_o_z = 0  and "
                          "id_f_educ =1) AS TT")
        << QStringLiteral("SELECT IFNULL(subgroup_max, 0) AS subgroup_max FROM (SELECT MAX(subgroup) AS "
                          "subgroup_max FROM MIVOkrdt WHERE id_a_year =2 and id_w_s =1 and id_o_z = 0  and "
                          "id_f_educ =1 LIMIT 1) AS TT");
    // TOP (100) PERCENT keeps every row, so it is removed with no LIMIT added.
    QTest::newRow("TOP (100) PERCENT is dropped")
        << QStringLiteral(
               "SELECT COUNT(*) AS kol_vsego, 0 AS kol_b, 0 AS kol_k FROM (SELECT TOP (100) PERCENT "
               "dbo.DisciplineForStudent.id_student FROM dbo.semester INNER JOIN dbo.DisciplineForStudent ON "
               "dbo.semester.id_semester = dbo.DisciplineForStudent.id_ins_semester GROUP BY "
               "dbo.DisciplineForStudent.id_student HAVING dbo.DisciplineForStudent.subgroup =1 ORDER BY "
               "dbo.DisciplineForStudent.id_student) AS TT")
        << QStringLiteral("SELECT COUNT(*) AS kol_vsego, 0 AS kol_b, 0 AS kol_k FROM (SELECT "
                          "DisciplineForStudent.id_student FROM semester INNER JOIN DisciplineForStudent ON "
                          "semester.id_semester = DisciplineForStudent.id_ins_semester GROUP BY "
                          "DisciplineForStudent.id_student HAVING DisciplineForStudent.subgroup =1 ORDER BY "
                          "DisciplineForStudent.id_student) AS TT");
    // TOP with no blank before the star is removed. LIMIT 0 goes to the end of the statement,
    // after the FROM on the next line.
    QTest::newRow("top(0)* on two lines") << QStringLiteral("SELECT top(0)*\r\nFROM  dbo.MIVO_examenator")
                                          << QStringLiteral("SELECT *\r\nFROM  MIVO_examenator LIMIT 0");
    // LIMIT goes before the final semicolon and the trailing newline.
    QTest::newRow("TOP n without parentheses, before a final semicolon")
        << QStringLiteral("SELECT TOP 5 p20 FROM dbo.[group] ORDER BY p20;\n")
        << QStringLiteral("SELECT p20 FROM [group] ORDER BY p20 LIMIT 5;\n");
    // DISTINCT stays. The LIMIT belongs to the outer SELECT, so it follows ORDER BY a and not the
    // closing parenthesis of the subquery.
    QTest::newRow("DISTINCT TOP, nested subquery keeps its own end")
        << QStringLiteral("SELECT DISTINCT TOP (2) a FROM (SELECT a FROM t WHERE b IN (1, 2)) AS x ORDER BY a")
        << QStringLiteral("SELECT DISTINCT a FROM (SELECT a FROM t WHERE b IN (1, 2)) AS x ORDER BY a LIMIT 2");
    QTest::newRow("LIMIT goes before trailing comments and blanks")
        << QStringLiteral("SELECT TOP 1 a -- first\nFROM t /* end */ ")
        << QStringLiteral("SELECT a  \nFROM t LIMIT 1   ");
    // Only the keyword TOP at the start of a select list counts. A bracketed name, a longer word
    // or a column after a dot is left alone.
    QTest::newRow("names that only contain top")
        << QStringLiteral("SELECT [top], top_x, t.top FROM t") << QStringLiteral("SELECT [top], top_x, t.top FROM t");

    // ISNULL, string concatenation, GETDATE.
    QTest::newRow("speciality name: ISNULL and + next to a literal")
        << QStringLiteral("SELECT dbo.specialityV.id_speciality, ISNULL(dbo.specialityV.[p25-1], '') + ' ' + "
                          "dbo.specialityV.p25_2 AS speciality FROM dbo.specialityV GROUP BY "
                          "ISNULL(dbo.specialityV.[p25-1], '') + ' ' + dbo.specialityV.p25_2 ORDER BY speciality")
        << QStringLiteral("SELECT specialityV.id_speciality, IFNULL(specialityV.[p25-1], '') || ' ' || "
                          "specialityV.p25_2 AS speciality FROM specialityV GROUP BY "
                          "IFNULL(specialityV.[p25-1], '') || ' ' || specialityV.p25_2 ORDER BY speciality");
    // + becomes || only next to a string literal, as in the speciality row. Between ISNULL calls,
    // numbers and columns it stays an addition.
    QTest::newRow("+ between numbers stays an addition")
        << QStringLiteral("SELECT ISNULL(dbo.educ_sh.p51, 0) + ISNULL(dbo.educ_sh.p52, 0) + 1 AS summ, "
                          "(dbo.MIVO_gr_kolst.kol_b+dbo.MIVO_gr_kolst.kol_k) As kol_vsego_plan FROM x")
        << QStringLiteral("SELECT IFNULL(educ_sh.p51, 0) + IFNULL(educ_sh.p52, 0) + 1 AS summ, "
                          "(MIVO_gr_kolst.kol_b+MIVO_gr_kolst.kol_k) As kol_vsego_plan FROM x");
    // Without an opening parenthesis after it, isnull is a column name and is not renamed.
    QTest::newRow("ISNULL as a column name is left alone")
        << QStringLiteral("SELECT isnull FROM t") << QStringLiteral("SELECT isnull FROM t");
    // Becomes SQLite's strftime in local time, with a T between date and time and %f giving
    // seconds with a fraction. This is the same layout as the timestamp literal in "statement of
    // the data layer".
    QTest::newRow("GETDATE") << QStringLiteral("SELECT GETDATE()")
                             << QStringLiteral("SELECT strftime('%Y-%m-%dT%H:%M:%f','now','localtime')");
    // Matched in lower case and with blanks inside the parentheses.
    QTest::newRow("getdate ( ) in lower case")
        << QStringLiteral("UPDATE t SET d = getdate ( ) WHERE id = 1")
        << QStringLiteral("UPDATE t SET d = strftime('%Y-%m-%dT%H:%M:%f','now','localtime') WHERE id = 1");

    // T-SQL's nested join: the inner join becomes the parenthesised right
    // side of the outer one.
    QTest::newRow("nested join of the discipline hours")
        << QStringLiteral(
               "SELECT dbo.educ_sh.p51 AS lk, dbo.discipline_modul.discipline_modul FROM dbo.component "
               "RIGHT OUTER JOIN dbo.educ_sh ON dbo.component.id_component = dbo.educ_sh.id_component LEFT "
               "OUTER JOIN dbo.discipline_modul INNER JOIN dbo.discipline_modul__fak_rate ON "
               "dbo.discipline_modul.id_discipline_modul = dbo.discipline_modul__fak_rate.id_discipline_modul "
               "ON dbo.educ_sh.id_discipline_modul__fak_rate = "
               "dbo.discipline_modul__fak_rate.id_discipline_modul__fak_rate WHERE id_educ_sh =1")
        << QStringLiteral("SELECT educ_sh.p51 AS lk, discipline_modul.discipline_modul FROM component "
                          "RIGHT OUTER JOIN educ_sh ON component.id_component = educ_sh.id_component LEFT "
                          "OUTER JOIN (discipline_modul INNER JOIN discipline_modul__fak_rate ON "
                          "discipline_modul.id_discipline_modul = discipline_modul__fak_rate.id_discipline_modul "
                          ") ON educ_sh.id_discipline_modul__fak_rate = "
                          "discipline_modul__fak_rate.id_discipline_modul__fak_rate WHERE id_educ_sh =1");
    // Every JOIN here has its own ON before the next JOIN, so nothing is parenthesised. The AND
    // inside an ON and a CROSS JOIN without ON do not upset the pairing.
    QTest::newRow("joins one after another are left alone")
        << QStringLiteral("SELECT * FROM a INNER JOIN b ON a.x = b.x AND a.y = b.y LEFT JOIN c ON c.z = b.z "
                          "CROSS JOIN d INNER JOIN e ON e.k = d.k")
        << QStringLiteral("SELECT * FROM a INNER JOIN b ON a.x = b.x AND a.y = b.y LEFT JOIN c ON c.z = b.z "
                          "CROSS JOIN d INNER JOIN e ON e.k = d.k");
    // The inner JOIN and its ON sit inside the subquery's parentheses, so the outer LEFT JOIN
    // still finds its own ON and gets no parentheses.
    QTest::newRow("joins inside a subquery do not pair with the outer ones")
        << QStringLiteral("SELECT * FROM a LEFT JOIN (SELECT * FROM b JOIN c ON b.y = c.y) AS r ON a.x = r.x")
        << QStringLiteral("SELECT * FROM a LEFT JOIN (SELECT * FROM b JOIN c ON b.y = c.y) AS r ON a.x = r.x");

    // String literals and quoted names are never touched.
    QTest::newRow("literals hold keywords, qualifiers and quotes")
        << QStringLiteral("SELECT 'dbo.MIVO TOP (1) ISNULL( GETDATE() 5GROUP [QOR].[dbo].x' + 'O''Neil', "
                          "N'dbo.t + ''x''' AS [dbo.x], \"dbo\" FROM dbo.t WHERE a = 'EXEC p @a = ,'")
        << QStringLiteral("SELECT 'dbo.MIVO TOP (1) ISNULL( GETDATE() 5GROUP [QOR].[dbo].x' || 'O''Neil', "
                          "'dbo.t + ''x''' AS [dbo.x], \"dbo\" FROM t WHERE a = 'EXEC p @a = ,'");
    // Cyrillic text in literals and CRLF line breaks pass through unchanged.
    QTest::newRow("Cyrillic literals in a UNION")
        << QStringLiteral("Select 0 As id_plan_fakt, 'План' As plan_fakt\r\nUnion\r\nSelect 1 As id_plan_fakt, "
                          "'Факт' As plan_fakt")
        << QStringLiteral("Select 0 As id_plan_fakt, 'План' As plan_fakt\r\nUnion\r\nSelect 1 As id_plan_fakt, "
                          "'Факт' As plan_fakt");
    // Bracketed names, a decimal and a timestamp literal already suit SQLite, so this statement
    // comes back identical.
    QTest::newRow("statement of the data layer")
        << QStringLiteral("UPDATE [MIVO] SET [n_lk] = 1.5, [QOR_update] = '2026-12-12T13:45:07.250' WHERE "
                          "[id_mivo] = 4 AND [n_lk] IS NULL")
        << QStringLiteral("UPDATE [MIVO] SET [n_lk] = 1.5, [QOR_update] = '2026-12-12T13:45:07.250' WHERE "
                          "[id_mivo] = 4 AND [n_lk] IS NULL");
}

// The kind is checked as well as the text, so none of these rows may be taken for an EXEC call or
// a statement that runs nothing.
void TestTsqlRewriter::rewrite()
{
    QFETCH(QString, tsql);
    QFETCH(QString, sqlite);
    const AdaptedStatement adapted = adaptToSqlite(tsql);
    QCOMPARE(adapted.kind, AdaptedStatement::Kind::Sql);
    QCOMPARE(adapted.sql, sqlite);
}

// Removing a token without leaving a blank would join its neighbours into different SQL. These
// rows check that a blank is left in each such case.
void TestTsqlRewriter::droppedTokensLeaveASeparator_data()
{
    QTest::addColumn<QString>("tsql");
    QTest::addColumn<QString>("sqlite");
    // What stood on either side of a dropped qualifier, N prefix or TOP must
    // not run together into one literal, one name or a comment.
    QTest::newRow("N prefix right after a literal")
        << QStringLiteral("SELECT 'a'N''") << QStringLiteral("SELECT 'a' ''");
    // The doubled quote keeps the first literal open through "s", and the lower-case n is still a
    // prefix. Without the blank, 'it''s''x' would read as one literal.
    QTest::newRow("n prefix after a literal with a quote")
        << QStringLiteral("SELECT 'it''s'n'x' AS a") << QStringLiteral("SELECT 'it''s' 'x' AS a");
    // The N prefix goes even right after a digit, and a blank keeps 1 apart from 'a'.
    QTest::newRow("N prefix right after a number") << QStringLiteral("SELECT 1N'a'") << QStringLiteral("SELECT 1 'a'");
    QTest::newRow("qualifiers between two literals")
        << QStringLiteral("SELECT 'a'[QOR].[dbo].'b'") << QStringLiteral("SELECT 'a' 'b'");
    // Without the blank, the two minus signs would meet as "--" and start a line comment.
    QTest::newRow("qualifiers between two minus signs")
        << QStringLiteral("SELECT 1 -[QOR].[dbo].-1") << QStringLiteral("SELECT 1 - -1");
    QTest::newRow("dbo between a slash and a star")
        << QStringLiteral("SELECT 8/dbo.*2") << QStringLiteral("SELECT 8/ *2");
    // Two adjacent double-quoted names would read as one name containing an escaped quote.
    QTest::newRow("dbo between two quoted names")
        << QStringLiteral("SELECT \"a\"dbo.\"b\" FROM t") << QStringLiteral("SELECT \"a\" \"b\" FROM t");
    // Without the blank, a and b would merge into the single name ab.
    QTest::newRow("qualifiers between two words")
        << QStringLiteral("SELECT a[QOR].[dbo].b FROM t") << QStringLiteral("SELECT a b FROM t");
    // The same where the join order is turned round.
    QTest::newRow("right join after FROM without a blank")
        << QStringLiteral("SELECT a.x FROM[a] RIGHT JOIN b ON a.k = b.k")
        << QStringLiteral("SELECT a.x FROM b LEFT OUTER JOIN [a] ON a.k = b.k");
    // RIGHT JOIN becomes LEFT OUTER JOIN with the two sides swapped. A blank is kept after FROM
    // and before ON even where the input had none, as the row before also shows.
    QTest::newRow("right join before ON without a blank")
        << QStringLiteral("SELECT a.x FROM a RIGHT JOIN [b]ON a.k = [b].k")
        << QStringLiteral("SELECT a.x FROM [b] LEFT OUTER JOIN a ON a.k = [b].k");
}

// Uses adaptForEmbedded and checks only the kind and the exact text.
void TestTsqlRewriter::droppedTokensLeaveASeparator()
{
    QFETCH(QString, tsql);
    QFETCH(QString, sqlite);
    const AdaptedStatement adapted = adaptForEmbedded(tsql);
    QCOMPARE(adapted.kind, AdaptedStatement::Kind::Sql);
    QCOMPARE(adapted.sql, sqlite);
}

// The message shows the number as written, without its sign. Beyond 20 characters it shows the
// first 20 and then an ellipsis.
void TestTsqlRewriter::overflowingNumbersRefused_data()
{
    QTest::addColumn<QString>("tsql");
    QTest::addColumn<QString>("message");
    const auto tooLarge = [](const QString& shown) {
        return QStringLiteral("Число %1 слишком велико: база данных прочла бы его как бесконечность.").arg(shown);
    };
    // 400 nines are far beyond the largest double, so they would read as infinity.
    const QString digits400(400, QLatin1Char('9'));
    QTest::newRow("exponent beyond a double")
        << QStringLiteral("UPDATE [MIVO] SET [n_lk] = 1e400 WHERE [id_mivo] = 4") << tooLarge(QStringLiteral("1e400"));
    // Shown as the first 20 of the 400 nines, then the ellipsis.
    QTest::newRow("400 digits") << QStringLiteral("UPDATE [MIVO] SET [n_lk] = ") + digits400
            + QStringLiteral(" WHERE [id_mivo] = 4")
                                << tooLarge(QStringLiteral("99999999999999999999…"));
    // The number is 1 followed by 400 nines and ".5". Only its first 20 characters, "1" and
    // nineteen nines, are shown.
    QTest::newRow("400 digits after a decimal point") << QStringLiteral("SELECT 1") + digits400 + QStringLiteral(".5")
                                                      << tooLarge(QStringLiteral("19999999999999999999…"));
    // The sign before the number is not part of the shown text, while the exponent's own + sign
    // is.
    QTest::newRow("negative, signed exponent")
        << QStringLiteral("SELECT -1.8E+308") << tooLarge(QStringLiteral("1.8E+308"));
    // The number is found even when glued to GROUP, and 1e999 is judged alone.
    QTest::newRow("glued to a keyword") << QStringLiteral("SELECT a FROM t WHERE b =1e999GROUP BY a")
                                        << tooLarge(QStringLiteral("1e999"));
    // EXEC argument values are checked too, not only plain SQL text.
    QTest::newRow("procedure argument") << QStringLiteral(
        "EXEC [UpdateGroupsMIVO_n_lk]  @id_educ_sh =12 ,@id_teacher =7 ,@id_group =3 "
        ",@QOR_user='ivanov' ,@n_lk=1e400")
                                        << tooLarge(QStringLiteral("1e400"));
    // A negative positional argument is shown without its minus sign and truncated like the rest.
    QTest::newRow("negative positional argument")
        << QStringLiteral("EXEC p -") + digits400 << tooLarge(QStringLiteral("99999999999999999999…"));
}

// errorOf yields "<no error>" when the statement is accepted, so that case fails against the
// expected message.
void TestTsqlRewriter::overflowingNumbersRefused()
{
    QFETCH(QString, tsql);
    QFETCH(QString, message);
    QCOMPARE(errorOf([&] { adaptForEmbedded(tsql); }), message);
}

// Each row must come back as Kind::Nothing: SET DATEFORMAT with any order, in any case, with or
// without a semicolon, and text made only of blanks and a comment.
void TestTsqlRewriter::statementsThatRunNothing_data()
{
    QTest::addColumn<QString>("tsql");
    QTest::newRow("as the login sends it") << QStringLiteral("SET DATEFORMAT dmy");
    QTest::newRow("any case, semicolon") << QStringLiteral("set dateformat DMY;");
    QTest::newRow("another order") << QStringLiteral("SET DATEFORMAT ymd");
    // A statement that is only blanks and a comment has nothing to run either.
    QTest::newRow("only blanks and a comment") << QStringLiteral("  -- nothing\n ");
}

void TestTsqlRewriter::statementsThatRunNothing()
{
    QFETCH(QString, tsql);
    QCOMPARE(adaptToSqlite(tsql).kind, AdaptedStatement::Kind::Nothing);
}

// INSERT sets both flags, UPDATE and DELETE only changesRows, and SELECT and CREATE neither. The
// leading keyword is found in any case, after blanks or a comment.
void TestTsqlRewriter::changesRows_data()
{
    QTest::addColumn<QString>("tsql");
    QTest::addColumn<bool>("changes");
    QTest::addColumn<bool>("adds");
    QTest::newRow("insert") << QStringLiteral("INSERT INTO [MIVO] DEFAULT VALUES") << true << true;
    // The catalogue and schema qualifiers before the table do not hide that this is an insert.
    QTest::newRow("insert into the catalogue's table")
        << QStringLiteral("insert INTO [QOR].[dbo].[MIVO]([id_group]) SELECT '3'") << true << true;
    QTest::newRow("update") << QStringLiteral(" update t set a = 1") << true << false;
    QTest::newRow("delete after a comment") << QStringLiteral("/* x */ DELETE FROM t") << true << false;
    QTest::newRow("select") << QStringLiteral("SELECT 1") << false << false;
    QTest::newRow("create") << QStringLiteral("CREATE TABLE x (a)") << false << false;
}

void TestTsqlRewriter::changesRows()
{
    QFETCH(QString, tsql);
    QFETCH(bool, changes);
    QFETCH(bool, adds);
    const AdaptedStatement adapted = adaptToSqlite(tsql);
    QCOMPARE(adapted.changesRows, changes);
    QCOMPARE(adapted.addsRows, adds);
}

// A catalogued call becomes its body in parentheses, each placeholder replaced by the matching
// argument. A given alias is kept. Otherwise the name as written, brackets included, follows AS.
void TestTsqlRewriter::tableFunction_data()
{
    QTest::addColumn<QString>("tsql");
    QTest::addColumn<QString>("sqlite");
    // The body with :kind set to 4 and :KAF set to 7, its semicolon dropped, and the quoted
    // ':kind' left as text.
    const QString body4and7
        = QStringLiteral("(SELECT id_teacher, t_fio FROM t_fio WHERE k < 4 AND d = 7 AND note <> ':kind')");
    QTest::newRow("as the teacher list calls it")
        << QStringLiteral("SELECT id_teacher, t_fio FROM dbo.GetTFIO_with_pps(4, 7)")
        << QStringLiteral("SELECT id_teacher, t_fio FROM ") + body4and7 + QStringLiteral(" AS GetTFIO_with_pps");
    QTest::newRow("alias with AS is kept")
        << QStringLiteral("SELECT f.t_fio FROM dbo.GetTFIO_with_pps(4,7) AS f WHERE f.id_teacher = 1")
        << QStringLiteral("SELECT f.t_fio FROM ") + body4and7 + QStringLiteral(" AS f WHERE f.id_teacher = 1");
    // A lower-case name, no dbo. and blanks inside the argument list still match. The alias f,
    // given without AS, is kept without AS.
    QTest::newRow("alias without AS is kept")
        << QStringLiteral("SELECT f.t_fio FROM gettfio_with_pps( 4 , 7 ) f")
        << QStringLiteral("SELECT f.t_fio FROM ") + body4and7 + QStringLiteral(" f");
    // WHERE after the call is not taken as an alias, so the bracketed name is added after AS.
    QTest::newRow("followed by WHERE gets its own name")
        << QStringLiteral("SELECT t_fio FROM [dbo].[GetTFIO_with_pps](4, 7) WHERE id_teacher > 0")
        << QStringLiteral("SELECT t_fio FROM ") + body4and7
            + QStringLiteral(" AS [GetTFIO_with_pps] WHERE id_teacher > 0");
    // The bracketed name keeps its brackets, while the plain one in this row has none. A blank is
    // put before the glued WHERE.
    QTest::newRow("WHERE right after the arguments")
        << QStringLiteral("SELECT t_fio FROM dbo.GetTFIO_with_pps(4, 7)WHERE id_teacher > 0")
        << QStringLiteral("SELECT t_fio FROM ") + body4and7
            + QStringLiteral(" AS GetTFIO_with_pps WHERE id_teacher > 0");
    // An expression argument is wrapped as (2 + 2) so it keeps its grouping after k <. A text
    // argument goes in as written, doubled quote and all.
    QTest::newRow("expression and text arguments")
        << QStringLiteral("SELECT * FROM dbo.GetTFIO_with_pps(2 + 2, 'a''b')")
        << QStringLiteral("SELECT * FROM (SELECT id_teacher, t_fio FROM t_fio WHERE k < (2 + 2) AND d = 'a''b' AND "
                          "note <> ':kind') AS GetTFIO_with_pps");
    // Calls that are not in the catalogue, built-in or not, stay as they are.
    QTest::newRow("other functions are not expanded") << QStringLiteral("SELECT COUNT(x), GetOther(1) FROM t")
                                                      << QStringLiteral("SELECT COUNT(x), GetOther(1) FROM t");
}

// Passes the catalogue as the second argument. Without it no call would be expanded.
void TestTsqlRewriter::tableFunction()
{
    QFETCH(QString, tsql);
    QFETCH(QString, sqlite);
    QCOMPARE(adaptToSqlite(tsql, teacherFunction()).sql, sqlite);
}

// A missing argument, an extra one and an empty slot after a comma each raise the server's own
// message.
void TestTsqlRewriter::tableFunctionArgumentCount()
{
    const FunctionCatalogue functions = teacherFunction();
    QCOMPARE(errorOf([&] { adaptToSqlite(QStringLiteral("SELECT * FROM dbo.GetTFIO_with_pps(4)"), functions); }),
             QStringLiteral("An insufficient number of arguments were supplied for the procedure or function "
                            "GetTFIO_with_pps."));
    QCOMPARE(errorOf([&] { adaptToSqlite(QStringLiteral("SELECT * FROM dbo.GetTFIO_with_pps(4, 7, 8)"), functions); }),
             QStringLiteral("Procedure or function GetTFIO_with_pps has too many arguments specified."));
    QCOMPARE(errorOf([&] { adaptToSqlite(QStringLiteral("SELECT * FROM dbo.GetTFIO_with_pps(4, )"), functions); }),
             QStringLiteral("Incorrect syntax near ')'."));
}

// Each row lists the procedure name stripped of brackets and dbo., then the arguments in order.
// Names come without @, and a positional argument has an empty name. Values carry their variant
// types.
void TestTsqlRewriter::exec_data()
{
    QTest::addColumn<QString>("tsql");
    QTest::addColumn<QString>("procedure");
    QTest::addColumn<QStringList>("names");
    QTest::addColumn<QVariantList>("values");

    // Integers come back as qlonglong. Blanks on either side of "=" and ",", and their absence,
    // are all accepted.
    QTest::newRow("bracketed and qualified, blanks around commas")
        << QStringLiteral("EXEC [dbo].[SP_Group_all]  @id_educ_sh =12 ,@id_teacher=7") << QStringLiteral("SP_Group_all")
        << QStringList {QStringLiteral("id_educ_sh"), QStringLiteral("id_teacher")}
        << QVariantList {qlonglong(12), qlonglong(7)};
    QTest::newRow("text argument last") << QStringLiteral(
        "EXEC [CreateGroupsMIVO]  @id_educ_sh =12 ,@id_teacher =7 ,@id_group =3 ,@QOR_user='ivanov'")
                                        << QStringLiteral("CreateGroupsMIVO")
                                        << QStringList {QStringLiteral("id_educ_sh"), QStringLiteral("id_teacher"),
                                                        QStringLiteral("id_group"), QStringLiteral("QOR_user")}
                                        << QVariantList {qlonglong(12), qlonglong(7), qlonglong(3),
                                                         QStringLiteral("ivanov")};
    // A value with a decimal point comes back as a double, 1.5.
    QTest::newRow("decimal hours")
        << QStringLiteral("EXEC [UpdateGroupsMIVO_n_lk]  @id_educ_sh =12 ,@id_teacher =7 ,@id_group =3 "
                          ",@QOR_user='ivanov' ,@n_lk=1.5")
        << QStringLiteral("UpdateGroupsMIVO_n_lk")
        << QStringList {QStringLiteral("id_educ_sh"), QStringLiteral("id_teacher"), QStringLiteral("id_group"),
                        QStringLiteral("QOR_user"), QStringLiteral("n_lk")}
        << QVariantList {qlonglong(12), qlonglong(7), qlonglong(3), QStringLiteral("ivanov"), 1.5};
    QTest::newRow("blanks after equals signs")
        << QStringLiteral("EXEC GetKPVMIVO   @id_kafedra = 1, @id_a_year = 2, @kredit = 2.5, @id_f_educ =1")
        << QStringLiteral("GetKPVMIVO")
        << QStringList {QStringLiteral("id_kafedra"), QStringLiteral("id_a_year"), QStringLiteral("kredit"),
                        QStringLiteral("id_f_educ")}
        << QVariantList {qlonglong(1), qlonglong(2), 2.5, qlonglong(1)};
    // Inside a literal, commas, @, = and dbo. do not split arguments, and doubled quotes are
    // undone. =-2 gives a negative integer.
    QTest::newRow("texts with commas, quotes and keywords")
        << QStringLiteral("EXEC [dbo].[SP_insert_MIVOkrdt_MIVO_krdt_kolst]   @subgroup =3, @QOR_user ='O''Neil', "
                          "@plan_fakt =0, @id_o_z = 0, @dop_potokname ='Леч1, 3-курс, @x = , dbo.t', @id_faculty =-2")
        << QStringLiteral("SP_insert_MIVOkrdt_MIVO_krdt_kolst")
        << QStringList {QStringLiteral("subgroup"), QStringLiteral("QOR_user"),      QStringLiteral("plan_fakt"),
                        QStringLiteral("id_o_z"),   QStringLiteral("dop_potokname"), QStringLiteral("id_faculty")}
        << QVariantList {qlonglong(3),
                         QStringLiteral("O'Neil"),
                         qlonglong(0),
                         qlonglong(0),
                         QStringLiteral("Леч1, 3-курс, @x = , dbo.t"),
                         qlonglong(-2)};
    // Nine positional arguments give nine empty names. NULL becomes an invalid QVariant, and
    // quoted digits such as '0' stay strings.
    QTest::newRow("positional, with NULL")
        << QStringLiteral("EXEC GET_USER 'ivanov','0CC175B9C0F1B6A831C399E269772661',NULL, 'QOR 6', '10.0.0.5', "
                          "'HOST-1', 'ivanov','0','4'")
        << QStringLiteral("GET_USER") << QStringList(9, QString())
        << QVariantList {QStringLiteral("ivanov"),
                         QStringLiteral("0CC175B9C0F1B6A831C399E269772661"),
                         QVariant(),
                         QStringLiteral("QOR 6"),
                         QStringLiteral("10.0.0.5"),
                         QStringLiteral("HOST-1"),
                         QStringLiteral("ivanov"),
                         QStringLiteral("0"),
                         QStringLiteral("4")};
    // A named argument may follow positional ones. EXECUTE is accepted in lower case, the N prefix
    // is removed from the text value, and the final semicolon is ignored.
    QTest::newRow("positional then named, EXECUTE, final semicolon")
        << QStringLiteral("execute p 1, N'x', @c = NULL;") << QStringLiteral("p")
        << QStringList {QString(), QString(), QStringLiteral("c")}
        << QVariantList {qlonglong(1), QStringLiteral("x"), QVariant()};
    // A call with no arguments gives empty name and value lists.
    QTest::newRow("no arguments") << QStringLiteral("EXEC [dbo].[p]") << QStringLiteral("p") << QStringList()
                                  << QVariantList();
}

// Type ids are compared before values, because QVariant equality can hold across numeric types.
// That check keeps qlonglong 1 apart from double 1.0.
void TestTsqlRewriter::exec()
{
    QFETCH(QString, tsql);
    QFETCH(QString, procedure);
    QFETCH(QStringList, names);
    QFETCH(QVariantList, values);

    const AdaptedStatement adapted = adaptToSqlite(tsql);
    QCOMPARE(adapted.kind, AdaptedStatement::Kind::Call);
    QCOMPARE(adapted.call.procedure, procedure);
    QStringList gotNames;
    QVariantList gotValues;
    for (const ProcedureArgument& a : adapted.call.arguments) {
        gotNames << a.name;
        gotValues << a.value;
    }
    QCOMPARE(gotNames, names);
    // The sizes are compared first, so the loop below indexes within both lists.
    QCOMPARE(gotValues.size(), values.size());
    for (qsizetype i = 0; i < values.size(); ++i) {
        QCOMPARE(gotValues[i].typeId(), values[i].typeId());
        QCOMPARE(gotValues[i], values[i]);
    }
}

// Messages use the server's wording. The quoted token is where parsing stops: a comma after an
// empty value, "=" when the text ends right after it, or ";" when it follows.
void TestTsqlRewriter::execErrors_data()
{
    QTest::addColumn<QString>("tsql");
    QTest::addColumn<QString>("message");
    const QString nearComma = QStringLiteral("Incorrect syntax near ','.");
    QTest::newRow("empty value before a comma")
        << QStringLiteral("EXEC GetKPVMIVO   @id_kafedra = 1, @kredit = , @id_f_educ =1") << nearComma;
    QTest::newRow("empty value at the end")
        << QStringLiteral("EXEC [dbo].[SP_discipline_educ_sh_select]   @id_a_year =2, @id_faculty =")
        << QStringLiteral("Incorrect syntax near '='.");
    QTest::newRow("empty value before the semicolon")
        << QStringLiteral("EXEC p @a = ;") << QStringLiteral("Incorrect syntax near ';'.");
    QTest::newRow("trailing comma") << QStringLiteral("EXEC p @a =1,") << nearComma;
    // An empty slot between two positional values is refused at the second comma.
    QTest::newRow("two commas between positional values") << QStringLiteral("EXEC p 'a',,'b'") << nearComma;
    // Once an argument has been named, a positional one is refused. It is counted from 1, so "2"
    // here is the second argument.
    QTest::newRow("positional after named")
        << QStringLiteral("EXEC p @a=1, 2")
        << QStringLiteral("Must pass parameter number 2 and subsequent parameters as '@name = value'. After the form "
                          "'@name = value' has been used, all subsequent parameters must be passed in the form "
                          "'@name = value'.");
    // A variable is refused as a value with the server's message, quoting its name with @.
    QTest::newRow("variable as a value") << QStringLiteral("EXEC p @a = @b")
                                         << QStringLiteral("Must declare the scalar variable \"@b\".");
    // Without a comma, the second value is where parsing stops.
    QTest::newRow("two values without a comma")
        << QStringLiteral("EXEC p @a = 1 2") << QStringLiteral("Incorrect syntax near '2'.");
    // EXEC with no procedure name is refused at EXEC itself.
    QTest::newRow("EXEC alone") << QStringLiteral("EXEC") << QStringLiteral("Incorrect syntax near 'EXEC'.");
}

void TestTsqlRewriter::execErrors()
{
    QFETCH(QString, tsql);
    QFETCH(QString, message);
    QCOMPARE(errorOf([&] { adaptToSqlite(tsql); }), message);
}

void TestTsqlRewriter::syntaxErrors_data()
{
    QTest::addColumn<QString>("tsql");
    QTest::addColumn<QString>("message");
    QTest::newRow("unclosed string") << QStringLiteral("SELECT * FROM t WHERE a = 'abc")
                                     << QStringLiteral("Unclosed quotation mark after the character string 'abc'.");
    QTest::newRow("unclosed string ending in a doubled quote")
        << QStringLiteral("SELECT 'it''")
        << QStringLiteral("Unclosed quotation mark after the character string 'it'''.");
    QTest::newRow("unclosed bracket") << QStringLiteral("SELECT [p23-1 FROM faculty")
                                      << QStringLiteral(
                                             "Unclosed quotation mark after the character string 'p23-1 FROM "
                                             "faculty'.");
    QTest::newRow("unclosed nested comment")
        << QStringLiteral("SELECT 1 /* a /* b */") << QStringLiteral("Missing end comment mark '*/'.");
    QTest::newRow("variable in a query") << QStringLiteral("SELECT * FROM t WHERE id = @id")
                                         << QStringLiteral("Must declare the scalar variable \"@id\".");
    // TOP must be followed by a number or a parenthesised one, so a name after it is refused.
    QTest::newRow("TOP without a number")
        << QStringLiteral("SELECT TOP x FROM t") << QStringLiteral("Incorrect syntax near 'x'.");
    // Of all percentages, only TOP (100) PERCENT is accepted; it is dropped as in rewrite_data.
    QTest::newRow("TOP with another percentage")
        << QStringLiteral("SELECT TOP (50) PERCENT a FROM t")
        << QStringLiteral("The embedded database takes TOP ... PERCENT only as TOP (100) PERCENT.");
    // In SQLite a LIMIT at the end of a UNION applies to the whole compound, not to one of its
    // SELECTs.
    QTest::newRow("TOP in a UNION") << QStringLiteral("SELECT TOP 1 a FROM t UNION SELECT b FROM u")
                                    << QStringLiteral("The embedded database does not take TOP in a SELECT joined by "
                                                      "UNION.");
    // SET DATEFORMAT with no value is refused at DATEFORMAT and does not count as a statement that
    // runs nothing.
    QTest::newRow("SET DATEFORMAT without a value")
        << QStringLiteral("SET DATEFORMAT") << QStringLiteral("Incorrect syntax near 'DATEFORMAT'.");
}

void TestTsqlRewriter::syntaxErrors()
{
    QFETCH(QString, tsql);
    QFETCH(QString, message);
    QCOMPARE(errorOf([&] { adaptToSqlite(tsql); }), message);
}

// Splits on semicolons outside literals, bracketed names and comments. Each piece is trimmed and
// loses its semicolon, and a leading comment stays with its statement. Pieces with nothing but
// blanks or comments are dropped.
void TestTsqlRewriter::splitStatements_data()
{
    QTest::addColumn<QString>("script");
    QTest::addColumn<QStringList>("statements");
    QTest::newRow("semicolons in literals, names and comments")
        << QStringLiteral("-- a; comment\nCREATE TABLE [a;b] (x TEXT DEFAULT ';');\n /* ; */ INSERT INTO t VALUES "
                          "('x;y'); ;\n  SELECT 1")
        << QStringList {QStringLiteral("-- a; comment\nCREATE TABLE [a;b] (x TEXT DEFAULT ';')"),
                        QStringLiteral("/* ; */ INSERT INTO t VALUES ('x;y')"), QStringLiteral("SELECT 1")};
    // Semicolons between BEGIN and END stay inside the trigger. The END that closes CASE does not
    // close the block.
    QTest::newRow("trigger body stays whole")
        << QStringLiteral("CREATE TRIGGER tr AFTER INSERT ON t BEGIN UPDATE t SET a = CASE WHEN 1 THEN 2 END; "
                          "DELETE FROM u; END; SELECT 2;")
        << QStringList {QStringLiteral("CREATE TRIGGER tr AFTER INSERT ON t BEGIN UPDATE t SET a = CASE WHEN 1 THEN 2 "
                                       "END; DELETE FROM u; END"),
                        QStringLiteral("SELECT 2")};
    // Only comments, blanks and bare semicolons give an empty list.
    QTest::newRow("only comments and blanks") << QStringLiteral(" -- x;\n ; /* y */ ;") << QStringList();
}

void TestTsqlRewriter::splitStatements()
{
    QFETCH(QString, script);
    QFETCH(QStringList, statements);
    QCOMPARE(embedded::splitStatements(script), statements);
}

// compileProcedureBody splits the body into statements and replaces each placeholder outside
// literals with "?". Names match in any case, so :ID_TEACHER is id_teacher. parameterOrder gives
// the params index for each "?" in turn: the second statement uses :id_teacher, then :id_educ_sh,
// so {1, 0}.
void TestTsqlRewriter::procedureBody()
{
    const QStringList params {QStringLiteral("id_educ_sh"), QStringLiteral("id_teacher"), QStringLiteral("qor_user")};
    const QList<BodyStatement> body = compileProcedureBody(
        QStringLiteral("p"),
        QStringLiteral(
            "INSERT INTO MIVO (id_educ_sh, id_teacher, QOR_user) VALUES (:id_educ_sh, :ID_TEACHER, :qor_user);"
            "\n  SELECT ':id_teacher' AS text, :id_teacher AS t FROM MIVO WHERE id_educ_sh = :id_educ_sh ; "),
        params);
    QCOMPARE(body.size(), 2);
    QCOMPARE(body[0].sql, QStringLiteral("INSERT INTO MIVO (id_educ_sh, id_teacher, QOR_user) VALUES (?, ?, ?)"));
    QCOMPARE(body[0].parameterOrder, (QList<int> {0, 1, 2}));
    QCOMPARE(body[1].sql, QStringLiteral("SELECT ':id_teacher' AS text, ? AS t FROM MIVO WHERE id_educ_sh = ?"));
    QCOMPARE(body[1].parameterOrder, (QList<int> {1, 0}));
}

// The first statement is valid, so the error shows that every statement is checked. It names the
// procedure and the unknown placeholder.
void TestTsqlRewriter::procedureBodyUnknownPlaceholder()
{
    QCOMPARE(errorOf([] {
                 compileProcedureBody(QStringLiteral("SP_x"), QStringLiteral("SELECT :a; SELECT :b"),
                                      {QStringLiteral("a")});
             }),
             QStringLiteral("The procedure SP_x uses :b, which is not one of its parameters."));
}

// Items are split on commas, trimmed, stripped of a leading @ and lower-cased, and empty items are
// dropped. A null string gives an empty list.
void TestTsqlRewriter::parameterNamesNormalised()
{
    QCOMPARE(parameterNames(QStringLiteral(" id_a_year, @ID_Kafedra ,,login")),
             (QStringList {QStringLiteral("id_a_year"), QStringLiteral("id_kafedra"), QStringLiteral("login")}));
    QCOMPARE(parameterNames(QString()), QStringList());
}

// No application object is created, since these tests use no window or clipboard.
QTEST_APPLESS_MAIN(TestTsqlRewriter)
#include "test_tsql_rewriter.moc"
