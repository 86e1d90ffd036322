#pragma once
// A stand-in for the main window in the window tests: a real archive directory, settings and
// folders in a private temporary folder, the real Italian language file, and the directory's
// events handled the way the main window handles them (messages into ReportLines, progress into
// the progress window, passwords through the password prompt). It records what the windows ask
// of the main window so tests can check it.

#include "app/settings/Settings.h"
#include "app/windows/ArchiveHost.h"
#include "app/windows/ProgressForm.h"
#include "engine/CakDir2.h"

#include <QApplication>
#include <QElapsedTimer>
#include <QList>
#include <QMap>
#include <QTemporaryDir>
#include <QTimer>
#include <QWidget>
#include <functional>

class TestHost : public ArchiveHost
{
public:
    TestHost();
    ~TestHost() override;

    TCakDir2 &directory() override { return m_directory; }
    KestraSettings &settings() override { return m_settings; }
    QString languageFile() const override { return m_languageFile; }
    QString langText(int number) const override;
    QString tempFolder() const override { return m_root.path() + QStringLiteral("/temp/"); }
    QString settingsFolder() const override { return m_root.path() + QStringLiteral("/settings/"); }
    QWidget *mainWindow() override { return &m_mainWindow; }
    TProgressForm &progressForm() override { return *m_progressForm; }
    qint64 &progressTotal() override { return m_progressTotal; }
    QStringList openArchives() const override { return OpenArchives; }

    void setStatusPanel(int panel, const QString &text) override { StatusPanels[panel] = text; }
    void setStatusProgress(int maximum, int value) override { StatusProgress = {maximum, value}; }
    void setArchiveCommands(const ArchiveCommandStates &states) override { Commands = states; }
    void setInstallCommand(bool enabled, const QString &installerEntry) override
    {
        InstallEnabled = enabled;
        InstallerEntry = installerEntry;
    }
    void selectArchiveTab(const QString &archivePath) override { SelectedTab = archivePath; }
    QStringList reportLines() const override { return ReportLines; }
    void archiveWindowClosed(const QString &archivePath) override
    {
        ClosedArchives.append(archivePath);
        OpenArchives.removeAll(archivePath);
    }

    // A scratch folder for the test's own files (archives, sources, targets), ending in "/".
    QString workFolder() const { return m_root.path() + QStringLiteral("/work/"); }
    // Points the language at another file (english.lng, or a file the test wrote).
    void setLanguageFile(const QString &file) { m_languageFile = file; }
    // The shipped language files.
    static QString languagesFolder();

    // Recorded state and the inputs tests set.
    QStringList OpenArchives;
    QStringList ReportLines; // OnCMessage texts, as the archive window's report lines
    QMap<int, QString> StatusPanels;
    QPair<int, int> StatusProgress{0, 0};
    ArchiveCommandStates Commands;
    bool InstallEnabled = false;
    QString InstallerEntry;
    QString SelectedTab;
    QStringList ClosedArchives;
    int PasswordRequests = 0; // OnCPassword calls
    QString LastProgressFile;

private:
    void connectDirectoryEvents();

    QTemporaryDir m_root;
    QString m_languageFile;
    KestraSettings m_settings;
    TCakDir2 m_directory;
    QWidget m_mainWindow;
    TProgressForm *m_progressForm = nullptr; // owned by m_mainWindow
    qint64 m_progressTotal = 0;
};

// Ensures a QApplication exists (the widget tests' main makes one; this guards direct use).
QApplication &testApplication();

// Runs action on the next top-level window of type T that becomes visible, checking every 10 ms
// for up to 10 s, then stops looking. Used to answer modal windows a click is about to open.
// Returns a flag that turns true once the action ran.
template <class T> std::shared_ptr<bool> whenShown(std::function<void(T *)> action)
{
    auto done = std::make_shared<bool>(false);
    auto *timer = new QTimer;
    auto clock = std::make_shared<QElapsedTimer>();
    clock->start();
    timer->setInterval(10);
    QObject::connect(timer, &QTimer::timeout, [timer, action, done, clock]() {
        for (QWidget *widget : QApplication::topLevelWidgets()) {
            if (auto *window = qobject_cast<T *>(widget); window && window->isVisible()) {
                timer->stop();
                timer->deleteLater();
                *done = true;
                action(window);
                return;
            }
        }
        if (clock->elapsed() > 10000) {
            timer->stop();
            timer->deleteLater();
        }
    });
    timer->start();
    return done;
}

// Lets queued events run for about ms milliseconds.
void processEventsFor(int ms);
