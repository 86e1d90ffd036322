#pragma once
// TReadSpanForm: joins a split ZIP archive (big001.zip, big002.zip... or x.z01... x.zip) into
// one ZIP archive in a chosen folder.

#include <QDialog>

class ArchiveHost;
class QLineEdit;
class QPushButton;

class TReadSpanForm : public QDialog
{
    Q_OBJECT
public:
    explicit TReadSpanForm(ArchiveHost &host, QWidget *parent = nullptr);

    static void ShowForm(ArchiveHost &host);

    // Button1 "...": picks the first volume; Button2 "...": the target folder.
    void chooseSource();
    void chooseFolder();
    // Btn1 "Unisci".
    void join();

    QLineEdit *InFile() const { return m_inFile; }
    QLineEdit *PathFile() const { return m_pathFile; }
    QLineEdit *OutFile() const { return m_outFile; }
    QPushButton *Btn1() const { return m_btn1; }
    QPushButton *Btn2() const { return m_btn2; }

protected:
    void showEvent(QShowEvent *event) override;

private:
    ArchiveHost &m_host;
    QLineEdit *m_inFile;
    QLineEdit *m_pathFile;
    QLineEdit *m_outFile;
    QPushButton *m_btn1;
    QPushButton *m_btn2;
    bool m_shownOnce = false;
};
