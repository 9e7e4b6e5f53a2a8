#include "elective/stream_window.h"

#include "common/globals.h"
#include "db/connection.h"
#include "db/data_module.h"
#include "db/data_module2.h"
#include "db/db_error.h"
#include "db/sql_text.h"
#include "db/transaction.h"
#include "elective/elective_window.h"
#include "elective/stream_dialogs.h"
#include "main/main_window.h"
#include "ui/grid_export.h"
#include "ui/pending_edit.h"

namespace mivo::elective {

namespace {

using F = db::FieldType;

using ui::currentFieldText;
using ui::keyText;

db::FieldDef intField(const char* name)
{
    return db::FieldDef::data(QString::fromLatin1(name), F::Integer);
}

// A planned count of students: never negative.
db::FieldDef countField(const char* name, const QString& label)
{
    db::FieldDef f = intField(name);
    f.notNegative = true;
    f.displayLabel = label;
    return f;
}

// A plain notice or refusal of this window: empty caption, OK.
void notice(ui::Dialogs& dialogs, const QString& text)
{
    dialogs.message(text, QString(), ui::MsgButton::Ok, ui::Icon::None);
}

} // namespace

StreamInputs StreamInputs::read()
{
    const TForm10& w = *app::Form10;
    const db::Dataset& discipline = app::DM2->ADOQ_discipline;
    StreamInputs in;
    in.departmentText = w.DBLookupComboboxEh1.text();
    in.yearText = w.DBLookupComboboxEh2.text();
    in.halfYearText = w.DBLookupComboboxEh3.text();
    in.semesterText = w.DBLookupComboboxEh4.text();
    in.facultyText = w.DBLookupComboboxEh5.text();
    in.disciplineText = w.DBLookupComboboxEh6.text();
    in.teacherText = w.DBLookupComboboxEh8.text();
    in.department = keyText(w.DBLookupComboboxEh1);
    in.year = keyText(w.DBLookupComboboxEh2);
    in.halfYear = keyText(w.DBLookupComboboxEh3);
    in.semester = keyText(w.DBLookupComboboxEh4);
    in.faculty = keyText(w.DBLookupComboboxEh5);
    in.teacher = keyText(w.DBLookupComboboxEh8);
    in.electiveStream = w.DBLookupComboboxEh7.value();
    in.id_educ_sh = currentFieldText(discipline, "id_educ_sh");
    in.id_discipline = currentFieldText(discipline, "id_discipline");
    in.Krdt = currentFieldText(discipline, "Krdt");
    in.id_examination = currentFieldText(discipline, "id_examination");
    in.id_f_educ = currentFieldText(discipline, "id_f_educ");
    in.o_z = currentFieldText(app::DM2->ADOQ_specialityV, "o_z");
    in.id_ebe_var_kpv = w.id_ebe_var_kpv;
    in.userName = app::Form4->QOR_User;
    return in;
}

QString StreamInputs::streamConditions() const
{
    // The speciality's o_z, not only o_z 0: the streams of an extramural
    // speciality are listed and numbered like the others.
    return QStringLiteral(" WHERE id_a_year =") + year + QStringLiteral(" and id_w_s =") + halfYear
        + QStringLiteral(" and id_kafedra =") + department + QStringLiteral(" and id_teacher =") + teacher
        + QStringLiteral(" and id_discipline =") + id_discipline + QStringLiteral(" and kredit =") + Krdt
        + QStringLiteral(" and id_examination =") + id_examination + QStringLiteral(" and id_o_z = ") + o_z
        + QStringLiteral(" ") + QStringLiteral(" and id_f_educ =") + id_f_educ;
}

std::vector<ui::GridColumn> studentCountColumns()
{
    std::vector<ui::GridColumn> cols;
    ui::GridColumn faculty;
    faculty.field = QStringLiteral("faculty");
    faculty.title = QStringLiteral("Факультет");
    faculty.width = 300;
    faculty.verticalTitle = false;
    faculty.alignment = Qt::AlignLeft | Qt::AlignVCenter;
    faculty.editor = ui::CellEditor::Lookup;
    cols.push_back(faculty);
    const auto count = [](const char* field, const QString& title, bool readOnly) {
        ui::GridColumn c;
        c.field = QString::fromLatin1(field);
        c.title = title;
        c.width = 90;
        c.verticalTitle = false;
        c.alignment = Qt::AlignCenter;
        c.readOnly = readOnly;
        return c;
    };
    cols.push_back(count("kol_b", QStringLiteral("Бюджет- ников"), false));
    cols.push_back(count("kol_k", QStringLiteral("Контракт- ников"), false));
    cols.push_back(count("Vsego", QStringLiteral("Всего"), true));
    return cols;
}

TForm12::TForm12(ui::Dialogs& dialogs)
    : ui::Form(QStringLiteral("Form12"), QStringLiteral("Поток")),
      ADOQ_faculty_educ_sh(QStringLiteral("ADOQ_faculty_educ_sh"), &app::DM->ADOCon),
      ADOQ_MIVO_krdt_kolst(QStringLiteral("ADOQ_MIVO_krdt_kolst"), &app::DM->ADOCon),
      DBLookupComboboxEh1(QStringLiteral("DBLookupComboboxEh1"), &app::DM2->ADOQ_subgroup, QStringLiteral("subgroup"),
                          QStringLiteral("subgroup")),
      DBGridEh1(QStringLiteral("DBGridEh1"), &ADOQ_MIVO_krdt_kolst),
      m_dialogs(dialogs)
{
    ADOQ_faculty_educ_sh.setFields(
        {intField("id_faculty"), db::FieldDef::data(QStringLiteral("faculty"), F::String, 50)});
    ADOQ_MIVO_krdt_kolst.setFields(
        {db::FieldDef::data(QStringLiteral("id_mivo_krdt_kolst"), F::AutoInc), intField("id_mivokrdt"),
         intField("id_faculty"), countField("kol_b", QStringLiteral("Количество бюджетников")),
         countField("kol_k", QStringLiteral("Количество контрактников")), intField("id_a_year"), intField("id_kafedra"),
         intField("id_teacher"), intField("id_discipline"), intField("subgroup"), intField("id_examination"),
         intField("id_w_s"), intField("id_vid_zaniatiy"),
         db::FieldDef::lookup(QStringLiteral("faculty"), F::WideString, 100, QStringLiteral("id_faculty"),
                              &ADOQ_faculty_educ_sh, QStringLiteral("id_faculty"), QStringLiteral("faculty")),
         db::FieldDef::calculated(QStringLiteral("Vsego"), F::Integer)});
    ADOQ_MIVO_krdt_kolst.setUpdateTable(QStringLiteral("MIVO_krdt_kolst"), QStringLiteral("id_mivo_krdt_kolst"));
    ADOQ_MIVO_krdt_kolst.beforePost = [this](db::Dataset& ds) { ADOQ_MIVO_krdt_kolstBeforePost(ds); };
    ADOQ_MIVO_krdt_kolst.onCalcFields = [this](db::Dataset& ds, int row) { ADOQ_MIVO_krdt_kolstCalcFields(ds, row); };

    for (ui::TextEdit* e :
         {&cxTextEdit1, &cxTextEdit2, &cxTextEdit3, &cxTextEdit4, &cxTextEdit5, &cxTextEdit6, &cxTextEdit7})
        e->setReadOnly(true);
    DBEditEh1.setReadOnly(true);
    DBEditEh2.setReadOnly(true);
    RzBitBtn2.setHint(QStringLiteral("Обновить"));

    DBLookupComboboxEh1.onChange = [this] { DBLookupComboboxEh1Change(); };
    // Another stream is read only once a pending change of the counts is
    // saved or dropped; kept, the pick is undone.
    DBLookupComboboxEh1.mayPick = [this] { return ui::pending::mayLeaveRows(m_dialogs, DBGridEh1); };
    DBGridEh1.post = [this] { saveCounts(); };
    // The details follow the list (a stream renamed by Form14) and the box.
    m_detailListeners[0]
        = app::DM2->ADOQ_subgroup.addListener([this](const db::DatasetEvent&) { showStreamDetails(); });
    m_detailListeners[1] = DBLookupComboboxEh1.onChanged([this] { showStreamDetails(); });
    DBGridEh1.columns = studentCountColumns();
    DBGridEh1.description = QStringLiteral("Плановое количество студентов на потоке по факультетам");
    DBGridEh1.exportTitle = [this] {
        return ui::exportTitleLines(caption() + QStringLiteral(": ") + RzGroupBox1.caption(),
                                    {{QStringLiteral("Кафедра"), cxTextEdit1.text()},
                                     {QStringLiteral("Учебный год"), cxTextEdit2.text()},
                                     {QStringLiteral("Полугодие"), cxTextEdit3.text()},
                                     {QStringLiteral("Семестр"), cxTextEdit4.text()},
                                     {QStringLiteral("Структурное подразделение"), cxTextEdit5.text()},
                                     {QStringLiteral("Дисциплина"), cxTextEdit6.text()},
                                     {QStringLiteral("Преподаватель"), cxTextEdit7.text()},
                                     {QStringLiteral("Поток"), DBLookupComboboxEh1.text()},
                                     {QStringLiteral("Вид занятий"), DBEditEh1.text()},
                                     {QStringLiteral("Название потока"), DBEditEh2.text()}});
    };

    RzBitBtn1.onClick = [this] { RzBitBtn1Click(); };
    RzBitBtn2.onClick = [this] { RzBitBtn2Click(); };
    RzBitBtn4.onClick = [this] { RzBitBtn4Click(); };
    RzBitBtn6.onClick = [this] { RzBitBtn6Click(); };
    saveCommand = &RzBitBtn6; // Ctrl+S
    RzBitBtn7.onClick = [this] { RzBitBtn7Click(); };
    RzBitBtn5.onClick = [this] { RzBitBtn5Click(); };
}

TForm12::~TForm12()
{
    ADOQ_MIVO_krdt_kolst.beforePost = nullptr;
    ADOQ_MIVO_krdt_kolst.onCalcFields = nullptr;
}

void TForm12::FormShow()
{
    m_in = StreamInputs::read();
    cxTextEdit1.setText(m_in.departmentText);
    cxTextEdit2.setText(m_in.yearText);
    cxTextEdit3.setText(m_in.halfYearText);
    cxTextEdit4.setText(m_in.semesterText);
    cxTextEdit5.setText(m_in.facultyText);
    cxTextEdit6.setText(m_in.disciplineText);
    cxTextEdit7.setText(m_in.teacherText);

    ADOQ_faculty_educ_sh.close();
    ADOQ_faculty_educ_sh.setSql(
        QStringLiteral("SELECT dbo.educ_sh.id_faculty, dbo.faculty.[p23-1] AS faculty FROM dbo.educ_sh INNER JOIN "
                       "dbo.faculty ON dbo.educ_sh.id_faculty = dbo.faculty.id_faculty WHERE dbo.educ_sh.id_a_year =")
        + m_in.year + QStringLiteral(" AND dbo.educ_sh.id_semester =") + m_in.semester
        + QStringLiteral(" AND dbo.educ_sh.Krdt = ") + m_in.Krdt + QStringLiteral(" AND dbo.educ_sh.id_discipline =")
        + m_in.id_discipline + QStringLiteral(" AND dbo.educ_sh.id_kafedra = ") + m_in.department
        + QStringLiteral(" AND dbo.educ_sh.isSelect = 1 ")
        + QStringLiteral("GROUP BY dbo.educ_sh.id_faculty, dbo.faculty.[p23-1] ") + QStringLiteral("ORDER BY faculty"));
    ADOQ_faculty_educ_sh.open();

    db::Dataset& streams = app::DM2->ADOQ_subgroup;
    streams.close();
    streams.setSql(QStringLiteral("SELECT subgroup,id_mivoKrdt,dbo.vid_zaniatiy.id_vid_zaniatiy,id_ebe_var, "
                                  "dbo.vid_zaniatiy.name_vid_zaniatiy, dop_potokname FROM dbo.MIVOkrdt INNER JOIN "
                                  "dbo.vid_zaniatiy ON dbo.MIVOkrdt.id_vid_zaniatiy = dbo.vid_zaniatiy.id_vid_zaniatiy")
                   + m_in.streamConditions() + QStringLiteral(" ORDER BY subgroup"));
    streams.open();

    ADOQ_MIVO_krdt_kolst.close();

    if (!m_in.electiveStream.isNull())
        DBLookupComboboxEh1.setValue(m_in.electiveStream);
}

bool TForm12::streamListed() const
{
    return !DBLookupComboboxEh1.isEmpty() && app::DM2->ADOQ_subgroup.isOpen() && DBLookupComboboxEh1.shownRow() >= 0;
}

QString TForm12::notListedMessage() const
{
    return QStringLiteral("Потока %1 нет в списке потоков преподавателя по этой дисциплине: возможно, его удалили. "
                          "Студентов можно вносить только в поток из списка. Выберите поток в поле «Выберите поток:».")
        .arg(DBLookupComboboxEh1.value().toString());
}

QString TForm12::streamDeletedMessage(const db::Dataset& counts) const
{
    const auto shown = [&counts](const char* field) {
        const QString text = counts.asString(QString::fromLatin1(field));
        return text.isEmpty() ? QStringLiteral("—") : text;
    };
    return QStringLiteral("Поток %1 удалён другим пользователем, пока было открыто окно «Поток»: строку со "
                          "студентами не к чему привязать, и она не сохранена. Введено: факультет «%2», "
                          "бюджетников %3, контрактников %4. Отмените строку клавишей Esc и закройте окно «Поток».")
        .arg(m_countsStream, counts.asString(QStringLiteral("faculty")), shown("kol_b"), shown("kol_k"));
}

QString TForm12::nothingToDeleteMessage()
{
    return QStringLiteral("Нет записи для удаления: у выбранного потока нет строк со студентами.");
}

QString TForm12::chooseStreamToDeleteMessage()
{
    return QStringLiteral("Выберите поток, строку которого нужно удалить: поле «Выберите поток:» пусто.");
}

void TForm12::showStreamDetails()
{
    const db::Dataset& streams = app::DM2->ADOQ_subgroup;
    QString kind;
    QString name;
    if (streams.isOpen() && DBLookupComboboxEh1.shownRow() >= 0 && streams.currentRow() >= 0) {
        kind = streams.asString(QStringLiteral("vid_zaniatiy"));
        name = streams.asString(QStringLiteral("dop_potokname"));
    }
    DBEditEh1.setText(kind);
    DBEditEh2.setText(name);
    DBEditEh2.setHint(name);
}

void TForm12::DBLookupComboboxEh1Change()
{
    if (DBLookupComboboxEh1.isEmpty())
        return;
    // While the stream list is read again the box shows nothing for a
    // moment; the step runs again once the list is open.
    if (!app::DM2->ADOQ_subgroup.isOpen())
        return;
    db::Dataset& counts = ADOQ_MIVO_krdt_kolst;
    // A change the user made to the counts goes to the stream it was read
    // for before another stream is read, as leaving the row would save it.
    saveCounts();
    counts.checkBrowseMode();
    if (!streamListed()) {
        // No row to take the stream's key and kind from: nothing may be
        // attached to a row of another stream.
        id_mivoKrdt.clear();
        id_vid_zaniatiy = 0;
        counts.close();
        counts.setSql(QString());
        m_countsStream.clear();
        notice(m_dialogs, notListedMessage());
        return;
    }
    const db::Dataset& streams = app::DM2->ADOQ_subgroup;
    id_mivoKrdt = streams.asString(QStringLiteral("id_mivoKrdt"));
    id_vid_zaniatiy = qint32(streams.asInteger(QStringLiteral("id_vid_zaniatiy")));

    const QString stream = keyText(DBLookupComboboxEh1);
    counts.close();
    // Besides the rows attached to the chosen row, the rows of every other
    // row of the same stream (a stream may have a lecture and a practical
    // row); the rows of another stream that happens to carry the same
    // number (another o_z, form of education or credits) are not this
    // stream's and are neither shown nor moved here when saved.
    counts.setSql(QStringLiteral("SELECT * FROM dbo.MIVO_krdt_kolst WHERE (id_mivokrdt =") + id_mivoKrdt
                  + QStringLiteral(") ") + QStringLiteral(" OR ((id_w_s =") + m_in.halfYear + QStringLiteral(") ")
                  + QStringLiteral(" AND (id_discipline =") + m_in.id_discipline + QStringLiteral(") ")
                  + QStringLiteral(" AND (id_teacher =") + m_in.teacher + QStringLiteral(") ")
                  + QStringLiteral(" AND (id_a_year =") + m_in.year + QStringLiteral(") ")
                  + QStringLiteral(" AND (id_kafedra =") + m_in.department + QStringLiteral(") ")
                  + QStringLiteral(" AND (id_examination =") + m_in.id_examination + QStringLiteral(") ")
                  + QStringLiteral(" AND (subgroup =") + stream + QStringLiteral(")")
                  + QStringLiteral(" AND id_mivokrdt IN (SELECT id_mivoKrdt FROM dbo.MIVOkrdt")
                  + m_in.streamConditions() + QStringLiteral(" and subgroup =") + stream + QStringLiteral("))"));
    counts.open();
    m_countsStream = stream;
}

void TForm12::ADOQ_MIVO_krdt_kolstBeforePost(db::Dataset& ds)
{
    using db::sql::toInteger;
    // A new row is attached to the stream row it was entered for: that row
    // must still be there, or the counts would be stored where no window
    // shows them. Inside saveCounts' transaction the check and the insert
    // stand together.
    if (ds.state() == db::Dataset::State::Insert) {
        const db::ResultSet found = ds.connection()->query(
            QStringLiteral("SELECT COUNT(*) AS kol FROM dbo.MIVOkrdt WHERE id_mivoKrdt =") + id_mivoKrdt);
        if (found.rows.isEmpty() || db::sql::toInteger(found.rows.first().value(0)) == 0)
            throw db::DbError(streamDeletedMessage(ds));
    }
    ds.setValue(QStringLiteral("id_mivokrdt"), toInteger(id_mivoKrdt));
    ds.setValue(QStringLiteral("id_a_year"), toInteger(m_in.year));
    ds.setValue(QStringLiteral("id_kafedra"), toInteger(m_in.department));
    ds.setValue(QStringLiteral("id_teacher"), toInteger(m_in.teacher));
    ds.setValue(QStringLiteral("id_discipline"), toInteger(m_in.id_discipline));
    // The number the rows were read for: the stream box holds it too,
    // except for the moment a newly chosen stream is being read.
    ds.setValue(QStringLiteral("subgroup"), toInteger(m_countsStream));
    ds.setValue(QStringLiteral("id_examination"), toInteger(m_in.id_examination));
    ds.setValue(QStringLiteral("id_w_s"), toInteger(m_in.halfYear));
    ds.setValue(QStringLiteral("id_vid_zaniatiy"), id_vid_zaniatiy);
}

void TForm12::ADOQ_MIVO_krdt_kolstCalcFields(db::Dataset& ds, int row)
{
    const auto count = [&](const char* name) {
        const QVariant& v = ds.raw(row, ds.fieldIndex(QString::fromLatin1(name)));
        return v.isNull() || !v.isValid() ? 0 : db::sql::toInteger(v);
    };
    ds.setCalculated(row, ds.fieldIndex(QStringLiteral("Vsego")), count("kol_b") + count("kol_k"));
}

void TForm12::RzBitBtn1Click()
{
    // The stream dialogs write the streams' rows by statements of their own:
    // a pending change of the counts is saved first, or they do not open.
    if (!ui::pending::saveBeforeCommand(m_dialogs, DBGridEh1))
        return;
    m_dialogs.run<AddStreamKind>();
}

void TForm12::RzBitBtn2Click()
{
    if (DBLookupComboboxEh1.isEmpty()) {
        notice(m_dialogs, QStringLiteral("Выберите поток для редактирования"));
        return;
    }
    if (!streamListed()) {
        notice(m_dialogs, notListedMessage());
        return;
    }
    if (!ui::pending::saveBeforeCommand(m_dialogs, DBGridEh1))
        return;
    m_dialogs.run<EditStreamKind>();
}

void TForm12::RzBitBtn4Click()
{
    if (DBLookupComboboxEh1.isEmpty()) {
        notice(m_dialogs, QStringLiteral("Выберите поток"));
        return;
    }
    if (!streamListed()) {
        notice(m_dialogs, notListedMessage());
        return;
    }
    if (!ui::pending::saveBeforeCommand(m_dialogs, DBGridEh1))
        return;
    ADOQ_MIVO_krdt_kolst.insert();
}

void TForm12::RzBitBtn6Click()
{
    if (app::DM2->ADOQ_subgroup.isEmpty()) {
        notice(m_dialogs, QStringLiteral("Отсутствует поток"));
        return;
    }
    if (!DBLookupComboboxEh1.isEmpty() && !streamListed()) {
        notice(m_dialogs, notListedMessage());
        return;
    }
    if (ui::pending::save(m_dialogs, DBGridEh1) != ui::pending::Outcome::Saved)
        return;
    reopenCounts();
    notice(m_dialogs, QStringLiteral("Сохранено"));
}

void TForm12::RzBitBtn7Click()
{
    if (DBLookupComboboxEh1.isEmpty()) {
        notice(m_dialogs, chooseStreamToDeleteMessage());
        return;
    }
    if (!streamListed()) {
        notice(m_dialogs, notListedMessage());
        return;
    }
    db::Dataset& counts = ADOQ_MIVO_krdt_kolst;
    if (!counts.isOpen() || counts.currentRow() < 0) {
        notice(m_dialogs, nothingToDeleteMessage());
        return;
    }
    counts.deleteCurrent();
    notice(m_dialogs, QStringLiteral("Удалено"));
}

void TForm12::RzBitBtn5Click()
{
    if (DBLookupComboboxEh1.isEmpty() || ADOQ_MIVO_krdt_kolst.sql().isEmpty())
        return;
    reopenCounts();
}

void TForm12::saveCounts()
{
    db::Dataset& counts = ADOQ_MIVO_krdt_kolst;
    if (!counts.hasPendingChange())
        return;
    db::Transaction transaction(app::DM->ADOCon);
    counts.post();
    transaction.commit();
}

void TForm12::reopenCounts()
{
    ADOQ_MIVO_krdt_kolst.close();
    ADOQ_MIVO_krdt_kolst.open();
}

bool TForm12::FormCloseQuery()
{
    return ui::pending::mayClose(m_dialogs, DBGridEh1);
}

void TForm12::FormClose()
{
    if (!app::Form10)
        return;
    TForm10& elective = *app::Form10;
    // The teacher step reads the stream list anew and empties the stream
    // box; a stream chosen there before that still exists is chosen again
    // (which reads its rows), so closing this window loses no choice.
    const QVariant stream = elective.DBLookupComboboxEh7.value();
    elective.DBLookupComboboxEh8Change();
    if (stream.isNull())
        return;
    const db::Dataset& streams = app::DM2->ADOQ_potok;
    if (!streams.isOpen())
        return;
    const int key = streams.fieldIndexOrThrow(elective.DBLookupComboboxEh7.keyField());
    for (int r = 0; r < streams.recordCount(); ++r) {
        if (streams.value(r, key).toLongLong() == stream.toLongLong()) {
            elective.DBLookupComboboxEh7.setValue(streams.value(r, key));
            return;
        }
    }
}

} // namespace mivo::elective
