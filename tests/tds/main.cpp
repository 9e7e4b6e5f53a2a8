// mivo_tds_server: the TDS test server on its own, so that the program (or
// any SQL Server client) can be pointed at it by hand:
//
//   mivo_tds_server --data FILE [--port N] [--host ADDRESS] [--log FILE]
//
// FILE is the embedded database the server answers from; it is changed by
// the statements it runs. When it does not exist the demo database is made
// there first. --port 0 (the default) takes a free port; the address is
// printed on the first line of the output.

#include "db/db_error.h"
#include "demo/demo_database.h"
#include "tds/tds_server.h"

#include <QCommandLineParser>
#include <QCoreApplication>
#include <QFileInfo>
#include <QTextStream>

#include <cstdio>

int main(int argc, char** argv)
{
    QCoreApplication app(argc, argv);
    QCoreApplication::setApplicationName(QStringLiteral("mivo_tds_server"));
    QCommandLineParser parser;
    parser.setApplicationDescription(
        QStringLiteral("A SQL Server stand-in for tests: TDS 7.4 on TCP, answered from an embedded database."));
    parser.addHelpOption();
    const QCommandLineOption data(QStringLiteral("data"), QStringLiteral("The embedded database file."),
                                  QStringLiteral("FILE"));
    const QCommandLineOption port(QStringLiteral("port"), QStringLiteral("TCP port (0: a free one)."),
                                  QStringLiteral("N"), QStringLiteral("0"));
    const QCommandLineOption host(QStringLiteral("host"), QStringLiteral("Address to listen on."),
                                  QStringLiteral("ADDRESS"), QStringLiteral("127.0.0.1"));
    const QCommandLineOption log(QStringLiteral("log"), QStringLiteral("Append every batch received to FILE."),
                                 QStringLiteral("FILE"));
    parser.addOptions({data, port, host, log});
    parser.process(app);

    QTextStream err(stderr);
    if (!parser.isSet(data)) {
        err << "mivo_tds_server: --data FILE is required\n";
        return 2;
    }
    bool portOk = false;
    const uint portNumber = parser.value(port).toUInt(&portOk);
    const QHostAddress address(parser.value(host));
    if (!portOk || portNumber > 65535 || address.isNull()) {
        err << "mivo_tds_server: invalid --port or --host\n";
        return 2;
    }
    const QString file = QFileInfo(parser.value(data)).absoluteFilePath();
    try {
        if (!QFileInfo::exists(file))
            mivo::db::demo::createDemoDatabase(file, mivo::db::demo::DemoOptions {});
        mivo::tds::TdsServer server(file);
        if (parser.isSet(log))
            server.log()->setFile(parser.value(log));
        if (!server.listen(address, quint16(portNumber))) {
            err << "mivo_tds_server: " << server.errorString() << '\n';
            return 1;
        }
        QTextStream out(stdout);
        out << "listening on " << address.toString() << ':' << server.port() << " (database " << file << ")\n";
        out.flush();
        return app.exec();
    } catch (const mivo::db::DbError& e) {
        err << "mivo_tds_server: " << e.text() << '\n';
    } catch (const std::exception& e) {
        err << "mivo_tds_server: " << e.what() << '\n';
    }
    return 1;
}
