#include "webrendering.h"

#include <QByteArray>
#include <QDebug>
#include <QOffscreenSurface>
#include <QOpenGLContext>
#include <QOpenGLFunctions>
#include <QQuickWindow>

namespace {

// The renderer string of the OpenGL that shares the web views' textures, or
// empty when no context can be made current.
QByteArray sharedRenderer()
{
    QOpenGLContext *shared = QOpenGLContext::globalShareContext();
    if (!shared)
        return {};
    QOffscreenSurface surface;
    surface.setFormat(shared->format());
    surface.create();
    QOpenGLContext probe;
    probe.setFormat(shared->format());
    probe.setShareContext(shared);
    if (!probe.create() || !probe.makeCurrent(&surface))
        return {};
    const auto *renderer = reinterpret_cast<const char *>(probe.functions()->glGetString(GL_RENDERER));
    // A driver's name, but bounded all the same: it goes to the log.
    const QByteArray name = QByteArray(renderer ? renderer : "").left(200);
    probe.doneCurrent();
    return name;
}

} // namespace

bool WebRendering::isSoftwareRenderer(const QByteArray &renderer)
{
    // Mesa's CPU rasterizers (a GPU driver built on LLVM names LLVM too, so
    // only the rasterizer's own name counts), the web engine's own, Direct3D's
    // WARP behind ANGLE, and the Windows OpenGL 1.1 fallback.
    static const char *const names[] = { "llvmpipe", "softpipe", "software rasterizer",
        "swiftshader", "microsoft basic render driver", "gdi generic" };
    const QByteArray lower = renderer.toLower();
    for (const char *name : names) {
        if (lower.contains(name))
            return true;
    }
    return false;
}

void WebRendering::choose()
{
    if (qEnvironmentVariableIsSet("QT_QUICK_BACKEND") || qEnvironmentVariableIsSet("QMLSCENE_DEVICE"))
        return;
    // The web engine turns such an OpenGL down for its own drawing and for
    // WebGL, and draws its frames on the CPU; handing each frame to that
    // OpenGL on top only costs memory: its compiler, buffers and threads.
    const QByteArray renderer = sharedRenderer();
    if (!renderer.isEmpty() && !isSoftwareRenderer(renderer))
        return;
    QQuickWindow::setSceneGraphBackend(QSGRendererInterface::Software);
    if (renderer.isEmpty())
        qDebug() << "No OpenGL context available, web pages are drawn in software";
    else
        qDebug().noquote() << "OpenGL renderer" << renderer << "runs on the CPU, web pages are drawn in software";
}
