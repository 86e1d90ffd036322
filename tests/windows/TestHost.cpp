#include "tests/windows/TestHost.h"

#include "app/settings/LanguageFile.h"
#include "app/windows/GetPasswordForm.h"
#include "app/windows/ProgressForm.h"
#include "platform/Folders.h"

#include <QDir>
#include <QEventLoop>
#include <QFileInfo>

TestHost::TestHost()
{
    QDir().mkpath(workFolder());
    QDir().mkpath(tempFolder());
    QDir().mkpath(settingsFolder());
    m_languageFile = languagesFolder() + QStringLiteral("italiano.lng");
    // Modules (the ZIP engines) load from the build folder.
    Folders::setProgramFolderOverride(QStringLiteral(KESTRA_MODULE_FOLDER));
    m_mainWindow.resize(640, 480);
    // The progress handler wired next dereferences m_progressForm, so the window has to exist
    // before connectDirectoryEvents runs.
    m_progressForm = new TProgressForm(*this, &m_mainWindow);
    connectDirectoryEvents();
}

// Members are destroyed in reverse declaration order, so m_mainWindow and the progress form it
// owns go before m_directory.
TestHost::~TestHost()
{
    // The directory outlives the main window; its events must not reach a destroyed window.
    m_directory.OnCMessage = nullptr;
    m_directory.OnCProgress = nullptr;
    m_directory.OnCPassword = nullptr;
    Folders::setProgramFolderOverride(QString());
}

QString TestHost::langText(int number) const
{
    return GetLangText(m_languageFile, number);
}

QString TestHost::languagesFolder()
{
    return QStringLiteral(KESTRA_SOURCE_DIR "/data/Languages/");
}

// The main window's handlers: messages become report lines, progress moves the bar, a password
// request opens the password prompt.
void TestHost::connectDirectoryEvents()
{
    m_directory.OnCMessage = [this](void *, int, int, MessageType, const QString &message) {
        ReportLines.append(message);
    };
    m_directory.OnCProgress = [this](void *, const QString &fileName, qint64,
                                     qint64 justCompleted) {
        // For ZIP archives every report adds its bytes; for other types only a report whose file
        // name differs from the previous one adds. For example, non-ZIP reports ("a", 100) then
        // ("a", 200) add only 100, since LastProgressFile starts empty and then holds "a".
        if (m_directory.ArchiveType == _Zip || fileName != LastProgressFile)
            m_progressTotal += justCompleted;
        // An empty name moves the bar but keeps the file line that is already shown.
        if (!fileName.isEmpty())
            m_progressForm->setFileLine(fileName);
        m_progressForm->setPosition(m_progressTotal);
        LastProgressFile = fileName;
    };
    m_directory.OnCPassword = [this](void *, const QString &, const QString &,
                                     QString &newPassword) {
        ++PasswordRequests;
        newPassword = TGetPasswordForm::Ask(*this);
    };
}

QApplication &testApplication()
{
    return *qobject_cast<QApplication *>(QCoreApplication::instance());
}

void processEventsFor(int ms)
{
    QElapsedTimer clock;
    clock.start();
    // Events are handled in slices of at most 10 ms until the time is up; a zero or negative ms
    // returns at once.
    while (clock.elapsed() < ms)
        QCoreApplication::processEvents(QEventLoop::AllEvents, 10);
}
