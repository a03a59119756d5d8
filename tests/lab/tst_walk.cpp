// A seeded random walk over the window's user actions and the units' events,
// with the real timers; a few fixed seeds (bench_walk runs longer walks).
#include "labwindow.h"
#include "simclient.h"
#include "testmain.h"
#include "walk.h"

#include <memory>

class TestWalk : public QObject
{
    Q_OBJECT
private slots:
    void initTestCase();
    void walk_data();
    void walk();

private:
    std::unique_ptr<SimClient> m_sim;
};

void TestWalk::initTestCase()
{
    RDCP_REQUIRE_LAB();
    m_sim.reset(new SimClient(Walk::units()));
    QVERIFY2(LabWindow::startUnits(*m_sim, LabWindow::Search::On), qPrintable(m_sim->errorString()));
}

void TestWalk::walk_data()
{
    QTest::addColumn<quint32>("seed");
    QTest::addColumn<int>("steps");
    for (quint32 seed : { 11u, 29u, 2027u })
        QTest::addRow("seed %u", seed) << seed << 18;
}

void TestWalk::walk()
{
    QFETCH(quint32, seed);
    QFETCH(int, steps);
    Walk walk(*m_sim, seed);
    const bool held = walk.run(steps);
    QVERIFY2(held, qPrintable(walk.report()));
}

RDCP_TEST_MAIN(TestWalk)
#include "tst_walk.moc"
