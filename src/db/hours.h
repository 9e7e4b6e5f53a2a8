#pragma once

#include <QString>

// The hours of a load row (lectures, practicals, credits accepted ...) as
// academic hours. Every place that takes hours from the user, and every
// statement that writes them, checks them against the same range.
namespace mivo::db {

// The most academic hours one hour field of one load row may hold, and the
// least (as a negative number). A full teaching position is 600 to 900
// academic hours a year, and a load row is one kind of work of one teacher
// for one discipline and group: even a lecture stream with hundreds of
// students or hours derived from student counts stay in the hundreds. Ten
// thousand is ten full positions in one cell, so a larger value is a typing
// slip (an extra digit or several), while every genuine value passes. Up to
// this size a value is written into a statement as plain digits, never in
// exponent form.
//
// Nothing in the load forbids a negative number (a correction of hours
// already counted), so negative hours are kept, bounded the same way.
inline constexpr double kMaxHours = 10000.0;

// Empty when `hours` may be stored in an hour field: a finite number from
// -kMaxHours to kMaxHours. Otherwise the reason, in Russian, ready to show
// to the user.
QString hoursProblem(double hours);

// Whether `hours` may be stored in an hour field (hoursProblem is empty).
bool hoursAreValid(double hours);

// Throws DbError with hoursProblem's text when `hours` may not be stored.
void requireValidHours(double hours);

} // namespace mivo::db
