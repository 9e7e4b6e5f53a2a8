#pragma once

#include <QList>
#include <QString>

namespace mivo::bench {

// Start-up of the real program to its login window.
struct StartupResult {
    bool measured = false;
    QString why;              // when not measured
    QString method;
    QList<double> ns;         // launch to the login window mapped on the display
    QList<double> peakKb;     // the program's peak resident memory then (VmHWM)
};

// Starts an X server of its own (Xvfb) watched by xev, launches the program
// `runs` times (after one warm-up launch) and takes the time at which the
// window titled "Учебное управление" is mapped; the program is killed then.
StartupResult measureStartup(const QString& program, int runs);

} // namespace mivo::bench
