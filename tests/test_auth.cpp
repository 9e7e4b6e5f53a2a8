// Sign-in building blocks: the Windows-1251 conversion and the MD5 text
// digest, the settings file Data/QOR with its character shift, the
// connection string and the cleaning of connection errors.

#include "auth/connection_string.h"
#include "auth/login_window.h"
#include "auth/md5_digest.h"
#include "auth/settings_file.h"
#include "db/connection.h"
#include "db/db_error.h"

#include <QDir>
#include <QFile>
#include <QRandomGenerator>
#include <QStringDecoder>
#include <QTemporaryDir>
#include <QtTest>

using namespace mivo;

namespace {

// One record as an administrator's tool lays it out: four 20-byte slots of
// raw (already shifted) bytes and their length bytes, then optional tail.
QByteArray record(const QByteArray& user, int userLen, const QByteArray& password, int passwordLen,
                  const QByteArray& server, int serverLen, const QByteArray& catalogue, int catalogueLen)
{
    // Each slot is exactly 20 bytes: longer input is cut at 20 and shorter input is padded with
    // NUL bytes, so the record keeps its layout whatever a row passes in.
    auto slot = [](const QByteArray& bytes) { return bytes.left(20).leftJustified(20, '\0'); };
    QByteArray r;
    r += slot(user);
    r += slot(password);
    // The two length bytes follow the user and password slots, at offsets 40 and 41. Because
    // char(len) can hold any value up to 255, rows can give lengths past the slot, such as 25.
    r += char(userLen);
    r += char(passwordLen);
    r += slot(server);
    r += slot(catalogue);
    // The server and catalogue slots start at offsets 42 and 62, and their length bytes are the
    // last two bytes of the record, at 82 and 83.
    r += char(serverLen);
    r += char(catalogueLen);
    // Four 20-byte slots plus four length bytes make 84, the size the reader tests treat as the
    // smallest readable file.
    Q_ASSERT(r.size() == 84);
    return r;
}

// Writes the bytes to a file named QOR directly in the temporary folder and returns its path. A
// failed open or a short write ends the whole run through qFatal, so no test goes on to read a
// partial file.
QString writeFile(const QTemporaryDir& dir, const QByteArray& bytes)
{
    // The file sits at the folder's top level, not in a Data subfolder, because readSettingsFile
    // is given the full path.
    const QString path = dir.filePath(QStringLiteral("QOR"));
    QFile f(path);
    if (!f.open(QIODevice::WriteOnly | QIODevice::Truncate) || f.write(bytes) != bytes.size())
        qFatal("cannot write the test settings file");
    return path;
}

// Runs the call and returns the text of any DbError it throws; other exception types pass on to
// the test framework.
QString errorOf(const std::function<void()>& fn)
{
    try {
        fn();
    } catch (const db::DbError& e) {
        return e.text();
    }
    // This placeholder starts with none of the expected messages, so a startsWith or contains
    // check fails when an expected error never came.
    return QStringLiteral("<no error>");
}

// "mivo_login" stored one code down, byte by byte.
const QByteArray kStoredUser = QByteArrayLiteral("lhun^knfhm");
// "Qor#2026!" stored: Q->P o->n r->q #->" 2->1 0->/ 2->1 6->5 !->space.
const QByteArray kStoredPassword = QByteArrayLiteral("Pnq\"1/15 ");
// "demo.sqlite" and "QOR".
const QByteArray kStoredServer = QByteArrayLiteral("cdln-rpkhsd");
// The rows below pass 10, 9, 11 and 3 as lengths, the character counts of these four values, so a
// full-length read gives back the whole plain text.
const QByteArray kStoredCatalogue = QByteArrayLiteral("PNQ");

} // namespace

// QtTest cases: each slot ending in _data fills a table of named rows, and the slot of the same
// name without that suffix runs once per row and fetches the columns by name.
class AuthTest : public QObject {
    Q_OBJECT

private slots:
    // --- Windows-1251 and MD5 --------------------------------------------

    void cp1251TableAgreesWithIcu()
    {
        // An independent source for the 128 upper characters, where Qt was
        // built with ICU.
        QStringDecoder icu("windows-1251");
        // Without a converter there is nothing independent to compare with, so the case is skipped
        // instead of failed.
        if (!icu.isValid())
            QSKIP("this Qt has no Windows-1251 converter to compare with");
        // Only the upper half is compared, because bytes below 0x80 are plain ASCII in this code
        // page.
        for (int b = 0x80; b <= 0xFF; ++b) {
            if (b == 0x98)
                continue; // unassigned in the code page
            const QByteArray byte(1, char(b));
            const QString expected = icu.decode(byte);
            // Checking both directions shows the table is one-to-one for every assigned byte:
            // decoding agrees with ICU, and encoding the decoded character gives back the same
            // single byte.
            QCOMPARE(auth::fromCp1251(byte), expected);
            QCOMPARE(auth::toCp1251(expected), byte);
        }
        // The unassigned byte 0x98 is expected to decode to the control character with the same
        // code, so reading never drops a byte.
        QCOMPARE(auth::fromCp1251(QByteArray(1, char(0x98))), QString(QChar(0x98)));
    }

    // The expected digests are uppercase hex of the MD5 over the text's Windows-1251 bytes, so the
    // Cyrillic and euro rows test the encoding as well as the hash.
    void digests_data()
    {
        QTest::addColumn<QString>("text");
        QTest::addColumn<QString>("digest");
        // Expected values: python3 -c "import hashlib; print(hashlib.md5(
        //   TEXT.encode('cp1251', errors='replace')).hexdigest().upper())"
        QTest::newRow("empty") << QString() << QStringLiteral("D41D8CD98F00B204E9800998ECF8427E");
        // A pure ASCII row: its Windows-1251 bytes are the same as its Latin-1 bytes, so only the
        // hash itself is tested.
        QTest::newRow("latin") << QStringLiteral("demo2026") << QStringLiteral("155F06B993E3E522EEEF5DD556460C96");
        QTest::newRow("cyrillic") << QStringLiteral("Пароль123") << QStringLiteral("AA710476E0054592EEFCAE6CA2D9136E");
        QTest::newRow("yo and numero sign")
            << QStringLiteral("Ёлка№5") << QStringLiteral("98FF054BBADC1A82B39315F2AA06C6D7");
        QTest::newRow("euro sign") << QStringLiteral("ключ€") << QStringLiteral("32CB989581A42884F47C1C68CF820ACA");
        // Outside the code page: each character becomes "?", so "??x".
        QTest::newRow("unmappable") << QStringLiteral("日本x") << QStringLiteral("6BFD3116BA58965BE43A405E7AE115A7");
        // A character beyond the BMP is one character: "a?b".
        QTest::newRow("surrogate pair") << (QStringLiteral("a") + QString::fromUcs4(U"\U0001F600")
                                            + QStringLiteral("b"))
                                        << QStringLiteral("0166D849F21A9D699D896EA2A79A375F");
    }
    // Each row compares the whole string exactly, so md5Digest must return 32 uppercase hex
    // digits.
    void digests()
    {
        QFETCH(QString, text);
        QFETCH(QString, digest);
        QCOMPARE(auth::md5Digest(text), digest);
    }

    // --- settings file ---------------------------------------------------

    void decodesFields_data()
    {
        QTest::addColumn<QByteArray>("bytes");
        QTest::addColumn<QString>("user");
        QTest::addColumn<QString>("password");
        QTest::addColumn<QString>("server");
        QTest::addColumn<QString>("catalogue");

        // The plain record: every length equals its value's character count, so each field decodes
        // to its full text once shifted up by one code.
        QTest::newRow("demo account") << record(kStoredUser, 10, kStoredPassword, 9, kStoredServer, 11,
                                                kStoredCatalogue, 3)
                                      << QStringLiteral("mivo_login") << QStringLiteral("Qor#2026!")
                                      << QStringLiteral("demo.sqlite") << QStringLiteral("QOR");
        // A length byte of 0 gives an empty value even though the slot still holds bytes. The
        // length, not the NUL padding, is what ends a field.
        QTest::newRow("length 0 gives empty")
            << record(kStoredUser, 0, kStoredPassword, 9, kStoredServer, 11, kStoredCatalogue, 0) << QString()
            << QStringLiteral("Qor#2026!") << QStringLiteral("demo.sqlite") << QString();
        // Length 4 takes only the first four slot bytes, "lhun", which shift up to "mivo".
        QTest::newRow("length shorter than the slot's bytes")
            << record(kStoredUser, 4, kStoredPassword, 9, kStoredServer, 11, kStoredCatalogue, 3)
            << QStringLiteral("mivo") << QStringLiteral("Qor#2026!") << QStringLiteral("demo.sqlite")
            << QStringLiteral("QOR");
        // Twenty bytes with no NUL, so the whole slot is the value. The password slot holds
        // "SSSS", which shifts up to "TTTT".
        const QByteArray twenty = QByteArrayLiteral("```````````````````a"); // "a" x19, "b"
        QTest::newRow("length 20") << record(twenty, 20, QByteArrayLiteral("SSSS"), 4, kStoredServer, 11,
                                             kStoredCatalogue, 3)
                                   << QStringLiteral("aaaaaaaaaaaaaaaaaaab") << QStringLiteral("TTTT")
                                   << QStringLiteral("demo.sqlite") << QStringLiteral("QOR");
        // 25 takes the whole slot and nothing of the password's slot.
        QTest::newRow("length 25") << record(twenty, 25, QByteArrayLiteral("SSSS"), 4, kStoredServer, 11,
                                             kStoredCatalogue, 3)
                                   << QStringLiteral("aaaaaaaaaaaaaaaaaaab") << QStringLiteral("TTTT")
                                   << QStringLiteral("demo.sqlite") << QStringLiteral("QOR");
        // Cyrillic in cp1251: А(C0)->Б, я(FF)->ѐ (U+0450), Ё(A8, U+0401)->Ђ (U+0402).
        QTest::newRow("cyrillic") << record(QByteArray("\xC0\xFF\xA8", 3), 3, QByteArray("\xCF\xE0\xF0\xEE\xEB\xFC", 6),
                                            6, kStoredServer, 11, kStoredCatalogue, 3)
                                  << QStringLiteral("Бѐ\u0402") << QStringLiteral("Рбспмэ")
                                  << QStringLiteral("demo.sqlite") << QStringLiteral("QOR");
    }
    // Each row is written to its own temporary folder, read back through readSettingsFile and
    // checked field by field.
    void decodesFields()
    {
        QFETCH(QByteArray, bytes);
        QFETCH(QString, user);
        QFETCH(QString, password);
        QFETCH(QString, server);
        QFETCH(QString, catalogue);
        // The folder and the file in it are removed when dir goes out of scope at the end of the
        // row.
        QTemporaryDir dir;
        const auth::SettingsFile s = auth::readSettingsFile(writeFile(dir, bytes));
        QCOMPARE(s.user, user);
        QCOMPARE(s.password, password);
        QCOMPARE(s.server, server);
        QCOMPARE(s.catalogue, catalogue);
    }

    // Each row gives a file size in bytes and, where reading must fail, the start of the expected
    // message.
    void fileSizes_data()
    {
        QTest::addColumn<int>("size");
        QTest::addColumn<QString>("error"); // empty: read
        // A file one byte short of the 84-byte record is refused with the end-of-file message, the
        // same message an empty file gets.
        QTest::newRow("83 bytes") << 83 << QStringLiteral("Чтение за концом файла");
        QTest::newRow("84 bytes") << 84 << QString();
        // 100 bytes is the whole record plus the 16 'Z' bytes added below, and the extra bytes
        // must leave every field unchanged.
        QTest::newRow("100 bytes") << 100 << QString();
        QTest::newRow("empty file") << 0 << QStringLiteral("Чтение за концом файла");
    }
    void fileSizes()
    {
        QFETCH(int, size);
        QFETCH(QString, error);
        // The base record is the demo account, so rows that read successfully compare against its
        // plain values.
        QByteArray bytes = record(kStoredUser, 10, kStoredPassword, 9, kStoredServer, 11, kStoredCatalogue, 3);
        // Past 84 bytes: something that would change the fields if it were read.
        bytes += QByteArray(16, 'Z');
        // truncate cuts the 100 bytes down to the row's size; for the 100-byte row it changes
        // nothing.
        bytes.truncate(size);
        QTemporaryDir dir;
        const QString path = writeFile(dir, bytes);
        // An empty expected message means the read must succeed and give the demo values.
        if (error.isEmpty()) {
            const auth::SettingsFile s = auth::readSettingsFile(path);
            QCOMPARE(s.user, QStringLiteral("mivo_login"));
            QCOMPARE(s.password, QStringLiteral("Qor#2026!"));
            QCOMPARE(s.server, QStringLiteral("demo.sqlite"));
            QCOMPARE(s.catalogue, QStringLiteral("QOR"));
        } else {
            // The error text is taken once for the check and again for the failure message, so a
            // failure prints the text that was actually thrown.
            QVERIFY2(errorOf([&] { auth::readSettingsFile(path); }).startsWith(error),
                     qPrintable(errorOf([&] { auth::readSettingsFile(path); })));
        }
    }

    void unreadableFiles()
    {
        QTemporaryDir dir;
        // The path names a Data folder that does not exist yet, so the first read finds no file.
        const QString missing = dir.filePath(QStringLiteral("Data/QOR"));
        const QString text = errorOf([&] { auth::readSettingsFile(missing); });
        QVERIFY2(text.startsWith(QStringLiteral("Файл настроек не найден: ")), qPrintable(text));
        // The message gives the path with the platform's native separators, so the expected path
        // is converted the same way before the search.
        QVERIFY2(text.contains(QDir::toNativeSeparators(missing)), qPrintable(text));

        // A folder where the file should be cannot be read either.
        QVERIFY(QDir(dir.path()).mkpath(QStringLiteral("Data/QOR")));
        // The same path, now a folder, gets a different message: something exists there but cannot
        // be opened as a file.
        const QString folder = errorOf([&] { auth::readSettingsFile(missing); });
        QVERIFY2(folder.startsWith(QStringLiteral("Не удаётся открыть файл настроек")), qPrintable(folder));

        // settingsFilePath joins Data/QOR onto the given folder, the same layout the lines above
        // build by hand.
        QCOMPARE(auth::settingsFilePath(dir.path()), dir.filePath(QStringLiteral("Data/QOR")));
    }

    // Where a copy of the program reads its settings and keeps its
    // databases. A fake root holds the executable's folder in usr/bin (or
    // usr/local/bin), the desktop entry that marks an installed copy, a Data
    // folder beside the executable for a portable one, and the settings
    // files; each file names its own server, so the one read is known. The
    // user's folders come from XDG_CONFIG_HOME and XDG_DATA_HOME, as on a
    // real session.
    void settingsLookup_data()
    {
        QTest::addColumn<QString>("bin"); // the executable's folder below the root
        QTest::addColumn<bool>("desktopEntry"); // <prefix>/share/applications/mivo.desktop
        QTest::addColumn<bool>("dataBeside"); // a Data folder beside the executable
        QTest::addColumn<QStringList>("files"); // settings files present: beside, user, system
        QTest::addColumn<QString>("read"); // the one read; empty: none found
        QTest::addColumn<QStringList>("named"); // files a "not found" message names
        QTest::addColumn<QString>("dataFolder"); // below the root
        QTest::addColumn<QString>("adminFile"); // --write-settings' file, below the root

        const QStringList all {QStringLiteral("beside"), QStringLiteral("user"), QStringLiteral("system")};
        const QString usrBin = QStringLiteral("usr/bin");
        const QString beside = QStringLiteral("usr/bin/Data/QOR");
        const QString user = QStringLiteral("home/.config/mivo/QOR");
        const QString system = QStringLiteral("etc/mivo/QOR");
        const QString userData = QStringLiteral("home/.local/share/mivo/Data");
        // With Data beside the executable the copy counts as portable even though a desktop entry
        // exists. So the file beside is read, the data folder is usr/bin/Data, and the
        // administrator's file is written beside too.
        QTest::newRow("portable: Data beside wins over both")
            << usrBin << true << true << all << QStringLiteral("beside") << QStringList() << QStringLiteral("usr/bin/Data")
            << beside;
        // A portable copy whose Data/QOR is missing fails and names only that file, even though
        // the user and system files exist.
        QTest::newRow("portable without its file: not found, the others unread")
            << usrBin << true << true << QStringList {QStringLiteral("user"), QStringLiteral("system")} << QString()
            << QStringList {beside} << QStringLiteral("usr/bin/Data") << beside;
        // An installed copy tries the user's configuration folder before the system etc, and keeps
        // its data under XDG_DATA_HOME. In these rows the administrator's file is the system one.
        QTest::newRow("installed: the user's override first")
            << usrBin << true << false << QStringList {QStringLiteral("user"), QStringLiteral("system")}
            << QStringLiteral("user") << QStringList() << userData << system;
        QTest::newRow("installed: the computer's settings")
            << usrBin << true << false << QStringList {QStringLiteral("system")} << QStringLiteral("system")
            << QStringList() << userData << system;
        QTest::newRow("installed: the user's alone")
            << usrBin << true << false << QStringList {QStringLiteral("user")} << QStringLiteral("user") << QStringList()
            << userData << system;
        // When neither file exists, the message names both candidate paths.
        QTest::newRow("installed: none, both named")
            << usrBin << true << false << QStringList() << QString() << QStringList {user, system} << userData << system;
        // The prefix is usr/local here, so the system file is looked for in usr/local/etc instead
        // of the root etc.
        QTest::newRow("installed below /usr/local: its own etc")
            << QStringLiteral("usr/local/bin") << true << false << QStringList {QStringLiteral("system")}
            << QStringLiteral("system") << QStringList() << userData << QStringLiteral("usr/local/etc/mivo/QOR");
        // Without a desktop entry the copy is not treated as installed, even when no Data folder
        // exists. So only Data/QOR beside the executable is tried, and the user and system files
        // are ignored.
        QTest::newRow("a build folder without Data: only Data/QOR beside")
            << usrBin << false << false << QStringList {QStringLiteral("user"), QStringLiteral("system")} << QString()
            << QStringList {beside} << QStringLiteral("usr/bin/Data") << beside;
    }
    void settingsLookup()
    {
        QFETCH(QString, bin);
        QFETCH(bool, desktopEntry);
        QFETCH(bool, dataBeside);
        QFETCH(QStringList, files);
        QFETCH(QString, read);
        QFETCH(QStringList, named);
        QFETCH(QString, dataFolder);
        QFETCH(QString, adminFile);

        QTemporaryDir root;
        const QDir r(root.path());
        const QString exe = r.filePath(bin);
        QVERIFY(r.mkpath(bin));
        // The prefix is the executable folder's parent, usr for usr/bin or usr/local for
        // usr/local/bin; the desktop entry is created below it.
        const QString prefix = QDir::cleanPath(exe + QStringLiteral("/.."));
        if (desktopEntry) {
            QVERIFY(QDir(prefix).mkpath(QStringLiteral("share/applications")));
            QFile entry(prefix + QStringLiteral("/share/applications/mivo.desktop"));
            // Opening for writing creates an empty desktop entry; only the file's presence
            // matters.
            QVERIFY(entry.open(QIODevice::WriteOnly));
        }
        if (dataBeside)
            QVERIFY(QDir(exe).mkpath(QStringLiteral("Data")));
        // Matches the two prefixes the rows use: a bin below usr/local has its own etc, and any
        // other bin uses the root etc.
        const QString etc = bin.startsWith(QLatin1String("usr/local")) ? QStringLiteral("usr/local/etc") : QStringLiteral("etc");
        const QHash<QString, QString> where {{QStringLiteral("beside"), exe + QStringLiteral("/Data/QOR")},
                                             {QStringLiteral("user"), r.filePath(QStringLiteral("home/.config/mivo/QOR"))},
                                             {QStringLiteral("system"), r.filePath(etc + QStringLiteral("/mivo/QOR"))}};
        // Each listed file is a real record written by writeSettingsFile, naming "<which>.sqlite"
        // as its server so the file that was read can be told apart.
        for (const QString& which : files) {
            // The parent folders, such as home/.config/mivo, do not exist until created here.
            QVERIFY(QDir().mkpath(QFileInfo(where[which]).absolutePath()));
            auth::writeSettingsFile(where[which], which + QStringLiteral(".sqlite"), QStringLiteral("QOR"),
                                    QStringLiteral("u"), QStringLiteral("p"));
        }

        // The old values are saved so the guard below can put them back when the slot ends,
        // including when a failed QCOMPARE returns early.
        const QByteArray oldConfig = qgetenv("XDG_CONFIG_HOME");
        const QByteArray oldData = qgetenv("XDG_DATA_HOME");
        qputenv("XDG_CONFIG_HOME", QFile::encodeName(r.filePath(QStringLiteral("home/.config"))));
        qputenv("XDG_DATA_HOME", QFile::encodeName(r.filePath(QStringLiteral("home/.local/share"))));
        const auto restore = qScopeGuard([&] {
            qputenv("XDG_CONFIG_HOME", oldConfig);
            qputenv("XDG_DATA_HOME", oldData);
        });
        // The environment is set before this call because programPlaces takes the user's folders
        // from it.
        const auth::ProgramPlaces places = auth::programPlaces(exe);

        // The test expects an installed copy only when there is a desktop entry and no Data folder
        // beside the executable.
        QCOMPARE(places.installed, desktopEntry && !dataBeside);
        // cleanPath removes any ".." and doubled separators so the paths can be compared as text.
        QCOMPARE(QDir::cleanPath(places.dataFolder), r.filePath(dataFolder));
        QCOMPARE(QDir::cleanPath(places.adminSettings), r.filePath(adminFile));
        // When a file is expected, the settings read and the path found must both point to that
        // same file.
        if (!read.isEmpty()) {
            QCOMPARE(auth::readProgramSettings(places).server, read + QStringLiteral(".sqlite"));
            QCOMPARE(auth::findSettingsFile(places), where[read]);
            return;
        }
        // When no file is expected, findSettingsFile must return an empty path and
        // readProgramSettings must throw the not-found message.
        QVERIFY(auth::findSettingsFile(places).isEmpty());
        const QString text = errorOf([&] { auth::readProgramSettings(places); });
        QVERIFY2(text.startsWith(QStringLiteral("Файл настроек не найден: ")), qPrintable(text));
        for (const QString& file : named)
            QVERIFY2(text.contains(QDir::toNativeSeparators(r.filePath(file))), qPrintable(text));
        // Files that are not looked at are not named either.
        for (const QString& which : files)
            QVERIFY2(!text.contains(QDir::toNativeSeparators(where[which])), qPrintable(text));
    }

    // decodeShifted adds one to each UTF-16 code and encodeShifted subtracts one, both wrapping
    // within 16 bits: 0xFFFF decodes to 0, and 0 encodes to 0xFFFF.
    void shiftWrapsAround()
    {
        // The server's columns are shifted like the file: any UTF-16 code.
        QCOMPARE(auth::decodeShifted(QString(QChar(0xFFFF))), QString(QChar(0x0000)));
        QCOMPARE(auth::decodeShifted(QString(QChar(0xFFFE))), QString(QChar(0xFFFF)));
        QCOMPARE(auth::encodeShifted(QString(QChar(0x0000))), QString(QChar(0xFFFF)));
        QCOMPARE(auth::decodeShifted(QStringLiteral("t^cdln")), QStringLiteral("u_demo"));
        // The shift works on Unicode code points, not on Windows-1251 bytes, so А becomes Б and Я
        // becomes а, the next code point after each.
        QCOMPARE(auth::decodeShifted(QStringLiteral("АЯ")), QStringLiteral("Ба"));
        // Encoding the plain password gives the stored bytes read as Latin-1, which confirms the
        // file and the server columns use the same shift.
        QCOMPARE(auth::encodeShifted(QStringLiteral("Qor#2026!")), QString::fromLatin1(kStoredPassword));
    }

    void writerRoundTrip_data()
    {
        QTest::addColumn<QString>("server");
        QTest::addColumn<QString>("catalogue");
        QTest::addColumn<QString>("user");
        QTest::addColumn<QString>("password");
        QTest::newRow("demo") << QStringLiteral("demo.sqlite") << QStringLiteral("QOR") << QStringLiteral("mivo_login")
                              << QStringLiteral("Qor#2026!");
        // A backslash in the server and an empty password must both survive the file unchanged.
        QTest::newRow("instance and empty password")
            << QStringLiteral("SRV-DB\\SQL2019") << QStringLiteral("QOR") << QStringLiteral("sa") << QString();
        // The user name is exactly 20 characters, the full slot, and the password holds characters
        // that matter in connection strings but are stored in the file as they are.
        QTest::newRow("cyrillic, 20 characters")
            << QStringLiteral("сервер") << QStringLiteral("Каталог") << QStringLiteral("Пользователь_кафедры")
            << QStringLiteral("пароль;с=знаками'\"");
    }
    void writerRoundTrip()
    {
        QFETCH(QString, server);
        QFETCH(QString, catalogue);
        QFETCH(QString, user);
        QFETCH(QString, password);
        QTemporaryDir dir;
        const QString path = dir.filePath(QStringLiteral("QOR"));
        // writeSettingsFile is called without timeouts, so the defaults apply and nothing follows
        // the record.
        auth::writeSettingsFile(path, server, catalogue, user, password);
        QFile f(path);
        QVERIFY(f.open(QIODevice::ReadOnly));
        // With default timeouts the writer produces only the 84-byte record.
        QCOMPARE(f.size(), 84);
        const auth::SettingsFile s = auth::readSettingsFile(path);
        QCOMPARE(s.server, server);
        QCOMPARE(s.catalogue, catalogue);
        QCOMPARE(s.user, user);
        QCOMPARE(s.password, password);
    }

    // The statement and lock timeouts, as text lines after the record: read
    // when there, the defaults when not, refused when unusable; anything else
    // after the record is left alone as before.
    void timeouts_data()
    {
        // The tail is appended after the 84-byte record. A statement value of -1 marks rows where
        // reading must fail, and for those rows the lock column is ignored.
        QTest::addColumn<QByteArray>("tail");
        QTest::addColumn<int>("statement"); // -1: refused
        QTest::addColumn<int>("lock");
        // With no tail the defaults are 30 seconds for statements and 10 for locks.
        QTest::newRow("none: the defaults") << QByteArray() << 30 << 10;
        QTest::newRow("both") << QByteArray("StatementTimeout=60\r\nLockTimeout=5\r\n") << 60 << 5;
        // Keys match in any letter case and blanks around the equals sign are trimmed. A value of
        // 0 is accepted, and the timeout not given keeps its default.
        QTest::newRow("one, any letter case, blanks") << QByteArray("locktimeout = 0\n") << 30 << 0;
        // Unknown lines and lines without an equals sign are skipped, and a last line with no line
        // break is still read.
        QTest::newRow("other lines left alone") << QByteArray("Comment=x\nZZZZ\nLockTimeout=3") << 30 << 3;
        QTest::newRow("not a number") << QByteArray("StatementTimeout=abc\n") << -1 << -1;
        QTest::newRow("negative") << QByteArray("LockTimeout=-5\n") << -1 << -1;
        // 86401 is one second more than a day, just past the accepted range.
        QTest::newRow("more than a day") << QByteArray("StatementTimeout=86401\n") << -1 << -1;
    }
    void timeouts()
    {
        QFETCH(QByteArray, tail);
        QFETCH(int, statement);
        QFETCH(int, lock);
        QTemporaryDir dir;
        // The file is the demo record followed by the row's tail.
        const QString path
            = writeFile(dir, record(kStoredUser, 10, kStoredPassword, 9, kStoredServer, 11, kStoredCatalogue, 3) + tail);
        // A refused value must make readSettingsFile throw a message saying it expects a number of
        // seconds from 0.
        if (statement < 0) {
            const QString text = errorOf([&] { auth::readSettingsFile(path); });
            QVERIFY2(text.contains(QStringLiteral("ожидается число секунд от 0")), qPrintable(text));
            return;
        }
        // Reading the timeouts must leave the record's own fields as they were, which the server
        // check confirms.
        const auth::SettingsFile s = auth::readSettingsFile(path);
        QCOMPARE(s.statementTimeout, statement);
        QCOMPARE(s.lockTimeout, lock);
        QCOMPARE(s.server, QStringLiteral("demo.sqlite"));

        // What the writer writes, the reader reads back; the defaults add
        // nothing to the 84 bytes.
        const QString written = dir.filePath(QStringLiteral("written"));
        // Writing the values read back out tests the writer's tail: the timeouts it writes must
        // read back as the same numbers.
        auth::writeSettingsFile(written, s.server, s.catalogue, s.user, s.password, s.statementTimeout, s.lockTimeout);
        const auth::SettingsFile again = auth::readSettingsFile(written);
        QCOMPARE(again.statementTimeout, statement);
        QCOMPARE(again.lockTimeout, lock);
        // Only the default pair has its size checked, because any other values add text after the
        // record.
        if (statement == 30 && lock == 10)
            QCOMPARE(QFileInfo(written).size(), 84);
    }

    void writerLaysOutTheRecord()
    {
        // Independent of the reader: the exact bytes of a known record.
        const QByteArray expected = record(kStoredUser, 10, kStoredPassword, 9, kStoredServer, 11, kStoredCatalogue, 3);
        // The expected bytes are built by hand with record(), so a mistake shared by the writer
        // and the reader cannot pass here. The braces fill user, password, server and catalogue in
        // that order.
        QCOMPARE(auth::encodeSettingsRecord({QStringLiteral("mivo_login"), QStringLiteral("Qor#2026!"),
                                             QStringLiteral("demo.sqlite"), QStringLiteral("QOR")}),
                 expected);
        // "Б" is stored as cp1251 "А" (0xC0).
        const QByteArray cyr = auth::encodeSettingsRecord({QStringLiteral("Б"), {}, {}, {}});
        // Б shifts down to А, which is byte 0xC0 in Windows-1251. Offset 40 is the user's length
        // byte, 1 for a single character.
        QCOMPARE(cyr.at(0), char(0xC0));
        QCOMPARE(cyr.at(40), char(1));
    }

    void writerRefuses_data()
    {
        QTest::addColumn<QString>("user");
        QTest::addColumn<QString>("catalogue");
        QTest::addColumn<QString>("message");
        // Length is counted in characters, and 21 is one more than the slot holds.
        QTest::newRow("21 characters") << QString(21, QLatin1Char('u')) << QStringLiteral("QOR")
                                       << QStringLiteral("Имя пользователя длиннее 20 символов");
        // Ё is stored as U+0400, which Windows-1251 does not have.
        QTest::newRow("Ё") << QStringLiteral("Ёж") << QStringLiteral("QOR")
                           << QStringLiteral("Имя пользователя содержит символ «Ё»");
        // The user name fits here, so the catalogue is the field refused, and the message names
        // the first character that cannot be stored.
        QTest::newRow("outside the code page")
            << QStringLiteral("user") << QStringLiteral("目録") << QStringLiteral("Имя каталога содержит символ «目»");
    }
    void writerRefuses()
    {
        QFETCH(QString, user);
        QFETCH(QString, catalogue);
        QFETCH(QString, message);
        QTemporaryDir dir;
        const QString path = dir.filePath(QStringLiteral("QOR"));
        // The writer must throw a DbError before writing anything.
        const QString text = errorOf(
            [&] { auth::writeSettingsFile(path, QStringLiteral("srv"), catalogue, user, QStringLiteral("p")); });
        QVERIFY2(text.startsWith(message), qPrintable(text));
        // A refused record must leave no file behind, not even an empty or partial one.
        QVERIFY(!QFile::exists(path));
    }

    // --- connection string -------------------------------------------------

    void connectionString()
    {
        // The keys come in a fixed order, with the four values set among fixed options. A value
        // holding a semicolon is wrapped in braces with every closing brace inside it doubled, so
        // "a}b;c" becomes "{a}}b;c}", while the backslash alone needs no braces.
        QCOMPARE(auth::buildConnectionString(QStringLiteral("mivo_login"), QStringLiteral("Qor#2026!"),
                                             QStringLiteral("SRV\\SQL2019"), QStringLiteral("QOR")),
                 QStringLiteral("Provider=SQLOLEDB.1;Password=Qor#2026!;Persist Security Info=True;"
                                "User ID=mivo_login;Initial Catalog=QOR;Data Source=SRV\\SQL2019;"
                                "Use Procedure for Prepare=1;Auto Translate=True;Packet Size=4096;"
                                "Use Encryption for Data=False;Tag with column collation when possible=False"));
        // An empty user name follows "User ID=" directly.
        QVERIFY(auth::buildConnectionString({}, QStringLiteral("p"), QStringLiteral("s"), QStringLiteral("c"))
                    .contains(QStringLiteral(";User ID=;Initial Catalog=c;")));
        // A value that could end early or start another key is braced.
        QCOMPARE(auth::buildConnectionString(QStringLiteral("u"), QStringLiteral("a}b;c"),
                                             QStringLiteral("127.0.0.1;Port=14331"), QStringLiteral("QOR")),
                 QStringLiteral("Provider=SQLOLEDB.1;Password={a}}b;c};Persist Security Info=True;"
                                "User ID=u;Initial Catalog=QOR;Data Source={127.0.0.1;Port=14331};"
                                "Use Procedure for Prepare=1;Auto Translate=True;Packet Size=4096;"
                                "Use Encryption for Data=False;Tag with column collation when possible=False"));
    }

    // Whatever the four values hold, the connection reads back exactly them.
    void connectionStringRoundTrip_data()
    {
        // Each row is built into a string and parsed back with db::parseConnectionString, and all
        // four fields must match exactly, blanks and quotes included.
        QTest::addColumn<QString>("user");
        QTest::addColumn<QString>("password");
        QTest::addColumn<QString>("server");
        QTest::addColumn<QString>("catalogue");
        QTest::newRow("plain") << QStringLiteral("u_demo") << QStringLiteral("Qor#2026!")
                               << QStringLiteral("demo.sqlite") << QStringLiteral("QOR");
        QTest::newRow("semicolon and equals in the password") << QStringLiteral("u_demo") << QStringLiteral("a;b=c")
                                                              << QStringLiteral("demo.sqlite") << QStringLiteral("QOR");
        // Without braces the password would end at the semicolon, and the text after it would set
        // Initial Catalog.
        QTest::newRow("password holding the next key")
            << QStringLiteral("u") << QStringLiteral("x;Initial Catalog=Other") << QStringLiteral("srv")
            << QStringLiteral("QOR");
        // The user name carries three later keys; read back, it must stay one value and leave the
        // real catalogue and server in force.
        QTest::newRow("user holding every later key")
            << QStringLiteral("u;Initial Catalog=A;Data Source=B;Use Procedure for Prepare=1") << QStringLiteral("p")
            << QStringLiteral("srv") << QStringLiteral("QOR");
        QTest::newRow("server with a port key") << QStringLiteral("u") << QStringLiteral("p")
                                                << QStringLiteral("127.0.0.1;Port=14331") << QStringLiteral("QOR");
        // Braces in several positions, including a value that starts with an opening brace and a
        // value made only of braces.
        QTest::newRow("braces") << QStringLiteral("{u}") << QStringLiteral("}}{") << QStringLiteral("{srv")
                                << QStringLiteral("Q}");
        // Leading and trailing blanks must come back untrimmed.
        QTest::newRow("blanks around") << QStringLiteral(" u ") << QStringLiteral("  ") << QStringLiteral("srv ")
                                       << QStringLiteral(" QOR");
        QTest::newRow("quotes first") << QStringLiteral("'u'") << QStringLiteral("\"p") << QStringLiteral("srv")
                                      << QStringLiteral("QOR");
        // All four empty must read back as four empty values.
        QTest::newRow("empty values") << QString() << QString() << QString() << QString();
        QTest::newRow("cyrillic") << QStringLiteral("Пользователь") << QStringLiteral("пароль;ключ")
                                  << QStringLiteral("сервер\\экземпляр") << QStringLiteral("Каталог");
    }
    void connectionStringRoundTrip()
    {
        QFETCH(QString, user);
        QFETCH(QString, password);
        QFETCH(QString, server);
        QFETCH(QString, catalogue);
        const QString cs = auth::buildConnectionString(user, password, server, catalogue);
        const db::ConnectionParams p = db::parseConnectionString(cs);
        QCOMPARE(p.user, user);
        QCOMPARE(p.password, password);
        QCOMPARE(p.server, server);
        QCOMPARE(p.catalogue, catalogue);
    }

    // Property: for random values (pieces that matter to the string's rules,
    // the fixed fragments among them, blanks and Cyrillic), building and
    // parsing gives the same four values; the settings file stores a value
    // whole or refuses it with a message naming the field, never cuts it.
    void connectionStringProperty()
    {
        // The pieces include the characters the string's syntax uses and fragments that could
        // start another key. They also include Cyrillic letters, among them ё and Ё, which fall
        // outside Windows-1251 once shifted down.
        const QStringList pieces = {QStringLiteral(";"),
                                    QStringLiteral("="),
                                    QStringLiteral("{"),
                                    QStringLiteral("}"),
                                    QStringLiteral("}}"),
                                    QStringLiteral(" "),
                                    QStringLiteral("'"),
                                    QStringLiteral("\""),
                                    QStringLiteral("a"),
                                    QStringLiteral("Z"),
                                    QStringLiteral("7"),
                                    QStringLiteral("\\"),
                                    QStringLiteral(","),
                                    QStringLiteral("ж"),
                                    QStringLiteral("Я"),
                                    QStringLiteral("ё"),
                                    QStringLiteral("Ё"),
                                    QStringLiteral(";Initial Catalog="),
                                    QStringLiteral(";Data Source="),
                                    QStringLiteral("Password="),
                                    QStringLiteral(";User ID="),
                                    QStringLiteral(";Use Procedure for Prepare="),
                                    QStringLiteral("Port=14331")};
        // A fixed seed gives the same 4000 cases on every run, so a failing case number can be
        // repeated.
        QRandomGenerator random(20260514);
        const auto randomValue = [&] {
            QString v;
            // Each value has 0 to 6 pieces, so empty values and values longer than the slot both
            // occur.
            const int count = int(random.bounded(7));
            for (int i = 0; i < count; ++i)
                v += pieces.at(int(random.bounded(qsizetype(pieces.size()))));
            return v;
        };
        const QStringList fields = {QStringLiteral("Имя пользователя"), QStringLiteral("Пароль"),
                                    QStringLiteral("Имя сервера"), QStringLiteral("Имя каталога")};
        int stored = 0, refused = 0;
        for (int n = 0; n < 4000; ++n) {
            const QStringList v = {randomValue(), randomValue(), randomValue(), randomValue()};
            // Every case first checks the connection string round trip; on failure it prints the
            // string and the four values read back.
            const QString cs = auth::buildConnectionString(v[0], v[1], v[2], v[3]);
            const db::ConnectionParams p = db::parseConnectionString(cs);
            const QString context = QStringLiteral("case %1: %2").arg(n).arg(cs);
            QVERIFY2(
                p.user == v[0] && p.password == v[1] && p.server == v[2] && p.catalogue == v[3],
                qPrintable(context
                           + QStringLiteral(" -> [%1] [%2] [%3] [%4]").arg(p.user, p.password, p.server, p.catalogue)));

            // The settings file: whole, or refused for the first value that
            // does not fit, by name.
            const auth::SettingsFile settings {v[0], v[1], v[2], v[3]};
            QByteArray record;
            QString error;
            try {
                // encodeSettingsRecord throws a DbError for a value the record cannot hold; the
                // text is kept to compare with the field expected below.
                record = auth::encodeSettingsRecord(settings);
            } catch (const db::DbError& e) {
                error = e.text();
            }
            // The test works out on its own which field should be refused: the first one, in user,
            // password, server, catalogue order, that is longer than kSettingsSlotSize UTF-16
            // units or whose shifted form does not survive Windows-1251 both ways.
            int unfit = -1;
            for (int f = 0; f < 4 && unfit < 0; ++f) {
                const QString shifted = auth::encodeShifted(v[f]);
                const bool fits
                    = v[f].size() <= auth::kSettingsSlotSize && auth::fromCp1251(auth::toCp1251(shifted)) == shifted;
                if (!fits)
                    unfit = f;
            }
            // When every value fits, encoding must succeed and decoding the record must give back
            // the same four values.
            if (unfit < 0) {
                QVERIFY2(error.isEmpty(), qPrintable(context + QStringLiteral(": ") + error));
                const auth::SettingsFile back = auth::decodeSettingsRecord(record);
                QVERIFY2(back.user == v[0] && back.password == v[1] && back.server == v[2] && back.catalogue == v[3],
                         qPrintable(context));
                ++stored;
            } else {
                // The message must begin with that field's name, taken from the list above, which
                // follows the same order as the values.
                QVERIFY2(error.startsWith(fields.at(unfit)), qPrintable(context + QStringLiteral(": ") + error));
                ++refused;
            }
        }
        // Both outcomes were met, so both were checked.
        QVERIFY(stored > 100);
        // More than 100 cases of each outcome show that the random values reach both branches.
        QVERIFY(refused > 100);
    }

    void userNameRemoved_data()
    {
        QTest::addColumn<QString>("error");
        QTest::addColumn<QString>("user");
        QTest::addColumn<QString>("shown");
        // Each exact occurrence of the name becomes an ellipsis, including ones inside brackets
        // and at the end of the text.
        QTest::newRow("every occurrence")
            << QStringLiteral("Login failed for user 'mivo_login'. [mivo_login@srv] mivo_login")
            << QStringLiteral("mivo_login") << QStringLiteral("Login failed for user '…'. […@srv] …");
        // Matching is case-sensitive, so differently cased forms of the name stay in the text.
        QTest::newRow("other letter case stays")
            << QStringLiteral("Login failed for user 'MIVO_LOGIN' (Mivo_Login)") << QStringLiteral("mivo_login")
            << QStringLiteral("Login failed for user 'MIVO_LOGIN' (Mivo_Login)");
        // An empty user name leaves the text unchanged instead of putting ellipses between its
        // characters.
        QTest::newRow("empty user name") << QStringLiteral("Server not found") << QString()
                                         << QStringLiteral("Server not found");
        QTest::newRow("cyrillic name") << QStringLiteral("Ошибка входа пользователя «учёт»: учёт")
                                       << QStringLiteral("учёт") << QStringLiteral("Ошибка входа пользователя «…»: …");
    }
    void userNameRemoved()
    {
        QFETCH(QString, error);
        QFETCH(QString, user);
        QFETCH(QString, shown);
        QCOMPARE(auth::withoutUserName(error, user), shown);
    }

    // --- version line ---------------------------------------------------------

    void versionLine_data()
    {
        // date and time come in the form the __DATE__ and __TIME__ macros produce. The expected
        // line gives the date as day.month.year and the time with the hour unpadded.
        QTest::addColumn<QString>("date");
        QTest::addColumn<QString>("time");
        QTest::addColumn<QString>("line");
        QTest::newRow("afternoon") << QStringLiteral("Dec 12 2026") << QStringLiteral("13:45:07")
                                   << QStringLiteral("V.21   [ 12.12.2026 13:45:07 ]");
        // __DATE__ pads a one-digit day with a space; the long time format
        // has no leading zero in the hour.
        QTest::newRow("morning, one-digit day") << QStringLiteral("Jan  5 2026") << QStringLiteral("09:05:07")
                                                << QStringLiteral("V.21   [ 05.01.2026 9:05:07 ]");
    }
    void versionLine()
    {
        QFETCH(QString, date);
        QFETCH(QString, time);
        QFETCH(QString, line);
        // The values are passed as C strings, the type the __DATE__ and __TIME__ macros produce.
        QCOMPARE(auth::versionLine(date.toLatin1().constData(), time.toLatin1().constData()), line);
    }
};

// Supplies a main that runs every slot under a core application without a GUI.
QTEST_GUILESS_MAIN(AuthTest)
#include "test_auth.moc"
