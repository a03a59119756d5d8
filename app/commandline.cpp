#include "commandline.h"

#include "parentconsole.h"
#include "utilitysearch.h"

#include <QCoreApplication>
#include <QHostAddress>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QLoggingCategory>
#include <QTimer>

#include <algorithm>
#include <cstdio>

namespace {

// Options the application object and the platform take for themselves, in
// their one-dash form (Qt takes "--x" for "-x" as well); the first group
// takes a value in the next argument.
const char *const QtOptionsWithValue[] = { "-platform", "-platformpluginpath", "-platformtheme", "-plugin",
    "-qwindowgeometry", "-qwindowtitle", "-qwindowicon", "-geometry", "-title", "-icon", "-display", "-name",
    "-visual", "-session", "-style", "-stylesheet", "-qmljsdebugger" };
const char *const QtOptionsAlone[]
    = { "-reverse", "-testability", "-widgetcount", "-nograb", "-dograb", "-sync" };

// 0 when not one of Qt's options, else how many arguments it spans.
int qtOptionSpan(const QString &arg)
{
    QString name = arg;
    if (name.startsWith(QLatin1String("--")))
        name.remove(0, 1);
    const int eq = name.indexOf(QLatin1Char('='));
    const QString bare = eq > 0 ? name.left(eq) : name;
    for (const char *o : QtOptionsWithValue) {
        if (bare == QLatin1String(o))
            return eq > 0 ? 1 : 2;
    }
    for (const char *o : QtOptionsAlone) {
        if (name == QLatin1String(o))
            return 1;
    }
    return 0;
}

CommandLine::Request misuse(const QString &error)
{
    CommandLine::Request r;
    r.action = CommandLine::Action::Misuse;
    r.error = error;
    return r;
}

void print(FILE *stream, const QByteArray &bytes)
{
    std::fwrite(bytes.constData(), 1, size_t(bytes.size()), stream);
    std::fflush(stream);
}

int listUnits(int argc, char *argv[], const CommandLine::Request &request)
{
    // Stdout is for the units; the search's own chatter stays out of stderr too.
    QLoggingCategory::setFilterRules(QStringLiteral("*.debug=false"));
    QCoreApplication app(argc, argv);
    UtilitySearch *search = UtilitySearch::getInstance();
    // The same opening burst as the program's own start.
    search->startSearch();
    search->restartSearch();
    QTimer::singleShot(request.waitMs, &app, &QCoreApplication::quit);
    app.exec();

    QList<SearchDeviceInfo> heard;
    search->getDeviceList(heard);
    print(stdout, CommandLine::formatUnits(CommandLine::rdUnits(heard), request.json));
    return 0;
}

} // namespace

CommandLine::Request CommandLine::parse(const QStringList &arguments)
{
    bool help = false;
    bool version = false;
    bool list = false;
    bool json = false;
    bool waitGiven = false;
    int waitMs = DefaultWaitMs;
    QStringList positional;

    for (int i = 0; i < arguments.size(); ++i) {
        const QString &arg = arguments.at(i);
        if (arg == QLatin1String("-another") || arg == QLatin1String("-hide"))
            continue;
        if (const int span = qtOptionSpan(arg)) {
            i += span - 1;
            continue;
        }
        if (arg == QLatin1String("--help") || arg == QLatin1String("-h")) {
            help = true;
        } else if (arg == QLatin1String("--version")) {
            version = true;
        } else if (arg == QLatin1String("--list-units")) {
            list = true;
        } else if (arg == QLatin1String("--json")) {
            json = true;
        } else if (arg == QLatin1String("--wait") || arg.startsWith(QLatin1String("--wait="))) {
            QString value;
            if (arg.size() > 6) {
                value = arg.mid(7);
            } else if (i + 1 < arguments.size()) {
                value = arguments.at(++i);
            } else {
                return misuse(QStringLiteral("--wait needs a time in milliseconds"));
            }
            bool ok = false;
            waitMs = value.toInt(&ok);
            if (!ok || waitMs < 0)
                return misuse(QStringLiteral("--wait needs a time in milliseconds, not \"%1\"").arg(value));
            waitGiven = true;
        } else if (arg.startsWith(QLatin1Char('-'))) {
            return misuse(QStringLiteral("unknown option \"%1\"").arg(arg));
        } else {
            positional.append(arg);
        }
    }

    Request r;
    if (help) {
        r.action = Action::Help;
    } else if (version) {
        r.action = Action::Version;
    } else if (list) {
        if (!positional.isEmpty())
            return misuse(QStringLiteral("unexpected argument \"%1\"").arg(positional.first()));
        r.action = Action::ListUnits;
        r.json = json;
        r.waitMs = waitMs;
    } else if (json || waitGiven) {
        return misuse(QStringLiteral("%1 goes with --list-units")
                          .arg(json ? QStringLiteral("--json") : QStringLiteral("--wait")));
    }
    // Other words were never read by the program and still are not.
    return r;
}

QString CommandLine::usage(const QString &program)
{
    return QStringLiteral("Usage: \"%1\" [--list-units [--json] [--wait MS] | --help | --version]\n"
                          "\n"
                          "Without an option the program starts in the tray and shows its window.\n"
                          "\n"
                          "  --list-units   search the local networks, print the RD units heard, one a\n"
                          "                 line: IP, MAC, product and model, separated by tabs\n"
                          "  --json         print them as a JSON array of {ip, mac, product, model}\n"
                          "  --wait MS      search for MS milliseconds (default %2)\n"
                          "  --help         print this help\n"
                          "  --version      print the program's version\n"
                          "  -another       start in the background, tray icon only\n"
                          "  -hide          (from the start with the user's login) no effect\n"
                          "\n"
                          "The listing runs beside a running copy and changes no setting.\n"
                          "Exit status: 0 done, 2 wrong usage.\n")
        .arg(program)
        .arg(DefaultWaitMs);
}

QString CommandLine::versionText()
{
    return QStringLiteral("RD Control Panel " RDCP_VERSION "\n");
}

QList<SearchDeviceInfo> CommandLine::rdUnits(const QList<SearchDeviceInfo> &heard)
{
    QList<SearchDeviceInfo> units;
    for (const SearchDeviceInfo &info : heard) {
        if (info.productName.contains(QLatin1String("RD")))
            units.append(info);
    }
    std::stable_sort(units.begin(), units.end(), [](const SearchDeviceInfo &a, const SearchDeviceInfo &b) {
        const quint32 ia = QHostAddress(a.ipAddress).toIPv4Address();
        const quint32 ib = QHostAddress(b.ipAddress).toIPv4Address();
        if (ia != ib)
            return ia < ib;
        return a.macAddress < b.macAddress;
    });
    return units;
}

QByteArray CommandLine::formatUnits(const QList<SearchDeviceInfo> &units, bool json)
{
    if (json) {
        QJsonArray list;
        for (const SearchDeviceInfo &u : units) {
            list.append(
                QJsonObject { { QStringLiteral("ip"), u.ipAddress }, { QStringLiteral("mac"), u.macAddress },
                    { QStringLiteral("product"), u.productName }, { QStringLiteral("model"), u.modelName } });
        }
        return QJsonDocument(list).toJson(QJsonDocument::Indented);
    }
    QByteArray out;
    for (const SearchDeviceInfo &u : units) {
        // A tab or line break inside a field would split it for the reader.
        auto field = [](QString text) {
            text.replace(QLatin1Char('\t'), QLatin1Char(' '));
            text.replace(QLatin1Char('\n'), QLatin1Char(' '));
            text.replace(QLatin1Char('\r'), QLatin1Char(' '));
            return text;
        };
        out += (field(u.ipAddress) + QLatin1Char('\t') + field(u.macAddress) + QLatin1Char('\t')
            + field(u.productName) + QLatin1Char('\t') + field(u.modelName) + QLatin1Char('\n'))
                   .toUtf8();
    }
    return out;
}

std::optional<int> CommandLine::run(int argc, char *argv[])
{
    QStringList arguments;
    for (int i = 1; i < argc; ++i)
        arguments.append(QString::fromLocal8Bit(argv[i]));
    const Request request = parse(arguments);
    if (request.action == Action::Start)
        return std::nullopt;

    useParentConsole();
    const QString program = QStringLiteral("RD Control Panel");
    switch (request.action) {
    case Action::Help:
        print(stdout, usage(program).toUtf8());
        return 0;
    case Action::Version:
        print(stdout, versionText().toUtf8());
        return 0;
    case Action::Misuse:
        print(stderr,
            (program + QStringLiteral(": ") + request.error + QStringLiteral("\n\n") + usage(program))
                .toUtf8());
        return MisuseExitCode;
    case Action::ListUnits:
        return listUnits(argc, argv, request);
    case Action::Start:
        break;
    }
    return std::nullopt;
}
