#pragma once

#include <QList>
#include <QMargins>
#include <QObject>
#include <QPointer>
#include <QRect>
#include <QSize>

class QScreen;
class QWidget;

// Keeps a window's minimum size, and the minimum sizes of the widgets that
// carry the window's own minimum, within the screen the window is on: a
// minimum taller than the screen's free area pushes the window's bottom off a
// laptop screen or a scaled large one. The minimums as the form gives them
// stay wherever they fit.
//
// Where the platform tells the free area only by the window's first size
// (Wayland: the available geometry is the whole output, panels included, and
// a maximized window must take exactly the size it is given), the window has
// no minimum until that size comes, and the minimums are then bounded by it.
class ScreenFit : public QObject
{
    Q_OBJECT
public:
    // Watches the window; `inner` are widgets of the window whose minimum size
    // is bounded the same way. Owned by `owner`, a widget of the window, so
    // the window's own children stay as its construction makes them.
    ScreenFit(QWidget *window, const QList<QWidget *> &inner, QObject *owner);

    // The minimum a widget gets: the wanted one, bounded by the room the
    // screen's free area leaves inside the window's frame.
    static QSize boundedMinimum(const QSize &wanted, const QRect &available, const QMargins &frame);
    // False where the screen's available geometry may include panels, and
    // only the window's first size tells the room it has (Wayland).
    static bool platformTellsFreeArea();

    void apply();

protected:
    bool eventFilter(QObject *watched, QEvent *event) override;

private:
    void followScreen(QScreen *screen);
    void watchWindowHandle();
    void sizeGiven();

    struct Bounded
    {
        QPointer<QWidget> widget;
        QSize wanted;
    };
    QWidget *m_window = nullptr;
    QList<Bounded> m_bounded;
    QPointer<QScreen> m_screen;
    const bool m_freeAreaKnown = platformTellsFreeArea();
    // Where the free area is not known: the window's size as the platform
    // gave it, first or when maximized; empty until the first one.
    QSize m_given;
    QPointer<QObject> m_watchedHandle;
};
