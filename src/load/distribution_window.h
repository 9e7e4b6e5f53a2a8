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
#include <QVariant>

#include <functional>

namespace mivo::db {
class TDM;
class Dataset;
} // namespace mivo::db

namespace mivo::load {

class TForm1;
// The distribution window: opened by the main window's button RzBitBtn2; app::Form1 while open.
struct DistributionWindowKind : ui::KindOf<TForm1, app::Form1> {
    static ui::WindowButton button()
    {
        return {QStringLiteral("RzBitBtn2"), QStringLiteral("Нагрузка на дисциплины"),
                QStringLiteral(":/icons/load.png")};
    }
    static constexpr ui::WorkWindows::Options options {ui::WorkWindows::Reopen::Activate, /*captionFromButton=*/true};
    static QWidget* view(TForm1& form, ui::qt::QtDialogs& dialogs, QWidget* parent);
};

// What a work window says when the signed-in user has no department: its
// lists are empty for that reason, not for want of data.
QString noDepartmentText();

// The 30 columns of the distribution grid, in order, with their titles,
// relative widths, tints and footers (before the column configuration).
std::vector<ui::GridColumn> distributionColumns();

// A row of the department's load to show in the distribution window: the
// key of each selector's entry, from the department down to the group.
struct RowChoice {
    QVariant department;
    QVariant year;
    QVariant halfYear;
    QVariant semester;
    QVariant faculty;
    QVariant discipline; // curriculum entry (id_educ_sh)
    QVariant group;
};

// The load-distribution window (Form1): a cascade of seven selectors down
// to a discipline (curriculum entry) and a group, information panels, and
// the grid of the load rows of that discipline and group with its commands.
class TForm1 : public ui::Form {
public:
    explicit TForm1(ui::Dialogs& dialogs);
    ~TForm1() override;

    // --- selectors -------------------------------------------------------
    ui::LookupSelector DBLookupComboboxEh1; // department
    ui::LookupSelector DBLookupComboboxEh2; // academic year
    ui::LookupSelector DBLookupComboboxEh3; // half-year
    ui::LookupSelector DBLookupComboboxEh4; // semester
    ui::LookupSelector DBLookupComboboxEh5; // faculty ("Структурное подразделение:")
    ui::LookupSelector DBLookupComboboxEh6; // discipline (curriculum entry)
    ui::LookupSelector DBLookupComboboxEh7; // group

    // Captions beside the selectors.
    ui::Label RzLabel1 {QStringLiteral("RzLabel1"), QStringLiteral("Кафедра:")};
    ui::Label RzLabel2 {QStringLiteral("RzLabel2"), QStringLiteral("Учебный год:")};
    ui::Label RzLabel3 {QStringLiteral("RzLabel3"), QStringLiteral("Полугодие:")};
    ui::Label RzLabel4 {QStringLiteral("RzLabel4"), QStringLiteral("Семестр:")};
    ui::Label RzLabel5 {QStringLiteral("RzLabel5"), QStringLiteral("Структурное подразделение:")};
    ui::Label RzLabel6 {QStringLiteral("RzLabel6"), QStringLiteral("Дисциплина:")};
    ui::Label RzLabel8 {QStringLiteral("RzLabel8"), QStringLiteral("Список групп:")};

    // --- plan hours panel -------------------------------------------------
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
    ui::Label RzLabel7 {QStringLiteral("RzLabel7"), QStringLiteral("Форма контроля:")};
    ui::Label RzLabel19 {QStringLiteral("RzLabel19"), QStringLiteral("Модуль:")};

    // --- students panels -------------------------------------------------
    ui::Label RzGroupBox3 {QStringLiteral("RzGroupBox3"), QStringLiteral("Действующих студентов:")};
    ui::Label RzLabel21 {QStringLiteral("RzLabel21"), QStringLiteral("Бюджетников")};
    ui::Label RzLabel22 {QStringLiteral("RzLabel22"), QStringLiteral("Контрактников")};
    ui::Label RzLabel23 {QStringLiteral("RzLabel23"), QStringLiteral("Всего")};
    // Empty until there are counts to show.
    ui::Label RzLabel24 {QStringLiteral("RzLabel24")};
    ui::Label RzLabel25 {QStringLiteral("RzLabel25")};
    ui::Label RzLabel26 {QStringLiteral("RzLabel26")};
    ui::Label RzGroupBox4 {QStringLiteral("RzGroupBox4"), QStringLiteral("Плановых студентов:")};
    ui::Label RzLabel27 {QStringLiteral("RzLabel27"), QStringLiteral("Бюджетников")};
    ui::Label RzLabel28 {QStringLiteral("RzLabel28"), QStringLiteral("Контрактников")};
    ui::Label RzLabel29 {QStringLiteral("RzLabel29"), QStringLiteral("Всего")};
    ui::Label RzLabel30 {QStringLiteral("RzLabel30")};
    ui::Label RzLabel31 {QStringLiteral("RzLabel31")};
    ui::Label RzLabel32 {QStringLiteral("RzLabel32")};

    // --- legend of rating-acceptance coefficients --------------------------
    ui::Label RzLabel20 {QStringLiteral("RzLabel20"), QStringLiteral("Коэф. приема рейтинга:")};
    ui::Label RzLabel33 {QStringLiteral("RzLabel33"), QStringLiteral("Экзамен =")};
    ui::Label RzLabel34 {QStringLiteral("RzLabel34"), QStringLiteral("0,5")};
    ui::Label RzLabel35 {QStringLiteral("RzLabel35"), QStringLiteral("Зачет =")};
    ui::Label RzLabel36 {QStringLiteral("RzLabel36"), QStringLiteral("0,35")};
    ui::Label RzLabel37 {QStringLiteral("RzLabel37"), QStringLiteral("Промеж. зачет =")};
    ui::Label RzLabel38 {QStringLiteral("RzLabel38"), QStringLiteral("0,25")};

    // A line above the selectors, shown only when the user has no department
    // (noDepartmentText): it says why every list of the window is empty.
    ui::Label noDepartmentNotice {QStringLiteral("noDepartmentNotice")};

    // --- grid and commands -------------------------------------------------
    ui::Grid DBGridEh1;
    ui::Button RzBitBtn1 {QStringLiteral("RzBitBtn1"), QStringLiteral("Список экзаменаторов")};
    ui::Button RzBitBtn3 {QStringLiteral("RzBitBtn3"), QStringLiteral("Сохранить данные")};
    ui::Button RzBitBtn4 {QStringLiteral("RzBitBtn4"), QStringLiteral("Обновить")};
    ui::Button RzBitBtn5 {QStringLiteral("RzBitBtn5"), QStringLiteral("Просмотр нагрузки преподователя")};
    ui::Button RzBitBtn6 {QStringLiteral("RzBitBtn6"), QStringLiteral("Добавить группу")};
    ui::Button RzBitBtn7 {QStringLiteral("RzBitBtn7"), QStringLiteral("Сохранить")};
    // Last year's rows of the chosen discipline carried forward.
    ui::Button carryForward {QStringLiteral("carryForward"), QStringLiteral("Как в прошлом году")};
    // The current row's teacher: hours over the academic year in the
    // department, saved and with the row's unsaved change.
    TeacherYear teacherYear;

    // --- window state -------------------------------------------------------
    QString id_rate; // id_rate of the chosen semester, as read
    qint32 id_ebe_var = 0; // grading-scale variant of the chosen discipline

    // Column of the delete button ("Удалить запись").
    static constexpr int kDeleteColumn = 29;

    // --- steps ----------------------------------------------------------------
    void FormCreate(); // applies the column configuration (run by the constructor)
    void FormShow() override;
    void DBLookupComboboxEh1Change();
    void DBLookupComboboxEh2Change();
    void DBLookupComboboxEh3Change();
    void DBLookupComboboxEh4Change();
    void DBLookupComboboxEh5Change();
    void DBLookupComboboxEh6Change();
    void DBLookupComboboxEh7Change();
    void ADOQ_MIVOBeforePost(db::Dataset& dataset);

    void RzBitBtn1Click(); // examiners
    void RzBitBtn3Click(); // save
    void RzBitBtn4Click(); // refresh
    void RzBitBtn5Click(); // teacher's load report
    void RzBitBtn6Click(); // copy to other groups
    void RzBitBtn7Click(); // save
    void N1Click(); // change the stream's lecture hours
    void N2Click(); // add groups to the stream
    void DBGridEh1Columns29EditButtons0Click(); // delete the current row
    void DBGridEh1KeyDown(int column); // Delete key: clear the focused cell
    void carryForwardClick(); // "Как в прошлом году" for the chosen discipline
    // Before the window closes: a pending change is saved silently. False
    // when that save failed (the window stays open).
    bool FormCloseQuery() override;

    // The dialogs the commands open, hooked in where they are built:
    // examiners (Form8), copy to groups (Form9), add groups to the stream
    // (Form5), change the stream's lecture hours (Form6).
    std::function<void()> openExaminers;
    std::function<void()> openCopyToGroups;
    std::function<void()> openAddGroupsToStream;
    std::function<void()> openChangeStreamLectures;

    ui::Dialogs& dialogs() const { return m_dialogs; }

    // Chooses the row's entries one selector after the other, as the user
    // would: each choice runs its own step (the next list is loaded, a
    // pending edit is saved, the grid closes when its choice changes). True
    // when the discipline and the group were both found and chosen.
    bool chooseRow(const RowChoice& row);

private:
    void resetAfterDepartmentOrYear();
    // Opens the grid on the rows of the chosen discipline and group and
    // notes what it was read for.
    void readRows();
    // A row read for one discipline and group must never be saved under
    // another: the grid closes as soon as either selector holds something
    // else than it was read for, after saving a pending edit where it was
    // read from.
    void closeRowsIfStale();
    // Closes the grid; a pending edit is saved first where it was read from
    // (a refusal is shown, and the grid closes all the same).
    void closeRows();
    bool gridHasRows() const;
    void openDialog(const std::function<void()>& hook);

    ui::Dialogs& m_dialogs;
    db::TDM& m_dm;
    QVariant m_rowsEducSh; // discipline, group and scale the grid was read for
    QVariant m_rowsGroup;
    qint32 m_rowsEbeVar = 0;
    bool m_postingToReadFor = false; // a pending edit is saved as the grid closes
    Subscription m_selectorListeners[2];
};

} // namespace mivo::load
