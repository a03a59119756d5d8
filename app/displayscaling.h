#pragma once

// Whether the desktop asks programs to scale their drawing. Windows always
// has a scale setting (96 dpi at 100 %); an X11 desktop says so by the
// display's Xft.dpi resource (GNOME, Xfce and KDE set it). Without it Qt 5
// would scale by the screen's physical size, to factors such as 0.96 or 1.04
// that no setting asked for. Asked before the application object exists.
namespace DisplayScaling {
bool desktopSetsScale();
}
