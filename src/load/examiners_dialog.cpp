#include "load/examiners_dialog.h"

#include "common/globals.h"
#include "db/data_module.h"
#include "db/sql_text.h"
#include "load/distribution_window.h"
#include "main/main_window.h"
#include "ui/grid_export.h"
#include "ui/pending_edit.h"

#include <QDateTime>

namespace mivo::load {

namespace {

std::vector<ui::GridColumn> examinerColumns()
{
    std::vector<ui::GridColumn> cols;

    ui::GridColumn name;
    name.field = QStringLiteral("tfio");
    name.title = QStringLiteral("Ф.И.О. экзаменаторов");
    name.width = 350;
    name.verticalTitle = false;
    name.alignment = Qt::AlignLeft | Qt::AlignVCenter;
    name.footer = ui::FooterKind::Count;
    name.footerAlignment = Qt::AlignCenter;
    name.editor = ui::CellEditor::Lookup;
    cols.push_back(name);

    ui::GridColumn hours;
    hours.field = QStringLiteral("chasy");
    hours.title = QStringLiteral("Часы");
    hours.verticalTitle = false;
    hours.footer = ui::FooterKind::Sum;
    hours.footerAlignment = Qt::AlignCenter;
    cols.push_back(hours);

    ui::GridColumn sheet;
    sheet.field = QStringLiteral("examenator_vedomost");
    sheet.title = QStringLiteral("Ведомость");
    sheet.width = 80;
    sheet.verticalTitle = false;
    sheet.alignment = Qt::AlignCenter;
    sheet.editor = ui::CellEditor::CheckBox;
    cols.push_back(sheet);
    return cols;
}

} // namespace

TForm8::TForm8(ui::Dialogs& dialogs)
    : ui::Form(QStringLiteral("Form8"), QStringLiteral("Список экзаменаторов")),
      ADOQ_MIVO_examenator(QStringLiteral("ADOQ_MIVO_examenator"), &app::DM->ADOCon),
      DBGridEh1(QStringLiteral("DBGridEh1"), &ADOQ_MIVO_examenator),
      m_dialogs(dialogs)
{
    using db::FieldDef;
    using db::FieldType;
    ADOQ_MIVO_examenator.setFields({
        FieldDef::data(QStringLiteral("id_MIVO_examenator"), FieldType::AutoInc),
        FieldDef::data(QStringLiteral("id_educ_sh"), FieldType::Integer),
        FieldDef::data(QStringLiteral("id_MIVO"), FieldType::Integer),
        FieldDef::data(QStringLiteral("id_teacher"), FieldType::Integer),
        FieldDef::lookup(QStringLiteral("tfio"), FieldType::String, 50, QStringLiteral("id_teacher"),
                         &app::DM->ADOQ_t_fio, QStringLiteral("id_teacher"), QStringLiteral("t_fio")),
        FieldDef::data(QStringLiteral("chasy"), FieldType::Float),
        FieldDef::data(QStringLiteral("examenator_vedomost"), FieldType::Boolean),
        FieldDef::data(QStringLiteral("id_QOR_user"), FieldType::Integer),
        FieldDef::data(QStringLiteral("QOR_date"), FieldType::DateTime),
    });
    ADOQ_MIVO_examenator.setSqlLines({QStringLiteral("SELECT top(0)*"), QStringLiteral("FROM  dbo.MIVO_examenator")});
    ADOQ_MIVO_examenator.setUpdateTable(QStringLiteral("MIVO_examenator"), QStringLiteral("id_MIVO_examenator"));
    ADOQ_MIVO_examenator.beforePost = [this](db::Dataset& ds) { ADOQ_MIVO_examenatorBeforePost(ds); };

    DBGridEh1.columns = examinerColumns();
    DBGridEh1.frozenColumns = 1;
    DBGridEh1.showRowNumbers = true;
    DBGridEh1.description = QStringLiteral("Экзаменаторы дисциплины");
    // The band above the grid tells whose examiners these are.
    DBGridEh1.exportTitle = [this] {
        return ui::exportTitleLines(caption(),
                                    {{QStringLiteral("Кафедра"), RzLabel2.caption()},
                                     {QStringLiteral("Уч. год"), RzLabel3.caption()},
                                     {QStringLiteral("Факультет"), RzLabel5.caption()},
                                     {QStringLiteral("Дисциплина"), RzLabel6.caption()},
                                     {QStringLiteral("Преподаватель"), RzLabel7.caption()}});
    };

    RzBitBtn2.onClick = [this] { RzBitBtn2Click(); };
    RzBitBtn3.onClick = [this] { RzBitBtn3Click(); };
    saveCommand = &RzBitBtn3; // Ctrl+S
    RzBitBtn7.onClick = [this] { RzBitBtn7Click(); };
}

TForm8::~TForm8()
{
    ADOQ_MIVO_examenator.beforePost = nullptr;
}

void TForm8::FormShow()
{
    const TForm1& window = *app::Form1;
    RzLabel2.setCaption(window.DBLookupComboboxEh1.text());
    RzLabel3.setCaption(window.DBLookupComboboxEh2.text() + QStringLiteral("     ")
                        + window.DBLookupComboboxEh4.text());
    RzLabel5.setCaption(window.DBLookupComboboxEh5.text());
    RzLabel6.setCaption(window.DBLookupComboboxEh6.text());
    RzLabel7.setCaption(app::DM->ADOQ_MIVO.asString(QStringLiteral("tfio")));

    ADOQ_MIVO_examenator.close();
    ADOQ_MIVO_examenator.setSql(QStringLiteral("SELECT * FROM dbo.MIVO_examenator WHERE id_educ_sh =")
                                + db::sql::integer(window.DBLookupComboboxEh6.key()));
    ADOQ_MIVO_examenator.open();
}

void TForm8::RzBitBtn2Click()
{
    if (ADOQ_MIVO_examenator.isOpen() && ui::pending::saveBeforeCommand(m_dialogs, DBGridEh1))
        ADOQ_MIVO_examenator.insert();
}

void TForm8::RzBitBtn3Click()
{
    if (ui::pending::save(m_dialogs, DBGridEh1) != ui::pending::Outcome::Saved)
        return;
    m_dialogs.message(QStringLiteral("Сохранено"), QString(), ui::MsgButton::Ok, ui::Icon::None);
}

void TForm8::RzBitBtn7Click()
{
    if (!ADOQ_MIVO_examenator.isOpen() || ADOQ_MIVO_examenator.isEmpty())
        return;
    ADOQ_MIVO_examenator.deleteCurrent();
    m_dialogs.message(QStringLiteral("Удалено"), QString(), ui::MsgButton::Ok, ui::Icon::None);
}

void TForm8::ADOQ_MIVO_examenatorBeforePost(db::Dataset& ds)
{
    // Read at the moment of the save: the row follows the load row that is
    // current in the distribution window now.
    ds.setValue(QStringLiteral("id_educ_sh"), app::Form1->DBLookupComboboxEh6.key());
    ds.setValue(QStringLiteral("id_MIVO"), db::sql::toInteger(app::DM->ADOQ_MIVO.value(QStringLiteral("id_mivo"))));
    ds.setValue(QStringLiteral("id_QOR_user"), app::Form4->id_qor_user);
    // Whole seconds: the stamp is compared when the row is saved again.
    QDateTime now = QDateTime::currentDateTime();
    now.setTime(QTime(now.time().hour(), now.time().minute(), now.time().second()));
    ds.setValue(QStringLiteral("QOR_date"), now);
}

bool TForm8::FormCloseQuery()
{
    if (!ui::pending::mayClose(m_dialogs, DBGridEh1))
        return false;
    ADOQ_MIVO_examenator.close();
    return true;
}

} // namespace mivo::load
