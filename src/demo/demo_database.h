#pragma once

#include <QDate>
#include <QLatin1StringView>
#include <QString>

#include <functional>

// The generator of the embedded demo database: a SQLite file with the
// schema of the university database, the stored procedures the program
// calls, and either a small living department for a first look and for tests
// (scale 0) or a large university for benchmarks (scale 1 and above).
namespace mivo::db::demo {

struct DemoOptions {
    // 0: the small demo. N >= 1: a large database with N times the volume of
    // scale 1 (about 60 departments, 3,000 teachers, 40,000 curriculum entries,
    // 400,000 load rows and millions of marks over five academic years).
    int scale = 0;
    // The same seed gives the same database.
    quint32 seed = 2026;
    // Multiplies the volume of a large database; a small fraction gives a
    // miniature of it in a fraction of a second (tests use that).
    double volume = 1.0;
    // The day the database is made for: it decides the current academic year
    // and the time stamps. An invalid date means today.
    QDate today;
    // Replace an existing file instead of refusing to.
    bool overwrite = false;
};

// Creates the database file. Throws DbError when the file exists (unless
// overwrite is set) or cannot be written; a failed run leaves no file behind.
// progress, when given, is called with 0..100 and the name of the stage.
void createDemoDatabase(const QString& file, const DemoOptions& options,
                        const std::function<void(int percent, const QString& stage)>& progress = {});

// The calendar year in which the academic year containing the day began:
// September starts a year (2026-12-12 -> 2026, 2027-08-31 -> 2026).
int academicYearStart(const QDate& day);

// The account written into the settings file by --create-demo: the first
// connection of every login is opened with it.
inline constexpr QLatin1StringView kSettingsUser {"mivo_login"};
inline constexpr QLatin1StringView kSettingsPassword {"Qor#2026!"};
inline constexpr QLatin1StringView kServerName {"demo.sqlite"};
inline constexpr QLatin1StringView kCatalogue {"QOR"};

// The database account GET_USER hands out to every demo user (stored in
// QOR_login shifted one code down, in sys_logins as it is).
inline constexpr QLatin1StringView kUserDbAccount {"mivo_user"};
inline constexpr QLatin1StringView kUserDbPassword {"Kafedra#26"};

// The sign-in accounts of the demo (the same in every scale).
struct DemoLogin {
    QLatin1StringView login;
    QLatin1StringView password;
    int idQorLogin;
};
inline constexpr QLatin1StringView kDemoPassword {"demo2026"};
// A teacher of one department (Кафедра внутренних болезней, id 1).
inline constexpr DemoLogin kDemoUser {QLatin1StringView("demo"), kDemoPassword, 1};
// A teacher who may work for two departments (ids 2 and 4).
inline constexpr DemoLogin kDemoUser2 {QLatin1StringView("demo2"), kDemoPassword, 2};
// Must change the password at the first sign-in (pwd_state -1).
inline constexpr DemoLogin kNewUser {QLatin1StringView("newuser"), QLatin1StringView("changeme"), 3};
// Refused with kBlockedText.
inline constexpr DemoLogin kBlockedUser {QLatin1StringView("blocked"), kDemoPassword, 4};
// pwd_state 10: a change is demanded at the first press of "Вход".
inline constexpr DemoLogin kExpiredUser {QLatin1StringView("expired"), kDemoPassword, 5};
// No teacher and no department.
inline constexpr DemoLogin kGuestUser {QLatin1StringView("guest"), kDemoPassword, 6};
// A methodist of three departments (ids 3, 5 and 6) without a teacher row.
inline constexpr DemoLogin kMethodistUser {QLatin1StringView("metodist"), kDemoPassword, 7};

inline constexpr char16_t kBlockedText[] = u"Учётная запись заблокирована. Обратитесь к администратору.";
inline constexpr char16_t kWrongLoginText[] = u"Неверное имя пользователя или пароль";

// Ids that stay the same in every demo database, whatever the seed and scale.
inline constexpr int kCurrentYearId = 4; // years 1..5: three before the current one, one after
inline constexpr int kDemoKafedraId = 1;

} // namespace mivo::db::demo
