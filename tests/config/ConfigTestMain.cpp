// Entry point of the configuration tests: like the other test programs (settings, temporary files
// and the registry store in a private folder), with a QApplication so that real windows can be
// driven offscreen, and the XDG data folder private too. The linker takes this main instead of
// the shared one.

#include <QApplication>
#include <QDir>
#include <QTemporaryDir>
#include <gtest/gtest.h>

int main(int argc, char **argv)
{
    QTemporaryDir home;
    if (!home.isValid())
        return 2;
    qputenv("XDG_CONFIG_HOME", (home.path() + "/config").toUtf8());
    qputenv("XDG_DATA_HOME", (home.path() + "/data").toUtf8());
    qputenv("TMPDIR", (home.path() + "/tmp").toUtf8());
    qputenv("HOME", home.path().toUtf8());
    QDir().mkpath(home.path() + "/tmp");
    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM"))
        qputenv("QT_QPA_PLATFORM", "offscreen");

    QApplication app(argc, argv);
    ::testing::InitGoogleTest(&argc, argv);
    return RUN_ALL_TESTS();
}
