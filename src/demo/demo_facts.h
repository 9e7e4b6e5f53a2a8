#pragma once

#include <QStringView>

// Facts of the small demo database (scale 0) that the first walk in the
// README, the tests and the benchmark rely on, by name. The generator checks
// every one of them after making a small database, so a change of the demo
// data that moves one fails loudly where it is made, not in a far test.
namespace mivo::db::demo::facts {

// Calendar.
inline constexpr int kAutumnHalfYear = 1; // w_s "Осеннее полугодие"
inline constexpr int kSpringHalfYear = 2; // w_s "Весеннее полугодие"
inline constexpr int kEarlierYear = 3; // the academic year before the current one

// The first walk of "demo" (Кафедра внутренних болезней, current year): the
// spring half-year, 6th semester and "Пропедевтика внутренних болезней" lead
// straight to group М-301 and its two load rows.
inline constexpr int kSemester6 = 6;
inline constexpr int kSemester7 = 7; // the only semester of the autumn half-year
inline constexpr int kFacultyOfSemester6 = 5; // "Медико-профилактический факультет"
inline constexpr int kPropaedeutics = 36; // id_educ_sh, exam, module "Терапия"
inline constexpr int kGroupM301 = 59; // "М-301", its only group
inline constexpr QStringView kGroupM301Name {u"М-301"};

// Semester 7, faculty 1: an exam discipline without marks and a credit with
// marks.
inline constexpr int kFaculty1 = 1;
inline constexpr int kExamWithoutMarks = 32;
inline constexpr int kCreditWithMarks = 33;

} // namespace mivo::db::demo::facts
