// The login window (Form7): every verdict of GET_USER, the password change,
// the key handling, the Qt view, and a sign-in against the demo database.

#include "common/globals.h"
#include "auth/connection_string.h"
#include "auth/login_window.h"
#include "auth/login_window_view.h"
#include "auth/md5_digest.h"
#include "auth/settings_file.h"
#include "db/data_module.h"
#include "db/db_error.h"
#include "main/main_window.h"
#include "support/demo_fixture.h"
#include "support/scripted_dialogs.h"
#include "support/statement_recorder.h"
#include "tds/tds_server.h"
#include "ui/qt/qt_dialogs.h"

#include "demo/demo_database.h"

#include <QAccessible>
#include <QApplication>
#include <QDir>
#include <QFile>
#include <QLabel>
#include <QLineEdit>
#include <QNetworkInterface>
#include <QPushButton>
#include <QSqlDatabase>
#include <QSqlError>
#include <QSqlQuery>
#include <QScopeGuard>
#include <QTcpServer>
#include <QStatusBar>
#include <QTemporaryDir>
#include <QTimer>
#include <QtTest>

#include <memory>

#ifdef Q_OS_UNIX
#include <unistd.h>
#endif

using namespace mivo;

namespace {

const QString kFileUser = QStringLiteral("mivo_login");
const QString kFilePassword = QStringLiteral("Qor#2026!");
const QString kServer = QStringLiteral("demo.sqlite");
const QString kCatalogue = QStringLiteral("QOR");

// The account the fake server hands out, as GET_USER returns it (one code
// down): "u_demo" / "pw_demo1".
const QString kShiftedUser = QStringLiteral("t^cdln");
const QString kShiftedPassword = QStringLiteral("ov^cdln0");
const QString kUser = QStringLiteral("u_demo");
const QString kUserPassword = QStringLiteral("pw_demo1");

const QString kWrongLogin = QStringLiteral("Неверно ввели логин или пароль");
const QString kMustChange = QStringLiteral("Вы должны поменять пароль\r"
                                           "Это делается для безопастности и сохранения данных от злоумышлеников");

// A database server in a box: the accounts it accepts and the GET_USER
// answers it gives, in order (the last one repeats).
struct FakeServer {
    QHash<QString, QString> accounts {{kFileUser, kFilePassword}, {kUser, kUserPassword}};
    QList<db::ConnectionParams> opens;
    // Each answer: a row of six columns, or an error text.
    struct Answer {
        QVariantList row;
        QString error;
        int errorNumber = 0;
    };
    QList<Answer> getUser;
    bool getDateFails = false;

    void answer(int flag, const QString& refusal = {}, int version = 21, const QString& shiftedUser = kShiftedUser,
                int id = 7)
    {
        getUser.append({QVariantList {shiftedUser, kShiftedPassword, id, flag, refusal, version}, {}});
    }
    // GET_USER's own refusal: an error it raises (RAISERROR, number 50000).
    void refuse(const QString& error) { getUser.append({{}, error, 50000}); }
    // The login statement fails for another reason, with the database's number.
    void fail(const QString& error, int number) { getUser.append({{}, error, number}); }
};

class FakeBackend : public db::Backend {
public:
    explicit FakeBackend(FakeServer& server) : m_server(server) { }

    void open(const db::ConnectionParams& p) override
    {
        m_server.opens.append(p);
        if (!m_server.accounts.contains(p.user) || m_server.accounts.value(p.user) != p.password)
            throw db::DbError(QStringLiteral("Login failed for user '%1'. Пользователь %1 не найден.").arg(p.user),
                              18456);
        m_open = true;
    }
    void close() override { m_open = false; }
    bool isOpen() const override { return m_open; }

    db::ResultSet query(const QString& sql) override
    {
        db::ResultSet r;
        if (sql.startsWith(QLatin1String("EXEC GET_USER "))) {
            if (m_server.getUser.isEmpty())
                throw db::DbError(QStringLiteral("no answer scripted"));
            const FakeServer::Answer a
                = m_server.getUser.size() > 1 ? m_server.getUser.takeFirst() : m_server.getUser.first();
            if (!a.error.isEmpty())
                throw db::DbError(a.error, a.errorNumber);
            r.columns = {QStringLiteral("c1"), QStringLiteral("c2"), QStringLiteral("c3"),
                         QStringLiteral("c4"), QStringLiteral("c5"), QStringLiteral("c6")};
            r.rows.append(a.row);
            return r;
        }
        if (sql == QLatin1String("SELECT GETDATE()")) {
            if (m_server.getDateFails)
                throw db::DbError(QStringLiteral("The connection is broken"));
            r.columns = {QString()};
            r.rows.append(QVariantList {QDateTime::currentDateTime()});
            return r;
        }
        throw db::DbError(QStringLiteral("unexpected query: ") + sql);
    }
    qint64 execute(const QString& sql) override
    {
        if (sql != QLatin1String("SET DATEFORMAT dmy"))
            throw db::DbError(QStringLiteral("unexpected statement: ") + sql);
        return -1;
    }
    qint64 insert(const QString& sql) override { throw db::DbError(QStringLiteral("unexpected insert: ") + sql); }
    QString kind() const override { return QStringLiteral("fake"); }

private:
    FakeServer& m_server;
    bool m_open = false;
};

// The Dialogs port that also notes what the window showed while it waited.
class WatchingDialogs : public test::ScriptedDialogs {
public:
    std::function<QString()> snapshot;
    QStringList shownWhileWaiting;
    int processEventsBeforeWait = -1;
    std::function<void()> duringWait; // what the user does while it waits
    void wait(int milliseconds) override
    {
        ScriptedDialogs::wait(milliseconds);
        processEventsBeforeWait = processEventsCalls;
        if (snapshot)
            shownWhileWaiting << snapshot();
        if (const auto user = std::exchange(duringWait, nullptr))
            user();
    }
};

QString getUser(const QString& login, const QString& password, const QString& newPassword = {})
{
    return auth::getUserStatement(login, auth::md5Digest(password),
                                  newPassword.isEmpty() ? QString() : auth::md5Digest(newPassword),
                                  auth::localIPv4Address(), auth::computerName());
}

} // namespace

class LoginWindowTest : public QObject {
    Q_OBJECT

    std::unique_ptr<QTemporaryDir> m_dir;
    std::unique_ptr<WatchingDialogs> m_dialogs;
    std::unique_ptr<db::TDM> m_dm;
    std::unique_ptr<mainwin::TForm4> m_form4;
    std::unique_ptr<FakeServer> m_server;
    std::unique_ptr<test::StatementRecorder> m_recorder;
    QStringList m_statusLines; // every text the status line showed
    std::vector<Subscription> m_statusFollowers;

    std::unique_ptr<QTemporaryDir> m_demoTemplate; // one demo database, copied for each test
    std::unique_ptr<tds::TdsServerThread> m_demoServer; // over the wire: the server on the copy

    db::Connection& con() { return m_dm->ADOCon; }

    // A fresh copy of the demo database beside the program, and the real
    // backends instead of the fake server (over the wire: the test server on
    // the copy, test::pointSettingsAt).
    void useDemoDatabase()
    {
        if (!m_demoTemplate) {
            auto dir = std::make_unique<QTemporaryDir>();
            try {
                db::demo::createDemoDatabase(dir->filePath(QStringLiteral("demo.sqlite")), {});
            } catch (const db::DbError& e) {
                QFAIL(qPrintable(QStringLiteral("the demo database cannot be created: ") + e.text()));
            }
            m_demoTemplate = std::move(dir);
        }
        const QString data = QDir(m_dir->path()).filePath(QStringLiteral("Data"));
        QVERIFY(QFile::copy(m_demoTemplate->filePath(QStringLiteral("demo.sqlite")),
                            QDir(data).filePath(QStringLiteral("demo.sqlite"))));
        m_demoServer = test::pointSettingsAt(m_dir->path(), QDir(data).filePath(QStringLiteral("demo.sqlite")));
        con().setDataFolder(data);
        con().setBackendFactory(nullptr);
    }

    std::unique_ptr<auth::TForm7> makeLogin()
    {
        auto form = std::make_unique<auth::TForm7>(*m_dialogs);
        m_statusFollowers.push_back(
            form->RzLabel1.onChanged([this, f = form.get()] { m_statusLines << f->RzLabel1.caption(); }));
        m_dialogs->snapshot = [f = form.get()] { return f->Label1.caption(); };
        return form;
    }

    void signIn(auth::TForm7& form, const QString& login, const QString& password)
    {
        form.Login_Edit.setText(login);
        form.Password_Edit.setText(password);
        form.SpeedButton2.click();
    }

private slots:
    void init()
    {
        m_dir = std::make_unique<QTemporaryDir>();
        QVERIFY(QDir(m_dir->path()).mkpath(QStringLiteral("Data")));
        auth::writeSettingsFile(auth::settingsFilePath(m_dir->path()), kServer, kCatalogue, kFileUser, kFilePassword);
        app::ExeFolder = m_dir->path();
        m_dialogs = std::make_unique<WatchingDialogs>();
        m_dm = std::make_unique<db::TDM>();
        app::DM = m_dm.get();
        m_form4 = std::make_unique<mainwin::TForm4>(*m_dialogs);
        app::Form4 = m_form4.get();
        m_server = std::make_unique<FakeServer>();
        con().setBackendFactory([server = m_server.get()](const db::ConnectionParams&, const QString&) {
            return std::make_unique<FakeBackend>(*server);
        });
        m_recorder = std::make_unique<test::StatementRecorder>(con());
        m_statusLines.clear();
    }

    void cleanup()
    {
        m_recorder.reset();
        app::Form4 = nullptr;
        m_form4.reset();
        app::DM = nullptr;
        m_dm.reset();
        m_server.reset();
        m_demoServer.reset();
        m_dialogs.reset();
        app::ExeFolder.clear();
        m_dir.reset();
    }

    // --- creation and statement ------------------------------------------

    void creation()
    {
        const QString bat = QDir(m_dir->path()).filePath(QStringLiteral("QOR 6.bat"));
        QFile f(bat);
        QVERIFY(f.open(QIODevice::WriteOnly));
        f.close();
        auto form = makeLogin();
        QVERIFY(!QFile::exists(bat));
        QCOMPARE(form->caption(), QStringLiteral("Учебное управление"));
        QCOMPARE(form->height(), 260);
        QVERIFY(QRegularExpression(QStringLiteral("^V\\.21   \\[ \\d\\d\\.\\d\\d\\.\\d{4} \\d{1,2}:\\d\\d:\\d\\d \\]$"))
                    .match(form->Label1.caption())
                    .hasMatch());
        QCOMPARE(int(form->RepeatCount), 0);
        QVERIFY(!form->ChangePassword);
        QCOMPARE(form->Password_Edit.passwordChar(), QChar(u'*'));
        QVERIFY(form->Edit1.passwordChar().isNull());
        // "Дополнительно" is pressed only by the program.
        QVERIFY(!form->SpeedButton3.enabled());
        form->SpeedButton3.click();
        QVERIFY(!form->ChangePassword);
    }

    void statementText_data()
    {
        QTest::addColumn<QString>("login");
        QTest::addColumn<QString>("password");
        QTest::addColumn<QString>("newPassword");
        QTest::addColumn<QString>("statement");
        QTest::newRow("plain login")
            << QStringLiteral("demo") << QStringLiteral("demo2026") << QString()
            << QStringLiteral("EXEC GET_USER N'demo',N'155F06B993E3E522EEEF5DD556460C96',NULL, N'QOR 6', N'10.1.2.3', "
                              "N'KAF-PC07', N'demo',N'0',N'4'");
        QTest::newRow("password change")
            << QStringLiteral("newuser") << QStringLiteral("changeme") << QStringLiteral("newpass1")
            << QStringLiteral(
                   "EXEC GET_USER N'newuser',N'4CB9C8A8048FD02294477FCB1A41191A',"
                   "N'FCCCCA750F896AF3625966911A276BC8', N'QOR 6', N'10.1.2.3', N'KAF-PC07', N'newuser',N'0',N'34'");
        QTest::newRow("quote in login")
            << QStringLiteral("O'Neil") << QStringLiteral("Пароль123") << QString()
            << QStringLiteral("EXEC GET_USER N'O''Neil',N'AA710476E0054592EEFCAE6CA2D9136E',NULL, N'QOR 6', N'10.1.2.3', "
                              "N'KAF-PC07', N'O''Neil',N'0',N'4'");
        QTest::newRow("untrimmed login")
            << QStringLiteral(" demo ") << QString() << QString()
            << QStringLiteral("EXEC GET_USER N' demo ',N'D41D8CD98F00B204E9800998ECF8427E',NULL, N'QOR 6', N'10.1.2.3', "
                              "N'KAF-PC07', N' demo ',N'0',N'4'");
    }
    void statementText()
    {
        QFETCH(QString, login);
        QFETCH(QString, password);
        QFETCH(QString, newPassword);
        QFETCH(QString, statement);
        QCOMPARE(auth::getUserStatement(login, auth::md5Digest(password),
                                        newPassword.isEmpty() ? QString() : auth::md5Digest(newPassword),
                                        QStringLiteral("10.1.2.3"), QStringLiteral("KAF-PC07")),
                 statement);
    }

    void workstation()
    {
        const QHostAddress ip(auth::localIPv4Address());
        QCOMPARE(ip.protocol(), QAbstractSocket::IPv4Protocol);
        // Loopback only when the workstation has no other IPv4 address.
        bool other = false;
        for (const QHostAddress& a : QNetworkInterface::allAddresses())
            other = other || (a.protocol() == QAbstractSocket::IPv4Protocol && !a.isLoopback());
        QCOMPARE(ip.isLoopback(), !other);
        QVERIFY(!auth::computerName().isEmpty());
    }

    // --- verdicts ------------------------------------------------------------

    void signsIn()
    {
        m_server->answer(100);
        auto form = makeLogin();
        signIn(*form, QStringLiteral("demo"), QStringLiteral("demo2026"));

        QCOMPARE(m_recorder->statements,
                 QStringList({getUser(QStringLiteral("demo"), QStringLiteral("demo2026")),
                              QStringLiteral("SELECT GETDATE()"), QStringLiteral("SET DATEFORMAT dmy")}));
        QVERIFY(m_recorder->statements.first().endsWith(QLatin1String(", N'demo',N'0',N'4'")));
        QCOMPARE(m_server->opens.size(), 2);
        QCOMPARE(m_server->opens[0].user, kFileUser);
        QCOMPARE(m_server->opens[0].password, kFilePassword);
        QCOMPARE(m_server->opens[1].user, kUser);
        QCOMPARE(m_server->opens[1].password, kUserPassword);
        QCOMPARE(m_server->opens[1].server, kServer);
        QCOMPARE(m_server->opens[1].catalogue, kCatalogue);
        QVERIFY(con().isOpen());
        QCOMPARE(form->signedIn().id_qor_user, 7);
        QCOMPARE(form->signedIn().QOR_User, QStringLiteral("demo"));
        QCOMPARE(form->modalResult(), ui::ModalResult::Ok);
        QVERIFY(!form->Terminated);
        QVERIFY(m_dialogs->messages.isEmpty());
    }

    void quoteInLogin()
    {
        // A quote is part of the name: the statement keeps its shape and the
        // name is stored as typed.
        m_server->answer(100);
        auto form = makeLogin();
        signIn(*form, QStringLiteral("d'Artagnan"), QStringLiteral("x"));
        QVERIFY(m_recorder->statements.first().startsWith(QLatin1String("EXEC GET_USER N'd''Artagnan',N'")));
        QCOMPARE(m_recorder->failed, QStringList());
        QCOMPARE(form->modalResult(), ui::ModalResult::Ok);
        QCOMPARE(form->signedIn().QOR_User, QStringLiteral("d'Artagnan"));
    }

    void wrongPassword()
    {
        m_server->refuse(QStringLiteral("Неверное имя пользователя или пароль"));
        m_server->answer(100);
        auto form = makeLogin();
        signIn(*form, QStringLiteral("demo"), QStringLiteral("oops"));

        QCOMPARE(m_dialogs->messages.size(), 1);
        QCOMPARE(m_dialogs->messages[0].text, QStringLiteral("Неверное имя пользователя или пароль"));
        QCOMPARE(m_dialogs->messages[0].caption, QStringLiteral("MIVO"));
        QCOMPARE(form->RzLabel1.caption(), kWrongLogin);
        QVERIFY(!con().isOpen());
        QCOMPARE(form->modalResult(), ui::ModalResult::None);
        QCOMPARE(form->signedIn().id_qor_user, 0);
        QCOMPARE(form->signedIn().QOR_User, QString());
        QCOMPARE(m_recorder->statements.size(), 1);

        // The user tries again.
        signIn(*form, QStringLiteral("demo"), QStringLiteral("demo2026"));
        QCOMPARE(form->modalResult(), ui::ModalResult::Ok);
        QCOMPARE(int(form->RepeatCount), 2);
        QCOMPARE(form->signedIn().QOR_User, QStringLiteral("demo"));
    }

    void refusal()
    {
        m_server->answer(100, QStringLiteral("Учётная запись заблокирована."));
        auto form = makeLogin();
        signIn(*form, QStringLiteral("blocked"), QStringLiteral("demo2026"));
        QCOMPARE(form->RzLabel1.caption(), QStringLiteral("Учётная запись заблокирована."));
        QVERIFY(m_dialogs->messages.isEmpty());
        // Still connected with the file's account; nothing else was sent.
        QVERIFY(con().isOpen());
        QCOMPARE(m_server->opens.size(), 1);
        QCOMPARE(m_recorder->statements.size(), 1);
        QCOMPARE(form->modalResult(), ui::ModalResult::None);
        QCOMPARE(form->signedIn().id_qor_user, 0);
    }

    void outdatedVersion_data()
    {
        QTest::addColumn<int>("version");
        QTest::addColumn<int>("flag");
        QTest::addColumn<QString>("refusal");
        QTest::addColumn<bool>("ends");
        QTest::newRow("22, otherwise fine") << 22 << 100 << QString() << true;
        QTest::newRow("22 wins over a refusal and a demanded change")
            << 22 << -1 << QStringLiteral("Нет доступа") << true;
        QTest::newRow("21 goes on") << 21 << 100 << QString() << false;
    }
    void outdatedVersion()
    {
        QFETCH(int, version);
        QFETCH(int, flag);
        QFETCH(QString, refusal);
        QFETCH(bool, ends);
        m_server->answer(flag, refusal, version);
        auto form = makeLogin();
        signIn(*form, QStringLiteral("demo"), QStringLiteral("demo2026"));
        const QString download = QStringLiteral("Пожалуйста, скачайте новую версию с портала QOR!");
        if (ends) {
            // The message is on screen during the 5 seconds, then the program ends.
            QCOMPARE(m_dialogs->waits, QList<int>({5000}));
            QCOMPARE(m_dialogs->shownWhileWaiting, QStringList({download}));
            QVERIFY(m_dialogs->processEventsBeforeWait >= 1);
            QCOMPARE(form->Label1.left(), 14);
            QVERIFY(form->Terminated);
            QCOMPARE(form->modalResult(), ui::ModalResult::Cancel);
            QCOMPARE(m_recorder->statements.size(), 1);
            QCOMPARE(form->RzLabel1.caption(), QString());
            QVERIFY(!form->ChangePassword);
            QCOMPARE(form->signedIn().id_qor_user, 0);
        } else {
            QVERIFY(m_dialogs->waits.isEmpty());
            QVERIFY(!form->Terminated);
            QCOMPARE(form->Label1.left(), -1);
            QVERIFY(form->Label1.caption().startsWith(QLatin1String("V.21")));
            QCOMPARE(form->modalResult(), ui::ModalResult::Ok);
        }
    }

    // The user keeps pressing while the outdated program waits to end:
    // nothing more is sent and the window stays as the verdict left it.
    void nothingIsSentDuringTheOutdatedWait()
    {
        m_server->answer(100, {}, 22);
        auto form = makeLogin();
        m_dialogs->duringWait = [&] {
            form->SpeedButton2.click();
            QChar enter(13);
            form->Password_Edit.onKeyPress(&enter);
            form->SpeedButton1.click();
        };
        signIn(*form, QStringLiteral("demo"), QStringLiteral("demo2026"));
        QCOMPARE(m_dialogs->waits, QList<int>({5000}));
        QVERIFY(!m_dialogs->duringWait); // the presses were made
        QCOMPARE(m_recorder->statements, QStringList({getUser(QStringLiteral("demo"), QStringLiteral("demo2026"))}));
        QCOMPARE(m_server->opens.size(), 1);
        QCOMPARE(int(form->RepeatCount), 1);
        QVERIFY(form->Terminated);
        QCOMPARE(form->modalResult(), ui::ModalResult::Cancel);
        QCOMPARE(m_dialogs->messages.size(), 0);
    }

    void passwordChangeDemanded()
    {
        m_server->answer(-1);
        m_server->answer(100);
        auto form = makeLogin();
        signIn(*form, QStringLiteral("newuser"), QStringLiteral("changeme"));
        QCOMPARE(form->RzLabel1.caption(), kMustChange);
        QVERIFY(form->ChangePassword);
        QCOMPARE(form->height(), 400);
        QVERIFY(!con().isOpen());
        QCOMPARE(form->modalResult(), ui::ModalResult::None);
        QCOMPARE(form->signedIn().id_qor_user, 0);

        m_recorder->clear();
        form->Edit1.setText(QStringLiteral("newpass1"));
        form->Edit2.setText(QStringLiteral("newpass1"));
        form->SpeedButton2.click();
        QCOMPARE(m_recorder->statements.first(),
                 getUser(QStringLiteral("newuser"), QStringLiteral("changeme"), QStringLiteral("newpass1")));
        QVERIFY(m_recorder->statements.first().endsWith(QLatin1String("N'newuser',N'0',N'34'")));
        QCOMPARE(form->modalResult(), ui::ModalResult::Ok);
    }

    void demandWhileShownKeepsTheArea()
    {
        m_server->answer(-1);
        auto form = makeLogin();
        signIn(*form, QStringLiteral("newuser"), QStringLiteral("changeme"));
        QVERIFY(form->ChangePassword);
        form->Edit1.setText(QStringLiteral("newpass1"));
        form->Edit2.setText(QStringLiteral("newpass1"));
        form->SpeedButton2.click();
        QCOMPARE(form->RzLabel1.caption(), kMustChange);
        QVERIFY(form->ChangePassword);
        QCOMPARE(form->height(), 400);
    }

    void newPasswordChecks_data()
    {
        QTest::addColumn<QString>("newPassword");
        QTest::addColumn<QString>("confirmation");
        QTest::addColumn<QString>("status"); // empty: accepted and sent
        const QString differ = QStringLiteral("Новый пароль подтвержден не верно!!!\rПодтвердите пароль заново.");
        const QString shortOne
            = QStringLiteral("Пароль должен состоять не менее чем из 6 символов!!!\rВведите новый пароль заново.");
        QTest::newRow("different") << QStringLiteral("newpass1") << QStringLiteral("newpass2") << differ;
        QTest::newRow("letter case differs") << QStringLiteral("NewPass1") << QStringLiteral("newpass1") << differ;
        QTest::newRow("short and different: confirmation first")
            << QStringLiteral("abc") << QStringLiteral("abd") << differ;
        QTest::newRow("5 characters") << QStringLiteral("abcde") << QStringLiteral("abcde") << shortOne;
        QTest::newRow("empty") << QString() << QString() << shortOne;
        QTest::newRow("6 characters") << QStringLiteral("abcdef") << QStringLiteral("abcdef") << QString();
        QTest::newRow("6 cyrillic") << QStringLiteral("пароль") << QStringLiteral("пароль") << QString();
    }
    void newPasswordChecks()
    {
        QFETCH(QString, newPassword);
        QFETCH(QString, confirmation);
        QFETCH(QString, status);
        m_server->answer(-1);
        auto form = makeLogin();
        signIn(*form, QStringLiteral("newuser"), QStringLiteral("changeme"));
        QVERIFY(form->ChangePassword);
        m_recorder->clear();
        m_server->opens.clear();

        form->Edit1.setText(newPassword);
        form->Edit2.setText(confirmation);
        form->SpeedButton2.click();
        QCOMPARE(int(form->RepeatCount), 2);
        if (status.isEmpty()) {
            QCOMPARE(m_recorder->statements.size(), 1);
            QCOMPARE(m_recorder->statements.first(),
                     getUser(QStringLiteral("newuser"), QStringLiteral("changeme"), newPassword));
        } else {
            QCOMPARE(form->RzLabel1.caption(), status);
            QCOMPARE(form->Edit1.text(), QString());
            QCOMPARE(form->Edit2.text(), QString());
            QVERIFY(m_recorder->statements.isEmpty());
            QVERIFY(m_server->opens.isEmpty());
        }
    }

    void firstPressRule_data()
    {
        QTest::addColumn<int>("flag");
        QTest::addColumn<bool>("withAccount"); // column 1 not empty
        QTest::addColumn<bool>("failFirst"); // a mistyped password before
        QTest::addColumn<bool>("demanded");
        QTest::newRow("10 on the first press") << 10 << true << false << true;
        QTest::newRow("10 after a failed press") << 10 << true << true << false;
        QTest::newRow("19 on the first press") << 19 << true << false << true;
        QTest::newRow("20 on the first press") << 20 << true << false << false;
        QTest::newRow("10 without an account") << 10 << false << false << false;
    }
    void firstPressRule()
    {
        QFETCH(int, flag);
        QFETCH(bool, withAccount);
        QFETCH(bool, failFirst);
        QFETCH(bool, demanded);
        if (failFirst)
            m_server->refuse(QStringLiteral("Неверное имя пользователя или пароль"));
        m_server->answer(flag, {}, 21, withAccount ? kShiftedUser : QString());
        // The account "" is accepted so that the row without one can sign in.
        m_server->accounts.insert(QString(), kUserPassword);
        auto form = makeLogin();
        if (failFirst)
            signIn(*form, QStringLiteral("demo"), QStringLiteral("oops"));
        signIn(*form, QStringLiteral("demo"), QStringLiteral("demo2026"));
        QCOMPARE(form->ChangePassword, demanded);
        QCOMPARE(form->RzLabel1.caption(), demanded ? kMustChange : QString(failFirst ? kWrongLogin : QString()));
        QCOMPARE(form->modalResult(), demanded ? ui::ModalResult::None : ui::ModalResult::Ok);
    }

    // --- failures of the connection and the settings -------------------------

    void settingsFileProblems_data()
    {
        QTest::addColumn<int>("size"); // -1: no file
        QTest::addColumn<QString>("error");
        QTest::newRow("missing") << -1 << QStringLiteral("Файл настроек не найден: ");
        QTest::newRow("83 bytes") << 83 << QStringLiteral("Чтение за концом файла");
    }
    void settingsFileProblems()
    {
        QFETCH(int, size);
        QFETCH(QString, error);
        const QString path = auth::settingsFilePath(m_dir->path());
        if (size < 0) {
            QVERIFY(QFile::remove(path));
        } else {
            QFile f(path);
            QVERIFY(f.open(QIODevice::ReadWrite));
            QVERIFY(f.resize(size));
        }
        m_server->answer(100);
        auto form = makeLogin();
        form->RzLabel1.setCaption(QStringLiteral("before"));
        signIn(*form, QStringLiteral("demo"), QStringLiteral("demo2026"));
        QCOMPARE(m_dialogs->messages.size(), 1);
        QVERIFY2(m_dialogs->messages[0].text.startsWith(error), qPrintable(m_dialogs->messages[0].text));
        QCOMPARE(m_dialogs->messages[0].caption, QStringLiteral("MIVO"));
        QVERIFY(m_server->opens.isEmpty());
        QVERIFY(m_recorder->statements.isEmpty());
        QCOMPARE(form->RzLabel1.caption(), QStringLiteral("before"));
        QCOMPARE(form->modalResult(), ui::ModalResult::None);

        // Put right, the next press signs in.
        auth::writeSettingsFile(path, kServer, kCatalogue, kFileUser, kFilePassword);
        form->SpeedButton2.click();
        QCOMPARE(form->modalResult(), ui::ModalResult::Ok);
    }

    // A first connection that cannot be opened ends the attempt: the status
    // line tells why in the driver's or the database's own words, with no
    // name of the file's account in it, and nothing is sent on the closed
    // connection (so no "wrong login or password" and no error box).
    void firstConnectionFails_data()
    {
        QTest::addColumn<QString>("cause");
        QTest::addColumn<QString>("expected"); // part of the status text
        QTest::newRow("account unknown to the server")
            << QStringLiteral("account")
            << QStringLiteral("сервер не принял учётную запись из файла настроек. Сообщите администратору.\n"
                              "Login failed for user '…'. Пользователь … не найден.");
        QTest::newRow("database file missing") << QStringLiteral("missing") << QStringLiteral("does not exist");
        QTest::newRow("database file locked") << QStringLiteral("locked") << QStringLiteral("database is locked");
        QTest::newRow("database file damaged") << QStringLiteral("damaged") << QStringLiteral("file is not a database");
        QTest::newRow("database file unreadable") << QStringLiteral("unreadable") << QStringLiteral("unable to open");
        QTest::newRow("SQL Server port closed") << QStringLiteral("port")
                                                  << QStringLiteral("не найден или не отвечает. Проверьте имя сервера в "
                                                                    "файле настроек и подключение к сети.\nUnable to connect");
    }
    void firstConnectionFails()
    {
        QFETCH(QString, cause);
        QFETCH(QString, expected);
        const QString data = QDir(m_dir->path()).filePath(QStringLiteral("Data"));
        const QString file = QDir(data).filePath(QStringLiteral("demo.sqlite"));
        QSqlDatabase locker; // holds an exclusive lock on the file for "locked"
        const QString lockerName = QStringLiteral("test-locker");
        const auto unlock = qScopeGuard([&] {
            locker = QSqlDatabase();
            QSqlDatabase::removeDatabase(lockerName);
            QFile::setPermissions(file, QFile::ReadOwner | QFile::WriteOwner);
        });
        if (cause == QLatin1String("account")) {
            m_server->accounts.remove(kFileUser);
            m_server->answer(100);
        } else if (cause == QLatin1String("port")) {
            QTcpServer probe;
            QVERIFY(probe.listen(QHostAddress::LocalHost));
            const quint16 port = probe.serverPort();
            probe.close(); // a port that was free a moment ago
            auth::writeSettingsFile(auth::settingsFilePath(m_dir->path()), QStringLiteral("127.0.0.1,%1").arg(port),
                                    kCatalogue, kFileUser, kFilePassword);
            con().setBackendFactory(nullptr);
        } else {
            // The database file's own failures are the embedded backend's:
            // over the wire the program opens no file (the test server's
            // refusals are test_wire_backend's).
            if (test::overTheWire())
                QSKIP("a failure of the embedded database's file");
            useDemoDatabase();
            if (QTest::currentTestFailed())
                return;
            if (cause == QLatin1String("missing")) {
                QVERIFY(QFile::remove(file));
            } else if (cause == QLatin1String("locked")) {
                locker = QSqlDatabase::addDatabase(QStringLiteral("QSQLITE"), lockerName);
                locker.setDatabaseName(file);
                QVERIFY(locker.open());
                QSqlQuery q(locker);
                QVERIFY2(q.exec(QStringLiteral("BEGIN EXCLUSIVE")), qPrintable(q.lastError().text()));
            } else if (cause == QLatin1String("damaged")) {
                QFile f(file);
                QVERIFY(f.open(QIODevice::WriteOnly | QIODevice::Truncate));
                QByteArray garbage(64 * 1024, '\0');
                for (int i = 0; i < garbage.size(); ++i)
                    garbage[i] = char((i * 7919 + 13) % 251);
                f.write(garbage);
            } else if (cause == QLatin1String("unreadable")) {
#ifdef Q_OS_UNIX
                if (::geteuid() == 0)
                    QSKIP("running as root: file permissions do not keep root from reading, so this machine cannot "
                          "make the database file unreadable");
#else
                QSKIP("file permissions that keep the owner from reading are a Unix test");
#endif
                QVERIFY(QFile::setPermissions(file, QFileDevice::Permissions()));
            }
        }

        auto form = makeLogin();
        signIn(*form, QStringLiteral("demo"), QStringLiteral("demo2026"));

        const QString status = form->RzLabel1.caption();
        QVERIFY2(status.startsWith(QStringLiteral("Не удалось подключиться к базе данных: ")), qPrintable(status));
        QVERIFY2(status.contains(expected), qPrintable(status));
        QVERIFY2(!status.contains(kWrongLogin), qPrintable(status));
        // The driver's own tags are not for the user.
        QVERIFY2(!status.contains(QLatin1String("[FreeTDS]")), qPrintable(status));
        // Whatever the status line showed during the attempt: never the
        // account of the settings file.
        QVERIFY2(!m_statusLines.join(QLatin1Char('|')).contains(kFileUser),
                 qPrintable(m_statusLines.join(QLatin1Char('|'))));
        // Nothing was sent: no GET_USER on the closed connection.
        QCOMPARE(m_recorder->statements, QStringList());
        QCOMPARE(m_dialogs->messageTexts(), QStringList());
        QVERIFY(!con().isOpen());
        QCOMPARE(form->modalResult(), ui::ModalResult::None);
        QCOMPARE(m_form4->id_qor_user, 0);
        QCOMPARE(m_form4->QOR_User, QString());
    }

    void firstConnectionFailsThenSignsIn()
    {
        // Once the cause is gone, the next press signs in.
        m_server->accounts.remove(kFileUser);
        m_server->answer(100);
        auto form = makeLogin();
        signIn(*form, QStringLiteral("demo"), QStringLiteral("demo2026"));
        QCOMPARE(form->modalResult(), ui::ModalResult::None);
        m_server->accounts.insert(kFileUser, kFilePassword);
        form->SpeedButton2.click();
        QCOMPARE(form->modalResult(), ui::ModalResult::Ok);
        QCOMPARE(m_recorder->statements.first(), getUser(QStringLiteral("demo"), QStringLiteral("demo2026")));
    }

    void userConnectionFails()
    {
        m_server->accounts.remove(kUser);
        m_server->answer(100);
        auto form = makeLogin();
        signIn(*form, QStringLiteral("demo"), QStringLiteral("demo2026"));
        QCOMPARE(m_dialogs->messageTexts(),
                 QStringList({QStringLiteral("Login failed for user 'u_demo'. Пользователь u_demo не найден.")}));
        QCOMPARE(form->RzLabel1.caption(), QString());
        QVERIFY(!con().isOpen());
        QCOMPARE(form->modalResult(), ui::ModalResult::None);
        // The id is stored before the connection is tried, the name after.
        QCOMPARE(form->signedIn().id_qor_user, 7);
        QCOMPARE(form->signedIn().QOR_User, QString());
        QCOMPARE(m_recorder->statements.size(), 1);
    }

    void connectionCheckFails()
    {
        m_server->getDateFails = true;
        m_server->answer(100);
        auto form = makeLogin();
        form->RzLabel1.setCaption(QStringLiteral("before"));
        signIn(*form, QStringLiteral("demo"), QStringLiteral("demo2026"));
        QCOMPARE(m_dialogs->messageTexts(), QStringList({QStringLiteral("The connection is broken")}));
        QCOMPARE(form->RzLabel1.caption(), QString());
        QVERIFY(!con().isOpen());
        QCOMPARE(form->modalResult(), ui::ModalResult::None);
        QCOMPARE(form->signedIn().QOR_User, QStringLiteral("demo"));
        QVERIFY(!m_recorder->statements.contains(QStringLiteral("SET DATEFORMAT dmy")));
    }

    // A login or password holding a character the database cannot take
    // would sign in and then break every statement that carries it: the
    // press is refused before anything is sent.
    void unstorableTextIsRefused_data()
    {
        QTest::addColumn<QString>("box");
        QTest::addColumn<QString>("value");
        QTest::addColumn<QString>("message");
        const QString nul = QStringLiteral("de") + QChar(u'\0') + QStringLiteral("mo");
        QTest::newRow("NUL in the login")
            << QStringLiteral("Login_Edit") << nul
            << QStringLiteral("Логин содержит символ U+0000, который нельзя сохранить в базе данных. "
                              "Введите текст заново.");
        QTest::newRow("lone surrogate in the login")
            << QStringLiteral("Login_Edit") << (QStringLiteral("demo") + QChar(char16_t(0xD800)))
            << QStringLiteral("Логин содержит символ U+D800, который нельзя сохранить в базе данных. "
                              "Введите текст заново.");
        QTest::newRow("lone surrogate in the password")
            << QStringLiteral("Password_Edit") << (QChar(char16_t(0xDC00)) + QStringLiteral("demo2026"))
            << QStringLiteral("Пароль содержит символ U+DC00, который нельзя сохранить в базе данных. "
                              "Введите текст заново.");
        QTest::newRow("NUL in the new password")
            << QStringLiteral("Edit1") << (QStringLiteral("newpass") + QChar(u'\0'))
            << QStringLiteral("Новый пароль содержит символ U+0000, который нельзя сохранить в базе данных. "
                              "Введите текст заново.");
    }
    void unstorableTextIsRefused()
    {
        QFETCH(QString, box);
        QFETCH(QString, value);
        QFETCH(QString, message);
        const bool change = box.startsWith(QLatin1String("Edit"));
        if (change)
            m_server->answer(-1);
        m_server->answer(100);
        auto form = makeLogin();
        form->Login_Edit.setText(QStringLiteral("demo"));
        form->Password_Edit.setText(QStringLiteral("demo2026"));
        if (change) {
            form->SpeedButton2.click();
            QVERIFY(form->ChangePassword);
            form->Edit1.setText(QStringLiteral("newpass1"));
            form->Edit2.setText(QStringLiteral("newpass1"));
            m_recorder->clear();
            m_server->opens.clear();
        }
        const quint8 presses = form->RepeatCount;
        ui::TextEdit* edit = box == QLatin1String("Login_Edit") ? &form->Login_Edit
            : box == QLatin1String("Password_Edit")             ? &form->Password_Edit
                                                                : &form->Edit1;
        edit->setText(value);
        form->SpeedButton2.click();
        QCOMPARE(form->RzLabel1.caption(), message);
        QCOMPARE(edit->text(), QString());
        QCOMPARE(m_recorder->statements, QStringList());
        QVERIFY(m_server->opens.isEmpty());
        QCOMPARE(form->modalResult(), ui::ModalResult::None);
        QCOMPARE(m_form4->QOR_User, QString());
        // Not an attempt: a password change still comes on the real first press.
        QCOMPARE(form->RepeatCount, presses);
    }

    // --- keys and buttons --------------------------------------------------

    void enterPressesSignIn_data()
    {
        QTest::addColumn<QString>("box");
        QTest::addColumn<bool>("presses");
        QTest::newRow("Login_Edit") << QStringLiteral("Login_Edit") << true;
        QTest::newRow("Password_Edit") << QStringLiteral("Password_Edit") << true;
        QTest::newRow("Edit1") << QStringLiteral("Edit1") << false;
    }
    void enterPressesSignIn()
    {
        QFETCH(QString, box);
        QFETCH(bool, presses);
        m_server->answer(100);
        auto form = makeLogin();
        form->Login_Edit.type(QStringLiteral("demo"));
        form->Password_Edit.type(QStringLiteral("demo2026"));
        ui::TextEdit* edit = box == QLatin1String("Login_Edit") ? &form->Login_Edit
            : box == QLatin1String("Password_Edit")             ? &form->Password_Edit
                                                                : &form->Edit1;
        QChar enter(13);
        if (edit->onKeyPress)
            edit->onKeyPress(&enter);
        // Consumed: the character never reaches the box, so no beep.
        QCOMPARE(enter.isNull(), presses);
        QCOMPARE(int(form->RepeatCount), presses ? 1 : 0);
        QCOMPARE(form->modalResult(), presses ? ui::ModalResult::Ok : ui::ModalResult::None);
        QCOMPARE(m_recorder->statements.isEmpty(), !presses);
    }

    void cancelEndsTheProgram()
    {
        auto form = makeLogin();
        form->SpeedButton1.click();
        QCOMPARE(form->modalResult(), ui::ModalResult::Cancel);
        QVERIFY(m_recorder->statements.isEmpty());
    }

    // --- against the demo database --------------------------------------------

    void demoSignIn()
    {
        useDemoDatabase();
        if (QTest::currentTestFailed())
            return;
        auto form = makeLogin();
        signIn(*form, QStringLiteral("demo"), QStringLiteral("demo2026"));
        QCOMPARE(m_dialogs->messageTexts(), QStringList());
        QCOMPARE(form->modalResult(), ui::ModalResult::Ok);
        QCOMPARE(form->signedIn().id_qor_user, db::demo::kDemoUser.idQorLogin);
        QCOMPARE(form->signedIn().QOR_User, QStringLiteral("demo"));
        QVERIFY(con().isOpen());
        // Reconnected with the account the server handed out.
        QCOMPARE(db::parseConnectionString(con().connectionString()).user, QString(db::demo::kUserDbAccount));
        QCOMPARE(m_recorder->failed, QStringList());
        QCOMPARE(m_recorder->statements.last(), QStringLiteral("SET DATEFORMAT dmy"));
    }

    // Only an error GET_USER raises itself (numbered 50000 and above) is a
    // refused login; any other failure of the statement says so in the
    // status line, with the database's own text in the box.
    void loginStatementFails_data()
    {
        QTest::addColumn<QString>("error");
        QTest::addColumn<int>("number");
        QTest::addColumn<QString>("status");
        QTest::newRow("refused by the procedure")
            << QStringLiteral("Неверное имя пользователя или пароль") << 50000 << kWrongLogin;
        QTest::newRow("refused with a message of its own") << QStringLiteral("Login unknown") << 50001 << kWrongLogin;
        QTest::newRow("read-only database")
            << QStringLiteral("Failed to update database \"QOR\" because the database is read-only.") << 3906
            << QStringLiteral("Не удалось войти: ошибка базы данных");
        QTest::newRow("lost connection") << QStringLiteral("Communication link failure") << 0
                                         << QStringLiteral("Не удалось войти: ошибка базы данных");
        QTest::newRow("SQLite read-only file") << QStringLiteral("attempt to write a readonly database") << 8
                                               << QStringLiteral("Не удалось войти: ошибка базы данных");
    }
    void loginStatementFails()
    {
        QFETCH(QString, error);
        QFETCH(int, number);
        QFETCH(QString, status);
        m_server->fail(error, number);
        auto form = makeLogin();
        signIn(*form, QStringLiteral("demo"), QStringLiteral("demo2026"));
        QCOMPARE(m_dialogs->messageTexts(), QStringList {error});
        QCOMPARE(form->RzLabel1.caption(), status);
        QVERIFY(!con().isOpen());
        QCOMPARE(form->modalResult(), ui::ModalResult::None);
        QCOMPARE(form->signedIn().id_qor_user, 0);
    }

    // On the demo database: GET_USER cannot record the sign-in (a trigger
    // stands in for a file the program may not write; as root the tests
    // cannot make the file itself read-only). The box gives SQLite's text,
    // the status line no "wrong login or password".
    void demoLoginStatementFailsToWrite()
    {
        useDemoDatabase();
        if (QTest::currentTestFailed())
            return;
        const QString file = QDir(QDir(m_dir->path()).filePath(QStringLiteral("Data"))).filePath(
            QStringLiteral("demo.sqlite"));
        {
            QSqlDatabase db = QSqlDatabase::addDatabase(QStringLiteral("QSQLITE"), QStringLiteral("trigger-maker"));
            db.setDatabaseName(file);
            QVERIFY(db.open());
            QSqlQuery q(db);
            QVERIFY2(q.exec(QStringLiteral("CREATE TRIGGER no_writes BEFORE UPDATE ON QOR_login BEGIN "
                                           "SELECT RAISE(ABORT, 'attempt to write a readonly database'); END")),
                     qPrintable(q.lastError().text()));
        }
        QSqlDatabase::removeDatabase(QStringLiteral("trigger-maker"));
        auto form = makeLogin();
        signIn(*form, QStringLiteral("demo"), QStringLiteral("demo2026"));
        // The server's own words: SQLite's, or SQL Server's for a database it
        // cannot write (error 3906, as the test server translates it).
        const QString cannotWrite = test::overTheWire()
            ? QStringLiteral("Failed to update database \"QOR\" because the database is read-only.")
            : QStringLiteral("attempt to write a readonly database");
        QCOMPARE(m_dialogs->messageTexts(), QStringList {cannotWrite});
        QCOMPARE(form->RzLabel1.caption(), QStringLiteral("Не удалось войти: ошибка базы данных"));
        QVERIFY(!con().isOpen());
        // A wrong password on the same database is still told as such.
        signIn(*form, QStringLiteral("demo"), QStringLiteral("demo2025"));
        QCOMPARE(form->RzLabel1.caption(), kWrongLogin);
    }

    void demoWrongPasswordAndRefusal()
    {
        // Over the wire too the box shows GET_USER's refusal in the server's
        // words, without the driver's prefix "[FreeTDS][SQL Server]".
        useDemoDatabase();
        if (QTest::currentTestFailed())
            return;
        auto form = makeLogin();
        signIn(*form, QStringLiteral("demo"), QStringLiteral("demo2025"));
        QCOMPARE(m_dialogs->messageTexts(), QStringList({QString::fromUtf16(db::demo::kWrongLoginText)}));
        QCOMPARE(form->RzLabel1.caption(), kWrongLogin);
        QVERIFY(!con().isOpen());

        signIn(*form, QStringLiteral("blocked"), QStringLiteral("demo2026"));
        QCOMPARE(form->RzLabel1.caption(), QString::fromUtf16(db::demo::kBlockedText));
        QCOMPARE(form->modalResult(), ui::ModalResult::None);
        QCOMPARE(form->signedIn().id_qor_user, 0);
    }

    void demoPasswordChangeIsStored()
    {
        useDemoDatabase();
        if (QTest::currentTestFailed())
            return;
        {
            auto form = makeLogin();
            signIn(*form, QStringLiteral("newuser"), QStringLiteral("changeme"));
            QCOMPARE(form->RzLabel1.caption(), kMustChange);
            QVERIFY(form->ChangePassword);
            form->Edit1.setText(QStringLiteral("новыйпароль"));
            form->Edit2.setText(QStringLiteral("новыйпароль"));
            form->SpeedButton2.click();
            QCOMPARE(m_dialogs->messageTexts(), QStringList());
            QCOMPARE(form->modalResult(), ui::ModalResult::Ok);
            QCOMPARE(form->signedIn().id_qor_user, db::demo::kNewUser.idQorLogin);
        }
        // The next run of the program: the old password no longer works, the
        // new one signs in without a change.
        con().close();
        auto old = makeLogin();
        signIn(*old, QStringLiteral("newuser"), QStringLiteral("changeme"));
        QCOMPARE(old->RzLabel1.caption(), kWrongLogin);
        auto next = makeLogin();
        signIn(*next, QStringLiteral("newuser"), QStringLiteral("новыйпароль"));
        QVERIFY(!next->ChangePassword);
        QCOMPARE(next->modalResult(), ui::ModalResult::Ok);
    }

    // --- the Qt view ------------------------------------------------------------

    void viewShowsTheModel()
    {
        auto form = makeLogin();
        auth::LoginWindowView view(*form, *m_dialogs);
        for (const char* name : {"cxImage1", "cxLabel6", "Label1", "RzLabel1", "cxLabel1", "Login_Edit", "cxLabel2",
                                 "Password_Edit", "SpeedButton2", "SpeedButton1", "SpeedButton3", "cxLabel5",
                                 "cxLabel3", "Edit1", "cxLabel4", "Edit2", "cxImage2", "dxStatusBar1"})
            QVERIFY2(view.findChild<QWidget*>(QString::fromLatin1(name)), name);
        QCOMPARE(view.windowTitle(), QStringLiteral("Учебное управление"));
        QCOMPARE(view.width(), 492);
        QCOMPARE(view.height(), 224);

        const auto accessibleName = [&](const char* name) {
            QAccessibleInterface* iface
                = QAccessible::queryAccessibleInterface(view.findChild<QLineEdit*>(QString::fromLatin1(name)));
            return iface ? iface->text(QAccessible::Name) : QString();
        };
        QCOMPARE(accessibleName("Login_Edit"), QStringLiteral("Логин:"));
        QCOMPARE(accessibleName("Password_Edit"), QStringLiteral("Пароль:"));
        QCOMPARE(accessibleName("Edit1"), QStringLiteral("Новый пароль:"));
        QCOMPARE(accessibleName("Edit2"), QStringLiteral("Подтверждение:"));

        auto* password = view.findChild<QLineEdit*>(QStringLiteral("Password_Edit"));
        QCOMPARE(password->echoMode(), QLineEdit::Password);
        QCOMPARE(view.findChild<QLineEdit*>(QStringLiteral("Edit1"))->echoMode(), QLineEdit::Normal);
        QVERIFY(!view.findChild<QPushButton*>(QStringLiteral("SpeedButton3"))->isEnabled());
        QCOMPARE(view.findChild<QPushButton*>(QStringLiteral("SpeedButton2"))->text(), QStringLiteral("Вход"));

        view.show();
        QVERIFY(QTest::qWaitForWindowExposed(&view));
        auto* edit1 = view.findChild<QLineEdit*>(QStringLiteral("Edit1"));
        QVERIFY(!edit1->isVisible());

        // A demanded change: the window grows and shows the change area; the
        // status line shows two lines.
        m_server->answer(-1);
        auto* login = view.findChild<QLineEdit*>(QStringLiteral("Login_Edit"));
        login->setFocus();
        QTest::keyClicks(login, QStringLiteral("newuser"));
        QTest::keyClicks(password, QStringLiteral("changeme"));
        QTest::keyClick(password, Qt::Key_Return);
        QCOMPARE(form->Login_Edit.text(), QStringLiteral("newuser"));
        QCOMPARE(form->Password_Edit.text(), QStringLiteral("changeme"));
        QCOMPARE(int(form->RepeatCount), 1);
        QCOMPARE(view.height(), 364);
        QCOMPARE(view.width(), 492);
        QVERIFY(edit1->isVisible());
        QCOMPARE(view.findChild<QLabel*>(QStringLiteral("RzLabel1"))->text(),
                 QString(kMustChange).replace(QLatin1Char('\r'), QLatin1Char('\n')));
        // The status bar stays at the bottom.
        auto* bar = view.findChild<QStatusBar*>(QStringLiteral("dxStatusBar1"));
        QCOMPARE(bar->geometry().bottom(), view.height() - 1);
    }

    void viewRunsModallyThroughQtDialogs()
    {
        // The registered view, run as the program runs it: the user types and
        // presses Enter; the window closes with OK.
        m_server->answer(100);
        ui::qt::QtDialogs qtDialogs;
        qtDialogs.addView<auth::LoginWindowKind>();
        auto form = std::make_unique<auth::TForm7>(qtDialogs);
        bool typed = false;
        QTimer::singleShot(0, this, [&] {
            auto* view = qobject_cast<QDialog*>(QApplication::activeModalWidget());
            if (!view)
                return;
            QCOMPARE(view->objectName(), QStringLiteral("Form7"));
            QTest::keyClicks(view->findChild<QLineEdit*>(QStringLiteral("Login_Edit")), QStringLiteral("demo"));
            auto* password = view->findChild<QLineEdit*>(QStringLiteral("Password_Edit"));
            QTest::keyClicks(password, QStringLiteral("demo2026"));
            typed = true;
            QTest::keyClick(password, Qt::Key_Enter);
        });
        // Never hang the run: whatever happens, the dialog goes after 10 s.
        QTimer guard;
        guard.setSingleShot(true);
        connect(&guard, &QTimer::timeout, this, [] {
            if (QWidget* w = QApplication::activeModalWidget())
                w->close();
        });
        guard.start(10000);
        qtDialogs.runModal(*form);
        guard.stop();
        QVERIFY(typed);
        QCOMPARE(form->modalResult(), ui::ModalResult::Ok);
        QCOMPARE(form->signedIn().QOR_User, QStringLiteral("demo"));
    }
};

QTEST_MAIN(LoginWindowTest)
#include "test_login_window.moc"
