#pragma once

#include <QList>
#include <QString>
#include <QStringList>

namespace mivo::bench {

// Start-up of the real program to its login window.
struct StartupResult {
    bool measured = false;
    QString why; // when not measured
    QString method;
    QList<double> ns; // launch to the login window mapped on the display
    QList<double> peakKb; // the program's peak resident memory then (VmHWM)
};

// Starts an X server of its own (Xvfb) watched by xev, launches the program
// `runs` times (after one warm-up launch) and takes the time at which the
// window titled "Учебное управление" is mapped; the program is killed then.
StartupResult measureStartup(const QString& program, int runs);

// Runs `program` with `args` on an Xvfb display of its own (1920 x 1080) and
// waits for it to end, its output passed through. Returns its exit code, or
// -1 with *why when it could not run.
int runOnOwnDisplay(const QString& program, const QStringList& args, QString* why);

} // namespace mivo::bench
