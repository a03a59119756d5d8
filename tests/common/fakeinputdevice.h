#pragma once

#include <QByteArray>
#include <QString>

// An input device stand-in: a FIFO that the test writes input_event records
// into, read by the device key source like an event device. The test's end is
// opened for reading and writing, so it never waits for the reader, and a
// reader sees the end of the file only after close().
class FakeInputDevice
{
public:
    explicit FakeInputDevice(const QString &path);
    ~FakeInputDevice();
    FakeInputDevice(const FakeInputDevice &) = delete;
    FakeInputDevice &operator=(const FakeInputDevice &) = delete;

    bool isOpen() const { return m_fd >= 0; }
    QString path() const { return m_path; }

    static QByteArray record(int type, int code, int value);
    // A key event (value 0 up, 1 down, 2 auto-repeat) and its SYN_REPORT.
    static QByteArray key(int code, int value);

    bool write(const QByteArray &bytes);
    // Bytes written and not yet read.
    int unread() const;
    // Reads back what no reader took.
    void drain();
    void close();

private:
    QString m_path;
    int m_fd = -1;
};
