#include "slicedjob.h"

#include <QElapsedTimer>

SlicedJob::SlicedJob(QObject *parent)
    : QObject(parent)
{
    m_next.setSingleShot(true);
    connect(&m_next, &QTimer::timeout, this, &SlicedJob::runSlice);
}

SlicedJob *SlicedJob::of(QObject *parent, const QString &name)
{
    auto *job = parent->findChild<SlicedJob *>(name, Qt::FindDirectChildrenOnly);
    if (!job) {
        job = new SlicedJob(parent);
        job->setObjectName(name);
    }
    return job;
}

void SlicedJob::start(std::function<Step()> step)
{
    stop();
    m_step = std::move(step);
    runSlice();
}

void SlicedJob::stop()
{
    ++m_generation;
    m_next.stop();
    m_step = nullptr;
}

void SlicedJob::runSlice()
{
    if (!m_step)
        return;
    // A copy, because a step may stop this job or start another one.
    const std::function<Step()> step = m_step;
    const quint64 generation = m_generation;
    QElapsedTimer clock;
    clock.start();
    for (int done = 0; done < SliceSteps && clock.elapsed() < SliceMs; ++done) {
        const Step result = step();
        if (generation != m_generation)
            return;
        if (result == Step::Done) {
            m_step = nullptr;
            return;
        }
        if (result == Step::Wait) {
            m_next.start(WaitMs);
            return;
        }
    }
    m_next.start(0);
}
