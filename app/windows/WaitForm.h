#pragma once
// The window shown while an installer from an archive runs: a white banner with a moving bar and
// a short note. It lives for the whole run and is shown and hidden again and again.

#include <QDialog>

class ArchiveHost;
class QGroupBox;
class QPlainTextEdit;

class TWaitForm : public QDialog
{
    Q_OBJECT
public:
    explicit TWaitForm(ArchiveHost &host, QWidget *parent = nullptr);

    // Sets the captions again from the current language file.
    void applyLanguage();
    // The note in the "Info" group (read-only).
    QString infoText() const;

    // Shown centred on the screen.
    void setVisible(bool visible) override;

protected:
    // The window is left by the program when the installer ends, not by the user.
    void reject() override {}

private:
    ArchiveHost &m_host;
    QGroupBox *m_infoGroup;
    QPlainTextEdit *m_info;
};
