// The stream windows of the elective window on the demo database: the
// stream window (Form12) with its student-count grid, the add-stream
// (Form13) and edit-stream (Form14) dialogs, run through the windows'
// buttons with scripted modal runs.

#include "app/startup_view.h"
#include "common/globals.h"
#include "db/data_module.h"
#include "db/data_module2.h"
#include "elective/elective_window.h"
#include "elective/stream_dialogs.h"
#include "elective/stream_window.h"
#include "main/main_window.h"
#include "support/elective_fixture.h"
#include "support/screen_helpers.h"
#include "support/statement_recorder.h"
#include "ui/dialogs.h"
#include "ui/qt/data_grid.h"

#include <QAbstractButton>
#include <QComboBox>
#include <QLineEdit>
#include <QMdiSubWindow>
#include <QtTest>

using namespace mivo;
using elective::TForm12;
using elective::TForm13;
using elective::TForm14;

namespace {

// "Рациональная фармакотерапия" (3 credits, exam), autumn, 9th semester,
// "Фармацевтический факультет" (4). Full-time speciality 4 (entry 107,
// o_z 0) and extramural speciality 5 (entry 108, o_z 1, form 3).
struct Elective {
    int speciality, entry, oz, form;
};
const Elective kFullTime {4, 107, 0, 1};
const Elective kExtramural {5, 108, 1, 3};

// Teachers of the department: Смирнова (2) has full-time stream 1 (a
// lecture and a practical row) and extramural stream 2; Шевченко (1) has
// full-time streams 1, 2 and 5; Наумов (3) has none of this discipline.
constexpr int kSmirnova = 2;
constexpr int kShevchenko = 1;
constexpr int kNaumov = 3;

QString conditions(int teacher, const Elective& e)
{
    return QStringLiteral(
               " WHERE id_a_year =4 and id_w_s =1 and id_kafedra =1 and id_teacher =%1 and id_discipline =26 "
               "and kredit =3 and id_examination =2 and id_o_z = %2  and id_f_educ =%3")
        .arg(teacher)
        .arg(e.oz)
        .arg(e.form);
}

QString streamList(int teacher, const Elective& e)
{
    return QStringLiteral("SELECT subgroup,id_mivoKrdt,dbo.vid_zaniatiy.id_vid_zaniatiy,id_ebe_var, "
                          "dbo.vid_zaniatiy.name_vid_zaniatiy, dop_potokname FROM dbo.MIVOkrdt INNER JOIN "
                          "dbo.vid_zaniatiy ON dbo.MIVOkrdt.id_vid_zaniatiy = dbo.vid_zaniatiy.id_vid_zaniatiy")
        + conditions(teacher, e) + QStringLiteral(" ORDER BY subgroup");
}

const QString kFacultyList = QStringLiteral(
    "SELECT dbo.educ_sh.id_faculty, dbo.faculty.[p23-1] AS faculty FROM dbo.educ_sh INNER JOIN dbo.faculty ON "
    "dbo.educ_sh.id_faculty = dbo.faculty.id_faculty WHERE dbo.educ_sh.id_a_year =4 AND dbo.educ_sh.id_semester =9 AND "
    "dbo.educ_sh.Krdt = 3 AND dbo.educ_sh.id_discipline =26 AND dbo.educ_sh.id_kafedra = 1 AND dbo.educ_sh.isSelect = "
    "1 "
    "GROUP BY dbo.educ_sh.id_faculty, dbo.faculty.[p23-1] ORDER BY faculty");

QString countStatement(int row, int teacher, int stream, const Elective& e)
{
    return QStringLiteral("SELECT * FROM dbo.MIVO_krdt_kolst WHERE (id_mivokrdt =%1)  OR ((id_w_s =1)  AND "
                          "(id_discipline =26)  AND (id_teacher =%2)  AND (id_a_year =4)  AND (id_kafedra =1)  AND "
                          "(id_examination =2)  AND (subgroup =%3) AND id_mivokrdt IN (SELECT id_mivoKrdt FROM "
                          "dbo.MIVOkrdt")
               .arg(row)
               .arg(teacher)
               .arg(stream)
        + conditions(teacher, e) + QStringLiteral(" and subgroup =%1))").arg(stream);
}

QString nextNumberStatement(int teacher, const Elective& e)
{
    return QStringLiteral("SELECT ISNULL(subgroup_max, 0) AS subgroup_max FROM (SELECT TOP (1) MAX(subgroup) AS "
                          "subgroup_max FROM dbo.MIVOkrdt")
        + conditions(teacher, e) + QStringLiteral(") AS TT");
}

struct Streams : test::ElectiveFixture {
    Streams() { open(); }

    // The elective window down to the teacher (and the stream, unless 0).
    void choose(const Elective& e, int teacher, int stream = 0)
    {
        f->DBLookupComboboxEh3.pick(1);
        f->DBLookupComboboxEh4.pick(9);
        f->DBLookupComboboxEh5.pick(4);
        f->DBLookupComboboxEh9.pick(e.speciality);
        f->DBLookupComboboxEh6.pick(e.entry);
        f->DBLookupComboboxEh8.pick(teacher);
        if (stream)
            f->DBLookupComboboxEh7.pick(stream);
    }

    // Opens the stream window with "Управление потоками": shown, the script,
    // then closed as the user closes it (the close query first).
    void run(std::function<void(TForm12&)> script)
    {
        p.dialogs.onModal<TForm12>([script](TForm12& s) {
            s.FormShow();
            script(s);
            if (s.FormCloseQuery())
                s.FormClose();
        });
        f->RzBitBtn6.click();
    }
    template <typename Dialog> void onDialog(std::function<void(Dialog&)> script)
    {
        p.dialogs.onModal<Dialog>([script](Dialog& d) {
            d.FormShow();
            script(d);
            d.FormClose();
        });
    }

    int count(const QString& sql) { return probe(sql).toInt(); }
    bool step(const std::function<void()>& fn) { return ui::runStep(p.dialogs, fn); }
    db::Dataset& list() { return p.dm2->ADOQ_subgroup; }
    QStringList numbers()
    {
        QStringList out;
        for (int r = 0; r < list().recordCount(); ++r)
            out << list().value(r, list().fieldIndex(QStringLiteral("subgroup"))).toString();
        return out;
    }
};

// The kol_b and kol_k of the count grid's rows, "b/k" each.
QStringList counts(TForm12& s)
{
    db::Dataset& c = s.ADOQ_MIVO_krdt_kolst;
    QStringList out;
    for (int r = 0; r < c.recordCount(); ++r)
        out << c.value(r, c.fieldIndex(QStringLiteral("kol_b"))).toString() + QLatin1Char('/')
                + c.value(r, c.fieldIndex(QStringLiteral("kol_k"))).toString();
    return out;
}

} // namespace

class StreamWindowsTest : public QObject {
    Q_OBJECT

private slots:
    void init() { QLocale::setDefault(QLocale(QLocale::Russian, QLocale::Russia)); }
    void cleanup() { QLocale::setDefault(QLocale::c()); }

    // Opened with a stream chosen in the elective window: the selection in
    // the band, the statements in order, the stream chosen here too with its
    // kind, name and student counts.
    void shownWithTheElectiveStream()
    {
        Streams w;
        w.choose(kFullTime, kSmirnova, 1);
        test::StatementRecorder rec(w.p.dm->ADOCon);
        bool ran = false;
        w.run([&](TForm12& s) {
            ran = true;
            QCOMPARE(rec.statements,
                     (QStringList {kFacultyList, streamList(kSmirnova, kFullTime),
                                   countStatement(41, kSmirnova, 1, kFullTime)}));
            QCOMPARE(s.cxTextEdit1.text(), QStringLiteral("Кафедра внутренних болезней"));
            QCOMPARE(s.cxTextEdit3.text(), w.f->DBLookupComboboxEh3.text());
            QCOMPARE(s.cxTextEdit5.text(), w.f->DBLookupComboboxEh5.text());
            QCOMPARE(s.cxTextEdit6.text(), QStringLiteral("Рациональная фармакотерапия"));
            QCOMPARE(s.cxTextEdit7.text(), QStringLiteral("Смирнова Надежда Олеговна"));
            QVERIFY(s.cxTextEdit7.readOnly());
            // Stream 1 has two rows: listed twice, the first one chosen.
            QCOMPARE(w.numbers(), (QStringList {QStringLiteral("1"), QStringLiteral("1")}));
            QCOMPARE(s.DBLookupComboboxEh1.text(), QStringLiteral("1"));
            QCOMPARE(s.id_mivoKrdt, QStringLiteral("41"));
            QCOMPARE(s.id_vid_zaniatiy, 1);
            QCOMPARE(s.DBEditEh1.text(), QStringLiteral("Лекция"));
            QCOMPARE(s.DBEditEh2.text(), QStringLiteral("Фарм1, 5-курс, 1,2 -группа"));
            QCOMPARE(counts(s), QStringList {QStringLiteral("6/6")});
            QCOMPARE(s.ADOQ_MIVO_krdt_kolst.asString(QStringLiteral("faculty")), QStringLiteral("Фарм."));
            QCOMPARE(s.ADOQ_MIVO_krdt_kolst.asInteger(QStringLiteral("Vsego")), 12);
            // An exported count grid names the stream it belongs to.
            const QStringList title = s.DBGridEh1.exportTitle();
            QCOMPARE(title.first(), QStringLiteral("Поток: Плановое количество студентов на потоке"));
            for (const QString& line :
                 {QStringLiteral("Кафедра: Кафедра внутренних болезней"),
                  QStringLiteral("Преподаватель: Смирнова Надежда Олеговна"), QStringLiteral("Поток: 1"),
                  QStringLiteral("Вид занятий: Лекция"), QStringLiteral("Название потока: Фарм1, 5-курс, 1,2 -группа")})
                QVERIFY2(title.contains(line), qPrintable(line));
        });
        QVERIFY(ran);
        QCOMPARE(w.p.dialogs.modalRuns, QStringList {QStringLiteral("Form12")});
        QVERIFY(!app::Form12);
    }

    // Without a stream in the elective window none is chosen: the count
    // grid holds nothing, and its commands say what is missing.
    void commandsWithoutAStream()
    {
        Streams w;
        w.choose(kFullTime, kSmirnova);
        w.run([&](TForm12& s) {
            QVERIFY(s.DBLookupComboboxEh1.isEmpty());
            QVERIFY(!s.ADOQ_MIVO_krdt_kolst.isOpen());
            // The list's current row is its first stream, which nobody chose:
            // no kind or name is shown for it.
            QVERIFY(!w.list().isEmpty());
            QCOMPARE(s.DBEditEh1.text(), QString());
            QCOMPARE(s.DBEditEh2.text(), QString());
            test::StatementRecorder rec(w.p.dm->ADOCon);
            s.RzBitBtn4.click();
            s.RzBitBtn2.click();
            s.RzBitBtn7.click();
            s.RzBitBtn5.click(); // "Отмена" reads nothing
            s.RzBitBtn6.click(); // nothing to save
            QCOMPARE(
                w.p.dialogs.messageTexts(),
                (QStringList {QStringLiteral("Выберите поток"), QStringLiteral("Выберите поток для редактирования"),
                              TForm12::chooseStreamToDeleteMessage()}));
            for (const ui::MessageRecord& m : w.p.dialogs.messages)
                QCOMPARE(m.caption, QString());
            QVERIFY(rec.statements.isEmpty());
            QVERIFY(!s.ADOQ_MIVO_krdt_kolst.isOpen());
        });
    }

    // "Сохранить" with no stream in the list says so; with a stream and no
    // change it does nothing at all.
    void saveWithoutChanges()
    {
        Streams w;
        w.choose(kFullTime, kNaumov);
        w.run([&](TForm12& s) {
            s.RzBitBtn6.click();
            QCOMPARE(w.p.dialogs.messageTexts(), QStringList {QStringLiteral("Отсутствует поток")});
        });
        Streams v;
        v.choose(kFullTime, kSmirnova, 1);
        v.run([&](TForm12& s) {
            test::StatementRecorder rec(v.p.dm->ADOCon);
            s.RzBitBtn6.click();
            QVERIFY(rec.statements.isEmpty());
            QVERIFY(v.p.dialogs.messages.isEmpty());
        });
    }

    // A count row entered, saved, edited and cancelled, deleted: each
    // written at once and told.
    void countRows()
    {
        Streams w;
        w.choose(kFullTime, kSmirnova, 1);
        w.run([&](TForm12& s) {
            db::Dataset& c = s.ADOQ_MIVO_krdt_kolst;
            s.RzBitBtn4.click();
            QCOMPARE(c.state(), db::Dataset::State::Insert);
            c.setValue(QStringLiteral("faculty"), QStringLiteral("Фарм."));
            c.setValue(QStringLiteral("kol_b"), 17);
            // Vsego follows at once, with kol_k NULL counting 0.
            QCOMPARE(c.asInteger(QStringLiteral("Vsego")), 17);
            s.RzBitBtn6.click();
            QCOMPARE(w.p.dialogs.messageTexts(), QStringList {QStringLiteral("Сохранено")});
            QCOMPARE(w.probe(QStringLiteral("SELECT id_mivokrdt || ',' || id_faculty || ',' || kol_b || ',' || "
                                            "ifnull(kol_k, 'NULL') || ',' || id_a_year || ',' || id_kafedra || ',' || "
                                            "id_teacher || ',' || id_discipline || ',' || subgroup || ',' || "
                                            "id_examination || ',' || id_w_s || ',' || id_vid_zaniatiy FROM "
                                            "MIVO_krdt_kolst WHERE kol_b = 17"))
                         .toString(),
                     QStringLiteral("41,4,17,NULL,4,1,2,26,1,2,1,1"));
            QCOMPARE(c.recordCount(), 2);

            // Typed, then "Отмена": the stored values come back.
            QVERIFY(c.locate(QStringLiteral("kol_b"), 6));
            c.setValue(QStringLiteral("kol_b"), 60);
            s.RzBitBtn5.click();
            QVERIFY(!c.hasPendingChange());
            QCOMPARE(counts(s).count(QStringLiteral("6/6")), 1);
            QCOMPARE(w.count(QStringLiteral("SELECT COUNT(*) FROM MIVO_krdt_kolst WHERE kol_b = 60")), 0);

            // "Удалить " deletes the current row without asking.
            QVERIFY(c.locate(QStringLiteral("kol_b"), 17));
            s.RzBitBtn7.click();
            QCOMPARE(w.p.dialogs.messageTexts().last(), QStringLiteral("Удалено"));
            QCOMPARE(w.p.dialogs.messages.last().caption, QString());
            QCOMPARE(w.count(QStringLiteral("SELECT COUNT(*) FROM MIVO_krdt_kolst WHERE kol_b = 17")), 0);
            QCOMPARE(counts(s), QStringList {QStringLiteral("6/6")});

            // The last row gone, "Удалить " says there is nothing to delete.
            s.RzBitBtn7.click();
            QVERIFY(c.isEmpty());
            w.p.dialogs.messages.clear();
            QVERIFY(w.step([&] { s.RzBitBtn7.click(); }));
            QCOMPARE(w.p.dialogs.messageTexts(), QStringList {TForm12::nothingToDeleteMessage()});
        });
    }

    // A count row edited and left unsaved is saved when the window closes,
    // and the elective window's stream list is read again, with or without
    // a change; the stream chosen there stays chosen (its rows read again)
    // while it still exists, and is cleared when it is gone meanwhile.
    void closingSavesAndRefreshesTheElectiveWindow_data()
    {
        QTest::addColumn<bool>("edit");
        QTest::addColumn<bool>("streamGone");
        QTest::newRow("edited") << true << false;
        QTest::newRow("unchanged") << false << false;
        QTest::newRow("stream deleted meanwhile") << false << true;
    }
    void closingSavesAndRefreshesTheElectiveWindow()
    {
        QFETCH(bool, edit);
        QFETCH(bool, streamGone);
        Streams w;
        w.choose(kFullTime, kSmirnova, 1);
        QVERIFY(w.rows().isOpen());
        test::StatementRecorder rec(w.p.dm->ADOCon);
        w.run([&](TForm12& s) {
            if (edit)
                s.ADOQ_MIVO_krdt_kolst.setValue(QStringLiteral("kol_k"), 7);
            if (streamGone)
                w.probe(QStringLiteral("DELETE FROM MIVOkrdt WHERE id_teacher = 2 AND subgroup = 1 AND id_o_z = 0 "
                                       "AND id_discipline = 26"));
            rec.clear();
        });
        QCOMPARE(w.count(QStringLiteral("SELECT kol_k FROM MIVO_krdt_kolst WHERE id_mivo_krdt_kolst = 30")),
                 edit ? 7 : 6);
        QVERIFY(rec.statements.filter(QStringLiteral("EXEC GetKPVMIVO")).size() == 1);
        QVERIFY(w.p.dm2->ADOQ_potok.isOpen());
        if (streamGone) {
            QVERIFY(w.f->DBLookupComboboxEh7.isEmpty());
            QVERIFY(!w.rows().isOpen());
            QVERIFY(rec.statements.filter(QStringLiteral("FROM mivoKrdt")).isEmpty());
        } else {
            QCOMPARE(w.f->DBLookupComboboxEh7.value().toInt(), 1);
            QVERIFY(!w.f->DBLookupComboboxEh7.text().isEmpty());
            QVERIFY(w.rows().isOpen());
            QCOMPARE(w.rows().recordCount(), 2);
            QCOMPARE(rec.statements.filter(QStringLiteral("FROM mivoKrdt")).size(), 1);
            QCOMPARE(w.f->RzLabel26.caption(), QStringLiteral("12"));
        }
        QVERIFY(w.p.dialogs.messages.isEmpty());
    }

    // The kind and name follow the stream the box shows: empty with none,
    // the stream's own when one is picked, empty again when the box is
    // emptied; the name's hint holds it whole. A teacher with no stream
    // shows nothing.
    void detailsFollowTheChosenStream()
    {
        Streams w;
        w.choose(kFullTime, kShevchenko);
        w.run([&](TForm12& s) {
            QCOMPARE(s.DBEditEh2.text(), QString());
            s.DBLookupComboboxEh1.pick(2);
            QVERIFY(!s.DBEditEh1.text().isEmpty());
            const QString name = w.probe(QStringLiteral("SELECT dop_potokname FROM MIVOkrdt WHERE id_teacher = 1 AND "
                                                        "subgroup = 2 AND id_discipline = 26 AND id_o_z = 0"))
                                     .toString();
            QVERIFY(!name.isEmpty());
            QCOMPARE(s.DBEditEh2.text(), name);
            QCOMPARE(s.DBEditEh2.hint(), name);
            s.DBLookupComboboxEh1.clear();
            QCOMPARE(s.DBEditEh1.text(), QString());
            QCOMPARE(s.DBEditEh2.text(), QString());
            QCOMPARE(s.DBEditEh2.hint(), QString());
        });
        Streams v;
        v.choose(kFullTime, kNaumov);
        v.run([&](TForm12& s) {
            QVERIFY(v.list().isEmpty());
            QCOMPARE(s.DBEditEh1.text(), QString());
            QCOMPARE(s.DBEditEh2.text(), QString());
        });
    }

    // "Удалить " with a stream number the list lacks says so, not that the
    // stream has no rows.
    void deleteWithAStreamNotListed()
    {
        Streams w;
        w.choose(kFullTime, kSmirnova);
        w.run([&](TForm12& s) {
            s.DBLookupComboboxEh1.setValue(7);
            w.p.dialogs.messages.clear();
            test::StatementRecorder rec(w.p.dm->ADOCon);
            s.RzBitBtn7.click();
            QCOMPARE(w.p.dialogs.messageTexts(), QStringList {s.notListedMessage()});
            QVERIFY(rec.statements.isEmpty());
        });
    }

    // A count row edited and not saved when another stream is chosen is
    // saved to the stream it was read for, as leaving the row saves it.
    void anotherStreamChosenWithAnEdit()
    {
        Streams w;
        w.choose(kFullTime, kShevchenko, 1);
        w.run([&](TForm12& s) {
            s.ADOQ_MIVO_krdt_kolst.setValue(QStringLiteral("kol_b"), 77);
            s.DBLookupComboboxEh1.pick(2);
            QCOMPARE(counts(s), QStringList {QStringLiteral("6/4")});
        });
        QCOMPARE(w.probe(QStringLiteral("SELECT id_mivokrdt || ',' || subgroup || ',' || kol_b FROM MIVO_krdt_kolst "
                                        "WHERE id_mivo_krdt_kolst = 32"))
                     .toString(),
                 QStringLiteral("44,1,77"));
        QVERIFY(w.p.dialogs.messages.isEmpty());
    }

    // The next free number: 1 when the teacher has no stream, one more
    // than the highest otherwise (gaps are not reused), counted among the
    // streams of the chosen speciality's o_z.
    void nextNumber_data()
    {
        QTest::addColumn<int>("teacher");
        QTest::addColumn<bool>("extramural");
        QTest::addColumn<int>("number");
        QTest::newRow("none") << kNaumov << false << 1;
        QTest::newRow("1, 2 and 5") << kShevchenko << false << 6;
        QTest::newRow("full-time 1") << kSmirnova << false << 2;
        QTest::newRow("extramural 2") << kSmirnova << true << 3;
    }
    void nextNumber()
    {
        QFETCH(int, teacher);
        QFETCH(bool, extramural);
        QFETCH(int, number);
        const Elective& e = extramural ? kExtramural : kFullTime;
        Streams w;
        w.choose(e, teacher);
        test::StatementRecorder rec(w.p.dm->ADOCon);
        w.onDialog<TForm13>([&](TForm13& d) {
            QCOMPARE(rec.statements.last(), nextNumberStatement(teacher, e));
            QCOMPARE(d.RzNumericEdit1.value(), std::optional<qint64>(number));
            QVERIFY(d.DBLookupComboboxEh1.isEmpty());
            QVERIFY(d.Edit2.text().isEmpty());
        });
        w.run([&](TForm12& s) { s.RzBitBtn1.click(); });
        QCOMPARE(w.p.dialogs.modalRuns, (QStringList {QStringLiteral("Form12"), QStringLiteral("Form13")}));
    }

    // The number field groups thousands and writes a negative number in
    // brackets.
    void numberDisplay()
    {
        ui::NumericEdit n(QStringLiteral("RzNumericEdit1"), 1);
        QCOMPARE(n.displayText(), QStringLiteral("1"));
        n.setValue(1234567);
        QCOMPARE(n.displayText(), QStringLiteral("1\u00A0234\u00A0567"));
        QCOMPARE(n.text(), QStringLiteral("1234567"));
        n.setValue(-5);
        QCOMPARE(n.displayText(), QStringLiteral("(5)"));
    }

    // Leaving the name field tidies the name.
    void nameTidying_data()
    {
        QTest::addColumn<QString>("typed");
        QTest::addColumn<QString>("tidy");
        QTest::newRow("sample in capitals") << QStringLiteral("  ЛЕЧ1, 3-КУРС, 1,2,3,4,5 -ГРУППА   ")
                                            << QStringLiteral("Леч1, 3-курс, 1,2,3,4,5 -группа");
        QTest::newRow("one character") << QStringLiteral("ф") << QStringLiteral("Ф");
        QTest::newRow("blanks only") << QStringLiteral("    ") << QString();
        QTest::newRow("tab and line break") << QStringLiteral("\tёЖ\n") << QStringLiteral("Ёж");
    }
    void nameTidying()
    {
        QFETCH(QString, typed);
        QFETCH(QString, tidy);
        Streams w;
        w.choose(kFullTime, kNaumov);
        w.onDialog<TForm13>([&](TForm13& d) {
            d.Edit2.setText(typed);
            d.Edit2Exit();
            QCOMPARE(d.Edit2.text(), tidy);
        });
        w.run([&](TForm12& s) { s.RzBitBtn1.click(); });
    }

    // Creation is refused, and nothing sent, without a kind of classes
    // (its list opens), with a name of blanks (the focus goes there) or a
    // name longer than the database keeps.
    void creationRefused_data()
    {
        QTest::addColumn<int>("kind");
        QTest::addColumn<QString>("name");
        QTest::addColumn<QString>("message");
        QTest::addColumn<int>("dropDowns");
        QTest::addColumn<int>("focus");
        QTest::newRow("no kind") << 0 << QStringLiteral("Леч1") << QStringLiteral("Выберите поле «Вид занятий»") << 1
                                 << 0;
        QTest::newRow("blank name") << 2 << QStringLiteral("   ")
                                    << QStringLiteral("Поле «Название потока» не должно быть пустым") << 0 << 1;
        QTest::newRow("name too long") << 2 << QString(251, QLatin1Char('x')) << TForm13::nameTooLongMessage() << 0
                                       << 1;
    }
    void creationRefused()
    {
        QFETCH(int, kind);
        QFETCH(QString, name);
        QFETCH(QString, message);
        QFETCH(int, dropDowns);
        QFETCH(int, focus);
        Streams w;
        w.choose(kFullTime, kNaumov);
        const int before = w.count(QStringLiteral("SELECT COUNT(*) FROM MIVOkrdt"));
        w.onDialog<TForm13>([&](TForm13& d) {
            if (kind)
                d.DBLookupComboboxEh1.pick(kind);
            d.Edit2.setText(name);
            test::StatementRecorder rec(w.p.dm->ADOCon);
            d.RzBitBtn2.click();
            QVERIFY(rec.statements.isEmpty());
            QCOMPARE(w.p.dialogs.messageTexts(), QStringList {message});
            QCOMPARE(w.p.dialogs.messages.first().caption, QString());
            QCOMPARE(d.DBLookupComboboxEh1.dropDownRequests(), dropDowns);
            QCOMPARE(d.Edit2.focusRequests(), focus);
            QCOMPARE(d.modalResult(), ui::ModalResult::None);
        });
        w.run([&](TForm12& s) { s.RzBitBtn1.click(); });
        QCOMPARE(w.count(QStringLiteral("SELECT COUNT(*) FROM MIVOkrdt")), before);
    }

    // A stream created end to end: the procedure gets every value (the
    // user's login and the name with their quotes doubled), "Добавлено",
    // the new stream chosen in the stream window, and a count row entered
    // next is attached to the new stream's row.
    void createAndCount()
    {
        Streams w;
        w.p.form4->QOR_User = QStringLiteral("d'emo");
        w.choose(kFullTime, kNaumov);
        const int ebe = w.f->id_ebe_var_kpv;
        test::StatementRecorder rec(w.p.dm->ADOCon);
        w.onDialog<TForm13>([&](TForm13& d) {
            d.DBLookupComboboxEh1.pick(2);
            d.Edit2.setText(QStringLiteral("  фарм1, 5-КУРС, «О'НИЛ» "));
            rec.clear();
            d.RzBitBtn2.click();
            QCOMPARE(d.Edit2.text(), QStringLiteral("Фарм1, 5-курс, «о'нил»"));
            QCOMPARE(
                rec.statements.first(),
                QStringLiteral("EXEC [dbo].[SP_insert_MIVOkrdt_MIVO_krdt_kolst]   @id_educ_sh =107, @id_a_year =4, "
                               "@id_w_s =1, @id_semester =9, @id_kafedra =1, @id_teacher =3, @id_discipline =26, "
                               "@kredit =3, @id_vid_zaniatiy =2, @subgroup =1, @QOR_user =N'd''emo', "
                               "@id_examination =2, @plan_fakt =0, @id_o_z = 0, @id_f_educ =1, @id_ebe_var =%1, "
                               "@dop_potokname =N'Фарм1, 5-курс, «о''нил»', @id_faculty =4")
                    .arg(ebe));
            QCOMPARE(w.p.dialogs.messageTexts(), QStringList {QStringLiteral("Добавлено")});
            QCOMPARE(d.modalResult(), ui::ModalResult::Ok);
        });
        w.run([&](TForm12& s) {
            s.RzBitBtn1.click();
            const QString made
                = w.probe(
                       QStringLiteral("SELECT id_mivoKrdt FROM MIVOkrdt WHERE id_teacher = 3 AND id_discipline = 26"))
                      .toString();
            QVERIFY(!made.isEmpty());
            QCOMPARE(s.DBLookupComboboxEh1.text(), QStringLiteral("1"));
            QCOMPARE(s.id_mivoKrdt, made);
            QCOMPARE(s.id_vid_zaniatiy, 2);
            QCOMPARE(s.DBEditEh2.text(), QStringLiteral("Фарм1, 5-курс, «о'нил»"));
            // The procedure's own row for the elective window's faculty.
            QCOMPARE(counts(s), QStringList {QStringLiteral("0/0")});
            s.RzBitBtn4.click();
            s.ADOQ_MIVO_krdt_kolst.setValue(QStringLiteral("id_faculty"), 4);
            s.ADOQ_MIVO_krdt_kolst.setValue(QStringLiteral("kol_b"), 9);
            s.ADOQ_MIVO_krdt_kolst.setValue(QStringLiteral("kol_k"), 3);
            s.RzBitBtn6.click();
            QCOMPARE(w.probe(QStringLiteral("SELECT id_mivokrdt || ',' || subgroup || ',' || id_teacher || ',' || "
                                            "id_vid_zaniatiy FROM MIVO_krdt_kolst WHERE kol_b = 9 AND kol_k = 3"))
                         .toString(),
                     made + QStringLiteral(",1,3,2"));
        });
        QCOMPARE(w.probe(QStringLiteral("SELECT QOR_user FROM MIVOkrdt WHERE id_teacher = 3 AND id_discipline = 26"))
                     .toString(),
                 QStringLiteral("d'emo"));
        // Back in the elective window the new stream is listed.
        QCOMPARE(w.p.dm2->ADOQ_potok.recordCount(), 1);
        w.f->DBLookupComboboxEh7.pick(1);
        QVERIFY(w.f->DBLookupComboboxEh7.text().startsWith(QStringLiteral("Поток 1")));
        QCOMPARE(w.rows().recordCount(), 1);
    }

    // A creation the database refuses leaves the dialog open with its
    // inputs, says nothing of success and leaves the stream window as it
    // was.
    void refusedCreation()
    {
        Streams w;
        w.choose(kFullTime, kShevchenko, 2);
        w.onDialog<TForm13>([&](TForm13& d) {
            // Meanwhile another user took number 6.
            w.p.dm->ADOCon.execute(QStringLiteral(
                "INSERT INTO MIVOkrdt (id_f_educ, id_o_z, id_a_year, id_w_s, id_semester, id_kafedra, id_teacher, "
                "id_discipline, kredit, id_examination, subgroup, id_vid_zaniatiy) VALUES (1, 0, 4, 1, 9, 1, 1, 26, 3, "
                "2, 6, 2)"));
            d.DBLookupComboboxEh1.pick(2);
            d.Edit2.setText(QStringLiteral("Фарм6"));
            QVERIFY(!w.step([&] { d.RzBitBtn2.click(); }));
            QCOMPARE(w.p.dialogs.messages.size(), 1);
            QCOMPARE(w.p.dialogs.messages.first().caption, QStringLiteral("MIVO"));
            QVERIFY(w.p.dialogs.messages.first().text.contains(QStringLiteral("уже есть")));
            QCOMPARE(d.modalResult(), ui::ModalResult::None);
            QCOMPARE(d.Edit2.text(), QStringLiteral("Фарм6"));
            QCOMPARE(app::Form12->DBLookupComboboxEh1.text(), QStringLiteral("2"));
        });
        w.run([&](TForm12& s) {
            s.RzBitBtn1.click();
            QCOMPARE(counts(s), QStringList {QStringLiteral("6/4")});
        });
    }

    // A stream the list does not show after the procedure ran is not
    // reported as made: the dialog stays open, the stream window keeps the
    // stream it showed.
    void creationNotConfirmed()
    {
        Streams w;
        w.choose(kFullTime, kShevchenko, 2);
        // The database files the new row under a kind the list leaves out.
        w.probe(QStringLiteral("CREATE TRIGGER hide AFTER INSERT ON MIVOkrdt BEGIN UPDATE MIVOkrdt SET "
                               "id_vid_zaniatiy = 99 WHERE id_mivoKrdt = NEW.id_mivoKrdt; END"));
        w.onDialog<TForm13>([&](TForm13& d) {
            d.DBLookupComboboxEh1.pick(2);
            d.Edit2.setText(QStringLiteral("Фарм6"));
            d.RzBitBtn2.click();
            QCOMPARE(w.p.dialogs.messageTexts(), QStringList {TForm13::notCreatedMessage(QStringLiteral("6"))});
            QCOMPARE(d.modalResult(), ui::ModalResult::None);
            QCOMPARE(app::Form12->DBLookupComboboxEh1.text(), QStringLiteral("2"));
            QCOMPARE(app::Form12->id_mivoKrdt, QStringLiteral("45"));
        });
        w.run([&](TForm12& s) {
            s.RzBitBtn1.click();
            QCOMPARE(counts(s), QStringList {QStringLiteral("6/4")});
        });
    }

    // Streams of a speciality whose o_z is 1 are listed, numbered among
    // themselves and created with that o_z: two new streams get 1 and 2.
    void extramuralStreams()
    {
        Streams w;
        w.choose(kExtramural, kSmirnova, 2);
        w.run([&](TForm12& s) {
            QCOMPARE(w.numbers(), QStringList {QStringLiteral("2")});
            QCOMPARE(s.DBLookupComboboxEh1.text(), QStringLiteral("2"));
            QCOMPARE(counts(s), QStringList {QStringLiteral("0/10")});
        });
        QVERIFY(w.p.dialogs.messages.isEmpty());

        Streams v;
        v.choose(kExtramural, kNaumov);
        QStringList made;
        v.onDialog<TForm13>([&](TForm13& d) {
            made << d.RzNumericEdit1.text();
            d.DBLookupComboboxEh1.pick(1);
            d.Edit2.setText(QStringLiteral("Фарм, заочная форма"));
            d.RzBitBtn2.click();
        });
        v.run([&](TForm12& s) {
            s.RzBitBtn1.click();
            s.RzBitBtn1.click();
            QCOMPARE(v.numbers(), (QStringList {QStringLiteral("1"), QStringLiteral("2")}));
            QCOMPARE(s.DBLookupComboboxEh1.text(), QStringLiteral("2"));
        });
        QCOMPARE(made, (QStringList {QStringLiteral("1"), QStringLiteral("2")}));
        QCOMPARE(v.count(QStringLiteral("SELECT COUNT(*) FROM MIVOkrdt WHERE id_teacher = 3 AND id_o_z = 1 AND "
                                        "id_f_educ = 3")),
                 2);
        QCOMPARE(v.p.dialogs.messageTexts(), (QStringList {QStringLiteral("Добавлено"), QStringLiteral("Добавлено")}));
    }

    // The count rows of another stream that carries the same number (here
    // the extramural stream 2 beside a new full-time stream 2) are neither
    // shown nor moved to the chosen stream when saved.
    void countsOfAnotherStreamWithTheSameNumber()
    {
        Streams w;
        w.choose(kFullTime, kSmirnova);
        w.onDialog<TForm13>([&](TForm13& d) {
            QCOMPARE(d.RzNumericEdit1.text(), QStringLiteral("2"));
            d.DBLookupComboboxEh1.pick(2);
            d.Edit2.setText(QStringLiteral("Фарм2, 5-курс, 3 -группа"));
            d.RzBitBtn2.click();
        });
        w.run([&](TForm12& s) {
            s.RzBitBtn1.click();
            QCOMPARE(s.DBLookupComboboxEh1.text(), QStringLiteral("2"));
            QCOMPARE(counts(s), QStringList {QStringLiteral("0/0")});
            s.ADOQ_MIVO_krdt_kolst.setValue(QStringLiteral("kol_b"), 4);
            s.RzBitBtn6.click();
        });
        // The extramural stream keeps its row.
        QCOMPARE(w.count(QStringLiteral("SELECT id_mivokrdt FROM MIVO_krdt_kolst WHERE id_mivo_krdt_kolst = 31")), 43);
        QCOMPARE(w.count(QStringLiteral("SELECT kol_k FROM MIVO_krdt_kolst WHERE id_mivo_krdt_kolst = 31")), 10);
    }

    // A stream the list lacks (deleted meanwhile): the user is told, no
    // count row is read, and none can be added or saved for it.
    void streamNotInTheList()
    {
        Streams w;
        w.choose(kFullTime, kShevchenko, 2);
        w.p.dm->ADOCon.execute(QStringLiteral("DELETE FROM MIVO_krdt_kolst WHERE id_mivokrdt = 45"));
        w.p.dm->ADOCon.execute(QStringLiteral("DELETE FROM MIVOkrdt WHERE id_mivoKrdt = 45"));
        const int rows = w.count(QStringLiteral("SELECT COUNT(*) FROM MIVO_krdt_kolst"));
        w.run([&](TForm12& s) {
            QCOMPARE(w.p.dialogs.messageTexts(), QStringList {s.notListedMessage()});
            QVERIFY2(s.notListedMessage().contains(QStringLiteral("Потока 2 нет в списке")),
                     qPrintable(s.notListedMessage()));
            QVERIFY(!s.streamListed());
            QVERIFY(s.id_mivoKrdt.isEmpty());
            QVERIFY(!s.ADOQ_MIVO_krdt_kolst.isOpen());
            w.p.dialogs.messages.clear();
            test::StatementRecorder rec(w.p.dm->ADOCon);
            s.RzBitBtn4.click();
            s.RzBitBtn6.click();
            s.RzBitBtn2.click();
            QCOMPARE(w.p.dialogs.messageTexts(), QStringList(3, s.notListedMessage()));
            QVERIFY(rec.statements.isEmpty());
            // A listed stream chosen, the window works again.
            s.DBLookupComboboxEh1.pick(5);
            QCOMPARE(s.id_mivoKrdt, QStringLiteral("46"));
            QCOMPARE(counts(s), QStringList {QStringLiteral("5/0")});
        });
        QCOMPARE(w.count(QStringLiteral("SELECT COUNT(*) FROM MIVO_krdt_kolst")), rows);
    }

    // The edit dialog shows the stream's number and kind; saving writes the
    // kind and name to the stream's row; the stream window shows them
    // at once, and a count row saved afterwards keeps the kind read when
    // the stream was chosen.
    void editStream()
    {
        Streams w;
        w.choose(kFullTime, kShevchenko, 5);
        w.onDialog<TForm14>([&](TForm14& d) {
            QCOMPARE(d.RzNumericEdit1.value(), std::optional<qint64>(5));
            QCOMPARE(d.DBLookupComboboxEh1.text(), QStringLiteral("Практическое занятие"));
            QCOMPARE(d.DBEditEh1.text(), QStringLiteral("Фарм5, 5-курс, дополнительный набор"));
            d.DBLookupComboboxEh1.pick(4);
            QVERIFY(d.DBEditEh1.setText(QStringLiteral("Фарм5, 5-курс, семинар")));
            d.RzBitBtn2.click();
            QCOMPARE(w.p.dialogs.messageTexts(), QStringList {QStringLiteral("Сохранено")});
            QCOMPARE(d.modalResult(), ui::ModalResult::Ok);
        });
        w.run([&](TForm12& s) {
            s.RzBitBtn2.click();
            QCOMPARE(s.DBEditEh1.text(), QStringLiteral("Семинар"));
            QCOMPARE(s.DBEditEh2.text(), QStringLiteral("Фарм5, 5-курс, семинар"));
            QCOMPARE(s.id_vid_zaniatiy, 2);
            s.RzBitBtn4.click();
            s.ADOQ_MIVO_krdt_kolst.setValue(QStringLiteral("kol_b"), 33);
            s.RzBitBtn6.click();
        });
        QCOMPARE(w.probe(QStringLiteral(
                             "SELECT id_vid_zaniatiy || ',' || dop_potokname FROM MIVOkrdt WHERE id_mivoKrdt = 46"))
                     .toString(),
                 QStringLiteral("4,Фарм5, 5-курс, семинар"));
        QCOMPARE(w.count(QStringLiteral("SELECT id_vid_zaniatiy FROM MIVO_krdt_kolst WHERE kol_b = 33")), 2);
    }

    // A new name longer than the column (250 characters) is refused as
    // when a stream is created: nothing is written, the dialog stays open
    // with the typed name. 250 characters are taken.
    void renameLongerThanTheColumn_data()
    {
        QTest::addColumn<int>("length");
        QTest::newRow("the column's length") << 250;
        QTest::newRow("one more") << 251;
        QTest::newRow("ten thousand") << 10000;
    }
    void renameLongerThanTheColumn()
    {
        QFETCH(int, length);
        const QString name(length, QChar(u'ж'));
        Streams w;
        w.choose(kFullTime, kSmirnova, 1);
        const QString before = w.probe(QStringLiteral("SELECT dop_potokname FROM MIVOkrdt WHERE id_mivoKrdt = 41"))
                                   .toString();
        w.onDialog<TForm14>([&](TForm14& d) {
            QVERIFY(d.DBEditEh1.setText(name));
            test::StatementRecorder rec(w.p.dm->ADOCon);
            d.RzBitBtn2.click();
            if (length <= 250) {
                QCOMPARE(w.p.dialogs.messageTexts(), QStringList {QStringLiteral("Сохранено")});
                return;
            }
            QCOMPARE(w.p.dialogs.messageTexts(), QStringList {TForm13::nameTooLongMessage()});
            QVERIFY(rec.statements.isEmpty());
            QCOMPARE(d.modalResult(), ui::ModalResult::None);
            QCOMPARE(d.DBEditEh1.text(), name);
        });
        w.run([&](TForm12& s) { s.RzBitBtn2.click(); });
        QCOMPARE(w.probe(QStringLiteral("SELECT dop_potokname FROM MIVOkrdt WHERE id_mivoKrdt = 41")).toString(),
                 length <= 250 ? name : before);
    }

    // Planned counts of students are whole numbers from 0 to what the
    // column holds (32 bits): a negative count, or one beyond, is refused
    // with the reason, and nothing is stored.
    void plannedCountsTheColumnCannotHold_data()
    {
        QTest::addColumn<QString>("typed");
        QTest::addColumn<QString>("reason"); // empty: taken
        QTest::newRow("zero") << QStringLiteral("0") << QString();
        QTest::newRow("the largest") << QStringLiteral("2147483647") << QString();
        QTest::newRow("negative") << QStringLiteral("-3") << QStringLiteral("не может быть отрицательным");
        QTest::newRow("beyond 32 bits") << QStringLiteral("2147483648") << QStringLiteral("не помещается");
        QTest::newRow("beyond 64 bits") << QStringLiteral("123456789012345678901234567890")
                                        << QStringLiteral("не помещается");
    }
    void plannedCountsTheColumnCannotHold()
    {
        QFETCH(QString, typed);
        QFETCH(QString, reason);
        Streams w;
        w.choose(kFullTime, kSmirnova, 1);
        const int rows = w.count(QStringLiteral("SELECT COUNT(*) FROM MIVO_krdt_kolst"));
        w.run([&](TForm12& s) {
            s.RzBitBtn4.click();
            s.ADOQ_MIVO_krdt_kolst.setValue(QStringLiteral("kol_k"), 1);
            const bool taken = w.step([&] { s.ADOQ_MIVO_krdt_kolst.setValue(QStringLiteral("kol_b"), typed); });
            QCOMPARE(taken, reason.isEmpty());
            if (!taken) {
                const QString text = w.p.dialogs.messages.last().text;
                QVERIFY2(text.contains(typed) && text.contains(reason)
                             && text.contains(QStringLiteral("Количество бюджетников")),
                         qPrintable(text));
                QVERIFY(s.ADOQ_MIVO_krdt_kolst.value(QStringLiteral("kol_b")).isNull());
                s.ADOQ_MIVO_krdt_kolst.cancel();
                return;
            }
            s.RzBitBtn6.click();
        });
        QCOMPARE(w.count(QStringLiteral("SELECT COUNT(*) FROM MIVO_krdt_kolst")), rows + (reason.isEmpty() ? 1 : 0));
        if (reason.isEmpty())
            QCOMPARE(w.probe(QStringLiteral("SELECT kol_b FROM MIVO_krdt_kolst WHERE kol_k = 1 ORDER BY "
                                            "id_mivo_krdt_kolst DESC"))
                         .toString(),
                     typed);
    }

    // Another user deletes the shown stream while a new count row is being
    // entered: the save is refused, naming the stream and the typed values
    // (they stay in the grid), and nothing is stored for the deleted stream.
    void countsForAStreamDeletedMeanwhile()
    {
        Streams w;
        w.choose(kFullTime, kSmirnova, 1);
        QString stream;
        w.run([&](TForm12& s) {
            stream = s.id_mivoKrdt;
            QVERIFY(!stream.isEmpty());
            s.RzBitBtn4.click();
            s.ADOQ_MIVO_krdt_kolst.setValue(QStringLiteral("kol_b"), 7);
            s.ADOQ_MIVO_krdt_kolst.setValue(QStringLiteral("kol_k"), 3);
            // The other user, on its own connection to the file.
            w.probe(QStringLiteral("DELETE FROM MIVO_krdt_kolst WHERE id_mivokrdt = ") + stream);
            w.probe(QStringLiteral("DELETE FROM MIVOkrdt WHERE id_mivoKrdt = ") + stream);
            w.p.dialogs.messages.clear();
            // Told with the way out; the user goes back to the row.
            w.p.dialogs.answers = {ui::MsgButton::Cancel};
            QVERIFY(w.step([&] { s.RzBitBtn6.click(); }));
            QCOMPARE(w.p.dialogs.messages.size(), 1);
            const QString text = w.p.dialogs.messages.first().text;
            QVERIFY2(text.startsWith(s.streamDeletedMessage(s.ADOQ_MIVO_krdt_kolst)), qPrintable(text));
            QCOMPARE(w.p.dialogs.messages.first().buttons, ui::MsgButton::Discard | ui::MsgButton::Cancel);
            QVERIFY2(text.contains(QStringLiteral("Поток 1 удалён другим пользователем"))
                         && text.contains(QStringLiteral("бюджетников 7"))
                         && text.contains(QStringLiteral("контрактников 3")),
                     qPrintable(text));
            QVERIFY(!text.contains(QStringLiteral("Сохранено")));
            // What was typed is still there, unsaved.
            QCOMPARE(s.ADOQ_MIVO_krdt_kolst.state(), db::Dataset::State::Insert);
            QCOMPARE(s.ADOQ_MIVO_krdt_kolst.value(QStringLiteral("kol_b")).toInt(), 7);
            // Leaving the row by choosing the stream again is refused too.
            QVERIFY(!w.step([&] { s.DBLookupComboboxEh1Change(); }));
            s.ADOQ_MIVO_krdt_kolst.cancel();
        });
        QCOMPARE(w.count(QStringLiteral("SELECT COUNT(*) FROM MIVO_krdt_kolst WHERE id_mivokrdt = ") + stream), 0);
        QCOMPARE(w.count(QStringLiteral("SELECT COUNT(*) FROM MIVO_krdt_kolst WHERE kol_b = 7")), 0);
    }

    // Closing the edit dialog by its title bar drops a name typed and not
    // saved: the stream window shows the stored name, and nothing saves
    // the typed one later.
    void editDialogClosedWithoutSaving()
    {
        Streams w;
        w.choose(kFullTime, kSmirnova, 1);
        w.onDialog<TForm14>([&](TForm14& d) { QVERIFY(d.DBEditEh1.setText(QStringLiteral("Набранное имя"))); });
        w.run([&](TForm12& s) {
            s.RzBitBtn2.click();
            QVERIFY(!w.list().isEditing());
            QCOMPARE(s.DBEditEh2.text(), QStringLiteral("Фарм1, 5-курс, 1,2 -группа"));
            // A later save of the kind alone writes no typed name.
            w.onDialog<TForm14>([&](TForm14& d) {
                d.DBLookupComboboxEh1.pick(2);
                d.RzBitBtn2.click();
            });
            s.RzBitBtn2.click();
        });
        QCOMPARE(w.probe(QStringLiteral(
                             "SELECT id_vid_zaniatiy || ',' || dop_potokname FROM MIVOkrdt WHERE id_mivoKrdt = 41"))
                     .toString(),
                 QStringLiteral("2,Фарм1, 5-курс, 1,2 -группа"));
    }

    // On the real widgets: from the elective window the stream window
    // opens, a stream is created in its dialog, a count row is entered in
    // the grid and saved; after closing, the elective window lists the new
    // stream.
    void onScreen()
    {
        test::DemoFolder folder;
        app::QtProgram program(folder.dataFolder(), QString());
        QObject waits;
        QMdiSubWindow* sub = test::openElectiveOnScreen(program, &waits);
        QVERIFY(sub);
        for (const auto& [box, key] :
             std::initializer_list<std::pair<const char*, int>> {{"DBLookupComboboxEh3", 1},
                                                                 {"DBLookupComboboxEh4", 9},
                                                                 {"DBLookupComboboxEh5", 4},
                                                                 {"DBLookupComboboxEh9", 4},
                                                                 {"DBLookupComboboxEh6", 107},
                                                                 {"DBLookupComboboxEh8", kNaumov}})
            test::chooseKey(test::child<QComboBox>(sub, box), key);

        QStringList seen;
        test::answerBoxes(&waits, {QMessageBox::Ok, QMessageBox::Ok}, &seen);
        QString number, chosen, kind;
        int rows = -1;
        test::whenModal(&waits, QStringLiteral("Form13"), [&](QWidget* add) {
            number = test::child<QLineEdit>(add, "RzNumericEdit1")->text();
            test::chooseKey(test::child<QComboBox>(add, "DBLookupComboboxEh1"), 2);
            auto* name = test::child<QLineEdit>(add, "Edit2");
            name->insert(QStringLiteral("  ФАРМ1, 5-КУРС, 3 -ГРУППА"));
            QTest::mouseClick(test::child<QAbstractButton>(add, "RzBitBtn2"), Qt::LeftButton);
        });
        test::whenModal(&waits, QStringLiteral("Form12"), [&](QWidget* streams) {
            QTest::mouseClick(test::child<QAbstractButton>(streams, "RzBitBtn1"), Qt::LeftButton);
            chosen = test::child<QComboBox>(streams, "DBLookupComboboxEh1")->currentText();
            kind = test::child<QLineEdit>(streams, "DBEditEh1")->text();
            QTest::mouseClick(test::child<QAbstractButton>(streams, "RzBitBtn4"), Qt::LeftButton);
            auto* grid = test::child<ui::qt::DataGrid>(streams, "DBGridEh1");
            const int row = grid->currentIndex().row();
            grid->model()->setData(grid->model()->index(row, 1), QStringLiteral("14"), Qt::EditRole);
            grid->model()->setData(grid->model()->index(row, 2), QStringLiteral("2"), Qt::EditRole);
            QTest::mouseClick(test::child<QAbstractButton>(streams, "RzBitBtn6"), Qt::LeftButton);
            rows = grid->model()->rowCount();
            streams->close();
        });
        QTest::mouseClick(test::child<QAbstractButton>(sub, "RzBitBtn6"), Qt::LeftButton);

        QCOMPARE(number, QStringLiteral("1"));
        QCOMPARE(seen, (QStringList {QStringLiteral("|Добавлено"), QStringLiteral("|Сохранено")}));
        QCOMPARE(chosen, QStringLiteral("1"));
        QCOMPARE(kind, QStringLiteral("Практическое занятие"));
        QCOMPARE(rows, 2); // the procedure's row and the one entered
        QCOMPARE(test::probe(folder.databaseFile(),
                             QStringLiteral("SELECT k.dop_potokname || ',' || c.kol_b || ',' || c.kol_k FROM "
                                            "MIVO_krdt_kolst c JOIN MIVOkrdt k ON k.id_mivoKrdt = c.id_mivokrdt "
                                            "WHERE k.id_teacher = 3 AND c.kol_b = 14"))
                     .toString(),
                 QStringLiteral("Фарм1, 5-курс, 3 -группа,14,2"));
        auto* stream = test::child<QComboBox>(sub, "DBLookupComboboxEh7");
        QCOMPARE(stream->count(), 1);
        QCOMPARE(stream->currentIndex(), -1);
        test::chooseKey(stream, 1);
        QCOMPARE(test::child<ui::qt::DataGrid>(sub, "DBGridEh1")->model()->rowCount(), 1);
    }
};

QTEST_MAIN(StreamWindowsTest)
#include "test_stream_windows.moc"
