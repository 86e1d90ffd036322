#pragma once
// The main window's toolbar band: draws the skin's background picture behind its buttons when
// one is set, else the style's own band.

#include <QPixmap>
#include <QToolBar>

class SkinnedToolBar : public QToolBar
{
public:
    using QToolBar::QToolBar;

    void setBackground(const QPixmap &picture);
    const QPixmap &background() const { return m_background; }

protected:
    void paintEvent(QPaintEvent *event) override;

private:
    QPixmap m_background;
};
