#pragma once

class QStackedWidget;
class QString;
class QWidget;

// Makes room in the process-wide pixmap cache for the window's images, so
// that each is decoded once and shared by every widget whose style sheet
// names it. Call before the form is set up.
void reserveWindowImageCache();

// Draws the window's background picture under every page of the stack,
// stretched over the whole page as a border-image would.
void drawPageBackgrounds(QStackedWidget *stack);

// Draws the picture at path stretched over all of widget, as a border-image
// would, under its children.
void drawPicture(QWidget *widget, const QString &path);

// The large pictures above are decoded at the size they are drawn, when they
// are drawn, and let go once nothing has drawn them for a few seconds: a
// style sheet would keep each decoded whole for the window's life (the
// background 9000 KiB, the illustration 1950 KiB), though most of the time the
// unit's page covers them. What they hold decoded now, in KiB.
int drawnPicturesKiB();
constexpr int DrawnPictureKeepMs = 3000;
