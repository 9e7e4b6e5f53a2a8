// The embedded database's join order (preferLeftJoins, unnestLeftJoins): the
// texts it makes, that every statement keeps its rows, and that the
// discipline's plan hours are found by keys instead of by scanning.

#include "db/embedded/tsql_rewriter.h"
#include "support/demo_fixture.h"

#include <QSqlDatabase>
#include <QSqlError>
#include <QSqlQuery>
#include <QSqlRecord>
#include <QUuid>
#include <QtTest>

#include <memory>

using namespace mivo::db;
using namespace mivo::db::embedded;

namespace {

// The plan hours of a discipline as the distribution and elective windows
// send them.
QString disciplineHours(int educSh)
{
    return QStringLiteral(
               "SELECT dbo.educ_sh.p51 AS lk, dbo.educ_sh.p52 AS lb, dbo.educ_sh.p53 AS pr, dbo.educ_sh.srs, "
               "ISNULL(dbo.educ_sh.p51, 0) + ISNULL(dbo.educ_sh.p52, 0) + ISNULL(dbo.educ_sh.p53, 0) + "
               "ISNULL(dbo.educ_sh.srs, 0) AS summ, dbo.discipline_modul.discipline_modul, "
               "dbo.component.component FROM dbo.component RIGHT OUTER JOIN dbo.educ_sh ON "
               "dbo.component.id_component = dbo.educ_sh.id_component LEFT OUTER JOIN dbo.discipline_modul "
               "INNER JOIN dbo.discipline_modul__fak_rate ON dbo.discipline_modul.id_discipline_modul = "
               "dbo.discipline_modul__fak_rate.id_discipline_modul ON "
               "dbo.educ_sh.id_discipline_modul__fak_rate = "
               "dbo.discipline_modul__fak_rate.id_discipline_modul__fak_rate WHERE id_educ_sh =")
        + QString::number(educSh);
}

// A SQLite connection of its own, closed and removed with the object.
class Sqlite {
public:
    explicit Sqlite(const QString& file) : m_name(QUuid::createUuid().toString())
    {
        QSqlDatabase db = QSqlDatabase::addDatabase(QStringLiteral("QSQLITE"), m_name);
        db.setDatabaseName(file);
        if (!db.open())
            qFatal("cannot open %s", qPrintable(file));
    }
    ~Sqlite()
    {
        QSqlDatabase::database(m_name, false).close();
        QSqlDatabase::removeDatabase(m_name);
    }
    Sqlite(const Sqlite&) = delete;
    Sqlite& operator=(const Sqlite&) = delete;

    void exec(const QString& sql)
    {
        QSqlQuery q(QSqlDatabase::database(m_name, false));
        if (!q.exec(sql))
            qFatal("%s: %s", qPrintable(sql), qPrintable(q.lastError().text()));
    }
    // Every row as its values joined by "|", in the order SQLite gave them.
    QStringList rows(const QString& sql)
    {
        QSqlQuery q(QSqlDatabase::database(m_name, false));
        if (!q.exec(sql)) {
            QTest::qFail(qPrintable(sql + QStringLiteral(": ") + q.lastError().text()), __FILE__, __LINE__);
            return {};
        }
        QStringList out;
        while (q.next()) {
            QStringList values;
            for (int i = 0; i < q.record().count(); ++i)
                values << (q.value(i).isNull() ? QStringLiteral("NULL") : q.value(i).toString());
            out << values.join(QLatin1Char('|'));
        }
        return out;
    }

private:
    QString m_name;
};

QStringList sorted(QStringList rows)
{
    rows.sort();
    return rows;
}

} // namespace

class TestJoinOrder : public QObject {
    Q_OBJECT

private slots:
    void text_data()
    {
        QTest::addColumn<QString>("sqlite");
        QTest::addColumn<QString>("expected");

        QTest::newRow("discipline hours: educ_sh first, the nested join kept")
            << adaptToSqlite(disciplineHours(36)).sql
            << QStringLiteral("SELECT educ_sh.p51 AS lk, educ_sh.p52 AS lb, educ_sh.p53 AS pr, educ_sh.srs, "
                              "IFNULL(educ_sh.p51, 0) + IFNULL(educ_sh.p52, 0) + IFNULL(educ_sh.p53, 0) + "
                              "IFNULL(educ_sh.srs, 0) AS summ, discipline_modul.discipline_modul, component.component "
                              "FROM educ_sh LEFT OUTER JOIN component ON component.id_component = educ_sh.id_component "
                              "LEFT OUTER JOIN (discipline_modul INNER JOIN discipline_modul__fak_rate ON "
                              "discipline_modul.id_discipline_modul = discipline_modul__fak_rate.id_discipline_modul ) "
                              "ON educ_sh.id_discipline_modul__fak_rate = "
                              "discipline_modul__fak_rate.id_discipline_modul__fak_rate WHERE id_educ_sh =36");
        QTest::newRow("plain") << QStringLiteral("SELECT a.x, b.y FROM a RIGHT JOIN b ON a.k = b.k WHERE b.id = 1")
                               << QStringLiteral(
                                      "SELECT a.x, b.y FROM b LEFT OUTER JOIN a ON a.k = b.k WHERE b.id = 1");
        QTest::newRow("aliases, quoted names, lower case")
            << QStringLiteral("select c.x from component as c right outer join [educ_sh] e on c.id = e.id_c")
            << QStringLiteral("select c.x from [educ_sh] e LEFT OUTER JOIN component as c on c.id = e.id_c");
        QTest::newRow("qualified star and COUNT(*) keep their columns")
            << QStringLiteral("SELECT a.*, COUNT(*) FROM a RIGHT JOIN b ON a.k = b.k GROUP BY a.k")
            << QStringLiteral("SELECT a.*, COUNT(*) FROM b LEFT OUTER JOIN a ON a.k = b.k GROUP BY a.k");
        QTest::newRow("a join after it stays where it is")
            << QStringLiteral("SELECT a.x FROM a RIGHT JOIN b ON a.k = b.k LEFT JOIN c ON c.k = b.k")
            << QStringLiteral("SELECT a.x FROM b LEFT OUTER JOIN a ON a.k = b.k LEFT JOIN c ON c.k = b.k");
        QTest::newRow("inside a subquery, under an outer bare star")
            << QStringLiteral("SELECT * FROM (SELECT a.x FROM a RIGHT JOIN b ON a.k = b.k) AS q")
            << QStringLiteral("SELECT * FROM (SELECT a.x FROM b LEFT OUTER JOIN a ON a.k = b.k) AS q");

        // Left alone.
        const QStringList untouched = {
            QStringLiteral("SELECT * FROM a RIGHT JOIN b ON a.k = b.k"),
            QStringLiteral("SELECT DISTINCT * FROM a RIGHT JOIN b ON a.k = b.k"),
            QStringLiteral("SELECT a.x, * FROM a RIGHT JOIN b ON a.k = b.k"),
            QStringLiteral("SELECT a.x FROM a INNER JOIN b ON a.k = b.k RIGHT JOIN c ON c.k = b.k"),
            QStringLiteral("SELECT a.x FROM a RIGHT JOIN (SELECT k FROM b) AS s ON a.k = s.k"),
            QStringLiteral("SELECT a.x FROM a RIGHT JOIN (b INNER JOIN c ON b.k = c.k) ON a.k = b.k"),
            QStringLiteral("SELECT a.x FROM (SELECT x, k FROM a) AS a RIGHT JOIN b ON a.k = b.k"),
            QStringLiteral("SELECT a.x FROM a LEFT JOIN b ON a.k = b.k"),
            QStringLiteral("SELECT 'FROM a RIGHT JOIN b ON' AS t, [RIGHT] FROM x"),
            QStringLiteral("UPDATE t SET [right] = 1 WHERE id = 2"),
        };
        for (const QString& s : untouched)
            QTest::newRow(qPrintable(QStringLiteral("untouched: ") + s)) << s << s;
    }

    void text()
    {
        QFETCH(QString, sqlite);
        QFETCH(QString, expected);
        QCOMPARE(preferLeftJoins(sqlite), expected);
    }

    // Each statement gives the same rows before and after; SQLite runs the
    // RIGHT JOIN as it is written.
    void sameRows_data()
    {
        QTest::addColumn<QString>("sqlite");
        const QString join = QStringLiteral(" FROM a RIGHT OUTER JOIN b ON a.k = b.k");
        QTest::newRow("all rows") << QStringLiteral("SELECT a.x, b.y, b.id") + join;
        QTest::newRow("a row of b with two partners")
            << QStringLiteral("SELECT a.x, b.y") + join + QStringLiteral(" WHERE b.id = 1");
        QTest::newRow("a row of b without a partner")
            << QStringLiteral("SELECT a.x, b.y") + join + QStringLiteral(" WHERE b.id = 2");
        QTest::newRow("a row of b with a NULL key")
            << QStringLiteral("SELECT a.x, b.y") + join + QStringLiteral(" WHERE b.id = 4");
        QTest::newRow("rows of b without a partner")
            << QStringLiteral("SELECT b.id") + join + QStringLiteral(" WHERE a.x IS NULL");
        QTest::newRow("aggregates") << QStringLiteral("SELECT COUNT(*), COUNT(a.x), SUM(a.x), SUM(b.y)") + join;
        QTest::newRow("a third table after it")
            << QStringLiteral("SELECT a.x, b.y, c.z") + join + QStringLiteral(" LEFT JOIN c ON c.id = b.id");
        QTest::newRow("condition on both tables in ON")
            << QStringLiteral("SELECT a.x, b.id FROM a RIGHT JOIN b ON a.k = b.k AND a.x > 10");
    }

    void sameRows()
    {
        QFETCH(QString, sqlite);
        QTemporaryDir dir;
        Sqlite db(dir.filePath(QStringLiteral("rows.sqlite")));
        db.exec(QStringLiteral("CREATE TABLE a (k INTEGER, x INTEGER)"));
        db.exec(QStringLiteral("CREATE TABLE b (id INTEGER PRIMARY KEY, k INTEGER, y INTEGER)"));
        db.exec(QStringLiteral("CREATE TABLE c (id INTEGER PRIMARY KEY, z TEXT)"));
        // a: two partners for k 1, one for k 3, none of b's for k 9, a NULL key.
        db.exec(QStringLiteral("INSERT INTO a VALUES (1, 10), (1, 11), (3, 30), (9, 90), (NULL, 99)"));
        // b: 1 has two partners, 2 none, 3 one, 4 a NULL key.
        db.exec(QStringLiteral("INSERT INTO b VALUES (1, 1, 100), (2, 2, 200), (3, 3, 300), (4, NULL, 400)"));
        db.exec(QStringLiteral("INSERT INTO c VALUES (1, 'one'), (3, 'three')"));
        const QString preferred = preferLeftJoins(sqlite);
        QVERIFY2(preferred != sqlite, qPrintable(preferred));
        const QStringList before = db.rows(sqlite);
        QVERIFY(!before.isEmpty());
        QCOMPARE(sorted(db.rows(preferred)), sorted(before));
    }

    // The nested join of the plan-hours statement, unnested.
    void unnested_data()
    {
        QTest::addColumn<QString>("sqlite");
        QTest::addColumn<QString>("expected");

        QTest::newRow("discipline hours")
            << adaptToSqlite(disciplineHours(36)).sql
            << QStringLiteral(
                   "SELECT educ_sh.p51 AS lk, educ_sh.p52 AS lb, educ_sh.p53 AS pr, educ_sh.srs, "
                   "IFNULL(educ_sh.p51, 0) + IFNULL(educ_sh.p52, 0) + IFNULL(educ_sh.p53, 0) + "
                   "IFNULL(educ_sh.srs, 0) AS summ, discipline_modul.discipline_modul, component.component "
                   "FROM component RIGHT OUTER JOIN educ_sh ON component.id_component = educ_sh.id_component "
                   "LEFT OUTER JOIN discipline_modul__fak_rate ON (educ_sh.id_discipline_modul__fak_rate = "
                   "discipline_modul__fak_rate.id_discipline_modul__fak_rate) AND EXISTS (SELECT 1 FROM "
                   "discipline_modul WHERE discipline_modul.id_discipline_modul = "
                   "discipline_modul__fak_rate.id_discipline_modul) LEFT OUTER JOIN discipline_modul ON "
                   "discipline_modul.id_discipline_modul = discipline_modul__fak_rate.id_discipline_modul "
                   "WHERE id_educ_sh =36");
        QTest::newRow("reached through the first table, aliases, a literal, more joins after it")
            << QStringLiteral("SELECT b.y FROM x LEFT JOIN (a AS p INNER JOIN [b] q ON p.k = q.k AND q.f = 1) ON "
                              "x.ak = p.id AND x.g = 2 LEFT JOIN c ON c.id = x.id")
            << QStringLiteral("SELECT b.y FROM x LEFT JOIN a AS p ON (x.ak = p.id AND x.g = 2) AND EXISTS (SELECT 1 "
                              "FROM [b] q WHERE p.k = q.k AND q.f = 1) LEFT OUTER JOIN [b] q ON p.k = q.k AND q.f = 1 "
                              "LEFT JOIN c ON c.id = x.id");
        QTest::newRow("no blank before the parenthesis, end of the text")
            << QStringLiteral("SELECT a.v FROM x LEFT OUTER JOIN(a JOIN b ON a.k = b.k)ON x.bk = b.id")
            << QStringLiteral("SELECT a.v FROM x LEFT OUTER JOIN b ON (x.bk = b.id) AND EXISTS (SELECT 1 FROM a WHERE "
                              "a.k = b.k) LEFT OUTER JOIN a ON a.k = b.k");

        // Left alone: the rows could differ, or the shape is not the one known.
        const QStringList untouched = {
            QStringLiteral("SELECT a.v FROM x LEFT JOIN (a JOIN b ON a.k = b.k) ON x.ak = a.id AND x.bk = b.id"),
            QStringLiteral("SELECT a.v FROM x LEFT JOIN (a JOIN b ON a.k = b.k OR a.j = b.j) ON x.bk = b.id"),
            QStringLiteral("SELECT a.v FROM x LEFT JOIN (a JOIN b ON a.k = 1) ON x.bk = b.id"),
            QStringLiteral("SELECT a.v FROM x LEFT JOIN (a JOIN b ON a.k = b.k) ON x.bk = b.id OR x.c = 1"),
            QStringLiteral("SELECT a.v FROM x LEFT JOIN (a JOIN b ON a.k = b.k) ON bk = b.id"),
            QStringLiteral("SELECT a.v FROM x LEFT JOIN (a JOIN b ON a.k = b.k) ON x.bk > b.id"),
            QStringLiteral("SELECT a.v FROM x LEFT JOIN (a JOIN b ON a.k = c.k) ON x.bk = b.id"),
            QStringLiteral("SELECT a.v FROM x LEFT JOIN (a LEFT JOIN b ON a.k = b.k) ON x.bk = b.id"),
            QStringLiteral(
                "SELECT a.v FROM x LEFT JOIN (SELECT a.v, b.id FROM a JOIN b ON a.k = b.k) AS s ON x.bk = s.id"),
            QStringLiteral("SELECT a.v FROM x LEFT JOIN (a JOIN b ON a.k = b.k) ON x.bk = b.id + 1"),
            QStringLiteral("SELECT a.v FROM x INNER JOIN (a JOIN b ON a.k = b.k) ON x.bk = b.id"),
            QStringLiteral("SELECT 'LEFT JOIN (a JOIN b ON a.k = b.k) ON x.bk = b.id' FROM x"),
        };
        for (const QString& s : untouched)
            QTest::newRow(qPrintable(QStringLiteral("untouched: ") + s)) << s << s;
    }

    void unnested()
    {
        QFETCH(QString, sqlite);
        QFETCH(QString, expected);
        QCOMPARE(unnestLeftJoins(sqlite), expected);
    }

    // The unnested join gives the rows of the nested one, whatever partners
    // each side has.
    void unnestedSameRows_data()
    {
        QTest::addColumn<QString>("sqlite");
        const QString join = QStringLiteral(" FROM x LEFT JOIN (a INNER JOIN b ON a.k = b.k) ON x.bk = b.id");
        QTest::newRow("every row, both sides") << QStringLiteral("SELECT x.id, a.v, a.k, b.id, b.k") + join;
        QTest::newRow("the far table only") << QStringLiteral("SELECT x.id, a.v") + join;
        QTest::newRow("the near table only") << QStringLiteral("SELECT x.id, b.id") + join;
        QTest::newRow("one row by its key")
            << QStringLiteral("SELECT x.id, a.v, b.id") + join + QStringLiteral(" WHERE x.id = 1");
        QTest::newRow("aggregates") << QStringLiteral("SELECT COUNT(*), COUNT(a.v), COUNT(b.id), SUM(a.v)") + join;
        QTest::newRow("a literal in the inner condition") << QStringLiteral(
            "SELECT x.id, a.v, b.id FROM x LEFT JOIN (a INNER JOIN b ON a.k = b.k AND a.f = 1) ON x.bk = b.id");
        QTest::newRow("reached through the first table")
            << QStringLiteral("SELECT x.id, a.v, b.id FROM x LEFT JOIN (b INNER JOIN a ON a.k = b.k) ON x.bk = b.id");
    }

    void unnestedSameRows()
    {
        QFETCH(QString, sqlite);
        QTemporaryDir dir;
        Sqlite db(dir.filePath(QStringLiteral("rows.sqlite")));
        db.exec(QStringLiteral("CREATE TABLE x (id INTEGER PRIMARY KEY, bk INTEGER)"));
        db.exec(QStringLiteral("CREATE TABLE b (id INTEGER, k INTEGER)"));
        db.exec(QStringLiteral("CREATE TABLE a (k INTEGER, v INTEGER, f INTEGER)"));
        // x: 1 reaches a b with two a's, 2 a b without an a, 3 no b, 4 a NULL
        // key, 5 two b's of which one has an a, 6 a b whose k is NULL.
        db.exec(QStringLiteral("INSERT INTO x VALUES (1, 10), (2, 20), (3, 30), (4, NULL), (5, 50), (6, 60)"));
        db.exec(QStringLiteral("INSERT INTO b VALUES (10, 1), (20, 2), (50, 1), (50, 5), (60, NULL)"));
        db.exec(QStringLiteral("INSERT INTO a VALUES (1, 100, 1), (1, 101, 0), (7, 700, 1), (NULL, 900, 1)"));
        const QString unnested = unnestLeftJoins(sqlite);
        QVERIFY2(unnested != sqlite, qPrintable(unnested));
        const QStringList before = db.rows(sqlite);
        QVERIFY(!before.isEmpty());
        QCOMPARE(sorted(db.rows(unnested)), sorted(before));
    }

    // On the demo database: the plan hours of every curriculum entry are
    // the same, and SQLite reaches the entry by its key, not by a scan.
    void disciplineHoursOnTheDemoDatabase()
    {
        mivo::test::DemoFolder folder;
        Sqlite db(folder.databaseFile());
        const QStringList ids = db.rows(QStringLiteral("SELECT id_educ_sh FROM educ_sh ORDER BY id_educ_sh"));
        QVERIFY(ids.size() > 10);
        int withModule = 0;
        for (const QString& id : ids) {
            const AdaptedStatement written = adaptToSqlite(disciplineHours(id.toInt()));
            const AdaptedStatement run = adaptForEmbedded(disciplineHours(id.toInt()));
            QVERIFY(run.sql != written.sql);
            const QStringList rows = db.rows(run.sql);
            QCOMPARE(rows, db.rows(written.sql));
            QCOMPARE(rows.size(), 1);
            if (!rows.first().split(QLatin1Char('|')).at(5).startsWith(QLatin1String("NULL")))
                ++withModule;
        }
        QVERIFY(withModule > 0); // the nested join finds modules

        const QStringList plan
            = db.rows(QStringLiteral("EXPLAIN QUERY PLAN ") + adaptForEmbedded(disciplineHours(36)).sql);
        const QString shown = plan.join(QLatin1Char('\n'));
        QVERIFY2(shown.contains(QLatin1String("SEARCH educ_sh USING INTEGER PRIMARY KEY")), qPrintable(shown));
        QVERIFY2(!shown.contains(QLatin1String("SCAN educ_sh")), qPrintable(shown));
        QVERIFY2(!shown.contains(QLatin1String("SCAN component")), qPrintable(shown));
        // The module is found by its key too: no join of every module made
        // and scanned.
        QVERIFY2(!shown.contains(QLatin1String("MATERIALIZE")), qPrintable(shown));
        QVERIFY2(!shown.contains(QLatin1String("SCAN")), qPrintable(shown));
    }

    // Everything but SQL passes through adaptForEmbedded as adaptToSqlite
    // gives it.
    void callsAndNothingUnchanged()
    {
        const AdaptedStatement call = adaptForEmbedded(QStringLiteral("EXEC GET_USER 'a', 'b'"));
        QCOMPARE(call.kind, AdaptedStatement::Kind::Call);
        QCOMPARE(call.call.procedure, QStringLiteral("GET_USER"));
        QCOMPARE(call.call.arguments.size(), 2);
        QCOMPARE(adaptForEmbedded(QStringLiteral("SET DATEFORMAT dmy")).kind, AdaptedStatement::Kind::Nothing);
        const AdaptedStatement update
            = adaptForEmbedded(QStringLiteral("UPDATE [MIVO] SET [n_lk] = 1 WHERE [id_mivo] = 2"));
        QVERIFY(update.changesRows);
        QCOMPARE(update.sql, QStringLiteral("UPDATE [MIVO] SET [n_lk] = 1 WHERE [id_mivo] = 2"));
    }
};

QTEST_GUILESS_MAIN(TestJoinOrder)
#include "test_join_order.moc"
