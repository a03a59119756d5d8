#pragma once

#include "keysource.h"

// A key source driven by the test: send() delivers one event as the platform
// would. It counts starts and stops, and can be told to fail like a desktop
// without a global source.
class FakeKeySource : public KeySource
{
public:
    struct Counters
    {
        int starts = 0;
        int stops = 0;
        bool running = false;
        bool refuse = false;
    };

    // The counters outlive the source, which the Hook owns.
    explicit FakeKeySource(Counters *counters)
        : m_counters(counters)
    { }

    bool start(Sink sink) override;
    void stop() override;

    // Delivers (code, message, vk) to the last sink started, even when stopped,
    // so a test can check that a stale event changes nothing.
    void send(int code, int message, int vk) const;
    void press(int vk) const { send(Action, KeyDown, vk); }
    void release(int vk) const { send(Action, KeyUp, vk); }

private:
    Counters *m_counters;
    Sink m_sink = nullptr;
};
