#include "briselwebenginepage.h"

#include <QDebug>

BriselWebEnginePage::BriselWebEnginePage(QObject *parent) : QWebEnginePage(parent) {}

BriselWebEnginePage::~BriselWebEnginePage()
{
    closeNewWindows();
}

void BriselWebEnginePage::closeNewWindows()
{
    qDeleteAll(findChildren<QWebEnginePage *>(QString(), Qt::FindDirectChildrenOnly));
}

QWebEnginePage *BriselWebEnginePage::createWindow(WebWindowType)
{
    // Never shown: it only learns where the new window would go.
    auto *page = new QWebEnginePage(this);
    connect(page, &QWebEnginePage::urlChanged, this, [this](const QUrl &url) {
        qDebug() << "newPageUrlChanged" << url;
        emit newPageUrlChanged(url);
    });
    return page;
}

bool BriselWebEnginePage::acceptNavigationRequest(const QUrl &, NavigationType, bool)
{
    return true;
}
