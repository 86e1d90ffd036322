/*
 * Favorites window and favorites menu. The window loads "favorites.ini" from the settings folder
 * into a sorted tree, shows the archives of the chosen folder that match the current mask, and
 * writes the tree back in done. The first showEvent fills the mask box from "favorites.filter" in
 * the program folder and restores the last folder and mask from FavoritesSettings; done stores the
 * folder and mask shown at closing. setFileList and setMask each change one half of the file-list
 * state (m_folder, m_mask) and refill the list. FillMenu builds the same tree as nested menus
 * without a window.
 */
#include "app/config/FavoritesForm.h"

#include "app/config/FavoritesFile.h"
#include "app/config/NewSectionForm.h"
#include "app/settings/LanguageFile.h"
#include "engine/KestraError.h"
#include "platform/Prompts.h"

#include <QApplication>
#include <QComboBox>
#include <QDir>
#include <QFileIconProvider>
#include <QFileInfo>
#include <QGridLayout>
#include <QLabel>
#include <QListWidget>
#include <QMenu>
#include <QScreen>
#include <QStyle>
#include <QToolBar>
#include <QTreeWidget>

namespace {

const QString kFavoritesFile = QStringLiteral("favorites.ini");
const QString kFilterFile = QStringLiteral("favorites.filter");
constexpr int kPathLabelWidth = 400;
// Item data telling whether a tree node is a section; it decides which toolbar actions treeClicked
// enables and where addFavorite may add.
constexpr int kSectionRole = Qt::UserRole;

QIcon picture(const char *name, QStyle::StandardPixmap fallback)
{
    // Takes the theme icon of that name and uses the style's standard icon when the theme has
    // none.
    return QIcon::fromTheme(QLatin1String(name), QApplication::style()->standardIcon(fallback));
}

QIcon sectionPicture()
{
    return picture("folder-bookmark", QStyle::SP_DirLinkIcon);
}

QIcon favoritePicture()
{
    return picture("folder", QStyle::SP_DirIcon);
}

// path shortened to fit width pixels: leading folder names become "...".
QString shortened(const QString &path, const QFontMetrics &metrics, int width)
{
    // Example: if "/home/u/docs/archives" is too wide, the loop tries "/.../u/docs/archives", then
    // "/.../docs/archives", then "/.../archives", and only when even that does not fit does it
    // elide from the left.
    if (metrics.horizontalAdvance(path) <= width)
        return path;
    QStringList parts = path.split(QLatin1Char('/'));
    while (parts.size() > 2) {
        parts.removeAt(1);
        const QString text =
            parts.first() + QStringLiteral("/.../") + parts.mid(1).join(QLatin1Char('/'));
        if (metrics.horizontalAdvance(text) <= width)
            return text;
    }
    return metrics.elidedText(path, Qt::ElideLeft, width);
}

QStringList archivesIn(const QString &folder, const QStringList &masks)
{
    // Files only, hidden and system ones included, sorted by name without regard to case.
    return QDir(folder).entryList(masks, QDir::Files | QDir::Hidden | QDir::System,
                                  QDir::Name | QDir::IgnoreCase);
}

} // namespace

TFavoritesForm::TFavoritesForm(FavoritesSettings &settings, QString &lastPassword,
                               const QString &settingsFolder, const QString &programFolder,
                               const QString &languageFile, ArchiveOpener openArchive,
                               QWidget *parent)
    : QDialog(parent), m_settings(settings), m_lastPassword(lastPassword),
      m_settingsFolder(settingsFolder), m_programFolder(programFolder),
      m_languageFile(languageFile), m_openArchive(std::move(openArchive))
{
    setObjectName(QStringLiteral("TFavoritesForm"));
    setWindowFlags(windowFlags() & ~Qt::WindowContextHelpButtonHint);
    const auto text = [this](int number) { return GetLangText(m_languageFile, number); };
    setWindowTitle(text(9001));

    auto *tools = new QToolBar(this);
    tools->setObjectName(QStringLiteral("FavoritesToolBar"));
    tools->setIconSize(QSize(24, 24));
    tools->setToolButtonStyle(Qt::ToolButtonTextBesideIcon);
    m_addSection = tools->addAction(picture("folder-new", QStyle::SP_FileDialogNewFolder),
                                    text(9002), this, [this] { addSection(); });
    m_addSection->setObjectName(QStringLiteral("AddSectionAction"));
    m_addFavorite = tools->addAction(picture("bookmark-new", QStyle::SP_FileDialogStart),
                                     text(9003), this, [this] { addFavorite(); });
    m_addFavorite->setObjectName(QStringLiteral("AddFavoriteAction"));
    // Add favorite and rename stay off until treeClicked finds a section selected.
    m_addFavorite->setEnabled(false);
    m_delete = tools->addAction(picture("edit-delete", QStyle::SP_TrashIcon), text(9004), this,
                                [this] { deleteNode(); });
    m_delete->setObjectName(QStringLiteral("DeleteAction"));
    m_renameSection = tools->addAction(picture("edit-rename", QStyle::SP_FileDialogDetailedView),
                                       text(9005), this, [this] { renameSection(); });
    m_renameSection->setObjectName(QStringLiteral("RenameSectionAction"));
    m_renameSection->setEnabled(false);

    auto *treeLabel = new QLabel(text(9006), this);
    treeLabel->setObjectName(QStringLiteral("TreeLabel"));
    m_tree = new QTreeWidget(this);
    m_tree->setObjectName(QStringLiteral("FavoritesTree"));
    m_tree->setHeaderHidden(true);
    // The tree is shown sorted by text, so saveTree writes nodes in this sorted order, not the
    // order they were read or added in.
    m_tree->setSortingEnabled(true);
    m_tree->sortByColumn(0, Qt::AscendingOrder);
    m_tree->setEditTriggers(QAbstractItemView::NoEditTriggers);
    m_tree->setCursor(Qt::PointingHandCursor);
    m_tree->setFixedWidth(230);
    connect(m_tree, &QTreeWidget::itemClicked, this, [this] { treeClicked(); });
    // Both a click and a keyboard change of the current node update the actions and the file list.
    connect(m_tree, &QTreeWidget::currentItemChanged, this, [this] { treeClicked(); });

    auto *filesLabel = new QLabel(text(9007), this);
    filesLabel->setObjectName(QStringLiteral("FilesLabel"));
    m_pathLabel = new QLabel(QStringLiteral("<->"), this);
    m_pathLabel->setObjectName(QStringLiteral("PathLabel"));
    m_files = new QListWidget(this);
    m_files->setObjectName(QStringLiteral("FileList"));
    m_files->setViewMode(QListView::IconMode);
    m_files->setIconSize(QSize(32, 32));
    m_files->setResizeMode(QListView::Adjust);
    m_files->setMovement(QListView::Static);
    m_files->setWordWrap(true);
    m_files->setGridSize(QSize(96, 64));
    m_files->setSelectionMode(QAbstractItemView::SingleSelection);
    connect(m_files, &QListWidget::itemDoubleClicked, this, [this](QListWidgetItem *item) {
        // The archive is looked up in the folder the list currently shows.
        const QString path = QDir(m_folder).filePath(item->text());
        // The window is hidden before the opener runs; accept then goes through done, which saves
        // the tree and the settings.
        hide();
        if (m_openArchive)
            m_openArchive(path);
        accept();
    });
    auto *maskLabel = new QLabel(text(9008), this);
    maskLabel->setObjectName(QStringLiteral("MaskLabel"));
    m_masks = new QComboBox(this);
    m_masks->setObjectName(QStringLiteral("MaskCombo"));
    connect(m_masks, &QComboBox::activated, this, [this] {
        setMask(m_masks->currentText());
        m_files->setFocus();
    });

    auto *layout = new QGridLayout(this);
    layout->setMenuBar(tools);
    layout->addWidget(treeLabel, 0, 0);
    layout->addWidget(filesLabel, 0, 1);
    layout->addWidget(m_tree, 1, 0, 3, 1);
    layout->addWidget(m_pathLabel, 1, 1);
    layout->addWidget(m_files, 2, 1);
    auto *maskRow = new QHBoxLayout;
    maskRow->addWidget(maskLabel);
    maskRow->addWidget(m_masks, 1);
    layout->addLayout(maskRow, 3, 1);
    layout->setColumnStretch(1, 1);
    setFixedSize(720, 440);

    // The mask is set before any list is filled; the lists themselves are filled on the first
    // show.
    m_mask = QStringLiteral("*.zip");
    loadTree();
}

void TFavoritesForm::loadTree()
{
    const QList<FavoriteNode> nodes = FavoritesFile::Read(m_settingsFolder + kFavoritesFile);
    QTreeWidgetItem *section = nullptr;
    for (const FavoriteNode &node : nodes) {
        // Every node whose level is 0 starts a new section, and so does a first node of any level;
        // every other node goes under the last section, so a level above 1 is read as 1.
        QTreeWidgetItem *item = node.Level == 0 || !section ? newNode(nullptr, node.Text, false)
                                                            : newNode(section, node.Text, false);
        if (node.Level == 0 || !section)
            section = item;
    }
    // A node whose text is not an existing folder is a section; a favorite whose folder has
    // gone therefore comes back as one.
    QTreeWidgetItemIterator it(m_tree);
    for (; *it; ++it) {
        // The kind read from the file is not kept: a section is any node whose text is not an
        // existing folder, whatever its level, so an existing folder at top level becomes a
        // favorite.
        const bool isSection = !QFileInfo((*it)->text(0)).isDir();
        (*it)->setData(0, kSectionRole, isSection);
        (*it)->setIcon(0, isSection ? sectionPicture() : favoritePicture());
    }
    m_tree->expandAll();
}

QTreeWidgetItem *TFavoritesForm::newNode(QTreeWidgetItem *parent, const QString &text, bool section)
{
    // With no parent the node becomes a top-level item of the tree.
    auto *item = parent ? new QTreeWidgetItem(parent) : new QTreeWidgetItem(m_tree);
    item->setText(0, text);
    item->setData(0, kSectionRole, section);
    item->setIcon(0, section ? sectionPicture() : favoritePicture());
    return item;
}

void TFavoritesForm::saveTree()
{
    QList<FavoriteNode> nodes;
    const std::function<void(QTreeWidgetItem *, int)> walk = [&](QTreeWidgetItem *item, int level) {
        // Pre-order walk, each node followed by its children and its level being its depth, which
        // is the order and level form FavoritesFile::Read expects.
        nodes.append({item->text(0), level});
        for (int i = 0; i < item->childCount(); ++i)
            walk(item->child(i), level + 1);
    };
    for (int i = 0; i < m_tree->topLevelItemCount(); ++i)
        walk(m_tree->topLevelItem(i), 0);
    // May throw EInOutError; done catches it.
    FavoritesFile::Write(m_settingsFolder + kFavoritesFile, nodes);
}

void TFavoritesForm::showEvent(QShowEvent *event)
{
    QDialog::showEvent(event);
    if (QWidget *owner = parentWidget()) {
        QRect frame = frameGeometry();
        // Centring runs on every show; the filling below runs only on the first.
        frame.moveCenter(owner->window()->frameGeometry().center());
        // Centred on the main window, but never partly off the screen.
        if (const QScreen *screen = owner->screen()) {
            const QRect area = screen->availableGeometry();
            // Clamps each edge into the available area. Example: a 720-pixel-wide frame centred at
            // x = 100 on a screen starting at 0 would begin at -260 and is moved to 0.
            frame.moveLeft(
                std::max(area.left(), std::min(frame.left(), area.right() - frame.width())));
            frame.moveTop(
                std::max(area.top(), std::min(frame.top(), area.bottom() - frame.height())));
        }
        move(frame.topLeft());
    }
    if (m_shownOnce)
        return;
    m_shownOnce = true;
    setFileList(m_programFolder);
    try {
        const QIcon maskPicture = picture("bookmark-new", QStyle::SP_FileDialogStart);
        // A missing filter file is reported in a message box, and the window still opens with an
        // empty mask box.
        for (const QString &mask : FavoritesFile::ReadFilter(m_programFolder + kFilterFile))
            m_masks->addItem(maskPicture, mask);
    } catch (const KestraError &error) {
        Prompts::current().messageBox(windowTitle(), error.message(), Prompts::Icon::Error,
                                      {Prompts::Button::Ok});
    }
    setFileList(m_settings.Lastpath);
    setPathLabel(m_settings.Lastpath);
    const int chosen = m_masks->findText(m_settings.Lastext);
    // The box shows the stored mask when it is listed and the first entry otherwise.
    m_masks->setCurrentIndex(chosen >= 0 ? chosen : 0);
    // The file list applies the stored mask as is, whether or not the box lists it.
    setMask(m_settings.Lastext);
}

void TFavoritesForm::done(int result)
{
    try {
        // A failed save is reported but does not stop the window from closing.
        saveTree();
    } catch (const KestraError &error) {
        Prompts::current().messageBox(windowTitle(), error.message(), Prompts::Icon::Error,
                                      {Prompts::Button::Ok});
    }
    // Whatever the result, the folder and mask shown at closing become the settings for the next
    // time.
    m_settings.Lastpath = m_folder;
    m_settings.Lastext = m_mask;
    QDialog::done(result);
}

void TFavoritesForm::setPathLabel(const QString &path)
{
    m_pathLabel->setText(shortened(path, m_pathLabel->fontMetrics(), kPathLabelWidth));
}

void TFavoritesForm::setFileList(const QString &folder)
{
    m_folder = folder;
    fillFileList();
}

void TFavoritesForm::setMask(const QString &mask)
{
    m_mask = mask;
    fillFileList();
}

void TFavoritesForm::fillFileList()
{
    m_files->clear();
    // An empty folder, or one that is no longer a directory, leaves the list empty.
    if (m_folder.isEmpty() || !QFileInfo(m_folder).isDir())
        return;
    const QFileIconProvider icons;
    // Only the current mask filters the list, one mask at a time.
    for (const QString &name : archivesIn(m_folder, {m_mask}))
        new QListWidgetItem(icons.icon(QFileInfo(QDir(m_folder).filePath(name))), name, m_files);
}

void TFavoritesForm::treeClicked()
{
    QTreeWidgetItem *node = m_tree->currentItem();
    // Does nothing when the tree is empty or no node is current.
    if (m_tree->topLevelItemCount() == 0 || !node)
        return;
    const bool isSection = node->data(0, kSectionRole).toBool();
    m_renameSection->setEnabled(isSection);
    m_addFavorite->setEnabled(isSection);
    // A node whose text is an existing folder shows that folder; any other node shows the program
    // folder and leaves the path label as it was.
    if (QFileInfo(node->text(0)).isDir()) {
        setPathLabel(node->text(0));
        setFileList(node->text(0));
    } else {
        setFileList(m_programFolder);
    }
}

void TFavoritesForm::addSection()
{
    const QString name = TNewSectionForm::Ask(this, m_lastPassword, m_languageFile,
                                              GetLangText(m_languageFile, 9009));
    // An empty name means the prompt was cancelled.
    if (name.isEmpty())
        return;
    QTreeWidgetItem *section = newNode(nullptr, name, true);
    m_tree->expandAll();
    // Making the new section current fires currentItemChanged, so treeClicked enables adding
    // favorites to it.
    m_tree->setCurrentItem(section);
}

void TFavoritesForm::addFavorite()
{
    QTreeWidgetItem *section = m_tree->currentItem();
    // Favorites are only added directly under a section.
    if (m_tree->topLevelItemCount() == 0 || !section || !section->data(0, kSectionRole).toBool())
        return;
    const std::optional<QString> folder =
        Prompts::current().chooseFolder(GetLangText(m_languageFile, 9012), m_folder);
    if (!folder || folder->isEmpty())
        return;
    newNode(section, QDir::cleanPath(*folder), false);
    m_tree->expandAll();
}

void TFavoritesForm::deleteNode()
{
    QTreeWidgetItem *node = m_tree->currentItem();
    if (m_tree->topLevelItemCount() == 0 || !node)
        return;
    // Deleting a tree item also deletes its children, so removing a section removes its favorites.
    delete node;
    // The list falls back to the program folder because the node it showed may be gone.
    setFileList(m_programFolder);
}

void TFavoritesForm::renameSection()
{
    QTreeWidgetItem *node = m_tree->currentItem();
    // Only sections can be renamed; favorites keep their folder path as text.
    if (!node || !node->data(0, kSectionRole).toBool())
        return;
    const QString name = TNewSectionForm::Ask(this, m_lastPassword, m_languageFile,
                                              GetLangText(m_languageFile, 9010),
                                              GetLangText(m_languageFile, 9011), node->text(0));
    // An empty answer keeps the old name.
    if (!name.isEmpty())
        node->setText(0, name);
}

void TFavoritesForm::FillMenu(QMenu *menu, const QString &settingsFolder,
                              const QString &programFolder, const ArchiveOpener &openArchive,
                              const std::function<void()> &manage, const QString &manageCaption)
{
    // Any earlier entries are removed, so the menu can be rebuilt each time it opens.
    menu->clear();
    QAction *manageItem = menu->addAction(manageCaption.trimmed());
    manageItem->setObjectName(QStringLiteral("favoritesManage"));
    QObject::connect(manageItem, &QAction::triggered, menu, [manage] { manage(); });

    QStringList masks;
    try {
        masks = FavoritesFile::ReadFilter(programFolder + kFilterFile);
    } catch (const KestraError &) {
        // An unreadable filter file falls back to "*.zip" alone.
        masks << QStringLiteral("*.zip");
    }
    // Empty masks from blank lines are removed.
    masks.removeAll(QString());
    const QList<FavoriteNode> nodes = FavoritesFile::Read(settingsFolder + kFavoritesFile);
    if (!nodes.isEmpty())
        menu->addSeparator();
    QMenu *section = nullptr;
    const QFileIconProvider icons;
    for (const FavoriteNode &node : nodes) {
        // The same section rule as loadTree: level 0 or a first node opens a section sub-menu, and
        // every later node is a folder under the last section. The menu does not check whether the
        // text names a folder.
        if (node.Level == 0 || !section) {
            section = menu->addMenu(sectionPicture(), node.Text);
            continue;
        }
        QMenu *folderMenu = section->addMenu(favoritePicture(), node.Text);
        const QStringList archives = archivesIn(node.Text, masks);
        if (archives.isEmpty())
            folderMenu->addAction(QStringLiteral("-"))->setEnabled(false);
        for (const QString &name : archives) {
            const QString path = QDir(node.Text).filePath(name);
            QAction *item = folderMenu->addAction(icons.icon(QFileInfo(path)), name);
            // The entry carries the archive's full path in its data, and the same path is captured
            // for the click.
            item->setData(path);
            QObject::connect(item, &QAction::triggered, menu,
                             [openArchive, path] { openArchive(path); });
        }
    }
}
