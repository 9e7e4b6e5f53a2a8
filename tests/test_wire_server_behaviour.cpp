// The distribution window against the TDS test server as the university's
// SQL Server behaves: audit triggers that report counts of their own, rows
// held by another session, deadlock victims, statements that outrun their
// time, values the server stores differently from how they were sent, text
// outside the Cyrillic code page, and a server restart in the middle of an
// edit. In each case the user's typed values survive and what the user is
// told is true.

#include "app/program.h"
#include "auth/settings_file.h"
#include "common/globals.h"
#include "db/data_module.h"
#include "db/data_module2.h"
#include "db/db_error.h"
#include "load/distribution_window.h"
#include "load/examiners_dialog.h"
#include "main/main_window.h"
#include "wire/wire_fixture.h"

#include <QElapsedTimer>
#include <QSqlDatabase>
#include <QSqlError>
#include <QSqlQuery>
#include <QUuid>
#include <QtTest>

using namespace mivo;

namespace {

// The program signed in over the wire, the distribution window on
// discipline 36 (two rows of group 59), with the given timeouts in the
// settings file.
struct WireWindow : test::WireProgram {
    explicit WireWindow(int statementTimeout = auth::SettingsFile::kDefaultStatementTimeout,
                        int lockTimeout = auth::SettingsFile::kDefaultLockTimeout)
        : WireProgram(statementTimeout, lockTimeout)
    {
        toDiscipline36();
    }

    double storedLectures(qint64 row)
    {
        return probe(QStringLiteral("SELECT n_lk FROM MIVO WHERE id_mivo = %1").arg(row)).toDouble();
    }
    // Types a number of lectures into the lecture row, unsaved.
    qint64 typeLectures(double hours)
    {
        const qint64 row = lectureRow();
        if (!rows().locate(QStringLiteral("id_mivo"), row))
            throw std::runtime_error("no lecture row");
        rows().setValue(QStringLiteral("n_lk"), hours);
        return row;
    }
    // Presses "Сохранить данные"; the texts of the boxes it showed.
    QStringList save(ui::MsgButton answer = ui::MsgButton::Cancel)
    {
        dialogs.messages.clear();
        dialogs.answers = {answer};
        ui::runStep(dialogs, [&] { f->RzBitBtn3.click(); });
        return dialogs.messageTexts();
    }
};

// Another client's session on the same server (a colleague's program, a
// report), through FreeTDS directly.
struct OtherSession {
    QString name = QUuid::createUuid().toString();
    QSqlDatabase db;
    explicit OtherSession(const test::WireFolder& wire)
    {
        db = QSqlDatabase::addDatabase(QStringLiteral("QODBC"), name);
        db.setDatabaseName(wire.odbcConnectionString());
        if (!db.open())
            throw std::runtime_error(db.lastError().text().toStdString());
    }
    ~OtherSession()
    {
        db.close();
        db = QSqlDatabase();
        QSqlDatabase::removeDatabase(name);
    }
    void run(const QString& sql)
    {
        QSqlQuery q(db);
        q.setForwardOnly(true); // a plain batch, no server cursor
        if (!q.exec(sql))
            throw std::runtime_error(q.lastError().text().toStdString());
    }
    // An open transaction that has written the row: it holds it.
    void hold(qint64 row)
    {
        run(QStringLiteral("BEGIN TRANSACTION"));
        run(QStringLiteral("UPDATE MIVO SET n_pr = n_pr WHERE id_mivo = %1").arg(row));
    }
    void release() { run(QStringLiteral("ROLLBACK TRANSACTION")); }
};

bool anyContains(const QStringList& texts, const QString& part)
{
    for (const QString& t : texts)
        if (t.contains(part))
            return true;
    return false;
}

} // namespace

class WireServerBehaviourTest : public QObject {
    Q_OBJECT

private slots:
    void initTestCase()
    {
        if (!QSqlDatabase::isDriverAvailable(QStringLiteral("QODBC")))
            QFAIL("Qt's ODBC driver (libqt6sql6-odbc) is not installed");
    }

    // An audit trigger on the load table reports its own row count before
    // the UPDATE's. A save that touched nothing is still refused, and a good
    // save still succeeds, whatever the trigger counts; a delete likewise.
    void triggersDoNotStandForTheStatement_data()
    {
        QTest::addColumn<QString>("trigger");
        QTest::addColumn<bool>("stale");
        QTest::newRow("audit row per statement, stale save") << "audit" << true;
        QTest::newRow("audit row per statement, good save") << "audit" << false;
        QTest::newRow("trigger touching nothing, good save") << "nothing" << false;
        QTest::newRow("trigger touching nothing, stale save") << "nothing" << true;
    }
    void triggersDoNotStandForTheStatement()
    {
        QFETCH(QString, trigger);
        QFETCH(bool, stale);
        WireWindow w;
        w.probe(QStringLiteral("CREATE TABLE mivo_audit (table_name TEXT, event TEXT)"));
        w.wire.server->addTrigger(trigger == QLatin1String("audit")
                                      ? tds::Trigger::audit(QStringLiteral("MIVO"), QStringLiteral("mivo_audit"))
                                      : tds::Trigger::touchNothing(QStringLiteral("MIVO"), QStringLiteral("a_year"),
                                                                   QStringLiteral("id_a_year")));
        const qint64 row = w.typeLectures(41.5);
        if (stale)
            w.probe(QStringLiteral("UPDATE MIVO SET n_lk = 50 WHERE id_mivo = %1").arg(row));
        const QStringList told = w.save();
        if (stale) {
            QVERIFY2(anyContains(told, QStringLiteral("другой пользователь")), qPrintable(told.join('|')));
            QCOMPARE(w.storedLectures(row), 50.0);
            QCOMPARE(w.rows().asFloat(QStringLiteral("n_lk")), 41.5); // kept for the user
        } else {
            QVERIFY2(!anyContains(told, QStringLiteral("другой пользователь")), qPrintable(told.join('|')));
            QCOMPARE(w.storedLectures(row), 41.5);
            QVERIFY(!w.rows().isEditing());
        }
        if (trigger == QLatin1String("audit"))
            QVERIFY(w.probe(QStringLiteral("SELECT COUNT(*) FROM mivo_audit")).toInt() >= 1);

        // A delete of a row another user changed is refused under the
        // trigger too; nothing is deleted.
        const qint64 practice
            = w.probe(QStringLiteral("SELECT id_mivo FROM MIVO WHERE id_educ_sh = 36 AND id_group = 59 AND n_pr > 0"))
                  .toLongLong();
        if (w.rows().isEditing())
            w.rows().cancel();
        QVERIFY(w.rows().locate(QStringLiteral("id_mivo"), practice));
        w.probe(QStringLiteral("UPDATE MIVO SET n_pr = n_pr + 1 WHERE id_mivo = %1").arg(practice));
        try {
            w.rows().deleteCurrent();
            QFAIL("a delete of a changed row was not refused");
        } catch (const db::DbError& e) {
            QVERIFY2(e.text().contains(QStringLiteral("другой пользователь")), qPrintable(e.text()));
        }
        QCOMPARE(w.probe(QStringLiteral("SELECT COUNT(*) FROM MIVO WHERE id_mivo = %1").arg(practice)).toInt(), 1);
    }

    // A row another session holds: the save gives up when the lock timeout
    // runs out, or, without one, when the statement timeout cancels it. The
    // message says so and that nothing was lost; the typed value stays, and
    // once the other session lets go the same save goes through on the same
    // session.
    void heldRowIsWaitedForBoundedly_data()
    {
        QTest::addColumn<int>("statementTimeout");
        QTest::addColumn<int>("lockTimeout");
        QTest::addColumn<QString>("told");
        QTest::addColumn<QString>("serverText");
        QTest::newRow("lock timeout") << 30 << 1 << "Запись занята другим пользователем"
                                      << "Lock request time out period exceeded.";
        QTest::newRow("statement timeout, no lock timeout") << 1 << 0 << "Сервер не выполнил действие за 1 с"
                                                            << "Сообщение драйвера:";
    }
    void heldRowIsWaitedForBoundedly()
    {
        QFETCH(int, statementTimeout);
        QFETCH(int, lockTimeout);
        QFETCH(QString, told);
        QFETCH(QString, serverText);
        WireWindow w(statementTimeout, lockTimeout);
        OtherSession colleague(w.wire);
        const qint64 row = w.typeLectures(42.5);
        colleague.hold(row);
        QElapsedTimer clock;
        clock.start();
        const QStringList texts = w.save();
        QVERIFY2(clock.elapsed() < 10000, qPrintable(QString::number(clock.elapsed())));
        QVERIFY2(anyContains(texts, told), qPrintable(texts.join('|')));
        QVERIFY(anyContains(texts, QStringLiteral("Ничего не потеряно")));
        QVERIFY(anyContains(texts, serverText));
        QVERIFY(w.rows().isEditing());
        QCOMPARE(w.rows().asFloat(QStringLiteral("n_lk")), 42.5);
        QCOMPARE(w.storedLectures(row), 36.0);

        colleague.release();
        const QStringList again = w.save();
        QVERIFY2(!anyContains(again, QStringLiteral("Не сохранено")), qPrintable(again.join('|')));
        QCOMPARE(w.storedLectures(row), 42.5);
    }

    // The deadlock victim is told to try again; the typed value stays.
    void deadlockVictimMayRetry()
    {
        WireWindow w;
        const qint64 row = w.typeLectures(44.5);
        w.wire.server->injectError(QStringLiteral("UPDATE [MIVO] SET"), 1205);
        const QStringList told = w.save();
        QVERIFY2(anyContains(told, QStringLiteral("взаимная блокировка")), qPrintable(told.join('|')));
        QVERIFY(anyContains(told, QStringLiteral("Ничего не потеряно")));
        QCOMPARE(w.rows().asFloat(QStringLiteral("n_lk")), 44.5);
        w.wire.server->injectError(QStringLiteral("UPDATE [MIVO] SET"), 0);
        w.save();
        QCOMPARE(w.storedLectures(row), 44.5);
    }

    // The server stores something else than was sent (a trigger's stamp, a
    // decimal column's rounding): the client holds what was stored, so the
    // next save of the same row is not taken for another user's change.
    void savedRowIsReadBack()
    {
        WireWindow w;
        w.wire.server->addTrigger(tds::Trigger {QStringLiteral("MIVO"),
                                                {QStringLiteral("UPDATE")},
                                                {QStringLiteral("UPDATE MIVO SET QOR_update = '2031-01-02T03:04:05' "
                                                                "WHERE id_educ_sh = 36")},
                                                true});
        const qint64 row = w.typeLectures(45.5);
        QVERIFY(w.save().filter(QStringLiteral("Не сохранено")).isEmpty());
        QCOMPARE(w.rows().value(QStringLiteral("QOR_update")).toDateTime(),
                 QDateTime(QDate(2031, 1, 2), QTime(3, 4, 5)));
        w.rows().setValue(QStringLiteral("n_lk"), 46.5);
        const QStringList told = w.save();
        QVERIFY2(told.filter(QStringLiteral("Не сохранено")).isEmpty(), qPrintable(told.join('|')));
        QCOMPARE(w.storedLectures(row), 46.5);

        // Examiner hours are decimal(7,2) on the server: a save of 1.335
        // keeps 1.34, and the client holds 1.34, so the examiner's row can be
        // saved again.
        QVERIFY(w.rows().locate(QStringLiteral("id_mivo"), row));
        QString failure;
        w.dialogs.onModal<load::TForm8>([&](load::TForm8& d) {
            d.FormShow();
            db::Dataset& ex = d.ADOQ_MIVO_examenator;
            d.RzBitBtn2.click();
            ex.setValue(QStringLiteral("tfio"),
                        w.dm().ADOQ_t_fio.value(1, w.dm().ADOQ_t_fio.fieldIndex(QStringLiteral("t_fio"))));
            ex.setValue(QStringLiteral("chasy"), 2.0);
            d.RzBitBtn3.click();
            try {
                ex.setValue(QStringLiteral("chasy"), 1.335);
                ex.post();
                if (ex.asFloat(QStringLiteral("chasy")) != 1.34)
                    failure = QStringLiteral("held %1 after the save").arg(ex.asFloat(QStringLiteral("chasy")));
                ex.setValue(QStringLiteral("chasy"), 2.5);
                ex.post();
            } catch (const db::DbError& e) {
                failure = e.text();
            }
            d.FormCloseQuery();
        });
        w.dialogs.answers = {ui::MsgButton::Ok};
        w.f->RzBitBtn1.click();
        QVERIFY2(failure.isEmpty(), qPrintable(failure));
        QCOMPARE(w.probe(QStringLiteral("SELECT chasy FROM MIVO_examenator ORDER BY id_MIVO_examenator DESC LIMIT 1"))
                     .toDouble(),
                 2.5);
    }

    // Letters outside the Cyrillic code page in a text the row holds (a
    // name another client stored) match what the client sends, so the row
    // can be saved and deleted.
    void textOutsideTheCodePageMatches()
    {
        WireWindow w;
        const QString name = QStringLiteral("Әлиева Җ.Ң. (Өзбек, Үрәк)");
        const qint64 row = w.lectureRow();
        w.probe(QStringLiteral("UPDATE MIVO SET QOR_user = '%1' WHERE id_mivo = %2").arg(name).arg(row));
        w.f->RzBitBtn4.click(); // refresh
        const qint64 typed = w.typeLectures(47.5);
        QCOMPARE(typed, row);
        QCOMPARE(w.rows().asString(QStringLiteral("QOR_user")), name);
        const QStringList told = w.save();
        QVERIFY2(told.filter(QStringLiteral("Не сохранено")).isEmpty(), qPrintable(told.join('|')));
        QCOMPARE(w.storedLectures(row), 47.5);

        w.probe(QStringLiteral("UPDATE MIVO SET QOR_user = '%1' WHERE id_mivo = %2").arg(name).arg(row));
        w.f->RzBitBtn4.click();
        QVERIFY(w.rows().locate(QStringLiteral("id_mivo"), row));
        w.rows().deleteCurrent();
        QCOMPARE(w.probe(QStringLiteral("SELECT COUNT(*) FROM MIVO WHERE id_mivo = %1").arg(row)).toInt(), 0);
    }

    // The server restarts while the user has an unsaved value: the save
    // fails with the true cause and keeps the value; the next one opens the
    // connection again (the user is told), gives the new session the
    // program's date format and saves.
    void restartMidEdit()
    {
        WireWindow w;
        const qint64 row = w.typeLectures(48.5);
        w.wire.server->stopServer();
        const QStringList told = w.save();
        QVERIFY2(anyContains(told, QStringLiteral("Связь с сервером прервалась")), qPrintable(told.join('|')));
        QVERIFY(anyContains(told, QStringLiteral("Ничего не потеряно")));
        QCOMPARE(w.rows().asFloat(QStringLiteral("n_lk")), 48.5);
        QVERIFY(w.rows().isEditing());

        w.wire.server->startServer();
        const QStringList again = w.save();
        QVERIFY2(anyContains(again, QStringLiteral("Связь с сервером была потеряна и восстановлена")),
                 qPrintable(again.join('|')));
        QVERIFY2(again.filter(QStringLiteral("Не сохранено")).isEmpty(), qPrintable(again.join('|')));
        QCOMPARE(w.storedLectures(row), 48.5);
        const QStringList batches = w.wire.server->log()->batches();
        QVERIFY2(batches.contains(QStringLiteral("SET DATEFORMAT dmy")), qPrintable(batches.join('|')));
        QVERIFY(batches.indexOf(QStringLiteral("SET DATEFORMAT dmy"))
                < batches.indexOf(QRegularExpression(QStringLiteral("(?s)^UPDATE \\[MIVO\\].*"))));
    }
};

QTEST_MAIN(WireServerBehaviourTest)
#include "test_wire_server_behaviour.moc"
