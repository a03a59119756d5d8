#include "pagejs.h"

#include <QEventLoop>
#include <QPointer>
#include <QSignalSpy>
#include <QTimer>
#include <QUrl>
#include <QWebEnginePage>

#include <memory>

QVariant runJs(QWebEnginePage *page, const QString &code, int timeoutMs)
{
    struct State
    {
        QVariant result;
        bool done = false;
        QPointer<QEventLoop> loop;
    };
    auto state = std::make_shared<State>();
    QEventLoop loop;
    state->loop = &loop;
    QTimer::singleShot(timeoutMs, &loop, &QEventLoop::quit);
    // The answer may come after the time ran out: the state outlives this call.
    page->runJavaScript(code, [state](const QVariant &v) {
        state->result = v;
        state->done = true;
        if (state->loop)
            state->loop->quit();
    });
    if (!state->done)
        loop.exec();
    return state->result;
}

bool loadAndWait(QWebEnginePage *page, const QUrl &url, int timeoutMs)
{
    QSignalSpy finished(page, &QWebEnginePage::loadFinished);
    page->load(url);
    return finished.wait(timeoutMs) && finished.last().first().toBool();
}
