// The pairing page's search side: tabs, found-device list, typed address.
#include "mainwindow.h"

void MainWindow::tabAutoClicked() {}
void MainWindow::tabManualClicked() {}
void MainWindow::lbAutoSetEnterState() {}
void MainWindow::lbAutoSetLeaveState() {}
void MainWindow::lbManualSetEnterState() {}
void MainWindow::lbManualSetLeaveState() {}
void MainWindow::on_btnRefresh_clicked() {}
void MainWindow::onListItemClicked(QListWidgetItem *) {}
void MainWindow::currentItemChanged(QListWidgetItem *, QListWidgetItem *) {}
void MainWindow::on_lineEditInputIp_textChanged(QString) {}
void MainWindow::openAutoTab() {}
void MainWindow::startSearchDevice() {}
void MainWindow::searchDevice() {}
void MainWindow::updateRecordInfo() {}
