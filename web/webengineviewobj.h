#pragma once

#include <QObject>
#include <QPointer>
#include <QString>
#include <QUrl>

#include <functional>

class PairedDeviceStore;
class QWebEnginePage;

// The object published to pages as "webViewObj". Thin: each call answers
// from the store, writes to it, or is re-emitted for the main window.
class WebEngineViewObj : public QObject
{
    Q_OBJECT
public:
    explicit WebEngineViewObj(QObject *parent = nullptr);
    ~WebEngineViewObj() override;

    // The pair-info JSON for a list of paired devices (compact, sorted keys).
    static QString pairInfoJson(const PairedDeviceStore &store);

    // Every page the view reaches shares its channel, so the bridge answers
    // only while the document committed in its page is of the allowed origin:
    // "qrc:" for the program's own pages, "http://" + address for the unit's.
    // While a navigation is under way the old document still runs and calls;
    // it is answered only if it is of that origin itself. A call from
    // anything else does nothing and logs one line with the origin.
    // Until a page is attached, calls come from the program itself.
    void attachPage(QWebEnginePage *page);
    void setAllowedOrigin(const QUrl &origin);
    QUrl allowedOrigin() const { return m_allowedOrigin; }
    static bool originAllowed(const QUrl &pageUrl, const QUrl &allowed);

    // The slot a login pair reported by the page is stored for. Without a
    // source it is the launch slot.
    void setLoginSlotSource(std::function<int()> source) { m_loginSlot = std::move(source); }
    // A unit's page is answered only while its host is the unit itself at
    // the link layer; the gate says so for a host. Without one, every host
    // of the allowed origin is.
    void setHostGate(std::function<bool(const QString &host)> gate) { m_hostGate = std::move(gate); }

signals:
    void showPairDevicePage(QString eventIndex, bool isCurrentPairDevice, bool isPair);
    void showPairDevicePage(QString eventIndex, bool isCurrentPairDevice);
    void showOfflinePairDevicePage(QString eventIndex, bool isCurrentPairDevice);
    void sigNotifyUnpairDevice(QString devName, QString eventIndex, bool isCurrentPairDevice);
    void sigSwitchPairDevice(QString eventIndex);
    void sigLoginFail();
    void refreshSysPage();
    void showSettingPage();
    void sigNotifyReconnect();
    void autoLoginReady();
    void sigClosePage();
    void updateLangString(int idx);
    void sigBackToPairPage();
    void sigHandleReboot();
    void sigConnectAnyway();
    void sigUseOtherNetwork();

public:
    Q_INVOKABLE void onCloseEvent();
    Q_INVOKABLE QString getPairDeviceInfo();
    Q_INVOKABLE QString getSelectPairIndex();
    Q_INVOKABLE void handlePairEditEvent(QString eventIndex, bool isCurrentPairDevice);
    Q_INVOKABLE void handlePairDeviceEvent(QString eventIndex, bool isCurrentPairDevice);
    Q_INVOKABLE void handleOfflinePairOtherEvent(QString eventIndex, bool isCurrentPairDevice);
    Q_INVOKABLE void handleStoreLoginAuth(QString account, QString password);
    Q_INVOKABLE void handleLoginFail();
    Q_INVOKABLE void handleUnpairDeviceEvent(QString eventIndex, bool isCurrentPairDevice);
    Q_INVOKABLE void handleSwitchPairDevice(QString eventIndex);
    Q_INVOKABLE void updateDeviceRemark(QString eventIndex, QString remarkName);
    Q_INVOKABLE void handleSettingClick();
    Q_INVOKABLE void handleReconnectEvent();
    Q_INVOKABLE void notifyAutoLoginReady();
    Q_INVOKABLE void updateLanguage(int index);
    Q_INVOKABLE QString getSystemLanguage();
    Q_INVOKABLE void resetAppToDefault();
    Q_INVOKABLE void handleBackToPairPage();
    Q_INVOKABLE void handleRebootDevice();
    // The offline page's answers: the host at the unit's address is let stand
    // for it, or the unit's address on another network is taken.
    Q_INVOKABLE void handleConnectAnyway();
    Q_INVOKABLE void handleUseOtherNetwork();

private:
    bool callAllowed(const char *method) const;

    PairedDeviceStore *m_store = nullptr;
    QPointer<QWebEnginePage> m_page;
    QUrl m_allowedOrigin;
    std::function<int()> m_loginSlot;
    std::function<bool(const QString &host)> m_hostGate;
};
