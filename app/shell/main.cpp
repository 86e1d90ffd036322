// kestra: the archive manager. For now it opens a placeholder window that lists the archive
// named on the command line.

#include "app/shell/PlaceholderWindow.h"
#include "platform/EventPump.h"
#include "platform/TimeZone.h"

#include <QApplication>

int main(int argc, char **argv)
{
    TimeZone::cacheLocalZone();
    QApplication app(argc, argv);
    QApplication::setApplicationName(QStringLiteral("Kestra"));
    EventPump::install([] { QCoreApplication::processEvents(); });

    const QStringList arguments = QApplication::arguments();
    PlaceholderWindow window(arguments.size() > 1 ? arguments.at(1) : QString());
    window.show();
    return app.exec();
}
