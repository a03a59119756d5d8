#include "startdecision.h"

#include <QtTest>

Q_DECLARE_METATYPE(StartDecision::Outcome)

using Outcome = StartDecision::Outcome;

class TestStartDecision : public QObject
{
    Q_OBJECT
private slots:
    void decision_data();
    void decision();
    void slotsSettled_data();
    void slotsSettled();
};

// One row per road through the decision: which slot is shown, which address
// is opened, whether the unit is asked, and where it ends.
void TestStartDecision::decision_data()
{
    QTest::addColumn<int>("launchIndex");
    QTest::addColumn<QString>("pairIp");
    QTest::addColumn<QString>("shownIp"); // the shown slot's stored address
    QTest::addColumn<bool>("online");
    QTest::addColumn<bool>("modelOk");
    QTest::addColumn<int>("shownSlot");
    QTest::addColumn<QString>("target");
    QTest::addColumn<bool>("asksUnit");
    QTest::addColumn<Outcome>("outcome");

    const QString a = QStringLiteral("10.77.0.10");
    const QString b = QStringLiteral("10.77.0.11");

    QTest::newRow("new install") << 0 << "" << "" << true << false << 1 << "" << false << Outcome::Pairing;
    QTest::newRow("new install, offline") << 0 << "" << "" << false << false << 1 << "" << false << Outcome::NoInternet;
    QTest::newRow("launch unit answers") << 2 << "" << a << true << true << 2 << a << true << Outcome::Device;
    QTest::newRow("launch unit silent or other model") << 2 << "" << a << true << false << 2 << a << true << Outcome::Offline;
    QTest::newRow("launch unit, offline: not asked") << 2 << "" << a << false << true << 2 << a << false << Outcome::NoInternet;
    QTest::newRow("launch slot empty") << 3 << "" << "" << true << false << 3 << "" << false << Outcome::Pairing;
    QTest::newRow("pairing wins over launch unit") << 1 << b << a << true << true << 1 << b << true << Outcome::Device;
    QTest::newRow("pairing, unit fails") << 1 << b << a << true << false << 1 << b << true << Outcome::Offline;
    QTest::newRow("pairing, offline: stays pending") << 0 << b << "" << false << true << 1 << b << false << Outcome::NoInternet;
}

void TestStartDecision::decision()
{
    QFETCH(int, launchIndex);
    QFETCH(QString, pairIp);
    QFETCH(QString, shownIp);
    QFETCH(bool, online);
    QFETCH(bool, modelOk);
    QFETCH(int, shownSlot);
    QFETCH(QString, target);
    QFETCH(bool, asksUnit);
    QFETCH(Outcome, outcome);

    QCOMPARE(StartDecision::shownSlot(launchIndex), shownSlot);
    const QString opened = StartDecision::target(pairIp, shownIp);
    QCOMPARE(opened, target);
    QCOMPARE(StartDecision::needsModelCheck(online, opened), asksUnit);
    QCOMPARE(StartDecision::outcome(online, opened, modelOk), outcome);
}

void TestStartDecision::slotsSettled_data()
{
    QTest::addColumn<int>("pairSlot");
    QTest::addColumn<int>("firstFree");
    QTest::addColumn<int>("launchIndex");
    QTest::addColumn<int>("openedSlot"); // a stored unit opened, no pairing under way
    QTest::addColumn<int>("pairedSlot"); // the first slot holding a unit
    QTest::addColumn<int>("newPairSlot");
    QTest::addColumn<int>("newLaunch");

    QTest::newRow("first pairing: slot 1 becomes launch") << 0 << 1 << 0 << 0 << 0 << 1 << 1;
    QTest::newRow("free slot 2, launch kept") << 0 << 2 << 1 << 1 << 1 << 2 << 1;
    QTest::newRow("chosen slot kept, becomes launch") << 2 << 1 << 0 << 0 << 0 << 2 << 2;
    QTest::newRow("edit of launch slot") << 3 << 1 << 3 << 0 << 3 << 3 << 3;
    QTest::newRow("all full: slot 3 reused") << 0 << 3 << 1 << 1 << 1 << 3 << 1;
    // The launch unit of slot 2 unpaired, slot 1 still paired: the decision
    // opens slot 1's unit, which becomes the launch unit again.
    QTest::newRow("no launch slot, stored slot 1 opened") << 0 << 2 << 0 << 1 << 1 << 2 << 1;
    // The launch unit unpaired, slot 2 still paired, a pairing into slot 1 opens.
    QTest::newRow("no launch slot, pairing into an empty slot") << 1 << 1 << 0 << 0 << 2 << 1 << 2;
    QTest::newRow("unpaired slot left chosen, slot 1 opened") << 2 << 2 << 0 << 1 << 1 << 2 << 1;
}

void TestStartDecision::slotsSettled()
{
    QFETCH(int, pairSlot);
    QFETCH(int, firstFree);
    QFETCH(int, launchIndex);
    QFETCH(int, openedSlot);
    QFETCH(int, pairedSlot);
    QFETCH(int, newPairSlot);
    QFETCH(int, newLaunch);
    const StartDecision::Slots settled = StartDecision::settleSlots(
        pairSlot, firstFree, launchIndex, openedSlot, pairedSlot);
    QCOMPARE(settled.pairSlot, newPairSlot);
    QCOMPARE(settled.launchIndex, newLaunch);
}

QTEST_APPLESS_MAIN(TestStartDecision)
#include "tst_startdecision.moc"
