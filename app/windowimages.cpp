#include "windowimages.h"

#include <QEvent>
#include <QImageReader>
#include <QPainter>
#include <QPixmap>
#include <QPixmapCache>
#include <QStackedWidget>

namespace {
// The window's images that style sheets still name, as decoded pixmaps: the
// illustration 1950 KiB, the splash and the rest under 1200 KiB. The
// background is not among them: decoded whole it would be 9000 KiB.
constexpr int kWindowImagesKiB = 4 * 1024;

const QString kBackground = QStringLiteral(":/resource/image_background.png");

class PageBackground : public QObject
{
public:
    explicit PageBackground(QObject *parent) : QObject(parent) {}

protected:
    bool eventFilter(QObject *watched, QEvent *event) override
    {
        if (event->type() == QEvent::Paint) {
            auto *page = static_cast<QWidget *>(watched);
            QPainter painter(page);
            painter.drawPixmap(page->rect(), picture(page));
        }
        return QObject::eventFilter(watched, event);
    }

private:
    // The pages of a stack share one size, so one picture serves them all.
    const QPixmap &picture(const QWidget *page)
    {
        const qreal ratio = page->devicePixelRatioF();
        const QSize size = (QSizeF(page->size()) * ratio).toSize();
        if (m_picture.size() != size || m_picture.devicePixelRatio() != ratio) {
            QImageReader reader(kBackground);
            reader.setScaledSize(size);
            m_picture = QPixmap::fromImage(reader.read());
            m_picture.setDevicePixelRatio(ratio);
        }
        return m_picture;
    }

    QPixmap m_picture;
};
} // namespace

void reserveWindowImageCache()
{
    // Style sheets load their border images through the pixmap cache. With its
    // default 10 MiB other pixmaps can push the window's out while the
    // pages are polished, and the next widget decodes its own copy.
    static const int defaultLimit = QPixmapCache::cacheLimit();
    QPixmapCache::setCacheLimit(qMax(QPixmapCache::cacheLimit(), defaultLimit + kWindowImagesKiB));
}

void drawPageBackgrounds(QStackedWidget *stack)
{
    auto *background = new PageBackground(stack);
    for (int i = 0; i < stack->count(); ++i)
        stack->widget(i)->installEventFilter(background);
}
