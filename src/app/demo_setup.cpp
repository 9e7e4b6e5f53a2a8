#include "app/demo_setup.h"

#include "auth/settings_file.h"
#include "db/db_error.h"
#include "demo/demo_database.h"

#include <QDir>
#include <QFileInfo>
#include <QTextStream>

namespace mivo::app {

namespace {

QString native(const QString& path)
{
    return QDir::toNativeSeparators(path);
}

void makeFolderFor(const QString& file)
{
    const QString folder = QFileInfo(file).absolutePath();
    if (!QDir().mkpath(folder))
        throw db::DbError(QStringLiteral("Не удаётся создать папку %1").arg(native(folder)));
}

// Creates the demo database (or a large one, scale > 0) with its progress on
// the console.
void createDemoFile(const QString& dbFile, int scale)
{
    db::demo::DemoOptions options;
    options.scale = scale;
    int lastPercent = -1;
    QTextStream err(stderr);
    db::demo::createDemoDatabase(dbFile, options, [&](int percent, const QString& stage) {
        if (percent != lastPercent) {
            lastPercent = percent;
            err << QStringLiteral("\r%1% %2").arg(percent, 3).arg(stage) << Qt::flush;
        }
    });
    if (lastPercent >= 0)
        err << Qt::endl;
}

QString demoFile(const auth::ProgramPlaces& places)
{
    return QDir(places.dataFolder).filePath(QString(db::demo::kServerName));
}

} // namespace

QString createDemo(const auth::ProgramPlaces& places, int scale)
{
    QStringList done;
    const QString dbFile = demoFile(places);
    if (QFileInfo::exists(dbFile)) {
        done << QStringLiteral("База %1 уже есть.").arg(native(dbFile));
    } else {
        makeFolderFor(dbFile);
        createDemoFile(dbFile, scale);
        done << QStringLiteral("Создана база %1.").arg(native(dbFile));
    }

    const QString found = auth::findSettingsFile(places);
    if (!found.isEmpty()) {
        done << QStringLiteral("Файл настроек %1 уже есть.").arg(native(found));
    } else {
        const QString settings = places.settingsFiles.front();
        makeFolderFor(settings);
        auth::writeSettingsFile(settings, QString(db::demo::kServerName), QString(db::demo::kCatalogue),
                                QString(db::demo::kSettingsUser), QString(db::demo::kSettingsPassword));
        done << QStringLiteral("Записан файл настроек %1.").arg(native(settings));
    }
    return done.join(QLatin1Char('\n'));
}

QString writeSettings(const auth::ProgramPlaces& places, const QStringList& values, const QString& file)
{
    const QString settings = file.isEmpty() ? places.adminSettings : file;
    try {
        makeFolderFor(settings);
        auth::writeSettingsFile(
            settings, values.value(0), values.value(1), values.value(2), values.value(3),
            values.size() > 4 ? values.at(4).toInt() : auth::SettingsFile::kDefaultStatementTimeout,
            values.size() > 5 ? values.at(5).toInt() : auth::SettingsFile::kDefaultLockTimeout);
    } catch (const db::DbError& e) {
        // An installed copy's computer-wide file is the administrator's.
        if (!places.installed || settings != places.adminSettings || places.settingsFiles.size() < 2)
            throw;
        throw db::DbError(e.text()
                          + QStringLiteral("\nОбщие настройки записывает администратор (от имени root). Свои "
                                           "настройки пользователь записывает с параметром --file %1")
                                .arg(native(places.settingsFiles.front())));
    }
    return QStringLiteral("Записан файл настроек %1.").arg(native(settings));
}

QString createDemoOnFirstRun(const auth::ProgramPlaces& places,
                             const std::function<void(int percent, const QString& stage)>& progress)
{
    if (!places.installed)
        return {};
    auth::SettingsFile settings;
    try {
        settings = auth::readProgramSettings(places);
    } catch (const db::DbError&) {
        return {}; // the login tells what is wrong with the settings
    }
    const QString dbFile = demoFile(places);
    if (settings.server.trimmed() != QString(db::demo::kServerName) || QFileInfo::exists(dbFile))
        return {};
    makeFolderFor(dbFile);
    db::demo::createDemoDatabase(dbFile, db::demo::DemoOptions {}, progress);
    return QStringLiteral("Создана демонстрационная база %1.").arg(native(dbFile));
}

} // namespace mivo::app
