#pragma once

// Makes room in the process-wide pixmap cache for the window's images, so
// that each is decoded once and shared by every widget whose style sheet
// names it. Call before the form is set up.
void reserveWindowImageCache();
