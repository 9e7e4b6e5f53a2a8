/*
 * Plays one scripted user through the program's real windows and times each step as the user would
 * wait for it: sign-in, the distribution window's cascade and grid, the elective window, the modal
 * stream window with its add dialog, the overview and the carry-forward commands. An observer on
 * the program's connection collects every statement a step sends, and fileStep replays them on a
 * separate EngineReplay connection to time SQLite alone. plan reads from the database the keys the
 * walk needs, run repeats sessions (warmup ones unrecorded), and each session puts back what it
 * wrote, so every session does the same work.
 */
#include "session_bench.h"

#include "auth/login_window.h"
#include "common/globals.h"
#include "db/data_module2.h"
#include "elective/elective_window.h"
#include "elective/stream_dialogs.h"
#include "elective/stream_window.h"
#include "load/carry_forward.h"
#include "overview/overview_window.h"

#include "bench_program.h"
#include "engine_replay.h"

#include "demo/demo_database.h"

#include <QDateTime>
#include <QElapsedTimer>

#include <memory>
#include <stdexcept>

namespace mivo::bench {

// Only name and what are filled in; run seeds its results with these, and every failure message
// starts with the step's name. StepCount, or any value outside the enum, gives an empty
// StepResult.
StepResult describe(Step s)
{
    // The u"" literals are UTF-16, so the Cyrillic captions reach QString through fromUtf16
    // unchanged.
    const auto step = [](const char16_t* name, const char16_t* what) {
        StepResult r;
        r.name = QString::fromUtf16(name);
        r.what = QString::fromUtf16(what);
        return r;
    };
    switch (s) {
    case SignIn:
        return step(u"Sign-in", u"\"Вход\" pressed with login and password typed");
    case MainWindowShow:
        return step(u"Main window, first showing", u"TForm4::FormShow");
    case OpenDistribution:
        return step(u"Open distribution window", u"\"Нагрузка на дисциплины\": window created and shown");
    case HalfYear:
        return step(u"Cascade: half-year", u"pick in DBLookupComboboxEh3");
    case Semester:
        return step(u"Cascade: semester", u"pick in DBLookupComboboxEh4");
    case Faculty:
        return step(u"Cascade: faculty", u"pick in DBLookupComboboxEh5");
    case Discipline:
        return step(u"Cascade: discipline", u"pick in DBLookupComboboxEh6");
    case Group:
        return step(u"Cascade: group (loads the grid)", u"pick in DBLookupComboboxEh7");
    case DeleteCheck:
        return step(u"Delete check", u"delete button of the first row");
    case Refresh:
        return step(u"Refresh", u"\"Обновить\"");
    case Save:
        return step(u"Save edited row + refresh", u"\"Сохранить данные\" after one hour value of the first row typed");
    case OpenElective:
        return step(u"Open elective window", u"\"Нагрузка на дисциплины по выбору\": window created and shown");
    case ElectiveHalfYear:
        return step(u"Elective: half-year", u"pick in DBLookupComboboxEh3");
    case ElectiveSemester:
        return step(u"Elective: semester", u"pick in DBLookupComboboxEh4");
    case ElectiveFaculty:
        return step(u"Elective: faculty", u"pick in DBLookupComboboxEh5");
    case ElectiveSpeciality:
        return step(u"Elective: speciality", u"pick in DBLookupComboboxEh9");
    case ElectiveDiscipline:
        return step(u"Elective: discipline", u"pick in DBLookupComboboxEh6");
    case ElectiveTeacher:
        return step(u"Elective: teacher", u"pick in DBLookupComboboxEh8");
    case ElectiveStream:
        return step(u"Elective: stream (loads the grid)", u"pick in DBLookupComboboxEh7");
    case ElectiveDeleteCheck:
        return step(u"Elective: delete check", u"delete button of the first row");
    case ElectiveSave:
        return step(u"Elective: save edited row", u"\"Сохранить данные\" after one hour value of the first row typed");
    case StreamOpen:
        return step(u"Stream window: open", u"\"Управление потоками\": the modal window \"Поток\" shown");
    case StreamChoose:
        return step(u"Stream window: choose a stream", u"pick in DBLookupComboboxEh1 (loads the count grid)");
    case StreamSaveCount:
        return step(u"Stream window: save a count row", u"\"Сохранить\" after the budget count of the first row typed");
    case AddStreamOpen:
        return step(u"Stream window: add dialog",
                    u"\"Добавить новый поток\": the modal dialog \"Добавить поток\" shown");
    case StreamCreate:
        return step(u"Stream window: create a stream",
                    u"\"Создать новый поток\" with a kind of classes chosen and a name typed, until the new "
                    u"stream is shown");
    case StreamClose:
        return step(u"Stream window: close", u"the window closed; the elective window reads its teacher's streams");
    case OverviewOpen:
        return step(u"Overview: open", u"\"Контроль распределения\": window created and shown");
    case OverviewLoad:
        return step(u"Overview: load a half-year",
                    u"pick in the half-year box: the department's rows, streams "
                    u"and teachers read");
    case CarryForwardPreview:
        return step(u"Carry forward: preview of a year",
                    u"\"Как в прошлом году\" for the department and the next year: both years read and matched");
    case CarryForwardWrite:
        return step(u"Carry forward: write one discipline",
                    u"\"Записать отмеченные\" for one curriculum entry's proposed rows: one transaction, "
                    u"each group checked again, each row read back");
    // StepCount counts the steps and is not a step itself; it falls through to the empty result
    // below.
    case StepCount:
        break;
    }
    return {};
}

namespace {

// Every check of the walk reports through this exception, so a session stops at its first failed
// check and none of its later steps run or get recorded.
[[noreturn]] void fail(const QString& what)
{
    throw std::runtime_error(what.toStdString());
}

} // namespace

// The marker by which removeBenchStreams finds the stream that the StreamCreate step adds.
QString benchStreamName()
{
    return QStringLiteral("Замер: поток бенчмарка");
}

// The count rows go first because their DELETE finds its streams through the same subquery on
// MIVOkrdt; with the streams deleted first, that subquery would match nothing and the counts would
// stay. Only streams with the bench name, the walk's elective teacher, department and year are
// touched.
void removeBenchStreams(EngineReplay& engine, const WalkPlan& plan)
{
    const QString streams
        = QStringLiteral("SELECT id_mivoKrdt FROM MIVOkrdt WHERE dop_potokname = ? AND id_teacher = ? "
                         "AND id_kafedra = ? AND id_a_year = ?");
    const QVariantList keys {benchStreamName(), plan.electiveTeacher, plan.department, plan.year};
    engine.exec(QStringLiteral("DELETE FROM MIVO_krdt_kolst WHERE id_mivokrdt IN (") + streams + QLatin1Char(')'),
                keys);
    engine.exec(QStringLiteral("DELETE FROM MIVOkrdt WHERE id_mivoKrdt IN (") + streams + QLatin1Char(')'), keys);
}

// The carry-forward part is a separate string with its own arg calls, so its %1 and %2 are not
// confused with the first sixteen markers.
QString WalkPlan::describe() const
{
    return QStringLiteral("login %1, department %2, year %3, half-year %4, semester %5, faculty %6, discipline "
                          "(id_educ_sh) %7, group %8; elective: half-year %9, semester %10, faculty %11, "
                          "speciality %12, discipline (id_educ_sh) %13, teacher %14, stream %15; stream window: "
                          "stream %16")
        .arg(login)
        .arg(department)
        .arg(year)
        .arg(halfYear)
        .arg(semester)
        .arg(faculty)
        .arg(discipline)
        .arg(group)
        .arg(electiveHalfYear)
        .arg(electiveSemester)
        .arg(electiveFaculty)
        .arg(electiveSpeciality)
        .arg(electiveEntry)
        .arg(electiveTeacher)
        .arg(electiveStream)
        .arg(streamWindowStream)
        + QStringLiteral("; carry forward: year %1, entry %2").arg(carryYear).arg(carryEntry);
}

// A carryEntry of 0 means plan found no entry, and nothing is deleted. plan picks an entry that
// had no load rows, so every MIVO row of it found here was written by the walk.
void removeCarriedRows(EngineReplay& engine, const WalkPlan& plan)
{
    if (plan.carryEntry)
        engine.exec(QStringLiteral("DELETE FROM MIVO WHERE id_educ_sh = ?"), {plan.carryEntry});
}

// Only the paths are kept; each session builds its own BenchProgram from the two folders and its
// own EngineReplay on the database file.
SessionBench::SessionBench(QString exeFolder, QString dataFolder, QString databaseFile)
    : m_exeFolder(std::move(exeFolder)), m_dataFolder(std::move(dataFolder)), m_databaseFile(std::move(databaseFile))
{ }

// Program errors and statements the program saw refused both fail the session before any replay.
// The replay also runs when into is null (warmup), and only the recording is skipped. Times are
// appended, one per session, while statements, rows and sql are overwritten and so hold the last
// session's values.
void fileStep(Step which, qint64 programNs, const QStringList& errors, const QList<db::StatementRecord>& sent,
              EngineReplay& engine, const std::function<void()>& beforeReplay, StepResult* into)
{
    if (!errors.isEmpty())
        fail(describe(which).name + QStringLiteral(": ") + errors.join(QLatin1Char('\n')));
    for (const auto& r : sent)
        if (r.failed)
            fail(describe(which).name + QStringLiteral(": refused: ") + r.sql);
    const QList<db::StatementRecord> statements = sent;
    // beforeReplay is not timed; it brings the database into the state the program's statements
    // expect.
    if (beforeReplay)
        beforeReplay();
    const EngineTiming engineTime = engine.replay(statements);
    if (!into)
        return;
    into->programNs << double(programNs);
    into->engineNs << double(engineTime.nanoseconds);
    into->statements = int(statements.size());
    into->rowsRead = engineTime.rowsRead;
    into->rowsChanged = engineTime.rowsChanged;
    into->sql.clear();
    for (const auto& st : statements)
        into->sql << st.sql;
}

// The department is the lowest one linked to the demo user, and the year is the current one. The
// rest is found by queries that keep every list of the cascade longer than one choice.
WalkPlan SessionBench::plan(EngineReplay& probe) const
{
    WalkPlan p;
    p.login = QString(db::demo::kDemoUser.login);
    p.password = QString(db::demo::kDemoUser.password);
    p.department = probe
                       .value(QStringLiteral("SELECT MIN(id_kafedra) FROM User_Kafedra WHERE id_login = ?"),
                              {db::demo::kDemoUser.idQorLogin})
                       .toLongLong();
    p.year = probe.value(QStringLiteral("SELECT id_a_year FROM V_GetCurrentAcademicIdYear")).toLongLong();
    // The discipline and group with the most load rows among those whose
    // every list on the way holds more than one choice: a list of one is
    // chosen by the program itself, and the user would have no pick to wait
    // for.
    const auto candidates = probe.select(
        QStringLiteral("SELECT m.id_educ_sh, m.id_group, e.id_semester, s.id_w_s, COUNT(*) AS n FROM MIVO AS m "
                       "JOIN educ_sh AS e ON e.id_educ_sh = m.id_educ_sh "
                       "JOIN semester AS s ON s.id_semester = e.id_semester "
                       "WHERE e.id_kafedra = ? AND e.id_a_year = ? AND e.isSelect = 0 "
                       "GROUP BY m.id_educ_sh, m.id_group ORDER BY n DESC, m.id_educ_sh, m.id_group LIMIT 2000"),
        {p.department, p.year});
    // Returns the first column as an integer; used for MIN as well as COUNT.
    const auto count = [&probe](const char* sql, const QVariantList& args) {
        return probe.value(QString::fromLatin1(sql), args).toLongLong();
    };
    // Candidates come most load rows first, up to 2000; the first one passing all four checks
    // below is taken.
    for (const QVariantList& c : candidates) {
        const qint64 entry = c[0].toLongLong();
        const qint64 semester = c[2].toLongLong();
        const qint64 halfYear = c[3].toLongLong();
        // The cascade's faculty is the lowest faculty of the entry's speciality, and the faculty
        // check below uses this same value.
        const qint64 faculty
            = count("SELECT MIN(c.id_faculty) FROM com_sfe AS c JOIN educ_sh AS e ON e.id_speciality = c.id_speciality "
                    "WHERE e.id_educ_sh = ?",
                    {entry});
        // Each test counts one list of the cascade: semesters of the half-year, faculties of the
        // semester, entries of the faculty, and groups of the entry. A count below 2 rejects the
        // candidate; for example, a half-year with one non-elective semester would fill the
        // semester box with a single item.
        if (count("SELECT COUNT(DISTINCT e.id_semester) FROM educ_sh AS e JOIN semester AS s ON s.id_semester = "
                  "e.id_semester WHERE e.id_a_year = ? AND e.id_kafedra = ? AND s.id_w_s = ? AND e.isSelect = 0",
                  {p.year, p.department, halfYear})
                < 2
            || count("SELECT COUNT(DISTINCT c.id_faculty) FROM educ_sh AS e JOIN com_sfe AS c ON c.id_speciality = "
                     "e.id_speciality WHERE e.id_a_year = ? AND e.id_kafedra = ? AND e.id_semester = ? "
                     "AND e.isSelect = 0",
                     {p.year, p.department, semester})
                < 2
            || count("SELECT COUNT(*) FROM educ_sh AS e WHERE e.id_a_year = ? AND e.id_kafedra = ? "
                     "AND e.id_semester = ? AND e.isSelect = 0 AND e.id_speciality IN "
                     "(SELECT c.id_speciality FROM com_sfe AS c WHERE c.id_faculty = ?)",
                     {p.year, p.department, semester, faculty})
                < 2
            || count("SELECT COUNT(DISTINCT g.id_group) FROM g_s AS g JOIN educ_sh AS e ON e.id_speciality = "
                     "g.id_speciality JOIN g_r_y AS y ON y.id_a_year = e.id_a_year AND y.id_group = g.id_group "
                     "JOIN semester AS s ON s.id_semester = e.id_semester AND s.id_rate = y.id_rate "
                     "WHERE e.id_educ_sh = ?",
                     {entry})
                < 2)
            continue;
        p.discipline = entry;
        p.group = c[1].toLongLong();
        p.semester = semester;
        p.halfYear = halfYear;
        p.faculty = faculty;
        break;
    }
    // A discipline of 0 is taken to mean that no candidate passed all four checks.
    if (p.discipline == 0)
        fail(QStringLiteral("The database has no load rows of department %1 in year %2 on a way of lists with more "
                            "than one choice each.")
                 .arg(p.department)
                 .arg(p.year));

    // The elective stream with the most rows, in a half-year with more than
    // one elective semester (so the semester is the user's pick), and the
    // curriculum entry and speciality it belongs to; first the streams whose
    // teacher has another stream in the stream window's list (same year,
    // half-year, department, teacher, discipline, credits, form of final
    // control, o_z and form of education) with planned student counts.
    const auto stream = probe.select(
        QStringLiteral(
            "SELECT e.id_educ_sh, e.id_speciality, e.id_semester, s.id_w_s, k.id_teacher, k.subgroup, "
            "(SELECT MIN(o.subgroup) FROM MIVOkrdt AS o WHERE o.id_a_year = k.id_a_year AND o.id_w_s = s.id_w_s "
            "AND o.id_kafedra = k.id_kafedra AND o.id_teacher = k.id_teacher AND o.id_discipline = k.id_discipline "
            "AND o.kredit = k.kredit AND o.id_examination = k.id_examination AND o.id_o_z = k.id_o_z "
            "AND o.id_f_educ = k.id_f_educ AND o.subgroup <> k.subgroup AND EXISTS (SELECT 1 FROM MIVO_krdt_kolst "
            "AS c WHERE c.id_mivokrdt = o.id_mivoKrdt)) AS other, COUNT(*) AS n "
            "FROM MIVOkrdt AS k JOIN educ_sh AS e ON e.id_a_year = k.id_a_year AND e.id_kafedra = k.id_kafedra "
            "AND e.id_semester = k.id_semester AND e.id_discipline = k.id_discipline AND e.Krdt = k.kredit "
            "AND e.id_examination = k.id_examination AND e.id_f_educ = k.id_f_educ AND e.isSelect = 1 "
            "JOIN semester AS s ON s.id_semester = e.id_semester "
            "WHERE k.id_kafedra = ? AND k.id_a_year = ? "
            "AND k.id_o_z = (SELECT MIN(o_z) FROM g_s WHERE g_s.id_speciality = e.id_speciality) "
            "AND (SELECT COUNT(DISTINCT x.id_semester) FROM educ_sh AS x JOIN semester AS y ON y.id_semester = "
            "x.id_semester WHERE x.id_kafedra = k.id_kafedra AND x.id_a_year = k.id_a_year AND x.isSelect = 1 "
            "AND y.id_w_s = s.id_w_s) > 1 "
            "GROUP BY e.id_educ_sh, k.id_teacher, k.subgroup "
            "ORDER BY other IS NULL, n DESC, e.id_educ_sh, k.id_teacher, k.subgroup LIMIT 1"),
        {p.department, p.year});
    // LIMIT 1 gives at most one row. An empty result means no stream met the o_z condition and the
    // more-than-one-elective-semester condition for this department and year.
    if (stream.isEmpty())
        fail(QStringLiteral("The database has no elective stream of department %1 in year %2.")
                 .arg(p.department)
                 .arg(p.year));
    // Column order of the query: entry, speciality, semester, half-year, teacher, subgroup (the
    // stream key picked in the elective window), then the other stream.
    p.electiveEntry = stream[0][0].toLongLong();
    p.electiveSpeciality = stream[0][1].toLongLong();
    p.electiveSemester = stream[0][2].toLongLong();
    p.electiveHalfYear = stream[0][3].toLongLong();
    p.electiveTeacher = stream[0][4].toLongLong();
    p.electiveStream = stream[0][5].toLongLong();
    // ORDER BY other IS NULL puts streams that have a sibling first. So a null in the only row
    // returned means no stream of the department has one.
    if (stream[0][6].isNull())
        fail(QStringLiteral("No teacher of department %1 has two elective streams of one discipline in year %2 with "
                            "planned student counts (MIVO_krdt_kolst) for the stream window.")
                 .arg(p.department)
                 .arg(p.year));
    // The stream window switches to this sibling. The query's o.subgroup <> k.subgroup makes it
    // differ from electiveStream, so pick's "already chosen" check passes.
    p.streamWindowStream = stream[0][6].toLongLong();
    // The elective faculty comes from specialityV, not from com_sfe as the distribution walk's
    // faculty does.
    p.electiveFaculty = probe
                            .value(QStringLiteral("SELECT id_faculty FROM specialityV WHERE id_speciality = ?"),
                                   {p.electiveSpeciality})
                            .toLongLong();
    // "Как в прошлом году": the next year, and its curriculum entry of the
    // department without load rows whose last year's look-alike has the
    // most rows to carry.
    p.carryYear = probe
                      .value(QStringLiteral("SELECT n.id_a_year FROM a_year AS n JOIN a_year AS c "
                                            "ON n.sh_year = c.sh_year + 1 WHERE c.id_a_year = ?"),
                             {p.year})
                      .toLongLong();
    // carryYear is 0 when no a_year has an sh_year one higher. Then carryEntry is not searched,
    // and session skips both carry-forward steps.
    if (p.carryYear)
        p.carryEntry
            = probe
                  .value(QStringLiteral(
                             "SELECT e.id_educ_sh FROM educ_sh AS e JOIN educ_sh AS l ON l.id_a_year = ? "
                             "AND l.id_kafedra = e.id_kafedra AND l.id_discipline = e.id_discipline "
                             "AND l.id_semester = e.id_semester AND l.id_faculty = e.id_faculty "
                             "AND l.id_speciality = e.id_speciality AND l.id_f_educ = e.id_f_educ AND l.isSelect = 0 "
                             "WHERE e.id_kafedra = ? AND e.id_a_year = ? AND e.isSelect = 0 "
                             "AND NOT EXISTS (SELECT 1 FROM MIVO AS m WHERE m.id_educ_sh = e.id_educ_sh) "
                             "ORDER BY (SELECT COUNT(*) FROM MIVO AS m WHERE m.id_educ_sh = l.id_educ_sh) DESC, "
                             "e.id_educ_sh LIMIT 1"),
                         {p.year, p.department, p.carryYear})
                  .toLongLong();
    return p;
}

// Warmup sessions get a null result list, so their steps run and replay but add no times. The
// index i drives the ±1 edits. Example: warmup 2 and sessions 10 give progress calls (1,12) to
// (12,12), with the first two sessions unrecorded.
std::vector<StepResult> SessionBench::run(const WalkPlan& plan, int sessions, int warmup,
                                          const std::function<void(int, int)>& progress) const
{
    std::vector<StepResult> results;
    for (int s = 0; s < StepCount; ++s)
        results.push_back(describe(Step(s)));
    for (int i = 0; i < warmup + sessions; ++i) {
        // i < warmup sends nullptr, so only sessions from index warmup on record their times.
        session(plan, i, i < warmup ? nullptr : &results);
        if (progress)
            progress(i + 1, warmup + sessions);
    }
    return results;
}

// Each session starts a new program and a new replay connection. The observer appends every
// statement record the program's connection reports to sent, which begin clears at each step.
void SessionBench::session(const WalkPlan& plan, int index, std::vector<StepResult>* results) const
{
    BenchProgram program(m_exeFolder, m_dataFolder);
    EngineReplay engine(m_databaseFile);
    QList<db::StatementRecord> sent;
    const Subscription observer = program.dm->ADOCon.addObserver([&sent](const db::StatementRecord& r) { sent << r; });

    // One user step: timed as the user waits for it, then its statements
    // replayed on SQLite alone (after `beforeReplay`, not timed). A step
    // that spans a modal window begins before the press that opens it and
    // finishes inside it (or the other way round), hence the two halves.
    QElapsedTimer timer;
    // sent and the dialog messages are cleared before the timer starts, so the checks after a step
    // see only that step's statements and messages.
    const auto begin = [&] {
        sent.clear();
        program.dialogs.messages.clear();
        timer.start();
    };
    // A step that stopped without showing an error still fails, with "the step stopped". Results
    // are indexed by the Step's value.
    const auto finish = [&](Step which, bool ok, qint64 ns, const std::function<void()>& beforeReplay = {}) {
        QStringList errors = program.dialogs.errors();
        if (!ok && errors.isEmpty())
            errors << QStringLiteral("the step stopped");
        fileStep(which, ns, errors, sent, engine, beforeReplay, results ? &(*results)[size_t(which)] : nullptr);
    };
    // The measured time covers the whole runStep call, including any dialogs the action raises.
    const auto step
        = [&](Step which, const std::function<void()>& action, const std::function<void()>& beforeReplay = {}) {
              begin();
              const bool ok = ui::runStep(program.dialogs, action);
              finish(which, ok, timer.nsecsElapsed(), beforeReplay);
          };

    // A stream a failed run may have left, and carried rows.
    removeBenchStreams(engine, plan);
    // Together with the stream cleanup above, this runs before the first step, so a session starts
    // from the same rows whatever an earlier failed run left.
    removeCarriedRows(engine, plan);

    // Sign-in: the login window is up, the user has typed and presses "Вход".
    {
        // The window is registered in app::Form7 only while the button runs and is cleared
        // afterwards, because it is a local that ends with this block.
        auth::TForm7 login(program.dialogs);
        app::Form7 = &login;
        login.Login_Edit.setText(plan.login);
        login.Password_Edit.setText(plan.password);
        step(SignIn, [&] { login.SpeedButton2.click(); });
        app::Form7 = nullptr;
        // A result other than Ok means the sign-in was refused; RzLabel1's caption holds the
        // reason shown.
        if (login.modalResult() != ui::ModalResult::Ok)
            fail(QStringLiteral("Sign-in refused: ") + login.RzLabel1.caption());
        program.form4->takeSignIn(login);
    }
    // The main window's first showing is timed as a step of its own, after sign-in has been handed
    // over.
    step(MainWindowShow, [&] { program.form4->FormShow(); });
    step(OpenDistribution, [&] { program.form4->RzBitBtn2.click(); });
    // The button is expected to set app::Form1; the window must also have chosen the plan's
    // department and year on showing, as the cascade starts from them.
    load::TForm1* f = app::Form1;
    if (!f)
        fail(QStringLiteral("The distribution window did not open."));
    if (f->DBLookupComboboxEh1.isEmpty() || f->DBLookupComboboxEh1.key() != plan.department)
        fail(QStringLiteral("The department was not chosen on showing."));
    if (f->DBLookupComboboxEh2.key() != plan.year)
        fail(QStringLiteral("The current year was not chosen on showing."));

    // A box already showing the wanted key would make the pick cost the user nothing, so the
    // session fails instead. After the pick, the key must be held and its text shown, or the key
    // was not in the list.
    const auto pick = [&](Step which, ui::LookupSelector& selector, qint64 key) {
        if (!selector.isEmpty() && selector.key() == key)
            fail(describe(which).name
                 + QStringLiteral(": chosen by the previous step; choose a walk with longer lists."));
        step(which, [&] { selector.pick(key); });
        if (selector.isEmpty() || selector.key() != key || selector.text().isEmpty())
            fail(describe(which).name + QStringLiteral(": %1 is not in the list.").arg(key));
    };
    // The order is the cascade's: each pick fills the next box, so picking out of order would find
    // an empty list.
    pick(HalfYear, f->DBLookupComboboxEh3, plan.halfYear);
    pick(Semester, f->DBLookupComboboxEh4, plan.semester);
    pick(Faculty, f->DBLookupComboboxEh5, plan.faculty);
    pick(Discipline, f->DBLookupComboboxEh6, plan.discipline);
    pick(Group, f->DBLookupComboboxEh7, plan.group);

    // The group pick loaded the grid; its row count is kept to prove the delete check removed
    // nothing.
    db::Dataset& rows = program.dm->ADOQ_MIVO;
    if (!rows.isOpen() || rows.recordCount() == 0)
        fail(QStringLiteral("The grid has no rows."));
    const int rowCount = rows.recordCount();

    // Records the first message of the step. Text over 60 characters is cut to its first 57,
    // trimmed, plus "…", e.g. an 80-character question becomes at most 58 characters. A message
    // with a Cancel button is noted as answered Cancel.
    const auto noteAnswer = [&](Step which) {
        if (!results)
            return;
        const ui::MessageRecord& answer = program.dialogs.messages.first();
        const QString text
            = answer.text.size() > 60 ? answer.text.left(57).trimmed() + QStringLiteral("…") : answer.text;
        (*results)[size_t(which)].outcome = answer.buttons.testFlag(ui::MsgButton::Cancel)
            ? QStringLiteral("«%1», answered Cancel").arg(text)
            : QStringLiteral("«%1»").arg(text.trimmed());
    };
    // The save of a row the user edited: the row as it was is put back
    // before the replay, so that the replayed UPDATE finds the row it
    // expects.
    const auto saveRow = [&](Step which, const QString& table, const QString& key, qint64 id,
                             const std::function<void()>& press) {
        QStringList columns;
        for (const QVariantList& c :
             engine.select(QStringLiteral("SELECT name FROM pragma_table_info('%1') ORDER BY cid").arg(table)))
            columns << c[0].toString();
        // value(0) gives an empty list when the id has no row.
        const QVariantList before
            = engine.select(QStringLiteral("SELECT * FROM %1 WHERE %2 = ?").arg(table, key), {id}).value(0);
        QStringList sets;
        for (const QString& c : columns)
            sets << QStringLiteral("[%1] = ?").arg(c);
        const QString restore = QStringLiteral("UPDATE %1 SET ").arg(table) + sets.join(QStringLiteral(", "))
            + QStringLiteral(" WHERE %1 = ?").arg(key);
        step(which, press, [&] { engine.exec(restore, before + QVariantList {id}); });
        if (results && !program.dialogs.messages.isEmpty())
            (*results)[size_t(which)].outcome = QStringLiteral("«%1»").arg(program.dialogs.messages.last().text);
        // The save counts only if the last message shown is "Сохранено"; otherwise every message
        // shown goes into the failure.
        if (program.dialogs.messages.isEmpty() || program.dialogs.messages.last().text != QStringLiteral("Сохранено")) {
            QStringList shown;
            for (const auto& m : program.dialogs.messages)
                shown << m.text;
            fail(describe(which).name
                 + QStringLiteral(": the save did not report \"Сохранено\" (%1 statements; shown: %2).")
                       .arg(sent.size())
                       .arg(shown.join(QStringLiteral(" | "))));
        }
        // Checked only when recording, since rowsChanged is filled only then: the replayed save
        // must change exactly the one edited row.
        if (results && (*results)[size_t(which)].rowsChanged != 1)
            fail(describe(which).name
                 + QStringLiteral(": the replayed save changed %1 rows instead of 1.")
                       .arg((*results)[size_t(which)].rowsChanged));
    };

    // The delete button of the grid's first row must ask a question and leave the row count as it
    // was.
    step(DeleteCheck, [&] { f->DBGridEh1.onButtonClick(load::TForm1::kDeleteColumn); });
    if (rows.recordCount() != rowCount || program.dialogs.messages.isEmpty())
        fail(QStringLiteral("The delete check did not ask or deleted a row."));
    noteAnswer(DeleteCheck);

    // The refresh is timed on its own, before the edit below.
    step(Refresh, [&] { f->RzBitBtn4.click(); });

    // Save: the user has typed one hour value into the first row.
    rows.first();
    // Even session indexes add 1 and odd ones subtract 1, so two sessions in a row leave n_lk
    // where it began: index 0 turns 4 into 5, index 1 turns 5 back into 4.
    const qint64 id = rows.asInteger(QStringLiteral("id_mivo"));
    const double lectures = rows.asFloat(QStringLiteral("n_lk"));
    rows.setValue(QStringLiteral("n_lk"), lectures + (index % 2 ? -1.0 : 1.0));
    saveRow(Save, QStringLiteral("MIVO"), QStringLiteral("id_mivo"), id, [&] { f->RzBitBtn3.click(); });

    // --- the elective window -------------------------------------------------
    step(OpenElective, [&] { program.form4->RzBitBtn3.click(); });
    // The main window's elective button is expected to set app::Form10, and the window must have
    // chosen the plan's department on showing.
    elective::TForm10* e = app::Form10;
    if (!e)
        fail(QStringLiteral("The elective window did not open."));
    if (e->DBLookupComboboxEh1.isEmpty() || e->DBLookupComboboxEh1.key() != plan.department)
        fail(QStringLiteral("The department was not chosen on showing the elective window."));
    // Seven boxes in cascade order; the speciality box comes between faculty and discipline here.
    pick(ElectiveHalfYear, e->DBLookupComboboxEh3, plan.electiveHalfYear);
    pick(ElectiveSemester, e->DBLookupComboboxEh4, plan.electiveSemester);
    pick(ElectiveFaculty, e->DBLookupComboboxEh5, plan.electiveFaculty);
    pick(ElectiveSpeciality, e->DBLookupComboboxEh9, plan.electiveSpeciality);
    pick(ElectiveDiscipline, e->DBLookupComboboxEh6, plan.electiveEntry);
    pick(ElectiveTeacher, e->DBLookupComboboxEh8, plan.electiveTeacher);
    pick(ElectiveStream, e->DBLookupComboboxEh7, plan.electiveStream);
    // The stream pick loaded this grid; its count is kept for the delete check.
    db::Dataset& electiveRows = program.dm2->ADOQ_MIVOkrdt;
    if (!electiveRows.isOpen() || electiveRows.recordCount() == 0)
        fail(QStringLiteral("The elective grid has no rows."));
    const int electiveCount = electiveRows.recordCount();
    // A question is answered Cancel: the benchmark deletes nothing.
    step(ElectiveDeleteCheck, [&] { e->DBGridEh1.onButtonClick(elective::TForm10::kDeleteColumn); });
    // Same rule as the first delete check: asked, and nothing deleted.
    if (electiveRows.recordCount() != electiveCount || program.dialogs.messages.isEmpty())
        fail(QStringLiteral("The elective delete check did not ask or deleted a row."));
    noteAnswer(ElectiveDeleteCheck);

    // The same ±1 alternation as in the distribution window, here on the first elective row's
    // n_pr.
    electiveRows.first();
    const qint64 electiveId = electiveRows.asInteger(QStringLiteral("id_mivoKrdt"));
    const double practicals = electiveRows.asFloat(QStringLiteral("n_pr"));
    electiveRows.setValue(QStringLiteral("n_pr"), practicals + (index % 2 ? -1.0 : 1.0));
    saveRow(ElectiveSave, QStringLiteral("MIVOkrdt"), QStringLiteral("id_mivoKrdt"), electiveId,
            [&] { e->RzBitBtn3.click(); });

    // --- the stream window ("Поток"), modal ----------------------------------
    // Inside it the user switches to another stream of the teacher, types a
    // budget count and saves it, then adds a stream in "Добавить поток";
    // the close of the window is a step of its own.
    bool created = false;
    // Runs as the modal script of the add dialog. Its FormShow ends AddStreamOpen, which was timed
    // from the begin() before the add button was pressed. The dialog must offer a stream number
    // and at least one kind of classes; the first kind is chosen and the bench name typed.
    const auto addStream = [&](elective::TForm13& a) {
        a.FormShow();
        finish(AddStreamOpen, true, timer.nsecsElapsed());
        if (a.RzNumericEdit1.isEmpty())
            fail(QStringLiteral("The add-stream dialog shows no number."));
        const qint64 number = *a.RzNumericEdit1.value();
        db::Dataset& kinds = program.dm2->ADOQ_vid_zaniatiy;
        if (!kinds.isOpen() || kinds.recordCount() == 0)
            fail(QStringLiteral("The add-stream dialog offers no kind of classes."));
        a.DBLookupComboboxEh1.pick(kinds.value(0, kinds.fieldIndexOrThrow(QStringLiteral("id_vid_zaniatiy"))));
        a.Edit2.setText(benchStreamName());
        // The replay makes the stream again: the program's one goes first.
        step(
            StreamCreate, [&] { a.RzBitBtn2.click(); }, [&] { removeBenchStreams(engine, plan); });
        // The creation counts only if exactly one message, "Добавлено", was shown, the dialog
        // ended Ok, and the stream window lists and shows the new number.
        const elective::TForm12& w = *app::Form12;
        const bool shown = program.dialogs.messages.size() == 1
            && program.dialogs.messages.first().text == QStringLiteral("Добавлено")
            && a.modalResult() == ui::ModalResult::Ok && w.streamListed() && w.DBLookupComboboxEh1.key() == number;
        if (!shown) {
            QStringList said;
            for (const auto& m : program.dialogs.messages)
                said << m.text;
            fail(describe(StreamCreate).name
                 + QStringLiteral(": stream %1 was not created and shown (shown: %2).")
                       .arg(number)
                       .arg(said.join(QStringLiteral(" | "))));
        }
        if (results) {
            StepResult& r = (*results)[size_t(StreamCreate)];
            r.outcome = QStringLiteral("«Добавлено»");
            // The replay must write two rows; checked only when recording.
            if (r.rowsChanged != 2)
                fail(describe(StreamCreate).name
                     + QStringLiteral(": the replayed creation wrote %1 rows instead of 2.").arg(r.rowsChanged));
        }
        // created tells the stream window's script that the add button really ran this handler.
        a.FormClose();
        created = true;
    };
    // closing is set only once the stream window's script reaches its close, so the code after the
    // outer press can tell a window that never opened.
    bool closing = false;
    // Runs as the stream window's modal script. Its FormShow ends StreamOpen, timed from the
    // begin() before the elective window's button. The window must first show the elective
    // window's own stream before the user switches to the sibling.
    const auto streamWindow = [&](elective::TForm12& w) {
        w.FormShow(); // as the window's first showing runs it
        finish(StreamOpen, true, timer.nsecsElapsed());
        if (w.DBLookupComboboxEh1.isEmpty() || w.DBLookupComboboxEh1.key() != plan.electiveStream)
            fail(QStringLiteral("The stream window did not show the elective window's stream."));
        pick(StreamChoose, w.DBLookupComboboxEh1, plan.streamWindowStream);
        db::Dataset& counts = w.ADOQ_MIVO_krdt_kolst;
        if (!counts.isOpen() || counts.recordCount() == 0)
            fail(QStringLiteral("The stream window's count grid has no rows."));
        counts.first();
        const qint64 countId = counts.asInteger(QStringLiteral("id_mivo_krdt_kolst"));
        const qint64 budget = counts.asInteger(QStringLiteral("kol_b"));
        // The budget count alternates by session index as the hour values do, so pairs of sessions
        // cancel out.
        counts.setValue(QStringLiteral("kol_b"), budget + (index % 2 ? -1 : 1));
        saveRow(StreamSaveCount, QStringLiteral("MIVO_krdt_kolst"), QStringLiteral("id_mivo_krdt_kolst"), countId,
                [&] { w.RzBitBtn6.click(); });

        // Starts AddStreamOpen's timer before the add button. Both the dialog's showing and the
        // creation happen inside this press, through addStream.
        begin();
        if (!ui::runStep(program.dialogs, [&] { w.RzBitBtn1.click(); }) || !created)
            fail(describe(AddStreamOpen).name + QStringLiteral(": the dialog did not create a stream. ")
                 + program.dialogs.errors().join(QLatin1Char('\n')));

        // The user closes the window: its close query, then its close step.
        begin();
        closing = true;
        ui::runStep(program.dialogs, [&] {
            if (w.FormCloseQuery())
                w.FormClose();
        });
    };
    // Modal forms are handled by their dynamic type; any other modal form is answered Cancel at
    // once.
    program.dialogs.modal = [&](ui::Form& form) {
        if (auto* w = dynamic_cast<elective::TForm12*>(&form))
            streamWindow(*w);
        else if (auto* a = dynamic_cast<elective::TForm13*>(&form))
            addStream(*a);
        else
            form.setModalResult(ui::ModalResult::Cancel);
    };
    // Clears the hook when the session leaves this scope, normally or through fail, because the
    // hook captures this session's locals by reference.
    struct EndScript {
        BenchDialogs& d;
        ~EndScript() { d.modal = nullptr; }
    } endScript {program.dialogs};
    // Starts StreamOpen's timer. The single press below runs the whole modal script: open, choose,
    // save, add and close.
    begin();
    const bool streamsRan = ui::runStep(program.dialogs, [&] { e->RzBitBtn6.click(); });
    // Read after the press returns. The timer was restarted by the close's begin() inside the
    // script, so this is the close's time only.
    const qint64 closeNs = timer.nsecsElapsed();
    // Without closing, the window's script never reached its close.
    if (!closing)
        fail(QStringLiteral("The stream window did not open: ") + program.dialogs.errors().join(QLatin1Char('\n')));
    finish(StreamClose, streamsRan, closeNs);
    // app::Form12 still set after the close means the window stayed open.
    if (app::Form12)
        fail(QStringLiteral("The stream window did not close."));
    // Deletes the stream the program created, so the next session's StreamCreate makes it again.
    removeBenchStreams(engine, plan);

    // --- the department overview ----------------------------------------------
    step(OverviewOpen, [&] { program.form4->OverviewButton.click(); });
    overview::OverviewWindow* o = app::Overview;
    if (!o)
        fail(QStringLiteral("The overview did not open."));
    if (o->department.isEmpty() || o->department.key() != plan.department || o->year.isEmpty()
        || o->year.key() != plan.year)
        fail(QStringLiteral("The overview did not choose the department and the current year on showing."));
    // The overview uses the distribution walk's half-year.
    pick(OverviewLoad, o->halfYear, plan.halfYear);
    if (!o->rows.isOpen() || o->rows.recordCount() == 0)
        fail(QStringLiteral("The overview shows no rows of the walk's half-year."));
    // sent holds only the half-year pick's statements, since pick's step cleared it. Their number
    // must stay within kOverviewLoadStatements however many rows the half-year has.
    if (sent.size() > kOverviewLoadStatements)
        fail(describe(OverviewLoad).name
             + QStringLiteral(": %1 statements; the overview reads a half-year with at most %2, whatever the rows.")
                   .arg(sent.size())
                   .arg(kOverviewLoadStatements));

    // --- "Как в прошлом году" ----------------------------------------------------
    // The overview's command for the next year: the preview read and
    // matched. Then the distribution window's for one discipline: its
    // proposed rows written (read beforehand, not timed) and taken away again
    // outside the timing, so that every session writes the same rows.
    if (!plan.carryYear || !plan.carryEntry)
        return;
    // Without a carry year or entry the session ends here, and the two carry-forward steps get no
    // times.
    load::CarryPreview year;
    // The timed preview passes 0 where the untimed one below passes plan.carryEntry; it must
    // propose at least one checked row.
    step(CarryForwardPreview, [&] {
        year = load::CarryForward(program.dm->ADOCon).preview({plan.department, plan.carryYear, 0});
    });
    if (year.checkedCount() == 0)
        fail(describe(CarryForwardPreview).name + QStringLiteral(": no row proposed for year %1.").arg(plan.carryYear));
    // The one entry's preview is built outside any timing, so the write step times only the write.
    const load::CarryPreview entry
        = load::CarryForward(program.dm->ADOCon).preview({plan.department, plan.carryYear, plan.carryEntry});
    load::CarryWriteResult written;
    // The program's own written rows are deleted before the replay so the replay can insert them
    // again. The call right after the step deletes the replay's rows, so the next session finds
    // the entry empty.
    step(
        CarryForwardWrite,
        [&] {
            written = load::CarryForward(program.dm->ADOCon)
                          .write(entry, plan.login, QDateTime::currentDateTime());
        },
        [&] { removeCarriedRows(engine, plan); });
    removeCarriedRows(engine, plan);
    // The write must leave nothing failed or skipped, write at least one row, and write exactly as
    // many rows as the preview had checked.
    if (!written.failed.isEmpty() || !written.skipped.isEmpty() || int(written.written.size()) != entry.checkedCount()
        || written.written.empty())
        fail(describe(CarryForwardWrite).name
             + QStringLiteral(": %1 of %2 rows written; %3")
                   .arg(written.written.size())
                   .arg(entry.checkedCount())
                   .arg((written.failed + written.skipped).join(QStringLiteral("; "))));
}

} // namespace mivo::bench
