#include "wire/wire_fixture.h"

#include "auth/connection_string.h"
#include "db/embedded/demo_database.h"

namespace mivo::test {

WireFolder::WireFolder() : server(folder.server())
{
}

WireFolder::~WireFolder() = default;

QString WireFolder::connectionString(const QString& user, const QString& password, const QString& catalogue) const
{
    return auth::buildConnectionString(user, password, server->address(), catalogue);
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
