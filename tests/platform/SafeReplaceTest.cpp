// The safe replace of a written file and the writer's lock: temporaries that a later run
// recognises, mode, owner and symlinks kept, moves across file systems, and a lock that a second
// process sees.

#include "platform/files/SafeReplace.h"
#include "platform/files/FileLock.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QTemporaryDir>
#include <fcntl.h>
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

namespace {

// The path is returned as file-system-encoded bytes, the form the SafeReplace calls take.
std::string path(const QTemporaryDir &dir, const char *name)
{
    return QFile::encodeName(dir.filePath(QString::fromLatin1(name))).toStdString();
}

void write(const std::string &file, const QByteArray &bytes)
{
    QFile out(QFile::decodeName(file.c_str()));
    ASSERT_TRUE(out.open(QIODevice::WriteOnly));
    ASSERT_EQ(out.write(bytes), bytes.size());
}

QByteArray read(const std::string &file)
{
    QFile in(QFile::decodeName(file.c_str()));
    // A file that cannot be opened reads as "<missing>", so a comparison with the expected content
    // fails instead of matching an empty array.
    return in.open(QIODevice::ReadOnly) ? in.readAll() : QByteArray("<missing>");
}

mode_t modeOf(const std::string &file)
{
    struct stat info
    {
    };
    ::stat(file.c_str(), &info);
    // Only the permission bits are kept, not the file type. If stat fails, the zero-initialised
    // struct gives a mode of 0.
    return info.st_mode & 07777;
}

// A process id that runs no process: a child that has ended and been waited for.
long deadPid()
{
    // The child exits at once, and waitpid reaps it, so the returned process id no longer belongs
    // to a running process.
    const pid_t child = ::fork();
    if (child == 0)
        ::_exit(0);
    ::waitpid(child, nullptr, 0);
    return long(child);
}

} // namespace

TEST(SafeReplaceTest, TemporaryNamesCarryTheWriterAndAreRecognised)
{
    struct Case
    {
        const char *name;
        bool ours;
        long pid;
    };
    // A recognised name starts with a dot, then the target's name, the marker, a decimal pid, a
    // dash and six letters or digits. It may carry a further suffix after that. The rejected names
    // are: not hidden, a pid that is not a number, only three characters after the pid, and a
    // different marker.
    const Case cases[] = {
        {".a.zip.kestra-1234-abcDE9", true, 1234},
        {".a.zip.kestra-1234-abcDE9.Xy12zQ", true, 1234}, // libzip's own, named after ours
        {".a.7z.kestra-77-aaaaaa.tmp", true, 77},         // 7zz's own
        {"a.zip.kestra-1234-abcdef", false, 0},           // not hidden
        {".a.zip.kestra-x-abcdef", false, 0},
        {".a.zip.kestra-12-abc", false, 0},
        {".a.zip.tmp1234", false, 0},
    };
    for (const Case &c : cases) {
        long pid = 0;
        EXPECT_EQ(SafeReplace::isTemporaryName(c.name, pid), c.ours) << c.name;
        if (c.ours) {
            EXPECT_EQ(pid, c.pid) << c.name;
        }
    }

    QTemporaryDir dir;
    std::string temporary;
    // createTemporary returns an open descriptor and fills in the temporary's full path. The name
    // carries this process's pid, and the file is created with mode 0600.
    const int fd = SafeReplace::createTemporary(path(dir, "x.tar"), temporary);
    ASSERT_GE(fd, 0);
    ::close(fd);
    long pid = 0;
    const std::string name = temporary.substr(temporary.rfind('/') + 1);
    EXPECT_TRUE(SafeReplace::isTemporaryName(name, pid)) << name;
    EXPECT_EQ(pid, long(::getpid()));
    EXPECT_EQ(modeOf(temporary), mode_t(0600));
}

TEST(SafeReplaceTest, OnlyTemporariesOfEndedWritersAreRemoved)
{
    QTemporaryDir dir;
    const long dead = deadPid();
    const std::string folder = QFile::encodeName(dir.path()).toStdString() + "/";
    const std::string stale = folder + ".a.zip.kestra-" + std::to_string(dead) + "-abcdef";
    const std::string staleLibzip = stale + ".Q1w2E3";
    const std::string live =
        folder + ".a.zip.kestra-" + std::to_string(long(::getpid())) + "-abcdef";
    const std::string other = path(dir, "a.zip");
    for (const std::string &file : {stale, staleLibzip, live, other})
        write(file, "x");

    // The count of 2 is the dead writer's temporary plus its suffixed variant. The temporary of
    // this live process and the ordinary file are both left in place.
    EXPECT_EQ(SafeReplace::removeStaleTemporaries(QFile::encodeName(dir.path()).toStdString()), 2);
    EXPECT_FALSE(QFileInfo::exists(QFile::decodeName(stale.c_str())));
    EXPECT_FALSE(QFileInfo::exists(QFile::decodeName(staleLibzip.c_str())));
    EXPECT_TRUE(QFileInfo::exists(QFile::decodeName(live.c_str())));
    EXPECT_TRUE(QFileInfo::exists(QFile::decodeName(other.c_str())));
}

TEST(SafeReplaceTest, CommitKeepsModeAndWritesThroughLinks)
{
    QTemporaryDir dir;
    const std::string real = path(dir, "real.tar");
    write(real, "old");
    ASSERT_EQ(::chmod(real.c_str(), 0640), 0);
    const std::string link = path(dir, "link.tar");
    ASSERT_EQ(::symlink("real.tar", link.c_str()), 0);

    // realTarget resolves the link to the canonical path of the real file. The commit therefore
    // replaces real.tar and leaves the link as a link.
    const std::string target = SafeReplace::realTarget(link);
    EXPECT_EQ(
        target,
        QFile::encodeName(QFileInfo(dir.filePath("real.tar")).canonicalFilePath()).toStdString());
    std::string temporary;
    const int fd = SafeReplace::createTemporary(target, temporary);
    ASSERT_GE(fd, 0);
    ASSERT_EQ(::write(fd, "new", 3), 3);
    ::close(fd);
    // The committed file keeps the target's old mode, 0640, not the temporary's 0600, and the
    // temporary's name is gone afterwards.
    ASSERT_TRUE(SafeReplace::commit(temporary, target));

    EXPECT_TRUE(QFileInfo(QFile::decodeName(link.c_str())).isSymLink());
    EXPECT_EQ(read(real), QByteArray("new"));
    EXPECT_EQ(modeOf(real), mode_t(0640));
    EXPECT_FALSE(QFileInfo::exists(QFile::decodeName(temporary.c_str())));

    // A link that names a file not there yet: the file is created where it points.
    const std::string dangling = path(dir, "dangling.tar");
    ASSERT_EQ(::symlink("made.tar", dangling.c_str()), 0);
    // The dangling link resolves to the name it points at, even though that file does not exist
    // yet. Only the last path component is compared.
    EXPECT_EQ(
        SafeReplace::realTarget(dangling).substr(SafeReplace::realTarget(dangling).rfind('/')),
        "/made.tar");
}

TEST(SafeReplaceTest, TemporaryCopyLeavesTheOriginalAloneWhenTheCopyIsReplaced)
{
    QTemporaryDir dir;
    const std::string archive = path(dir, "a.7z");
    write(archive, "original");
    std::string work;
    // temporaryCopy makes a second name with the same contents. Renaming a new file over that name
    // changes only the copy, and the archive stays "original" until commit.
    ASSERT_TRUE(SafeReplace::temporaryCopy(archive, work));
    EXPECT_EQ(read(work), QByteArray("original"));
    // What a writer does with it: a new file renamed over the temporary's name.
    const std::string fresh = work + ".new";
    write(fresh, "changed");
    ASSERT_EQ(::rename(fresh.c_str(), work.c_str()), 0);
    EXPECT_EQ(read(archive), QByteArray("original"));
    ASSERT_TRUE(SafeReplace::commit(work, archive));
    EXPECT_EQ(read(archive), QByteArray("changed"));

    // Unchanged (still a link to the archive): the commit does nothing and leaves nothing.
    ASSERT_TRUE(SafeReplace::temporaryCopy(archive, work));
    ASSERT_TRUE(SafeReplace::commit(work, archive));
    EXPECT_EQ(read(archive), QByteArray("changed"));
    // QDir::Hidden makes the count include dot-named temporaries, so a count of 1 means only the
    // archive is left.
    EXPECT_EQ(QDir(dir.path()).entryList(QDir::Files | QDir::Hidden).size(), 1);
}

TEST(SafeReplaceTest, MoveRefusesAnExistingNameAndKeepsTheSource)
{
    QTemporaryDir dir;
    const std::string from = path(dir, "from"), to = path(dir, "to");
    write(from, "data");
    write(to, "kept");
    // moveFile refuses an existing destination, sets errno to EEXIST, and leaves both files
    // untouched. Once the destination is unlinked, the move succeeds and the source name is gone.
    EXPECT_FALSE(SafeReplace::moveFile(from, to));
    EXPECT_EQ(errno, EEXIST);
    EXPECT_EQ(read(to), QByteArray("kept"));
    ::unlink(to.c_str());
    EXPECT_TRUE(SafeReplace::moveFile(from, to));
    EXPECT_EQ(read(to), QByteArray("data"));
    EXPECT_FALSE(QFileInfo::exists(QFile::decodeName(from.c_str())));
}

TEST(FileLockTest, ASecondProcessFindsTheArchiveBusyUntilReleased)
{
    QTemporaryDir dir;
    const std::string archive = path(dir, "a.zip");
    const std::string missing = path(dir, "new.zip");
    write(archive, "x");
    // The child's answer for each path as its exit status: 0 locked, 1 busy, 2 failed.
    const auto childTries = [](const std::string &file) {
        // Each try runs in a forked child with its own FileLock. The child exits with the numeric
        // value of the result, so the parent reads it back from the exit status, or gets -1 if the
        // child did not exit normally.
        const pid_t child = ::fork();
        if (child == 0) {
            FileLock lock;
            ::_exit(int(lock.tryLock(file)));
        }
        int status = 0;
        ::waitpid(child, &status, 0);
        return WIFEXITED(status) ? WEXITSTATUS(status) : -1;
    };
    {
        FileLock lock;
        ASSERT_EQ(lock.tryLock(archive), FileLock::Result::Locked);
        // The child is a separate process, so it sees the parent's lock as Busy.
        EXPECT_EQ(childTries(archive), int(FileLock::Result::Busy));
        // An archive not made yet is locked through its folder.
        FileLock creating;
        ASSERT_EQ(creating.tryLock(missing), FileLock::Result::Locked);
        EXPECT_EQ(childTries(missing), int(FileLock::Result::Busy));
    }
    // The block's end destroyed both locks, so the child can now lock both the archive and the
    // name that does not exist yet.
    EXPECT_EQ(childTries(archive), int(FileLock::Result::Locked));
    EXPECT_EQ(childTries(missing), int(FileLock::Result::Locked));

    // A writer that replaced the file while another waited: the lock follows the new file.
    FileLock old;
    ASSERT_EQ(old.tryLock(archive), FileLock::Result::Locked);
    const std::string replacement = path(dir, "replacement");
    write(replacement, "y");
    ASSERT_EQ(::rename(replacement.c_str(), archive.c_str()), 0);
    FileLock next;
    // old still holds its lock, yet next gets Locked, because the name now refers to the
    // replacement file.
    EXPECT_EQ(next.tryLock(archive), FileLock::Result::Locked);
}
