/*
 * Builds a non-modal window with a white banner, holding an icon and an endless busy bar, above a
 * read-only note in a group box. The window has title and minimize controls but no close box, and
 * its captions come from the language file. Each time it goes from hidden to shown, it is moved to
 * the centre of the primary screen's available area.
 */
#include "app/windows/WaitForm.h"

#include "app/windows/ArchiveHost.h"

#include <QApplication>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QIcon>
#include <QLabel>
#include <QPlainTextEdit>
#include <QProgressBar>
#include <QScreen>
#include <QStyle>
#include <QVBoxLayout>

namespace {
// White banner: an installer picture and a bar that keeps moving while the installer runs.
QWidget *makeBanner(QWidget *parent)
{
    auto *banner = new QWidget(parent);
    banner->setObjectName(QStringLiteral("banner"));
    banner->setAutoFillBackground(true);
    QPalette palette = banner->palette();
    palette.setColor(QPalette::Window, Qt::white);
    banner->setPalette(palette);
    auto *layout = new QHBoxLayout(banner);
    auto *picture = new QLabel(banner);
    const QIcon icon = QIcon::fromTheme(QStringLiteral("system-software-install"),
                                        banner->style()->standardIcon(QStyle::SP_DriveHDIcon));
    picture->setPixmap(icon.pixmap(48, 48));
    auto *busy = new QProgressBar(banner);
    busy->setObjectName(QStringLiteral("busyBar"));
    busy->setRange(0, 0); // no known end: the bar animates
    busy->setTextVisible(false);
    layout->addWidget(picture);
    layout->addWidget(busy, 1);
    return banner;
}
} // namespace

TWaitForm::TWaitForm(ArchiveHost &host, QWidget *parent)
    : QDialog(parent, Qt::Dialog | Qt::CustomizeWindowHint | Qt::WindowTitleHint |
                          Qt::WindowMinimizeButtonHint),
      m_host(host)
{
    setModal(false);
    auto *layout = new QVBoxLayout(this);
    layout->addWidget(makeBanner(this));
    m_infoGroup = new QGroupBox(this);
    auto *groupLayout = new QVBoxLayout(m_infoGroup);
    m_info = new QPlainTextEdit(m_infoGroup);
    m_info->setObjectName(QStringLiteral("infoText"));
    m_info->setReadOnly(true);
    m_info->setMinimumSize(380, 100);
    groupLayout->addWidget(m_info);
    layout->addWidget(m_infoGroup);
    applyLanguage();
    // The size is fixed to fit the captions set just before; a later applyLanguage does not resize
    // the window.
    setFixedSize(sizeHint());
}

void TWaitForm::applyLanguage()
{
    setWindowTitle(m_host.langText(20001));
    m_infoGroup->setTitle(m_host.langText(20002));
    m_info->setPlainText(m_host.langText(20003));
}

QString TWaitForm::infoText() const
{
    return m_info->toPlainText();
}

void TWaitForm::setVisible(bool visible)
{
    // Only a change from hidden to shown recentres the window, so repeated show calls while it is
    // visible leave a window the user moved where it is.
    if (visible && !isVisible()) {
        if (const QScreen *screen = QApplication::primaryScreen()) {
            QRect frame = rect();
            // availableGeometry leaves out taskbars and docks. With no primary screen the position
            // is left as it was.
            frame.moveCenter(screen->availableGeometry().center());
            move(frame.topLeft());
        }
    }
    QDialog::setVisible(visible);
}
