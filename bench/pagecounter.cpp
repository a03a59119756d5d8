// Counts the resident pages of a set of processes once each, for benchmarks
// that run inside the lab: there page frame numbers read as zero (the lab is
// a user namespace), so ./rdcp bench starts this outside it, as root.
//
//   pagecounter --serve PATH   answers on the unix socket PATH: a line of
//                              process ids in, "ok UNIQUE ANON ONLYTREE" (KiB)
//                              or "error TEXT" out. Ends with its parent.
//   pagecounter PID...         prints the same line once.
#include "proctree.h"

#include <QCoreApplication>
#include <QFile>
#include <QLocalServer>
#include <QLocalSocket>

#include <cstdio>
#include <signal.h>
#include <sys/prctl.h>

namespace {
QList<int> parsePids(const QByteArray &line)
{
    QList<int> pids;
    for (const QByteArray &word : line.simplified().split(' ')) {
        bool ok = false;
        const int pid = word.toInt(&ok);
        if (ok && pid > 0)
            pids.append(pid);
    }
    return pids;
}
}

int main(int argc, char **argv)
{
    QCoreApplication app(argc, argv);
    const QStringList args = QCoreApplication::arguments().mid(1);
    if (args.value(0) != QLatin1String("--serve")) {
        const QList<int> pids = parsePids(args.join(QLatin1Char(' ')).toLatin1());
        std::printf("%s\n", qPrintable(ProcTree::formatPages(ProcTree::countPagesHere(pids))));
        return 0;
    }
    prctl(PR_SET_PDEATHSIG, SIGTERM);
    const QString path = args.value(1);
    QLocalServer server;
    server.setSocketOptions(QLocalServer::UserAccessOption);
    QFile::remove(path);
    if (path.isEmpty() || !server.listen(path)) {
        std::fprintf(stderr, "pagecounter: cannot listen on %s: %s\n", qPrintable(path),
            qPrintable(server.errorString()));
        return 1;
    }
    QObject::connect(&server, &QLocalServer::newConnection, &server, [&server] {
        QLocalSocket *client = server.nextPendingConnection();
        QObject::connect(client, &QLocalSocket::disconnected, client, &QObject::deleteLater);
        QObject::connect(client, &QLocalSocket::readyRead, client, [client] {
            if (!client->canReadLine())
                return;
            const QList<int> pids = parsePids(client->readLine());
            client->write(ProcTree::formatPages(ProcTree::countPagesHere(pids)).toLatin1() + '\n');
            client->flush();
        });
    });
    return app.exec();
}
