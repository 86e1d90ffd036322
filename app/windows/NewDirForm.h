#pragma once
// Creates a folder below a base folder. Whenever the window closes, by any means, LastNewFolder
// is base folder + the typed text; the extract dialog then selects that folder.

#include <QDialog>

class ArchiveHost;
class QLineEdit;

class TNewDirForm : public QDialog
{
    Q_OBJECT
public:
    // baseFolder ends in "/".
    TNewDirForm(ArchiveHost &host, const QString &baseFolder, QWidget *parent = nullptr);

    QString LastNewFolder() const { return m_lastNewFolder; }

    // Shows the window modally and returns LastNewFolder.
    static QString CreateFolder(ArchiveHost &host, const QString &baseFolder, QWidget *parent);

    void done(int result) override;

private:
    void create();

    ArchiveHost &m_host;
    QString m_baseFolder;
    QLineEdit *m_name;
    QString m_lastNewFolder;
};
