// What the test server holds and compares as SQL Server does, read through
// the program's SQL Server backend (QODBC, FreeTDS, TDS 7.4): date literals
// by the session's DATEFORMAT, text compared as Cyrillic_General_CI_AS, and
// the column types of the real schema (decimal, numeric, tinyint, nchar,
// date, datetime2, uniqueidentifier) with the values the server keeps.

#include "db/connection.h"
#include "db/db_error.h"
#include "wire/wire_fixture.h"

#include <QSqlDatabase>
#include <QtTest>

using namespace mivo;

namespace {

void openUser(db::Connection& c, const test::WireFolder& wire)
{
    c.setConnectionString(wire.connectionString(test::WireFolder::userAccount(), test::WireFolder::userPassword()));
    c.open();
}

QList<qlonglong> ids(const db::ResultSet& rs)
{
    QList<qlonglong> out;
    for (const QVariantList& row : rs.rows)
        out << row.value(0).toLongLong();
    return out;
}

} // namespace

class WireTypesTest : public QObject {
    Q_OBJECT

private slots:
    void initTestCase()
    {
        if (!QSqlDatabase::isDriverAvailable(QStringLiteral("QODBC")))
            QFAIL("Qt's ODBC driver (libqt6sql6-odbc) is not installed");
    }

    // A date literal written into a column, read in the session's
    // DATEFORMAT: the unambiguous forms whatever the order, the others by
    // it; a text that is no date in the order is refused with the server's
    // number, and the session goes on.
    void dateLiterals_data()
    {
        QTest::addColumn<QString>("order");
        QTest::addColumn<QString>("column"); // of served_types, or QOR_update of MIVO
        QTest::addColumn<QString>("literal");
        QTest::addColumn<QVariant>("expected"); // QDateTime or QDate; an int: the error number

        const QDateTime dec13(QDate(2026, 12, 13), QTime(0, 0));
        const QDateTime dec13at10(QDate(2026, 12, 13), QTime(10, 0));
        for (const char* order : {"mdy", "dmy", "ymd", "ydm"}) {
            QTest::addRow("%s unseparated", order) << order << "QOR_update" << "'20261213'" << QVariant(dec13);
            QTest::addRow("%s ISO", order) << order << "QOR_update" << "'2026-12-13T10:00:00'" << QVariant(dec13at10);
            QTest::addRow("%s ISO with ms", order) << order << "QOR_update" << "N'2026-12-13T10:00:00.997'"
                                                   << QVariant(dec13at10.addMSecs(997));
        }
        QTest::newRow("dmy dotted") << "dmy" << "QOR_update" << "'13.12.2026'" << QVariant(dec13);
        QTest::newRow("mdy dotted: month 13") << "mdy" << "QOR_update" << "'13.12.2026'" << QVariant(242);
        QTest::newRow("mdy slashes") << "mdy" << "QOR_update" << "'12/13/2026'" << QVariant(dec13);
        QTest::newRow("dmy slashes: month 13") << "dmy" << "QOR_update" << "'12/13/2026'" << QVariant(242);
        QTest::newRow("mdy year first with a blank")
            << "mdy" << "QOR_update" << "'2026-12-13 10:00:00'" << QVariant(dec13at10);
        QTest::newRow("dmy year first with a blank is ydm: month 13")
            << "dmy" << "QOR_update" << "'2026-12-13 10:00:00'" << QVariant(242);
        QTest::newRow("dmy year first with a blank is ydm")
            << "dmy" << "QOR_update" << "'2026-01-12 10:00:00'"
            << QVariant(QDateTime(QDate(2026, 12, 1), QTime(10, 0)));
        QTest::newRow("nvarchar out of range") << "mdy" << "QOR_update" << "N'13.12.2026'" << QVariant(242);
        QTest::newRow("no date") << "dmy" << "QOR_update" << "'завтра'" << QVariant(241);
        QTest::newRow("datetime takes three digits of ms")
            << "mdy" << "QOR_update" << "'2026-12-13T10:00:00.1234'" << QVariant(241);
        QTest::newRow("rounded to 1/300 s down")
            << "dmy" << "QOR_update" << "'2026-12-13T10:00:00.998'" << QVariant(dec13at10.addMSecs(997));
        QTest::newRow("rounded to 1/300 s up")
            << "dmy" << "QOR_update" << "'2026-12-13T10:00:00.999'" << QVariant(dec13at10.addSecs(1));
        QTest::newRow("rounded to 1/300 s .002")
            << "ymd" << "QOR_update" << "'2026-12-13T10:00:00.002'" << QVariant(dec13at10.addMSecs(3));
        QTest::newRow("date: ISO with a blank whatever the order")
            << "dmy" << "st_day" << "'2026-12-13'" << QVariant(QDate(2026, 12, 13));
        QTest::newRow("date: dotted in the order") << "dmy" << "st_day" << "'13.12.2026'" << QVariant(QDate(2026, 12, 13));
        QTest::newRow("date: no date") << "mdy" << "st_day" << "'13.12.2026'" << QVariant(241);
        QTest::newRow("datetime2: blank form whatever the order, rounded to its scale")
            << "dmy" << "st_stamp" << "'2026-12-13 10:00:00.0005'" << QVariant(dec13at10.addMSecs(1));
    }

    void dateLiterals()
    {
        QFETCH(QString, order);
        QFETCH(QString, column);
        QFETCH(QString, literal);
        QFETCH(QVariant, expected);
        test::WireFolder wire;
        test::probe(wire.folder.databaseFile(), QStringLiteral("INSERT INTO served_types (id_served_types) VALUES (1)"));
        db::Connection c;
        openUser(c, wire);
        c.execute(QStringLiteral("SET DATEFORMAT ") + order);
        const QString table = column == QLatin1String("QOR_update") ? QStringLiteral("MIVO") : QStringLiteral("served_types");
        const QString where = column == QLatin1String("QOR_update") ? QStringLiteral("id_mivo = 1")
                                                                    : QStringLiteral("id_served_types = 1");
        const QString update = QStringLiteral("UPDATE %1 SET %2 = %3 WHERE %4").arg(table, column, literal, where);
        if (expected.typeId() == QMetaType::Int) {
            try {
                c.execute(update);
                QFAIL("the literal was taken");
            } catch (const db::DbError& e) {
                QCOMPARE(e.nativeCode(), expected.toInt());
                const QString text = expected.toInt() == 242
                    ? QStringLiteral("The conversion of a %1 data type to a datetime data type resulted in an "
                                     "out-of-range value.")
                          .arg(literal.startsWith(QLatin1Char('N')) ? QStringLiteral("nvarchar")
                                                                     : QStringLiteral("varchar"))
                    : QStringLiteral("Conversion failed when converting date and/or time from character string.");
                QVERIFY2(e.text().contains(text), qPrintable(e.text()));
            }
            // The session answers the next statement.
            QCOMPARE(c.query(QStringLiteral("SELECT COUNT(*) FROM %1 WHERE %2").arg(table, where)).rows.value(0).value(0).toInt(), 1);
            return;
        }
        QCOMPARE(c.execute(update), qint64(1));
        const db::ResultSet rs = c.query(QStringLiteral("SELECT %1 FROM %2 WHERE %3").arg(column, table, where));
        QCOMPARE(rs.rows.value(0).value(0), expected);
        // The literal finds the row it wrote, in the same order.
        QCOMPARE(c.query(QStringLiteral("SELECT COUNT(*) FROM %1 WHERE %2 = %3").arg(table, column, literal))
                     .rows.value(0)
                     .value(0)
                     .toInt(),
                 1);
    }

    // Text compared as Cyrillic_General_CI_AS: case ignored for Cyrillic and
    // Latin letters, accents (Ё against Е) kept, trailing blanks ignored; a
    // varchar literal loses what cp1251 lacks.
    void comparisons_data()
    {
        QTest::addColumn<QString>("condition");
        QTest::addColumn<QList<qlonglong>>("expected");

        QTest::newRow("= Ё in any case") << "n_type_chasov = N'ЁЛКА'" << QList<qlonglong> {901, 904};
        QTest::newRow("= Е is not Ё") << "n_type_chasov = N'елка'" << QList<qlonglong> {902, 903};
        QTest::newRow("= varchar literal") << "n_type_chasov = 'Елка'" << QList<qlonglong> {902, 903};
        QTest::newRow("= Latin, trailing blank") << "n_type_chasov = N'APPLE'" << QList<qlonglong> {905, 906};
        QTest::newRow("= accent kept") << "n_type_chasov = N'EDITH'" << QList<qlonglong> {908};
        QTest::newRow("= accented letter") << "n_type_chasov = N'édith'" << QList<qlonglong> {907};
        QTest::newRow("varchar literal loses É") << "n_type_chasov = 'Édith'" << QList<qlonglong> {};
        QTest::newRow("<>") << "n_type_chasov <> N'ЕЛКА'" << QList<qlonglong> {901, 904, 905, 906, 907, 908, 909};
        QTest::newRow("LIKE prefix") << "n_type_chasov LIKE N'ёЛ%'" << QList<qlonglong> {901, 904};
        QTest::newRow("LIKE set") << "n_type_chasov LIKE N'[её]лк_'" << QList<qlonglong> {901, 902, 903, 904};
        QTest::newRow("LIKE negated set") << "n_type_chasov LIKE N'[^ё]%'" << QList<qlonglong> {902, 903, 905, 906, 907, 908, 909};
        // A range follows the collation's order: É lies between a and f.
        QTest::newRow("LIKE range") << "n_type_chasov LIKE N'[a-f]%'" << QList<qlonglong> {905, 906, 907, 908};
        QTest::newRow("LIKE escape") << "n_type_chasov LIKE N'%!%%' ESCAPE '!'" << QList<qlonglong> {909};
        QTest::newRow("IN") << "n_type_chasov IN (N'apple', N'ёлКА')" << QList<qlonglong> {901, 904, 905, 906};
        QTest::newRow("NOT IN") << "n_type_chasov NOT IN (N'apple', 'ЕЛКА', N'Ёлка')" << QList<qlonglong> {907, 908, 909};
        QTest::newRow("literal first") << "N'ЁлКа' = n_type_chasov" << QList<qlonglong> {901, 904};
    }

    void comparisons()
    {
        QFETCH(QString, condition);
        QFETCH(QList<qlonglong>, expected);
        test::WireFolder wire;
        test::probe(wire.folder.databaseFile(),
                    QStringLiteral("INSERT INTO TypeChasov (id_type_chasov, n_type_chasov) VALUES (901, 'Ёлка'), "
                                   "(902, 'елка'), (903, 'ЕЛКА'), (904, 'ёлка'), (905, 'Apple'), (906, 'apple '), "
                                   "(907, 'Édith'), (908, 'edith'), (909, '100%')"));
        db::Connection c;
        openUser(c, wire);
        QCOMPARE(ids(c.query(QStringLiteral("SELECT id_type_chasov FROM TypeChasov WHERE id_type_chasov >= 900 AND %1 "
                                            "ORDER BY id_type_chasov")
                                 .arg(condition))),
                 expected);
    }

    // ORDER BY a text column sorts as the collation: Latin before Cyrillic,
    // case ignored (ties broken by the second key), Е before Ё, an accented
    // letter after its base letter.
    void orderBy()
    {
        test::WireFolder wire;
        test::probe(wire.folder.databaseFile(),
                    QStringLiteral("INSERT INTO TypeChasov (id_type_chasov, n_type_chasov) VALUES (901, 'Ёлка'), "
                                   "(902, 'елка'), (903, 'ЕЛКА'), (904, 'ёлка'), (905, 'Apple'), (906, 'apple '), "
                                   "(907, 'Édith'), (908, 'edith'), (910, 'ёж'), (911, 'Ель')"));
        db::Connection c;
        openUser(c, wire);
        const QList<qlonglong> expected = {905, 906, 908, 907, 910, 902, 903, 901, 904, 911};
        QCOMPARE(ids(c.query(QStringLiteral("SELECT id_type_chasov, n_type_chasov FROM TypeChasov WHERE "
                                            "id_type_chasov >= 900 ORDER BY n_type_chasov, id_type_chasov"))),
                 expected);
        QCOMPARE(ids(c.query(QStringLiteral("SELECT id_type_chasov, n_type_chasov FROM TypeChasov WHERE "
                                            "id_type_chasov >= 900 ORDER BY 2 DESC, 1 DESC"))),
                 (QList<qlonglong> {911, 904, 901, 903, 902, 910, 907, 908, 906, 905}));
    }

    // Each type of the schema written through the wire and read by the
    // program's backend: the QVariant type readValue gives and the value
    // SQL Server keeps (decimal rounded half away from zero to its scale,
    // nchar padded, datetime2 to its scale, date without time).
    void types_data()
    {
        QTest::addColumn<QString>("table");
        QTest::addColumn<QString>("column");
        QTest::addColumn<QString>("literal");
        QTest::addColumn<QVariant>("expected");

        QTest::newRow("tinyint") << "served_types" << "st_tiny" << "200" << QVariant(200);
        QTest::newRow("tinyint NULL") << "served_types" << "st_tiny" << "NULL" << QVariant();
        QTest::newRow("tinyint mark") << "mark_mag" << "mark" << "5" << QVariant(5);
        QTest::newRow("decimal(9,3)") << "served_types" << "st_amount" << "1.2345" << QVariant(1.235);
        QTest::newRow("decimal(9,3) negative half") << "served_types" << "st_amount" << "-0.0005" << QVariant(-0.001);
        QTest::newRow("decimal(9,3) whole") << "served_types" << "st_amount" << "123456.789" << QVariant(123456.789);
        QTest::newRow("decimal(9,3) NULL") << "served_types" << "st_amount" << "NULL" << QVariant();
        QTest::newRow("decimal(7,2) hours") << "MIVO_examenator" << "chasy" << "1.5" << QVariant(1.5);
        QTest::newRow("decimal(7,2) hours half") << "MIVO_examenator" << "chasy" << "1.335" << QVariant(1.34);
        QTest::newRow("decimal(7,2) float noise") << "MIVO_examenator" << "chasy" << "0.30000000000000004"
                                                  << QVariant(0.3);
        QTest::newRow("numeric(12,0)") << "served_types" << "st_whole" << "123456789012" << QVariant(123456789012LL);
        QTest::newRow("numeric(12,0) half up") << "served_types" << "st_whole" << "2.5" << QVariant(3LL);
        QTest::newRow("numeric(12,0) half negative") << "served_types" << "st_whole" << "-2.5" << QVariant(-3LL);
        QTest::newRow("nchar padded") << "served_types" << "st_code" << "N'аб'" << QVariant(QStringLiteral("аб   "));
        QTest::newRow("nchar full") << "served_types" << "st_code" << "N'Ёжик5'" << QVariant(QStringLiteral("Ёжик5"));
        QTest::newRow("nchar NULL") << "served_types" << "st_code" << "NULL" << QVariant();
        QTest::newRow("date from the program's literal")
            << "served_types" << "st_day" << "'2026-12-13T00:00:00.000'" << QVariant(QDate(2026, 12, 13));
        QTest::newRow("date drops the time")
            << "served_types" << "st_day" << "'2026-12-13T18:30:00'" << QVariant(QDate(2026, 12, 13));
        QTest::newRow("date NULL") << "served_types" << "st_day" << "NULL" << QVariant();
        QTest::newRow("datetime2(3) rounded")
            << "served_types" << "st_stamp" << "'2026-12-13T10:00:00.1235'"
            << QVariant(QDateTime(QDate(2026, 12, 13), QTime(10, 0, 0, 124)));
        QTest::newRow("datetime2(3) keeps .001, which datetime cannot")
            << "served_types" << "st_stamp" << "'2026-12-13T10:00:00.001'"
            << QVariant(QDateTime(QDate(2026, 12, 13), QTime(10, 0, 0, 1)));
        QTest::newRow("datetime2(3) rounded into the next day")
            << "served_types" << "st_stamp" << "'2026-12-13T23:59:59.9996'"
            << QVariant(QDateTime(QDate(2026, 12, 14), QTime(0, 0)));
        QTest::newRow("datetime2(7) to the millisecond the client keeps")
            << "served_types" << "st_stamp7" << "'2026-12-13T10:00:00.1234567'"
            << QVariant(QDateTime(QDate(2026, 12, 13), QTime(10, 0, 0, 123)));
        QTest::newRow("uniqueidentifier") << "served_types" << "st_guid" << "'6f9619ff-8b86-d011-b42d-00c04fc964ff'"
                                          << QVariant(QStringLiteral("6F9619FF-8B86-D011-B42D-00C04FC964FF"));
        QTest::newRow("uniqueidentifier NULL") << "served_types" << "st_guid" << "NULL" << QVariant();
    }

    void types()
    {
        QFETCH(QString, table);
        QFETCH(QString, column);
        QFETCH(QString, literal);
        QFETCH(QVariant, expected);
        test::WireFolder wire;
        const QString file = wire.folder.databaseFile();
        test::probe(file, QStringLiteral("INSERT INTO served_types (id_served_types) VALUES (1)"));
        test::probe(file, QStringLiteral("INSERT INTO MIVO_examenator (id_educ_sh, id_teacher) VALUES (1, 1)"));
        test::probe(file, QStringLiteral("INSERT INTO mark_mag (id_educ_sh, id_teacher, id_student) VALUES (1, 1, 1)"));
        const QString keyColumn = QStringLiteral("id_") + table;
        const QString key = test::probe(file, QStringLiteral("SELECT MAX(%1) FROM %2").arg(keyColumn, table)).toString();
        QVERIFY(!key.isEmpty());
        db::Connection c;
        openUser(c, wire);
        QCOMPARE(c.execute(QStringLiteral("UPDATE %1 SET %2 = %3 WHERE %4 = %5").arg(table, column, literal, keyColumn, key)),
                 qint64(1));
        const db::ResultSet rs = c.query(QStringLiteral("SELECT %1 FROM %2 WHERE %3 = %4").arg(column, table, keyColumn, key));
        QCOMPARE(rs.columns, QStringList {column});
        const QVariant back = rs.rows.value(0).value(0);
        if (!expected.isValid()) {
            QVERIFY2(back.isNull(), qPrintable(back.toString()));
            return;
        }
        QCOMPARE(back.metaType(), expected.metaType());
        QCOMPARE(back, expected);
    }
};

QTEST_GUILESS_MAIN(WireTypesTest)
#include "test_wire_types.moc"
