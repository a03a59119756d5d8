// A seeded random walk over the window's user actions and the units' events,
// with the real timers; a few fixed seeds (bench_walk runs longer walks).
#include "labwindow.h"
#include "simclient.h"
#include "testmain.h"
#include "walk.h"

#include <memory>

// One function per seed: each walk keeps well inside a test function's time.
class TestWalk : public QObject
{
    Q_OBJECT
private slots:
    void initTestCase();
    void seed11() { walk(11); }
    void seed29() { walk(29); }
    void seed2027() { walk(2027); }
    void seed4242() { walk(4242); }

private:
    void walk(quint32 seed);
    std::unique_ptr<SimClient> m_sim;
};

void TestWalk::initTestCase()
{
    RDCP_REQUIRE_LAB();
    m_sim.reset(new SimClient(Walk::units()));
    QVERIFY2(LabWindow::startUnits(*m_sim, LabWindow::Search::On), qPrintable(m_sim->errorString()));
}

void TestWalk::walk(quint32 seed)
{
    Walk walk(*m_sim, seed);
    const bool held = walk.run(18);
    QVERIFY2(held, qPrintable(walk.report()));
}

RDCP_TEST_MAIN(TestWalk)
#include "tst_walk.moc"
