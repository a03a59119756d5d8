#include "windowimages.h"

#include <QEvent>
#include <QIcon>
#include <QImageReader>
#include <QPainter>
#include <QPixmap>
#include <QPixmapCache>
#include <QStackedWidget>
#include <QTimer>

namespace {
// The window's images that style sheets still name, as decoded pixmaps: the
// splash 667 KiB and the rest under 500 KiB.
constexpr int kWindowImagesKiB = 2 * 1024;

int g_heldKiB = 0;

// One picture for a set of widgets of one size (the pages of a stack share
// theirs), decoded for the size drawn and dropped when it has not been drawn
// for DrawnPictureKeepMs.
class DrawnPicture : public QObject
{
public:
    DrawnPicture(const QString &path, QObject *parent)
        : QObject(parent)
        , m_path(path)
    {
        m_release.setSingleShot(true);
        m_release.setInterval(DrawnPictureKeepMs);
        connect(&m_release, &QTimer::timeout, this, [this] { hold(QPixmap()); });
    }
    ~DrawnPicture() override { hold(QPixmap()); }

protected:
    bool eventFilter(QObject *watched, QEvent *event) override
    {
        if (event->type() == QEvent::Paint) {
            auto *widget = static_cast<QWidget *>(watched);
            QPainter painter(widget);
            painter.drawPixmap(widget->rect(), picture(widget));
            m_release.start();
        }
        return QObject::eventFilter(watched, event);
    }

private:
    const QPixmap &picture(const QWidget *widget)
    {
        const qreal ratio = widget->devicePixelRatioF();
        const QSize size = (QSizeF(widget->size()) * ratio).toSize();
        if (m_picture.size() != size || m_picture.devicePixelRatio() != ratio) {
            hold(QPixmap());
            // Decoded whole, then scaled (the PNG reader's own scaling, row
            // by row, takes more than twice as long as both together), from
            // the "@2x" image where the screen is over 100 %.
            QImage image = QImageReader(qt_findAtNxFile(m_path, ratio)).read();
            if (image.size() != size)
                image = image.scaled(size, Qt::IgnoreAspectRatio, Qt::SmoothTransformation);
            QPixmap picture = QPixmap::fromImage(std::move(image));
            picture.setDevicePixelRatio(ratio);
            hold(picture);
        }
        return m_picture;
    }

    void hold(const QPixmap &picture)
    {
        g_heldKiB -= kib(m_picture);
        m_picture = picture;
        g_heldKiB += kib(m_picture);
    }

    static int kib(const QPixmap &p) { return int(qint64(p.width()) * p.height() * p.depth() / 8 / 1024); }

    const QString m_path;
    QPixmap m_picture;
    QTimer m_release;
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
    auto *background = new DrawnPicture(QStringLiteral(":/resource/image_background.png"), stack);
    for (int i = 0; i < stack->count(); ++i)
        stack->widget(i)->installEventFilter(background);
}

void drawPicture(QWidget *widget, const QString &path)
{
    widget->installEventFilter(new DrawnPicture(path, widget));
}

int drawnPicturesKiB()
{
    return g_heldKiB;
}
