#pragma once

#include "grid_bench.h"
#include "session_bench.h"
#include "startup_bench.h"
#include "window_bench.h"

#include <QImage>
#include <QList>
#include <QPair>
#include <QString>

#include <vector>

namespace mivo::bench {

struct MachineInfo {
    int cores = 0;
    QString cpu;
    QString memory;
    QString os;
    QString qt;
    QString sqlite;
    QString compiler;
    QString buildType;
    QString disk; // file system of the database
};

struct DatabaseInfo {
    QString file;
    double megabytes = 0;
    double createdSeconds = -1; // made by this run; -1: it was there
    QList<QPair<QString, qint64>> counts; // rows per table
};

// The walk through the real windows on one size of database.
struct SizeRun {
    QString label; // "demo", "scale 1", ...
    int scale = 0;
    double megabytes = 0;
    qint64 loadRows = 0; // rows of MIVO
    qint64 entries = 0; // rows of educ_sh
    bool measured = false;
    QString why; // when not measured
    WindowRun run;
};

struct BenchReport {
    QString date;
    MachineInfo machine;
    DatabaseInfo database;
    QString walk;
    int sessions = 0;
    std::vector<StepResult> steps;
    WindowRun windows; // the same steps through the real windows
    bool windowsMeasured = false;
    QString windowsWhy; // when not measured
    int windowSessions = 0;
    // The same walk on databases of other sizes (the main run stands for
    // its own size), smallest first.
    std::vector<SizeRun> sizes;
    // The same walk with the database on a memory file system: the writes
    // without the disk's flush.
    WindowRun memory;
    bool memoryMeasured = false;
    QString memoryWhy;
    QString memoryDisk; // file system of that copy
    std::vector<GridPoint> grid;
    StartupResult startup;
    double peakAfterSessionsKb = 0; // this process, after the sessions
    double peakAfterGridKb = 0; // this process, after the grid on 10,000 rows
    double totalSeconds = 0;
    QString command;
};

// Targets.
inline constexpr double kStepFactor = 1.2;
inline constexpr double kStepSlackNs = 5e6;
inline constexpr double kStartupNs = 100e6;
inline constexpr double kPeakKb = 150.0 * 1024;
// Cost per row is flat when the largest grid costs per row at most this
// many times what the smallest does.
inline constexpr double kFlatFactor = 1.5;

// The real windows: a step's time over SQLite alone, or its time in all.
inline constexpr double kStepOverheadNs = 2e6;
inline constexpr double kGridStepOverheadNs = 5e6;
inline constexpr double kOpenWindowNs = 20e6;
// The overview's load of a half-year: three tabs read and shown at once.
inline constexpr double kOverviewLoadOverheadNs = 20e6;
inline constexpr double kMainWindowShowNs = 25e6;
inline constexpr double kWalkPeakKb = 80.0 * 1024;
// A step's overhead is flat across database sizes when the largest
// database's is at most this many times the smallest's; differences below
// the floor are the run's noise, not growth.
inline constexpr double kSizeFlatFactor = 1.5;
inline constexpr double kSizeFlatFloorNs = 0.25e6;
struct WindowTarget {
    bool overEngine = true; // ns is allowed beyond SQLite alone; else in all
    double ns = -1; // negative: no target
};
WindowTarget windowTarget(Step step);
bool windowStepMet(Step step, const StepResult& s);

double stepTargetNs(const StepResult& s);
bool stepMet(const StepResult& s);

MachineInfo describeMachine(const QString& databaseFile);
QString markdown(const BenchReport& report);
QImage chart(const BenchReport& report);

} // namespace mivo::bench
