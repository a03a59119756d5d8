#include "commandline.h"

#include "parentconsole.h"
#include "utilitysearch.h"

#include <QCommandLineParser>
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
// takes a value in the next argument. They stay in argv for QApplication.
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

// The program's own options as the parser below takes them.
const char *const OwnSwitches[] = { "-h", "--help", "--version", "--list-units", "--json" };
// Names the program keeps for itself in any letter case and form: "--Help",
// "--json=1" or "--another" is a slip on one of them, not a web engine option.
const char *const OwnNames[] = { "help", "h", "version", "list-units", "json", "wait", "another", "hide" };

enum class Owner {
    Program, // an option of the program or a plain word
    WebEngine, // "--name" or "--name=value" of another name
    Unknown,
};

Owner ownerOf(const QString &arg)
{
    if (!arg.startsWith(QLatin1Char('-')) || arg == QLatin1String("--wait")
        || arg.startsWith(QLatin1String("--wait=")))
        return Owner::Program;
    for (const char *own : OwnSwitches) {
        if (arg == QLatin1String(own))
            return Owner::Program;
    }
    if (!arg.startsWith(QLatin1String("--")))
        return Owner::Unknown; // "-x", "-", "-Another"
    const QString name = arg.mid(2).section(QLatin1Char('='), 0, 0);
    if (name.isEmpty())
        return Owner::Unknown; // "--", "--=x"
    for (const char *own : OwnNames) {
        if (name.compare(QLatin1String(own), Qt::CaseInsensitive) == 0)
            return Owner::Unknown;
    }
    return Owner::WebEngine;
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
    // The start words and Qt's options stay for the application object, the
    // web engine's options for the web engine; the rest is the parser's. Beside
    // a script option no web engine runs, so one of its options is a slip there.
    struct Refusal
    {
        int at = -1;
        QString arg;
        int ownBefore = 0; // of the parser's arguments
    };
    QStringList own;
    Refusal unknown;
    Refusal engine;
    bool scriptOption = false;
    for (int i = 0; i < arguments.size(); ++i) {
        const QString &arg = arguments.at(i);
        if (arg == QLatin1String("-another") || arg == QLatin1String("-hide"))
            continue;
        if (const int span = qtOptionSpan(arg)) {
            i += span - 1;
            continue;
        }
        switch (ownerOf(arg)) {
        case Owner::Program:
            own.append(arg);
            scriptOption = scriptOption || arg.startsWith(QLatin1Char('-'));
            // Its value even when it looks like an option: "--wait -5" is a bad time.
            if (arg == QLatin1String("--wait") && i + 1 < arguments.size())
                own.append(arguments.at(++i));
            break;
        case Owner::WebEngine:
            if (engine.at < 0)
                engine = { i, arg, int(own.size()) };
            break;
        case Owner::Unknown:
            if (unknown.at < 0)
                unknown = { i, arg, int(own.size()) };
            break;
        }
    }
    Refusal refused = unknown;
    if (scriptOption && engine.at >= 0 && (refused.at < 0 || engine.at < refused.at))
        refused = engine;
    // Of several mistakes the first one given is told.
    if (refused.at >= 0)
        own = own.mid(0, refused.ownBefore);

    QCommandLineParser parser;
    const QCommandLineOption help({ QStringLiteral("h"), QStringLiteral("help") }, QString());
    const QCommandLineOption version(QStringLiteral("version"), QString());
    const QCommandLineOption list(QStringLiteral("list-units"), QString());
    const QCommandLineOption json(QStringLiteral("json"), QString());
    const QCommandLineOption wait(QStringLiteral("wait"), QString(), QStringLiteral("MS"));
    parser.addOptions({ help, version, list, json, wait });
    // What reaches the parser is its own, so the one failure left is a last
    // "--wait" without a value.
    if (!parser.parse(QStringList(QString()) + own))
        return misuse(QStringLiteral("--wait needs a time in milliseconds"));
    int waitMs = DefaultWaitMs;
    for (const QString &value : parser.values(wait)) {
        bool ok = false;
        waitMs = value.toInt(&ok);
        if (!ok || waitMs < 0)
            return misuse(QStringLiteral("--wait needs a time in milliseconds, not \"%1\"").arg(value));
    }
    if (refused.at >= 0)
        return misuse(QStringLiteral("unknown option \"%1\"").arg(refused.arg));

    Request r;
    if (parser.isSet(help)) {
        r.action = Action::Help;
    } else if (parser.isSet(version)) {
        r.action = Action::Version;
    } else if (parser.isSet(list)) {
        if (!parser.positionalArguments().isEmpty())
            return misuse(
                QStringLiteral("unexpected argument \"%1\"").arg(parser.positionalArguments().first()));
        r.action = Action::ListUnits;
        r.json = parser.isSet(json);
        r.waitMs = waitMs;
    } else if (parser.isSet(json) || parser.isSet(wait)) {
        return misuse(QStringLiteral("%1 goes with --list-units")
                          .arg(parser.isSet(json) ? QStringLiteral("--json") : QStringLiteral("--wait")));
    }
    // Other words were never read by the program and still are not.
    return r;
}

QString CommandLine::usage(const QString &program)
{
    // A name with spaces is quoted, as a shell needs it.
    return QStringLiteral("Usage: %1 [--list-units [--json] [--wait MS] | --help | --version]\n"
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
        .arg(program.contains(QLatin1Char(' ')) ? QLatin1Char('"') + program + QLatin1Char('"') : program)
        .arg(DefaultWaitMs);
}

QString CommandLine::programName(const QString &path)
{
    QString name
        = path.mid(std::max(path.lastIndexOf(QLatin1Char('/')), path.lastIndexOf(QLatin1Char('\\'))) + 1);
    if (name.endsWith(QLatin1String(".exe"), Qt::CaseInsensitive))
        name.chop(4);
    return name;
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

std::optional<CommandLine::Reply> CommandLine::reply(const Request &request)
{
    const QString &program = request.program;
    switch (request.action) {
    case Action::Help:
        return Reply { 0, usage(program).toUtf8(), {} };
    case Action::Version:
        return Reply { 0, versionText().toUtf8(), {} };
    case Action::Misuse:
        return Reply { MisuseExitCode, {},
            (program + QStringLiteral(": ") + request.error + QStringLiteral("\n\n") + usage(program))
                .toUtf8() };
    case Action::Start:
    case Action::ListUnits:
        break;
    }
    return std::nullopt;
}

std::optional<int> CommandLine::run(int argc, char *argv[])
{
    // argv itself is left as it is: QApplication takes its options from it
    // and the web engine the rest.
    QStringList arguments;
    for (int i = 1; i < argc; ++i)
        arguments.append(QString::fromLocal8Bit(argv[i]));
    Request request = parse(arguments);
    if (request.action == Action::Start)
        return std::nullopt;
    const QString started = argc > 0 ? programName(QString::fromLocal8Bit(argv[0])) : QString();
    if (!started.isEmpty())
        request.program = started;

    useParentConsole();
    if (request.action == Action::ListUnits)
        return listUnits(argc, argv, request);
    const Reply answer = *reply(request);
    print(stdout, answer.out);
    print(stderr, answer.err);
    return answer.exitCode;
}
