// The pairing page's search side in-process on the lab's display, with the
// real search engine hearing simulated units on the unit side.
#include "devicelistitem.h"
#include "labwindow.h"
#include "mainwindow.h"
#include "paireddevicestore.h"
#include "searchreplybuilder.h"
#include "simclient.h"
#include "slicedjob.h"
#include "testmain.h"
#include "utilitysearch.h"

#include <QElapsedTimer>
#include <QJsonObject>
#include <QListWidget>
#include <QPointer>
#include <QTimer>

#include <memory>

namespace {
const QString IpA = QStringLiteral("10.77.0.10");
const QString IpB = QStringLiteral("10.77.0.11");
const QString IpC = QStringLiteral("10.77.0.12");
const QString MovedIpA = QStringLiteral("10.77.0.20");
const QString MacA = QStringLiteral("02:52:44:00:00:0a");
const QString MacB = QStringLiteral("02:52:44:00:00:0b");
const QString MacC = QStringLiteral("02:52:44:00:00:0c");

const QString ActiveCaption = QStringLiteral(
    "QLabel{color:#44b3ff;font: 13.5pt \"Arial\";}QLabel:disabled{color:#ffffff; font: 13.5pt \"Arial\";}");
const QString OtherCaption = QStringLiteral(
    "QLabel{color:#ffffff;font: 13.5pt \"Arial\";}QLabel:disabled{color:#ffffff; font: 13.5pt \"Arial\";}");
const QString HoverCaption = QStringLiteral(
    "QLabel{color:#44b3ff;font: 13.5pt \"Arial\";}QLabel:disabled{color:#969696; font: 13.5pt \"Arial\";}");
const QString LeftCaption = QStringLiteral(
    "QLabel{color:#969696;font: 13.5pt \"Arial\";}QLabel:disabled{color:#969696; font: 13.5pt \"Arial\";}");

QStringList engineRows()
{
    QList<SearchDeviceInfo> list;
    UtilitySearch::getInstance()->getDeviceList(list);
    QStringList out;
    for (const SearchDeviceInfo &d : list)
        out << d.productName + QLatin1Char(' ') + d.ipAddress;
    out.sort();
    return out;
}

QStringList shownRows(MainWindow &w)
{
    QStringList out;
    for (DeviceListItem *row : w.deviceRows())
        out << row->getModelName() + QLatin1Char(' ') + row->getIpAddress();
    return out;
}

QTimer *timerOf(MainWindow &w, int interval)
{
    for (QTimer *t : w.findChildren<QTimer *>(QString(), Qt::FindDirectChildrenOnly))
        if (t->interval() == interval)
            return t;
    return nullptr;
}

// Hands replies to the shared engine as its sockets would.
struct Feed : UtilitySearch
{
    static void reply(const QByteArray &datagram)
    {
        (UtilitySearch::getInstance()->*(&Feed::handleSearchReply))(datagram);
    }
};

}

class TestSearchPage : public QObject
{
    Q_OBJECT
private slots:
    void initTestCase();
    void init();
    void cleanup();
    void listShowsUnpairedRdUnitsAfterScanning();
    void emptyList_data();
    void emptyList();
    void rowsFollowTheListWidth();
    void choosingARow();
    void ipFieldEnablesPairing_data();
    void ipFieldEnablesPairing();
    void tabSwitchesAndHover_data();
    void tabSwitchesAndHover();
    void progressSteps();
    void pairedUnitFollowedToItsNewAddress();
    // The last two leave units in the shared engine.
    void longListAndLongNames();
    void unitOnlyOnTheSecondNetwork();

private:
    // A window on the shared engine, shown, once the start path has opened
    // its Auto Search tab.
    std::unique_ptr<MainWindow> searchPageWindow();

    std::unique_ptr<SimClient> m_sim;
    PairedDeviceStore *m_store = nullptr;
};

void TestSearchPage::initTestCase()
{
    RDCP_REQUIRE_LAB();
    // Units answer a broadcast in no set order, and the list keeps the order
    // of the first answers: each unit joins once the one before it is listed,
    // so the rows come in the order the cases expect.
    m_sim.reset(new SimClient({ SimClient::unit(IpA, { { "id", "a" }, { "mac", MacA } }) }));
    QVERIFY2(LabWindow::startUnits(*m_sim, LabWindow::Search::On), qPrintable(m_sim->errorString()));
    m_store = new PairedDeviceStore; // the window's file: each test executable has folders of its own
    QStringList listed { "RD210 " + IpA };
    QTRY_COMPARE_WITH_TIMEOUT(engineRows(), listed, 5000);
    const QList<QPair<QJsonObject, QString>> later {
        { SimClient::unit(IpB, { { "id", "b" }, { "mac", MacB }, { "model", "RD210B" } }), "RD210 " + IpB },
        // Another product; "rd" in lower case does not make it one of ours.
        { SimClient::unit(IpC, { { "id", "c" }, { "mac", MacC }, { "product", "rdcam" }, { "model", "RDX" } }),
            "rdcam " + IpC },
    };
    for (const auto &unit : later) {
        QVERIFY(m_sim->addUnit(unit.first));
        UtilitySearch::getInstance()->restartSearch();
        listed << unit.second;
        QTRY_COMPARE_WITH_TIMEOUT(engineRows(), listed, 5000);
    }
}

void TestSearchPage::init()
{
    LabWindow::clearSlots(m_store);
}

void TestSearchPage::cleanup()
{
    if (m_store)
        LabWindow::clearSlots(m_store);
}

std::unique_ptr<MainWindow> TestSearchPage::searchPageWindow()
{
    auto w = LabWindow::shownWindow();
    if (!w)
        return nullptr;
    // Two seconds on, the first page decision opens the tab and starts the scan.
    QTimer *openAutoTab = timerOf(*w, 1600);
    if (!QTest::qWaitFor([&] { return openAutoTab->isActive(); }, 4000))
        return nullptr;
    return w;
}

void TestSearchPage::listShowsUnpairedRdUnitsAfterScanning()
{
    // In slot 2 with no launch slot: the first decision has no device to open.
    m_store->saveDevice(2, QStringLiteral("RD210"), IpA, MacA);
    MainWindow w;
    w.initUtilitySearch(); // and, two seconds on, the first page decision
    Ui::MainWindow &ui = w.form();
    QTRY_COMPARE_WITH_TIMEOUT(ui.stackedWidget_2->currentIndex(), 0, 4000);
    QElapsedTimer clock;
    clock.start();
    QTRY_COMPARE_WITH_TIMEOUT(ui.listWidget->count(), 1, 1000);

    // Built at once, behind the progress page.
    QCOMPARE(w.searchMode(), 0);
    QCOMPARE(ui.stackedWidget->currentIndex(), 2);
    QCOMPARE(ui.progressBar->value(), 0);
    QVERIFY(!ui.btnPair->isEnabled());
    QCOMPARE(shownRows(w), QStringList { "RD210B " + IpB });
    QCOMPARE(ui.stackedWidget_3->currentIndex(), 0);

    // The scanning page fills in four steps and gives way to the list after 1.6 s.
    QTRY_COMPARE_WITH_TIMEOUT(ui.stackedWidget->currentIndex(), 0, 4000);
    QVERIFY2(clock.elapsed() >= 1500, qPrintable(QString::number(clock.elapsed())));
    QTRY_COMPARE_WITH_TIMEOUT(ui.progressBar->value(), 100, 1000);
    QTRY_VERIFY_WITH_TIMEOUT(!timerOf(w, 400)->isActive(), 1000);

    // The constructor's first search ran too: the RD units, paired or not.
    QCOMPARE(w.foundDevices().size(), 2);
    for (const SearchDeviceInfo &d : w.foundDevices())
        QCOMPARE(d.productName, QStringLiteral("RD210"));
}

void TestSearchPage::emptyList_data()
{
    QTest::addColumn<bool>("engine");
    QTest::addColumn<QStringList>("paired");
    QTest::newRow("no engine") << false << QStringList();
    QTest::newRow("all paired") << true << QStringList { IpA, IpB };
}

void TestSearchPage::emptyList()
{
    QFETCH(bool, engine);
    QFETCH(QStringList, paired);
    for (int i = 0; i < paired.size(); ++i)
        m_store->saveDevice(i + 1, QStringLiteral("RD210"), paired[i], QString());
    MainWindow w;
    if (engine)
        w.initUtilitySearch();
    w.on_btnRefresh_clicked();
    Ui::MainWindow &ui = w.form();
    QCOMPARE(ui.listWidget->count(), 0);
    QVERIFY(w.deviceRows().isEmpty());
    QCOMPARE(ui.stackedWidget_3->currentIndex(), 1);
    QVERIFY(ui.label_6->text().contains(QLatin1String("No available devices found")));
    QVERIFY(!ui.btnPair->isEnabled());
    w.searchDevice();
    w.updateRecordInfo();
    QCOMPARE(w.foundDevices().size(), engine ? 2 : 0);
    // Nothing to click on: a stray signal changes nothing.
    QListWidgetItem stray;
    w.onListItemClicked(&stray);
    w.currentItemChanged(nullptr, &stray);
    QVERIFY(w.pairIp().isEmpty());
    QVERIFY(!ui.btnPair->isEnabled());
}

void TestSearchPage::rowsFollowTheListWidth()
{
    auto w = searchPageWindow();
    QVERIFY(w);
    Ui::MainWindow &ui = w->form();
    QTRY_COMPARE_WITH_TIMEOUT(ui.stackedWidget->currentIndex(), 0, 4000);
    QCOMPARE(w->deviceRows().size(), 2);
    auto rowsFit = [&] {
        const QSize expected(ui.listWidget->width() - 10, 62);
        for (int i = 0; i < ui.listWidget->count(); ++i) {
            DeviceListItem *row = w->deviceRows().at(i);
            if (ui.listWidget->item(i)->sizeHint() != expected || row->size() != expected
                || row->widget->size() != expected
                || ui.listWidget->itemWidget(ui.listWidget->item(i)) != row)
                return false;
        }
        return true;
    };
    QVERIFY(rowsFit());
    for (const QSize &size : { QSize(1900, 1040), QSize(1250, 900) }) {
        const int before = ui.listWidget->width();
        w->resize(size);
        QTRY_VERIFY_WITH_TIMEOUT(ui.listWidget->width() != before, 2000);
        QTRY_VERIFY_WITH_TIMEOUT(rowsFit(), 2000);
    }

    // Resized while another tab shows: the list has a stale width until it is
    // shown again, and the rows made behind the scanning page follow it then.
    w->tabManualClicked();
    w->resize(1700, 1000);
    w->tabAutoClicked();
    QTRY_COMPARE_WITH_TIMEOUT(ui.stackedWidget->currentIndex(), 0, 4000);
    QTRY_VERIFY_WITH_TIMEOUT(rowsFit(), 2000);

    // Rows as wide as the list do not make the list itself grow.
    const int width = ui.listWidget->width();
    w->on_btnRefresh_clicked();
    QTRY_COMPARE_WITH_TIMEOUT(ui.stackedWidget->currentIndex(), 0, 4000);
    for (int round = 0; round < 3; ++round) // layout requests the new rows caused, and theirs
        QCoreApplication::sendPostedEvents(nullptr, QEvent::LayoutRequest);
    QCOMPARE(ui.listWidget->width(), width);
    QVERIFY(rowsFit());
}

void TestSearchPage::choosingARow()
{
    auto w = searchPageWindow();
    QVERIFY(w);
    Ui::MainWindow &ui = w->form();
    QTRY_COMPARE_WITH_TIMEOUT(ui.stackedWidget->currentIndex(), 0, 4000);
    QCOMPARE(shownRows(*w), QStringList({ "RD210 " + IpA, "RD210B " + IpB }));
    QVERIFY(!ui.btnPair->isEnabled());

    auto click = [&](int row) {
        const QRect r = ui.listWidget->visualItemRect(ui.listWidget->item(row));
        QTest::mouseClick(ui.listWidget->viewport(), Qt::LeftButton, {}, r.center());
    };
    auto chosen = [&](int row) { return w->deviceRows().at(row)->widget->styleSheet().contains("#009bef"); };

    click(1);
    QCOMPARE(w->pairIp(), IpB);
    QCOMPARE(w->pairModel(), QStringLiteral("RD210B"));
    QCOMPARE(w->pairMac(), MacB);
    QVERIFY(ui.btnPair->isEnabled());
    QVERIFY(chosen(1));
    QVERIFY(!chosen(0));

    click(0);
    QCOMPARE(w->pairIp(), IpA);
    QCOMPARE(w->pairModel(), QStringLiteral("RD210"));
    QCOMPARE(w->pairMac(), MacA);
    QVERIFY(chosen(0));
    QVERIFY(!chosen(1));
    QVERIFY(w->deviceRows().at(1)->widget->styleSheet().contains("border-bottom:1px solid #565656"));

    // A tab switch forgets the address and MAC but keeps the model name. The
    // button stays as the chosen row left it: pressed with the field empty,
    // the pairing asks for an address.
    w->tabManualClicked();
    QVERIFY(ui.btnPair->isEnabled());
    QVERIFY(ui.lineEditInputIp->text().isEmpty());
    QVERIFY(w->pairIp().isEmpty());
    QVERIFY(w->pairMac().isEmpty());
    QCOMPARE(w->pairModel(), QStringLiteral("RD210"));
    w->tabAutoClicked();
    QVERIFY(w->pairIp().isEmpty());
    QVERIFY(w->pairMac().isEmpty());
    QCOMPARE(w->pairModel(), QStringLiteral("RD210"));
    QVERIFY(!chosen(0) && !chosen(1)); // rebuilt rows start unchosen
}

void TestSearchPage::ipFieldEnablesPairing_data()
{
    QTest::addColumn<QString>("typed");
    QTest::addColumn<bool>("enabled");
    QTest::newRow("address") << "10.77.0.10" << true;
    QTest::newRow("not checked here") << "no address" << true;
    QTest::newRow("blank") << " " << true;
}

void TestSearchPage::ipFieldEnablesPairing()
{
    QFETCH(QString, typed);
    QFETCH(bool, enabled);
    MainWindow w;
    Ui::MainWindow &ui = w.form();
    w.tabManualClicked();
    QCOMPARE(ui.stackedWidget->currentIndex(), 1);
    QVERIFY(!ui.btnPair->isEnabled());
    QTest::keyClicks(ui.lineEditInputIp, typed);
    QCOMPARE(ui.btnPair->isEnabled(), enabled);
    ui.lineEditInputIp->selectAll();
    QTest::keyClick(ui.lineEditInputIp, Qt::Key_Delete);
    QVERIFY(!ui.btnPair->isEnabled());

    // Opening the Auto Search tab empties the field.
    QTest::keyClicks(ui.lineEditInputIp, typed);
    w.tabAutoClicked();
    QVERIFY(ui.lineEditInputIp->text().isEmpty());
    QVERIFY(!ui.btnPair->isEnabled());
}

void TestSearchPage::tabSwitchesAndHover_data()
{
    QTest::addColumn<bool>("onManual");
    QTest::addColumn<QString>("label");
    QTest::addColumn<bool>("enter");
    QTest::addColumn<QString>("expected");
    QTest::newRow("auto: enter ip tab") << false << "lbManual" << true << HoverCaption;
    QTest::newRow("auto: leave ip tab") << false << "lbManual" << false << LeftCaption;
    QTest::newRow("auto: enter own tab") << false << "lbAuto" << true << ActiveCaption;
    QTest::newRow("auto: leave own tab") << false << "lbAuto" << false << ActiveCaption;
    QTest::newRow("ip: enter auto tab") << true << "lbAuto" << true << HoverCaption;
    QTest::newRow("ip: leave auto tab") << true << "lbAuto" << false << LeftCaption;
    QTest::newRow("ip: enter own tab") << true << "lbManual" << true << ActiveCaption;
    QTest::newRow("ip: leave own tab") << true << "lbManual" << false << ActiveCaption;
}

void TestSearchPage::tabSwitchesAndHover()
{
    QFETCH(bool, onManual);
    QFETCH(QString, label);
    QFETCH(bool, enter);
    QFETCH(QString, expected);
    auto w = std::make_unique<MainWindow>(); // no engine: the list stays empty
    w->on_btnRefresh_clicked();
    Ui::MainWindow &ui = w->form();
    QTimer *openAutoTab = timerOf(*w, 1600);
    QVERIFY(openAutoTab && openAutoTab->isSingleShot());
    QVERIFY(openAutoTab->isActive());
    QCOMPARE(w->searchMode(), 0);
    QCOMPARE(ui.widget_5->styleSheet(), QStringLiteral("border-bottom:2px solid #44b3ff;"));
    QCOMPARE(ui.widget_6->styleSheet(), QStringLiteral("border-bottom:2px solid transparent;"));
    QCOMPARE(ui.lbAuto->styleSheet(), ActiveCaption);
    QCOMPARE(ui.lbManual->styleSheet(), OtherCaption);

    // The active tab again: nothing happens, not even a new scan.
    QVERIFY(QMetaObject::invokeMethod(w.get(), "openAutoTab"));
    QTest::mouseClick(ui.lbAuto, Qt::LeftButton);
    QCOMPARE(ui.stackedWidget->currentIndex(), 0);

    if (onManual) {
        ui.lbErrorMsg->show();
        w->on_btnRefresh_clicked();
        QCOMPARE(ui.stackedWidget->currentIndex(), 2);
        QVERIFY(openAutoTab->isActive());
        QTest::mouseClick(ui.lbManual, Qt::LeftButton);
        QCOMPARE(w->searchMode(), 1);
        QVERIFY(!openAutoTab->isActive());
        QCOMPARE(ui.stackedWidget->currentIndex(), 1);
        QVERIFY(ui.lbErrorMsg->isHidden());
        QCOMPARE(ui.widget_5->styleSheet(), QStringLiteral("border-bottom:2px solid transparent;"));
        QCOMPARE(ui.widget_6->styleSheet(), QStringLiteral("border-bottom:2px solid #44b3ff;"));
        QCOMPARE(ui.lbAuto->styleSheet(), OtherCaption);
        QCOMPARE(ui.lbManual->styleSheet(), ActiveCaption);
    }

    QWidget *caption = w->findChild<QWidget *>(label);
    QVERIFY(caption);
    QEvent crossing(enter ? QEvent::Enter : QEvent::Leave);
    QCoreApplication::sendEvent(caption, &crossing);
    QCOMPARE(caption->styleSheet(), expected);
}

void TestSearchPage::progressSteps()
{
    auto w = std::make_unique<MainWindow>();
    w->on_btnRefresh_clicked();
    Ui::MainWindow &ui = w->form();
    QTimer *progress = timerOf(*w, 400);
    QVERIFY(progress && !progress->isSingleShot());
    QVERIFY(progress->isActive());
    QCOMPARE(ui.progressBar->value(), 0);
    progress->stop(); // driven by hand from here
    for (int expected : { 25, 50, 75 }) {
        progress->start();
        QVERIFY(QMetaObject::invokeMethod(w.get(), "setProgressStep"));
        QCOMPARE(ui.progressBar->value(), expected);
        QVERIFY(progress->isActive());
        progress->stop();
    }
    progress->start();
    QVERIFY(QMetaObject::invokeMethod(w.get(), "setProgressStep"));
    QCOMPARE(ui.progressBar->value(), 100);
    QVERIFY(!progress->isActive());

    // Leaving the scanning page stops the bar at its next step; a new scan starts at 0.
    w->on_btnRefresh_clicked();
    progress->stop();
    progress->start();
    QVERIFY(QMetaObject::invokeMethod(w.get(), "setProgressStep"));
    QCOMPARE(ui.progressBar->value(), 25);
    w->tabManualClicked();
    QVERIFY(QMetaObject::invokeMethod(w.get(), "setProgressStep"));
    QVERIFY(!progress->isActive());
    w->tabAutoClicked();
    QCOMPARE(ui.progressBar->value(), 0);
    QVERIFY(QMetaObject::invokeMethod(w.get(), "setProgressStep"));
    QCOMPARE(ui.progressBar->value(), 25);
}

void TestSearchPage::pairedUnitFollowedToItsNewAddress()
{
    // Slot 1 is unit A, stored with its MAC in capitals; slot 2 was paired by
    // a typed address (no MAC yet); slot 3 has the MAC of another product.
    m_store->saveDevice(1, QStringLiteral("RD210"), IpA, MacA.toUpper());
    m_store->saveDevice(2, QStringLiteral("RD210B"), QStringLiteral("10.77.0.29"), QString());
    m_store->saveDevice(3, QStringLiteral("RDX"), QStringLiteral("10.77.0.28"), MacC);

    // Heard where it is stored: nothing is written.
    {
        MainWindow w;
        w.initUtilitySearch();
        w.searchDevice();
        QCOMPARE(w.foundDevices().size(), 2);
        w.updateRecordInfo();
        QCOMPARE(m_store->deviceIp(1), IpA);
    }

    QVERIFY(m_sim->moveUnit(QStringLiteral("a"), MovedIpA));
    UtilitySearch::getInstance()->restartSearch();
    QTRY_VERIFY_WITH_TIMEOUT(engineRows().contains("RD210 " + MovedIpA), 5000);

    // The window's first search, a second after it is made, follows the move,
    // once the stored address has had its 1.5 s to answer.
    {
        MainWindow w;
        w.initUtilitySearch();
        QTest::ignoreMessage(
            QtDebugMsg, qPrintable(QStringLiteral("update ip from \"%1\"  to \"%2\"").arg(IpA, MovedIpA)));
        QTRY_COMPARE_WITH_TIMEOUT(m_store->deviceIp(1), MovedIpA, 8000);
        QCOMPARE(m_store->deviceMac(1), MacA.toUpper());
        QCOMPARE(m_store->deviceIp(2), QStringLiteral("10.77.0.29"));
        QCOMPARE(m_store->deviceIp(3), QStringLiteral("10.77.0.28"));

        // Not listed for pairing at its new address either: it is paired there now.
        w.on_btnRefresh_clicked();
        QCOMPARE(shownRows(w), QStringList { "RD210B " + IpB });
    }

    QVERIFY(m_sim->moveUnit(QStringLiteral("a"), IpA));
    UtilitySearch::getInstance()->restartSearch();
    QTRY_VERIFY_WITH_TIMEOUT(engineRows().contains("RD210 " + IpA), 5000);
}

void TestSearchPage::longListAndLongNames()
{
    auto w = searchPageWindow();
    QVERIFY(w);
    Ui::MainWindow &ui = w->form();
    QTRY_COMPARE_WITH_TIMEOUT(ui.stackedWidget->currentIndex(), 0, 4000);

    const QByteArray longModel = "RD210 Tracker " + QByteArray(160, 'W'); // runs on to the datagram's end
    Feed::reply(buildSearchReply(
        QStringLiteral("02:00:00:00:ff:ff"), QStringLiteral("10.77.0.28"), "RD210", longModel));
    constexpr int Fakes = 300;
    QStringList expected { "RD210 " + IpA, "RD210B " + IpB, QString::fromLatin1(longModel) + " 10.77.0.28" };
    for (int i = 0; i < Fakes; ++i) {
        const QString ip = QStringLiteral("10.200.%1.%2").arg(i >> 8).arg(i & 0xff);
        Feed::reply(buildSearchReply(
            QString::asprintf("02:00:00:00:%02x:%02x", i >> 8, i & 0xff), ip, "RD210", "RD210"));
        expected << "RD210 " + ip;
    }

    // The rows are made a slice at a time, and the old ones are all gone
    // before the first new one is made.
    auto rowsNow = [&] {
        QList<QPointer<DeviceListItem>> rows;
        for (DeviceListItem *row : w->deviceRows())
            rows << row;
        return rows;
    };
    auto allGone = [](const QList<QPointer<DeviceListItem>> &rows) {
        return std::all_of(
            rows.begin(), rows.end(), [](const QPointer<DeviceListItem> &p) { return p.isNull(); });
    };
    QList<QPointer<DeviceListItem>> before = rowsNow();
    QCOMPARE(before.size(), 2);
    w->on_btnRefresh_clicked();
    QVERIFY(w->deviceRows().size() <= SlicedJob::SliceSteps);
    QCOMPARE(ui.stackedWidget_3->currentIndex(), 0);
    QTRY_VERIFY_WITH_TIMEOUT(!w->deviceRows().isEmpty(), 5000);
    QVERIFY(allGone(before));

    // A refresh while rows are still being made starts the list over, and
    // the hundreds of rows made so far go first too.
    QTRY_VERIFY_WITH_TIMEOUT(w->deviceRows().size() > 2 * SlicedJob::SliceSteps, 5000);
    QVERIFY(w->deviceRows().size() < expected.size());
    before = rowsNow();
    w->on_btnRefresh_clicked();
    QVERIFY(w->deviceRows().isEmpty());
    QTRY_VERIFY_WITH_TIMEOUT(!w->deviceRows().isEmpty(), 5000);
    QVERIFY(allGone(before));
    QTRY_COMPARE_WITH_TIMEOUT(ui.listWidget->count(), expected.size(), 10000);
    QCOMPARE(shownRows(*w), expected);
    for (int i = 0; i < ui.listWidget->count(); ++i)
        QCOMPARE(ui.listWidget->itemWidget(ui.listWidget->item(i)), w->deviceRows().at(i));

    // The long name is shortened inside its row, whole in the tool tip and
    // whole for the pairing.
    QTRY_COMPARE_WITH_TIMEOUT(ui.stackedWidget->currentIndex(), 0, 4000);
    DeviceListItem *longRow = w->deviceRows().at(2);
    ui.listWidget->scrollToItem(ui.listWidget->item(2));
    QTRY_VERIFY_WITH_TIMEOUT(longRow->lbModel->text().endsWith(QChar(0x2026)), 2000);
    const QRect label = longRow->lbModel->contentsRect();
    QVERIFY(longRow->lbModel->fontMetrics().horizontalAdvance(longRow->lbModel->text()) <= label.width());
    // It takes no more room than a short name does.
    QCOMPARE(longRow->lbModel->geometry(), w->deviceRows().at(0)->lbModel->geometry());
    QVERIFY(longRow->lbModel->mapTo(longRow, label.topRight()).x() < longRow->width());
    qInfo("row %d px wide, name %d px", longRow->width(), label.width());
    QCOMPARE(longRow->toolTip(), QString::fromLatin1(longModel));
    QCOMPARE(w->deviceRows().at(0)->lbModel->text(), QStringLiteral("RD210"));
    QVERIFY(w->deviceRows().at(0)->toolTip().isEmpty());
    w->onListItemClicked(ui.listWidget->item(2));
    QCOMPARE(w->pairModel(), QString::fromLatin1(longModel));
}

// The lab's computer has two networks; the default route, and with it the
// limited broadcast, leaves by the first one.
void TestSearchPage::unitOnlyOnTheSecondNetwork()
{
    const QString ip = QStringLiteral("10.78.0.15");
    QVERIFY(m_sim->addUnit(
        SimClient::unit(ip, { { "id", "d" }, { "mac", "02:52:44:00:01:0f" }, { "model", "RD210D" } })));
    auto w = searchPageWindow(); // its start sends the request three times
    QVERIFY(w);
    QTRY_VERIFY_WITH_TIMEOUT(engineRows().contains("RD210 " + ip), 5000);
    w->on_btnRefresh_clicked();
    QTRY_VERIFY_WITH_TIMEOUT(shownRows(*w).contains("RD210D " + ip), 10000);

    // What reached it: the broadcast of its own network, from the computer's
    // address there, each time the request went out.
    const QJsonArray heard = m_sim->record(QStringLiteral("d"), QStringLiteral("discovery"));
    QVERIFY(!heard.isEmpty());
    for (const QJsonValue &entry : heard) {
        const QJsonObject e = entry.toObject();
        QCOMPARE(e.value("to").toString(), QStringLiteral("10.78.0.255"));
        QVERIFY(e.value("from").toString().startsWith(QLatin1String("10.78.0.1:")));
        QVERIFY(e.value("answered").toBool());
    }
    QVERIFY(m_sim->removeUnit(QStringLiteral("d")));
}

RDCP_TEST_MAIN(TestSearchPage)
#include "tst_searchpage.moc"
