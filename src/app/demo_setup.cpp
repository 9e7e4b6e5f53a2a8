#include "app/demo_setup.h"

#include "auth/settings_file.h"
#include "db/db_error.h"
#include "demo/demo_database.h"

#include <QDir>
#include <QFileInfo>
#include <QTextStream>

namespace mivo::app {

QString createDemoBesideExecutable(const QString& exeFolder, int scale)
{
    QDir dir(exeFolder);
    if (!dir.mkpath(QStringLiteral("Data")))
        throw db::DbError(QStringLiteral("Не удаётся создать папку %1").arg(dir.filePath(QStringLiteral("Data"))));
    const QString data = dir.filePath(QStringLiteral("Data"));
    QStringList done;

    const QString dbFile = QDir(data).filePath(QString(db::demo::kServerName));
    if (QFileInfo::exists(dbFile)) {
        done << QStringLiteral("База %1 уже есть.").arg(QDir::toNativeSeparators(dbFile));
    } else {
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
        done << QStringLiteral("Создана база %1.").arg(QDir::toNativeSeparators(dbFile));
    }

    const QString settings = QDir(data).filePath(QStringLiteral("QOR"));
    if (QFileInfo::exists(settings)) {
        done << QStringLiteral("Файл настроек %1 уже есть.").arg(QDir::toNativeSeparators(settings));
    } else {
        auth::writeSettingsFile(settings, QString(db::demo::kServerName), QString(db::demo::kCatalogue),
                                QString(db::demo::kSettingsUser), QString(db::demo::kSettingsPassword));
        done << QStringLiteral("Записан файл настроек %1.").arg(QDir::toNativeSeparators(settings));
    }
    return done.join(QLatin1Char('\n'));
}

QString writeSettingsBesideExecutable(const QString& exeFolder, const QStringList& values)
{
    QDir dir(exeFolder);
    if (!dir.mkpath(QStringLiteral("Data")))
        throw db::DbError(QStringLiteral("Не удаётся создать папку %1").arg(dir.filePath(QStringLiteral("Data"))));
    const QString settings = dir.filePath(QStringLiteral("Data/QOR"));
    auth::writeSettingsFile(
        settings, values.value(0), values.value(1), values.value(2), values.value(3),
        values.size() > 4 ? values.at(4).toInt() : auth::SettingsFile::kDefaultStatementTimeout,
        values.size() > 5 ? values.at(5).toInt() : auth::SettingsFile::kDefaultLockTimeout);
    return QStringLiteral("Записан файл настроек %1.").arg(QDir::toNativeSeparators(settings));
}

} // namespace mivo::app
