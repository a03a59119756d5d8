// The pairing page's search side: tabs, found-device list, typed address.
#include "devicelistitem.h"
#include "devicerowfitter.h"
#include "linkidentity.h"
#include "mainwindow.h"
#include "paireddevicestore.h"
#include "slicedjob.h"
#include "utilitysearch.h"

#include <QDateTime>
#include <QDebug>
#include <QListWidgetItem>
#include <QStringList>
#include <QTime>
#include <QTimer>

#include <memory>

namespace {

const QString ActiveUnderline = QStringLiteral("border-bottom:2px solid #44b3ff;");
const QString OtherUnderline = QStringLiteral("border-bottom:2px solid transparent;");
const QString ActiveCaption = QStringLiteral(
    "QLabel{color:#44b3ff;font: 13.5pt \"Arial\";}QLabel:disabled{color:#ffffff; font: 13.5pt \"Arial\";}");
const QString OtherCaption = QStringLiteral(
    "QLabel{color:#ffffff;font: 13.5pt \"Arial\";}QLabel:disabled{color:#ffffff; font: 13.5pt \"Arial\";}");
const QString HoverCaption = QStringLiteral(
    "QLabel{color:#44b3ff;font: 13.5pt \"Arial\";}QLabel:disabled{color:#969696; font: 13.5pt \"Arial\";}");
const QString LeftCaption = QStringLiteral(
    "QLabel{color:#969696;font: 13.5pt \"Arial\";}QLabel:disabled{color:#969696; font: 13.5pt \"Arial\";}");

constexpr int PageAuto = 0;
constexpr int PageManual = 1;
constexpr int PageProgress = 2;
constexpr int PairSlots = 3;
// How long a contact with a unit's address may take: on the LAN a host that
// is there answers within milliseconds.
constexpr int ContactLimitMs = 1500;
// A claim that was not followed is not tried again for this long.
constexpr qint64 RecheckAfterMs = 30000;

bool isRdFamily(const SearchDeviceInfo &info)
{
    return info.productName.contains(QLatin1String("RD"));
}

// A paired unit (its stored MAC, letter case aside) heard at another address.
bool heardElsewhere(const SearchDeviceInfo &info, const QString &mac, const QString &storedIp)
{
    return info.macAddress.compare(mac, Qt::CaseInsensitive) == 0 && info.ipAddress != storedIp;
}

QString claimKey(const QString &mac, const QString &ip)
{
    return mac.toLower() + QLatin1Char('@') + ip;
}

QString timeOfDay()
{
    return QTime::currentTime().toString(QStringLiteral("hh:mm:ss,zzz"));
}

} // namespace

QList<SearchDeviceInfo> MainWindow::engineDeviceList() const
{
    QList<SearchDeviceInfo> list;
    // Background copies run without an engine: nothing has been heard.
    if (m_utilitySearch)
        m_utilitySearch->getDeviceList(list);
    return list;
}

QString MainWindow::heardAtOtherAddress(int slot) const
{
    const QString mac = m_pairStore->deviceMac(slot);
    if (mac.isEmpty())
        return QString();
    const QString storedIp = m_pairStore->deviceIp(slot);
    for (const SearchDeviceInfo &info : engineDeviceList()) {
        if (isRdFamily(info) && heardElsewhere(info, mac, storedIp) && !claimSetAside(mac, info.ipAddress))
            return info.ipAddress;
    }
    return QString();
}

bool MainWindow::claimSetAside(const QString &mac, const QString &ip) const
{
    const auto it = m_setAsideClaims.constFind(claimKey(mac, ip));
    return it != m_setAsideClaims.constEnd() && QDateTime::currentMSecsSinceEpoch() < it.value();
}

void MainWindow::tabAutoClicked()
{
    if (m_searchMode == 0)
        return;
    m_searchMode = 0;
    // The bar is emptied before its page shows: a bar that is shown paints
    // itself at once inside setValue, and with it the whole new page; hidden,
    // it leaves the page to be painted once, after this call.
    ui.progressBar->setValue(0);
    ui.stackedWidget->setCurrentIndex(PageProgress);
    startSearchDevice();

    m_progressStep = 0;
    if (ui.stackedWidget->currentIndex() == PageProgress) {
        if (m_progressTimer->isActive())
            m_progressTimer->stop();
        m_progressTimer->start();
    }
    m_openAutoTabTimer->start();

    ui.widget_5->setStyleSheet(ActiveUnderline);
    ui.widget_6->setStyleSheet(OtherUnderline);
    ui.lbAuto->setStyleSheet(ActiveCaption);
    ui.lbManual->setStyleSheet(OtherCaption);

    ui.lineEditInputIp->clear();
    letGoOfPairingPage();
    m_pairIp.clear();
    m_pairMac.clear();
}

void MainWindow::tabManualClicked()
{
    if (m_searchMode == 1)
        return;
    m_searchMode = 1;
    if (m_openAutoTabTimer->isActive())
        m_openAutoTabTimer->stop();

    ui.widget_5->setStyleSheet(OtherUnderline);
    ui.widget_6->setStyleSheet(ActiveUnderline);
    ui.lbAuto->setStyleSheet(OtherCaption);
    ui.lbManual->setStyleSheet(ActiveCaption);

    ui.lbErrorMsg->hide();
    ui.stackedWidget->setCurrentIndex(PageManual);
    ui.lineEditInputIp->clear();
    letGoOfPairingPage();
    m_pairIp.clear();
    m_pairMac.clear();
}

void MainWindow::lbAutoSetEnterState()
{
    if (m_searchMode == 1)
        ui.lbAuto->setStyleSheet(HoverCaption);
}

void MainWindow::lbAutoSetLeaveState()
{
    if (m_searchMode == 1)
        ui.lbAuto->setStyleSheet(LeftCaption);
}

void MainWindow::lbManualSetEnterState()
{
    if (m_searchMode == 0)
        ui.lbManual->setStyleSheet(HoverCaption);
}

void MainWindow::lbManualSetLeaveState()
{
    if (m_searchMode == 0)
        ui.lbManual->setStyleSheet(LeftCaption);
}

void MainWindow::on_btnRefresh_clicked()
{
    m_searchMode = -1;
    ui.btnPair->setEnabled(false);
    tabAutoClicked();
}

void MainWindow::onListItemClicked(QListWidgetItem *item)
{
    if (!item)
        return;
    for (int i = 0; i < m_deviceCount; ++i) {
        if (ui.listWidget->item(i) != item)
            continue;
        auto *row = qobject_cast<DeviceListItem *>(ui.listWidget->itemWidget(item));
        if (!row)
            return;
        row->setSelected(true);
        m_pairModel = row->getModelName();
        if (row->getIpAddress() != m_pairIp)
            letGoOfPairingPage();
        m_pairIp = row->getIpAddress();
        m_pairMac = row->getMacAddress();
        ui.btnPair->setEnabled(true);
        return;
    }
}

void MainWindow::currentItemChanged(QListWidgetItem *, QListWidgetItem *previous)
{
    if (!previous)
        return;
    for (int i = 0; i < m_deviceCount; ++i) {
        if (ui.listWidget->item(i) != previous)
            continue;
        if (auto *row = qobject_cast<DeviceListItem *>(ui.listWidget->itemWidget(previous)))
            row->setSelected(false);
        return;
    }
}

void MainWindow::on_lineEditInputIp_textChanged(QString arg1)
{
    ui.btnPair->setEnabled(!arg1.isEmpty());
}

void MainWindow::openAutoTab()
{
    ui.stackedWidget->setCurrentIndex(PageAuto);
}

void MainWindow::setProgressStep()
{
    m_progressStep += 25;
    ui.progressBar->setValue(m_progressStep);
    if (m_progressStep >= 100 || ui.stackedWidget->currentIndex() != PageProgress) {
        m_progressTimer->stop();
        m_progressStep = 0;
    }
}

void MainWindow::startSearchDevice()
{
    qDebug().noquote() << timeOfDay() + QStringLiteral(" startSearchDevice()");
    const QList<SearchDeviceInfo> found = engineDeviceList();

    SlicedJob *rowJob = SlicedJob::of(ui.listWidget, QStringLiteral("deviceRowJob"));
    rowJob->stop();
    // Every row still in the list is an old one from here on.
    m_deviceItemList.clear();
    m_deviceCount = 0;

    QStringList pairedIps;
    for (int slot = 1; slot <= PairSlots; ++slot) {
        const QString ip = m_pairStore->deviceIp(slot);
        if (!ip.isEmpty())
            pairedIps << ip;
    }

    struct Pending
    {
        QList<SearchDeviceInfo> units;
        int next = 0;
    };
    auto pending = std::make_shared<Pending>();
    for (const SearchDeviceInfo &info : found) {
        if (isRdFamily(info) && !pairedIps.contains(info.ipAddress))
            pending->units.append(info);
    }
    ui.stackedWidget_3->setCurrentIndex(pending->units.isEmpty() ? 1 : 0);
    if (pending->units.isEmpty() && ui.listWidget->count() == 0)
        return;

    // The old rows go first, each with its widget, and only then are the new
    // ones made: the list's own clear() would leave the widgets to a deferred
    // delete, alive beside the new rows until the rebuild is over. Both run
    // over several turns of the event loop, the first steps now, behind the
    // scanning page. Rows past the first slice's worth wait until the list
    // shows and are shown one by one as they are made: a list that shows
    // with hundreds of rows at once stalls the window.
    rowJob->start([this, pending] {
        using Step = SlicedJob::Step;
        if (m_deviceCount == 0 && ui.listWidget->count() > 0) {
            const int last = ui.listWidget->count() - 1;
            QListWidgetItem *item = ui.listWidget->item(last);
            delete ui.listWidget->itemWidget(item);
            delete item;
            return last > 0 || !pending->units.isEmpty() ? Step::More : Step::Done;
        }
        if (m_deviceCount >= SlicedJob::SliceSteps && !ui.listWidget->isVisible())
            return Step::Wait;
        const SearchDeviceInfo &info = pending->units.at(pending->next++);
        ++m_deviceCount;
        auto *row = new DeviceListItem(info.modelName, info.ipAddress, info.macAddress);
        auto *item = new QListWidgetItem(ui.listWidget);
        const QSize size = DeviceRowFitter::rowSize(ui.listWidget);
        item->setSizeHint(size);
        row->setWidgetSize(size);
        row->setFixedSize(size);
        row->setListItem(item);
        ui.listWidget->setItemWidget(item, row);
        // Styled now, in its slice, rather than all rows at once when the list shows.
        row->ensurePolished();
        m_deviceItemList.append(row);
        if (m_deviceCount == 1)
            ui.listWidget->scrollToItem(item);
        return pending->next < pending->units.size() ? Step::More : Step::Done;
    });
}

void MainWindow::searchDevice()
{
    qDebug().noquote() << timeOfDay() + QStringLiteral(" searchDevice()");
    const QList<SearchDeviceInfo> found = engineDeviceList();
    searchDeviceList.clear();
    for (const SearchDeviceInfo &info : found) {
        if (!isRdFamily(info))
            continue;
        qDebug() << "ip =" << info.ipAddress << ", mac =" << info.macAddress;
        searchDeviceList.append(info);
    }
    qDebug() << "searchDeviceList size =" << searchDeviceList.size();
}

void MainWindow::updateRecordInfo()
{
    qDebug() << "updateRecordInfo()";
    // Its contacts wait in a local loop; a decision asked for meanwhile waits
    // for the slots to be settled, and this is not entered twice.
    if (m_followingUnits)
        return;
    m_followingUnits = true;
    const bool deciding = m_checking;
    m_checking = true;
    for (int slot = 1; slot <= PairSlots; ++slot)
        followSlotUnit(slot);
    m_checking = deciding;
    m_followingUnits = false;
    if (!deciding)
        runAskedDecision();
}

void MainWindow::followSlotUnit(int slot)
{
    const QString mac = m_pairStore->deviceMac(slot);
    const QString storedIp = m_pairStore->deviceIp(slot);
    if (mac.isEmpty())
        return; // nothing to know the unit by
    QStringList candidates;
    for (const SearchDeviceInfo &info : qAsConst(searchDeviceList)) {
        if (heardElsewhere(info, mac, storedIp) && !candidates.contains(info.ipAddress)
            && !claimSetAside(mac, info.ipAddress))
            candidates << info.ipAddress;
    }
    if (candidates.isEmpty())
        return;

    const QHash<QString, LinkIdentity::Seen> seen = LinkIdentity::reach(candidates, ContactLimitMs);
    // The stored address is asked only once a candidate is the paired unit.
    LinkIdentity::Seen stored;
    bool storedAsked = false;
    for (const QString &ip : qAsConst(candidates)) {
        const LinkIdentity::Seen &there = seen.value(ip);
        if (there.answered && !storedIp.isEmpty() && !storedAsked
            && LinkIdentity::judge(mac, there, LinkIdentity::Seen()) == LinkIdentity::Verdict::Follow) {
            stored = LinkIdentity::reach({ storedIp }, ContactLimitMs).value(storedIp);
            storedAsked = true;
        }
        QString why;
        switch (LinkIdentity::judge(mac, there, stored)) {
        case LinkIdentity::Verdict::Follow:
            // Another network is another segment, where a copied MAC takes
            // nothing from the unit: only the user moves the slot there.
            if (!SlotProof::sameNetwork(storedIp, ip, m_slotProof.networks())) {
                offerOtherNetwork(slot, ip);
                why = QStringLiteral("it is on another network than the stored address %1").arg(storedIp);
                break;
            }
            qDebug() << "update ip from" << storedIp << " to" << ip;
            m_pairStore->setDeviceIp(slot, ip);
            return;
        case LinkIdentity::Verdict::NoAnswer:
            why = QStringLiteral("no answer there, paired MAC %1").arg(mac);
            break;
        case LinkIdentity::Verdict::OtherHost:
            why = QStringLiteral("its link-layer MAC %1 is not the paired MAC %2")
                      .arg(there.mac.isEmpty() ? QStringLiteral("(none)") : there.mac, mac);
            break;
        case LinkIdentity::Verdict::StillThere:
            why = QStringLiteral("MAC %1 still answers at the stored address %2").arg(there.mac, storedIp);
            break;
        }
        qDebug().nospace() << "not following slot " << slot << " to " << ip << ": " << qUtf8Printable(why);
        m_setAsideClaims.insert(claimKey(mac, ip), QDateTime::currentMSecsSinceEpoch() + RecheckAfterMs);
    }
}
