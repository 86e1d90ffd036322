// kestra: the archive manager. A second start hands its command line to the running instance
// and ends; the first one creates the main window and opens the archive named on the command
// line.

#include "app/settings/LanguageFile.h"
#include "app/settings/Settings.h"
#include "app/shell/CommandLine.h"
#include "app/shell/IconTheme.h"
#include "app/shell/MainForm.h"
#include "app/shell/WidgetPrompts.h"
#include "platform/EventPump.h"
#include "platform/Folders.h"
#include "platform/MimeShellInfo.h"
#include "platform/Prompts.h"
#include "platform/SingleInstance.h"
#include "platform/TimeZone.h"

#include <QApplication>
#include <QDir>
#include <QElapsedTimer>
#include <QMessageBox>
#include <cstdio>

namespace {

// The hand-off to a running instance failed: said in a window (in the chosen language) as well
// as on the error output.
void reportStartFailure()
{
    std::fprintf(stderr, "kestra: the running instance could not be reached\n");
    const QString languages = Folders::programFolder() + QStringLiteral("Languages/");
    QString language = QStringLiteral("english.lng");
    try {
        const QString settings = Folders::settingsFolder();
        language = LoadSettings(settings + QStringLiteral("config.ini"),
                                settings + QStringLiteral("Skins/"))
                       .Main.Language;
    } catch (const std::exception &) {
        // Unreadable settings: the default language.
    }
    QMessageBox::critical(nullptr, GetLangText(languages + language, 1018),
                          GetLangText(languages + language, 1100));
}

} // namespace

int main(int argc, char **argv)
{
    TimeZone::cacheLocalZone();
    QApplication app(argc, argv);
    QApplication::setApplicationName(QStringLiteral("Kestra"));

    const QString commandLine =
        JoinCommandLine(AbsoluteParameters(QApplication::arguments().mid(1), QDir::currentPath()));
    SingleInstance::Probe probe = SingleInstance::probeRunningInstance();
    // A listener that takes the connection and stays silent may be an instance that is busy:
    // it is waited for, never replaced.
    QElapsedTimer waited;
    waited.start();
    while (probe == SingleInstance::Probe::NoAnswer && waited.elapsed() < 30000)
        probe = SingleInstance::probeRunningInstance(SingleInstance::serverName(), 5000);
    if (probe != SingleInstance::Probe::NoInstance) {
        if (probe == SingleInstance::Probe::Instance &&
            SingleInstance::handOffToInstance(commandLine))
            return 0;
        reportStartFailure();
        return 1;
    }

    QApplication::setApplicationDisplayName(QString());
    QApplication::setApplicationVersion(QStringLiteral("3.0.6"));
    EventPump::install([] { QCoreApplication::processEvents(); });
    ChooseIconTheme();
    MimeShellInfo shellInfo;
    ShellInfo::set(&shellInfo);

    TMainForm form;
    WidgetPrompts prompts(&form);
    Prompts::set(&prompts);
    Prompts::setMainCaption(QStringLiteral("Kestra v.3.0.6"));

    SingleInstance instance;
    instance.onActivate = [&form] { form.activateFromOutside(); };
    instance.onOpen = [&form](const QString &text) { form.queueCommandLine(text); };
    if (!instance.listen())
        std::fprintf(stderr, "kestra: cannot listen for other starts: %s\n",
                     qPrintable(SingleInstance::serverName()));

    if (!commandLine.isEmpty())
        form.OpenFromCommandLine(commandLine);
    form.show();
    const int result = app.exec();
    Prompts::set(nullptr);
    ShellInfo::set(nullptr);
    return result;
}
