#include "hotkeymessage.h"

#include <QJsonDocument>
#include <QJsonObject>
#include <QtTest>

class TestHotkeyMessage : public QObject
{
    Q_OBJECT
private slots:
    void keyPress_data();
    void keyPress();
    void endpoint();
    void documentedExample();
};

void TestHotkeyMessage::keyPress_data()
{
    QTest::addColumn<int>("keycode");
    QTest::addColumn<bool>("ctrl");
    QTest::addColumn<bool>("shift");
    QTest::addColumn<bool>("alt");
    QTest::addColumn<QString>("expected");

    QTest::newRow("ctrl+c/ctrl") << 29 << true << false << false
                                 << R"(ACTION_SET_LOCAL_KEYPRESS/p{"keycode":29,"ctrl":1,"shift":0,"alt":0})";
    QTest::newRow("ctrl+c/c") << 46 << true << false << false
                              << R"(ACTION_SET_LOCAL_KEYPRESS/p{"keycode":46,"ctrl":1,"shift":0,"alt":0})";
    QTest::newRow("plain/escape") << 1 << false << false << false
                                  << R"(ACTION_SET_LOCAL_KEYPRESS/p{"keycode":1,"ctrl":0,"shift":0,"alt":0})";
    QTest::newRow("all modifiers/right alt")
        << 100 << true << true << true
        << R"(ACTION_SET_LOCAL_KEYPRESS/p{"keycode":100,"ctrl":1,"shift":1,"alt":1})";
    QTest::newRow("shift only/f5")
        << 63 << false << true << false
        << R"(ACTION_SET_LOCAL_KEYPRESS/p{"keycode":63,"ctrl":0,"shift":1,"alt":0})";
    QTest::newRow("alt only/1") << 2 << false << false << true
                                << R"(ACTION_SET_LOCAL_KEYPRESS/p{"keycode":2,"ctrl":0,"shift":0,"alt":1})";
}

void TestHotkeyMessage::keyPress()
{
    QFETCH(int, keycode);
    QFETCH(bool, ctrl);
    QFETCH(bool, shift);
    QFETCH(bool, alt);
    QFETCH(QString, expected);

    const QString text = HotkeyMessage::keyPress(keycode, ctrl, shift, alt);
    QCOMPARE(text, expected);

    // The part after "/p" is JSON whose modifiers are numbers, not true/false.
    const QByteArray json = text.mid(text.indexOf(QLatin1String("/p")) + 2).toLatin1();
    QJsonParseError error;
    const QJsonObject object = QJsonDocument::fromJson(json, &error).object();
    QCOMPARE(error.error, QJsonParseError::NoError);
    QCOMPARE(object.value(QLatin1String("keycode")).toInt(-1), keycode);
    QVERIFY(object.value(QLatin1String("ctrl")).isDouble());
    QCOMPARE(object.value(QLatin1String("ctrl")).toInt(-1), int(ctrl));
}

void TestHotkeyMessage::endpoint()
{
    const QUrl url = HotkeyMessage::endpoint(QStringLiteral("10.77.0.10"));
    QCOMPARE(url.toString(), QStringLiteral("ws://10.77.0.10/PTZWebSocketServer"));
    QVERIFY(url.isValid());
    QCOMPARE(url.port(80), 80);
}

void TestHotkeyMessage::documentedExample()
{
    // The second message of Ctrl+C, as the unit's documentation gives it.
    const QString text = HotkeyMessage::keyPress(46, true, false, false);
    QCOMPARE(text.size(), 68);
    QVERIFY(!text.contains(QLatin1Char(' ')));
}

QTEST_APPLESS_MAIN(TestHotkeyMessage)
#include "tst_hotkeymessage.moc"
