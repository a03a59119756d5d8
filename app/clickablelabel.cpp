#include "clickablelabel.h"

#include <QMouseEvent>

ClickableLabel::ClickableLabel(QWidget *parent) : QLabel(parent) {}

void ClickableLabel::mousePressEvent(QMouseEvent *event)
{
    // Reported on press, for any button, so the tab switches without waiting for the release.
    emit clicked();
    event->accept();
}

void ClickableLabel::mouseReleaseEvent(QMouseEvent *event)
{
    event->accept();
}

void ClickableLabel::enterEvent(QEvent *)
{
    emit mouseEnterLabel();
}

void ClickableLabel::leaveEvent(QEvent *)
{
    emit mouseLeaveLabel();
}
