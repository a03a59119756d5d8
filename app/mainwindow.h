#pragma once

#include "searchdeviceinfo.h"
#include "slotproof.h"
#include "ui_mainwindow.h"

#include <QHash>
#include <QList>
#include <QMainWindow>
#include <QStringList>
#include <QSystemTrayIcon>
#include <QUrl>
#include <QVariant>
#include <QWebSocket>

#include <functional>

class BriselWebEnginePage;
class ConfirmDialog;
class DeviceListItem;
class DeviceRequest;
class Hook;
class NetworkInterfaceMonitor;
class OnlineProbe;
class PairedDeviceStore;
class QAction;
class QHBoxLayout;
class QLocalServer;
class QListWidgetItem;
class QMenu;
class QNetworkConfigurationManager;
class QNetworkSession;
class QPushButton;
class QSettings;
class QTimer;
class QTranslator;
class QVBoxLayout;
class QWebEngineDownloadItem;
class QWebEngineView;
class UtilitySearch;
class WebEngineViewObj;

// The program's one top-level window and the hub that owns nearly everything
// else. Its slots live beside the subsystem they serve (discovery/,
// pairing/, web/, hotkeys/); this file and app/ hold the frame.
class MainWindow : public QMainWindow
{
    Q_OBJECT

public:
    explicit MainWindow(QWidget *parent = nullptr);
    ~MainWindow() override;

    // Single instance (app/mainwindow_instance.cpp)
    bool checkInstanceRunning();
    // The last check reached the running copy (not only found it busy): the
    // copy then brings its window forward itself.
    bool instanceAnswered() const { return m_instanceAnswered; }
    void startInstanceServer();
    // Starts discovery and arms the first page decision firstDecisionMs later.
    void initUtilitySearch(int firstDecisionMs = 2000);
    // The start shows the window later than it decides: the pairing page's
    // search then starts once the window has been shown.
    void setShownLater(bool later) { m_shownLater = later; }
    static QString instanceServerName();

    // Tray and autostart (app/mainwindow_tray.cpp)
    void createTrayMenu();
    void createTrayIcon();
    // The shown unit was lost (false) or is back (true): the tool tip, and a
    // notification while the window is hidden or minimized.
    void reportUnitToTray(const QString &unitName, bool reachable);
    // A password that the key store could not keep (pairing/mainwindow_keystore.cpp).
    void showPasswordNotKept();
    bool isAutoStart();
    void setAutoStart(bool on);

    // Search page (discovery/mainwindow_search.cpp)
    void startSearchDevice();
    void searchDevice();
    void updateRecordInfo();

    // Device requests (pairing/mainwindow_requests.cpp)
    bool checkDeviceModel(const QString &ip);
    void checkDeviceVersion(const QString &ip);
    // The answer is stored for slot; 0: for the launch slot of the moment it comes.
    void requestDeviceMac(const QString &ip, const QString &username, const QString &password, int slot = 0);
    void handleModelName(const QString &name);
    static QString osProductName();

    // The link-layer proof of the host at a slot's address
    // (pairing/mainwindow_linkproof.cpp). Called right after an answered
    // contact with ip that was made anyway: reads the neighbour entry and
    // keeps the result for slot. False when another device answers there,
    // which the caller treats as the unit lost.
    bool proveSlot(int slot, const QString &ip);
    // The kept result lets slot's login, hotkey link and bridge go to ip;
    // reads only, never waits.
    bool slotTrusted(int slot, const QString &ip) const;
    const SlotProof &slotProof() const { return m_slotProof; }
    SlotProof &slotProof() { return m_slotProof; }
    // An address on another network where the slot's unit answers, offered
    // on the offline page; empty when none.
    QString otherNetworkOffer(int slot) const;
    void connectAnyway();
    void useOtherNetwork();

    // Pairing and supervision (pairing/)
    bool checkInputIp(const QString &ip);
    // The device's main page was reached: store a pairing under way.
    void commitPendingPairing();
    // Where the login pair the unit's page reports, and the MAC it answers,
    // belong: the slot of a pairing under way, else the launch slot.
    int loginPairSlot() const;
    bool isNetworkOnline();
    void showNoInternetPage();

    // Web views (web/mainwindow_web.cpp)
    void loadDevicePage();
    void onWebViewLoadFinished(bool ok);
    void onDevicePageLoaded();
    void onLocalWebViewLoadFinished(bool ok);
    void onDownloadRequested(QWebEngineDownloadItem *download);
    void notifyGAEvent(const QVariant &kind, const QVariant &id, const QVariant &value);
    // The unit's settings page at ip, as backToPairPage reloads it; its pair
    // list is opened once the page has loaded.
    void reloadDeviceSettingsPage(const QString &ip);
    // The local view holds the offline page (btnCloseClicked, a login failure).
    void showLocalLivePage();
    // The local view's document is made when it is first due (web/mainwindow_web.cpp).
    bool localPageStarted() const;
    void loadLocalPageOnFirstShow();
    void runInLocalPage(const QString &script);
    void relabelLocalPage();
    // The download page's close row leaves the local layout (its close button,
    // a login failure); the local view itself is left as it is.
    void takeOutCloseRow();
    // Download links A and B (build settings, overridden by settings.ini);
    // empty ones are left out.
    QStringList downloadLinks() const;

    // Hotkey link (hotkeys/mainwindow_hotkeys.cpp)
    void enableSendHotkey(bool on);
    void openHotkeyLink();
    // Keys from the input devices on a Wayland session (hotkeys/mainwindow_devicekeys.cpp)
    void loadKeySourceChoice();
    void addDeviceKeysEntry();
    void relabelHotkeyEntries();
    void useChosenKeySource(bool explainRefusal);
    void explainDeviceAccess();
    QAction *deviceKeysAction() const { return m_deviceKeysAction; }
    bool deviceKeysInUse() const { return m_deviceKeysInUse; }

    // Read-only views for tests and tools.
    Ui::MainWindow &form() { return ui; }
    bool hotkeyEnabled() const { return m_hotkeyEnabled; }
    Hook *hook() const { return m_hook; }
    ConfirmDialog *confirmDialog() const { return m_confirmDialog; }
    QLocalServer *localServer() const { return m_localServer; }
    QSystemTrayIcon *trayIcon() const { return m_trayIcon; }
    QMenu *trayMenu() const { return m_trayMenu; }
    QWebSocket &hotkeySocket() { return m_webSocket; }
    PairedDeviceStore *pairStore() const { return m_pairStore; }
    QString deviceId() const { return m_deviceId; }
    int searchMode() const { return m_searchMode; }
    QString pairIp() const { return m_pairIp; }
    QString pairModel() const { return m_pairModel; }
    QString pairMac() const { return m_pairMac; }
    const QList<SearchDeviceInfo> &foundDevices() const { return searchDeviceList; }
    const QList<DeviceListItem *> &deviceRows() const { return m_deviceItemList; }

signals:
    void checkFinish();
    void checkVersionFinish();

public slots:
    void iconActive(QSystemTrayIcon::ActivationReason reason);
    void showConfirmDialog();
    void handleHotkeyAction();
    void handleDeviceKeysAction();
    void handleStartAction();
    void tabAutoClicked();
    void tabManualClicked();
    void lbAutoSetEnterState();
    void lbAutoSetLeaveState();
    void lbManualSetEnterState();
    void lbManualSetLeaveState();
    void closeApplication();
    void startShowPage();
    void btnSettingClicked();
    void btnCloseClicked();
    void on_btnRefresh_clicked();
    void onListItemClicked(QListWidgetItem *item);
    void currentItemChanged(QListWidgetItem *current, QListWidgetItem *previous);
    void on_btnPair_clicked();
    void menuAboutToShow();
    void showPairDevicePage(QString eventIndex, bool isCurrentPairDevice, bool isPair);
    void showPairDevicePage(QString eventIndex, bool isCurrentPairDevice);
    void showOfflinePairDevicePage(QString eventIndex, bool isCurrentPairDevice);
    void handleUnpairDevice(QString devName, QString eventIndex, bool isCurrentPairDevice);
    void handleSwitchPairDevice(QString eventIndex);
    void handleLoginFail();
    void refreshSysPage();
    void showSettingPage();
    void handleReconnect();
    void autoLoginReady();
    void closeCurrentPage();
    void on_lineEditInputIp_textChanged(QString arg1);
    void doUnpair();
    void doSwitch();
    void doReset();
    void updateLangString(int idx);
    void onReplyFinished(DeviceRequest *reply);
    void onCheckVersionReplyFinished(DeviceRequest *reply);
    void openAutoTab();
    void setProgressStep();
    void setReconnectProgressStep();
    void restoreSelectedIdx();
    void checkNetworkAndDeviceConnection();
    void replyFinished(DeviceRequest *reply);
    void postTimeout();
    void onlineStateChanged(bool state);
    void onSocketConnected();
    void socketClosed();
    void onTextMessageReceived(QString msg);
    void sendKeyEvent(int keycode, bool isControl, bool isShift, bool isAlt);
    void on_btnRetryConnect_clicked();
    void receiveKeyValue(int val, bool control, bool shift, bool alt);
    void instanceSocketConnected();
    void openUrl(QUrl url);
    void btnCloseUMClicked();
    void showOriginWindow();
    void recordUsedTime();
    void prepareUnpair();
    void closeApp();
    void backToPairPage();
    void handleReboot();

protected:
    bool eventFilter(QObject *watched, QEvent *event) override;
    void keyPressEvent(QKeyEvent *event) override;
    void resizeEvent(QResizeEvent *event) override;
    void closeEvent(QCloseEvent *event) override;
    void hideEvent(QHideEvent *event) override;

private:
    void bringToFront();
    // Where the window cannot come forward: the tray or a notification says the program runs.
    void tellAlreadyRunning();
    // Keys typed into any window of ours stay with us: the hook runs only while
    // none has the keyboard (hotkeys/mainwindow_hotkeys.cpp).
    void followKeyboardOwner(bool trayMenuOpen);

    Ui::MainWindow ui;
    QVBoxLayout *m_localWebLayout = nullptr;
    QHBoxLayout *m_closeBtnLayout = nullptr;
    QPushButton *m_btnCloseUM = nullptr;
    NetworkInterfaceMonitor *m_interfaceMonitor = nullptr;
    PairedDeviceStore *m_pairStore = nullptr;
    ConfirmDialog *m_confirmDialog = nullptr;
    QSystemTrayIcon *m_trayIcon = nullptr;
    QTimer *m_trayWatch = nullptr;
    QMenu *m_trayMenu = nullptr;
    QAction *m_openAction = nullptr;
    QAction *m_hotkeyAction = nullptr;
    QAction *m_deviceKeysAction = nullptr;
    bool m_deviceKeysEnabled = false;
    bool m_deviceKeysInUse = false;
    QAction *m_startAction = nullptr;
    QAction *m_exitAction = nullptr;
    int m_searchMode = 0;
    UtilitySearch *m_utilitySearch = nullptr;
    QNetworkConfigurationManager *m_netConfigMgr = nullptr;
    QWebSocket m_webSocket { QString(), QWebSocketProtocol::Version13 };
    QNetworkSession *m_networkSession = nullptr;
    Hook *m_hook = nullptr;
    QSettings *m_settings = nullptr;
    QLocalServer *m_localServer = nullptr;
    double m_initHeight = 0;
    double m_initWidth = 0;
    bool m_instanceAnswered = false;
    int m_pictureMinWidth = 0; // the illustration's minimum as the form gives it
    int m_deviceCount = 0;
    QString m_currentModel;
    QString m_currentIp;
    QString m_currentMac;
    QWebEngineView *m_webView = nullptr;
    QWebEngineView *m_localWebView = nullptr;
    WebEngineViewObj *m_webViewObj = nullptr;
    WebEngineViewObj *m_localWebViewObj = nullptr;
    QList<DeviceListItem *> m_deviceItemList;
    int m_pairSlot = 0;
    bool m_isCurrentPairDevice = false;
    QString m_unpairName;
    int m_unpairSlot = 0;
    int m_switchSlot = 0;
    QString m_modelReply;
    QTimer *m_openAutoTabTimer = nullptr;
    QTimer *m_progressTimer = nullptr;
    QTimer *m_reconnectProgressTimer = nullptr;
    QTimer *m_checkTimer = nullptr;
    QTimer *m_postTimer = nullptr;
    QTimer *m_usedTimeTimer = nullptr;
    int m_progressStep = 0;
    int m_reconnectProgressStep = 0;
    int m_localPage = 0;
    QTranslator *m_translator = nullptr;
    QTranslator *m_qtTranslator = nullptr; // Qt's own texts: dialogs, context menus
    BriselWebEnginePage *m_webPage = nullptr;
    bool m_deviceOnline = false;
    bool m_hotkeyEnabled = true;
    bool m_closeRowShown = false;
    int m_languageIndex = 0;
    bool m_showCloseButton = true;
    QString m_deviceId;
    static constexpr int UsedTimeTickMs = 60000;
    int m_usedTimeMs = 0;
    int m_returnPage = 0;
    QString m_pairIp;
    QString m_pairModel;
    QString m_pairMac;
    bool m_versionOk = false;
    bool m_switching = false;
    int m_prevLaunchSlot = 0;
    bool m_modelMismatch = false;
    bool m_rebooting = false;
    bool m_retrySearch = true;
    int m_appliedLanguage = -1;
    int m_trayUnitReachable = -1; // -1 nothing reported yet, else the last state told
    QList<SearchDeviceInfo> searchDeviceList;

    // Subsystem-private state (each section belongs to the folder named).
    // --- pairing/ ---
    DeviceRequest *newRequest();
    DeviceRequest *m_modelRequest = nullptr;
    DeviceRequest *m_macRequest = nullptr;
    int m_macSlot = 0; // where m_macRequest's answer goes, 0 = the launch slot
    DeviceRequest *m_versionRequest = nullptr;
    DeviceRequest *m_postRequest = nullptr;
    std::function<DeviceRequest *(QObject *parent)> m_requestFactory;
    void decideStartPage();
    int pairedSlot() const; // the first slot that holds a unit, 0 when none does
    void runAskedDecision();
    void restartSearchTab();
    void windowShown();
    bool m_shownLater = false; // the start has not shown the window yet
    bool m_searchTabOnShow = false; // the pairing page's search waits for the window
    void dropPairingChoice();
    void letGoOfPairingPage();
    bool m_checking = false; // a decision or the Pair button waits for a unit
    bool m_decisionAsked = false; // a decision was asked for meanwhile
    OnlineProbe *m_onlineProbe = nullptr; // null: the system's
    QTimer *m_rebootTimer = nullptr; // ends the reboot pause
    // While the offline page stands for a lost unit, the search is watched
    // for that unit at another address (made on the first loss).
    QTimer *m_movedUnitWatch = nullptr;
    void watchForMovedUnit();
    void checkForMovedUnit();
    QMetaObject::Connection m_macKeyWait; // the MAC request waits for the key
    // The pairing is left without storing anything: its unit, and the slot
    // and edit flag the page that opened it chose.
    void abandonPairing();
    // saveDevice, and a slot that gets another unit loses the old one's
    // login and remark (a login reported for this pairing is kept).
    void storeInSlot(int slot, const QString &model, const QString &ip, const QString &mac);
    bool m_pairLoginReported = false; // the unit's page reported the login for the pairing under way
    // Reports whether the unit at ip answered the liveness request within 3 s.
    void probeUnit(const QString &ip, std::function<void(bool answered)> done);
    bool unitAnswers(const QString &ip); // the same, waited for
    // While a unit being paired shows its login page, it is watched: one that
    // stopped answering gives the pairing page back with the error line.
    QTimer *m_pairingWatch = nullptr;
    QString m_pairingWatchIp;
    void watchPairingUnit(const QString &ip);
    void checkPairingUnit();
    void showPairingNoAnswer();
    // Counts the page stack's changes: a delayed page switch is made only if
    // nothing else changed the page meanwhile.
    int m_pageChanges = 0;
    int m_deviceShowChanges = -1; // the device page waits for the unit's document
    QString m_deviceShowIp;
    void showDevicePageIfDue();
    // The one retry decision after a loss leaves alone a page the user opened
    // while it waited for the unit.
    bool m_retryDeciding = false;
    int m_retryPageChanges = 0;
    int m_retryLocalPage = 0;
    int m_connections = 0; // device pages reached and switches made
    int m_switchedUnitTicks = 0;
    // The periodic check's verdicts on the launch unit.
    void launchUnitLost();
    void launchUnitAnswered();
    // The launch unit was lost while the user was on the pairing page or a
    // pairing login page: the offline page follows when that is left.
    bool m_lossKept = false;
    bool pairingPageShown() const;
    bool offlinePageWatched() const;
    bool m_askedByWatch = false; // the check under way is the offline watch's
    // The device view's unit page refused a login pair.
    void loginRefused();
    QString m_refusedLogin; // digest of slot, address and pair refused: not tried again by itself
    QString m_autoLoginTried; // the same for the automatic login under way
    QString loginDigest(int slot) const;
    // A pairing that would overwrite another unit's slot waits for the user's answer.
    void askReplace(int slot);
    void doReplace();
    int m_replaceSlot = 0;
    QString m_replaceIp;
    QString m_replaceModel;
    QString m_replaceMac;
    bool m_replaceWired = false;
    SlotProof m_slotProof;
    QHash<int, QString> m_otherNetworkOffers; // slot -> address on another network
    QString m_postIp; // where the periodic check's request went
    // A login for slot may go to ip: the unit being paired, or the slot's
    // proved unit (proved now from the caller's contact when not yet).
    bool loginMayGo(int slot, const QString &ip);
    void forgetSlotProof(int slot); // 0: every slot
    void closeHotkeyLink(const char *why);
    void refuseOtherHost(int slot);
    void offerOtherNetwork(int slot, const QString &ip);
    void showProofOnOfflinePage();

public:
    // Tests hand in requests with canned replies; null restores the real one.
    void setRequestFactory(std::function<DeviceRequest *(QObject *parent)> factory)
    {
        m_requestFactory = std::move(factory);
    }
    QString modelReply() const { return m_modelReply; }
    bool modelMismatch() const { return m_modelMismatch; }
    bool versionOk() const { return m_versionOk; }
    QString currentModel() const { return m_currentModel; }
    QTimer *checkTimer() const { return m_checkTimer; }
    QTimer *postTimer() const { return m_postTimer; }
    QTimer *progressTimer() const { return m_progressTimer; }
    QTimer *reconnectProgressTimer() const { return m_reconnectProgressTimer; }
    void setOnlineProbe(OnlineProbe *probe) { m_onlineProbe = probe; }
    QString currentIp() const { return m_currentIp; }
    int pairSlot() const { return m_pairSlot; }
    bool isRebooting() const { return m_rebooting; }
    bool isSwitching() const { return m_switching; }
    bool isDeciding() const { return m_checking; }
    bool watchingForMovedUnit() const;
    QTimer *pairingWatch() const { return m_pairingWatch; }
    QTimer *offlineWatch() const { return m_movedUnitWatch; }
    bool lossKept() const { return m_lossKept; }

    // --- web/ ---
    // Tests answer the save dialog: (parent, caption, starting path) -> chosen path.
    using SaveFileDialog = std::function<QString(QWidget *parent, const QString &caption, const QString &path)>;
    void setSaveFileDialog(SaveFileDialog dialog) { m_saveFileDialog = std::move(dialog); }
    QWebEngineView *deviceView() const { return m_webView; }
    QWebEngineView *localView() const { return m_localWebView; }
    WebEngineViewObj *deviceBridge() const { return m_webViewObj; }
    WebEngineViewObj *localBridge() const { return m_localWebViewObj; }
    QPushButton *downloadCloseButton() const { return m_btnCloseUM; }
    int localPage() const { return m_localPage; }
    bool closeRowShown() const { return m_closeRowShown; }
    bool deviceOnline() const { return m_deviceOnline; }
    int usedTimeMs() const { return m_usedTimeMs; }
    QTimer *usedTimeTimer() const { return m_usedTimeTimer; }

private:
    SaveFileDialog m_saveFileDialog;
    bool m_openPairSettingsOnLoad = false;
    QString m_deviceDocIp; // the unit whose page the device view last loaded, empty after a failed load
    bool viewHoldsLaunchUnit() const;
    // The auto-login waits for the key; the page that asked for it.
    QMetaObject::Connection m_autoLoginWait;
    QUrl m_autoLoginUrl;
    // --- hotkeys/ ---
    // The lab test stands in for the device page, which sets m_deviceOnline.
    friend class TestHotkeyLink;
    // --- discovery/ ---
    QList<SearchDeviceInfo> engineDeviceList() const;
    // Where the search now hears the unit of a slot, when that is not its
    // stored address; empty otherwise (also for a slot without a MAC).
    QString heardAtOtherAddress(int slot) const;
    // A paired unit is followed to another address only when the host there
    // is that unit at the link layer (discovery/mainwindow_search.cpp).
    void followSlotUnit(int slot);
    bool claimSetAside(const QString &mac, const QString &ip) const;
    QHash<QString, qint64> m_setAsideClaims; // "mac@ip" -> until when it is not tried again
    bool m_followingUnits = false;
};
