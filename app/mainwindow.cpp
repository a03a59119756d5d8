#include "mainwindow.h"
#include "pages.h"

#include "briselwebenginepage.h"
#include "confirmdialog.h"
#include "dataprotection.h"
#include "desktoplanguage.h"
#include "devicelistitem.h"
#include "devicerowfitter.h"
#include "hook.h"
#include "networkinterfacemonitor.h"
#include "paireddevicestore.h"
#include "screenfit.h"
#include "startdecision.h"
#include "webchannelidle.h"
#include "webengineviewobj.h"
#include "windowimages.h"
#include "windowmanager.h"

#include <QAction>
#include <QApplication>
#include <QDebug>
#include <QHBoxLayout>
#include <QKeyEvent>
#include <QListWidgetItem>
#include <QLocalServer>
#include <QMenu>
#include <QNetworkConfigurationManager>
#include <QNetworkProxyFactory>
#include <QPointer>
#include <QPushButton>
#include <QSettings>
#include <QTimer>
#include <QTranslator>
#include <QUuid>
#include <QVBoxLayout>
#include <QWebChannel>
#include <QWebEngineProfile>
#include <QWebEngineSettings>
#include <QWebEngineView>

namespace {
constexpr quint64 HotkeyLinkMaxIncoming = 16 * 1024;
// Deletes a layout that is in no other layout when the window goes; one that
// is attached is deleted by the layout that holds it.
class DetachedLayoutGuard : public QObject
{
public:
    DetachedLayoutGuard(QLayout *layout, QObject *parent) : QObject(parent), m_layout(layout) {}
    ~DetachedLayoutGuard() override
    {
        if (m_layout && !m_layout->parent())
            delete m_layout.data();
    }

private:
    QPointer<QLayout> m_layout;
};
} // namespace

MainWindow::MainWindow(QWidget *parent) : QMainWindow(parent)
{
    reserveWindowImageCache();
    ui.setupUi(this);
    drawPageBackgrounds(ui.stackedWidget_2);
    drawPicture(ui.widget, QStringLiteral(":/resource/pair_rd_pc.png"));
    setWindowState(Qt::WindowMaximized);

    m_settings = new QSettings(PairedDeviceStore::settingsPath(), QSettings::IniFormat);
    m_hotkeyEnabled = m_settings->value(QStringLiteral("enable_hotKey"), QStringLiteral("1")).toInt() != 0;
    m_languageIndex = launchLanguage(*m_settings);
    m_deviceId = m_settings->value(QStringLiteral("key_device_id"), QString()).toString();
    if (m_deviceId.isEmpty()) {
        m_deviceId = QUuid::createUuid().toString(QUuid::WithBraces);
        m_settings->setValue(QStringLiteral("key_device_id"), m_deviceId);
        m_settings->sync();
    }

    m_hook = new Hook;
    if (m_hotkeyEnabled)
        m_hook->install();
    connect(m_hook, SIGNAL(sendKeyValue(int, bool, bool, bool)), this, SLOT(receiveKeyValue(int, bool, bool, bool)));
    connect(qApp, &QGuiApplication::applicationStateChanged, this,
            [this] { followKeyboardOwner(m_trayMenu && m_trayMenu->isVisible()); });

    createTrayMenu();
    connect(m_trayMenu, &QMenu::aboutToShow, this, [this] { followKeyboardOwner(true); });
    connect(m_trayMenu, &QMenu::aboutToHide, this, [this] { followKeyboardOwner(false); });
    createTrayIcon();

    m_confirmDialog = new ConfirmDialog(this);
    m_pairStore = new PairedDeviceStore;
    connect(DataProtector::platform(), &DataProtector::secretNotKept, this, &MainWindow::showPasswordNotKept);

    connect(ui.lbAuto, SIGNAL(clicked()), this, SLOT(tabAutoClicked()));
    connect(ui.lbManual, SIGNAL(clicked()), this, SLOT(tabManualClicked()));
    connect(ui.lbAuto, SIGNAL(mouseEnterLabel()), this, SLOT(lbAutoSetEnterState()));
    connect(ui.lbAuto, SIGNAL(mouseLeaveLabel()), this, SLOT(lbAutoSetLeaveState()));
    connect(ui.lbManual, SIGNAL(mouseEnterLabel()), this, SLOT(lbManualSetEnterState()));
    connect(ui.lbManual, SIGNAL(mouseLeaveLabel()), this, SLOT(lbManualSetLeaveState()));
    connect(m_confirmDialog, SIGNAL(closeSystemAndResetState()), this, SLOT(closeApplication()));
    connect(m_confirmDialog, SIGNAL(executeUnpair()), this, SLOT(prepareUnpair()));
    connect(m_confirmDialog, SIGNAL(executeSwitch()), this, SLOT(doSwitch()));
    connect(m_confirmDialog, SIGNAL(executeReset()), this, SLOT(doReset()));
    connect(m_confirmDialog, SIGNAL(restoreSelectedIdx()), this, SLOT(restoreSelectedIdx()));

    // Device view: outside any layout; resizeEvent sizes it.
    m_webPage = new BriselWebEnginePage;
    connect(m_webPage, &BriselWebEnginePage::newPageUrlChanged, this, &MainWindow::openUrl);
    // Made ahead of the view among pageWeb's children, so it goes first when the
    // window is destroyed and the new-window pages never outlive the view.
    auto *newWindowsCloser = new QObject(ui.pageWeb);
    connect(newWindowsCloser, &QObject::destroyed, m_webPage, [page = m_webPage] { page->closeNewWindows(); });
    m_webView = new QWebEngineView(ui.pageWeb);
    m_webView->setPage(m_webPage);
    QWebEngineSettings *webSettings = m_webView->page()->settings();
    webSettings->setAttribute(QWebEngineSettings::JavascriptEnabled, true);
    webSettings->setAttribute(QWebEngineSettings::WebGLEnabled, true);
    webSettings->setAttribute(QWebEngineSettings::ErrorPageEnabled, false);
    webSettings->setAttribute(QWebEngineSettings::PluginsEnabled, true);
    auto *webChannel = new QWebChannel(m_webView->page());
    m_webViewObj = new WebEngineViewObj;
    m_webViewObj->setObjectName(QStringLiteral("webView"));
    // Answers only the unit's pages; loadDevicePage names the unit's origin.
    m_webViewObj->attachPage(m_webPage);
    m_webViewObj->setLoginSlotSource([this] {
        m_pairLoginReported = !m_pairIp.isEmpty();
        return loginPairSlot();
    });
    m_webViewObj->setHostGate([this](const QString &host) {
        return loginMayGo(StartDecision::shownSlot(m_pairStore->launchIndex()), host);
    });
    webChannel->registerObject(QStringLiteral("webViewObj"), m_webViewObj);
    m_webView->setContextMenuPolicy(Qt::NoContextMenu);
    m_webView->page()->setWebChannel(webChannel);
    m_webView->page()->setBackgroundColor(Qt::transparent);

    QNetworkProxyFactory::setUseSystemConfiguration(false);

    // The unit's messages are not needed; a message or frame of more than a
    // few KiB ends the link instead of being gathered without end.
    m_webSocket.setMaxAllowedIncomingFrameSize(HotkeyLinkMaxIncoming);
    m_webSocket.setMaxAllowedIncomingMessageSize(HotkeyLinkMaxIncoming);
    connect(&m_webSocket, &QWebSocket::connected, &m_webSocket, [this] { onSocketConnected(); }, Qt::DirectConnection);
    connect(&m_webSocket, &QWebSocket::disconnected, &m_webSocket, [this] { socketClosed(); }, Qt::DirectConnection);

    m_checkTimer = new QTimer(this);
    m_checkTimer->setInterval(10000);
    connect(m_checkTimer, SIGNAL(timeout()), this, SLOT(checkNetworkAndDeviceConnection()));
    m_usedTimeTimer = new QTimer(this);
    // The use is told in whole minutes: a tick a minute counts them exactly as
    // one a second would, and wakes the program sixty times less.
    m_usedTimeTimer->setInterval(UsedTimeTickMs);
    connect(m_usedTimeTimer, SIGNAL(timeout()), this, SLOT(recordUsedTime()));

    connect(m_webView, &QWebEngineView::loadFinished, m_webView, [this](bool ok) { onWebViewLoadFinished(ok); },
            Qt::DirectConnection);
    QWebEngineProfile *profile = m_webView->page()->profile();
    // The profile is the process-wide default one: the window is the context,
    // so the connection goes with it.
    connect(profile, &QWebEngineProfile::downloadRequested, this,
            [this](QWebEngineDownloadItem *item) { onDownloadRequested(item); }, Qt::DirectConnection);

    connect(m_webViewObj, SIGNAL(showPairDevicePage(QString, bool, bool)), this, SLOT(showPairDevicePage(QString, bool, bool)));
    connect(m_webViewObj, SIGNAL(showPairDevicePage(QString, bool)), this, SLOT(showPairDevicePage(QString, bool)));
    connect(m_webViewObj, SIGNAL(sigNotifyUnpairDevice(QString, QString, bool)), this,
            SLOT(handleUnpairDevice(QString, QString, bool)));
    connect(m_webViewObj, SIGNAL(sigSwitchPairDevice(QString)), this, SLOT(handleSwitchPairDevice(QString)));
    connect(m_webViewObj, SIGNAL(sigLoginFail()), this, SLOT(handleLoginFail()));
    connect(m_webViewObj, SIGNAL(refreshSysPage()), this, SLOT(refreshSysPage()));
    connect(m_webViewObj, SIGNAL(autoLoginReady()), this, SLOT(autoLoginReady()));
    connect(m_webViewObj, SIGNAL(updateLangString(int)), this, SLOT(updateLangString(int)));
    connect(m_webViewObj, SIGNAL(sigBackToPairPage()), this, SLOT(backToPairPage()));
    connect(m_webViewObj, SIGNAL(sigHandleReboot()), this, SLOT(handleReboot()));
    connect(ui.btnSetting, SIGNAL(clicked()), this, SLOT(btnSettingClicked()));
    connect(ui.btnClose, SIGNAL(clicked()), this, SLOT(btnCloseClicked()));

    m_localWebLayout = new QVBoxLayout(ui.pageLocalWeb);
    m_localWebLayout->setContentsMargins(0, 0, 0, 0);
    m_localWebLayout->setSpacing(10);
    m_btnCloseUM = new QPushButton(this);
    m_btnCloseUM->setFixedSize(35, 35);
    m_btnCloseUM->setStyleSheet(QStringLiteral(
        "QPushButton{border-image:url(:/resource/close_setting_normal.png);border: none;}"
        "QPushButton:hover{border-image:url(:/resource/close_setting_hover.png);}"
        "QPushButton:pressed{border-image:url(:/resource/close_setting_pressed.png);}"));
    // The close row is attached to the local layout only while a download page
    // is shown; out of it, the guard below deletes it with the window.
    m_closeBtnLayout = new QHBoxLayout;
    new DetachedLayoutGuard(m_closeBtnLayout, this);
    m_closeBtnLayout->setContentsMargins(0, 0, 0, 0);
    m_closeBtnLayout->addWidget(m_btnCloseUM, 0, Qt::AlignRight);
    m_closeBtnLayout->addSpacing(30);
    m_localWebLayout->addSpacing(10);
    connect(m_btnCloseUM, SIGNAL(clicked()), this, SLOT(btnCloseUMClicked()));

    m_localWebView = new QWebEngineView(ui.pageLocalWeb);
    m_localWebView->page()->settings()->setAttribute(QWebEngineSettings::JavascriptEnabled, true);
    m_localWebView->page()->settings()->setAttribute(QWebEngineSettings::PluginsEnabled, true);
    auto *localChannel = new QWebChannel(m_localWebView->page());
    m_localWebViewObj = new WebEngineViewObj;
    m_localWebViewObj->setObjectName(QStringLiteral("localWebView"));
    m_localWebViewObj->attachPage(m_localWebView->page());
    m_localWebViewObj->setAllowedOrigin(QUrl(QStringLiteral("qrc:///")));
    localChannel->registerObject(QStringLiteral("webViewObj"), m_localWebViewObj);
    m_localWebView->setContextMenuPolicy(Qt::NoContextMenu);
    m_localWebView->page()->setWebChannel(localChannel);
    m_localWebView->page()->setBackgroundColor(Qt::transparent);
    m_localWebLayout->addWidget(m_localWebView);
    connect(m_localWebView, &QWebEngineView::loadFinished, m_localWebView,
            [this](bool ok) { onLocalWebViewLoadFinished(ok); }, Qt::DirectConnection);
    connect(m_localWebViewObj, SIGNAL(showPairDevicePage(QString, bool, bool)), this,
            SLOT(showPairDevicePage(QString, bool, bool)));
    connect(m_localWebViewObj, SIGNAL(showPairDevicePage(QString, bool)), this, SLOT(showPairDevicePage(QString, bool)));
    connect(m_localWebViewObj, SIGNAL(showOfflinePairDevicePage(QString, bool)), this,
            SLOT(showOfflinePairDevicePage(QString, bool)));
    connect(m_localWebViewObj, SIGNAL(sigNotifyUnpairDevice(QString, QString, bool)), this,
            SLOT(handleUnpairDevice(QString, QString, bool)));
    connect(m_localWebViewObj, SIGNAL(sigSwitchPairDevice(QString)), this, SLOT(handleSwitchPairDevice(QString)));
    connect(m_localWebViewObj, SIGNAL(sigLoginFail()), this, SLOT(handleLoginFail()));
    connect(m_localWebViewObj, SIGNAL(refreshSysPage()), this, SLOT(refreshSysPage()));
    connect(m_localWebViewObj, SIGNAL(showSettingPage()), this, SLOT(showSettingPage()));
    connect(m_localWebViewObj, SIGNAL(sigNotifyReconnect()), this, SLOT(handleReconnect()));
    connect(m_localWebViewObj, SIGNAL(sigClosePage()), this, SLOT(closeCurrentPage()));
    connect(m_localWebViewObj, SIGNAL(updateLangString(int)), this, SLOT(updateLangString(int)));
    connect(m_localWebViewObj, &WebEngineViewObj::sigConnectAnyway, this, &MainWindow::connectAnyway);
    connect(m_localWebViewObj, &WebEngineViewObj::sigUseOtherNetwork, this, &MainWindow::useOtherNetwork);

    // The settings page is what the view holds until another is asked for,
    // but it is loaded only when the view is first shown or a page is opened
    // in it: until then the page has no document and no renderer runs for it.
    m_localPage = 1;
    loadLocalPageOnFirstShow();

    m_postTimer = new QTimer(this);
    m_postTimer->setInterval(3000);
    m_postTimer->setSingleShot(true);
    connect(m_postTimer, SIGNAL(timeout()), this, SLOT(postTimeout()));
    m_netConfigMgr = new QNetworkConfigurationManager(this);
    connect(m_netConfigMgr, SIGNAL(onlineStateChanged(bool)), this, SLOT(onlineStateChanged(bool)));
    m_interfaceMonitor = NetworkInterfaceMonitor::getInstance();
    // What was proved for an address holds for the networks it was proved on.
    connect(m_interfaceMonitor, &NetworkInterfaceMonitor::networkInterfaceHasChanged, this,
        [this] { forgetSlotProof(0); }, Qt::DirectConnection);
    connect(m_interfaceMonitor, SIGNAL(networkInterfaceHasChanged()), this, SLOT(startShowPage()), Qt::DirectConnection);

    m_initHeight = ui.widget->height();
    m_initWidth = ui.widget->width();

    connect(ui.listWidget, SIGNAL(itemClicked(QListWidgetItem *)), this, SLOT(onListItemClicked(QListWidgetItem *)));
    connect(ui.listWidget, SIGNAL(currentItemChanged(QListWidgetItem *, QListWidgetItem *)), this,
            SLOT(currentItemChanged(QListWidgetItem *, QListWidgetItem *)));

    ui.lbErrorMsg->hide();
    ui.btnPair->setEnabled(false);
    m_btnCloseUM->hide();

    m_progressTimer = new QTimer(this);
    m_progressTimer->setInterval(400);
    connect(m_progressTimer, SIGNAL(timeout()), this, SLOT(setProgressStep()));
    m_reconnectProgressTimer = new QTimer(this);
    m_reconnectProgressTimer->setInterval(500);
    connect(m_reconnectProgressTimer, SIGNAL(timeout()), this, SLOT(setReconnectProgressStep()));
    m_openAutoTabTimer = new QTimer(this);
    m_openAutoTabTimer->setInterval(1600);
    m_openAutoTabTimer->setSingleShot(true);
    connect(m_openAutoTabTimer, SIGNAL(timeout()), this, SLOT(openAutoTab()));
    m_translator = new QTranslator(this);

    installEventFilter(this);
    updateLangString(m_languageIndex);
    ui.stackedWidget_2->setCurrentIndex(pageIndex(Page::Background));
    connect(ui.stackedWidget_2, &QStackedWidget::currentChanged, ui.stackedWidget_2, [this] { ++m_pageChanges; });
    if (!isNetworkOnline())
        showNoInternetPage();

    ui.listWidget->setFocusPolicy(Qt::NoFocus);
    ui.listWidget->setResizeMode(QListView::Adjust);
    new DeviceRowFitter(ui.listWidget);
    new ScreenFit(this, { ui.stackedWidget_2, ui.pageWeb, ui.pageLocalWeb }, ui.stackedWidget_2);

    // The window as context: a copy that hands over to the running one is
    // destroyed within this second, and the search must not run on it then.
    QTimer::singleShot(1000, this, [this] {
        searchDevice();
        updateRecordInfo();
    });

    stopIdlePropertyPolling(m_webView->page()->webChannel());
    stopIdlePropertyPolling(m_localWebView->page()->webChannel());
}

MainWindow::~MainWindow()
{
    // The hook goes below; focus changes while the window's parts go must not reach it.
    disconnect(qApp, nullptr, this, nullptr);
    if (m_hotkeyEnabled) {
        disconnect(m_hook, nullptr, nullptr, nullptr);
        m_hook->uninstall();
    }
    // With hotkeys off the hook is not installed, but the object is still ours.
    delete m_hook;
    m_hook = nullptr;
    if (m_trayMenu)
        disconnect(m_trayMenu, nullptr, nullptr, nullptr);
    delete m_pairStore;
    m_pairStore = nullptr;
    if (m_webPage) {
        disconnect(m_webPage, nullptr, nullptr, nullptr);
        m_webPage->deleteLater();
        m_webPage = nullptr;
    }
    if (m_webView) {
        disconnect(m_webView, nullptr, nullptr, nullptr);
        m_webView->close();
        m_webView->deleteLater();
        m_webView = nullptr;
    }
    if (m_localWebView) {
        disconnect(m_localWebView, nullptr, nullptr, nullptr);
        m_localWebView->close();
        m_localWebView->deleteLater();
        m_localWebView = nullptr;
    }
    if (m_localServer) {
        m_localServer->close();
        m_localServer->deleteLater();
        m_localServer = nullptr;
    }
}

void MainWindow::bringToFront()
{
    if (isMaximized())
        showMaximized();
    else
        showNormal();
    raise();
    activateWindow();
}

bool MainWindow::eventFilter(QObject *watched, QEvent *event)
{
    if (watched == this) {
        // The hook follows the whole application's focus, not this window's
        // activation (followKeyboardOwner).
        switch (event->type()) {
        case QEvent::Show:
            bringToFront();
            windowShown();
            break;
        default:
            break;
        }
    }
    return QMainWindow::eventFilter(watched, event);
}

void MainWindow::resizeEvent(QResizeEvent *event)
{
    if (m_initHeight == 0 || m_initWidth == 0 || ui.widget->width() == 0 || ui.widget->height() == 0)
        return;
    m_webView->resize(event->size());
    for (int i = 0; i < ui.listWidget->count(); ++i) {
        const QSize size = DeviceRowFitter::rowSize(ui.listWidget);
        QListWidgetItem *item = ui.listWidget->item(i);
        item->setSizeHint(size);
        if (i < m_deviceItemList.size()) {
            DeviceListItem *row = m_deviceItemList.at(i);
            row->setWidgetSize(size);
            row->setFixedSize(size);
            row->setListItem(item);
            ui.listWidget->setItemWidget(item, row);
        }
    }
}

void MainWindow::keyPressEvent(QKeyEvent *event)
{
    qDebug() << "keyPressEvent()" << event->text() << event->key() << event->nativeVirtualKey();
}

void MainWindow::closeEvent(QCloseEvent *event)
{
    event->ignore();
    // Without a tray a hidden window could not be brought back nor left.
    if (!m_trayIcon) {
        showConfirmDialog();
        return;
    }
    hide();
}

void MainWindow::hideEvent(QHideEvent *event)
{
    // Hiding a window that the window manager minimized withdraws it, and the
    // window manager then deletes its WM_STATE without ever saying "normal".
    // Qt's X11 layer keeps such a window minimized in its books until it
    // reads a WM_STATE of "normal", so when the window is shown again it
    // reports the minimize once more at the first window state property that
    // changes, while the window manager is still taking the window back.
    // Hiding then would withdraw the window again, and if the window manager
    // has dropped the new WM_STATE before Qt reads it, the window stays
    // unmapped. A minimize is acted on only while the window manager holds
    // the window minimized.
    if (event->spontaneous() && isMinimized() && !isIconicWindow(winId()))
        return;
    if (!m_trayIcon)
        return;
    hide();
    event->ignore();
}
