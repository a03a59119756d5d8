// With no key store on the session bus, a password given to the store is
// kept for the run only, and the window says so once.
#include "mainwindow.h"
#include "paireddevicestore.h"
#include "testmain.h"
#include "xdesktop.h"

#include <QDir>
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
    void saidInEachLanguage_data();
    void saidInEachLanguage();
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

void TestPasswordNotKept::saidInEachLanguage_data()
{
    QTest::addColumn<int>("language");
    QTest::addColumn<QString>("words"); // part of the notice in that language
    QTest::newRow("English") << 0 << "asked again at the next start";
    QTest::newRow("Traditional Chinese") << 1 << QStringLiteral("無法儲存密碼");
    QTest::newRow("Japanese") << 2 << QStringLiteral("パスワードを保存できませんでした");
}

// The notice follows the language chosen while the program runs; a picture of
// each lands beside the build for a look.
void TestPasswordNotKept::saidInEachLanguage()
{
    QFETCH(int, language);
    QFETCH(QString, words);
    MainWindow window;
    window.updateLangString(language);
    window.show();
    QVERIFY(QTest::qWaitForWindowExposed(&window));
    PairedDeviceStore store;
    store.setLoginAuth(1, QStringLiteral("admin"), QStringLiteral("secret-1"));
    QTRY_COMPARE_WITH_TIMEOUT(notices(window).size(), 1, 40000);
    QMessageBox *notice = notices(window).first();
    QVERIFY2(notice->text().contains(words), qPrintable(notice->text()));
    QVERIFY(QTest::qWaitForWindowExposed(notice));
    QTest::qWait(200); // its first frame drawn
    QDir().mkpath(QStringLiteral(RDCP_BINARY_DIR "/shots"));
    XDesktop::screenshot(QStringLiteral(RDCP_BINARY_DIR "/shots/passwordnotkept-%1.png").arg(language));
    notice->accept();
}

RDCP_TEST_MAIN(TestPasswordNotKept)
#include "tst_passwordnotkept.moc"
