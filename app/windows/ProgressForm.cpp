/*
 * Runs the non-modal progress window. The caller sets the two text lines and the bar while an
 * operation runs. Byte counts are stored as given, and the bar shows them scaled into int range.
 * setPosition also pumps pending events at most every 50 ms while the window is visible, which is
 * how a click on the cancel button gets through during a long operation. cancel sets the
 * directory's stop flag, hides the window and emits cancelled.
 */
#include "app/windows/ProgressForm.h"

#include "app/settings/Settings.h"
#include "app/windows/ArchiveHost.h"
#include "engine/CakDir2.h"
#include "platform/EventPump.h"

#include <QFontMetrics>
#include <QLabel>
#include <QProgressBar>
#include <QPushButton>
#include <QVBoxLayout>
#include <climits>

namespace {
constexpr int FileLineWidth = 250;
constexpr int PumpInterval = 50; // ms between two turns of the event pump

// Number of bits to shift byte counts right so that maximum fits an int.
int scaleShift(qint64 maximum)
{
    int shift = 0;
    // Example: a 5 GiB maximum (5,368,709,120) needs shift 2, giving 1,342,177,280. Any maximum up
    // to INT_MAX gives shift 0.
    while ((maximum >> shift) > INT_MAX)
        ++shift;
    return shift;
}
} // namespace

TProgressForm::TProgressForm(ArchiveHost &host, QWidget *parent)
    : QDialog(parent, Qt::Tool | Qt::CustomizeWindowHint | Qt::WindowTitleHint), m_host(host)
{
    setModal(false);
    auto *layout = new QVBoxLayout(this);
    m_firstLine = new QLabel(QStringLiteral("Sto testando : "), this);
    m_firstLine->setObjectName(QStringLiteral("firstLine"));
    m_secondLine = new QLabel(QStringLiteral("----"), this);
    m_secondLine->setObjectName(QStringLiteral("secondLine"));
    m_secondLine->setMinimumWidth(FileLineWidth + 20);
    m_bar = new QProgressBar(this);
    m_bar->setObjectName(QStringLiteral("progressBar"));
    m_bar->setRange(0, 0);
    m_bar->setTextVisible(false);
    m_cancelButton = new QPushButton(this);
    m_cancelButton->setObjectName(QStringLiteral("cancelButton"));
    m_cancelButton->setAutoDefault(false);
    layout->addWidget(m_firstLine);
    layout->addWidget(m_secondLine);
    layout->addWidget(m_bar);
    layout->addWidget(m_cancelButton);
    connect(m_cancelButton, &QPushButton::clicked, this, &TProgressForm::cancel);
    applyLanguage();
    // The bar starts empty rather than with the busy animation the 0..0 range above would show.
    setMaximum(0);
}

void TProgressForm::applyLanguage()
{
    setWindowTitle(m_host.langText(14001));
    m_cancelButton->setText(m_host.langText(14002));
}

void TProgressForm::setFirstLine(const QString &text)
{
    m_firstLine->setText(text);
}

void TProgressForm::setSecondLine(const QString &text)
{
    m_secondLine->setText(text);
}

void TProgressForm::setFileLine(const QString &fileName)
{
    const QFontMetrics metrics(m_secondLine->font());
    setSecondLine(metrics.elidedText(fileName, Qt::ElideMiddle, FileLineWidth));
}

QString TProgressForm::firstLine() const
{
    return m_firstLine->text();
}

QString TProgressForm::secondLine() const
{
    return m_secondLine->text();
}

void TProgressForm::setMaximum(qint64 maximum)
{
    // Negative counts are stored as 0.
    m_maximum = qMax<qint64>(0, maximum);
    updateBar();
}

void TProgressForm::setPosition(qint64 position)
{
    m_position = qMax<qint64>(0, position);
    updateBar();
    // The first call pumps at once, because the timer is not yet valid. A hidden window never
    // pumps.
    if (isVisible() && (!m_sincePump.isValid() || m_sincePump.elapsed() >= PumpInterval)) {
        m_sincePump.start();
        EventPump::pump();
    }
}

int TProgressForm::shownPerMille() const
{
    if (m_bar->maximum() <= 0)
        return 0;
    // This works on the scaled values. With a 5 GiB maximum and a 3 GiB position, the bar holds
    // 805,306,368 of 1,342,177,280, which gives 600.
    return int(qint64(m_bar->value()) * 1000 / m_bar->maximum());
}

void TProgressForm::updateBar()
{
    const int shift = scaleShift(m_maximum);
    const int maximum = int(m_maximum >> shift);
    // A position past the maximum (sizes that grew while working) fills the bar.
    const int position = int(qMin(m_position, m_maximum) >> shift);
    // A zero maximum would make QProgressBar show a busy animation; keep it an empty bar.
    m_bar->setRange(0, qMax(1, maximum));
    m_bar->setValue(position);
}

void TProgressForm::setVisible(bool visible)
{
    if (visible) {
        const bool onTop = m_host.settings().Main.OntopCB;
        // Changing window flags hides the window, so the flag is changed only when it differs, and
        // before QDialog::setVisible shows it.
        if (bool(windowFlags() & Qt::WindowStaysOnTopHint) != onTop)
            setWindowFlag(Qt::WindowStaysOnTopHint, onTop);
    }
    QDialog::setVisible(visible);
}

void TProgressForm::reject()
{
    // Esc therefore stops the operation as well, not just hides the window.
    cancel();
}

void TProgressForm::cancel()
{
    // Stop is set before the window hides and the signal goes out, so a handler of cancelled
    // already sees it set.
    m_host.directory().setStop(true);
    hide();
    emit cancelled();
}
