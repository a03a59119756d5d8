// A page connected to a web channel and then left alone must not keep the
// program awake, and property changes must still reach it.
#include "testmain.h"
#include "webchannelidle.h"

#include <QAbstractEventDispatcher>
#include <QFile>
#include <QWebChannel>
#include <QWebEnginePage>
#include <QWebEngineScript>
#include <QWebEngineScriptCollection>

namespace {

class Probe : public QObject
{
    Q_OBJECT
    Q_PROPERTY(int value READ value NOTIFY valueChanged)
public:
    int value() const { return m_value; }
    void setValue(int v)
    {
        m_value = v;
        emit valueChanged();
    }
signals:
    void valueChanged();

private:
    int m_value = 0;
};

// Counts the timer events the channel's publisher receives.
class TickCounter : public QObject
{
public:
    int ticks = 0;

protected:
    bool eventFilter(QObject *watched, QEvent *event) override
    {
        if (event->type() == QEvent::Timer)
            ++ticks;
        return QObject::eventFilter(watched, event);
    }
};

QObject *publisherOf(QWebChannel &channel)
{
    for (QObject *child : channel.children()) {
        if (qstrcmp(child->metaObject()->className(), "QMetaObjectPublisher") == 0)
            return child;
    }
    return nullptr;
}

} // namespace

class TestWebChannelIdle : public QObject
{
    Q_OBJECT
private slots:
    void idlePageStopsTheTimerAndChangesStillArrive();

private:
    QVariant eval(QWebEnginePage &page, const QString &code);
};

QVariant TestWebChannelIdle::eval(QWebEnginePage &page, const QString &code)
{
    QVariant result;
    bool done = false;
    page.runJavaScript(code, [&](const QVariant &v) {
        result = v;
        done = true;
    });
    // An answer that never comes reads as an invalid value.
    return QTest::qWaitFor([&] { return done; }, 5000) ? result : QVariant();
}

void TestWebChannelIdle::idlePageStopsTheTimerAndChangesStillArrive()
{
    QWebEnginePage page;
    QWebChannel channel;
    Probe probe;
    channel.registerObject(QStringLiteral("probe"), &probe);
    page.setWebChannel(&channel);
    QObject *publisher = publisherOf(channel);
    QVERIFY2(publisher, "this Qt's web channel has no publisher object to watch");
    TickCounter counter;
    publisher->installEventFilter(&counter);
    stopIdlePropertyPolling(&channel);

    QFile client(QStringLiteral(":/qtwebchannel/qwebchannel.js"));
    QVERIFY(client.open(QIODevice::ReadOnly));
    QWebEngineScript script;
    script.setSourceCode(QString::fromUtf8(client.readAll()));
    script.setInjectionPoint(QWebEngineScript::DocumentCreation);
    script.setWorldId(QWebEngineScript::MainWorld);
    page.scripts().insert(script);
    page.setHtml(QStringLiteral("<html><body><script>"
                                "window.changes = 0;"
                                "new QWebChannel(qt.webChannelTransport, function (c) {"
                                "  window.probe = c.objects.probe;"
                                "  window.probe.valueChanged.connect(function () { window.changes++; });"
                                "});"
                                "</script></body></html>"));
    QTRY_VERIFY_WITH_TIMEOUT(eval(page, QStringLiteral("!!window.probe")).toBool(), 10000);

    // The client reports idle after its start; the timer it starts ticks once.
    QTRY_VERIFY_WITH_TIMEOUT(counter.ticks >= 1, 5000);
    QTRY_VERIFY_WITH_TIMEOUT(QAbstractEventDispatcher::instance()->registeredTimers(publisher).isEmpty(), 2000);

    probe.setValue(7);
    QTRY_COMPARE_WITH_TIMEOUT(eval(page, QStringLiteral("window.probe.value")).toInt(), 7, 5000);
    QTRY_COMPARE_WITH_TIMEOUT(eval(page, QStringLiteral("window.changes")).toInt(), 1, 5000);
    // Idle again after the change: stopped again.
    QTRY_VERIFY_WITH_TIMEOUT(QAbstractEventDispatcher::instance()->registeredTimers(publisher).isEmpty(), 2000);
}

RDCP_TEST_MAIN(TestWebChannelIdle)
#include "tst_webchannelidle.moc"
