#include "support/demo_fixture.h"

#include "app/globals.h"
#include "auth/login_window.h"
#include "auth/settings_file.h"
#include "db/data_module.h"
#include "db/data_module2.h"
#include "db/embedded/demo_database.h"
#include "main/main_window.h"

#include <QDir>
#include <QFile>
#include <QSqlDatabase>
#include <QSqlQuery>
#include <QUuid>

namespace mivo::test {

namespace {

// The demo database is made once per process and copied for each test.
QString demoTemplate()
{
    static QTemporaryDir dir;
    static QString file;
    if (file.isEmpty()) {
        const QString path = dir.filePath(QStringLiteral("template.sqlite"));
        db::demo::createDemoDatabase(path, db::demo::DemoOptions{});
        file = path;
    }
    return file;
}

} // namespace

DemoFolder::DemoFolder()
{
    QDir(m_dir.path()).mkpath(QStringLiteral("Data"));
    QFile::copy(demoTemplate(), databaseFile());
    QFile(databaseFile()).setPermissions(QFileDevice::ReadOwner | QFileDevice::WriteOwner);
    auth::writeSettingsFile(QDir(dataFolder()).filePath(QStringLiteral("QOR")), QString(db::demo::kServerName),
                            QString(db::demo::kCatalogue), QString(db::demo::kSettingsUser),
                            QString(db::demo::kSettingsPassword));
    app::ExeFolder = m_dir.path();
}

DemoFolder::~DemoFolder()
{
    if (app::ExeFolder == m_dir.path())
        app::ExeFolder.clear();
}

QString DemoFolder::dataFolder() const
{
    return QDir(m_dir.path()).filePath(QStringLiteral("Data"));
}

QString DemoFolder::databaseFile() const
{
    return QDir(dataFolder()).filePath(QString(db::demo::kServerName));
}

ProgramFixture::ProgramFixture()
{
    dm = std::make_unique<db::TDM>();
    dm->ADOCon.setDataFolder(folder.dataFolder());
    app::DM = dm.get();
    form4 = std::make_unique<mainwin::TForm4>(dialogs);
    app::Form4 = form4.get();
    dm2 = std::make_unique<db::TDM2>(&dm->ADOCon);
    app::DM2 = dm2.get();
}

ProgramFixture::~ProgramFixture()
{
    app::DM2 = nullptr;
    dm2.reset();
    app::Form4 = nullptr;
    form4.reset();
    app::DM = nullptr;
    dm.reset();
}

bool ProgramFixture::signIn(const QString& login, const QString& password)
{
    auth::TForm7 form(dialogs);
    app::Form7 = &form;
    form.Login_Edit.setText(login);
    form.Password_Edit.setText(password);
    ui::runStep(dialogs, [&] { form.SpeedButton2.click(); });
    app::Form7 = nullptr;
    return form.modalResult() == ui::ModalResult::Ok;
}

QVariant probe(const QString& file, const QString& sql)
{
    const QString name = QUuid::createUuid().toString();
    QVariant v;
    {
        QSqlDatabase db = QSqlDatabase::addDatabase(QStringLiteral("QSQLITE"), name);
        db.setDatabaseName(file);
        if (db.open()) {
            QSqlQuery q(db);
            if (q.exec(sql) && q.next())
                v = q.value(0);
        }
        db.close();
    }
    QSqlDatabase::removeDatabase(name);
    return v;
}

} // namespace mivo::test
