/*
 * Builds and runs the extract dialog. The constructor lays out the target, options and
 * multi-archive groups, captions them and loads the OPTIONS EXTRACT choices; showEvent then fills
 * the folder box from mru_extract.ini and picks a start folder in the tree. The folder box and the
 * tree follow each other: a tree click sets the box's text, and a typed existing folder selects
 * the tree row. extractClicked stores the choices, saves the folder list, hides the dialog and
 * runs either extractActive on the current archive or ExtractMany over the checked open archives.
 * Both go through setOptions and runExtract and share m_stopped, which the progress window's
 * cancel signal sets.
 */
#include "app/windows/ExtractForm.h"
#include "app/windows/WindowHelpers.h"

#include "app/settings/RecentFiles.h"
#include "app/settings/Settings.h"
#include "app/windows/ArchiveHost.h"
#include "app/windows/NewDirForm.h"
#include "app/windows/OperationSummary.h"
#include "app/windows/ProgressForm.h"
#include "engine/CakDir2.h"
#include "engine/KestraError.h"
#include "platform/Folders.h"
#include "platform/Prompts.h"

#include <QButtonGroup>
#include <QCheckBox>
#include <QComboBox>
#include <QFileInfo>
#include <QFileSystemModel>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QHeaderView>
#include <QLineEdit>
#include <QListWidget>
#include <QMenu>
#include <QPushButton>
#include <QRadioButton>
#include <QStyle>
#include <QTreeView>
#include <QVBoxLayout>

namespace {
// An empty path counts as no folder without asking the file system; any other path must name an
// existing directory.
bool isFolder(const QString &path)
{
    return !path.isEmpty() && QFileInfo(path).isDir();
}

} // namespace

TExtractForm::TExtractForm(ArchiveHost &host, const Request &request, QWidget *parent)
    : QDialog(parent, Qt::Dialog | Qt::WindowStaysOnTopHint | Qt::MSWindowsFixedSizeDialogHint),
      m_host(host), m_request(request), m_archiveName(QFileInfo(request.ArchivePath).fileName())
{
    auto *layout = new QHBoxLayout(this);
    layout->addWidget(buildTargetGroup(), 1);
    auto *right = new QVBoxLayout;
    right->addWidget(buildOptionsGroup());
    right->addWidget(buildMultiGroup(), 1);
    auto *buttons = new QHBoxLayout;
    m_extractButton = new QPushButton(this);
    m_extractButton->setObjectName(QStringLiteral("extractButton"));
    m_extractButton->setDefault(true);
    m_cancelButton = new QPushButton(this);
    m_cancelButton->setObjectName(QStringLiteral("cancelButton"));
    m_cancelButton->setAutoDefault(false);
    buttons->addWidget(m_extractButton);
    buttons->addWidget(m_cancelButton);
    right->addLayout(buttons);
    layout->addLayout(right);
    connect(m_extractButton, &QPushButton::clicked, this, &TExtractForm::extractClicked);
    connect(m_cancelButton, &QPushButton::clicked, this, &QDialog::reject);

    // Captions and stored choices go onto the widgets made by the three build functions, so these
    // calls must come after the layout is built.
    applyLanguage();
    loadSettings();
    // Kinds other than ZIP always extract with their stored folders.
    m_forceFolderNames = host.directory().ArchiveType != _Zip;
    // Locking the box after loadSettings overrides the stored FolderCB for this dialog only;
    // storeSettings leaves FolderCB alone while the lock is on.
    if (m_forceFolderNames) {
        m_folderNames->setChecked(true);
        m_folderNames->setEnabled(false);
    }
    // Row k of the archive list matches entry k of openArchives(); ExtractMany relies on this
    // order to map checked rows back to full paths.
    const QStringList archives = host.openArchives();
    for (const QString &archive : archives) {
        auto *item = new QListWidgetItem(QFileInfo(archive).fileName(), m_archiveList);
        item->setFlags(item->flags() | Qt::ItemIsUserCheckable);
        item->setCheckState(Qt::Checked);
    }
    // With no open archives the button starts disabled; SyncMultiChoice and UpdateExtractButton
    // then return early without touching it.
    m_extractButton->setEnabled(!archives.isEmpty());
    resize(640, 420);
}

QWidget *TExtractForm::buildTargetGroup()
{
    auto *group = new QGroupBox(this);
    // applyLanguage finds this group by its object name to set its title, as it does for the other
    // two groups.
    group->setObjectName(QStringLiteral("targetGroup"));
    auto *layout = new QVBoxLayout(group);
    auto *row = new QHBoxLayout;
    m_desktopButton = PictureButton(group, "desktopButton", "user-desktop", QStyle::SP_DesktopIcon);
    m_documentsButton =
        PictureButton(group, "documentsButton", "folder-documents", QStyle::SP_DirHomeIcon);
    m_newFolderButton =
        PictureButton(group, "newFolderButton", "folder-new", QStyle::SP_FileDialogNewFolder);
    m_folderBox = new QComboBox(group);
    m_folderBox->setObjectName(QStringLiteral("folderBox"));
    m_folderBox->setEditable(true);
    // NoInsert keeps typed text out of the list; folders join it only through rememberFolder,
    // which keeps it sorted and free of duplicates.
    m_folderBox->setInsertPolicy(QComboBox::NoInsert);
    m_folderBox->setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Fixed);
    row->addWidget(m_folderBox, 1);
    row->addWidget(m_desktopButton);
    row->addWidget(m_documentsButton);
    row->addWidget(m_newFolderButton);
    layout->addLayout(row);

    m_treeModel = new QFileSystemModel(this);
    // The tree lists folders and drives only, without the . and .. entries.
    m_treeModel->setFilter(QDir::Dirs | QDir::Drives | QDir::NoDotAndDotDot);
    m_treeModel->setRootPath(QStringLiteral("/"));
    m_tree = new QTreeView(group);
    m_tree->setObjectName(QStringLiteral("folderTree"));
    m_tree->setModel(m_treeModel);
    // Only the name column stays visible; the model's size, type and date columns are hidden.
    for (int column = 1; column < m_treeModel->columnCount(); ++column)
        m_tree->hideColumn(column);
    m_tree->header()->hide();
    m_tree->setContextMenuPolicy(Qt::NoContextMenu);
    // Folders load in the background; the selected one is brought into view once it is there.
    connect(m_treeModel, &QFileSystemModel::directoryLoaded, this, [this] {
        if (m_tree->currentIndex().isValid())
            m_tree->scrollTo(m_tree->currentIndex(), QAbstractItemView::PositionAtCenter);
    });
    layout->addWidget(m_tree, 1);

    connect(m_tree, &QTreeView::clicked, this, &TExtractForm::treeClicked);
    connect(m_folderBox, &QComboBox::currentTextChanged, this, &TExtractForm::folderBoxChanged);
    connect(m_desktopButton, &QPushButton::clicked, this,
            [this] { goToFolder(Folders::desktopFolder()); });
    connect(m_documentsButton, &QPushButton::clicked, this,
            [this] { goToFolder(Folders::documentsFolder()); });
    connect(m_newFolderButton, &QPushButton::clicked, this, &TExtractForm::newFolderClicked);

    // The folder box's own menu: empty the list of earlier folders, and the editing commands.
    QLineEdit *edit = m_folderBox->lineEdit();
    edit->setContextMenuPolicy(Qt::CustomContextMenu);
    connect(edit, &QWidget::customContextMenuRequested, this, [this, edit](const QPoint &at) {
        QMenu menu(this);
        // The typed text is saved before clear() and put back after it, so only the list of
        // earlier folders goes, not the folder being typed.
        menu.addAction(m_host.langText(8015), this, [this] {
            const QString text = m_folderBox->currentText();
            m_folderBox->clear();
            m_folderBox->setEditText(text);
        });
        menu.addSeparator();
        menu.addAction(m_host.langText(8016), edit, &QLineEdit::cut);
        menu.addAction(m_host.langText(8017), edit, &QLineEdit::copy);
        menu.addAction(m_host.langText(8018), edit, &QLineEdit::paste);
        // exec blocks until the menu closes, so the menu held on the stack outlives the chosen
        // action.
        menu.exec(edit->mapToGlobal(at));
    });
    return group;
}

QWidget *TExtractForm::buildOptionsGroup()
{
    auto *group = new QGroupBox(this);
    group->setObjectName(QStringLiteral("optionsGroup"));
    auto *layout = new QVBoxLayout(group);
    auto makeRadio = [group, layout](const char *name) {
        auto *radio = new QRadioButton(group);
        radio->setObjectName(QString::fromLatin1(name));
        layout->addWidget(radio);
        return radio;
    };
    m_selectedOnly = makeRadio("selectedOnly");
    m_allFiles = makeRadio("allFiles");
    m_updateExisting = makeRadio("updateExisting");
    m_overwriteExisting = makeRadio("overwriteExisting");
    // All four radios share one layout but form two exclusive pairs: which entries to extract, and
    // what to do with existing files.
    auto *which = new QButtonGroup(group);
    which->addButton(m_selectedOnly);
    which->addButton(m_allFiles);
    auto *existing = new QButtonGroup(group);
    existing->addButton(m_updateExisting);
    existing->addButton(m_overwriteExisting);
    m_folderNames = new QCheckBox(group);
    m_folderNames->setObjectName(QStringLiteral("folderNames"));
    layout->addWidget(m_folderNames);
    connect(m_selectedOnly, &QRadioButton::clicked, this, &TExtractForm::selectedOnlyClicked);
    // Choosing all files enables the button, since the empty-selection check applies to
    // selected-only alone.
    connect(m_allFiles, &QRadioButton::clicked, this,
            [this] { m_extractButton->setEnabled(true); });
    return group;
}

QWidget *TExtractForm::buildMultiGroup()
{
    auto *group = new QGroupBox(this);
    group->setObjectName(QStringLiteral("multiGroup"));
    auto *layout = new QVBoxLayout(group);
    m_archiveList = new QListWidget(group);
    m_archiveList->setObjectName(QStringLiteral("archiveList"));
    m_archiveList->setContextMenuPolicy(Qt::CustomContextMenu);
    m_multi = new QCheckBox(group);
    m_multi->setObjectName(QStringLiteral("multiBox"));
    layout->addWidget(m_archiveList, 1);
    layout->addWidget(m_multi);
    // The multi check first resets the archive list to the active archive, then works out again
    // whether any archive is checked.
    connect(m_multi, &QCheckBox::clicked, this, [this] {
        SyncMultiChoice();
        UpdateExtractButton();
    });
    // Checking a single archive re-evaluates the button; SyncMultiChoice and setAllArchivesChecked
    // block this signal while they change many items.
    connect(m_archiveList, &QListWidget::itemChanged, this, [this] { UpdateExtractButton(); });
    connect(m_archiveList, &QWidget::customContextMenuRequested, this, [this](const QPoint &at) {
        QMenu menu(this);
        menu.addAction(m_host.langText(8013), this, [this] { setAllArchivesChecked(true); });
        menu.addAction(m_host.langText(8014), this, [this] { setAllArchivesChecked(false); });
        menu.exec(m_archiveList->viewport()->mapToGlobal(at));
    });
    return group;
}

// Must run after the three build functions, since findChild only finds the groups once they exist
// under their object names.
void TExtractForm::applyLanguage()
{
    setWindowTitle(m_host.langText(8001));
    findChild<QGroupBox *>(QStringLiteral("targetGroup"))->setTitle(m_host.langText(8002));
    findChild<QGroupBox *>(QStringLiteral("optionsGroup"))->setTitle(m_host.langText(8003));
    findChild<QGroupBox *>(QStringLiteral("multiGroup"))->setTitle(m_host.langText(8004));
    m_selectedOnly->setText(m_host.langText(8005));
    m_allFiles->setText(m_host.langText(8006));
    m_updateExisting->setText(m_host.langText(8007));
    m_overwriteExisting->setText(m_host.langText(8008));
    m_folderNames->setText(m_host.langText(8009));
    m_multi->setText(m_host.langText(8010));
    m_extractButton->setText(m_host.langText(8011));
    m_cancelButton->setText(m_host.langText(8012));
}

void TExtractForm::loadSettings()
{
    const OptionsExtractSettings &options = m_host.settings().Extract;
    m_selectedOnly->setChecked(options.SelRB);
    // When SelRB is off, all files is checked even if AllRB is off too, so one of the pair is
    // always set; overwrite stands in the same way for UpdateRB. If both stored flags of a pair
    // are on, the second setChecked wins in the exclusive group, e.g. SelRB and AllRB both true
    // give all files.
    m_allFiles->setChecked(options.AllRB || !options.SelRB);
    m_updateExisting->setChecked(options.UpdateRB);
    m_overwriteExisting->setChecked(options.OverwriteRB || !options.UpdateRB);
    m_folderNames->setChecked(options.FolderCB);
    m_multi->setChecked(options.CheckBox);
}

void TExtractForm::storeSettings()
{
    OptionsExtractSettings &options = m_host.settings().Extract;
    options.SelRB = m_selectedOnly->isChecked();
    options.AllRB = m_allFiles->isChecked();
    options.UpdateRB = m_updateExisting->isChecked();
    options.OverwriteRB = m_overwriteExisting->isChecked();
    // A box locked on for a non-ZIP archive says nothing about the user's choice for ZIP.
    if (!m_forceFolderNames)
        options.FolderCB = m_folderNames->isChecked();
    options.CheckBox = m_multi->isChecked();
}

void TExtractForm::showEvent(QShowEvent *event)
{
    // With an empty selection and the stored choice being selected entries only, there is nothing
    // to extract yet, so the button starts disabled.
    if (m_request.ExtractSelection.isEmpty() && m_host.settings().Extract.SelRB)
        m_extractButton->setEnabled(false);
    // Without multiple extraction, the archive list is narrowed to the active archive and greyed
    // out.
    if (!m_multi->isChecked())
        SyncMultiChoice();
    const QString mruFile = m_host.settingsFolder() + QStringLiteral("mru_extract.ini");
    // Signals are blocked while the list is rebuilt, so clear() and the inserts do not reach
    // folderBoxChanged and move the tree.
    m_folderBox->blockSignals(true);
    m_folderBox->clear();
    for (const QString &folder : ReadExtractFolders(mruFile))
        rememberFolder(folder);
    m_folderBox->blockSignals(false);

    // Main.Extr picks the start folder: 1 is the archive's own folder, 2 is the last extraction
    // target, and any other value leaves the tree's current row as it is.
    const int start = m_host.settings().Main.Extr;
    if (start == 1)
        selectInTree(QFileInfo(m_request.ArchivePath).absolutePath());
    else if (start == 2)
        selectInTree(m_host.settings().Extract.LastExtract);
    // The box shows the tree's folder, or empty text when no row is current, for example when the
    // stored last target no longer exists.
    setTargetFolder(treeFolder());
    QDialog::showEvent(event);
}

// With multiple extraction on, selected-only becomes all files, since the window's selection holds
// entries of the active archive only. The list is then reset to check only items whose text equals
// the active archive's file name, so two open archives with the same file name in different
// folders are both checked. itemChanged is blocked meanwhile, so UpdateExtractButton does not run
// once per item.
void TExtractForm::SyncMultiChoice()
{
    if (m_archiveList->count() == 0)
        return;
    m_archiveList->setEnabled(m_multi->isChecked());
    if (m_selectedOnly->isChecked() && m_multi->isChecked())
        m_allFiles->setChecked(true);
    const QSignalBlocker blocker(m_archiveList);
    for (int row = 0; row < m_archiveList->count(); ++row) {
        QListWidgetItem *item = m_archiveList->item(row);
        item->setCheckState(item->text() == m_archiveName ? Qt::Checked : Qt::Unchecked);
    }
}

// The button is on when at least one archive is checked, except that selected-only with an empty
// selection keeps it off. For example, with two archives checked, no selection and selected-only
// on, anyChecked is true and the second test then disables the button.
void TExtractForm::UpdateExtractButton()
{
    if (m_archiveList->count() == 0)
        return;
    bool anyChecked = false;
    for (int row = 0; row < m_archiveList->count(); ++row)
        anyChecked = anyChecked || m_archiveList->item(row)->checkState() == Qt::Checked;
    m_extractButton->setEnabled(anyChecked);
    if (anyChecked && m_request.ExtractSelection.isEmpty() && m_selectedOnly->isChecked())
        m_extractButton->setEnabled(false);
}

// Selected-only enables the button only when the archive window had a selection.
void TExtractForm::selectedOnlyClicked()
{
    SyncMultiChoice();
    if (m_selectedOnly->isChecked())
        m_extractButton->setEnabled(!m_request.ExtractSelection.isEmpty());
}

// Items change with signals blocked in an inner scope, so the blocker ends before
// UpdateExtractButton evaluates the result once.
void TExtractForm::setAllArchivesChecked(bool checked)
{
    {
        const QSignalBlocker blocker(m_archiveList);
        for (int row = 0; row < m_archiveList->count(); ++row)
            m_archiveList->item(row)->setCheckState(checked ? Qt::Checked : Qt::Unchecked);
    }
    UpdateExtractButton();
}

QString TExtractForm::targetFolder() const
{
    return m_folderBox->currentText();
}

void TExtractForm::setTargetFolder(const QString &folder)
{
    m_folderBox->setEditText(folder);
    // The tooltip repeats the path so that one wider than the box can still be read.
    m_folderBox->setToolTip(folder);
}

QString TExtractForm::treeFolder() const
{
    const QModelIndex current = m_tree->currentIndex();
    return current.isValid() ? m_treeModel->filePath(current) : QString();
}

// Paths that are not existing folders, or that the model cannot index, leave the tree as it is.
void TExtractForm::selectInTree(const QString &folder)
{
    if (!isFolder(folder))
        return;
    const QModelIndex index = m_treeModel->index(WithoutTrailingSlash(folder));
    if (!index.isValid())
        return;
    m_tree->setCurrentIndex(index);
    m_tree->scrollTo(index);
}

void TExtractForm::treeClicked()
{
    const QString folder = treeFolder();
    // A clicked row that is no longer a folder empties the box instead of naming it.
    setTargetFolder(isFolder(folder) ? folder : QString());
}

// setCurrentIndex in selectInTree does not emit clicked, so moving the tree here never calls
// treeClicked to rewrite the text being typed.
void TExtractForm::folderBoxChanged(const QString &text)
{
    m_folderBox->setToolTip(text);
    if (isFolder(text))
        selectInTree(text);
}

// The box shows the folder even when it does not exist; only the tree then stays where it was.
void TExtractForm::goToFolder(const QString &folder)
{
    const QString shown = WithoutTrailingSlash(folder);
    setTargetFolder(shown);
    selectInTree(shown);
}

// The new folder goes under the tree's current folder. With no current row, base becomes "/", and
// the root is offered as the parent.
void TExtractForm::newFolderClicked()
{
    QString base = treeFolder();
    if (!base.endsWith(QLatin1Char('/')))
        base += QLatin1Char('/');
    if (!isFolder(base))
        return;
    m_lastNewFolder = TNewDirForm::CreateFolder(m_host, base, this);
    // When the returned path names the tree's current folder, with or without a trailing slash,
    // the tree and box are left as they are.
    if (WithoutTrailingSlash(treeFolder()) == WithoutTrailingSlash(m_lastNewFolder))
        return;
    selectInTree(m_lastNewFolder);
    setTargetFolder(m_lastNewFolder);
}

void TExtractForm::rememberFolder(const QString &folder)
{
    const QString shown = WithoutTrailingSlash(folder);
    // MatchFixedString compares without case, so "/Data" is not added beside "/data".
    if (shown.isEmpty() || m_folderBox->findText(shown, Qt::MatchFixedString) >= 0)
        return;
    // The drop-down stays sorted.
    int row = 0;
    // The insert point is the first item not less than the new one, ignoring case: with "/a" and
    // "/c" listed, "/b" goes to row 1.
    while (row < m_folderBox->count() &&
           QString::compare(m_folderBox->itemText(row), shown, Qt::CaseInsensitive) < 0)
        ++row;
    // Inserting into an empty box makes the new item current and replaces the edit text, so the
    // typed text is saved and restored.
    const QString text = m_folderBox->currentText();
    m_folderBox->insertItem(row, shown);
    m_folderBox->setEditText(text);
}

void TExtractForm::extractClicked()
{
    // Settings are stored before the selection check below, so a forced switch to all files is not
    // saved as the user's choice.
    storeSettings();
    if (m_request.ExtractSelection.isEmpty())
        m_allFiles->setChecked(true);
    const QString target = targetFolder();
    m_host.settings().Extract.LastExtract = target;
    // The folder the extraction goes to joins the list of earlier folders (the directory
    // creates it when it does not exist yet).
    rememberFolder(target);
    // The whole sorted list, new target included, is written back; a write error is reported but
    // does not stop the extraction.
    QStringList folders;
    for (int row = 0; row < m_folderBox->count(); ++row)
        folders.append(m_folderBox->itemText(row));
    try {
        WriteExtractFolders(m_host.settingsFolder() + QStringLiteral("mru_extract.ini"), folders);
    } catch (const KestraError &error) {
        Prompts::current().messageBox(Prompts::mainCaption(), error.message(), Prompts::Icon::Error,
                                      {Prompts::Button::Ok});
    }

    hide();
    m_host.directory().OverwriteAll = 0; // "yes/no to all" of an earlier extraction is over
    // "Annulla" ends the whole run, also when it is clicked before an extraction starts.
    m_stopped = false;
    // The connection is removed once either extraction path returns.
    const QMetaObject::Connection stop = connect(&m_host.progressForm(), &TProgressForm::cancelled,
                                                 this, [this] { m_stopped = true; });
    if (m_multi->isChecked())
        ExtractMany();
    else
        extractActive();
    disconnect(stop);
    m_host.mainWindow()->show();
    m_host.mainWindow()->update();
    accept();
}

void TExtractForm::setOptions()
{
    // Copies the form's choices into the directory; must run before runExtract, which reads
    // ExtractAll from there. ExtractTo is the box's text as typed.
    ExtractOptionsType &options = m_host.directory().ExtractOptions;
    options.ExtractAll = m_allFiles->isChecked();
    options.Overwrite = m_overwriteExisting->isChecked();
    options.UseFolderNames = m_folderNames->isChecked();
    options.ExtractTo = targetFolder();
}

bool TExtractForm::runExtract()
{
    TCakDir2 &directory = m_host.directory();
    // Some kinds (PAK, HOG) extract the marked entries only, whatever ExtractAll says; "Tutti
    // i file" marks them all so every kind extracts everything.
    if (directory.ExtractOptions.ExtractAll)
        directory.SelectAll();
    // A cancel that arrived before this point skips the extraction.
    if (m_stopped)
        return false;
    bool ok = true;
    try {
        directory.Extract();
    } catch (const KestraError &error) {
        ok = false;
        Prompts::current().messageBox(Prompts::mainCaption(), error.message(), Prompts::Icon::Error,
                                      {Prompts::Button::Ok});
    }
    // A run cancelled while Extract worked counts as stopped even though nothing was thrown.
    return ok && !m_stopped;
}

void TExtractForm::extractActive()
{
    TCakDir2 &directory = m_host.directory();
    TProgressForm &progress = m_host.progressForm();
    // A stop asked for an earlier operation must not end this one.
    directory.setStop(false);
    progress.setFirstLine(m_host.langText(1043));
    m_host.progressTotal() = 0;
    progress.show();
    progress.setPosition(0);
    // The maximum starts at the whole archive's size and is lowered to the marked entries' size
    // for selected-only.
    progress.setMaximum(directory.TotalSize());
    if (m_selectedOnly->isChecked()) {
        // Every entry is unmarked first, then SelectByMask runs once per name of the window's
        // selection, so only those entries are counted and extracted.
        for (ContentType &entry : directory.Items)
            entry.Selected = false;
        for (const QString &name : std::as_const(m_request.ExtractSelection))
            directory.SelectByMask(name, m_request.ArchivePath);
        progress.setMaximum(directory.SelectedSize());
    }
    setOptions();
    // A password is needed when an entry that will be extracted is encrypted: a marked one for
    // selected-only, any one otherwise. An encrypted unmarked entry under selected-only leaves
    // this false.
    bool encrypted = false;
    for (const ContentType &entry : std::as_const(directory.Items))
        encrypted =
            encrypted || (entry.Encrypted && (entry.Selected || !m_selectedOnly->isChecked()));
    // Receives whether a password is needed, a callback that runs runExtract, and a closing
    // callback that resets and hides the progress window and shows any failures from the host's
    // report lines.
    ExtractAskingPassword(
        m_host, encrypted, [this] { runExtract(); },
        [&](OperationSummary &watch) {
            progress.setPosition(0);
            progress.hide();
            watch.showIfFailed(m_host.reportLines());
        });
}

void TExtractForm::ExtractMany()
{
    TCakDir2 &directory = m_host.directory();
    TProgressForm &progress = m_host.progressForm();
    progress.setFirstLine(m_host.langText(1043));
    // setOptions runs once, before the loop opens each archive into the same directory.
    setOptions();
    // One summary spans the whole run, so failures from every archive are shown together at the
    // end.
    OperationSummary watch(m_host);
    const QStringList archives = m_host.openArchives();
    // Rows and open archives are matched by position; the loop stops at the shorter of the two
    // lists.
    for (int row = 0; row < archives.size() && row < m_archiveList->count(); ++row) {
        if (m_archiveList->item(row)->checkState() != Qt::Checked)
            continue;
        m_host.progressTotal() = 0;
        progress.show();
        progress.setPosition(0);
        try {
            // An archive that fails to open is reported and skipped; the others still run.
            directory.OpenArchive(archives[row]);
        } catch (const KestraError &error) {
            Prompts::current().messageBox(Prompts::mainCaption(), error.message(),
                                          Prompts::Icon::Error, {Prompts::Button::Ok});
            continue;
        }
        // A cancel ends the loop after opening an archive as well as after extracting one.
        if (m_stopped)
            break;
        directory.setStop(false); // this archive's adapter may hold an earlier stop
        progress.setMaximum(directory.TotalSize());
        runExtract();
        if (m_stopped)
            break;
    }
    progress.setPosition(0);
    progress.hide();
    watch.showIfFailed(m_host.reportLines());
}

void TExtractForm::ShowExtractDialog(ArchiveHost &host, const Request &request)
{
    // The form lives on the stack and is destroyed when exec returns, after extractClicked has run
    // the extraction.
    TExtractForm form(host, request, host.mainWindow());
    form.exec();
}
