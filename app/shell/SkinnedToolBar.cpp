#include "app/shell/SkinnedToolBar.h"

#include <QPainter>

void SkinnedToolBar::setBackground(const QPixmap &picture)
{
    m_background = picture;
    update();
}

void SkinnedToolBar::paintEvent(QPaintEvent *event)
{
    if (m_background.isNull()) {
        QToolBar::paintEvent(event);
        return;
    }
    // The picture is 300 pixels wide; a wider band repeats it.
    QPainter painter(this);
    painter.drawTiledPixmap(rect(), m_background);
}
