#pragma once

#include "common/subscription.h"
#include "ui/controls.h"

#include <QString>
#include <QVariant>

#include <functional>
#include <map>

namespace mivo::db {
class Dataset;
}

namespace mivo::load {

// The year of the teacher of the row being worked on, shown under a work
// window's grid while the user distributes: the hours the teacher carries in
// the department over the academic year, regular and elective load rows
// together, by half-year, as saved, and with the change of the current row
// that is not saved yet ("Петров Пётр Петрович за учебный год на кафедре:
// осеннее полугодие 120 ч, весеннее полугодие 96 ч, всего 216 ч; с
// изменением строки: весеннее полугодие 102 ч, всего 222 ч (+6)").
//
// The saved hours are read with one statement when the teacher (or the
// department or year) changes, and again after anything was written through
// the connection or the rows were read again; the unsaved part is worked
// out from the row's edit buffer (its values against those it was read
// with), so typing sends nothing. Plan hours (plan_fakt 0) are the total;
// hours marked as done (plan_fakt 1) are named apart when there are any.
class TeacherYear {
public:
    // The window's choice the year is read for.
    struct Choice {
        QVariant department;
        QVariant year;
        QVariant halfYear; // of the rows in the grid
    };
    // The teacher of the current row as the window knows it (in the
    // distribution window the row's own teacher, in the elective window the
    // stream's); a null id: none.
    struct Teacher {
        QVariant id;
        QString name;
    };

    // rows: the grid's load rows (their hour fields, id_teacher,
    // plan_fakt); halfYears: the list of half-years (id_w_s, p42) for their
    // names.
    TeacherYear(db::Dataset& rows, const db::Dataset& halfYears, std::function<Choice()> choice,
                std::function<Teacher()> teacher);
    ~TeacherYear();
    TeacherYear(const TeacherYear&) = delete;
    TeacherYear& operator=(const TeacherYear&) = delete;

    // The line the window shows; empty while there is no current row.
    ui::Label caption {QStringLiteral("teacherYear")};

    // Reading needs someone to look: until a view shows the line (or a test
    // asks), nothing is read or worked out.
    void setShown(bool shown);
    bool shown() const { return m_shown; }
    // Works the line out again (the window's choice changed).
    void update();
    // The user is typing into a cell of the current row: the field and the
    // value the text would write count as the row's (field -1: nothing
    // typed). Forgotten at the next change of the rows.
    void typing(int field, const QVariant& value);

    // The hours of one half-year: the plan and what is marked as done.
    struct Hours {
        double plan = 0;
        double fact = 0;
    };
    // What the line shows: saved per half-year (id_w_s), and with the
    // current row's unsaved change.
    const std::map<qint64, Hours>& saved() const { return m_saved; }
    const std::map<qint64, Hours>& withChange() const { return m_withChange; }
    // Statements sent so far (each reading of a teacher's year is one).
    int reads() const { return m_reads; }

private:
    void read(const QVariant& teacher, const Choice& choice);
    QString halfYearName(qint64 id) const;
    QString text(const std::map<qint64, Hours>& hours) const;

    db::Dataset& m_rows;
    const db::Dataset& m_halfYears;
    std::function<Choice()> m_choice;
    std::function<Teacher()> m_teacher;
    Subscription m_rowsListener;
    Subscription m_writeObserver;
    bool m_shown = false;
    bool m_stale = true;
    QString m_readFor; // teacher, department and year of m_saved
    std::map<qint64, Hours> m_saved;
    std::map<qint64, Hours> m_withChange;
    int m_reads = 0;
    int m_typedField = -1;
    QVariant m_typedValue;
    double rowHoursNow(int row) const;
};

} // namespace mivo::load
