/*
 * Turns the program's arguments into a CommandLine value and supplies two texts for the user: the
 * help text and a note on which installed ODBC drivers can reach SQL Server. parseCommandLine
 * reads the arguments left to right and picks one action: Run by default, or CreateDemo,
 * WriteSettings, Help or Error. It also collects the values that go with that action. The first
 * problem stops parsing with Action::Error and a message. Checks that tie --scale, --file and
 * --smoke to an action run only after the whole list is read, so the order of those options does
 * not matter.
 */
#include "app/command_line.h"

namespace mivo::app {

QString usageText()
{
    return QStringLiteral("Использование: mivo [параметры]\n"
                          "\n"
                          "Без параметров запускает программу: окно входа, затем главное окно.\n"
                          "\n"
                          "  --trace-sql ФАЙЛ          дописывать в ФАЙЛ каждый запрос к базе данных\n"
                          "                            (время, длительность, число строк, текст)\n"
                          "  --create-demo [--scale N] создать демонстрационную базу demo.sqlite и файл\n"
                          "                            настроек, если их нет: рядом с программой в Data,\n"
                          "                            у установленной программы — в ~/.local/share/mivo/Data\n"
                          "                            и ~/.config/mivo/QOR; N > 0 — большая база для замеров\n"
                          "  --write-settings СЕРВЕР КАТАЛОГ ПОЛЬЗОВАТЕЛЬ ПАРОЛЬ [ЗАПРОС [БЛОКИРОВКА]]\n"
                          "                   [--file ФАЙЛ]\n"
                          "                            записать файл настроек: Data/QOR рядом с программой,\n"
                          "                            у установленной программы — общий /etc/mivo/QOR,\n"
                          "                            с --file — ФАЙЛ; ЗАПРОС и БЛОКИРОВКА — сколько\n"
                          "                            секунд запрос может выполняться (по умолчанию 30)\n"
                          "                            и ждать запись, занятую другим (10); 0 — без\n"
                          "                            ограничения\n"
                          "  --smoke                   показать окно входа и завершиться (проверка\n"
                          "                            установки)\n"
                          "  --help                    эта справка\n");
}

// Quotes each installed driver name that contains "SQL Server" in any letter case. With none, the
// note only says no such driver exists. Otherwise it also says whether `chosen` is installed,
// checked against every installed name, not only the SQL Server ones.
QString sqlServerDriverNote(const QStringList& installed, const QString& chosen)
{
    QStringList forSqlServer;
    for (const QString& name : installed)
        if (name.contains(QLatin1String("SQL Server"), Qt::CaseInsensitive))
            forSqlServer << QStringLiteral("«%1»").arg(name);
    if (forSqlServer.isEmpty())
        return QStringLiteral("На этом компьютере нет драйвера ODBC для SQL Server: установите драйвер Microsoft "
                              "«ODBC Driver 18 for SQL Server» (или 17), иначе программа не подключится к серверу.");
    QString note = QStringLiteral("Драйверы ODBC для SQL Server на этом компьютере: %1.\n").arg(forSqlServer.join(u", "));
    // QStringList::contains compares whole names, ignoring case, so "odbc driver 18 for sql
    // server" matches "ODBC Driver 18 for SQL Server".
    if (!installed.contains(chosen, Qt::CaseInsensitive))
        note += QStringLiteral("Программа подключалась бы через «%1», но такого драйвера здесь нет: задайте "
                               "переменной среды MIVO_ODBC_DRIVER один из перечисленных.")
                    .arg(chosen);
    else
        note += QStringLiteral("Программа подключается через «%1». Другой драйвер из списка можно задать "
                               "переменной среды MIVO_ODBC_DRIVER.")
                    .arg(chosen);
    return note;
}

CommandLine parseCommandLine(const QStringList& arguments)
{
    CommandLine cl;
    bool scaleGiven = false;
    // Returns a copy of cl, so `return fail(...)` ends parsing at once; fields set before the
    // error stay filled.
    const auto fail = [&cl](const QString& text) {
        cl.action = CommandLine::Action::Error;
        cl.error = text;
        return cl;
    };
    // Index 0 is the program's own path, as in QCoreApplication::arguments(), so it is skipped.
    for (int i = 1; i < arguments.size(); ++i) {
        const QString& a = arguments.at(i);
        // Returns at once, so the arguments after it, even unknown ones, are never checked.
        if (a == QLatin1String("--help") || a == QLatin1String("-h")) {
            cl.action = CommandLine::Action::Help;
            return cl;
        }
        if (a == QLatin1String("--trace-sql")) {
            // A following argument that starts with "--" counts as a missing value, so a log file
            // name cannot begin with "--".
            if (i + 1 >= arguments.size() || arguments.at(i + 1).startsWith(QLatin1String("--")))
                return fail(QStringLiteral("После --trace-sql укажите файл журнала."));
            cl.traceFile = arguments.at(++i);
        } else if (a == QLatin1String("--create-demo")) {
            // Run stands for "no action chosen yet", so "--create-demo --write-settings s c u p"
            // fails on the second action.
            if (cl.action != CommandLine::Action::Run)
                return fail(QStringLiteral("Укажите только одно действие."));
            cl.action = CommandLine::Action::CreateDemo;
        } else if (a == QLatin1String("--scale")) {
            bool ok = false;
            // A missing or non-numeric value leaves ok false. Zero is accepted; only negatives are
            // refused.
            const int n = i + 1 < arguments.size() ? arguments.at(i + 1).toInt(&ok) : 0;
            if (!ok || n < 0)
                return fail(QStringLiteral("После --scale укажите неотрицательное целое число."));
            cl.scale = n;
            scaleGiven = true;
            ++i;
        } else if (a == QLatin1String("--write-settings")) {
            if (cl.action != CommandLine::Action::Run)
                return fail(QStringLiteral("Укажите только одно действие."));
            // Four values must follow. For "mivo --write-settings s c u p", i = 1 and i + 4 = 5 is
            // the last valid index.
            if (i + 4 >= arguments.size())
                return fail(QStringLiteral("После --write-settings укажите сервер, каталог, пользователя и пароль."));
            cl.action = CommandLine::Action::WriteSettings;
            cl.settings = arguments.mid(i + 1, 4);
            i += 4;
            // The two timeouts, when given.
            for (int k = 0; k < 2 && i + 1 < arguments.size() && !arguments.at(i + 1).startsWith(QLatin1String("--"));
                 ++k) {
                bool ok = false;
                const int seconds = arguments.at(i + 1).toInt(&ok);
                if (!ok || seconds < 0 || seconds > 86400)
                    return fail(QStringLiteral("Время ожидания «%1» — не число секунд от 0 до 86400.")
                                    .arg(arguments.at(i + 1)));
                cl.settings << arguments.at(++i);
            }
        } else if (a == QLatin1String("--file")) {
            if (i + 1 >= arguments.size() || arguments.at(i + 1).startsWith(QLatin1String("--")))
                return fail(QStringLiteral("После --file укажите файл настроек."));
            cl.settingsFile = arguments.at(++i);
        } else if (a == QLatin1String("--smoke")) {
            cl.smoke = true;
        } else {
            return fail(QStringLiteral("Неизвестный параметр: %1").arg(a));
        }
    }
    // These checks need the final action, so they run after the loop; "--scale 3 --create-demo" is
    // accepted.
    if (scaleGiven && cl.action != CommandLine::Action::CreateDemo)
        return fail(QStringLiteral("Параметр --scale используется только вместе с --create-demo."));
    if (!cl.settingsFile.isEmpty() && cl.action != CommandLine::Action::WriteSettings)
        return fail(QStringLiteral("Параметр --file используется только вместе с --write-settings."));
    if (cl.smoke && cl.action != CommandLine::Action::Run)
        return fail(QStringLiteral("Параметр --smoke не сочетается с другими действиями."));
    return cl;
}

} // namespace mivo::app
