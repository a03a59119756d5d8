#include "labwindow.h"

#include "confirmdialog.h"
#include "mainwindow.h"
#include "paireddevicestore.h"
#include "simclient.h"
#include "utilitysearch.h"

#include <QCoreApplication>
#include <QSettings>
#include <QTest>

namespace LabWindow {

bool startUnits(SimClient &sim, Search search)
{
    if (!sim.start())
        return false;
    QSettings(PairedDeviceStore::settingsPath(), QSettings::IniFormat)
        .setValue(QStringLiteral("enable_hotKey"), QStringLiteral("0"));
    if (search == Search::On) {
        UtilitySearch *engine = UtilitySearch::getInstance();
        engine->startSearch();
        engine->restartSearch();
    }
    return true;
}

void clearSlots(PairedDeviceStore *store)
{
    for (int slot = 1; slot <= 3; ++slot)
        store->removeDevice(slot);
    store->resetLaunchIndex();
}

std::unique_ptr<MainWindow> shownWindow()
{
    auto window = std::make_unique<MainWindow>();
    window->setWindowState(Qt::WindowNoState);
    window->resize(1400, 950);
    window->show();
    if (!QTest::qWaitForWindowExposed(window.get()))
        return nullptr;
    window->initUtilitySearch();
    return window;
}

bool endWindow(std::unique_ptr<MainWindow> &window, int decidingMs)
{
    bool ended = true;
    if (window) {
        window->confirmDialog()->close();
        ended = QTest::qWaitFor([&] { return !window->isDeciding(); }, decidingMs);
    }
    window.reset();
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    return ended;
}

} // namespace LabWindow
