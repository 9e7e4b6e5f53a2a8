// The real program's windows, offscreen: sign in through the login dialog,
// reach the main window, open the distribution window and run its cascade
// through the combo boxes.

#include "common/globals.h"
#include "app/startup_view.h"
#include "db/data_module.h"
#include "db/data_module2.h"
#include "demo/demo_database.h"
#include "elective/elective_window.h"
#include "load/distribution_window.h"
#include "main/main_window.h"
#include "main/main_window_view.h"
#include "support/demo_fixture.h"
#include "support/screen_helpers.h"
#include "support/statement_recorder.h"
#include "ui/qt/data_grid.h"

#include <QAbstractButton>
#include <QApplication>
#include <QComboBox>
#include <QLabel>
#include <QLineEdit>
#include <QMdiArea>
#include <QMdiSubWindow>
#include <QMessageBox>
#include <QSplitter>
#include <QTimer>
#include <QtTest>

using namespace mivo;

namespace {

// Records the browser's addresses instead of starting a browser.
class RecordingDialogs : public ui::qt::QtDialogs {
public:
    QStringList urls;
    bool openUrl(const QString& url) override
    {
        urls << url;
        return true;
    }
};

// Types into the login dialog once it is up, as a user would.
void typeLogin(const QString& login, const QString& password, bool cancel = false)
{
    QTimer::singleShot(0, [=] {
        QWidget* dialog = QApplication::activeModalWidget();
        QVERIFY(dialog);
        if (cancel) {
            QTest::mouseClick(dialog->findChild<QAbstractButton*>(QStringLiteral("SpeedButton1")), Qt::LeftButton);
            return;
        }
        auto* loginEdit = dialog->findChild<QLineEdit*>(QStringLiteral("Login_Edit"));
        auto* passwordEdit = dialog->findChild<QLineEdit*>(QStringLiteral("Password_Edit"));
        QVERIFY(loginEdit && passwordEdit);
        QTest::keyClicks(loginEdit, login);
        QTest::keyClicks(passwordEdit, password);
        QTest::keyClick(passwordEdit, Qt::Key_Return);
    });
}

template <typename W> W* find(QWidget* root, const char* name)
{
    W* w = root->findChild<W*>(QString::fromLatin1(name));
    if (!w)
        qWarning("widget %s not found", name);
    return w;
}

void choose(QComboBox* combo, const QString& text)
{
    const int i = combo->findText(text);
    QVERIFY2(i >= 0, qPrintable(text));
    combo->setCurrentIndex(i);
    emit combo->activated(i);
}

} // namespace

class EndToEndTest : public QObject {
    Q_OBJECT

private slots:
    void cancellingTheLoginEndsBeforeTheMainWindow()
    {
        test::DemoFolder folder;
        app::QtProgram program(folder.dataFolder(), QString());
        test::StatementRecorder rec(program.dm().ADOCon);
        typeLogin(QString(), QString(), true);
        QVERIFY(!program.createMainWindow());
        QVERIFY(rec.statements.isEmpty());
        QVERIFY(program.window() == nullptr);
    }

    void signInAndWork()
    {
        test::DemoFolder folder;
        auto recording = std::make_unique<RecordingDialogs>();
        RecordingDialogs* dialogs = recording.get();
        app::QtProgram program(folder.dataFolder(), QString(), std::move(recording));
        typeLogin(QStringLiteral("demo"), QStringLiteral("demo2026"));
        QVERIFY(program.createMainWindow());
        program.showMainWindow();
        mainwin::MainWindowView* window = program.window();
        window->resize(1600, 1000); // the offscreen screen is small
        QVERIFY(QTest::qWaitForWindowExposed(window));

        // The name strip and a report button.
        QCOMPARE(find<QLabel>(window, "RzPanel1")->text(), QStringLiteral("Шевченко Д.Д."));
        QTest::mouseClick(find<QAbstractButton>(window->leftPanel(), "RzBitBtn4"), Qt::LeftButton);
        QCOMPARE(dialogs->urls,
                 QStringList {QStringLiteral("http://reports.demo.local/ReportServer/Pages/ReportViewer.aspx"
                                             "?%2fVUZ%2fnew_educ_sh_kaf&rs:Command=Render&id_kafedra=1")});

        // The distribution window opens once, as a child window.
        QTest::mouseClick(find<QAbstractButton>(window->leftPanel(), "RzBitBtn2"), Qt::LeftButton);
        QTest::mouseClick(find<QAbstractButton>(window->leftPanel(), "RzBitBtn2"), Qt::LeftButton);
        QCOMPARE(window->mdiArea()->subWindowList().size(), 1);
        QMdiSubWindow* sub = window->mdiArea()->subWindowList().first();
        QCOMPARE(sub->windowTitle(), QStringLiteral("Нагрузка на дисциплины"));
        QVERIFY(app::Form1);

        // Picks in the combo boxes run the cascade down to the grid.
        QCOMPARE(find<QComboBox>(sub, "DBLookupComboboxEh1")->currentText(),
                 QStringLiteral("Кафедра внутренних болезней"));
        QCOMPARE(find<QComboBox>(sub, "DBLookupComboboxEh2")->currentText(), QStringLiteral("2026-2027"));
        choose(find<QComboBox>(sub, "DBLookupComboboxEh3"), QStringLiteral("Весеннее полугодие"));
        choose(find<QComboBox>(sub, "DBLookupComboboxEh4"), QStringLiteral("6 семестр"));
        QCOMPARE(find<QComboBox>(sub, "DBLookupComboboxEh5")->currentIndex(), 0);
        choose(find<QComboBox>(sub, "DBLookupComboboxEh6"), QStringLiteral("Пропедевтика внутренних болезней"));
        QCOMPARE(find<QComboBox>(sub, "DBLookupComboboxEh7")->currentText(), QStringLiteral("М-301"));
        QCOMPARE(find<QLabel>(sub, "RzLabel18")->text(), QStringLiteral("144"));
        auto* grid = find<ui::qt::DataGrid>(sub, "DBGridEh1");
        QCOMPARE(grid->model()->rowCount(), 2);
        QCOMPARE(grid->grid().footerDisplay(0), QStringLiteral("Всего:  "));
        // The accessible name of a selector is its caption.
        QCOMPARE(find<QLabel>(sub, "RzLabel3")->buddy(), find<QComboBox>(sub, "DBLookupComboboxEh3"));

        // A new row in the real grid: Insert, a teacher from the drop-down,
        // hours with a comma, "Сохранить данные"; the row lands stamped.
        QAbstractItemModel* model = grid->model();
        const int prColumn = grid->grid().columnOfField(QStringLiteral("n_sem"));
        QTest::keyClick(grid, Qt::Key_Insert);
        const QModelIndex fio = model->index(grid->currentIndex().row(), 0);
        const QString teacher = app::DM->ADOQ_t_fio.value(0, 1).toString();
        QVERIFY(model->setData(fio, teacher, Qt::EditRole));
        QVERIFY(model->setData(model->index(fio.row(), prColumn), QStringLiteral("1,25"), Qt::EditRole));
        QStringList boxes;
        QObject waits;
        test::answerBoxes(&waits, {QMessageBox::Ok}, &boxes);
        QTest::mouseClick(find<QAbstractButton>(sub, "RzBitBtn3"), Qt::LeftButton);
        QCOMPARE(boxes, QStringList {QStringLiteral("|Сохранено")});
        QCOMPARE(grid->model()->rowCount(), 3);
        QCOMPARE(test::probe(folder.databaseFile(),
                             QStringLiteral("SELECT id_educ_sh || '/' || id_group || '/' || n_sem || '/' || QOR_user "
                                            "FROM MIVO WHERE id_mivo = (SELECT MAX(id_mivo) FROM MIVO)"))
                     .toString(),
                 QStringLiteral("36/59/1.25/demo"));

        // An hour typed with a decimal comma lands in the row and the total.
        QVERIFY(model->setData(model->index(0, prColumn), QStringLiteral("2,5"), Qt::EditRole));
        QCOMPARE(app::DM->ADOQ_MIVO.asFloat(QStringLiteral("n_sem")), 2.5);
        const qint64 editedRow = app::DM->ADOQ_MIVO.asInteger(QStringLiteral("id_mivo"));

        // The left panel collapses to 40 pixels on a click of the splitter's
        // grip and comes back on the next.
        const int panelWidth = window->splitter()->sizes().first();
        window->toggleLeftPanel();
        QCOMPARE(window->splitter()->sizes().first(), 40);
        window->toggleLeftPanel();
        QCOMPARE(window->splitter()->sizes().first(), panelWidth);

        // Closing the child window saves the pending edit silently, destroys
        // its logic; the next press makes a new one.
        sub->close();
        QTRY_VERIFY(app::Form1 == nullptr);
        QCOMPARE(test::probe(folder.databaseFile(),
                             QStringLiteral("SELECT n_sem FROM MIVO WHERE id_mivo = %1").arg(editedRow))
                     .toDouble(),
                 2.5);
        QTest::mouseClick(find<QAbstractButton>(window->leftPanel(), "RzBitBtn2"), Qt::LeftButton);
        QVERIFY(app::Form1 != nullptr);
        QCOMPARE(window->mdiArea()->subWindowList().size(), 1);

        // "Закрыть программу" ends the program.
        QTest::mouseClick(find<QAbstractButton>(window->leftPanel(), "RzBitBtn1"), Qt::LeftButton);
        QVERIFY(!window->isVisible());
    }

    // A pick of the user offers the next list (its drop-down opens); the
    // overview's double-click goes down the same cascade in one go and lands
    // on the group with no list left open.
    void cascadeOffersListsOnlyToTheUser()
    {
        test::DemoFolder folder;
        app::QtProgram program(folder.dataFolder(), QString());
        typeLogin(QStringLiteral("demo"), QStringLiteral("demo2026"));
        QVERIFY(program.createMainWindow());
        program.showMainWindow();
        mainwin::MainWindowView* window = program.window();
        window->resize(1600, 1000);
        QVERIFY(QTest::qWaitForWindowExposed(window));
        const auto openLists = [](QWidget* root) {
            QStringList open;
            for (QComboBox* c : root->findChildren<QComboBox*>())
                if (c->view()->isVisible())
                    open << c->objectName();
            return open;
        };

        QTest::mouseClick(find<QAbstractButton>(window->leftPanel(), "RzBitBtn2"), Qt::LeftButton);
        QMdiSubWindow* distribution = window->mdiArea()->activeSubWindow();
        QVERIFY(distribution);
        choose(find<QComboBox>(distribution, "DBLookupComboboxEh3"), QStringLiteral("Весеннее полугодие"));
        QTRY_COMPARE(openLists(distribution), QStringList {QStringLiteral("DBLookupComboboxEh4")});
        find<QComboBox>(distribution, "DBLookupComboboxEh4")->hidePopup();
        distribution->close();
        QTRY_VERIFY(app::Form1 == nullptr);

        QTest::mouseClick(find<QAbstractButton>(window->leftPanel(), "OverviewButton"), Qt::LeftButton);
        QMdiSubWindow* overview = window->mdiArea()->activeSubWindow();
        QVERIFY(overview);
        choose(find<QComboBox>(overview, "halfYear"), QStringLiteral("Весеннее полугодие"));
        auto* rows = find<ui::qt::DataGrid>(overview, "rowsGrid");
        QVERIFY(rows->model()->rowCount() > 0);
        emit rows->doubleClicked(rows->model()->index(0, 0));
        QVERIFY(app::Form1);
        QMdiSubWindow* landed = window->mdiArea()->activeSubWindow();
        QCOMPARE(landed->windowTitle(), QStringLiteral("Нагрузка на дисциплины"));
        QVERIFY(!find<QComboBox>(landed, "DBLookupComboboxEh7")->currentText().isEmpty());
        for (int i = 0; i < 5; ++i) // the offers of the cascade would open here
            QCoreApplication::processEvents();
        QCOMPARE(openLists(landed), QStringList());
        QVERIFY(!QApplication::activePopupWidget());
    }

    // The elective window: the combo boxes lead to a stream, an hour edited
    // in the real grid is saved and found again after reopening, a delete is
    // refused while students are registered.
    void electiveWork()
    {
        test::DemoFolder folder;
        app::QtProgram program(folder.dataFolder(), QString());
        QObject waits;
        QMdiSubWindow* sub = test::openElectiveOnScreen(program, &waits);
        QVERIFY(sub);
        mainwin::MainWindowView* window = program.window();
        window->resize(1600, 1000);
        QVERIFY(QTest::qWaitForWindowExposed(window));
        QCOMPARE(sub->windowTitle(), QStringLiteral("Нагрузка на дисциплины по выбору (регистрируемые предметы)"));
        QVERIFY(app::Form10);
        QTest::mouseClick(find<QAbstractButton>(window->leftPanel(), "RzBitBtn3"), Qt::LeftButton);
        QCOMPARE(window->mdiArea()->subWindowList().size(), 1);
        QVERIFY(sub->isMaximized());

        const auto toStream = [](QWidget* root) {
            QCOMPARE(find<QComboBox>(root, "DBLookupComboboxEh1")->currentText(),
                     QStringLiteral("Кафедра внутренних болезней"));
            choose(find<QComboBox>(root, "DBLookupComboboxEh3"), QStringLiteral("Осеннее полугодие"));
            choose(find<QComboBox>(root, "DBLookupComboboxEh4"), QStringLiteral("9 семестр"));
            choose(find<QComboBox>(root, "DBLookupComboboxEh5"), QStringLiteral("Фармацевтический факультет"));
            test::chooseKey(find<QComboBox>(root, "DBLookupComboboxEh9"), 4);
            choose(find<QComboBox>(root, "DBLookupComboboxEh6"), QStringLiteral("Рациональная фармакотерапия"));
            choose(find<QComboBox>(root, "DBLookupComboboxEh8"), QStringLiteral("Смирнова Надежда Олеговна"));
            test::chooseKey(find<QComboBox>(root, "DBLookupComboboxEh7"), 1);
        };
        toStream(sub);
        QCOMPARE(find<QLabel>(sub, "RzLabel18")->text(), QStringLiteral("72"));
        QCOMPARE(find<QLabel>(sub, "RzLabel26")->text(), QStringLiteral("12"));
        QCOMPARE(find<QLabel>(sub, "RzLabel7")->buddy(), find<QComboBox>(sub, "DBLookupComboboxEh8"));
        auto* grid = find<ui::qt::DataGrid>(sub, "DBGridEh1");
        QCOMPARE(grid->model()->rowCount(), 2);
        QVERIFY(!grid->accessibleName().isEmpty());

        // An hour typed with a decimal comma, then "Сохранить данные".
        const int semColumn = grid->grid().columnOfField(QStringLiteral("n_sem"));
        const qint64 id = app::DM2->ADOQ_MIVOkrdt.value(0, 0).toLongLong();
        QVERIFY(grid->model()->setData(grid->model()->index(0, semColumn), QStringLiteral("1,5"), Qt::EditRole));
        QStringList boxes;
        test::answerBoxes(&waits, {QMessageBox::Ok}, &boxes);
        QTest::mouseClick(find<QAbstractButton>(sub, "RzBitBtn3"), Qt::LeftButton);
        QCOMPARE(boxes, QStringList {QStringLiteral("|Сохранено")});
        QCOMPARE(test::probe(folder.databaseFile(),
                             QStringLiteral("SELECT n_sem FROM MIVOkrdt WHERE id_mivoKrdt = %1").arg(id))
                     .toDouble(),
                 1.5);

        // Closed and opened again, the saved hour is there.
        sub->close();
        QTRY_VERIFY(app::Form10 == nullptr);
        QTest::mouseClick(find<QAbstractButton>(window->leftPanel(), "RzBitBtn3"), Qt::LeftButton);
        sub = window->mdiArea()->subWindowList().value(0);
        QVERIFY(sub && app::Form10);
        toStream(sub);
        grid = find<ui::qt::DataGrid>(sub, "DBGridEh1");
        QCOMPARE(grid->model()->index(0, semColumn).data(Qt::DisplayRole).toString(), QStringLiteral("1,5"));

        // Twelve students are registered for the stream: its rows stay.
        boxes.clear();
        test::answerBoxes(&waits, {QMessageBox::Ok}, &boxes);
        grid->pressButton(grid->model()->index(1, elective::TForm10::kDeleteColumn));
        QCOMPARE(boxes,
                 QStringList {QStringLiteral("Информационное сообщение|Нельзя удалять запись, есть за "
                                             "регистрируемые студенты ")});
        QCOMPARE(grid->model()->rowCount(), 2);
    }
};

QTEST_MAIN(EndToEndTest)
#include "test_e2e_program.moc"
