#pragma once

#include <QString>
#include <QStringList>

namespace mivo::app {

// What the command line asks for.
struct CommandLine {
    enum class Action { Run, CreateDemo, WriteSettings, Help, Error };
    Action action = Action::Run;
    QString traceFile; // --trace-sql FILE
    int scale = 0; // --scale N with --create-demo
    QStringList settings; // --write-settings SERVER CATALOGUE USER PASSWORD [STATEMENT [LOCK]]
    QString settingsFile; // --file FILE with --write-settings
    bool smoke = false; // --smoke: end once the login window shows
    QString error; // Russian text for Action::Error
};

CommandLine parseCommandLine(const QStringList& arguments);
QString usageText();

// What the settings writer adds on Windows: the ODBC drivers for SQL Server
// among those installed, and the one the program connects through.
QString sqlServerDriverNote(const QStringList& installed, const QString& chosen);

} // namespace mivo::app
