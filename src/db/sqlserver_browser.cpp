#include "db/sqlserver_browser.h"

#include "db/db_error.h"

#include <QDeadlineTimer>
#include <QHostAddress>
#include <QHostInfo>
#include <QNetworkDatagram>
#include <QStringList>
#include <QUdpSocket>

namespace mivo::db {

namespace {

// The Browser's UDP port.
constexpr quint16 kBrowserPort = 1434;
// How long the Browser is asked: one request a second, three times. It
// answers within milliseconds when it runs; the repeats cover a lost packet.
constexpr int kBrowserTries = 3;
constexpr int kBrowserTryMs = 1000;

} // namespace

quint16 portFromBrowserAnswer(const QByteArray& answer, const QString& instance)
{
    if (answer.size() < 3 || answer.at(0) != char(0x05))
        return 0;
    const int length = int(uchar(answer.at(1))) | (int(uchar(answer.at(2))) << 8);
    const QStringList parts = QString::fromLatin1(answer.mid(3, length)).split(QLatin1Char(';'));
    QString current; // the instance being described
    qsizetype i = 0;
    while (i + 1 < parts.size()) {
        const QString& key = parts.at(i);
        if (key.isEmpty()) { // ";;" ends the description of one instance
            current.clear();
            ++i;
            continue;
        }
        const QString& value = parts.at(i + 1);
        if (key.compare(QLatin1String("InstanceName"), Qt::CaseInsensitive) == 0) {
            current = value;
        } else if (key.compare(QLatin1String("tcp"), Qt::CaseInsensitive) == 0
                   && (current.isEmpty() || current.compare(instance, Qt::CaseInsensitive) == 0)) {
            bool ok = false;
            const uint port = value.toUInt(&ok);
            if (ok && port > 0 && port <= 0xFFFF)
                return quint16(port);
        }
        i += 2;
    }
    return 0;
}

QString serverForDriver(const QString& server)
{
    const qsizetype slash = server.indexOf(QLatin1Char('\\'));
    if (slash < 0 || server.contains(QLatin1Char(',')))
        return server;
    const QString host = server.left(slash).trimmed();
    const QString instance = server.mid(slash + 1).trimmed();
    if (host.isEmpty() || instance.isEmpty())
        return server;

    QHostAddress address;
    if (!address.setAddress(host)) {
        const QHostInfo info = QHostInfo::fromName(host);
        const auto addresses = info.addresses();
        for (const QHostAddress& a : addresses)
            if (address.isNull()
                || (a.protocol() == QAbstractSocket::IPv4Protocol
                    && address.protocol() != QAbstractSocket::IPv4Protocol))
                address = a;
        if (address.isNull())
            throw DbError(QStringLiteral("Сервер «%1» не найден: %2").arg(host, info.errorString()));
    }

    QUdpSocket socket;
    const bool v6 = address.protocol() == QAbstractSocket::IPv6Protocol;
    if (!socket.bind(v6 ? QHostAddress(QHostAddress::AnyIPv6) : QHostAddress(QHostAddress::AnyIPv4), 0))
        throw DbError(QStringLiteral("Не удаётся спросить порт экземпляра «%1» у сервера «%2»: %3")
                          .arg(instance, host, socket.errorString()));
    // CLNT_UCAST_INST: 0x04, the instance name, a terminating zero.
    const QByteArray request = QByteArray(1, char(0x04)) + instance.toLocal8Bit() + QByteArray(1, '\0');
    // The answer may come from another address of a cluster: any sender is
    // taken.
    for (int attempt = 0; attempt < kBrowserTries; ++attempt) {
        socket.writeDatagram(request, address, kBrowserPort);
        QDeadlineTimer deadline(kBrowserTryMs);
        while (!deadline.hasExpired()) {
            if (!socket.hasPendingDatagrams() && !socket.waitForReadyRead(int(deadline.remainingTime())))
                break;
            while (socket.hasPendingDatagrams()) {
                const QNetworkDatagram answer = socket.receiveDatagram();
                const quint16 port = portFromBrowserAnswer(answer.data(), instance);
                if (port != 0)
                    return host + QLatin1Char(',') + QString::number(port);
                if (!answer.data().isEmpty() && answer.data().at(0) == char(0x05))
                    return server;
            }
        }
    }
    throw DbError(QStringLiteral("Сервер «%1» не сообщил порт экземпляра «%2» за %4 с (служба SQL Server Browser, "
                                 "UDP %3). Проверьте имя сервера или укажите порт: «%1,порт».")
                      .arg(host, instance)
                      .arg(kBrowserPort)
                      .arg(kBrowserTries * kBrowserTryMs / 1000));
}

} // namespace mivo::db
