#pragma once

#include "db/connection.h"

#include <QList>
#include <QString>
#include <QStringList>

#include <functional>
#include <vector>

namespace mivo::bench {

class EngineReplay;

// The user steps of a session, in the order a session takes them.
enum Step {
    SignIn,
    MainWindowShow,
    OpenDistribution,
    HalfYear,
    Semester,
    Faculty,
    Discipline,
    Group,
    DeleteCheck,
    Refresh,
    Save,
    OpenElective,
    ElectiveHalfYear,
    ElectiveSemester,
    ElectiveFaculty,
    ElectiveSpeciality,
    ElectiveDiscipline,
    ElectiveTeacher,
    ElectiveStream,
    ElectiveDeleteCheck,
    ElectiveSave,
    StreamOpen,
    StreamChoose,
    StreamSaveCount,
    AddStreamOpen,
    StreamCreate,
    StreamClose,
    OverviewOpen,
    OverviewLoad,
    CarryForwardPreview,
    CarryForwardWrite,
    StepCount
};
// The steps the walk through the real windows takes: all but the
// carry-forward's, which are measured headless only.
inline constexpr int kWindowStepCount = CarryForwardPreview;

// One user step, measured over repeated sessions.
struct StepResult {
    QString name;
    QString what; // what the user does
    QString outcome; // what the program answered, where it says something
    QList<double> programNs; // the step as the user waits for it
    QList<double> engineNs; // SQLite alone on the statements it sent
    int statements = 0; // statements sent (per run)
    qint64 rowsRead = 0; // rows returned to the program (per run)
    qint64 rowsChanged = 0; // rows written (per run)
    QStringList sql; // the statements of the last run, as sent
};

// A step's name and what the user does in it, without measurements.
StepResult describe(Step s);

// Ends a step: fails loudly when the program reported an error (`errors`)
// or a statement was refused, replays the statements sent on SQLite alone
// (after `beforeReplay`, not timed), and files both times into `into` (not
// when it is null: a warm-up).
void fileStep(Step which, qint64 programNs, const QStringList& errors, const QList<db::StatementRecord>& sent,
              EngineReplay& engine, const std::function<void()>& beforeReplay, StepResult* into);

// The way through the distribution window's cascade the sessions take, in
// the keys of its selectors.
struct WalkPlan {
    QString login;
    QString password;
    qint64 department = 0;
    qint64 year = 0;
    qint64 halfYear = 0;
    qint64 semester = 0;
    qint64 faculty = 0;
    qint64 discipline = 0; // id_educ_sh
    qint64 group = 0;
    // The way through the elective window, down to the teacher's stream
    // with the most rows.
    qint64 electiveHalfYear = 0;
    qint64 electiveSemester = 0;
    qint64 electiveFaculty = 0;
    qint64 electiveSpeciality = 0;
    qint64 electiveEntry = 0; // id_educ_sh
    qint64 electiveTeacher = 0;
    qint64 electiveStream = 0;
    // Another stream of that teacher in the stream window's list, with
    // planned student counts: the stream the user switches to there.
    qint64 streamWindowStream = 0;
    // "Как в прошлом году": the academic year after the walk's (0: none),
    // previewed for the department, and the curriculum entry of it whose
    // proposed rows are written and taken back.
    qint64 carryYear = 0;
    qint64 carryEntry = 0;
    QString describe() const;
};

// The name of the stream the walk creates in the stream window.
QString benchStreamName();
// Removes the streams of that name the walk created for the plan's teacher
// (their MIVOkrdt rows and planned student counts), straight through
// `engine`: the database does not grow from run to run.
void removeBenchStreams(EngineReplay& engine, const WalkPlan& plan);
// Removes the load rows of the plan's carry-forward entry (it has none
// before a session writes some), straight through `engine`.
void removeCarriedRows(EngineReplay& engine, const WalkPlan& plan);

// The overview reads a half-year with at most this many statements,
// whatever the rows: the semesters of the choice, the teachers of the rows,
// the rows, the streams and the teachers' totals.
inline constexpr int kOverviewLoadStatements = 5;

// Drives the program's real screen models headlessly, the way a user works,
// against the embedded database: each session signs in, shows the main
// window, opens the distribution window, goes down the cascade to a group,
// runs the delete check (answered Cancel), refreshes, and saves an edited
// row; then opens the elective window, goes down its cascade to a stream,
// runs its delete check and saves an edited row there; opens the stream
// window ("Управление потоками"), switches to another stream, saves a
// student count, creates a stream and closes the window; last, opens the
// department overview and loads the walk's half-year. Every step is timed
// as the user waits for it; right after it, the statements it sent are
// replayed on SQLite alone (EngineReplay on a connection opened with the
// session). A write on one of the two connections makes the other read
// the pages anew, so the steps after the writes (the stream window's close,
// the overview) start from a colder cache than a lone program has. The
// stream a session creates is removed again outside the timing, so that the
// database does not grow from run to run.
class SessionBench {
public:
    // exeFolder: a folder with Data/QOR naming the database file; dataFolder:
    // the folder that holds the database file.
    SessionBench(QString exeFolder, QString dataFolder, QString databaseFile);

    // Chooses the walk: the signed-in demo user's department, the current
    // year, and the discipline and group of that year with the most load
    // rows among those whose lists all give the user a choice; the
    // elective teacher's stream with the most rows among those whose
    // teacher has another stream with planned student counts.
    WalkPlan plan(EngineReplay& probe) const;

    // Runs warm-up sessions (not recorded), then `sessions` recorded ones.
    std::vector<StepResult> run(const WalkPlan& plan, int sessions, int warmup,
                                const std::function<void(int done, int total)>& progress) const;

private:
    void session(const WalkPlan& plan, int index, std::vector<StepResult>* results) const;

    QString m_exeFolder;
    QString m_dataFolder;
    QString m_databaseFile;
};

} // namespace mivo::bench
