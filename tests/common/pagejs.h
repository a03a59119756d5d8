#pragma once

#include <QString>
#include <QVariant>

class QWebEnginePage;

// Runs a script in the page and waits (event loop) for its result; an
// invalid QVariant when none came within the time.
QVariant runJs(QWebEnginePage *page, const QString &code, int timeoutMs = 10000);
// Loads url into the page and waits for the load to end; true when it went well.
bool loadAndWait(QWebEnginePage *page, const QUrl &url, int timeoutMs = 20000);
