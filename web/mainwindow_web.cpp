// The two web views: device pages, local pages, downloads, usage events.
#include "downloadplace.h"
#include "mainwindow.h"
#include "pages.h"

#include "pagescript.h"
#include "paireddevicestore.h"
#include "startdecision.h"
#include "webengineviewobj.h"
#include "windowflow.h"

#include <QCryptographicHash>
#include <QDebug>
#include <QEvent>
#include <QFileDialog>
#include <QHBoxLayout>
#include <QPushButton>
#include <QSettings>
#include <QTimer>
#include <QVBoxLayout>
#include <QWebEngineDownloadItem>
#include <QWebEngineHistory>
#include <QWebEnginePage>
#include <QWebEngineView>

#include <functional>

#ifndef RDCP_DOWNLOAD_LINK_A
#define RDCP_DOWNLOAD_LINK_A ""
#endif
#ifndef RDCP_DOWNLOAD_LINK_B
#define RDCP_DOWNLOAD_LINK_B ""
#endif

namespace {
// Runs once, when the watched widget is first shown, before the widget's own
// show handling: a view shown without a document would make a blank one.
class FirstShow : public QObject
{
public:
    FirstShow(QWidget *widget, std::function<void()> action) : QObject(widget), m_action(std::move(action))
    {
        widget->installEventFilter(this);
    }

protected:
    bool eventFilter(QObject *watched, QEvent *event) override
    {
        if (event->type() == QEvent::Show) {
            watched->removeEventFilter(this);
            deleteLater();
            m_action();
        }
        return QObject::eventFilter(watched, event);
    }

private:
    std::function<void()> m_action;
};

const QString kSettingPage = QStringLiteral("qrc:///assets/html/setting.html");
const QString kLivePage = QStringLiteral("qrc:///assets/html/live.html");

QUrl deviceOrigin(const QString &ip)
{
    return QUrl(QStringLiteral("http://") + ip);
}
} // namespace

void MainWindow::loadDevicePage()
{
    const QString ip = m_pairIp.isEmpty() ? m_currentIp : m_pairIp;
    m_webViewObj->setAllowedOrigin(deviceOrigin(ip));
    m_deviceDocIp.clear();
    m_webView->setUrl(QUrl(QStringLiteral("http://") + ip));
    m_webView->show();
    const int changes = m_pageChanges;
    m_deviceShowChanges = -1;
    QTimer::singleShot(2000, this, [this, changes, ip] {
        // Something else showed a page meanwhile (the unit's page was reached,
        // the pairing page or the offline page was opened): that one stays.
        if (m_pageChanges != changes)
            return;
        m_deviceShowChanges = changes;
        m_deviceShowIp = ip;
        showDevicePageIfDue();
    });
}

// The device view still holding another unit's document (the new one is not
// there, or not yet) is not shown for the new unit: page 1 waits for its
// document, and the supervision takes over if none comes.
void MainWindow::showDevicePageIfDue()
{
    if (m_deviceShowChanges < 0)
        return;
    if (m_pageChanges != m_deviceShowChanges) {
        m_deviceShowChanges = -1;
        return;
    }
    QWebEngineHistory *history = m_webView->history();
    const int index = history->currentItemIndex();
    const QUrl committed = index >= 0 && index < history->count() ? history->itemAt(index).url() : QUrl();
    const bool otherUnit = committed.scheme() == QLatin1String("http") && committed.host() != m_deviceShowIp;
    if (otherUnit)
        return;
    m_deviceShowChanges = -1;
    ui.stackedWidget_2->setCurrentIndex(pageIndex(Page::Web));
}

void MainWindow::reloadDeviceSettingsPage(const QString &ip)
{
    m_webViewObj->setAllowedOrigin(deviceOrigin(ip));
    m_openPairSettingsOnLoad = true;
    m_webView->setUrl(QUrl(QStringLiteral("http://") + ip + QStringLiteral("/res/html/setting.html")));
}

// Until a load is asked for, the local view's page has no web contents: no
// renderer runs for it and none of the pages' libraries are loaded.
bool MainWindow::localPageStarted() const
{
    return !m_localWebView->page()->requestedUrl().isEmpty();
}

void MainWindow::loadLocalPageOnFirstShow()
{
    new FirstShow(m_localWebView, [this] {
        if (localPageStarted())
            return;
        m_localWebView->load(QUrl(m_localPage == 0 ? kLivePage : kSettingPage));
    });
}

// A page not loaded yet has no function to call; it reads what it needs as it loads.
void MainWindow::runInLocalPage(const QString &script)
{
    if (localPageStarted())
        m_localWebView->page()->runJavaScript(script);
}

// A new language: the local view ends on the settings page in it.
void MainWindow::relabelLocalPage()
{
    runInLocalPage(QStringLiteral("if (typeof updateLanguage === 'function') updateLanguage();"));
    m_localPage = 1;
    if (localPageStarted())
        m_localWebView->load(QUrl(kSettingPage));
}

void MainWindow::showLocalLivePage()
{
    m_localPage = 0;
    m_localWebView->load(QUrl(kLivePage));
}

bool MainWindow::viewHoldsLaunchUnit() const
{
    const QString ip = m_pairStore->deviceIp(m_pairStore->launchIndex());
    return !ip.isEmpty() && m_deviceDocIp == ip;
}

void MainWindow::onWebViewLoadFinished(bool ok)
{
    const QUrl loaded = m_webView->url();
    m_deviceDocIp = ok && loaded.scheme() == QLatin1String("http") ? loaded.host() : QString();
    if (!ok) {
        // A unit being paired whose page fails is asked at once whether it
        // is still there; the load may just have been overtaken by another.
        if (!m_pairIp.isEmpty() && m_pairingWatch && m_pairingWatch->isActive())
            checkPairingUnit();
        return;
    }
    // The page's load was a contact with its host: another device there
    // (the unit switched to is away, its address handed on) gets nothing more.
    const int shownSlot = StartDecision::shownSlot(m_pairStore->launchIndex());
    if (m_pairIp.isEmpty() && m_webView->url().scheme() == QLatin1String("http")
        && !proveSlot(shownSlot, m_webView->url().host())) {
        refuseOtherHost(shownSlot);
        handleLoginFail();
        return;
    }
    showDevicePageIfDue();
    const QString url = m_webView->url().toString();
    const bool settingPage = url.contains(QLatin1String("setting.html"));
    if (settingPage || url.contains(QLatin1String("live.html")))
        onDevicePageLoaded();
    // After backToPairPage the user goes back to where the switch started:
    // the settings page's pair list. Once, on the reloaded page.
    if (settingPage && m_openPairSettingsOnLoad) {
        m_openPairSettingsOnLoad = false;
        m_webView->page()->runJavaScript(PageScript::call(QStringLiteral("btnWebAppSystemClicked")));
    }
}

void MainWindow::onDevicePageLoaded()
{
    commitPendingPairing();
    ui.stackedWidget_2->setCurrentIndex(pageIndex(Page::Web));
    if (m_usedTimeTimer->isActive()) {
        m_usedTimeTimer->stop();
        m_usedTimeMs = 0;
    }
    m_usedTimeTimer->start();
    notifyGAEvent(0, m_deviceId, osProductName());
    m_deviceOnline = true;
    m_lossKept = false;
    reportUnitToTray(m_currentIp, true);
    if (m_checkTimer->isActive())
        m_checkTimer->stop();
    m_checkTimer->start();
    openHotkeyLink();
    m_switching = false;
    m_retrySearch = true;
    ++m_connections;
}

void MainWindow::onLocalWebViewLoadFinished(bool ok)
{
    if (!ok)
        return;
    const QUrl url = m_localWebView->url();
    qDebug() << url << "load finish!" << m_modelMismatch;
    if (!url.toString().contains(QLatin1String("live.html")))
        return;
    QTimer::singleShot(100, this, [this] {
        if (m_modelMismatch) {
            m_localWebView->page()->runJavaScript(PageScript::call(QStringLiteral("setErrorMsg")));
            return;
        }
        int slot = m_pairStore->launchIndex();
        if (slot == 0)
            slot = 1;
        m_currentIp = m_pairStore->deviceIp(slot);
        const QString ip = m_pairIp.isEmpty() ? m_currentIp : m_pairIp;
        m_localWebView->page()->runJavaScript(PageScript::call(QStringLiteral("setIP"), { ip }));
        showProofOnOfflinePage();
    });
}

void MainWindow::autoLoginReady()
{
    qDebug() << "autoLoginReady()";
    if (!m_pairIp.isEmpty())
        return;
    const int slot = m_pairStore->launchIndex();
    const QString account = m_pairStore->deviceAccount(slot);
    const QString password = m_pairStore->devicePassword(slot);
    if (account.isEmpty())
        return;
    if (!m_refusedLogin.isEmpty() && m_refusedLogin == loginDigest(slot)) {
        // Tried once and refused: the unit's page waits for the user's login.
        qDebug() << "autoLoginReady() the stored login was refused";
        if (!m_checkTimer->isActive())
            m_checkTimer->start();
        return;
    }
    // The login goes only to the host proved to be the slot's unit.
    const QString host = m_webView->url().host();
    if (!loginMayGo(slot, host)) {
        qDebug() << "autoLoginReady() no login: the host at" << host << "is not proved to be the unit";
        return;
    }
    if (password.isEmpty()) {
        // A sealed password whose key is still on its way (the key store may
        // be waiting for the user to unlock it): log in once it is there, if
        // the page that asked is still shown. Repeated calls share one wait.
        if (m_pairStore->keyState() != PairedDeviceStore::KeyState::Pending)
            return;
        bool stored = false;
        for (const PairedDevice &device : m_pairStore->pairedDevices())
            stored = stored || (device.slot == slot && !device.account.isEmpty());
        if (!stored)
            return;
        m_autoLoginUrl = m_webView->url();
        if (m_autoLoginWait)
            return;
        m_autoLoginWait = m_pairStore->connectKeyFetched(this, [this] {
            disconnect(m_autoLoginWait);
            m_autoLoginWait = {};
            if (m_pairStore->keyState() != PairedDeviceStore::KeyState::Ready) {
                qInfo() << "No key for the stored login: the unit's page waits for it to be typed.";
                return;
            }
            if (m_webView->url() == m_autoLoginUrl)
                autoLoginReady();
        });
        return;
    }
    m_autoLoginTried = loginDigest(slot);
    m_webView->page()->runJavaScript(PageScript::call(QStringLiteral("autoLogin"), { account, password }));
    if (m_checkTimer->isActive())
        m_checkTimer->stop();
    m_checkTimer->start();
}

QString MainWindow::loginDigest(int slot) const
{
    QCryptographicHash hash(QCryptographicHash::Sha256);
    hash.addData(QByteArray::number(slot) + '\n');
    hash.addData(m_pairStore->deviceIp(slot).toUtf8() + '\n');
    hash.addData(m_pairStore->deviceAccount(slot).toUtf8() + '\n');
    hash.addData(m_pairStore->devicePassword(slot).toUtf8());
    return QString::fromLatin1(hash.result().toHex());
}

// The unit answered and refused the pair: its own login page says so and
// stays for another try. A stored pair it refused is not tried again by
// itself; the one the user types there is stored by the page as any login.
void MainWindow::loginRefused()
{
    qDebug() << "loginRefused()";
    const QString tried = m_autoLoginTried;
    m_autoLoginTried.clear();
    if (WindowFlow::onRefusedLogin(!m_pairIp.isEmpty()) == WindowFlow::Refusal::LoginPageStaysNoAutoLogin
        && !tried.isEmpty())
        m_refusedLogin = tried;
}

void MainWindow::refreshSysPage()
{
    qDebug() << "refreshSysPage()";
    const QString script = PageScript::call(QStringLiteral("refreshSystemPage"));
    m_webView->page()->runJavaScript(script);
    runInLocalPage(script);
}

void MainWindow::showSettingPage()
{
    qDebug() << "showSettingPage()";
    if (m_localPage != 1 || !localPageStarted()) {
        m_localPage = 1;
        m_localWebView->load(QUrl(kSettingPage));
    } else {
        // Loaded before the store last changed (a pairing since, say).
        m_localWebView->page()->runJavaScript(PageScript::call(QStringLiteral("refreshSystemPage")));
    }
    ui.stackedWidget_2->setCurrentIndex(pageIndex(Page::LocalWeb));
}

void MainWindow::btnSettingClicked()
{
    // Leaving the pairing page without Start Pairing.
    abandonPairing();
    showSettingPage();
}

void MainWindow::closeCurrentPage()
{
    qDebug() << "closeCurrentPage()";
    startShowPage();
}

QStringList MainWindow::downloadLinks() const
{
    QStringList links;
    const QString a = QStringLiteral("download_link_a");
    const QString b = QStringLiteral("download_link_b");
    links << (m_settings->contains(a) ? m_settings->value(a).toString()
                                      : QStringLiteral(RDCP_DOWNLOAD_LINK_A));
    links << (m_settings->contains(b) ? m_settings->value(b).toString()
                                      : QStringLiteral(RDCP_DOWNLOAD_LINK_B));
    links.removeAll(QString());
    return links;
}

void MainWindow::openUrl(QUrl url)
{
    const QString text = url.toString();
    bool accepted = false;
    for (const QString &link : downloadLinks())
        accepted = accepted || text.contains(link);
    if (!accepted)
        return;
    qDebug() << "openUrl()" << url;
    m_localPage = 2;
    m_localWebView->setUrl(url);
    m_localWebView->show();
    QTimer::singleShot(1000, this, [this] { ui.stackedWidget_2->setCurrentIndex(pageIndex(Page::LocalWeb)); });
    m_btnCloseUM->show();
    if (!m_closeRowShown) {
        m_localWebLayout->removeWidget(m_localWebView);
        m_localWebLayout->addLayout(m_closeBtnLayout);
        m_localWebLayout->addWidget(m_localWebView);
    }
    m_closeRowShown = true;
}

void MainWindow::takeOutCloseRow()
{
    m_btnCloseUM->hide();
    if (m_closeRowShown) {
        m_localWebLayout->removeItem(m_closeBtnLayout);
        // Detached again: no parent, so it can be inserted the next time.
        m_closeBtnLayout->setParent(nullptr);
    }
    m_closeRowShown = false;
}

void MainWindow::btnCloseUMClicked()
{
    takeOutCloseRow();
    m_localWebView->page()->triggerAction(QWebEnginePage::Back);
    ui.stackedWidget_2->setCurrentIndex(pageIndex(Page::Web));
}

void MainWindow::onDownloadRequested(QWebEngineDownloadItem *download)
{
    if (download->savePageFormat() != QWebEngineDownloadItem::UnknownSaveFormat)
        return;
    if (download->downloadFileName().contains(QLatin1String("UM")))
        return;
    const QString caption = tr("Save File");
    const QString start = DownloadPlace::startPath(download->downloadFileName());
    const QString path = m_saveFileDialog ? m_saveFileDialog(this, caption, start)
                                          : QFileDialog::getSaveFileName(this, caption, start);
    if (path.isEmpty())
        return;
    download->setPath(path);
    download->accept();
}

void MainWindow::recordUsedTime()
{
    m_usedTimeMs += UsedTimeTickMs;
}

void MainWindow::notifyGAEvent(const QVariant &kind, const QVariant &id, const QVariant &value)
{
    const QString kindText = kind.toString();
    const int k = kindText.toInt();
    if (k != 0 && k != 1)
        return;
    // Only the unit's live and settings pages define it; the page shown at exit may be another.
    m_webView->page()->runJavaScript(QStringLiteral("if (typeof notifyGAEvent === 'function') ")
        + PageScript::call(
            QStringLiteral("notifyGAEvent"), { kindText, id.toString(), osProductName(), value.toString() }));
}
