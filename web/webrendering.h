#pragma once

class QByteArray;

// How the web views' frames reach the window.
namespace WebRendering {

// Whether an OpenGL renderer string names a rasterizer that runs on the CPU.
bool isSoftwareRenderer(const QByteArray &renderer);

// Where the only OpenGL at hand runs on the CPU, or none works, the web views
// are drawn by Qt Quick's software renderer. Call once the application object
// exists and before the first web view. A QT_QUICK_BACKEND set by the user
// decides instead.
void choose();

} // namespace WebRendering
