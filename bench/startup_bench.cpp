/*
 * Measures how long the program takes from launch until its login window is mapped, and can run
 * any program on a private X server. Display starts Xvfb on a free display number and only returns
 * true once xprop can query the root window; its env is then the environment for clients of that
 * server, and its destructor stops the server. runOnOwnDisplay runs one program there and hands
 * back its exit code. measureStartup keeps xev watching the root window, launches the program runs
 * + 1 times, asks xprop for the title of each newly mapped window, and records the time and peak
 * memory of every launch but the first.
 */
#include "startup_bench.h"

#include "stats.h"

#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QFileInfo>
#include <QProcess>
#include <QProcessEnvironment>
#include <QRegularExpression>
#include <QStandardPaths>
#include <QThread>

namespace mivo::bench {

namespace {

// Matched by containment against xprop's output, which prints both queried title properties.
const QString kLoginTitle = QStringLiteral("Учебное управление");

// Peak resident memory of a running process, in kB (Linux); 0 elsewhere.
double peakResidentKb(qint64 pid)
{
    // VmHWM exists only in Linux's /proc; elsewhere the open fails and 0 is returned.
    QFile status(QStringLiteral("/proc/%1/status").arg(pid));
    if (!status.open(QIODevice::ReadOnly))
        return 0;
    // For "VmHWM:   123456 kB", mid(6) and trimmed give "123456 kB", and the first word gives
    // 123456.
    for (const QByteArray& line : status.readAll().split('\n'))
        if (line.startsWith("VmHWM:"))
            return line.mid(6).trimmed().split(' ').value(0).toDouble();
    return 0;
}

// Runs a tool for at most 5 s, killing it after that. *exitCode becomes -1 for a crashed or killed
// tool, so callers can treat only 0 as success. Returns the trimmed standard output.
QString run(const QString& tool, const QStringList& args, const QProcessEnvironment& env, int* exitCode = nullptr)
{
    QProcess p;
    p.setProcessEnvironment(env);
    p.start(tool, args);
    if (!p.waitForFinished(5000)) {
        p.kill();
        p.waitForFinished();
    }
    if (exitCode)
        *exitCode = p.exitStatus() == QProcess::NormalExit ? p.exitCode() : -1;
    return QString::fromUtf8(p.readAllStandardOutput()).trimmed();
}

// An X server of the benchmark's own. -noreset: without it the server
// starts over (and compiles its keymap anew) whenever its last client
// leaves, which would slow down the program's connection.
class Display {
public:
    bool start(const QString& xvfb, const QString& probeTool)
    {
        // Takes the first number from 97 without a lock file in /tmp. If all of them up to 159 are
        // taken, the loop stops at 160 and that number is tried.
        int number = 97;
        while (number < 160 && QFileInfo::exists(QStringLiteral("/tmp/.X%1-lock").arg(number)))
            ++number;
        m_server.setProcessChannelMode(QProcess::ForwardedErrorChannel);
        m_server.start(xvfb,
                       {QStringLiteral(":%1").arg(number), QStringLiteral("-screen"), QStringLiteral("0"),
                        QStringLiteral("1920x1080x24"), QStringLiteral("-nolisten"), QStringLiteral("tcp"),
                        QStringLiteral("-noreset")});
        if (!m_server.waitForStarted(5000))
            return false;
        // Children get DISPLAY pointing here, and the variables removed below no longer steer Qt
        // away from this X server.
        env = QProcessEnvironment::systemEnvironment();
        env.insert(QStringLiteral("DISPLAY"), QStringLiteral(":%1").arg(number));
        env.remove(QStringLiteral("QT_QPA_PLATFORM"));
        env.remove(QStringLiteral("WAYLAND_DISPLAY"));
        QElapsedTimer wait;
        wait.start();
        // waitForStarted only means the process exists. Polling xprop every 50 ms for up to 10 s
        // waits until the server actually accepts clients.
        while (wait.elapsed() < 10000) {
            int code = -1;
            run(probeTool, {QStringLiteral("-root")}, env, &code);
            if (code == 0)
                return true;
            QThread::msleep(50);
        }
        return false;
    }
    ~Display()
    {
        // terminate is given 3 s before the server is killed.
        if (m_server.state() != QProcess::NotRunning) {
            m_server.terminate();
            if (!m_server.waitForFinished(3000)) {
                m_server.kill();
                m_server.waitForFinished();
            }
        }
    }

    // Valid only after start returned true.
    QProcessEnvironment env;

private:
    QProcess m_server;
};

} // namespace

// Returns the program's exit code, or -1 with the reason in *why when a tool is missing, the
// server or program fails to start, or the program crashes.
int runOnOwnDisplay(const QString& program, const QStringList& args, QString* why)
{
    const QString xvfb = QStandardPaths::findExecutable(QStringLiteral("Xvfb"));
    const QString xprop = QStandardPaths::findExecutable(QStringLiteral("xprop"));
    if (xvfb.isEmpty() || xprop.isEmpty()) {
        *why = QStringLiteral("Xvfb or xprop is not installed (packages xvfb, x11-utils)");
        return -1;
    }
    Display display;
    if (!display.start(xvfb, xprop)) {
        *why = QStringLiteral("Xvfb did not start");
        return -1;
    }
    QProcess child;
    child.setProcessEnvironment(display.env);
    child.setProcessChannelMode(QProcess::ForwardedChannels);
    child.start(program, args);
    if (!child.waitForStarted(10000)) {
        *why = QStringLiteral("%1 did not start: %2").arg(program, child.errorString());
        return -1;
    }
    // No timeout: the call blocks as long as the program runs.
    child.waitForFinished(-1);
    if (child.exitStatus() != QProcess::NormalExit) {
        *why = QStringLiteral("%1 crashed").arg(program);
        return -1;
    }
    return child.exitCode();
}

StartupResult measureStartup(const QString& program, int runs)
{
    StartupResult result;
    const QString xvfb = QStandardPaths::findExecutable(QStringLiteral("Xvfb"));
    const QString xev = QStandardPaths::findExecutable(QStringLiteral("xev"));
    const QString xprop = QStandardPaths::findExecutable(QStringLiteral("xprop"));
    // stdbuf makes xev's output line-buffered.
    const QString stdbuf = QStandardPaths::findExecutable(QStringLiteral("stdbuf"));
    if (!QFileInfo(program).isExecutable()) {
        result.why = QStringLiteral("the program %1 was not built").arg(program);
        return result;
    }
    if (xvfb.isEmpty() || xev.isEmpty() || xprop.isEmpty() || stdbuf.isEmpty()) {
        result.why
            = QStringLiteral("Xvfb, xev, xprop or stdbuf is not installed (packages xvfb, x11-utils, coreutils)");
        return result;
    }
    Display display;
    if (!display.start(xvfb, xprop)) {
        result.why = QStringLiteral("Xvfb did not start");
        return result;
    }

    // xev on the root window reports, as it happens, every window mapped on
    // the display; its output is line-buffered so that each event arrives at
    // once.
    QProcess watcher;
    watcher.setProcessEnvironment(display.env);
    watcher.start(stdbuf,
                  {QStringLiteral("-oL"), xev, QStringLiteral("-root"), QStringLiteral("-event"),
                   QStringLiteral("substructure")});
    if (!watcher.waitForStarted(5000)) {
        result.why = QStringLiteral("xev did not start");
        return result;
    }
    QThread::msleep(300); // xev selects its events
    // Drops anything xev printed before the first launch, so it cannot be taken for that launch's
    // window.
    watcher.readAllStandardOutput();

    // Matches the line xev prints after a MapNotify header and captures the mapped window's id.
    static const QRegularExpression mapped(QStringLiteral("^\\s*event 0x[0-9a-f]+, window (0x[0-9a-f]+), override"));
    // Launch 0 is the warm-up, so runs + 1 launches yield runs measurements.
    for (int launch = 0; launch < runs + 1; ++launch) {
        QProcess mivo;
        mivo.setProcessEnvironment(display.env);
        mivo.setWorkingDirectory(QFileInfo(program).absolutePath());
        mivo.setProcessChannelMode(QProcess::ForwardedErrorChannel);
        // Started before start(), so process creation counts toward the time.
        QElapsedTimer t;
        t.start();
        mivo.start(program, {});
        if (!mivo.waitForStarted(10000)) {
            result.why = QStringLiteral("the program did not start: ") + mivo.errorString();
            watcher.kill();
            watcher.waitForFinished();
            return result;
        }
        qint64 at = -1;
        bool afterMap = false;
        QByteArray pending;
        // Stops once the login window is found, after 20 s, or when the program exits, reading in
        // 50 ms slices.
        while (at < 0 && t.elapsed() < 20000 && mivo.state() != QProcess::NotRunning) {
            if (!watcher.waitForReadyRead(50))
                continue;
            // Taken when the chunk arrives, before any xprop call, so the title lookups add
            // nothing to the time. Every line of one chunk shares it.
            const qint64 arrived = t.nsecsElapsed();
            pending += watcher.readAllStandardOutput();
            qsizetype nl;
            // pending keeps a partial line until its newline arrives in a later read.
            while (at < 0 && (nl = pending.indexOf('\n')) >= 0) {
                const QString line = QString::fromUtf8(pending.left(nl));
                pending.remove(0, nl + 1);
                // The window id is on the line after the MapNotify header. afterMap covers exactly
                // that one following line.
                if (line.startsWith(QLatin1String("MapNotify"))) {
                    afterMap = true;
                    continue;
                }
                if (!afterMap)
                    continue;
                afterMap = false;
                const auto m = mapped.match(line);
                if (!m.hasMatch())
                    continue;
                // A window was mapped: is it the login window?
                const QString name = run(
                    xprop,
                    {QStringLiteral("-id"), m.captured(1), QStringLiteral("_NET_WM_NAME"), QStringLiteral("WM_NAME")},
                    display.env);
                if (name.contains(kLoginTitle))
                    at = arrived;
            }
        }
        // Read before the kill, while the process is still running.
        const double peak = at >= 0 ? peakResidentKb(mivo.processId()) : 0;
        const bool ended = mivo.state() == QProcess::NotRunning;
        mivo.kill();
        mivo.waitForFinished(5000);
        // Any launch failing ends the whole measurement with measured left false.
        if (at < 0) {
            result.why = ended ? QStringLiteral("the program ended (exit code %1) before its login window appeared")
                                     .arg(mivo.exitCode())
                               : QStringLiteral("the login window did not appear within 20 s");
            watcher.kill();
            watcher.waitForFinished();
            return result;
        }
        // Waits 100 ms so the killed program's unmap events reach xev and are discarded, rather
        // than mixing with the next launch.
        QThread::msleep(100);
        watcher.readAllStandardOutput(); // the unmapping of the killed program
        if (launch == 0)
            continue; // warm-up: the libraries into the file cache
        // Nanoseconds from launch; ns and peakKb are filled in step, one entry per recorded
        // launch.
        result.ns << double(at);
        result.peakKb << peak;
    }
    watcher.kill();
    watcher.waitForFinished();
    result.measured = true;
    // Names the program relative to the current directory and states the run count.
    result.method = QStringLiteral("the program (%1) launched on a private Xvfb display (-noreset) with xev watching "
                                   "the root window; time from "
                                   "the launch to the arrival of the MapNotify event of the window titled \"%2\"; "
                                   "median of %3 launches after "
                                   "one warm-up launch")
                        .arg(QDir::toNativeSeparators(QDir::current().relativeFilePath(program)), kLoginTitle)
                        .arg(runs);
    return result;
}

} // namespace mivo::bench
