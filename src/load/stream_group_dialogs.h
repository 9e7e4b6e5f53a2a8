#pragma once

#include "common/globals.h"
#include "ui/controls.h"
#include "ui/dialogs.h"
#include "ui/form.h"
#include "ui/lists.h"
#include "ui/window_kind.h"

#include <QString>
#include <QStringList>
#include <QVariant>

#include <utility>

// The two dialogs of a teacher's lecture stream (поток): the groups for which
// one teacher has load rows of the curriculum entry chosen in the
// distribution window. Both are opened from the context menu of the lecture
// column of the distribution grid, for the grid's current row.
namespace mivo::load {

class TForm5;
// "Добавить группы" of the distribution window: run by dialogs.run<AddGroupsToStreamKind>(); app::Form5 while it runs.
struct AddGroupsToStreamKind : ui::KindOf<TForm5, app::Form5> {
    static QWidget* view(TForm5& form, ui::qt::QtDialogs& dialogs, QWidget* parent);
};

class TForm6;
// The stream's lecture hours, of the distribution window: run by dialogs.run<ChangeStreamLecturesKind>(); app::Form6
// while it runs.
struct ChangeStreamLecturesKind : ui::KindOf<TForm6, app::Form6> {
    static QWidget* view(TForm6& form, ui::qt::QtDialogs& dialogs, QWidget* parent);
};

// What a stream dialog reads from the distribution window (Form1), its
// current load row (DM->ADOQ_MIVO) and the signed-in user (Form4) when it
// is shown.
struct StreamSelection {
    QString department; // shown texts of the selectors
    QString year;
    QString semester;
    QString faculty;
    QString discipline;
    qint64 disciplineKey = 0; // id_educ_sh of the discipline selector
    QString teacherName; // tfio of the load row
    QVariant lectureHours; // n_lk of the load row as stored (null: none)
    QString teacherId; // id_teacher of the load row, empty when NULL
    QString educSh; // id_educ_sh of the load row, empty when NULL
    QString userName; // QOR_User

    // Reads the inputs; an empty discipline selector raises ConversionError.
    static StreamSelection read();
    // "<year>     <semester>", as the band under the title shows them.
    QString yearAndSemester() const;
};

// What both stream dialogs share: the top band (RzGroupBox2) of captions
// and the values of the selection they work on.
class StreamDialog : public ui::Form {
public:
    StreamDialog(QString name, QString caption, ui::Dialogs& dialogs)
        : ui::Form(std::move(name), std::move(caption)), m_dialogs(dialogs)
    { }

    ui::Label RzLabel8 {QStringLiteral("RzLabel8"), QStringLiteral("Кафедра:")};
    ui::Label RzLabel2 {QStringLiteral("RzLabel2"), QStringLiteral("Кафедра")};
    ui::Label RzLabel9 {QStringLiteral("RzLabel9"), QStringLiteral("Уч. год:")};
    ui::Label RzLabel3 {QStringLiteral("RzLabel3"), QStringLiteral("Уч. год+ семестр")};
    ui::Label RzLabel10 {QStringLiteral("RzLabel10"), QStringLiteral("Факультет:")};
    ui::Label RzLabel5 {QStringLiteral("RzLabel5"), QStringLiteral("Факультет")};
    ui::Label RzLabel11 {QStringLiteral("RzLabel11"), QStringLiteral("Дисциплина:")};
    ui::Label RzLabel6 {QStringLiteral("RzLabel6"), QStringLiteral("Дисциплина")};
    ui::Label RzLabel12 {QStringLiteral("RzLabel12"), QStringLiteral("Преподаватель:")};
    ui::Label RzLabel7 {QStringLiteral("RzLabel7"), QStringLiteral("Преподаватель")};

protected:
    // Reads the selection and shows it in the band.
    void showSelection();

    ui::Dialogs& m_dialogs;
    StreamSelection m_in;
    // "Выбрать все группы" tied to the groups (both ways).
    std::pair<Subscription, Subscription> m_selectAll;
};

// "Добавить группы" (Form5): the groups the teacher already has for the
// curriculum entry, and the candidate groups (SP_Group_all) with check marks;
// "Добавить" makes load rows for the checked ones (CreateGroupsMIVO).
class TForm5 : public StreamDialog {
public:
    explicit TForm5(ui::Dialogs& dialogs);

    // --- top band (RzGroupBox2), continued ----------------------------------
    ui::Label RzLabel13 {QStringLiteral("RzLabel13"), QStringLiteral("Лекционных часов:")};
    ui::Label RzLabel1 {QStringLiteral("RzLabel1"), QStringLiteral("Лекционных часов")};

    // --- lower area (RzGroupBox1) -----------------------------------------
    // Checked after every load. Checking it checks every group, clearing it
    // clears them all; it shows whether every group is checked.
    ui::CheckBox CheckBox1 {QStringLiteral("CheckBox1"), QStringLiteral("Выбрать все группы")};
    ui::CheckList CheckListBox1 {QStringLiteral("CheckListBox1")};
    ui::Button RzBitBtn1 {QStringLiteral("RzBitBtn1"), QStringLiteral("Добавить")};
    ui::Label RzLabel4 {QStringLiteral("RzLabel4"), QStringLiteral("Группы")};
    ui::ListBox ListBox1 {QStringLiteral("ListBox1")};
    ui::Button RzBitBtn9 {QStringLiteral("RzBitBtn9"), QStringLiteral("Обновить")};

    // id_group (as the list statement returned it) of each check-list item:
    // entry i belongs to item i.
    QStringList GroupsFromList;

    void FormShow() override;
    void RzBitBtn9Click(); // "Обновить": reads both lists again
    void RzBitBtn1Click(); // "Добавить": load rows for the checked groups
};

// "Изменить лекционные часы" (Form6): the teacher's groups of the curriculum
// entry whose lecture hours equal the current row's; "Изменить" gives the
// checked ones the new hours (UpdateGroupsMIVO_n_lk) and refreshes the
// distribution window.
class TForm6 : public StreamDialog {
public:
    explicit TForm6(ui::Dialogs& dialogs);

    // --- lower area (RzGroupBox1) -------------------------------------------
    // As in Form5: checks or clears every group, and follows them.
    ui::CheckBox CheckBox1 {QStringLiteral("CheckBox1"), QStringLiteral("Выбрать все группы")};
    ui::CheckList CheckListBox1 {QStringLiteral("CheckListBox1")};
    ui::Label RzLabel13 {QStringLiteral("RzLabel13"), QStringLiteral("Текущие лекционные часы:")};
    ui::TextEdit RzEdit1 {QStringLiteral("RzEdit1")}; // read only
    ui::Label RzLabel1 {QStringLiteral("RzLabel1"), QStringLiteral("Новые лекционные часы:")};
    ui::TextEdit RzEdit2 {QStringLiteral("RzEdit2"), QStringLiteral("0")};
    // The window's default button: Enter presses it.
    ui::Button RzBitBtn6 {QStringLiteral("RzBitBtn6"), QStringLiteral("Изменить")};

    QStringList GroupsFromList;

    void FormShow() override;
    // Key filter of the new hours: digits, backspace, code 127, and one
    // comma while the field holds none; every other character is dropped.
    void RzEdit2KeyPress(QChar* key);
    void RzBitBtn6Click(); // "Изменить"

    // Whether a whole text is lecture hours as the field takes them: digits
    // with at most one comma, at least one digit. The key filter sees typed
    // characters only; the field on screen refuses a paste that breaks this
    // rule as it arrives, and "Изменить" still checks the whole text, as
    // the text may be set by other means.
    static bool isHoursText(const QString& text);
    // Shown (and nothing sent) when the new hours are not such a number.
    static QString notANumberMessage();
    // Shown (and nothing sent) when they are more hours than one row can
    // carry (db/hours.h); the typed text stays for correction.
    static QString tooManyHoursMessage();
};

} // namespace mivo::load
