#pragma once
// Shows the directory's messages of the last operation (the archive window's report lines) in a
// fixed-pitch text area. The text can be edited there but is not kept.

#include <QDialog>
#include <QStringList>

class ArchiveHost;
class QTextEdit;

class TReportForm : public QDialog
{
    Q_OBJECT
public:
    TReportForm(ArchiveHost &host, const QStringList &lines, QWidget *parent = nullptr);

    // The lines as shown now.
    QStringList shownLines() const;

    // Shows lines modally over host's main window.
    static void ShowReport(ArchiveHost &host, const QStringList &lines);

private:
    QTextEdit *m_text;
};
