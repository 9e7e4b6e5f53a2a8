#pragma once

#include "common/subscription.h"
#include "load/carry_forward.h"
#include "ui/controls.h"
#include "ui/dialogs.h"
#include "ui/form.h"
#include "ui/window_kind.h"

#include <QString>
#include <QVariant>

#include <memory>
#include <vector>

namespace mivo::load {

class CarryForwardDialog;
// While the dialog runs: the dialog (its kind's reference).
inline CarryForwardDialog* CarryForwardOpen = nullptr;

// "Как в прошлом году": run by runCarryForward (dialogs.run<CarryForwardKind>()).
struct CarryForwardKind : ui::KindOf<CarryForwardDialog, CarryForwardOpen> {
    static QWidget* view(CarryForwardDialog& form, ui::qt::QtDialogs& dialogs, QWidget* parent);
};

// What the dialog is opened for, as the window that opens it words it.
struct CarryRequest {
    CarryScope scope;
    QString department; // the department's name
    QString discipline; // the discipline's name when scope.entry is set
};

// Runs the dialog for a request; true when it wrote rows (or took them
// back), so that the opener reads its figures again.
bool runCarryForward(ui::Dialogs& dialogs, const CarryRequest& request);

// The preview of a carry-forward: the rows proposed from last year with a
// check mark each and the reason of every row left out; the user unchecks
// what is not wanted, chooses a teacher where last year's is gone, and
// writes. After a write the whole carry-forward can be taken back while the
// dialog is open.
class CarryForwardDialog : public ui::Form {
public:
    explicit CarryForwardDialog(ui::Dialogs& dialogs);
    ~CarryForwardDialog() override;

    ui::Label departmentCaption {QStringLiteral("departmentCaption"), QStringLiteral("Кафедра:")};
    ui::Label department {QStringLiteral("department")};
    ui::Label yearCaption {QStringLiteral("yearCaption"), QStringLiteral("Учебный год:")};
    ui::Label year {QStringLiteral("year")};
    ui::Label lastYearCaption {QStringLiteral("lastYearCaption"), QStringLiteral("Прошлый год:")};
    ui::Label lastYear {QStringLiteral("lastYear")};
    ui::Label scopeCaption {QStringLiteral("scopeCaption"), QStringLiteral("Дисциплины:")};
    ui::Label scope {QStringLiteral("scope")};

    // The share by which this year's plan may differ from last year's for
    // a row to be checked, in percent.
    ui::Label shareCaption {QStringLiteral("shareCaption"), QStringLiteral("Допустимое отличие плана, %:")};
    ui::TextEdit share {QStringLiteral("share"), QStringLiteral("20")};
    // What the rows hold; a share that is no number says so here.
    ui::Label summary {QStringLiteral("summary")};

    ui::Button checkAll {QStringLiteral("checkAll"), QStringLiteral("Отметить все")};
    ui::Button uncheckAll {QStringLiteral("uncheckAll"), QStringLiteral("Снять все отметки")};
    ui::Button writeRows {QStringLiteral("writeRows"), QStringLiteral("Записать отмеченные")};
    ui::Button undo {QStringLiteral("undo"), QStringLiteral("Отменить перенос")};
    ui::Button closeButton {QStringLiteral("closeButton"), QStringLiteral("Закрыть")};

    const CarryPreview& preview() const { return m_preview; }
    // The share allowed as read from the field (0.2 for "20"); false when
    // the field holds no number from 0 to 1000.
    bool shareValue(double* share) const;
    void setChecked(size_t row, bool checked);
    void chooseTeacher(size_t row, const QVariant& teacher);
    // The rows the last write made, as long as they may be taken back.
    const std::vector<CarriedRow>& written() const { return m_written; }
    bool changedData() const { return m_changedData; }

    // Called after the rows or their marks changed.
    Subscription onRowsChanged(std::function<void()> fn) { return m_rowsChanged.add(std::move(fn)); }

    void FormShow() override;
    void writeClick();
    void undoClick();
    // Reads the preview again (after a write or an undo).
    void reread();

private:
    void shareChanged();
    void showSummary();
    void rowsChanged();

    ui::Dialogs& m_dialogs;
    CarryRequest m_request;
    CarryPreview m_preview;
    std::vector<CarriedRow> m_written;
    bool m_changedData = false;
    Subscription m_shareListener;
    Listeners<> m_rowsChanged;
};

} // namespace mivo::load
