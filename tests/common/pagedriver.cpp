#include "pagedriver.h"

#include <QElapsedTimer>
#include <QJsonArray>
#include <QJsonDocument>
#include <QNetworkAccessManager>
#include <QNetworkReply>
#include <QtTest>

PageDriver::PageDriver(int port, QObject *parent) : QObject(parent), m_port(port)
{
    connect(&m_socket, &QWebSocket::textMessageReceived, this, [this](const QString &text) {
        const QJsonObject message = QJsonDocument::fromJson(text.toUtf8()).object();
        if (message.contains(QLatin1String("id")))
            m_replies.append(message);
    });
}

bool PageDriver::attach(const QString &urlPart, int timeoutMs)
{
    QNetworkAccessManager nam;
    QElapsedTimer clock;
    clock.start();
    while (clock.elapsed() < timeoutMs) {
        QNetworkReply *reply
            = nam.get(QNetworkRequest(QUrl(QStringLiteral("http://127.0.0.1:%1/json/list").arg(m_port))));
        QSignalSpy done(reply, &QNetworkReply::finished);
        done.wait(2000);
        const QJsonArray targets = QJsonDocument::fromJson(reply->readAll()).array();
        reply->deleteLater();
        for (const QJsonValue &t : targets) {
            const QJsonObject target = t.toObject();
            if (target.value(QLatin1String("type")).toString() != QLatin1String("page")
                || !target.value(QLatin1String("url")).toString().contains(urlPart))
                continue;
            if (m_socket.state() != QAbstractSocket::UnconnectedState) {
                m_socket.close();
                QSignalSpy closed(&m_socket, &QWebSocket::disconnected);
                if (m_socket.state() != QAbstractSocket::UnconnectedState)
                    closed.wait(2000);
            }
            m_url = target.value(QLatin1String("url")).toString();
            m_socket.open(QUrl(target.value(QLatin1String("webSocketDebuggerUrl")).toString()));
            QSignalSpy connected(&m_socket, &QWebSocket::connected);
            if (m_socket.state() == QAbstractSocket::ConnectedState || connected.wait(5000))
                return true;
            m_error = QStringLiteral("the page's debugging link did not open");
            return false;
        }
        QTest::qWait(200);
    }
    m_error = QStringLiteral("no page at an address with \"%1\"").arg(urlPart);
    return false;
}

QJsonObject PageDriver::call(const QString &method, const QJsonObject &params, int timeoutMs)
{
    const int id = m_nextId++;
    const QJsonObject message { { QStringLiteral("id"), id }, { QStringLiteral("method"), method },
                                { QStringLiteral("params"), params } };
    m_socket.sendTextMessage(QString::fromUtf8(QJsonDocument(message).toJson(QJsonDocument::Compact)));
    QElapsedTimer clock;
    clock.start();
    while (clock.elapsed() < timeoutMs) {
        for (int i = 0; i < m_replies.size(); ++i) {
            if (m_replies.at(i).value(QLatin1String("id")).toInt() == id)
                return m_replies.takeAt(i);
        }
        QTest::qWait(20);
    }
    QJsonObject failed;
    failed.insert(QStringLiteral("error"), QString(QStringLiteral("no answer to ") + method));
    return failed;
}

QJsonValue PageDriver::eval(const QString &script, int timeoutMs)
{
    const QJsonObject reply = call(QStringLiteral("Runtime.evaluate"),
                                   { { QStringLiteral("expression"), script },
                                     { QStringLiteral("returnByValue"), true },
                                     { QStringLiteral("awaitPromise"), true } },
                                   timeoutMs);
    return reply.value(QLatin1String("result")).toObject().value(QLatin1String("result")).toObject().value(
        QLatin1String("value"));
}

bool PageDriver::waitFor(const QString &condition, int timeoutMs)
{
    QElapsedTimer clock;
    clock.start();
    while (clock.elapsed() < timeoutMs) {
        if (eval(QStringLiteral("!!(%1)").arg(condition)).toBool())
            return true;
        QTest::qWait(200);
    }
    return false;
}

QPoint PageDriver::center(const QString &selector, const QString &frameSelector)
{
    auto literal = [](const QString &text) {
        return QString::fromUtf8(QJsonDocument(QJsonArray { text }).toJson(QJsonDocument::Compact)).mid(1).chopped(1);
    };
    // In a frame, the element's place in the frame plus the frame's in the page.
    const QString scope = frameSelector.isEmpty()
        ? QStringLiteral("{ doc: document, x: 0, y: 0 }")
        : QStringLiteral("(() => { const f = document.querySelector(%1); if (!f || !f.contentDocument) return null;"
                         " const r = f.getBoundingClientRect();"
                         " return { doc: f.contentDocument, x: r.left + f.clientLeft, y: r.top + f.clientTop }; })()")
              .arg(literal(frameSelector));
    const QJsonValue rect = eval(QStringLiteral("(() => { const s = %2; if (!s) return null;"
                                                " const e = s.doc.querySelector(%1); if (!e) return null;"
                                                " e.scrollIntoView({block: 'center'});"
                                                " const r = e.getBoundingClientRect();"
                                                " return [s.x + r.left + r.width / 2, s.y + r.top + r.height / 2]; })()")
                                     .arg(literal(selector), scope));
    if (!rect.isArray())
        return QPoint(-1, -1);
    return QPoint(qRound(rect.toArray().at(0).toDouble()), qRound(rect.toArray().at(1).toDouble()));
}
