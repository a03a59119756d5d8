#pragma once

class QStackedWidget;

// Makes room in the process-wide pixmap cache for the window's images, so
// that each is decoded once and shared by every widget whose style sheet
// names it. Call before the form is set up.
void reserveWindowImageCache();

// Draws the window's background picture under every page of the stack,
// stretched over the whole page as a border-image would, but decoded at the
// size it is drawn: once, and again only when that size changes. A style
// sheet would keep the picture decoded whole, 9000 KiB, for the window's life.
void drawPageBackgrounds(QStackedWidget *stack);
