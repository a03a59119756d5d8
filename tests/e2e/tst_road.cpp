// The road a new user walks, with the real executable on a desktop of its own
// (a window manager and an XEmbed tray on the lab's display) against two
// simulated units. One helper per step; a failure names its step. A
// screenshot of every step lands in <build>/road-shots/<language>/.
#include "apprunner.h"
#include "pagedriver.h"
#include "simclient.h"
#include "testmain.h"
#include "xdesktop.h"

#include <QDir>
#include <QElapsedTimer>
#include <QRegularExpression>
#include <QSettings>

using namespace XDesktop;

namespace {

const QString unitA = QStringLiteral("10.77.0.10");
const QString unitB = QStringLiteral("10.77.0.11");
const QString movedA = QStringLiteral("10.77.0.20"); // where the first unit comes back
const int kDebugPort = 9355;
const QString ctrlDown
    = QStringLiteral(R"(ACTION_SET_LOCAL_KEYPRESS/p{"keycode":29,"ctrl":1,"shift":0,"alt":0})");
const QString ctrlC
    = QStringLiteral(R"(ACTION_SET_LOCAL_KEYPRESS/p{"keycode":46,"ctrl":1,"shift":0,"alt":0})");

} // namespace

class TestRoad : public QObject
{
    Q_OBJECT
private slots:
    void initTestCase();
    void road_data();
    void road();

private:
    // The steps, in the order a user takes them.
    void firstStart();
    void pairFromList();
    void pairByAddressFromSettings();
    void trayAndSecondStart();
    void hotkeysFromAnotherProgram();
    void unitOffAndBackElsewhere();
    void switchUnpairAndLanguage();
    void exitFromTray();

    void shot(const QString &name);
    bool openUnitSettings(const QString &section);
    bool openPairedUnits();
    bool logIn();
    bool chooseLanguage(int index);
    bool answerDialog(bool ok);
    static QString languageTag(int index);
    // A point of the window's form, given where it lies in the maximized window.
    QPoint inWindow(int x, int y) { return mainWindow().geometry.topLeft() + QPoint(x, y); }
    QStringList hotkeyTexts(const QString &unit);
    // The device view fills the window below its title bar.
    bool clickInPage(const QString &selector)
    {
        const QPoint at = m_page->center(selector);
        return at.x() >= 0 && click(inWindow(at.x(), at.y()));
    }
    // Clicks into a field until it has the keyboard (the first click may only
    // activate the window).
    bool focusField(const QString &selector)
    {
        const QString focused
            = QStringLiteral("document.hasFocus() && document.activeElement === document.querySelector('%1')")
                  .arg(selector);
        for (int i = 0; i < 3; ++i) {
            if (clickInPage(selector) && m_page->waitFor(focused, 2000))
                return true;
        }
        return false;
    }
    QSettings settingsIni() const
    {
        return QSettings(
            m_app->dataDir() + QStringLiteral("/RD Control Panel/settings.ini"), QSettings::IniFormat);
    }
    int logCount(const QString &line) const { return m_app->log().count(line); }

    std::unique_ptr<SimClient> m_sim;
    std::unique_ptr<AppRunner> m_app;
    std::unique_ptr<PageDriver> m_page;
    QString m_language;
    QString m_step;
    int m_shot = 0;
};

// A check that names the step it belongs to.
#define STEP_VERIFY(cond)                                                                                    \
    QVERIFY2(cond, qPrintable(QStringLiteral("step \"%1\": %2").arg(m_step, QStringLiteral(#cond))))
#define STEP_VERIFY_WAIT(cond, ms) STEP_VERIFY(waitFor([&] { return bool(cond); }, ms))
#define STEP_VERIFY2_ATTACH(part)                                                                            \
    QVERIFY2(m_page->attach(part, 30000),                                                                    \
        qPrintable(QStringLiteral("step \"%1\": %2").arg(m_step, m_page->errorString())))

void TestRoad::initTestCase()
{
    RDCP_REQUIRE_LAB();
    for (const char *tool : { "openbox", "trayer", "xdotool", "xwininfo", "import", "xmessage" })
        QVERIFY2(!QStandardPaths::findExecutable(QLatin1String(tool)).isEmpty(),
            qPrintable(QLatin1String(tool) + QStringLiteral(" is not installed (./rdcp deps)")));
}

void TestRoad::road_data()
{
    QTest::addColumn<int>("languageIndex");
    QTest::addColumn<int>("otherLanguage"); // chosen on the way, and chosen back
    QTest::newRow("english") << 0 << 2;
    QTest::newRow("japanese") << 2 << 1;
}

void TestRoad::road()
{
    QFETCH(int, languageIndex);
    m_language = QString::fromLatin1(QTest::currentDataTag());
    m_shot = 0;
    QDir(QStringLiteral(RDCP_BINARY_DIR "/road-shots/") + m_language).removeRecursively();
    QDir().mkpath(QStringLiteral(RDCP_BINARY_DIR "/road-shots/") + m_language);

    Desktop desktop;
    QString error;
    QVERIFY2(desktop.start(&error), qPrintable(error));
    m_sim
        = std::make_unique<SimClient>(QList<QJsonObject> { SimClient::unit(unitA), SimClient::unit(unitB) });
    QVERIFY2(m_sim->start(), qPrintable(m_sim->errorString()));
    m_app = std::make_unique<AppRunner>();
    if (languageIndex != 0) {
        // The language a unit's page chose on an earlier day.
        QSettings ini(
            m_app->dataDir() + QStringLiteral("/RD Control Panel/settings.ini"), QSettings::IniFormat);
        ini.setValue(QStringLiteral("key_launch_device_language"), languageIndex);
    }

    // The device view is driven through the engine's debugging port, as a
    // user's clicks and typing would.
    qputenv("QTWEBENGINE_REMOTE_DEBUGGING", QByteArray::number(kDebugPort));
    m_page = std::make_unique<PageDriver>(kDebugPort);
    for (void (TestRoad::*step)() : { &TestRoad::firstStart, &TestRoad::pairFromList,
             &TestRoad::pairByAddressFromSettings, &TestRoad::trayAndSecondStart,
             &TestRoad::hotkeysFromAnotherProgram, &TestRoad::unitOffAndBackElsewhere,
             &TestRoad::switchUnpairAndLanguage, &TestRoad::exitFromTray }) {
        (this->*step)();
        if (QTest::currentTestFailed()) {
            shot(QStringLiteral("failed"));
            qDebug().noquote() << "the program's last lines:" << m_app->log().right(2500);
            return;
        }
    }
    m_page.reset();
    m_app.reset();
    m_sim.reset();
}

// 1. A new account: the splash, then the window on the pairing page with the
// two units the search heard.
void TestRoad::firstStart()
{
    m_step = QStringLiteral("1 first start");
    m_app->start();
    STEP_VERIFY_WAIT(ourWindow(400, 1199).isValid(), 15000); // the splash
    shot(QStringLiteral("splash"));
    STEP_VERIFY_WAIT(mainWindow().isValid(), 20000);
    STEP_VERIFY_WAIT(m_app->log().contains(QStringLiteral("searchDeviceList size = 2")), 30000);
    // The search page's progress runs on for 1.6 s without a log line; only
    // the screenshot waits for it.
    QTest::qWait(2500);
    shot(QStringLiteral("pairing page"));
    const XWindow w = mainWindow();
    // Maximized: the whole screen but the tray's strip and the title bar.
    STEP_VERIFY(w.geometry.width() == 1920);
    STEP_VERIFY(w.geometry.height() > 900);
    STEP_VERIFY(trayIcon().isValid());
}

// 2. The first unit of the list: Start Pairing, the unit's login page in the
// window, the live page after the login; slot 1 holds it.
void TestRoad::pairFromList()
{
    m_step = QStringLiteral("2 pair from the list");
    // The rows are in the order the units answered: the first unit's row, as
    // the list's last build logged it, and the button, where the form puts
    // them in the maximized window.
    const QString log = m_app->log();
    const QStringList built = log.mid(log.lastIndexOf(QStringLiteral("startSearchDevice()")))
                                  .split(QLatin1Char('\n'))
                                  .filter(QStringLiteral("setIpAddress:"));
    int row = -1;
    for (int i = 0; i < built.size() && row < 0; ++i)
        row = built.at(i).contains(QLatin1Char('"') + unitA + QLatin1Char('"')) ? i : -1;
    STEP_VERIFY(row == 0 || row == 1);
    STEP_VERIFY(click(inWindow(400, 551 + 60 * row)));
    STEP_VERIFY(click(inWindow(436, 789)));
    STEP_VERIFY2_ATTACH(unitA);
    STEP_VERIFY(m_page->waitFor(QStringLiteral("document.querySelector('#account')")));
    QTest::qWait(300);
    shot(QStringLiteral("unit login page"));
    STEP_VERIFY(logIn());
    STEP_VERIFY(m_page->waitFor(QStringLiteral("location.href.indexOf('live.html') >= 0"), 20000));
    STEP_VERIFY(m_sim->waitForRecord(unitA, QStringLiteral("wsOpen"), 1, 15000));
    QTest::qWait(500);
    shot(QStringLiteral("live page"));
    QSettings ini = settingsIni();
    STEP_VERIFY(ini.value(QStringLiteral("key_pair_device_ip_1")).toString() == unitA);
    STEP_VERIFY(
        ini.value(QStringLiteral("key_pair_device_mac_1")).toString().startsWith(QStringLiteral("02:52:44")));
    const QString stored = ini.value(QStringLiteral("key_pair_device_pwd_1")).toString();
    STEP_VERIFY(!stored.isEmpty() && stored != QStringLiteral("admin"));
}

// 3. From the unit's settings, its list of paired units: Pair on the empty
// second slot, the pairing page's IP tab, the second unit's address typed;
// it is stored at once and the list shows both.
void TestRoad::pairByAddressFromSettings()
{
    m_step = QStringLiteral("3 pair by address from the settings");
    STEP_VERIFY(clickInPage(QStringLiteral("nav a[href$='setting.html']")));
    STEP_VERIFY(m_page->waitFor(QStringLiteral("location.href.indexOf('setting.html') >= 0"
                                               " && document.readyState === 'complete'")));
    STEP_VERIFY(clickInPage(QStringLiteral(".side a[data-section='pairSection']")));
    STEP_VERIFY(m_page->waitFor(QStringLiteral("document.querySelectorAll('#pairList li').length === 3")));
    QTest::qWait(300);
    shot(QStringLiteral("unit settings, paired units"));
    const int opened = logCount(QStringLiteral("showPairDevicePage()"));
    STEP_VERIFY(clickInPage(QStringLiteral("#pairList li:nth-child(2) button.primary")));
    STEP_VERIFY_WAIT(logCount(QStringLiteral("showPairDevicePage()")) > opened, 5000);
    QTest::qWait(2500); // the search tab's progress runs out
    shot(QStringLiteral("pairing page for slot 2"));
    STEP_VERIFY(click(inWindow(508, 438))); // the IP tab
    QTest::qWait(500);
    STEP_VERIFY(click(inWindow(420, 537))); // the address field
    STEP_VERIFY(typeText(unitB));
    QTest::qWait(300);
    shot(QStringLiteral("address typed"));
    STEP_VERIFY(click(inWindow(436, 789))); // Start Pairing
    STEP_VERIFY_WAIT(settingsIni().value(QStringLiteral("key_pair_device_ip_2")).toString() == unitB, 15000);
    STEP_VERIFY(
        m_page->waitFor(QStringLiteral("Array.from(document.querySelectorAll('#pairList li .ip'))"
                                       ".map(function (e) { return e.textContent; }).join(' ') === '%1 %2'")
                            .arg(unitA, unitB)));
    QTest::qWait(2500); // the device view is back
    shot(QStringLiteral("paired units: both"));
    // Stored at once: no login on the second unit yet, its launch slot unchanged.
    QSettings ini = settingsIni();
    STEP_VERIFY(ini.value(QStringLiteral("key_launch_device_index")).toInt() == 1);
    STEP_VERIFY(ini.value(QStringLiteral("key_pair_device_pwd_2")).toString().isEmpty());
}

// 5. Ctrl+C typed into another program reaches the unit as two frames; typed
// while our confirmation dialog has the focus, nothing does.
void TestRoad::hotkeysFromAnotherProgram()
{
    m_step = QStringLiteral("5 hotkeys from another program");
    QProcess other;
    other.start(QStringLiteral("xmessage"),
        { QStringLiteral("-geometry"), QStringLiteral("400x120+100+100"),
            QStringLiteral("another program") });
    STEP_VERIFY_WAIT(!run(QStringLiteral("xdotool"),
                         { QStringLiteral("search"), QStringLiteral("--onlyvisible"),
                             QStringLiteral("--class"), QStringLiteral("Xmessage") })
                          .trimmed()
                          .isEmpty(),
        5000);
    const QString otherId = run(QStringLiteral("xdotool"),
        { QStringLiteral("search"), QStringLiteral("--onlyvisible"), QStringLiteral("--class"),
            QStringLiteral("Xmessage") })
                                .section(QLatin1Char('\n'), 0, 0)
                                .trimmed();
    STEP_VERIFY(xdotool({ QStringLiteral("windowactivate"), QStringLiteral("--sync"), otherId }));
    QTest::qWait(300);
    STEP_VERIFY(m_sim->clearRecord(unitA));
    STEP_VERIFY(keys(QStringLiteral("ctrl+c")));
    STEP_VERIFY(m_sim->waitForRecord(unitA, QStringLiteral("ws"), 2));
    QTest::qWait(300);
    STEP_VERIFY(hotkeyTexts(unitA) == QStringList({ ctrlDown, ctrlC }));
    shot(QStringLiteral("keys from another program"));

    // Our exit question open and focused: keys typed there stay with us.
    STEP_VERIFY(click(trayIcon().geometry.center(), 3));
    QTest::qWait(500);
    STEP_VERIFY(keys(QStringLiteral("Up Return")));
    STEP_VERIFY_WAIT(confirmDialog().isValid(), 5000);
    STEP_VERIFY(xdotool({ QStringLiteral("windowactivate"), QStringLiteral("--sync"), confirmDialog().id }));
    QTest::qWait(300);
    STEP_VERIFY(m_sim->clearRecord(unitA));
    STEP_VERIFY(keys(QStringLiteral("ctrl+c a")));
    shot(QStringLiteral("keys into our dialog"));
    STEP_VERIFY(keys(QStringLiteral("Escape")));
    STEP_VERIFY_WAIT(!confirmDialog().isValid(), 5000);
    QTest::qWait(1000); // frames would have arrived by now
    STEP_VERIFY(hotkeyTexts(unitA).isEmpty());
    other.kill();
    other.waitForFinished();
}

// 6. The first unit switched off: the offline page. Back on at another
// address (a new lease): its page returns by itself, at the new address.
void TestRoad::unitOffAndBackElsewhere()
{
    m_step = QStringLiteral("6 unit off, back at a new address");
    STEP_VERIFY(clickInPage(QStringLiteral("nav a[href$='live.html']")));
    STEP_VERIFY(m_page->waitFor(QStringLiteral("location.href.indexOf('live.html') >= 0"
                                               " && document.readyState === 'complete'")));
    const int failures = logCount(QStringLiteral("handleLoginFail()"));
    QElapsedTimer clock;
    clock.start();
    STEP_VERIFY(m_sim->setFault(unitA, QStringLiteral("silent"), true));
    STEP_VERIFY_WAIT(logCount(QStringLiteral("handleLoginFail()")) > failures, 16000);
    const qint64 lost = clock.elapsed();
    // Checked every 10 s, given 3 s to answer (the page follows 1 s later);
    // the log line reaches the file a moment after, later on a busy machine.
    qInfo("the loss was noticed %lld ms after the unit went silent", lost);
    STEP_VERIFY(lost < 15500);
    PageDriver offline(kDebugPort);
    STEP_VERIFY(offline.attach(QStringLiteral("assets/html/live.html")));
    STEP_VERIFY(offline.waitFor(QStringLiteral("document.readyState === 'complete'"
                                               " && document.body.innerText.indexOf('%1') >= 0")
                                    .arg(unitA)));
    // Switched in 1 s after the loss, the view takes a moment more to paint.
    QTest::qWait(qMax<qint64>(0, lost + 3000 - clock.elapsed()));
    shot(QStringLiteral("offline page"));

    STEP_VERIFY(m_sim->clearRecord(unitA));
    STEP_VERIFY(m_sim->moveUnit(unitA, movedA));
    STEP_VERIFY(m_sim->clearFaults(movedA));
    // Heard by the search's next round (every 20 s), then opened and logged in again.
    STEP_VERIFY_WAIT(settingsIni().value(QStringLiteral("key_pair_device_ip_1")).toString() == movedA, 30000);
    STEP_VERIFY2_ATTACH(movedA + QStringLiteral("/res/html/live.html"));
    STEP_VERIFY(m_page->waitFor(QStringLiteral("document.readyState === 'complete'"), 20000));
    STEP_VERIFY(m_sim->waitForRecord(unitA, QStringLiteral("wsOpen"), 1, 15000));
    QTest::qWait(2500);
    shot(QStringLiteral("back at the new address"));
}

// 7. The second unit shown, then unpaired; the language changed on the
// unit's page and changed back.
void TestRoad::switchUnpairAndLanguage()
{
    QFETCH(int, languageIndex);
    QFETCH(int, otherLanguage);
    m_step = QStringLiteral("7 switch, unpair and language");
    // The first unit's list of paired units: the second unit's radio, confirmed.
    STEP_VERIFY(openPairedUnits());
    STEP_VERIFY(clickInPage(QStringLiteral("#pairList li:nth-child(2) input[type=radio]")));
    STEP_VERIFY_WAIT(confirmDialog().isValid(), 5000);
    QTest::qWait(300);
    shot(QStringLiteral("switch question"));
    STEP_VERIFY(answerDialog(true));
    // Paired by address, it has no login yet: the user logs in on its page.
    STEP_VERIFY2_ATTACH(unitB);
    STEP_VERIFY(m_page->waitFor(QStringLiteral("document.querySelector('#account')")));
    STEP_VERIFY(logIn());
    STEP_VERIFY(m_page->waitFor(QStringLiteral("location.href.indexOf('live.html') >= 0"), 20000));
    STEP_VERIFY(m_sim->waitForRecord(unitB, QStringLiteral("wsOpen"), 1, 15000));
    QTest::qWait(2500);
    shot(QStringLiteral("second unit shown"));
    QSettings ini = settingsIni();
    STEP_VERIFY(ini.value(QStringLiteral("key_launch_device_index")).toInt() == 2);
    STEP_VERIFY(!ini.value(QStringLiteral("key_pair_device_pwd_2")).toString().isEmpty());

    // The shown unit unpaired: the pairing page for its slot, nothing launched.
    STEP_VERIFY(openPairedUnits());
    STEP_VERIFY(clickInPage(QStringLiteral("#pairList li:nth-child(2) button.danger")));
    STEP_VERIFY_WAIT(confirmDialog().isValid(), 5000);
    QTest::qWait(300);
    shot(QStringLiteral("unpair question"));
    const int opened = logCount(QStringLiteral("showPairDevicePage()"));
    STEP_VERIFY(answerDialog(true));
    STEP_VERIFY_WAIT(logCount(QStringLiteral("showPairDevicePage()")) > opened, 5000);
    STEP_VERIFY_WAIT(settingsIni().value(QStringLiteral("key_pair_device_ip_2")).toString().isEmpty(), 5000);
    STEP_VERIFY(settingsIni().value(QStringLiteral("key_launch_device_index")).toInt() == 0);
    STEP_VERIFY_WAIT(m_app->log().contains(QStringLiteral("searchDeviceList size = 2")), 5000);
    QTest::qWait(2500);
    shot(QStringLiteral("pairing page after the unpair"));

    // Back to the first unit from the program's own settings: the gear, then its radio.
    STEP_VERIFY(click(inWindow(1882, 38)));
    PageDriver settings(kDebugPort);
    STEP_VERIFY(settings.attach(QStringLiteral("assets/html/setting.html")));
    const QString frame = QStringLiteral("#iframe_page");
    STEP_VERIFY(settings.waitFor(
        QStringLiteral("(() => { const d = document.querySelector('#iframe_page').contentDocument;"
                       " return d && d.querySelector('#pairItem_1.paired'); })()")));
    QTest::qWait(1500);
    shot(QStringLiteral("program settings"));
    const QPoint radio = settings.center(QStringLiteral("#pairItem_1 .pair-radio"), frame);
    STEP_VERIFY(radio.x() >= 0 && click(inWindow(radio.x(), radio.y())));
    STEP_VERIFY_WAIT(confirmDialog().isValid(), 5000);
    STEP_VERIFY(answerDialog(true));
    STEP_VERIFY2_ATTACH(movedA + QStringLiteral("/res/html/live.html"));
    STEP_VERIFY(m_page->waitFor(QStringLiteral("document.readyState === 'complete'"), 20000));
    STEP_VERIFY_WAIT(settingsIni().value(QStringLiteral("key_launch_device_index")).toInt() == 1, 5000);

    // The language, chosen on the unit's settings page, then chosen back.
    for (const int language : { otherLanguage, languageIndex }) {
        const QString loaded = QStringLiteral("langLoaded ") + languageTag(language);
        const int before = logCount(loaded);
        STEP_VERIFY(chooseLanguage(language));
        STEP_VERIFY_WAIT(logCount(loaded) > before, 5000);
        STEP_VERIFY(settingsIni().value(QStringLiteral("key_launch_device_language")).toInt() == language);
        STEP_VERIFY(click(trayIcon().geometry.center(), 3));
        QTest::qWait(800);
        shot(QStringLiteral("tray menu in ") + languageTag(language));
        STEP_VERIFY(keys(QStringLiteral("Escape")));
        QTest::qWait(300);
    }
}

// A section of the unit's settings page in the device view.
bool TestRoad::openUnitSettings(const QString &section)
{
    if (!m_page->eval(QStringLiteral("location.href.indexOf('setting.html') >= 0")).toBool()) {
        if (!clickInPage(QStringLiteral("nav a[href$='setting.html']"))
            || !m_page->waitFor(QStringLiteral("location.href.indexOf('setting.html') >= 0"
                                               " && document.readyState === 'complete'")))
            return false;
    }
    return clickInPage(QStringLiteral(".side a[data-section='%1']").arg(section))
        && m_page->waitFor(QStringLiteral("!document.querySelector('#%1').hidden").arg(section));
}

bool TestRoad::openPairedUnits()
{
    return openUnitSettings(QStringLiteral("pairSection"))
        && m_page->waitFor(QStringLiteral("document.querySelectorAll('#pairList li').length === 3"));
}

bool TestRoad::logIn()
{
    const auto value = [this](const char *field) {
        return m_page->eval(QStringLiteral("document.querySelector('%1').value").arg(QLatin1String(field)))
            .toString();
    };
    return focusField(QStringLiteral("#account")) && typeText(QStringLiteral("admin"))
        && focusField(QStringLiteral("#password")) && typeText(QStringLiteral("admin"))
        && value("#account") == QStringLiteral("admin") && value("#password") == QStringLiteral("admin")
        && clickInPage(QStringLiteral("#btnLogin"));
}

// The unit's language list, opened and walked with the arrow keys as a user does.
bool TestRoad::chooseLanguage(int index)
{
    if (!openUnitSettings(QStringLiteral("deviceSection")))
        return false;
    const int current
        = m_page->eval(QStringLiteral("Number(document.querySelector('#languageSelect').value)")).toInt();
    if (!clickInPage(QStringLiteral("#languageSelect")))
        return false;
    QTest::qWait(500);
    QStringList sequence;
    for (int i = current; i != index; i += index > current ? 1 : -1)
        sequence << (index > current ? QStringLiteral("Down") : QStringLiteral("Up"));
    sequence << QStringLiteral("Return");
    return keys(sequence.join(QLatin1Char(' ')));
}

bool TestRoad::answerDialog(bool ok)
{
    const XWindow d = confirmDialog();
    return d.isValid()
        && click(d.geometry.topLeft() + (ok ? QPoint(229 + 67, 147 + 17) : QPoint(86 + 67, 147 + 17)))
        && waitFor([this] { return !confirmDialog().isValid(); }, 5000);
}

QString TestRoad::languageTag(int index)
{
    switch (index) {
    case 0:
        return QStringLiteral("en-US");
    case 1:
        return QStringLiteral("zh-TW");
    case 2:
        return QStringLiteral("ja-JP");
    default:
        return QStringLiteral("default");
    }
}

QStringList TestRoad::hotkeyTexts(const QString &unit)
{
    QStringList out;
    for (const QJsonValue &entry : m_sim->record(unit, QStringLiteral("ws")))
        out << entry.toObject().value(QLatin1String("text")).toString();
    return out;
}

// 4. Closing the window leaves the program in the tray; a double-click on its
// icon brings the window back as it was, and so does a second start.
void TestRoad::trayAndSecondStart()
{
    m_step = QStringLiteral("4 tray and second start");
    STEP_VERIFY(closeWindow(mainWindow().id));
    STEP_VERIFY_WAIT(!mainWindow().isValid(), 5000);
    STEP_VERIFY(m_app->process().state() == QProcess::Running);
    shot(QStringLiteral("closed to the tray"));

    const XWindow icon = trayIcon();
    STEP_VERIFY(icon.isValid());
    STEP_VERIFY(click(icon.geometry.center(), 1, 2));
    STEP_VERIFY_WAIT(mainWindow().isValid(), 5000);
    STEP_VERIFY(mainWindow().geometry.width() == 1920); // maximized again
    shot(QStringLiteral("back from the tray"));

    // Hidden again, then the user starts the program a second time.
    STEP_VERIFY(closeWindow(mainWindow().id));
    STEP_VERIFY_WAIT(!mainWindow().isValid(), 5000);
    AppRunner second;
    second.shareFoldersWith(*m_app);
    second.start();
    STEP_VERIFY(second.waitForExit(30000));
    STEP_VERIFY_WAIT(mainWindow().isValid(), 5000);
    STEP_VERIFY(m_app->process().state() == QProcess::Running);
    shot(QStringLiteral("second start"));
}

// 7. Exit from the tray menu, through the confirmation.
void TestRoad::exitFromTray()
{
    m_step = QStringLiteral("7 exit from the tray");
    m_page.reset(); // no debugging session on the pages while they go
    QTest::qWait(500);
    STEP_VERIFY(click(trayIcon().geometry.center(), 3));
    QTest::qWait(500);
    shot(QStringLiteral("tray menu"));
    // Up from the top wraps to the last entry.
    STEP_VERIFY(keys(QStringLiteral("Up Return")));
    STEP_VERIFY_WAIT(confirmDialog().isValid(), 5000);
    QTest::qWait(300);
    shot(QStringLiteral("exit question"));
    // Cancel first: nothing ends.
    STEP_VERIFY(answerDialog(false));
    QTest::qWait(500);
    STEP_VERIFY(m_app->process().state() == QProcess::Running);

    STEP_VERIFY(click(trayIcon().geometry.center(), 3));
    QTest::qWait(500);
    STEP_VERIFY(keys(QStringLiteral("Up Return")));
    STEP_VERIFY_WAIT(confirmDialog().isValid(), 5000);
    QTest::qWait(300);
    STEP_VERIFY(answerDialog(true));
    STEP_VERIFY(m_app->waitForExit(10000));
    STEP_VERIFY(m_app->process().exitStatus() == QProcess::NormalExit);
    STEP_VERIFY(m_app->process().exitCode() == 0);
    // The unit's page heard the end of the use (kind 1) before the program went.
    bool ended = false;
    for (const QJsonValue &e : m_sim->record(unitA, QStringLiteral("event")))
        ended
            = ended || e.toObject().value(QLatin1String("kind")).toVariant().toString() == QLatin1String("1");
    STEP_VERIFY(ended);
}

void TestRoad::shot(const QString &name)
{
    screenshot(QStringLiteral(RDCP_BINARY_DIR "/road-shots/%1/%2 %3.png")
                   .arg(m_language)
                   .arg(++m_shot, 2, 10, QLatin1Char('0'))
                   .arg(name));
}

RDCP_TEST_MAIN(TestRoad)
#include "tst_road.moc"
