#include "controlserver.h"
#include "simulator.h"
#include "unitconfig.h"

#include <QCommandLineParser>
#include <QCoreApplication>
#include <QDebug>
#include <QFile>
#include <QJsonArray>
#include <QJsonDocument>
#include <QLocalSocket>
#include <QSocketNotifier>
#include <QTimer>

#include <fcntl.h>
#include <signal.h>
#include <unistd.h>

#include <cstdio>

static int signalPipe[2] = { -1, -1 };

static void onSignal(int)
{
    const char byte = 1;
    const ssize_t written = ::write(signalPipe[1], &byte, 1);
    (void)written;
}

// SIGTERM, SIGINT and SIGHUP end the event loop, so that the units give their addresses back on
// the way out.
static void quitOnSignals(QCoreApplication *app)
{
    if (::pipe2(signalPipe, O_CLOEXEC | O_NONBLOCK) != 0)
        return;
    auto *notifier = new QSocketNotifier(signalPipe[0], QSocketNotifier::Read, app);
    QObject::connect(notifier, &QSocketNotifier::activated, app, &QCoreApplication::quit);
    struct sigaction action = {};
    action.sa_handler = onSignal;
    sigemptyset(&action.sa_mask);
    for (int s : { SIGTERM, SIGINT, SIGHUP })
        sigaction(s, &action, nullptr);
}

static int sendOne(const QString &path, const QString &command)
{
    QLocalSocket s;
    s.connectToServer(path);
    if (!s.waitForConnected(3000)) {
        fprintf(stderr, "rd210-sim: cannot reach %s: %s\n", qPrintable(path), qPrintable(s.errorString()));
        return 1;
    }
    s.write(command.toUtf8().trimmed() + '\n');
    while (!s.canReadLine()) {
        if (!s.waitForReadyRead(5000)) {
            fprintf(stderr, "rd210-sim: no answer\n");
            return 1;
        }
    }
    const QByteArray line = s.readLine();
    fwrite(line.constData(), 1, size_t(line.size()), stdout);
    return QJsonDocument::fromJson(line).object().value(QLatin1String("ok")).toBool() ? 0 : 1;
}

static bool readConfig(const QString &file, QList<UnitConfig> *units, QString *error)
{
    QFile f(file);
    if (!f.open(QIODevice::ReadOnly)) {
        *error = file + QStringLiteral(": ") + f.errorString();
        return false;
    }
    QJsonParseError err {};
    const QJsonDocument doc = QJsonDocument::fromJson(f.readAll(), &err);
    if (err.error != QJsonParseError::NoError) {
        *error = file + QStringLiteral(": ") + err.errorString();
        return false;
    }
    const QJsonArray list
        = doc.isArray() ? doc.array() : doc.object().value(QLatin1String("units")).toArray();
    for (const QJsonValue &v : list) {
        UnitConfig c;
        if (!UnitConfig::fromJson(v.toObject(), &c, error)) {
            *error = file + QStringLiteral(": ") + *error;
            return false;
        }
        units->append(c);
    }
    return true;
}

int main(int argc, char *argv[])
{
    QCoreApplication app(argc, argv);
    QCoreApplication::setApplicationName(QStringLiteral("rd210-sim"));

    QCommandLineParser parser;
    parser.setApplicationDescription(
        QStringLiteral("Simulated RD210 units for the lab (see tools/rd210-sim/README.md)."));
    parser.addHelpOption();
    parser.addOption({ QStringLiteral("unit"),
        QStringLiteral("A unit: IP[,key=value...], keys id, mac, linkMac, product, model, sysName, "
                       "account, password, firmware (current|old), version, rebootSeconds. Repeatable."),
        QStringLiteral("unit") });
    parser.addOption({ QStringLiteral("config"),
        QStringLiteral("JSON file: an array of unit objects, or {\"units\":[...]}."),
        QStringLiteral("file") });
    parser.addOption({ QStringLiteral("control"), QStringLiteral("Path of the control socket (JSON lines)."),
        QStringLiteral("path") });
    parser.addOption({ QStringLiteral("send"),
        QStringLiteral("Send one command to a running simulator at --control, print the reply."),
        QStringLiteral("json") });
    parser.process(app);

    if (parser.isSet(QStringLiteral("send"))) {
        if (!parser.isSet(QStringLiteral("control"))) {
            fprintf(stderr, "rd210-sim: --send needs --control\n");
            return 2;
        }
        return sendOne(parser.value(QStringLiteral("control")), parser.value(QStringLiteral("send")));
    }

    QString error;
    QList<UnitConfig> units;
    if (parser.isSet(QStringLiteral("config"))
        && !readConfig(parser.value(QStringLiteral("config")), &units, &error)) {
        fprintf(stderr, "rd210-sim: %s\n", qPrintable(error));
        return 2;
    }
    for (const QString &unitArg : parser.values(QStringLiteral("unit"))) {
        UnitConfig c;
        if (!UnitConfig::fromArg(unitArg, &c, &error)) {
            fprintf(stderr, "rd210-sim: --unit %s: %s\n", qPrintable(unitArg), qPrintable(error));
            return 2;
        }
        units.append(c);
    }

    quitOnSignals(&app);
    Simulator simulator;
    if (!simulator.start(&error)) {
        fprintf(stderr, "rd210-sim: %s\n", qPrintable(error));
        return 1;
    }
    QObject::connect(
        &simulator, &Simulator::quitRequested, &app, &QCoreApplication::quit, Qt::QueuedConnection);
    for (const UnitConfig &c : qAsConst(units)) {
        if (!simulator.addUnit(c, &error)) {
            fprintf(stderr, "rd210-sim: %s\n", qPrintable(error));
            return 1;
        }
        qDebug().noquote() << "rd210-sim: unit" << c.id << "at" << c.ip.toString() << "mac" << c.macText()
                           << "link" << c.linkMacText() << "product" << c.product << "model" << c.model
                           << "firmware" << (c.oldFirmware ? "old" : "current");
    }
    ControlServer control(&simulator);
    if (parser.isSet(QStringLiteral("control"))) {
        if (!control.listen(parser.value(QStringLiteral("control")), &error)) {
            fprintf(stderr, "rd210-sim: %s\n", qPrintable(error));
            return 1;
        }
        qDebug().noquote() << "rd210-sim: control socket" << parser.value(QStringLiteral("control"));
    }
    qDebug().noquote() << "rd210-sim: ready";
    return app.exec();
}
