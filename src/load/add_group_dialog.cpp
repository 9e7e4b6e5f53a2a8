#include "load/add_group_dialog.h"

#include "common/globals.h"
#include "db/data_module.h"
#include "db/sql_text.h"
#include "load/distribution_window.h"
#include "main/main_window.h"

namespace mivo::load {

using db::sql::integer;

TForm9::TForm9(ui::Dialogs& dialogs)
    : ui::Form(QStringLiteral("Form9"), QStringLiteral("Добавить группу")), m_dialogs(dialogs)
{
    CheckListBox1.description = QStringLiteral("Группы, в которые можно скопировать запись");
    ListBox1.description = QStringLiteral("Группы преподавателя по дисциплине");
    RzBitBtn1.onClick = [this] { RzBitBtn1Click(); };
}

void TForm9::FormShow()
{
    const TForm1& window = *app::Form1;
    const db::Dataset& row = app::DM->ADOQ_MIVO;
    m_teacherId = db::sql::fieldText(row.value(QStringLiteral("id_teacher")));
    m_loadRowId = db::sql::fieldText(row.value(QStringLiteral("id_mivo")));
    m_discipline = window.DBLookupComboboxEh6.key();
    m_year = window.DBLookupComboboxEh2.key();
    m_semester = window.DBLookupComboboxEh4.key();
    m_faculty = window.DBLookupComboboxEh5.key();
    m_userName = app::Form4->QOR_User;

    RzLabel2.setCaption(row.asString(QStringLiteral("tfio")));
    RzLabel3.setCaption(window.DBLookupComboboxEh6.text());
    RzLabel5.setCaption(window.DBLookupComboboxEh2.text());
    RzLabel7.setCaption(window.DBLookupComboboxEh4.text());
    RzLabel9.setCaption(window.DBLookupComboboxEh5.text());
    RzLabel10.setCaption(QStringLiteral(" Лекций:       ") + db::sql::displayText(row.value(QStringLiteral("n_lk"))));
    RzLabel12.setCaption(QStringLiteral(" Практические: ") + db::sql::displayText(row.value(QStringLiteral("n_pr"))));
    RzLabel11.setCaption(QStringLiteral(" Лабораторные: ") + db::sql::displayText(row.value(QStringLiteral("n_lb"))));

    GroupsFromList.clear();
    CheckListBox1.clear();
    db::Dataset& exec = app::DM->ADOQ_Exec;
    exec.close();
    exec.setSql(
        QStringLiteral(
            "SELECT id_group, p20 FROM (SELECT TT.id_group, TT.p20, TT.id_sub_group_int, TT.id_educ_sh, RR.id_group AS "
            "Expr1 FROM (SELECT dbo.educ_sh.id_educ_sh, dbo.educ_sh.id_a_year, dbo.educ_sh.id_semester, "
            "dbo.educ_sh.id_faculty, dbo.[group].id_group, dbo.[group].p20, dbo.[group].id_sub_group_int FROM "
            "dbo.educ_sh INNER JOIN dbo.g_r_y ON dbo.educ_sh.id_a_year = dbo.g_r_y.id_a_year INNER JOIN dbo.semester "
            "ON dbo.educ_sh.id_semester = dbo.semester.id_semester  AND dbo.g_r_y.id_rate = dbo.semester.id_rate "
            "INNER JOIN dbo.[group] ON dbo.g_r_y.id_group = dbo.[group].id_group AND dbo.educ_sh.id_faculty = "
            "dbo.[group].id_faculty WHERE dbo.educ_sh.id_a_year =")
        + integer(m_year) + QStringLiteral(" AND dbo.educ_sh.id_faculty =") + integer(m_faculty)
        + QStringLiteral(" AND dbo.educ_sh.id_semester =") + integer(m_semester)
        + QStringLiteral(" AND dbo.educ_sh.id_educ_sh =") + integer(m_discipline)
        + QStringLiteral(" GROUP BY dbo.educ_sh.id_a_year, dbo.educ_sh.id_faculty, dbo.educ_sh.id_semester, "
                         "dbo.[group].p20, dbo.[group].id_sub_group_int, dbo.educ_sh.id_educ_sh,dbo.[group].id_group ")
        + QStringLiteral(") AS TT LEFT OUTER JOIN ") + QStringLiteral("(SELECT id_educ_sh, id_teacher, id_group ")
        + QStringLiteral("FROM dbo.MIVO ") + QStringLiteral("WHERE id_educ_sh =") + integer(m_discipline)
        + QStringLiteral(" AND id_teacher =") + m_teacherId
        + QStringLiteral(" GROUP BY id_educ_sh, id_teacher, id_group ")
        + QStringLiteral(") AS RR ON TT.id_educ_sh = RR.id_educ_sh AND TT.id_group = RR.id_group) AS GR ")
        + QStringLiteral("WHERE (Expr1 IS NULL) ") + QStringLiteral("ORDER BY id_sub_group_int"));
    exec.open();
    for (exec.first(); !exec.eof(); exec.next()) {
        CheckListBox1.add(exec.asString(QStringLiteral("p20")), false);
        GroupsFromList << exec.asString(QStringLiteral("id_group"));
    }
    exec.close();

    fillListBox();
}

void TForm9::fillListBox()
{
    ListBox1.clear();
    db::Dataset& exec = app::DM->ADOQ_Exec;
    exec.close();
    exec.setSql(QStringLiteral("SELECT [group].id_group, [group].p20 FROM MIVO INNER JOIN [group] ON MIVO.id_group = "
                               "[group].id_group WHERE MIVO.id_educ_sh =")
                + integer(m_discipline) + QStringLiteral(" AND MIVO.id_teacher =") + m_teacherId
                + QStringLiteral(" ORDER BY id_sub_group_int"));
    exec.open();
    for (exec.first(); !exec.eof(); exec.next())
        ListBox1.add(exec.asString(QStringLiteral("p20")));
    exec.close();
}

QString TForm9::copyStatement(const QString& group, const QDateTime& stamp) const
{
    // The group id and the irs value go in as quoted texts that the server
    // converts; the user name with its quotes doubled; the moment as ISO
    // 8601, which the server reads the same whatever its date format.
    return QStringLiteral(
               "INSERT INTO [QOR].[dbo].[MIVO]([id_educ_sh],[id_teacher],[id_group],[n_lb],[n_pr],[n_sem],[manual_kp],"
               "[gr_kons] ,[ind_zan],[ind_kons],[recenth_reyt],[recenth_kr],[rukov_uch_pr],[rukov_pr_pr] "
               ",[rukov_pd_pr],"
               "[rukov_d_proj],[konsul_dl],[recenth_dp],[uchastie_v_gak],[irs],[prochie] ,[QOR_user],[QOR_update],"
               "[rec_ruk_kontrrab],[isKPV],[id_type_chasov],[recenth],[rucov] ,[plan_fakt],[indivKonsult],"
               "[groupKonsult],[srsPriemKontrol],[id_ebe_var],[interactive] ,[online],[offline],[beg_nedel],"
               "[end_nedel],[Vedomost]) SELECT id_educ_sh, id_teacher,")
        + db::sql::text(group) + QStringLiteral(", n_lb, n_pr, n_sem, manual_kp, gr_kons, ")
        + QStringLiteral("ind_zan, ind_kons, recenth_reyt, recenth_kr, rukov_uch_pr, rukov_pr_pr, ")
        + QStringLiteral("rukov_pd_pr, rukov_d_proj, konsul_dl, recenth_dp, uchastie_v_gak,")
        + db::sql::text(QStringLiteral("0")) + QStringLiteral(", prochie, ") + db::sql::text(m_userName)
        + QLatin1Char(',') + db::sql::dateTime(stamp)
        + QStringLiteral(",rec_ruk_kontrrab, isKPV, id_type_chasov, recenth, rucov, ")
        + QStringLiteral("plan_fakt, indivKonsult,groupKonsult, srsPriemKontrol, id_ebe_var, interactive, ")
        + QStringLiteral("[online], [offline], beg_nedel, end_nedel,Vedomost ") + QStringLiteral("FROM dbo.MIVO ")
        + QStringLiteral("WHERE id_mivo =") + m_loadRowId;
}

QString TForm9::notCopiedMessage(const QString& group, int added, bool unknownCount)
{
    QString text;
    if (unknownCount)
        text = QStringLiteral("Не удалось узнать, добавлена ли группа «%1»: база данных не сообщила, сколько строк "
                              "она добавила. Обновите данные и проверьте список групп преподавателя.")
                   .arg(group);
    else if (added == 0)
        text = QStringLiteral("Ничего не добавлено: копируемой записи больше нет в базе данных — её удалил другой "
                              "пользователь после того, как это окно было открыто. Обновите данные в окне "
                              "распределения нагрузки.");
    else
        text = QStringLiteral("Группа «%1» и следующие за ней не добавлены: копируемой записи больше нет в базе "
                              "данных — её удалил другой пользователь после того, как это окно было открыто. "
                              "Обновите данные в окне распределения нагрузки.")
                   .arg(group);
    if (added > 0)
        text += QStringLiteral(" Уже добавлено групп: %1.").arg(added);
    return text;
}

void TForm9::RzBitBtn1Click()
{
    if (m_dialogs.message(QStringLiteral("Вы действительно хотите добавить группу(ы)?"), QStringLiteral("Уведомление"),
                          ui::MsgButton::Yes | ui::MsgButton::No, ui::Icon::Question)
        != ui::MsgButton::Yes)
        return;
    m_dialogs.processEvents();
    db::Dataset& exec = app::DM->ADOQ_Exec;
    int added = 0;
    for (int i = 0; i < CheckListBox1.count(); ++i) {
        if (!CheckListBox1.checked(i))
            continue;
        // Each copy carries the moment just before it, in whole seconds as
        // the local time was always written.
        QDateTime stamp = QDateTime::currentDateTime();
        stamp.setTime(QTime(stamp.time().hour(), stamp.time().minute(), stamp.time().second()));
        exec.close();
        exec.setSql(copyStatement(GroupsFromList.at(i), stamp));
        // The copy reads the stored row: it adds nothing when that row is
        // gone (another user deleted it after the dialog was shown). That,
        // or a count the database does not report, stops the command as a
        // refused statement would: no "Добавлено", the dialog stays open.
        const qint64 inserted = exec.execSql();
        if (inserted <= 0) {
            m_dialogs.message(notCopiedMessage(CheckListBox1.text(i), added, inserted < 0),
                              QStringLiteral("Информационное сообщение"), ui::MsgButton::Ok, ui::Icon::Warning);
            return;
        }
        ++added;
    }
    fillListBox();
    m_dialogs.message(QStringLiteral("Добавлено"), QString(), ui::MsgButton::Ok, ui::Icon::None);
    closeWith(ui::ModalResult::Ok);
}

} // namespace mivo::load
