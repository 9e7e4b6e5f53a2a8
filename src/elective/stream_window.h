#pragma once

#include "common/globals.h"
#include "db/dataset.h"
#include "ui/controls.h"
#include "ui/dialogs.h"
#include "ui/field_edit.h"
#include "ui/form.h"
#include "ui/grid.h"
#include "ui/lookup_selector.h"
#include "ui/window_kind.h"

#include <QString>
#include <QVariant>

#include <vector>

namespace mivo::elective {

class TForm12;
// The stream window of the elective window: run by dialogs.run<StreamWindowKind>(); app::Form12 while it runs.
struct StreamWindowKind : ui::KindOf<TForm12, app::Form12> {
    static QWidget* view(TForm12& form, ui::qt::QtDialogs& dialogs, QWidget* parent);
};

// What the stream windows read from the elective window (Form10), the
// current rows of its discipline and speciality lists and the signed-in
// user, once, when the stream window is shown. Keys and fields are kept as
// statements take them: decimal digits, credits with a point, an empty text
// for a NULL field.
struct StreamInputs {
    // Texts shown by the elective window's boxes.
    QString departmentText, yearText, halfYearText, semesterText, facultyText, disciplineText, teacherText;
    // Keys of the boxes.
    QString department, year, halfYear, semester, faculty, teacher;
    // The elective window's stream (empty when none is chosen there).
    QVariant electiveStream;
    // The chosen discipline's row (ADOQ_discipline) and speciality's o_z.
    QString id_educ_sh, id_discipline, Krdt, id_examination, id_f_educ, o_z;
    qint32 id_ebe_var_kpv = 0;
    QString userName;

    // Reads them; an empty box whose key a statement needs raises the
    // conversion error that stops the step.
    static StreamInputs read();

    // The conditions that name the teacher's streams of this elective: year,
    // half-year, department, teacher, discipline, credits, form of final
    // control, o_z and form of education (" WHERE id_a_year =4 and ...").
    QString streamConditions() const;
};

// The columns of the student-count grid.
std::vector<ui::GridColumn> studentCountColumns();

// The stream window (Form12, "Поток"): the teacher's streams of the elective
// discipline chosen in the elective window, the chosen stream's kind of
// classes and name, and the planned number of its students per faculty
// (MIVO_krdt_kolst), edited in a grid. Opens the add-stream (Form13) and
// edit-stream (Form14) dialogs; closing it runs the elective window's
// teacher step.
class TForm12 : public ui::Form {
public:
    explicit TForm12(ui::Dialogs& dialogs);
    ~TForm12() override;

    // --- the window's own datasets ------------------------------------------
    // Faculties offered in the grid's faculty column.
    db::Dataset ADOQ_faculty_educ_sh;
    // The chosen stream's student counts; no statement until a stream is
    // chosen.
    db::Dataset ADOQ_MIVO_krdt_kolst;

    // --- upper band -----------------------------------------------------------
    ui::Label RzLabel4 {QStringLiteral("RzLabel4"), QStringLiteral("Кафедра:")};
    ui::Label RzLabel5 {QStringLiteral("RzLabel5"), QStringLiteral("Учебный год:")};
    ui::Label RzLabel6 {QStringLiteral("RzLabel6"), QStringLiteral("Полугодие:")};
    ui::Label RzLabel7 {QStringLiteral("RzLabel7"), QStringLiteral("Семестр:")};
    ui::Label RzLabel8 {QStringLiteral("RzLabel8"), QStringLiteral("Структурное подразделение:")};
    ui::Label RzLabel9 {QStringLiteral("RzLabel9"), QStringLiteral("Дисциплина:")};
    ui::Label RzLabel10 {QStringLiteral("RzLabel10"), QStringLiteral("Преподаватель:")};
    ui::TextEdit cxTextEdit1 {QStringLiteral("cxTextEdit1")}; // department
    ui::TextEdit cxTextEdit2 {QStringLiteral("cxTextEdit2")}; // year
    ui::TextEdit cxTextEdit3 {QStringLiteral("cxTextEdit3")}; // half-year
    ui::TextEdit cxTextEdit4 {QStringLiteral("cxTextEdit4")}; // semester
    ui::TextEdit cxTextEdit5 {QStringLiteral("cxTextEdit5")}; // faculty
    ui::TextEdit cxTextEdit6 {QStringLiteral("cxTextEdit6")}; // discipline
    ui::TextEdit cxTextEdit7 {QStringLiteral("cxTextEdit7")}; // teacher
    ui::Button RzBitBtn1 {QStringLiteral("RzBitBtn1"), QStringLiteral("Добавить новый поток")};
    ui::Button RzBitBtn2 {QStringLiteral("RzBitBtn2"), QStringLiteral("Изменить поток")};

    // --- the stream ------------------------------------------------------------
    ui::Label RzLabel2 {QStringLiteral("RzLabel2"), QStringLiteral("Выберите поток:")};
    ui::LookupSelector DBLookupComboboxEh1; // the stream box, on DM2->ADOQ_subgroup
    // The chosen stream's kind of classes and name, read only: empty while
    // the stream box shows no stream (the list's current row is then merely
    // its first row, which nobody chose). The name's hint holds it whole.
    ui::Label RzLabel1 {QStringLiteral("RzLabel1"), QStringLiteral("Вид занятий:")};
    ui::TextEdit DBEditEh1 {QStringLiteral("DBEditEh1")}; // kind of classes
    ui::Label RzLabel3 {QStringLiteral("RzLabel3"), QStringLiteral("Название потока:")};
    ui::TextEdit DBEditEh2 {QStringLiteral("DBEditEh2")}; // name

    // --- planned students (RzGroupBox1) ------------------------------------------
    ui::Label RzGroupBox1 {QStringLiteral("RzGroupBox1"), QStringLiteral("Плановое количество студентов на потоке")};
    ui::Button RzBitBtn4 {QStringLiteral("RzBitBtn4"), QStringLiteral("Новая запись")};
    ui::Button RzBitBtn6 {QStringLiteral("RzBitBtn6"), QStringLiteral("Сохранить")};
    ui::Button RzBitBtn7 {QStringLiteral("RzBitBtn7"), QStringLiteral("Удалить ")};
    ui::Button RzBitBtn5 {QStringLiteral("RzBitBtn5"), QStringLiteral("Отмена")};
    ui::Grid DBGridEh1;
    ui::Label RzStatusBar1 {QStringLiteral("RzStatusBar1")};

    // --- window state ------------------------------------------------------------
    // The chosen stream's row (its first row in the stream list) and kind of
    // classes, as read when the stream was chosen.
    QString id_mivoKrdt;
    qint32 id_vid_zaniatiy = 0;

    // --- steps ---------------------------------------------------------------------
    void FormShow() override;
    void DBLookupComboboxEh1Change(); // the stream box
    void ADOQ_MIVO_krdt_kolstBeforePost(db::Dataset& ds);
    void ADOQ_MIVO_krdt_kolstCalcFields(db::Dataset& ds, int row);
    void RzBitBtn1Click(); // "Добавить новый поток"
    void RzBitBtn2Click(); // "Изменить поток"
    void RzBitBtn4Click(); // "Новая запись"
    void RzBitBtn6Click(); // "Сохранить"
    void RzBitBtn7Click(); // "Удалить "
    void RzBitBtn5Click(); // "Отмена"
    // A pending change of the student counts is saved before the window
    // closes; false when that save failed (the window stays open with the
    // user's values).
    bool FormCloseQuery() override;
    void FormClose() override; // runs the elective window's teacher step

    // The inputs read when the window was shown.
    const StreamInputs& inputs() const { return m_in; }
    ui::Dialogs& dialogs() const { return m_dialogs; }

    // Whether the stream box shows a stream of the list: it holds a number
    // and the open list has a row with it.
    bool streamListed() const;
    // Told when the stream box holds a number the list lacks.
    QString notListedMessage() const;

    // The refusal of "Удалить " when there is no student-count row.
    static QString nothingToDeleteMessage();
    // The refusal of "Удалить " when no stream is chosen.
    static QString chooseStreamToDeleteMessage();
    // The refusal of a new student-count row whose stream row (id_mivoKrdt)
    // another user deleted meanwhile; names the values that stay unsaved.
    QString streamDeletedMessage(const db::Dataset& counts) const;

private:
    // Reads the chosen stream's student counts again with their statement.
    void reopenCounts();
    // Shows the kind and name of the stream the box shows, or nothing.
    void showStreamDetails();
    // Saves a pending change of the student counts in one transaction with
    // the check that its stream row still exists (made before the insert).
    void saveCounts();

    ui::Dialogs& m_dialogs;
    StreamInputs m_in;
    // The stream number the student counts were read for.
    QString m_countsStream;
    Subscription m_detailListeners[2]; // stream list, stream box
};

} // namespace mivo::elective
