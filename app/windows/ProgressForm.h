#pragma once
// The one progress window of the program: two lines of text, a bar and "Annulla". It is shown
// without being modal while an operation runs on the user-interface thread; the engine pumps
// events from its progress callbacks, so a click on "Annulla" reaches the directory's Stop
// while the operation is still running.

#include <QDialog>
#include <QElapsedTimer>

class ArchiveHost;
class QLabel;
class QProgressBar;
class QPushButton;

class TProgressForm : public QDialog
{
    Q_OBJECT
public:
    // Captions come from host's language file; "Annulla" stops host.directory(). The window is
    // centred on parent.
    explicit TProgressForm(ArchiveHost &host, QWidget *parent = nullptr);

    // Sets the captions again from the current language file (after a language change).
    void applyLanguage();

    void setFirstLine(const QString &text);
    void setSecondLine(const QString &text);
    // Second line := fileName shortened in the middle to fit 250 pixels (progress events).
    void setFileLine(const QString &fileName);
    QString firstLine() const;
    QString secondLine() const;

    // Byte counts of the running operation. QProgressBar takes ints, so both are scaled by one
    // common power of two whenever the maximum does not fit; the values given are kept as they
    // are and read back unchanged.
    void setMaximum(qint64 maximum);
    // Moves the bar and, while the window is shown, lets pending input through (at most every
    // 50 ms), so "Annulla" works also under adapters that do not pump events themselves.
    void setPosition(qint64 position);
    qint64 maximum() const { return m_maximum; }
    qint64 position() const { return m_position; }
    // What the bar shows, in per mille of the maximum (0 when the maximum is 0).
    int shownPerMille() const;

    // Shows the window, above all others exactly when "OntopCB" is on.
    void setVisible(bool visible) override;

signals:
    // "Annulla" was clicked: the directory's Stop is already set.
    void cancelled();

protected:
    // Esc acts as "Annulla".
    void reject() override;

private:
    void cancel();
    void updateBar();

    ArchiveHost &m_host;
    QLabel *m_firstLine;
    QLabel *m_secondLine;
    QProgressBar *m_bar;
    QPushButton *m_cancelButton;
    qint64 m_maximum = 0;
    qint64 m_position = 0;
    QElapsedTimer m_sincePump;
};
