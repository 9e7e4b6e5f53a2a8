#pragma once

#include "common/globals.h"
#include "db/dataset.h"
#include "ui/controls.h"
#include "ui/dialogs.h"
#include "ui/form.h"
#include "ui/grid.h"
#include "ui/lookup_selector.h"
#include "ui/window_kind.h"

#include <QHash>
#include <QString>
#include <QStringList>

#include <vector>

namespace mivo::db {
class TDM;
}
namespace mivo::load {
struct RowChoice;
}

namespace mivo::overview {

class OverviewWindow;
// The department overview: opened by the main window's button OverviewButton; app::Overview while open.
struct OverviewWindowKind : ui::KindOf<OverviewWindow, app::Overview> {
    static ui::WindowButton button()
    {
        return {QStringLiteral("OverviewButton"), QStringLiteral("Контроль распределения"),
                QStringLiteral(":/icons/reports.png")};
    }
    static constexpr ui::WorkWindows::Options options {};
    static QWidget* view(OverviewWindow& form, ui::qt::QtDialogs& dialogs, QWidget* parent);
};

// What is left to distribute in a department: every curriculum entry and
// group of a year and half-year with its plan hours against the hours of the
// load rows, the elective disciplines with their streams, and the teachers'
// totals for the year. It only reads; a double-click leads to the window
// where the load is edited.
//
// Each tab is read by a fixed number of statements (the rows, and the
// teachers of the rows), however many rows it shows; sorting and the filter
// read the tab again with one statement.
class OverviewWindow : public ui::Form {
    // The semesters of the choice: the list of the semester selector, so
    // made before it.
    db::Dataset m_semesters;

public:
    explicit OverviewWindow(ui::Dialogs& dialogs);
    ~OverviewWindow() override;

    // --- selectors ----------------------------------------------------------
    ui::LookupSelector department; // DM's ADOQ_Kafedra
    ui::LookupSelector year; // DM's ADOQ_year
    ui::LookupSelector halfYear; // DM's ADOQ_WS
    ui::LookupSelector semester; // optional: the semesters of the choice above

    ui::Label departmentCaption {QStringLiteral("departmentCaption"), QStringLiteral("Кафедра:")};
    ui::Label yearCaption {QStringLiteral("yearCaption"), QStringLiteral("Учебный год:")};
    ui::Label halfYearCaption {QStringLiteral("halfYearCaption"), QStringLiteral("Полугодие:")};
    ui::Label semesterCaption {QStringLiteral("semesterCaption"), QStringLiteral("Семестр:")};

    ui::CheckBox onlyDifferences {QStringLiteral("onlyDifferences"), QStringLiteral("Только с расхождением")};
    ui::Button allSemesters {QStringLiteral("allSemesters"), QStringLiteral("Все семестры")};
    ui::Button refresh {QStringLiteral("refresh"), QStringLiteral("Обновить")};
    ui::Button openDistribution {QStringLiteral("openDistribution"), QStringLiteral("Открыть в распределении")};
    ui::Button teacherReport {QStringLiteral("teacherReport"), QStringLiteral("Просмотр нагрузки преподователя")};
    // Last year's distribution carried forward to the chosen year.
    ui::Button carryForward {QStringLiteral("carryForward"), QStringLiteral("Как в прошлом году")};
    // What the tabs hold: the counts of the rows shown.
    ui::Label summary {QStringLiteral("summary")};
    // Shown when data were changed (a successful write through the
    // program's connection, from any window) after the tabs were read: the
    // figures are older than the last save. "Обновить" beside it reads
    // them again, keeping the choice, the filter, the order and the
    // current rows.
    ui::Label staleNotice {QStringLiteral("staleNotice"), QStringLiteral("Данные изменены после открытия обзора —")};
    ui::Button refreshStale {QStringLiteral("refreshStale"), QStringLiteral("Обновить")};
    bool stale() const { return m_stale; }

    // --- the tabs' data -------------------------------------------------------
    db::Dataset rows; // curriculum entry × group
    db::Dataset streams; // elective disciplines and their streams
    db::Dataset teachers; // teachers' totals of the department and year
    ui::Grid rowsGrid;
    ui::Grid streamsGrid;
    ui::Grid teachersGrid;

    // --- the teachers' tab filtered to one teacher ----------------------------
    // A teacher chosen (from the teachers of the tab), the tab lists every
    // load row of theirs in the department and year instead of the totals:
    // half-year, semester, discipline, group or stream, the kinds of hours,
    // plan or fact. "Все преподаватели" shows the totals again.
    ui::LookupSelector teacherFilter; // list: teachers
    ui::Label teacherCaption {QStringLiteral("teacherCaption"), QStringLiteral("Преподаватель:")};
    ui::Button allTeachers {QStringLiteral("allTeachers"), QStringLiteral("Все преподаватели")};
    db::Dataset teacherRows;
    ui::Grid teacherRowsGrid;

    // Statuses of a curriculum entry and group.
    static QString statusText(int rank);
    enum Status { Distributed = 0, Partly = 1, NotDistributed = 2, Over = 3, ShortAndOver = 4 };
    // A row's status as the tab shows it: the status, each kind of hours
    // that differs from the plan with its sign ("частично: лекц. −20"),
    // and the hours without a teacher when there are any.
    static QString statusOfRow(const db::Dataset& dataset, int row);

    // --- steps ------------------------------------------------------------------
    void FormShow() override;
    // Reads every tab again for the choice (department, year and half-year
    // needed; the teachers' tab needs department and year).
    void reload();
    // Orders a tab's rows by a column; the same column again turns the order
    // round. The title of the column shows the order.
    void sortBy(ui::Grid& grid, int column);
    // Opens the distribution window on the current row's discipline and group,
    // choosing department, year, half-year, semester, faculty, discipline and
    // group in its own selectors, one after the other, as the user would.
    void openCurrentRow();
    // The current teacher's load report for the chosen year and department.
    void openTeacherReport();
    // "Как в прошлом году" for the chosen department and year; the tabs are
    // read again when it wrote.
    void carryForwardClick();
    // Opens the current row of the chosen teacher where it is edited: a row
    // of a regular discipline in the distribution window, through its own
    // cascade, with the row current in its grid. A row of an elective
    // stream is edited in the elective window, which has no such way in:
    // the user is told what to choose there.
    void openTeacherRow();

    ui::Dialogs& dialogs() const { return m_dialogs; }

    // The statements the tabs were read with (for tests and the trace).
    QString rowsStatement() const;
    QString teachersOfRowsStatement() const;
    QString streamsStatement() const;
    QString teachersStatement() const;
    QString teacherRowsStatement() const;

private:
    struct Sort {
        int column = -1;
        bool descending = false;
    };
    void semestersOfChoice();
    void readRows();
    void readStreams();
    void readTeachers();
    void readTeacherRows();
    // Opens the distribution window on a row's discipline and group; false
    // (the user told) when its cascade does not offer them.
    bool openInDistribution(const load::RowChoice& row, const QString& what);
    void showSummary();
    void setStale(bool stale);
    void reloadTabs();
    QString orderBy(const ui::Grid& grid, const Sort& sort, const QString& fallback) const;
    Sort& sortOf(const ui::Grid& grid);
    bool choiceComplete() const;
    bool yearChosen() const;

    ui::Dialogs& m_dialogs;
    db::TDM& m_dm;
    db::Dataset m_rowTeachers;
    QHash<QString, QStringList> m_teachersOfRow; // "educ_sh:group" -> teachers
    Sort m_rowsSort, m_streamsSort, m_teachersSort;
    std::vector<QString> m_titles[3]; // the columns' titles without the order mark
    Subscription m_filterListener;
    Subscription m_writeObserver;
    bool m_stale = false;
    bool m_refreshed = false;
};

} // namespace mivo::overview
