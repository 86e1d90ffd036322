#pragma once
// What the archive windows and the operation dialogs need from the main window. TMainForm
// implements it; the window tests use a small stand-in, so nothing here knows the main window.

#include <QList>
#include <QString>
#include <QStringList>

class QAction;
class QWidget;
class TCakDir2;
class TProgressForm;
struct KestraSettings;

// Enabled state of the main window's archive commands, set by the active archive window.
struct ArchiveCommandStates
{
    bool AddButton = false, ExtractButton = false, DeleteButton = false, TestButton = false;
    bool AddItem = false, ExtractItem = false, DeleteItem = false, TestItem = false;
};

class ArchiveHost
{
public:
    virtual ~ArchiveHost() = default;

    // The one archive directory every operation runs through.
    virtual TCakDir2 &directory() = 0;
    virtual KestraSettings &settings() = 0;
    // Full path of the chosen language file, and one of its texts ("Error" when missing).
    virtual QString languageFile() const = 0;
    virtual QString langText(int number) const = 0;
    // TempFolder and SettingsFolder, each ending in "/".
    virtual QString tempFolder() const = 0;
    virtual QString settingsFolder() const = 0;
    // The main window itself: owner of modal windows, hidden and shown around long operations.
    virtual QWidget *mainWindow() = 0;
    // The one progress window and the byte count its bar shows (ProgressTotal).
    virtual TProgressForm &progressForm() = 0;
    virtual qint64 &progressTotal() = 0;
    // Full paths of the open archives, in the order of the tabs.
    virtual QStringList openArchives() const = 0;

    // Status bar: panel 1 (entry count) and 2 (size) texts, and the small progress bar.
    virtual void setStatusPanel(int panel, const QString &text) = 0;
    virtual void setStatusProgress(int maximum, int value) = 0;
    virtual void setArchiveCommands(const ArchiveCommandStates &states) = 0;
    virtual void setInstallCommand(bool enabled, const QString &installerEntry) = 0;
    virtual void selectArchiveTab(const QString &archivePath) = 0;
    // An archive window closed: its tab and its OpenArchives entry go.
    virtual void archiveWindowClosed(const QString &archivePath) = 0;

    // The archive window's view command hands the extracted copy to a viewer. Until the
    // viewers exist the default says so in a box and shows nothing.
    enum class ViewerKind { Text, Image };
    virtual void showViewer(ViewerKind kind, const QString &file);
    // Masks of the files the text viewer takes without asking ("*.txt"...): "supported.view"
    // in the settings folder, else the built-in list.
    virtual QStringList viewerMasks() const;
    // The report lines of the active archive window: what the summary of a failed operation
    // offers to show.
    virtual QStringList reportLines() const { return {}; }
    // The main window's commands offered on the entry list's right-click menu (null: a
    // separator); none by default.
    virtual QList<QAction *> entryMenuActions() { return {}; }
    // The selection of the active archive window changed.
    virtual void selectionChanged() {}
};

// Status-bar panel texts: two blanks, the label, a blank and the count with "file" or "files"
// (language texts 1110 and 1111), or the size in KB (never below zero).
QString EntryCountPanelText(const ArchiveHost &host, int count);
QString SizePanelText(const ArchiveHost &host, qint64 size);
// Panels 1 and 2 for the directory's archive: its entry count and its unpacked size.
void ShowArchiveTotals(ArchiveHost &host);
