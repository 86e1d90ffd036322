#pragma once
// TFavoritesForm: the favorites window. A tree of named sections holding favorite folders, the
// archives of the chosen folder as large icons, and a mask box with the masks of
// "favorites.filter". A double click on an archive closes the window and opens the archive.
// The tree is written to "favorites.ini" when the window closes; the folder and mask shown go
// into the "FAVORITES" settings.

#include "app/settings/Settings.h"

#include <QDialog>
#include <functional>

class QAction;
class QComboBox;
class QLabel;
class QListWidget;
class QMenu;
class QTreeWidget;
class QTreeWidgetItem;

class TFavoritesForm : public QDialog
{
    Q_OBJECT
public:
    using ArchiveOpener = std::function<void(const QString &path)>;

    // settingsFolder and programFolder end in "/". lastPassword is the main window's field the
    // name prompt answers through.
    TFavoritesForm(FavoritesSettings &settings, QString &lastPassword,
                   const QString &settingsFolder, const QString &programFolder,
                   const QString &languageFile, ArchiveOpener openArchive,
                   QWidget *parent = nullptr);

    // The folder and mask the file list shows.
    QString fileListFolder() const { return m_folder; }
    QString fileListMask() const { return m_mask; }

    void done(int result) override;

    // The toolbar drop-down: an item that opens the window, then one sub-menu per section with
    // one per favorite folder, listing the folder's archives (the masks of favorites.filter);
    // a click on an archive opens it.
    static void FillMenu(QMenu *menu, const QString &settingsFolder, const QString &programFolder,
                         const ArchiveOpener &openArchive, const std::function<void()> &manage,
                         const QString &manageCaption);

protected:
    void showEvent(QShowEvent *event) override;

private:
    void loadTree();
    void saveTree();
    void treeClicked();
    void addSection();
    void addFavorite();
    void deleteNode();
    void renameSection();
    void setFileList(const QString &folder);
    void setMask(const QString &mask);
    void fillFileList();
    void setPathLabel(const QString &path);
    QTreeWidgetItem *newNode(QTreeWidgetItem *parent, const QString &text, bool section);

    FavoritesSettings &m_settings;
    QString &m_lastPassword;
    QString m_settingsFolder, m_programFolder, m_languageFile;
    ArchiveOpener m_openArchive;
    QString m_folder, m_mask;
    bool m_shownOnce = false;

    QAction *m_addSection = nullptr, *m_addFavorite = nullptr, *m_delete = nullptr,
            *m_renameSection = nullptr;
    QTreeWidget *m_tree = nullptr;
    QLabel *m_pathLabel = nullptr;
    QComboBox *m_masks = nullptr;
    QListWidget *m_files = nullptr;
};
