// The program's own pages in the local view, with the real bridge and store:
// the pair list, the live page's hint and the three languages.
#include "mainwindow.h"
#include "pagejs.h"
#include "paireddevicestore.h"
#include "testmain.h"
#include "webengineviewobj.h"

#include <QJsonArray>
#include <QJsonDocument>
#include <QProcess>
#include <QSignalSpy>
#include <QWebChannel>
#include <QWebEnginePage>
#include <QWebEngineView>

#include <memory>

namespace {

const QString unitA = QStringLiteral("10.77.0.10");

// One line per slot: name|edit shown|pair button|radio enabled|radio marked|remark|remark enabled.
const char SlotSummary[] = R"JS(
(function () {
    var frame = document.getElementById('iframe_page');
    var d = frame && frame.contentDocument;
    if (!d || !d.getElementById('pairItem_3'))
        return '';
    var out = [];
    for (var s = 1; s <= 3; ++s) {
        var edit = d.getElementById('btnEdit_' + s);
        var radio = d.getElementById('radio_' + s);
        var remark = d.getElementById('remark_' + s);
        out.push([d.getElementById('BoxModelName_' + s).textContent,
                  getComputedStyle(edit).display !== 'none' ? 'edit' : '-',
                  d.getElementById('btnPair_' + s).textContent,
                  radio.disabled ? 'off' : 'on', radio.checked ? 'x' : 'o',
                  remark.value, remark.disabled ? 'off' : 'on'].join('|'));
    }
    return out.join(';');
})())JS";

QString frameJs(const QString &body)
{
    return QStringLiteral("(function () { var d = document.getElementById('iframe_page').contentDocument; %1 })()")
        .arg(body);
}

class ConsolePage : public QWebEnginePage
{
public:
    using QWebEnginePage::QWebEnginePage;
    QStringList errors;

protected:
    void javaScriptConsoleMessage(JavaScriptConsoleMessageLevel level, const QString &message, int line,
                                  const QString &source) override
    {
        if (level == ErrorMessageLevel)
            errors << QStringLiteral("%1:%2: %3").arg(source).arg(line).arg(message);
    }
};

} // namespace

class TestLocalPages : public QObject
{
    Q_OBJECT
private slots:
    void initTestCase();
    void init();

    void pairList_data();
    void pairList();
    void remarkIsTrimmed_data();
    void remarkIsTrimmed();
    void radioRules();
    void buttonsCallTheBridge_data();
    void buttonsCallTheBridge();
    void refreshRefillsTheList();
    void settingsPageShowsTheStoreAsItIs();
    void languages_data();
    void languages();
    void liveHintFollowsLanguage();
    void liveButtons();
    void modelMismatchShowsError();
    void withoutBridge_data();
    void withoutBridge();
    void screenshots_data();
    void screenshots();

private:
    bool settingsPageReady(MainWindow &window);
    std::unique_ptr<PairedDeviceStore> m_store;
};

void TestLocalPages::initTestCase()
{
    RDCP_REQUIRE_LAB();
    m_store = std::make_unique<PairedDeviceStore>();
}

void TestLocalPages::init()
{
    for (int slot = 1; slot <= 3; ++slot)
        m_store->removeDevice(slot);
    m_store->resetLaunchIndex();
    m_store->setLanguage(0);
}

bool TestLocalPages::settingsPageReady(MainWindow &window)
{
    QWebEnginePage *page = window.localView()->page();
    // Filled once a slot name came from the bridge or the launch answer came.
    for (int i = 0; i < 200; ++i) {
        const QString summary = runJs(page, QString::fromUtf8(SlotSummary)).toString();
        const QVariant bridged = runJs(page, frameJs(QStringLiteral(
            "return !!(d && d.defaultView && d.defaultView.pairBridge);")));
        if (!summary.isEmpty() && bridged.toBool())
            return true;
        QTest::qWait(50);
    }
    return false;
}

void TestLocalPages::pairList_data()
{
    QTest::addColumn<QStringList>("filled"); // "slot=model=remark"
    QTest::addColumn<int>("launch");
    QTest::addColumn<QString>("summary");
    const QString empty = QStringLiteral("Not Paired|-|Pair|off|o||off");
    QTest::newRow("none") << QStringList() << 0 << QStringList { empty, empty, empty }.join(QLatin1Char(';'));
    QTest::newRow("slot 3 only") << QStringList { QStringLiteral("3=RD210=") } << 3
                                 << QStringList { empty, empty, QStringLiteral("3.RD210|edit|Unpair|on|x||on") }.join(
                                        QLatin1Char(';'));
    QTest::newRow("three slots") << QStringList { QStringLiteral("1=RD210=Lab"), QStringLiteral("2=RD210 Pro="),
                                                  QStringLiteral("3=RD210=<b>Desk</b>") }
                                 << 2
                                 << QStringLiteral("1.RD210|edit|Unpair|on|o|Lab|on;2.RD210 Pro|edit|Unpair|on|x||on;"
                                                   "3.RD210|edit|Unpair|on|o|<b>Desk</b>|on");
}

void TestLocalPages::pairList()
{
    QFETCH(QStringList, filled);
    QFETCH(int, launch);
    QFETCH(QString, summary);
    for (const QString &s : filled) {
        const QStringList parts = s.split(QLatin1Char('='));
        const int slot = parts.at(0).toInt();
        m_store->saveDevice(slot, parts.at(1), QStringLiteral("10.77.0.1%1").arg(slot), QString());
        m_store->setRemark(slot, parts.at(2));
    }
    m_store->setLaunchIndex(launch);

    MainWindow window;
    window.showSettingPage();
    QVERIFY(settingsPageReady(window));
    QTRY_COMPARE_WITH_TIMEOUT(runJs(window.localView()->page(), QString::fromUtf8(SlotSummary)).toString(), summary,
                              5000);
}

void TestLocalPages::remarkIsTrimmed_data()
{
    QTest::addColumn<QString>("typed");
    QTest::addColumn<QString>("shown");
    QTest::addColumn<QString>("stored");
    QTest::newRow("trimmed") << "  Stage left \t" << "Stage left" << "Stage left";
    QTest::newRow("quotes kept") << "It's \"B\"" << "It's \"B\"" << "It's \"B\"";
    QTest::newRow("spaces only: nothing stored") << "   " << "" << "Old";
    QTest::newRow("empty: nothing stored") << "" << "" << "Old";
}

void TestLocalPages::remarkIsTrimmed()
{
    QFETCH(QString, typed);
    QFETCH(QString, shown);
    QFETCH(QString, stored);
    m_store->saveDevice(1, QStringLiteral("RD210"), unitA, QString());
    m_store->setRemark(1, QStringLiteral("Old"));
    m_store->setLaunchIndex(1);
    MainWindow window;
    // The field must really have the focus to lose it: the page is shown.
    window.show();
    window.form().stackedWidget_2->setCurrentIndex(2);
    QVERIFY(QTest::qWaitForWindowExposed(&window));
    window.activateWindow();
    window.localView()->setFocus();
    QVERIFY(settingsPageReady(window));
    QWebEnginePage *page = window.localView()->page();
    QTRY_COMPARE_WITH_TIMEOUT(runJs(page, frameJs(QStringLiteral("return d.getElementById('remark_1').value;"))),
                              QVariant(QStringLiteral("Old")), 5000);
    // The text goes in as a JSON string literal, so the test types exactly it.
    const QString literal = QString::fromUtf8(QJsonDocument(QJsonArray { typed }).toJson(QJsonDocument::Compact));
    runJs(page, frameJs(QStringLiteral("var f = d.getElementById('remark_1'); f.focus(); f.value = %1[0]; f.blur();")
                            .arg(literal)));
    QTRY_COMPARE_WITH_TIMEOUT(runJs(page, frameJs(QStringLiteral("return d.getElementById('remark_1').value;"))),
                              QVariant(shown), 5000);
    QTRY_COMPARE_WITH_TIMEOUT(m_store->deviceRemark(1), stored, 5000);
}

void TestLocalPages::radioRules()
{
    m_store->saveDevice(1, QStringLiteral("RD210"), unitA, QString());
    m_store->saveDevice(2, QStringLiteral("RD210"), QStringLiteral("10.77.0.11"), QString());
    m_store->setLaunchIndex(1);
    MainWindow window;
    window.showSettingPage();
    QVERIFY(settingsPageReady(window));
    QWebEnginePage *page = window.localView()->page();
    QSignalSpy switched(window.localBridge(), &WebEngineViewObj::sigSwitchPairDevice);
    QTRY_VERIFY_WITH_TIMEOUT(runJs(page, frameJs(QStringLiteral("return d.getElementById('radio_1').checked;"))).toBool(),
                             5000);

    // The marked slot's radio sends nothing; another slot's sends its number once.
    runJs(page, frameJs(QStringLiteral("d.getElementById('radio_1').click();")));
    runJs(page, frameJs(QStringLiteral("d.getElementById('radio_2').click();")));
    QTRY_COMPARE_WITH_TIMEOUT(switched.size(), 1, 5000);
    QCOMPARE(switched.first().first().toString(), QStringLiteral("2"));
    // The mark moved: clicking slot 2 again sends nothing, slot 3 (empty) cannot be chosen.
    runJs(page, frameJs(QStringLiteral("d.getElementById('radio_2').click(); d.getElementById('radio_3').click();")));
    runJs(page, frameJs(QStringLiteral("d.getElementById('radio_1').click();")));
    QTRY_COMPARE_WITH_TIMEOUT(switched.size(), 2, 5000);
    QCOMPARE(switched.last().first().toString(), QStringLiteral("1"));
}

// The settings page, opened once, is shown again after a pairing stored a
// unit meanwhile: it lists the unit.
void TestLocalPages::settingsPageShowsTheStoreAsItIs()
{
    MainWindow window;
    window.showSettingPage();
    QVERIFY(settingsPageReady(window));
    const QString empty = QStringLiteral("Not Paired|-|Pair|off|o||off");
    QTRY_COMPARE_WITH_TIMEOUT(runJs(window.localView()->page(), QString::fromUtf8(SlotSummary)).toString(),
                              QStringList({ empty, empty, empty }).join(QLatin1Char(';')), 5000);
    m_store->saveDevice(1, QStringLiteral("RD210"), unitA, QString());
    m_store->setLaunchIndex(1);
    window.showSettingPage();
    QTRY_COMPARE_WITH_TIMEOUT(runJs(window.localView()->page(), QString::fromUtf8(SlotSummary)).toString(),
                              QStringList({ QStringLiteral("1.RD210|edit|Unpair|on|x||on"), empty, empty })
                                  .join(QLatin1Char(';')),
                              5000);
}

void TestLocalPages::buttonsCallTheBridge_data()
{
    QTest::addColumn<QString>("button");
    QTest::addColumn<QString>("expected");
    QTest::newRow("edit current") << "btnEdit_1" << "edit 1 true";
    QTest::newRow("edit other") << "btnEdit_2" << "edit 2 false";
    QTest::newRow("unpair other") << "btnPair_2" << "unpair RD210 Pro 2 false";
    QTest::newRow("unpair current") << "btnPair_1" << "unpair RD210 1 true";
    QTest::newRow("pair empty slot") << "btnPair_3" << "pair 3 true";
    QTest::newRow("close") << "btnClosePairList" << "close";
}

void TestLocalPages::buttonsCallTheBridge()
{
    QFETCH(QString, button);
    QFETCH(QString, expected);
    m_store->saveDevice(1, QStringLiteral("RD210"), unitA, QString());
    m_store->saveDevice(2, QStringLiteral("RD210 Pro"), QStringLiteral("10.77.0.11"), QString());
    m_store->setLaunchIndex(1);
    MainWindow window;
    window.showSettingPage();
    QVERIFY(settingsPageReady(window));
    QWebEnginePage *page = window.localView()->page();
    QTRY_VERIFY_WITH_TIMEOUT(runJs(page, frameJs(QStringLiteral("return d.getElementById('radio_1').checked;"))).toBool(),
                             5000);

    QStringList calls;
    WebEngineViewObj *bridge = window.localBridge();
    connect(bridge, qOverload<QString, bool, bool>(&WebEngineViewObj::showPairDevicePage), this,
            [&](QString i, bool current, bool isPair) {
                calls << QStringLiteral("edit %1 %2%3").arg(i, current ? "true" : "false", isPair ? " pair" : "");
            });
    connect(bridge, qOverload<QString, bool>(&WebEngineViewObj::showPairDevicePage), this,
            [&](QString i, bool current) { calls << QStringLiteral("pair %1 %2").arg(i, current ? "true" : "false"); });
    connect(bridge, &WebEngineViewObj::sigNotifyUnpairDevice, this, [&](QString name, QString i, bool current) {
        calls << QStringLiteral("unpair %1 %2 %3").arg(name, i, current ? "true" : "false");
    });
    connect(bridge, &WebEngineViewObj::sigClosePage, this, [&] { calls << QStringLiteral("close"); });

    runJs(page, frameJs(QStringLiteral("d.getElementById('%1').click();").arg(button)));
    QTRY_COMPARE_WITH_TIMEOUT(calls, QStringList { expected }, 5000);
}

void TestLocalPages::refreshRefillsTheList()
{
    MainWindow window;
    window.showSettingPage();
    QVERIFY(settingsPageReady(window));
    QWebEnginePage *page = window.localView()->page();
    m_store->saveDevice(2, QStringLiteral("RD210"), unitA, QStringLiteral("02:52:44:00:00:10"));
    m_store->setLaunchIndex(2);
    window.refreshSysPage();
    QTRY_COMPARE_WITH_TIMEOUT(runJs(page, frameJs(QStringLiteral("return d.getElementById('BoxModelName_2').textContent"
                                                                 " + (d.getElementById('radio_2').checked ? '*' : '');"))),
                              QVariant(QStringLiteral("2.RD210*")), 5000);
}

void TestLocalPages::languages_data()
{
    QTest::addColumn<int>("language");
    QTest::addColumn<QString>("navEntry");
    QTest::addColumn<QString>("title");
    QTest::addColumn<QString>("firstSlot");
    QTest::addColumn<QString>("edit");
    QTest::addColumn<QString>("hint");
    QTest::newRow("English") << 0 << "Pair setting" << "VO Zod paired list" << "1.RD210" << "Edit"
                             << "Device(10.77.0.10) cannot establish a connection. Please ensure the device is "
                                "powered on and connected to the network.";
    QTest::newRow("Traditional Chinese") << 1 << "配對設定" << "VO Zod 配對列表" << "1.RD210" << "編輯"
                                         << "設備(10.77.0.10)無法連線，請檢查相關設備是否開機並且連接網路。";
    QTest::newRow("Japanese") << 2 << "Pairせってい" << "VO Zod のペアリング済みリスト" << "1.RD210" << "編集"
                              << "デバイス(10.77.0.10)が接続できません。関連するデバイスが電源が入っており、"
                                 "ネットワークに接続されているかを確認してください。";
}

void TestLocalPages::languages()
{
    QFETCH(int, language);
    QFETCH(QString, navEntry);
    QFETCH(QString, title);
    QFETCH(QString, firstSlot);
    QFETCH(QString, edit);
    QFETCH(QString, hint);
    m_store->saveDevice(1, QStringLiteral("RD210"), unitA, QString());
    m_store->setLaunchIndex(1);
    m_store->setLanguage(language);
    MainWindow window;
    window.showSettingPage();
    QVERIFY(settingsPageReady(window));
    QWebEnginePage *page = window.localView()->page();
    QTRY_COMPARE_WITH_TIMEOUT(runJs(page, QStringLiteral("document.getElementById('navPairSetting').textContent")),
                              QVariant(navEntry), 5000);
    QTRY_COMPARE_WITH_TIMEOUT(runJs(page, frameJs(QStringLiteral("return d.querySelector('.pair-title').textContent"
                                                                 " + '|' + d.getElementById('BoxModelName_1').textContent"
                                                                 " + '|' + d.getElementById('btnEdit_1').textContent;"))),
                              QVariant(QStringList { title, firstSlot, edit }.join(QLatin1Char('|'))), 5000);

    // The offline page, as the program opens it: the launch unit's address in the hint.
    window.showLocalLivePage();
    QTRY_COMPARE_WITH_TIMEOUT(runJs(page, QStringLiteral("document.getElementById('hint_string').textContent")),
                              QVariant(hint), 10000);
}

void TestLocalPages::liveHintFollowsLanguage()
{
    m_store->setLanguage(2);
    MainWindow window;
    QWebEnginePage *page = window.localView()->page();
    window.showLocalLivePage();
    const QString hintJs = QStringLiteral("document.getElementById('hint_string').textContent");
    QTRY_VERIFY_WITH_TIMEOUT(runJs(page, hintJs).toString().startsWith(QStringLiteral("デバイス(")), 10000);

    // setIP before the bridge's language answer: the answer redraws it with that address.
    runJs(page, QStringLiteral("language_select = -1; gTxtLib.lang = null; setIP('192.0.2.7'); updateLanguage();"
                               " document.getElementById('hint_string').textContent"));
    QTRY_COMPARE_WITH_TIMEOUT(runJs(page, hintJs).toString(),
                              QStringLiteral("デバイス(192.0.2.7)が接続できません。関連するデバイスが電源が入っており、"
                                             "ネットワークに接続されているかを確認してください。"),
                              5000);
    // After it: drawn in the page's language at once.
    QCOMPARE(runJs(page, QStringLiteral("updateLanguage(1); setIP('192.0.2.8'); %1").arg(hintJs)).toString(),
             QStringLiteral("設備(192.0.2.8)無法連線，請檢查相關設備是否開機並且連接網路。"));
    // setErrorMsg, then a change of language: still that message, translated.
    QCOMPARE(runJs(page, QStringLiteral("setErrorMsg(); updateLanguage(0); %1").arg(hintJs)).toString(),
             QStringLiteral("This device is not a VO Zod. Please reconnect or re-pair with the VO Zod."));
    QCOMPARE(runJs(page, QStringLiteral("updateLanguage(2); %1").arg(hintJs)).toString(),
             QStringLiteral("このデバイスは VO Zod ではありません。VO Zod と再接続または再ペアリングしてください。"));
    // An index whose texts are empty shows English; one outside the table keeps the texts.
    QCOMPARE(runJs(page, QStringLiteral("updateLanguage(4); %1").arg(hintJs)).toString(),
             QStringLiteral("This device is not a VO Zod. Please reconnect or re-pair with the VO Zod."));
    QCOMPARE(runJs(page, QStringLiteral("updateLanguage(1); updateLanguage(9); %1").arg(hintJs)).toString(),
             QStringLiteral("此設備不是 VO Zod，請重新連線或重新配對 VO Zod。"));
}

void TestLocalPages::liveButtons()
{
    m_store->saveDevice(2, QStringLiteral("RD210"), unitA, QString());
    m_store->setLaunchIndex(2);
    MainWindow window;
    QWebEnginePage *page = window.localView()->page();
    window.showLocalLivePage();
    QTRY_VERIFY_WITH_TIMEOUT(runJs(page, QStringLiteral("!!window.webViewObj")).toBool(), 10000);

    WebEngineViewObj *bridge = window.localBridge();
    QSignalSpy settings(bridge, &WebEngineViewObj::showSettingPage);
    QSignalSpy reconnect(bridge, &WebEngineViewObj::sigNotifyReconnect);
    QSignalSpy pairOther(bridge, &WebEngineViewObj::showOfflinePairDevicePage);
    runJs(page, QStringLiteral("document.getElementById('btnRetry').click();"));
    QTRY_COMPARE_WITH_TIMEOUT(reconnect.size(), 1, 5000);
    runJs(page, QStringLiteral("document.getElementById('btnPairOther').click();"));
    QTRY_COMPARE_WITH_TIMEOUT(pairOther.size(), 1, 5000);
    QCOMPARE(pairOther.first(), (QVariantList { QStringLiteral("2"), true }));
    runJs(page, QStringLiteral("document.getElementById('btnSetting').click();"));
    QTRY_COMPARE_WITH_TIMEOUT(settings.size(), 1, 5000);
    // The local bridge shows the settings page again.
    QTRY_COMPARE_WITH_TIMEOUT(window.localPage(), 1, 5000);
    QCOMPARE(window.form().stackedWidget_2->currentIndex(), 2);
    QCOMPARE(reconnect.size(), 1);
}

void TestLocalPages::modelMismatchShowsError()
{
    m_store->saveDevice(1, QStringLiteral("RD210"), unitA, QString());
    m_store->setLaunchIndex(1);
    MainWindow window;
    window.handleModelName(QStringLiteral("XY100"));
    QVERIFY(window.modelMismatch());
    QWebEnginePage *page = window.localView()->page();
    // A setIP would overwrite the message; mark the hint so any later draw shows.
    window.showLocalLivePage();
    QTRY_COMPARE_WITH_TIMEOUT(runJs(page, QStringLiteral("document.getElementById('hint_string').textContent")),
                              QVariant(QStringLiteral("This device is not a VO Zod. Please reconnect or re-pair with "
                                                      "the VO Zod.")),
                              10000);
    QCOMPARE(runJs(page, QStringLiteral("offlineIP")).toString(), QString());
}

void TestLocalPages::withoutBridge_data()
{
    QTest::addColumn<QString>("page");
    QTest::addColumn<QString>("check");
    QTest::addColumn<QString>("expected");
    QTest::newRow("live") << "live.html"
                          << "document.getElementById('hint_string').textContent + '|' +"
                             " document.getElementById('btnRetry').textContent"
                          << "Device() cannot establish a connection. Please ensure the device is powered on and "
                             "connected to the network.|Retry connection";
    QTest::newRow("settings") << "setting.html"
                              << "document.getElementById('navPairSetting').textContent + '|' + document"
                                 ".getElementById('iframe_page').contentDocument.getElementById('btnPair_1')"
                                 ".textContent"
                              << "Pair setting|Pair";
}

// Opened outside the program (no channel): English texts, and buttons that do nothing.
void TestLocalPages::withoutBridge()
{
    QFETCH(QString, page);
    QFETCH(QString, check);
    QFETCH(QString, expected);
    QWebEngineView view;
    auto *consolePage = new ConsolePage(&view);
    view.setPage(consolePage);
    QVERIFY(loadAndWait(consolePage, QUrl(QStringLiteral("qrc:///assets/html/") + page)));
    QTRY_COMPARE_WITH_TIMEOUT(runJs(consolePage, check), QVariant(expected), 5000);
    runJs(consolePage, QStringLiteral(
        "Array.prototype.forEach.call(document.querySelectorAll('button'), function (b) { b.click(); });"
        "var f = document.getElementById('iframe_page');"
        "if (f) Array.prototype.forEach.call(f.contentDocument.querySelectorAll('button'), function (b) { b.click(); });"));
    QTest::qWait(300);
    QVERIFY2(consolePage->errors.isEmpty(), qPrintable(consolePage->errors.join(QLatin1Char('\n'))));
    QCOMPARE(runJs(consolePage, QStringLiteral("typeof window.webViewObj === 'undefined' || window.webViewObj === null")),
             QVariant(true));
}

void TestLocalPages::screenshots_data()
{
    QTest::addColumn<int>("language");
    QTest::addColumn<QString>("tag");
    QTest::newRow("English") << 0 << "en";
    QTest::newRow("Japanese") << 2 << "ja";
    QTest::newRow("Chinese") << 1 << "zh";
}

// For looking at the pages: RDCP_SCREENSHOT_DIR=... takes screenshots of the
// settings page's pair list and the offline page, with the lab's display.
void TestLocalPages::screenshots()
{
    const QString dir = qEnvironmentVariable("RDCP_SCREENSHOT_DIR");
    if (dir.isEmpty())
        QSKIP("only with RDCP_SCREENSHOT_DIR set (pictures for a person to look at)");
    QFETCH(int, language);
    QFETCH(QString, tag);
    m_store->saveDevice(1, QStringLiteral("RD210"), unitA, QString());
    m_store->setRemark(1, QStringLiteral("Main stage"));
    m_store->saveDevice(2, QStringLiteral("RD210"), QStringLiteral("10.77.0.11"), QString());
    m_store->setLaunchIndex(1);
    m_store->setLanguage(language);
    MainWindow window;
    window.showMaximized();
    QVERIFY(QTest::qWaitForWindowExposed(&window));
    window.form().stackedWidget_2->setCurrentIndex(2);
    QVERIFY(settingsPageReady(window));
    QTest::qWait(1500);
    auto shoot = [&](const QString &name) {
        QProcess::execute(QStringLiteral("import"), { QStringLiteral("-window"), QStringLiteral("root"),
                                                      dir + QLatin1Char('/') + name + QLatin1Char('_') + tag
                                                          + QStringLiteral(".png") });
    };
    shoot(QStringLiteral("settings"));
    window.showLocalLivePage();
    QTRY_VERIFY_WITH_TIMEOUT(runJs(window.localView()->page(), QStringLiteral(
                                 "document.getElementById('hint_string').textContent.indexOf('10.77.0.10') >= 0"))
                                 .toBool(),
                             10000);
    QTest::qWait(1000);
    shoot(QStringLiteral("offline"));
    window.resize(1200, 900);
    window.showNormal();
    window.resize(1200, 900);
    QTest::qWait(1500);
    shoot(QStringLiteral("offline_small"));
    window.hide();

    // The narrow layouts, as a browser window would show them.
    QWebEngineView narrow;
    narrow.setGeometry(0, 0, 720, 760);
    narrow.show();
    QVERIFY(loadAndWait(narrow.page(), QUrl(QStringLiteral("qrc:///assets/html/setting.html"))));
    runJs(narrow.page(), QStringLiteral("document.getElementById('navToggle').click();"));
    QTest::qWait(1000);
    shoot(QStringLiteral("settings_narrow"));
    narrow.setGeometry(0, 0, 480, 760);
    QVERIFY(loadAndWait(narrow.page(), QUrl(QStringLiteral("qrc:///assets/html/live.html"))));
    QTest::qWait(1000);
    shoot(QStringLiteral("offline_narrow"));
}

RDCP_TEST_MAIN(TestLocalPages)
#include "tst_localpages.moc"
