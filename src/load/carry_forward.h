#pragma once

#include <QDateTime>
#include <QSet>
#include <QString>
#include <QStringList>
#include <QVariant>
#include <QVariantMap>

#include <functional>
#include <vector>

namespace mivo::db {
class Connection;
}

// "Как в прошлом году": last year's distribution of a department carried
// forward to the year being distributed. Every summer most disciplines,
// groups and teachers are last year's; this proposes the rows the
// department would make by hand, lets the user look at them first, writes
// the chosen ones and can take them back. No widgets: the dialog that shows
// a preview is load/carry_forward_dialog.
namespace mivo::load {

// What is carried forward.
struct CarryScope {
    qint64 department = 0;
    qint64 year = 0; // the academic year being distributed
    qint64 entry = 0; // 0: every curriculum entry of the year; else this one only
};

// Why a row of the preview is not written as it stands.
enum class CarryReason {
    None, // proposed, written when checked
    NoMatch, // nothing last year to carry from
    TeacherGone, // last year's teacher no longer works for the department: choose one
    TargetHasRows, // the group (stream) already has load rows this year
    PlanDiffers, // this year's plan differs from last year's by more than the share allowed
};

// One proposed load row: for a group of a curriculum entry (a row of MIVO)
// or for an elective stream (a row of MIVOkrdt).
struct CarryRow {
    enum class Kind { Group, Stream };
    Kind kind = Kind::Group;

    // --- where it goes (this year) -----------------------------------------
    // The curriculum entry (id_educ_sh); a stream's rows belong to the
    // discipline's elective entries of the semester and carry the first.
    qint64 entry = 0;
    QString discipline;
    QString semester;
    qint64 group = 0; // Kind::Group: id_group
    // What the row is for, as the user reads it: the group's name, or the
    // stream ("поток 2, очная").
    QString target;
    // The columns besides teacher, hours and stamp, as they are written
    // (id_educ_sh, id_group ... or the stream's keys); column -> value.
    QVariantMap columns;

    // --- where it comes from (last year) ----------------------------------
    qint64 sourceRow = 0; // id_mivo / id_mivoKrdt; 0: none
    QVariant lastTeacher;
    QString lastTeacherName;
    // Kinds of hours last year's row had that no plan gives a figure for
    // (not carried): "Прием зачета 6".
    QStringList notCarried;

    // --- what is proposed --------------------------------------------------
    QVariant teacher; // null: nobody (last year's teacher is gone, none chosen yet)
    QString teacherName;
    // Hours per kind of db::hourKinds(), in its order; null: none.
    std::vector<QVariant> hours;
    // The largest change of a planned kind of hours against last year's
    // plan of the entry, as a share of last year's (0.25: 25 %); infinite
    // when a kind is planned this year and was not last year.
    double planChange = 0;

    // --- facts the reason follows from --------------------------------------
    bool noMatch = false;
    bool teacherGone = false;
    bool targetHasRows = false;

    CarryReason reason = CarryReason::None;
    bool checked = false;

    // Whether the user may check the row: something to write, a teacher,
    // and no row of this year in its way.
    bool checkable() const { return !noMatch && !targetHasRows && !teacher.isNull(); }
    // The hours as the preview shows them: "лекц. 36, практ. 72".
    QString hoursText() const;
    // The row for messages: "Факультетская терапия, Л-401, Иванов И. И.".
    QString describe() const;
};

// The reason as the preview words it; percent is the share allowed.
QString carryReasonText(CarryReason reason, int percent);

// A preview: the rows proposed for a scope, with what they were read for.
struct CarryPreview {
    CarryScope scope;
    QString yearName; // "2027-2028"
    qint64 lastYear = 0; // 0: the database has no year before it
    QString lastYearName;
    // The department's teachers who may take load (id, full name), for the
    // choice of a teacher where last year's is gone.
    std::vector<std::pair<qint64, QString>> teachers;
    std::vector<CarryRow> rows;
    // The elective streams this year already has ("discipline:semester:
    // teacher:subgroup:o_z"): a stream given another teacher is checked
    // against them.
    QSet<QString> streamsThisYear;

    // The reason of every row for the share allowed (0.2: 20 %); a row
    // whose reason changes gets its default check (checked when there is no
    // reason), the others keep the user's.
    void applyShare(double share);
    // Gives a row whose teacher is gone the teacher chosen (null: none
    // again); the row is checked when it may be.
    void chooseTeacher(size_t row, const QVariant& teacher);
    int checkedCount() const;

private:
    void decide(CarryRow& row);
    double m_share = 0.2;
};

// A row that a carry-forward wrote, as the database stored it.
struct CarriedRow {
    CarryRow::Kind kind = CarryRow::Kind::Group;
    qint64 id = 0;
    QVariantMap stored; // every column as read back after the INSERT
    QString what; // CarryRow::describe()
};

struct CarryWriteResult {
    std::vector<CarriedRow> written;
    // Rows not written, each named with its cause: a row that appeared in
    // the group meanwhile, an entry whose transaction the database refused.
    QStringList skipped;
    QStringList failed;
};

struct CarryUndoResult {
    int removed = 0;
    QStringList kept; // changed (or removed) by someone else since: kept, named
    QStringList failed; // the database refused, or did not say: named with its text
    // The rows of `failed`, which may still be taken back.
    std::vector<CarriedRow> remaining;
};

// The engine: reads a preview, writes the checked rows, takes them back.
class CarryForward {
public:
    explicit CarryForward(db::Connection& connection);

    // Reads everything the preview needs with a fixed number of statements,
    // whatever the size of the department.
    CarryPreview preview(const CarryScope& scope, double share = 0.2);

    // Writes the checked rows: one transaction per curriculum entry (an
    // elective discipline's streams of a semester count as one), each row
    // stamped with the user and the time. The groups (streams) are checked
    // again inside the transaction: a row of this year that appeared since
    // the preview keeps its group (stream) from being written, and the
    // rows so left out are named. An entry the database refuses is rolled
    // back whole and named with the database's text. progress(done, total)
    // is called after each entry.
    CarryWriteResult write(const CarryPreview& preview, const QString& user, const QDateTime& stamp,
                           const std::function<void(int, int)>& progress = {});

    // Deletes the rows written, each only while it still holds every value
    // it was written with (its stamp among them), as a delete of the grids
    // checks it: a row someone changed since is kept and named.
    CarryUndoResult undo(const std::vector<CarriedRow>& rows);

private:
    db::Connection& m_connection;
};

} // namespace mivo::load
