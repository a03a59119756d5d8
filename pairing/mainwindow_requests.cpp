// HTTP requests to a unit: model, firmware, MAC and the periodic check.
#include "mainwindow.h"

bool MainWindow::checkDeviceModel(const QString &) { return false; }
void MainWindow::checkDeviceVersion(const QString &) {}
void MainWindow::requestDeviceMac(const QString &, const QString &, const QString &) {}
void MainWindow::handleModelName(const QString &) {}
QString MainWindow::osProductName() { return {}; }
void MainWindow::onReplyFinished(QNetworkReply *) {}
void MainWindow::onCheckVersionReplyFinished(QNetworkReply *) {}
void MainWindow::checkNetworkAndDeviceConnection() {}
void MainWindow::replyFinished(QNetworkReply *) {}
void MainWindow::postTimeout() {}
