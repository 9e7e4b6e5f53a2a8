#include "auth/settings_file.h"

#include "auth/md5_digest.h"
#include "db/db_error.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QSaveFile>
#include <QStandardPaths>

#include <algorithm>

namespace mivo::auth {

namespace {

// Offsets of the record.
constexpr int kUserSlot = 0;
constexpr int kPasswordSlot = 20;
constexpr int kUserLength = 40;
constexpr int kPasswordLength = 41;
constexpr int kServerSlot = 42;
constexpr int kCatalogueSlot = 62;
constexpr int kServerLength = 82;
constexpr int kCatalogueLength = 83;

QString field(const QByteArray& record, int slot, int lengthAt)
{
    const int length = std::min(int(static_cast<unsigned char>(record.at(lengthAt))), kSettingsSlotSize);
    return decodeShifted(fromCp1251(record.mid(slot, length)));
}

void putField(QByteArray& record, int slot, int lengthAt, const QString& value, const QString& what)
{
    if (value.size() > kSettingsSlotSize)
        throw db::DbError(QStringLiteral("%1 длиннее %2 символов (%3): в файл настроек не помещается.")
                              .arg(what)
                              .arg(kSettingsSlotSize)
                              .arg(value.size()));
    const QString stored = encodeShifted(value);
    for (int i = 0; i < stored.size(); ++i) {
        const int b = cp1251Byte(stored.at(i).unicode());
        if (b < 0)
            throw db::DbError(QStringLiteral("%1 содержит символ «%2», который нельзя записать в файл настроек "
                                             "(кодировка Windows-1251).")
                                  .arg(what, value.mid(i, 1)));
        record[slot + i] = char(b);
    }
    record[lengthAt] = char(stored.size());
}

QString nativePath(const QString& path)
{
    return QDir::toNativeSeparators(QFileInfo(path).absoluteFilePath());
}

} // namespace

QString settingsFilePath(const QString& exeFolder)
{
    return QDir(exeFolder).filePath(QStringLiteral("Data/QOR"));
}

UserFolders UserFolders::standard()
{
    return {QStandardPaths::writableLocation(QStandardPaths::GenericConfigLocation),
            QStandardPaths::writableLocation(QStandardPaths::GenericDataLocation)};
}

ProgramPlaces programPlaces(const QString& exeFolder, const UserFolders& user)
{
    ProgramPlaces places;
    const QDir exe(exeFolder);
    QDir prefix(exe.absolutePath());
    const bool inBin = prefix.dirName() == QLatin1String("bin") && prefix.cdUp();
    places.installed = !QFileInfo(exe.filePath(QStringLiteral("Data"))).isDir() && inBin
        && QFileInfo::exists(prefix.filePath(QStringLiteral("share/applications/mivo.desktop")));
    if (!places.installed) {
        places.settingsFiles = QStringList {settingsFilePath(exeFolder)};
        places.adminSettings = places.settingsFiles.front();
        places.dataFolder = exe.filePath(QStringLiteral("Data"));
        return places;
    }
    // /usr keeps its settings in /etc (also below an unpacked root), any
    // other prefix in its own etc.
    const QString etc = prefix.dirName() == QLatin1String("usr") ? QStringLiteral("../etc") : QStringLiteral("etc");
    places.adminSettings = QDir::cleanPath(prefix.filePath(etc + QStringLiteral("/mivo/QOR")));
    if (!user.config.isEmpty())
        places.settingsFiles << QDir(user.config).filePath(QStringLiteral("mivo/QOR"));
    places.settingsFiles << places.adminSettings;
    places.dataFolder = QDir(user.data).filePath(QStringLiteral("mivo/Data"));
    return places;
}

QString findSettingsFile(const ProgramPlaces& places)
{
    for (const QString& file : places.settingsFiles)
        if (QFileInfo::exists(file))
            return file;
    return {};
}

SettingsFile readProgramSettings(const ProgramPlaces& places)
{
    const QString file = findSettingsFile(places);
    if (!file.isEmpty() || places.settingsFiles.size() == 1)
        return readSettingsFile(file.isEmpty() ? places.settingsFiles.front() : file);
    QStringList looked;
    for (const QString& f : places.settingsFiles)
        looked << (f == places.adminSettings ? QStringLiteral("%1 (общие настройки компьютера)")
                                             : QStringLiteral("%1 (настройки пользователя)"))
                      .arg(nativePath(f));
    throw db::DbError(QStringLiteral("Файл настроек не найден: нет ни %1.\nОбщие настройки записывает администратор "
                                     "командой (от имени root):\nmivo --write-settings СЕРВЕР КАТАЛОГ ПОЛЬЗОВАТЕЛЬ "
                                     "ПАРОЛЬ")
                          .arg(looked.join(QStringLiteral(", ни "))));
}

QString decodeShifted(const QString& stored)
{
    QString out = stored;
    for (QChar& c : out)
        c = QChar(char16_t(c.unicode() + 1)); // 0xFFFF + 1 wraps to 0
    return out;
}

QString encodeShifted(const QString& value)
{
    QString out = value;
    for (QChar& c : out)
        c = QChar(char16_t(c.unicode() - 1)); // 0 - 1 wraps to 0xFFFF
    return out;
}

SettingsFile decodeSettingsRecord(const QByteArray& record)
{
    if (record.size() < kSettingsRecordSize)
        throw db::DbError(QStringLiteral("Чтение за концом файла"));
    SettingsFile s;
    s.user = field(record, kUserSlot, kUserLength);
    s.password = field(record, kPasswordSlot, kPasswordLength);
    s.server = field(record, kServerSlot, kServerLength);
    s.catalogue = field(record, kCatalogueSlot, kCatalogueLength);
    return s;
}

SettingsFile readSettingsFile(const QString& path)
{
    QFile file(path);
    if (!QFileInfo::exists(path))
        throw db::DbError(QStringLiteral("Файл настроек не найден: %1").arg(nativePath(path)));
    if (QFileInfo(path).isDir() || !file.open(QIODevice::ReadOnly))
        throw db::DbError(
            QStringLiteral("Не удаётся открыть файл настроек %1: %2")
                .arg(nativePath(path), QFileInfo(path).isDir() ? QStringLiteral("это папка") : file.errorString()));
    const QByteArray record = file.read(kSettingsRecordSize);
    if (file.error() != QFileDevice::NoError)
        throw db::DbError(
            QStringLiteral("Ошибка чтения файла настроек %1: %2").arg(nativePath(path), file.errorString()));
    if (record.size() < kSettingsRecordSize)
        throw db::DbError(QStringLiteral("Чтение за концом файла: файл настроек %1 короче %2 байт")
                              .arg(nativePath(path))
                              .arg(kSettingsRecordSize));
    SettingsFile settings = decodeSettingsRecord(record);
    // The timeouts, as text lines after the record. Anything else there is
    // left alone, as it always was; a timeout the program cannot use is
    // said rather than taken for the default.
    const QByteArray tail = file.read(4096);
    for (const QByteArray& raw : tail.split('\n')) {
        const QString line = QString::fromLatin1(raw).trimmed();
        const qsizetype eq = line.indexOf(QLatin1Char('='));
        if (eq < 0)
            continue;
        const QString key = line.left(eq).trimmed();
        int* target = key.compare(QLatin1String("StatementTimeout"), Qt::CaseInsensitive) == 0 ? &settings.statementTimeout
            : key.compare(QLatin1String("LockTimeout"), Qt::CaseInsensitive) == 0              ? &settings.lockTimeout
                                                                                                : nullptr;
        if (!target)
            continue;
        bool ok = false;
        const int value = line.mid(eq + 1).trimmed().toInt(&ok);
        if (!ok || value < 0 || value > SettingsFile::kMaxTimeout)
            throw db::DbError(QStringLiteral("Файл настроек %1: в строке «%2» ожидается число секунд от 0 (без "
                                             "ограничения) до %3.")
                                  .arg(nativePath(path), line.left(60))
                                  .arg(SettingsFile::kMaxTimeout));
        *target = value;
    }
    return settings;
}

QByteArray encodeSettingsRecord(const SettingsFile& settings)
{
    QByteArray record(kSettingsRecordSize, '\0');
    putField(record, kUserSlot, kUserLength, settings.user, QStringLiteral("Имя пользователя"));
    putField(record, kPasswordSlot, kPasswordLength, settings.password, QStringLiteral("Пароль"));
    putField(record, kServerSlot, kServerLength, settings.server, QStringLiteral("Имя сервера"));
    putField(record, kCatalogueSlot, kCatalogueLength, settings.catalogue, QStringLiteral("Имя каталога"));
    return record;
}

void writeSettingsFile(const QString& path, const QString& server, const QString& catalogue, const QString& user,
                       const QString& password, int statementTimeout, int lockTimeout)
{
    for (const int t : {statementTimeout, lockTimeout})
        if (t < 0 || t > SettingsFile::kMaxTimeout)
            throw db::DbError(QStringLiteral("Время ожидания %1 с вне пределов: допустимо от 0 (без ограничения) до %2 с.")
                                  .arg(t)
                                  .arg(SettingsFile::kMaxTimeout));
    QByteArray record = encodeSettingsRecord({user, password, server, catalogue});
    if (statementTimeout != SettingsFile::kDefaultStatementTimeout)
        record += "StatementTimeout=" + QByteArray::number(statementTimeout) + "\r\n";
    if (lockTimeout != SettingsFile::kDefaultLockTimeout)
        record += "LockTimeout=" + QByteArray::number(lockTimeout) + "\r\n";
    QSaveFile file(path);
    if (!file.open(QIODevice::WriteOnly) || file.write(record) != record.size() || !file.commit())
        throw db::DbError(
            QStringLiteral("Не удаётся записать файл настроек %1: %2").arg(nativePath(path), file.errorString()));
}

} // namespace mivo::auth
