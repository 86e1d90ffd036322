#pragma once
// TRepairForm: rebuilds a damaged ZIP archive from its local headers into "Recover_" followed
// by its name, beside it. The main window opens the rebuilt archive when the window closes.

#include <QDialog>
#include <functional>

class ArchiveHost;
class QLabel;
class QLineEdit;
class QPushButton;

class TRepairForm : public QDialog
{
    Q_OBJECT
public:
    explicit TRepairForm(ArchiveHost &host, QWidget *parent = nullptr);

    // Shows the window modally, with damagedFile already chosen (and the browse button
    // disabled) when it is not empty; afterwards openArchive gets the rebuilt archive when it
    // exists.
    static void ShowForm(ArchiveHost &host, const QString &damagedFile,
                         const std::function<void(const QString &)> &openArchive);

    // Button1 "...".
    void chooseArchive();
    // ButtonRep "Ripara".
    void repair();
    // The archive to open once the window is closed: Edit2 when that file exists.
    QString archiveToOpen() const;
    // The filter of the open dialog, in the "Text|*.zip" form.
    QString openFilter() const { return m_filter; }

    QLineEdit *Edit1() const { return m_edit1; }
    QLineEdit *Edit2() const { return m_edit2; }
    QLabel *Label3() const { return m_label3; }
    QPushButton *Button1() const { return m_button1; }
    QPushButton *ButtonRep() const { return m_buttonRep; }
    QPushButton *ButtonCanc() const { return m_buttonCanc; }

private:
    void archiveChanged(const QString &text);

    ArchiveHost &m_host;
    QLineEdit *m_edit1;
    QLineEdit *m_edit2;
    QLabel *m_label3;
    QPushButton *m_button1;
    QPushButton *m_buttonRep;
    QPushButton *m_buttonCanc;
    QString m_filter = QStringLiteral("Archivi ZIP (*.zip)|*.zip");
};
