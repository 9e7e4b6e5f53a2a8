#pragma once

#include <QString>
#include <QStringList>

#include <functional>

namespace mivo::auth {
struct ProgramPlaces;
}

namespace mivo::app {

// --create-demo: creates the demo database in the copy's data folder (Data
// beside a portable executable, the user's data folder of an installed copy)
// and, when no settings file is found, writes one naming it (Data/QOR, or
// the user's own settings of an installed copy). Returns what was done, for
// the console. Throws db::DbError.
QString createDemo(const auth::ProgramPlaces& places, int scale);

// --write-settings SERVER CATALOGUE USER PASSWORD [STATEMENT [LOCK]]: writes
// the given file, or, when none is given, the file the administrator writes
// (Data/QOR of a portable copy, the computer's settings of an installed one).
QString writeSettings(const auth::ProgramPlaces& places, const QStringList& values, const QString& file = {});

// The first start of an installed copy: when the settings in force name the
// demo database and the user's data folder does not have it yet, creates it
// there, telling progress (0..100 and the stage). Returns what was done
// (empty for nothing); a portable copy, other settings or missing ones are
// left to the login. Throws db::DbError.
QString createDemoOnFirstRun(const auth::ProgramPlaces& places,
                             const std::function<void(int percent, const QString& stage)>& progress);

} // namespace mivo::app
