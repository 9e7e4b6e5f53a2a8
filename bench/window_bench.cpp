#include "window_bench.h"

#include "engine_replay.h"

#include "app/startup_view.h"
#include "common/globals.h"
#include "db/data_module.h"
#include "db/data_module2.h"
#include "demo/demo_database.h"
#include "elective/elective_window.h"
#include "elective/stream_dialogs.h"
#include "elective/stream_window.h"
#include "load/distribution_window.h"
#include "main/main_window_view.h"
#include "overview/overview_window.h"
#include "ui/qt/data_grid.h"

#include <QAbstractButton>
#include <QApplication>
#include <QComboBox>
#include <QDialog>
#include <QElapsedTimer>
#include <QEventLoop>
#include <QFile>
#include <QKeyEvent>
#include <QLineEdit>
#include <QMdiArea>
#include <QMdiSubWindow>
#include <QTest>
#include <QTimer>
#include <QWindow>

#include <exception>
#include <memory>
#include <stdexcept>

namespace mivo::bench {

namespace {

[[noreturn]] void fail(const QString& what)
{
    throw std::runtime_error(what.toStdString());
}

double peakResidentKb()
{
    QFile status(QStringLiteral("/proc/self/status"));
    if (!status.open(QIODevice::ReadOnly))
        return 0;
    for (const QByteArray& line : status.readAll().split('\n'))
        if (line.startsWith("VmHWM:"))
            return line.mid(6).trimmed().split(' ').value(0).toDouble();
    return 0;
}

// The real Dialogs port, but a message box is recorded and answered at once
// instead of being shown: a question with Cancel (or No), anything else
// with OK.
class AnsweringDialogs : public ui::qt::QtDialogs {
public:
    QList<ui::MessageRecord> messages;

    ui::MsgButton message(const QString& text, const QString& caption, ui::MsgButtons buttons, ui::Icon icon) override
    {
        messages.append(ui::MessageRecord {text, caption, buttons, icon});
        if (buttons.testFlag(ui::MsgButton::Cancel))
            return ui::MsgButton::Cancel;
        if (buttons.testFlag(ui::MsgButton::No))
            return ui::MsgButton::No;
        return ui::MsgButton::Ok;
    }
    QStringList errors() const
    {
        QStringList out;
        for (const auto& m : messages)
            if (m.caption == QLatin1String("MIVO"))
                out << m.text;
        return out;
    }
};

// Notes every paint of a widget, application-wide.
class PaintWatch : public QObject {
public:
    PaintWatch() { qApp->installEventFilter(this); }
    ~PaintWatch() override { qApp->removeEventFilter(this); }
    bool painted = false;

protected:
    bool eventFilter(QObject* watched, QEvent* event) override
    {
        if (event->type() == QEvent::Paint && watched->isWidgetType())
            painted = true;
        return false;
    }
};

// Runs the event loop after an input until two passes of the loop found
// nothing more to paint; `until`, when given, must hold first (a window
// exposed by the X server). Returns the time at the end of the last pass
// that painted (or of the first pass, when nothing was painted).
qint64 settle(const QElapsedTimer& t, PaintWatch& watch, const std::function<bool()>& until = {})
{
    qint64 last = -1;
    QEventLoop loop;
    QTimer guard;
    guard.setSingleShot(true);
    guard.start(60000); // generous: a profiler slows the program down many times
    int quiet = 0;
    while (guard.isActive()) {
        watch.painted = false;
        // Waiting for the X server (an expose) blocks until it answers;
        // otherwise the posted events and updates are run.
        const bool waitForServer = until && !until();
        loop.processEvents(waitForServer ? QEventLoop::WaitForMoreEvents : QEventLoop::AllEvents);
        if (watch.painted) {
            last = t.nsecsElapsed();
            quiet = 0;
        } else if (!waitForServer) {
            if (last < 0)
                last = t.nsecsElapsed(); // nothing to paint: the step ended with its handler
            if (++quiet >= 2)
                break;
        }
    }
    if (!guard.isActive())
        fail(QStringLiteral("the windows did not settle within 60 s of the input"));
    return last;
}

// Runs `drive` inside the modal dialog that `open` brings up, once its
// event loop runs (the dialog shown); `open` returns when the dialog has
// closed. A failure in `drive` closes the dialog and is thrown again after
// `open` returned: nothing is thrown through the dialog's event loop.
void whileModal(const std::function<void()>& open, const std::function<void(QDialog*)>& drive)
{
    std::exception_ptr failure;
    bool ran = false;
    QTimer timer; // gone with this call: it cannot fire later
    timer.setSingleShot(true);
    QObject::connect(&timer, &QTimer::timeout, [&] {
        ran = true;
        auto* dialog = qobject_cast<QDialog*>(QApplication::activeModalWidget());
        try {
            if (!dialog)
                fail(QStringLiteral("no modal dialog came up"));
            drive(dialog);
        } catch (...) {
            failure = std::current_exception();
            if (dialog)
                dialog->reject();
        }
    });
    timer.start(0);
    open();
    if (failure)
        std::rethrow_exception(failure);
    if (!ran)
        fail(QStringLiteral("the modal dialog did not come up"));
}

// Types text into a widget key by key, as the keyboard sends it (QTest's
// key clicks take Latin letters only).
void typeText(QWidget* w, const QString& text)
{
    for (const QChar c : text) {
        QKeyEvent press(QEvent::KeyPress, 0, Qt::NoModifier, QString(c));
        QApplication::sendEvent(w, &press);
        QKeyEvent release(QEvent::KeyRelease, 0, Qt::NoModifier, QString(c));
        QApplication::sendEvent(w, &release);
    }
}

bool exposed(QWidget* w)
{
    return w && w->windowHandle() && w->windowHandle()->isExposed();
}

template <typename W> W* child(QWidget* root, const char* name)
{
    W* w = root ? root->findChild<W*>(QString::fromLatin1(name)) : nullptr;
    if (!w)
        fail(QStringLiteral("widget %1 not found").arg(QString::fromLatin1(name)));
    return w;
}

} // namespace

WindowRun runWindowBench(const QString& exeFolder, const QString& dataFolder, const QString& databaseFile,
                         const WalkPlan& plan, int sessions, int warmup,
                         const std::function<void(int done, int total)>& progress)
{
    WindowRun run;
    for (int s = 0; s < kWindowStepCount; ++s)
        run.steps.push_back(describe(Step(s)));

    for (int index = 0; index < warmup + sessions; ++index) {
        const bool record = index >= warmup;
        app::ExeFolder = exeFolder;
        auto owned = std::make_unique<AnsweringDialogs>();
        AnsweringDialogs& dialogs = *owned;
        app::QtProgram program(dataFolder, QString(), std::move(owned));
        EngineReplay engine(databaseFile);
        removeBenchStreams(engine, plan); // one a failed run may have left
        PaintWatch watch;
        QList<db::StatementRecord> sent;
        db::Connection& connection = program.dm().ADOCon;
        const Subscription observer = connection.addObserver([&sent](const db::StatementRecord& r) { sent << r; });

        // Files a step's time and replays its statements on SQLite alone
        // (after `beforeReplay`, not timed).
        const auto file = [&](Step which, qint64 ns, const std::function<void()>& beforeReplay = {}) {
            StepResult* into = record ? &run.steps[size_t(which)] : nullptr;
            fileStep(which, ns, dialogs.errors(), sent, engine, beforeReplay, into);
            if (into && !dialogs.messages.isEmpty())
                into->outcome = QStringLiteral("«%1»").arg(dialogs.messages.last().text.trimmed());
        };
        // One step: the input, then the windows settle.
        const auto step = [&](Step which, const std::function<void()>& input,
                              const std::function<void()>& beforeReplay = {}, const std::function<bool()>& until = {}) {
            QApplication::processEvents();
            sent.clear();
            dialogs.messages.clear();
            QElapsedTimer t;
            t.start();
            input();
            const qint64 ns = settle(t, watch, until);
            file(which, ns, beforeReplay);
        };

        // Sign-in: the user has typed login and password and presses Enter;
        // the step ends when the login window has closed.
        qint64 signInNs = -1;
        QTimer::singleShot(0, [&] {
            QWidget* login = QApplication::activeModalWidget();
            if (!login)
                return;
            QTest::keyClicks(child<QLineEdit>(login, "Login_Edit"), plan.login);
            QTest::keyClicks(child<QLineEdit>(login, "Password_Edit"), plan.password);
            QApplication::processEvents();
            sent.clear();
            QElapsedTimer t;
            t.start();
            QTest::keyClick(child<QLineEdit>(login, "Password_Edit"), Qt::Key_Return);
            signInNs = t.nsecsElapsed();
        });
        if (!program.createMainWindow() || signInNs < 0)
            fail(QStringLiteral("Sign-in refused or the login window did not come up."));
        file(SignIn, signInNs);

        mainwin::MainWindowView* window = nullptr;
        step(
            MainWindowShow,
            [&] {
                program.showMainWindow();
                window = program.window();
            },
            {}, [&] { return window && window->windowHandle() && window->windowHandle()->isExposed(); });
        run.screen = QStringLiteral("%1 x %2").arg(window->width()).arg(window->height());

        step(OpenDistribution,
             [&] { QTest::mouseClick(child<QAbstractButton>(window->leftPanel(), "RzBitBtn2"), Qt::LeftButton); });
        QMdiSubWindow* sub = window->mdiArea()->activeSubWindow();
        if (!sub || !app::Form1)
            fail(QStringLiteral("The distribution window did not open."));

        const auto pick = [&](Step which, QWidget* root, const char* name, qint64 key) {
            auto* combo = child<QComboBox>(root, name);
            const int i = combo->findData(key);
            if (i < 0)
                fail(describe(which).name + QStringLiteral(": %1 is not in the list.").arg(key));
            if (combo->currentIndex() == i)
                fail(describe(which).name + QStringLiteral(": chosen by the previous step."));
            step(which, [&] {
                combo->setCurrentIndex(i);
                emit combo->activated(i);
            });
        };
        pick(HalfYear, sub, "DBLookupComboboxEh3", plan.halfYear);
        pick(Semester, sub, "DBLookupComboboxEh4", plan.semester);
        pick(Faculty, sub, "DBLookupComboboxEh5", plan.faculty);
        pick(Discipline, sub, "DBLookupComboboxEh6", plan.discipline);
        pick(Group, sub, "DBLookupComboboxEh7", plan.group);
        auto* grid = child<ui::qt::DataGrid>(sub, "DBGridEh1");
        db::Dataset& rows = program.dm().ADOQ_MIVO;
        if (!rows.isOpen() || grid->model()->rowCount() == 0)
            fail(QStringLiteral("The grid has no rows."));

        step(DeleteCheck, [&] { grid->pressButton(grid->model()->index(0, load::TForm1::kDeleteColumn)); });
        step(Refresh, [&] { QTest::mouseClick(child<QAbstractButton>(sub, "RzBitBtn4"), Qt::LeftButton); });

        // The save of a row the user edited in the grid: the row as it was
        // is put back before the replay, so that the replayed UPDATE finds
        // the row it expects.
        const auto save = [&](Step which, QWidget* root, ui::qt::DataGrid* g, db::Dataset& data, const QString& table,
                              const QString& key, const QString& field, const char* button = "RzBitBtn3") {
            data.first();
            const qint64 id = data.asInteger(key);
            const QVariantList before
                = engine.select(QStringLiteral("SELECT * FROM %1 WHERE %2 = ?").arg(table, key), {id}).value(0);
            QStringList columns;
            for (const QVariantList& c :
                 engine.select(QStringLiteral("SELECT name FROM pragma_table_info('%1') ORDER BY cid").arg(table)))
                columns << QStringLiteral("[%1] = ?").arg(c[0].toString());
            const QString restore = QStringLiteral("UPDATE %1 SET ").arg(table) + columns.join(QStringLiteral(", "))
                + QStringLiteral(" WHERE %1 = ?").arg(key);
            const int column = g->grid().columnOfField(field);
            const double value = data.asFloat(field) + (index % 2 ? -1.0 : 1.0);
            if (!g->model()->setData(g->model()->index(0, column), QString::number(value), Qt::EditRole))
                fail(describe(which).name + QStringLiteral(": the value was not taken."));
            QApplication::processEvents();
            step(
                which, [&] { QTest::mouseClick(child<QAbstractButton>(root, button), Qt::LeftButton); },
                [&] { engine.exec(restore, before + QVariantList {id}); });
            if (dialogs.messages.isEmpty() || dialogs.messages.last().text != QStringLiteral("Сохранено"))
                fail(describe(which).name + QStringLiteral(": the save did not report \"Сохранено\"."));
        };
        save(Save, sub, grid, rows, QStringLiteral("MIVO"), QStringLiteral("id_mivo"), QStringLiteral("n_lk"));

        // The elective window.
        step(OpenElective,
             [&] { QTest::mouseClick(child<QAbstractButton>(window->leftPanel(), "RzBitBtn3"), Qt::LeftButton); });
        QMdiSubWindow* esub = window->mdiArea()->activeSubWindow();
        if (!esub || !app::Form10 || esub == sub)
            fail(QStringLiteral("The elective window did not open."));
        pick(ElectiveHalfYear, esub, "DBLookupComboboxEh3", plan.electiveHalfYear);
        pick(ElectiveSemester, esub, "DBLookupComboboxEh4", plan.electiveSemester);
        pick(ElectiveFaculty, esub, "DBLookupComboboxEh5", plan.electiveFaculty);
        pick(ElectiveSpeciality, esub, "DBLookupComboboxEh9", plan.electiveSpeciality);
        pick(ElectiveDiscipline, esub, "DBLookupComboboxEh6", plan.electiveEntry);
        pick(ElectiveTeacher, esub, "DBLookupComboboxEh8", plan.electiveTeacher);
        pick(ElectiveStream, esub, "DBLookupComboboxEh7", plan.electiveStream);
        auto* egrid = child<ui::qt::DataGrid>(esub, "DBGridEh1");
        db::Dataset& erows = app::DM2->ADOQ_MIVOkrdt;
        if (!erows.isOpen() || egrid->model()->rowCount() == 0)
            fail(QStringLiteral("The elective grid has no rows."));
        step(ElectiveDeleteCheck,
             [&] { egrid->pressButton(egrid->model()->index(0, elective::TForm10::kDeleteColumn)); });
        save(ElectiveSave, esub, egrid, erows, QStringLiteral("MIVOkrdt"), QStringLiteral("id_mivoKrdt"),
             QStringLiteral("n_pr"));

        // The stream window ("Поток"), modal: the steps inside it run from
        // its own event loop; its close ends when the elective window has
        // been painted again. `begin` starts a step whose end is taken
        // elsewhere.
        QElapsedTimer t;
        const auto begin = [&] {
            QApplication::processEvents();
            sent.clear();
            dialogs.messages.clear();
            t.start();
        };
        bool closing = false;
        begin();
        whileModal(
            [&] { QTest::mouseClick(child<QAbstractButton>(esub, "RzBitBtn6"), Qt::LeftButton); },
            [&](QDialog* streams) {
                file(StreamOpen, settle(t, watch, [&] { return exposed(streams); }));
                elective::TForm12* w = app::Form12;
                if (!w || w->DBLookupComboboxEh1.isEmpty() || w->DBLookupComboboxEh1.key() != plan.electiveStream)
                    fail(QStringLiteral("The stream window did not show the elective window's stream."));
                pick(StreamChoose, streams, "DBLookupComboboxEh1", plan.streamWindowStream);
                auto* counts = child<ui::qt::DataGrid>(streams, "DBGridEh1");
                if (!w->ADOQ_MIVO_krdt_kolst.isOpen() || counts->model()->rowCount() == 0)
                    fail(QStringLiteral("The stream window's count grid has no rows."));
                save(StreamSaveCount, streams, counts, w->ADOQ_MIVO_krdt_kolst, QStringLiteral("MIVO_krdt_kolst"),
                     QStringLiteral("id_mivo_krdt_kolst"), QStringLiteral("kol_b"), "RzBitBtn6");

                // "Добавить новый поток", then "Создать новый поток" in the
                // dialog with a kind of classes chosen and a name typed.
                bool created = false;
                begin();
                whileModal([&] { QTest::mouseClick(child<QAbstractButton>(streams, "RzBitBtn1"), Qt::LeftButton); },
                           [&](QDialog* add) {
                               file(AddStreamOpen, settle(t, watch, [&] { return exposed(add); }));
                               elective::TForm13* a = app::Form13;
                               if (!a || a->RzNumericEdit1.isEmpty())
                                   fail(QStringLiteral("The add-stream dialog shows no number."));
                               const qint64 number = *a->RzNumericEdit1.value();
                               auto* kind = child<QComboBox>(add, "DBLookupComboboxEh1");
                               if (kind->count() == 0)
                                   fail(QStringLiteral("The add-stream dialog offers no kind of classes."));
                               kind->setCurrentIndex(0);
                               emit kind->activated(0);
                               typeText(child<QLineEdit>(add, "Edit2"), benchStreamName());
                               QApplication::processEvents();
                               // The replay makes the stream again: the program's
                               // one goes first.
                               step(
                                   StreamCreate,
                                   [&] { QTest::mouseClick(child<QAbstractButton>(add, "RzBitBtn2"), Qt::LeftButton); },
                                   [&] { removeBenchStreams(engine, plan); });
                               auto* box = child<QComboBox>(streams, "DBLookupComboboxEh1");
                               if (dialogs.messages.size() != 1
                                   || dialogs.messages.first().text != QStringLiteral("Добавлено") || add->isVisible()
                                   || !w->streamListed() || w->DBLookupComboboxEh1.key() != number
                                   || box->currentText() != QString::number(number))
                                   fail(describe(StreamCreate).name
                                        + QStringLiteral(": stream %1 was not created and shown.").arg(number));
                               if (record && run.steps[size_t(StreamCreate)].rowsChanged != 2)
                                   fail(describe(StreamCreate).name
                                        + QStringLiteral(": the replayed creation wrote %1 rows instead of 2.")
                                              .arg(run.steps[size_t(StreamCreate)].rowsChanged));
                               created = true;
                           });
                if (!created)
                    fail(describe(StreamCreate).name + QStringLiteral(": no stream was created."));

                // The user closes the window (its close box).
                begin();
                closing = true;
                streams->close();
            });
        if (!closing || app::Form12)
            fail(QStringLiteral("The stream window did not close."));
        file(StreamClose, settle(t, watch));
        removeBenchStreams(engine, plan);

        // The department overview.
        step(OverviewOpen,
             [&] { QTest::mouseClick(child<QAbstractButton>(window->leftPanel(), "OverviewButton"), Qt::LeftButton); });
        QMdiSubWindow* osub = window->mdiArea()->activeSubWindow();
        if (!osub || !app::Overview || osub == sub || osub == esub)
            fail(QStringLiteral("The overview did not open."));
        pick(OverviewLoad, osub, "halfYear", plan.halfYear);
        if (!app::Overview->rows.isOpen() || child<ui::qt::DataGrid>(osub, "rowsGrid")->model()->rowCount() == 0)
            fail(QStringLiteral("The overview shows no rows of the walk's half-year."));
        if (sent.size() > kOverviewLoadStatements)
            fail(describe(OverviewLoad).name
                 + QStringLiteral(": %1 statements; the overview reads a half-year with at most %2, whatever the rows.")
                       .arg(sent.size())
                       .arg(kOverviewLoadStatements));

        run.peakKb = peakResidentKb();
        if (progress)
            progress(index + 1, warmup + sessions);
    }
    return run;
}

} // namespace mivo::bench
