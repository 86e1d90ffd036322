/*
 * Builds the add dialog from three groups, browses drives and folders on disk, and passes the
 * chosen files and options to the host's directory object for one add. Construction sets the
 * captions before loading the saved choices. showEvent picks the starting folder, and setFolder
 * refills both the folder box and the file list from m_folder, which is empty while the list shows
 * the mounted volumes. Add stores the choices in the host's settings first, then fills
 * directory.AddOptions, runs the add under the shared progress window and closes the dialog with
 * m_added set.
 */
#include "app/windows/AddForm.h"
#include "app/windows/WindowHelpers.h"

#include "app/settings/Settings.h"
#include "app/windows/ArchiveHost.h"
#include "app/windows/OperationSummary.h"
#include "app/windows/PasswordForm.h"
#include "app/windows/ProgressForm.h"
#include "engine/CakDir2.h"
#include "engine/KestraError.h"
#include "platform/Folders.h"
#include "platform/Prompts.h"

#include <QCheckBox>
#include <QComboBox>
#include <QDirIterator>
#include <QFileIconProvider>
#include <QFileInfo>
#include <QGridLayout>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QListWidget>
#include <QPushButton>
#include <QRadioButton>
#include <QSlider>
#include <QStorageInfo>
#include <QStyle>
#include <QVBoxLayout>

namespace {
// Marker kept in the settings for the drives list: storeSettings writes it for an empty folder,
// and showEvent turns it back into an empty folder, matching it without regard to case.
const QString DrivesFolder = QStringLiteral("drives");
// Item data role under which folder box and file list items keep their full path; the drives item
// in the folder box keeps an empty string, which setFolder turns back into the drives list.
constexpr int PathRole = Qt::UserRole;

// The filter text as name filters; "*.*" takes names without a dot too.
QStringList filtersOf(const QString &text)
{
    QStringList filters;
    // Masks are split on ';', empty pieces are dropped and each piece is trimmed: " *.txt ;
    // *.doc;" gives {"*.txt", "*.doc"}.
    for (QString mask : text.split(QLatin1Char(';'), Qt::SkipEmptyParts)) {
        mask = mask.trimmed();
        if (mask == QLatin1String("*.*"))
            mask = QStringLiteral("*");
        if (!mask.isEmpty())
            filters.append(mask);
    }
    // Text with no usable mask, such as "" or " ; ", shows every file rather than none.
    return filters.isEmpty() ? QStringList{QStringLiteral("*")} : filters;
}

} // namespace

quint8 TAddForm::addModeFor(int actionIndex)
{
    // Index 1 and any index outside 0..2 give AddModeUpdate; loadSettings already clamps the saved
    // index into 0..2.
    switch (actionIndex) {
    case 0:
        return AddModeFreshen;
    case 2:
        return AddModeMove;
    default:
        return AddModeUpdate;
    }
}

TAddForm::TAddForm(ArchiveHost &host, QWidget *parent)
    : QDialog(parent, Qt::Dialog | Qt::WindowStaysOnTopHint | Qt::MSWindowsFixedSizeDialogHint),
      m_host(host), m_filters{QStringLiteral("*")}
{
    auto *layout = new QVBoxLayout(this);
    // The source group gets stretch 1, so extra height goes to the file list rather than the
    // option groups.
    layout->addWidget(buildSourceGroup(), 1);
    auto *lower = new QHBoxLayout;
    lower->addWidget(buildSettingsGroup());
    lower->addWidget(buildCompressionGroup(), 1);
    layout->addLayout(lower);
    auto *buttons = new QHBoxLayout;
    buttons->addStretch();
    m_addButton = new QPushButton(this);
    m_addButton->setObjectName(QStringLiteral("addButton"));
    // Neither button is auto default, so Enter pressed in the filter box only applies the filter
    // and does not start an add.
    m_addButton->setAutoDefault(false);
    m_cancelButton = new QPushButton(this);
    m_cancelButton->setObjectName(QStringLiteral("cancelButton"));
    m_cancelButton->setAutoDefault(false);
    buttons->addWidget(m_addButton);
    buttons->addWidget(m_cancelButton);
    layout->addLayout(buttons);
    connect(m_addButton, &QPushButton::clicked, this, &TAddForm::addClicked);
    connect(m_cancelButton, &QPushButton::clicked, this, &QDialog::reject);
    // Captions must come first: applyLanguage fills the action list, and loadSettings can only
    // select the saved action index once its three items exist.
    applyLanguage();
    loadSettings();
    resize(600, 520);
}

QWidget *TAddForm::buildSourceGroup()
{
    auto *group = new QGroupBox(this);
    group->setObjectName(QStringLiteral("sourceGroup"));
    auto *layout = new QVBoxLayout(group);
    auto *row = new QHBoxLayout;
    m_upButton = PictureButton(group, "upButton", "go-up", QStyle::SP_FileDialogToParent);
    m_desktopButton = PictureButton(group, "desktopButton", "user-desktop", QStyle::SP_DesktopIcon);
    m_documentsButton =
        PictureButton(group, "documentsButton", "folder-documents", QStyle::SP_DirHomeIcon);
    m_folderBox = new QComboBox(group);
    m_folderBox->setObjectName(QStringLiteral("folderBox"));
    m_folderBox->setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Fixed);
    row->addWidget(m_folderBox, 1);
    row->addWidget(m_upButton);
    row->addWidget(m_desktopButton);
    row->addWidget(m_documentsButton);
    layout->addLayout(row);
    m_fileList = new QListWidget(group);
    m_fileList->setObjectName(QStringLiteral("fileList"));
    m_fileList->setSelectionMode(QAbstractItemView::ExtendedSelection);
    layout->addWidget(m_fileList, 1);
    auto *filterRow = new QHBoxLayout;
    auto *filterLabel = new QLabel(group);
    filterLabel->setObjectName(QStringLiteral("filterLabel"));
    m_filter = new QLineEdit(QStringLiteral("*.*"), group);
    m_filter->setObjectName(QStringLiteral("filterText"));
    m_applyButton = new QPushButton(group);
    m_applyButton->setObjectName(QStringLiteral("applyButton"));
    m_applyButton->setAutoDefault(false);
    filterRow->addWidget(filterLabel);
    filterRow->addWidget(m_filter, 1);
    filterRow->addWidget(m_applyButton);
    layout->addLayout(filterRow);

    connect(m_upButton, &QPushButton::clicked, this, &TAddForm::folderUp);
    connect(m_desktopButton, &QPushButton::clicked, this,
            [this] { setFolder(Folders::desktopFolder()); });
    connect(m_documentsButton, &QPushButton::clicked, this,
            [this] { setFolder(Folders::documentsFolder()); });
    // activated fires only on a user's choice, not when fillFolderBox rebuilds the box, so
    // refilling the box does not call setFolder again; the drives item's empty path leads back to
    // the drives list.
    connect(m_folderBox, &QComboBox::activated, this,
            [this](int row) { setFolder(m_folderBox->itemData(row, PathRole).toString()); });
    // itemActivated reads the current item, which is the one double-clicked or under the Enter
    // key.
    connect(m_fileList, &QListWidget::itemActivated, this, &TAddForm::itemActivated);
    connect(m_applyButton, &QPushButton::clicked, this, &TAddForm::applyFilter);
    connect(m_filter, &QLineEdit::returnPressed, this, &TAddForm::applyFilter);
    return group;
}

QWidget *TAddForm::buildSettingsGroup()
{
    auto *group = new QGroupBox(this);
    group->setObjectName(QStringLiteral("settingsGroup"));
    auto *layout = new QVBoxLayout(group);
    auto makeBox = [group, layout](const char *name) {
        auto *box = new QCheckBox(group);
        box->setObjectName(QString::fromLatin1(name));
        layout->addWidget(box);
        return box;
    };
    m_hidden = makeBox("hiddenBox");
    m_recurse = makeBox("recurseBox");
    m_encrypt = makeBox("encryptBox");
    m_folderNames = makeBox("folderNamesBox");
    auto *paths = new QHBoxLayout;
    m_fullPaths = new QRadioButton(group);
    m_fullPaths->setObjectName(QStringLiteral("fullPaths"));
    m_relativePaths = new QRadioButton(group);
    m_relativePaths->setObjectName(QStringLiteral("relativePaths"));
    paths->addSpacing(16);
    paths->addWidget(m_fullPaths);
    paths->addWidget(m_relativePaths);
    layout->addLayout(paths);
    // The path style radios are enabled only while folder names are stored.
    connect(m_folderNames, &QCheckBox::toggled, this, &TAddForm::updatePathOptions);
    return group;
}

QWidget *TAddForm::buildCompressionGroup()
{
    auto *group = new QGroupBox(this);
    group->setObjectName(QStringLiteral("compressionGroup"));
    auto *layout = new QGridLayout(group);
    auto *actionLabel = new QLabel(group);
    actionLabel->setObjectName(QStringLiteral("actionLabel"));
    m_action = new QComboBox(group);
    m_action->setObjectName(QStringLiteral("actionList"));
    auto *levelLabel = new QLabel(group);
    levelLabel->setObjectName(QStringLiteral("levelLabel"));
    m_level = new QSlider(Qt::Horizontal, group);
    m_level->setObjectName(QStringLiteral("levelSlider"));
    // Levels run from 1 to 9 with one step per key or page, the same range that loadSettings
    // clamps the saved level to.
    m_level->setRange(1, 9);
    m_level->setTickInterval(1);
    m_level->setTickPosition(QSlider::TicksBelow);
    m_level->setPageStep(1);
    layout->addWidget(actionLabel, 0, 0, 1, 3);
    layout->addWidget(m_action, 1, 0, 1, 3);
    layout->addWidget(levelLabel, 2, 0, 1, 3);
    layout->addWidget(new QLabel(QStringLiteral("Min."), group), 3, 0);
    layout->addWidget(m_level, 3, 1);
    layout->addWidget(new QLabel(QStringLiteral("Max."), group), 3, 2);
    layout->setRowStretch(4, 1);
    return group;
}

void TAddForm::applyLanguage()
{
    setWindowTitle(m_host.langText(2019));
    // The groups and labels are found by the object names the build functions gave them, so those
    // names must match.
    findChild<QGroupBox *>(QStringLiteral("sourceGroup"))->setTitle(m_host.langText(2001));
    findChild<QGroupBox *>(QStringLiteral("settingsGroup"))->setTitle(m_host.langText(2002));
    findChild<QGroupBox *>(QStringLiteral("compressionGroup"))->setTitle(m_host.langText(2003));
    findChild<QLabel *>(QStringLiteral("filterLabel"))->setText(m_host.langText(2004));
    m_applyButton->setText(m_host.langText(2005));
    m_hidden->setText(m_host.langText(2006));
    m_recurse->setText(m_host.langText(2007));
    m_encrypt->setText(m_host.langText(2008));
    m_folderNames->setText(m_host.langText(2009));
    m_fullPaths->setText(m_host.langText(2010));
    m_relativePaths->setText(m_host.langText(2011));
    // The action list is rebuilt from texts 2012 to 2014, so its indices 0..2 are the ones
    // addModeFor maps.
    m_action->clear();
    for (int number = 2012; number <= 2014; ++number)
        m_action->addItem(m_host.langText(number));
    findChild<QLabel *>(QStringLiteral("actionLabel"))->setText(m_host.langText(2015));
    findChild<QLabel *>(QStringLiteral("levelLabel"))->setText(m_host.langText(2016));
    m_addButton->setText(m_host.langText(2017));
    m_cancelButton->setText(m_host.langText(2018));
}

void TAddForm::loadSettings()
{
    const OptionsAddSettings &options = m_host.settings().AddOptions;
    m_hidden->setChecked(options.HiddenCB);
    m_recurse->setChecked(options.RecurseCB);
    // Encryption is offered only where the archive's kind can encrypt (ZIP, 7z).
    const bool canEncrypt = m_host.directory().CanEncrypt(m_host.directory().ArchiveName());
    m_encrypt->setEnabled(canEncrypt);
    // A saved choice to encrypt shows unchecked for a kind that cannot encrypt, but it stays
    // saved, because storeSettings then leaves EncryptCB alone.
    m_encrypt->setChecked(canEncrypt && options.EncryptCB);
    m_folderNames->setChecked(options.DirNameCB);
    m_fullPaths->setChecked(options.FullRB);
    // Relative paths is checked also when full paths is not, so with both saved flags false the
    // relative style is chosen.
    m_relativePaths->setChecked(options.RelRB || !options.FullRB);
    // Saved values out of range are clamped: an action of 5 becomes 2, and a level of 0 becomes 1.
    m_action->setCurrentIndex(qBound(0, options.ComboAction, 2));
    m_level->setValue(qBound(1, options.FDC, 9));
    // Sets the radios' enabled state from the folder names box just loaded.
    updatePathOptions();
}

void TAddForm::storeSettings()
{
    OptionsAddSettings &options = m_host.settings().AddOptions;
    options.HiddenCB = m_hidden->isChecked();
    options.RecurseCB = m_recurse->isChecked();
    // Skipped while the box is disabled, so an add to an archive that cannot encrypt keeps the
    // earlier choice for the next one that can.
    if (m_encrypt->isEnabled())
        options.EncryptCB = m_encrypt->isChecked();
    options.DirNameCB = m_folderNames->isChecked();
    options.FullRB = m_fullPaths->isChecked();
    options.RelRB = m_relativePaths->isChecked();
    options.ComboAction = m_action->currentIndex();
    options.FDC = m_level->value();
    // An empty folder, meaning the drives list, is saved as the marker so showEvent can restore
    // it.
    options.LastAddFolder = m_folder.isEmpty() ? DrivesFolder : m_folder;
}

void TAddForm::updatePathOptions()
{
    // Full and relative paths only matter when folder names are stored, so both follow that box.
    m_fullPaths->setEnabled(m_folderNames->isChecked());
    m_relativePaths->setEnabled(m_folderNames->isChecked());
}

void TAddForm::showEvent(QShowEvent *event)
{
    const KestraSettings &settings = m_host.settings();
    QString first;
    // Main.Add chooses the first folder: 1 is the archive's own folder, 2 the last add folder and
    // 3 a fixed folder; any other value leaves it empty, which shows the drives.
    switch (settings.Main.Add) {
    case 1:
        first = QFileInfo(m_host.directory().ArchiveName()).absolutePath();
        break;
    case 2:
        first = settings.AddOptions.LastAddFolder;
        break;
    case 3:
        first = settings.Main.AddDirectory;
        break;
    }
    // The saved marker "drives", in any case, also leads to the drives list.
    setFolder(first.compare(DrivesFolder, Qt::CaseInsensitive) == 0 ? QString() : first);
    QDialog::showEvent(event);
}

void TAddForm::setFolder(const QString &folder)
{
    // A folder that is gone leaves the list on the drives.
    m_folder = QFileInfo(folder).isDir()
                   ? WithoutTrailingSlash(QFileInfo(folder).absoluteFilePath())
                   : QString();
    // Both views are refilled on every call, even for the same folder, so setting the current
    // folder again refreshes the list.
    fillFolderBox();
    fillFileList();
}

void TAddForm::fillFolderBox()
{
    m_folderBox->clear();
    if (m_folder.isEmpty()) {
        // The drives list gets one "/" item with an empty path, which setFolder maps back to the
        // drives.
        m_folderBox->addItem(QStringLiteral("/"), QString());
        return;
    }
    // The chain from the root down to the folder, indented by depth.
    QStringList chain;
    // Walks up with QFileInfo::path until it reaches a root whose parent is itself:
    // "/srv/music/rock" gives the chain "/", "/srv", "/srv/music", "/srv/music/rock".
    for (QString path = m_folder;; path = QFileInfo(path).path()) {
        chain.prepend(path);
        if (path == QLatin1String("/") || QFileInfo(path).path() == path)
            break;
    }
    for (int depth = 0; depth < chain.size(); ++depth) {
        const QString name = depth == 0 ? chain[depth] : QFileInfo(chain[depth]).fileName();
        // Each level is indented two spaces per depth and shows only its last name, so the example
        // shows "/", "  srv", "    music", "      rock"; the deepest item, the current folder, is
        // then selected.
        m_folderBox->addItem(QString(depth * 2, QLatin1Char(' ')) + name, chain[depth]);
        m_folderBox->setItemData(depth, chain[depth], PathRole);
    }
    m_folderBox->setCurrentIndex(chain.size() - 1);
}

void TAddForm::fillFileList()
{
    m_fileList->clear();
    const QFileIconProvider icons;
    if (m_folder.isEmpty()) {
        for (const QStorageInfo &volume : QStorageInfo::mountedVolumes()) {
            // Volumes that are invalid or not ready are left out; each item keeps its root path,
            // which itemActivated opens as a folder.
            if (!volume.isValid() || !volume.isReady())
                continue;
            auto *item = new QListWidgetItem(icons.icon(QFileIconProvider::Drive),
                                             volume.rootPath(), m_fileList);
            item->setData(PathRole, volume.rootPath());
        }
        return;
    }
    const QDir dir(m_folder);
    // Hidden and system entries are always listed; the hidden box only changes what the add
    // includes.
    const QDir::Filters any = QDir::Hidden | QDir::System | QDir::NoDotAndDotDot;
    QFileInfoList entries = dir.entryInfoList(QDir::Dirs | any, QDir::Name | QDir::IgnoreCase);
    // Folders come first and are never filtered by the masks; the matching files follow, and both
    // groups are sorted by name without regard to case.
    entries += dir.entryInfoList(m_filters, QDir::Files | any, QDir::Name | QDir::IgnoreCase);
    for (const QFileInfo &entry : std::as_const(entries)) {
        auto *item = new QListWidgetItem(icons.icon(entry), entry.fileName(), m_fileList);
        item->setData(PathRole, entry.absoluteFilePath());
    }
}

void TAddForm::folderUp()
{
    // Nothing is above the drives list.
    if (m_folder.isEmpty())
        return;
    const QString parent = QFileInfo(m_folder).path();
    // A root's parent is itself, so going up from a root shows the drives.
    setFolder(parent == m_folder ? QString() : parent);
}

void TAddForm::itemActivated()
{
    QListWidgetItem *item = m_fileList->currentItem();
    if (!item)
        return;
    const QString path = item->data(PathRole).toString();
    // Activating a file does nothing; only folders and drive roots change the folder.
    if (QFileInfo(path).isDir())
        setFolder(path);
}

void TAddForm::applyFilter()
{
    // The new masks apply only to the file list, which is refilled at once; the folder stays the
    // same.
    m_filters = filtersOf(m_filter->text());
    fillFileList();
}

void TAddForm::addClicked()
{
    TCakDir2 &directory = m_host.directory();
    directory.WorkFolder = m_host.tempFolder();
    // Choices are stored before the selection check, so they persist even when nothing is selected
    // and the dialog stays open.
    storeSettings();
    const QList<QListWidgetItem *> selected = m_fileList->selectedItems();
    if (selected.isEmpty())
        return;
    const QString folder = m_folder.isEmpty() ? QString() : WithoutTrailingSlash(m_folder);
    // A password is asked only for an encrypted add, before the dialog hides; without encryption,
    // any password left in AddOptions is cleared below.
    if (m_encrypt->isChecked() && !TPasswordForm::AskNewPassword(m_host, this))
        return; // "Annulla" in the password window: nothing is added, the choices stay

    hide();
    m_host.progressTotal() = 0;
    AddOptionsType &options = directory.AddOptions;
    options.Files.clear();
    options.BaseFolder = folder;
    options.Recurse = m_recurse->isChecked();
    options.StoreFolderNames = m_folderNames->isChecked();
    options.RelativePaths = m_relativePaths->isChecked();
    options.IncludeHidden = m_hidden->isChecked();
    options.Encrypt = m_encrypt->isChecked();
    if (!options.Encrypt)
        options.Password.clear();
    options.AddMode = addModeFor(m_action->currentIndex());
    options.CompressionLevel = quint8(m_level->value());

    // Items in list order; a folder goes in as folder + "/*.*".
    qint64 total = 0;
    for (int row = 0; row < m_fileList->count(); ++row) {
        QListWidgetItem *item = m_fileList->item(row);
        if (!item->isSelected())
            continue;
        QString name = item->data(PathRole).toString();
        // Every selected item adds BytesBelow of its path to the progress maximum.
        total += BytesBelow(name);
        if (!QFileInfo(name).isFile())
            name = WithoutTrailingSlash(name) + QStringLiteral("/*.*");
        options.Files.append(name);
    }

    TProgressForm &progress = m_host.progressForm();
    // A stop asked for an earlier operation must not end this one; one clicked before the add
    // starts skips it.
    directory.setStop(false);
    bool stopped = false;
    const QMetaObject::Connection stop =
        connect(&progress, &TProgressForm::cancelled, this, [&stopped] { stopped = true; });
    progress.setMaximum(total);
    progress.setPosition(0);
    progress.setFirstLine(m_host.langText(2020));
    progress.setSecondLine(m_host.langText(2021));
    progress.show();
    OperationSummary watch(m_host);
    try {
        if (!stopped)
            directory.Add();
    } catch (const KestraError &error) {
        Prompts::current().messageBox(Prompts::mainCaption(), error.message(), Prompts::Icon::Error,
                                      {Prompts::Button::Ok});
    }
    disconnect(stop);
    // The password chosen here is for this add only.
    options.Password.clear();
    progress.hide();
    m_host.mainWindow()->show();
    // Set even when the add failed or was skipped, so the caller reloads the archive window's
    // entries in every case that got this far.
    m_added = true;
    accept();
    watch.showIfFailed(m_host.reportLines());
}

bool TAddForm::ShowAddDialog(ArchiveHost &host)
{
    // The form lives on the stack. exec blocks until accept or reject, and added() then tells
    // whether addClicked got as far as running the add.
    TAddForm form(host, host.mainWindow());
    form.exec();
    return form.added();
}
