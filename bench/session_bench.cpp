#include "session_bench.h"

#include "auth/login_window.h"

#include "bench_program.h"
#include "engine_replay.h"

#include "db/embedded/demo_database.h"

#include <QElapsedTimer>

#include <memory>
#include <stdexcept>

namespace mivo::bench {

namespace {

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
    StepCount
};

StepResult describe(Step s)
{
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
    case StepCount:
        break;
    }
    return {};
}

[[noreturn]] void fail(const QString& what)
{
    throw std::runtime_error(what.toStdString());
}

} // namespace

QString WalkPlan::describe() const
{
    return QStringLiteral("login %1, department %2, year %3, half-year %4, semester %5, faculty %6, discipline "
                          "(id_educ_sh) %7, group %8")
        .arg(login)
        .arg(department)
        .arg(year)
        .arg(halfYear)
        .arg(semester)
        .arg(faculty)
        .arg(discipline)
        .arg(group);
}

SessionBench::SessionBench(QString exeFolder, QString dataFolder, QString databaseFile)
    : m_exeFolder(std::move(exeFolder)), m_dataFolder(std::move(dataFolder)), m_databaseFile(std::move(databaseFile))
{
}

WalkPlan SessionBench::plan(EngineReplay& probe) const
{
    WalkPlan p;
    p.login = QString(db::demo::kDemoUser.login);
    p.password = QString(db::demo::kDemoUser.password);
    p.department = probe.value(QStringLiteral("SELECT MIN(id_kafedra) FROM User_Kafedra WHERE id_login = ?"),
                               {db::demo::kDemoUser.idQorLogin})
                       .toLongLong();
    p.year = probe.value(QStringLiteral("SELECT id_a_year FROM V_GetCurrentAcademicIdYear")).toLongLong();
    const auto best = probe.select(
        QStringLiteral("SELECT m.id_educ_sh, m.id_group, COUNT(*) AS n FROM MIVO AS m "
                       "JOIN educ_sh AS e ON e.id_educ_sh = m.id_educ_sh "
                       "WHERE e.id_kafedra = ? AND e.id_a_year = ? AND e.isSelect = 0 "
                       "GROUP BY m.id_educ_sh, m.id_group ORDER BY n DESC, m.id_educ_sh, m.id_group LIMIT 1"),
        {p.department, p.year});
    if (best.isEmpty())
        fail(QStringLiteral("The database has no load rows of department %1 in year %2.").arg(p.department).arg(p.year));
    p.discipline = best[0][0].toLongLong();
    p.group = best[0][1].toLongLong();
    p.semester = probe.value(QStringLiteral("SELECT id_semester FROM educ_sh WHERE id_educ_sh = ?"), {p.discipline})
                     .toLongLong();
    p.halfYear = probe.value(QStringLiteral("SELECT id_w_s FROM semester WHERE id_semester = ?"), {p.semester}).toLongLong();
    p.faculty = probe.value(QStringLiteral("SELECT MIN(c.id_faculty) FROM com_sfe AS c JOIN educ_sh AS e ON "
                                           "e.id_speciality = c.id_speciality WHERE e.id_educ_sh = ?"),
                            {p.discipline})
                    .toLongLong();
    return p;
}

std::vector<StepResult> SessionBench::run(const WalkPlan& plan, int sessions, int warmup,
                                          const std::function<void(int, int)>& progress) const
{
    std::vector<StepResult> results;
    for (int s = 0; s < StepCount; ++s)
        results.push_back(describe(Step(s)));
    for (int i = 0; i < warmup + sessions; ++i) {
        session(plan, i, i < warmup ? nullptr : &results);
        if (progress)
            progress(i + 1, warmup + sessions);
    }
    return results;
}

void SessionBench::session(const WalkPlan& plan, int index, std::vector<StepResult>* results) const
{
    BenchProgram program(m_exeFolder, m_dataFolder);
    EngineReplay engine(m_databaseFile);
    QList<db::StatementRecord> sent;
    const int observer = program.dm->ADOCon.addObserver([&sent](const db::StatementRecord& r) { sent << r; });
    struct Detach {
        db::Connection& c;
        int id;
        ~Detach() { c.removeObserver(id); }
    } detach{program.dm->ADOCon, observer};

    // One user step: timed as the user waits for it, then its statements
    // replayed on SQLite alone (after `beforeReplay`, not timed).
    const auto step = [&](Step which, const std::function<void()>& action,
                          const std::function<void()>& beforeReplay = {}) {
        sent.clear();
        program.dialogs.messages.clear();
        QElapsedTimer timer;
        timer.start();
        const bool ok = ui::runStep(program.dialogs, action);
        const qint64 ns = timer.nsecsElapsed();
        if (!ok || !program.dialogs.errors().isEmpty())
            fail(describe(which).name + QStringLiteral(": ") + program.dialogs.errors().join(QLatin1Char('\n')));
        for (const auto& r : sent)
            if (r.failed)
                fail(describe(which).name + QStringLiteral(": refused: ") + r.sql);
        const QList<db::StatementRecord> statements = sent;
        if (beforeReplay)
            beforeReplay();
        const EngineTiming engineTime = engine.replay(statements);
        if (!results)
            return;
        StepResult& r = (*results)[size_t(which)];
        r.programNs << double(ns);
        r.engineNs << double(engineTime.nanoseconds);
        r.statements = int(statements.size());
        r.rowsRead = engineTime.rowsRead;
        r.rowsChanged = engineTime.rowsChanged;
        r.sql.clear();
        for (const auto& s : statements)
            r.sql << s.sql;
    };

    // Sign-in: the login window is up, the user has typed and presses "Вход".
    {
        auth::TForm7 login(program.dialogs);
        app::Form7 = &login;
        login.Login_Edit.setText(plan.login);
        login.Password_Edit.setText(plan.password);
        step(SignIn, [&] { login.SpeedButton2.click(); });
        app::Form7 = nullptr;
        if (login.modalResult() != ui::ModalResult::Ok)
            fail(QStringLiteral("Sign-in refused: ") + login.RzLabel1.caption());
        program.form4->takeSignIn(login);
    }
    step(MainWindowShow, [&] { program.form4->FormShow(); });
    step(OpenDistribution, [&] { program.form4->RzBitBtn2.click(); });
    load::TForm1* f = app::Form1;
    if (!f)
        fail(QStringLiteral("The distribution window did not open."));
    if (f->DBLookupComboboxEh1.isEmpty() || f->DBLookupComboboxEh1.key() != plan.department)
        fail(QStringLiteral("The department was not chosen on showing."));
    if (f->DBLookupComboboxEh2.key() != plan.year)
        fail(QStringLiteral("The current year was not chosen on showing."));

    const auto pick = [&](Step which, ui::LookupSelector& selector, qint64 key) {
        if (!selector.isEmpty() && selector.key() == key)
            fail(describe(which).name + QStringLiteral(": chosen by the previous step; choose a walk with longer lists."));
        step(which, [&] { selector.pick(key); });
        if (selector.isEmpty() || selector.key() != key || selector.text().isEmpty())
            fail(describe(which).name + QStringLiteral(": %1 is not in the list.").arg(key));
    };
    pick(HalfYear, f->DBLookupComboboxEh3, plan.halfYear);
    pick(Semester, f->DBLookupComboboxEh4, plan.semester);
    pick(Faculty, f->DBLookupComboboxEh5, plan.faculty);
    pick(Discipline, f->DBLookupComboboxEh6, plan.discipline);
    pick(Group, f->DBLookupComboboxEh7, plan.group);

    db::Dataset& rows = program.dm->ADOQ_MIVO;
    if (!rows.isOpen() || rows.recordCount() == 0)
        fail(QStringLiteral("The grid has no rows."));
    const int rowCount = rows.recordCount();

    step(DeleteCheck, [&] { f->DBGridEh1.onButtonClick(load::TForm1::kDeleteColumn); });
    if (rows.recordCount() != rowCount || program.dialogs.messages.isEmpty())
        fail(QStringLiteral("The delete check did not ask or deleted a row."));
    if (results) {
        const ui::MessageRecord& answer = program.dialogs.messages.first();
        const QString text = answer.text.size() > 60 ? answer.text.left(57).trimmed() + QStringLiteral("…") : answer.text;
        (*results)[DeleteCheck].outcome = answer.buttons.testFlag(ui::MsgButton::Cancel)
            ? QStringLiteral("«%1», answered Cancel").arg(text)
            : QStringLiteral("«%1»").arg(text.trimmed());
    }

    step(Refresh, [&] { f->RzBitBtn4.click(); });

    // Save: the user has typed one hour value into the first row.
    rows.first();
    const qint64 id = rows.asInteger(QStringLiteral("id_mivo"));
    const double lectures = rows.asFloat(QStringLiteral("n_lk"));
    rows.setValue(QStringLiteral("n_lk"), lectures + (index % 2 ? -1.0 : 1.0));
    // The row as it is before the save, to put back before the replay so
    // that the replayed UPDATE finds the row it expects.
    QStringList columns;
    for (const QVariantList& c : engine.select(QStringLiteral("SELECT name FROM pragma_table_info('MIVO') ORDER BY cid")))
        columns << c[0].toString();
    const QVariantList before = engine.select(QStringLiteral("SELECT * FROM MIVO WHERE id_mivo = ?"), {id}).value(0);
    QStringList sets;
    for (const QString& c : columns)
        sets << QStringLiteral("[%1] = ?").arg(c);
    const QString restore = QStringLiteral("UPDATE MIVO SET ") + sets.join(QStringLiteral(", "))
        + QStringLiteral(" WHERE id_mivo = ?");
    step(Save, [&] { f->RzBitBtn3.click(); }, [&] { engine.exec(restore, before + QVariantList{id}); });
    if (results && !program.dialogs.messages.isEmpty())
        (*results)[Save].outcome = QStringLiteral("«%1»").arg(program.dialogs.messages.last().text);
    if (program.dialogs.messages.isEmpty() || program.dialogs.messages.last().text != QStringLiteral("Сохранено")) {
        QStringList shown;
        for (const auto& m : program.dialogs.messages)
            shown << m.text;
        fail(QStringLiteral("The save did not report \"Сохранено\" (%1 statements; shown: %2).")
                 .arg(sent.size())
                 .arg(shown.join(QStringLiteral(" | "))));
    }
    if (results && (*results)[Save].rowsChanged != 1)
        fail(QStringLiteral("The replayed save changed %1 rows instead of 1.").arg((*results)[Save].rowsChanged));
}

} // namespace mivo::bench
