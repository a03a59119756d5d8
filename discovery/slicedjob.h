#pragma once

#include <QObject>
#include <QTimer>

#include <functional>

// Does a long piece of GUI work in short slices, one per turn of the event
// loop, so that the window keeps answering while it runs (the found-device
// list can hold hundreds of rows, and a row takes about a millisecond).
class SlicedJob : public QObject
{
    Q_OBJECT
public:
    // A slice ends after this much time or this many steps, whichever comes first.
    static constexpr int SliceMs = 20;
    static constexpr int SliceSteps = 64;
    // A step that cannot go on yet is tried again this much later.
    static constexpr int WaitMs = 50;

    enum class Step {
        More, // done one piece, more to do
        Done, // nothing left
        Wait, // nothing done, try again later
    };

    explicit SlicedJob(QObject *parent = nullptr);

    // The job of this name under parent, made on first use.
    static SlicedJob *of(QObject *parent, const QString &name);

    // Replaces any job still running (its remaining steps are dropped) and
    // runs the first slice at once.
    void start(std::function<Step()> step);
    void stop();
    bool isRunning() const { return bool(m_step); }

private:
    void runSlice();

    std::function<Step()> m_step;
    quint64 m_generation = 0;
    QTimer m_next;
};
