/*
 * Builds a private environment for each test inside a temporary root, so settings, temporary files
 * and the program folder never touch the real ones. SetUp redirects XDG_CONFIG_HOME and TMPDIR,
 * links the built modules and language files into the program folder, writes a kestra shell script
 * that records how it was started, and installs the scripted prompts and file chooser as the
 * global ones. start then builds and dispatches the form against that environment. TearDown
 * destroys the form before it removes the hooks and restores the environment. The static helpers
 * write, read, pack and list files for the tests' checks.
 */
#include "tests/helper/HelperFixture.h"

#include "platform/Folders.h"
#include "platform/Prompts.h"
#include "tests/support/StoredRar.h"
#include "tests/support/TestSupport.h"

#include <QDir>
#include <QDirIterator>
#include <QFile>
#include <QFileInfo>
#include <QPushButton>
#include <QTest>

// Each call consumes one queued answer from the front; once the queue runs dry every further call
// returns an empty list.
QStringList ScriptedChooser::openFiles(QWidget *, const QString &, const QStringList &)
{
    if (openAnswers.empty())
        return {};
    const QStringList answer = openAnswers.front();
    openAnswers.pop_front();
    return answer;
}

std::optional<FileChooser::SaveAnswer> ScriptedChooser::saveFile(QWidget *, const QString &,
                                                                 const QStringList &)
{
    // A queued nullopt is consumed and answered with nullopt, so it scripts exactly one refusal
    // and leaves the next answer queued; an empty queue also yields nullopt.
    if (saveAnswers.empty() || !saveAnswers.front()) {
        if (!saveAnswers.empty())
            saveAnswers.pop_front();
        return std::nullopt;
    }
    SaveAnswer answer{*saveAnswers.front(), 1};
    saveAnswers.pop_front();
    return answer;
}

void HelperFixture::SetUp()
{
    m_root = std::make_unique<QTemporaryDir>();
    ASSERT_TRUE(m_root->isValid());
    // The previous values are kept so TearDown can put them back after this test.
    m_savedConfig = qgetenv("XDG_CONFIG_HOME");
    m_savedTemp = qgetenv("TMPDIR");
    // settingsFolder() lies under this config folder, so anything the program saves as settings
    // ends up inside the temporary root.
    qputenv("XDG_CONFIG_HOME", (root() + "config").toUtf8());
    qputenv("TMPDIR", (root() + "tmp").toUtf8());
    // TMPDIR now points here, and the folder must exist before anything creates temporary files in
    // it.
    QDir().mkpath(root() + "tmp");
    QDir().mkpath(work());
    QDir().mkpath(settingsFolder());

    const QString build = TestSupport::buildFolder();
    ASSERT_TRUE(QDir().mkpath(programFolder()));
    // The name filters pick the .so modules, ZipSFX.bin and the Languages folder; Dirs is needed
    // so the Languages entry is matched as well.
    const QStringList shipped = QDir(build).entryList(
        {QStringLiteral("*.so"), QStringLiteral("ZipSFX.bin"), QStringLiteral("Languages")},
        QDir::Files | QDir::Dirs | QDir::NoDotAndDotDot);
    // The entries are symbolic links rather than copies, and the link results go unchecked; the
    // two assertions below test the entries the tests depend on.
    for (const QString &name : shipped)
        QFile::link(build + name, programFolder() + name);
    ASSERT_TRUE(QFileInfo::exists(programFolder() + "Languages/english.lng"))
        << "the build folder has no language files (target kestra_data)";
    ASSERT_TRUE(QFileInfo::exists(programFolder() + "unzdll.so"))
        << "the build folder has no modules";
    // The script overwrites the record with its argument count, then appends each argument on its
    // own line; started with "a b" and "c", it leaves "2\na b\nc\n".
    TestSupport::writeFile(programFolder() + "kestra",
                           "#!/bin/sh\necho $# > \"" + kestraRecord().toUtf8() +
                               "\"\nfor a in \"$@\"; do echo \"$a\" >> \"" +
                               kestraRecord().toUtf8() + "\"; done\n");
    // The script only runs if the owner-execute bit is set.
    QFile::setPermissions(programFolder() + "kestra",
                          QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner);
    // These three global hooks stay in place until TearDown clears them.
    Folders::setProgramFolderOverride(programFolder());
    Prompts::set(&prompts);
    FileChooser::set(&chooser);
}

void HelperFixture::TearDown()
{
    // The form is destroyed first, while the prompts and chooser it was built with are still
    // installed.
    m_form.reset();
    FileChooser::set(nullptr);
    Prompts::set(nullptr);
    Folders::setProgramFolderOverride(QString());
    qputenv("XDG_CONFIG_HOME", m_savedConfig);
    qputenv("TMPDIR", m_savedTemp);
}

Dummy::TMainForm &HelperFixture::start(const QStringList &arguments)
{
    // Any form left from an earlier start in the same test is destroyed and replaced.
    m_form = std::make_unique<Dummy::TMainForm>(arguments);
    // The window is shown only when Dispatch returns true; dispatched() reports that result to the
    // test.
    m_dispatched = m_form->Dispatch();
    if (m_dispatched)
        m_form->show();
    return *m_form;
}

void HelperFixture::click(const char *button)
{
    // A failed ASSERT here ends only click, but the failure is still recorded against the test.
    auto *widget = child<QPushButton>(button);
    ASSERT_NE(widget, nullptr) << button;
    ASSERT_TRUE(widget->isEnabled()) << button;
    QTest::mouseClick(widget, Qt::LeftButton);
}

QStringList HelperFixture::errorBoxes() const
{
    QStringList texts;
    for (const ScriptedPrompts::Question &question : prompts.asked)
        if (question.kind == QLatin1String("message"))
            texts << question.text;
    return texts;
}

QMap<QString, QByteArray> HelperFixture::filesBelow(const QString &folder)
{
    QMap<QString, QByteArray> files;
    // Hidden entries are included so dot files are counted; folders themselves are left out and
    // only their files appear, keyed as in "sub/a.bin".
    QDirIterator it(folder, QDir::Files | QDir::Hidden | QDir::NoDotAndDotDot,
                    QDirIterator::Subdirectories);
    while (it.hasNext()) {
        const QString path = it.next();
        files.insert(QDir(folder).relativeFilePath(path), TestSupport::readFile(path));
    }
    return files;
}

QStringList HelperFixture::namesBelow(const QString &folder)
{
    QStringList names;
    QDirIterator it(folder, QDir::AllEntries | QDir::Hidden | QDir::NoDotAndDotDot,
                    QDirIterator::Subdirectories);
    while (it.hasNext()) {
        const QString path = it.next();
        // A folder is listed as, for example, "sub/", and its contents appear as separate entries.
        names << QDir(folder).relativeFilePath(path) +
                     (QFileInfo(path).isDir() ? QStringLiteral("/") : QString());
    }
    names.sort();
    return names;
}

void HelperFixture::writeFiles(const QString &folder, const QMap<QString, QByteArray> &files)
{
    // A slash is added only when folder lacks one, so "w" and "w/" give the same paths.
    for (auto it = files.cbegin(); it != files.cend(); ++it)
        TestSupport::writeFile(
            (folder.endsWith(QLatin1Char('/')) ? folder : folder + QLatin1Char('/')) + it.key(),
            it.value());
}

bool HelperFixture::makeArchive(const QString &archive, const QMap<QString, QByteArray> &files)
{
    // The archive's parent folder is created first, for every kind of archive.
    QDir().mkpath(QFileInfo(archive).absolutePath());
    // RAR archives are built in memory by StoredRar, and every entry gets the same fixed
    // timestamp.
    if (archive.endsWith(QLatin1String(".rar"))) {
        std::vector<StoredRar::Entry> entries;
        for (auto it = files.cbegin(); it != files.cend(); ++it)
            entries.push_back(
                {it.key().toUtf8(), it.value(), StoredRar::dosTime(2024, 5, 6, 7, 8, 10)});
        TestSupport::writeFile(archive, StoredRar::archive(entries));
        return true;
    }
    // The function returns false only when bsdtar is absent.
    if (!TestSupport::haveTool("bsdtar"))
        return false;
    QTemporaryDir scratch;
    writeFiles(scratch.path(), files);
    // -a chooses the format from the archive's suffix, and -C makes the stored names relative to
    // the scratch folder, so they match the map keys.
    QStringList arguments{QStringLiteral("-a"), QStringLiteral("-cf"), archive,
                          QStringLiteral("-C"), scratch.path()};
    arguments << files.keys();
    QByteArray output;
    // A bsdtar failure is recorded as a test failure, but the function still returns true.
    if (run(QStringLiteral("bsdtar"), arguments, &output) != 0)
        ADD_FAILURE() << "bsdtar could not make " << archive.toStdString() << ": "
                      << output.toStdString();
    return true;
}

QStringList HelperFixture::listArchive(const QString &archive)
{
    QByteArray output;
    // A failed listing returns one sentinel name, so any comparison with the expected names fails
    // visibly.
    if (run(QStringLiteral("bsdtar"), {QStringLiteral("-tf"), archive}, &output) != 0)
        return {QStringLiteral("<unreadable>")};
    QStringList names;
    // The empty line after the final newline is dropped, and so are folder entries, which end in
    // '/'.
    for (const QString &line : QString::fromUtf8(output).split(QLatin1Char('\n')))
        if (!line.isEmpty() && !line.endsWith(QLatin1Char('/')))
            names << line;
    names.sort();
    return names;
}

int HelperFixture::run(const QString &tool, const QStringList &arguments, QByteArray *output)
{
    return TestSupport::runTool(QString(), tool, arguments, output);
}
