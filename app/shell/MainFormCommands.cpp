// The commands of the main window on the active archive.

#include "app/shell/MainForm.h"

#include "app/shell/AboutForm.h"
#include "app/shell/ArchiveMail.h"
#include "app/shell/FileChooser.h"
#include "app/shell/SkinnedToolBar.h"
#include "app/windows/AddForm.h"
#include "app/windows/ArchForm.h"
#include "app/windows/ExtractForm.h"
#include "app/windows/OperationSummary.h"
#include "app/windows/ProgressForm.h"
#include "app/windows/ReportForm.h"
#include "app/windows/WaitForm.h"
#include "engine/KestraError.h"
#include "engine/KindExtensions.h"
#include "engine/Utilities.h"
#include "formats/ziputil/ZipVolumes.h"
#include "platform/DesktopShell.h"
#include "platform/Folders.h"
#include "platform/Prompts.h"

#include <QFileInfo>
#include <QMdiArea>
#include <QMdiSubWindow>
#include <QMenuBar>
#include <QTabBar>
#include <QToolBar>

// First folder of the open and new dialogs, by the "Start" setting.
static QString dialogFolder(const OptionsMainSettings &settings)
{
    // A Start of 2 gives the folder remembered from the last open or new dialog, 3 the fixed start
    // folder; any other value yields an empty string.
    if (settings.Start == 2)
        return settings.LastOpenFolder;
    if (settings.Start == 3)
        return settings.StartDirectory;
    return QString();
}

void TMainForm::NewArchive()
{
    const std::optional<FileChooser::SaveAnswer> answer = FileChooser::current().saveFile(
        this, dialogFolder(m_settings.Main), QtFileFilters(KindExtensions::newArchiveFilters()));
    // A cancelled dialog gives no answer, and nothing is created or remembered.
    if (!answer)
        return;
    const QStringList extensions = KindExtensions::newArchiveExtensions();
    // filterIndex is taken as 1-based and clamped into the list's range: with three extensions, 0
    // becomes 1 (the first) and 9 becomes 3.
    const int filter = std::clamp(answer->filterIndex, 1, int(extensions.size()));
    // The filter's extension is appended unless the typed name already ends with it
    // ("x.zip" stays "x.zip", never "x.zip.zip").
    const QString &extension = extensions.at(filter - 1);
    QString name = answer->fileName;
    if (!name.endsWith(extension, Qt::CaseInsensitive))
        name += extension;
    OpenNewArchive(name);
    m_recent.add(name);
    // The folder comes from the name as typed, before any extension is added; it seeds the next
    // dialog when Start is 2.
    m_settings.Main.LastOpenFolder = QFileInfo(answer->fileName).absolutePath();
}

void TMainForm::OpenArchiveDialog()
{
    const QStringList files = FileChooser::current().openFiles(
        this, dialogFolder(m_settings.Main),
        QtFileFilters(KindExtensions::openArchiveFilters(
            langText(1116), langText(1117),
            [this](const QString &extension) { return m_directory.CanListExtension(extension); })));
    for (const QString &file : files) {
        // A chosen name that is not an existing regular file is skipped without a message.
        if (QFileInfo(file).isFile())
            OpenArchiveWindow(QFileInfo(file).absoluteFilePath());
    }
    // Only the first file's folder is remembered; an empty list from a cancelled dialog keeps the
    // old folder.
    if (!files.isEmpty())
        m_settings.Main.LastOpenFolder = QFileInfo(files.first()).absolutePath();
}

void TMainForm::OpenRecentArchive(const QString &path)
{
    // A recent entry whose file has gone is ignored without a message.
    if (QFileInfo(path).isFile())
        OpenArchiveWindow(path);
}

void TMainForm::ShowAddDialog()
{
    TArchForm *window = activeArchiveWindow();
    if (!window) {
        showError(1025, 1026);
        return;
    }
    // A kind that can only be read says so instead of failing without a word.
    if (!m_directory.CanHandle(window->archivePath(), _OpAdd)) {
        Prompts::current().messageBox(langText(1026),
                                      QFileInfo(window->archivePath()).fileName() +
                                          QStringLiteral(": ") + langText(1103),
                                      Prompts::Icon::Error, {Prompts::Button::Ok});
        return;
    }
    // Cleared so that lines from an earlier command don't mix with this one's.
    window->ReportLines.clear();
    // The entry list is reloaded only when the dialog reports success; the totals are refreshed
    // either way.
    if (TAddForm::ShowAddDialog(*this))
        window->LoadEntries();
    showArchiveTotals();
}

void TMainForm::ShowExtractDialog()
{
    // A password from an earlier command is dropped before this extraction starts.
    m_directory.Password.clear();
    TArchForm *window = activeArchiveWindow();
    if (!window) {
        showError(1017, 1018);
        return;
    }
    // After a test (which closes the directory) or an extraction from several archives, the
    // directory holds another archive or none: point it back at this window's.
    if (m_directory.ArchiveName() != window->archivePath() || m_directory.Count() == 0)
        pointDirectoryAt(window->archivePath(), false);
    // Re-pointing can still leave the directory empty, for example when the archive no longer
    // lists; then nothing is extracted.
    if (m_directory.Count() == 0) {
        showError(1019, 1020);
        return;
    }
    window->ReportLines.clear();
    ExtractSelection = window->selectedEntryNames();
    TExtractForm::ShowExtractDialog(*this, {window->archivePath(), ExtractSelection});
    // Extracting from several archives leaves the directory at the last one.
    if (m_directory.ArchiveName() != window->archivePath())
        pointDirectoryAt(window->archivePath(), false);
}

void TMainForm::DeleteSelected()
{
    TArchForm *window = activeArchiveWindow();
    if (!window) {
        showError(1017, 1018);
        return;
    }
    const QStringList names = window->selectedEntryNames();
    if (names.isEmpty()) {
        showError(1019, 1020);
        return;
    }
    // A single name gets its own question; several build it from two texts around the count, so
    // three names put " 3 " between them.
    const QString question = names.size() == 1 ? langText(1035)
                                               : langText(1036) + QLatin1Char(' ') +
                                                     QString::number(names.size()) +
                                                     QLatin1Char(' ') + langText(1037);
    if (Prompts::current().messageBox(langText(1004), question, Prompts::Icon::Warning,
                                      {Prompts::Button::Yes, Prompts::Button::No}) !=
        Prompts::Button::Yes)
        return;
    window->ReportLines.clear();
    // Each name is used as a mask on this archive, so the directory marks the matching entries;
    // the progress maximum is their total size.
    for (const QString &name : names)
        m_directory.SelectByMask(name, window->archivePath());
    m_progressForm->setMaximum(m_directory.SelectedSize());
    m_progressForm->setPosition(0);
    m_progressForm->setSecondLine(langText(1038));
    m_progressForm->setFirstLine(langText(1039));
    m_progressForm->show();
    OperationSummary watch(*this);
    // The result of runGuarded is not checked: the progress window is hidden and the list reloaded
    // after a failed delete too.
    runGuarded([this] { m_directory.Delete(); });
    m_progressForm->hide();
    window->LoadEntries();
    showArchiveTotals();
    watch.showIfFailed(window->ReportLines);
}

void TMainForm::setOperationControlsEnabled(bool enabled)
{
    // Toolbar, menu bar and tabs are switched together so that no other command can start while a
    // test runs.
    m_toolBar->setEnabled(enabled);
    menuBar()->setEnabled(enabled);
    m_tabs->setEnabled(enabled);
}

void TMainForm::TestArchive()
{
    TArchForm *window = activeArchiveWindow();
    // Without an active archive window the command does nothing and shows nothing.
    if (!window)
        return;
    m_progressForm->setFirstLine(langText(1042));
    window->ReportLines.clear();
    // If opening fails the controls have not been disabled yet, so returning here leaves the
    // window usable.
    if (!runGuarded([&] { m_directory.OpenArchive(window->archivePath()); }))
        return;
    setOperationControlsEnabled(false);
    // ProgressTotal is zeroed before and after the test so that each operation's progress starts
    // from nothing.
    ProgressTotal = 0;
    m_progressForm->setPosition(0);
    m_progressForm->setMaximum(m_directory.TotalSize());
    m_progressForm->show();
    OperationSummary watch(*this);
    runGuarded([this] { m_directory.Test(); });
    // The archive is closed whether or not the test ran through.
    m_directory.CloseArchive();
    m_progressForm->hide();
    ProgressTotal = 0;
    m_progressForm->setPosition(0);
    setOperationControlsEnabled(true);
    // The window still shows its archive: the directory goes back to it, so that the commands
    // that follow (extract, delete) find its entries.
    pointDirectoryAt(window->archivePath(), false);
    // The report is shown in any case; when entries failed a summary comes first.
    watch.showIfFailed(window->ReportLines, false);
    TReportForm::ShowReport(*this, window->ReportLines);
}

void TMainForm::ViewSelected()
{
    m_directory.Password.clear();
    if (TArchForm *window = activeArchiveWindow())
        window->ViewFile();
}

void TMainForm::MailArchive()
{
    if (archiveWindows().isEmpty())
        return;
    // A Mailtype of 1 goes through MailAsEml with the configured mail program; any other value
    // passes mode 0 and no program.
    if (m_settings.Main.Mailtype == 1) {
        MailAsEml();
        return;
    }
    MailArchiveFile(0, QString(), TempFolder, langText(1034), m_directory.ArchiveName());
}

void TMainForm::MailAsEml()
{
    const QString archive = m_directory.ArchiveName();
    // Unlike the other mail path, this call is wrapped in runGuarded.
    runGuarded(
        [&] { MailArchiveFile(1, m_settings.Main.Mailprg, TempFolder, langText(1034), archive); });
}

void TMainForm::ConvertSfxToZip()
{
    const QString archive = m_directory.ArchiveName();
    // Only a name ending in .exe, in any letter case, is converted: "setup.EXE" passes,
    // "setup.zip" returns at once.
    if (TCakDir2::extensionOf(archive).toUpper() != QStringLiteral(".EXE"))
        return;
    QString zipName, message;
    const int error = ZipVolumes::ConvertSfxToZip(archive, zipName, message);
    // A non-zero result shows the converter's own message first, when it gave one, then the
    // numeric code.
    if (error != 0) {
        if (!message.isEmpty())
            showErrorText(message);
        showErrorText(QStringLiteral("Error %1 occured in making .ZIP file").arg(error));
        return;
    }
    // The four-character ".exe" is cut off and ".zip" appended: "a/setup.exe" becomes
    // "a/setup.zip".
    const QString newName = archive.left(archive.size() - 4) + QStringLiteral(".zip");
    if (QMdiSubWindow *sub = m_mdi->activeSubWindow())
        sub->close();
    OpenArchiveWindow(newName);
}

void TMainForm::CopySelectionToZip()
{
    TArchForm *window = activeArchiveWindow();
    if (OpenArchives.isEmpty() || !window)
        return;
    const std::optional<FileChooser::SaveAnswer> answer =
        FileChooser::current().saveFile(this, QFileInfo(window->archivePath()).absolutePath(),
                                        QtFileFilters(QStringLiteral("File Zip|*.zip")));
    if (!answer)
        return;
    QString target = answer->fileName;
    // Only a name with no suffix gets ".zip"; one with another suffix, such as "copy.bak", is kept
    // as typed.
    if (QFileInfo(target).suffix().isEmpty())
        target += QStringLiteral(".zip");
    const QString source = m_directory.ArchiveName();
    const QStringList names = window->selectedEntryNames();
    // Called for each name already in the target; only a Yes answer replaces that entry.
    const auto askOverwrite = [&](const QString &name) {
        return Prompts::current().messageBox(windowTitle().trimmed(),
                                             QStringLiteral("%1 is already in %2.\nReplace it?")
                                                 .arg(name, QFileInfo(target).fileName()),
                                             Prompts::Icon::Question,
                                             {Prompts::Button::Yes, Prompts::Button::No}) ==
               Prompts::Button::Yes;
    };
    runGuarded([&] { ZipVolumes::CopyZipEntries(source, target, names, askOverwrite); });
}

void TMainForm::InstallArchive()
{
    // The installer's name comes from the archive: it must stay inside the temporary folder.
    const std::optional<QString> installer = SafeTargetPath(TempFolder, InstallerEntry);
    // A name that would land outside the temporary folder gives no path, and nothing is extracted.
    if (!installer)
        return;
    m_progressForm->setFirstLine(langText(1043) + QLatin1Char(' '));
    ProgressTotal = 0;
    m_progressForm->show();
    m_progressForm->setPosition(0);
    m_progressForm->setMaximum(m_directory.TotalSize());
    // The whole archive goes into the temporary folder with folder names and overwriting, so the
    // installer lands at the path checked above.
    m_directory.ExtractOptions.ExtractAll = true;
    m_directory.ExtractOptions.Overwrite = true;
    m_directory.ExtractOptions.UseFolderNames = true;
    m_directory.ExtractOptions.ExtractTo = TempFolder;
    const bool extracted = runGuarded([this] { m_directory.Extract(); });
    m_progressForm->setPosition(0);
    m_progressForm->hide();
    if (!extracted)
        return;
    // The main window is hidden and the wait window shown while the installer runs; both are
    // swapped back once RunFileAndWait returns.
    hide();
    m_waitForm->show();
    RunFileAndWait(*installer, QString());
    show();
    m_waitForm->hide();
}

void TMainForm::SelectAllEntries()
{
    // Nothing happens unless a window is active and OpenArchives is not empty.
    if (TArchForm *window = activeArchiveWindow(); window && !OpenArchives.isEmpty())
        window->selectAllEntries();
}

void TMainForm::DeselectAllEntries()
{
    if (TArchForm *window = activeArchiveWindow(); window && !OpenArchives.isEmpty())
        window->clearSelection();
}

void TMainForm::CloseAllArchives()
{
    const QList<TArchForm *> windows = archiveWindows();
    // Closed from the last listed window to the first, each sub-window found again by its archive
    // path.
    for (auto it = windows.crbegin(); it != windows.crend(); ++it) {
        if (QMdiSubWindow *sub = subWindowOf((*it)->archivePath()))
            sub->close();
    }
}

void TMainForm::CloseActiveArchive()
{
    if (TArchForm *window = activeArchiveWindow())
        if (QMdiSubWindow *sub = subWindowOf(window->archivePath()))
            sub->close();
}

void TMainForm::ReloadActiveArchive()
{
    if (TArchForm *window = activeArchiveWindow())
        window->Reload();
}

void TMainForm::SetViewStyle(int icon)
{
    // The style is saved in the settings even when no archive window is active to take it.
    m_settings.Main.Icon = icon;
    if (TArchForm *window = activeArchiveWindow())
        window->setViewStyle(icon);
}

void TMainForm::ShowAbout()
{
    // Modal: the dialog lives on the stack and is destroyed when exec returns.
    TAboutForm about(languageFile(), ProgramFolder, this);
    about.exec();
}

void TMainForm::SetAlwaysOnTop(int onTop)
{
    m_settings.Main.OntopCB = onTop != 0;
    const bool wasVisible = isVisible();
    // When the window already has the wanted state nothing is re-created; the setting itself was
    // already stored above.
    if (bool(windowFlags() & Qt::WindowStaysOnTopHint) == (onTop == 1))
        return;
    // Changing the flag re-creates the native window: keep it where it is, without activating.
    const QRect place = geometry();
    setWindowFlag(Qt::WindowStaysOnTopHint, onTop == 1);
    setGeometry(place);
    if (wasVisible) {
        // The attribute is set only for this show, so later shows activate the window as usual.
        setAttribute(Qt::WA_ShowWithoutActivating, true);
        show();
        setAttribute(Qt::WA_ShowWithoutActivating, false);
    }
}

void TMainForm::UpdateDesktopLink(int link)
{
    const QString file = Folders::desktopFolder() + QStringLiteral("Kestra3.desktop");
    // Only 0 and 1 act: 0 removes the launcher file if present, 1 creates it if absent; an
    // existing file is left as it is.
    if (link == 0) {
        if (QFileInfo::exists(file))
            QFile::remove(file);
    } else if (link == 1 && !QFileInfo::exists(file)) {
        CreateShortcut(file, ProgramFolder + QStringLiteral("kestra"));
    }
}

// --- Plug-ins ------------------------------------------------------------------------------

void TMainForm::loadPluginMenus()
{
    // Deleting the old actions also takes them out of their menus, so a reload does not double the
    // plug-in items.
    for (QAction *item : std::as_const(m_pluginActions))
        delete item;
    m_pluginActions.clear();
    m_plugins = PluginMenus();
    // A plug-in without its picture ends the loading; those listed before it keep their items.
    runGuarded([this] { LoadPlugins(PluginsFolder, m_settings.Main.Language, m_plugins); });
    for (const PluginMenuItem &plugin : m_plugins.Items) {
        // MenuId is clamped into 0..5, so an out-of-range id such as 9 lands in the last menu and
        // -1 in the first.
        QMenu *heading = m_menus[std::clamp(plugin.MenuId, 0, 5)];
        QAction *item = heading->addAction(QIcon(plugin.BitmapFile), plugin.Caption);
        item->setObjectName(QStringLiteral("plugin_") + plugin.Name);
        const int tag = plugin.Tag;
        // The tag is captured by value so that each action runs its own plug-in.
        connect(item, &QAction::triggered, this, [this, tag] { runPlugin(tag); });
        m_pluginActions.append(item);
    }
}

void TMainForm::runPlugin(int tag)
{
    showMinimized();
    // The centre of the window's frame goes to the plug-in: a frame at (100,50) sized 800x600
    // gives (500,350).
    const QRect frame = frameGeometry();
    const bool ran = runGuarded([&] {
        RunPlugin(PluginsFolder, m_plugins.PluginMenuMap, tag, m_directory.ArchiveName(),
                  frame.left() + frame.width() / 2, frame.top() + frame.height() / 2);
    });
    // After an error the window stays minimised.
    if (ran)
        showNormal();
}
