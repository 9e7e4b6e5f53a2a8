// The shared window plumbing: the registry of work windows (one instance
// each, references kept true, refusals and failures handled), the lifecycle
// the Qt layer runs for every window however it is closed, and the loud
// failure when a window has no view.

#include "support/scripted_dialogs.h"

#include "main/main_window.h"
#include "main/main_window_view.h"
#include "ui/qt/form_lifecycle.h"
#include "ui/qt/qt_dialogs.h"
#include "ui/window_kind.h"
#include "ui/work_windows.h"
#include "db/db_error.h"

#include <QAbstractButton>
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

// A window kind of its own, as a new folder would describe it: the model is
// built from the Dialogs port, the reference lives beside it.
class KindForm : public ProbeForm {
public:
    explicit KindForm(ui::Dialogs& dialogs) : ProbeForm(QStringLiteral("KindForm")), port(&dialogs) { }
    ui::Dialogs* port;
};
inline KindForm* kindReference = nullptr;
struct ProbeKind : ui::KindOf<KindForm, kindReference> {
    static ui::WindowButton button()
    {
        return {QStringLiteral("ProbeButton"), QStringLiteral("Новое окно"), QStringLiteral(":/icons/load.png")};
    }
    static constexpr ui::WorkWindows::Options options {ui::WorkWindows::Reopen::Maximize, true};
    static QWidget* view(KindForm&, ui::qt::QtDialogs&, QWidget* parent) { return new QDialog(parent); }
};
// The same model opened by a button the main window names.
struct NamedButtonKind : ui::KindOf<KindForm, kindReference> {
    static ui::WindowButton button() { return {QStringLiteral("RzBitBtn3"), QStringLiteral("Выбор"), QString()}; }
    static constexpr ui::WorkWindows::Options options {};
};
// A work window's view, which has no modal run.
struct PlainViewKind : ui::KindOf<KindForm, kindReference> {
    static QWidget* view(KindForm&, ui::qt::QtDialogs&, QWidget* parent) { return new QWidget(parent); }
};
static_assert(ui::WorkWindowKind<ProbeKind> && ui::WorkWindowKind<NamedButtonKind>);
static_assert(!ui::WorkWindowKind<PlainViewKind>);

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

    // --- kinds: a window described once ------------------------------------------

    void kindWithItsOwnButtonOpensItsModel()
    {
        // A kind whose button the main window does not name gets a button
        // after the main window's, with the kind's caption and picture, and
        // opens the kind's model, built from the Dialogs port.
        test::ScriptedDialogs dialogs;
        mainwin::TForm4 form4(dialogs);
        RecordingHost host;
        form4.setWorkWindowHost(&host);
        form4.workWindows().add<ProbeKind>(dialogs);

        const std::vector<ui::Button*> buttons = form4.workWindows().buttons();
        QCOMPARE(buttons.size(), size_t(4));
        QCOMPARE(buttons[0], &form4.RzBitBtn2);
        QCOMPARE(buttons[1], &form4.RzBitBtn3);
        QCOMPARE(buttons[2], &form4.OverviewButton);
        ui::Button& own = *buttons[3];
        QCOMPARE(own.name(), QStringLiteral("ProbeButton"));
        QCOMPARE(own.caption(), QStringLiteral("Новое окно"));
        QVERIFY(own.enabled());
        QCOMPARE(form4.workWindows().picture(own), QStringLiteral(":/icons/load.png"));
        // The main window's buttons stay as they were: not registered.
        QVERIFY(!form4.RzBitBtn3.enabled());

        own.click();
        QVERIFY(kindReference);
        QCOMPARE(kindReference->port, &dialogs);
        QCOMPARE(form4.workWindows().window(own), static_cast<ui::Form*>(kindReference));
        own.click();
        QCOMPARE(host.calls, (QStringList {QStringLiteral("show Новое окно"), QStringLiteral("maximize Новое окно")}));
        form4.workWindows().closeAll();
        QVERIFY(!kindReference);
        form4.setWorkWindowHost(nullptr);
    }

    void kindNamingAMainWindowButtonFillsIt()
    {
        test::ScriptedDialogs dialogs;
        mainwin::TForm4 form4(dialogs);
        form4.workWindows().add<NamedButtonKind>(dialogs);
        QCOMPARE(form4.workWindows().buttons().size(), size_t(3));
        QVERIFY(form4.RzBitBtn3.enabled());
        QCOMPARE(form4.RzBitBtn3.caption(), QStringLiteral("Выбор"));
        QCOMPARE(form4.RzBitBtn3.hint(), QString());
        form4.RzBitBtn3Click();
        QCOMPARE(form4.workWindows().window(form4.RzBitBtn3), static_cast<ui::Form*>(kindReference));
        QVERIFY(kindReference);
        form4.workWindows().closeAll();
        QVERIFY(!kindReference);
    }

    void mainWindowShowsTheKindsButtons()
    {
        test::ScriptedDialogs scripted;
        mainwin::TForm4 form4(scripted);
        form4.workWindows().add<ProbeKind>(scripted);
        ui::qt::QtDialogs dialogs;
        mainwin::MainWindowView view(form4, dialogs);
        const QList<QAbstractButton*> shown = view.leftPanel()->findChildren<QAbstractButton*>();
        QStringList names;
        for (QAbstractButton* b : shown)
            names << b->objectName();
        const qsizetype overview = names.indexOf(QStringLiteral("OverviewButton"));
        const qsizetype own = names.indexOf(QStringLiteral("ProbeButton"));
        QVERIFY(overview >= 0);
        QCOMPARE(own, overview + 1);
        QVERIFY(shown[own]->isEnabled());
    }

    void dialogKindRunsOnceWithItsReference_data()
    {
        QTest::addColumn<bool>("fails");
        QTest::newRow("closes") << false;
        QTest::newRow("ends by an error") << true;
    }
    void dialogKindRunsOnceWithItsReference()
    {
        QFETCH(bool, fails);
        test::ScriptedDialogs dialogs;
        KindForm* seen = nullptr;
        ui::Dialogs* port = nullptr;
        dialogs.onModal<KindForm>([&](KindForm& f) {
            seen = kindReference == &f ? &f : nullptr;
            port = f.port;
            if (fails)
                throw db::DbError(QStringLiteral("Соединение потеряно"));
        });
        const int before = ProbeForm::destroyed;
        QCOMPARE(ui::runStep(dialogs, [&] { dialogs.run<ProbeKind>(); }), !fails);
        QVERIFY(seen); // set while it ran, to the model that ran
        QCOMPARE(port, static_cast<ui::Dialogs*>(&dialogs));
        QVERIFY(!kindReference);
        QCOMPARE(ProbeForm::destroyed, before + 1);
        QCOMPARE(dialogs.modalRuns, QStringList {QStringLiteral("KindForm")});
    }

    void oneRegistryOfViews()
    {
        // Dialogs and work windows register their views in the same place;
        // only a dialog's view runs modally.
        ui::qt::QtDialogs dialogs;
        test::ScriptedDialogs scripted;
        KindForm form(scripted);
        QVERIFY_THROWS_EXCEPTION(ui::MissingViewError, dialogs.createView(form, nullptr));
        dialogs.addView<PlainViewKind>();
        std::unique_ptr<QWidget> plain(dialogs.createView(form, nullptr));
        QVERIFY(plain && !qobject_cast<QDialog*>(plain.get()));
        QVERIFY_THROWS_EXCEPTION(ui::MissingViewError, dialogs.runModal(form));
        QVERIFY(form.steps.isEmpty());

        dialogs.addView<ProbeKind>();
        QTimer::singleShot(0, [&] { form.closeWith(ui::ModalResult::Ok); });
        dialogs.runModal(form);
        QCOMPARE(form.steps, (QStringList {QStringLiteral("show"), QStringLiteral("close")}));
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
