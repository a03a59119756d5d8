#pragma once

#include <QJsonObject>
#include <QJsonValue>
#include <QObject>
#include <QPoint>
#include <QString>
#include <QWebSocket>

// Drives a page of the program's web engine from an end-to-end test through
// the engine's remote debugging port (the program runs with
// QTWEBENGINE_REMOTE_DEBUGGING set by the test): reads the page and finds
// where its elements are, so the test can click and type there as a user.
class PageDriver : public QObject
{
    Q_OBJECT
public:
    explicit PageDriver(int port, QObject *parent = nullptr);

    // Attaches to the first page whose address contains `urlPart`; waits for it.
    bool attach(const QString &urlPart, int timeoutMs = 15000);
    QString url() const { return m_url; }
    QString errorString() const { return m_error; }

    // The value of a script run in the page (its result returned by value).
    QJsonValue eval(const QString &script, int timeoutMs = 5000);
    // Waits until the script's result is true.
    bool waitFor(const QString &condition, int timeoutMs = 15000);
    // The middle of the first element matching the selector, in the page's
    // own coordinates (scrolled into view); (-1, -1) when there is none. With
    // a frame's selector, the element is looked for in that frame.
    QPoint center(const QString &selector, const QString &frameSelector = QString());

private:
    QJsonObject call(const QString &method, const QJsonObject &params, int timeoutMs = 5000);

    int m_port;
    QWebSocket m_socket;
    QString m_url;
    QString m_error;
    int m_nextId = 1;
    QList<QJsonObject> m_replies;
};
