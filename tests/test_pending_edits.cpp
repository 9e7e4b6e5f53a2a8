// A change the user typed and has not saved, in every window with an
// editable grid: a save the database refuses (another user changed the row,
// or the database refused the statement) is told with its cause and the
// values typed and leaves a way out; the window can always be closed and
// the program quit; the other user's row stays as it is. Commands that
// write the same rows by statements of their own save the change first;
// "Обновить" asks; picks in the selectors settle the change before the
// grid is emptied.

#include "common/globals.h"
#include "db/data_module.h"
#include "db/data_module2.h"
#include "db/dataset.h"
#include "elective/elective_window.h"
#include "elective/stream_window.h"
#include "load/distribution_window.h"
#include "load/examiners_dialog.h"
#include "load/stream_group_dialogs.h"
#include "main/main_window.h"
#include "support/demo_fixture.h"
#include "support/distribution_fixture.h"
#include "support/elective_fixture.h"
#include "ui/dialogs.h"
#include "ui/pending_edit.h"

#include "demo/demo_facts.h"

#include <QtTest>

using namespace mivo;
using namespace mivo::db::demo::facts;
using ui::MsgButton;

namespace {

// How the database refuses the save in a case: another user saved the same
// field meanwhile, or the database refuses any change of the table.
enum class Cause { Stale, Database };
// What the user answers to the refusal.
enum class Answer { Discard, Keep };

} // namespace

Q_DECLARE_METATYPE(Cause)
Q_DECLARE_METATYPE(Answer)

namespace {

const QString kRefusedByDatabase = QStringLiteral("Таблица закрыта для изменений на время проверки");

// Makes the database refuse every UPDATE of a table, with its own text.
void refuseUpdates(const QString& file, const QString& table)
{
    test::probe(file, QStringLiteral("CREATE TRIGGER refuse_%1 BEFORE UPDATE ON %1 BEGIN SELECT RAISE(ABORT, '%2'); END")
                          .arg(table, kRefusedByDatabase));
}

// The refusal just shown: the cause, the values typed and the way out.
void checkRefusal(const ui::MessageRecord& box, Cause cause, const QString& typed)
{
    QCOMPARE(box.caption, QStringLiteral("MIVO"));
    QCOMPARE(box.buttons, MsgButton::Discard | MsgButton::Cancel);
    const QString expected = cause == Cause::Stale ? QStringLiteral("её изменил или удалил другой пользователь")
                                                   : kRefusedByDatabase;
    QVERIFY2(box.text.contains(expected), qPrintable(box.text));
    QVERIFY2(box.text.contains(QStringLiteral("Не сохранено: ") + typed), qPrintable(box.text));
}

void addCases()
{
    QTest::addColumn<Cause>("cause");
    QTest::addColumn<Answer>("answer");
    QTest::newRow("changed by another user, dropped") << Cause::Stale << Answer::Discard;
    QTest::newRow("changed by another user, kept") << Cause::Stale << Answer::Keep;
    QTest::newRow("refused by the database, dropped") << Cause::Database << Answer::Discard;
    QTest::newRow("refused by the database, kept") << Cause::Database << Answer::Keep;
}

bool saidSaved(const test::ScriptedDialogs& d)
{
    return d.messageTexts().contains(QStringLiteral("Сохранено"));
}

// The distribution window opened from the main window, as the user opens
// it, so that quitting the program asks it.
struct Program : test::ProgramFixture {
    Program()
    {
        if (!signIn(QStringLiteral("demo"), QStringLiteral("demo2026")))
            throw std::runtime_error("sign-in failed");
        form4->FormShow();
    }
    load::TForm1& distribution()
    {
        form4->RzBitBtn2.click();
        app::Form1->FormShow();
        app::Form1->DBLookupComboboxEh3.pick(kSpringHalfYear);
        app::Form1->DBLookupComboboxEh4.pick(kSemester6);
        app::Form1->DBLookupComboboxEh6.pick(kPropaedeutics);
        return *app::Form1;
    }
    elective::TForm10& elective()
    {
        form4->RzBitBtn3.click();
        elective::TForm10& f = *app::Form10;
        f.FormShow();
        // Смирнова's full-time stream 1 of "Рациональная фармакотерапия".
        f.DBLookupComboboxEh3.pick(1);
        f.DBLookupComboboxEh4.pick(9);
        f.DBLookupComboboxEh5.pick(4);
        f.DBLookupComboboxEh9.pick(4);
        f.DBLookupComboboxEh6.pick(107);
        f.DBLookupComboboxEh8.pick(2);
        f.DBLookupComboboxEh7.pick(1);
        return f;
    }
    QVariant probe(const QString& sql) { return test::probe(folder.databaseFile(), sql); }
};

// One value typed into the current row of a window's grid, and what another
// user saves into the same field meanwhile.
struct Edit {
    db::Dataset& rows;
    QString table, key, field;
    QVariant typed, other;
    QString otherStamp; // more of the other user's SET (a new stamp)
    QString named; // how the messages name the typed value
};

// Types the value, has the database refuse the save (by the case's cause),
// answers the refusal by the case's answer, then closes the window through
// closeQuery, checking each step against the rules above.
void refusedSaveThenClose(Program& p, const Edit& e, const std::function<void()>& save,
                          const std::function<bool()>& closeQuery)
{
    QFETCH(Cause, cause);
    QFETCH(Answer, answer);
    const qint64 id = e.rows.asInteger(e.key);
    const QString storedSql = QStringLiteral("SELECT IFNULL(%1, 0) FROM %2 WHERE %3 = %4").arg(e.field, e.table, e.key).arg(id);
    e.rows.setValue(e.field, e.typed);
    if (cause == Cause::Stale)
        p.probe(QStringLiteral("UPDATE %1 SET %2 = %3%4 WHERE %5 = %6")
                    .arg(e.table, e.field, e.other.toString(), e.otherStamp, e.key)
                    .arg(id));
    else
        refuseUpdates(p.folder.databaseFile(), e.table);
    const double stored = p.probe(storedSql).toDouble();
    p.dialogs.messages.clear();
    p.dialogs.answers = {answer == Answer::Discard ? MsgButton::Discard : MsgButton::Cancel};
    save();
    QVERIFY(!saidSaved(p.dialogs));
    QCOMPARE(p.dialogs.messages.size(), 1);
    checkRefusal(p.dialogs.messages[0], cause, e.named);

    if (answer == Answer::Discard) {
        QVERIFY(!e.rows.isEditing());
        QCOMPARE(e.rows.asInteger(e.key), id);
        QCOMPARE(e.rows.asFloat(e.field), stored);
        QVERIFY(closeQuery());
        QCOMPARE(p.dialogs.messages.size(), 1);
    } else {
        QVERIFY(e.rows.hasPendingChange());
        QCOMPARE(e.rows.asFloat(e.field), e.typed.toDouble());
        p.dialogs.answers = {MsgButton::Cancel};
        QVERIFY(!closeQuery());
        QCOMPARE(p.dialogs.messages.size(), 2);
        QCOMPARE(p.dialogs.messages[1].buttons, MsgButton::Save | MsgButton::Discard | MsgButton::Cancel);
        QVERIFY(p.dialogs.messages[1].text.contains(QStringLiteral("Не сохранено: ") + e.named));
        QCOMPARE(e.rows.asFloat(e.field), e.typed.toDouble());
        p.dialogs.answers = {MsgButton::Save, MsgButton::Discard};
        QVERIFY(closeQuery());
        QCOMPARE(p.dialogs.messages.size(), 4);
    }
    QCOMPARE(p.probe(storedSql).toDouble(), stored);
}

} // namespace


class PendingEditsTest : public QObject {
    Q_OBJECT

private slots:
    void init() { QLocale::setDefault(QLocale(QLocale::Russian, QLocale::Russia)); }
    void cleanup() { QLocale::setDefault(QLocale::c()); }

    // In each window a refused save is never "Сохранено" and names its
    // cause and the values typed. Dropped, the row shows what the database
    // holds and the window closes without a question; kept, the values
    // stay for correction, and closing (or quitting the program) asks once:
    // "back to editing" keeps everything, "Сохранить" tries again and asks
    // again, "Отменить изменения" closes. The other user's value survives.
    void distributionRefusedSave_data() { addCases(); }
    void distributionRefusedSave()
    {
        Program p;
        load::TForm1& f = p.distribution();
        db::Dataset& rows = p.dm->ADOQ_MIVO;
        QVERIFY(rows.locate(QStringLiteral("n_lk"), 36));
        refusedSaveThenClose(p, {rows, QStringLiteral("MIVO"), QStringLiteral("id_mivo"), QStringLiteral("n_sem"), 3.0,
                                 7.0, QStringLiteral(", QOR_update = '2030-01-01 00:00:00'"),
                                 QStringLiteral("Семинары: 3")},
                             [&] { f.RzBitBtn3.click(); }, [&] { return p.form4->FormCloseQuery(); });
    }

    void electiveRefusedSave_data() { addCases(); }
    void electiveRefusedSave()
    {
        Program p;
        elective::TForm10& f = p.elective();
        db::Dataset& rows = p.dm2->ADOQ_MIVOkrdt;
        QVERIFY(rows.isOpen() && rows.recordCount() > 0);
        refusedSaveThenClose(p, {rows, QStringLiteral("MIVOkrdt"), QStringLiteral("id_mivoKrdt"), QStringLiteral("n_pr"),
                                 14.5, 9.0, QString(), QStringLiteral("Практические: 14,5")},
                             [&] { f.RzBitBtn3.click(); }, [&] { return f.FormCloseQuery(); });
        QVERIFY(p.form4->FormCloseQuery());
    }

    void streamCountsRefusedSave_data() { addCases(); }
    void streamCountsRefusedSave()
    {
        Program p;
        elective::TForm10& f = p.elective();
        bool ran = false;
        p.dialogs.onModal<elective::TForm12>([&](elective::TForm12& s) {
            ran = true;
            s.FormShow();
            db::Dataset& c = s.ADOQ_MIVO_krdt_kolst;
            QVERIFY(c.isOpen() && c.recordCount() > 0);
            refusedSaveThenClose(p, {c, QStringLiteral("MIVO_krdt_kolst"), QStringLiteral("id_mivo_krdt_kolst"),
                                     QStringLiteral("kol_b"), 21, 30, QString(), QStringLiteral("Бюджетников: 21")},
                                 [&] { s.RzBitBtn6.click(); }, [&] { return s.FormCloseQuery(); });
        });
        f.RzBitBtn6.click();
        QVERIFY(ran);
        QVERIFY(p.form4->FormCloseQuery());
    }

    void examinersRefusedSave_data() { addCases(); }
    void examinersRefusedSave()
    {
        Program p;
        load::TForm1& f = p.distribution();
        bool ran = false;
        p.dialogs.onModal<load::TForm8>([&](load::TForm8& d) {
            ran = true;
            d.FormShow();
            db::Dataset& ex = d.ADOQ_MIVO_examenator;
            QVERIFY(ex.isOpen() && ex.recordCount() > 0);
            refusedSaveThenClose(p, {ex, QStringLiteral("MIVO_examenator"), QStringLiteral("id_MIVO_examenator"),
                                     QStringLiteral("chasy"), 6.5, 2.0, QString(), QStringLiteral("Часы: 6,5")},
                                 [&] { d.RzBitBtn3.click(); }, [&] { return d.FormCloseQuery(); });
        });
        f.RzBitBtn1.click();
        QVERIFY(ran);
        QVERIFY(p.form4->FormCloseQuery());
    }

    // Hours typed, then "Изменить часы лекций потока" completed: the typed
    // hours are saved before the dialog writes the teacher's rows, so
    // nothing is stale afterwards; refresh, close and quit all work.
    void commandSavesThePendingEditFirst()
    {
        Program p;
        load::TForm1& f = p.distribution();
        db::Dataset& rows = p.dm->ADOQ_MIVO;
        const qint64 id = p.probe(QStringLiteral("SELECT id_mivo FROM MIVO WHERE id_educ_sh = %1 AND n_lk > 0")
                                      .arg(kPropaedeutics))
                              .toLongLong();
        QVERIFY(rows.locate(QStringLiteral("id_mivo"), id));
        rows.setValue(QStringLiteral("n_sem"), 3.0);
        p.dialogs.onModal<load::TForm6>([&](load::TForm6& d) {
            d.FormShow();
            // Saved before the dialog opened.
            QCOMPARE(p.probe(QStringLiteral("SELECT n_sem FROM MIVO WHERE id_mivo = %1").arg(id)).toDouble(), 3.0);
            d.RzEdit2.setText(QStringLiteral("38"));
            d.RzBitBtn6.click();
        });
        f.N1Click();
        QCOMPARE(p.probe(QStringLiteral("SELECT n_lk || '/' || n_sem FROM MIVO WHERE id_mivo = %1").arg(id)).toString(),
                 QStringLiteral("38.0/3.0"));
        for (const ui::MessageRecord& m : p.dialogs.messages)
            QVERIFY2(m.caption != QLatin1String("MIVO"), qPrintable(m.text));
        QVERIFY(!rows.hasPendingChange());
        const qsizetype before = p.dialogs.messages.size();
        f.RzBitBtn4.click();
        QCOMPARE(rows.asFloat(QStringLiteral("n_lk")), 38.0);
        QVERIFY(p.form4->FormCloseQuery());
        QCOMPARE(p.dialogs.messages.size(), before);
    }

    // When that first save is refused, the dialog does not open at all.
    void commandDoesNotStartAfterARefusedSave()
    {
        Program p;
        load::TForm1& f = p.distribution();
        db::Dataset& rows = p.dm->ADOQ_MIVO;
        rows.first();
        const qint64 id = rows.asInteger(QStringLiteral("id_mivo"));
        rows.setValue(QStringLiteral("n_sem"), 3.0);
        p.probe(QStringLiteral("UPDATE MIVO SET QOR_update = '2030-01-01 00:00:00' WHERE id_mivo = %1").arg(id));
        for (const auto& command : std::vector<std::function<void()>> {[&] { f.N1Click(); }, [&] { f.N2Click(); },
                                                                         [&] { f.RzBitBtn6Click(); }}) {
            p.dialogs.messages.clear();
            p.dialogs.answers = {MsgButton::Cancel};
            command();
            QCOMPARE(p.dialogs.modalRuns, QStringList());
            QCOMPARE(p.dialogs.messages.size(), 1);
            checkRefusal(p.dialogs.messages[0], Cause::Stale, QStringLiteral("Семинары: 3"));
            QVERIFY(rows.hasPendingChange());
        }
    }

    // "Обновить" with a change pending asks first, and each answer leads
    // somewhere: saved, dropped (the row as stored), or nothing done.
    void refreshAsksFirst_data()
    {
        QTest::addColumn<MsgButton>("answer");
        QTest::addColumn<double>("shown");
        QTest::addColumn<double>("stored");
        QTest::addColumn<bool>("editing");
        QTest::newRow("save") << MsgButton::Save << 3.0 << 3.0 << false;
        QTest::newRow("discard") << MsgButton::Discard << 0.0 << 0.0 << false;
        QTest::newRow("back to editing") << MsgButton::Cancel << 3.0 << 0.0 << true;
    }
    void refreshAsksFirst()
    {
        QFETCH(MsgButton, answer);
        QFETCH(double, shown);
        QFETCH(double, stored);
        QFETCH(bool, editing);
        Program p;
        load::TForm1& f = p.distribution();
        db::Dataset& rows = p.dm->ADOQ_MIVO;
        rows.first();
        const qint64 id = rows.asInteger(QStringLiteral("id_mivo"));
        rows.setValue(QStringLiteral("n_sem"), 3.0);
        p.dialogs.answers = {answer};
        f.RzBitBtn4.click();
        QCOMPARE(p.dialogs.messages.size(), 1);
        QCOMPARE(p.dialogs.messages[0].buttons, MsgButton::Save | MsgButton::Discard | MsgButton::Cancel);
        QVERIFY(p.dialogs.messages[0].text.contains(QStringLiteral("Семинары: 3")));
        QCOMPARE(rows.isEditing(), editing);
        QCOMPARE(rows.asInteger(QStringLiteral("id_mivo")), id);
        QCOMPARE(rows.asFloat(QStringLiteral("n_sem")), shown);
        QCOMPARE(p.probe(QStringLiteral("SELECT IFNULL(n_sem, 0) FROM MIVO WHERE id_mivo = %1").arg(id)).toDouble(),
                 stored);
    }

    // A pick in a selector with a change the database refuses: dropped, the
    // cascade goes on; kept, the pick is undone and the values stay.
    void pickSettlesTheChange_data()
    {
        QTest::addColumn<Answer>("answer");
        QTest::newRow("dropped") << Answer::Discard;
        QTest::newRow("kept") << Answer::Keep;
    }
    void pickSettlesTheChange()
    {
        QFETCH(Answer, answer);
        Program p;
        load::TForm1& f = p.distribution();
        db::Dataset& rows = p.dm->ADOQ_MIVO;
        rows.first();
        const qint64 id = rows.asInteger(QStringLiteral("id_mivo"));
        rows.setValue(QStringLiteral("n_sem"), 3.0);
        p.probe(QStringLiteral("UPDATE MIVO SET n_sem = 5, QOR_update = '2030-01-01 00:00:00' WHERE id_mivo = %1")
                    .arg(id));
        p.dialogs.answers = {answer == Answer::Discard ? MsgButton::Discard : MsgButton::Cancel};
        f.DBLookupComboboxEh3.pick(kAutumnHalfYear);
        QCOMPARE(p.dialogs.messages.size(), 1);
        checkRefusal(p.dialogs.messages[0], Cause::Stale, QStringLiteral("Семинары: 3"));
        if (answer == Answer::Discard) {
            QCOMPARE(f.DBLookupComboboxEh3.key(), kAutumnHalfYear);
            QVERIFY(!rows.isOpen());
        } else {
            QCOMPARE(f.DBLookupComboboxEh3.key(), kSpringHalfYear);
            QCOMPARE(f.DBLookupComboboxEh6.key(), kPropaedeutics);
            QVERIFY(rows.hasPendingChange());
            QCOMPARE(rows.asFloat(QStringLiteral("n_sem")), 3.0);
        }
        QCOMPARE(p.probe(QStringLiteral("SELECT n_sem FROM MIVO WHERE id_mivo = %1").arg(id)).toDouble(), 5.0);
    }

    // Hours on a row without a teacher belong to nobody: such a row typed
    // here is not saved; with the teacher chosen it is.
    void hoursWithoutTeacherAreNotSaved()
    {
        Program p;
        load::TForm1& f = p.distribution();
        db::Dataset& rows = p.dm->ADOQ_MIVO;
        const int before = p.probe(QStringLiteral("SELECT COUNT(*) FROM MIVO")).toInt();
        rows.append();
        rows.setValue(QStringLiteral("n_pr"), 12.0);
        p.dialogs.answers = {MsgButton::Cancel};
        f.RzBitBtn3.click();
        QVERIFY(!saidSaved(p.dialogs));
        QCOMPARE(p.dialogs.messages.size(), 1);
        QVERIFY2(p.dialogs.messages[0].text.startsWith(QStringLiteral("Выберите преподавателя в столбце «ФИО»")),
                 qPrintable(p.dialogs.messages[0].text));
        QCOMPARE(p.probe(QStringLiteral("SELECT COUNT(*) FROM MIVO")).toInt(), before);
        QCOMPARE(rows.state(), db::Dataset::State::Insert);

        db::Dataset& teachers = p.dm->ADOQ_t_fio;
        rows.setValue(QStringLiteral("id_teacher"), teachers.value(0, teachers.fieldIndex(QStringLiteral("id_teacher"))));
        f.RzBitBtn3.click();
        QVERIFY(saidSaved(p.dialogs));
        QCOMPARE(p.probe(QStringLiteral("SELECT COUNT(*) FROM MIVO")).toInt(), before + 1);
    }

    // After "Сохранено" the grid stays on the row the user saved.
    void saveKeepsTheCurrentRow()
    {
        Program p;
        load::TForm1& f = p.distribution();
        db::Dataset& rows = p.dm->ADOQ_MIVO;
        QVERIFY(rows.recordCount() >= 2);
        rows.moveTo(1);
        const qint64 id = rows.asInteger(QStringLiteral("id_mivo"));
        rows.setValue(QStringLiteral("n_sem"), 2.0);
        f.RzBitBtn3.click();
        QVERIFY(saidSaved(p.dialogs));
        QCOMPARE(rows.currentRow(), 1);
        QCOMPARE(rows.asInteger(QStringLiteral("id_mivo")), id);
    }
};

QTEST_MAIN(PendingEditsTest)
#include "test_pending_edits.moc"
