// What the command line asks for, and what a script reads back.
#include "commandline.h"

#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QtTest>

using CommandLine::Action;
Q_DECLARE_METATYPE(CommandLine::Action)

namespace {
SearchDeviceInfo unit(const QString &ip, const QString &mac, const QString &product, const QString &model)
{
    SearchDeviceInfo info;
    info.ipAddress = ip;
    info.macAddress = mac;
    info.productName = product;
    info.modelName = model;
    return info;
}

// What scripts and users have read so far, to the byte.
const char Usage[] = "Usage: \"RD Control Panel\" [--list-units [--json] [--wait MS] | --help | --version]\n"
                     "\n"
                     "Without an option the program starts in the tray and shows its window.\n"
                     "\n"
                     "  --list-units   search the local networks, print the RD units heard, one a\n"
                     "                 line: IP, MAC, product and model, separated by tabs\n"
                     "  --json         print them as a JSON array of {ip, mac, product, model}\n"
                     "  --wait MS      search for MS milliseconds (default 2000)\n"
                     "  --help         print this help\n"
                     "  --version      print the program's version\n"
                     "  -another       start in the background, tray icon only\n"
                     "  -hide          (from the start with the user's login) no effect\n"
                     "\n"
                     "The listing runs beside a running copy and changes no setting.\n"
                     "Exit status: 0 done, 2 wrong usage.\n";
}

class TestCommandLine : public QObject
{
    Q_OBJECT
private slots:
    void answers_data();
    void answers();
    void startedName_data();
    void startedName();
    void unitsAsLines();
    void unitsAsJson();
};

void TestCommandLine::answers_data()
{
    QTest::addColumn<QStringList>("args");
    QTest::addColumn<Action>("action");
    QTest::addColumn<int>("exitCode"); // -1: no answer of its own (a start, a listing)
    QTest::addColumn<QByteArray>("out");
    QTest::addColumn<QByteArray>("err");
    QTest::addColumn<bool>("json");
    QTest::addColumn<int>("waitMs");

    const auto start = [](const char *row, const QStringList &args) {
        QTest::newRow(row) << args << Action::Start << -1 << QByteArray() << QByteArray() << false << 2000;
    };
    const auto list = [](const char *row, const QStringList &args, bool json, int waitMs) {
        QTest::newRow(row) << args << Action::ListUnits << -1 << QByteArray() << QByteArray() << json
                           << waitMs;
    };
    const auto shown = [](const char *row, const QStringList &args, Action action, const QByteArray &out) {
        QTest::newRow(row) << args << action << 0 << out << QByteArray() << false << 2000;
    };
    const auto refused = [](const char *row, const QStringList &args, const char *error) {
        QTest::newRow(row) << args << Action::Misuse << 2 << QByteArray()
                           << QByteArray("RD Control Panel: ") + error + "\n\n" + Usage << false << 2000;
    };

    // What the program always took keeps its meaning.
    start("no argument", {});
    start("background copy", { "-another" });
    start("login start", { "-hide" });
    start("plain words", { "notes.txt" });
    start("qt option with value", { "-platform", "offscreen", "-style=fusion" });
    start("qt option, two dashes", { "--platform", "xcb", "--reverse" });
    start("qt option's value last missing", { "-display" });
    // The web engine's options are its own, whatever their name.
    start("web engine option", { "--disable-gpu" });
    start("web engine option with value", { "--remote-debugging-port=9222" });
    start("name the program does not use", { "--verbose" });
    start("web engine options among the rest",
        { "-another", "--single-process", "-platform", "xcb", "--lang=de", "--enable-logging", "--v=1" });
    // The script options.
    list("list", { "--list-units" }, false, 2000);
    list("list json wait", { "--list-units", "--json", "--wait", "500" }, true, 500);
    list("wait first, with =", { "--wait=0", "--list-units" }, false, 0);
    list("list beside qt option", { "-platform", "minimal", "--list-units" }, false, 2000);
    shown("help", { "--help" }, Action::Help, Usage);
    shown("help short", { "-h" }, Action::Help, Usage);
    shown("help wins", { "--list-units", "--help", "--version" }, Action::Help, Usage);
    shown("version", { "--version" }, Action::Version, CommandLine::versionText().toUtf8());
    // Misuse.
    refused("unknown short", { "-x" }, "unknown option \"-x\"");
    refused("another in capitals", { "-Another" }, "unknown option \"-Another\"");
    refused("another, two dashes", { "--another" }, "unknown option \"--another\"");
    refused("own name in capitals", { "--Help" }, "unknown option \"--Help\"");
    refused("switch with a value", { "--list-units", "--json=1" }, "unknown option \"--json=1\"");
    refused("double dash", { "--", "--help" }, "unknown option \"--\"");
    refused("unknown beside help", { "--help", "--bogus" }, "unknown option \"--bogus\"");
    refused("web engine option beside list", { "--disable-gpu", "--list-units" },
        "unknown option \"--disable-gpu\"");
    refused("wait without value", { "--list-units", "--wait" }, "--wait needs a time in milliseconds");
    refused("wait not a number", { "--list-units", "--wait", "2s" },
        "--wait needs a time in milliseconds, not \"2s\"");
    refused("wait negative", { "--list-units", "--wait", "-5" },
        "--wait needs a time in milliseconds, not \"-5\"");
    refused("wait takes an option", { "--list-units", "--wait", "--json" },
        "--wait needs a time in milliseconds, not \"--json\"");
    refused("wait empty", { "--list-units", "--wait=" }, "--wait needs a time in milliseconds, not \"\"");
    refused("bad wait before unknown", { "--list-units", "--wait=x", "--bogus" },
        "--wait needs a time in milliseconds, not \"x\"");
    refused(
        "unknown before bad wait", { "--list-units", "--bogus", "--wait=x" }, "unknown option \"--bogus\"");
    refused("json alone", { "--json" }, "--json goes with --list-units");
    refused("wait alone", { "--wait", "100" }, "--wait goes with --list-units");
    refused("list with a word", { "--list-units", "all" }, "unexpected argument \"all\"");
}

void TestCommandLine::answers()
{
    QFETCH(QStringList, args);
    QFETCH(Action, action);
    QFETCH(int, exitCode);
    QFETCH(QByteArray, out);
    QFETCH(QByteArray, err);
    QFETCH(bool, json);
    QFETCH(int, waitMs);
    const CommandLine::Request r = CommandLine::parse(args);
    QCOMPARE(r.action, action);
    if (action == Action::ListUnits) {
        QCOMPARE(r.json, json);
        QCOMPARE(r.waitMs, waitMs);
    }
    const std::optional<CommandLine::Reply> reply = CommandLine::reply(r);
    QCOMPARE(reply.has_value(), exitCode >= 0);
    if (reply) {
        QCOMPARE(reply->exitCode, exitCode);
        QCOMPARE(reply->out, out);
        QCOMPARE(reply->err, err);
    }
}

void TestCommandLine::startedName_data()
{
    QTest::addColumn<QString>("path"); // argv[0]
    QTest::addColumn<QString>("usage"); // the usage line's start
    QTest::addColumn<QString>("error"); // the misuse line's start

    QTest::newRow("installed command") << "/usr/bin/rd-control-panel"
                                       << "Usage: rd-control-panel ["
                                       << "rd-control-panel: unknown option";
    QTest::newRow("from the PATH") << "rd-control-panel"
                                   << "Usage: rd-control-panel ["
                                   << "rd-control-panel: ";
    QTest::newRow("build tree") << "./RD Control Panel"
                                << "Usage: \"RD Control Panel\" ["
                                << "RD Control Panel: unknown option";
    QTest::newRow("windows") << "C:\\Program Files\\RD\\RD Control Panel.EXE"
                             << "Usage: \"RD Control Panel\" ["
                             << "RD Control Panel: ";
}

// Help and errors name the program as it was started, so the line they show works.
void TestCommandLine::startedName()
{
    QFETCH(QString, path);
    QFETCH(QString, usage);
    QFETCH(QString, error);
    CommandLine::Request help = CommandLine::parse({ QStringLiteral("--help") });
    help.program = CommandLine::programName(path);
    QVERIFY2(
        CommandLine::reply(help)->out.startsWith(usage.toUtf8()), CommandLine::reply(help)->out.constData());
    CommandLine::Request misuse = CommandLine::parse({ QStringLiteral("-x") });
    misuse.program = CommandLine::programName(path);
    const QByteArray err = CommandLine::reply(misuse)->err;
    QVERIFY2(err.startsWith(error.toUtf8()), err.constData());
    QVERIFY2(err.contains("\n\n" + usage.toUtf8()), err.constData());
}

void TestCommandLine::unitsAsLines()
{
    const QList<SearchDeviceInfo> heard = {
        unit("10.77.0.10", "02:52:44:4d:00:0a", "RD210", "RD210 Pro"),
        unit("10.77.0.9", "02:52:44:4d:00:09", "RD210", "RD210"),
        unit("10.77.0.11", "02:00:00:00:00:01", "CAM100", "CAM100"), // not an RD unit
        unit("10.78.0.2", "02:52:44:4d:00:02", "RD\t210", "RD210\n"),
    };
    const QList<SearchDeviceInfo> units = CommandLine::rdUnits(heard);
    QCOMPARE(units.size(), 3);
    // By address, as numbers: .9 before .10.
    QCOMPARE(QString::fromUtf8(CommandLine::formatUnits(units, false)),
        QStringLiteral("10.77.0.9\t02:52:44:4d:00:09\tRD210\tRD210\n"
                       "10.77.0.10\t02:52:44:4d:00:0a\tRD210\tRD210 Pro\n"
                       "10.78.0.2\t02:52:44:4d:00:02\tRD 210\tRD210 \n"));
    QCOMPARE(CommandLine::formatUnits({}, false), QByteArray());
}

void TestCommandLine::unitsAsJson()
{
    const QList<SearchDeviceInfo> units = { unit("10.77.0.10", "02:52:44:4d:00:0a", "RD210", "RD \"210\"") };
    QJsonParseError error;
    const QJsonDocument doc = QJsonDocument::fromJson(CommandLine::formatUnits(units, true), &error);
    QCOMPARE(error.error, QJsonParseError::NoError);
    QVERIFY(doc.isArray());
    const QJsonObject o = doc.array().at(0).toObject();
    QCOMPARE(o.keys(), (QStringList { "ip", "mac", "model", "product" }));
    QCOMPARE(o.value("ip").toString(), QStringLiteral("10.77.0.10"));
    QCOMPARE(o.value("mac").toString(), QStringLiteral("02:52:44:4d:00:0a"));
    QCOMPARE(o.value("product").toString(), QStringLiteral("RD210"));
    QCOMPARE(o.value("model").toString(), QStringLiteral("RD \"210\""));
    QCOMPARE(QJsonDocument::fromJson(CommandLine::formatUnits({}, true)).array().size(), 0);
}

QTEST_APPLESS_MAIN(TestCommandLine)
#include "tst_commandline.moc"
