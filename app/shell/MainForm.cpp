/*
 * Runs the main window: an MDI area of archive windows, a tab strip kept in step with the
 * OpenArchives list, status panels, and one shared directory object. That directory is closed and
 * reopened on whichever archive is being listed. OpenArchiveWindow and OpenNewArchive add the tab
 * and path, create the window, then point the directory at the file. Destroying a window's frame
 * removes the tab and path again through archiveWindowClosed. Command lines from outside are
 * queued and opened only while the window is idle, and runGuarded turns caught exceptions into
 * error boxes.
 */
#include "app/shell/MainForm.h"

#include "app/config/AssociationForm.h"
#include "app/config/FileAssociations.h"
#include "app/settings/IniFile.h"
#include "app/settings/LanguageFile.h"
#include "app/settings/Skin.h"
#include "app/shell/CommandLine.h"
#include "app/shell/SkinnedToolBar.h"
#include "app/windows/ArchForm.h"
#include "app/windows/GetPasswordForm.h"
#include "app/windows/OperationSummary.h"
#include "app/windows/ProgressForm.h"
#include "app/windows/WaitForm.h"
#include "engine/KestraError.h"
#include "engine/Utilities.h"
#include "platform/EventPump.h"
#include "platform/Folders.h"
#include "platform/Prompts.h"

#include <QApplication>
#include <QCloseEvent>
#include <QDir>
#include <QDirIterator>
#include <QFileInfo>
#include <QLabel>
#include <QMdiArea>
#include <QMdiSubWindow>
#include <QMenu>
#include <QProgressBar>
#include <QStatusBar>
#include <QTabBar>
#include <QTimer>
#include <QToolBar>
#include <QToolButton>

namespace {

// The window geometry is stored base64-encoded under this section and key of config.ini, beside
// the settings.
const QString PlacementSection = QStringLiteral("WINDOW PLACEMENT");
const QString PlacementKey = QStringLiteral("Geometry");

} // namespace

TMainForm::TMainForm(QWidget *parent) : QMainWindow(parent)
{
    setObjectName(QStringLiteral("TMainForm"));
    setWindowTitle(QStringLiteral("Kestra "));
    resize(599, 456);

    // The created steps, in order.
    buildMenus();
    buildToolBar();
    buildTabStrip();
    buildStatusBar();
    // Folders are set after the widgets exist but before anything reads or writes files under
    // them.
    setUpFolders();
    if (!QFileInfo::exists(SkinsFolder + QStringLiteral("kestra.ksk")))
        runGuarded([this] { WriteDefaultSkin(SkinsFolder); });
    m_recent.setFileName(SettingsFolder + QStringLiteral("mru_open.ini"));
    // Settings load before UpdatePlaceholderTab because the placeholder's text comes from the
    // language file the settings name.
    m_settings = LoadSettings(SettingsFolder + QStringLiteral("config.ini"), SkinsFolder);
    UpdatePlaceholderTab();
    // A leftover default.ksk is deleted and the skin is switched to kestra.ksk, which the lines
    // above wrote if it was missing.
    if (QFile::exists(SkinsFolder + QStringLiteral("default.ksk"))) {
        QFile::remove(SkinsFolder + QStringLiteral("default.ksk"));
        m_settings.Main.Skin = SkinsFolder + QStringLiteral("kestra.ksk");
    }
    // restorePlacement relies on SaveWinPos from the settings just loaded.
    restorePlacement();
    applyStartSettings();
    associatePackageFiles();
    connectDirectoryEvents();
    buildRecentMenu();

    // The windows that live for the whole run.
    m_progressForm = std::make_unique<TProgressForm>(*this, this);
    m_waitForm = std::make_unique<TWaitForm>(*this, nullptr);
    // Nothing is open yet: the commands on archives wait for one.
    updateCommandAvailability();
    updateToolTips();
}

TMainForm::~TMainForm()
{
    // The archive windows read the directory while they go.
    m_mdi->closeAllSubWindows();
    // Their frames are deleted after this destructor: their "destroyed" must no longer reach
    // this window, which is half gone by then.
    for (QMdiSubWindow *sub : m_mdi->findChildren<QMdiSubWindow *>())
        disconnect(sub, nullptr, this, nullptr);
}

void TMainForm::setUpFolders()
{
    ProgramFolder = Folders::programFolder();
    SettingsFolder = Folders::settingsFolder();
    // If ForceFolder throws, an error box is shown and the start goes on.
    runGuarded([this] { ForceFolder(SettingsFolder); });
    TempFolder = TempRoot();
    IconsFolder = ProgramFolder + QStringLiteral("Icons/");
    LanguagesFolder = ProgramFolder + QStringLiteral("Languages/");
    SkinsFolder = SettingsFolder + QStringLiteral("Skins/");
    PluginsFolder = SettingsFolder + QStringLiteral("plug-ins/");
    // QDir::mkdir creates only the last level, so these two need the settings folder made above.
    // An already existing folder makes mkdir return false, and that result is ignored.
    QDir().mkdir(PluginsFolder);
    QDir().mkdir(SkinsFolder);
}

void TMainForm::applyStartSettings()
{
    SetAlwaysOnTop(m_settings.Main.OntopCB);
    statusBar()->setVisible(m_settings.Main.StatusCB);
    m_toolBar->setVisible(m_settings.Main.ToolCB);
    setToolCaptionFont(m_settings.Main.Font);
    UpdateDesktopLink(m_settings.Main.Link);
    ApplySkin(m_settings.Main.Skin);
    ViewerMasks = LoadViewerMasks(SettingsFolder + QStringLiteral("supported.view"));
    loadPluginMenus();
}

// Unlike the start, a change of settings also reapplies the language and the view style of the
// active archive window. Plug-in menus are not rebuilt here.
void TMainForm::ApplySettings()
{
    ApplyLanguage();
    ViewerMasks = LoadViewerMasks(SettingsFolder + QStringLiteral("supported.view"));
    ApplySkin(m_settings.Main.Skin);
    UpdateDesktopLink(m_settings.Main.Link);
    SetAlwaysOnTop(m_settings.Main.OntopCB);
    statusBar()->setVisible(m_settings.Main.StatusCB);
    m_toolBar->setVisible(m_settings.Main.ToolCB);
    setToolCaptionFont(m_settings.Main.Font);
    if (TArchForm *window = activeArchiveWindow())
        window->setViewStyle(m_settings.Main.Icon);
}

// Skin files and plug-in packages open with dummy, which installs them. Failures here never
// stop the start.
void TMainForm::associatePackageFiles()
{
    FileAssociations::associateOwnDataFiles(ProgramFolder, IconsFolder);
}

void TMainForm::connectDirectoryEvents()
{
    m_directory.OnCMessage = [this](void *, int, int, MessageType, const QString &message) {
        // Messages with no archive window (availability checks) have nowhere to go.
        if (TArchForm *window = activeArchiveWindow())
            window->ReportLines.append(message);
    };
    m_directory.OnCProgress = [this](void *, const QString &fileName, qint64,
                                     qint64 justCompleted) {
        // For zip every report adds its amount; for other types only the first report of each file
        // does. Example: non-zip reports ("a",100), ("a",50), ("b",20) total 120, while zip totals
        // 170.
        if (m_directory.ArchiveType == _Zip || fileName != LastProgressFile)
            ProgressTotal += justCompleted;
        if (!fileName.isEmpty())
            m_progressForm->setFileLine(fileName);
        m_progressForm->setPosition(ProgressTotal);
        LastProgressFile = fileName;
    };
    m_directory.OnCPassword = [this](void *, const QString &, const QString &,
                                     QString &newPassword) {
        // The answer is kept in LastPassword and also handed back to the directory through
        // newPassword.
        LastPassword = TGetPasswordForm::Ask(*this);
        newPassword = LastPassword;
    };
}

// --- Life cycle --------------------------------------------------------------------------

void TMainForm::showEvent(QShowEvent *event)
{
    QMainWindow::showEvent(event);
    // The language is applied and the association question scheduled only at the first show; later
    // shows return here.
    if (m_shownOnce)
        return;
    m_shownOnce = true;
    ApplyLanguage();
    // Asked once the event loop runs, so that the question appears over a drawn main window
    // instead of alone on the screen.
    QTimer::singleShot(0, this, [this] {
        TAssociationForm::AskAtStartup(this, m_settings.Main.CheckAssociations, languageFile(),
                                       ProgramFolder, IconsFolder);
    });
}

void TMainForm::closeEvent(QCloseEvent *event)
{
    // Archive windows close first, while the directory and the settings still exist.
    m_mdi->closeAllSubWindows();
    // A KestraError while saving is shown, yet the temp folder is still emptied and the close is
    // still accepted. Exception types other than KestraError are not caught here.
    try {
        m_recent.setFileName(SettingsFolder + QStringLiteral("mru_open.ini"));
        SaveSettings(m_settings, SettingsFolder + QStringLiteral("config.ini"), ProgramFolder,
                     QDateTime::currentDateTime());
        savePlacement();
        m_recent.save();
    } catch (const KestraError &error) {
        showErrorText(error.message());
    }
    emptyTempFolder();
    m_progressForm->hide();
    m_waitForm->hide();
    event->accept();
}

// Everything inside TempFolder goes; the folder stays. Links are removed, never followed.
void TMainForm::emptyTempFolder()
{
    // An empty path must not reach QDir: QDir("") is the current folder, whose contents would
    // otherwise be removed.
    if (TempFolder.isEmpty())
        return;
    const QFileInfoList entries =
        QDir(TempFolder)
            .entryInfoList(QDir::AllEntries | QDir::Hidden | QDir::System | QDir::NoDotAndDotDot);
    for (const QFileInfo &entry : entries) {
        // A link to a folder counts as a file here, so QFile::remove deletes the link itself and
        // leaves its target.
        if (entry.isDir() && !entry.isSymLink())
            QDir(entry.absoluteFilePath()).removeRecursively();
        else
            QFile::remove(entry.absoluteFilePath());
    }
}

void TMainForm::restorePlacement()
{
    if (!m_settings.Main.SaveWinPos)
        return;
    const IniFile config(SettingsFolder + QStringLiteral("config.ini"));
    const QByteArray geometry =
        QByteArray::fromBase64(config.readString(PlacementSection, PlacementKey).toLatin1());
    // A missing key decodes to nothing, and the size set by resize in the constructor then stays.
    if (!geometry.isEmpty())
        restoreGeometry(geometry);
}

void TMainForm::savePlacement()
{
    if (!m_settings.Main.SaveWinPos)
        return;
    // The file is read as it stands on disk, this one key is set, and the file is saved again.
    IniFile config(SettingsFolder + QStringLiteral("config.ini"));
    config.writeString(PlacementSection, PlacementKey,
                       QString::fromLatin1(saveGeometry().toBase64()));
    config.save();
}

void TMainForm::activateFromOutside()
{
    // A minimised window is restored first; raise and activateWindow then bring it to the front.
    if (isMinimized())
        showNormal();
    show();
    raise();
    activateWindow();
}

// --- Host services -------------------------------------------------------------------------

QString TMainForm::languageFile() const
{
    return LanguagesFolder + m_settings.Main.Language;
}

QString TMainForm::langText(int number) const
{
    return GetLangText(languageFile(), number);
}

void TMainForm::setStatusPanel(int panel, const QString &text)
{
    // Panel numbers outside 1 to 4 are ignored, and statusPanelText returns an empty text for
    // them.
    if (panel >= 1 && panel <= 4)
        m_panels[panel]->setText(text);
}

QString TMainForm::statusPanelText(int panel) const
{
    return panel >= 1 && panel <= 4 ? m_panels[panel]->text() : QString();
}

void TMainForm::setStatusProgress(int maximum, int value)
{
    m_statusProgress->setMaximum(maximum);
    m_statusProgress->setValue(value);
}

void TMainForm::setArchiveCommands(const ArchiveCommandStates &states)
{
    m_commandStates = states;
    updateCommandAvailability();
}

void TMainForm::updateCommandAvailability()
{
    TArchForm *window = activeArchiveWindow();
    // "open" needs both an archive window and at least one entry in OpenArchives, and Delete also
    // needs selected rows. Each command is the AND of that condition with its flag from
    // setArchiveCommands.
    const bool open = window && !OpenArchives.isEmpty();
    const bool selection = open && !window->selectedRows().empty();
    const ArchiveCommandStates &states = m_commandStates;
    m_toolButtons[ToolAdd]->setEnabled(open && states.AddButton);
    m_toolButtons[ToolExtract]->setEnabled(open && states.ExtractButton);
    m_toolButtons[ToolDelete]->setEnabled(selection && states.DeleteButton);
    m_toolButtons[ToolTest]->setEnabled(open && states.TestButton);
    action(QStringLiteral("actionAdd"))->setEnabled(open && states.AddItem);
    action(QStringLiteral("actionExtract"))->setEnabled(open && states.ExtractItem);
    action(QStringLiteral("actionDelete"))->setEnabled(selection && states.DeleteItem);
    action(QStringLiteral("actionTest"))->setEnabled(open && states.TestItem);
    for (const char *name : {"actionMail", "actionPrint", "actionCloseAll", "actionSelectAll",
                             "actionDeselectAll", "actionCloseArchive", "actionReload"})
        action(QString::fromLatin1(name))->setEnabled(open);
    // Install is only ever switched off here; setInstallCommand is the shown place that turns it
    // on.
    if (!open)
        action(QStringLiteral("actionInstall"))->setEnabled(false);
}

QStringList TMainForm::reportLines() const
{
    const TArchForm *window = activeArchiveWindow();
    return window ? window->ReportLines : QStringList();
}

QList<QAction *> TMainForm::entryMenuActions()
{
    return {action(QStringLiteral("actionView")),
            action(QStringLiteral("actionExtract")),
            action(QStringLiteral("actionDelete")),
            action(QStringLiteral("actionTest")),
            nullptr,
            action(QStringLiteral("actionSelectAll")),
            action(QStringLiteral("actionDeselectAll"))};
}

void TMainForm::setInstallCommand(bool enabled, const QString &installerEntry)
{
    action(QStringLiteral("actionInstall"))->setEnabled(enabled);
    InstallerEntry = installerEntry;
}

void TMainForm::selectArchiveTab(const QString &archivePath)
{
    const int index = int(OpenArchives.indexOf(archivePath));
    if (index >= 0 && index < m_tabs->count()) {
        // Signals are blocked so that setting the index does not run tabChanged and activate the
        // window a second time.
        const QSignalBlocker blocker(m_tabs);
        m_tabs->setCurrentIndex(index);
    }
}

void TMainForm::archiveWindowClosed(const QString &archivePath)
{
    const int index = int(OpenArchives.indexOf(archivePath));
    // An unknown path is ignored, so a second call for the same path does nothing.
    if (index < 0)
        return;
    OpenArchives.removeAt(index);
    {
        const QSignalBlocker blocker(m_tabs);
        // The tab at the path's index is removed, because tabs and OpenArchives are kept in the
        // same order.
        if (index < m_tabs->count())
            m_tabs->removeTab(index);
    }
    UpdatePlaceholderTab();
    if (OpenArchives.isEmpty()) {
        setStatusPanel(1, QString());
        setStatusPanel(2, QString());
    }
    updateCommandAvailability();
}

TArchForm *TMainForm::activeArchiveWindow() const
{
    QMdiSubWindow *sub = m_mdi->activeSubWindow();
    if (!sub) {
        // With no active sub-window, the most recently activated one is taken instead.
        const QList<QMdiSubWindow *> all = m_mdi->subWindowList(QMdiArea::ActivationHistoryOrder);
        sub = all.isEmpty() ? nullptr : all.last();
    }
    return sub ? dynamic_cast<TArchForm *>(sub->widget()) : nullptr;
}

QList<TArchForm *> TMainForm::archiveWindows() const
{
    QList<TArchForm *> windows;
    for (QMdiSubWindow *sub : m_mdi->subWindowList(QMdiArea::CreationOrder)) {
        if (auto *window = dynamic_cast<TArchForm *>(sub->widget()))
            windows.append(window);
    }
    return windows;
}

// --- Opening archives ---------------------------------------------------------------------

void TMainForm::OpenFromCommandLine(const QString &text)
{
    // The whole text is tried first as one existing file.
    const QString path = ResolveShellPath(text);
    if (!path.isEmpty() && QFileInfo(path).isFile()) {
        m_recent.add(path);
        OpenArchiveWindow(path);
        return;
    }
    // Several archives named on one command line arrive joined by blanks; the start made each
    // name absolute, so a blank followed by "/" separates them unless that whole text is one
    // existing name.
    const QStringList names = SplitAbsolutePaths(text);
    // Names that do not resolve to an existing file are gathered and reported in one error box
    // after the others have opened.
    QStringList missing;
    for (const QString &name : names) {
        const QString resolved = ResolveShellPath(name);
        if (resolved.isEmpty() || !QFileInfo(resolved).isFile()) {
            missing << name;
            continue;
        }
        m_recent.add(resolved);
        OpenArchiveWindow(resolved);
    }
    if (!missing.isEmpty())
        Prompts::current().messageBox(
            langText(1018), missing.join(QLatin1Char('\n')) + QLatin1Char(' ') + langText(1101),
            Prompts::Icon::Error, {Prompts::Button::Ok});
}

void TMainForm::queueCommandLine(const QString &text)
{
    // Only one timer is pending at a time: m_queueScheduled stays true until
    // openQueuedCommandLines finds the window idle.
    m_queuedCommandLines.append(text);
    if (!m_queueScheduled) {
        m_queueScheduled = true;
        QTimer::singleShot(0, this, [this] { openQueuedCommandLines(); });
    }
}

bool TMainForm::isIdle() const
{
    // Idle means no modal box or popup, no nested loop counted by EventPump, no visible progress
    // form and no drag in the active archive window.
    return !QApplication::activeModalWidget() && !QApplication::activePopupWidget() &&
           EventPump::depth() == 0 && !m_progressForm->isVisible() &&
           !(activeArchiveWindow() && activeArchiveWindow()->isDragging());
}

void TMainForm::openQueuedCommandLines()
{
    if (!isIdle()) {
        // Looked at again shortly: the box or the operation that holds the window ends soon.
        QTimer::singleShot(200, this, [this] { openQueuedCommandLines(); });
        return;
    }
    m_queueScheduled = false;
    // Opening one line can make the window busy, for example with a warning box, so idleness is
    // checked before each line. Whatever is left waits another 200 ms.
    while (!m_queuedCommandLines.isEmpty() && isIdle())
        OpenFromCommandLine(m_queuedCommandLines.takeFirst());
    if (!m_queuedCommandLines.isEmpty() && !m_queueScheduled) {
        m_queueScheduled = true;
        QTimer::singleShot(200, this, [this] { openQueuedCommandLines(); });
    }
}

void TMainForm::UpdatePlaceholderTab()
{
    const QString placeholder = langText(1044);
    const QSignalBlocker blocker(m_tabs);
    // The placeholder is recognised only by its text at index 0. Example: with the placeholder
    // shown, adding "a.zip" gives tabs [placeholder, a.zip], and this call drops the placeholder
    // so a.zip sits at index 0, like its path in OpenArchives.
    if (m_tabs->count() > 0 && m_tabs->tabText(0) == placeholder)
        m_tabs->removeTab(0);
    if (m_tabs->count() == 0)
        m_tabs->addTab(placeholder);
}

void TMainForm::OpenArchiveWindow(const QString &path)
{
    // OfferRepair starts false for each opening. The empty-listing case sets it, and the repair
    // offer follows whenever it is true at the end.
    OfferRepair = false;
    const QString extension = TCakDir2::extensionOf(path).toUpper();
    // Skin and package files are not opened as archives unless developer.dvm is present in the
    // program folder.
    if ((extension == QStringLiteral(".KSK") || extension == QStringLiteral(".KPG")) &&
        !QFileInfo::exists(ProgramFolder + QStringLiteral("developer.dvm")))
        return;
    // An archive that is already open is only activated; no second tab or window is made.
    if (QMdiSubWindow *open = subWindowOf(path)) {
        m_mdi->setActiveSubWindow(open);
        return;
    }
    addArchiveTab(path);
    m_recent.add(path);
    TArchForm *window = createArchiveWindow(path, 300);
    // The listing may need a password (encrypted names): a wrong one is said and asked again.
    QStringList listingErrors;
    // Each round lists the archive afresh. The loop repeats only when the password was wrong,
    // nothing was listed, the password box was not cancelled and the user answers Yes. The stored
    // password is then cleared so that the directory asks again.
    for (;;) {
        OperationSummary watch(*this);
        // When listing fails, runGuarded has already shown the error.
        if (!pointDirectoryAt(path, false))
            return;
        listingErrors = watch.reasons();
        if (!watch.wrongPassword() || m_directory.Count() > 0 || watch.passwordCancelled() ||
            Prompts::current().messageBox(langText(1028), langText(1108), Prompts::Icon::Warning,
                                          {Prompts::Button::Yes, Prompts::Button::No}) !=
                Prompts::Button::Yes)
            break;
        m_directory.Password.clear();
    }
    window->updateCommentPicture();
    // The comment button works only for zip archives.
    window->commentButton()->setEnabled(m_directory.ArchiveType == _Zip);
    showArchiveTotals();
    window->LoadEntries();
    selectArchiveTab(path);
    updateCommandAvailability();
    if (window->shownCount() == 0) {
        explainEmptyArchive(path, listingErrors);
        OfferRepair = true;
    }
    if (OfferRepair)
        offerRepair(path, window);
}

// The warning names the cause when it is known: no row serves the file's extension, or the
// module of the row that does is missing; otherwise the archive is empty or damaged.
void TMainForm::explainEmptyArchive(const QString &path, const QStringList &errors)
{
    const QString fileName = QFileInfo(path).fileName();
    const QString extension = TCakDir2::extensionOf(path).toUpper();
    bool served = false;
    // Archiver rows run from 1 to ArchiverCount. A file with no extension is never counted as
    // served.
    for (int row = 1; row <= m_directory.ArchiverCount; ++row) {
        const QStringList extensions =
            m_directory.Archivers[row].Extensions.split(QLatin1Char(' '), Qt::SkipEmptyParts);
        served = served || (!extension.isEmpty() && extensions.contains(extension));
    }
    QString text;
    // There are three texts: 1102 when no row lists the extension, 1096 plus 1118 when a row lists
    // it but CanHandle refuses listing, and 1096 alone otherwise.
    if (!served)
        text = fileName + QLatin1Char(' ') + langText(1102);
    else if (!m_directory.CanHandle(path, _OpList))
        text = fileName + QLatin1Char(' ') + langText(1096) + QLatin1Char('\n') + langText(1118);
    else
        text = fileName + QLatin1Char(' ') + langText(1096);
    // What the module said while listing, when it said anything.
    if (served && !errors.isEmpty())
        text += QStringLiteral("\n\n") + errors.mid(0, 5).join(QLatin1Char('\n'));
    Prompts::current().messageBox(langText(1028), text, Prompts::Icon::Warning,
                                  {Prompts::Button::Ok});
}

void TMainForm::OpenNewArchive(const QString &name)
{
    // Unlike OpenArchiveWindow, an already open name is not activated here; the call does nothing.
    if (OpenArchives.contains(name))
        return;
    addArchiveTab(name);
    createArchiveWindow(name, 400);
    // For a new archive, the directory is given the name before OpenArchive runs.
    if (!pointDirectoryAt(name, true))
        return;
    showArchiveTotals();
    selectArchiveTab(name);
    updateCommandAvailability();
}

void TMainForm::addArchiveTab(const QString &path)
{
    {
        const QSignalBlocker blocker(m_tabs);
        m_tabs->addTab(QFileInfo(path).fileName());
    }
    UpdatePlaceholderTab();
    OpenArchives.append(path);
}

TArchForm *TMainForm::createArchiveWindow(const QString &path, int captionWidth)
{
    auto *window = new TArchForm(*this, nullptr);
    // Both the archive window and its frame delete themselves when closed.
    window->setAttribute(Qt::WA_DeleteOnClose);
    QMdiSubWindow *sub = m_mdi->addSubWindow(window);
    sub->setAttribute(Qt::WA_DeleteOnClose);
    // The frame's own menu would take Ctrl+W and make the key ambiguous: the main window's
    // close command has it.
    if (QMenu *frameMenu = sub->systemMenu())
        for (QAction *item : frameMenu->actions())
            if (item->shortcut().matches(QKeySequence(Qt::CTRL | Qt::Key_W)) ==
                QKeySequence::ExactMatch)
                item->setShortcut(QKeySequence());
    sub->setWindowTitle(ShortenPath(path, sub->fontMetrics(), captionWidth));
    // The window's tab and list entry go with it, however it is closed.
    connect(sub, &QObject::destroyed, this, [this, path] { archiveWindowClosed(path); });
    sub->showMaximized();
    m_mdi->setActiveSubWindow(sub);
    // The path is given once the window is active: its own activation then has nothing to list,
    // and the caller lists the archive once.
    window->setArchivePath(path);
    return window;
}

QMdiSubWindow *TMainForm::subWindowOf(const QString &path) const
{
    // Paths are compared exactly, so two spellings of the same file count as different archives.
    for (QMdiSubWindow *sub : m_mdi->subWindowList()) {
        if (auto *window = dynamic_cast<TArchForm *>(sub->widget());
            window && window->archivePath() == path)
            return sub;
    }
    return nullptr;
}

bool TMainForm::pointDirectoryAt(const QString &path, bool newArchive)
{
    return runGuarded([&] {
        // One directory object serves every window, so the previous archive is closed before
        // another is opened.
        m_directory.CloseArchive();
        if (newArchive)
            m_directory.SetArchiveNameOnly(path);
        m_directory.OpenArchive(path);
    });
}

void TMainForm::showArchiveTotals()
{
    ShowArchiveTotals(*this);
}

void TMainForm::tabChanged(int index)
{
    // With no archive open, the only tab is the placeholder and OpenArchives is empty, so the
    // index check returns.
    if (index < 0 || index >= OpenArchives.size())
        return;
    if (QMdiSubWindow *sub = subWindowOf(OpenArchives.at(index)))
        m_mdi->setActiveSubWindow(sub);
}

QString TMainForm::ShortenPath(const QString &path, const QFontMetrics &metrics, int width)
{
    if (metrics.horizontalAdvance(path) <= width)
        return path;
    // Example: "/home/user/docs/a.zip" first becomes "/.../user/docs/a.zip", then
    // "/.../docs/a.zip", then "/.../a.zip". Each step is measured against width.
    QStringList parts = path.split(QLatin1Char('/'));
    // parts: "" (root), folders..., file name. Folders after the root go first.
    const QString ellipsis = QStringLiteral("...");
    int first = path.startsWith(QLatin1Char('/')) ? 1 : 0;
    while (parts.size() - first > 1) {
        parts.removeAt(first);
        QStringList shown = parts;
        shown.insert(first, ellipsis);
        const QString candidate = shown.join(QLatin1Char('/'));
        // Once only the file name is left, that form is returned even if it is still too wide.
        if (metrics.horizontalAdvance(candidate) <= width || parts.size() - first == 1)
            return candidate;
    }
    // Reached only when there is no folder to drop, such as "a.zip" or "/a.zip".
    return path;
}

// --- Errors ------------------------------------------------------------------------------

void TMainForm::showError(int textNumber, int captionNumber)
{
    Prompts::current().messageBox(langText(captionNumber), langText(textNumber),
                                  Prompts::Icon::Error, {Prompts::Button::Ok});
}

void TMainForm::showErrorText(const QString &text)
{
    // The caption is the window title trimmed, since the title is set with a trailing blank.
    Prompts::current().messageBox(windowTitle().trimmed(), text, Prompts::Icon::Error,
                                  {Prompts::Button::Ok});
}

bool TMainForm::runGuarded(const std::function<void()> &operation)
{
    // Only KestraError and std::exception are caught. Anything else propagates, and false means an
    // error box has already been shown.
    try {
        operation();
        return true;
    } catch (const KestraError &error) {
        showErrorText(error.message());
    } catch (const std::exception &error) {
        showErrorText(QString::fromLocal8Bit(error.what()));
    }
    return false;
}
