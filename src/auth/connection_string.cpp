#include "auth/connection_string.h"

#include "db/connection.h"

namespace mivo::auth {

QString buildConnectionString(const QString& user, const QString& password, const QString& server,
                              const QString& catalogue)
{
    return QStringLiteral("Provider=SQLOLEDB.1;Password=") + password
        + QStringLiteral(";Persist Security Info=True;User ID=") + user + QStringLiteral(";Initial Catalog=") + catalogue
        + QStringLiteral(";Data Source=") + server
        + QStringLiteral(";Use Procedure for Prepare=1;Auto Translate=True;")
        + QStringLiteral("Packet Size=4096;Use Encryption for Data=False;")
        + QStringLiteral("Tag with column collation when possible=False");
}

void openConnection(db::Connection& connection, const QString& connectionString)
{
    connection.close();
    connection.setConnectionString(connectionString);
    connection.open();
}

QString withoutUserName(const QString& errorText, const QString& userName)
{
    if (userName.isEmpty())
        return errorText;
    QString text = errorText;
    text.remove(userName, Qt::CaseSensitive);
    return text;
}

} // namespace mivo::auth
