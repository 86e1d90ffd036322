#pragma once
// The add dialog: browse the disk, select files and folders, choose what to include, how to
// store paths, the add action, the compression level and whether to encrypt, then add them to
// the directory's archive (which is created by this first add when it does not exist yet).
// Choices persist in "OPTIONS ADD", also when nothing was selected.

#include <QDialog>

class ArchiveHost;
class QCheckBox;
class QComboBox;
class QLineEdit;
class QListWidget;
class QPushButton;
class QRadioButton;
class QSlider;

class TAddForm : public QDialog
{
    Q_OBJECT
public:
    explicit TAddForm(ArchiveHost &host, QWidget *parent = nullptr);

    // Shows the dialog modally over host's main window; true when an add ran, so the caller
    // reloads the active archive window's entries.
    static bool ShowAddDialog(ArchiveHost &host);

    // The folder the file list shows, without a trailing "/"; empty for the list of drives
    // (the mounted volumes).
    QString folder() const { return m_folder; }
    void setFolder(const QString &folder);
    bool added() const { return m_added; }

    // Add-action list index -> AddOptions.AddMode (0 freshen, 1 add and update, 2 move).
    static quint8 addModeFor(int actionIndex);

protected:
    void showEvent(QShowEvent *event) override;

private:
    QWidget *buildSourceGroup();
    QWidget *buildSettingsGroup();
    QWidget *buildCompressionGroup();
    void applyLanguage();
    void loadSettings();
    void storeSettings();
    void fillFileList();
    void fillFolderBox();
    void folderUp();
    void itemActivated();
    void applyFilter();
    void updatePathOptions();
    void addClicked();

    ArchiveHost &m_host;
    QString m_folder;
    QStringList m_filters;
    bool m_added = false;

    QComboBox *m_folderBox;
    QListWidget *m_fileList;
    QLineEdit *m_filter;
    QPushButton *m_upButton, *m_desktopButton, *m_documentsButton, *m_applyButton;
    QCheckBox *m_hidden, *m_recurse, *m_encrypt, *m_folderNames;
    QRadioButton *m_fullPaths, *m_relativePaths;
    QComboBox *m_action;
    QSlider *m_level;
    QPushButton *m_addButton, *m_cancelButton;
};
