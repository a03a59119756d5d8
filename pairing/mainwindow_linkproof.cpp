// Whether the host at a slot's address is the slot's unit at the link layer,
// and what the program does when another device answers there.
#include "mainwindow.h"
#include "pagescript.h"
#include "paireddevicestore.h"
#include "startdecision.h"
#include "webengineviewobj.h"

#include <QDebug>
#include <QWebEnginePage>
#include <QWebEngineView>

bool MainWindow::proveSlot(int slot, const QString &ip)
{
    if (ip.isEmpty() || m_pairStore->deviceIp(slot) != ip)
        return true; // not the slot's address: nothing of the slot goes there
    const SlotProof::Result r
        = m_slotProof.prove(slot, ip, m_pairStore->deviceMac(slot), m_pairStore->acceptedLinkMac(slot));
    if (r.state == SlotProof::State::Proven)
        m_otherNetworkOffers.remove(slot); // the unit is back where it was
    return r.state != SlotProof::State::OtherHost;
}

bool MainWindow::slotTrusted(int slot, const QString &ip) const
{
    return m_pairStore->deviceIp(slot) == ip && m_slotProof.allows(slot, ip);
}

bool MainWindow::loginMayGo(int slot, const QString &ip)
{
    if (!m_pairIp.isEmpty() && ip == m_pairIp)
        return true; // the unit being paired: the user chose that address
    if (ip.isEmpty() || m_pairStore->deviceIp(slot) != ip)
        return false;
    // The caller has just had a contact there (the unit's page loaded, or
    // answered): an unproved result is proved from it, without waiting.
    const SlotProof::Result kept = m_slotProof.result(slot);
    if (kept.state == SlotProof::State::Unproved || kept.ip != ip)
        proveSlot(slot, ip);
    return slotTrusted(slot, ip);
}

void MainWindow::forgetSlotProof(int slot)
{
    if (slot == 0)
        m_slotProof.clearAll();
    else
        m_slotProof.clear(slot);
}

void MainWindow::closeHotkeyLink(const char *why)
{
    if (m_webSocket.state() == QAbstractSocket::UnconnectedState)
        return;
    qDebug() << "hotkey link closed:" << why;
    m_webSocket.abort();
}

void MainWindow::refuseOtherHost(int slot)
{
    closeHotkeyLink("another device answers at the unit's address");
    // Its page goes from the device view: nothing of it stays where the
    // bridge or a key could reach it.
    if (m_webView->url().host() == m_pairStore->deviceIp(slot)) {
        m_webViewObj->setAllowedOrigin(QUrl());
        m_webView->stop();
        m_webView->setUrl(QUrl(QStringLiteral("about:blank")));
    }
}

QString MainWindow::otherNetworkOffer(int slot) const
{
    return m_otherNetworkOffers.value(slot);
}

void MainWindow::offerOtherNetwork(int slot, const QString &ip)
{
    if (m_otherNetworkOffers.value(slot) == ip)
        return;
    qDebug().noquote() << QStringLiteral(
        "slot %1: its unit answers at %2 on another network: offered, not followed")
                              .arg(slot)
                              .arg(ip);
    m_otherNetworkOffers.insert(slot, ip);
    showProofOnOfflinePage();
}

void MainWindow::showProofOnOfflinePage()
{
    if (m_localPage != 0 || !localPageStarted() || m_modelMismatch)
        return;
    const int slot = StartDecision::shownSlot(m_pairStore->launchIndex());
    const SlotProof::Result r = m_slotProof.result(slot);
    if (r.state == SlotProof::State::OtherHost && r.ip == m_pairStore->deviceIp(slot)) {
        m_localWebView->page()->runJavaScript(PageScript::call(
            QStringLiteral("setOtherHost"), { r.ip, r.seenMac, m_pairStore->deviceMac(slot).toLower() }));
    }
    const QString offer = m_otherNetworkOffers.value(slot);
    if (!offer.isEmpty()) {
        const QString remark = m_pairStore->deviceRemark(slot);
        const QString name = remark.isEmpty() ? m_pairStore->deviceModel(slot) : remark;
        m_localWebView->page()->runJavaScript(
            PageScript::call(QStringLiteral("setOtherNetwork"), { name, offer }));
    }
}

void MainWindow::connectAnyway()
{
    const int slot = StartDecision::shownSlot(m_pairStore->launchIndex());
    const SlotProof::Result r = m_slotProof.result(slot);
    if (r.state != SlotProof::State::OtherHost || r.seenMac.isEmpty() || r.ip != m_pairStore->deviceIp(slot))
        return;
    qDebug().noquote() << QStringLiteral("slot %1: the user lets link-layer MAC %2 stand for the unit at %3")
                              .arg(slot)
                              .arg(r.seenMac, r.ip);
    m_pairStore->setAcceptedLinkMac(slot, r.seenMac);
    m_slotProof.clear(slot);
    startShowPage();
}

void MainWindow::useOtherNetwork()
{
    const int slot = StartDecision::shownSlot(m_pairStore->launchIndex());
    const QString ip = m_otherNetworkOffers.take(slot);
    if (ip.isEmpty() || m_pairStore->deviceIp(slot).isEmpty())
        return;
    qDebug() << "update ip from" << m_pairStore->deviceIp(slot) << " to" << ip << "(the user's choice)";
    m_pairStore->setDeviceIp(slot, ip);
    m_slotProof.clear(slot);
    startShowPage();
}
