#include "linkidentity.h"

#include "neighbourtable.h"

#include <QEventLoop>
#include <QTcpSocket>
#include <QTimer>

#include <memory>
#include <utility>
#include <vector>

namespace LinkIdentity {

QHash<QString, Seen> reach(const QStringList &ips, int limitMs, const Lookup &lookup, quint16 port)
{
    QHash<QString, Seen> seen;
    QEventLoop loop;
    std::vector<std::unique_ptr<QTcpSocket>> sockets;
    int open = 0;
    for (const QString &ip : ips) {
        if (seen.contains(ip))
            continue;
        seen.insert(ip, Seen());
        auto socket = std::make_unique<QTcpSocket>();
        QTcpSocket *s = socket.get();
        ++open;
        // Connected and an error may both come; the first one counts.
        auto finished = std::make_shared<bool>(false);
        auto done = [&seen, &loop, &open, ip, s, finished](bool answered) {
            if (std::exchange(*finished, true))
                return;
            seen[ip].answered = answered;
            s->abort();
            if (--open == 0)
                loop.quit();
        };
        QObject::connect(s, &QTcpSocket::connected, s, [done] { done(true); });
        QObject::connect(s, &QAbstractSocket::errorOccurred, s, [done](QAbstractSocket::SocketError error) {
            // A refused connection is an answer too: a host sent it.
            done(error == QAbstractSocket::ConnectionRefusedError);
        });
        s->connectToHost(ip, port);
        sockets.push_back(std::move(socket));
    }
    if (open > 0) {
        QTimer limit;
        limit.setSingleShot(true);
        QObject::connect(&limit, &QTimer::timeout, &loop, &QEventLoop::quit);
        limit.start(limitMs);
        loop.exec();
    }
    for (auto &s : sockets) {
        s->disconnect();
        s->abort();
    }
    // Only a host that answered has an entry worth reading; asking the system
    // about one that did not may make it ask the network, and wait.
    for (auto it = seen.begin(); it != seen.end(); ++it) {
        if (it->answered)
            it->mac = NeighbourTable::normalizedMac(lookup ? lookup(it.key()) : NeighbourTable::macFor(it.key()));
    }
    return seen;
}

Verdict judge(const QString &mac, const Seen &candidate, const Seen &stored)
{
    if (!candidate.answered)
        return Verdict::NoAnswer;
    if (!NeighbourTable::sameMac(candidate.mac, mac))
        return Verdict::OtherHost;
    if (stored.answered && NeighbourTable::sameMac(stored.mac, mac))
        return Verdict::StillThere;
    return Verdict::Follow;
}

} // namespace LinkIdentity
