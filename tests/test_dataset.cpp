// The data layer: typed fields, lookups, the calculated total, single-row
// writes with identity read-back, and the optimistic update that refuses to
// overwrite a row another user changed.

#include "db/connection.h"
#include "db/data_module.h"
#include "db/dataset.h"
#include "db/db_error.h"
#include "support/plain_sqlite_backend.h"
#include "support/schema_fixture.h"
#include "support/statement_recorder.h"
#include "support/unknown_count_backend.h"

#include <QSqlDatabase>
#include <QSqlQuery>
#include <QTemporaryDir>
#include <QtTest>

#include <limits>

using namespace mivo;

namespace {

void useFile(db::Connection& c, const QString& file)
{
    c.setBackendFactory(
        [file](const db::ConnectionParams&, const QString&) { return test::makePlainSqliteBackend(file); });
    c.setConnectionString(QStringLiteral("Data Source=test"));
    c.open();
}

QVariant scalar(const QString& file, const QString& sql)
{
    QVariant v;
    {
        QSqlDatabase db = QSqlDatabase::addDatabase(QStringLiteral("QSQLITE"), QStringLiteral("probe"));
        db.setDatabaseName(file);
        db.open();
        QSqlQuery q(db);
        if (q.exec(sql) && q.next())
            v = q.value(0);
        db.close();
    }
    QSqlDatabase::removeDatabase(QStringLiteral("probe"));
    return v;
}

} // namespace

class DatasetTest : public QObject {
    Q_OBJECT

    QTemporaryDir m_dir;
    QString m_file;

private slots:
    void init()
    {
        m_file = m_dir.filePath(QStringLiteral("t%1.sqlite").arg(QDateTime::currentMSecsSinceEpoch()));
        test::createSchemaDatabase(m_file);
        test::runSqlScript(
            m_file,
            QStringLiteral(
                "INSERT INTO t_fio VALUES (1, 'Иванова Мария Петровна', 'Иванова М.П.');"
                "INSERT INTO t_fio VALUES (2, 'Петров Олег Ильич', 'Петров О.И.');"
                "INSERT INTO TypeChasov (id_type_chasov, n_type_chasov) VALUES (1, 'Основные');"
                "INSERT INTO MIVO (id_mivo, id_educ_sh, id_teacher, id_group, n_lk, n_pr, gr_kons, plan_fakt, "
                "QOR_user, QOR_update)"
                "  VALUES (10, 5, 1, 7, 36, 1.5, NULL, 0, 'demo', '2026-09-01 10:00:00');"
                "INSERT INTO MIVO (id_mivo, id_educ_sh, id_teacher, id_group, n_lk, prov_reyt, gr_kons, plan_fakt)"
                "  VALUES (11, 5, 99, 7, NULL, NULL, 2, 1);"));
    }

    // Typed reading, NULLs, lookups and the total over all 29 hour fields.
    void readsTypedValuesLookupsAndTotals()
    {
        db::TDM dm;
        useFile(dm.ADOCon, m_file);
        dm.ADOQ_t_fio.setSql(QStringLiteral("SELECT id_teacher, t_fio FROM t_fio"));
        dm.ADOQ_t_fio.open();
        dm.ADOQ_plan_fakt.open();
        dm.ADOQ_TypeChasov.open();
        dm.ADOQ_MIVO.setSql(QStringLiteral("Select * From mivo Where id_educ_sh=5 AND id_group =7"));
        dm.ADOQ_MIVO.open();
        db::Dataset& m = dm.ADOQ_MIVO;
        QCOMPARE(m.recordCount(), 2);

        QCOMPARE(m.value(QStringLiteral("n_lk")).typeId(), int(QMetaType::Double));
        QCOMPARE(m.asString(QStringLiteral("tfio")), QStringLiteral("Иванова Мария Петровна"));
        QCOMPARE(m.asString(QStringLiteral("plan_fakt_st")), QStringLiteral("План"));
        QCOMPARE(m.asFloat(QStringLiteral("vsegoChasov")), 37.5);
        QCOMPARE(m.value(QStringLiteral("QOR_update")).toDateTime(), QDateTime(QDate(2026, 9, 1), QTime(10, 0)));

        m.moveTo(1);
        // Teacher not in the list: empty name, key kept.
        QCOMPARE(m.asString(QStringLiteral("tfio")), QString());
        QCOMPARE(m.asInteger(QStringLiteral("id_teacher")), 99);
        QCOMPARE(m.asString(QStringLiteral("plan_fakt_st")), QStringLiteral("Факт"));
        // Only a hidden hour field holds a value: the total still counts it.
        QCOMPARE(m.asFloat(QStringLiteral("vsegoChasov")), 2.0);
        QVERIFY(!m.value(QStringLiteral("vsegoChasov")).isNull());
        QCOMPARE(m.asString(QStringLiteral("n_lk")), QString());
        QCOMPARE(m.asInteger(QStringLiteral("n_lb")), 0);
        QCOMPARE(m.asBoolean(QStringLiteral("Vedomost")), false);

        // A change recomputes the total at once, before anything is saved.
        m.setValue(QStringLiteral("n_pr"), 4.25);
        QCOMPARE(m.asFloat(QStringLiteral("vsegoChasov")), 6.25);
        m.clearField(m.fieldIndex(QStringLiteral("gr_kons")));
        QCOMPARE(m.asFloat(QStringLiteral("vsegoChasov")), 4.25);
        m.cancel();
        QCOMPARE(m.asFloat(QStringLiteral("vsegoChasov")), 2.0);

        // Choosing a name in a lookup column sets its key.
        m.setValue(QStringLiteral("tfio"), QStringLiteral("Петров Олег Ильич"));
        QCOMPARE(m.asInteger(QStringLiteral("id_teacher")), 2);
        m.cancel();
    }

    // Opening a dataset opens the closed lists its lookups read from, with
    // their own statements; an open list is not read again, and a list
    // without a statement stays closed.
    void openingOpensClosedLookupLists()
    {
        db::TDM dm;
        useFile(dm.ADOCon, m_file);
        dm.ADOQ_t_fio.setSql(QStringLiteral("SELECT id_teacher, t_fio FROM t_fio"));
        dm.ADOQ_TypeChasov.open();
        db::Dataset& m = dm.ADOQ_MIVO;
        m.setSql(QStringLiteral("Select * From mivo Where id_mivo = 10"));
        test::StatementRecorder rec(dm.ADOCon);
        m.open();
        QCOMPARE(rec.statements, (QStringList {dm.ADOQ_t_fio.sql(), dm.ADOQ_plan_fakt.sql(), m.sql()}));
        QVERIFY(dm.ADOQ_t_fio.isOpen());
        QVERIFY(dm.ADOQ_plan_fakt.isOpen());
        QCOMPARE(m.asString(QStringLiteral("tfio")), QStringLiteral("Иванова Мария Петровна"));
        QCOMPARE(m.asString(QStringLiteral("plan_fakt_st")), QStringLiteral("План"));

        db::TDM fresh;
        useFile(fresh.ADOCon, m_file);
        fresh.ADOQ_MIVO.setSql(m.sql());
        fresh.ADOQ_MIVO.open();
        QVERIFY(!fresh.ADOQ_t_fio.isOpen());
        QCOMPARE(fresh.ADOQ_MIVO.asString(QStringLiteral("tfio")), QString());
        QCOMPARE(fresh.ADOQ_MIVO.asInteger(QStringLiteral("id_teacher")), 1);
    }

    void missingColumnOfPersistentFieldFails()
    {
        db::TDM dm;
        useFile(dm.ADOCon, m_file);
        dm.ADOQ_group.setSql(QStringLiteral("SELECT id_group FROM [group]"));
        try {
            dm.ADOQ_group.open();
            QFAIL("opened without the p20 column");
        } catch (const db::DbError& e) {
            QCOMPARE(e.text(), QStringLiteral("ADOQ_group: Field 'p20' not found"));
        }
        QVERIFY(!dm.ADOQ_group.isOpen());
    }

    // Insert, edit and delete are written at once; the identity comes back;
    // text with quotes is stored as typed.
    void writesRowsAtOnce()
    {
        db::TDM dm;
        useFile(dm.ADOCon, m_file);
        test::StatementRecorder rec(dm.ADOCon);
        db::Dataset& m = dm.ADOQ_MIVO;
        m.setSql(QStringLiteral("Select * From mivo Where id_educ_sh=5 AND id_group =7"));
        m.open();
        int stamps = 0;
        m.beforePost = [&stamps](db::Dataset& ds) {
            ++stamps;
            ds.setValue(QStringLiteral("id_educ_sh"), 5);
            ds.setValue(QStringLiteral("id_group"), 7);
            ds.setValue(QStringLiteral("QOR_user"), QStringLiteral("O'Neil; DROP TABLE MIVO --"));
        };

        m.append();
        m.setValue(QStringLiteral("id_teacher"), 2);
        m.setValue(QStringLiteral("n_lb"), 0.1 + 0.2);
        m.post();
        QCOMPARE(stamps, 1);
        const qint64 id = m.asInteger(QStringLiteral("id_mivo"));
        QVERIFY(id > 11);
        QCOMPARE(scalar(m_file, QStringLiteral("SELECT QOR_user FROM MIVO WHERE id_mivo = %1").arg(id)).toString(),
                 QStringLiteral("O'Neil; DROP TABLE MIVO --"));
        QCOMPARE(scalar(m_file, QStringLiteral("SELECT n_lb FROM MIVO WHERE id_mivo = %1").arg(id)).toDouble(),
                 0.1 + 0.2);

        // Editing the row again meets the exact stored values (no false conflict).
        m.setValue(QStringLiteral("n_lb"), 3.0);
        rec.clear();
        m.post();
        QCOMPARE(rec.statements.size(), 1);
        QVERIFY2(rec.statements.first().startsWith(QStringLiteral("UPDATE [MIVO] SET [n_lb] = 3 WHERE [id_mivo] = ")),
                 qPrintable(rec.statements.first()));
        QCOMPARE(scalar(m_file, QStringLiteral("SELECT n_lb FROM MIVO WHERE id_mivo = %1").arg(id)).toDouble(), 3.0);

        // A post without changes writes nothing.
        m.edit();
        rec.clear();
        m.checkBrowseMode();
        QVERIFY(rec.statements.isEmpty());

        m.deleteCurrent();
        QCOMPARE(scalar(m_file, QStringLiteral("SELECT COUNT(*) FROM MIVO WHERE id_mivo = %1").arg(id)).toInt(), 0);
        QCOMPARE(m.recordCount(), 2);
    }

    // A failing before-post step or a refused statement leaves the row in
    // editing with the user's values, and nothing in the table.
    void failedPostKeepsTheEdit()
    {
        db::TDM dm;
        useFile(dm.ADOCon, m_file);
        db::Dataset& m = dm.ADOQ_MIVO;
        m.setSql(QStringLiteral("Select * From mivo Where id_mivo = 10"));
        m.open();
        m.beforePost
            = [](db::Dataset&) { throw db::ConversionError(QStringLiteral("'' is not a valid integer value")); };
        m.setValue(QStringLiteral("n_lk"), 40.0);
        QVERIFY_THROWS_EXCEPTION(db::ConversionError, m.post());
        QCOMPARE(m.state(), db::Dataset::State::Edit);
        QCOMPARE(m.asFloat(QStringLiteral("n_lk")), 40.0);
        QCOMPARE(scalar(m_file, QStringLiteral("SELECT n_lk FROM MIVO WHERE id_mivo = 10")).toDouble(), 36.0);

        // Moving to another row posts first; a failure keeps the row current.
        m.beforePost = nullptr;
        m.setUpdateTable(QStringLiteral("no_such_table"), QStringLiteral("id_mivo"));
        QVERIFY_THROWS_EXCEPTION(db::DbError, m.post());
        QCOMPARE(m.state(), db::Dataset::State::Edit);

        // Closing drops the edit.
        m.close();
        QCOMPARE(scalar(m_file, QStringLiteral("SELECT n_lk FROM MIVO WHERE id_mivo = 10")).toDouble(), 36.0);
    }

    // A number that is not finite never reaches a statement as a bare word
    // ("inf" would be read as a column name, or stored as infinity).
    void nonFiniteHoursAreRefused_data()
    {
        QTest::addColumn<double>("value");
        QTest::newRow("infinity") << std::numeric_limits<double>::infinity();
        QTest::newRow("minus infinity") << -std::numeric_limits<double>::infinity();
        QTest::newRow("NaN") << std::numeric_limits<double>::quiet_NaN();
    }
    void nonFiniteHoursAreRefused()
    {
        QFETCH(double, value);
        db::TDM dm;
        useFile(dm.ADOCon, m_file);
        db::Dataset& m = dm.ADOQ_MIVO;
        m.setSql(QStringLiteral("Select * From mivo Where id_mivo = 10"));
        m.open();
        test::StatementRecorder rec(dm.ADOCon);
        m.setValue(QStringLiteral("n_lk"), value);
        QVERIFY_THROWS_EXCEPTION(db::DbError, m.post());
        QCOMPARE(m.state(), db::Dataset::State::Edit);
        QVERIFY(rec.statements.isEmpty());
        QCOMPARE(scalar(m_file, QStringLiteral("SELECT n_lk FROM MIVO WHERE id_mivo = 10")).toDouble(), 36.0);
    }

    // Two users on one database: the later save of a row the other changed
    // in the meantime is refused, and the other's change survives.
    void refusesToOverwriteAnotherUsersChange()
    {
        db::TDM a, b;
        useFile(a.ADOCon, m_file);
        useFile(b.ADOCon, m_file);
        for (db::TDM* dm : {&a, &b}) {
            dm->ADOQ_MIVO.setSql(QStringLiteral("Select * From mivo Where id_mivo = 10"));
            dm->ADOQ_MIVO.open();
            dm->ADOQ_MIVO.beforePost
                = [](db::Dataset& ds) { ds.setValue(QStringLiteral("QOR_update"), QDateTime::currentDateTime()); };
        }
        b.ADOQ_MIVO.setValue(QStringLiteral("n_lk"), 54.0);
        b.ADOQ_MIVO.post();

        a.ADOQ_MIVO.setValue(QStringLiteral("n_pr"), 2.0);
        try {
            a.ADOQ_MIVO.post();
            QFAIL("overwrote the other user's row");
        } catch (const db::DbError& e) {
            QVERIFY2(e.text().contains(QStringLiteral("другой пользователь")), qPrintable(e.text()));
        }
        QCOMPARE(a.ADOQ_MIVO.state(), db::Dataset::State::Edit);
        QCOMPARE(scalar(m_file, QStringLiteral("SELECT n_lk FROM MIVO WHERE id_mivo = 10")).toDouble(), 54.0);
        QCOMPARE(scalar(m_file, QStringLiteral("SELECT n_pr FROM MIVO WHERE id_mivo = 10")).toDouble(), 1.5);

        // After reading again the same change goes through.
        a.ADOQ_MIVO.close();
        a.ADOQ_MIVO.open();
        a.ADOQ_MIVO.setValue(QStringLiteral("n_pr"), 2.0);
        a.ADOQ_MIVO.post();
        QCOMPARE(scalar(m_file, QStringLiteral("SELECT n_pr FROM MIVO WHERE id_mivo = 10")).toDouble(), 2.0);

        // A row deleted by the other user can be neither saved nor deleted.
        b.ADOQ_MIVO.close();
        b.ADOQ_MIVO.open();
        b.ADOQ_MIVO.deleteCurrent();
        a.ADOQ_MIVO.setValue(QStringLiteral("n_lk"), 1.0);
        QVERIFY_THROWS_EXCEPTION(db::DbError, a.ADOQ_MIVO.post());
        a.ADOQ_MIVO.cancel();
        QVERIFY_THROWS_EXCEPTION(db::DbError, a.ADOQ_MIVO.deleteCurrent());
        QCOMPARE(scalar(m_file, QStringLiteral("SELECT COUNT(*) FROM MIVO WHERE id_mivo = 10")).toInt(), 0);
    }

    // A pending change is an edit or a new row holding a value that differs
    // from what it began with; a refused save keeps it pending.
    void pendingChange()
    {
        db::TDM dm;
        useFile(dm.ADOCon, m_file);
        db::Dataset& m = dm.ADOQ_MIVO;
        m.setSql(QStringLiteral("Select * From mivo Where id_mivo = 10"));
        m.open();
        QVERIFY(!m.hasPendingChange());
        m.edit();
        QVERIFY(m.isEditing());
        m.setValue(QStringLiteral("n_lk"), 36.0); // the value it holds
        QVERIFY(!m.hasPendingChange());
        m.setValue(QStringLiteral("n_lk"), 40.0);
        QVERIFY(m.hasPendingChange());
        m.beforePost
            = [](db::Dataset&) { throw db::ConversionError(QStringLiteral("'' is not a valid integer value")); };
        QVERIFY_THROWS_EXCEPTION(db::ConversionError, m.post());
        QVERIFY(m.hasPendingChange());
        m.cancel();
        QVERIFY(!m.hasPendingChange());
        m.append();
        QVERIFY(m.isEditing());
        QVERIFY(!m.hasPendingChange());
        m.setValue(QStringLiteral("n_lb"), 2.0);
        QVERIFY(m.hasPendingChange());
        m.close();
        QVERIFY(!m.hasPendingChange());
    }

    // The one rule for keys, as the database, the selectors and the grid
    // hand them over.
    void keyEquality_data()
    {
        QTest::addColumn<QVariant>("a");
        QTest::addColumn<QVariant>("b");
        QTest::addColumn<bool>("same");
        QTest::newRow("null, null") << QVariant() << QVariant(QMetaType(QMetaType::Int)) << true;
        QTest::newRow("null, 0") << QVariant() << QVariant(0) << false;
        QTest::newRow("null, empty text") << QVariant() << QVariant(QString()) << false;
        QTest::newRow("int, 64-bit") << QVariant(5) << QVariant(qint64(5)) << true;
        QTest::newRow("int, whole double") << QVariant(5) << QVariant(5.0) << true;
        QTest::newRow("int, its text") << QVariant(qint64(5)) << QVariant(QStringLiteral("5")) << true;
        QTest::newRow("negative, its text") << QVariant(-3) << QVariant(QStringLiteral("-3")) << true;
        QTest::newRow("int, leading zero") << QVariant(5) << QVariant(QStringLiteral("05")) << false;
        QTest::newRow("int, blank") << QVariant(5) << QVariant(QStringLiteral(" 5")) << false;
        QTest::newRow("int, plus") << QVariant(5) << QVariant(QStringLiteral("+5")) << false;
        QTest::newRow("two texts of one number")
            << QVariant(QStringLiteral("05")) << QVariant(QStringLiteral("5")) << false;
        QTest::newRow("true, 1") << QVariant(true) << QVariant(1) << true;
        QTest::newRow("fraction, fraction") << QVariant(1.5) << QVariant(1.5) << true;
        QTest::newRow("fraction, truncated") << QVariant(5.5) << QVariant(5) << false;
        QTest::newRow("fraction, its text") << QVariant(1.5) << QVariant(QStringLiteral("1.5")) << false;
        QTest::newRow("nearly equal") << QVariant(0.1 + 0.2) << QVariant(0.3) << false;
        QTest::newRow("text, text") << QVariant(QStringLiteral("Л-101")) << QVariant(QStringLiteral("Л-101")) << true;
        QTest::newRow("case counts") << QVariant(QStringLiteral("abc")) << QVariant(QStringLiteral("ABC")) << false;
        QTest::newRow("blanks count") << QVariant(QStringLiteral("a ")) << QVariant(QStringLiteral("a")) << false;
        QTest::newRow("empty, empty") << QVariant(QString(QLatin1String(""))) << QVariant(QString(QLatin1String("")))
                                      << true;
    }
    void keyEquality()
    {
        QFETCH(QVariant, a);
        QFETCH(QVariant, b);
        QFETCH(bool, same);
        QCOMPARE(db::sameKey(a, b), same);
        QCOMPARE(db::sameKey(b, a), same);
        if (!a.isNull() && !b.isNull())
            QCOMPARE(db::keyText(a) == db::keyText(b), same);
    }

    // A row another user changed since it was read is not deleted: the
    // delete is checked as a save is, against the row as read, its stamp
    // among it. After reading again the delete goes through.
    void refusesToDeleteAnotherUsersChange_data()
    {
        QTest::addColumn<QString>("change");
        QTest::newRow("saved with a new stamp")
            << QStringLiteral("UPDATE MIVO SET n_lk = 54, QOR_user = 'other', QOR_update = '2026-09-02 11:00:00' "
                              "WHERE id_mivo = 10");
        QTest::newRow("only the stamp") << QStringLiteral(
            "UPDATE MIVO SET QOR_update = '2026-09-02 11:00:00' WHERE id_mivo = 10");
        QTest::newRow("a column without a stamp") << QStringLiteral("UPDATE MIVO SET gr_kons = 4 WHERE id_mivo = 10");
        QTest::newRow("a column emptied") << QStringLiteral("UPDATE MIVO SET n_pr = NULL WHERE id_mivo = 10");
    }
    void refusesToDeleteAnotherUsersChange()
    {
        QFETCH(QString, change);
        db::TDM a;
        useFile(a.ADOCon, m_file);
        db::Dataset& m = a.ADOQ_MIVO;
        m.setSql(QStringLiteral("Select * From mivo Where id_mivo = 10"));
        m.open();

        db::Connection other;
        useFile(other, m_file);
        QCOMPARE(other.execute(change), 1);

        try {
            m.deleteCurrent();
            QFAIL("deleted a row another user had changed");
        } catch (const db::DbError& e) {
            QVERIFY2(
                e.text().startsWith(QStringLiteral("Запись не удалена: её изменил или удалил другой пользователь")),
                qPrintable(e.text()));
        }
        QCOMPARE(m.recordCount(), 1);
        QCOMPARE(scalar(m_file, QStringLiteral("SELECT COUNT(*) FROM MIVO WHERE id_mivo = 10")).toInt(), 1);

        m.close();
        m.open();
        m.deleteCurrent();
        QCOMPARE(m.recordCount(), 0);
        QCOMPARE(scalar(m_file, QStringLiteral("SELECT COUNT(*) FROM MIVO WHERE id_mivo = 10")).toInt(), 0);
    }

    // A row count the database does not report is never taken for success:
    // the save and the delete fail with a message saying so, the row stays
    // in editing or in the list.
    void unknownRowCountIsAFailure()
    {
        db::TDM dm;
        const QString file = m_file;
        dm.ADOCon.setBackendFactory([file](const db::ConnectionParams&, const QString&) {
            return test::makeUnknownCountBackend(test::makePlainSqliteBackend(file));
        });
        dm.ADOCon.setConnectionString(QStringLiteral("Data Source=test"));
        dm.ADOCon.open();
        db::Dataset& m = dm.ADOQ_MIVO;
        m.setSql(QStringLiteral("Select * From mivo Where id_mivo = 10"));
        m.open();
        m.setValue(QStringLiteral("n_lk"), 40.0);
        try {
            m.post();
            QFAIL("a save of unknown outcome was taken for success");
        } catch (const db::DbError& e) {
            QVERIFY2(e.text().startsWith(QStringLiteral("Не удалось узнать, сохранена ли запись")),
                     qPrintable(e.text()));
        }
        QVERIFY(m.hasPendingChange());
        m.cancel();
        try {
            m.deleteCurrent();
            QFAIL("a delete of unknown outcome was taken for success");
        } catch (const db::DbError& e) {
            QVERIFY2(e.text().startsWith(QStringLiteral("Не удалось узнать, удалена ли запись")), qPrintable(e.text()));
        }
        QCOMPARE(m.recordCount(), 1);
    }

    // A saved new row holds what the database stored, defaults included:
    // changing or deleting it next meets the stored row, no false conflict.
    void savedNewRowHoldsWhatTheDatabaseStored()
    {
        db::TDM dm;
        useFile(dm.ADOCon, m_file);
        db::Dataset& m = dm.ADOQ_MIVO;
        m.setSql(QStringLiteral("Select * From mivo Where id_educ_sh=5 AND id_group =7"));
        m.open();
        m.append();
        m.setValue(QStringLiteral("id_teacher"), 2);
        m.setValue(QStringLiteral("n_lb"), 4.0);
        m.post();
        const qint64 id = m.asInteger(QStringLiteral("id_mivo"));
        QCOMPARE(m.value(QStringLiteral("n_lk")), QVariant(0.0)); // the table's default
        QCOMPARE(m.asInteger(QStringLiteral("plan_fakt")), 0);

        m.setValue(QStringLiteral("n_lk"), 18.0);
        m.post();
        QCOMPARE(scalar(m_file, QStringLiteral("SELECT n_lk FROM MIVO WHERE id_mivo = %1").arg(id)).toDouble(), 18.0);
        m.deleteCurrent();
        QCOMPARE(scalar(m_file, QStringLiteral("SELECT COUNT(*) FROM MIVO WHERE id_mivo = %1").arg(id)).toInt(), 0);
    }

    void cursorAndKeyedLookup()
    {
        db::Connection c;
        useFile(c, m_file);
        db::Dataset ds(QStringLiteral("ADOQ_Exec"), &c);
        ds.setSql(QStringLiteral("SELECT id_mivo, id_teacher FROM MIVO ORDER BY id_mivo"));
        ds.open();
        QCOMPARE(ds.currentRow(), 0);
        QCOMPARE(ds.findRow(ds.fieldIndex(QStringLiteral("ID_TEACHER")), 99), 1);
        QCOMPARE(ds.findRow(ds.fieldIndex(QStringLiteral("id_teacher")), QStringLiteral("99")), 1);
        QCOMPARE(ds.findRow(ds.fieldIndex(QStringLiteral("id_teacher")), 5), -1);
        QCOMPARE(ds.findRow(ds.fieldIndex(QStringLiteral("id_teacher")), QStringLiteral("099")), -1);
        QCOMPARE(ds.findRow(ds.fieldIndex(QStringLiteral("id_teacher")), 99.0), 1);
        QCOMPARE(ds.findRow(ds.fieldIndex(QStringLiteral("id_teacher")), QVariant()), -1);
        QVERIFY(ds.locate(QStringLiteral("id_mivo"), 11));
        QCOMPARE(ds.currentRow(), 1);
        int seen = 0;
        for (ds.first(); !ds.eof(); ds.next())
            ++seen;
        QCOMPARE(seen, 2);
        ds.close();
        QCOMPARE(ds.currentRow(), -1);
        QVERIFY(ds.value(QStringLiteral("id_mivo")).isNull());
    }

    // Leaving a new row without changes drops it; the row the user moved to
    // is the one that becomes current.
    void leavingAnEmptyNewRowLandsOnTheChosenRow()
    {
        db::TDM dm;
        useFile(dm.ADOCon, m_file);
        dm.ADOCon.execute(QStringLiteral("INSERT INTO MIVO (id_mivo, id_educ_sh) VALUES (12, 5)"));
        db::Dataset& m = dm.ADOQ_MIVO;
        m.setSql(QStringLiteral("Select * From mivo ORDER BY id_mivo"));
        m.open();
        m.first();
        m.insert(); // new row at position 0: rows 10, 11, 12 now at 1, 2, 3
        m.moveTo(2);
        QCOMPARE(m.recordCount(), 3);
        QCOMPARE(m.asInteger(QStringLiteral("id_mivo")), 11);
    }

    void firstUpperNextCamelCase_data()
    {
        QTest::addColumn<QString>("in");
        QTest::addColumn<QString>("out");
        QTest::newRow("blanks around") << QStringLiteral(" иВАНОВ пЕТР ") << QStringLiteral("Иванов петр");
        QTest::newRow("one letter") << QStringLiteral("a") << QStringLiteral("A");
        QTest::newRow("only blanks") << QStringLiteral("   ") << QString();
        QTest::newRow("yo") << QStringLiteral("ёЖ") << QStringLiteral("Ёж");
        QTest::newRow("tab and newline") << QStringLiteral("\tлЕЧ1\r\n") << QStringLiteral("Леч1");
        QTest::newRow("sample") << QStringLiteral("  ЛЕЧ1, 3-КУРС, 1,2,3,4,5 -ГРУППА ")
                                << QStringLiteral("Леч1, 3-курс, 1,2,3,4,5 -группа");
        QTest::newRow("empty") << QString() << QString();
    }
    void firstUpperNextCamelCase()
    {
        QFETCH(QString, in);
        QFETCH(QString, out);
        QCOMPARE(db::TDM::FirstUpperNextCamelCase(in), out);
    }
};

QTEST_GUILESS_MAIN(DatasetTest)
#include "test_dataset.moc"
