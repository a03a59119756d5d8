#pragma once

#include <QUrl>
#include <QWebEnginePage>

// Page of the device view. Links that ask for a new window are not opened;
// their address is handed to the main window instead.
class BriselWebEnginePage : public QWebEnginePage
{
    Q_OBJECT
public:
    explicit BriselWebEnginePage(QObject *parent = nullptr);
    ~BriselWebEnginePage() override;

    // Deletes the pages of new windows. They must go before the view of this
    // page: the engine crashes when they outlive it.
    void closeNewWindows();

signals:
    void newPageUrlChanged(QUrl url);

protected:
    QWebEnginePage *createWindow(WebWindowType type) override;
    bool acceptNavigationRequest(const QUrl &url, NavigationType type, bool isMainFrame) override;
};
