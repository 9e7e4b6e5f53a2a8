#pragma once

#include <QByteArray>
#include <QString>
#include <QStringList>

// The connection settings file Data/QOR beside the executable: server,
// catalogue and the account of the first connection of every login attempt.
//
// The file is an 84-byte record of four 20-byte text slots in Windows-1251
// (user name, password, their two length bytes, server, catalogue, their two
// length bytes). Every character is stored one code below the character it
// stands for, so a stored "r" means "s" and a stored "А" means "Б".
namespace mivo::auth {

struct SettingsFile {
    QString user;
    QString password;
    QString server;
    QString catalogue;
    // Seconds one statement may run and may wait for a row another session
    // holds (0: no limit). Kept after the record as text lines
    // "StatementTimeout=30" and "LockTimeout=10", which older copies of the
    // program do not read; a file without them gets the defaults.
    int statementTimeout = kDefaultStatementTimeout;
    int lockTimeout = kDefaultLockTimeout;

    static constexpr int kDefaultStatementTimeout = 30;
    static constexpr int kDefaultLockTimeout = 10;
    static constexpr int kMaxTimeout = 86400;
};

// Size of the record; anything after it is ignored.
inline constexpr int kSettingsRecordSize = 84;
// Longest value a slot holds.
inline constexpr int kSettingsSlotSize = 20;

// Data/QOR below the folder of the executable.
QString settingsFilePath(const QString& exeFolder);

// Where one copy of the program finds its settings file and keeps its
// embedded databases.
//
// A portable copy keeps both in the Data folder beside the executable, and a
// Data folder there always wins. An installed copy (no Data beside the
// executable, which lies in <prefix>/bin with the desktop entry in
// <prefix>/share/applications/mivo.desktop) reads the user's own settings
// first and the computer's next, and keeps embedded databases in the user's
// data folder:
//   settings  ~/.config/mivo/QOR, then /etc/mivo/QOR
//             (<prefix>/etc/mivo/QOR for a prefix other than .../usr)
//   databases ~/.local/share/mivo/Data
struct ProgramPlaces {
    bool installed = false;
    // Looked at in this order; the first that exists is read.
    QStringList settingsFiles;
    // The file the administrator writes (--write-settings): Data/QOR of a
    // portable copy, the computer's file of an installed one.
    QString adminSettings;
    // Where a server name ending in .sqlite is looked for.
    QString dataFolder;
};

// The user's own folders an installed copy uses.
struct UserFolders {
    QString config; // ~/.config (XDG_CONFIG_HOME)
    QString data; // ~/.local/share (XDG_DATA_HOME)
    static UserFolders standard(); // from QStandardPaths
};

ProgramPlaces programPlaces(const QString& exeFolder, const UserFolders& user = UserFolders::standard());

// The first of the settings files that exists; empty when none does.
QString findSettingsFile(const ProgramPlaces& places);

// Reads the settings in force: the first of the settings files that exists,
// as readSettingsFile does. Throws db::DbError naming every file looked at
// when there is none.
SettingsFile readProgramSettings(const ProgramPlaces& places);

// Undoes the character shift: every UTF-16 code one up, FFFF wrapping to
// 0000. Used for the file's fields and for the account the login procedure
// hands out.
QString decodeShifted(const QString& stored);
// The shift as the file stores it: every code one down, 0000 wrapping to FFFF.
QString encodeShifted(const QString& value);

// Decodes the first 84 bytes of a record. Throws db::DbError when fewer than
// 84 bytes are given.
SettingsFile decodeSettingsRecord(const QByteArray& record);

// Reads and decodes the file. A missing or unreadable file, or one shorter
// than 84 bytes, throws db::DbError with the input/output error as its text.
SettingsFile readSettingsFile(const QString& path);

// Builds the 84-byte record. Throws db::DbError (Russian text naming the
// field) when a value is longer than 20 characters or holds a character the
// file cannot store in Windows-1251 after the shift.
QByteArray encodeSettingsRecord(const SettingsFile& settings);

// For administrators: writes the file (replacing it), the timeouts after the
// record when they differ from the defaults. Throws db::DbError as
// encodeSettingsRecord does, when a timeout is out of 0..86400, or when the
// file cannot be written.
void writeSettingsFile(const QString& path, const QString& server, const QString& catalogue, const QString& user,
                       const QString& password, int statementTimeout = SettingsFile::kDefaultStatementTimeout,
                       int lockTimeout = SettingsFile::kDefaultLockTimeout);

} // namespace mivo::auth
