#pragma once
// The extract dialog: where to extract (a folder box with the earlier folders of
// "mru_extract.ini", the machine's folder tree, desktop, documents and new-folder buttons) and
// how (selected or all entries, ask or replace existing files, stored folders), for the active
// archive or for several open archives in a row. Choices persist in "OPTIONS EXTRACT".

#include <QDialog>
#include <QStringList>

class ArchiveHost;
class QCheckBox;
class QComboBox;
class QFileSystemModel;
class QListWidget;
class QPushButton;
class QRadioButton;
class QTreeView;

class TExtractForm : public QDialog
{
    Q_OBJECT
public:
    // What the main window hands over when it opens the dialog.
    struct Request
    {
        QString ArchivePath;          // full path of the active archive
        QStringList ExtractSelection; // folder + name of each entry selected in its window
    };

    // Builds the dialog over host's directory: captions, the choices of "OPTIONS EXTRACT", the
    // archive list (the file names of host.openArchives(), all checked). "Usa percorso
    // cartella" is checked and locked when the directory's archive is not a ZIP.
    TExtractForm(ArchiveHost &host, const Request &request, QWidget *parent = nullptr);

    // Shows the dialog modally over host's main window. After a multiple extraction the
    // directory holds the last archive extracted; the caller re-points it to the active one.
    static void ShowExtractDialog(ArchiveHost &host, const Request &request);

    // The full path typed in the new-folder window the last time it closed.
    QString LastNewFolder() const { return m_lastNewFolder; }
    // The folder the extraction goes to (the folder box's text).
    QString targetFolder() const;
    void setTargetFolder(const QString &folder);

    // Extracts every archive checked in the archive list, in the order of the open archives.
    void ExtractMany();

protected:
    void showEvent(QShowEvent *event) override;

private:
    QWidget *buildTargetGroup();
    QWidget *buildOptionsGroup();
    QWidget *buildMultiGroup();
    void applyLanguage();
    void loadSettings();
    void storeSettings();

    void SyncMultiChoice();
    void UpdateExtractButton();
    void selectedOnlyClicked();
    void treeClicked();
    void folderBoxChanged(const QString &text);
    void goToFolder(const QString &folder);
    void newFolderClicked();
    void extractClicked();
    void rememberFolder(const QString &folder);
    void setAllArchivesChecked(bool checked);

    QString treeFolder() const;
    void selectInTree(const QString &folder);
    void setOptions();
    // Runs one extraction; false when it was stopped or failed.
    bool runExtract();
    void extractActive();

    ArchiveHost &m_host;
    Request m_request;
    QString m_archiveName;
    QString m_lastNewFolder;
    bool m_forceFolderNames = false;
    bool m_stopped = false;

    QComboBox *m_folderBox;
    QTreeView *m_tree;
    QFileSystemModel *m_treeModel;
    QPushButton *m_desktopButton, *m_documentsButton, *m_newFolderButton;
    QRadioButton *m_selectedOnly, *m_allFiles, *m_updateExisting, *m_overwriteExisting;
    QCheckBox *m_folderNames, *m_multi;
    QListWidget *m_archiveList;
    QPushButton *m_extractButton, *m_cancelButton;
};
