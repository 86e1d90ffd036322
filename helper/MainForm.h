#pragma once
// dummy's only window: the compact extract or add window the file managers' context menus open.
// One run serves one request: Dispatch() reads the switch, shows the extraction page ("/ext1",
// "/ext2") or the add page ("/add1", "/add3", "/add4"), adds at once ("/add2"), or shows the
// product page and starts kestra for anything else. The operation runs through the window's own
// archive directory with kestra's progress and password windows; failures are shown in an error
// box and whatever the failed operation created is removed.

#include "app/settings/Settings.h"
#include "app/windows/ArchiveHost.h"
#include "engine/CakDir2.h"
#include "helper/ShellCommand.h"
#include "helper/ShellFileList.h"

#include <QWidget>
#include <memory>

class QCheckBox;
class QGroupBox;
class QLabel;
class QLineEdit;
class QPushButton;
class QRadioButton;
class QStackedWidget;

namespace Dummy {

class TMainForm : public QWidget, public ArchiveHost
{
public:
    enum Page { ExtractPage = 0, AddPage = 1, EmptyPage = 2, ProductPage = 3 };

    // arguments: the program's arguments without its own name.
    explicit TMainForm(const QStringList &arguments, QWidget *parent = nullptr);
    ~TMainForm() override;

    // Acts on the switch. True when the window is to be shown and waits for the user; false when
    // the request is already served ("/add2", an unknown switch) and the program ends.
    bool Dispatch();

    // 0 when the request was served (or nothing was asked), 1 when it failed.
    int exitCode() const { return m_failed ? 1 : 0; }
    int currentPage() const;

    // The buttons' actions, as the window's buttons run them.
    void Button1Click(); // extract
    void Button4Click(); // add
    void ButtonDirClick();
    void FileButtonClick();

    // --- ArchiveHost ----------------------------------------------------------------------
    TCakDir2 &directory() override { return m_directory; }
    KestraSettings &settings() override { return m_settings; }
    QString languageFile() const override { return LanguagesFolder + LanguageFile; }
    QString langText(int number) const override;
    QString tempFolder() const override;
    QString settingsFolder() const override { return SettingsFolder; }
    QWidget *mainWindow() override { return this; }
    TProgressForm &progressForm() override { return *m_progressForm; }
    qint64 &progressTotal() override { return ProgressTotal; }
    QStringList openArchives() const override { return {}; }
    void setStatusPanel(int, const QString &) override {}
    void setStatusProgress(int, int) override {}
    void setArchiveCommands(const ArchiveCommandStates &) override {}
    void setInstallCommand(bool, const QString &) override {}
    void selectArchiveTab(const QString &) override {}
    void archiveWindowClosed(const QString &) override {}

    // --- State ----------------------------------------------------------------------------
    QString ShellSwitch;
    QString SwitchData;
    QString LastProgressFile;
    qint64 ProgressTotal = 0;
    qint64 PlannedBytes = 0;
    bool Handled = false;
    QString ProgramFolder, LanguagesFolder, SettingsFolder, LanguageFile;

protected:
    // Closing the window ends the program (a tool window does not end it by itself).
    void closeEvent(QCloseEvent *event) override;

private:
    void buildWindow();
    QWidget *buildExtractPage();
    QWidget *buildAddPage();
    QWidget *buildProductPage();
    void applyLanguage();
    void fitWindow();
    void connectDirectoryEvents();

    void QuickAdd();
    void fillAddFiles();
    // Runs the add prepared in AddOptions into archive; true when it succeeded.
    bool runAdd(const QString &archive, bool newArchive);
    void mailArchive(const QString &archive);
    void startArchiveManager();
    // Shows the failure of the operation: the engine's error messages, or text.
    void showFailure(const QString &text);
    // Runs operation, catching what the engine throws into the error list. False when it threw.
    bool guarded(const std::function<void()> &operation);

    ShellCommand m_command;
    ShellFileList m_fileList;
    KestraSettings m_settings;
    TCakDir2 m_directory;
    std::unique_ptr<TProgressForm> m_progressForm;
    QStringList m_errors;
    bool m_stopped = false;
    bool m_failed = false;

    QLabel *Image1;
    QStackedWidget *PageControl1;
    QGroupBox *XPGroupBox1, *XPGroupBox2;
    QRadioButton *UpdateRB, *OverwriteRB;
    QCheckBox *FolderCB, *CreateDirCB;
    QLineEdit *DirEdit;
    QPushButton *ButtonDir, *Button1, *Button2;
    QCheckBox *HiddenCB, *RecurseCB, *EncryptCB, *DirNameCB;
    QRadioButton *FullRB, *RelRB;
    QLabel *Label1;
    QLineEdit *FileEdit;
    QPushButton *FileButton, *Button4, *Button5;
    QLabel *Label2;
    QPushButton *Button3;
};

} // namespace Dummy
