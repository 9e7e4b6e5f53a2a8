#pragma once

#include "common/globals.h"
#include "ui/controls.h"
#include "ui/dialogs.h"
#include "ui/field_edit.h"
#include "ui/form.h"
#include "ui/lookup_selector.h"
#include "ui/window_kind.h"

#include <QString>

// The two dialogs of the stream window (Form12): a new stream, and the kind
// of classes and name of the chosen one. Both work on the stream window's
// inputs and stream list while it runs.
namespace mivo::elective {

class TForm13;
// A new stream, from the stream window: run by dialogs.run<AddStreamKind>(); app::Form13 while it runs.
struct AddStreamKind : ui::KindOf<TForm13, app::Form13> {
    static QWidget* view(TForm13& form, ui::qt::QtDialogs& dialogs, QWidget* parent);
};

class TForm14;
// The chosen stream's kind and name, from the stream window: run by dialogs.run<EditStreamKind>(); app::Form14 while it
// runs.
struct EditStreamKind : ui::KindOf<TForm14, app::Form14> {
    static QWidget* view(TForm14& form, ui::qt::QtDialogs& dialogs, QWidget* parent);
};

// What both dialogs show: the stream's number, its kind of classes (a box
// on DM2->ADOQ_vid_zaniatiy) and the captions of its name.
class StreamDialogBase : public ui::Form {
public:
    StreamDialogBase(QString name, QString caption, ui::Dialogs& dialogs);

    ui::Label RzLabel2 {QStringLiteral("RzLabel2"), QStringLiteral("Номер потока:")};
    ui::NumericEdit RzNumericEdit1 {QStringLiteral("RzNumericEdit1"), 1};
    ui::Label RzLabel1 {QStringLiteral("RzLabel1"), QStringLiteral("Вид занятий:")};
    ui::LookupSelector DBLookupComboboxEh1; // kind of classes
    ui::Label RzLabel3 {QStringLiteral("RzLabel3"), QStringLiteral("Название потока:")};

    // Longest stream name the database keeps.
    static constexpr int kNameLength = 250;

protected:
    // Refuses (with its message, opening the kind list) when no kind of
    // classes is chosen; true when one is.
    bool kindChosen();

    ui::Dialogs& m_dialogs;
};

// "Добавить поток" (Form13): a stream with the next free number, created by
// SP_insert_MIVOkrdt_MIVO_krdt_kolst and then chosen in the stream window.
class TForm13 : public StreamDialogBase {
public:
    explicit TForm13(ui::Dialogs& dialogs);

    ui::TextEdit Edit2 {QStringLiteral("Edit2")}; // the new stream's name
    ui::Label RzLabel4 {QStringLiteral("RzLabel4"), QStringLiteral("Пример:")};
    ui::Label RzLabel5 {QStringLiteral("RzLabel5"), QStringLiteral("Леч1, 3-курс, 1,2,3,4,5 -группа")};
    ui::Button RzBitBtn2 {QStringLiteral("RzBitBtn2"), QStringLiteral("Создать новый поток")};

    void FormShow() override; // the next free number
    void Edit2Exit(); // tidies the name (FirstUpperNextCamelCase)
    void RzBitBtn2Click(); // creates the stream

    // Told when the new stream is not in the stream list after the
    // procedure ran: the database did not show that it was created.
    static QString notCreatedMessage(const QString& number);
    // Told when the name is longer than the database keeps.
    static QString nameTooLongMessage();
};

// "Редактировать поток" (Form14): the chosen stream's kind of classes and
// name, written to its row of the stream list (MIVOkrdt).
class TForm14 : public StreamDialogBase {
public:
    explicit TForm14(ui::Dialogs& dialogs);

    // Bound to dop_potokname of the stream list's current row: typing edits
    // that row.
    ui::FieldEdit DBEditEh1;
    ui::Button RzBitBtn2 {QStringLiteral("RzBitBtn2"), QStringLiteral("Сохранить изменение")};

    void FormShow() override; // the stream's number and kind
    void RzBitBtn2Click(); // saves
    // Closed without saving: a name typed into the stream list's row is
    // dropped, so that nothing unsaved stays there to be saved later.
    void FormClose() override;
};

} // namespace mivo::elective
