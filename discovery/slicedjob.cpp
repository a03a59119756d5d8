#include "slicedjob.h"

#include <QElapsedTimer>
#include <QEvent>
#include <QWidget>

SlicedJob::SlicedJob(QWidget *widget)
    : QObject(widget)
    , m_widget(widget)
{
    m_next.setSingleShot(true);
    m_next.setInterval(0);
    connect(&m_next, &QTimer::timeout, this, &SlicedJob::runSlice);
    widget->installEventFilter(this);
}

SlicedJob *SlicedJob::of(QWidget *widget, const QString &name)
{
    auto *job = widget->findChild<SlicedJob *>(name, Qt::FindDirectChildrenOnly);
    if (!job) {
        job = new SlicedJob(widget);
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
    m_waiting = false;
    m_step = nullptr;
}

bool SlicedJob::eventFilter(QObject *watched, QEvent *event)
{
    if (watched == m_widget && event->type() == QEvent::Show && m_waiting) {
        m_waiting = false;
        m_next.start();
    }
    return QObject::eventFilter(watched, event);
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
            m_waiting = true;
            return;
        }
    }
    m_next.start();
}
