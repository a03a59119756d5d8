// Unpair, switch, re-pair and reboot requests from the pages.
#include "confirmdialog.h"
#include "mainwindow.h"
#include "pages.h"
#include "paireddevicestore.h"
#include "windowflow.h"

#include <QDebug>
#include <QTimer>
#include <QWebEngineView>

namespace {
constexpr int CornerSetting = 0;
constexpr int CornerClose = 1;
constexpr int UsageEnded = 1;

// Slots come from the pages as decimal text; anything else is slot 0.
int slotNumber(const QString &eventIndex)
{
    bool ok = false;
    const int slot = eventIndex.toInt(&ok, 10);
    return ok ? slot : 0;
}
} // namespace

void MainWindow::showPairDevicePage(QString eventIndex, bool isCurrentPairDevice, bool isPair)
{
    qDebug() << "showPairDevicePage()" << eventIndex << isCurrentPairDevice << isPair;
    // Asked for by a page (or by doUnpair's timer), not called by the window itself.
    if (QObject *from = sender()) {
        if (!m_pairStore->hasPairedDevice()) {
            if (m_checkTimer->isActive())
                m_checkTimer->stop();
            m_showCloseButton = false;
        }
        m_returnPage = from->objectName() == QLatin1String("localWebView") ? pageIndex(Page::LocalWeb) : pageIndex(Page::Web);
    }
    if (!m_showCloseButton) {
        m_showCloseButton = true;
        ui.stackedWidget_4->setCurrentIndex(CornerSetting);
    } else {
        ui.stackedWidget_4->setCurrentIndex(CornerClose);
    }
    ui.stackedWidget_2->setCurrentIndex(pageIndex(Page::Home));
    m_searchMode = -1;
    tabAutoClicked();
    m_pairSlot = slotNumber(eventIndex);
    m_isCurrentPairDevice = isCurrentPairDevice;
}

void MainWindow::showPairDevicePage(QString eventIndex, bool isCurrentPairDevice)
{
    qDebug() << "showPairDevicePage()" << eventIndex << isCurrentPairDevice;
    showPairDevicePage(eventIndex, false, true);
}

void MainWindow::btnCloseClicked()
{
    ui.stackedWidget_4->setCurrentIndex(CornerSetting);
    // Closed without Start Pairing: nothing chosen here may be stored later.
    abandonPairing();
    // A view that never loaded anything is left as it is; one holding another
    // document than the launch unit's page (a failed pairing's blank) is not shown.
    const bool viewLost = !m_webView->url().isEmpty() && !viewHoldsLaunchUnit();
    switch (WindowFlow::onClose(m_lossKept, m_returnPage == pageIndex(Page::Web), viewLost)) {
    case WindowFlow::Close::OfflinePage:
        m_lossKept = false;
        handleLoginFail();
        return;
    case WindowFlow::Close::Decision:
        // A failed pairing let go of the launch unit's page: it is opened again.
        startShowPage();
        return;
    case WindowFlow::Close::ReturnPage:
        break;
    }
    ui.stackedWidget_2->setCurrentIndex(m_returnPage);
    if (m_returnPage == pageIndex(Page::LocalWeb)) {
        // Back on the offline page: it is watched again, and goes once the unit answers.
        showLocalLivePage();
        if (m_pairStore->hasPairedDevice())
            watchForMovedUnit();
    }
}

void MainWindow::showOfflinePairDevicePage(QString eventIndex, bool isCurrentPairDevice)
{
    qDebug() << "showOfflinePairDevicePage()" << eventIndex << isCurrentPairDevice;
    m_pairSlot = slotNumber(eventIndex);
    m_isCurrentPairDevice = isCurrentPairDevice;
    if (m_checkTimer->isActive())
        m_checkTimer->stop();
    showPairDevicePage(eventIndex, isCurrentPairDevice, false);
}

void MainWindow::handleUnpairDevice(QString devName, QString eventIndex, bool isCurrentPairDevice)
{
    qDebug() << "handleUnpairDevice()" << devName << eventIndex << isCurrentPairDevice;
    m_isCurrentPairDevice = isCurrentPairDevice;
    m_unpairSlot = slotNumber(eventIndex);
    m_unpairName = devName;
    m_confirmDialog->setDeviceName(devName);
    m_confirmDialog->setType(ConfirmDialog::TYPE_UNPAIR);
    m_confirmDialog->show();
}

void MainWindow::prepareUnpair()
{
    qDebug() << "prepareUnpair() isCurrentPairedDevice =" << m_isCurrentPairDevice;
    if (m_isCurrentPairDevice) {
        notifyGAEvent(UsageEnded, m_deviceId, m_usedTimeMs / 60000);
        if (m_usedTimeTimer->isActive()) {
            m_usedTimeTimer->stop();
            m_usedTimeMs = 0;
        }
    }
    // The usage event reaches the device page before its device is forgotten.
    QTimer::singleShot(200, this, SLOT(doUnpair()));
}

void MainWindow::doUnpair()
{
    qDebug() << "doUnpair() isCurrentPairedDevice =" << m_isCurrentPairDevice;
    const QString unpairedIp = m_pairStore->deviceIp(m_unpairSlot);
    m_pairStore->removeDevice(m_unpairSlot);
    forgetSlotProof(m_unpairSlot);
    m_otherNetworkOffers.remove(m_unpairSlot);
    // Keys go to paired units only.
    if (m_isCurrentPairDevice
        || (!unpairedIp.isEmpty() && m_webSocket.requestUrl().host() == unpairedIp))
        closeHotkeyLink("its unit was unpaired");
    if (m_isCurrentPairDevice) {
        m_deviceOnline = false; // the hotkey link is not opened again to it
        m_pairStore->resetLaunchIndex();
        m_showCloseButton = false;
        showPairDevicePage(QString::number(m_unpairSlot), true, false);
    }
    refreshSysPage();
}

void MainWindow::handleSwitchPairDevice(QString eventIndex)
{
    qDebug() << "handleSwitchPairDevice()" << eventIndex;
    m_switchSlot = slotNumber(eventIndex);
    m_confirmDialog->setSwitchIndex(m_switchSlot);
    m_confirmDialog->setType(ConfirmDialog::TYPE_SWITCH);
    m_confirmDialog->show();
}

void MainWindow::doSwitch()
{
    m_prevLaunchSlot = m_pairStore->launchIndex();
    // Not one key more to the unit switched from.
    closeHotkeyLink("a switch to another unit");
    m_pairStore->setLaunchIndex(m_switchSlot);
    m_currentIp = m_pairStore->deviceIp(m_switchSlot);
    m_switching = true;
    m_pairIp.clear();
    m_pairModel.clear();
    loadDevicePage();
    // Also when the unit before was lost and nothing watched any more: a unit
    // that does not answer ends on the offline page, and the first loss of
    // this new connection looks for it once.
    m_retrySearch = true;
    ++m_connections;
    if (!m_checkTimer->isActive())
        m_checkTimer->start();
}

void MainWindow::restoreSelectedIdx()
{
    qDebug() << "restoreSelectedIdx()";
    refreshSysPage();
}

void MainWindow::backToPairPage()
{
    qDebug() << "backToPairPage()" << m_switching;
    if (m_switching) {
        // The switched-to unit was never reached: back to the one before.
        const QString before = m_pairStore->deviceIp(m_prevLaunchSlot);
        if (!before.isEmpty() && m_prevLaunchSlot != m_switchSlot) {
            m_currentIp = before;
            m_pairStore->setLaunchIndex(m_prevLaunchSlot);
            reloadDeviceSettingsPage(m_currentIp);
            return;
        }
        // No unit before it (none, or unpaired since, or the switch went to
        // the launch slot itself): the switched-to unit stays the launch
        // unit, and the switch came from the program's own settings page,
        // which comes back.
        m_currentIp = m_pairStore->deviceIp(m_pairStore->launchIndex());
        m_switching = false;
        m_webView->setUrl(QUrl(QStringLiteral("about:blank")));
        showSettingPage();
        return;
    }
    ui.stackedWidget_2->setCurrentIndex(pageIndex(Page::Home));
    // A new pairing from here is an ordinary one: no slot chosen by a page,
    // nothing to close back to.
    abandonPairing();
    ui.stackedWidget_4->setCurrentIndex(CornerSetting);
    m_searchMode = -1;
    ui.btnPair->setEnabled(false);
    tabAutoClicked();
}

void MainWindow::handleReboot()
{
    m_rebooting = true;
    // One pause timer, restarted by each request: a second reboot asked for
    // within the minute gets its full minute too.
    if (!m_rebootTimer) {
        m_rebootTimer = new QTimer(this);
        m_rebootTimer->setSingleShot(true);
        m_rebootTimer->setInterval(60000);
        m_rebootTimer->setTimerType(Qt::PreciseTimer);
        connect(m_rebootTimer, &QTimer::timeout, this, [this] { m_rebooting = false; });
    }
    m_rebootTimer->start();
}

void MainWindow::doReset()
{
    qDebug() << "doReset()";
}
