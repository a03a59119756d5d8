// Both web views of the main window with the real web engine against
// simulated units: the device page reached, automatic login, page scripts,
// usage events, download links and downloads, and which pages the bridges answer.
#include "logcapture.h"
#include "mainwindow.h"
#include "pagejs.h"
#include "paireddevicestore.h"
#include "simclient.h"
#include "testmain.h"
#include "webengineviewobj.h"

#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QFileInfo>
#include <QMetaMethod>
#include <QPointer>
#include <QProcess>
#include <QPushButton>
#include <QScopeGuard>
#include <QSettings>
#include <QSignalSpy>
#include <QStackedWidget>
#include <QTemporaryDir>
#include <QTimer>
#include <QWebEngineDownloadItem>
#include <QWebEngineHistory>
#include <QWebEnginePage>
#include <QWebEngineProfile>
#include <QWebEngineView>

#include <memory>

namespace {

const QString unitA = QStringLiteral("10.77.0.10");
const QString unitB = QStringLiteral("10.77.0.11");
const QString account = QStringLiteral("op\"er'ator");
// Everything that breaks a script built by plain concatenation.
const QString password = QStringLiteral("it's \"a\" \\path\\\nnext\rline\u2028end");
const QString linkA = QStringLiteral("http://10.77.0.11/DownloadFile.aspx?n=1001%7C6F9619FF-8B86-D011-B42D-00C04FC964FF"
                                     "&t=ServiceDownload");
const QString linkB = QStringLiteral("http://10.77.0.11/DownloadFile.aspx?n=1002%7CA0B1C2D3-E4F5-4607-8899-AABBCCDDEEFF"
                                     "&t=ServiceDownload");

QStringList argsOf(const QJsonObject &entry)
{
    QStringList out;
    for (const QJsonValue &v : entry.value(QLatin1String("args")).toArray())
        out << v.toString();
    return out;
}

// What a refused call may show: no value (void) or an empty one.
bool emptyAnswer(const QJsonValue &v)
{
    return v.isNull() || (v.isString() && v.toString().isEmpty());
}

QVariantMap iniContents()
{
    QSettings ini(PairedDeviceStore::settingsPath(), QSettings::IniFormat);
    QVariantMap all;
    for (const QString &key : ini.allKeys())
        all.insert(key, ini.value(key));
    return all;
}

// The web engine's renderer processes started for this process (its
// helpers are its descendants), with their proportional set sizes in KiB.
QList<QPair<int, int>> renderers()
{
    QMultiHash<int, int> children;
    for (const QString &entry : QDir(QStringLiteral("/proc")).entryList(QDir::Dirs)) {
        bool isPid = false;
        const int pid = entry.toInt(&isPid);
        QFile stat(QStringLiteral("/proc/%1/stat").arg(entry));
        if (!isPid || !stat.open(QIODevice::ReadOnly))
            continue;
        const QByteArray line = stat.readAll();
        children.insert(line.mid(line.lastIndexOf(')') + 2).split(' ').value(1).toInt(), pid);
    }
    QList<QPair<int, int>> found;
    QList<int> todo { int(QCoreApplication::applicationPid()) };
    while (!todo.isEmpty()) {
        for (int child : children.values(todo.takeFirst())) {
            todo << child;
            QFile cmdline(QStringLiteral("/proc/%1/cmdline").arg(child));
            if (!cmdline.open(QIODevice::ReadOnly) || !cmdline.readAll().contains("--type=renderer"))
                continue;
            QFile rollup(QStringLiteral("/proc/%1/smaps_rollup").arg(child));
            int pss = 0;
            if (rollup.open(QIODevice::ReadOnly)) {
                for (const QByteArray &l : rollup.readAll().split('\n')) {
                    if (l.startsWith("Pss:"))
                        pss = l.mid(4).simplified().split(' ').value(0).toInt();
                }
            }
            found.append({ child, pss });
        }
    }
    return found;
}

} // namespace

class TestWebViews : public QObject
{
    Q_OBJECT
private slots:
    void initTestCase();
    void init();
    void cleanupTestCase();

    void autoLoginAndDevicePageReached();
    void autoLoginNeedsBothValues_data();
    void autoLoginNeedsBothValues();
    void reachedOnlyOnMainPages();
    void usageEvents();
    void refreshAndPairSettingsReopen();
    void openUrlAcceptsOnlyTheLinks_data();
    void openUrlAcceptsOnlyTheLinks();
    void closeRowGoesWithTheWindow_data();
    void closeRowGoesWithTheWindow();
    void newWindowOfTheDevicePageOpensLink();
    void downloads_data();
    void downloads();
    void otherOriginGetsNothing();
    void oldDocumentRefusedWhileTheUnitLoads_data();
    void oldDocumentRefusedWhileTheUnitLoads();
    void noLocalRendererBehindTheUnitPage();
    void firstShowLoadsTheLocalPage_data();
    void firstShowLoadsTheLocalPage();
    void screenshot();

private:
    // Opens the launch unit in the device view, as the start decision does.
    bool openLaunchDevice(MainWindow &window, const QString &ip);
    bool waitForUrl(MainWindow &window, const QString &part, int timeoutMs = 15000);
    // Calls every method the bridge publishes from the document now in page,
    // which is of origin and must be refused: what went wrong, one line each.
    QStringList callEveryMethodRefused(
        WebEngineViewObj *bridge, QWebEnginePage *page, const QString &origin, const LogCapture &log);

    std::unique_ptr<SimClient> m_sim;
    std::unique_ptr<PairedDeviceStore> m_store;
};

void TestWebViews::initTestCase()
{
    RDCP_REQUIRE_LAB();
    m_sim = std::make_unique<SimClient>(QList<QJsonObject> {
        SimClient::unit(unitA, { { "account", account }, { "password", password }, { "mac", "02:52:44:00:00:10" } }),
        SimClient::unit(unitB),
    });
    QVERIFY2(m_sim->start(), qPrintable(m_sim->errorString()));
    m_store = std::make_unique<PairedDeviceStore>();
}

void TestWebViews::init()
{
    QVERIFY(m_sim->clearRecord());
    for (int slot = 1; slot <= 3; ++slot)
        m_store->removeDevice(slot);
    m_store->saveDevice(1, QStringLiteral("RD210"), unitA, QStringLiteral("02:52:44:00:00:10"));
    m_store->setLoginAuth(1, account, password);
    m_store->setLaunchIndex(1);
    QSettings ini(PairedDeviceStore::settingsPath(), QSettings::IniFormat);
    ini.setValue(QStringLiteral("download_link_a"), linkA);
    ini.setValue(QStringLiteral("download_link_b"), linkB);
}

void TestWebViews::cleanupTestCase()
{
    m_sim.reset();
}

bool TestWebViews::openLaunchDevice(MainWindow &window, const QString &ip)
{
    // The offline page's load sets the current address from the launch slot.
    window.showLocalLivePage();
    QDeadlineTimer deadline(10000);
    while (window.currentIp() != ip && !deadline.hasExpired())
        QTest::qWait(20);
    if (window.currentIp() != ip)
        return false;
    window.loadDevicePage();
    return true;
}

bool TestWebViews::waitForUrl(MainWindow &window, const QString &part, int timeoutMs)
{
    QSignalSpy finished(window.deviceView(), &QWebEngineView::loadFinished);
    QDeadlineTimer deadline(timeoutMs);
    while (!deadline.hasExpired()) {
        if (window.deviceView()->url().toString().contains(part) && !finished.isEmpty()
            && finished.last().first().toBool())
            return true;
        finished.wait(200);
    }
    return false;
}

QStringList TestWebViews::callEveryMethodRefused(
    WebEngineViewObj *bridge, QWebEnginePage *page, const QString &origin, const LogCapture &log)
{
    QStringList problems;
    const QVariantMap iniBefore = iniContents();
    const int logStart = log.lines().size();
    const QMetaObject &meta = WebEngineViewObj::staticMetaObject;
    std::vector<std::unique_ptr<QSignalSpy>> spies;
    QStringList names;
    QJsonArray calls;
    for (int i = meta.methodOffset(); i < meta.methodCount(); ++i) {
        const QMetaMethod m = meta.method(i);
        if (m.methodType() == QMetaMethod::Signal) {
            spies.push_back(std::make_unique<QSignalSpy>(bridge, m));
            continue;
        }
        if (m.access() != QMetaMethod::Public)
            continue;
        // Arguments that would name the launch slot and change what they touch.
        QJsonArray args;
        for (int p = 0; p < m.parameterCount(); ++p) {
            switch (m.parameterType(p)) {
            case QMetaType::QString:
                args.append(QStringLiteral("1"));
                break;
            case QMetaType::Bool:
                args.append(true);
                break;
            case QMetaType::Int:
                args.append(2);
                break;
            default:
                problems << QStringLiteral("%1: no test argument for %2")
                                .arg(QString::fromLatin1(m.methodSignature()),
                                    QString::fromLatin1(m.parameterTypes().at(p)));
            }
        }
        names << QString::fromLatin1(m.name());
        calls.append(QJsonArray { names.last(), args });
    }
    if (names.isEmpty())
        problems << QStringLiteral("no published methods found");
    runJs(page,
        QStringLiteral("window.__answers = {};"
                       "%1.forEach(function (c) {"
                       "  RDWebApp.call.apply(null, [c[0]].concat(c[1])).then(function (r) {"
                       "    __answers[c[0]] = r === undefined ? null : r; });"
                       "});")
            .arg(QString::fromUtf8(QJsonDocument(calls).toJson(QJsonDocument::Compact))));
    QDeadlineTimer deadline(10000);
    while (runJs(page, QStringLiteral("Object.keys(__answers).length")).toInt() < names.size()
        && !deadline.hasExpired())
        QTest::qWait(50);
    const QJsonObject answers = QJsonDocument::fromJson(
        runJs(page, QStringLiteral("JSON.stringify(__answers)")).toString().toUtf8())
                                    .object();
    const QString logged = log.lines().mid(logStart).join(QLatin1Char('\n'));
    for (const QString &name : names) {
        if (!answers.contains(name))
            problems << name + QStringLiteral(": no reply");
        else if (!emptyAnswer(answers.value(name)))
            problems << name + QStringLiteral(" answered ")
                    + QString::fromUtf8(
                        QJsonDocument(QJsonArray { answers.value(name) }).toJson(QJsonDocument::Compact));
        // The line proves the call reached the bridge and was turned away there.
        if (!logged.contains(QStringLiteral("refused %1() from origin %2").arg(name, origin)))
            problems << name + QStringLiteral(": no refusal logged for ") + origin;
    }
    for (const auto &spy : spies) {
        if (!spy->isEmpty())
            problems << QStringLiteral("emitted ") + QString::fromLatin1(spy->signal());
    }
    const QVariantMap iniAfter = iniContents();
    for (auto it = iniAfter.cbegin(); it != iniAfter.cend(); ++it) {
        if (iniBefore.value(it.key()) != it.value())
            problems << QStringLiteral("settings.ini: %1 written").arg(it.key());
    }
    for (auto it = iniBefore.cbegin(); it != iniBefore.cend(); ++it) {
        if (!iniAfter.contains(it.key()))
            problems << QStringLiteral("settings.ini: %1 removed").arg(it.key());
    }
    return problems;
}

void TestWebViews::autoLoginAndDevicePageReached()
{
    LogCapture log;
    MainWindow window;
    QVERIFY(openLaunchDevice(window, unitA));
    // Login page -> notifyAutoLoginReady -> autoLogin with the stored pair -> live page.
    QVERIFY(m_sim->waitForRecord(unitA, QStringLiteral("login"), 1, 20000));
    const QJsonObject login = m_sim->record(unitA, QStringLiteral("login")).first().toObject();
    QCOMPARE(login.value(QLatin1String("account")).toString(), account);
    QVERIFY(login.value(QLatin1String("ok")).toBool());
    const QJsonArray pageCalls = m_sim->record(unitA, QStringLiteral("page"));
    QVERIFY(!pageCalls.isEmpty());
    QCOMPARE(pageCalls.first().toObject().value(QLatin1String("function")).toString(), QStringLiteral("autoLogin"));
    QCOMPARE(argsOf(pageCalls.first().toObject()), (QStringList { account, password }));

    QTRY_VERIFY_WITH_TIMEOUT(window.deviceOnline(), 15000);
    QVERIFY(window.deviceView()->url().toString().contains(QLatin1String("live.html")));
    QCOMPARE(window.form().stackedWidget_2->currentIndex(), 1);
    QVERIFY(window.usedTimeTimer()->isActive());
    QVERIFY(window.checkTimer()->isActive());
    // The hotkey link to the launch unit.
    QVERIFY(m_sim->waitForRecord(unitA, QStringLiteral("wsOpen"), 1, 5000));
    QTRY_COMPARE_WITH_TIMEOUT(window.hotkeySocket().state(), QAbstractSocket::ConnectedState, 5000);
    // Usage event kind 0 reached the unit's page with the installation id.
    QVERIFY(m_sim->waitForRecord(unitA, QStringLiteral("event"), 1, 5000));
    const QJsonObject event = m_sim->record(unitA, QStringLiteral("event")).first().toObject();
    QCOMPARE(event.value(QLatin1String("kind")).toString(), QStringLiteral("0"));
    QCOMPARE(event.value(QLatin1String("id")).toString(), window.deviceId());
    QCOMPARE(event.value(QLatin1String("os")).toString(), MainWindow::osProductName());
    QCOMPARE(event.value(QLatin1String("value")).toString(), MainWindow::osProductName());

    // No script text, password or account in the log.
    for (const QString &line : log.lines()) {
        QVERIFY2(!line.contains(QLatin1String("autoLogin(")), qPrintable(line));
        QVERIFY2(!line.contains(QLatin1String("it's")) && !line.contains(QLatin1String("er'ator")), qPrintable(line));
    }
}

void TestWebViews::autoLoginNeedsBothValues_data()
{
    QTest::addColumn<QString>("storedAccount");
    QTest::addColumn<QString>("storedPassword");
    QTest::newRow("no password") << account << "";
    QTest::newRow("no account") << "" << password;
}

void TestWebViews::autoLoginNeedsBothValues()
{
    QFETCH(QString, storedAccount);
    QFETCH(QString, storedPassword);
    m_store->setLoginAuth(1, storedAccount, storedPassword);
    MainWindow window;
    QVERIFY(openLaunchDevice(window, unitA));
    QVERIFY(m_sim->waitForRecord(unitA, QStringLiteral("bridge"), 1, 20000)); // notifyAutoLoginReady
    QTest::qWait(1500); // a script would have logged in by now
    QVERIFY(m_sim->record(unitA, QStringLiteral("page")).isEmpty());
    QVERIFY(m_sim->record(unitA, QStringLiteral("login")).isEmpty());
    QVERIFY(!window.checkTimer()->isActive());
    QVERIFY(!window.deviceOnline());
}

void TestWebViews::reachedOnlyOnMainPages()
{
    m_store->setLoginAuth(1, account, QString());
    MainWindow window;
    QVERIFY(openLaunchDevice(window, unitA));
    QVERIFY(waitForUrl(window, unitA));
    QTest::qWait(500);
    QVERIFY(!window.deviceOnline());
    QVERIFY(!window.usedTimeTimer()->isActive());
    // The unit's settings page after it is the device page reached.
    window.deviceView()->setUrl(QUrl(QStringLiteral("http://") + unitA + QStringLiteral("/res/html/setting.html")));
    QTRY_VERIFY_WITH_TIMEOUT(window.deviceOnline(), 15000);
    QVERIFY(window.usedTimeTimer()->isActive());
}

void TestWebViews::usageEvents()
{
    MainWindow window;
    QVERIFY(openLaunchDevice(window, unitA));
    QTRY_VERIFY_WITH_TIMEOUT(window.deviceOnline(), 20000);
    QVERIFY(m_sim->waitForRecord(unitA, QStringLiteral("event"), 1, 5000));
    QTest::qWait(300);
    const int before = m_sim->record(unitA, QStringLiteral("event")).size();
    // Kind 1 carries the minutes; other kinds are not sent.
    window.notifyGAEvent(2, window.deviceId(), 7);
    window.notifyGAEvent(1, window.deviceId(), 59999 / 60000);
    QVERIFY(m_sim->waitForRecord(unitA, QStringLiteral("event"), before + 1, 5000));
    QTest::qWait(300);
    const QJsonArray events = m_sim->record(unitA, QStringLiteral("event"));
    QCOMPARE(events.size(), before + 1);
    QCOMPARE(events.last().toObject().value(QLatin1String("kind")).toString(), QStringLiteral("1"));
    QCOMPARE(events.last().toObject().value(QLatin1String("id")).toString(), window.deviceId());
    QCOMPARE(events.last().toObject().value(QLatin1String("value")).toString(), QStringLiteral("0"));
}

void TestWebViews::refreshAndPairSettingsReopen()
{
    MainWindow window;
    QVERIFY(openLaunchDevice(window, unitA));
    QTRY_VERIFY_WITH_TIMEOUT(window.deviceOnline(), 20000);
    QVERIFY(m_sim->clearRecord(unitA));
    window.refreshSysPage();
    QVERIFY(m_sim->waitForRecord(unitA, QStringLiteral("page"), 1, 5000));
    QCOMPARE(m_sim->record(unitA, QStringLiteral("page")).first().toObject().value(QLatin1String("function")).toString(),
             QStringLiteral("refreshSystemPage"));

    // Back to the unit's settings page: its pair settings open once, on that load only.
    QVERIFY(m_sim->clearRecord(unitA));
    window.reloadDeviceSettingsPage(unitA);
    QVERIFY(m_sim->waitForRecord(unitA, QStringLiteral("page"), 1, 15000));
    QCOMPARE(m_sim->record(unitA, QStringLiteral("page")).first().toObject().value(QLatin1String("function")).toString(),
             QStringLiteral("btnWebAppSystemClicked"));
    window.deviceView()->setUrl(QUrl(QStringLiteral("http://") + unitA + QStringLiteral("/res/html/setting.html?again")));
    QVERIFY(waitForUrl(window, QStringLiteral("again")));
    QTest::qWait(500);
    QCOMPARE(m_sim->record(unitA, QStringLiteral("page")).size(), 1);
}

void TestWebViews::openUrlAcceptsOnlyTheLinks_data()
{
    QTest::addColumn<QString>("url");
    QTest::addColumn<bool>("accepted");
    QTest::newRow("link A") << linkA << true;
    QTest::newRow("link B") << linkB << true;
    QTest::newRow("link A with more after it") << linkA + QStringLiteral("&lang=ja") << true;
    QTest::newRow("starts like a link, no file id")
        << QStringLiteral("http://10.77.0.11/DownloadFile.aspx?n=&t=ServiceDownload") << false;
    QTest::newRow("another page of that host") << QStringLiteral("http://10.77.0.11/") << false;
    QTest::newRow("link in lower case") << linkA.toLower() << false;
}

void TestWebViews::openUrlAcceptsOnlyTheLinks()
{
    QFETCH(QString, url);
    QFETCH(bool, accepted);
    MainWindow window;
    // The local view held the settings page before.
    QSignalSpy localLoaded(window.localView(), &QWebEngineView::loadFinished);
    window.showSettingPage();
    QVERIFY(localLoaded.wait(10000));
    window.form().stackedWidget_2->setCurrentIndex(1);
    window.openUrl(QUrl(url));
    QCOMPARE(window.localPage(), accepted ? 2 : 1);
    QCOMPARE(window.closeRowShown(), accepted);
    QCOMPARE(!window.downloadCloseButton()->isHidden(), accepted);
    if (!accepted) {
        QTest::qWait(1200);
        QCOMPARE(window.form().stackedWidget_2->currentIndex(), 1);
        return;
    }
    QCOMPARE(window.localView()->url(), QUrl(url));
    QTRY_COMPARE_WITH_TIMEOUT(window.form().stackedWidget_2->currentIndex(), 2, 3000);
    // The close row sits above the view.
    auto *layout = window.form().pageLocalWeb->layout();
    QVERIFY(layout->indexOf(window.localView()) > 0);
    QCOMPARE(window.downloadCloseButton()->parentWidget(), window.form().pageLocalWeb);

    // Opened twice: still one row.
    window.openUrl(QUrl(url));
    QCOMPARE(layout->count(), 3);

    window.btnCloseUMClicked();
    QCOMPARE(window.closeRowShown(), false);
    QVERIFY(window.downloadCloseButton()->isHidden());
    QCOMPARE(layout->count(), 2);
    QCOMPARE(window.form().stackedWidget_2->currentIndex(), 1);
    // Back in the local view's history: the page it held before.
    QTRY_VERIFY_WITH_TIMEOUT(window.localView()->url().toString().contains(QLatin1String("setting.html")), 10000);
    // And the row can come back.
    window.openUrl(QUrl(url));
    QCOMPARE(layout->count(), 3);
}

void TestWebViews::closeRowGoesWithTheWindow_data()
{
    QTest::addColumn<bool>("closedFirst");
    QTest::newRow("row taken out") << true;
    QTest::newRow("row shown") << false;
}

void TestWebViews::closeRowGoesWithTheWindow()
{
    QFETCH(bool, closedFirst);
    auto *window = new MainWindow;
    window->openUrl(QUrl(linkA));
    QLayoutItem *item = window->form().pageLocalWeb->layout()->itemAt(1);
    QVERIFY(item && item->layout());
    QPointer<QLayout> row = item->layout();
    if (closedFirst)
        window->btnCloseUMClicked();
    delete window;
    QVERIFY(row.isNull());
}

void TestWebViews::newWindowOfTheDevicePageOpensLink()
{
    MainWindow window;
    QVERIFY(openLaunchDevice(window, unitA));
    QTRY_VERIFY_WITH_TIMEOUT(window.deviceOnline(), 20000);
    runJs(window.deviceView()->page(), QStringLiteral("window.open('%1');").arg(linkB));
    QTRY_COMPARE_WITH_TIMEOUT(window.localPage(), 2, 10000);
    QTRY_VERIFY_WITH_TIMEOUT(window.localView()->url().toString().contains(QLatin1String("DownloadFile.aspx")), 10000);
    QCOMPARE(window.localView()->url(), QUrl(linkB));
}

void TestWebViews::downloads_data()
{
    QTest::addColumn<QString>("file");
    QTest::addColumn<bool>("choose");
    QTest::addColumn<bool>("dialog");
    QTest::addColumn<bool>("saved");
    QTest::newRow("saved") << "RD210_Tool.bin" << true << true << true;
    QTest::newRow("cancelled") << "RD210_Tool.bin" << false << true << false;
    QTest::newRow("manual refused") << "RD210_UM.pdf" << true << false << false;
    QTest::newRow("lower-case um asks") << "RD210_drum.bin" << true << true << true;
}

void TestWebViews::downloads()
{
    QFETCH(QString, file);
    QFETCH(bool, choose);
    QFETCH(bool, dialog);
    QFETCH(bool, saved);
    QTemporaryDir dir;
    const QString target = dir.filePath(QStringLiteral("chosen.bin"));
    MainWindow window;
    QStringList asked;
    QString start;
    window.setSaveFileDialog([&](QWidget *parent, const QString &caption, const QString &suggested) {
        asked << caption + (parent == &window ? QStringLiteral(" on window") : QString());
        start = suggested;
        return choose ? target : QString();
    });
    QVERIFY(loadAndWait(window.localView()->page(), QUrl(linkA)));
    QPointer<QWebEngineDownloadItem> item;
    bool requested = false;
    auto connection = connect(window.localView()->page()->profile(), &QWebEngineProfile::downloadRequested, this,
                              [&](QWebEngineDownloadItem *d) {
                                  item = d;
                                  requested = true;
                              });
    auto disconnectLater = qScopeGuard([&] { disconnect(connection); });
    runJs(window.localView()->page(), QStringLiteral("location.href = '/download/%1';").arg(file));
    QTRY_VERIFY_WITH_TIMEOUT(requested, 10000);
    QCOMPARE(asked, dialog ? QStringList { QStringLiteral("Save File on window") } : QStringList());
    // The dialog starts at the file's name in the user's folders, never in the
    // program's working folder.
    if (dialog) {
        QVERIFY2(QFileInfo(start).isAbsolute() && start.startsWith(QDir::homePath() + QLatin1Char('/'))
                && start.endsWith(QLatin1Char('/') + file),
            qPrintable(start));
    }
    if (saved) {
        QVERIFY(item);
        QTRY_VERIFY_WITH_TIMEOUT(item->isFinished(), 10000);
        QCOMPARE(item->state(), QWebEngineDownloadItem::DownloadCompleted);
        QFile f(target);
        QVERIFY(f.open(QIODevice::ReadOnly));
        QCOMPARE(f.readAll(), QByteArray("rd210 file ") + file.toUtf8() + '\n');
    } else {
        QTest::qWait(500);
        QVERIFY(!QFile::exists(target));
        QVERIFY(!item || item->state() != QWebEngineDownloadItem::DownloadCompleted);
    }
}

void TestWebViews::otherOriginGetsNothing()
{
    LogCapture log;
    MainWindow window;
    QVERIFY(openLaunchDevice(window, unitA));
    QTRY_VERIFY_WITH_TIMEOUT(window.deviceOnline(), 20000);
    const int launch = m_store->launchIndex();

    // Whatever now answers another address, shown in the device view.
    QSignalSpy ready(window.deviceBridge(), &WebEngineViewObj::autoLoginReady);
    window.deviceView()->setUrl(QUrl(QStringLiteral("http://") + unitB + QLatin1Char('/')));
    QVERIFY(waitForUrl(window, unitB));
    QVERIFY(m_sim->waitForRecord(unitB, QStringLiteral("bridge"), 1, 10000)); // its notifyAutoLoginReady
    QVERIFY(ready.isEmpty());
    const QStringList problems = callEveryMethodRefused(
        window.deviceBridge(), window.deviceView()->page(), QStringLiteral("http://") + unitB, log);
    QVERIFY2(problems.isEmpty(), qPrintable(problems.join(QLatin1Char('\n'))));
    QCOMPARE(m_store->launchIndex(), launch);
    QVERIFY(m_sim->record(unitB, QStringLiteral("page")).isEmpty()); // no autoLogin with the pair

    // The local bridge answers only the program's own pages, not a download page.
    QVERIFY(loadAndWait(window.localView()->page(), QUrl(linkA)));
    runJs(window.localView()->page(),
          QStringLiteral("var s = document.createElement('script'); s.src = 'qrc:///qtwebchannel/qwebchannel.js';"
                         "s.onload = function () { new QWebChannel(qt.webChannelTransport, function (c) {"
                         "  c.objects.webViewObj.getPairDeviceInfo(function (r) { window.__local = 'got:' + r; }); }); };"
                         "document.head.appendChild(s);"));
    QTRY_VERIFY_WITH_TIMEOUT(runJs(window.localView()->page(), QStringLiteral("window.__local || ''"))
                                 .toString()
                                 .startsWith(QLatin1String("got:")),
                             5000);
    QCOMPARE(runJs(window.localView()->page(), QStringLiteral("window.__local")).toString(), QStringLiteral("got:"));

    // The unit's own page at the address it was opened on is answered again.
    QVERIFY(m_sim->clearRecord(unitA));
    window.deviceView()->setUrl(QUrl(QStringLiteral("http://") + unitA + QStringLiteral("/res/html/setting.html#pair")));
    QVERIFY(waitForUrl(window, QStringLiteral("setting.html")));
    QVERIFY(m_sim->waitForRecord(unitA, QStringLiteral("bridge"), 1, 10000));
    QTRY_VERIFY_WITH_TIMEOUT(log.contains(QStringLiteral("getPairDeviceInfo() \"[{")), 10000);
}

void TestWebViews::oldDocumentRefusedWhileTheUnitLoads_data()
{
    QTest::addColumn<bool>("byProgram");
    QTest::newRow("the program opens the unit again") << true;
    QTest::newRow("the page goes back to the unit") << false;
}

void TestWebViews::oldDocumentRefusedWhileTheUnitLoads()
{
    QFETCH(bool, byProgram);
    LogCapture log;
    MainWindow window;
    QVERIFY(openLaunchDevice(window, unitA));
    QTRY_VERIFY_WITH_TIMEOUT(window.deviceOnline(), 20000);
    // The unit's page led to another host's page, which now holds the channel.
    window.deviceView()->setUrl(QUrl(QStringLiteral("http://") + unitB + QLatin1Char('/')));
    QVERIFY(waitForUrl(window, unitB));
    QVERIFY(m_sim->waitForRecord(unitB, QStringLiteral("bridge"), 1, 10000));

    // Back to the unit, whose first answer takes 8 s.
    QVERIFY(m_sim->clearRecord(unitA));
    QVERIFY(m_sim->setFault(unitA, QStringLiteral("slow"), 8000));
    auto fast = qScopeGuard([this] { m_sim->clearFaults(unitA); });
    QSignalSpy ready(window.deviceBridge(), &WebEngineViewObj::autoLoginReady);
    QWebEnginePage *page = window.deviceView()->page();
    if (byProgram)
        window.loadDevicePage(); // as a retry does
    else
        runJs(page, QStringLiteral("history.back(); true"));
    QVERIFY(m_sim->waitForRecord(unitA, QStringLiteral("http"), 1, 5000));
    QVERIFY(m_sim->clearFaults(unitA));
    // One of the page's addresses names the unit already, while the other
    // host's document runs on.
    if (byProgram)
        QCOMPARE(page->url().host(), unitA);
    else
        QCOMPARE(page->history()->currentItem().url().host(), unitA);
    QCOMPARE(runJs(page, QStringLiteral("location.host")).toString(), unitB);

    const QStringList problems
        = callEveryMethodRefused(window.deviceBridge(), page, QStringLiteral("http://") + unitB, log);
    QVERIFY2(problems.isEmpty(), qPrintable(problems.join(QLatin1Char('\n'))));
    // All of it happened before the unit's page came.
    QCOMPARE(runJs(page, QStringLiteral("location.host")).toString(), unitB);

    // Once the unit's page is in, its own calls are answered.
    if (byProgram) {
        // The login page is told it may log in, logs in with the stored pair and stores it.
        QVERIFY(m_sim->waitForRecord(unitA, QStringLiteral("login"), 1, 20000));
        const QJsonObject login = m_sim->record(unitA, QStringLiteral("login")).first().toObject();
        QVERIFY(login.value(QLatin1String("ok")).toBool());
        QCOMPARE(ready.size(), 1);
        QTRY_VERIFY_WITH_TIMEOUT(log.lines().contains(QStringLiteral("handleStoreLoginAuth()")), 10000);
    }
    const QString livePage = unitA + QStringLiteral("/res/html/live.html");
    QTRY_COMPARE_WITH_TIMEOUT(
        runJs(page, QStringLiteral("typeof RDWebApp === 'object' ? location.host + location.pathname : ''"))
            .toString(),
        livePage, 20000);
    runJs(page,
        QStringLiteral(
            "RDWebApp.call('getSelectPairIndex').then(function (r) { window.__index = r; }); true"));
    QTRY_COMPARE_WITH_TIMEOUT(
        runJs(page, QStringLiteral("window.__index || ''")).toString(), QStringLiteral("1"), 10000);
    for (const QString &line : log.lines())
        QVERIFY2(!line.contains(QLatin1String("from origin http://10.77.0.10")), qPrintable(line));
}

// For looking at it: RDCP_SCREENSHOT_DIR=... takes a screenshot of the unit's
// live page, reached by the automatic login.
// The local view holds no document and starts no renderer of its own while
// the unit's page is shown: its settings page waits until it is first shown.
void TestWebViews::noLocalRendererBehindTheUnitPage()
{
    MainWindow window;
    window.showMaximized();
    QVERIFY(QTest::qWaitForWindowExposed(&window));
    window.startShowPage();
    QTRY_VERIFY_WITH_TIMEOUT(window.deviceOnline(), 20000);
    QTRY_COMPARE_WITH_TIMEOUT(window.form().stackedWidget_2->currentIndex(), 1, 5000);
    QVERIFY(window.deviceView()->url().toString().contains(QLatin1String("live.html")));
    QTest::qWait(1000);

    const QList<QPair<int, int>> running = renderers();
    QStringList figures;
    for (const auto &r : running)
        figures << QStringLiteral("pid %1 PSS %2 KiB").arg(r.first).arg(r.second);
    qInfo().noquote() << "renderers with the unit's page shown:" << running.size() << figures.join(QStringLiteral(", "));
    QWebEnginePage *local = window.localView()->page();
    QCOMPARE(local->requestedUrl(), QUrl());
    QCOMPARE(local->renderProcessPid(), qint64(0));
    QCOMPARE(running.size(), 1);
    QCOMPARE(qint64(running.first().first), window.deviceView()->page()->renderProcessPid());
}

void TestWebViews::firstShowLoadsTheLocalPage_data()
{
    QTest::addColumn<QString>("path");
    QTest::addColumn<QString>("page");
    QTest::addColumn<bool>("bridged");
    // Whether the page must have finished loading when page 2 comes up.
    QTest::addColumn<bool>("readyWhenShown");
    QTest::newRow("settings button") << "settings button" << "setting.html" << true << false;
    QTest::newRow("settings from the unit's page") << "settings signal" << "setting.html" << true << false;
    QTest::newRow("unit lost: offline page") << "loss" << "live.html" << true << true;
    // The unit stays away: the offline page is loaded again at each failed decision.
    QTest::newRow("reconnect to a lost unit") << "reconnect" << "live.html" << false << true;
    QTest::newRow("pairing page closed") << "pairing closed" << "live.html" << true << false;
    QTest::newRow("download link") << "download" << "DownloadFile.aspx" << false << true;
    QTest::newRow("tray opens a window on page 2") << "tray" << "setting.html" << true << false;
}

// Every way to the local view finds its page loaded and talking to the bridge,
// though nothing was loaded before.
void TestWebViews::firstShowLoadsTheLocalPage()
{
    QFETCH(QString, path);
    QFETCH(QString, page);
    QFETCH(bool, bridged);
    QFETCH(bool, readyWhenShown);
    if (path == QLatin1String("reconnect"))
        m_store->saveDevice(1, QStringLiteral("RD210"), QStringLiteral("10.77.0.99"), QString());
    MainWindow window;
    if (path != QLatin1String("tray")) {
        window.showMaximized();
        QVERIFY(QTest::qWaitForWindowExposed(&window));
    }
    QWebEngineView *view = window.localView();
    QCOMPARE(view->page()->requestedUrl(), QUrl());
    QSignalSpy loaded(view, &QWebEngineView::loadFinished);
    bool loadedWhenShown = false;
    QElapsedTimer clock;
    clock.start();
    qint64 shownAt = -1;
    connect(window.form().stackedWidget_2, &QStackedWidget::currentChanged, this, [&](int index) {
        if (index != 2 || shownAt >= 0)
            return;
        shownAt = clock.elapsed();
        loadedWhenShown = !loaded.isEmpty() && loaded.last().first().toBool() && view->url().toString().contains(page);
    });
    qint64 loadedAt = -1;
    connect(view, &QWebEngineView::loadFinished, this, [&](bool ok) {
        if (ok && loadedAt < 0 && view->url().toString().contains(page))
            loadedAt = clock.elapsed();
    });

    if (path == QLatin1String("settings button")) {
        window.form().btnSetting->click();
    } else if (path == QLatin1String("settings signal")) {
        emit window.localBridge()->showSettingPage();
    } else if (path == QLatin1String("loss")) {
        window.handleLoginFail();
    } else if (path == QLatin1String("reconnect")) {
        window.handleReconnect();
    } else if (path == QLatin1String("pairing closed")) {
        emit window.localBridge()->showPairDevicePage(QStringLiteral("2"), false, false);
        QCOMPARE(window.form().stackedWidget_2->currentIndex(), 0);
        window.form().btnClose->click();
    } else if (path == QLatin1String("download")) {
        window.openUrl(QUrl(linkA));
    } else if (path == QLatin1String("tray")) {
        window.form().stackedWidget_2->setCurrentIndex(2);
        QTest::qWait(200);
        QCOMPARE(view->page()->requestedUrl(), QUrl()); // hidden: still nothing
        window.trayMenu()->actions().first()->trigger();
        QVERIFY(QTest::qWaitForWindowExposed(&window));
    }
    QTRY_COMPARE_WITH_TIMEOUT(window.form().stackedWidget_2->currentIndex(), 2, 12000);
    QTRY_VERIFY_WITH_TIMEOUT(loadedAt >= 0, 10000);
    if (bridged)
        QTRY_VERIFY_WITH_TIMEOUT(runJs(view->page(), QStringLiteral("!!window.webViewObj")).toBool(), 10000);
    qInfo().noquote() << path << ": page 2 shown at" << shownAt << "ms, its page loaded at" << loadedAt << "ms";
    if (readyWhenShown)
        QVERIFY2(loadedWhenShown, "page 2 came up before its page had loaded");
}

void TestWebViews::screenshot()
{
    const QString dir = qEnvironmentVariable("RDCP_SCREENSHOT_DIR");
    if (dir.isEmpty())
        QSKIP("only with RDCP_SCREENSHOT_DIR set (a picture for a person to look at)");
    MainWindow window;
    window.showMaximized();
    QVERIFY(QTest::qWaitForWindowExposed(&window));
    QVERIFY(openLaunchDevice(window, unitA));
    QTRY_VERIFY_WITH_TIMEOUT(window.deviceOnline(), 20000);
    QTest::qWait(1500);
    QProcess::execute(QStringLiteral("import"),
                      { QStringLiteral("-window"), QStringLiteral("root"), dir + QStringLiteral("/device_live.png") });
}

RDCP_TEST_MAIN(TestWebViews)
#include "tst_webviews.moc"
