#pragma once
// TWriteSpanForm: splits a ZIP archive into volumes no larger than a size in KB, named after
// the target with a three-digit number before the extension (big001.zip, big002.zip...).

#include <QDialog>

class ArchiveHost;
class QLabel;
class QLineEdit;
class QPushButton;

class TWriteSpanForm : public QDialog
{
    Q_OBJECT
public:
    explicit TWriteSpanForm(ArchiveHost &host, QWidget *parent = nullptr);

    static void ShowForm(ArchiveHost &host);

    // Button1 "...": picks the archive to split; Button2 "...": the target folder.
    void chooseSource();
    void chooseFolder();
    // Btn1 "Dividi".
    void split();

    QLineEdit *InFile() const { return m_inFile; }
    QLabel *DimLabel() const { return m_dimLabel; }
    QLineEdit *OutPath() const { return m_outPath; }
    QLineEdit *OutFile() const { return m_outFile; }
    QLineEdit *Dim() const { return m_dim; }
    QPushButton *Btn1() const { return m_btn1; }
    QPushButton *Btn2() const { return m_btn2; }
    // The volumes the last split wrote.
    QStringList writtenVolumes() const { return m_written; }

protected:
    void showEvent(QShowEvent *event) override;

private:
    ArchiveHost &m_host;
    QLineEdit *m_inFile;
    QLabel *m_dimLabel;
    QLineEdit *m_outPath;
    QLineEdit *m_outFile;
    QLineEdit *m_dim;
    QPushButton *m_btn1;
    QPushButton *m_btn2;
    bool m_shownOnce = false;
    QStringList m_written;
};
