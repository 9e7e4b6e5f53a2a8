/*
 * Runs the carry-forward dialog and reports whether it changed data. runCarryForward puts the
 * request in file-level state, the dialog's constructor copies it, and the destructor writes back
 * whether anything was written or taken back. The dialog holds a CarryPreview read through
 * CarryForward on the shared connection, and the user's marks and teacher choices live in its
 * rows. Every change passes through rowsChanged, which refreshes the summary, enables the write
 * button and notifies listeners such as the table view. Write and undo both call CarryForward,
 * keep the carried rows in m_written for undo, and read the preview again, carrying the user's
 * decisions over by row key.
 */
#include "load/carry_forward_dialog.h"

#include "common/globals.h"
#include "db/data_module.h"
#include "main/main_window.h"

#include <QDateTime>
#include <QHash>
#include <QSet>
#include <QLocale>

#include <cmath>

namespace mivo::load {

namespace {

// The request of the run in progress, and what came of it.
const CarryRequest* s_request = nullptr;
// Written from the dialog's destructor and returned by runCarryForward. It is reset to false at
// the start of each run, so a run that writes nothing reports no change.
bool s_changedData = false;

// "…" and the rest counted, for lists of rows in a message box that must
// stay on the screen.
QString listed(const QStringList& lines, int most = 12)
{
    // Example: 15 lines with most = 12 show the first 12, then one more item counting the
    // remaining 3. Each item, the first included, gets its own bullet line from the join below.
    QStringList shown = lines.mid(0, most);
    if (lines.size() > most)
        shown << QStringLiteral("… и ещё %1").arg(lines.size() - most);
    return QStringLiteral("\n• ") + shown.join(QStringLiteral("\n• "));
}

// Whole seconds, as every save of a load row is stamped: the stamp is
// compared when the row is deleted.
QDateTime stampNow()
{
    QDateTime now = QDateTime::currentDateTime();
    // The time is rebuilt from hour, minute and second, which drops the milliseconds: 10:15:07.842
    // becomes 10:15:07. This matches how saves of load rows are stamped.
    now.setTime(QTime(now.time().hour(), now.time().minute(), now.time().second()));
    return now;
}

// Keeps the busy cursor for as long as it lives.
class Busy {
public:
    // The constructor turns the busy state on and the destructor turns it off, so an exception
    // from the wrapped call still clears it. Copying is deleted, so exactly one object clears each
    // busy state it set.
    explicit Busy(ui::Dialogs& dialogs) : m_dialogs(dialogs) { m_dialogs.busy(true); }
    ~Busy() { m_dialogs.busy(false); }
    Busy(const Busy&) = delete;
    Busy& operator=(const Busy&) = delete;

private:
    ui::Dialogs& m_dialogs;
};

} // namespace

bool runCarryForward(ui::Dialogs& dialogs, const CarryRequest& request)
{
    // The dialog is built by dialogs.run with only a Dialogs reference, so the request reaches it
    // through this pointer. The pointer is valid only during this call, and Forget clears it on
    // every exit, exceptions included.
    s_request = &request;
    s_changedData = false;
    struct Forget {
        ~Forget() { s_request = nullptr; }
    } forget;
    dialogs.run<CarryForwardKind>();
    return s_changedData;
}

CarryForwardDialog::CarryForwardDialog(ui::Dialogs& dialogs)
    : ui::Form(QStringLiteral("CarryForwardDialog"), QStringLiteral("Как в прошлом году")), m_dialogs(dialogs)
{
    // A dialog built outside runCarryForward keeps a default-constructed request.
    if (s_request)
        m_request = *s_request;
    checkAll.onClick = [this] {
        // Only rows whose checkable() is true get a mark, so rows left out for a reason stay
        // unchecked.
        for (CarryRow& row : m_preview.rows)
            row.checked = row.checkable();
        rowsChanged();
    };
    uncheckAll.onClick = [this] {
        for (CarryRow& row : m_preview.rows)
            row.checked = false;
        rowsChanged();
    };
    writeRows.onClick = [this] { writeClick(); };
    undo.onClick = [this] { undoClick(); };
    closeButton.onClick = [this] { closeWith(ui::ModalResult::Cancel); };
    undo.setEnabled(false);
    // The subscription is held in a member for the dialog's lifetime, so edits to the share field
    // reach shareChanged.
    m_shareListener = share.onChanged([this] { shareChanged(); });
}

CarryForwardDialog::~CarryForwardDialog()
{
    // This hands the result to runCarryForward, which reads s_changedData after dialogs.run
    // returns.
    s_changedData = m_changedData;
}

bool CarryForwardDialog::shareValue(double* value) const
{
    // A decimal comma or point, as the user types it.
    bool ok = false;
    // Commas become points and the C locale parses the text, so "12,5" and "12.5" both give 0.125.
    // An empty or non-numeric field leaves ok false. On failure *value is left untouched, and the
    // limits are inclusive, so "1000" gives 10.0.
    const double percent = QLocale::c().toDouble(share.text().trimmed().replace(QLatin1Char(','), QLatin1Char('.')), &ok);
    if (!ok || !std::isfinite(percent) || percent < 0 || percent > 1000)
        return false;
    *value = percent / 100.0;
    return true;
}

void CarryForwardDialog::FormShow()
{
    department.setCaption(m_request.department);
    // With a discipline in the request only that discipline is shown. Without one, the scope is
    // every discipline of the department for the year.
    scope.setCaption(m_request.scope.entry ? m_request.discipline : QStringLiteral("все дисциплины кафедры за год"));
    reread();
}

namespace {

// A row of a preview as the same row of the preview read again.
QString rowKey(const CarryRow& row)
{
    // A row of the new preview matches an old one only when kind, entry, target and source row are
    // all equal. A row whose target changed counts as new and gets default marks.
    return QStringLiteral("%1:%2:%3:%4").arg(int(row.kind)).arg(row.entry).arg(row.target).arg(row.sourceRow);
}

} // namespace

void CarryForwardDialog::reread()
{
    double s = 0.2;
    // shareValue leaves s alone when the field does not parse, so an unreadable field reads the
    // preview with the default 20%.
    shareValue(&s);
    // What the user decided stays decided: rows unchecked, teachers chosen.
    QSet<QString> unchecked;
    QHash<QString, QVariant> chosen;
    for (const CarryRow& row : m_preview.rows) {
        // Only proposed rows (no reason) that the user unchecked are remembered. Rows left out for
        // a reason are never checked anyway.
        if (!row.checked && row.reason == CarryReason::None)
            unchecked.insert(rowKey(row));
        if (row.teacherGone && !row.teacher.isNull())
            chosen.insert(rowKey(row), row.teacher);
    }
    {
        Busy busy(m_dialogs);
        // The preview is rebuilt with the busy cursor on, and the cursor is cleared before the
        // user's decisions are put back.
        m_preview = CarryForward(app::DM->ADOCon).preview(m_request.scope, s);
    }
    for (size_t i = 0; i < m_preview.rows.size(); ++i) {
        const QString key = rowKey(m_preview.rows[i]);
        // chooseTeacher is reapplied through the preview rather than by assigning the field, so
        // whatever it derives from the teacher is redone for the new row.
        if (chosen.contains(key))
            m_preview.chooseTeacher(i, chosen.value(key));
        if (unchecked.contains(key))
            m_preview.rows[i].checked = false;
    }
    year.setCaption(m_preview.yearName);
    lastYear.setCaption(m_preview.lastYear ? m_preview.lastYearName
                                           : QStringLiteral("нет: в базе нет предыдущего учебного года"));
    rowsChanged();
}

void CarryForwardDialog::shareChanged()
{
    double s = 0;
    // With an unreadable share the marks stay as they were. Only the summary changes, to say the
    // share is not a number.
    if (!shareValue(&s)) {
        showSummary();
        return;
    }
    // applyShare recomputes the rows against the new share; rowsChanged then repaints the summary
    // and the table.
    m_preview.applyShare(s);
    rowsChanged();
}

void CarryForwardDialog::setChecked(size_t row, bool checked)
{
    // An index past the end is ignored. The table only sends indexes it was told about.
    if (row >= m_preview.rows.size())
        return;
    CarryRow& r = m_preview.rows[row];
    // A request to check a row that is not checkable leaves it unchecked.
    r.checked = checked && r.checkable();
    rowsChanged();
}

void CarryForwardDialog::chooseTeacher(size_t row, const QVariant& teacher)
{
    m_preview.chooseTeacher(row, teacher);
    rowsChanged();
}

void CarryForwardDialog::rowsChanged()
{
    showSummary();
    writeRows.setEnabled(m_preview.checkedCount() > 0);
    // Listeners run last, after the summary and the write button reflect the new state.
    m_rowsChanged.notify();
}

void CarryForwardDialog::showSummary()
{
    double s = 0;
    if (!shareValue(&s)) {
        summary.setCaption(QStringLiteral("Допустимое отличие плана: введите число процентов от 0 до 1000 "
                                          "(сейчас «%1»); отметки не пересчитаны.")
                               .arg(share.text()));
        return;
    }
    int proposed = 0;
    for (const CarryRow& row : m_preview.rows)
        proposed += row.reason == CarryReason::None ? 1 : 0;
    summary.setCaption(QStringLiteral("Строк: %1, предложено: %2, отмечено: %3, не переносится: %4")
                           .arg(m_preview.rows.size())
                           .arg(proposed)
                           .arg(m_preview.checkedCount())
                           .arg(int(m_preview.rows.size()) - proposed));
}

void CarryForwardDialog::writeClick()
{
    if (m_preview.checkedCount() == 0) {
        m_dialogs.message(QStringLiteral("Не отмечено ни одной строки."), caption(), ui::MsgButton::Ok,
                          ui::Icon::Information);
        return;
    }
    CarryWriteResult result;
    {
        Busy busy(m_dialogs);
        // The progress callback ignores its two counts and only pumps events, so the window
        // repaints during a long write.
        result = CarryForward(app::DM->ADOCon)
                     .write(m_preview, app::Form4->QOR_User, stampNow(), [this](int, int) { m_dialogs.processEvents(); });
    }
    // Written rows are added to the rows of earlier writes, so undo takes back every write made
    // since the dialog opened.
    if (!result.written.empty()) {
        m_changedData = true;
        for (CarriedRow& row : result.written)
            m_written.push_back(std::move(row));
    }
    undo.setEnabled(!m_written.empty());
    // The rows written now stand in their groups: the preview says so.
    reread();

    QString text = QStringLiteral("Записано строк: %1.").arg(result.written.size());
    if (!result.skipped.isEmpty())
        text += QStringLiteral("\n\nНе записаны, потому что у группы (потока) уже есть строки:") + listed(result.skipped);
    if (!result.failed.isEmpty())
        text += QStringLiteral("\n\nБаза данных отказала в записи, эти дисциплины не записаны:") + listed(result.failed);
    if (!m_written.empty())
        text += QStringLiteral("\n\nПока это окно открыто, перенос можно отменить кнопкой «Отменить перенос»: "
                               "удаляются строки, которые никто не изменил после записи.");
    m_dialogs.message(text, caption(), ui::MsgButton::Ok,
                      result.failed.isEmpty() && result.skipped.isEmpty() ? ui::Icon::Information
                                                                          : ui::Icon::Warning);
}

void CarryForwardDialog::undoClick()
{
    if (m_written.empty())
        return;
    const ui::MsgButton answer = m_dialogs.message(
        QStringLiteral("Удалить строки, записанные переносом (%1)? Строки, которые изменили после записи, "
                       "останутся.")
            .arg(m_written.size()),
        caption(), ui::MsgButton::Yes | ui::MsgButton::No, ui::Icon::Question);
    if (answer != ui::MsgButton::Yes)
        return;
    CarryUndoResult result;
    {
        Busy busy(m_dialogs);
        // The rows undo could not remove become the new m_written, so another undo can try them
        // again.
        result = CarryForward(app::DM->ADOCon).undo(m_written);
    }
    m_written = result.remaining;
    // This is set even when nothing was removed, so the opener reads its figures again after any
    // confirmed undo.
    m_changedData = true;
    undo.setEnabled(!m_written.empty());
    reread();

    QString text = QStringLiteral("Удалено строк: %1.").arg(result.removed);
    if (!result.kept.isEmpty())
        text += QStringLiteral("\n\nОставлены, потому что их изменили или удалили после переноса:") + listed(result.kept);
    if (!result.failed.isEmpty())
        text += QStringLiteral("\n\nНе удалены:") + listed(result.failed);
    m_dialogs.message(text, caption(), ui::MsgButton::Ok,
                      result.kept.isEmpty() && result.failed.isEmpty() ? ui::Icon::Information : ui::Icon::Warning);
}

} // namespace mivo::load
