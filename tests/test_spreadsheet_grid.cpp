// The grids as a spreadsheet: blocks of cells read from and written to the
// clipboard as Excel and LibreOffice write them, a block pasted into the
// distribution grid (every row saved, or none), fill down, undo of the last
// change not saved yet, and copy.

#include "db/data_module.h"
#include "db/dataset.h"
#include "elective/elective_window.h"
#include "load/distribution_window.h"
#include "support/distribution_fixture.h"
#include "support/elective_fixture.h"
#include "ui/grid_clipboard.h"
#include "ui/qt/data_grid.h"
#include "ui/qt/dataset_model.h"

#include "demo/demo_facts.h"

#include <QClipboard>
#include <QGuiApplication>
#include <QItemSelection>
#include <QStyleHints>
#include <QtTest>

using namespace mivo;
using namespace mivo::db::demo::facts;
using ui::qt::DataGrid;

using Block = QList<QStringList>;
Q_DECLARE_METATYPE(Block)

namespace {

// Group М-301 of "Пропедевтика внутренних болезней" with five load rows:
// its own two and three more of other teachers of the department, and the
// grid on screen (offscreen).
struct Sheet : test::DistributionFixture {
    Sheet()
    {
        // Three teachers of the department that the group has no row of.
        const db::Dataset& teachers = dm().ADOQ_t_fio;
        int added = 0;
        for (int r = 0; r < teachers.recordCount() && added < 3; ++r) {
            const qint64 teacher = teachers.value(r, teachers.fieldIndex(QStringLiteral("id_teacher"))).toLongLong();
            if (probe(QStringLiteral("SELECT COUNT(*) FROM MIVO WHERE id_educ_sh = %1 AND id_group = %2 AND "
                                     "id_teacher = %3")
                          .arg(kPropaedeutics)
                          .arg(kGroupM301)
                          .arg(teacher))
                    .toInt()
                > 0)
                continue;
            probe(QStringLiteral("INSERT INTO MIVO (id_educ_sh, id_group, id_teacher, n_sem, plan_fakt, id_type_chasov, "
                                 "QOR_user, QOR_update) VALUES (%1, %2, %3, %4, 0, 1, 'other', '2026-01-0%4T10:00:00.000')")
                      .arg(kPropaedeutics)
                      .arg(kGroupM301)
                      .arg(teacher)
                      .arg(added + 1));
            ++added;
        }
        f->DBLookupComboboxEh3.pick(kSpringHalfYear);
        f->DBLookupComboboxEh4.pick(kSemester6);
        f->DBLookupComboboxEh6.pick(kPropaedeutics);
        view = std::make_unique<DataGrid>(f->DBGridEh1, p.dialogs);
        view->resize(1200, 420);
        view->show();
        QCoreApplication::processEvents();
        columns = view->blockColumns();
    }
    ~Sheet() { view.reset(); }

    // The grid's row count, and the key of each row.
    int rowCount() { return rows().recordCount(); }
    qint64 idOf(int row) { return rows().value(row, rows().fieldIndex(QStringLiteral("id_mivo"))).toLongLong(); }
    // The column `offset` places right of the first hour column on screen.
    int hourColumn(int offset = 0) { return columns[firstHour() + offset]; }
    qsizetype firstHour() { return columns.indexOf(f->DBGridEh1.columnOfField(QStringLiteral("n_lk"))); }
    QString fieldOf(int column) { return f->DBGridEh1.columns[size_t(column)].field; }
    QModelIndex at(int row, int column) { return view->model()->index(row, column); }
    // What the database holds of a row's field.
    QVariant stored(int row, int column)
    {
        return probe(QStringLiteral("SELECT %1 FROM MIVO WHERE id_mivo = %2").arg(fieldOf(column)).arg(idOf(row)));
    }
    // Every hour field and the stamp of every row of the group, as stored.
    QStringList snapshot()
    {
        QStringList all;
        for (int r = 0; r < rowCount(); ++r)
            for (int c : std::as_const(columns))
                if (view->datasetModel()->columnKind(c) == ui::qt::DatasetModel::ColumnKind::Float)
                    all << stored(r, c).toString();
        all << probe(QStringLiteral("SELECT group_concat(QOR_update, ';') FROM MIVO WHERE id_educ_sh = %1 AND "
                                    "id_group = %2")
                         .arg(kPropaedeutics)
                         .arg(kGroupM301))
                   .toString();
        return all;
    }
    bool saidSaved() const
    {
        return std::any_of(p.dialogs.messages.cbegin(), p.dialogs.messages.cend(),
                           [](const ui::MessageRecord& m) { return m.text == QStringLiteral("Сохранено"); });
    }

    std::unique_ptr<DataGrid> view;
    QList<int> columns;
};

QString lastMessage(const test::ScriptedDialogs& d)
{
    return d.messages.isEmpty() ? QString() : d.messages.last().text;
}

} // namespace

class SpreadsheetGridTest : public QObject {
    Q_OBJECT

private slots:
    // --- the clipboard's text ---------------------------------------------------

    void parseBlock_data()
    {
        QTest::addColumn<QString>("text");
        QTest::addColumn<Block>("rows");
        QTest::newRow("Excel: CR LF, a break after the last row")
            << QStringLiteral("1,5\t2\r\n3\t4,25\r\n") << Block {{"1,5", "2"}, {"3", "4,25"}};
        QTest::newRow("LibreOffice: LF, decimal point") << QStringLiteral("1.5\t2\n3\t4.25\n")
                                                        << Block {{"1.5", "2"}, {"3", "4.25"}};
        QTest::newRow("no break after the last row") << QStringLiteral("1\t2\n3\t4") << Block {{"1", "2"}, {"3", "4"}};
        QTest::newRow("a lone CR") << QStringLiteral("1\r2\r") << Block {{"1"}, {"2"}};
        QTest::newRow("empty cells, first and last") << QStringLiteral("\t5\t\n7\t\t\n")
                                                     << Block {{"", "5", ""}, {"7", "", ""}};
        QTest::newRow("one value") << QStringLiteral("36") << Block {{"36"}};
        QTest::newRow("one value and its break") << QStringLiteral("36\r\n") << Block {{"36"}};
        QTest::newRow("an empty line in the middle") << QStringLiteral("1\n\n2\n") << Block {{"1"}, {""}, {"2"}};
        QTest::newRow("ragged rows") << QStringLiteral("1\t2\t3\n4\n") << Block {{"1", "2", "3"}, {"4"}};
        QTest::newRow("text among numbers") << QStringLiteral("abc\t5\n") << Block {{"abc", "5"}};
        QTest::newRow("quoted: tab, line break, doubled quote")
            << QStringLiteral("\"a\tb\nc\"\t\"say \"\"hi\"\"\"\n") << Block {{"a\tb\nc", "say \"hi\""}};
        QTest::newRow("nothing") << QString() << Block {};
    }
    void parseBlock()
    {
        QFETCH(QString, text);
        QFETCH(Block, rows);
        QCOMPARE(ui::clipboard::parseBlock(text), rows);
    }

    // What the grid writes reads back as the same cells, whatever they hold.
    void formatReadsBack()
    {
        const Block rows {{"1,5", "", "36"}, {"a\tb", "line\nbreak", "\"quoted\""}, {"", "", ""}};
        const QString text = ui::clipboard::formatBlock(rows);
        QCOMPARE(ui::clipboard::parseBlock(text), rows);
        QCOMPARE(ui::clipboard::formatBlock({{"1,5", "2"}, {"3", ""}}), QStringLiteral("1,5\t2\n3\t\n"));
    }

    // --- pasting into the distribution grid ------------------------------------

    // The 5×4 block from a spreadsheet, pasted with Ctrl+V at the first hour
    // column of the first row: every row saved through the window's save
    // (stamped), "Сохранено" said, and the grid holds what the database does.
    void pasteSavesEveryRow()
    {
        Sheet s;
        QCOMPARE(s.rowCount(), 5);
        const QString text = QStringLiteral("1,5\t2\t0.5\t3\r\n"
                                            "2,5\t\t1\t4\r\n"
                                            "3,5\t2\t1,25\t5\r\n"
                                            "4,5\t2\t1\t6\r\n"
                                            "5,5\t2\t1\t7\r\n");
        const Block block = ui::clipboard::parseBlock(text);
        QGuiApplication::clipboard()->setText(text);
        s.view->setCurrentIndex(s.at(0, s.hourColumn()));
        s.view->setFocus();
        QTest::keyClick(s.view.get(), Qt::Key_V, Qt::ControlModifier);

        QVERIFY2(s.saidSaved(), qPrintable(lastMessage(s.p.dialogs)));
        QCOMPARE(s.p.dialogs.messages.size(), 1);
        QVERIFY(!s.rows().isEditing());
        for (int r = 0; r < 5; ++r) {
            for (int c = 0; c < 4; ++c) {
                const QString typed = block[r][c];
                const QVariant db = s.stored(r, s.hourColumn(c));
                const QString where = QStringLiteral("row %1 column %2").arg(r).arg(c);
                if (typed.isEmpty()) {
                    QVERIFY2(db.isNull(), qPrintable(where)); // an empty cell clears its cell
                } else {
                    QCOMPARE(db.toDouble(), QString(typed).replace(QLatin1Char(','), QLatin1Char('.')).toDouble());
                }
                QCOMPARE(s.at(r, s.hourColumn(c)).data(ui::qt::DatasetModel::RawValueRole), db.isNull() ? QVariant() : QVariant(db.toDouble()));
            }
            QCOMPARE(s.probe(QStringLiteral("SELECT QOR_user FROM MIVO WHERE id_mivo = %1").arg(s.idOf(r))).toString(),
                     QStringLiteral("demo"));
        }
        // The block stays selected; the user is where the paste began.
        QCOMPARE(s.view->currentIndex().row(), 0);
        QCOMPARE(s.view->selectionModel()->selectedIndexes().size(), 20);
    }

    // A block that cannot be laid as a whole is not laid at all: the cell
    // and the reason are named, and every row stays as it was, in the
    // database and in the grid.
    void refusedBlockChangesNothing_data()
    {
        QTest::addColumn<QString>("text");
        QTest::addColumn<int>("startOffset"); // from the first hour column on screen; -1: the last column
        QTest::addColumn<QString>("said");
        QTest::newRow("text in a number cell") << QStringLiteral("1\t2\n3\tabc\n") << 0
                                               << QStringLiteral("Строка 2, столбец «{second}»: «abc» — не число");
        QTest::newRow("more hours than a row holds") << QStringLiteral("1\n20000\n") << 0
                                                    << QStringLiteral("Строка 2, столбец «{first}»: «20000» — слишком много часов");
        QTest::newRow("more rows than the grid") << QStringLiteral("1\n2\n3\n4\n5\n6\n") << 0
                                                 << QStringLiteral("в нём строк: 6, а от строки 1 до конца таблицы их 5");
        QTest::newRow("more columns than the grid") << QStringLiteral("1\t2\t3\n") << -1
                                                    << QStringLiteral("в нём столбцов: 3");
        QTest::newRow("a computed column in the block") << QStringLiteral("1\t2\n") << -2
                                                        << QStringLiteral("значения этого столбца вычисляются");
    }
    void refusedBlockChangesNothing()
    {
        QFETCH(QString, text);
        QFETCH(int, startOffset);
        QFETCH(QString, said);
        Sheet s;
        int start = s.hourColumn();
        if (startOffset == -1)
            start = s.columns.last();
        if (startOffset == -2) // just before the total of the hours
            start = s.columns[s.columns.indexOf(s.f->DBGridEh1.columnOfField(QStringLiteral("vsegoChasov"))) - 1];
        said.replace(QStringLiteral("{first}"), s.f->DBGridEh1.columns[size_t(s.hourColumn())].title.simplified());
        said.replace(QStringLiteral("{second}"), s.f->DBGridEh1.columns[size_t(s.hourColumn(1))].title.simplified());
        const QStringList before = s.snapshot();
        s.view->setCurrentIndex(s.at(0, start));
        QVERIFY(!s.view->pasteText(text));
        QCOMPARE(s.p.dialogs.messages.size(), 1);
        QVERIFY2(lastMessage(s.p.dialogs).contains(said), qPrintable(lastMessage(s.p.dialogs)));
        QVERIFY2(lastMessage(s.p.dialogs).contains(QStringLiteral("Ничего не вставлено")),
                 qPrintable(lastMessage(s.p.dialogs)));
        QVERIFY(!s.rows().hasPendingChange());
        QCOMPARE(s.snapshot(), before);
    }

    // The database refuses the third row of the block (another user changed
    // it meanwhile, or the database's own rule): the rows written before it
    // are rolled back, the user reads which row and why, and the grid shows
    // what the database holds.
    void refusedRowRollsBackTheBlock_data()
    {
        QTest::addColumn<bool>("otherUser");
        QTest::newRow("changed by another user") << true;
        QTest::newRow("refused by the database") << false;
    }
    void refusedRowRollsBackTheBlock()
    {
        QFETCH(bool, otherUser);
        Sheet s;
        const qint64 third = s.idOf(2);
        const QString field = s.fieldOf(s.hourColumn());
        if (otherUser)
            s.probe(QStringLiteral("UPDATE MIVO SET %1 = 99, QOR_update = '2026-02-02T12:00:00.000' WHERE id_mivo = %2")
                        .arg(field)
                        .arg(third));
        else
            s.probe(QStringLiteral("CREATE TRIGGER refuse_third BEFORE UPDATE ON MIVO WHEN OLD.id_mivo = %1 BEGIN "
                                   "SELECT RAISE(ABORT, 'Строка закрыта для изменений'); END")
                        .arg(third));
        const QStringList before = s.snapshot();
        s.view->setCurrentIndex(s.at(0, s.hourColumn()));
        QVERIFY(!s.view->pasteText(QStringLiteral("7\n8\n9\n10\n")));
        QCOMPARE(s.p.dialogs.messages.size(), 1);
        const QString box = lastMessage(s.p.dialogs);
        QVERIFY2(box.startsWith(QStringLiteral("Строка 3")), qPrintable(box));
        QVERIFY2(box.contains(otherUser ? QStringLiteral("другой пользователь") : QStringLiteral("закрыта для изменений")),
                 qPrintable(box));
        QVERIFY2(box.contains(QStringLiteral("Ничего не сохранено")), qPrintable(box));
        QCOMPARE(s.snapshot(), before);
        QVERIFY(!s.rows().isEditing());
        // The grid shows what is stored, the other user's value included.
        for (int r = 0; r < 4; ++r)
            QCOMPARE(s.at(r, s.hourColumn()).data(ui::qt::DatasetModel::RawValueRole).toDouble(),
                     s.stored(r, s.hourColumn()).toDouble());
    }

    // The elective grid takes a block the same way: the rows of Смирнова's
    // stream 1 ("Рациональная фармакотерапия"), both saved.
    void pasteIntoTheElectiveGrid()
    {
        test::ElectiveFixture w;
        w.open();
        w.f->DBLookupComboboxEh3.pick(kAutumnHalfYear);
        w.f->DBLookupComboboxEh4.pick(9);
        w.f->DBLookupComboboxEh5.pick(4);
        w.f->DBLookupComboboxEh9.pick(4);
        w.f->DBLookupComboboxEh6.pick(107);
        w.f->DBLookupComboboxEh8.pick(2);
        w.f->DBLookupComboboxEh7.pick(1);
        db::Dataset& rows = w.rows();
        QCOMPARE(rows.recordCount(), 2);
        DataGrid view(w.f->DBGridEh1, w.p.dialogs);
        view.resize(1200, 420);
        view.show();
        const int sem = w.f->DBGridEh1.columnOfField(QStringLiteral("n_sem"));
        view.setCurrentIndex(view.model()->index(0, sem));
        QVERIFY(view.pasteText(QStringLiteral("1,5\n2,5\n")));
        QCOMPARE(w.p.dialogs.messageTexts(), QStringList {QStringLiteral("Сохранено")});
        for (int r = 0; r < 2; ++r)
            QCOMPARE(w.probe(QStringLiteral("SELECT n_sem FROM MIVOkrdt WHERE id_mivoKrdt = %1")
                                 .arg(rows.value(r, rows.fieldIndex(QStringLiteral("id_mivoKrdt"))).toLongLong()))
                         .toDouble(),
                     1.5 + r);
    }

    // A block within one row goes into the row as typing would: not saved
    // yet, marked as changed, and undone with Ctrl+Z.
    void blockInOneRowIsTyped()
    {
        Sheet s;
        const QStringList before = s.snapshot();
        s.view->setCurrentIndex(s.at(1, s.hourColumn()));
        QVERIFY(s.view->pasteText(QStringLiteral("12\t3,5\n")));
        QVERIFY(s.p.dialogs.messages.isEmpty());
        QVERIFY(s.rows().hasPendingChange());
        QCOMPARE(s.rows().currentRow(), 1);
        QCOMPARE(s.at(1, s.hourColumn(1)).data(ui::qt::DatasetModel::RawValueRole).toDouble(), 3.5);
        QCOMPARE(s.at(1, s.hourColumn()).data(ui::qt::DatasetModel::EditStateRole).toInt(),
                 int(ui::qt::DatasetModel::CellState::Edited));
        QCOMPARE(s.snapshot(), before);
        s.view->setFocus();
        QTest::keyClick(s.view.get(), Qt::Key_Z, Qt::ControlModifier);
        QTest::keyClick(s.view.get(), Qt::Key_Z, Qt::ControlModifier);
        QVERIFY(!s.rows().isEditing());
        QCOMPARE(s.at(1, s.hourColumn()).data(ui::qt::DatasetModel::RawValueRole), s.stored(1, s.hourColumn()).isNull() ? QVariant() : QVariant(s.stored(1, s.hourColumn()).toDouble()));
    }

    // One value over a selection of several cells fills each of them.
    void oneValueFillsTheSelection()
    {
        Sheet s;
        s.view->setCurrentIndex(s.at(1, s.hourColumn()));
        s.view->selectionModel()->select(QItemSelection(s.at(1, s.hourColumn()), s.at(3, s.hourColumn(1))),
                                         QItemSelectionModel::ClearAndSelect);
        QVERIFY(s.view->pasteText(QStringLiteral("4\r\n")));
        QVERIFY(s.saidSaved());
        for (int r = 1; r <= 3; ++r)
            for (int c = 0; c < 2; ++c)
                QCOMPARE(s.stored(r, s.hourColumn(c)).toDouble(), 4.0);
        QVERIFY(s.stored(0, s.hourColumn()).toDouble() != 4.0 || s.stored(4, s.hourColumn()).toDouble() != 4.0);
    }

    // Ctrl+V in an open editor with a block on the clipboard: what was
    // typed goes to the row, then the block is laid from that cell.
    void pasteFromAnOpenEditor()
    {
        Sheet s;
        s.view->setFocus();
        const QModelIndex start = s.at(1, s.hourColumn());
        s.view->setCurrentIndex(start);
        s.view->edit(start);
        QWidget* editor = s.view->indexWidget(start);
        QVERIFY(editor);
        QTest::keyClicks(editor, QStringLiteral("5"));
        QGuiApplication::clipboard()->setText(QStringLiteral("7\t8\n9\t10\n"));
        QTest::keyClick(editor, Qt::Key_V, Qt::ControlModifier);
        QVERIFY2(s.saidSaved(), qPrintable(lastMessage(s.p.dialogs)));
        QVERIFY(!s.view->indexWidget(start)); // the editor closed
        QCOMPARE(s.stored(1, s.hourColumn()).toDouble(), 7.0);
        QCOMPARE(s.stored(2, s.hourColumn(1)).toDouble(), 10.0);
    }

    // A click on a cell of a selected block selects it; only a click on
    // the current cell opens its editor.
    void clickInsideABlockDoesNotEdit()
    {
        Sheet s;
        s.view->setCurrentIndex(s.at(0, s.hourColumn()));
        s.view->selectionModel()->select(QItemSelection(s.at(0, s.hourColumn()), s.at(2, s.hourColumn(2))),
                                         QItemSelectionModel::ClearAndSelect);
        const QPoint inside = s.view->visualRect(s.at(1, s.hourColumn(1))).center();
        // An edit on a click starts once no double click can follow.
        const int settle = QGuiApplication::styleHints()->mouseDoubleClickInterval() + 100;
        QTest::mouseClick(s.view->viewport(), Qt::LeftButton, {}, inside);
        QTest::qWait(settle);
        QVERIFY(!s.view->indexWidget(s.at(1, s.hourColumn(1))));
        QCOMPARE(s.view->currentIndex(), s.at(1, s.hourColumn(1)));
        QTest::mouseClick(s.view->viewport(), Qt::LeftButton, {}, inside);
        QTRY_VERIFY_WITH_TIMEOUT(s.view->indexWidget(s.at(1, s.hourColumn(1))), settle * 3);
    }

    // --- fill down, undo, copy ----------------------------------------------

    // Ctrl+D: every selected cell gets the value of the cell above the
    // selection; over several rows they are saved.
    void fillDown()
    {
        Sheet s;
        s.probe(QStringLiteral("UPDATE MIVO SET %1 = 2.5 WHERE id_mivo = %2").arg(s.fieldOf(s.hourColumn(1))).arg(s.idOf(0)));
        s.f->RzBitBtn4Click(); // read again
        const QVariant fourth = s.stored(4, s.hourColumn(1));
        s.view->setCurrentIndex(s.at(1, s.hourColumn(1)));
        s.view->selectionModel()->select(QItemSelection(s.at(1, s.hourColumn(1)), s.at(3, s.hourColumn(1))),
                                         QItemSelectionModel::ClearAndSelect);
        s.view->setFocus();
        QTest::keyClick(s.view.get(), Qt::Key_D, Qt::ControlModifier);
        QVERIFY2(s.saidSaved(), qPrintable(lastMessage(s.p.dialogs)));
        for (int r = 1; r <= 3; ++r)
            QCOMPARE(s.stored(r, s.hourColumn(1)).toDouble(), 2.5);
        QCOMPARE(s.stored(4, s.hourColumn(1)), fourth); // below the selection: untouched
    }

    // With nothing above the selection there is nothing to fill from.
    void fillDownFromTheFirstRowIsRefused()
    {
        Sheet s;
        const QStringList before = s.snapshot();
        s.view->setCurrentIndex(s.at(0, s.hourColumn()));
        QVERIFY(!s.view->fillDown());
        QVERIFY(lastMessage(s.p.dialogs).contains(QStringLiteral("нет строки")));
        QCOMPARE(s.snapshot(), before);
    }

    // Ctrl+Z undoes the changes of the row being edited, the last first,
    // whichever way they were made (typed, cleared with Delete); the last
    // one undone, the row is as read again. A saved change stays.
    void undoLastChange()
    {
        Sheet s;
        s.probe(QStringLiteral("UPDATE MIVO SET n_sem = 2 WHERE id_mivo = %1").arg(s.idOf(0)));
        s.f->RzBitBtn4Click();
        QAbstractItemModel* model = s.view->model();
        const QVariant first = s.at(0, s.hourColumn()).data(ui::qt::DatasetModel::RawValueRole);
        const QVariant second = s.at(0, s.hourColumn(1)).data(ui::qt::DatasetModel::RawValueRole);
        const QVariant sem = s.at(0, s.f->DBGridEh1.columnOfField(QStringLiteral("n_sem")))
                                 .data(ui::qt::DatasetModel::RawValueRole);
        s.view->setFocus();
        QVERIFY(model->setData(s.at(0, s.hourColumn()), QStringLiteral("7")));
        QVERIFY(model->setData(s.at(0, s.hourColumn(1)), QStringLiteral("8,5")));
        QVERIFY(model->setData(s.at(0, s.hourColumn(1)), QStringLiteral("9")));
        s.view->setCurrentIndex(s.at(0, s.f->DBGridEh1.columnOfField(QStringLiteral("n_sem"))));
        QTest::keyClick(s.view.get(), Qt::Key_Delete);
        QCOMPARE(s.at(0, s.f->DBGridEh1.columnOfField(QStringLiteral("n_sem"))).data(ui::qt::DatasetModel::RawValueRole), QVariant());

        const auto value = [&](int column) { return s.at(0, column).data(ui::qt::DatasetModel::RawValueRole); };
        QTest::keyClick(s.view.get(), Qt::Key_Z, Qt::ControlModifier); // the cleared cell
        QCOMPARE(value(s.f->DBGridEh1.columnOfField(QStringLiteral("n_sem"))).toDouble(), 2.0);
        QCOMPARE(value(s.f->DBGridEh1.columnOfField(QStringLiteral("n_sem"))), sem);
        QTest::keyClick(s.view.get(), Qt::Key_Z, Qt::ControlModifier); // 9 -> 8,5
        QCOMPARE(value(s.hourColumn(1)).toDouble(), 8.5);
        QTest::keyClick(s.view.get(), Qt::Key_Z, Qt::ControlModifier); // 8,5 -> as read
        QCOMPARE(value(s.hourColumn(1)), second);
        QCOMPARE(s.at(0, s.hourColumn(1)).data(ui::qt::DatasetModel::EditStateRole).toInt(),
                 int(ui::qt::DatasetModel::CellState::Clean));
        QCOMPARE(s.at(0, s.hourColumn()).data(ui::qt::DatasetModel::EditStateRole).toInt(),
                 int(ui::qt::DatasetModel::CellState::Edited));
        QCOMPARE(value(s.hourColumn()).toDouble(), 7.0);
        QVERIFY(s.rows().isEditing());
        QTest::keyClick(s.view.get(), Qt::Key_Z, Qt::ControlModifier); // 7 -> as read: the row is as read
        QCOMPARE(value(s.hourColumn()), first);
        QVERIFY(!s.rows().isEditing());
        QTest::keyClick(s.view.get(), Qt::Key_Z, Qt::ControlModifier); // nothing left
        QVERIFY(!s.rows().isEditing());

        // Saved, a change is no more undone.
        QVERIFY(model->setData(s.at(0, s.hourColumn()), QStringLiteral("6")));
        s.f->RzBitBtn3Click();
        QVERIFY(s.saidSaved());
        QTest::keyClick(s.view.get(), Qt::Key_Z, Qt::ControlModifier);
        QCOMPARE(value(s.hourColumn()).toDouble(), 6.0);
        QCOMPARE(s.stored(0, s.hourColumn()).toDouble(), 6.0);
        QVERIFY(!s.rows().isEditing());
    }

    // Ctrl+C puts the selected block on the clipboard as a spreadsheet reads
    // it (decimal comma, tabs, a break after each row); pasted elsewhere it
    // writes the same values.
    void copyReadsBack()
    {
        Sheet s;
        s.probe(QStringLiteral("UPDATE MIVO SET %1 = 1.25, %2 = NULL WHERE id_mivo = %3")
                    .arg(s.fieldOf(s.hourColumn()), s.fieldOf(s.hourColumn(1)))
                    .arg(s.idOf(0)));
        s.f->RzBitBtn4Click();
        s.view->setCurrentIndex(s.at(0, s.hourColumn()));
        s.view->selectionModel()->select(QItemSelection(s.at(0, s.hourColumn()), s.at(1, s.hourColumn(2))),
                                         QItemSelectionModel::ClearAndSelect);
        s.view->setFocus();
        QTest::keyClick(s.view.get(), Qt::Key_C, Qt::ControlModifier);
        const QString copied = QGuiApplication::clipboard()->text();
        const Block block = ui::clipboard::parseBlock(copied);
        QCOMPARE(block.size(), 2);
        QCOMPARE(block[0].size(), 3);
        QCOMPARE(block[0][0], QStringLiteral("1,25"));
        QCOMPARE(block[0][1], QString());
        QVERIFY(copied.endsWith(QLatin1Char('\n')));

        s.view->setCurrentIndex(s.at(3, s.hourColumn()));
        QTest::keyClick(s.view.get(), Qt::Key_V, Qt::ControlModifier);
        QVERIFY2(s.saidSaved(), qPrintable(lastMessage(s.p.dialogs)));
        for (int r = 0; r < 2; ++r)
            for (int c = 0; c < 3; ++c)
                QCOMPARE(s.stored(3 + r, s.hourColumn(c)), s.stored(r, s.hourColumn(c)));
    }
};

QTEST_MAIN(SpreadsheetGridTest)
#include "test_spreadsheet_grid.moc"
