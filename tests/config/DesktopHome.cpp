/*
 * Builds and takes down the private desktop of DesktopHome. SetUp points the XDG config and data
 * variables and the registry store's default file into the temporary root, and points the
 * program-folder override at the build folder. It also writes kestra and dummy as executable shell
 * stubs in the root's program folder. TearDown restores the saved variables and clears the store
 * path and the override.
 */
#include "tests/config/DesktopHome.h"

#include "platform/Folders.h"
#include "platform/RegistryStore.h"
#include "tests/support/TestSupport.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>

void DesktopHome::SetUp()
{
    ASSERT_TRUE(m_root.isValid());
    // These are saved so TearDown can give back the values main set for the whole program.
    m_oldConfig = qgetenv("XDG_CONFIG_HOME");
    m_oldData = qgetenv("XDG_DATA_HOME");
    qputenv("XDG_CONFIG_HOME", path(QStringLiteral("config")).toUtf8());
    qputenv("XDG_DATA_HOME", path(QStringLiteral("data")).toUtf8());
    RegistryStore::setDefaultPath(registryFile());
    // The kinds offered are those whose modules load: the build folder holds them.
    Folders::setProgramFolderOverride(TestSupport::buildFolder());
    QDir().mkpath(programFolder());
    for (const QString &program : {kestra(), dummy()}) {
        writeText(program, QStringLiteral("#!/bin/sh\n"));
        QFile::setPermissions(program, QFile::permissions(program) | QFileDevice::ExeOwner);
    }
}

void DesktopHome::TearDown()
{
    qputenv("XDG_CONFIG_HOME", m_oldConfig);
    qputenv("XDG_DATA_HOME", m_oldData);
    RegistryStore::setDefaultPath(QString());
    Folders::setProgramFolderOverride(QString());
}

QString DesktopHome::languageFile(const char *name)
{
    return QStringLiteral(KESTRA_SOURCE_DIR "/data/Languages/") + QLatin1String(name);
}

QString DesktopHome::readText(const QString &file)
{
    QFile in(file);
    if (!in.open(QIODevice::ReadOnly))
        return {};
    return QString::fromUtf8(in.readAll());
}

void DesktopHome::writeText(const QString &file, const QString &text)
{
    QDir().mkpath(QFileInfo(file).absolutePath());
    QFile out(file);
    // An ASSERT here only leaves writeText; the calling test carries on after the failure is
    // recorded.
    ASSERT_TRUE(out.open(QIODevice::WriteOnly)) << file.toStdString();
    out.write(text.toUtf8());
}
