#pragma once

#include <QList>
#include <QString>

// Fills the connection queue of a listening local socket, as the knocks of
// many starts would while the copy behind it accepts nothing.
class LocalQueueFiller
{
public:
    explicit LocalQueueFiller(const QString &socketPath) : m_path(socketPath) { }
    ~LocalQueueFiller() { release(); }
    LocalQueueFiller(const LocalQueueFiller &) = delete;
    LocalQueueFiller &operator=(const LocalQueueFiller &) = delete;

    // Connects until the queue is full; true when it is.
    bool fill();
    // Closes the queued connections.
    void release();

private:
    QString m_path;
    QList<int> m_queued;
};
