#pragma once
// A private world for one main window: a settings folder, a temporary folder and a program
// folder (links to the built modules and language files, and a stand-in "dummy"), with
// scripted message boxes and file dialogs.

#include "app/shell/FileChooser.h"
#include "platform/ScriptedPrompts.h"

#include <QStringList>
#include <QTemporaryDir>
#include <deque>
#include <gtest/gtest.h>
#include <memory>

class TMainForm;

// File dialogs answered from queues; every request is counted.
class ScriptedFileChooser : public FileChooser
{
public:
    std::deque<QStringList> openAnswers;
    std::deque<std::optional<SaveAnswer>> saveAnswers;
    QList<QStringList> filtersSeen;

    QStringList openFiles(QWidget *, const QString &, const QStringList &filters) override;
    std::optional<SaveAnswer> saveFile(QWidget *, const QString &,
                                       const QStringList &filters) override;
};

class ShellFixture : public ::testing::Test
{
protected:
    void SetUp() override;
    void TearDown() override;

    // The main window, made on first use.
    TMainForm &form();
    // Closes and destroys the main window (its close handler runs).
    void closeForm();

    QString root() const { return m_root->path() + QLatin1Char('/'); }
    QString settingsFolder() const { return root() + QStringLiteral("config/Kestra3/"); }
    QString programFolder() const { return root() + QStringLiteral("program/"); }
    QString tempFolder() const { return root() + QStringLiteral("tmp/KESTRA3TEMP/"); }
    QString files() const { return root() + QStringLiteral("files/"); }

    // A ZIP archive at path holding the named entries (each with a line of text), made by zip.
    void makeZip(const QString &path, const QStringList &names);
    // Writes config.ini with the given "OPTIONS MAIN" values before the window is made.
    void writeMainSettings(const QList<std::pair<QString, QString>> &values);
    // The language text of number from the language the window uses.
    QString text(int number) const;

    ScriptedPrompts prompts;
    ScriptedFileChooser chooser;

private:
    std::unique_ptr<QTemporaryDir> m_root;
    std::unique_ptr<TMainForm> m_form;
    QByteArray m_savedConfigHome, m_savedTemp;
};
