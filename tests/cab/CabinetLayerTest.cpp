// The FCI/FDI-shaped layer on its own: cabinets it writes, cabinets gcab writes, the shared
// fixtures (LZX, Quantum, sets), and what it reports for files that are not cabinets.

#include "platform/cabinet/Fci.h"
#include "platform/cabinet/Fdi.h"
#include "tests/support/TestSupport.h"

#include <QDir>
#include <QFile>
#include <QProcess>
#include <QStandardPaths>
#include <QTemporaryDir>
#include <gtest/gtest.h>

#include <cerrno>
#include <fcntl.h>
#include <map>
#include <sys/stat.h>
#include <unistd.h>

using namespace Cabinet;

namespace {

// File callbacks straight onto POSIX descriptors.
FileHandle posixOpen(const char *name, int flags, int, int *error, void *)
{
    // OpenReadWrite is tested before OpenWriteOnly, so a flags word holding both opens read-write;
    // neither bit gives read-only.
    int mode = (flags & OpenReadWrite) ? O_RDWR : (flags & OpenWriteOnly) ? O_WRONLY : O_RDONLY;
    if (flags & OpenCreate)
        mode |= O_CREAT;
    if (flags & OpenTruncate)
        mode |= O_TRUNC;
    // The 0644 mode only matters when O_CREAT creates the file.
    const int fd = ::open(name, mode, 0644);
    // On failure, -1 itself is returned as the handle, with errno in *error.
    if (fd < 0)
        *error = errno;
    return fd;
}
unsigned posixRead(FileHandle h, void *buffer, unsigned count, int *error, void *)
{
    const ssize_t got = ::read(int(h), buffer, count);
    if (got < 0) {
        *error = errno;
        // A failed read reports 0 bytes and leaves the reason in *error.
        return 0;
    }
    return unsigned(got);
}
unsigned posixWrite(FileHandle h, const void *buffer, unsigned count, int *error, void *)
{
    const ssize_t put = ::write(int(h), buffer, count);
    if (put < 0) {
        *error = errno;
        return 0;
    }
    return unsigned(put);
}
// Close failures come back only as the return value; *error is not set.
int posixClose(FileHandle h, int *, void *)
{
    return ::close(int(h));
}
long long posixSeek(FileHandle h, long long distance, int origin, int *error, void *)
{
    // Any origin other than SeekEnd or SeekCurrent counts from the start of the file.
    const off_t at = ::lseek(int(h), distance,
                             origin == SeekEnd       ? SEEK_END
                             : origin == SeekCurrent ? SEEK_CUR
                                                     : SEEK_SET);
    if (at < 0)
        *error = errno;
    return at;
}
int posixDelete(const char *name, int *error, void *)
{
    const int result = ::unlink(name);
    if (result != 0)
        *error = errno;
    return result;
}

FileCallbacks posixFiles()
{
    return {posixOpen, posixRead, posixWrite, posixClose, posixSeek, posixDelete};
}

// Gives every source the same DOS date and a time of 12:30:00 (hour from bit 11, minutes from bit
// 5, seconds zero) with the archive attribute. The source is then opened read-only, which lets the
// tests check the stamp after reading it back.
FileHandle openInfo(const char *source, unsigned short *date, unsigned short *time,
                    unsigned short *attributes, int *error, void *)
{
    *date = (44 << 9) | (5 << 5) | 17; // 17 May 2024
    *time = (12 << 11) | (30 << 5);
    *attributes = AttributeArchive;
    return posixOpen(source, OpenReadOnly, 0, error, nullptr);
}

// What a copy reported, and the folder files are written to (empty: list only).
struct Walk
{
    QString target;
    std::vector<std::string> copied;
    std::vector<std::string> partial;
    std::vector<std::string> cabinets;
    std::vector<std::string> nextAsked;
    int abortAtNext = -1; // abort at this NEXT_CABINET notification
    int abortAtCopy = -1; // answer -1 to this COPY_FILE notification
    // Keyed by the stored name, so a later entry with the same name overwrites the earlier date.
    std::map<std::string, unsigned short> dates;
};

std::intptr_t notify(FDINOTIFICATIONTYPE type, FDINOTIFICATION *n)
{
    // pv carries the Walk that copyCabinet passes to FDICopy.
    auto *walk = static_cast<Walk *>(n->pv);
    switch (type) {
    case fdintCABINET_INFO:
        // Recorded once for every cabinet opened; the set test expects five entries against four
        // NEXT_CABINET requests.
        walk->cabinets.push_back(n->psz3);
        return 0;
    case fdintPARTIAL_FILE:
        walk->partial.push_back(n->psz1);
        return 0;
    case fdintNEXT_CABINET:
        walk->nextAsked.push_back(n->psz1);
        // For example, abortAtNext 0 refuses the first request: nextAsked grows to 1, 1 - 1 equals
        // 0, and -1 is returned.
        return int(walk->nextAsked.size()) - 1 == walk->abortAtNext ? -1 : 0;
    case fdintCOPY_FILE: {
        // Checked before recording, so abortAtCopy 1 records "1" and then refuses the second file,
        // which leaves copied as {"1"}.
        if (int(walk->copied.size()) == walk->abortAtCopy)
            return -1;
        walk->copied.push_back(n->psz1);
        walk->dates[n->psz1] = n->date;
        // With no target, the name and date are recorded and 0 is returned instead of a
        // descriptor, so nothing is written.
        if (walk->target.isEmpty())
            return 0;
        QString name = QString::fromUtf8(n->psz1);
        // Backslash folder separators become slashes, and the file's folders are made below target
        // first.
        name.replace(QLatin1Char('\\'), QLatin1Char('/'));
        const QString path = walk->target + QLatin1Char('/') + name;
        QDir().mkpath(QFileInfo(path).absolutePath());
        int error = 0;
        // The descriptor becomes the handle the layer writes into, and it comes back in
        // CLOSE_FILE_INFO to be closed.
        return posixOpen(path.toUtf8().constData(), OpenWriteOnly | OpenCreate | OpenTruncate, 0,
                         &error, nullptr);
    }
    case fdintCLOSE_FILE_INFO: {
        int error = 0;
        posixClose(n->hf, &error, nullptr);
        // Returns 1 after closing, to report the file as finished.
        return 1;
    }
    default:
        return 0;
    }
}

struct CopyResult
{
    bool ok;
    ERF erf;
};

CopyResult copyCabinet(const QString &cabinet, Walk &walk)
{
    ERF erf;
    HFDI fdi = FDICreate(nullptr, nullptr, posixFiles(), nullptr, cpuUNKNOWN, &erf);
    // EXPECT rather than ASSERT, because ASSERT cannot be used in a function that returns a value.
    EXPECT_NE(fdi, nullptr);
    const QFileInfo info(cabinet);
    // The cabinet's name and its folder are passed separately, and the folder ends in a slash.
    const bool ok = FDICopy(fdi, info.fileName().toUtf8().constData(),
                            (info.absolutePath() + QLatin1Char('/')).toUtf8().constData(), 0,
                            notify, nullptr, &walk);
    FDIDestroy(fdi);
    return {ok, erf};
}

struct SourceFile
{
    QString nameInCabinet;
    QByteArray bytes;
};

// Writes sources into folder and a cabinet of them with the given compression code.
bool writeCabinet(const QString &folder, const QString &cabinet,
                  const std::vector<SourceFile> &sources, TCOMP compression, ERF &erf)
{
    CCAB cab;
    // The 1,200,000-byte source in the round-trip test is larger than this threshold of 900000.
    cab.cbFolderThresh = 900000;
    cab.setID = 60;
    cab.szDisk = "Disk";
    // Name and folder are split the same way as for FDICopy, with the folder ending in a slash.
    cab.szCab = QFileInfo(cabinet).fileName().toStdString();
    cab.szCabPath = (QFileInfo(cabinet).absolutePath() + QLatin1Char('/')).toStdString();
    HFCI fci = FCICreate(&erf, nullptr, nullptr, nullptr, posixFiles(), nullptr, &cab, nullptr);
    if (!fci)
        return false;
    bool ok = true;
    int n = 0;
    for (const SourceFile &source : sources) {
        // Each source is written to disk as source0, source1 and so on, and is stored under its
        // nameInCabinet instead.
        const QString path = folder + QStringLiteral("/source%1").arg(n++);
        TestSupport::writeFile(path, source.bytes);
        // After the first failed add, the remaining sources are still written to disk but no
        // longer added.
        ok = ok &&
             FCIAddFile(fci, path.toUtf8().constData(), source.nameInCabinet.toUtf8().constData(),
                        false, nullptr, nullptr, openInfo, compression);
    }
    // Flushes only if every add succeeded; FCIDestroy runs either way.
    ok = ok && FCIFlushCabinet(fci, false, nullptr, nullptr);
    FCIDestroy(fci);
    return ok;
}

// Deterministic for a given size and seed, so the expected bytes can be made again for the
// comparison.
QByteArray patterned(int size, int seed)
{
    QByteArray bytes(size, Qt::Uninitialized);
    quint32 x = quint32(seed) * 2654435761u + 1;
    for (int i = 0; i < size; ++i) {
        // For example, bytes 0 to 4095 repeat the alphabet, bytes 4096 to 8191 take the
        // generator's high byte, and the pattern alternates every 4096 bytes from there.
        x = x * 1103515245u + 12345u;
        // Half text-like runs, half noise: both MSZIP paths (stored and deflated blocks) run.
        bytes[i] = (i / 4096) % 2 ? char(x >> 24) : char('a' + (i % 26));
    }
    return bytes;
}

using TestSupport::haveTool;

} // namespace

// Any requested method is written as either stored or MSZIP; LZX and Quantum both come out as
// MSZIP.
TEST(CabinetLayer, WrittenCompressionMapsEveryTypeToNoneOrMszip)
{
    const std::vector<std::pair<TCOMP, TCOMP>> cases = {
        {tcompTYPE_NONE, tcompTYPE_NONE},
        {tcompTYPE_MSZIP, tcompTYPE_MSZIP},
        {lzxCompression(15), tcompTYPE_MSZIP},
        {lzxCompression(21), tcompTYPE_MSZIP},
        {quantumCompression(7, 21), tcompTYPE_MSZIP},
    };
    for (const auto &[asked, written] : cases)
        EXPECT_EQ(writtenCompression(asked), written) << "code " << asked;
    // An LZX code packs the window bits above the low byte: 21 * 256 + 3 = 5379.
    EXPECT_EQ(lzxCompression(21), 21 * 256 + 3);
    EXPECT_EQ(lzxWindowBits(lzxCompression(17)), 17);
}

TEST(CabinetLayer, WrittenCabinetsReadBackByteForByte)
{
    const std::vector<SourceFile> sources = {
        {QStringLiteral("empty.txt"), QByteArray()},
        {QStringLiteral("docs\\readme.txt"), QByteArray("hello cabinet\n")},
        {QStringLiteral("big.bin"), patterned(300000, 1)},
        {QStringLiteral("docs\\more\\next.bin"), patterned(1200000, 2)}, // crosses the threshold
    };
    // The same four sources are written under each code. The LZX code is written as MSZIP, as the
    // previous test requires.
    for (TCOMP code : {TCOMP(tcompTYPE_NONE), TCOMP(tcompTYPE_MSZIP), lzxCompression(21)}) {
        SCOPED_TRACE(code);
        QTemporaryDir temp;
        const QString cabinet = temp.filePath(QStringLiteral("made.cab"));
        ERF erf;
        ASSERT_TRUE(writeCabinet(temp.path(), cabinet, sources, code, erf)) << erf.erfOper;
        EXPECT_FALSE(erf.fError);

        Walk walk;
        walk.target = temp.filePath(QStringLiteral("out"));
        const CopyResult result = copyCabinet(cabinet, walk);
        ASSERT_TRUE(result.ok) << result.erf.erfOper;
        // Files come back in the order they were added, under their stored names, backslashes
        // included.
        ASSERT_EQ(walk.copied.size(), sources.size());
        for (size_t i = 0; i < sources.size(); ++i) {
            EXPECT_EQ(walk.copied[i], sources[i].nameInCabinet.toStdString());
            QString relative = sources[i].nameInCabinet;
            relative.replace(QLatin1Char('\\'), QLatin1Char('/'));
            EXPECT_EQ(TestSupport::readFile(walk.target + QLatin1Char('/') + relative),
                      sources[i].bytes);
            // The date stamped by openInfo survives the round trip.
            EXPECT_EQ(walk.dates[walk.copied[i]], (44 << 9) | (5 << 5) | 17);
        }
        // cabextract -t checks the cabinet's integrity without extracting, and only when the tool
        // is installed.
        if (haveTool("cabextract")) {
            QProcess tool;
            tool.start(QStringLiteral("cabextract"), {QStringLiteral("-t"), cabinet});
            ASSERT_TRUE(tool.waitForFinished(60000));
            EXPECT_EQ(tool.exitCode(), 0) << tool.readAllStandardError().toStdString();
        }
        // Stored data makes the cabinet larger than its contents; MSZIP makes it smaller.
        const qint64 total = 14 + 300000 + 1200000;
        // The total is the 14 bytes of "hello cabinet\n" plus the two patterned sources; the empty
        // file adds nothing.
        if (code == tcompTYPE_NONE)
            EXPECT_GT(QFileInfo(cabinet).size(), total);
        else
            EXPECT_LT(QFileInfo(cabinet).size(), total);
        // No file named like made.cab.* may remain beside the finished cabinet.
        EXPECT_EQ(QDir(temp.path()).entryList({QStringLiteral("made.cab.*")}, QDir::Files),
                  QStringList());
    }
}

TEST(CabinetLayer, ReadsCabinetsMadeByGcab)
{
    if (!haveTool("gcab"))
        SKIP_MISSING_PEER() << "gcab is not installed";
    QTemporaryDir temp;
    TestSupport::writeFile(temp.filePath(QStringLiteral("in/a.txt")), "alpha\n");
    TestSupport::writeFile(temp.filePath(QStringLiteral("in/sub/b.txt")), patterned(70000, 3));
    // gcab runs once without and once with -z. flags.size() of 0 or 1 picks g0.cab and out0, or
    // g1.cab and out1.
    for (const QStringList &flags : {QStringList{}, QStringList{QStringLiteral("-z")}}) {
        const QString cabinet = temp.filePath(QStringLiteral("g%1.cab").arg(flags.size()));
        QProcess tool;
        tool.setWorkingDirectory(temp.filePath(QStringLiteral("in")));
        tool.start(QStringLiteral("gcab"),
                   QStringList{QStringLiteral("-c")} + flags +
                       QStringList{cabinet, QStringLiteral("a.txt"), QStringLiteral("sub/b.txt")});
        ASSERT_TRUE(tool.waitForFinished(60000));
        ASSERT_EQ(tool.exitCode(), 0);
        Walk walk;
        walk.target = temp.filePath(QStringLiteral("out%1").arg(flags.size()));
        ASSERT_TRUE(copyCabinet(cabinet, walk).ok);
        ASSERT_EQ(walk.copied.size(), 2u);
        EXPECT_EQ(TestSupport::readFile(walk.target + QStringLiteral("/a.txt")), "alpha\n");
        // The second name is taken from what the layer reported, with any backslashes turned into
        // slashes.
        EXPECT_EQ(TestSupport::readFile(walk.target + QLatin1Char('/') +
                                        QString::fromStdString(walk.copied[1])
                                            .replace(QLatin1Char('\\'), QLatin1Char('/'))),
                  patterned(70000, 3));
    }
}

TEST(CabinetLayer, FilesThatAreNotCabinetsFailWithTheirCode)
{
    QTemporaryDir temp;
    ERF erf;
    QByteArray valid;
    {
        const QString made = temp.filePath(QStringLiteral("valid.cab"));
        ASSERT_TRUE(writeCabinet(temp.path(), made,
                                 {{QStringLiteral("x.bin"), patterned(50000, 4)}}, tcompTYPE_MSZIP,
                                 erf));
        valid = TestSupport::readFile(made);
    }
    QByteArray corrupt = valid;
    // XOR with 0x5A on the last 2000 bytes damages the compressed data while the header stays
    // readable.
    for (int i = int(corrupt.size()) - 2000; i < corrupt.size(); ++i)
        corrupt[i] = char(corrupt[i] ^ 0x5A);
    struct Case
    {
        const char *name;
        QByteArray bytes; // null: the file does not exist
        int expected;
    };
    const std::vector<Case> cases = {
        {"missing", QByteArray(), FDIERROR_CABINET_NOT_FOUND},
        {"text", QByteArray("just some text, no signature"), FDIERROR_NOT_A_CABINET},
        {"empty", QByteArray(""), FDIERROR_NOT_A_CABINET},
        {"header only", valid.left(40), FDIERROR_CORRUPT_CABINET},
        {"truncated data", valid.left(valid.size() / 2), FDIERROR_CORRUPT_CABINET},
        {"damaged data", corrupt, FDIERROR_CORRUPT_CABINET},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        const QString path = temp.filePath(QString::fromLatin1(c.name) + QStringLiteral(".cab"));
        // A null array writes no file, which gives "missing". QByteArray("") is empty but not
        // null, so "empty" gets a zero-length file.
        if (!c.bytes.isNull())
            TestSupport::writeFile(path, c.bytes);
        Walk walk;
        walk.target = temp.filePath(QStringLiteral("out"));
        const CopyResult result = copyCabinet(path, walk);
        EXPECT_FALSE(result.ok);
        EXPECT_TRUE(result.erf.fError);
        // Depending on where the damage is noticed (the header check or decompression), any of
        // three codes is accepted.
        if (c.expected == FDIERROR_CORRUPT_CABINET) // header damage or data damage
            EXPECT_TRUE(result.erf.erfOper == FDIERROR_CORRUPT_CABINET ||
                        result.erf.erfOper == FDIERROR_NOT_A_CABINET ||
                        result.erf.erfOper == FDIERROR_MDI_FAIL)
                << result.erf.erfOper;
        else
            EXPECT_EQ(result.erf.erfOper, c.expected);
    }
}

TEST(CabinetLayer, AbortFromTheCopyNotificationEndsTheCopy)
{
    QTemporaryDir temp;
    ERF erf;
    const QString cabinet = temp.filePath(QStringLiteral("three.cab"));
    ASSERT_TRUE(writeCabinet(
        temp.path(), cabinet,
        {{QStringLiteral("1"), "a"}, {QStringLiteral("2"), "b"}, {QStringLiteral("3"), "c"}},
        tcompTYPE_MSZIP, erf));
    Walk walk;
    // No target is set, so the files are only listed while the abort is tested.
    walk.abortAtCopy = 1;
    const CopyResult result = copyCabinet(cabinet, walk);
    EXPECT_FALSE(result.ok);
    EXPECT_EQ(result.erf.erfOper, FDIERROR_USER_ABORT);
    EXPECT_EQ(walk.copied, std::vector<std::string>{"1"});
}

TEST(CabinetLayer, FailedFlushLeavesTheOldCabinetAndNoNewFile)
{
    QTemporaryDir temp;
    const QString cabinet = temp.filePath(QStringLiteral("keep.cab"));
    TestSupport::writeFile(cabinet, "old contents");
    const QString source = temp.filePath(QStringLiteral("vanishing"));
    TestSupport::writeFile(source, "here now");

    ERF erf;
    CCAB cab;
    cab.szCab = "keep.cab";
    cab.szCabPath = (temp.path() + QLatin1Char('/')).toStdString();
    HFCI fci = FCICreate(&erf, nullptr, nullptr, nullptr, posixFiles(), nullptr, &cab, nullptr);
    ASSERT_NE(fci, nullptr);
    ASSERT_TRUE(FCIAddFile(fci, source.toUtf8().constData(), "vanishing", false, nullptr, nullptr,
                           openInfo, tcompTYPE_MSZIP));
    // The source disappears after it was added and before the flush reads it, so the flush fails.
    QFile::remove(source);
    EXPECT_FALSE(FCIFlushCabinet(fci, false, nullptr, nullptr));
    EXPECT_TRUE(erf.fError);
    FCIDestroy(fci);
    // The existing cabinet keeps its content, and the folder holds only that one file afterwards.
    EXPECT_EQ(TestSupport::readFile(cabinet), "old contents");
    EXPECT_EQ(QDir(temp.path()).entryList(QDir::Files).size(), 1);

    // A source that cannot be opened fails at once.
    fci = FCICreate(&erf, nullptr, nullptr, nullptr, posixFiles(), nullptr, &cab, nullptr);
    // A fresh FCI context is used, and erf is reused, so its fields now describe this failure.
    EXPECT_FALSE(FCIAddFile(fci, source.toUtf8().constData(), "gone", false, nullptr, nullptr,
                            openInfo, tcompTYPE_NONE));
    // erfType carries the errno of the failed open, here ENOENT because the source was removed.
    EXPECT_EQ(erf.erfOper, FCIERR_OPEN_SRC);
    EXPECT_EQ(erf.erfType, ENOENT);
    FCIDestroy(fci);
}

TEST(CabinetLayer, FixtureCabinetsOfEveryMethodMatchCabextract)
{
    const QString fixtures = TestSupport::fixturesFolder();
    // Without the shared fixtures the test is skipped; a missing cabextract is reported as a
    // missing peer instead.
    if (fixtures.isEmpty())
        GTEST_SKIP() << "no shared fixtures";
    if (!haveTool("cabextract"))
        SKIP_MISSING_PEER() << "cabextract is not installed";
    for (const char *name : {"mszip_lzx_qtm.cab", "test_read_format_cab_1.cab",
                             "test_read_format_cab_2.cab", "test_read_format_cab_3.cab"}) {
        SCOPED_TRACE(name);
        QTemporaryDir temp;
        const QString cabinet = fixtures + QStringLiteral("cab/") + QString::fromLatin1(name);
        QProcess tool;
        tool.start(QStringLiteral("cabextract"), {QStringLiteral("-q"), QStringLiteral("-d"),
                                                  temp.filePath(QStringLiteral("peer")), cabinet});
        ASSERT_TRUE(tool.waitForFinished(60000));
        ASSERT_EQ(tool.exitCode(), 0);
        Walk walk;
        walk.target = temp.filePath(QStringLiteral("ours"));
        ASSERT_TRUE(copyCabinet(cabinet, walk).ok);
        ASSERT_FALSE(walk.copied.empty());
        // Each file the layer extracted must match cabextract's file of the same relative name.
        for (std::string stored : walk.copied) {
            QString relative =
                QString::fromStdString(stored).replace(QLatin1Char('\\'), QLatin1Char('/'));
            EXPECT_EQ(TestSupport::readFile(walk.target + QLatin1Char('/') + relative),
                      TestSupport::readFile(temp.filePath(QStringLiteral("peer/")) + relative))
                << stored;
        }
    }
}

TEST(CabinetLayer, CabinetSetsAreFollowedThroughNextCabinet)
{
    const QString fixtures = TestSupport::fixturesFolder();
    if (fixtures.isEmpty())
        GTEST_SKIP() << "no shared fixtures";
    const QString first = fixtures + QStringLiteral("cab/split-1.cab");
    const std::vector<std::string> all = {"small1.bin",  "small2.bin", "medium1.bin",
                                          "medium2.bin", "small3.bin", "medium3.bin"};
    {
        QTemporaryDir temp;
        Walk walk;
        // Our files go to the temporary folder's root and cabextract's go to peer below it, so
        // each name is compared across the two.
        walk.target = temp.path();
        const CopyResult result = copyCabinet(first, walk);
        ASSERT_TRUE(result.ok) << result.erf.erfOper;
        EXPECT_EQ(walk.copied, all);
        // A set of five cabinets is opened, and the layer asks for each of the four after the
        // first by name.
        EXPECT_EQ(walk.cabinets.size(), 5u);
        // Names in the headers differ in case from the files; the layer offers the files.
        ASSERT_EQ(walk.nextAsked.size(), 4u);
        EXPECT_EQ(walk.nextAsked[0], "split-2.cab");
        if (haveTool("cabextract")) {
            QProcess tool;
            tool.start(QStringLiteral("cabextract"),
                       {QStringLiteral("-q"), QStringLiteral("-d"),
                        temp.filePath(QStringLiteral("peer")), first});
            ASSERT_TRUE(tool.waitForFinished(60000));
            for (const std::string &name : all)
                EXPECT_EQ(TestSupport::readFile(temp.filePath(QString::fromStdString(name))),
                          TestSupport::readFile(temp.filePath(QStringLiteral("peer/") +
                                                              QString::fromStdString(name))))
                    << name;
        }
    }
    {
        // Refusing the second cabinet ends the copy with the user's abort.
        Walk walk;
        // Refuses the very first request for the next cabinet.
        walk.abortAtNext = 0;
        const CopyResult result = copyCabinet(first, walk);
        EXPECT_FALSE(result.ok);
        EXPECT_EQ(result.erf.erfOper, FDIERROR_USER_ABORT);
        EXPECT_LT(walk.copied.size(), all.size());
    }
    {
        // Opening a later member reports the file that began before it as partial.
        Walk walk;
        // Starts at the set's second cabinet without a target, so files are only listed.
        ASSERT_TRUE(copyCabinet(fixtures + QStringLiteral("cab/split-2.cab"), walk).ok);
        EXPECT_FALSE(walk.partial.empty());
        // A file reported as partial is never also reported as copied.
        for (const std::string &name : walk.partial)
            EXPECT_EQ(std::count(walk.copied.begin(), walk.copied.end(), name), 0) << name;
    }
}
