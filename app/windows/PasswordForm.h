#pragma once
// Chooses the password for the entries an add encrypts. "OK" (or Enter in the second field) is
// taken only with two equal, non-empty passwords; then the password goes into the directory's
// AddOptions. "Annulla" leaves without a password and cancels the encrypted add, so nobody is
// forced to encrypt with a password they did not want. Every other way of closing is refused.

#include <QDialog>

class ArchiveHost;
class QLineEdit;

class TPasswordForm : public QDialog
{
    Q_OBJECT
public:
    explicit TPasswordForm(ArchiveHost &host, QWidget *parent = nullptr);

    // Shows the window modally; true when a password was set into AddOptions.Password, false
    // when the user chose "Annulla" (AddOptions.Password is then left as it was).
    static bool AskNewPassword(ArchiveHost &host, QWidget *parent);

    void done(int result) override;

protected:
    void showEvent(QShowEvent *event) override;
    void closeEvent(QCloseEvent *event) override;
    bool eventFilter(QObject *watched, QEvent *event) override;

private:
    void confirm();
    void cancel();
    void showError(int caption, int text);

    ArchiveHost &m_host;
    QLineEdit *m_first;
    QLineEdit *m_second;
    bool m_canClose = false;
};
