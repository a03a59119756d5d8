// The pairing flow behind "Start Pairing".
#include "confirmdialog.h"
#include "devicelistitem.h"
#include "mainwindow.h"
#include "paireddevicestore.h"
#include "typedaddress.h"

#include <QDebug>
#include <QListWidget>

namespace {
constexpr int PageManual = 1; // inner stack: the typed-address page
constexpr int CornerClose = 1; // corner stack: the close button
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
    checkDeviceVersion(m_pairIp);
    m_checking = false;

    // The window stayed live during the checks: a tab switch or a reopened
    // page has dropped the choice, and nothing is left to store or open.
    if (m_pairIp.isEmpty()) {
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
        m_pairStore->saveDevice(slot, m_pairModel, m_pairIp, m_pairMac);
        dropPairingChoice();
        refreshSysPage();
        ui.stackedWidget_2->setCurrentIndex(1);
        runAskedDecision();
        return;
    }

    // The device opens through the decision, which also stands for any asked
    // for during the checks.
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
    if (!checkDeviceModel(address))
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
    m_pairStore->saveDevice(m_pairSlot, m_currentModel, m_currentIp, m_currentMac);
}
