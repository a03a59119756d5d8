#include "fakekeysource.h"

bool FakeKeySource::start(Sink sink)
{
    ++m_counters->starts;
    if (m_counters->refuse)
        return false;
    m_sink = sink;
    m_counters->running = true;
    return true;
}

void FakeKeySource::stop()
{
    ++m_counters->stops;
    m_counters->running = false;
}

void FakeKeySource::send(int code, int message, int vk) const
{
    if (m_sink)
        m_sink(code, message, vk);
}
