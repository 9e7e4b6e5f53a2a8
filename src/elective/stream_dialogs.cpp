#include "elective/stream_dialogs.h"

#include "common/globals.h"
#include "db/data_module.h"
#include "db/data_module2.h"
#include "db/sql_text.h"
#include "elective/stream_window.h"

namespace mivo::elective {

namespace {

void notice(ui::Dialogs& dialogs, const QString& text)
{
    dialogs.message(text, QString(), ui::MsgButton::Ok, ui::Icon::None);
}

} // namespace

StreamDialogBase::StreamDialogBase(QString name, QString caption, ui::Dialogs& dialogs)
    : ui::Form(std::move(name), std::move(caption)),
      DBLookupComboboxEh1(QStringLiteral("DBLookupComboboxEh1"), &app::DM2->ADOQ_vid_zaniatiy,
                          QStringLiteral("id_vid_zaniatiy"), QStringLiteral("name_vid_zaniatiy")),
      m_dialogs(dialogs)
{ }

bool StreamDialogBase::kindChosen()
{
    if (!DBLookupComboboxEh1.isEmpty())
        return true;
    notice(m_dialogs, QStringLiteral("Выберите поле «Вид занятий»"));
    DBLookupComboboxEh1.dropDown();
    return false;
}

// --- TForm13 -------------------------------------------------------------------

TForm13::TForm13(ui::Dialogs& dialogs)
    : StreamDialogBase(QStringLiteral("Form13"), QStringLiteral("Добавить поток"), dialogs)
{
    Edit2.onExit = [this] { Edit2Exit(); };
    RzBitBtn2.onClick = [this] { RzBitBtn2Click(); };
}

void TForm13::FormShow()
{
    const StreamInputs& in = app::Form12->inputs();
    db::Dataset& exec = app::DM->ADOQ_Exec;
    exec.close();
    exec.setSql(QStringLiteral("SELECT ISNULL(subgroup_max, 0) AS subgroup_max FROM (SELECT TOP (1) MAX(subgroup) AS "
                               "subgroup_max FROM dbo.MIVOkrdt")
                + in.streamConditions() + QStringLiteral(") AS TT"));
    exec.open();
    RzNumericEdit1.setValue(exec.asInteger(QStringLiteral("subgroup_max")) + 1);
}

void TForm13::Edit2Exit()
{
    Edit2.setText(db::TDM::FirstUpperNextCamelCase(Edit2.text()));
}

QString TForm13::notCreatedMessage(const QString& number)
{
    return QStringLiteral("После создания потока %1 его нет в списке потоков преподавателя, поэтому неизвестно, "
                          "создан ли он. Закройте окно «Поток» и откройте его снова, чтобы проверить список.")
        .arg(number);
}

QString TForm13::nameTooLongMessage()
{
    return QStringLiteral("Название потока не должно быть длиннее %1 символов.").arg(kNameLength);
}

void TForm13::RzBitBtn2Click()
{
    if (RzNumericEdit1.isEmpty()) {
        notice(m_dialogs, QStringLiteral("Введите номер потока"));
        return;
    }
    if (!kindChosen())
        return;
    // The name is tidied here too, as leaving the field does: a name of
    // blanks is no name.
    Edit2Exit();
    if (Edit2.text().isEmpty()) {
        notice(m_dialogs, QStringLiteral("Поле «Название потока» не должно быть пустым"));
        Edit2.setFocus();
        return;
    }
    // The procedure would cut a longer name without a word.
    if (Edit2.text().size() > kNameLength) {
        notice(m_dialogs, nameTooLongMessage());
        Edit2.setFocus();
        return;
    }

    TForm12& window = *app::Form12;
    const StreamInputs& in = window.inputs();
    const QString number = RzNumericEdit1.text();
    db::Dataset& exec = app::DM->ADOQ_Exec;
    exec.close();
    exec.setSql(QStringLiteral("EXEC [dbo].[SP_insert_MIVOkrdt_MIVO_krdt_kolst]   @id_educ_sh =") + in.id_educ_sh
                + QStringLiteral(", @id_a_year =") + in.year + QStringLiteral(", @id_w_s =") + in.halfYear
                + QStringLiteral(", @id_semester =") + in.semester + QStringLiteral(", @id_kafedra =") + in.department
                + QStringLiteral(", @id_teacher =") + in.teacher + QStringLiteral(", @id_discipline =")
                + in.id_discipline + QStringLiteral(", @kredit =") + in.Krdt + QStringLiteral(", @id_vid_zaniatiy =")
                + db::sql::integer(DBLookupComboboxEh1.key()) + QStringLiteral(", @subgroup =") + number
                + QStringLiteral(", @QOR_user =") + db::sql::text(in.userName) + QStringLiteral(", @id_examination =")
                + in.id_examination + QStringLiteral(", @plan_fakt =0") + QStringLiteral(", @id_o_z = ") + in.o_z
                + QStringLiteral(", @id_f_educ =") + in.id_f_educ + QStringLiteral(", @id_ebe_var =")
                + db::sql::integer(in.id_ebe_var_kpv) + QStringLiteral(", @dop_potokname =")
                + db::sql::text(Edit2.text()) + QStringLiteral(", @id_faculty =") + in.faculty);
    exec.execSql();

    // The stream list read again with the new number chosen: the stream
    // box's step takes the new stream's row and kind, so that the student
    // counts entered next are attached to it.
    db::Dataset& streams = app::DM2->ADOQ_subgroup;
    const QVariant before = window.DBLookupComboboxEh1.value();
    streams.close();
    window.DBLookupComboboxEh1.setValue(RzNumericEdit1.value().value_or(0));
    streams.open();
    if (!window.streamListed()) {
        // Nothing is reported as made that the list does not show; the
        // stream window goes back to the stream it showed.
        window.DBLookupComboboxEh1.setValue(before);
        notice(m_dialogs, notCreatedMessage(number));
        return;
    }
    notice(m_dialogs, QStringLiteral("Добавлено"));
    closeWith(ui::ModalResult::Ok);
}

// --- TForm14 -------------------------------------------------------------------

TForm14::TForm14(ui::Dialogs& dialogs)
    : StreamDialogBase(QStringLiteral("Form14"), QStringLiteral("Редактировать поток"), dialogs),
      DBEditEh1(QStringLiteral("DBEditEh1"), &app::DM2->ADOQ_subgroup, QStringLiteral("dop_potokname"))
{
    RzBitBtn2.onClick = [this] { RzBitBtn2Click(); };
}

void TForm14::FormShow()
{
    const db::Dataset& streams = app::DM2->ADOQ_subgroup;
    RzNumericEdit1.setValue(app::Form12->DBLookupComboboxEh1.key());
    DBLookupComboboxEh1.setValue(streams.value(QStringLiteral("id_vid_zaniatiy")));
}

void TForm14::RzBitBtn2Click()
{
    if (!kindChosen())
        return;
    db::Dataset& streams = app::DM2->ADOQ_subgroup;
    // As when a stream is created: the column holds no longer name. The
    // typed name stays in the box to be shortened.
    if (streams.isOpen() && streams.currentRow() >= 0
        && streams.asString(QStringLiteral("dop_potokname")).size() > kNameLength) {
        notice(m_dialogs, TForm13::nameTooLongMessage());
        return;
    }
    streams.edit();
    streams.setValue(QStringLiteral("id_vid_zaniatiy"), DBLookupComboboxEh1.key());
    streams.post();
    notice(m_dialogs, QStringLiteral("Сохранено"));
    closeWith(ui::ModalResult::Ok);
}

void TForm14::FormClose()
{
    db::Dataset& streams = app::DM2->ADOQ_subgroup;
    if (streams.isEditing())
        streams.cancel();
}

} // namespace mivo::elective
