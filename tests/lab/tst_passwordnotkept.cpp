// With no key store on the session bus, a password given to the store is
// kept for the run only, and the window says so once.
#include "mainwindow.h"
#include "paireddevicestore.h"
#include "testmain.h"

#include <QMessageBox>

namespace {
QList<QMessageBox *> notices(MainWindow &window)
{
    return window.findChildren<QMessageBox *>(QStringLiteral("passwordNotKept"));
}
} // namespace

class TestPasswordNotKept : public QObject
{
    Q_OBJECT
private slots:
    void initTestCase();
    void noKeyStore();
};

void TestPasswordNotKept::initTestCase()
{
    RDCP_REQUIRE_LAB();
    // Before the key is first asked for: a bus that is not there.
    qputenv("DBUS_SESSION_BUS_ADDRESS", "unix:path=/nonexistent/rdcp-no-bus");
}

void TestPasswordNotKept::noKeyStore()
{
    MainWindow window;
    window.show();
    QVERIFY(QTest::qWaitForWindowExposed(&window));
    PairedDeviceStore store;
    store.setLoginAuth(1, QStringLiteral("admin"), QStringLiteral("secret-1"));
    QTRY_COMPARE_WITH_TIMEOUT(notices(window).size(), 1, 40000);
    QVERIFY(notices(window).first()->isVisible());
    QVERIFY(notices(window).first()->text().contains(QStringLiteral("asked again at the next start")));
    QCOMPARE(store.devicePassword(1), QStringLiteral("secret-1")); // for this run

    // Another one while the notice is up adds none; after it is closed, it says it again.
    store.setLoginAuth(2, QStringLiteral("admin"), QStringLiteral("secret-2"));
    QCOMPARE(notices(window).size(), 1);
    notices(window).first()->accept();
    QTRY_COMPARE_WITH_TIMEOUT(notices(window).size(), 0, 5000);
    store.setLoginAuth(3, QStringLiteral("admin"), QStringLiteral("secret-3"));
    QTRY_COMPARE_WITH_TIMEOUT(notices(window).size(), 1, 5000);
}

RDCP_TEST_MAIN(TestPasswordNotKept)
#include "tst_passwordnotkept.moc"
