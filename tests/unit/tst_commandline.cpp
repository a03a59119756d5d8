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
}

class TestCommandLine : public QObject
{
    Q_OBJECT
private slots:
    void parse_data();
    void parse();
    void unitsAsLines();
    void unitsAsJson();
};

void TestCommandLine::parse_data()
{
    QTest::addColumn<QStringList>("args");
    QTest::addColumn<Action>("action");
    QTest::addColumn<bool>("json");
    QTest::addColumn<int>("waitMs");

    const auto S = [](std::initializer_list<const char *> list) {
        QStringList out;
        for (const char *a : list)
            out << QString::fromLatin1(a);
        return out;
    };
    // What the program always took keeps its meaning.
    QTest::newRow("no argument") << S({}) << Action::Start << false << 2000;
    QTest::newRow("background copy") << S({ "-another" }) << Action::Start << false << 2000;
    QTest::newRow("login start") << S({ "-hide" }) << Action::Start << false << 2000;
    QTest::newRow("plain words") << S({ "notes.txt" }) << Action::Start << false << 2000;
    QTest::newRow("qt option with value")
        << S({ "-platform", "offscreen", "-style=fusion" }) << Action::Start << false << 2000;
    QTest::newRow("qt option, two dashes")
        << S({ "--platform", "xcb", "--reverse" }) << Action::Start << false << 2000;
    // The script options.
    QTest::newRow("list") << S({ "--list-units" }) << Action::ListUnits << false << 2000;
    QTest::newRow("list json wait") << S({ "--list-units", "--json", "--wait", "500" }) << Action::ListUnits
                                    << true << 500;
    QTest::newRow("wait first, with =")
        << S({ "--wait=0", "--list-units" }) << Action::ListUnits << false << 0;
    QTest::newRow("list beside qt option")
        << S({ "-platform", "minimal", "--list-units" }) << Action::ListUnits << false << 2000;
    QTest::newRow("help") << S({ "--help" }) << Action::Help << false << 2000;
    QTest::newRow("help short") << S({ "-h" }) << Action::Help << false << 2000;
    QTest::newRow("help wins") << S({ "--list-units", "--help" }) << Action::Help << false << 2000;
    QTest::newRow("version") << S({ "--version" }) << Action::Version << false << 2000;
    // Misuse.
    QTest::newRow("unknown long") << S({ "--verbose" }) << Action::Misuse << false << 2000;
    QTest::newRow("unknown short") << S({ "-x" }) << Action::Misuse << false << 2000;
    QTest::newRow("another in capitals") << S({ "-Another" }) << Action::Misuse << false << 2000;
    QTest::newRow("another, two dashes") << S({ "--another" }) << Action::Misuse << false << 2000;
    QTest::newRow("unknown beside help") << S({ "--help", "--bogus" }) << Action::Misuse << false << 2000;
    QTest::newRow("wait without value") << S({ "--list-units", "--wait" }) << Action::Misuse << false << 2000;
    QTest::newRow("wait not a number")
        << S({ "--list-units", "--wait", "2s" }) << Action::Misuse << false << 2000;
    QTest::newRow("wait negative") << S({ "--list-units", "--wait", "-5" }) << Action::Misuse << false
                                   << 2000;
    QTest::newRow("wait empty") << S({ "--list-units", "--wait=" }) << Action::Misuse << false << 2000;
    QTest::newRow("json alone") << S({ "--json" }) << Action::Misuse << false << 2000;
    QTest::newRow("wait alone") << S({ "--wait", "100" }) << Action::Misuse << false << 2000;
    QTest::newRow("list with a word") << S({ "--list-units", "all" }) << Action::Misuse << false << 2000;
}

void TestCommandLine::parse()
{
    QFETCH(QStringList, args);
    QFETCH(Action, action);
    QFETCH(bool, json);
    QFETCH(int, waitMs);
    const CommandLine::Request r = CommandLine::parse(args);
    QCOMPARE(r.action, action);
    QCOMPARE(r.error.isEmpty(), action != Action::Misuse);
    if (action == Action::ListUnits) {
        QCOMPARE(r.json, json);
        QCOMPARE(r.waitMs, waitMs);
    }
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
