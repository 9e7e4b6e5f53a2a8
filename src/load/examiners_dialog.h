#pragma once

#include "common/globals.h"
#include "db/dataset.h"
#include "ui/controls.h"
#include "ui/dialogs.h"
#include "ui/form.h"
#include "ui/grid.h"
#include "ui/window_kind.h"

#include <QString>

// "Список экзаменаторов" (Form8): the examiners of the curriculum entry
// chosen in the distribution window (rows of MIVO_examenator), edited in a
// grid. Every row saved here is tied to the distribution window's current
// load row and stamped with the user's id and the time.
namespace mivo::load {

class TForm8;
// The examiners of the distribution window's row: run by dialogs.run<ExaminersKind>(); app::Form8 while it runs.
struct ExaminersKind : ui::KindOf<TForm8, app::Form8> {
    static QWidget* view(TForm8& form, ui::qt::QtDialogs& dialogs, QWidget* parent);
};

class TForm8 : public ui::Form {
public:
    explicit TForm8(ui::Dialogs& dialogs);
    ~TForm8() override;

    // The dialog's own dataset, written one row at a time on each save and
    // delete. Declared before the grid, which follows it.
    db::Dataset ADOQ_MIVO_examenator;

    // --- top band (RzGroupBox1) ---------------------------------------------
    ui::Label RzLabel16 {QStringLiteral("RzLabel16"), QStringLiteral("Кафедра:")};
    ui::Label RzLabel2 {QStringLiteral("RzLabel2"), QStringLiteral("Кафедра")};
    ui::Label RzLabel17 {QStringLiteral("RzLabel17"), QStringLiteral("Уч. год:")};
    ui::Label RzLabel3 {QStringLiteral("RzLabel3"), QStringLiteral("Уч. год+ семестр")};
    ui::Label RzLabel18 {QStringLiteral("RzLabel18"), QStringLiteral("Факультет:")};
    ui::Label RzLabel5 {QStringLiteral("RzLabel5"), QStringLiteral("Факультет")};
    ui::Label RzLabel19 {QStringLiteral("RzLabel19"), QStringLiteral("Дисциплина:")};
    ui::Label RzLabel6 {QStringLiteral("RzLabel6"), QStringLiteral("Дисциплина")};
    ui::Label RzLabel20 {QStringLiteral("RzLabel20"), QStringLiteral("Преподаватель:")};
    ui::Label RzLabel7 {QStringLiteral("RzLabel7"), QStringLiteral("Преподаватель")};

    // --- button band (RzGroupBox2) ------------------------------------------
    ui::Button RzBitBtn2 {QStringLiteral("RzBitBtn2"), QStringLiteral("Добавить")};
    ui::Button RzBitBtn3 {QStringLiteral("RzBitBtn3"), QStringLiteral("Сохранить")};
    ui::Button RzBitBtn7 {QStringLiteral("RzBitBtn7"), QStringLiteral("Удалить")};

    // Examiner's name, hours and grade-sheet flag.
    ui::Grid DBGridEh1;

    void FormShow() override;
    void RzBitBtn2Click(); // "Добавить": a new row at the current position
    void RzBitBtn3Click(); // "Сохранить": saves a pending change, says "Сохранено"
    void RzBitBtn7Click(); // "Удалить": deletes the current row at once, says "Удалено"
    // Before every save: the entry, the load row, the user and the time.
    void ADOQ_MIVO_examenatorBeforePost(db::Dataset& dataset);
    // Before the window closes: a pending change is saved, then the dataset
    // closes (a new row never filled in is dropped). A refused save stops
    // the closing (the error reaches the caller).
    bool FormCloseQuery() override;

private:
    ui::Dialogs& m_dialogs;
};

} // namespace mivo::load
