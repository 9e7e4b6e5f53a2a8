#include "load/stream_group_dialogs.h"

#include "common/globals.h"
#include "db/data_module.h"
#include "db/hours.h"
#include "db/sql_text.h"
#include "load/distribution_window.h"
#include "main/main_window.h"
#include "ui/text_check.h"

#include <QLocale>

#include <memory>

namespace mivo::load {

namespace {

using db::sql::integer;

// Fills the check list and GroupsFromList from the open statement, one item
// per row in the order the rows came, every item checked.
void fillCheckedGroups(db::Dataset& exec, ui::CheckList& list, QStringList& groups)
{
    for (exec.first(); !exec.eof(); exec.next()) {
        list.add(exec.asString(QStringLiteral("p20")), true);
        groups << exec.asString(QStringLiteral("id_group"));
    }
}

// "Выбрать все группы": checking the box checks every group, clearing it
// clears them; the box shows whether every group is checked (so a group
// cleared by hand clears the box without touching the others).
std::pair<Subscription, Subscription> tieSelectAll(ui::CheckBox& box, ui::CheckList& list)
{
    auto busy = std::make_shared<bool>(false);
    auto was = std::make_shared<bool>(box.checked());
    Subscription fromBox = box.onChanged([&box, &list, busy, was] {
        // Only a change of the check mark acts (not of the hint or state).
        if (*busy || box.checked() == *was)
            return;
        *was = box.checked();
        *busy = true;
        for (int i = 0; i < list.count(); ++i)
            list.setChecked(i, box.checked());
        *busy = false;
    });
    Subscription fromList = list.onChanged([&box, &list, busy, was] {
        if (*busy)
            return;
        *busy = true;
        box.setChecked(int(list.checkedIndexes().size()) == list.count());
        *was = box.checked();
        *busy = false;
    });
    return {std::move(fromBox), std::move(fromList)};
}

bool askYesNo(ui::Dialogs& dialogs, const QString& text)
{
    return dialogs.message(text, QStringLiteral("Уведомление"), ui::MsgButton::Yes | ui::MsgButton::No,
                           ui::Icon::Question)
        == ui::MsgButton::Yes;
}

} // namespace

StreamSelection StreamSelection::read()
{
    const TForm1& window = *app::Form1;
    const db::Dataset& row = app::DM->ADOQ_MIVO;
    StreamSelection in;
    in.department = window.DBLookupComboboxEh1.text();
    in.year = window.DBLookupComboboxEh2.text();
    in.semester = window.DBLookupComboboxEh4.text();
    in.faculty = window.DBLookupComboboxEh5.text();
    in.discipline = window.DBLookupComboboxEh6.text();
    in.disciplineKey = window.DBLookupComboboxEh6.key();
    in.teacherName = row.asString(QStringLiteral("tfio"));
    in.lectureHours = row.value(QStringLiteral("n_lk"));
    in.teacherId = db::sql::fieldText(row.value(QStringLiteral("id_teacher")));
    in.educSh = db::sql::fieldText(row.value(QStringLiteral("id_educ_sh")));
    in.userName = app::Form4->QOR_User;
    return in;
}

QString StreamSelection::yearAndSemester() const
{
    return year + QStringLiteral("     ") + semester;
}

// --- TForm5 ------------------------------------------------------------------

void StreamDialog::showSelection()
{
    m_in = StreamSelection::read();
    RzLabel2.setCaption(m_in.department);
    RzLabel3.setCaption(m_in.yearAndSemester());
    RzLabel5.setCaption(m_in.faculty);
    RzLabel6.setCaption(m_in.discipline);
    RzLabel7.setCaption(m_in.teacherName);
}

TForm5::TForm5(ui::Dialogs& dialogs) : StreamDialog(QStringLiteral("Form5"), QStringLiteral("Добавить группы"), dialogs)
{
    CheckListBox1.description = QStringLiteral("Группы, которые можно добавить в поток");
    m_selectAll = tieSelectAll(CheckBox1, CheckListBox1);
    RzBitBtn1.onClick = [this] { RzBitBtn1Click(); };
    RzBitBtn9.onClick = [this] { RzBitBtn9Click(); };
    refreshCommand = &RzBitBtn9; // F5
}

void TForm5::FormShow()
{
    showSelection();
    RzLabel1.setCaption(db::sql::displayText(m_in.lectureHours));
    RzBitBtn9Click();
}

void TForm5::RzBitBtn9Click()
{
    db::Dataset& exec = app::DM->ADOQ_Exec;
    GroupsFromList.clear();
    CheckListBox1.clear();
    exec.close();
    exec.setSql(QStringLiteral("EXEC [dbo].[SP_Group_all]  @id_educ_sh =") + integer(m_in.disciplineKey)
                + QStringLiteral(" ,@id_teacher=") + m_in.teacherId);
    exec.open();
    fillCheckedGroups(exec, CheckListBox1, GroupsFromList);
    CheckBox1.setChecked(true);
    exec.close();

    ListBox1.clear();
    exec.setSql(QStringLiteral("SELECT dbo.MIVO.id_group, dbo.[group].p20 FROM dbo.MIVO INNER JOIN dbo.[group] ON "
                               "dbo.MIVO.id_group = dbo.[group].id_group WHERE dbo.MIVO.id_educ_sh =")
                + integer(m_in.disciplineKey) + QStringLiteral(" AND dbo.MIVO.id_teacher =") + m_in.teacherId
                + QStringLiteral(" GROUP BY dbo.MIVO.id_group, dbo.[group].id_sub_group_int, dbo.[group].p20 ")
                + QStringLiteral("ORDER BY dbo.[group].id_sub_group_int"));
    exec.open();
    for (exec.first(); !exec.eof(); exec.next())
        ListBox1.add(exec.asString(QStringLiteral("p20")));
    exec.close();
}

void TForm5::RzBitBtn1Click()
{
    if (!askYesNo(m_dialogs, QStringLiteral("Вы действительно хотите добавить группы?")))
        return;
    db::Dataset& exec = app::DM->ADOQ_Exec;
    for (int i = 0; i < CheckListBox1.count(); ++i) {
        if (!CheckListBox1.checked(i))
            continue;
        exec.close();
        exec.setSql(QStringLiteral("EXEC [CreateGroupsMIVO]  @id_educ_sh =") + m_in.educSh
                    + QStringLiteral(" ,@id_teacher =") + m_in.teacherId + QStringLiteral(" ,@id_group =")
                    + GroupsFromList.at(i) + QStringLiteral(" ,@QOR_user=") + db::sql::text(m_in.userName));
        exec.execSql();
    }
    RzBitBtn9Click();
}

// --- TForm6 ------------------------------------------------------------------

TForm6::TForm6(ui::Dialogs& dialogs)
    : StreamDialog(QStringLiteral("Form6"), QStringLiteral("Изменить лекционные часы"), dialogs)
{
    CheckListBox1.description = QStringLiteral("Группы потока с текущими лекционными часами");
    m_selectAll = tieSelectAll(CheckBox1, CheckListBox1);
    RzEdit1.setReadOnly(true);
    RzEdit2.onKeyPress = [this](QChar* key) { RzEdit2KeyPress(key); };
    RzBitBtn6.onClick = [this] { RzBitBtn6Click(); };
}

void TForm6::FormShow()
{
    showSelection();
    RzEdit1.setText(db::sql::displayText(m_in.lectureHours));

    db::Dataset& exec = app::DM->ADOQ_Exec;
    GroupsFromList.clear();
    CheckListBox1.clear();
    exec.close();
    // The hours with a point, as the shortest text that reads back the same.
    exec.setSql(QStringLiteral("SELECT MIVO.id_educ_sh, MIVO.id_teacher, MIVO.id_group, [group].p20, MIVO.n_lk FROM "
                               "MIVO INNER JOIN [group] ON MIVO.id_group = [group].id_group WHERE MIVO.id_educ_sh =")
                + integer(m_in.disciplineKey) + QStringLiteral(" AND MIVO.id_teacher =") + m_in.teacherId
                + QStringLiteral(" AND MIVO.n_lk=") + db::sql::fieldText(m_in.lectureHours));
    exec.open();
    fillCheckedGroups(exec, CheckListBox1, GroupsFromList);
    CheckBox1.setChecked(true);
    exec.close();
}

void TForm6::RzEdit2KeyPress(QChar* key)
{
    const char16_t c = key->unicode();
    if ((c >= u'0' && c <= u'9') || c == 8 || c == 127)
        return;
    if (c == u',' && !RzEdit2.text().contains(QLatin1Char(',')))
        return;
    *key = QChar();
}

bool TForm6::isHoursText(const QString& text)
{
    bool digit = false;
    bool comma = false;
    for (const QChar ch : text) {
        const char16_t c = ch.unicode();
        if (c >= u'0' && c <= u'9') {
            digit = true;
        } else if (c == u',' && !comma) {
            comma = true;
        } else {
            return false;
        }
    }
    return digit;
}

QString TForm6::notANumberMessage()
{
    return QStringLiteral("Новые лекционные часы должны быть числом: только цифры и не более одной запятой, "
                          "например 36 или 1,5. Исправьте значение в поле «Новые лекционные часы:».");
}

QString TForm6::tooManyHoursMessage()
{
    return QStringLiteral("Новые лекционные часы не могут быть больше 10 000: столько часов не бывает в одной записи. "
                          "Исправьте значение в поле «Новые лекционные часы:».");
}

void TForm6::RzBitBtn6Click()
{
    // The key filter sees typed characters only: the whole text is checked
    // here, before anything is sent, whatever way it came into the field.
    const QString hours = RzEdit2.text();
    if (!isHoursText(hours)) {
        m_dialogs.message(notANumberMessage(), QStringLiteral("Информационное сообщение"), ui::MsgButton::Ok,
                          ui::Icon::Information);
        return;
    }
    // The text goes into the statement as typed: a longer one would reach
    // the server as another number, or as one it refuses.
    // (A whole part of more than five digits is beyond 10 000 hours: that
    // is said below.)
    QString whole = hours.section(QLatin1Char(','), 0, 0);
    while (whole.startsWith(QLatin1Char('0')))
        whole.remove(0, 1);
    if (const qsizetype count = ui::digitCount(hours); count > ui::kMaxNumberDigits && whole.size() <= 5) {
        m_dialogs.message(ui::tooManyDigitsMessage(QStringLiteral("Новые лекционные часы"), count),
                          QStringLiteral("Информационное сообщение"), ui::MsgButton::Ok, ui::Icon::Information);
        return;
    }
    // Digits with at most one comma: its value, with "1," and ",5" read as
    // 1 and 0.5.
    const QString digits = QLatin1Char('0') + QString(hours).replace(QLatin1Char(','), QLatin1Char('.'))
        + (hours.endsWith(QLatin1Char(',')) ? QStringLiteral("0") : QString());
    bool isNumber = false;
    const double newHours = QLocale::c().toDouble(digits, &isNumber);
    if (!isNumber || !db::hoursAreValid(newHours)) {
        m_dialogs.message(tooManyHoursMessage(), QStringLiteral("Информационное сообщение"), ui::MsgButton::Ok,
                          ui::Icon::Information);
        return;
    }
    if (!askYesNo(m_dialogs, QStringLiteral("Вы действительно хотите изменить лекционные часы?")))
        return;
    // A known limit when several people work at once: the procedure is
    // told the new hours only, not the hours this dialog read, so lecture
    // hours another user saved for these groups after the dialog was shown
    // are overwritten without a word. The statement is the database's
    // procedure call and stays as it is; the check list only says which
    // groups had the current row's hours when the dialog read them.
    QString withPoint = hours;
    withPoint.replace(QLatin1Char(','), QLatin1Char('.'));
    db::Dataset& exec = app::DM->ADOQ_Exec;
    for (int i = 0; i < CheckListBox1.count(); ++i) {
        if (!CheckListBox1.checked(i))
            continue;
        exec.close();
        exec.setSql(QStringLiteral("EXEC [UpdateGroupsMIVO_n_lk]  @id_educ_sh =") + m_in.educSh
                    + QStringLiteral(" ,@id_teacher =") + m_in.teacherId + QStringLiteral(" ,@id_group =")
                    + GroupsFromList.at(i) + QStringLiteral(" ,@QOR_user=") + db::sql::text(m_in.userName)
                    + QStringLiteral(" ,@n_lk=") + withPoint);
        exec.execSql();
    }
    RzEdit1.setText(hours);
    app::Form1->RzBitBtn4Click();
}

} // namespace mivo::load
