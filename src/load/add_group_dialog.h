#pragma once

#include "common/globals.h"
#include "ui/controls.h"
#include "ui/dialogs.h"
#include "ui/form.h"
#include "ui/lists.h"
#include "ui/window_kind.h"

#include <QDateTime>
#include <QString>
#include <QStringList>

// "Добавить группу" (Form9): copies the distribution window's current load
// row to further groups. The candidates are the groups of the entry's
// faculty that g_r_y links, in the entry's academic year, to its semester's
// id_rate, less those for which the teacher already has a load row of the
// entry. For each checked group the database copies the stored row (inside
// the database, so unsaved edits of the current row are not copied), with
// irs 0, n_lk and prov_reyt left to the table's defaults, and the user and
// time of the copy.
namespace mivo::load {

class TForm9;
// "Добавить группу" (copy to other groups) of the distribution window: run by dialogs.run<CopyToGroupsKind>();
// app::Form9 while it runs.
struct CopyToGroupsKind : ui::KindOf<TForm9, app::Form9> {
    static QWidget* view(TForm9& form, ui::qt::QtDialogs& dialogs, QWidget* parent);
};

class TForm9 : public ui::Form {
public:
    explicit TForm9(ui::Dialogs& dialogs);

    // --- top band (RzGroupBox1) ---------------------------------------------
    ui::Label RzLabel2 {QStringLiteral("RzLabel2"), QStringLiteral("Ф.И.О.")}; // teacher, centred, bold
    ui::Label RzLabel1 {QStringLiteral("RzLabel1"), QStringLiteral("  Дисциплина:   ")};
    ui::Label RzLabel3 {QStringLiteral("RzLabel3"), QStringLiteral("Дисциплина")};
    ui::Label RzLabel4 {QStringLiteral("RzLabel4"), QStringLiteral("  Учебный год: ")};
    ui::Label RzLabel5 {QStringLiteral("RzLabel5"), QStringLiteral("Учебный год")};
    ui::Label RzLabel6 {QStringLiteral("RzLabel6"), QStringLiteral("  Семестр: ")};
    ui::Label RzLabel7 {QStringLiteral("RzLabel7"), QStringLiteral("Семестр")};
    ui::Label RzLabel8 {QStringLiteral("RzLabel8"), QStringLiteral("  Деканат:           ")};
    ui::Label RzLabel9 {QStringLiteral("RzLabel9"), QStringLiteral("Деканат")};

    // --- lower area (RzGroupBox2) -------------------------------------------
    ui::Label RzLabel13 {QStringLiteral("RzLabel13"), QStringLiteral(" Часы занятий")};
    ui::Label RzLabel10 {QStringLiteral("RzLabel10"), QStringLiteral("  Лекции:        ")};
    ui::Label RzLabel12 {QStringLiteral("RzLabel12"), QStringLiteral("  Практические")};
    ui::Label RzLabel11 {QStringLiteral("RzLabel11"), QStringLiteral("  Лабораторные   ")};
    ui::CheckList CheckListBox1 {QStringLiteral("CheckListBox1")};
    ui::Button RzBitBtn1 {QStringLiteral("RzBitBtn1"), QStringLiteral("Добавить")};
    ui::ListBox ListBox1 {QStringLiteral("ListBox1")};

    // id_group of each check-list item: entry i belongs to item i.
    QStringList GroupsFromList;

    void FormShow() override;
    // "Добавить": copies the load row to every checked group, says
    // "Добавлено" and closes the dialog. A copy that adds no row (the
    // stored row is gone) or whose row count is unknown stops it with
    // notCopiedMessage; the dialog then stays open.
    void RzBitBtn1Click();
    // Why the copy to a group added nothing, after `added` groups were
    // copied.
    static QString notCopiedMessage(const QString& group, int added, bool unknownCount);

private:
    void fillListBox();
    QString copyStatement(const QString& group, const QDateTime& stamp) const;

    ui::Dialogs& m_dialogs;

    // Inputs read when the dialog is shown.
    QString m_teacherId; // id_teacher of the load row, empty when NULL
    QString m_loadRowId; // id_mivo of the load row
    qint64 m_discipline = 0;
    qint64 m_year = 0;
    qint64 m_semester = 0;
    qint64 m_faculty = 0;
    QString m_userName;
};

} // namespace mivo::load
