#pragma once
// A private world for dummy's tests: settings, temporary files and a program folder holding the
// built modules and language files with a stand-in "kestra" that records how it was started.
// Questions are answered by scripted prompts and a scripted file chooser; archives are made and
// listed with bsdtar (and StoredRar for RAR, which no tool here writes).

#include "app/shell/FileChooser.h"
#include "helper/MainForm.h"
#include "platform/ScriptedPrompts.h"

#include <QMap>
#include <QTemporaryDir>
#include <deque>
#include <gtest/gtest.h>
#include <memory>
#include <ostream>

// Readable texts in failure messages.
inline void PrintTo(const QString &text, std::ostream *out)
{
    *out << '"' << text.toStdString() << '"';
}

class ScriptedChooser : public FileChooser
{
public:
    std::deque<QStringList> openAnswers;
    std::deque<std::optional<QString>> saveAnswers;
    QStringList openFiles(QWidget *, const QString &, const QStringList &) override;
    std::optional<SaveAnswer> saveFile(QWidget *, const QString &, const QStringList &) override;
};

class HelperFixture : public ::testing::Test
{
protected:
    void SetUp() override;
    void TearDown() override;

    QString root() const { return m_root->path() + QLatin1Char('/'); }
    // The test's own files (archives, sources, targets).
    QString work() const { return root() + QStringLiteral("work/"); }
    QString programFolder() const { return root() + QStringLiteral("program/"); }
    QString settingsFolder() const { return root() + QStringLiteral("config/Kestra3/"); }
    // What the stand-in kestra wrote when it ran: its argument count, then its arguments.
    QString kestraRecord() const { return root() + QStringLiteral("kestra-started"); }

    // Creates dummy's window for arguments and runs its dispatch.
    Dummy::TMainForm &start(const QStringList &arguments);
    Dummy::TMainForm &form() { return *m_form; }
    bool dispatched() const { return m_dispatched; }
    template <class T> T *child(const char *name)
    {
        return m_form->findChild<T *>(QLatin1String(name));
    }
    void click(const char *button);

    // The texts of the error boxes shown so far.
    QStringList errorBoxes() const;
    // Files below folder, relative name -> bytes.
    static QMap<QString, QByteArray> filesBelow(const QString &folder);
    // Every name below folder, folders ending in "/", sorted.
    static QStringList namesBelow(const QString &folder);
    static void writeFiles(const QString &folder, const QMap<QString, QByteArray> &files);

    // Makes archive (its kind from the name: .zip, .7z, .tar.gz, .rar) holding files; false when
    // the peer tool is missing (a failing tool fails the test).
    static bool makeArchive(const QString &archive, const QMap<QString, QByteArray> &files);
    // The file names stored in archive (folders left out), sorted; bsdtar reads every kind used.
    static QStringList listArchive(const QString &archive);
    // Runs tool; its exit code, -1 when it did not run.
    static int run(const QString &tool, const QStringList &arguments, QByteArray *output = nullptr);

    ScriptedPrompts prompts;
    ScriptedChooser chooser;

private:
    std::unique_ptr<QTemporaryDir> m_root;
    std::unique_ptr<Dummy::TMainForm> m_form;
    bool m_dispatched = false;
    QByteArray m_savedConfig, m_savedTemp;
};
