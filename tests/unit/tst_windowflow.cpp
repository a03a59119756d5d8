#include "windowflow.h"

#include <QtTest>

using namespace WindowFlow;

Q_DECLARE_METATYPE(WindowFlow::Activity)
Q_DECLARE_METATYPE(WindowFlow::Loss)
Q_DECLARE_METATYPE(WindowFlow::Close)
Q_DECLARE_METATYPE(WindowFlow::Answer)

class TestWindowFlow : public QObject
{
    Q_OBJECT
private slots:
    void loss_data();
    void loss();
    void close_data();
    void close();
    void answer_data();
    void answer();
    void refusedLogin();
};

// (pages shown, pairing) -> what the user is doing -> what a loss does.
void TestWindowFlow::loss_data()
{
    QTest::addColumn<bool>("pairingPageShown");
    QTest::addColumn<bool>("pairingUnderWay");
    QTest::addColumn<Activity>("activity");
    QTest::addColumn<Loss>("loss");

    QTest::newRow("unit page") << false << false << Activity::UnitPage << Loss::OfflinePage;
    QTest::newRow("pairing page, nothing chosen")
        << true << false << Activity::PairingPage << Loss::KeptForLater;
    QTest::newRow("pairing page, row chosen") << true << true << Activity::PairingPage << Loss::KeptForLater;
    QTest::newRow("pairing login page") << false << true << Activity::PairingLogin << Loss::KeptForLater;
}

void TestWindowFlow::loss()
{
    QFETCH(bool, pairingPageShown);
    QFETCH(bool, pairingUnderWay);
    QFETCH(Activity, activity);
    QFETCH(Loss, loss);
    QCOMPARE(WindowFlow::activity(pairingPageShown, pairingUnderWay), activity);
    QCOMPARE(onLoss(activity), loss);
}

void TestWindowFlow::close_data()
{
    QTest::addColumn<bool>("lossKept");
    QTest::addColumn<bool>("toDeviceView");
    QTest::addColumn<bool>("viewLost");
    QTest::addColumn<Close>("close");

    QTest::newRow("back to the unit's page") << false << true << false << Close::ReturnPage;
    QTest::newRow("back to a local page") << false << false << true << Close::ReturnPage;
    QTest::newRow("failed pairing let go of the view") << false << true << true << Close::Decision;
    QTest::newRow("unit lost meanwhile") << true << true << false << Close::OfflinePage;
    QTest::newRow("unit lost, view let go") << true << true << true << Close::OfflinePage;
    QTest::newRow("unit lost, from a local page") << true << false << false << Close::OfflinePage;
}

void TestWindowFlow::close()
{
    QFETCH(bool, lossKept);
    QFETCH(bool, toDeviceView);
    QFETCH(bool, viewLost);
    QFETCH(Close, close);
    QCOMPARE(onClose(lossKept, toDeviceView, viewLost), close);
}

void TestWindowFlow::answer_data()
{
    QTest::addColumn<bool>("busy");
    QTest::addColumn<bool>("offlineShown");
    QTest::addColumn<bool>("switchedNotReached");
    QTest::addColumn<bool>("wrongModel");
    QTest::addColumn<Answer>("answer");

    QTest::newRow("supervised page") << false << false << false << false << Answer::Nothing;
    QTest::newRow("offline page: back") << false << true << false << false << Answer::Decision;
    QTest::newRow("offline page of another model") << false << true << false << true << Answer::Nothing;
    QTest::newRow("switched to, never reached") << false << false << true << false << Answer::Decision;
    QTest::newRow("decision or pairing under way") << true << true << true << false << Answer::Nothing;
}

void TestWindowFlow::answer()
{
    QFETCH(bool, busy);
    QFETCH(bool, offlineShown);
    QFETCH(bool, switchedNotReached);
    QFETCH(bool, wrongModel);
    QFETCH(Answer, answer);
    QCOMPARE(onAnswer(busy, offlineShown, switchedNotReached, wrongModel), answer);
}

void TestWindowFlow::refusedLogin()
{
    QCOMPARE(onRefusedLogin(true), Refusal::LoginPageStays);
    QCOMPARE(onRefusedLogin(false), Refusal::LoginPageStaysNoAutoLogin);
}

QTEST_APPLESS_MAIN(TestWindowFlow)
#include "tst_windowflow.moc"
