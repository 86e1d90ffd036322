// Entry point of every test program: settings, temporary files, desktop data, the runtime folder
// and the registry store redirected into a private folder, so that tests never touch the user's
// own. Built twice: plain, with a QCoreApplication, and with KESTRA_WIDGET_TESTS, with a
// QApplication whose windows are drawn offscreen and driven, and the event pump kestra installs.

#include <QDir>
#include <QFile>
#include <QTemporaryDir>
#include <gtest/gtest.h>

#ifdef KESTRA_WIDGET_TESTS
#include "platform/EventPump.h"

#include <QApplication>
using TestApplication = QApplication;
#else
#include <QCoreApplication>
using TestApplication = QCoreApplication;
#endif

int main(int argc, char **argv)
{
    QTemporaryDir home;
    if (!home.isValid())
        return 2;
    qputenv("XDG_CONFIG_HOME", (home.path() + "/config").toUtf8());
    qputenv("XDG_DATA_HOME", (home.path() + "/data").toUtf8());
    qputenv("XDG_RUNTIME_DIR", (home.path() + "/run").toUtf8());
    qputenv("TMPDIR", (home.path() + "/tmp").toUtf8());
    qputenv("HOME", home.path().toUtf8());
    QDir().mkpath(home.path() + "/tmp");
    QDir().mkpath(home.path() + "/run");
    QFile::setPermissions(home.path() + "/run",
                          QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner);
    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM"))
        qputenv("QT_QPA_PLATFORM", "offscreen");

    TestApplication app(argc, argv);
#ifdef KESTRA_WIDGET_TESTS
    // As in kestra: the engine lets windows handle input while an operation runs.
    EventPump::install([] { QCoreApplication::processEvents(); });
#endif
    ::testing::InitGoogleTest(&argc, argv);
    return RUN_ALL_TESTS();
}
