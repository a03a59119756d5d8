// The pairing flow behind "Start Pairing".
#include "confirmdialog.h"
#include "devicelistitem.h"
#include "devicerequest.h"
#include "mainwindow.h"
#include "pages.h"
#include "paireddevicestore.h"
#include "typedaddress.h"

#include "replylimit.h"

#include <QDebug>
#include <QEventLoop>
#include <QListWidget>
#include <QTimer>
#include <QWebEngineView>

namespace {
constexpr int PageManual = 1; // inner stack: the typed-address page
constexpr int CornerSetting = 0; // corner stack: the settings button
constexpr int CornerClose = 1; // corner stack: the close button
constexpr int ProbeLimitMs = 3000;
constexpr int PairingWatchMs = 10000;
} // namespace

void MainWindow::on_btnPair_clicked()
{
    // A decision or an earlier press is still waiting for a unit; a second
    // check now would take over its request.
    if (m_checking) {
        qDebug() << "on_btnPair_clicked() busy";
        return;
    }
    ui.lbErrorMsg->hide();
    ui.lbErrorMsg->clear();

    const bool typed = ui.stackedWidget->currentIndex() == PageManual;
    if (!typed && m_pairIp.isEmpty())
        return;

    m_checking = true;
    if (typed) {
        letGoOfPairingPage(); // a pairing still opening is replaced by this one
        m_pairIp = ui.lineEditInputIp->text();
        if (!checkInputIp(m_pairIp)) {
            m_checking = false;
            ui.lbErrorMsg->show();
            m_pairIp.clear();
            runAskedDecision();
            return;
        }
        m_pairIp = TypedAddress::canonical(m_pairIp);
    }
    bool replied = false;
    const QMetaObject::Connection versionReply
        = connect(this, &MainWindow::checkVersionFinish, this, [&replied] { replied = true; });
    checkDeviceVersion(m_pairIp);
    disconnect(versionReply);
    // A script without the bridge name is old firmware; no script at all is
    // a unit that did not answer, and says nothing about its firmware.
    const bool answered = m_versionOk || (replied && !m_pairIp.isEmpty() && unitAnswers(m_pairIp));
    m_checking = false;

    // The window stayed live during the checks: a tab switch or a reopened
    // page has dropped the choice, and nothing is left to store or open.
    if (m_pairIp.isEmpty()) {
        runAskedDecision();
        return;
    }

    if (!answered) {
        qDebug() << "on_btnPair_clicked() no answer from" << m_pairIp;
        dropPairingChoice();
        showPairingNoAnswer();
        runAskedDecision();
        return;
    }
    if (!m_versionOk) {
        dropPairingChoice();
        m_confirmDialog->setType(ConfirmDialog::TYPE_FIRMWARE_TOO_OLD);
        m_confirmDialog->show();
        runAskedDecision();
        return;
    }

    if (ui.stackedWidget_4->currentIndex() == CornerClose && !m_isCurrentPairDevice) {
        // Another slot filled from a device's settings: stored at once, no login.
        const int slot = m_pairSlot == 0 ? m_pairStore->firstFreeSlot() : m_pairSlot;
        storeInSlot(slot, m_pairModel, m_pairIp, m_pairMac);
        abandonPairing();
        ui.stackedWidget_4->setCurrentIndex(CornerSetting);
        refreshSysPage();
        if (m_deviceOnline) {
            ui.stackedWidget_2->setCurrentIndex(pageIndex(Page::Web));
            runAskedDecision();
            return;
        }
        // The device view holds no live unit (it was lost before the pairing
        // page opened): the decision shows the launch unit as it is now.
        m_decisionAsked = false;
        startShowPage();
        return;
    }

    // No slot named by a page: the first free one, or the last one when all
    // are taken; a unit stored there is only replaced once the user agrees.
    if (m_pairSlot == 0) {
        const int slot = m_pairStore->firstFreeSlot();
        const QString held = m_pairStore->deviceIp(slot);
        if (!held.isEmpty() && held.compare(m_pairIp, Qt::CaseInsensitive) != 0) {
            askReplace(slot);
            runAskedDecision();
            return;
        }
    }

    // The device opens through the decision, which also stands for any asked
    // for during the checks.
    m_decisionAsked = false;
    startShowPage();
}

// The unit chosen waits outside the pairing values: while the question is
// open, a decision must not open it, nor a commit store it.
void MainWindow::askReplace(int slot)
{
    if (!m_replaceWired) {
        m_replaceWired = true;
        connect(m_confirmDialog, &ConfirmDialog::executeReplace, this, &MainWindow::doReplace);
        connect(m_confirmDialog, &QDialog::rejected, this, [this] {
            if (m_confirmDialog->type() == ConfirmDialog::TYPE_REPLACE)
                m_replaceIp.clear();
        });
    }
    m_replaceSlot = slot;
    m_replaceIp = m_pairIp;
    m_replaceModel = m_pairModel;
    m_replaceMac = m_pairMac;
    m_pairIp.clear();
    m_pairModel.clear();
    m_pairMac.clear();
    QString held = m_pairStore->deviceModel(slot) + QLatin1Char(' ') + m_pairStore->deviceIp(slot);
    const QString remark = m_pairStore->deviceRemark(slot);
    if (!remark.isEmpty())
        held += QStringLiteral(" \"") + remark + QLatin1Char('"');
    qDebug() << "askReplace() slot" << slot << "holds" << m_pairStore->deviceIp(slot);
    m_confirmDialog->setDeviceName(held);
    m_confirmDialog->setSwitchIndex(slot);
    m_confirmDialog->setType(ConfirmDialog::TYPE_REPLACE);
    m_confirmDialog->show();
}

void MainWindow::doReplace()
{
    if (m_replaceIp.isEmpty() || m_checking)
        return;
    qDebug() << "doReplace() slot" << m_replaceSlot;
    m_pairIp = m_replaceIp;
    m_pairModel = m_replaceModel;
    m_pairMac = m_replaceMac;
    m_pairSlot = m_replaceSlot;
    m_replaceIp.clear();
    m_decisionAsked = false;
    startShowPage();
}

bool MainWindow::checkInputIp(const QString &ip)
{
    if (!TypedAddress::isWellFormed(ip)) {
        ui.lbErrorMsg->setText(tr("Please enter the correct IP"));
        m_pairIp.clear();
        return false;
    }
    const QString address = TypedAddress::canonical(ip);
    const bool model = checkDeviceModel(address);
    // The verdict on a typed address is the error line's; the offline page
    // speaks of the unit it shows.
    m_modelMismatch = false;
    if (!model)
        return false;
    if (m_pairStore->isPaired(address)) {
        ui.lbErrorMsg->setText(tr("This device has been paired."));
        m_pairIp.clear();
        return false;
    }
    return true;
}

// The pairing values go once a pairing has ended without a login: left set,
// the next device page would store them again and the next decision would
// open that address instead of the launch device.
void MainWindow::dropPairingChoice()
{
    letGoOfPairingPage();
    m_pairIp.clear();
    m_pairModel.clear();
    m_pairMac.clear();
    if (ui.stackedWidget->currentIndex() != PageManual) {
        ui.btnPair->setEnabled(false);
        if (QListWidgetItem *item = ui.listWidget->currentItem()) {
            if (auto *row = qobject_cast<DeviceListItem *>(ui.listWidget->itemWidget(item)))
                row->setSelected(false);
        }
        ui.listWidget->setCurrentItem(nullptr);
    }
}

// The device view holding, or still loading, the page of a pairing that
// ends here lets go of it: shown later, it would be a unit's page outside a
// pairing, where a login typed would go to the launch slot.
void MainWindow::letGoOfPairingPage()
{
    if (m_pairIp.isEmpty() || m_webView->url().host() != m_pairIp
        || m_pairIp == m_pairStore->deviceIp(m_pairStore->launchIndex()))
        return;
    qDebug() << "letGoOfPairingPage()" << m_pairIp;
    m_deviceShowChanges = -1;
    ++m_pageChanges; // the device page due in loadDevicePage is not shown
    m_webView->setUrl(QUrl(QStringLiteral("about:blank")));
}

void MainWindow::abandonPairing()
{
    dropPairingChoice();
    m_pairSlot = 0;
    m_isCurrentPairDevice = false;
    m_pairLoginReported = false;
}

void MainWindow::storeInSlot(int slot, const QString &model, const QString &ip, const QString &mac)
{
    const QString oldIp = m_pairStore->deviceIp(slot);
    const QString oldMac = m_pairStore->deviceMac(slot);
    if (PairedDeviceStore::isAnotherUnit(oldIp, oldMac, ip, mac)) {
        // The old unit's login would be tried on the new one at every start.
        qDebug() << "slot" << slot << "gets another unit: its login and remark go";
        if (!m_pairLoginReported)
            m_pairStore->setLoginAuth(slot, QString(), QString());
        m_pairStore->setRemark(slot, QString());
        m_pairStore->setAcceptedLinkMac(slot, QString());
    }
    if (slot == m_pairStore->launchIndex())
        closeHotkeyLink("a pairing into the launch slot");
    forgetSlotProof(slot);
    m_otherNetworkOffers.remove(slot);
    m_pairStore->saveDevice(slot, model, ip, mac);
}

void MainWindow::probeUnit(const QString &ip, std::function<void(bool answered)> done)
{
    DeviceRequest *request = newRequest();
    auto *limit = new QTimer(request);
    limit->setSingleShot(true);
    connect(limit, &QTimer::timeout, this, [request, done] {
        request->disconnect();
        request->abort();
        request->deleteLater();
        done(false);
    });
    connect(request, &DeviceRequest::finished, this, [request, limit, done] {
        limit->stop();
        // Any HTTP answer will do: the unit is there.
        const bool answered = request->httpStatus() != 0 || request->error() == QNetworkReply::NoError;
        request->deleteLater();
        done(answered);
    });
    // The periodic check's own request: what a unit is known to answer.
    request->post(QUrl(QStringLiteral("http://") + ip),
        { { "Content-Type", "application/x-www-form-urlencoded" } }, QByteArrayLiteral("test"),
        ReplyLimit::Discard);
    limit->start(ProbeLimitMs);
}

bool MainWindow::unitAnswers(const QString &ip)
{
    QEventLoop loop;
    bool result = false;
    bool ended = false;
    probeUnit(ip, [&](bool answered) {
        result = answered;
        ended = true;
        loop.quit();
    });
    if (!ended)
        loop.exec();
    return result;
}

void MainWindow::watchPairingUnit(const QString &ip)
{
    if (!m_pairingWatch) {
        m_pairingWatch = new QTimer(this);
        m_pairingWatch->setInterval(PairingWatchMs);
        connect(m_pairingWatch, &QTimer::timeout, this, &MainWindow::checkPairingUnit);
    }
    m_pairingWatchIp = ip;
    m_pairingWatch->start();
}

void MainWindow::checkPairingUnit()
{
    if (m_pairIp.isEmpty() || m_pairIp != m_pairingWatchIp) {
        m_pairingWatch->stop(); // committed, or given up
        return;
    }
    const QString ip = m_pairIp;
    probeUnit(ip, [this, ip](bool answered) {
        if (answered || m_pairIp != ip)
            return;
        qDebug() << "checkPairingUnit()" << ip << "no longer answers";
        m_pairingWatch->stop();
        // Its login page is dead: the device view lets go of it, and the
        // pairing page comes back for another try.
        m_webView->setUrl(QUrl(QStringLiteral("about:blank")));
        dropPairingChoice();
        m_pairLoginReported = false;
        ui.stackedWidget_2->setCurrentIndex(pageIndex(Page::Home));
        showPairingNoAnswer();
    });
}

// The error line is the typed-address page's: it is shown there.
void MainWindow::showPairingNoAnswer()
{
    m_searchMode = -1;
    tabManualClicked();
    ui.lbErrorMsg->setText(tr("Pairing failed, please confirm network connection"));
    ui.lbErrorMsg->show();
}

// The launch slot, unless a pairing is under way: while the pairing page sat
// in front of it, the launch slot may well hold another unit (the pairing page
// reached back from a stored unit's login page, say), and that unit's login
// and MAC must not be overwritten with the new one's.
int MainWindow::loginPairSlot() const
{
    if (!m_pairIp.isEmpty() && m_pairSlot != 0)
        return m_pairSlot;
    return m_pairStore->launchIndex();
}

void MainWindow::commitPendingPairing()
{
    if (m_pairIp.isEmpty())
        return;
    m_currentIp = m_pairIp;
    m_currentModel = m_pairModel;
    m_currentMac = m_pairMac;
    if (m_pairMac.isEmpty()) {
        // The login the page reported went to the pairing's slot; so does the MAC.
        const int slot = loginPairSlot();
        const QString account = m_pairStore->deviceAccount(slot);
        const QString password = m_pairStore->devicePassword(slot);
        bool waitForKey = false;
        if (password.isEmpty() && m_pairStore->keyState() == PairedDeviceStore::KeyState::Pending) {
            for (const PairedDevice &device : m_pairStore->pairedDevices())
                waitForKey = waitForKey || (device.slot == slot && !device.account.isEmpty());
        }
        if (!waitForKey) {
            requestDeviceMac(m_currentIp, account, password, slot);
        } else {
            // The slot's password is sealed and its key not here yet: ask
            // once it is, while the same unit is still in that slot.
            disconnect(m_macKeyWait);
            const QString ip = m_currentIp;
            m_macKeyWait = m_pairStore->connectKeyFetched(this, [this, ip, slot] {
                disconnect(m_macKeyWait);
                m_macKeyWait = {};
                if (m_pairStore->keyState() != PairedDeviceStore::KeyState::Ready) {
                    qInfo() << "No key for the stored login: the unit's MAC address is not asked for.";
                    return;
                }
                if (m_pairStore->deviceIp(slot).compare(ip, Qt::CaseInsensitive) != 0)
                    return;
                requestDeviceMac(
                    ip, m_pairStore->deviceAccount(slot), m_pairStore->devicePassword(slot), slot);
            });
        }
    }
    m_pairIp.clear();
    m_pairModel.clear();
    storeInSlot(m_pairSlot, m_currentModel, m_currentIp, m_currentMac);
    m_pairLoginReported = false;
    // The unit on screen is the one watched, sent the hotkeys and opened at
    // the next start.
    if (m_pairSlot != 0)
        m_pairStore->setLaunchIndex(m_pairSlot);
}
