#pragma once

#include <QString>

namespace mivo::test {

// The account the embedded fixture database accepts (sys_logins).
inline const QString kFixtureAppUser = QStringLiteral("mivo_app");
inline const QString kFixtureAppPassword = QStringLiteral("App#1");

// Creates a small database of known rows on the demo schema: two
// departments, four teachers, curriculum entries regular and elective, groups
// with students, load rows, examiners, streams with registrations, and
// stand-in procedures and the teacher function with the parameters the
// program passes (plus a few procedures that exercise the procedure runner).
void createEmbeddedFixture(const QString& file);

// Runs the statements of a script one by one on a file, split as SQLite reads
// them (";" inside literals and comments does not split).
void runStatements(const QString& file, const QString& script);

} // namespace mivo::test
