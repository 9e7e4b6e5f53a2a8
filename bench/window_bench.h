#pragma once

#include "session_bench.h"

#include <QString>

#include <functional>
#include <vector>

namespace mivo::bench {

// The user steps through the program's real Qt windows (app::QtProgram, the
// same windows the program shows), on the display the benchmark runs on
// (a private Xvfb server under ./dev.sh bench). Each step is timed from the
// user's input (keys typed into the login window, a click on a button, a pick
// in a combo box) until the windows have been painted again and no more work
// is pending; right after it, its statements are replayed on SQLite alone as
// in SessionBench. Message boxes are answered without being shown (a
// question with Cancel), so their painting is not part of any step.
struct WindowRun {
    std::vector<StepResult> steps;
    QString screen; // the size of the main window, e.g. "1920 x 1080"
    double peakKb = 0; // VmHWM of this process after the last walk
};

WindowRun runWindowBench(const QString& exeFolder, const QString& dataFolder, const QString& databaseFile,
                         const WalkPlan& plan, int sessions, int warmup,
                         const std::function<void(int done, int total)>& progress);

} // namespace mivo::bench
