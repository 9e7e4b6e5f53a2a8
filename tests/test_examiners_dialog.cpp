// The examiners dialog (Form8) of the distribution window on the demo
// database, run through the window's "Список экзаменаторов"; at the end on
// screen, opened with that button of the real program.

#include "common/globals.h"
#include "app/startup_view.h"
#include "db/data_module.h"
#include "load/distribution_window.h"
#include "load/examiners_dialog.h"
#include "main/main_window.h"
#include "main/main_window_view.h"
#include "support/demo_fixture.h"
#include "support/screen_helpers.h"
#include "support/distribution_fixture.h"
#include "support/statement_recorder.h"
#include "ui/qt/data_grid.h"

#include <QAbstractButton>
#include <QApplication>
#include <QComboBox>
#include <QDialog>
#include <QLabel>
#include <QLineEdit>
#include <QMdiArea>
#include <QMdiSubWindow>
#include <QPushButton>
#include <QTimer>
#include "demo/demo_facts.h"

#include <QtTest>

using namespace mivo;
using namespace mivo::db::demo::facts;
using test::child;
using test::chooseKey;
using test::whenModal;

namespace {

// Discipline 36 of the demo (an exam, semester 6, faculty 5) has one group,
// 59, with two load rows: teacher 1's lectures and teacher 4's practical
// classes. Its one examiner row (teacher 1, 4.29 hours) was saved with the
// lecture row. Discipline 32 has no examiners.
struct Window : test::DistributionFixture {
    using DistributionFixture::DistributionFixture;

    // Examiner rows of discipline 36 (and the condition).
    int examiners(const QString& where = QStringLiteral("1 = 1"))
    {
        return probe(QStringLiteral("SELECT COUNT(*) FROM MIVO_examenator WHERE id_educ_sh = 36 AND ") + where).toInt();
    }

    // Discipline 36, group 59, with the load row of the teacher current.
    void toDiscipline36(int teacher)
    {
        f->DBLookupComboboxEh3.pick(kSpringHalfYear);
        f->DBLookupComboboxEh4.pick(kSemester6);
        f->DBLookupComboboxEh6.pick(kPropaedeutics);
        if (!rows().locate(QStringLiteral("id_teacher"), teacher))
            throw std::runtime_error("no row of the teacher");
    }
    qint64 loadRow() { return rows().asInteger(QStringLiteral("id_mivo")); }
    // The id of a teacher of the department and his name.
    std::pair<qint64, QString> teacher(int index)
    {
        db::Dataset& t = dm().ADOQ_t_fio;
        return {t.value(index, t.fieldIndex(QStringLiteral("id_teacher"))).toLongLong(),
                t.value(index, t.fieldIndex(QStringLiteral("t_fio"))).toString()};
    }

    // Runs Form8 through the window's button: shown, the script, then the
    // close query as the close box asks it.
    void run(std::function<void(load::TForm8&)> script, bool close = true)
    {
        p.dialogs.onModal<load::TForm8>([script, close](load::TForm8& d) {
            d.FormShow();
            script(d);
            if (close)
                QVERIFY(d.FormCloseQuery());
        });
        f->RzBitBtn1.click();
    }
};

// The stamp of an examiner row: "educ/mivo/user" and its time.
QString stampOf(Window& w, qint64 id)
{
    return w
        .probe(QStringLiteral("SELECT id_educ_sh || '/' || id_MIVO || '/' || id_QOR_user FROM MIVO_examenator "
                              "WHERE id_MIVO_examenator = %1")
                   .arg(id))
        .toString();
}
QDateTime timeOf(Window& w, qint64 id)
{
    return QDateTime::fromString(
        w.probe(QStringLiteral("SELECT QOR_date FROM MIVO_examenator WHERE id_MIVO_examenator = %1").arg(id))
            .toString(),
        Qt::ISODateWithMs);
}

// --- on screen -------------------------------------------------------------------

// The real program signed in as "demo" with the distribution window on
// discipline 36 (group 59 chooses itself), the teacher's row current.
struct OnScreen {
    QObject waits;
    test::DemoFolder folder;
    std::unique_ptr<app::QtProgram> program;
    QMdiSubWindow* sub = nullptr;
    qint64 loadRow = 0;

    explicit OnScreen(int teacher)
    {
        program = std::make_unique<app::QtProgram>(folder.dataFolder(), QString());
        sub = test::openDistributionOnScreen(*program, &waits);
        chooseKey(child<QComboBox>(sub, "DBLookupComboboxEh3"), kSpringHalfYear);
        chooseKey(child<QComboBox>(sub, "DBLookupComboboxEh4"), kSemester6);
        chooseKey(child<QComboBox>(sub, "DBLookupComboboxEh6"), kPropaedeutics);
        auto* grid = child<ui::qt::DataGrid>(sub, "DBGridEh1");
        db::Dataset& rows = program->dm().ADOQ_MIVO;
        const int row = rows.findRow(rows.fieldIndex(QStringLiteral("id_teacher")), teacher);
        grid->setCurrentIndex(grid->model()->index(row, 1));
        loadRow = rows.asInteger(QStringLiteral("id_mivo"));
    }
    ~OnScreen()
    {
        while (auto* d = qobject_cast<QDialog*>(QApplication::activeModalWidget()))
            d->done(0);
    }
};

} // namespace

class ExaminersDialogTest : public QObject {
    Q_OBJECT

private slots:
    // The count under the names counts the examiner rows, named or not (a
    // teacher outside the department's list, no teacher yet).
    void countFooterCountsTheRows()
    {
        Window w;
        w.dm().ADOCon.execute(QStringLiteral("INSERT INTO MIVO_examenator (id_educ_sh, id_MIVO, id_teacher, chasy) "
                                             "VALUES (36, 165, 9999, 2), (36, 165, NULL, 1)"));
        w.toDiscipline36(1);
        w.run([&](load::TForm8& d) {
            QCOMPARE(d.ADOQ_MIVO_examenator.recordCount(), 3);
            QCOMPARE(d.DBGridEh1.footerDisplay(0), QStringLiteral("3"));
            d.ADOQ_MIVO_examenator.locate(QStringLiteral("id_teacher"), 9999);
            d.RzBitBtn7.click();
            QCOMPARE(d.DBGridEh1.footerDisplay(0), QStringLiteral("2"));
        });
    }

    // Every examiner of the curriculum entry, whichever load row it was
    // saved with; a teacher outside the department's list has no name.
    void listsTheExaminersOfTheEntry()
    {
        Window w;
        w.dm().ADOCon.execute(QStringLiteral("INSERT INTO MIVO_examenator (id_educ_sh, id_MIVO, id_teacher, chasy) "
                                             "VALUES (36, 165, 9999, 2), (32, 146, 3, 5)"));
        w.toDiscipline36(4); // the practical row: the listed rows belong to others
        test::StatementRecorder rec(w.dm().ADOCon);
        bool ran = false;
        w.run([&](load::TForm8& d) {
            ran = true;
            QCOMPARE(app::Form8, &d);
            QCOMPARE(d.caption(), QStringLiteral("Список экзаменаторов"));
            QCOMPARE(rec.statements,
                     QStringList {QStringLiteral("SELECT * FROM dbo.MIVO_examenator WHERE id_educ_sh =36")});
            db::Dataset& ex = d.ADOQ_MIVO_examenator;
            QCOMPARE(ex.recordCount(), 2);
            QVERIFY(ex.locate(QStringLiteral("id_teacher"), 1));
            QCOMPARE(ex.asString(QStringLiteral("tfio")), QStringLiteral("Шевченко Дмитрий Дмитриевич"));
            QCOMPARE(ex.asFloat(QStringLiteral("chasy")), 4.29);
            QVERIFY(ex.asBoolean(QStringLiteral("examenator_vedomost")));
            QVERIFY(ex.locate(QStringLiteral("id_teacher"), 9999));
            QCOMPARE(ex.asString(QStringLiteral("tfio")), QString());
            QCOMPARE(d.DBGridEh1.footerDisplay(1), QStringLiteral("6,29"));

            QCOMPARE(d.RzLabel2.caption(), QStringLiteral("Кафедра внутренних болезней"));
            QCOMPARE(d.RzLabel3.caption(),
                     w.f->DBLookupComboboxEh2.text() + QStringLiteral("     ") + w.f->DBLookupComboboxEh4.text());
            QCOMPARE(d.RzLabel5.caption(), w.f->DBLookupComboboxEh5.text());
            QCOMPARE(d.RzLabel6.caption(), w.f->DBLookupComboboxEh6.text());
            QCOMPARE(d.RzLabel7.caption(), w.rows().asString(QStringLiteral("tfio")));
            QVERIFY(!d.RzLabel7.caption().isEmpty());
        });
        QVERIFY(ran);
        QVERIFY(app::Form8 == nullptr);
        QVERIFY(w.p.dialogs.messages.isEmpty());
    }

    // Every save stamps the entry, the load row current in the distribution
    // window, the user's id and the time: a new row, and an existing row
    // saved from another load row, which moves to that row.
    void saveStampsTheRow_data()
    {
        QTest::addColumn<bool>("added");
        QTest::newRow("new row") << true;
        QTest::newRow("row of another load row") << false;
    }
    void saveStampsTheRow()
    {
        QFETCH(bool, added);
        Window w;
        w.toDiscipline36(4);
        const qint64 loadRow = w.loadRow();
        QVERIFY(app::Form4->id_qor_user != 0);
        const auto [teacher, name] = w.teacher(1);
        const QDateTime before = QDateTime::currentDateTime().addSecs(-1);
        qint64 id = 0;
        w.run([&](load::TForm8& d) {
            db::Dataset& ex = d.ADOQ_MIVO_examenator;
            if (added) {
                d.RzBitBtn2.click();
                QCOMPARE(ex.state(), db::Dataset::State::Insert);
                ex.setValue(QStringLiteral("tfio"), name);
                QCOMPARE(ex.asInteger(QStringLiteral("id_teacher")), teacher);
                ex.setValue(QStringLiteral("examenator_vedomost"), true);
            }
            ex.setValue(QStringLiteral("chasy"), 2.5);
            d.RzBitBtn3.click();
            QCOMPARE(ex.state(), db::Dataset::State::Browse);
            id = ex.asInteger(QStringLiteral("id_MIVO_examenator"));
            QCOMPARE(ex.recordCount(), added ? 2 : 1);
        });
        const QDateTime after = QDateTime::currentDateTime();
        QVERIFY(id > 0);
        QCOMPARE(stampOf(w, id), QStringLiteral("36/%1/%2").arg(loadRow).arg(app::Form4->id_qor_user));
        const QDateTime at = timeOf(w, id);
        QVERIFY2(at >= before && at <= after, qPrintable(at.toString(Qt::ISODateWithMs)));
        QCOMPARE(w.probe(QStringLiteral("SELECT chasy FROM MIVO_examenator WHERE id_MIVO_examenator = %1").arg(id))
                     .toDouble(),
                 2.5);
        if (added)
            QCOMPARE(
                w.probe(QStringLiteral("SELECT id_teacher FROM MIVO_examenator WHERE id_MIVO_examenator = %1").arg(id))
                    .toLongLong(),
                teacher);
        QCOMPARE(w.examiners(), added ? 2 : 1);
        QCOMPARE(w.p.dialogs.messages.size(), 1);
        QCOMPARE(w.p.dialogs.messages[0].text, QStringLiteral("Сохранено"));
        QCOMPARE(w.p.dialogs.messages[0].caption, QString());
        QCOMPARE(w.p.dialogs.messages[0].buttons, ui::MsgButtons(ui::MsgButton::Ok));
    }

    // "Сохранить" with nothing to save shows nothing and sends nothing.
    void saveWithoutChangeDoesNothing_data()
    {
        QTest::addColumn<QString>("before");
        QTest::newRow("just shown") << QString();
        QTest::newRow("after Добавить") << QStringLiteral("add");
        QTest::newRow("editing, nothing changed") << QStringLiteral("edit");
        QTest::newRow("value set to what it was") << QStringLiteral("same");
    }
    void saveWithoutChangeDoesNothing()
    {
        QFETCH(QString, before);
        Window w;
        w.toDiscipline36(1);
        w.run(
            [&](load::TForm8& d) {
                db::Dataset& ex = d.ADOQ_MIVO_examenator;
                if (before == QLatin1String("add"))
                    d.RzBitBtn2.click();
                else if (before == QLatin1String("edit"))
                    ex.edit();
                else if (before == QLatin1String("same"))
                    ex.setValue(QStringLiteral("chasy"), 4.29);
                test::StatementRecorder rec(w.dm().ADOCon);
                d.RzBitBtn3.click();
                QVERIFY(rec.statements.isEmpty());
            },
            false);
        QVERIFY(w.p.dialogs.messages.isEmpty());
        QCOMPARE(w.examiners(), 1);
    }

    // "Удалить" removes the current row at once, without a question; on an
    // empty list it does nothing.
    void deleteRemovesTheCurrentRow()
    {
        Window w;
        w.toDiscipline36(1);
        w.run([&](load::TForm8& d) {
            d.RzBitBtn7.click();
            QCOMPARE(d.ADOQ_MIVO_examenator.recordCount(), 0);
        });
        QCOMPARE(w.examiners(), 0);
        QCOMPARE(w.p.dialogs.messageTexts(), QStringList {QStringLiteral("Удалено")});
        QCOMPARE(w.p.dialogs.messages[0].caption, QString());

        w.p.dialogs.messages.clear();
        w.run([&](load::TForm8& d) {
            test::StatementRecorder rec(w.dm().ADOCon);
            d.RzBitBtn7.click();
            QVERIFY(rec.statements.isEmpty());
        });
        QVERIFY(w.p.dialogs.messages.isEmpty());
    }

    // Closing saves an edited row (stamped) without a word; a row added and
    // never filled in is dropped; the dataset is closed either way.
    void closingSavesAPendingChange_data()
    {
        QTest::addColumn<QString>("pending");
        QTest::addColumn<int>("count");
        QTest::addColumn<double>("hours"); // of the first row afterwards
        QTest::newRow("edited row") << QStringLiteral("edit") << 1 << 8.0;
        QTest::newRow("new row filled in") << QStringLiteral("new") << 2 << 4.29;
        QTest::newRow("new row left empty") << QStringLiteral("empty") << 1 << 4.29;
    }
    void closingSavesAPendingChange()
    {
        QFETCH(QString, pending);
        QFETCH(int, count);
        QFETCH(double, hours);
        Window w;
        w.toDiscipline36(4);
        const qint64 loadRow = w.loadRow();
        load::TForm8* dialog = nullptr;
        w.run(
            [&](load::TForm8& d) {
                dialog = &d;
                db::Dataset& ex = d.ADOQ_MIVO_examenator;
                if (pending != QLatin1String("edit"))
                    d.RzBitBtn2.click();
                if (pending != QLatin1String("empty"))
                    ex.setValue(QStringLiteral("chasy"), pending == QLatin1String("edit") ? 8.0 : 1.0);
                QVERIFY(d.FormCloseQuery());
                QVERIFY(!ex.isOpen());
            },
            false);
        QVERIFY(dialog);
        QCOMPARE(w.examiners(), count);
        QCOMPARE(w.probe(QStringLiteral(
                             "SELECT chasy FROM MIVO_examenator WHERE id_educ_sh = 36 ORDER BY id_MIVO_examenator"))
                     .toDouble(),
                 hours);
        // The saved row carries this load row.
        QCOMPARE(w.examiners(QStringLiteral("id_MIVO = %1").arg(loadRow)), pending == QLatin1String("empty") ? 0 : 1);
        QVERIFY(w.p.dialogs.messages.isEmpty());
    }

    // A save refused while closing asks once: back to editing keeps the
    // window open with the row pending; "Сохранить" is refused the same way
    // and never says "Сохранено".
    void refusedSaveKeepsTheWindowOpen()
    {
        Window w;
        w.toDiscipline36(1);
        test::probe(w.p.folder.databaseFile(),
                    QStringLiteral("CREATE TRIGGER refuse_upd BEFORE UPDATE ON MIVO_examenator BEGIN "
                                   "SELECT RAISE(ABORT, 'Ведомость закрыта'); END"));
        w.run(
            [&](load::TForm8& d) {
                db::Dataset& ex = d.ADOQ_MIVO_examenator;
                ex.setValue(QStringLiteral("chasy"), 8.0);
                w.p.dialogs.answers = {ui::MsgButton::Cancel};
                QVERIFY(!d.FormCloseQuery());
                QVERIFY(ex.isOpen());
                QCOMPARE(ex.state(), db::Dataset::State::Edit);
                QCOMPARE(ex.asFloat(QStringLiteral("chasy")), 8.0);
                // "Сохранить" fails the same way.
                w.p.dialogs.answers = {ui::MsgButton::Cancel};
                d.RzBitBtn3.click();
                QCOMPARE(ex.asFloat(QStringLiteral("chasy")), 8.0);
            },
            false);
        QCOMPARE(w.p.dialogs.messages.size(), 2);
        for (const ui::MessageRecord& m : w.p.dialogs.messages) {
            QCOMPARE(m.caption, QStringLiteral("MIVO"));
            QVERIFY(m.text.contains(QStringLiteral("Ведомость закрыта")));
        }
    }

    // --- on screen ------------------------------------------------------------------

    void examinersOnScreen()
    {
        OnScreen s(4);
        bool shown = false;
        whenModal(&s.waits, QStringLiteral("Form8"), [&](QWidget* dialog) {
            shown = true;
            [&] {
                QCOMPARE(dialog->windowTitle(), QStringLiteral("Список экзаменаторов"));
                QVERIFY(dialog->windowFlags() & Qt::WindowCloseButtonHint);
                QCOMPARE(dialog->palette().color(QPalette::Window), QColor(Qt::white));
                QVERIFY(app::Form8 != nullptr);
                QCOMPARE(child<QLabel>(dialog, "RzLabel2")->text(), QStringLiteral("Кафедра внутренних болезней"));
                auto* grid = child<ui::qt::DataGrid>(dialog, "DBGridEh1");
                QAbstractItemModel* model = grid->model();
                QCOMPARE(grid->accessibleName(), QStringLiteral("Экзаменаторы дисциплины"));
                QCOMPARE(model->headerData(0, Qt::Horizontal).toString(), QStringLiteral("Ф.И.О. экзаменаторов"));
                QCOMPARE(model->headerData(1, Qt::Horizontal).toString(), QStringLiteral("Часы"));
                QCOMPARE(model->headerData(2, Qt::Horizontal).toString(), QStringLiteral("Ведомость"));
                QCOMPARE(model->rowCount(), 1);
                QCOMPARE(model->index(0, 0).data().toString(), QStringLiteral("Шевченко Дмитрий Дмитриевич"));
                QCOMPARE(grid->grid().footerDisplay(1), QStringLiteral("4,29"));

                // "Сохранить" with nothing changed says nothing (a box
                // would block here).
                QTest::mouseClick(child<QPushButton>(dialog, "RzBitBtn3"), Qt::LeftButton);
                QTest::mouseClick(child<QPushButton>(dialog, "RzBitBtn2"), Qt::LeftButton);
                QCOMPARE(model->rowCount(), 2);
                const int added = grid->currentIndex().row();
                QVERIFY(model->setData(model->index(added, 1), QStringLiteral("2,5"), Qt::EditRole));
            }();
            // The close box: the new row is saved before the window goes.
            dialog->close();
        });
        QTest::mouseClick(child<QAbstractButton>(s.sub, "RzBitBtn1"), Qt::LeftButton);
        QVERIFY(shown);
        QVERIFY(app::Form8 == nullptr);
        QVERIFY(QApplication::activeModalWidget() == nullptr);
        const QString file = s.folder.databaseFile();
        QCOMPARE(
            test::probe(file, QStringLiteral("SELECT COUNT(*) FROM MIVO_examenator WHERE id_educ_sh = 36")).toInt(), 2);
        QCOMPARE(test::probe(file,
                             QStringLiteral("SELECT id_MIVO || '/' || chasy || '/' || id_QOR_user FROM "
                                            "MIVO_examenator WHERE id_educ_sh = 36 ORDER BY id_MIVO_examenator "
                                            "DESC"))
                     .toString(),
                 QStringLiteral("%1/2.5/%2").arg(s.loadRow).arg(s.program->form4()->id_qor_user));
    }
};

QTEST_MAIN(ExaminersDialogTest)
#include "test_examiners_dialog.moc"
