#include "wire/wire_fixture.h"

#include "auth/connection_string.h"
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

} // namespace mivo::test
