#include "briselsplashscreen.h"

#include <QPainter>

BriselSplashScreen::BriselSplashScreen(const QPixmap &pixmap) : QSplashScreen(QPixmap())
{
    setPixmap(pixmap);
}

QString BriselSplashScreen::noticeText()
{
    return QStringLiteral(RDCP_SPLASH_NOTICE);
}

void BriselSplashScreen::drawContents(QPainter *painter)
{
    QFont font;
    font.setPixelSize(10);
    painter->setFont(font);
    painter->setPen(QColor(QStringLiteral("#828282")));
    // A fixed box, whatever the pixmap's size: the line is centred on (262, 245).
    painter->drawText(QRect(0, 0, 525, 490), Qt::AlignCenter, noticeText());
}
