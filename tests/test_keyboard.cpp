// The keys of an office program, driven through the real windows on the
// offscreen screen: Ctrl+S saves (with the value still in an open cell),
// F5 reads again, Escape closes a dialog unless a grid used it, Enter opens
// an overview row, Tab walks the editable cells and Ctrl+Tab leaves the
// grid, and every button has an Alt+letter of its own.

#include "app/startup_view.h"
#include "auth/login_window.h"
#include "auth/login_window_view.h"
#include "db/dataset.h"
#include "demo/demo_facts.h"
#include "main/main_window_view.h"
#include "support/demo_fixture.h"
#include "support/scripted_dialogs.h"
#include "support/screen_helpers.h"
#include "ui/qt/data_grid.h"
#include "ui/qt/view_helpers.h"

#include <QAbstractButton>
#include <QApplication>
#include <QComboBox>
#include <QHeaderView>
#include <QLineEdit>
#include <QMdiArea>
#include <QMdiSubWindow>
#include <QPushButton>
#include <QSet>
#include <QtTest>

using namespace mivo;
using namespace mivo::db::demo::facts;

namespace {

// The distribution window on screen, down to Пропедевтика's rows.
struct OnScreen {
    test::DemoFolder folder;
    app::QtProgram program {folder.dataFolder(), QString()};
    QObject waits;
    QMdiSubWindow* sub = nullptr;
    ui::qt::DataGrid* grid = nullptr;

    bool openDistribution()
    {
        sub = test::openDistributionOnScreen(program, &waits);
        if (!sub)
            return false;
        test::chooseKey(test::child<QComboBox>(sub, "DBLookupComboboxEh3"), kSpringHalfYear);
        test::chooseKey(test::child<QComboBox>(sub, "DBLookupComboboxEh4"), kSemester6);
        test::chooseKey(test::child<QComboBox>(sub, "DBLookupComboboxEh6"), kPropaedeutics);
        grid = test::child<ui::qt::DataGrid>(sub, "DBGridEh1");
        program.window()->activateWindow();
        return grid && grid->model()->rowCount() > 0 && QTest::qWaitForWindowActive(program.window());
    }
    db::Dataset& rows() const { return *grid->grid().dataset(); }
    QVariant probe(const QString& sql) const { return test::probe(folder.databaseFile(), sql); }
    // Opens the editor of the first row's cell of that field, with the focus.
    QWidget* editCell(const QString& field)
    {
        const int column = grid->grid().columnOfField(field);
        grid->setFocus();
        grid->setCurrentIndex(grid->model()->index(0, column));
        QTest::keyClick(grid, Qt::Key_F2);
        return QApplication::focusWidget();
    }
};

QChar underlined(const QString& text)
{
    for (qsizetype i = 0; i + 1 < text.size(); ++i)
        if (text.at(i) == QLatin1Char('&') && text.at(i + 1) != QLatin1Char('&'))
            return text.at(i + 1).toLower();
    return {};
}

} // namespace

class KeyboardTest : public QObject {
    Q_OBJECT

private slots:
    // Ctrl+S in an open cell: the value typed is part of the save, as with a
    // click on "Сохранить данные".
    void ctrlSSavesTheOpenCell()
    {
        OnScreen s;
        QVERIFY(s.openDistribution());
        const qint64 id = s.rows().value(QStringLiteral("id_mivo")).toLongLong();
        QWidget* editor = s.editCell(QStringLiteral("n_sem"));
        QVERIFY(editor && editor != s.grid);
        QTest::keyClick(editor, Qt::Key_A, Qt::ControlModifier);
        QTest::keyClicks(editor, QStringLiteral("7"));
        QStringList seen;
        test::answerBoxes(&s.waits, {QMessageBox::Ok}, &seen);
        QTest::keyClick(QApplication::focusWidget(), Qt::Key_S, Qt::ControlModifier);
        QTRY_COMPARE(seen.size(), 1);
        QVERIFY2(seen.first().endsWith(QStringLiteral("|Сохранено")), qPrintable(seen.join(u';')));
        QCOMPARE(s.probe(QStringLiteral("SELECT n_sem FROM MIVO WHERE id_mivo = %1").arg(id)).toDouble(), 7.0);
        QVERIFY(!s.rows().hasPendingChange());
    }

    // F5 reads the rows again: a value another user saved shows.
    void f5ReadsTheRowsAgain()
    {
        OnScreen s;
        QVERIFY(s.openDistribution());
        const qint64 id = s.rows().value(QStringLiteral("id_mivo")).toLongLong();
        s.probe(QStringLiteral("UPDATE MIVO SET n_sem = 11 WHERE id_mivo = %1").arg(id));
        QVERIFY(s.rows().asFloat(QStringLiteral("n_sem")) != 11.0);
        s.grid->setFocus();
        QTest::keyClick(s.grid, Qt::Key_F5);
        QVERIFY(s.rows().locate(QStringLiteral("id_mivo"), id));
        QCOMPARE(s.rows().asFloat(QStringLiteral("n_sem")), 11.0);
    }

    // Tab walks the editable cells in their order on screen and goes on in
    // the next row; Shift+Tab comes back.
    void tabInTheGrid()
    {
        OnScreen s;
        QVERIFY(s.openDistribution());
        ui::qt::DataGrid* g = s.grid;
        QHeaderView* header = g->horizontalHeader();
        QList<int> editable; // the editable visible columns of row 0, on screen
        for (int v = 0; v < header->count(); ++v) {
            const int c = header->logicalIndex(v);
            if (!g->isColumnHidden(c) && (g->model()->index(0, c).flags() & Qt::ItemIsEditable))
                editable << c;
        }
        QVERIFY(editable.size() >= 2);
        QVERIFY2(g->model()->rowCount() >= 2, "two rows needed");
        g->setFocus();
        g->setCurrentIndex(g->model()->index(0, editable.first()));
        for (int i = 1; i < editable.size(); ++i) {
            QTest::keyClick(g, Qt::Key_Tab);
            QCOMPARE(g->currentIndex(), g->model()->index(0, editable.at(i)));
        }
        QTest::keyClick(g, Qt::Key_Tab); // on to the next row
        QCOMPARE(g->currentIndex(), g->model()->index(1, editable.first()));
        QTest::keyClick(g, Qt::Key_Backtab, Qt::ShiftModifier);
        QCOMPARE(g->currentIndex(), g->model()->index(0, editable.last()));

    }

    // In a work window inside the main window too: Ctrl+Tab leaves the grid
    // for another control of the same window (the window area would switch
    // windows instead), from the grid and from an open cell, whose value
    // goes to the row.
    void ctrlTabLeavesAWorkWindowsGrid()
    {
        OnScreen s;
        QVERIFY(s.openDistribution());
        QMdiArea* area = s.program.window()->mdiArea();
        s.grid->setFocus();
        QTRY_COMPARE(QApplication::focusWidget(), static_cast<QWidget*>(s.grid));
        QTest::keyClick(s.grid, Qt::Key_Tab, Qt::ControlModifier);
        QWidget* after = QApplication::focusWidget();
        QVERIFY(after && after != s.grid && !s.grid->isAncestorOf(after));
        QVERIFY2(s.sub->isAncestorOf(after), qPrintable(after->objectName()));
        QCOMPARE(area->activeSubWindow(), s.sub);

        QWidget* editor = s.editCell(QStringLiteral("n_sem"));
        QVERIFY(editor && s.grid->isAncestorOf(editor));
        QTest::keyClick(editor, Qt::Key_A, Qt::ControlModifier);
        QTest::keyClicks(editor, QStringLiteral("4"));
        QTest::keyClick(editor, Qt::Key_Backtab, Qt::ControlModifier | Qt::ShiftModifier);
        after = QApplication::focusWidget();
        QVERIFY(after && after != s.grid && !s.grid->isAncestorOf(after));
        QVERIFY(s.sub->isAncestorOf(after));
        QCOMPARE(s.rows().asFloat(QStringLiteral("n_sem")), 4.0);
    }

    // Ctrl+Tab and Ctrl+Shift+Tab leave a dialog's grid for the next or
    // previous control, from the grid and from an open editor.
    void ctrlTabLeavesTheGrid()
    {
        OnScreen s;
        QVERIFY(s.openDistribution());
        bool shown = false, forward = false, back = false, fromEditor = false, editorClosed = false;
        test::whenModal(&s.waits, QStringLiteral("Form8"), [&](QWidget* w) {
            shown = true;
            auto* g = w->findChild<ui::qt::DataGrid*>(QStringLiteral("DBGridEh1"));
            const auto outside = [g] {
                QWidget* f = QApplication::focusWidget();
                return f && f != g && !g->isAncestorOf(f);
            };
            if (g && QTest::qWaitForWindowActive(w)) {
                g->setFocus();
                QTest::keyClick(g, Qt::Key_Tab, Qt::ControlModifier);
                forward = outside();
                g->setFocus();
                QTest::keyClick(g, Qt::Key_Backtab, Qt::ControlModifier | Qt::ShiftModifier);
                back = outside();
                g->setFocus();
                QTest::keyClick(g, Qt::Key_Insert); // a new row
                // Its hours cell: a text editor (the teacher's cell would
                // open its drop-down list, which takes the focus).
                const QModelIndex cell
                    = g->model()->index(g->currentIndex().row(), g->grid().columnOfField(QStringLiteral("chasy")));
                g->setCurrentIndex(cell);
                QTest::keyClick(g, Qt::Key_F2);
                QWidget* editor = g->indexWidget(cell);
                if (editor)
                    editor->setFocus();
                if (cell.isValid() && editor && editor != g && g->isAncestorOf(editor)) {
                    QTest::keyClick(editor, Qt::Key_Tab, Qt::ControlModifier);
                    fromEditor = outside();
                    editorClosed = !g->indexWidget(cell);
                }
                g->setFocus();
                QTest::keyClick(g, Qt::Key_Escape); // the new row goes
            }
            w->close();
        });
        QTest::mouseClick(test::child<QAbstractButton>(s.sub, "RzBitBtn1"), Qt::LeftButton);
        QVERIFY(shown);
        QVERIFY(forward);
        QVERIFY(back);
        QVERIFY(fromEditor);
        QVERIFY(editorClosed);
    }

    // Escape in a dialog: first it undoes the grid's change, then it closes
    // the dialog through its close query.
    void escapeInADialog()
    {
        OnScreen s;
        QVERIFY(s.openDistribution());
        bool shown = false, inserted = false, undone = false, openAfterFirst = false, closedAtSecond = false;
        test::whenModal(&s.waits, QStringLiteral("Form8"), [&](QWidget* w) {
            shown = true;
            auto* g = w->findChild<ui::qt::DataGrid*>(QStringLiteral("DBGridEh1"));
            if (g) {
                // A new row is undone by the first Escape; with nothing left
                // to undo the next Escape is the dialog's.
                g->setFocus();
                const int before = g->model()->rowCount();
                QTest::keyClick(g, Qt::Key_Insert);
                inserted = g->model()->rowCount() == before + 1;
                QTest::keyClick(g, Qt::Key_Escape);
                undone = g->model()->rowCount() == before;
                openAfterFirst = w->isVisible();
                QTest::keyClick(g, Qt::Key_Escape);
                closedAtSecond = !w->isVisible();
            }
            if (w->isVisible())
                w->close();
        });
        QTest::mouseClick(test::child<QAbstractButton>(s.sub, "RzBitBtn1"), Qt::LeftButton);
        QVERIFY(shown);
        QVERIFY(inserted);
        QVERIFY(undone);
        QVERIFY2(openAfterFirst, "the first Escape undid the new row and kept the dialog");
        QVERIFY2(closedAtSecond, "the second Escape closed the dialog");
    }

    // Enter on an overview row opens it, as a double click does.
    void enterOpensAnOverviewRow()
    {
        test::DemoFolder folder;
        app::QtProgram program(folder.dataFolder(), QString());
        QObject waits;
        QMdiSubWindow* sub = test::openOverviewOnScreen(program, &waits);
        QVERIFY(sub);
        auto* rows = test::child<ui::qt::DataGrid>(sub, "rowsGrid");
        QVERIFY(rows);
        test::chooseKey(test::child<QComboBox>(sub, "halfYear"), kSpringHalfYear);
        QTRY_VERIFY(rows->model()->rowCount() > 0);
        program.window()->activateWindow();
        QVERIFY(QTest::qWaitForWindowActive(program.window()));
        const qsizetype before = program.window()->mdiArea()->subWindowList().size();
        rows->setFocus();
        rows->setCurrentIndex(rows->model()->index(0, 1));
        QTest::keyClick(rows, Qt::Key_Return);
        QTRY_COMPARE(program.window()->mdiArea()->subWindowList().size(), before + 1);
        QCOMPARE(program.window()->mdiArea()->activeSubWindow()->objectName(), QStringLiteral("Form1"));
    }

    // Every captioned button of a window underlines a letter of its own;
    // the text without the mark is still the caption; Alt+letter presses it.
    void buttonsHaveTheirOwnLetters()
    {
        OnScreen s;
        QVERIFY(s.openDistribution());
        QWidget* view = s.sub->widget();
        QSet<QChar> letters;
        QPushButton* save = nullptr;
        for (QPushButton* b : view->findChildren<QPushButton*>()) {
            if (b->text().isEmpty())
                continue;
            const QChar c = underlined(b->text());
            QVERIFY2(!c.isNull(), qPrintable(b->text()));
            QVERIFY2(!letters.contains(c), qPrintable(b->text()));
            letters.insert(c);
            if (b->objectName() == QLatin1String("RzBitBtn3")) {
                save = b;
                QCOMPARE(ui::qt::plainCaption(b->text()), QStringLiteral("Сохранить данные"));
            }
        }
        QVERIFY(save);
        // From an open cell: the button takes the focus, the cell gives up
        // its value and the save has something to save.
        const qint64 id = s.rows().value(QStringLiteral("id_mivo")).toLongLong();
        QWidget* editor = s.editCell(QStringLiteral("n_sem"));
        QVERIFY(editor && editor != s.grid);
        QTest::keyClick(editor, Qt::Key_A, Qt::ControlModifier);
        QTest::keyClicks(editor, QStringLiteral("4"));
        QStringList seen;
        test::answerBoxes(&s.waits, {QMessageBox::Ok}, &seen);
        const QChar letter = underlined(save->text()).toUpper();
        QTest::sendKeyEvent(QTest::Click, editor, Qt::Key(letter.unicode()), QString(letter), Qt::AltModifier);
        QTRY_COMPARE(seen.size(), 1);
        QVERIFY2(seen.first().endsWith(QStringLiteral("|Сохранено")), qPrintable(seen.join(u';')));
        QCOMPARE(s.probe(QStringLiteral("SELECT n_sem FROM MIVO WHERE id_mivo = %1").arg(id)).toDouble(), 4.0);
    }

    void mnemonicText_data()
    {
        QTest::addColumn<QString>("caption");
        QTest::addColumn<QChar>("letter");
        QTest::addColumn<QString>("text");
        QTest::newRow("first letter") << "Обновить" << QChar(u'о') << "&Обновить";
        QTest::newRow("start of a later word") << "Сохранить данные" << QChar(u'д') << "Сохранить &данные";
        QTest::newRow("inside a word") << "Вход" << QChar(u'х') << "В&ход";
        QTest::newRow("letter not there") << "Вход" << QChar(u'я') << "Вход";
        QTest::newRow("none") << "Вход" << QChar() << "Вход";
        QTest::newRow("ampersand kept") << "Лекции & практика" << QChar(u'п') << "Лекции && &практика";
    }
    void mnemonicText()
    {
        QFETCH(QString, caption);
        QFETCH(QChar, letter);
        QFETCH(QString, text);
        QCOMPARE(ui::qt::withMnemonic(caption, letter), text);
        QCOMPARE(ui::qt::plainCaption(text), caption);
    }

    // Tab in the login window follows the screen, through the
    // password-change area; Enter in the confirmation presses "Вход".
    void loginTabOrderAndEnter()
    {
        test::ScriptedDialogs dialogs;
        auth::TForm7 form(dialogs);
        form.SpeedButton3.setEnabled(true);
        form.SpeedButton3Click(); // the password-change area shows
        auth::LoginWindowView view(form, dialogs);
        view.show();
        QVERIFY(QTest::qWaitForWindowActive(&view));
        const QStringList expected {"Login_Edit", "Password_Edit", "SpeedButton3", "SpeedButton2",
                                    "SpeedButton1", "Edit1",       "Edit2",        "Login_Edit"};
        view.findChild<QLineEdit*>(QStringLiteral("Login_Edit"))->setFocus();
        QStringList walked {QApplication::focusWidget()->objectName()};
        for (int i = 1; i < expected.size(); ++i) {
            QTest::keyClick(QApplication::focusWidget(), Qt::Key_Tab);
            walked << QApplication::focusWidget()->objectName();
        }
        QCOMPARE(walked, expected);

        // Different passwords: "Вход" says so, and nothing was sent.
        auto* edit1 = view.findChild<QLineEdit*>(QStringLiteral("Edit1"));
        auto* edit2 = view.findChild<QLineEdit*>(QStringLiteral("Edit2"));
        QTest::keyClicks(edit1, QStringLiteral("abcdef"));
        QTest::keyClicks(edit2, QStringLiteral("abcdeg"));
        QTest::keyClick(edit2, Qt::Key_Return);
        // The mismatch empties both boxes and tells why in the status line.
        QVERIFY(form.Edit1.text().isEmpty());
        QVERIFY(form.Edit2.text().isEmpty());
        QVERIFY(!form.RzLabel1.caption().isEmpty());
    }
};

QTEST_MAIN(KeyboardTest)
#include "test_keyboard.moc"
