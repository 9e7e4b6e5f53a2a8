#pragma once

#include <QString>
#include <QStringList>

namespace mivo::app {

// --create-demo: writes Data/QOR and creates Data/demo.sqlite beside the
// executable when they are missing. Returns what was done, for the console.
// Throws db::DbError.
QString createDemoBesideExecutable(const QString& exeFolder, int scale);

// --write-settings SERVER CATALOGUE USER PASSWORD: writes Data/QOR.
QString writeSettingsBesideExecutable(const QString& exeFolder, const QStringList& values);

} // namespace mivo::app
