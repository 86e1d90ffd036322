// Writes through kestra-cli that never lose or leak: encryption honoured or refused, one writer
// at a time, a kill that leaves no child and no stray file, a full disk that changes nothing,
// modes, owners and symlinked archives kept, and the password routes that stay off the command
// line. The built program runs as a child process.

#include "engine/CakDir2.h"
#include "engine/KestraError.h"
#include "platform/ScriptedPrompts.h"
#include "platform/files/FileLock.h"
#include "tests/support/TestSupport.h"

#include <QDir>
#include <QDirIterator>
#include <QElapsedTimer>
#include <QFile>
#include <QFileInfo>
#include <QProcess>
#include <QProcessEnvironment>
#include <QRandomGenerator>
#include <QRegularExpression>
#include <QTemporaryDir>
#include <QThread>
#include <csignal>
#include <gtest/gtest.h>
#include <sys/mount.h>
#include <sys/stat.h>
#include <unistd.h>

namespace {

// The outcome of one kestra-cli run. exitCode stays -1 when the run timed out or the process did
// not exit normally, so a crash never looks like success or like a specific failure code.
struct CliResult
{
    int exitCode = -1;
    QString out;
    QString err;
};

// Uses the program in TestSupport's build folder when one is given, joined to "kestra-cli" without
// a separator. Otherwise it uses the path compiled in as KESTRA_CLI_PROGRAM.
QString cliProgram()
{
    const QString buildFolder = TestSupport::buildFolder();
    return buildFolder.isEmpty() ? QStringLiteral(KESTRA_CLI_PROGRAM)
                                 : buildFolder + QStringLiteral("kestra-cli");
}

// Starts kestra-cli in folder with extra environment; input is written to its stdin.
void startCli(QProcess &process, const QStringList &arguments, const QString &folder,
              const QMap<QString, QString> &environment = {}, const QByteArray &input = {})
{
    // KESTRA_PASSWORD is removed from the inherited environment so a password set in the shell
    // running the tests cannot reach the child. The test's own variables are inserted afterwards,
    // so a test can still set it on purpose.
    QProcessEnvironment variables = QProcessEnvironment::systemEnvironment();
    variables.remove(QStringLiteral("KESTRA_PASSWORD"));
    for (auto it = environment.begin(); it != environment.end(); ++it)
        variables.insert(it.key(), it.value());
    process.setProcessEnvironment(variables);
    process.setWorkingDirectory(folder);
    process.start(cliProgram(), arguments);
    // Closing the write channel after the input gives the child end of input, so a read on stdin
    // (for --password-fd 0 or a question) returns instead of waiting. With no input, stdin is at
    // its end at once.
    process.write(input);
    process.closeWriteChannel();
}

CliResult finish(QProcess &process)
{
    CliResult result;
    // Waits up to two minutes (120000 ms). On timeout the child is killed and reaped, a failure is
    // recorded, and the result keeps its -1 exit code and empty output.
    if (!process.waitForFinished(120000)) {
        process.kill();
        process.waitForFinished();
        ADD_FAILURE() << "kestra-cli did not finish";
        return result;
    }
    // A crash or kill gives -1 rather than whatever exit code Qt reports for an abnormal exit.
    result.exitCode = process.exitStatus() == QProcess::NormalExit ? process.exitCode() : -1;
    result.out = QString::fromUtf8(process.readAllStandardOutput());
    result.err = QString::fromUtf8(process.readAllStandardError());
    return result;
}

CliResult runCli(const QStringList &arguments, const QString &folder,
                 const QMap<QString, QString> &environment = {}, const QByteArray &input = {})
{
    QProcess process;
    startCli(process, arguments, folder, environment, input);
    return finish(process);
}

// Renders the exit code, stdout and stderr for failure messages.
std::string describe(const CliResult &result)
{
    return ("exit " + QString::number(result.exitCode) + "\nstdout:\n" + result.out +
            "\nstderr:\n" + result.err)
        .toStdString();
}

// Deterministic pseudo-random bytes: the same seed gives the same content, and different seeds
// give different files. Only size / 4 whole 32-bit words are filled, so for 300000 bytes all 75000
// words are set; for a size that is not a multiple of 4, the last one to three bytes stay zero.
// Random data barely compresses, so archives stay roughly as big as their input.
QByteArray randomBytes(qsizetype size, quint32 seed)
{
    QByteArray bytes(size, '\0');
    QRandomGenerator generator(seed);
    generator.fillRange(reinterpret_cast<quint32 *>(bytes.data()), size / 4);
    return bytes;
}

// Every file below folder (hidden ones too), relative, sorted.
QStringList filesBelow(const QString &folder)
{
    QStringList found;
    // Hidden and system entries are included so leftover temporaries whose names begin with a dot
    // are seen too. Directories themselves are not listed.
    QDirIterator it(folder, QDir::Files | QDir::Hidden | QDir::System,
                    QDirIterator::Subdirectories);
    while (it.hasNext())
        found << QDir(folder).relativeFilePath(it.next());
    found.sort();
    return found;
}

// The entry names kestra-cli lists for archive ("folder/name" per line, from --json).
QStringList listedNames(const QString &archive, const QString &folder)
{
    // The exit code is not checked: a listing that fails yields an empty list, which the callers'
    // counts and comparisons then reject.
    const CliResult listed =
        runCli({QStringLiteral("list"), QStringLiteral("--json"), archive}, folder);
    QStringList names;
    // Captures the value of each "name" key in the JSON text. Sorting afterwards makes the result
    // comparable with fixed lists whatever order kestra-cli lists in.
    const QRegularExpression name(QStringLiteral("\"name\":\\s*\"([^\"]*)\""));
    for (auto it = name.globalMatch(listed.out); it.hasNext();)
        names << it.next().captured(1);
    names.sort();
    return names;
}

// The stat result is not checked, and the zero-initialised struct makes a missing file read as
// mode 0. The 07777 mask keeps the permission bits plus setuid, setgid and sticky, and drops the
// file type.
mode_t modeOf(const QString &path)
{
    struct stat info
    {
    };
    ::stat(QFile::encodeName(path).constData(), &info);
    return info.st_mode & 07777;
}

// Adds file (relative to folder) to archive through the directory in this process, answering
// "yes" to its question: a new .RS archive is created only after asking, and kestra-cli has no
// terminal here to answer it. False when the add failed.
bool addInProcess(const QString &archive, const QString &folder, const QString &file)
{
    // ScriptedPrompts answers the one expected question with Yes. ScopedPrompts installs it for
    // this function's scope only.
    ScriptedPrompts prompts;
    prompts.buttonAnswers.push_back(Prompts::Button::Yes);
    ScopedPrompts scope(&prompts);
    TCakDir2 dir;
    bool failed = false;
    // Any MtError message marks the add as failed, and the flag stays set because it is only ever
    // ORed. Other message types are ignored.
    dir.OnCMessage = [&failed](void *, int, int, MessageType type, const QString &) {
        failed = failed || type == MtError;
    };
    dir.SetArchiveNameOnly(archive);
    dir.AddOptions.Files = {folder + QLatin1Char('/') + file};
    try {
        // A KestraError thrown by the add counts as failure, just as an error message does.
        dir.Add();
    } catch (const KestraError &) {
        return false;
    }
    return !failed;
}

// Makes archive hold file: a new .RS archive in this process, any other kind by kestra-cli.
void addFirst(const QString &archive, const QString &folder, const QString &file)
{
    // The check is on the lowercase ".rs" suffix only. A failed ASSERT here returns from this
    // helper alone; the calling test keeps running with the failure recorded.
    if (archive.endsWith(QLatin1String(".rs"))) {
        ASSERT_TRUE(addInProcess(folder + QLatin1Char('/') + archive, folder, file));
        return;
    }
    // kestra-cli runs in folder, so archive and file are resolved relative to it.
    const CliResult added = runCli({QStringLiteral("add"), archive, file}, folder);
    ASSERT_EQ(added.exitCode, 0) << describe(added);
}

class WriteSafetyTest : public ::testing::Test
{
protected:
    // Each test gets a fresh temporary work folder, removed with its contents when m_temp is
    // destroyed. The test stops early if kestra-cli is not an executable file.
    void SetUp() override
    {
        ASSERT_TRUE(m_temp.isValid());
        m_work = m_temp.path();
        ASSERT_TRUE(QFileInfo(cliProgram()).isExecutable()) << cliProgram().toStdString();
    }

    // Writes bytes below the work folder and returns the relative name unchanged, so the call can
    // be used directly as a kestra-cli argument.
    QString file(const QString &relative, const QByteArray &bytes)
    {
        TestSupport::writeFile(m_work + QLatin1Char('/') + relative, bytes);
        return relative;
    }

    QTemporaryDir m_temp;
    QString m_work;
};

// --- 1. Encryption honoured or refused --------------------------------------------------------

TEST_F(WriteSafetyTest, EncryptionIsRefusedWhereTheKindCannotAndNothingIsWritten)
{
    file(QStringLiteral("secret.txt"), "the plain words");
    // Each kind is tried as a new archive. Checking that no file exists shows the refusal comes
    // before anything is created.
    for (const char *name : {"a.tar", "a.tgz", "a.cab", "a.rs"}) {
        const CliResult added = runCli({QStringLiteral("add"), QStringLiteral("--encrypt"),
                                        QStringLiteral("--password"), QStringLiteral("pw"),
                                        QString::fromLatin1(name), QStringLiteral("secret.txt")},
                                       m_work);
        EXPECT_EQ(added.exitCode, 1) << name << describe(added);
        EXPECT_TRUE(added.err.contains(QStringLiteral("cannot be encrypted"))) << describe(added);
        EXPECT_FALSE(QFileInfo::exists(m_work + QLatin1Char('/') + QLatin1String(name))) << name;
    }
    // An existing archive is left byte for byte.
    ASSERT_EQ(runCli({QStringLiteral("add"), QStringLiteral("a.tar"), QStringLiteral("secret.txt")},
                     m_work)
                  .exitCode,
              0);
    const QByteArray before = TestSupport::readFile(m_work + QStringLiteral("/a.tar"));
    // This refusal takes the password from the environment rather than --password, so the refusal
    // is shown not to depend on the route.
    EXPECT_EQ(runCli({QStringLiteral("add"), QStringLiteral("--encrypt"), QStringLiteral("a.tar"),
                      QStringLiteral("secret.txt")},
                     m_work, {{QStringLiteral("KESTRA_PASSWORD"), QStringLiteral("pw")}})
                  .exitCode,
              1);
    EXPECT_EQ(TestSupport::readFile(m_work + QStringLiteral("/a.tar")), before);
}

TEST_F(WriteSafetyTest, SevenZipAndZipAreEncryptedWithThePasswordFromEachRoute)
{
    // The archives are checked only by reading them back with 7zz, so the test is skipped without
    // it.
    if (!TestSupport::haveTool("7zz"))
        SKIP_MISSING_PEER() << "7zz reads the archives back";
    file(QStringLiteral("secret.txt"), "the plain words");
    struct Case
    {
        const char *archive;
        QStringList options;
        QMap<QString, QString> environment;
        QByteArray input;
        bool namesHidden;
    };
    // Four routes are covered: the password on descriptor 0 fed through stdin, KESTRA_PASSWORD,
    // --password with --encrypt-names, and descriptor 0 for zip. The zip input ends in CR LF, so
    // the later 7zz read with "pw 7" succeeds only if the trailing CR and LF are not taken as part
    // of the password.
    const Case cases[] = {
        {"fd.7z", {QStringLiteral("--password-fd"), QStringLiteral("0")}, {}, "pw 7\n", false},
        {"env.7z", {}, {{QStringLiteral("KESTRA_PASSWORD"), QStringLiteral("pw 7")}}, {}, false},
        {"names.7z",
         {QStringLiteral("--encrypt-names"), QStringLiteral("--password"), QStringLiteral("pw 7")},
         {},
         {},
         true},
        {"fd.zip", {QStringLiteral("--password-fd"), QStringLiteral("0")}, {}, "pw 7\r\n", false},
    };
    for (const Case &c : cases) {
        const QString archive = QString::fromLatin1(c.archive);
        QStringList arguments{QStringLiteral("add"), QStringLiteral("--encrypt")};
        arguments << c.options << archive << QStringLiteral("secret.txt");
        const CliResult added = runCli(arguments, m_work, c.environment, c.input);
        ASSERT_EQ(added.exitCode, 0) << c.archive << describe(added);

        // Without the password nothing comes out; with it, the words.
        QProcess peer;
        peer.setWorkingDirectory(m_work);
        // -pnot-it supplies a wrong password: 7zz must fail and print none of the plain text on
        // stdout.
        peer.start(QStringLiteral("7zz"), {QStringLiteral("x"), QStringLiteral("-so"),
                                           QStringLiteral("-pnot-it"), archive});
        peer.waitForFinished(60000);
        EXPECT_NE(peer.exitCode(), 0) << c.archive;
        EXPECT_FALSE(peer.readAllStandardOutput().contains("the plain words")) << c.archive;
        // QProcess passes "-ppw 7" as one argument, so the space is part of the password and no
        // shell quoting is involved.
        peer.start(QStringLiteral("7zz"),
                   {QStringLiteral("x"), QStringLiteral("-so"), QStringLiteral("-ppw 7"), archive});
        peer.waitForFinished(60000);
        EXPECT_EQ(peer.exitCode(), 0) << c.archive;
        EXPECT_EQ(peer.readAllStandardOutput(), QByteArray("the plain words")) << c.archive;

        // The bare -p with stdin closed gives 7zz no password to read. The listing therefore shows
        // the entry name only when names are stored unencrypted.
        peer.start(QStringLiteral("7zz"), {QStringLiteral("l"), QStringLiteral("-p"), archive});
        peer.closeWriteChannel();
        peer.waitForFinished(60000);
        EXPECT_EQ(peer.readAllStandardOutput().contains("secret.txt"), !c.namesHidden) << c.archive;
    }

    // Reading back through kestra-cli with the password from the environment.
    const QString out = m_work + QStringLiteral("/out");
    // Extracts env.7z, one of the archives written above, so this also checks that kestra-cli
    // reads its own encrypted output.
    const CliResult extracted =
        runCli({QStringLiteral("extract"), QStringLiteral("-o"), out, QStringLiteral("env.7z")},
               m_work, {{QStringLiteral("KESTRA_PASSWORD"), QStringLiteral("pw 7")}});
    EXPECT_EQ(extracted.exitCode, 0) << describe(extracted);
    EXPECT_EQ(TestSupport::readFile(out + QStringLiteral("/secret.txt")), "the plain words");
}

TEST_F(WriteSafetyTest, PasswordRoutesAreCheckedBeforeAnythingIsWritten)
{
    file(QStringLiteral("f.txt"), "x");
    struct Case
    {
        QStringList arguments;
        int exitCode;
        const char *said;
    };
    // Exit code 2 marks option mistakes found before any work. Exit code 1 is expected for
    // descriptor 57, which parses as a number but gives the child no password.
    const Case cases[] = {
        {{QStringLiteral("add"), QStringLiteral("--password"), QStringLiteral("a"),
          QStringLiteral("--password-fd"), QStringLiteral("0"), QStringLiteral("a.zip"),
          QStringLiteral("f.txt")},
         2,
         "exclude each other"},
        {{QStringLiteral("add"), QStringLiteral("--password-fd"), QStringLiteral("nine"),
          QStringLiteral("a.zip"), QStringLiteral("f.txt")},
         2,
         "file descriptor"},
        {{QStringLiteral("add"), QStringLiteral("--encrypt"), QStringLiteral("--password-fd"),
          QStringLiteral("57"), QStringLiteral("a.zip"), QStringLiteral("f.txt")},
         1,
         "descriptor 57"},
        {{QStringLiteral("add"), QStringLiteral("--encrypt"), QStringLiteral("a.zip"),
          QStringLiteral("f.txt")},
         2,
         "needs a password"},
        {{QStringLiteral("add"), QStringLiteral("--encrypt-names"), QStringLiteral("--password"),
          QStringLiteral("p"), QStringLiteral("a.zip"), QStringLiteral("f.txt")},
         2,
         "for 7z archives"},
    };
    for (const Case &c : cases) {
        const CliResult result = runCli(c.arguments, m_work);
        EXPECT_EQ(result.exitCode, c.exitCode) << describe(result);
        EXPECT_TRUE(result.err.contains(QLatin1String(c.said))) << describe(result);
        // After every case, including those ending with exit code 2, a.zip must not exist.
        EXPECT_FALSE(QFileInfo::exists(m_work + QStringLiteral("/a.zip")));
    }
}

// --- 2. One writer at a time ------------------------------------------------------------------

TEST_F(WriteSafetyTest, ConcurrentWritersLoseNothing)
{
    // 7z is checked only when 7zz is installed. Its absence is recorded as a failure rather than a
    // skip, and the other kinds still run.
    QStringList kinds{QStringLiteral("zip"), QStringLiteral("tar"), QStringLiteral("rs")};
    if (TestSupport::haveTool("7zz"))
        kinds << QStringLiteral("7z");
    else
        ADD_FAILURE_AT(__FILE__, __LINE__) << "7zz missing: 7z writers not checked";
    for (const QString &kind : kinds) {
        const QString archive = QStringLiteral("c.") + kind;
        // The seed file gives the archive one entry before any concurrent writer starts. For .rs
        // this goes through addInProcess.
        addFirst(archive, m_work, file(QStringLiteral("seed") + kind, "seed"));
        for (int round = 0; round < 4; ++round) {
            // Seeds round and round + 100 keep every file's bytes distinct. At 300000 bytes each,
            // the two writes are long enough to overlap.
            const QString one = file(QStringLiteral("one%1%2.bin").arg(kind).arg(round),
                                     randomBytes(300000, quint32(round)));
            const QString two = file(QStringLiteral("two%1%2.bin").arg(kind).arg(round),
                                     randomBytes(300000, quint32(round + 100)));
            QProcess first, second;
            // Both processes are started before either is waited on, so their adds run at the same
            // time on the same archive.
            startCli(first, {QStringLiteral("add"), archive, one}, m_work);
            startCli(second, {QStringLiteral("add"), archive, two}, m_work);
            const CliResult a = finish(first), b = finish(second);
            EXPECT_EQ(a.exitCode, 0) << kind.toStdString() << describe(a);
            EXPECT_EQ(b.exitCode, 0) << kind.toStdString() << describe(b);
        }
        const QStringList names = listedNames(archive, m_work);
        // One seed entry plus two per round over four rounds gives 1 + 4 × 2 = 9 names. Fewer
        // means one writer's entry was lost.
        EXPECT_EQ(names.size(), 9) << kind.toStdString() << " " << names.join(' ').toStdString();
    }
}

TEST_F(WriteSafetyTest, ASecondWriterWaitsOrEndsAtOnceWithNoWait)
{
    file(QStringLiteral("f.txt"), "x");
    ASSERT_EQ(
        runCli({QStringLiteral("add"), QStringLiteral("w.zip"), QStringLiteral("f.txt")}, m_work)
            .exitCode,
        0);
    const QByteArray before = TestSupport::readFile(m_work + QStringLiteral("/w.zip"));
    file(QStringLiteral("g.txt"), "y");
    // The test itself takes the lock on w.zip, standing in for another program changing it.
    // tryLock must report Locked for the rest of the test to mean anything.
    auto lock = std::make_unique<FileLock>();
    ASSERT_EQ(lock->tryLock(QFile::encodeName(m_work + QStringLiteral("/w.zip")).toStdString()),
              FileLock::Result::Locked);

    const CliResult refused = runCli({QStringLiteral("add"), QStringLiteral("--no-wait"),
                                      QStringLiteral("w.zip"), QStringLiteral("g.txt")},
                                     m_work);
    EXPECT_EQ(refused.exitCode, 1) << describe(refused);
    EXPECT_TRUE(refused.err.contains(QStringLiteral("another program is changing")))
        << describe(refused);
    EXPECT_EQ(TestSupport::readFile(m_work + QStringLiteral("/w.zip")), before);

    QProcess waiting;
    startCli(waiting, {QStringLiteral("add"), QStringLiteral("w.zip"), QStringLiteral("g.txt")},
             m_work);
    // Still running after 1500 ms shows that the writer without --no-wait is blocked on the lock
    // rather than failing.
    EXPECT_FALSE(waiting.waitForFinished(1500)) << "the second writer must wait for the lock";
    // The test relies on destroying the FileLock to let the waiting writer go on. That writer must
    // then finish with both f.txt and g.txt listed.
    lock.reset();
    const CliResult waited = finish(waiting);
    EXPECT_EQ(waited.exitCode, 0) << describe(waited);
    EXPECT_EQ(listedNames(QStringLiteral("w.zip"), m_work),
              (QStringList{QStringLiteral("f.txt"), QStringLiteral("g.txt")}));
}

// --- 5. A killed writer leaves no child and no stray file -------------------------------------

// The process ids whose parent is parent and whose program is named name.
QList<qint64> childrenNamed(qint64 parent, const QByteArray &name)
{
    // Scans every numeric /proc entry. Processes that end during the scan fail to open and are
    // skipped.
    QList<qint64> found;
    for (const QString &entry : QDir(QStringLiteral("/proc")).entryList(QDir::Dirs)) {
        bool number = false;
        const qint64 pid = entry.toLongLong(&number);
        if (!number)
            continue;
        QFile stat(QStringLiteral("/proc/%1/stat").arg(pid));
        if (!stat.open(QIODevice::ReadOnly))
            continue;
        const QByteArray text = stat.readAll();
        // The program name sits in parentheses and may itself contain ')' or spaces, so the last
        // ')' ends it. After ") " come the state (fields[0]) and the parent pid (fields[1]).
        const qsizetype open = text.indexOf('('), close = text.lastIndexOf(')');
        if (open < 0 || close < 0)
            continue;
        const QList<QByteArray> fields = text.mid(close + 2).split(' ');
        // Zombies (state Z) are excluded because they no longer run.
        if (text.mid(open + 1, close - open - 1) == name && fields.size() > 1 &&
            fields[1].toLongLong() == parent && fields[0] != "Z")
            found << pid;
    }
    return found;
}

TEST_F(WriteSafetyTest, AKilledWriterTakesItsChildAlongAndItsTemporaryGoesNextTime)
{
    if (!TestSupport::haveTool("7zz"))
        SKIP_MISSING_PEER() << "7z adds run 7zz";
    file(QStringLiteral("small.txt"), "small");
    ASSERT_EQ(
        runCli({QStringLiteral("add"), QStringLiteral("k.7z"), QStringLiteral("small.txt")}, m_work)
            .exitCode,
        0);
    const QByteArray before = TestSupport::readFile(m_work + QStringLiteral("/k.7z"));
    // Enough incompressible data that 7zz works for seconds.
    file(QStringLiteral("big.bin"), randomBytes(96 << 20, 7));

    QProcess writer;
    startCli(writer, {QStringLiteral("add"), QStringLiteral("k.7z"), QStringLiteral("big.bin")},
             m_work);
    ASSERT_TRUE(writer.waitForStarted());
    QList<qint64> children;
    QElapsedTimer clock;
    clock.start();
    // Polls every 20 ms, for up to 20 seconds, until kestra-cli has a 7zz child. It stops early if
    // kestra-cli itself ends.
    while (children.isEmpty() && clock.elapsed() < 20000 && writer.state() == QProcess::Running) {
        QThread::msleep(20);
        children = childrenNamed(writer.processId(), "7zz");
    }
    ASSERT_FALSE(children.isEmpty()) << "7zz was not seen running";
    // The 300 ms pause lets 7zz get under way before its parent is killed. SIGKILL cannot be
    // caught, so kestra-cli gets no chance to clean up, which is what leaves the temporary that is
    // checked for below.
    QThread::msleep(300);
    ::kill(pid_t(writer.processId()), SIGKILL);
    writer.waitForFinished();

    const qint64 child = children.first();
    clock.restart();
    // The child counts as stopped once /proc no longer has it or its stat shows state Z. Taking
    // longer than 5 seconds fails the next expectation.
    while (QFileInfo::exists(QStringLiteral("/proc/%1").arg(child)) && clock.elapsed() < 5000) {
        QFile stat(QStringLiteral("/proc/%1/stat").arg(child));
        if (stat.open(QIODevice::ReadOnly) && stat.readAll().contains(") Z "))
            break; // a zombie until its new parent collects it: it runs no more
        QThread::msleep(20);
    }
    EXPECT_LT(clock.elapsed(), 5000) << "7zz kept running after kestra-cli was killed";
    // The archive must be byte for byte what it was before the killed add.
    EXPECT_EQ(TestSupport::readFile(m_work + QStringLiteral("/k.7z")), before);

    // The next writer removes what the killed one left beside the archive.
    file(QStringLiteral("next.txt"), "next");
    ASSERT_EQ(
        runCli({QStringLiteral("add"), QStringLiteral("k.7z"), QStringLiteral("next.txt")}, m_work)
            .exitCode,
        0);
    // Once the four expected names are removed, anything left in the work folder (hidden files
    // included) was left by the killed writer and not removed by the next one.
    QStringList left = filesBelow(m_work);
    left.removeAll(QStringLiteral("k.7z"));
    left.removeAll(QStringLiteral("small.txt"));
    left.removeAll(QStringLiteral("big.bin"));
    left.removeAll(QStringLiteral("next.txt"));
    EXPECT_TRUE(left.isEmpty()) << left.join(' ').toStdString();
}

// --- 6. Mode, owner and symlinks kept ----------------------------------------------------------

TEST_F(WriteSafetyTest, ReplacingKeepsModeAndWritesThroughALink)
{
    QStringList kinds{QStringLiteral("zip"), QStringLiteral("tar"), QStringLiteral("tgz"),
                      QStringLiteral("rs")};
    if (TestSupport::haveTool("7zz"))
        kinds << QStringLiteral("7z");
    file(QStringLiteral("a.txt"), "a");
    file(QStringLiteral("b.txt"), "b");
    file(QStringLiteral("c.txt"), "c");
    for (const QString &kind : kinds) {
        const QString real = QStringLiteral("real.") + kind;
        const QString link = QStringLiteral("link.") + kind;
        addFirst(real, m_work, QStringLiteral("a.txt"));
        const QByteArray realPath = QFile::encodeName(m_work + QLatin1Char('/') + real);
        // 0600 differs from the usual new-file mode, so the mode cannot be kept by chance.
        ASSERT_EQ(::chmod(realPath.constData(), 0600), 0);
        // Root may give the archive to another user, whose it must stay.
        const bool otherOwner = ::geteuid() == 0 && ::chown(realPath.constData(), 4321, 4321) == 0;
        // The link target is the relative name, so it resolves inside the work folder.
        ASSERT_TRUE(QFile::link(real, m_work + QLatin1Char('/') + link));
        const CliResult added =
            runCli({QStringLiteral("add"), real, QStringLiteral("b.txt")}, m_work);
        ASSERT_EQ(added.exitCode, 0) << describe(added);
        EXPECT_EQ(modeOf(m_work + QLatin1Char('/') + real), mode_t(0600)) << kind.toStdString();

        const CliResult throughLink =
            runCli({QStringLiteral("add"), link, QStringLiteral("c.txt")}, m_work);
        ASSERT_EQ(throughLink.exitCode, 0) << describe(throughLink);
        // After the add through the link, link must still be a symlink rather than a regular file,
        // and the mode is checked on the real archive it points to.
        EXPECT_TRUE(QFileInfo(m_work + QLatin1Char('/') + link).isSymLink()) << kind.toStdString();
        EXPECT_EQ(modeOf(m_work + QLatin1Char('/') + real), mode_t(0600)) << kind.toStdString();
        if (otherOwner) {
            struct stat info
            {
            };
            ASSERT_EQ(::stat(realPath.constData(), &info), 0);
            EXPECT_EQ(info.st_uid, uid_t(4321)) << kind.toStdString();
            EXPECT_EQ(info.st_gid, gid_t(4321)) << kind.toStdString();
        }
        // Three names show that both adds reached the real archive.
        EXPECT_EQ(listedNames(real, m_work),
                  (QStringList{QStringLiteral("a.txt"), QStringLiteral("b.txt"),
                               QStringLiteral("c.txt")}))
            << kind.toStdString();
    }
    // A new archive gets the usual mode for new files (0666 less the umask, 022 under ctest).
    const mode_t mask = ::umask(022);
    ::umask(mask);
    for (const QString &kind : kinds) {
        const QString fresh = QStringLiteral("fresh.") + kind;
        addFirst(fresh, m_work, QStringLiteral("a.txt"));
        EXPECT_EQ(modeOf(m_work + QLatin1Char('/') + fresh), mode_t(0666 & ~mask))
            << kind.toStdString();
    }
}

// --- 4. A full disk changes nothing ------------------------------------------------------------

// A 4 MB tmpfs mounted on a folder of the test's; empty when this is not root or mounting fails.
class SmallDisk
{
public:
    // Mounts only when the effective uid is 0 and the mount call succeeds. Otherwise the folder is
    // an ordinary directory and mounted() is false.
    explicit SmallDisk(const QString &folder) : m_folder(folder)
    {
        QDir().mkpath(folder);
        if (::geteuid() == 0 &&
            ::mount("tmpfs", QFile::encodeName(folder).constData(), "tmpfs", 0, "size=4m") == 0)
            m_mounted = true;
    }
    ~SmallDisk()
    {
        // MNT_DETACH detaches the mount even while something still uses it, so destruction does
        // not fail on a busy mount. The folder itself goes with QTemporaryDir.
        if (m_mounted)
            ::umount2(QFile::encodeName(m_folder).constData(), MNT_DETACH);
    }
    bool mounted() const { return m_mounted; }

private:
    QString m_folder;
    bool m_mounted = false;
};

TEST_F(WriteSafetyTest, AFullDiskEndsWithTheReasonAndLeavesTheArchiveAsItWas)
{
    const QString diskFolder = m_work + QStringLiteral("/disk");
    SmallDisk disk(diskFolder);
    if (!disk.mounted())
        GTEST_SKIP() << "needs root to mount a small tmpfs";
    file(QStringLiteral("small.txt"), "small");
    // 6 << 20 is 6 MiB of random data, more than the 4 MB tmpfs can hold, so any add or extraction
    // of it must run out of space.
    file(QStringLiteral("big.bin"), randomBytes(6 << 20, 3));
    QStringList kinds{QStringLiteral("zip"), QStringLiteral("tar"), QStringLiteral("tgz"),
                      QStringLiteral("rs"), QStringLiteral("cab")};
    if (TestSupport::haveTool("7zz"))
        kinds << QStringLiteral("7z");
    for (const QString &kind : kinds) {
        const QString archive = diskFolder + QStringLiteral("/a.") + kind;
        // Adding to a cabinet replaces it after a question nobody answers here: it starts new.
        const bool existing = kind != QLatin1String("cab");
        if (existing)
            addFirst(QStringLiteral("disk/a.") + kind, m_work, QStringLiteral("small.txt"));
        const QByteArray before = TestSupport::readFile(archive);
        // The "y\n" on stdin answers a question if kestra-cli asks one, as in the cabinet case.
        // The archive is an absolute path on the small disk, while big.bin comes from the work
        // folder.
        const CliResult full = runCli({QStringLiteral("add"), QStringLiteral("--level"),
                                       QStringLiteral("0"), archive, QStringLiteral("big.bin")},
                                      m_work, {}, "y\n");
        EXPECT_EQ(full.exitCode, 1) << kind.toStdString() << describe(full);
        EXPECT_TRUE(full.err.contains(QStringLiteral("No space left on device")))
            << kind.toStdString() << describe(full);
        EXPECT_EQ(TestSupport::readFile(archive), before) << kind.toStdString();
        // The only file allowed on the disk afterwards is the original archive; for the cabinet,
        // which started new, nothing at all.
        EXPECT_EQ(filesBelow(diskFolder),
                  existing ? QStringList{QStringLiteral("a.") + kind} : QStringList())
            << kind.toStdString();
        // Removing the archive frees the disk for the next kind.
        QFile::remove(archive);
    }

    // A new .RS archive that does not fit is not left behind as an empty header.
    EXPECT_FALSE(
        addInProcess(diskFolder + QStringLiteral("/new.rs"), m_work, QStringLiteral("big.bin")));
    EXPECT_TRUE(filesBelow(diskFolder).isEmpty()) << filesBelow(diskFolder).join(' ').toStdString();

    // Extraction onto the full disk: an error that says why, and no partial file.
    for (const QString &kind : kinds) {
        const QString archive = QStringLiteral("big.") + kind;
        // Each big archive is written in the work folder, off the small disk; only the extraction
        // targets the disk.
        addFirst(archive, m_work, QStringLiteral("big.bin"));
        const CliResult extracted =
            runCli({QStringLiteral("extract"), QStringLiteral("-o"), diskFolder, archive}, m_work,
                   {{QStringLiteral("TMPDIR"), m_work}});
        EXPECT_EQ(extracted.exitCode, 1) << kind.toStdString() << describe(extracted);
        EXPECT_TRUE(extracted.err.contains(QStringLiteral("No space left on device")))
            << kind.toStdString() << describe(extracted);
        EXPECT_TRUE(filesBelow(diskFolder).isEmpty())
            << kind.toStdString() << filesBelow(diskFolder).join(' ').toStdString();
        // Leftovers are removed so that one kind's failure does not leave the disk full for the
        // next.
        for (const QString &left : filesBelow(diskFolder))
            QFile::remove(diskFolder + QLatin1Char('/') + left);
    }
    // A missing KESTRA3TEMP folder also lists as empty.
    EXPECT_TRUE(filesBelow(m_work + QStringLiteral("/KESTRA3TEMP")).isEmpty());
}

} // namespace
