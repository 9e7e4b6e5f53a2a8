// The shared window plumbing: the registry of work windows (one instance
// each, references kept true, refusals and failures handled), the lifecycle
// the Qt layer runs for every window however it is closed, and the loud
// failure when a window has no view.

#include "support/scripted_dialogs.h"

#include "main/main_window.h"
#include "main/main_window_view.h"
#include "ui/qt/form_lifecycle.h"
#include "ui/qt/qt_dialogs.h"
#include "ui/work_windows.h"
#include "db/db_error.h"

#include <QApplication>
#include <QDialog>
#include <QKeyEvent>
#include <QMdiArea>
#include <QTest>
#include <QTimer>

using namespace mivo;

namespace {

// A screen model that records its lifecycle and answers its close query
// from a script.
class ProbeForm : public ui::Form {
public:
    explicit ProbeForm(QString name = QStringLiteral("Probe")) : ui::Form(std::move(name), QStringLiteral("Проба")) { }
    ~ProbeForm() override { ++destroyed; }
    void FormShow() override { steps << QStringLiteral("show"); }
    bool FormCloseQuery() override
    {
        steps << QStringLiteral("query");
        if (refuseWithError)
            throw db::DbError(QStringLiteral("Запись не сохранена: сервер недоступен"));
        return mayClose;
    }
    void FormClose() override { steps << QStringLiteral("close"); }

    QStringList steps;
    bool mayClose = true;
    bool refuseWithError = false;
    static inline int destroyed = 0;
};

class OtherForm : public ProbeForm {
public:
    OtherForm() : ProbeForm(QStringLiteral("Other")) { }
};

struct RecordingHost : ui::WorkWindowHost {
    QStringList calls;
    bool failShow = false;
    void showChild(ui::Form& f) override
    {
        if (failShow)
            throw ui::MissingViewError(f.name());
        calls << QStringLiteral("show ") + f.caption();
    }
    void activate(ui::Form& f) override { calls << QStringLiteral("activate ") + f.caption(); }
    void maximize(ui::Form& f) override { calls << QStringLiteral("maximize ") + f.caption(); }
};

} // namespace

class WorkWindowsTest : public QObject {
    Q_OBJECT

private slots:
    // --- the registry, headless ----------------------------------------------

    void buttonWithoutWindowIsDisabled()
    {
        ui::WorkWindows windows;
        ui::Button b(QStringLiteral("B"), QStringLiteral("Окно"));
        windows.declareButton(b);
        QVERIFY(!b.enabled());
        QCOMPARE(b.hint(), ui::WorkWindows::unavailableHint());
        b.click(); // disabled: nothing happens
        QVERIFY(!windows.window(b));

        ProbeForm* ref = nullptr;
        windows.add<ProbeForm>(b, ref, [] { return std::make_unique<ProbeForm>(); });
        QVERIFY(b.enabled());
        QCOMPARE(b.hint(), QString());
    }

    void mainWindowButtons()
    {
        // The main window declares both work-window buttons; the program
        // registers what this version has. Unregistered, the elective button
        // is disabled and says why.
        test::ScriptedDialogs dialogs;
        mainwin::TForm4 form(dialogs);
        QVERIFY(!form.RzBitBtn2.enabled());
        QVERIFY(!form.RzBitBtn3.enabled());
        QCOMPARE(form.RzBitBtn3.hint(), ui::WorkWindows::unavailableHint());
        form.RzBitBtn3Click();
        QVERIFY(!form.workWindows().window(form.RzBitBtn3));
    }

    void opensOnceAndKeepsItsReference_data()
    {
        QTest::addColumn<int>("reopen");
        QTest::addColumn<bool>("captionFromButton");
        QTest::addColumn<QStringList>("calls");
        QTest::addColumn<QString>("caption");
        QTest::newRow("activate, caption from button")
            << int(ui::WorkWindows::Reopen::Activate) << true
            << QStringList {QStringLiteral("show Окно А"), QStringLiteral("activate изменено")}
            << QStringLiteral("Окно А");
        QTest::newRow("maximize, own caption")
            << int(ui::WorkWindows::Reopen::Maximize) << false
            << QStringList {QStringLiteral("show Проба"), QStringLiteral("maximize изменено")}
            << QStringLiteral("изменено");
    }
    void opensOnceAndKeepsItsReference()
    {
        QFETCH(int, reopen);
        QFETCH(bool, captionFromButton);
        QFETCH(QStringList, calls);
        QFETCH(QString, caption);

        ui::WorkWindows windows;
        RecordingHost host;
        windows.setHost(&host);
        ui::Button b(QStringLiteral("B"), QStringLiteral("Окно А"));
        ProbeForm* ref = nullptr;
        int created = 0;
        windows.add<ProbeForm>(b, ref,
                               [&] {
                                   ++created;
                                   return std::make_unique<ProbeForm>();
                               },
                               {ui::WorkWindows::Reopen(reopen), captionFromButton});
        windows.open(b);
        QVERIFY(ref);
        QCOMPARE(windows.window(b), ref);
        ProbeForm* first = ref;
        first->setCaption(QStringLiteral("изменено"));
        windows.open(b);
        QCOMPARE(created, 1);
        QCOMPARE(ref, first);
        QCOMPARE(host.calls, calls);
        QCOMPARE(first->caption(), caption);

        // Closed by the user: the reference empties and the next press makes
        // a new window.
        const int before = ProbeForm::destroyed;
        windows.closed(*first);
        QCOMPARE(ProbeForm::destroyed, before + 1);
        QVERIFY(ref == nullptr);
        QVERIFY(!windows.window(b));
        windows.open(b);
        QCOMPARE(created, 2);
        QVERIFY(ref);
        windows.closeAll();
        QVERIFY(ref == nullptr);
    }

    void closeQueryAsksEveryOpenWindow()
    {
        ui::WorkWindows windows;
        ui::Button a(QStringLiteral("A")), b(QStringLiteral("B")), c(QStringLiteral("C"));
        ProbeForm* ra = nullptr;
        OtherForm* rb = nullptr;
        ProbeForm* rc = nullptr;
        windows.add<ProbeForm>(a, ra, [] { return std::make_unique<ProbeForm>(); });
        windows.add<OtherForm>(b, rb, [] { return std::make_unique<OtherForm>(); });
        windows.add<ProbeForm>(c, rc, [] { return std::make_unique<ProbeForm>(); });
        windows.open(a);
        windows.open(b); // c stays closed
        QVERIFY(windows.closeQuery());
        QCOMPARE(ra->steps, QStringList {QStringLiteral("query")});
        QCOMPARE(rb->steps, QStringList {QStringLiteral("query")});

        rb->mayClose = false;
        QVERIFY(!windows.closeQuery());

        windows.closing();
        QCOMPARE(ra->steps.last(), QStringLiteral("close"));
        QCOMPARE(rb->steps.last(), QStringLiteral("close"));
    }

    void failedShowLeavesNoHalfOpenWindow()
    {
        ui::WorkWindows windows;
        RecordingHost host;
        host.failShow = true;
        windows.setHost(&host);
        ui::Button b(QStringLiteral("B"));
        ProbeForm* ref = nullptr;
        windows.add<ProbeForm>(b, ref, [] { return std::make_unique<ProbeForm>(); });
        const int before = ProbeForm::destroyed;
        QVERIFY_THROWS_EXCEPTION(ui::MissingViewError, windows.open(b));
        QVERIFY(ref == nullptr);
        QVERIFY(!windows.window(b));
        QCOMPARE(ProbeForm::destroyed, before + 1);

        // Told to the user like any failed step; the program goes on.
        test::ScriptedDialogs dialogs;
        QVERIFY(!ui::runStep(dialogs, [&] { windows.open(b); }));
        QCOMPARE(dialogs.messages.size(), 1);
        QVERIFY(dialogs.messages[0].text.contains(QStringLiteral("«Probe»")));
        QCOMPARE(dialogs.messages[0].caption, QStringLiteral("MIVO"));
    }

    // --- missing views fail loudly ---------------------------------------------

    void modalRunWithoutViewFails()
    {
        ui::qt::QtDialogs dialogs;
        ProbeForm form;
        QVERIFY_THROWS_EXCEPTION(ui::MissingViewError, dialogs.runModal(form));
        QVERIFY(form.steps.isEmpty());
    }

    void workWindowWithoutViewFails()
    {
        test::ScriptedDialogs scripted;
        mainwin::TForm4 form4(scripted);
        ui::qt::QtDialogs dialogs;
        mainwin::MainWindowView view(form4, dialogs);
        ProbeForm* ref = nullptr;
        form4.workWindows().add<ProbeForm>(form4.RzBitBtn3, ref, [] { return std::make_unique<ProbeForm>(); });
        QVERIFY(!ui::runStep(scripted, [&] { form4.RzBitBtn3Click(); }));
        QCOMPARE(scripted.messages.size(), 1);
        QVERIFY(ref == nullptr);
        QVERIFY(view.mdiArea()->subWindowList().isEmpty());
    }

    // --- the lifecycle, however the window closes ---------------------------------

    void lifecycleOfAWindow_data()
    {
        QTest::addColumn<QString>("how");
        QTest::addColumn<bool>("closesOnEscape");
        QTest::addColumn<bool>("mayClose");
        QTest::addColumn<QStringList>("steps");
        QTest::addColumn<bool>("visibleAfter");
        const QString show = QStringLiteral("show"), query = QStringLiteral("query"), close = QStringLiteral("close");
        QTest::newRow("close() agreed") << "close" << false << true << QStringList {show, query, close} << false;
        QTest::newRow("close() refused") << "close" << false << false << QStringList {show, query} << true;
        QTest::newRow("Escape, allowed") << "escape" << true << true << QStringList {show, query, close} << false;
        QTest::newRow("Escape, allowed, refused") << "escape" << true << false << QStringList {show, query} << true;
        QTest::newRow("Escape, not allowed") << "escape" << false << true << QStringList {show} << true;
        QTest::newRow("second showing") << "reshow" << false << true << QStringList {show} << true;
    }
    void lifecycleOfAWindow()
    {
        QFETCH(QString, how);
        QFETCH(bool, closesOnEscape);
        QFETCH(bool, mayClose);
        QFETCH(QStringList, steps);
        QFETCH(bool, visibleAfter);

        test::ScriptedDialogs dialogs;
        ProbeForm form;
        form.setClosesOnEscape(closesOnEscape);
        form.mayClose = mayClose;
        QWidget window;
        ui::qt::attachLifecycle(&window, form, dialogs);
        window.show();
        if (how == QLatin1String("close")) {
            window.close();
        } else if (how == QLatin1String("escape")) {
            QTest::keyClick(&window, Qt::Key_Escape);
        } else {
            window.hide();
            window.show();
        }
        QCOMPARE(form.steps, steps);
        QCOMPARE(window.isVisible(), visibleAfter);
    }

    void closeQueryErrorKeepsTheWindow()
    {
        test::ScriptedDialogs dialogs;
        ProbeForm form;
        form.refuseWithError = true;
        QWidget window;
        ui::qt::attachLifecycle(&window, form, dialogs);
        window.show();
        window.close();
        QVERIFY(window.isVisible());
        QCOMPARE(dialogs.messageTexts(), QStringList {QStringLiteral("Запись не сохранена: сервер недоступен")});
        QCOMPARE(form.steps, (QStringList {QStringLiteral("show"), QStringLiteral("query")}));
    }

    void modalDialogRunsItsLifecycle()
    {
        // A dialog closed by its own logic (a result) skips the query but its
        // closing step still runs; the close box goes through the query.
        for (const bool byLogic : {true, false}) {
            ui::qt::QtDialogs dialogs;
            dialogs.registerView<ProbeForm>(
                [](ProbeForm&, ui::qt::QtDialogs&, QWidget* parent) -> QDialog* { return new QDialog(parent); });
            ProbeForm form;
            QTimer::singleShot(0, [&] {
                if (byLogic)
                    form.closeWith(ui::ModalResult::Ok);
                else if (QWidget* w = QApplication::activeModalWidget())
                    w->close();
            });
            dialogs.runModal(form);
            const QStringList expected = byLogic
                ? QStringList {QStringLiteral("show"), QStringLiteral("close")}
                : QStringList {QStringLiteral("show"), QStringLiteral("query"), QStringLiteral("close")};
            QCOMPARE(form.steps, expected);
            QCOMPARE(form.modalResult(), byLogic ? ui::ModalResult::Ok : ui::ModalResult::Cancel);
        }
    }
};

QTEST_MAIN(WorkWindowsTest)
#include "test_work_windows.moc"
