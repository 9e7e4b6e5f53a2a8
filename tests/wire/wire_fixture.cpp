#include "wire/wire_fixture.h"

#include "app/program.h"
#include "auth/connection_string.h"
#include "auth/settings_file.h"
#include "common/globals.h"
#include "db/data_module.h"
#include "load/distribution_window.h"
#include "main/main_window.h"
#include "demo/demo_database.h"

namespace mivo::test {

WireFolder::WireFolder() : server(folder.server())
{
}

WireFolder::~WireFolder() = default;

QString WireFolder::connectionString(const QString& user, const QString& password, const QString& catalogue) const
{
    return auth::buildConnectionString(user, password, server->address(), catalogue);
}

QString WireFolder::odbcConnectionString(const QString& user, const QString& password,
                                         const QString& catalogue) const
{
    return QStringLiteral("DRIVER={FreeTDS};Server=%1;Database={%2};UID={%3};PWD={%4};PacketSize=4096;"
                          "Encryption=off;TDS_Version=7.4;ClientCharset=UTF-8;")
        .arg(server->address(), catalogue, user, password);
}

QString WireFolder::settingsUser()
{
    return QString(db::demo::kSettingsUser);
}

QString WireFolder::settingsPassword()
{
    return QString(db::demo::kSettingsPassword);
}

QString WireFolder::userAccount()
{
    return QString(db::demo::kUserDbAccount);
}

QString WireFolder::userPassword()
{
    return QString(db::demo::kUserDbPassword);
}

WireProgram::WireProgram(int statementTimeout, int lockTimeout)
{
    auth::writeSettingsFile(auth::settingsFilePath(wire.folder.exeFolder()), wire.server->address(),
                            QStringLiteral("QOR"), WireFolder::settingsUser(), WireFolder::settingsPassword(),
                            statementTimeout, lockTimeout);
    program = std::make_unique<app::Program>(dialogs, wire.folder.dataFolder());
    program->createForm4();
    program->createDM2();
}

WireProgram::~WireProgram()
{
    app::Form1 = nullptr;
}

db::TDM& WireProgram::dm()
{
    return program->dm();
}

mainwin::TForm4& WireProgram::form4()
{
    return *program->form4();
}

db::Dataset& WireProgram::rows()
{
    return dm().ADOQ_MIVO;
}

QVariant WireProgram::probe(const QString& sql) const
{
    return test::probe(wire.folder.databaseFile(), sql);
}

QStringList WireProgram::batches() const
{
    return wire.server->log()->batches();
}

void WireProgram::toDiscipline36()
{
    if (!program->signIn(QStringLiteral("demo"), QStringLiteral("demo2026")))
        throw std::runtime_error("sign-in failed");
    form4().FormShow();
    f = std::make_unique<load::TForm1>(dialogs);
    app::Form1 = f.get();
    f->FormShow();
    f->DBLookupComboboxEh3.pick(2);
    f->DBLookupComboboxEh4.pick(6);
    f->DBLookupComboboxEh6.pick(36);
}

qint64 WireProgram::lectureRow() const
{
    return probe(QStringLiteral("SELECT id_mivo FROM MIVO WHERE id_educ_sh = 36 AND id_group = 59 AND n_lk > 0"))
        .toLongLong();
}

} // namespace mivo::test
