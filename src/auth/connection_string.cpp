#include "auth/connection_string.h"

#include "db/connection.h"

namespace mivo::auth {

QString connectionStringValue(const QString& value)
{
    if (value.isEmpty())
        return value;
    bool braces = value.front().isSpace() || value.back().isSpace() || value.front() == QLatin1Char('\'')
        || value.front() == QLatin1Char('"');
    for (const QChar c : value)
        braces = braces || c == QLatin1Char(';') || c == QLatin1Char('{') || c == QLatin1Char('}');
    if (!braces)
        return value;
    QString v = value;
    v.replace(QLatin1Char('}'), QLatin1String("}}"));
    return QLatin1Char('{') + v + QLatin1Char('}');
}

QString buildConnectionString(const QString& user, const QString& password, const QString& server,
                              const QString& catalogue)
{
    return QStringLiteral("Provider=SQLOLEDB.1;Password=") + connectionStringValue(password)
        + QStringLiteral(";Persist Security Info=True;User ID=") + connectionStringValue(user)
        + QStringLiteral(";Initial Catalog=") + connectionStringValue(catalogue) + QStringLiteral(";Data Source=")
        + connectionStringValue(server) + QStringLiteral(";Use Procedure for Prepare=1;Auto Translate=True;")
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
