// The first start on a Japanese desktop starts in Japanese and keeps it.
#include "apprunner.h"
#include "testmain.h"

#include <QSettings>

class TestFirstStartLanguage : public QObject
{
    Q_OBJECT
private slots:
    void japaneseDesktop();
};

void TestFirstStartLanguage::japaneseDesktop()
{
    RDCP_REQUIRE_LAB();
    for (const char *name : { "LC_ALL", "LC_MESSAGES", "LANGUAGE" })
        qunsetenv(name);
    qputenv("LANG", "ja_JP.UTF-8");
    AppRunner app;
    app.start();
    QVERIFY2(app.waitForLog(QStringLiteral("langLoaded ja-JP"), 30000), qPrintable(app.log().right(2000)));
    app.kill();
    const QSettings stored(
        app.dataDir() + QStringLiteral("/RD Control Panel/settings.ini"), QSettings::IniFormat);
    QCOMPARE(stored.value(QStringLiteral("key_launch_device_language")).toInt(), 2);
}

RDCP_TEST_MAIN(TestFirstStartLanguage)
#include "tst_firststartlanguage.moc"
