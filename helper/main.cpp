// dummy: the helper the file managers' context menus start to extract an archive or to add files
// to one without opening the archive manager; anything else starts kestra.

#include "app/shell/WidgetPrompts.h"
#include "helper/MainForm.h"
#include "platform/EventPump.h"
#include "platform/MimeShellInfo.h"
#include "platform/Prompts.h"
#include "platform/TimeZone.h"

#include <QApplication>

int main(int argc, char **argv)
{
    TimeZone::cacheLocalZone();
    QApplication app(argc, argv);
    QApplication::setApplicationName(QStringLiteral("Kestra"));
    QApplication::setApplicationDisplayName(QStringLiteral("Shell Kestra3"));
    EventPump::install([] { QCoreApplication::processEvents(); });
    MimeShellInfo shellInfo;
    ShellInfo::set(&shellInfo);

    int result = 0;
    {
        Dummy::TMainForm form(QApplication::arguments().mid(1));
        WidgetPrompts prompts(&form);
        Prompts::set(&prompts);
        Prompts::setMainCaption(form.windowTitle().trimmed());
        if (form.Dispatch()) {
            form.show();
            app.exec();
        }
        result = form.exitCode();
        Prompts::set(nullptr);
    }
    ShellInfo::set(nullptr);
    return result;
}
