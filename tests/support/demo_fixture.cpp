#include "support/demo_fixture.h"

#include "app/program.h"
#include "common/globals.h"
#include "auth/settings_file.h"
#include "db/data_module.h"
#include "db/data_module2.h"
#include "demo/demo_database.h"
#include "main/main_window.h"
#include "tds/tds_server.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QSqlDatabase>
#include <QSqlQuery>
#include <QUuid>

#include <cstdlib>

namespace mivo::test {

namespace {

// The demo database is made once per process and copied for each test.
QString demoTemplate()
{
    static QTemporaryDir dir;
    static QString file;
    if (file.isEmpty()) {
        const QString path = dir.filePath(QStringLiteral("template.sqlite"));
        db::demo::createDemoDatabase(path, db::demo::DemoOptions {});
        file = path;
    }
    return file;
}

} // namespace

TestBackend testBackend()
{
    static const TestBackend backend = [] {
        const QString name = qEnvironmentVariable("MIVO_TEST_BACKEND");
        if (name.isEmpty() || name == QLatin1String("embedded"))
            return TestBackend::Embedded;
        if (name == QLatin1String("wire"))
            return TestBackend::Wire;
        qFatal("MIVO_TEST_BACKEND=%s: the test backends are \"embedded\" and \"wire\"", qPrintable(name));
        std::abort();
    }();
    return backend;
}

std::unique_ptr<tds::TdsServerThread> pointSettingsAt(const QString& exeFolder, const QString& databaseFile,
                                                      TestBackend backend)
{
    std::unique_ptr<tds::TdsServerThread> server;
    QString serverName = QFileInfo(databaseFile).fileName();
    if (backend == TestBackend::Wire) {
        server = std::make_unique<tds::TdsServerThread>(databaseFile);
        serverName = server->address();
    }
    auth::writeSettingsFile(auth::settingsFilePath(exeFolder), serverName, QString(db::demo::kCatalogue),
                            QString(db::demo::kSettingsUser), QString(db::demo::kSettingsPassword));
    return server;
}

DemoFolder::DemoFolder(TestBackend backend)
{
    QDir(m_dir.path()).mkpath(QStringLiteral("Data"));
    QFile::copy(demoTemplate(), databaseFile());
    QFile(databaseFile()).setPermissions(QFileDevice::ReadOwner | QFileDevice::WriteOwner);
    m_server = pointSettingsAt(m_dir.path(), databaseFile(), backend);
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
