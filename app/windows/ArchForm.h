#pragma once
// TArchForm: the window that shows one open archive inside the main window: the folder box,
// the comment, report and close buttons, and the entry list. It re-points the one archive
// directory to its archive whenever it becomes the active window, views and opens entries,
// adds files dropped on it and lets entries be dragged out as files.

#include <QSet>
#include <QStringList>
#include <QWidget>
#include <vector>

class ArchiveHost;
class EntryListModel;
class QAbstractItemView;
class QAction;
class QComboBox;
class QItemSelectionModel;
class QListView;
class QMimeData;
class QStackedWidget;
class QTableView;
class QToolBar;

class TArchForm : public QWidget
{
    Q_OBJECT
public:
    TArchForm(ArchiveHost &host, QWidget *parent);
    ~TArchForm() override;

    // Full path of the archive shown; set by the main window right after creating the window.
    QString archivePath() const { return m_archivePath; }
    void setArchivePath(const QString &path) { m_archivePath = path; }

    // Messages of the directory collected during the last operation; the main window clears
    // them before an operation and appends the directory's messages while it runs.
    QStringList ReportLines;

    // Fills the list with every entry of the directory (also the folder box and the installer
    // test); ShowFolderEntries only with the entries whose folder begins with folder ("/" for
    // all). Both leave the list ordered by name.
    void LoadEntries();
    void ShowFolderEntries(const QString &folder);
    // Views the one selected entry with the viewer for its kind.
    void ViewFile();
    // Enables the main window's archive commands for this archive.
    void UpdateCommandStates();
    // What the window does when it becomes the active window; called by itself when its MDI
    // frame becomes active, and by the main window (or a test) directly.
    void Activated();

    // View style: 1 large icons, 2 list, 3 details (anything else: details).
    void setViewStyle(int icon);
    int viewStyle() const { return m_viewStyle; }

    // Selection of the list, as the main window's select-all and deselect-all commands use it.
    void selectAllEntries();
    void clearSelection();
    // Rows of the selected items, in list order, and their names (folder followed by name).
    std::vector<int> selectedRows() const;
    QStringList selectedEntryNames() const;
    int shownCount() const { return m_shownCount; }

    // Sets the comment button's picture from the directory's archive comment.
    void updateCommentPicture();
    // The folder box's texts, top to bottom.
    QStringList folderBoxItems() const;
    void clearFolderBox();

    bool installerFlag() const { return m_installerFlag; }
    QString installerEntry() const { return m_installerEntry; }
    bool isDragging() const { return m_dragging; }

    // Sort state shared by every archive window: column (-1 none) and direction.
    static int sortColumn();
    static bool sortAscending();
    // A click on a column's header: flip the direction on the sorted column, else sort by it.
    void columnClicked(int column);

    // The drop of files and folders, as from a file manager.
    void dropFiles(const QStringList &files);
    // The list's double click: open each selected entry with its program, offer to put it back.
    void openSelectedEntries();
    // The data of a drag out of the list: file URLs of the copies in TempFolder, extracted
    // once, when the drop target first asks for them.
    QMimeData *createDragData();
    // The byte total of the last drop, shared by all archive windows.
    static qint64 dropTotal();

    // A double click or Enter on row: a folder row shows that folder, other rows are opened.
    void entryActivated(int row);
    // The folder the list shows ("/" for all), going into one, and up one (Backspace).
    QString currentFolder() const;
    void showFolder(const QString &folder);
    void goUpOneFolder();
    // Lists the archive again from its file.
    void Reload();

    EntryListModel &model() { return *m_model; }
    QAbstractItemView *entryList() const;
    QComboBox *folderBox() const { return m_exploreCB; }
    QAction *commentButton() const { return m_commentButton; }
    QAction *reportButton() const { return m_reportButton; }
    QAction *closeButton() const { return m_closeButton; }

    // Extensions the image viewer shows (".tif", ... ".jpg").
    static const QStringList &imageExtensions();

protected:
    void resizeEvent(QResizeEvent *event) override;
    void closeEvent(QCloseEvent *event) override;
    bool event(QEvent *event) override;
    bool eventFilter(QObject *watched, QEvent *event) override;

private:
    void buildControls();
    void applyCaptions();
    void placeHeaderControls();
    void watchMdiFrame();
    void frameStateChanged(Qt::WindowStates before, Qt::WindowStates now);
    void fillList(const QString &folder);
    void addFolderToBox(const QString &folder);
    void testInstaller();
    void markSortColumn(int column, bool ascending);
    void folderChosen(int index);
    void showComment();
    void showReport();
    void closeWindow();
    void startDragOut();
    void showEntryMenu(const QPoint &globalPosition);
    // Extracts rows' entries into TempFolder, asking the password when it is missing or wrong;
    // true when every copy came out. A failure ends with the summary.
    bool extractRows(const std::vector<int> &rows);
    bool extractForDrag(const std::vector<int> &rows);
    // Marks exactly rows' entries as selected in the directory; false when none is left.
    void selectInDirectory(const std::vector<int> &rows);
    // Extracts the selected entries of the directory into TempFolder with their folders.
    void extractToTemp();
    QString tempCopyOf(int row) const;

    ArchiveHost &m_host;
    QString m_archivePath;
    QWidget *m_headerPanel = nullptr;
    QComboBox *m_exploreCB = nullptr;
    QSet<QString> m_boxFolders; // the folder box's texts, for the "not yet in the box" test
    QToolBar *m_toolBar = nullptr;
    QAction *m_commentButton = nullptr;
    QAction *m_reportButton = nullptr;
    QAction *m_closeButton = nullptr;
    QStackedWidget *m_views = nullptr;
    QTableView *m_details = nullptr;
    QListView *m_icons = nullptr;
    EntryListModel *m_model = nullptr;
    QItemSelectionModel *m_selection = nullptr;
    int m_viewStyle = 3;
    int m_shownCount = 0;
    bool m_installerFlag = false;
    QString m_installerEntry;
    bool m_dragging = false;
    bool m_filling = false;
    QPoint m_pressPosition;
    bool m_pressed = false;
};
