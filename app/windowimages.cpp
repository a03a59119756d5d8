#include "windowimages.h"

#include <QPixmapCache>

namespace {
// The window's images as decoded pixmaps: the 1920 x 1200 background alone is
// 9000 KiB, the illustration 1950 KiB, the splash and the rest under 1200 KiB.
constexpr int kWindowImagesKiB = 12 * 1024;
}

void reserveWindowImageCache()
{
    // Style sheets load their border images through the pixmap cache. With its
    // default 10 MiB the illustration pushes the background out while the
    // pages are polished, and the next page decodes its own 9 MiB copy.
    static const int defaultLimit = QPixmapCache::cacheLimit();
    QPixmapCache::setCacheLimit(qMax(QPixmapCache::cacheLimit(), defaultLimit + kWindowImagesKiB));
}
