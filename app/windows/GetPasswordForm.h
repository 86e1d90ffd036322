#pragma once
// Asks the password of an encrypted archive when the engine needs one. The answer is the typed
// text after "OK" (or Enter) and empty after "Annulla" or any other way of closing.

#include <QDialog>

class ArchiveHost;
class QLineEdit;

class TGetPasswordForm : public QDialog
{
    Q_OBJECT
public:
    explicit TGetPasswordForm(ArchiveHost &host, QWidget *parent = nullptr);

    // The answer: the field's text after "OK", empty otherwise (the main window's LastPassword).
    QString LastPassword() const { return m_lastPassword; }

    // Shows the window modally over host's main window and returns LastPassword.
    static QString Ask(ArchiveHost &host);

    void accept() override;
    void done(int result) override;

private:
    QLineEdit *m_field;
    QString m_lastPassword;
};
