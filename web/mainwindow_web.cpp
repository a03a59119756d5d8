// The two web views: device pages, local pages, downloads, usage events.
#include "mainwindow.h"

#include <QDebug>
#include <QPushButton>
#include <QWebEnginePage>
#include <QWebEngineView>

void MainWindow::loadDevicePage() {}
void MainWindow::onWebViewLoadFinished(bool) {}
void MainWindow::onDevicePageLoaded() {}
void MainWindow::onLocalWebViewLoadFinished(bool) {}
void MainWindow::onDownloadRequested(QWebEngineDownloadItem *) {}
void MainWindow::notifyGAEvent(const QVariant &, const QVariant &, const QVariant &) {}
void MainWindow::autoLoginReady() {}
void MainWindow::openUrl(QUrl) {}
void MainWindow::btnCloseUMClicked() {}

void MainWindow::refreshSysPage()
{
    qDebug() << "refreshSysPage()";
    m_webView->page()->runJavaScript(QStringLiteral("refreshSystemPage();"));
    m_localWebView->page()->runJavaScript(QStringLiteral("refreshSystemPage();"));
}

void MainWindow::showSettingPage()
{
    qDebug() << "showSettingPage()";
    if (m_localPage != 1) {
        m_localPage = 1;
        m_localWebView->load(QUrl(QStringLiteral("qrc:///assets/html/setting.html")));
    }
    ui.stackedWidget_2->setCurrentIndex(2);
}

void MainWindow::btnSettingClicked()
{
    showSettingPage();
}

void MainWindow::closeCurrentPage()
{
    qDebug() << "closeCurrentPage()";
    startShowPage();
}

void MainWindow::recordUsedTime()
{
    m_usedTimeMs += 1000;
}
