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
    // Put in place of the name, not cut out: "Login failed for user ''"
    // would read as if no name had been sent.
    text.replace(userName, QStringLiteral("…"), Qt::CaseSensitive);
    return text;
}

QString connectionFailureText(const QString& errorText, int nativeCode, const QString& server,
                              const QString& catalogue, const QString& settingsUser)
{
    QString cause;
    if (nativeCode == 18456 || nativeCode == 18470 || nativeCode == 18486 || nativeCode == 18487
        || nativeCode == 18488)
        cause = QStringLiteral("сервер не принял учётную запись из файла настроек. Сообщите администратору.");
    else if (nativeCode == 4060)
        cause = QStringLiteral("на сервере «%1» нет каталога «%2» или он закрыт для учётной записи из файла настроек.")
                    .arg(server, catalogue);
    else if (errorText.contains(QLatin1String("Unable to connect"), Qt::CaseInsensitive)
             || errorText.contains(QLatin1String("does not exist"), Qt::CaseInsensitive)
             || errorText.contains(QLatin1String("timeout expired"), Qt::CaseInsensitive)
             || errorText.contains(QLatin1String("Server does not exist"), Qt::CaseInsensitive))
        cause = QStringLiteral("сервер «%1» не найден или не отвечает. Проверьте имя сервера в файле настроек и "
                               "подключение к сети.")
                    .arg(server);
    const QString own = withoutUserName(errorText, settingsUser);
    if (cause.isEmpty())
        return own;
    return cause + QStringLiteral("\n") + own;
}

} // namespace mivo::auth
