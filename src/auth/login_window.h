#pragma once

#include "common/globals.h"
#include "ui/controls.h"
#include "ui/dialogs.h"
#include "ui/form.h"
#include "ui/window_kind.h"

#include <QString>

namespace mivo::db {
class Connection;
}

namespace mivo::auth {

class TForm7;
// The login window: run by dialogs.run<LoginWindowKind>(); app::Form7 while it runs.
struct LoginWindowKind : ui::KindOf<TForm7, app::Form7> {
    static QWidget* view(TForm7& form, ui::qt::QtDialogs& dialogs, QWidget* parent);
};

// The program's version: shown in the login's version line and compared with
// the newest version the server knows at every sign-in attempt.
inline constexpr int kProgramVersion = MIVO_VERSION; // from the build (CMakeLists.txt)

// The login window (Form7). It signs the user in through the procedure
// GET_USER with MD5 digests of the passwords, reacts to the server's verdict
// and, on success, leaves DM's connection open under the account the server
// hands out for the user; signedIn() then tells who signed in.
//
// It works on the global data module (app::DM) and finds the settings file
// as the copy of the program in app::ExeFolder keeps it (auth::programPlaces).
class TForm7 : public ui::Form {
public:
    // Creating the window runs FormCreate: the window is ready (version line,
    // counters) as soon as it exists.
    explicit TForm7(ui::Dialogs& dialogs);
    ~TForm7() override;

    static constexpr int kNormalHeight = 260;
    static constexpr int kChangePasswordHeight = 400;

    // --- controls -------------------------------------------------------
    ui::Control cxImage1 {QStringLiteral("cxImage1")}; // logo
    ui::Label cxLabel6 {QStringLiteral("cxLabel6"), QStringLiteral("КАФЕДРА")};
    ui::Label Label1 {QStringLiteral("Label1")}; // version line
    ui::Label RzLabel1 {QStringLiteral("RzLabel1")}; // status line
    ui::Label cxLabel1 {QStringLiteral("cxLabel1"), QStringLiteral("         Логин:    ")};
    ui::TextEdit Login_Edit {QStringLiteral("Login_Edit")};
    ui::Label cxLabel2 {QStringLiteral("cxLabel2"), QStringLiteral("       Пароль:    ")};
    ui::TextEdit Password_Edit {QStringLiteral("Password_Edit")};
    ui::Button SpeedButton2 {QStringLiteral("SpeedButton2"), QStringLiteral("Вход")};
    ui::Button SpeedButton1 {QStringLiteral("SpeedButton1"), QStringLiteral("Отмена")};
    ui::Button SpeedButton3 {QStringLiteral("SpeedButton3"), QStringLiteral("Дополнительно")};
    ui::Label cxLabel5 {QStringLiteral("cxLabel5"),
                        QStringLiteral("                                  Замена пароля"
                                       "                                                     ")};
    ui::Label cxLabel3 {QStringLiteral("cxLabel3"), QStringLiteral("   Новый пароль: ")};
    ui::TextEdit Edit1 {QStringLiteral("Edit1")};
    ui::Label cxLabel4 {QStringLiteral("cxLabel4"), QStringLiteral(" Подтверждение:")};
    ui::TextEdit Edit2 {QStringLiteral("Edit2")};
    ui::Control cxImage2 {QStringLiteral("cxImage2")}; // decoration of the password-change area
    ui::Label dxStatusBar1 {QStringLiteral("dxStatusBar1")}; // status bar with one text panel

    // --- window state ---------------------------------------------------
    quint8 RepeatCount = 0; // presses of "Вход" since creation
    bool ChangePassword = false; // the password-change area is shown
    // Set when the login decided that the program must end at once (an
    // outdated version); the window has then closed with Cancel.
    bool Terminated = false;

    // --- result -----------------------------------------------------------
    // Who signs in: the id is noted once the server answered, the login name
    // once the user's own account is connected. The main window takes them
    // as its id_qor_user and QOR_User when the login closed with OK.
    struct SignedIn {
        qint32 id_qor_user = 0; // the user id the server returned
        QString QOR_User; // the login name exactly as typed
    };
    const SignedIn& signedIn() const { return m_signedIn; }

    // --- handlers -------------------------------------------------------
    // Deletes "QOR 6.bat" beside the executable, sets the version line and
    // resets the window state.
    void FormCreate();
    void SpeedButton1Click(); // "Отмена": ends the program
    void SpeedButton2Click(); // "Вход"
    void SpeedButton3Click(); // shows or hides the password-change area
    // Enter in the login and password boxes presses "Вход"; the key is dropped.
    void EditKeyPress(QChar* key);

    // One sign-in attempt on the connection. NewPassword is "NULL" for a plain
    // login, otherwise the new password. True when the user is signed in.
    // Database and settings errors are handled here and never thrown.
    bool GetLoginPasswordDB(db::Connection& connection, const QString& NewPassword);
    // Proves that the user's connection answers ("SELECT GETDATE()" through
    // DM's ADOQ_Exec). On failure shows the error box and returns false.
    bool ConnectionSuccess();

    ui::Dialogs& dialogs() const { return m_dialogs; }

private:
    void demandPasswordChange(db::Connection& connection);
    // A login, password or new password holding a character the database
    // cannot take: the box is emptied, the status line says why, true.
    bool refuseUnstorableText();

    ui::Dialogs& m_dialogs;
    SignedIn m_signedIn;
    // The server found the program outdated: the window waits, then the
    // program ends; its commands do nothing meanwhile.
    bool m_endingRun = false;
};

// The version line: "V.21   [ 12.12.2026 13:45:07 ]", from the compiler's
// __DATE__ ("Dec 12 2026") and __TIME__ ("13:45:07") stamps, written in the
// Russian short date and long time formats.
QString versionLine(const char* buildDate, const char* buildTime);

// The GET_USER call of one attempt. newPasswordDigest empty: a plain login
// (NULL in the third argument).
QString getUserStatement(const QString& login, const QString& passwordDigest, const QString& newPasswordDigest,
                         const QString& ipAddress, const QString& computerName);

// The workstation as the login reports it: the first non-loopback IPv4
// address (127.0.0.1 when there is none) and the computer name.
QString localIPv4Address();
QString computerName();

} // namespace mivo::auth
