#pragma once

#include <QSplashScreen>

// The start-up splash: the splash image with one legal line drawn over it.
class BriselSplashScreen : public QSplashScreen
{
    Q_OBJECT
public:
    explicit BriselSplashScreen(const QPixmap &pixmap);

    static QString noticeText();

protected:
    void drawContents(QPainter *painter) override;
};
