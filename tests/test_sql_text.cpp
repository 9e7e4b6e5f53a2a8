// Values that have no place in a statement: numbers that are not finite and
// text that no column can hold are refused where the statement is built, with
// a Russian message; and the range every hour field is checked against.

#include "db/db_error.h"
#include "db/hours.h"
#include "db/sql_text.h"

#include <QtTest>

#include <cmath>
#include <limits>

using namespace mivo::db;

namespace {

constexpr double kInf = std::numeric_limits<double>::infinity();
constexpr double kNaN = std::numeric_limits<double>::quiet_NaN();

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

class TestSqlText : public QObject {
    Q_OBJECT

private slots:
    void nonFiniteNumbersRefused_data();
    void nonFiniteNumbersRefused();
    void finiteNumbersWritten_data();
    void finiteNumbersWritten();
    void textRefused_data();
    void textRefused();
    void textQuoted_data();
    void textQuoted();
    void hours_data();
    void hours();
};

void TestSqlText::nonFiniteNumbersRefused_data()
{
    QTest::addColumn<double>("value");
    QTest::addColumn<QString>("message");
    const QString tooLarge = QStringLiteral("Число слишком велико (бесконечность): его нельзя записать в базу данных.");
    QTest::newRow("infinity") << kInf << tooLarge;
    QTest::newRow("400 digits typed") << QString(400, QLatin1Char('9')).toDouble() << tooLarge;
    QTest::newRow("minus infinity")
        << -kInf << QStringLiteral("Число слишком велико (минус бесконечность): его нельзя записать в базу данных.");
    QTest::newRow("NaN") << kNaN
                         << QStringLiteral("Значение не является числом (NaN): его нельзя записать в базу данных.");
}

void TestSqlText::nonFiniteNumbersRefused()
{
    QFETCH(double, value);
    QFETCH(QString, message);
    // Every way a number reaches a statement.
    QCOMPARE(errorOf([&] { sql::number(value); }), message);
    QCOMPARE(errorOf([&] { sql::literal(QVariant(value)); }), message);
    QCOMPARE(errorOf([&] { sql::literal(QVariant(float(value))); }), message);
    QCOMPARE(errorOf([&] { sql::fieldText(QVariant(value)); }), message);
    QCOMPARE(errorOf([&] { sql::exactNumber(value); }), message);
}

void TestSqlText::finiteNumbersWritten_data()
{
    QTest::addColumn<double>("value");
    QTest::addColumn<QString>("text");
    QTest::newRow("largest double") << std::numeric_limits<double>::max() << QStringLiteral("1.79769313486232e+308");
    QTest::newRow("smallest subnormal") << std::numeric_limits<double>::denorm_min()
                                        << QStringLiteral("4.94065645841247e-324");
    QTest::newRow("negative hours") << -2.5 << QStringLiteral("-2.5");
    QTest::newRow("sum with a rounding error") << (0.1 + 0.2) << QStringLiteral("0.3");
}

void TestSqlText::finiteNumbersWritten()
{
    QFETCH(double, value);
    QFETCH(QString, text);
    QCOMPARE(sql::number(value), text);
    QCOMPARE(sql::literal(QVariant(value)), text);
    QCOMPARE(sql::exactNumber(value).toDouble(), value);
}

void TestSqlText::textRefused_data()
{
    QTest::addColumn<QString>("value");
    QTest::addColumn<QString>("message");
    const auto nul = [](int position) {
        return QStringLiteral("Текст нельзя записать в базу данных: в нём нулевой символ (код 0), позиция %1.")
            .arg(position);
    };
    const auto half = [](const char* code, int position) {
        return QStringLiteral("Текст нельзя записать в базу данных: в нём половина суррогатной пары UTF-16 без пары "
                              "(U+%1), позиция %2.")
            .arg(QLatin1String(code))
            .arg(position);
    };
    QTest::newRow("NUL alone") << QString(QChar(0)) << nul(1);
    QTest::newRow("NUL in a name") << (QStringLiteral("Иван") + QChar(0) + QStringLiteral("ов")) << nul(5);
    QTest::newRow("NUL at the end") << (QStringLiteral("ab") + QChar(0)) << nul(3);
    QTest::newRow("high half at the end") << (QStringLiteral("ab") + QChar(0xD83D)) << half("D83D", 3);
    QTest::newRow("high half before a letter") << (QChar(0xD83D) + QStringLiteral("x")) << half("D83D", 1);
    QTest::newRow("low half alone") << (QStringLiteral("a") + QChar(0xDE00) + QStringLiteral("b")) << half("DE00", 2);
    QTest::newRow("pair in the wrong order") << (QString(QChar(0xDE00)) + QChar(0xD83D)) << half("DE00", 1);
    QTest::newRow("two high halves") << (QString(QChar(0xD83D)) + QChar(0xD83D) + QChar(0xDE00)) << half("D83D", 1);
}

void TestSqlText::textRefused()
{
    QFETCH(QString, value);
    QFETCH(QString, message);
    QCOMPARE(errorOf([&] { sql::text(value); }), message);
    QCOMPARE(errorOf([&] { sql::literal(QVariant(value)); }), message);
}

void TestSqlText::textQuoted_data()
{
    QTest::addColumn<QString>("value");
    QTest::addColumn<QString>("literal");
    const QString smile = QString::fromUtf8("\xF0\x9F\x98\x80"); // U+1F600, a surrogate pair
    QTest::newRow("whole surrogate pair")
        << (QStringLiteral("a") + smile) << (QStringLiteral("'a") + smile + QStringLiteral("'"));
    QTest::newRow("pair after a quote") << (QStringLiteral("'") + smile)
                                        << (QStringLiteral("'''") + smile + QStringLiteral("'"));
    QTest::newRow("control characters other than NUL") << QStringLiteral("a\tb\nc") << QStringLiteral("'a\tb\nc'");
    QTest::newRow("last character before the surrogates")
        << QString(QChar(0xD7FF)) << (QStringLiteral("'") + QChar(0xD7FF) + QStringLiteral("'"));
}

void TestSqlText::textQuoted()
{
    QFETCH(QString, value);
    QFETCH(QString, literal);
    // Always a Unicode literal.
    QCOMPARE(sql::text(value), QStringLiteral("N") + literal);
}

void TestSqlText::hours_data()
{
    QTest::addColumn<double>("value");
    QTest::addColumn<QString>("problem");
    const QString range = QStringLiteral("Число часов должно быть от -10000 до 10000");
    QTest::newRow("zero") << 0.0 << QString();
    QTest::newRow("fraction") << 0.35 << QString();
    QTest::newRow("largest") << kMaxHours << QString();
    QTest::newRow("least") << -kMaxHours << QString();
    QTest::newRow("correction") << -12.5 << QString();
    QTest::newRow("just above") << 10000.5 << range + QStringLiteral(", а введено 10000,5.");
    QTest::newRow("just below") << -10001.0 << range + QStringLiteral(", а введено -10001.");
    QTest::newRow("an extra digit or several") << 1.5e20 << range + QStringLiteral(", а введено 1,5E+20.");
    QTest::newRow("infinity") << kInf << range + QStringLiteral(", а введённое число слишком велико.");
    QTest::newRow("minus infinity") << -kInf << range + QStringLiteral(", а введённое число слишком велико.");
    QTest::newRow("NaN") << kNaN << range + QStringLiteral(", а введено не число.");
}

void TestSqlText::hours()
{
    QFETCH(double, value);
    QFETCH(QString, problem);
    QCOMPARE(hoursProblem(value), problem);
    QCOMPARE(hoursAreValid(value), problem.isEmpty());
    QCOMPARE(errorOf([&] { requireValidHours(value); }), problem.isEmpty() ? QStringLiteral("<no error>") : problem);
}

QTEST_APPLESS_MAIN(TestSqlText)
#include "test_sql_text.moc"
