#pragma once

#include "common/globals.h"
#include "load/teacher_year.h"
#include "ui/controls.h"
#include "ui/dialogs.h"
#include "ui/form.h"
#include "ui/grid.h"
#include "ui/lookup_selector.h"
#include "ui/window_kind.h"

#include <QString>

#include <functional>
#include <vector>

namespace mivo::db {
class TDM;
class TDM2;
class Dataset;
} // namespace mivo::db

namespace mivo::elective {

class TForm10;
// The elective window: opened by the main window's button RzBitBtn3; app::Form10 while open.
struct ElectiveWindowKind : ui::KindOf<TForm10, app::Form10> {
    static ui::WindowButton button()
    {
        return {QStringLiteral("RzBitBtn3"),
                QStringLiteral("Нагрузка на \nдисциплины по выбору\n(регистрируемые предметы)"),
                QStringLiteral(":/icons/elective.png")};
    }
    static constexpr ui::WorkWindows::Options options {ui::WorkWindows::Reopen::Maximize, /*captionFromButton=*/false};
    static QWidget* view(TForm10& form, ui::qt::QtDialogs& dialogs, QWidget* parent);
};

// The 29 columns of the elective grid, in order: the hour columns, the
// total, the sheet mark, kind of hours, plan or fact, the grading scale and
// the delete button (before the column configuration).
std::vector<ui::GridColumn> electiveColumns();

// The elective-load window (Form10): nine selectors down to a teacher's
// stream of an elective discipline, the discipline's plan hours, the number
// of students registered for the stream, and the grid of the stream's
// elective load rows (MIVOkrdt) with its commands.
class TForm10 : public ui::Form {
public:
    explicit TForm10(ui::Dialogs& dialogs);
    ~TForm10() override;

    // --- selectors, top to bottom -----------------------------------------
    ui::LookupSelector DBLookupComboboxEh1; // department
    ui::LookupSelector DBLookupComboboxEh2; // academic year
    ui::LookupSelector DBLookupComboboxEh3; // half-year
    ui::LookupSelector DBLookupComboboxEh4; // semester
    ui::LookupSelector DBLookupComboboxEh5; // faculty ("Структурное подразделение:")
    ui::LookupSelector DBLookupComboboxEh9; // speciality
    ui::LookupSelector DBLookupComboboxEh6; // discipline (curriculum entry)
    ui::LookupSelector DBLookupComboboxEh8; // teacher
    ui::LookupSelector DBLookupComboboxEh7; // stream

    ui::Label RzLabel1 {QStringLiteral("RzLabel1"), QStringLiteral("Кафедра:")};
    ui::Label RzLabel2 {QStringLiteral("RzLabel2"), QStringLiteral("Учебный год:")};
    ui::Label RzLabel3 {QStringLiteral("RzLabel3"), QStringLiteral("Полугодие:")};
    ui::Label RzLabel4 {QStringLiteral("RzLabel4"), QStringLiteral("Семестр:")};
    ui::Label RzLabel5 {QStringLiteral("RzLabel5"), QStringLiteral("Структурное подразделение:")};
    ui::Label RzLabel10 {QStringLiteral("RzLabel10"), QStringLiteral("Специальность:")};
    ui::Label RzLabel6 {QStringLiteral("RzLabel6"), QStringLiteral("Дисциплина:")};
    ui::Label RzLabel7 {QStringLiteral("RzLabel7"), QStringLiteral("Преподаватель:")};
    ui::Label RzLabel8 {QStringLiteral("RzLabel8"), QStringLiteral("Поток")};

    // --- plan hours -------------------------------------------------------------
    ui::Label RzGroupBox2 {QStringLiteral("RzGroupBox2"), QStringLiteral("Часы по учебному плану:")};
    ui::Label RzLabel9 {QStringLiteral("RzLabel9"), QStringLiteral("Лекц.")};
    ui::Label RzLabel11 {QStringLiteral("RzLabel11"), QStringLiteral("Практ.")};
    ui::Label RzLabel12 {QStringLiteral("RzLabel12"), QStringLiteral("СРС")};
    ui::Label RzLabel13 {QStringLiteral("RzLabel13"), QStringLiteral("Всего")};
    // Empty until a discipline is chosen: no figure is shown before there is one.
    ui::Label RzLabel14 {QStringLiteral("RzLabel14")}; // lecture hours
    ui::Label RzLabel16 {QStringLiteral("RzLabel16")}; // practical hours
    ui::Label RzLabel17 {QStringLiteral("RzLabel17")}; // independent work
    ui::Label RzLabel18 {QStringLiteral("RzLabel18")}; // total

    // --- registered students --------------------------------------------------
    ui::Label RzGroupBox3 {QStringLiteral("RzGroupBox3"), QStringLiteral("За регистрированных студентов:")};
    ui::Label RzLabel21 {QStringLiteral("RzLabel21"), QStringLiteral("Бюджетников")};
    ui::Label RzLabel22 {QStringLiteral("RzLabel22"), QStringLiteral("Контрактников")};
    ui::Label RzLabel23 {QStringLiteral("RzLabel23"), QStringLiteral("Всего")};
    // Empty until there are counts to show.
    ui::Label RzLabel24 {QStringLiteral("RzLabel24")};
    ui::Label RzLabel25 {QStringLiteral("RzLabel25")};
    ui::Label RzLabel26 {QStringLiteral("RzLabel26")};

    // A line above the selectors, shown only when the user has no department
    // (load::noDepartmentText): it says why every list of the window is empty.
    ui::Label noDepartmentNotice {QStringLiteral("noDepartmentNotice")};

    // --- grid and commands --------------------------------------------------------
    ui::Grid DBGridEh1;
    ui::Button RzBitBtn6 {QStringLiteral("RzBitBtn6"), QStringLiteral("Управление потоками")};
    ui::Button RzBitBtn3 {QStringLiteral("RzBitBtn3"), QStringLiteral("Сохранить данные")};
    ui::Button RzBitBtn5 {QStringLiteral("RzBitBtn5"), QStringLiteral("Просмотр нагрузки преподователя")};
    // The stream's teacher: hours over the academic year in the department,
    // saved and with the current row's unsaved change.
    load::TeacherYear teacherYear;

    // --- window state ---------------------------------------------------------------
    // Grading-scale variant of the chosen discipline (for new streams).
    qint32 id_ebe_var_kpv = 0;

    // Column of the delete button ("Удалить запись").
    static constexpr int kDeleteColumn = 28;

    // --- steps ------------------------------------------------------------------------
    void FormCreate(); // applies the column configuration (run by the constructor)
    void FormShow() override;
    void DBLookupComboboxEh1Change(); // department
    void DBLookupComboboxEh2Change(); // year
    void DBLookupComboboxEh3Change(); // half-year
    void DBLookupComboboxEh4Change(); // semester
    void DBLookupComboboxEh5Change(); // faculty
    void DBLookupComboboxEh9Change(); // speciality
    void DBLookupComboboxEh6Change(); // discipline
    void DBLookupComboboxEh8Change(); // teacher
    void DBLookupComboboxEh7Change(); // stream
    void DBGridEh1Columns28EditButtons0Click(); // delete the current row
    void RzBitBtn3Click(); // save
    void RzBitBtn5Click(); // teacher's load report
    void RzBitBtn6Click(); // stream window
    // Before the window closes: a pending change is saved. False when that
    // save failed (the window stays open with the user's values).
    bool FormCloseQuery() override;

    // How "Управление потоками" opens the stream window: the window runs
    // Form12 once, modally; with none the button is disabled with a hint
    // saying so.
    void setStreamWindow(std::function<void()> open);

    ui::Dialogs& dialogs() const { return m_dialogs; }

private:
    // Empties the grid. A pending change of the current row is posted first
    // (to the row it was read as), so no edit is dropped unseen; when the
    // database refuses it, the error stops the step and the grid keeps the
    // user's values.
    void closeGrid();
    // The registered-students statement for the chosen stream, in ADOQ_Exec.
    void countRegistered();
    // The stream box's hint: the chosen stream's names, whole, from its rows
    // (the list's text may be cut short).
    QString streamNames() const;
    bool hasPendingChange() const;

    ui::Dialogs& m_dialogs;
    db::TDM& m_dm;
    db::TDM2& m_dm2;
    std::function<void()> m_openStreams;
};

} // namespace mivo::elective
