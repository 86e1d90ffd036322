// The command lines that kestra writes into the file managers' menu files, taken from those files
// in a private home and run as the file manager would run them: the quick add as the built dummy
// program itself, the extractions (whose window waits for "OK") through the same window
// in-process with the arguments the command line gives.

#include "app/config/ContextMenu.h"
#include "app/config/FileAssociations.h"
#include "platform/DesktopAssociations.h"
#include "platform/ServiceMenus.h"
#include "tests/helper/HelperFixture.h"
#include "tests/support/TestSupport.h"

#include <QFileInfo>
#include <QProcess>
#include <QRegularExpression>

namespace {

// A desktop-entry string value with its escapes undone.
QString unescapeEntryString(const QString &value)
{
    QString text;
    for (qsizetype i = 0; i < value.size(); ++i) {
        if (value[i] != QLatin1Char('\\') || i + 1 == value.size()) {
            text += value[i];
            continue;
        }
        const QChar next = value[++i];
        text += next == 's'   ? QChar(' ')
                : next == 'n' ? QChar('\n')
                : next == 't' ? QChar('\t')
                : next == 'r' ? QChar('\r')
                              : next;
    }
    return text;
}

// Splits a command at blanks outside double quotes; inside them a backslash keeps the next
// character (the quoting rules of Exec lines, which Thunar's shell-style parsing shares). Each
// argument that is exactly "%f" or "%F" becomes the selected paths; "%%" becomes "%".
QStringList expandCommand(const QString &command, const QStringList &selection)
{
    QStringList words;
    QString word;
    bool inWord = false, quoted = false;
    for (qsizetype i = 0; i < command.size(); ++i) {
        const QChar c = command[i];
        if (quoted) {
            if (c == QLatin1Char('\\') && i + 1 < command.size())
                word += command[++i];
            else if (c == QLatin1Char('"'))
                quoted = false;
            else
                word += c;
        } else if (c == QLatin1Char('"')) {
            quoted = inWord = true;
        } else if (c == QLatin1Char(' ')) {
            if (inWord)
                words << word;
            word.clear();
            inWord = false;
        } else {
            word += c;
            inWord = true;
        }
    }
    if (inWord)
        words << word;
    QStringList arguments;
    for (const QString &w : std::as_const(words)) {
        if (w == QLatin1String("%F"))
            arguments << selection;
        else if (w == QLatin1String("%f"))
            arguments << selection.first();
        else
            arguments << QString(w).replace(QLatin1String("%%"), QLatin1String("%"));
    }
    return arguments;
}

QString readText(const QString &file)
{
    return QString::fromUtf8(TestSupport::readFile(file));
}

// The Exec line of an action of a KDE service menu.
QString kdeCommand(const QString &menuFile, const QString &id)
{
    const QString text = readText(menuFile);
    const qsizetype section = text.indexOf(QStringLiteral("[Desktop Action ") + id + ']');
    if (section < 0)
        return {};
    const QRegularExpression exec(QStringLiteral("^Exec=(.*)$"),
                                  QRegularExpression::MultilineOption);
    const QRegularExpressionMatch match = exec.match(text, section);
    return match.hasMatch() ? unescapeEntryString(match.captured(1)) : QString();
}

QString firstExecLine(const QString &actionFile)
{
    const QRegularExpression exec(QStringLiteral("^Exec=(.*)$"),
                                  QRegularExpression::MultilineOption);
    const QRegularExpressionMatch match = exec.match(readText(actionFile));
    return match.hasMatch() ? unescapeEntryString(match.captured(1)) : QString();
}

QString thunarCommand(const QString &ucaFile, const QString &id)
{
    const QRegularExpression action(
        QStringLiteral("<action>(?:(?!</action>).)*<unique-id>kestra-") + id +
            QStringLiteral("</unique-id>(?:(?!</action>).)*<command>([^<]*)</command>"),
        QRegularExpression::DotMatchesEverythingOption);
    const QRegularExpressionMatch match = action.match(readText(ucaFile));
    if (!match.hasMatch())
        return {};
    QString text = match.captured(1);
    text.replace(QLatin1String("&quot;"), QLatin1String("\""))
        .replace(QLatin1String("&lt;"), QLatin1String("<"))
        .replace(QLatin1String("&gt;"), QLatin1String(">"))
        .replace(QLatin1String("&amp;"), QLatin1String("&"));
    return text;
}

class ContextMenuRun : public HelperFixture
{
protected:
    void SetUp() override
    {
        HelperFixture::SetUp();
        m_savedData = qgetenv("XDG_DATA_HOME");
        qputenv("XDG_DATA_HOME", (root() + "data").toUtf8());
        // Every entry on; the menus point at the built programs.
        ASSERT_TRUE(ContextMenu::Register(
            ShellSettings{}, build() + QStringLiteral("Languages/english.lng"), build()));
    }
    void TearDown() override
    {
        ContextMenu::Unregister();
        qputenv("XDG_DATA_HOME", m_savedData);
        HelperFixture::TearDown();
    }

    static QString build() { return TestSupport::buildFolder(); }

    // menu -> the command of the entry with setting id in that file manager's file.
    std::vector<std::pair<const char *, QString>> commands(const QString &id, bool archives) const
    {
        const QString kdeFile = ServiceMenus::kdeServiceMenuFolder() +
                                (archives ? QStringLiteral("kestra-archives.desktop")
                                          : QStringLiteral("kestra-files.desktop"));
        return {
            {"dolphin", kdeCommand(kdeFile, id)},
            {"nemo",
             firstExecLine(ServiceMenus::nemoActionFolder() + "kestra-" + id + ".nemo_action")},
            {"thunar", thunarCommand(ServiceMenus::thunarActionsFile(), id)},
        };
    }

private:
    QByteArray m_savedData;
};

// "Create archive [FILE NAME]" runs the built dummy, which adds at once and ends.
TEST_F(ContextMenuRun, QuickAddRunsTheBuiltProgram)
{
    if (!TestSupport::haveTool("bsdtar"))
        SKIP_MISSING_PEER() << "bsdtar lists the archives";
    for (const auto &[menu, command] : commands(QStringLiteral("add1"), false)) {
        SCOPED_TRACE(menu);
        ASSERT_FALSE(command.isEmpty());
        const QString d = work() + menu + QStringLiteral(" files/");
        writeFiles(d, {{"report.txt", "numbers"}, {"pics/a b.png", "png"}, {"pics/.k", "k"}});
        const QStringList argv = expandCommand(command, {d + "report.txt", d + "pics"});
        ASSERT_EQ(argv.value(0), build() + "dummy");
        EXPECT_EQ(argv.value(1), "/add2");

        QProcess dummy;
        QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
        environment.insert("QT_QPA_PLATFORM", "offscreen");
        environment.insert("XDG_CONFIG_HOME", root() + "config");
        environment.insert("TMPDIR", root() + "tmp");
        dummy.setProcessEnvironment(environment);
        dummy.setProcessChannelMode(QProcess::MergedChannels);
        dummy.start(argv.first(), argv.mid(1));
        const bool finished = dummy.waitForFinished(60000);
        if (!finished)
            dummy.kill();
        ASSERT_TRUE(finished) << "dummy did not end: " << dummy.readAll().toStdString();
        EXPECT_EQ(dummy.exitStatus(), QProcess::NormalExit);
        EXPECT_EQ(dummy.exitCode(), 0) << dummy.readAll().toStdString();
        const QString archive = d + QStringLiteral("%1 files.zip").arg(menu);
        EXPECT_EQ(listArchive(archive), (QStringList{"pics/.k", "pics/a b.png", "report.txt"}));
    }
}

// "Extract all files here" and "Extract all files to..." give dummy the archive; "OK" extracts.
TEST_F(ContextMenuRun, ExtractEntriesGiveTheArchive)
{
    for (const char *id : {"ext3", "ext2"}) {
        for (const auto &[menu, command] : commands(QLatin1String(id), true)) {
            SCOPED_TRACE(std::string(id) + " " + menu);
            ASSERT_FALSE(command.isEmpty());
            const QString d = work() + id + "/" + menu + QStringLiteral(" archives/");
            if (!makeArchive(d + "my data.tar.gz", {{"in/side.txt", "inside"}}))
                SKIP_MISSING_PEER() << "bsdtar makes the archive";
            const QStringList argv = expandCommand(command, {d + "my data.tar.gz"});
            ASSERT_EQ(argv.value(0), build() + "dummy");
            EXPECT_TRUE(QFileInfo(argv.value(0)).isExecutable());
            EXPECT_EQ(argv.size(), 3);

            start(argv.mid(1));
            ASSERT_TRUE(dispatched());
            EXPECT_EQ(form().ShellSwitch, QLatin1String(id) == "ext3" ? "/ext1" : "/ext2");
            click("Button1");
            EXPECT_EQ(filesBelow(d + "my data"),
                      (QMap<QString, QByteArray>{{"in/side.txt", "inside"}}));
            EXPECT_EQ(form().exitCode(), 0);
        }
    }
}

// "Create archive [FILE NAME] + [OPTIONS]" and "Add file/folder to an archive...": the options
// page with the archive the selection proposes, or the existing archive the user picks.
TEST_F(ContextMenuRun, AddEntriesGiveTheArchive)
{
    if (!TestSupport::haveTool("bsdtar"))
        SKIP_MISSING_PEER() << "bsdtar makes and lists the archives";
    for (const char *id : {"add4", "add3"}) {
        for (const auto &[menu, command] : commands(QLatin1String(id), false)) {
            SCOPED_TRACE(std::string(id) + " " + menu);
            ASSERT_FALSE(command.isEmpty());
            const QString d = work() + id + "/" + menu + QStringLiteral(" files/");
            writeFiles(d, {{"notes.txt", "n"}, {"pics/p.png", "p"}});
            const QStringList argv = expandCommand(command, {d + "notes.txt", d + "pics"});
            ASSERT_EQ(argv.value(0), build() + "dummy");

            start(argv.mid(1));
            ASSERT_TRUE(dispatched());
            QString archive = d + QStringLiteral("%1 files.zip").arg(menu);
            QStringList expected{"notes.txt", "pics/p.png"};
            if (QLatin1String(id) == "add3") {
                EXPECT_EQ(form().ShellSwitch, "/add4");
                archive = d + "existing.zip";
                ASSERT_TRUE(makeArchive(archive, {{"old.txt", "o"}}));
                expected = QStringList{"notes.txt", "old.txt", "pics/p.png"}; // sorted
                chooser.openAnswers.push_back({archive});
                click("FileButton");
            } else {
                EXPECT_EQ(form().ShellSwitch, "/add1");
            }
            click("Button4");
            EXPECT_EQ(listArchive(archive), expected);
            EXPECT_EQ(form().exitCode(), 0);
        }
    }
}

// A skin file opened from the desktop: the association's command line starts dummy with the
// file, and dummy starts kestra from its own folder without it, then ends by itself. A copy of
// dummy runs beside the stand-in kestra of the private program folder.
TEST_F(ContextMenuRun, SkinFileStartsKestraWithoutTheFile)
{
    ASSERT_TRUE(QFile::copy(build() + "dummy", programFolder() + "dummy"));
    QFile::setPermissions(programFolder() + "dummy",
                          QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner);
    ASSERT_TRUE(
        FileAssociations::associateOwnDataFiles(programFolder(), programFolder() + "Icons/"));
    const QString entry = firstExecLine(DesktopAssociations::dataHome() +
                                        QStringLiteral("applications/kestra-dummy.desktop"));
    ASSERT_FALSE(entry.isEmpty());
    TestSupport::writeFile(work() + "blue sky.ksk", "[skin]\n");
    const QStringList argv = expandCommand(entry, {work() + "blue sky.ksk"});
    ASSERT_EQ(argv, (QStringList{programFolder() + "dummy", work() + "blue sky.ksk"}));

    QProcess dummy;
    QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
    environment.insert("QT_QPA_PLATFORM", "offscreen");
    environment.insert("XDG_CONFIG_HOME", root() + "config");
    environment.insert("TMPDIR", root() + "tmp");
    dummy.setProcessEnvironment(environment);
    dummy.start(argv.first(), argv.mid(1));
    const bool finished = dummy.waitForFinished(30000);
    if (!finished)
        dummy.kill();
    ASSERT_TRUE(finished) << "dummy did not end after starting kestra";
    EXPECT_EQ(dummy.exitCode(), 0);
    EXPECT_EQ(TestSupport::readFile(kestraRecord()), "0\n");
}

} // namespace
