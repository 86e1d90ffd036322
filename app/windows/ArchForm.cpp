/*
 * Shows one archive's entries in an MDI child window, through one EntryListModel that a table and
 * an icon list share along with one selection model, plus a folder box and a small toolbar. All
 * windows work on the host's single TCakDir2, so Activated closes whatever archive it holds and
 * opens this window's before refreshing the list and the command states. Viewing and opening first
 * extract the selected entries into the host's temporary folder, and an opened copy that changed
 * can be added back. Dropped files are added to the archive, and entries dragged out are extracted
 * only when the drop target asks for them.
 */
#include "app/windows/ArchForm.h"
#include "app/windows/WindowHelpers.h"

#include "app/settings/Settings.h"
#include "app/windows/ArchiveHost.h"
#include "app/windows/CommentForm.h"
#include "app/windows/DDAddForm.h"
#include "app/windows/DragOutMimeData.h"
#include "app/windows/EntryListModel.h"
#include "app/windows/OperationSummary.h"
#include "app/windows/ProgressForm.h"
#include "app/windows/ReportForm.h"
#include "engine/CakDir2.h"
#include "engine/KestraError.h"
#include "engine/MessageCodes.h"
#include "engine/Utilities.h"
#include "platform/Prompts.h"

#include <QApplication>
#include <QComboBox>
#include <QDateTime>
#include <QDir>
#include <QDirIterator>
#include <QDrag>
#include <QDropEvent>
#include <QFileInfo>
#include <QFrame>
#include <QHeaderView>
#include <QKeyEvent>
#include <QListView>
#include <QMdiSubWindow>
#include <QMenu>
#include <QMimeData>
#include <QMouseEvent>
#include <QPointer>
#include <QSet>
#include <QStackedWidget>
#include <QStyle>
#include <QTableView>
#include <QToolBar>
#include <QVBoxLayout>

namespace {

// Sort state and drop total shared by every archive window.
int g_sortColumn = -1;
// Direction of the shared sort column; a click on the same column flips it.
bool g_sortAscending = true;
// Bytes of the files dropped for the current add, used as the progress maximum; it is reset after
// the add and on each activation.
qint64 g_dropTotal = 0;

constexpr int kHeaderHeight = 24;
// Width kept at the right of the header for the toolbar; placeHeaderControls gives the folder box
// the rest.
constexpr int kToolBarWidth = 105;
// Pixels the pointer must move on either axis, with a button held, before a press becomes a drag
// out.
constexpr int kDragDistance = 10;

// Both marks are four characters long, which markSortColumn relies on when it strips them.
const QString kAscendingMark = QStringLiteral(" (+)");
const QString kDescendingMark = QStringLiteral(" (-)");

// The window's small pictures: 1 comment, 2 comment present, 3 report, 4 folder, 5 root,
// 6 close. Theme icons first, the style's own pictures where the theme has none.
QIcon picture(int number)
{
    struct Source
    {
        const char *themeName;
        QStyle::StandardPixmap fallback;
    };
    static const Source sources[] = {
        {"document-properties", QStyle::SP_FileDialogInfoView},
        {"document-edit", QStyle::SP_FileDialogContentsView},
        {"text-x-generic", QStyle::SP_FileDialogDetailedView},
        {"folder", QStyle::SP_DirIcon},
        {"drive-harddisk", QStyle::SP_DriveHDIcon},
        {"window-close", QStyle::SP_TitleBarCloseButton},
    };
    // Looked up once: the folder box shows one per folder, and theme lookups are slow.
    static QIcon pictures[6];
    // Out-of-range numbers are clamped: picture(0) gives the comment picture, and picture(9) gives
    // the close picture.
    const int at = qBound(1, number, 6) - 1;
    if (pictures[at].isNull())
        pictures[at] = QIcon::fromTheme(QString::fromLatin1(sources[at].themeName),
                                        QApplication::style()->standardIcon(sources[at].fallback));
    return pictures[at];
}

void setPicture(QAction *action, int number)
{
    // The number is also kept in the action's data, so the picture an action shows can be read
    // back from it.
    action->setIcon(picture(number));
    action->setData(number);
}

// Runs an operation started by the user; what the engine throws is shown in an error box.
template <class Operation> void guarded(Operation operation)
{
    // Only the engine's errors and standard exceptions are caught; anything else passes on to the
    // caller.
    try {
        operation();
    } catch (const KestraError &error) {
        Prompts::current().messageBox(Prompts::mainCaption(), error.message(), Prompts::Icon::Error,
                                      {Prompts::Button::Ok});
    } catch (const std::exception &error) {
        Prompts::current().messageBox(Prompts::mainCaption(), QString::fromUtf8(error.what()),
                                      Prompts::Icon::Error, {Prompts::Button::Ok});
    }
}

QString lowerExtension(const QString &fileName)
{
    // Only the last dot counts, and the result is lower case with its dot: "Photo.JPG" gives
    // ".jpg", "a.tar.gz" gives ".gz", and a name without a dot gives an empty string.
    const int dot = fileName.lastIndexOf(QLatin1Char('.'));
    return dot < 0 ? QString() : fileName.mid(dot).toLower();
}

} // namespace

TArchForm::TArchForm(ArchiveHost &host, QWidget *parent) : QWidget(parent), m_host(host)
{
    // The sort state is shared by all windows, so opening a new window clears any sort another
    // window chose.
    g_sortColumn = -1;
    g_sortAscending = true;
    buildControls();
    applyCaptions();
    // The first window follows the view setting as much as those activated later.
    setViewStyle(m_host.settings().Main.Icon);
    watchMdiFrame();
}

TArchForm::~TArchForm() = default;

int TArchForm::sortColumn()
{
    return g_sortColumn;
}

bool TArchForm::sortAscending()
{
    return g_sortAscending;
}

qint64 TArchForm::dropTotal()
{
    return g_dropTotal;
}

const QStringList &TArchForm::imageExtensions()
{
    // Compared against lowerExtension, so every item is lower case and starts with a dot.
    static const QStringList extensions = {".tif", ".tiff", ".fax", ".bmp", ".rle", ".dib", ".bw",
                                           ".rgb", ".rgba", ".sgi", ".cel", ".pic", ".tga", ".vst",
                                           ".icb", ".vda",  ".win", ".pcx", ".pcc", ".pcd", ".ppm",
                                           ".pgm", ".pbm",  ".cut", ".pal", ".gif", ".rla", ".rpf",
                                           ".psd", ".pdd",  ".psp", ".psd", ".png", ".ico", ".jpg"};
    return extensions;
}

// --- Controls -------------------------------------------------------------------------------

void TArchForm::buildControls()
{
    auto *line = new QFrame(this);
    line->setFixedHeight(3);

    m_headerPanel = new QWidget(this);
    m_headerPanel->setFixedHeight(kHeaderHeight);
    m_exploreCB = new QComboBox(m_headerPanel);
    m_exploreCB->setMaxVisibleItems(9);
    // activated comes only from the user, while currentIndexChanged also fires on programmatic
    // changes; the latter lists the folder unless it is blocked or a fill is running.
    connect(m_exploreCB, &QComboBox::activated, this, [this] {
        if (QAbstractItemView *list = entryList())
            list->setFocus(); // a click on the box moves the focus to the list
    });
    connect(m_exploreCB, &QComboBox::currentIndexChanged, this, &TArchForm::folderChosen);

    m_toolBar = new QToolBar(m_headerPanel);
    m_toolBar->setIconSize(QSize(16, 16));
    m_toolBar->setCursor(Qt::PointingHandCursor);
    m_toolBar->addSeparator();
    m_commentButton = m_toolBar->addAction(QString(), this, &TArchForm::showComment);
    m_reportButton = m_toolBar->addAction(QString(), this, &TArchForm::showReport);
    m_toolBar->addSeparator();
    m_closeButton = m_toolBar->addAction(QString(), this, &TArchForm::closeWindow);
    setPicture(m_commentButton, 1);
    setPicture(m_reportButton, 3);
    setPicture(m_closeButton, 6);

    m_model = new EntryListModel(this);
    m_details = new QTableView(this);
    m_details->setModel(m_model);
    m_details->setShowGrid(false);
    m_details->setWordWrap(false);
    m_details->setSelectionBehavior(QAbstractItemView::SelectRows);
    m_details->setSelectionMode(QAbstractItemView::ExtendedSelection);
    m_details->setEditTriggers(QAbstractItemView::NoEditTriggers);
    m_details->verticalHeader()->hide();
    m_details->verticalHeader()->setSectionResizeMode(QHeaderView::Fixed);
    // Rows have a fixed height of one text line plus four pixels, so long lists do not measure
    // each row.
    m_details->verticalHeader()->setDefaultSectionSize(m_details->fontMetrics().height() + 4);
    m_details->horizontalHeader()->setSectionsClickable(true);
    m_details->horizontalHeader()->setHighlightSections(false);
    // One starting width per column; the nine values must cover EntryListModel::ColumnCount.
    const int widths[] = {200, 200, 90, 100, 90, 50, 70, 200, 70};
    for (int column = 0; column < EntryListModel::ColumnCount; ++column)
        m_details->setColumnWidth(column, widths[column]);
    connect(m_details->horizontalHeader(), &QHeaderView::sectionClicked, this,
            &TArchForm::columnClicked);

    m_icons = new QListView(this);
    m_icons->setModel(m_model);
    // Both views share the table's selection model, so switching the view style keeps the
    // selection, and m_selection serves both views.
    m_icons->setSelectionModel(m_details->selectionModel());
    m_icons->setSelectionMode(QAbstractItemView::ExtendedSelection);
    m_icons->setEditTriggers(QAbstractItemView::NoEditTriggers);
    m_icons->setUniformItemSizes(true);
    m_icons->setLayoutMode(QListView::Batched);
    // The icon list lays out items in batches of 2000, so a large archive does not block the
    // window while it is laid out.
    m_icons->setBatchSize(2000);
    m_selection = m_details->selectionModel();
    connect(m_selection, &QItemSelectionModel::selectionChanged, this,
            [this] { m_host.selectionChanged(); });

    for (QAbstractItemView *view :
         {static_cast<QAbstractItemView *>(m_details), static_cast<QAbstractItemView *>(m_icons)}) {
        view->setDragEnabled(false); // drags out start from our own mouse handling
        view->setAcceptDrops(true);
        view->viewport()->setAcceptDrops(true);
        // The viewport filter handles presses, drags and drops, and the view filter at the end of
        // the loop handles Backspace.
        view->viewport()->installEventFilter(this);
        // A double click or Enter: a folder row goes into its folder, entries are opened.
        connect(view, &QAbstractItemView::activated, this,
                [this](const QModelIndex &index) { entryActivated(index.row()); });
        view->setContextMenuPolicy(Qt::CustomContextMenu);
        connect(view, &QWidget::customContextMenuRequested, this, [this, view](const QPoint &at) {
            showEntryMenu(view->viewport()->mapToGlobal(at));
        });
        view->installEventFilter(this);
    }

    m_views = new QStackedWidget(this);
    m_views->addWidget(m_details);
    m_views->addWidget(m_icons);

    auto *layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(0);
    layout->addWidget(line);
    layout->addWidget(m_headerPanel);
    layout->addWidget(m_views, 1);
    // Called last because it switches m_views, which exists only from here on; the constructor
    // then applies the saved style.
    setViewStyle(3);
}

void TArchForm::applyCaptions()
{
    for (int column = 0; column < EntryListModel::ColumnCount; ++column) {
        // Captions are texts 3001 onward, one per column in column order.
        m_model->setCaption(column, m_host.langText(3001 + column));
        // A column is at least as wide as its caption with a sort mark, so no caption is cut.
        const int needed = m_details->horizontalHeader()->fontMetrics().horizontalAdvance(
                               m_model->caption(column) + kAscendingMark) +
                           24;
        // The width needed is the caption plus an ascending mark plus 24 pixels; wider columns are
        // kept as they are.
        if (m_details->columnWidth(column) < needed)
            m_details->setColumnWidth(column, needed);
    }
    m_commentButton->setToolTip(m_host.langText(1112));
    m_reportButton->setToolTip(m_host.langText(1113));
    m_closeButton->setToolTip(m_host.langText(1114));
}

// The folder box takes the panel's width less 105; the toolbar sits in those 105 pixels.
void TArchForm::placeHeaderControls()
{
    const int width = m_headerPanel->width();
    // A 500-pixel-wide panel gives the folder box x 0 to 395 and puts the toolbar at x 395, 105
    // pixels wide; panels narrower than 105 give the box no width.
    m_exploreCB->setGeometry(0, 0, qMax(0, width - kToolBarWidth), kHeaderHeight);
    m_toolBar->setGeometry(qMax(0, width - kToolBarWidth), 0, kToolBarWidth, kHeaderHeight);
}

void TArchForm::resizeEvent(QResizeEvent *event)
{
    QWidget::resizeEvent(event);
    // Keeps the header panel at the window's width and its fixed height before the controls inside
    // it are placed.
    m_headerPanel->resize(width(), kHeaderHeight);
    placeHeaderControls();
}

QAbstractItemView *TArchForm::entryList() const
{
    // Styles 1 and 2 use the icon list and style 3 the table; setViewStyle keeps m_viewStyle in
    // 1..3.
    return m_viewStyle == 1 || m_viewStyle == 2 ? static_cast<QAbstractItemView *>(m_icons)
                                                : static_cast<QAbstractItemView *>(m_details);
}

void TArchForm::setViewStyle(int icon)
{
    // Any value other than 1 or 2 falls back to 3, the table.
    m_viewStyle = icon == 1 || icon == 2 ? icon : 3;
    if (m_viewStyle == 1) {
        m_icons->setViewMode(QListView::IconMode);
        m_icons->setIconSize(QSize(32, 32));
        m_icons->setGridSize(QSize(96, 64));
        m_icons->setWrapping(true);
        m_icons->setFlow(QListView::LeftToRight);
    } else if (m_viewStyle == 2) {
        m_icons->setViewMode(QListView::ListMode);
        m_icons->setIconSize(QSize(16, 16));
        m_icons->setGridSize(QSize(200, m_icons->fontMetrics().height() + 4));
        m_icons->setWrapping(true);
        m_icons->setFlow(QListView::TopToBottom);
    }
    // Only the icon list styles relayout on resize; the table needs no setting here.
    if (m_viewStyle != 3)
        m_icons->setResizeMode(QListView::Adjust);
    m_views->setCurrentWidget(entryList());
}

// --- Activation and closing -----------------------------------------------------------------

void TArchForm::watchMdiFrame()
{
    // The window may be placed in an MDI frame only after it is built, so ParentChange calls this
    // again; UniqueConnection keeps repeated calls from connecting twice.
    auto *frame = qobject_cast<QMdiSubWindow *>(parentWidget());
    if (!frame)
        return;
    connect(frame, &QMdiSubWindow::windowStateChanged, this, &TArchForm::frameStateChanged,
            Qt::UniqueConnection);
}

void TArchForm::frameStateChanged(Qt::WindowStates before, Qt::WindowStates now)
{
    // Only the change from inactive to active counts, so other state changes of an active frame do
    // not reopen the archive.
    if (!(before & Qt::WindowActive) && (now & Qt::WindowActive))
        Activated();
}

bool TArchForm::event(QEvent *event)
{
    if (event->type() == QEvent::ParentChange)
        watchMdiFrame();
    return QWidget::event(event);
}

void TArchForm::Activated()
{
    // A window with no archive path has nothing to open.
    if (m_archivePath.isEmpty())
        return;
    update();
    g_dropTotal = 0;
    setViewStyle(m_host.settings().Main.Icon);

    TCakDir2 &directory = m_host.directory();
    // One directory object serves every window, so it closes whatever archive it holds and opens
    // this window's; an error is shown and the steps below still run.
    guarded([&] {
        directory.CloseArchive();
        m_host.selectArchiveTab(m_archivePath);
        directory.OpenArchive(m_archivePath);
    });
    directory.WorkFolder = m_host.tempFolder();

    ShowArchiveTotals(m_host);
    updateCommentPicture();
    entryList()->setFocus();
    UpdateCommandStates();
    // The list is reloaded only when the entry count has changed since it was filled, for example
    // 120 rows shown and 121 entries now.
    if (directory.Count() != m_shownCount)
        LoadEntries();
    // The install command follows the installer found by the last testInstaller of this window.
    m_host.setInstallCommand(m_installerFlag, m_installerEntry);
}

void TArchForm::closeEvent(QCloseEvent *event)
{
    // Drops are refused before the host forgets this archive, so nothing can be added to it during
    // closing.
    setAcceptDrops(false);
    m_details->viewport()->setAcceptDrops(false);
    m_icons->viewport()->setAcceptDrops(false);
    m_host.archiveWindowClosed(m_archivePath);
    // When no archive windows remain, status panels 1 and 2 are cleared.
    if (m_host.openArchives().isEmpty()) {
        m_host.setStatusPanel(1, QString());
        m_host.setStatusPanel(2, QString());
    }
    QWidget::closeEvent(event);
}

void TArchForm::closeWindow()
{
    // Inside an MDI frame the frame is closed, so the frame and this window go together.
    if (auto *frame = qobject_cast<QMdiSubWindow *>(parentWidget()))
        frame->close();
    else
        close();
}

void TArchForm::UpdateCommandStates()
{
    if (m_archivePath.isEmpty())
        return;
    TCakDir2 &directory = m_host.directory();
    ArchiveCommandStates states;
    states.AddButton = directory.CanHandle(m_archivePath, _OpAdd);
    states.ExtractButton = directory.CanHandle(m_archivePath, _OpExtract);
    // The delete button is offered only for ZIP archives, while the delete menu item follows
    // CanHandle.
    states.DeleteButton = directory.ArchiveType == _Zip;
    states.TestButton = directory.CanHandle(m_archivePath, _OpTest);
    states.AddItem = states.AddButton;
    states.ExtractItem = states.ExtractButton;
    states.DeleteItem = directory.CanHandle(m_archivePath, _OpDelete);
    states.TestItem = states.TestButton;
    m_host.setArchiveCommands(states);
}

void TArchForm::updateCommentPicture()
{
    // Picture 2 marks an archive that has a comment, and picture 1 one without.
    setPicture(m_commentButton, m_host.directory().ArchiveComment().isEmpty() ? 1 : 2);
}

// --- Filling the list -----------------------------------------------------------------------

void TArchForm::LoadEntries()
{
    // The box is built again: folders whose entries are all gone leave it.
    clearFolderBox();
    // The root listing is shown before the box is rebuilt.
    fillList(QStringLiteral("/"));
    const ContentArray &items = m_host.directory().Items;
    // The folder box lists "/" and every distinct folder in the order first met.
    m_exploreCB->setUpdatesEnabled(false);
    addFolderToBox(QString());
    const SharedText *previous = nullptr;
    for (const ContentType &entry : items) {
        // An entry whose path shares its text with the previous entry's is skipped without a
        // lookup; any other path goes through addFolderToBox, whose set drops repeats.
        if (!previous || !entry.Path.isSharedWith(*previous))
            addFolderToBox(entry.Path);
        previous = &entry.Path;
    }
    m_exploreCB->setUpdatesEnabled(true);
    testInstaller();
    const QSignalBlocker blocker(m_exploreCB);
    // The list already shows the root, so selecting the first item is done with signals blocked
    // and does not list it again.
    m_exploreCB->setCurrentIndex(0);
    // The count Activated compares with the directory's entry count.
    m_shownCount = m_model->rowCount();
}

void TArchForm::ShowFolderEntries(const QString &folder)
{
    fillList(folder);
}

void TArchForm::fillList(const QString &folder)
{
    UpdateCommandStates();
    TCakDir2 &directory = m_host.directory();
    // The status progress is set to the directory's last entry index before and after the fill.
    m_host.setStatusProgress(qMax(0, directory.Count() - 1), 0);
    // While the model is being refilled, folderChosen ignores index changes.
    m_filling = true;
    m_model->showEntries(directory.Items, directory.IconNames, folder);
    m_filling = false;
    // Each fill shows the name column as sorted ascending; the shared sort column and direction
    // are left unchanged.
    markSortColumn(EntryListModel::NameColumn, true);
    m_host.setStatusProgress(qMax(0, directory.Count() - 1), 0);
}

void TArchForm::addFolderToBox(const QString &folder)
{
    const QSignalBlocker blocker(m_exploreCB);
    // The box always starts with the root item "/", with the root picture, and the set starts with
    // the root.
    if (m_exploreCB->count() == 0) {
        m_exploreCB->addItem(picture(5), QStringLiteral("/"));
        m_boxFolders = {QStringLiteral("/")};
    }
    // The empty folder is the root, which is already listed.
    if (folder.isEmpty() || m_boxFolders.contains(folder))
        return;
    m_boxFolders.insert(folder);
    m_exploreCB->addItem(picture(4), folder);
}

QStringList TArchForm::folderBoxItems() const
{
    QStringList items;
    for (int i = 0; i < m_exploreCB->count(); ++i)
        items << m_exploreCB->itemText(i);
    return items;
}

void TArchForm::clearFolderBox()
{
    const QSignalBlocker blocker(m_exploreCB);
    m_exploreCB->clear();
    m_boxFolders.clear();
}

void TArchForm::folderChosen(int index)
{
    // An index of -1 comes from a cleared box and lists nothing.
    if (index >= 0 && !m_filling)
        ShowFolderEntries(m_exploreCB->itemText(index));
}

// An archive that holds an installer can be installed: the flag is set when any entry is named
// "install.exe", "installa.exe" or "setup.exe", and the first such entry is the one run.
void TArchForm::testInstaller()
{
    static const QStringList installers = {
        QStringLiteral("install.exe"), QStringLiteral("installa.exe"), QStringLiteral("setup.exe")};
    m_installerFlag = false;
    m_installerEntry.clear();
    // Read through a const reference: a non-const walk would detach the directory's entries
    // from the list's shared copy and copy every one of them.
    const ContentArray &items = m_host.directory().Items;
    for (const ContentType &entry : items) {
        const qsizetype length = entry.FileName.size();
        // Names of 9 to 12 characters are the only lengths the three names have ("setup.exe" has
        // 9, "installa.exe" 12), so other names skip the list search.
        if (length >= 9 && length <= 12 &&
            installers.contains(entry.FileName, Qt::CaseInsensitive)) {
            m_installerFlag = true;
            // The stored name is the entry's path followed by its file name, such as "bin/" plus
            // "setup.exe".
            m_installerEntry = entry.Path + entry.FileName;
            break;
        }
    }
    m_host.setInstallCommand(m_installerFlag, m_installerEntry);
}

// --- Sorting --------------------------------------------------------------------------------

void TArchForm::markSortColumn(int column, bool ascending)
{
    for (int i = 0; i < EntryListModel::ColumnCount; ++i) {
        const QString caption = m_model->caption(i);
        // Removes any old mark from every caption by cutting four characters: "Name (+)" becomes
        // "Name".
        if (caption.endsWith(kAscendingMark) || caption.endsWith(kDescendingMark))
            m_model->setCaption(i, caption.left(caption.size() - 4));
    }
    m_model->setCaption(column,
                        m_model->caption(column) + (ascending ? kAscendingMark : kDescendingMark));
}

void TArchForm::columnClicked(int column)
{
    if (column < 0 || column >= EntryListModel::ColumnCount)
        return;
    // The same column flips the direction, while a new column keeps the current one: with column 2
    // ascending, a click on 2 gives descending, and a click on 4 then sorts column 4 descending.
    if (column == g_sortColumn)
        g_sortAscending = !g_sortAscending;
    else
        g_sortColumn = column;
    m_model->sortByColumn(column, g_sortAscending);
    markSortColumn(column, g_sortAscending);
}

// --- Selection ------------------------------------------------------------------------------

void TArchForm::selectAllEntries()
{
    entryList()->setFocus();
    const int rows = m_model->rowCount();
    if (rows == 0)
        return;
    // The range spans every column of every row, so whole rows are selected in both views.
    m_selection->select(QItemSelection(m_model->index(0, 0),
                                       m_model->index(rows - 1, EntryListModel::ColumnCount - 1)),
                        QItemSelectionModel::ClearAndSelect);
}

void TArchForm::clearSelection()
{
    entryList()->setFocus();
    m_selection->clearSelection();
}

std::vector<int> TArchForm::selectedRows() const
{
    const QItemSelection selection = m_selection->selection();
    std::vector<int> rows;
    // Ranges are counted first so the vector is allocated once.
    qsizetype count = 0;
    for (const QItemSelectionRange &range : selection)
        count += range.height();
    rows.reserve(size_t(count));
    for (const QItemSelectionRange &range : selection)
        for (int row = range.top(); row <= range.bottom(); ++row)
            rows.push_back(row);
    if (selection.size() > 1) { // ranges may come in any order and overlap
        std::sort(rows.begin(), rows.end());
        // Example: ranges of rows 5 to 7 and 2 to 3 give 5, 6, 7, 2, 3, which become 2, 3, 5, 6,
        // 7.
        rows.erase(std::unique(rows.begin(), rows.end()), rows.end());
    }
    return rows;
}

QStringList TArchForm::selectedEntryNames() const
{
    return m_model->entryNames(selectedRows());
}

void TArchForm::selectInDirectory(const std::vector<int> &rows)
{
    TCakDir2 &directory = m_host.directory();
    // Only the entries named now are marked: marks left by an earlier operation would make this
    // one extract more than asked.
    for (ContentType &entry : directory.Items)
        entry.Selected = false;
    for (int row : rows) {
        const int index = m_model->entryIndexAt(row);
        const ContentType &shown = m_model->entryAt(row);
        // A shown row is marked by its directory index when the entry there still has the same
        // name and path; otherwise the entry is found by name through SelectByMask.
        if (index < directory.Count()) {
            ContentType &entry = directory.Items[index];
            if (entry.FileName == shown.FileName && entry.Path == shown.Path) {
                entry.Selected = true;
                continue;
            }
        }
        directory.SelectByMask(m_model->entryName(row), m_archivePath);
    }
}

QString TArchForm::tempCopyOf(int row) const
{
    // Empty for a name that would lead out of the temporary folder: no file outside it is
    // ever taken for an extracted copy.
    return SafeTargetPath(m_host.tempFolder(), m_model->entryName(row)).value_or(QString());
}

void TArchForm::extractToTemp()
{
    TCakDir2 &directory = m_host.directory();
    // Selected entries are written with their folder names into the temporary folder and replace
    // existing files there, which is where tempCopyOf looks for them.
    directory.ExtractOptions.ExtractTo = m_host.tempFolder();
    directory.ExtractOptions.UseFolderNames = true;
    directory.ExtractOptions.ExtractAll = false;
    directory.ExtractOptions.Overwrite = true;
    directory.Extract();
}

// --- Viewing and opening --------------------------------------------------------------------

void TArchForm::ViewFile()
{
    const std::vector<int> rows = selectedRows();
    // Only a single selected non-folder entry is viewed.
    if (rows.size() != 1)
        return;
    const int row = rows.front();
    if (EntryListModel::isFolderEntry(m_model->entryAt(row)))
        return;
    if (!extractRows(rows))
        return; // nothing came out: the summary said why, the messages are in the report
    const QString copy = tempCopyOf(row);

    const QString extension = lowerExtension(m_model->entryAt(row).FileName);
    // Images go to the image viewer. Other files go to the text viewer, but unless the viewer
    // masks list the extension, as "*.xyz" for "notes.xyz", the user is asked first when alerts
    // are on.
    if (imageExtensions().contains(extension)) {
        m_host.showViewer(ArchiveHost::ViewerKind::Image, copy);
    } else {
        const QString mask = QLatin1Char('*') + extension;
        if (!m_host.viewerMasks().contains(mask, Qt::CaseInsensitive) &&
            m_host.settings().Main.ShowAlert) {
            const Prompts::Button answer = Prompts::current().messageBox(
                m_host.langText(1008), m_host.langText(1007), Prompts::Icon::Question,
                {Prompts::Button::Yes, Prompts::Button::No});
            if (answer != Prompts::Button::Yes)
                return;
        }
        m_host.showViewer(ArchiveHost::ViewerKind::Text, copy);
    }
    if (QWidget *main = m_host.mainWindow())
        main->update();
}

bool TArchForm::extractRows(const std::vector<int> &rows)
{
    bool encrypted = false;
    for (int row : rows) {
        // A password is needed when any of the rows is encrypted.
        encrypted = encrypted || m_model->entryAt(row).Encrypted;
        // A copy left by an earlier extraction must not pass for this one's result.
        if (const QString copy = tempCopyOf(row); !copy.isEmpty())
            QFile::remove(copy);
    }
    bool complete = false;
    ExtractAskingPassword(
        m_host, encrypted,
        [&] {
            guarded([&] {
                selectInDirectory(rows);
                extractToTemp();
            });
        },
        [&](OperationSummary &watch) {
            // Complete only when every row's temporary copy is now a file.
            complete = true;
            for (int row : rows)
                complete = complete && QFileInfo(tempCopyOf(row)).isFile();
            if (!complete && watch.errorCount() == 0)
                watch.addFailure(messageText(MsgFileNotExist));
            watch.showIfFailed(ReportLines);
        });
    return complete;
}

void TArchForm::openSelectedEntries()
{
    TCakDir2 &directory = m_host.directory();
    bool putBack = false;
    for (int row : selectedRows()) {
        if (EntryListModel::isFolderEntry(m_model->entryAt(row)))
            continue;
        // Each row is extracted and run on its own, so one failure skips only that entry.
        if (!extractRows({row}))
            continue;
        const QString copy = tempCopyOf(row);
        // The modification time before and after the run tells whether the program changed the
        // copy.
        const QDateTime before = QFileInfo(copy).lastModified();
        RunFileAndWait(copy, QString());
        const QDateTime after = QFileInfo(copy).lastModified();
        if (QFileInfo(copy).isFile() && after != before) {
            const QString caption = m_model->entryAt(row).FileName;
            const QString text = m_host.langText(3010) + QStringLiteral(" \"") + caption +
                                 QStringLiteral("\" ") + m_host.langText(3011);
            const Prompts::Button answer =
                Prompts::current().messageBox(m_host.langText(1004), text, Prompts::Icon::Question,
                                              {Prompts::Button::Yes, Prompts::Button::No});
            if (answer == Prompts::Button::Yes) {
                directory.AddOptions.StoreFolderNames = true;
                directory.AddOptions.RelativePaths = true;
                // With folder names stored relative to the temporary folder, the copy goes back
                // under its own entry name, because extractToTemp wrote it there with its folder
                // names.
                directory.AddOptions.BaseFolder = m_host.tempFolder();
                // Only the changed copy: files named by an earlier add are not added again.
                directory.AddOptions.Files = QStringList{copy};
                OperationSummary watch(m_host);
                directory.Add();
                watch.showIfFailed(ReportLines);
                putBack = true;
            }
        }
        if (QWidget *main = m_host.mainWindow())
            main->update();
    }
    // The list shows the sizes and times of the entries now in the archive.
    if (putBack)
        LoadEntries();
}

// --- Buttons --------------------------------------------------------------------------------

void TArchForm::showComment()
{
    guarded([this] { TCommentForm::ShowComment(m_host); });
    // The picture is refreshed after the comment window, whether or not the comment changed.
    updateCommentPicture();
}

void TArchForm::showReport()
{
    TReportForm::ShowReport(m_host, ReportLines);
}

// --- Dropping files on the list -------------------------------------------------------------

void TArchForm::dropFiles(const QStringList &files)
{
    TCakDir2 &directory = m_host.directory();
    // Nothing is done for an empty drop or for an archive kind that cannot add.
    if (files.isEmpty() || !directory.CanHandle(m_archivePath, _OpAdd))
        return;
    const DragDropAddSettings &options = m_host.settings().DragDrop;
    // The options dialog writes its choices into the settings before the add reads them.
    const bool cancelled = options.DDForm && TDDAddForm::AskDropOptions(m_host);
    if (QWidget *main = m_host.mainWindow())
        main->update();
    if (cancelled)
        return;

    directory.AddOptions.StoreFolderNames = options.DirNameCB;
    directory.AddOptions.Recurse = options.RecurseCB;
    directory.AddOptions.RelativePaths = options.RelRB;
    directory.AddOptions.IncludeHidden = options.HiddenCB;
    // A folder named with a trailing "/" is taken from its parent folder like any other name.
    QString base = QFileInfo(QDir::cleanPath(files.first())).absolutePath();
    if (!base.endsWith(QLatin1Char('/')))
        base += QLatin1Char('/');
    directory.AddOptions.BaseFolder = base;

    QStringList names;
    for (const QString &file : files) {
        const QString name = QDir::cleanPath(file);
        g_dropTotal += BytesBelow(name);
        names << (QFileInfo(name).isFile() ? name : name + QStringLiteral("/*.*"));
    }
    directory.AddOptions.Files = names;

    TProgressForm &progress = m_host.progressForm();
    progress.setPosition(0);
    progress.setMaximum(g_dropTotal);
    progress.setFirstLine(m_host.langText(2020));
    progress.setSecondLine(m_host.langText(2021));
    progress.show();
    {
        // The summary's scope ends after the report is shown, so it covers only this add.
        OperationSummary watch(m_host);
        guarded([&] { directory.Add(); });
        progress.close();
        LoadEntries();
        g_dropTotal = 0;
        watch.showIfFailed(ReportLines);
    }
}

// --- Dragging entries out -------------------------------------------------------------------

bool TArchForm::eventFilter(QObject *watched, QEvent *event)
{
    if ((watched == m_details || watched == m_icons) && event->type() == QEvent::KeyPress) {
        auto *key = static_cast<QKeyEvent *>(event);
        // Backspace without modifiers in either view goes up one folder and is not passed on to
        // the view.
        if (key->key() == Qt::Key_Backspace && key->modifiers() == Qt::NoModifier) {
            goUpOneFolder();
            return true;
        }
        return QWidget::eventFilter(watched, event);
    }
    if (watched != m_details->viewport() && watched != m_icons->viewport())
        return QWidget::eventFilter(watched, event);
    switch (event->type()) {
    case QEvent::MouseButtonPress: {
        auto *mouse = static_cast<QMouseEvent *>(event);
        if (mouse->button() == Qt::LeftButton || mouse->button() == Qt::RightButton) {
            // Left and right presses both remember where they started, so either button can start
            // a drag out.
            m_pressPosition = mouse->position().toPoint();
            m_pressed = true;
        }
        break;
    }
    case QEvent::MouseButtonRelease:
        m_pressed = false;
        break;
    case QEvent::MouseMove: {
        auto *mouse = static_cast<QMouseEvent *>(event);
        const QPoint moved = mouse->position().toPoint() - m_pressPosition;
        // For example, a move of (12, 3) pixels with the button held and a selection starts the
        // drag; clearing m_pressed makes one press start at most one drag.
        if (!m_dragging && m_pressed && (mouse->buttons() & (Qt::LeftButton | Qt::RightButton)) &&
            (qAbs(moved.x()) >= kDragDistance || qAbs(moved.y()) >= kDragDistance) &&
            m_selection->hasSelection()) {
            m_pressed = false;
            startDragOut();
            return true;
        }
        break;
    }
    case QEvent::DragEnter:
    case QEvent::DragMove: {
        auto *drag = static_cast<QDropEvent *>(event);
        // Our own drag is not taken back: its files are the archive's own entries.
        if (!m_dragging && drag->mimeData()->hasUrls()) {
            drag->setDropAction(Qt::CopyAction);
            drag->accept();
        } else {
            drag->ignore();
        }
        return true;
    }
    case QEvent::Drop: {
        auto *drop = static_cast<QDropEvent *>(event);
        QStringList files;
        for (const QUrl &url : drop->mimeData()->urls())
            if (url.isLocalFile())
                files << url.toLocalFile();
        // A drop is refused during this window's own drag or when no local files are in it.
        if (m_dragging || files.isEmpty()) {
            drop->ignore();
            return true;
        }
        drop->setDropAction(Qt::CopyAction);
        drop->accept();
        // The add runs after the drop has been answered, so the file manager is not held.
        QMetaObject::invokeMethod(
            this, [this, files] { guarded([&] { dropFiles(files); }); }, Qt::QueuedConnection);
        return true;
    }
    default:
        break;
    }
    return QWidget::eventFilter(watched, event);
}

QMimeData *TArchForm::createDragData()
{
    // Each URL names where an entry's copy will be; the copies are written only when the drag data
    // asks for them.
    const std::vector<int> rows = selectedRows();
    QList<QUrl> urls;
    for (int row : rows)
        if (const QString copy = tempCopyOf(row); !copy.isEmpty())
            urls << QUrl::fromLocalFile(copy);
    // The window is held through a QPointer, so a drop answered after the window is gone extracts
    // nothing and reports failure.
    QPointer<TArchForm> window(this);
    return new DragOutMimeData(urls,
                               [window, rows] { return window && window->extractForDrag(rows); });
}

bool TArchForm::extractForDrag(const std::vector<int> &rows)
{
    TCakDir2 &directory = m_host.directory();
    bool extracted = false;
    guarded([&] {
        selectInDirectory(rows);
        TProgressForm &progress = m_host.progressForm();
        progress.setPosition(0);
        // The progress maximum is the total size of the entries just marked.
        progress.setMaximum(directory.SelectedSize());
        progress.show();
        extractToTemp();
        progress.close();
        // Only set when neither marking nor extraction threw.
        extracted = true;
    });
    return extracted;
}

void TArchForm::startDragOut()
{
    // The password of encrypted entries is asked before the drag: the extraction runs while the
    // drop target waits for the files, which is no time for questions.
    const std::vector<int> rows = selectedRows();
    TCakDir2 &directory = m_host.directory();
    bool encrypted = false;
    for (int row : rows)
        encrypted = encrypted || m_model->entryAt(row).Encrypted;
    // A password is asked only when some entry is encrypted and none is set yet; a cancel or an
    // empty answer leaves without a drag.
    if (encrypted && directory.Password.isEmpty()) {
        QString entered;
        if (!directory.askPassword(nullptr, QString(), entered) || entered.isEmpty())
            return;
        directory.Password = entered;
    }
    auto *drag = new QDrag(this);
    drag->setMimeData(createDragData());
    drag->setPixmap(picture(4).pixmap(32, 32));
    // Set for the whole drag, so DragEnter, DragMove and Drop ignore this drag when it comes back
    // over the window; exec blocks until the drag ends.
    m_dragging = true;
    {
        OperationSummary watch(m_host);
        drag->exec(Qt::MoveAction | Qt::CopyAction, Qt::MoveAction);
        m_dragging = false;
        watch.showIfFailed(ReportLines);
    }
}

// --- Folders, keys and the entry menu -------------------------------------------------------

void TArchForm::entryActivated(int row)
{
    // Rows outside the model are ignored.
    if (row < 0 || row >= m_model->rowCount())
        return;
    const ContentType &entry = m_model->entryAt(row);
    if (EntryListModel::isFolderEntry(entry)) {
        showFolder(entry.Path);
        return;
    }
    // A non-folder row opens every selected entry, not only the one activated.
    guarded([this] { openSelectedEntries(); });
}

QString TArchForm::currentFolder() const
{
    const int index = m_exploreCB->currentIndex();
    // With no current item the window counts as showing the root.
    return index < 0 ? QStringLiteral("/") : m_exploreCB->itemText(index);
}

void TArchForm::showFolder(const QString &folder)
{
    // Folders are matched exactly and case-sensitively; one not yet in the box is added first.
    int index = m_exploreCB->findText(folder, Qt::MatchExactly | Qt::MatchCaseSensitive);
    if (index < 0) {
        addFolderToBox(folder);
        index = m_exploreCB->findText(folder, Qt::MatchExactly | Qt::MatchCaseSensitive);
    }
    // Selecting the item already current would not fire the box's handler, so the entries are
    // listed directly.
    if (index == m_exploreCB->currentIndex())
        ShowFolderEntries(folder);
    else
        m_exploreCB->setCurrentIndex(index); // lists the folder through the box's handler
    entryList()->setFocus();
}

void TArchForm::goUpOneFolder()
{
    const QString folder = currentFolder();
    if (folder == QLatin1String("/") || folder.isEmpty())
        return;
    // "a/b/" goes to "a/", "a/" to the root.
    const QStringView inner = QStringView(folder).chopped(1);
    const qsizetype slash = inner.lastIndexOf(u'/');
    // "a/b/" without its last slash is "a/b", whose last slash is at 1, so "a/" is shown; "a/" has
    // no inner slash and leads to "/".
    showFolder(slash < 0 ? QStringLiteral("/") : inner.left(slash + 1).toString());
}

void TArchForm::Reload()
{
    if (m_archivePath.isEmpty())
        return;
    TCakDir2 &directory = m_host.directory();
    // Reopens this window's archive in the shared directory; an error is shown and the list is
    // still reloaded.
    guarded([&] {
        directory.CloseArchive();
        directory.OpenArchive(m_archivePath);
    });
    LoadEntries();
    ShowArchiveTotals(m_host);
    updateCommentPicture();
}

void TArchForm::showEntryMenu(const QPoint &globalPosition)
{
    QMenu menu(this);
    menu.setObjectName(QStringLiteral("EntryMenu"));
    QAction *open =
        menu.addAction(QIcon::fromTheme(QStringLiteral("document-open")), m_host.langText(1115));
    open->setObjectName(QStringLiteral("entryOpen"));
    // Open is enabled only with a selection, since its handler uses the first selected row.
    open->setEnabled(!selectedRows().empty());
    connect(open, &QAction::triggered, this, [this] { entryActivated(selectedRows().front()); });
    const QList<QAction *> commands = m_host.entryMenuActions();
    if (!commands.isEmpty())
        menu.addSeparator();
    for (QAction *command : commands) {
        // A null command in the host's list stands for a separator in the menu.
        if (command)
            menu.addAction(command);
        else
            menu.addSeparator();
    }
    menu.exec(globalPosition);
}
