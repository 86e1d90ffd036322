#pragma once
// TMainForm: the frame of kestra. An MDI window whose children are the archive windows, one per
// open archive, with the menus, the skinned toolbar, a tab per open archive and the status bar.
// It owns the one archive directory every operation runs through, answers the directory's
// message, progress and password events, and carries the commands on the active archive.

#include "app/settings/Plugins.h"
#include "app/settings/RecentFiles.h"
#include "app/settings/Settings.h"
#include "app/windows/ArchiveHost.h"
#include "engine/CakDir2.h"

#include <QMainWindow>
#include <QPointer>
#include <array>
#include <memory>

class QLabel;
class QMdiArea;
class QMdiSubWindow;
class QMenu;
class QProgressBar;
class QTabBar;
class SkinnedToolBar;
class QToolButton;
class TArchForm;
class TProgressForm;
class TWaitForm;

class TMainForm : public QMainWindow, public ArchiveHost
{
public:
    // The nine toolbar buttons, in toolbar order.
    enum ToolButtonIndex {
        ToolNew,
        ToolOpen,
        ToolFavorites,
        ToolAdd,
        ToolExtract,
        ToolDelete,
        ToolTest,
        ToolView,
        ToolConfigure,
        ToolButtonCount
    };

    // Runs the first-run set-up: folders, default skin, settings, placement, skin, plug-ins and
    // the skin and plug-in package associations. Creates the progress and wait windows.
    explicit TMainForm(QWidget *parent = nullptr);
    ~TMainForm() override;

    // --- ArchiveHost ----------------------------------------------------------------------
    TCakDir2 &directory() override { return m_directory; }
    KestraSettings &settings() override { return m_settings; }
    QString languageFile() const override;
    QString langText(int number) const override;
    QString tempFolder() const override { return TempFolder; }
    QString settingsFolder() const override { return SettingsFolder; }
    QWidget *mainWindow() override { return this; }
    TProgressForm &progressForm() override { return *m_progressForm; }
    qint64 &progressTotal() override { return ProgressTotal; }
    QStringList openArchives() const override { return OpenArchives; }
    void setStatusPanel(int panel, const QString &text) override;
    void setStatusProgress(int maximum, int value) override;
    void setArchiveCommands(const ArchiveCommandStates &states) override;
    void setInstallCommand(bool enabled, const QString &installerEntry) override;
    void selectArchiveTab(const QString &archivePath) override;
    void archiveWindowClosed(const QString &archivePath) override;
    QStringList viewerMasks() const override { return ViewerMasks; }
    void showViewer(ViewerKind kind, const QString &file) override;
    QStringList reportLines() const override;
    QList<QAction *> entryMenuActions() override;
    void selectionChanged() override { updateCommandAvailability(); }

    // --- Opening archives -----------------------------------------------------------------
    void OpenFromCommandLine(const QString &text);
    // A command line handed over by a second start. It is opened once the window is idle: not
    // while a message box or dialog is up and not while an operation runs, whose directory the
    // opening would take away.
    void queueCommandLine(const QString &text);
    // No modal window, menu or running operation.
    bool isIdle() const;
    void OpenArchiveWindow(const QString &path);
    void OpenNewArchive(const QString &name);
    void UpdatePlaceholderTab();

    // --- Commands -------------------------------------------------------------------------
    void NewArchive();
    void OpenArchiveDialog();
    void OpenRecentArchive(const QString &path);
    void ShowAddDialog();
    void ShowExtractDialog();
    void DeleteSelected();
    void TestArchive();
    void ViewSelected();
    void MailArchive();
    void MailAsEml();
    void ConvertSfxToZip();
    void CopySelectionToZip();
    void InstallArchive();
    // The utilities menu's windows, shown modally (MainFormUtilities.cpp).
    void ShowRepairForm();
    void ShowWriteSpanForm();
    void ShowReadSpanForm();
    void SelectAllEntries();
    void DeselectAllEntries();
    void CloseAllArchives();
    void CloseActiveArchive();
    void ReloadActiveArchive();
    void SetViewStyle(int icon);
    void ShowAbout();
    // The configuration dialog, then the settings applied whatever closed it.
    void ShowConfiguration();
    // The favorites window, modal.
    void ShowFavorites();
    void SetAlwaysOnTop(int onTop);
    void UpdateDesktopLink(int link);
    void ApplyLanguage();
    void ApplySkin(const QString &skinFile);
    // The settings that the configuration dialog changes, applied to the window.
    void ApplySettings();

    // Brings the window forward (restoring it when minimised): the activate request of a
    // second start.
    void activateFromOutside();

    // --- State the commands and tests read ------------------------------------------------
    QString ProgramFolder, SettingsFolder, TempFolder, IconsFolder, LanguagesFolder, SkinsFolder,
        PluginsFolder;
    QStringList OpenArchives;
    QStringList ExtractSelection;
    QStringList ViewerMasks;
    bool OfferRepair = false;
    qint64 ProgressTotal = 0;
    QString LastProgressFile;
    QString LastPassword;
    QString InstallerEntry;
    bool DdCancelled = false;

    RecentFiles &recentFiles() { return m_recent; }
    const PluginMenus &plugins() const { return m_plugins; }
    TArchForm *activeArchiveWindow() const;
    QList<TArchForm *> archiveWindows() const;
    QTabBar *tabBar() const { return m_tabs; }
    QToolButton *toolButton(ToolButtonIndex index) const { return m_toolButtons[index]; }
    QAction *action(const QString &name) const;
    QMenu *menu(int heading) const { return m_menus[heading]; }
    QString statusPanelText(int panel) const;
    TWaitForm &waitForm() { return *m_waitForm; }

    // path shortened to fit width pixels of font: leading folder names become "...".
    static QString ShortenPath(const QString &path, const QFontMetrics &metrics, int width);

protected:
    void showEvent(QShowEvent *event) override;
    void closeEvent(QCloseEvent *event) override;

private:
    // Construction, in MainForm.cpp.
    void setUpFolders();
    void applyStartSettings();
    void associatePackageFiles();
    void connectDirectoryEvents();
    void restorePlacement();
    void savePlacement();
    void emptyTempFolder();
    void loadPluginMenus();
    void runPlugin(int tag);

    // The configuration and favorites commands, in MainFormConfig.cpp.
    void buildFavoritesMenu();

    // The window parts, in MainFormBars.cpp.
    void buildMenus();
    void buildToolBar();
    void buildTabStrip();
    void buildStatusBar();
    void buildRecentMenu();
    QAction *addCommand(QMenu *menu, const QString &name, const QString &caption,
                        void (TMainForm::*command)());
    void adjustFileMenu();
    void adjustEditMenu();
    void adjustViewMenu();
    void adjustActionsMenu();
    void fillRecentMenu();
    void setToolCaptionFont(const QString &family);
    void updateToolTips();

    // Opening, in MainForm.cpp.
    TArchForm *createArchiveWindow(const QString &path, int captionWidth);
    QMdiSubWindow *subWindowOf(const QString &path) const;
    void addArchiveTab(const QString &path);
    void showArchiveTotals();
    bool pointDirectoryAt(const QString &path, bool newArchive);
    // An archive that listed nothing: its window closes and the repair window offers itself.
    void offerRepair(const QString &path, TArchForm *window);
    void tabChanged(int index);

    void showError(int textNumber, int captionNumber);
    void showErrorText(const QString &text);
    // Runs an operation of the directory; a KestraError ends up in an error box. False then.
    bool runGuarded(const std::function<void()> &operation);
    void setOperationControlsEnabled(bool enabled);
    // Commands that need an open archive, or a selection in it, are enabled only then; the
    // archive window's own states (what its kind can do) still hold.
    void updateCommandAvailability();
    void openQueuedCommandLines();
    // The warning for an archive that lists nothing, naming the cause when it is known.
    void explainEmptyArchive(const QString &path, const QStringList &errors);

    TCakDir2 m_directory;
    KestraSettings m_settings;
    RecentFiles m_recent;
    PluginMenus m_plugins;

    QMdiArea *m_mdi = nullptr;
    QTabBar *m_tabs = nullptr;
    SkinnedToolBar *m_toolBar = nullptr;
    std::array<QToolButton *, ToolButtonCount> m_toolButtons{};
    std::array<QMenu *, 6> m_menus{};
    QMenu *m_openMenu = nullptr;
    QMenu *m_favoritesMenu = nullptr;
    QLabel *m_panels[5] = {};
    QProgressBar *m_statusProgress = nullptr;
    QToolButton *m_selectAllButton = nullptr;
    QToolButton *m_deselectAllButton = nullptr;
    QList<QAction *> m_pluginActions;

    std::unique_ptr<TProgressForm> m_progressForm;
    std::unique_ptr<TWaitForm> m_waitForm;
    bool m_shownOnce = false;
    ArchiveCommandStates m_commandStates;
    QStringList m_queuedCommandLines;
    bool m_queueScheduled = false;
};
