// mivo_bench: how fast the program answers on the database of a large
// university, step by step, against the time SQLite alone needs for the
// same statements; the grid's cost per row; start-up; peak memory.
//
//     mivo_bench --db FILE [--out DIR] [--sessions N] [--program PATH] [--quick] [--no-sizes]
//
// FILE is made (scale 1) when it is missing; beside it, FILE-demo (scale 0)
// and FILE-scale2 (scale 2) for the walk on other sizes. The results go to
// DIR as large-database.md and large-database.png. ./dev.sh bench runs it.

#include "engine_replay.h"
#include "grid_bench.h"
#include "report.h"
#include "session_bench.h"
#include "startup_bench.h"
#include "window_bench.h"
#include "stats.h"

#include "auth/settings_file.h"
#include "db/db_error.h"
#include "demo/demo_database.h"

#include <QApplication>
#include <QDateTime>
#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QFileInfo>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QProcess>
#include <QRegularExpression>
#include <QStorageInfo>
#include <QTemporaryDir>
#include <QTextStream>

#include <cstdio>
#include <cstdlib>
#include <optional>
#include <exception>

#ifdef Q_OS_UNIX
#include <sys/resource.h>
#endif

using namespace mivo;
using namespace mivo::bench;

namespace {

QTextStream& err()
{
    static QTextStream s(stderr);
    return s;
}

const char* const kUsage
    = "Usage: mivo_bench --db FILE [--out DIR] [--sessions N] [--program PATH] [--quick] [--no-sizes]\n"
      "  --db FILE       the large embedded database; made (scale 1) when missing\n"
      "  --out DIR       where large-database.md and large-database.png go (default: .)\n"
      "  --sessions N    recorded sessions of user steps (default 50)\n"
      "  --program PATH  the program whose start-up is measured (default: mivo beside mivo_bench)\n"
      "  --quick         fewer repetitions, for trying the benchmark out\n"
      "  --no-sizes      leave out the walk on the demo database and on one of scale 2\n"
      "  --only PART     only steps, windows, grid or startup (a partial report)\n";

// The real windows are driven in a child process on an X server of its own;
// it hands its results back in a JSON file.
QJsonObject toJson(const WindowRun& run)
{
    QJsonArray steps;
    for (const StepResult& s : run.steps) {
        QJsonArray program, engine;
        for (double v : s.programNs)
            program.append(v);
        for (double v : s.engineNs)
            engine.append(v);
        steps.append(QJsonObject {{QStringLiteral("program"), program},
                                  {QStringLiteral("engine"), engine},
                                  {QStringLiteral("statements"), s.statements},
                                  {QStringLiteral("rowsRead"), double(s.rowsRead)},
                                  {QStringLiteral("rowsChanged"), double(s.rowsChanged)},
                                  {QStringLiteral("outcome"), s.outcome}});
    }
    return QJsonObject {{QStringLiteral("steps"), steps},
                        {QStringLiteral("screen"), run.screen},
                        {QStringLiteral("peakKb"), run.peakKb}};
}

WindowRun windowRunFromJson(const QJsonObject& o)
{
    WindowRun run;
    run.screen = o.value(QStringLiteral("screen")).toString();
    run.peakKb = o.value(QStringLiteral("peakKb")).toDouble();
    const QJsonArray steps = o.value(QStringLiteral("steps")).toArray();
    for (int i = 0; i < kWindowStepCount; ++i) {
        StepResult s = describe(Step(i));
        const QJsonObject j = steps.at(i).toObject();
        for (const QJsonValue v : j.value(QStringLiteral("program")).toArray())
            s.programNs << v.toDouble();
        for (const QJsonValue v : j.value(QStringLiteral("engine")).toArray())
            s.engineNs << v.toDouble();
        s.statements = j.value(QStringLiteral("statements")).toInt();
        s.rowsRead = qint64(j.value(QStringLiteral("rowsRead")).toDouble());
        s.rowsChanged = qint64(j.value(QStringLiteral("rowsChanged")).toDouble());
        s.outcome = j.value(QStringLiteral("outcome")).toString();
        run.steps.push_back(s);
    }
    return run;
}

// Peak resident memory of this process so far, in kB.
double peakKb()
{
#ifdef Q_OS_UNIX
    rusage usage {};
    getrusage(RUSAGE_SELF, &usage);
#ifdef Q_OS_MACOS
    return double(usage.ru_maxrss) / 1024;
#else
    return double(usage.ru_maxrss);
#endif
#else
    return 0;
#endif
}

// Makes the database in this process (run as a child, so that the
// generator's memory does not count as the benchmark's).
int createDatabase(const QString& file, int scale)
{
    db::demo::DemoOptions options;
    options.scale = scale;
    int last = -1;
    db::demo::createDemoDatabase(file, options, [&last](int percent, const QString& stage) {
        if (percent != last) {
            last = percent;
            err() << QStringLiteral("\r  %1% %2").arg(percent, 3).arg(stage).leftJustified(70) << Qt::flush;
        }
    });
    err() << Qt::endl;
    return 0;
}

// The CREATE INDEX statements of a schema text or of a database, each on
// one line with single blanks, so that a database made before a change of
// the schema's indexes is told apart.
QStringList indexStatements(const QString& schema)
{
    QStringList out;
    static const QRegularExpression create(QStringLiteral("CREATE\\s+(UNIQUE\\s+)?INDEX[^;]*"),
                                           QRegularExpression::CaseInsensitiveOption);
    static const QRegularExpression blanks(QStringLiteral("\\s+"));
    auto it = create.globalMatch(schema);
    while (it.hasNext())
        out << it.next().captured(0).replace(blanks, QStringLiteral(" ")).trimmed();
    out.sort();
    return out;
}

bool indexesAsInSchema(const QString& file)
{
    QFile schema(QStringLiteral(":/embedded/schema.sql"));
    if (!schema.open(QIODevice::ReadOnly))
        throw std::runtime_error("the schema resource is missing");
    QString text = QString::fromUtf8(schema.readAll());
    static const QRegularExpression comments(QStringLiteral("--[^\\n]*"));
    text.remove(comments);
    EngineReplay db(file);
    QStringList stored;
    for (const QVariantList& row :
         db.select(QStringLiteral("SELECT sql FROM sqlite_master WHERE type = 'index' AND sql IS NOT NULL")))
        stored << row[0].toString() + QLatin1Char(';');
    return indexStatements(stored.join(QLatin1Char('\n'))) == indexStatements(text);
}

// Makes the database of a scale when it is missing or its indexes differ
// from the schema's (in a child process, so that the generator's memory does
// not count as the benchmark's). Returns the seconds it took, or -1 when the
// database was there.
double ensureDatabase(const QString& file, int scale)
{
    if (QFileInfo::exists(file) && !indexesAsInSchema(file)) {
        err() << "The indexes of " << QDir::toNativeSeparators(file)
              << " differ from the schema's: the database is made anew." << Qt::endl;
        if (!QFile::remove(file))
            throw std::runtime_error("cannot remove the old database");
    }
    if (QFileInfo::exists(file))
        return -1;
    err() << "Making the database " << QDir::toNativeSeparators(file) << " (scale " << scale << ")..." << Qt::endl;
    QDir().mkpath(QFileInfo(file).absolutePath());
    QElapsedTimer t;
    t.start();
    QProcess maker;
    maker.setProcessChannelMode(QProcess::ForwardedChannels);
    maker.start(QCoreApplication::applicationFilePath(), {QStringLiteral("--create-db"), file, QString::number(scale)});
    if (!maker.waitForFinished(-1) || maker.exitStatus() != QProcess::NormalExit || maker.exitCode() != 0)
        throw std::runtime_error("the database could not be made");
    return double(t.elapsed()) / 1000;
}

// The walk through the real windows on a database, in a child process on an
// X server of the benchmark's own (this process has no display).
std::optional<WindowRun> runWindowsChild(const QString& dbFile, int sessions, QString* why)
{
    QTemporaryDir jsonFolder;
    const QString json = jsonFolder.filePath(QStringLiteral("windows.json"));
    const int code = runOnOwnDisplay(QCoreApplication::applicationFilePath(),
                                     {QStringLiteral("--db"), dbFile, QStringLiteral("--sessions"),
                                      QString::number(sessions), QStringLiteral("--windows-out"), json},
                                     why);
    QFile in(json);
    if (code == 0 && in.open(QIODevice::ReadOnly))
        return windowRunFromJson(QJsonDocument::fromJson(in.readAll()).object());
    if (why->isEmpty())
        *why = QStringLiteral("the child run ended with code %1").arg(code);
    return std::nullopt;
}

// A copy of the database on a memory file system (tmpfs), for the writes
// without the disk; empty, with the reason, when there is none to use.
QString copyToMemory(const QString& dbFile, const QTemporaryDir& folder, QString* why)
{
    if (!folder.isValid()) {
        *why = QStringLiteral("no memory file system (/dev/shm) to copy the database to");
        return {};
    }
    const QStorageInfo storage(folder.path());
    if (storage.fileSystemType() != "tmpfs") {
        *why = QStringLiteral("/dev/shm is %1, not a memory file system")
                   .arg(QString::fromLatin1(storage.fileSystemType()));
        return {};
    }
    if (storage.bytesAvailable() < 2 * QFileInfo(dbFile).size()) {
        *why = QStringLiteral("not enough room on /dev/shm for a copy of the database");
        return {};
    }
    const QString copy = QDir(folder.path()).filePath(QFileInfo(dbFile).fileName());
    for (const QString& suffix : {QString(), QStringLiteral("-wal")})
        if (QFileInfo::exists(dbFile + suffix) && !QFile::copy(dbFile + suffix, copy + suffix)) {
            *why = QStringLiteral("the database could not be copied to %1").arg(folder.path());
            return {};
        }
    return copy;
}

SizeRun describeSize(const QString& label, int scale, const QString& file)
{
    SizeRun z;
    z.label = label;
    z.scale = scale;
    z.megabytes = double(QFileInfo(file).size()) / 1e6;
    EngineReplay probe(file);
    z.loadRows = probe.value(QStringLiteral("SELECT COUNT(*) FROM MIVO")).toLongLong();
    z.entries = probe.value(QStringLiteral("SELECT COUNT(*) FROM educ_sh")).toLongLong();
    return z;
}

DatabaseInfo describeDatabase(const QString& file, EngineReplay& probe)
{
    DatabaseInfo info;
    info.file = file;
    info.megabytes = double(QFileInfo(file).size()) / 1e6;
    const char* const tables[]
        = {"Kafedra",  "t_fio",          "educ_sh", "[group]", "student", "MIVO", "mark_mag", "DisciplineForStudent",
           "MIVOkrdt", "MIVO_krdt_kolst"};
    for (const char* t : tables) {
        const QString table = QString::fromLatin1(t);
        info.counts.append({QString(table).remove(QLatin1Char('[')).remove(QLatin1Char(']')),
                            probe.value(QStringLiteral("SELECT COUNT(*) FROM ") + table).toLongLong()});
    }
    return info;
}

void printSteps(const std::vector<StepResult>& steps)
{
    QTextStream out(stdout);
    out << QStringLiteral("%1 %2 %3 %4 %5 %6 %7\n")
               .arg(QStringLiteral("step"), -34)
               .arg(QStringLiteral("stmts"), 6)
               .arg(QStringLiteral("rows"), 7)
               .arg(QStringLiteral("program ms"), 11)
               .arg(QStringLiteral("sqlite ms"), 10)
               .arg(QStringLiteral("ratio"), 6)
               .arg(QStringLiteral("met"), 4);
    for (const StepResult& s : steps) {
        const double p = median(s.programNs);
        const double e = median(s.engineNs);
        out << QStringLiteral("%1 %2 %3 %4 %5 %6 %7\n")
                   .arg(s.name, -34)
                   .arg(s.statements, 6)
                   .arg(s.rowsRead, 7)
                   .arg(ms(p), 11)
                   .arg(ms(e), 10)
                   .arg(e > 0 ? QString::number(p / e, 'f', 2) : QStringLiteral("-"), 6)
                   .arg(stepMet(s) ? QStringLiteral("yes") : QStringLiteral("NO"), 4);
    }
    if (qEnvironmentVariableIsSet("MIVO_BENCH_SAMPLES"))
        for (const StepResult& s : steps) {
            out << s.name << "\n  program:";
            for (double v : s.programNs)
                out << ' ' << ms(v);
            out << "\n  sqlite: ";
            for (double v : s.engineNs)
                out << ' ' << ms(v);
            out << '\n';
        }
    out.flush();
}

} // namespace

int main(int argc, char* argv[])
{
    // The schema of the embedded database is a resource of the core library.
    Q_INIT_RESOURCE(embedded);
    if ((argc == 3 || argc == 4) && qstrcmp(argv[1], "--create-db") == 0) {
        QCoreApplication core(argc, argv);
        try {
            return createDatabase(QString::fromLocal8Bit(argv[2]), argc == 4 ? std::atoi(argv[3]) : 1);
        } catch (const db::DbError& e) {
            err() << e.text() << Qt::endl;
            return 1;
        }
    }

    // The grid is painted and the chart drawn without a display; the child
    // that drives the real windows has one.
    bool windowsChild = false;
    for (int i = 1; i < argc; ++i)
        windowsChild = windowsChild || qstrcmp(argv[i], "--windows-out") == 0;
    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM") && !windowsChild)
        qputenv("QT_QPA_PLATFORM", "offscreen");
    QApplication application(argc, argv);
    QElapsedTimer total;
    total.start();

    QString dbFile;
    QString outDir = QStringLiteral(".");
    QString program = QDir(QCoreApplication::applicationDirPath()).filePath(QStringLiteral("mivo"));
    int sessions = 50;
    bool quick = false;
    bool noSizes = false;
    QString only;
    QString windowsOut;
    const QStringList args = QCoreApplication::arguments();
    for (int i = 1; i < args.size(); ++i) {
        const QString& a = args[i];
        const bool hasValue = i + 1 < args.size();
        if (a == QLatin1String("--db") && hasValue)
            dbFile = args[++i];
        else if (a == QLatin1String("--out") && hasValue)
            outDir = args[++i];
        else if (a == QLatin1String("--sessions") && hasValue)
            sessions = std::max(1, args[++i].toInt());
        else if (a == QLatin1String("--program") && hasValue)
            program = args[++i];
        else if (a == QLatin1String("--quick"))
            quick = true;
        else if (a == QLatin1String("--no-sizes"))
            noSizes = true;
        else if (a == QLatin1String("--only") && hasValue)
            only = args[++i];
        else if (a == QLatin1String("--windows-out") && hasValue)
            windowsOut = args[++i];
        else {
            err() << kUsage << Qt::flush;
            return 2;
        }
    }
    if (dbFile.isEmpty()) {
        err() << kUsage << Qt::flush;
        return 2;
    }
    if (quick)
        sessions = std::min(sessions, 5);
    dbFile = QFileInfo(dbFile).absoluteFilePath();
    program = QFileInfo(program).absoluteFilePath();
    const auto wants = [&only](const QString& part) { return only.isEmpty() || only == part; };

    try {
        BenchReport report;
        report.date = QDateTime::currentDateTime().toString(QStringLiteral("yyyy-MM-dd HH:mm"));
        report.command = QStringLiteral("./dev.sh bench");
        if (quick)
            report.command += QStringLiteral(" --quick");
        if (!only.isEmpty())
            report.command += QStringLiteral(" --only ") + only;
        report.sessions = sessions;

        // 1. The database.
        const double createdSeconds = windowsOut.isEmpty() ? ensureDatabase(dbFile, 1) : -1;
        // A program folder of the benchmark's own: Data/QOR names the file.
        QTemporaryDir exeFolder;
        QDir(exeFolder.path()).mkpath(QStringLiteral("Data"));
        auth::writeSettingsFile(QDir(exeFolder.path()).filePath(QStringLiteral("Data/QOR")),
                                QFileInfo(dbFile).fileName(), QString(db::demo::kCatalogue),
                                QString(db::demo::kSettingsUser), QString(db::demo::kSettingsPassword));
        const QString dataFolder = QFileInfo(dbFile).absolutePath();

        {
            EngineReplay probe(dbFile);
            report.database = describeDatabase(dbFile, probe);
            report.database.createdSeconds = createdSeconds;
            report.machine = describeMachine(dbFile);

            // 2. User steps.
            SessionBench bench(exeFolder.path(), dataFolder, dbFile);
            const WalkPlan plan = bench.plan(probe);
            report.walk = plan.describe();
            if (!windowsOut.isEmpty()) {
                const WindowRun run
                    = runWindowBench(exeFolder.path(), dataFolder, dbFile, plan, sessions, 1, [](int done, int all) {
                          err() << QStringLiteral("\r  windows %1 / %2").arg(done).arg(all) << Qt::flush;
                      });
                err() << Qt::endl;
                QFile out(windowsOut);
                if (!out.open(QIODevice::WriteOnly | QIODevice::Truncate))
                    throw std::runtime_error("cannot write " + windowsOut.toStdString());
                out.write(QJsonDocument(toJson(run)).toJson(QJsonDocument::Compact));
                return 0;
            }
            if (wants(QStringLiteral("steps"))) {
                err() << "Walk: " << report.walk << Qt::endl;
                report.steps = bench.run(plan, sessions, 1, [](int done, int all) {
                    err() << QStringLiteral("\r  sessions %1 / %2").arg(done).arg(all) << Qt::flush;
                });
                err() << Qt::endl;
                printSteps(report.steps);
            }
        }
        report.peakAfterSessionsKb = peakKb();

        // 2b. The same steps through the real windows, on an X server of
        // the benchmark's own (a child process: this one has no display).
        if (wants(QStringLiteral("windows"))) {
            err() << "Real windows..." << Qt::endl;
            report.windowSessions = quick ? 5 : std::max(20, std::min(sessions, 30));
            if (auto run = runWindowsChild(dbFile, report.windowSessions, &report.windowsWhy)) {
                report.windows = *run;
                report.windowsMeasured = true;
                printSteps(report.windows.steps);
            } else {
                err() << "Real windows not measured: " << report.windowsWhy << Qt::endl;
            }
        }
        const int otherSessions = quick ? 3 : 20;

        // 2c. The writes without the disk: the walk on a copy in memory.
        if (report.windowsMeasured && wants(QStringLiteral("windows"))) {
            err() << "Real windows, the database in memory..." << Qt::endl;
            QTemporaryDir memoryFolder(QStringLiteral("/dev/shm/mivo-bench-XXXXXX"));
            const QString copy = copyToMemory(dbFile, memoryFolder, &report.memoryWhy);
            if (!copy.isEmpty()) {
                report.memoryDisk = QStringLiteral("tmpfs (/dev/shm)");
                if (auto run = runWindowsChild(copy, otherSessions, &report.memoryWhy)) {
                    report.memory = *run;
                    report.memoryMeasured = true;
                    printSteps(report.memory.steps);
                }
            }
            if (!report.memoryMeasured)
                err() << "Memory run not measured: " << report.memoryWhy << Qt::endl;
        }

        // 2d. The same walk on the demo database and on one twice as large.
        if (report.windowsMeasured && wants(QStringLiteral("windows")) && !noSizes) {
            const QFileInfo main(dbFile);
            const auto sibling = [&main](const QString& suffix) {
                return main.dir().filePath(main.completeBaseName() + suffix + QStringLiteral(".sqlite"));
            };
            const QString demoFile = sibling(QStringLiteral("-demo"));
            const QString largerFile = sibling(QStringLiteral("-scale2"));
            ensureDatabase(demoFile, 0);
            ensureDatabase(largerFile, 2);
            report.sizes.push_back(describeSize(QStringLiteral("demo"), 0, demoFile));
            report.sizes.push_back(describeSize(QStringLiteral("scale 1"), 1, dbFile));
            report.sizes.back().measured = true;
            report.sizes.back().run = report.windows;
            report.sizes.push_back(describeSize(QStringLiteral("scale 2"), 2, largerFile));
            for (SizeRun* z : {&report.sizes.front(), &report.sizes.back()}) {
                err() << "Real windows on the " << z->label << " database..." << Qt::endl;
                const QString file = z->scale == 0 ? demoFile : largerFile;
                if (auto run = runWindowsChild(file, otherSessions, &z->why)) {
                    z->run = *run;
                    z->measured = true;
                    printSteps(z->run.steps);
                } else {
                    err() << "Not measured: " << z->why << Qt::endl;
                }
            }
        }

        // 3. The grid.
        if (wants(QStringLiteral("grid"))) {
            err() << "Grid..." << Qt::endl;
            report.grid = runGridBench(exeFolder.path(), dataFolder, dbFile, {100, 1000, 10000}, quick ? 3 : 10);
        }
        report.peakAfterGridKb = peakKb();

        // 4. Start-up of the real program.
        if (wants(QStringLiteral("startup"))) {
            err() << "Start-up..." << Qt::endl;
            report.startup = measureStartup(program, quick ? 3 : 15);
        } else {
            report.startup.why = QStringLiteral("left out of this run");
        }

        report.totalSeconds = double(total.elapsed()) / 1000 + std::max(0.0, createdSeconds);

        // 5. The results.
        QDir().mkpath(outDir);
        const QString base = QDir(outDir).filePath(QStringLiteral("large-database"));
        QString md = markdown(report);
        md.insert(md.indexOf(QLatin1String("\n## Machine")),
                  QStringLiteral("\n![Step times against SQLite alone, grid cost per "
                                 "row, start-up and memory](large-database.png)\n"));
        QFile f(base + QStringLiteral(".md"));
        if (!f.open(QIODevice::WriteOnly | QIODevice::Truncate))
            throw std::runtime_error("cannot write " + f.fileName().toStdString());
        f.write(md.toUtf8());
        f.close();
        if (!chart(report).save(base + QStringLiteral(".png")))
            throw std::runtime_error("cannot write the chart");
        err() << "Results: " << QDir::toNativeSeparators(base) << ".md, .png (" << qRound(report.totalSeconds) << " s)"
              << Qt::endl;
        return 0;
    } catch (const db::DbError& e) {
        err() << "mivo_bench: " << e.text() << Qt::endl;
    } catch (const std::exception& e) {
        err() << "mivo_bench: " << QString::fromUtf8(e.what()) << Qt::endl;
    }
    return 1;
}
