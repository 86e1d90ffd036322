/*
 * Sets up an isolated world for main-window tests. SetUp creates a fresh temporary root, points
 * XDG_CONFIG_HOME, TMPDIR and the registry store into it, fills a program folder with links to the
 * built modules and language files, and installs scripted prompts and a scripted file chooser;
 * TearDown undoes these. form() creates the main window on first use and closeForm closes and
 * destroys it, so settings written before the first form() call are what the window reads at
 * start. The helpers build zip archives with the zip tool, write main settings, and look up texts
 * in the stored language.
 */
#include "tests/shell/ShellFixture.h"

#include "app/settings/IniFile.h"
#include "app/settings/LanguageFile.h"
#include "app/shell/MainForm.h"
#include "platform/Folders.h"
#include "platform/RegistryStore.h"
#include "tests/support/TestSupport.h"

#include <QDir>
#include <QFile>
#include <QProcess>

// Every call records its filters; queued answers are handed out in order, and an empty list is
// returned once the queue runs out.
QStringList ScriptedFileChooser::openFiles(QWidget *, const QString &, const QStringList &filters)
{
    filtersSeen.append(filters);
    if (openAnswers.empty())
        return {};
    QStringList answer = openAnswers.front();
    openAnswers.pop_front();
    return answer;
}

// A queued empty optional stands for a cancelled dialog. A cancel and an exhausted queue both
// return nullopt, but the filters are recorded either way.
std::optional<FileChooser::SaveAnswer> ScriptedFileChooser::saveFile(QWidget *, const QString &,
                                                                     const QStringList &filters)
{
    filtersSeen.append(filters);
    if (saveAnswers.empty())
        return std::nullopt;
    const bool cancelled = !saveAnswers.front().has_value();
    // The answer is copied before pop_front, which would invalidate the front element.
    const SaveAnswer answer = cancelled ? SaveAnswer() : *saveAnswers.front();
    saveAnswers.pop_front();
    if (cancelled)
        return std::nullopt;
    return answer;
}

void ShellFixture::SetUp()
{
    m_root = std::make_unique<QTemporaryDir>();
    ASSERT_TRUE(m_root->isValid());
    // Saved for TearDown; qgetenv gives an empty value when a variable is unset, so TearDown then
    // sets it to empty rather than removing it.
    m_savedConfigHome = qgetenv("XDG_CONFIG_HOME");
    m_savedTemp = qgetenv("TMPDIR");
    qputenv("XDG_CONFIG_HOME", (root() + "config").toUtf8());
    qputenv("TMPDIR", (root() + "tmp").toUtf8());
    QDir().mkpath(root() + "tmp");
    QDir().mkpath(files());
    RegistryStore::setDefaultPath(settingsFolder() + "registry.ini");

    // The program folder: the built modules and language files, and a "dummy" to associate
    // the skin and plug-in package files with.
    const QString build = TestSupport::buildFolder();
    ASSERT_TRUE(QDir().mkpath(programFolder()));
    // Dirs is included so that the Languages folder is picked up along with the module and data
    // files.
    const QStringList shipped =
        QDir(build).entryList({QStringLiteral("*.so"), QStringLiteral("ZipSFX.bin"),
                               QStringLiteral("Languages"), QStringLiteral("Licenza.rtf")},
                              QDir::Files | QDir::Dirs | QDir::NoDotAndDotDot);
    // These are symbolic links, not copies. Link failures are not checked here, but the language
    // file is asserted just below.
    for (const QString &name : shipped)
        QFile::link(build + name, programFolder() + name);
    ASSERT_TRUE(QFileInfo::exists(programFolder() + "Languages/english.lng"))
        << "the build folder has no language files (target kestra_data)";
    TestSupport::writeFile(programFolder() + "dummy", "#!/bin/sh\n");
    QFile::setPermissions(programFolder() + "dummy",
                          QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner);
    Folders::setProgramFolderOverride(programFolder());

    Prompts::set(&prompts);
    FileChooser::set(&chooser);
}

void ShellFixture::TearDown()
{
    // The window is destroyed first, while the prompts and chooser are still installed.
    m_form.reset();
    FileChooser::set(nullptr);
    Prompts::set(nullptr);
    Folders::setProgramFolderOverride(QString());
    qputenv("XDG_CONFIG_HOME", m_savedConfigHome);
    qputenv("TMPDIR", m_savedTemp);
}

TMainForm &ShellFixture::form()
{
    if (!m_form)
        m_form = std::make_unique<TMainForm>();
    return *m_form;
}

void ShellFixture::closeForm()
{
    // close() runs the window's close handling, which the start tests inspect (config.ini written,
    // temporary folder emptied), before reset destroys it.
    if (m_form)
        m_form->close();
    m_form.reset();
}

void ShellFixture::makeZip(const QString &path, const QStringList &names)
{
    const QString source = root() + "zipsource/";
    // Clears files left from earlier calls so that only the given names are present.
    QDir(source).removeRecursively();
    for (const QString &name : names)
        TestSupport::writeFile(source + name, "entry " + name.toUtf8() + "\n");
    QProcess zip;
    zip.setWorkingDirectory(source);
    // zip adds to an existing archive, so any old file at path is removed first to keep only these
    // entries.
    QFile::remove(path);
    zip.start(QStringLiteral("zip"), QStringList{QStringLiteral("-q"), path} + names);
    ASSERT_TRUE(zip.waitForFinished(30000));
    ASSERT_EQ(zip.exitCode(), 0) << zip.readAllStandardError().toStdString();
}

void ShellFixture::writeMainSettings(const QList<std::pair<QString, QString>> &values)
{
    QDir().mkpath(settingsFolder());
    // Only the given keys under OPTIONS MAIN are written; any other keys already in config.ini
    // stay as they are.
    IniFile config(settingsFolder() + "config.ini");
    for (const auto &[key, value] : values)
        config.writeString(QStringLiteral("OPTIONS MAIN"), key, value);
    config.save();
}

QString ShellFixture::text(int number) const
{
    // Follows whatever language config.ini holds at the time of the call, falling back to
    // english.lng when none is stored.
    IniFile config(settingsFolder() + "config.ini");
    const QString language = config.readString(
        QStringLiteral("OPTIONS MAIN"), QStringLiteral("Language"), QStringLiteral("english.lng"));
    return GetLangText(programFolder() + "Languages/" + language, number);
}
