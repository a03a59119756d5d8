#include "logcapture.h"

namespace {
QStringList *s_lines = nullptr;
QtMessageHandler s_previous = nullptr;
} // namespace

LogCapture::LogCapture()
{
    Q_ASSERT(!s_lines);
    s_lines = new QStringList;
    m_previous = qInstallMessageHandler(&LogCapture::handler);
    s_previous = m_previous;
}

LogCapture::~LogCapture()
{
    qInstallMessageHandler(m_previous);
    s_previous = nullptr;
    delete s_lines;
    s_lines = nullptr;
}

QStringList LogCapture::lines() const
{
    return *s_lines;
}

bool LogCapture::contains(const QString &text) const
{
    for (const QString &line : qAsConst(*s_lines)) {
        if (line.contains(text))
            return true;
    }
    return false;
}

void LogCapture::handler(QtMsgType type, const QMessageLogContext &context, const QString &message)
{
    if (s_lines)
        s_lines->append(message);
    if (s_previous)
        s_previous(type, context, message);
}
