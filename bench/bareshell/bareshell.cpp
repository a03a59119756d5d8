// The cheapest program that could do the control panel's job, for the
// footprint benchmark to measure beside it: a main window of the same size,
// two web views (a unit's page and a small local page), a tray icon and a UDP
// socket on the discovery port; and, like the program, the usage report to a
// unit's live page once it has loaded (the benchmark times the page by it).
// Nothing else. It draws its web views as the program does (WebRendering):
// beside a shell drawn otherwise the benchmark would weigh a renderer choice.
//
//   bare-shell URL   the first view shows URL
//   bare-shell       both views stay behind an empty page, as the program's do
//                    while it shows its pairing page
#include "webrendering.h"

#include <QApplication>
#include <QMainWindow>
#include <QNetworkDatagram>
#include <QPixmap>
#include <QStackedWidget>
#include <QSystemTrayIcon>
#include <QUdpSocket>
#include <QUrl>
#include <QWebEnginePage>
#include <QWebEngineView>

int main(int argc, char **argv)
{
    QCoreApplication::setAttribute(Qt::AA_ShareOpenGLContexts);
    QApplication app(argc, argv);
    WebRendering::choose();

    QMainWindow window;
    window.resize(1920, 1040);
    window.setMinimumSize(1200, 900);
    auto *stack = new QStackedWidget;
    window.setCentralWidget(stack);

    auto *unitView = new QWebEngineView;
    unitView->page()->setBackgroundColor(Qt::transparent);
    stack->addWidget(unitView);
    auto *localView = new QWebEngineView;
    localView->page()->setBackgroundColor(Qt::transparent);
    stack->addWidget(localView);
    localView->load(QUrl(QStringLiteral("qrc:///bareshell/page.html")));
    const QStringList args = QCoreApplication::arguments();
    QObject::connect(unitView, &QWebEngineView::loadFinished, unitView, [unitView](bool ok) {
        if (ok && unitView->url().path().endsWith(QLatin1String("/live.html")))
            unitView->page()->runJavaScript(QStringLiteral(
                "if (typeof notifyGAEvent === 'function') notifyGAEvent('0', 'bare-shell', 'Linux', '');"));
    });
    if (args.size() > 1) {
        unitView->load(QUrl::fromUserInput(args.at(1)));
        stack->setCurrentWidget(unitView);
    } else {
        stack->setCurrentIndex(stack->addWidget(new QWidget));
    }

    QPixmap icon(200, 200);
    icon.fill(QColor(0x05, 0x99, 0xff));
    QSystemTrayIcon tray;
    if (QSystemTrayIcon::isSystemTrayAvailable()) {
        tray.setIcon(QIcon(icon));
        tray.setToolTip(QStringLiteral("bare shell"));
        tray.setVisible(true);
    }

    QUdpSocket discovery;
    discovery.bind(QHostAddress::AnyIPv4, 8022, QUdpSocket::ShareAddress | QUdpSocket::ReuseAddressHint);
    QObject::connect(&discovery, &QUdpSocket::readyRead, &discovery, [&discovery] {
        while (discovery.hasPendingDatagrams())
            discovery.receiveDatagram(0);
    });

    window.showMaximized();
    return app.exec();
}
