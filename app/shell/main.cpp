// kestra: the archive manager. A second start hands its command line to the running instance
// and ends; the first one creates the main window and opens the archive named on the command
// line.

#include "app/shell/CommandLine.h"
#include "app/shell/IconTheme.h"
#include "app/shell/MainForm.h"
#include "app/shell/WidgetPrompts.h"
#include "platform/EventPump.h"
#include "platform/MimeShellInfo.h"
#include "platform/Prompts.h"
#include "platform/SingleInstance.h"
#include "platform/TimeZone.h"

#include <QApplication>
#include <QDir>
#include <cstdio>

int main(int argc, char **argv)
{
    TimeZone::cacheLocalZone();
    QApplication app(argc, argv);
    QApplication::setApplicationName(QStringLiteral("Kestra"));

    const QString commandLine =
        JoinCommandLine(AbsoluteParameters(QApplication::arguments().mid(1), QDir::currentPath()));
    if (SingleInstance::findRunningInstance()) {
        if (!SingleInstance::handOffToInstance(commandLine)) {
            std::fprintf(stderr, "kestra: the running instance could not be reached\n");
            return 1;
        }
        return 0;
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
    instance.onOpen = [&form](const QString &text) { form.OpenFromCommandLine(text); };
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
