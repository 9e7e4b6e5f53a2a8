#include "auth/login_window.h"

#include "common/globals.h"
#include "auth/connection_string.h"
#include "auth/md5_digest.h"
#include "auth/settings_file.h"
#include "db/connection.h"
#include "db/data_module.h"
#include "db/db_error.h"
#include "db/sql_text.h"
#include "ui/text_check.h"

#include <QDate>
#include <QDir>
#include <QFile>
#include <QHostAddress>
#include <QHostInfo>
#include <QNetworkInterface>
#include <QTime>

namespace mivo::auth {

namespace {

const QString kCaption = QStringLiteral("Учебное управление");
const QString kWrongLogin = QStringLiteral("Неверно ввели логин или пароль");
// Any other failure of the login statement (a database that cannot be
// written, a lost connection ...): the box gives the database's own text.
const QString kLoginFailed = QStringLiteral("Не удалось войти: ошибка базы данных");
// Errors a procedure raises itself (RAISERROR) are numbered from 50000 on;
// the server's own errors, below. GET_USER raises one for a login or
// password it does not know.
constexpr int kFirstRaisedErrorNumber = 50000;
const QString kOutdated = QStringLiteral("Пожалуйста, скачайте новую версию с портала QOR!");
const QString kMustChange = QStringLiteral("Вы должны поменять пароль\r"
                                           "Это делается для безопастности и сохранения данных от злоумышлеников");
const QString kNotConfirmed = QStringLiteral("Новый пароль подтвержден не верно!!!\rПодтвердите пароль заново.");
const QString kTooShort = QStringLiteral("Пароль должен состоять не менее чем из 6 символов!!!\r"
                                         "Введите новый пароль заново.");
const QString kNoConnection = QStringLiteral("Не удалось подключиться к базе данных: ");
const QString kPlainLogin = QStringLiteral("NULL");
constexpr int kOutdatedWaitMs = 5000;
constexpr int kOutdatedLabelLeft = 14;
constexpr int kMinPasswordLength = 6;

// The columns of GET_USER's row, read by position.
struct UserVerdict {
    QString dbUser; // 1: shifted
    QString dbPassword; // 2: shifted
    qint32 id = 0; // 3
    qint64 changeFlag = 0; // 4: < 0 demands a change; < 20 on the first press
    QString refusal; // 5
    qint64 newestVersion = 0; // 6
};

QVariant column(const db::ResultSet& result, int index)
{
    if (result.rows.isEmpty() || index >= result.rows.first().size())
        return {};
    return result.rows.first().at(index);
}

QString textColumn(const db::ResultSet& result, int index)
{
    const QVariant v = column(result, index);
    return v.isNull() ? QString() : v.toString();
}

qint64 integerColumn(const db::ResultSet& result, int index)
{
    const QVariant v = column(result, index);
    if (v.isNull())
        return 0;
    bool ok = false;
    const qint64 n = v.toLongLong(&ok);
    if (ok)
        return n;
    const double d = v.toString().trimmed().toDouble(&ok);
    return ok ? qint64(d) : 0;
}

UserVerdict readVerdict(const db::ResultSet& result)
{
    UserVerdict v;
    v.dbUser = textColumn(result, 0);
    v.dbPassword = textColumn(result, 1);
    v.id = qint32(integerColumn(result, 2));
    v.changeFlag = integerColumn(result, 3);
    v.refusal = textColumn(result, 4);
    v.newestVersion = integerColumn(result, 5);
    return v;
}

} // namespace

QString versionLine(const char* buildDate, const char* buildTime)
{
    // __DATE__ is "Mmm dd yyyy" with the day padded by a space.
    const QString date = QString::fromLatin1(buildDate).simplified();
    static const QStringList months
        = {QStringLiteral("Jan"), QStringLiteral("Feb"), QStringLiteral("Mar"), QStringLiteral("Apr"),
           QStringLiteral("May"), QStringLiteral("Jun"), QStringLiteral("Jul"), QStringLiteral("Aug"),
           QStringLiteral("Sep"), QStringLiteral("Oct"), QStringLiteral("Nov"), QStringLiteral("Dec")};
    const QStringList parts = date.split(QLatin1Char(' '));
    QDate d;
    if (parts.size() == 3)
        d = QDate(parts.at(2).toInt(), int(months.indexOf(parts.at(0))) + 1, parts.at(1).toInt());
    const QTime t = QTime::fromString(QString::fromLatin1(buildTime), QStringLiteral("HH:mm:ss"));
    // Russian regional settings: short date dd.MM.yyyy, long time H:mm:ss.
    const QString stamp
        = d.toString(QStringLiteral("dd.MM.yyyy")) + QLatin1Char(' ') + t.toString(QStringLiteral("H:mm:ss"));
    return QStringLiteral("V.") + QString::number(kProgramVersion) + QStringLiteral("   [ ") + stamp
        + QStringLiteral(" ]");
}

namespace {

// The procedure is told how long the new password's literal is, as the
// program has always written it: NULL (4) or the digest between quotes (34).
// The Unicode prefix of the literal is not counted: the procedure tells a
// password change by that number.
qsizetype newPasswordLiteralLength(const QString& newPasswordDigest)
{
    return newPasswordDigest.isEmpty() ? kPlainLogin.size() : newPasswordDigest.size() + 2;
}

} // namespace

QString getUserStatement(const QString& login, const QString& passwordDigest, const QString& newPasswordDigest,
                         const QString& ipAddress, const QString& computerName)
{
    namespace sql = db::sql;
    const QString newPassword = newPasswordDigest.isEmpty() ? kPlainLogin : sql::text(newPasswordDigest);
    return QStringLiteral("EXEC GET_USER ") + sql::text(login) + QLatin1Char(',') + sql::text(passwordDigest)
        + QLatin1Char(',') + newPassword + QStringLiteral(", ") + sql::text(QStringLiteral("QOR 6"))
        + QStringLiteral(", ") + sql::text(ipAddress) + QStringLiteral(", ") + sql::text(computerName)
        + QStringLiteral(", ") + sql::text(login) + QLatin1Char(',') + sql::text(QStringLiteral("0")) + QLatin1Char(',')
        + sql::text(QString::number(newPasswordLiteralLength(newPasswordDigest)));
}

QString localIPv4Address()
{
    const auto addresses = QNetworkInterface::allAddresses();
    for (const QHostAddress& a : addresses)
        if (a.protocol() == QAbstractSocket::IPv4Protocol && !a.isLoopback())
            return a.toString();
    return QStringLiteral("127.0.0.1");
}

QString computerName()
{
    return QHostInfo::localHostName();
}

TForm7::TForm7(ui::Dialogs& dialogs) : ui::Form(QStringLiteral("Form7"), kCaption), m_dialogs(dialogs)
{
    setHeight(kNormalHeight);
    Password_Edit.setPasswordChar(QLatin1Char('*'));
    SpeedButton3.setEnabled(false);
    SpeedButton1.onClick = [this] { SpeedButton1Click(); };
    SpeedButton2.onClick = [this] { SpeedButton2Click(); };
    SpeedButton3.onClick = [this] { SpeedButton3Click(); };
    Login_Edit.onKeyPress = [this](QChar* key) { EditKeyPress(key); };
    Password_Edit.onKeyPress = [this](QChar* key) { EditKeyPress(key); };
    FormCreate();
}

TForm7::~TForm7() = default;

void TForm7::FormCreate()
{
    // A start script the portal's installer leaves behind; it must not be run
    // again. Whether it can be removed does not matter.
    QFile::remove(QDir(app::ExeFolder).filePath(QStringLiteral("QOR 6.bat")));
    Label1.setCaption(versionLine(__DATE__, __TIME__));
    RepeatCount = 0;
    ChangePassword = false;
}

void TForm7::SpeedButton1Click()
{
    if (m_endingRun)
        return;
    closeWith(ui::ModalResult::Cancel);
}

void TForm7::SpeedButton3Click()
{
    if (m_endingRun)
        return;
    ChangePassword = !ChangePassword;
    setHeight(ChangePassword ? kChangePasswordHeight : kNormalHeight);
}

void TForm7::EditKeyPress(QChar* key)
{
    if (key->unicode() != 13)
        return;
    *key = QChar(); // no beep, no character
    SpeedButton2.click();
}

bool TForm7::refuseUnstorableText()
{
    struct Box {
        ui::TextEdit* edit;
        QString field;
    };
    const Box boxes[] = {{&Login_Edit, QStringLiteral("Логин")},
                         {&Password_Edit, QStringLiteral("Пароль")},
                         {&Edit1, QStringLiteral("Новый пароль")},
                         {&Edit2, QStringLiteral("Подтверждение пароля")}};
    for (const Box& box : boxes) {
        if (!ChangePassword && (box.edit == &Edit1 || box.edit == &Edit2))
            continue;
        const QString message = ui::unstorableCharacterMessage(box.field, box.edit->text());
        if (message.isEmpty())
            continue;
        // The character may not even show: the box is emptied for typing
        // the text again.
        box.edit->setText(QString());
        RzLabel1.setCaption(message);
        return true;
    }
    return false;
}

void TForm7::SpeedButton2Click()
{
    // During the wait before an outdated program ends, the window still
    // paints, but nothing the user does may start another attempt.
    if (m_endingRun)
        return;
    // Such a press is no attempt: nothing is sent and it is not counted.
    if (refuseUnstorableText())
        return;
    ++RepeatCount;
    db::Connection& connection = app::DM->ADOCon;
    bool signedIn = false;
    if (!ChangePassword) {
        signedIn = GetLoginPasswordDB(connection, kPlainLogin);
    } else if (Edit1.text() != Edit2.text()) {
        Edit1.setText(QString());
        Edit2.setText(QString());
        RzLabel1.setCaption(kNotConfirmed);
        return;
    } else if (Edit1.text().size() < kMinPasswordLength) {
        Edit1.setText(QString());
        Edit2.setText(QString());
        RzLabel1.setCaption(kTooShort);
        return;
    } else {
        signedIn = GetLoginPasswordDB(connection, Edit1.text());
    }
    if (!signedIn)
        return;
    // From here on dates go to the server as day-month-year text.
    db::Dataset statement(QStringLiteral("ADOQuery"), &connection);
    statement.setSql(QStringLiteral("SET DATEFORMAT dmy"));
    statement.execSql();
    closeWith(ui::ModalResult::Ok);
}

void TForm7::demandPasswordChange(db::Connection& connection)
{
    connection.close();
    RzLabel1.setCaption(kMustChange);
    if (!ChangePassword)
        SpeedButton3Click();
}

bool TForm7::GetLoginPasswordDB(db::Connection& connection, const QString& NewPassword)
{
    // 1. The settings file and the first connection with its account.
    SettingsFile settings;
    try {
        settings = readProgramSettings(programPlaces(app::ExeFolder));
    } catch (const db::DbError& e) {
        m_dialogs.error(e.text());
        return false;
    }
    connection.setTimeouts(settings.statementTimeout, settings.lockTimeout);
    try {
        openConnection(connection,
                       buildConnectionString(settings.user, settings.password, settings.server, settings.catalogue));
    } catch (const db::DbError& e) {
        // The attempt ends here. The login call would only meet a closed
        // connection, and its failure would hide the real cause behind
        // "wrong login or password". The account of the file is not for the
        // user's eyes.
        connection.close();
        RzLabel1.setCaption(kNoConnection
                            + connectionFailureText(e.text(), e.nativeCode(), settings.server, settings.catalogue,
                                                    settings.user));
        return false;
    }

    // 2.-4. The login procedure.
    const QString newPasswordDigest = NewPassword == kPlainLogin ? QString() : md5Digest(NewPassword);
    const QString statement = getUserStatement(Login_Edit.text(), md5Digest(Password_Edit.text()), newPasswordDigest,
                                               localIPv4Address(), computerName());
    UserVerdict verdict;
    try {
        verdict = readVerdict(connection.query(statement));
    } catch (const db::DbError& e) {
        m_dialogs.error(e.text());
        RzLabel1.setCaption(e.nativeCode() >= kFirstRaisedErrorNumber ? kWrongLogin : kLoginFailed);
        connection.close();
        return false;
    }

    // 6.-9. The verdict, in this order.
    if (verdict.newestVersion > kProgramVersion) {
        Label1.setLeft(kOutdatedLabelLeft);
        Label1.setCaption(kOutdated);
        m_endingRun = true;
        m_dialogs.processEvents();
        m_dialogs.wait(kOutdatedWaitMs);
        Terminated = true;
        closeWith(ui::ModalResult::Cancel);
        return false;
    }
    if (!verdict.refusal.isEmpty()) {
        // The connection stays open with the file's account; the next
        // attempt closes it first.
        RzLabel1.setCaption(verdict.refusal);
        return false;
    }
    if (verdict.changeFlag < 0 || (RepeatCount == 1 && !verdict.dbUser.isEmpty() && verdict.changeFlag < 20)) {
        demandPasswordChange(connection);
        return false;
    }

    // 10.-12. The user's own account.
    const QString user = decodeShifted(verdict.dbUser);
    const QString password = decodeShifted(verdict.dbPassword);
    m_signedIn.id_qor_user = verdict.id;
    try {
        connection.close();
        openConnection(connection, buildConnectionString(user, password, settings.server, settings.catalogue));
    } catch (const db::DbError& e) {
        m_dialogs.error(e.text());
        RzLabel1.setCaption(QString());
        connection.close();
        return false;
    }
    m_signedIn.QOR_User = Login_Edit.text();
    if (!ConnectionSuccess()) {
        RzLabel1.setCaption(QString());
        connection.close();
        return false;
    }
    return true;
}

bool TForm7::ConnectionSuccess()
{
    try {
        db::Dataset& exec = app::DM->ADOQ_Exec;
        exec.close();
        exec.setSql(QStringLiteral("SELECT GETDATE()"));
        exec.open();
        return true;
    } catch (const db::DbError& e) {
        m_dialogs.error(e.text());
        return false;
    }
}

} // namespace mivo::auth
