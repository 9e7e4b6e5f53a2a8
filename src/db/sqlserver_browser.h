#pragma once

#include <QByteArray>
#include <QString>

// The SQL Server Browser: a UDP service on port 1434 of the server's host
// that tells the TCP port of a named instance.
namespace mivo::db {

// The TCP port in the Browser's answer to a request for one instance
// (SVR_RESP: 0x05, two bytes of length, then "ServerName;X;InstanceName;Y;
// IsClustered;No;Version;...;tcp;1433;;"); 0 when it names none.
quint16 portFromBrowserAnswer(const QByteArray& answer, const QString& instance);

// The server as the driver is given it. For a named instance ("host\instance"
// without a port) the program asks the SQL Server Browser for the instance's
// port itself and hands the driver "host,port". FreeTDS would ask too, but
// when nothing answers it repeats its request 16 times a second apart,
// outside the login timeout, and has no setting for that wait (neither a
// connection-string key nor an ODBC attribute): the user would wait 16 s to
// learn that the server is unreachable. Asked here, the wait is bounded
// (three requests a second apart) and the failure says what was asked of
// whom. Microsoft's driver is served the same way. An answer without a TCP
// port leaves the name to the driver, which may know other ways in.
QString serverForDriver(const QString& server);

} // namespace mivo::db
