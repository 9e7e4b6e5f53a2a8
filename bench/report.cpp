#include "report.h"

#include "stats.h"

#include <QFile>
#include <QFont>
#include <QFontMetrics>
#include <QLocale>
#include <QPainter>
#include <QStorageInfo>
#include <QSysInfo>
#include <QThread>

#include <sqlite3.h>

#include <algorithm>
#include <cmath>
#include <functional>

#ifndef MIVO_BENCH_BUILD_TYPE
#define MIVO_BENCH_BUILD_TYPE "unknown"
#endif

namespace mivo::bench {

namespace {

QString fileLine(const QString& path, const QByteArray& key)
{
    QFile f(path);
    if (!f.open(QIODevice::ReadOnly))
        return {};
    for (const QByteArray& line : f.readAll().split('\n'))
        if (line.startsWith(key)) {
            QByteArray v = line.mid(key.size()).trimmed();
            if (v.startsWith(':') || v.startsWith('='))
                v = v.mid(1).trimmed();
            if (v.startsWith('"') && v.endsWith('"'))
                v = v.mid(1, v.size() - 2);
            return QString::fromUtf8(v);
        }
    return {};
}

QString yes(bool met)
{
    return met ? QStringLiteral("yes") : QStringLiteral("**no**");
}

QString ratio(double a, double b)
{
    return b > 0 ? QString::number(a / b, 'f', 2) : QStringLiteral("–");
}

QString micro(double ns, int rows)
{
    return QString::number(ns / 1000.0 / std::max(1, rows), 'f', 2);
}

QString megabytes(double kb)
{
    return QString::number(kb / 1024.0, 'f', 1);
}

QString grouped(qint64 n)
{
    return QLocale(QLocale::English, QLocale::UnitedStates).toString(n);
}

// Per-row cost of the largest grid over that of the smallest.
double growth(const std::vector<GridPoint>& grid, QList<double> GridPoint::*series)
{
    if (grid.size() < 2)
        return 0;
    const GridPoint& a = grid.front();
    const GridPoint& b = grid.back();
    const double pa = median(a.*series) / a.rows;
    const double pb = median(b.*series) / b.rows;
    return pa > 0 ? pb / pa : 0;
}

} // namespace

double stepTargetNs(const StepResult& s)
{
    return kStepFactor * median(s.engineNs) + kStepSlackNs;
}

bool stepMet(const StepResult& s)
{
    return median(s.programNs) <= stepTargetNs(s);
}

MachineInfo describeMachine(const QString& databaseFile)
{
    MachineInfo m;
    m.cores = QThread::idealThreadCount();
    m.cpu = fileLine(QStringLiteral("/proc/cpuinfo"), "model name");
    const double memKb
        = fileLine(QStringLiteral("/proc/meminfo"), "MemTotal").split(QLatin1Char(' ')).value(0).toDouble();
    m.memory = QStringLiteral("%1 GiB").arg(memKb / 1024 / 1024, 0, 'f', 1);
    m.os = fileLine(QStringLiteral("/etc/os-release"), "PRETTY_NAME");
    if (m.os.isEmpty())
        m.os = QSysInfo::prettyProductName();
    m.os += QStringLiteral(", kernel ") + QSysInfo::kernelVersion();
    m.qt = QString::fromLatin1(qVersion());
    m.sqlite = QString::fromLatin1(sqlite3_libversion());
#if defined(__clang__)
    m.compiler = QStringLiteral("Clang ") + QString::fromLatin1(__clang_version__);
#elif defined(__GNUC__)
    m.compiler = QStringLiteral("GCC ") + QString::fromLatin1(__VERSION__);
#elif defined(_MSC_VER)
    m.compiler = QStringLiteral("MSVC %1").arg(_MSC_VER);
#endif
    m.buildType = QString::fromLatin1(MIVO_BENCH_BUILD_TYPE);
    const QStorageInfo storage(databaseFile);
    m.disk = QString::fromLatin1(storage.fileSystemType()) + QStringLiteral(" (") + storage.device() + QLatin1Char(')');
    return m;
}

// The targets of the steps through the real windows: what the user may
// wait for beyond the engine (or in all, for the windows that open).
WindowTarget windowTarget(Step step)
{
    switch (step) {
    case MainWindowShow:
        return {false, kMainWindowShowNs};
    case OpenDistribution:
    case OpenElective:
    case StreamOpen:
    case AddStreamOpen:
    case OverviewOpen:
        return {false, kOpenWindowNs};
    case Group:
    case Refresh:
    case Save:
    case ElectiveStream:
    case ElectiveSave:
    case StreamChoose:
    case StreamSaveCount:
    case StreamCreate:
    case StreamClose: // the elective window reads its teacher's streams again
        return {true, kGridStepOverheadNs};
    case OverviewLoad:
        return {true, kOverviewLoadOverheadNs};
    case SignIn:
        return {true, -1};
    default:
        return {true, kStepOverheadNs};
    }
}

namespace {

QString spread(const QList<double>& ns)
{
    if (ns.isEmpty())
        return QStringLiteral("–");
    return QStringLiteral("%1 / %2 / %3")
        .arg(ms(*std::min_element(ns.begin(), ns.end())), ms(median(ns)), ms(*std::max_element(ns.begin(), ns.end())));
}

// Program time minus SQLite alone, run by run.
QList<double> overheads(const StepResult& s)
{
    QList<double> out;
    for (qsizetype i = 0; i < s.programNs.size() && i < s.engineNs.size(); ++i)
        out << s.programNs[i] - s.engineNs[i];
    return out;
}

} // namespace

// The run a step of the main window walk is judged on: a write on the
// memory file system's run when there is one (its target leaves the disk's
// flush out), anything else on the main run.
static const StepResult& judgedStep(const BenchReport& r, size_t i)
{
    const StepResult& s = r.windows.steps[i];
    if (s.rowsChanged > 0 && r.memoryMeasured && i < r.memory.steps.size())
        return r.memory.steps[i];
    return s;
}

bool windowStepMet(Step step, const StepResult& s)
{
    const WindowTarget t = windowTarget(step);
    if (t.ns < 0)
        return true;
    return t.overEngine ? median(overheads(s)) <= t.ns : median(s.programNs) <= t.ns;
}

namespace {

using LineFn = std::function<void(const QString&)>;

// The steps that write, on the disk and on a memory file system.
void writesOnMemory(const BenchReport& r, const LineFn& line)
{
    line(QStringLiteral("### Writes on a memory file system"));
    line({});
    if (!r.memoryMeasured) {
        line(QStringLiteral("Not measured (%1).").arg(r.memoryWhy));
        line({});
        return;
    }
    line(QStringLiteral(
             "The same walk once more on a copy of the database on %1 (%2 sessions after one warm-up), so that a "
             "write's commit does not wait for the disk. The program keeps its settings (write-ahead log, "
             "synchronous FULL); only the medium differs. *Flush*: the program's median on the disk minus on "
             "memory, what the disk adds to the step. Targets as above, over SQLite alone on memory.")
             .arg(r.memoryDisk)
             .arg(r.memory.steps.empty() ? 0 : r.memory.steps.front().programNs.size()));
    line({});
    line(QStringLiteral(
        "| Step | Disk: program (ms) | Disk: SQLite alone (ms) | Memory: program (ms) min / median / max | "
        "Memory: SQLite alone (ms) | Memory: overhead (ms) | Flush (ms) | Target | Met |"));
    line(QStringLiteral("|---|---:|---:|---:|---:|---:|---:|---|:---:|"));
    for (size_t i = 0; i < r.windows.steps.size() && i < r.memory.steps.size(); ++i) {
        const StepResult& d = r.windows.steps[i];
        const StepResult& m = r.memory.steps[i];
        if (d.rowsChanged <= 0)
            continue;
        const WindowTarget t = windowTarget(Step(i));
        line(QStringLiteral("| %1 | %2 | %3 | %4 | %5 | %6 | %7 | %8 | %9 |")
                 .arg(d.name, ms(median(d.programNs)), ms(median(d.engineNs)), spread(m.programNs),
                      ms(median(m.engineNs)), ms(median(overheads(m))), ms(median(d.programNs) - median(m.programNs)),
                      t.ns < 0 ? QStringLiteral("–") : QStringLiteral("+%1 ms").arg(t.ns / 1e6),
                      t.ns < 0 ? QStringLiteral("–") : yes(windowStepMet(Step(i), m))));
    }
    line({});
}

// The growth of a step's overhead from the smallest database to the
// largest: the plain ratio, and whether it stays flat.
struct Growth {
    double ratio = 0;
    bool flat = true;
};
Growth overheadGrowth(const StepResult& small, const StepResult& large)
{
    const double a = median(overheads(small));
    const double b = median(overheads(large));
    Growth g;
    g.ratio = a > 0 ? b / a : 0;
    g.flat = b <= kSizeFlatFactor * a || b - a <= kSizeFlatFloorNs;
    return g;
}

// The measured sizes, smallest first (the main run among them).
std::vector<const SizeRun*> measuredSizes(const BenchReport& r)
{
    std::vector<const SizeRun*> out;
    for (const SizeRun& z : r.sizes)
        if (z.measured)
            out.push_back(&z);
    return out;
}

void sizesSection(const BenchReport& r, const LineFn& line)
{
    if (r.sizes.empty())
        return;
    line(QStringLiteral("## The same walk on databases of three sizes"));
    line({});
    line(
        QStringLiteral(
            "The walk through the real windows on the demo database, on the large one (the run above) and on one twice "
            "as large, each on the database's own disk; the walk is chosen in each database the same way (the "
            "department of the demo user, the current year, the discipline and group with the most load rows, the "
            "elective stream with the most rows). Per step: SQLite alone and the overhead (program minus SQLite "
            "alone), "
            "medians in ms. *Growth*: the largest database's overhead over the smallest's, plain; *flat* when it is at "
            "most %1× or the overhead grew by less than %2 ms (below that the difference is the run's noise).")
            .arg(kSizeFlatFactor)
            .arg(kSizeFlatFloorNs / 1e6));
    line({});
    QString head = QStringLiteral("| Database |");
    QString rule = QStringLiteral("|---|");
    for (const SizeRun& z : r.sizes) {
        head += QStringLiteral(" %1 |").arg(z.label);
        rule += QStringLiteral("---:|");
    }
    line(head);
    line(rule);
    QString size = QStringLiteral("| Size |"), load = QStringLiteral("| Load rows (MIVO) |"),
            entries = QStringLiteral("| Curriculum entries (educ_sh) |"), runs = QStringLiteral("| Sessions |");
    for (const SizeRun& z : r.sizes) {
        size += QStringLiteral(" %1 MB |").arg(z.megabytes, 0, 'f', z.megabytes < 10 ? 1 : 0);
        load += QStringLiteral(" %1 |").arg(grouped(z.loadRows));
        entries += QStringLiteral(" %1 |").arg(grouped(z.entries));
        runs += z.measured ? QStringLiteral(" %1 |").arg(z.run.steps.empty() ? 0 : z.run.steps.front().programNs.size())
                           : QStringLiteral(" not measured: %1 |").arg(z.why);
    }
    line(size);
    line(load);
    line(entries);
    line(runs);
    line({});
    const std::vector<const SizeRun*> sizes = measuredSizes(r);
    if (sizes.size() < 2)
        return;
    head = QStringLiteral("| Step |");
    rule = QStringLiteral("|---|");
    for (const SizeRun* z : sizes) {
        head += QStringLiteral(" %1: SQLite | %1: overhead |").arg(z->label);
        rule += QStringLiteral("---:|---:|");
    }
    line(head + QStringLiteral(" Growth | Flat |"));
    line(rule + QStringLiteral("---:|:---:|"));
    const size_t steps = sizes.front()->run.steps.size();
    for (size_t i = 0; i < steps; ++i) {
        QString row = QStringLiteral("| %1 |").arg(sizes.front()->run.steps[i].name);
        for (const SizeRun* z : sizes) {
            const StepResult& s = z->run.steps[i];
            row += QStringLiteral(" %1 | %2 |").arg(ms(median(s.engineNs)), ms(median(overheads(s))));
        }
        const Growth g = overheadGrowth(sizes.front()->run.steps[i], sizes.back()->run.steps[i]);
        line(row + QStringLiteral(" %1 | %2 |").arg(QString::number(g.ratio, 'f', 2), yes(g.flat)));
    }
    line({});
}

} // namespace

QString markdown(const BenchReport& r)
{
    QString md;
    const auto line = [&md](const QString& s = {}) { md += s + QLatin1Char('\n'); };

    line(QStringLiteral("# MIVO benchmark on the large database"));
    line();
    line(QStringLiteral("Run %1 with `%2`; the whole run took %3 s.")
             .arg(r.date, r.command)
             .arg(r.totalSeconds, 0, 'f', 0));
    line();
    line(QStringLiteral("## Machine"));
    line();
    line(QStringLiteral("| | |"));
    line(QStringLiteral("|---|---|"));
    line(QStringLiteral("| CPU | %1, %2 cores (`nproc`) |").arg(r.machine.cpu).arg(r.machine.cores));
    line(QStringLiteral("| Memory | %1 |").arg(r.machine.memory));
    line(QStringLiteral("| OS | %1 |").arg(r.machine.os));
    line(QStringLiteral("| Qt | %1 |").arg(r.machine.qt));
    line(QStringLiteral("| SQLite | %1 |").arg(r.machine.sqlite));
    line(QStringLiteral("| Compiler | %1 |").arg(r.machine.compiler));
    line(QStringLiteral("| Build type | %1 |").arg(r.machine.buildType));
    line(QStringLiteral("| Database on | %1 |").arg(r.machine.disk));
    line();

    line(QStringLiteral("## Database"));
    line();
    QString made = r.database.createdSeconds >= 0
        ? QStringLiteral("made by this run in %1 s").arg(r.database.createdSeconds, 0, 'f', 0)
        : QStringLiteral("made by an earlier run");
    line(QStringLiteral("`mivo --create-demo --scale 1` equivalent (`createDemoDatabase`, scale 1), %1 MB, %2.")
             .arg(r.database.megabytes, 0, 'f', 0)
             .arg(made));
    line();
    line(QStringLiteral("| Table | Rows |"));
    line(QStringLiteral("|---|---:|"));
    for (const auto& [table, n] : r.database.counts)
        line(QStringLiteral("| %1 | %2 |").arg(table, grouped(n)));
    line();

    line(QStringLiteral("## User steps"));
    line();
    line(
        QStringLiteral("Each of %1 sessions (after one warm-up session) signs in, shows the main window, opens the "
                       "distribution window, goes down the cascade, runs the delete check (answered Cancel), refreshes "
                       "and saves an edited row; then opens the elective window, goes down its cascade to a stream, "
                       "runs its delete check and saves an edited row there; opens the stream window from it, "
                       "switches to another stream of the teacher, saves an edited student count, creates a stream "
                       "(removed again after the session, outside the timing) and closes the window; last, opens "
                       "the department overview and loads the walk's half-year. Walk: %2. *Program* is the step as the "
                       "user waits for it (the real "
                       "screen models on the embedded backend); *SQLite alone* is the same statements, taken from the "
                       "step's trace, replayed right after it through SQLite's C interface on a connection of the same "
                       "session (prepared, every row and column read). Medians; target: program ≤ %3 × SQLite alone + "
                       "%4 ms.")
            .arg(r.sessions)
            .arg(r.walk)
            .arg(kStepFactor)
            .arg(kStepSlackNs / 1e6));
    line();
    line(QStringLiteral(
        "| Step | Statements | Rows read | Program (ms) | SQLite alone (ms) | Ratio | Target (ms) | Met |"));
    line(QStringLiteral("|---|---:|---:|---:|---:|---:|---:|:---:|"));
    for (const StepResult& s : r.steps) {
        const double p = median(s.programNs);
        const double e = median(s.engineNs);
        QString rows = grouped(s.rowsRead);
        if (s.rowsChanged > 0)
            rows += QStringLiteral(" (+%1 written)").arg(s.rowsChanged);
        line(QStringLiteral("| %1 | %2 | %3 | %4 | %5 | %6 | %7 | %8 |")
                 .arg(s.name)
                 .arg(s.statements)
                 .arg(rows, ms(p), ms(e), ratio(p, e), ms(stepTargetNs(s)), yes(stepMet(s))));
    }
    line();
    line(QStringLiteral(
        "*Rows read*: rows the statements returned to the program. The steps that write: the sign-in "
        "(the login procedure records it), the three saves and the creation of a stream. They wait for "
        "the disk to flush SQLite's write-ahead log at the commit, so their times follow the disk's load "
        "during the run, the program's and SQLite's alike. The creation is replayed after the "
        "program's stream was removed again, so that SQLite alone makes the same stream."));
    line();
    line(QStringLiteral("<details><summary>Statements sent by each step (last session)</summary>"));
    line();
    for (const StepResult& s : r.steps) {
        QString heading = QStringLiteral("**%1** (%2)").arg(s.name, s.what);
        if (!s.outcome.isEmpty())
            heading += QStringLiteral(": the program answered ") + s.outcome;
        line(heading);
        line();
        line(QStringLiteral("```sql"));
        for (QString sql : s.sql)
            line(sql.replace(QLatin1String("\r\n"), QLatin1String(" ")));
        line(QStringLiteral("```"));
        line();
    }
    line(QStringLiteral("</details>"));
    line();

    line(QStringLiteral("## User steps through the real windows"));
    line();
    if (!r.windowsMeasured) {
        line(QStringLiteral("Not measured (%1).")
                 .arg(r.windowsWhy.isEmpty() ? QStringLiteral("left out of this run") : r.windowsWhy));
        line();
    } else {
        line(QStringLiteral(
                 "The same walk through the program's own Qt windows (`app::QtProgram`: login window, main window "
                 "%1, its child windows), on a private Xvfb display, in a child process of the benchmark; %2 "
                 "sessions after one warm-up session. *Program*: from the user's input (Enter in the login window, a "
                 "click on a button, a pick in a combo box) until the windows are painted again and two further "
                 "passes of the event loop find nothing more to paint. Message boxes are answered without being "
                 "shown. The stream window and its add-stream dialog are modal: the steps inside them are driven "
                 "from their own event loops, and the stream window's close ends when the elective window has been "
                 "painted again. *SQLite alone*: the statements the step sent, replayed right after it as above. "
                 "*Overhead*: program minus SQLite alone, run by run (median); *ratio*: the two medians, plain. "
                 "Times as min / median / max. Targets: each cascade pick and delete check ≤ SQLite alone + %3 ms; "
                 "the steps that load a grid, refresh, save, create a stream and close the stream window ≤ SQLite "
                 "alone + %4 ms; the overview's load of a half-year (three tabs) ≤ SQLite alone + %8 ms; opening a "
                 "work window or a dialog ≤ %5 ms and the main window's first showing ≤ %6 ms in all; the sign-in "
                 "has none. This walk runs on the database's own disk (%7): the times of the steps that write "
                 "include the flush of the write-ahead log at the commit, in the program and in the replay alike; "
                 "their targets are judged on the memory file system's run below (marked *mem*).")
                 .arg(r.windows.screen)
                 .arg(r.windowSessions)
                 .arg(kStepOverheadNs / 1e6)
                 .arg(kGridStepOverheadNs / 1e6)
                 .arg(kOpenWindowNs / 1e6)
                 .arg(kMainWindowShowNs / 1e6)
                 .arg(r.machine.disk)
                 .arg(kOverviewLoadOverheadNs / 1e6));
        line();
        line(QStringLiteral(
            "| Step | Program (ms) min / median / max | SQLite alone (ms) median | Overhead (ms) | Ratio | "
            "Runs | Target | Met | Headless program (ms) |"));
        line(QStringLiteral("|---|---:|---:|---:|---:|---:|---|:---:|---:|"));
        for (size_t i = 0; i < r.windows.steps.size(); ++i) {
            const StepResult& s = r.windows.steps[i];
            const WindowTarget t = windowTarget(Step(i));
            const QString target = t.ns < 0 ? QStringLiteral("–")
                : t.overEngine              ? QStringLiteral("+%1 ms").arg(t.ns / 1e6)
                                            : QStringLiteral("%1 ms").arg(t.ns / 1e6);
            const QString headless = i < r.steps.size() ? ms(median(r.steps[i].programNs)) : QStringLiteral("–");
            const StepResult& judged = judgedStep(r, i);
            QString met = t.ns < 0 ? QStringLiteral("–") : yes(windowStepMet(Step(i), judged));
            if (t.ns >= 0 && &judged != &s)
                met += QStringLiteral(" (mem)");
            line(QStringLiteral("| %1 | %2 | %3 | %4 | %5 | %6 | %7 | %8 | %9 |")
                     .arg(s.name, spread(s.programNs), ms(median(s.engineNs)), ms(median(overheads(s))),
                          ratio(median(s.programNs), median(s.engineNs)))
                     .arg(s.programNs.size())
                     .arg(target, met, headless));
        }
        line();
        line(QStringLiteral("Peak memory (VmHWM) of the process that drove the real windows, after its last full walk: "
                            "**%1 MB**.")
                 .arg(megabytes(r.windows.peakKb)));
        line();
        writesOnMemory(r, line);
    }
    sizesSection(r, line);

    line(QStringLiteral("## Grid"));
    line();
    const QString size = r.grid.empty() ? QString() : r.grid.front().imageSize;
    line(QStringLiteral(
             "The distribution window's grid (`DataGrid` with its columns over `ADOQ_MIVO`, offscreen, %1 pixels) "
             "on the first N load rows, every teacher name in the lookup list. *Open*: the dataset read "
             "without a view (of which *SQLite*: the statement alone); *build*: the grid made and shown over "
             "the open dataset; *reopen*: the dataset read again while the grid shows it (the model and "
             "the footer sums follow); *paint*: every row painted once, page by page (scrolled, then the "
             "whole grid rendered into an image). Medians.")
             .arg(size));
    line();
    line(QStringLiteral(
        "| Rows | Open (ms) | SQLite (ms) | Build (ms) | Reopen (ms) | Paint (ms, pages) | µs/row open | "
        "µs/row reopen | µs/row paint |"));
    line(QStringLiteral("|---:|---:|---:|---:|---:|---:|---:|---:|---:|"));
    for (const GridPoint& g : r.grid)
        line(QStringLiteral("| %1 | %2 | %3 | %4 | %5 | %6 (%7) | %8 | %9 | %10 |")
                 .arg(grouped(g.rows), ms(median(g.openNs)), ms(median(g.engineNs)), ms(median(g.buildNs)),
                      ms(median(g.reopenNs)), ms(median(g.paintNs)))
                 .arg(g.pages)
                 .arg(micro(median(g.openNs), g.rows), micro(median(g.reopenNs), g.rows),
                      micro(median(g.paintNs), g.rows)));
    line();

    line(QStringLiteral("## Start-up and memory"));
    line();
    if (r.startup.measured) {
        line(QStringLiteral("Start-up to the login window: **%1 ms** (min %2, max %3). Method: %4.")
                 .arg(ms(median(r.startup.ns)), ms(*std::min_element(r.startup.ns.begin(), r.startup.ns.end())),
                      ms(*std::max_element(r.startup.ns.begin(), r.startup.ns.end())), r.startup.method));
        line();
        line(QStringLiteral("Peak memory of the program at its login window (VmHWM): %1 MB.")
                 .arg(megabytes(median(r.startup.peakKb))));
    } else {
        line(QStringLiteral("Start-up to the login window: not measured (%1).").arg(r.startup.why));
    }
    line();
    line(
        QStringLiteral("Peak memory of the benchmark process (`getrusage` ru_maxrss), which holds the program's data "
                       "modules and windows over the large database: %1 MB after the sessions, %2 MB after the grid on "
                       "the largest row count.")
            .arg(megabytes(r.peakAfterSessionsKb), megabytes(r.peakAfterGridKb)));
    line();

    line(QStringLiteral("## Targets"));
    line();
    line(QStringLiteral("| Target | Result | Met |"));
    line(QStringLiteral("|---|---|:---:|"));
    int met = 0;
    for (const StepResult& s : r.steps)
        met += stepMet(s) ? 1 : 0;
    line(QStringLiteral("| Every step ≤ %1 × SQLite alone + %2 ms | %3 of %4 steps | %5 |")
             .arg(kStepFactor)
             .arg(kStepSlackNs / 1e6)
             .arg(met)
             .arg(r.steps.size())
             .arg(yes(met == int(r.steps.size()))));
    if (r.grid.size() >= 2) {
        const double paint = growth(r.grid, &GridPoint::paintNs);
        const double reopen = growth(r.grid, &GridPoint::reopenNs);
        line(QStringLiteral("| Grid cost per row flat from %1 to %2 rows (per-row cost grows at most %3×) | paint ×%4, "
                            "reopen ×%5 | %6 |")
                 .arg(grouped(r.grid.front().rows), grouped(r.grid.back().rows))
                 .arg(kFlatFactor)
                 .arg(paint, 0, 'f', 2)
                 .arg(reopen, 0, 'f', 2)
                 .arg(yes(paint <= kFlatFactor && reopen <= kFlatFactor)));
    }
    if (r.startup.measured)
        line(QStringLiteral("| Start-up to the login window ≤ %1 ms | %2 ms | %3 |")
                 .arg(kStartupNs / 1e6)
                 .arg(ms(median(r.startup.ns)))
                 .arg(yes(median(r.startup.ns) <= kStartupNs)));
    else
        line(QStringLiteral("| Start-up to the login window ≤ %1 ms | not measured | – |").arg(kStartupNs / 1e6));
    if (r.windowsMeasured) {
        int wmet = 0, wcount = 0;
        for (size_t i = 0; i < r.windows.steps.size(); ++i)
            if (windowTarget(Step(i)).ns >= 0) {
                ++wcount;
                wmet += windowStepMet(Step(i), judgedStep(r, i)) ? 1 : 0;
            }
        line(QStringLiteral("| Real windows: every step within its target (table above; writes on memory) | %1 of "
                            "%2 steps | %3 |")
                 .arg(wmet)
                 .arg(wcount)
                 .arg(yes(wmet == wcount)));
        line(QStringLiteral("| Peak memory after a full walk through the real windows ≤ %1 MB | %2 MB | %3 |")
                 .arg(kWalkPeakKb / 1024)
                 .arg(megabytes(r.windows.peakKb))
                 .arg(yes(r.windows.peakKb <= kWalkPeakKb)));
    }
    if (const std::vector<const SizeRun*> sizes = measuredSizes(r); sizes.size() >= 2) {
        int flat = 0;
        const size_t steps = sizes.front()->run.steps.size();
        for (size_t i = 0; i < steps; ++i)
            flat += overheadGrowth(sizes.front()->run.steps[i], sizes.back()->run.steps[i]).flat ? 1 : 0;
        line(QStringLiteral("| Every step's overhead flat from %1 to %2 (at most %3×, or under +%4 ms) | %5 of %6 "
                            "steps | %7 |")
                 .arg(sizes.front()->label, sizes.back()->label)
                 .arg(kSizeFlatFactor)
                 .arg(kSizeFlatFloorNs / 1e6)
                 .arg(flat)
                 .arg(steps)
                 .arg(yes(flat == int(steps))));
    }
    const double peak = std::max(
        {r.peakAfterGridKb, r.peakAfterSessionsKb, r.startup.peakKb.isEmpty() ? 0.0 : median(r.startup.peakKb)});
    line(QStringLiteral("| Peak memory < %1 MB | %2 MB | %3 |")
             .arg(kPeakKb / 1024)
             .arg(megabytes(peak))
             .arg(yes(peak < kPeakKb)));
    return md;
}

// ---------------------------------------------------------------------------
// The chart: left, each step's median against SQLite alone and the target;
// right, the grid's cost per row; below, start-up and memory.

QImage chart(const BenchReport& r)
{
    const int width = 1400;
    const int rowH = 34;
    const int top = 70;
    const int stepsH = int(r.steps.size()) * rowH;
    const int height = top + std::max(stepsH, 360) + 110;
    QImage image(width, height, QImage::Format_ARGB32_Premultiplied);
    image.fill(Qt::white);
    QPainter p(&image);
    p.setRenderHint(QPainter::Antialiasing);
    p.setRenderHint(QPainter::TextAntialiasing);

    QFont base(QStringLiteral("DejaVu Sans"));
    base.setPixelSize(13);
    QFont bold = base;
    bold.setBold(true);
    QFont title = base;
    title.setPixelSize(18);
    title.setBold(true);
    QFont small = base;
    small.setPixelSize(11);

    const QColor program(0x2B, 0x5C, 0x9E);
    const QColor engine(0xB8, 0xC7, 0xDA);
    const QColor target(0xC0, 0x39, 0x2B);
    const QColor good(0x1E, 0x84, 0x49);
    const QColor grey(0x55, 0x55, 0x55);

    p.setFont(title);
    p.setPen(Qt::black);
    p.drawText(20, 30, QStringLiteral("MIVO on the large database (scale 1): each user step against SQLite alone"));
    p.setFont(small);
    p.setPen(grey);
    p.drawText(
        20, 50,
        QStringLiteral("median of %1 sessions, logarithmic scale · %2, %3 cores · Qt %4 · SQLite %5 · %6 build · %7")
            .arg(r.sessions)
            .arg(r.machine.cpu)
            .arg(r.machine.cores)
            .arg(r.machine.qt, r.machine.sqlite, r.machine.buildType, r.date));

    // --- steps -------------------------------------------------------------
    const int labelW = 230;
    const int left = 20 + labelW;
    const int barsW = 560;
    // A logarithmic scale in milliseconds, whole decades: steps of a tenth of
    // a millisecond and of twenty milliseconds both show.
    double lowMs = 1;
    double highMs = 1;
    for (const StepResult& s : r.steps) {
        lowMs = std::min({lowMs, toMs(median(s.programNs)), toMs(median(s.engineNs))});
        highMs = std::max({highMs, toMs(median(s.programNs)), toMs(stepTargetNs(s))});
    }
    const double lowDecade = std::floor(std::log10(std::max(lowMs, 1e-3)));
    const double highDecade = std::ceil(std::log10(highMs * 1.05));
    const auto x = [&](double ns) {
        const double v = std::log10(std::max(toMs(ns), std::pow(10.0, lowDecade)));
        return left + int(std::round((v - lowDecade) / (highDecade - lowDecade) * barsW));
    };
    p.setFont(small);
    for (double d = lowDecade; d <= highDecade; d += 1) {
        const double v = std::pow(10.0, d);
        const int gx = x(v * 1e6);
        p.setPen(QColor(0xE5, 0xE5, 0xE5));
        p.drawLine(gx, top - 4, gx, top + stepsH);
        p.setPen(grey);
        p.drawText(QRect(gx - 40, top + stepsH + 2, 80, 16), Qt::AlignCenter,
                   QString::number(v, 'g', 3) + QStringLiteral(" ms"));
    }
    int y = top;
    for (const StepResult& s : r.steps) {
        const double pn = median(s.programNs);
        const double en = median(s.engineNs);
        p.setFont(base);
        p.setPen(Qt::black);
        p.drawText(QRect(20, y, labelW - 8, rowH), Qt::AlignRight | Qt::AlignVCenter, s.name);
        p.fillRect(QRect(left, y + 6, std::max(1, x(pn) - left), 11), program);
        p.fillRect(QRect(left, y + 18, std::max(1, x(en) - left), 9), engine);
        const int tx = x(stepTargetNs(s));
        p.setPen(QPen(target, 2));
        p.drawLine(tx, y + 3, tx, y + rowH - 4);
        p.setFont(small);
        p.setPen(stepMet(s) ? good : target);
        p.drawText(QRect(std::max(x(pn), tx) + 6, y, 200, rowH), Qt::AlignLeft | Qt::AlignVCenter,
                   QStringLiteral("%1 ms / %2 ms  ×%3").arg(ms(pn), ms(en), ratio(pn, en)));
        y += rowH;
    }
    // legend
    int ly = top + stepsH + 26;
    p.setFont(small);
    p.fillRect(QRect(left, ly, 14, 10), program);
    p.setPen(Qt::black);
    p.drawText(left + 20, ly + 10, QStringLiteral("program (step as the user waits)"));
    p.fillRect(QRect(left + 230, ly, 14, 10), engine);
    p.drawText(left + 250, ly + 10, QStringLiteral("SQLite alone, same statements"));
    p.setPen(QPen(target, 2));
    p.drawLine(left + 455, ly - 2, left + 455, ly + 12);
    p.setPen(Qt::black);
    p.drawText(left + 462, ly + 10,
               QStringLiteral("target %1 × SQLite + %2 ms").arg(kStepFactor).arg(kStepSlackNs / 1e6));

    // --- grid --------------------------------------------------------------
    const int gx0 = left + barsW + 200;
    const int gw = width - gx0 - 30;
    const int gTop = top + 40;
    const int gH = 240;
    p.setFont(bold);
    p.setPen(Qt::black);
    p.drawText(gx0, top, QStringLiteral("Grid: µs per row"));
    p.setFont(small);
    p.setPen(grey);
    p.drawText(gx0, top + 16, QStringLiteral("flat or falling as rows grow: no quadratic work"));
    if (!r.grid.empty()) {
        struct Series {
            QString name;
            QList<double> GridPoint::*values;
            QColor colour;
        };
        const Series series[] = {
            {QStringLiteral("paint"), &GridPoint::paintNs, program},
            {QStringLiteral("reopen (model)"), &GridPoint::reopenNs, QColor(0xE6, 0x7E, 0x22)},
            {QStringLiteral("open (dataset)"), &GridPoint::openNs, engine},
        };
        double maxUs = 0;
        for (const GridPoint& g : r.grid)
            for (const Series& s : series)
                maxUs = std::max(maxUs, median(g.*s.values) / 1000.0 / g.rows);
        maxUs = std::max(1.0, std::ceil(maxUs * 1.15));
        const int groups = int(r.grid.size());
        const int groupW = gw / groups;
        const int barW = std::max(8, (groupW - 24) / 3);
        p.setPen(QColor(0xCC, 0xCC, 0xCC));
        p.drawLine(gx0, gTop + gH, gx0 + gw, gTop + gH);
        for (int gi = 0; gi < groups; ++gi) {
            const GridPoint& g = r.grid[size_t(gi)];
            for (int si = 0; si < 3; ++si) {
                const double us = median(g.*series[si].values) / 1000.0 / g.rows;
                const int h = int(std::round(us / maxUs * gH));
                const QRect bar(gx0 + gi * groupW + 8 + si * barW, gTop + gH - h, barW - 3, h);
                p.fillRect(bar, series[si].colour);
                p.setFont(small);
                p.setPen(Qt::black);
                p.drawText(QRect(bar.left() - 10, bar.top() - 16, bar.width() + 20, 14), Qt::AlignCenter,
                           QString::number(us, 'f', us < 10 ? 1 : 0));
            }
            p.setFont(base);
            p.drawText(QRect(gx0 + gi * groupW, gTop + gH + 4, groupW, 18), Qt::AlignCenter,
                       grouped(g.rows) + QStringLiteral(" rows"));
        }
        int sy = gTop + gH + 30;
        p.setFont(small);
        for (const Series& s : series) {
            p.fillRect(QRect(gx0, sy, 14, 10), s.colour);
            p.setPen(Qt::black);
            p.drawText(gx0 + 20, sy + 10, s.name);
            sy += 16;
        }
    }

    // --- start-up and memory -----------------------------------------------
    const int by = height - 40;
    p.setFont(bold);
    const double peak = std::max(
        {r.peakAfterGridKb, r.peakAfterSessionsKb, r.startup.peakKb.isEmpty() ? 0.0 : median(r.startup.peakKb)});
    QString startup = r.startup.measured ? QStringLiteral("Start-up to login window: %1 ms (target ≤ %2 ms)")
                                               .arg(ms(median(r.startup.ns)))
                                               .arg(kStartupNs / 1e6)
                                         : QStringLiteral("Start-up to login window: not measured");
    const bool startupMet = r.startup.measured && median(r.startup.ns) <= kStartupNs;
    p.setPen(startupMet ? good : target);
    p.drawText(20, by, startup);
    p.setPen(peak < kPeakKb ? good : target);
    p.drawText(560, by, QStringLiteral("Peak memory: %1 MB (target < %2 MB)").arg(megabytes(peak)).arg(kPeakKb / 1024));
    p.setFont(small);
    p.setPen(grey);
    const auto count = [&r](const char* table) {
        for (const auto& [name, n] : r.database.counts)
            if (name == QLatin1String(table))
                return n;
        return qint64(0);
    };
    p.drawText(20, by + 22,
               QStringLiteral("Database: %1 MB, %2 load rows, %3 marks · walk: %4")
                   .arg(r.database.megabytes, 0, 'f', 0)
                   .arg(grouped(count("MIVO")), grouped(count("mark_mag")), r.walk));
    p.end();
    return image;
}

} // namespace mivo::bench
