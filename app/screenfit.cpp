#include "screenfit.h"

#include <QEvent>
#include <QGuiApplication>
#include <QScreen>
#include <QWidget>
#include <QWindow>

namespace {
// Before the window manager has framed the window its frame is not known; a
// title bar and thin borders are kept free until then.
const QMargins UnknownFrame(4, 36, 4, 4);
}

ScreenFit::ScreenFit(QWidget *window, const QList<QWidget *> &inner, QObject *owner)
    : QObject(owner)
    , m_window(window)
{
    m_bounded.append({ window, window->minimumSize() });
    for (QWidget *w : inner)
        m_bounded.append({ w, w->minimumSize() });
    window->installEventFilter(this);
    apply();
}

QSize ScreenFit::boundedMinimum(const QSize &wanted, const QRect &available, const QMargins &frame)
{
    if (!available.isValid())
        return wanted;
    const QSize room = available.marginsRemoved(frame).size().expandedTo(QSize(0, 0));
    return wanted.boundedTo(room);
}

bool ScreenFit::platformTellsFreeArea()
{
    return !QGuiApplication::platformName().startsWith(QLatin1String("wayland"));
}

void ScreenFit::apply()
{
    if (!m_freeAreaKnown) {
        // No minimum until the first size: a minimum larger than the size a
        // maximized window is given ends the program (a protocol error).
        const QRect room(QPoint(0, 0), m_given.isEmpty() ? QSize(1, 1) : m_given);
        for (const Bounded &b : qAsConst(m_bounded)) {
            if (!b.widget)
                continue;
            const QSize bounded
                = m_given.isEmpty() ? QSize(1, 1) : boundedMinimum(b.wanted, room, QMargins());
            if (b.widget->minimumSize() != bounded)
                b.widget->setMinimumSize(bounded);
        }
        return;
    }
    QScreen *screen = m_window->windowHandle() ? m_window->windowHandle()->screen() : nullptr;
    if (!screen)
        screen = m_window->screen();
    if (!screen)
        screen = QGuiApplication::primaryScreen();
    if (screen != m_screen)
        followScreen(screen);
    if (!screen)
        return;
    QMargins frame = UnknownFrame;
    if (m_window->isVisible() && m_window->frameGeometry() != m_window->geometry()) {
        const QRect outer = m_window->frameGeometry();
        const QRect inner = m_window->geometry();
        frame = QMargins(inner.left() - outer.left(), inner.top() - outer.top(),
            outer.right() - inner.right(), outer.bottom() - inner.bottom());
    }
    // The inner widgets fill the window's central area, so the window's own
    // bound is theirs too.
    for (const Bounded &b : qAsConst(m_bounded)) {
        if (!b.widget)
            continue;
        const QSize bounded = boundedMinimum(b.wanted, screen->availableGeometry(), frame);
        if (b.widget->minimumSize() != bounded)
            b.widget->setMinimumSize(bounded);
    }
}

void ScreenFit::followScreen(QScreen *screen)
{
    if (m_screen)
        disconnect(m_screen, nullptr, this, nullptr);
    m_screen = screen;
    if (screen)
        connect(screen, &QScreen::availableGeometryChanged, this, &ScreenFit::apply);
}

void ScreenFit::watchWindowHandle()
{
    QWindow *handle = m_window->windowHandle();
    if (!handle || handle == m_watchedHandle)
        return;
    if (m_watchedHandle)
        m_watchedHandle->removeEventFilter(this);
    m_watchedHandle = handle;
    handle->installEventFilter(this);
}

void ScreenFit::sizeGiven()
{
    const QSize size = m_window->size();
    if (size.isEmpty() || (!m_given.isEmpty() && !m_window->isMaximized() && !m_window->isFullScreen()))
        return;
    if (size == m_given)
        return;
    m_given = size;
    apply();
}

bool ScreenFit::eventFilter(QObject *watched, QEvent *event)
{
    if (!m_freeAreaKnown) {
        // The platform's first size shows as a resize after the window is
        // shown, at the latest when the window is first exposed.
        if (watched == m_window && event->type() == QEvent::Show) {
            watchWindowHandle();
        } else if (watched == m_window && event->type() == QEvent::Resize && m_window->isVisible()) {
            sizeGiven();
        } else if (watched == m_watchedHandle && event->type() == QEvent::Expose
            && static_cast<QWindow *>(watched)->isExposed() && m_given.isEmpty()) {
            sizeGiven();
        }
        return QObject::eventFilter(watched, event);
    }
    if (watched == m_window) {
        switch (event->type()) {
        case QEvent::Show:
        case QEvent::Move:
        case QEvent::ScreenChangeInternal:
            apply();
            break;
        default:
            break;
        }
    }
    return QObject::eventFilter(watched, event);
}
