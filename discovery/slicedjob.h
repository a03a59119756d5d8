#pragma once

#include <QObject>
#include <QTimer>

#include <functional>

class QWidget;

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

    enum class Step {
        More, // done one piece, more to do
        Done, // nothing left
        Wait, // nothing done: go on when the widget the job belongs to is shown
    };

    explicit SlicedJob(QWidget *widget);

    // The job of this name on widget, made on first use.
    static SlicedJob *of(QWidget *widget, const QString &name);

    // Replaces any job still running (its remaining steps are dropped) and
    // runs the first slice at once.
    void start(std::function<Step()> step);
    void stop();
    bool isRunning() const { return bool(m_step); }

protected:
    bool eventFilter(QObject *watched, QEvent *event) override;

private:
    void runSlice();

    QWidget *m_widget = nullptr;
    std::function<Step()> m_step;
    quint64 m_generation = 0;
    bool m_waiting = false;
    QTimer m_next;
};
