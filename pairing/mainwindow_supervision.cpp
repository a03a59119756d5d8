// Which page to show, and watching the link to the unit.
#include "mainwindow.h"
#include "pages.h"
#include "onlineprobe.h"
#include "paireddevicestore.h"
#include "startdecision.h"
#include "webengineviewobj.h"
#include "windowflow.h"

#include <QDebug>
#include <QNetworkConfigurationManager>
#include <QNetworkSession>
#include <QTimer>
#include <QWebEnginePage>
#include <QWebEngineView>

namespace {
constexpr int UnitAskTicks = 10; // of the offline watch's second: the launch unit is asked every 10 s
} // namespace

void MainWindow::startShowPage()
{
    // A decision waits up to five seconds for the unit's model, and an address
    // change, the online notice or a button can ask for another meanwhile.
    // Nested, the inner one would take over the outer one's request; so the
    // newer asking is remembered and runs once the running one has ended.
    if (m_checking) {
        qDebug() << "startShowPage() deferred";
        m_decisionAsked = true;
        return;
    }
    m_checking = true;
    do {
        m_decisionAsked = false;
        decideStartPage();
    } while (m_decisionAsked);
    m_checking = false;
}

void MainWindow::runAskedDecision()
{
    if (m_decisionAsked)
        startShowPage();
}

void MainWindow::decideStartPage()
{
    m_lossKept = false; // the decision shows the launch unit as it is now
    const int shownSlot = StartDecision::shownSlot(m_pairStore->launchIndex());
    m_currentIp = m_pairStore->deviceIp(shownSlot);
    const QString target = StartDecision::target(m_pairIp, m_currentIp);
    const bool online = isNetworkOnline();
    // A new decision proves the shown unit afresh from its model request.
    forgetSlotProof(shownSlot);
    bool modelOk = StartDecision::needsModelCheck(online, target) && checkDeviceModel(target);
    if (m_pairIp.isEmpty() && !m_modelReply.isEmpty() && !proveSlot(shownSlot, target)) {
        // Another device has the unit's address: it is not the unit, and
        // the offline page says so rather than that it is not an RD210.
        modelOk = false;
        m_modelMismatch = false;
        refuseOtherHost(shownSlot);
    }

    switch (StartDecision::outcome(online, target, modelOk)) {
    case StartDecision::Outcome::NoInternet:
        showNoInternetPage();
        return;
    case StartDecision::Outcome::Offline:
        handleLoginFail();
        return;
    case StartDecision::Outcome::Device:
    case StartDecision::Outcome::Pairing:
        break;
    }

    const int launch = m_pairStore->launchIndex();
    const int openedSlot = m_pairIp.isEmpty() && !target.isEmpty() ? shownSlot : 0;
    const StartDecision::Slots settled = StartDecision::settleSlots(
        m_pairSlot, m_pairStore->firstFreeSlot(), launch, openedSlot, pairedSlot());
    m_pairSlot = settled.pairSlot;
    if (launch == 0)
        m_pairStore->setLaunchIndex(settled.launchIndex);

    if (!target.isEmpty()) {
        loadDevicePage();
        if (!m_pairIp.isEmpty())
            watchPairingUnit(m_pairIp);
        return;
    }
    ui.stackedWidget_2->setCurrentIndex(pageIndex(Page::Home));
    // Behind the splash the search has only just begun: its list is taken,
    // and its progress shown, once the user can see them.
    if (m_shownLater)
        m_searchTabOnShow = true;
    else
        QTimer::singleShot(50, this, &MainWindow::restartSearchTab);
}

int MainWindow::pairedSlot() const
{
    for (int slot = 1; slot <= 3; ++slot)
        if (!m_pairStore->deviceIp(slot).isEmpty())
            return slot;
    return 0;
}

void MainWindow::restartSearchTab()
{
    m_searchMode = -1;
    ui.btnPair->setEnabled(false);
    tabAutoClicked();
}

void MainWindow::windowShown()
{
    m_shownLater = false;
    if (m_searchTabOnShow) {
        m_searchTabOnShow = false;
        QTimer::singleShot(50, this, &MainWindow::restartSearchTab);
    }
}

void MainWindow::on_btnRetryConnect_clicked()
{
    startShowPage();
}

bool MainWindow::isNetworkOnline()
{
    OnlineProbe *probe = m_onlineProbe ? m_onlineProbe : OnlineProbe::system();
    const QNetworkConfiguration config = probe->defaultConfiguration(m_netConfigMgr);
    if (!config.isValid()) {
        // No bearer backend sees a network manager here: the session would
        // report "not connected" on any network. Ask the interfaces.
        const bool online = OnlineProbe::anyInterfaceOnline(probe->interfaces());
        qDebug() << "no default network configuration, interfaces online:" << online;
        return online;
    }
    m_networkSession = new QNetworkSession(config);
    const QNetworkSession::State state = m_networkSession->state();
    delete m_networkSession;
    m_networkSession = nullptr;
    if (state == QNetworkSession::Connected) {
        qDebug() << "QNetworkSession::Connected";
        return true;
    }
    qDebug() << "QNetworkSession state ->" << int(state);
    return false;
}

void MainWindow::showNoInternetPage()
{
    qDebug() << "showNoInternetPage()" << ui.stackedWidget_2->currentIndex();
    if (m_checkTimer->isActive())
        m_checkTimer->stop();
    ui.stackedWidget_2->setCurrentIndex(pageIndex(Page::NoInternet));
}

void MainWindow::onlineStateChanged(bool state)
{
    qDebug() << "onlineStateChanged()" << state;
    if (state)
        QTimer::singleShot(2000, this, SLOT(startShowPage()));
    else
        showNoInternetPage();
}

bool MainWindow::pairingPageShown() const
{
    return ui.stackedWidget_2->currentIndex() == pageIndex(Page::Home);
}

void MainWindow::launchUnitLost()
{
    if (m_checkTimer->isActive())
        m_checkTimer->stop();
    if (m_askedByWatch || offlinePageWatched()) {
        // The offline page's own ask: the loss is known, and a page the
        // user opened since stays.
        qDebug() << "launch unit still does not answer";
        m_askedByWatch = false;
        return;
    }
    if (WindowFlow::onLoss(WindowFlow::activity(pairingPageShown(), !m_pairIp.isEmpty()))
        == WindowFlow::Loss::KeptForLater) {
        // The user is choosing or typing on the pairing pages: those stay,
        // and the offline page follows when they are left without a pairing.
        qDebug() << "launch unit lost while pairing: the offline page waits";
        m_lossKept = true;
        m_deviceOnline = false;
        reportUnitToTray(m_pairStore->deviceIp(m_pairStore->launchIndex()), false);
        closeHotkeyLink("the unit was lost");
        return;
    }
    handleLoginFail();
}

void MainWindow::launchUnitAnswered()
{
    const bool switchedNotReached = m_switching && !viewHoldsLaunchUnit();
    const bool busy = m_checking || !m_pairIp.isEmpty() || m_rebooting;
    if (WindowFlow::onAnswer(busy, offlinePageWatched(), switchedNotReached, m_modelMismatch)
        != WindowFlow::Answer::Decision)
        return;
    qDebug() << "launch unit answers again";
    startShowPage();
}

void MainWindow::handleLoginFail()
{
    // The unit's own page refused a login: the unit answers, and its page stays.
    static const int refused = WebEngineViewObj::staticMetaObject.indexOfSignal("sigLoginFail()");
    if (sender() == m_webViewObj && senderSignalIndex() == refused) {
        loginRefused();
        return;
    }
    qDebug() << "handleLoginFail()";
    m_deviceOnline = false;
    // Keys go to a unit that is there; a refusal stays for the offline page.
    closeHotkeyLink("the unit was lost");
    const int lostSlot = StartDecision::shownSlot(m_pairStore->launchIndex());
    if (m_slotProof.result(lostSlot).state != SlotProof::State::OtherHost)
        forgetSlotProof(lostSlot);
    reportUnitToTray(m_currentIp, false);
    if (m_retryDeciding && (m_pageChanges != m_retryPageChanges || m_localPage != m_retryLocalPage)) {
        qDebug() << "handleLoginFail() the page opened meanwhile stays";
        return;
    }
    ++m_pageChanges; // a device page still due is not shown over the offline page
    if (m_closeRowShown) {
        // A download page sat in the local view: its row goes and the view
        // steps back from it, as its close button does.
        takeOutCloseRow();
        m_localWebView->page()->triggerAction(QWebEnginePage::Back);
    }
    showLocalLivePage();
    // Bound to the window, so that a window gone in the meantime is never touched.
    QTimer::singleShot(1000, this, [this, connection = m_connections, changes = m_pageChanges] {
        if (m_pageChanges != changes && pairingPageShown()) {
            // The pairing page was opened meanwhile: it stays, and the loss waits.
            qDebug() << "handleLoginFail() the pairing page opened meanwhile stays";
            m_lossKept = true;
            return;
        }
        ui.stackedWidget_2->setCurrentIndex(pageIndex(Page::LocalWeb));
        ++m_pageChanges;
        // A newer connection's retry is not this loss's to use.
        if (m_retrySearch && connection == m_connections) {
            m_retrySearch = false;
            searchDevice();
            updateRecordInfo();
            m_retryDeciding = true;
            m_retryPageChanges = m_pageChanges;
            m_retryLocalPage = m_localPage;
            startShowPage();
            m_retryDeciding = false;
        }
        watchForMovedUnit();
    });
}

// The one search right after a loss finds a unit that had moved before it
// was missed. One that comes back at a new address later (a reboot with a
// new DHCP lease takes longer than the loss takes to notice) is heard by the
// search's next rounds; the offline page waits for that and opens it there.
void MainWindow::watchForMovedUnit()
{
    if (!m_movedUnitWatch) {
        m_movedUnitWatch = new QTimer(this);
        m_movedUnitWatch->setInterval(1000);
        connect(m_movedUnitWatch, &QTimer::timeout, this, &MainWindow::checkForMovedUnit);
    }
    if (!m_movedUnitWatch->isActive())
        m_movedUnitWatch->start();
}

bool MainWindow::watchingForMovedUnit() const
{
    return m_movedUnitWatch && m_movedUnitWatch->isActive();
}

// The offline page stands for the launch unit, and the watch runs over it.
bool MainWindow::offlinePageWatched() const
{
    return watchingForMovedUnit() && ui.stackedWidget_2->currentIndex() == pageIndex(Page::LocalWeb)
        && m_localPage == 0;
}

void MainWindow::checkForMovedUnit()
{
    if (ui.stackedWidget_2->currentIndex() != pageIndex(Page::LocalWeb) || m_localPage != 0) {
        m_movedUnitWatch->stop(); // the offline page has gone
        return;
    }
    if (m_checking || !m_pairIp.isEmpty())
        return; // a decision or a pairing is under way
    const int slot = StartDecision::shownSlot(m_pairStore->launchIndex());
    // The launch unit is asked now and then the way the periodic check asks
    // it, and opened once it answers (launchUnitAnswered): a unit back at its
    // address, or one switched to and never reached.
    if (++m_switchedUnitTicks % UnitAskTicks == 0 && !m_postRequest) {
        checkNetworkAndDeviceConnection();
        m_askedByWatch = m_postRequest != nullptr;
    }
    const QString heardAt = heardAtOtherAddress(slot);
    if (heardAt.isEmpty())
        return;
    qDebug() << "unit of slot" << slot << "heard at" << heardAt;
    m_movedUnitWatch->stop();
    const QString before = m_pairStore->deviceIp(slot);
    searchDevice();
    updateRecordInfo();
    if (m_pairStore->deviceIp(slot) == before) {
        watchForMovedUnit(); // not the unit: as if it had not been heard
        return;
    }
    startShowPage();
}

void MainWindow::handleReconnect()
{
    qDebug() << "handleReconnect()";
    ui.stackedWidget_2->setCurrentIndex(pageIndex(Page::Reconnect));
    m_reconnectProgressStep = 0;
    if (ui.stackedWidget_2->currentIndex() == pageIndex(Page::Reconnect)) {
        ui.reconnectProgressBar->setValue(m_reconnectProgressStep);
        if (m_reconnectProgressTimer->isActive())
            m_reconnectProgressTimer->stop();
        m_reconnectProgressTimer->start();
    }
    QTimer::singleShot(100, this, SLOT(startShowPage()));
}

void MainWindow::setReconnectProgressStep()
{
    m_reconnectProgressStep += 10;
    ui.reconnectProgressBar->setValue(m_reconnectProgressStep);
    if (m_reconnectProgressStep >= 100 || ui.stackedWidget_2->currentIndex() != pageIndex(Page::Reconnect)) {
        m_reconnectProgressTimer->stop();
        m_reconnectProgressStep = 0;
    }
}
