// What must hold of the T-SQL adaptation for any text (see
// fuzz/rewrite_properties.h): literals untouched, no comment made up, the
// output whole. Checked on the glued cases found so far and on a few thousand
// statements drawn from the tokens that matter, with a fixed seed so that
// every run checks the same ones. The libFuzzer target in tests/fuzz checks
// the same properties on whatever it finds (./dev.sh fuzz).

#include "fuzz/rewrite_properties.h"

#include <QRandomGenerator>
#include <QtTest>

#include <array>
#include <exception>

using mivo::test::checkRewrite;
using mivo::test::RewriteCheck;

namespace {

// The pieces statements are drawn from: quotes and N prefixes, the
// qualifiers the adaptation drops, the characters that make comments, and
// enough SQL around them for the rewrite to run.
constexpr std::array kPieces {
    u"'a'",      u"''",     u"'--'",  u"'/*'",     u"'it''s'",     u"' '",
    u"N'x'",     u"n''",    u"N",     u"n",        u"'",           u"[QOR].[dbo].",
    u"[dbo].",   u"dbo.",   u"DBO.",  u"qor.dbo.", u"[QOR].",      u"dbo",
    u".",        u"-",      u"-",     u"/",        u"/",           u"*",
    u"*",        u"+",      u"=",     u"<",        u">",           u" ",
    u" ",        u" ",      u"\n",    u"a",        u"x1",          u"MIVO",
    u"[MIVO]",   u"[a b]",  u"\"q\"", u"1",        u"2e3",         u".5",
    u"e",        u"(",      u")",     u",",        u"GETDATE()",   u"ISNULL(",
    u"TOP (1) ", u"TOP 2 ", u"FROM ", u"WHERE ",   u"RIGHT JOIN ", u" ON ",
    u"SELECT ",  u"--c\n",  u"/*c*/",
};

QString randomStatement(QRandomGenerator& random)
{
    QString sql = random.bounded(5) == 0 ? QString() : QStringLiteral("SELECT ");
    const int pieces = 1 + random.bounded(16);
    for (int i = 0; i < pieces; ++i)
        sql += QStringView(kPieces[size_t(random.bounded(int(kPieces.size())))]);
    return sql;
}

RewriteCheck checked(const QString& sql)
{
    try {
        return checkRewrite(sql);
    } catch (const std::exception& e) {
        RewriteCheck failed;
        failed.violation = QStringLiteral("the adaptation threw ") + QString::fromUtf8(e.what());
        return failed;
    }
}

} // namespace

class TestRewriteProperties : public QObject {
    Q_OBJECT

private slots:
    void gluedCases_data();
    void gluedCases();
    void randomStatements();
};

void TestRewriteProperties::gluedCases_data()
{
    QTest::addColumn<QString>("tsql");
    QTest::newRow("N prefix after a literal") << QStringLiteral("SELECT 'a'N''");
    QTest::newRow("catalogue between minus signs") << QStringLiteral("SELECT 1 -[QOR].[dbo].-1");
    QTest::newRow("dbo between slash and star") << QStringLiteral("SELECT 8/dbo.*2 FROM t");
    QTest::newRow("qualifiers between literals") << QStringLiteral("SELECT 'a'[QOR].[dbo].'b'");
}

void TestRewriteProperties::gluedCases()
{
    QFETCH(QString, tsql);
    const RewriteCheck check = checked(tsql);
    QVERIFY(check.adapted);
    QVERIFY2(check.violation.isEmpty(), qPrintable(check.violation + QStringLiteral(" in: ") + check.output));
}

void TestRewriteProperties::randomStatements()
{
    QRandomGenerator random(20260415);
    int adapted = 0;
    for (int i = 0; i < 5000; ++i) {
        const QString sql = randomStatement(random);
        const RewriteCheck check = checked(sql);
        if (!check.violation.isEmpty())
            QFAIL(
                qPrintable(QStringLiteral("%1\n   input:  %2\n   output: %3").arg(check.violation, sql, check.output)));
        if (check.adapted)
            ++adapted;
    }
    // The draw must reach the rewrite, not only the tokenizer's refusals.
    QVERIFY2(adapted > 2000, qPrintable(QString::number(adapted)));
}

QTEST_APPLESS_MAIN(TestRewriteProperties)
#include "test_rewrite_properties.moc"
