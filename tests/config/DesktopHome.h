#pragma once
// A private desktop for one test: its own XDG config and data folders, registry store and
// program folder holding (empty, executable) "kestra" and "dummy" files, all in a temporary
// folder that is removed afterwards.

#include <QString>
#include <QTemporaryDir>
#include <gtest/gtest.h>

class DesktopHome : public ::testing::Test
{
protected:
    void SetUp() override;
    void TearDown() override;

    QString path(const QString &relative) const { return m_root.path() + '/' + relative; }
    QString programFolder() const { return path(QStringLiteral("program folder/")); }
    QString iconsFolder() const { return programFolder() + QStringLiteral("Icons/"); }
    QString kestra() const { return programFolder() + QStringLiteral("kestra"); }
    QString dummy() const { return programFolder() + QStringLiteral("dummy"); }
    QString mimeAppsList() const { return path(QStringLiteral("config/mimeapps.list")); }
    QString applications() const { return path(QStringLiteral("data/applications/")); }
    QString registryFile() const { return path(QStringLiteral("registry.ini")); }

    static QString languageFile(const char *name);
    static QString readText(const QString &file);
    static void writeText(const QString &file, const QString &text);

private:
    QTemporaryDir m_root;
    QByteArray m_oldConfig, m_oldData;
};
