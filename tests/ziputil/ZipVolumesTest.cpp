// The ZIP engine's archive utilities: self-extractor to ZIP, raw copy of entries between
// archives, split into volumes and join, checked byte for byte and with 7zz, zip and unzip.

#include "formats/ziputil/ZipVolumes.h"
#include "engine/KestraError.h"
#include "tests/support/TestSupport.h"
#include "tests/ziputil/ZipTestArchives.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QMap>
#include <QTemporaryDir>
#include <gtest/gtest.h>

using namespace ZipTest;
using TestSupport::readFile;
using TestSupport::writeFile;

namespace {

QByteArray noise(int size, quint32 seed)
{
    QByteArray out(size, '\0');
    for (int i = 0; i < size; ++i) {
        // A linear congruential step whose top byte becomes each output byte. The same seed always
        // gives the same bytes, so tests can build content again to compare.
        seed = seed * 1664525u + 1013904223u;
        out[i] = char(seed >> 24);
    }
    return out;
}

// Builds the name-to-content map in the form contentsByUnzip answers. A name that comes twice
// keeps its last content.
QMap<QString, QByteArray> expectedOf(const QList<Entry> &entries)
{
    QMap<QString, QByteArray> map;
    for (const Entry &e : entries)
        map.insert(QString::fromLatin1(e.name), e.content);
    return map;
}

const QList<Entry> &mixedEntries()
{
    // One entry of each kind: deflated without a descriptor, stored with one, and deflated with
    // one. The two under sub/ let CopyZipEntries be given a folder.
    static const QList<Entry> entries = {
        {"a.txt", QByteArray("alpha\n").repeated(2000), true, false, {}},
        {"sub/b.bin", noise(40000, 1), false, true, {}},
        {"sub/c.txt", QByteArray("gamma\n").repeated(500), true, true, {}},
    };
    return entries;
}

TEST(ZipSfxToZip, StubsInFrontAreRemovedAndEntriesKept)
{
    if (!haveTool("7zz"))
        SKIP_MISSING_PEER() << "7zz missing";
    QTemporaryDir dir;
    const Layout layout = makeZip(mixedEntries());
    const QByteArray &zip = layout.archive;
    // A 30004-byte prefix that begins with the ELF magic and then carries noise.
    const QByteArray foreignStub = QByteArray("\x7f"
                                              "ELF",
                                              4) +
                                   noise(30000, 5);
    const QString ownStub = TestSupport::buildFolder() + QStringLiteral("ZipSFX.bin");
    struct Case
    {
        const char *what;
        QByteArray stub;
        bool adjustWithZipA;
    };
    std::vector<Case> cases = {
        {"offsets not adjusted", foreignStub, false},
        {"offsets adjusted by zip -A", foreignStub, true},
        {"no stub at all", QByteArray(), false},
    };
    // This case runs only when the build folder holds the file.
    if (QFileInfo::exists(ownStub))
        cases.push_back({"Kestra's own stub", readFile(ownStub), true});
    for (const Case &c : cases) {
        SCOPED_TRACE(c.what);
        // Cases that need zip -A are passed over when zip is not installed.
        if (c.adjustWithZipA && !haveTool("zip"))
            continue;
        const QString program = dir.filePath(QStringLiteral("x.exe"));
        const QString zipName = dir.filePath(QStringLiteral("x.zip"));
        // Removed first so a file left by the previous case cannot pass the checks below.
        QFile::remove(zipName);
        writeFile(program, c.stub + zip);
        // zip -A rewrites the program in place so the archive's offsets count from the file's
        // start.
        if (c.adjustWithZipA) {
            ASSERT_EQ(run(QStringLiteral("zip"), {QStringLiteral("-qA"), program}), 0);
        }
        QString made, message;
        ASSERT_EQ(ZipVolumes::ConvertSfxToZip(program, made, message), 0) << message.toStdString();
        EXPECT_EQ(made, zipName);
        // The local records are the program's bytes behind the stub; without zip -A (which
        // rewrites the archive) the whole archive comes back as it was.
        const QByteArray written = readFile(zipName);
        const QByteArray program_ = readFile(program);
        // The end record is the last 22 bytes, and its central directory offset begins at byte 16.
        // Only three of its bytes are read, enough for offsets under 16 MiB.
        const QByteArray end = written.right(22);
        const qint64 central =
            qint64(uchar(end[16])) | (qint64(uchar(end[17])) << 8) | (qint64(uchar(end[18])) << 16);
        ASSERT_GT(central, 0);
        // The written archive's local records must equal the program's bytes right after the stub,
        // up to the central directory.
        EXPECT_EQ(written.left(central), program_.mid(c.stub.size(), central));
        if (!c.adjustWithZipA) {
            EXPECT_EQ(written, zip);
        }
        EXPECT_TRUE(sevenZipTestsOk(zipName));
    }
}

TEST(ZipSfxToZip, FailuresGiveANumberAndAMessage)
{
    QTemporaryDir dir;
    const Layout layout = makeZip(mixedEntries());
    struct Case
    {
        const char *what;
        QByteArray bytes;
    };
    QByteArray badOffset = layout.archive;
    // The central record's local offset field starts 42 bytes in, so +3 is its top byte. 0x70
    // there moves the first offset to at least 0x70000000, about 1.8 GB, far past this small file.
    badOffset[layout.centralOffset + 42 + 3] = char(0x70); // first local offset far away
    const std::vector<Case> cases = {
        {"a program without an archive", noise(5000, 2)},
        {"end record without its central directory", noise(100, 3) + layout.archive.right(22)},
        {"local header offset outside the file", badOffset},
        {"empty file", QByteArray()},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.what);
        const QString program = dir.filePath(QStringLiteral("bad.exe"));
        writeFile(program, c.bytes);
        QString made, message;
        EXPECT_NE(ZipVolumes::ConvertSfxToZip(program, made, message), 0);
        EXPECT_FALSE(message.isEmpty());
        // A failed conversion must not leave a partial bad.zip behind.
        EXPECT_FALSE(QFileInfo::exists(dir.filePath(QStringLiteral("bad.zip"))));
    }
}

TEST(ZipCopyEntries, RawCopyWithOverwriteQuestion)
{
    if (!haveTool("7zz") || !haveTool("unzip") || !haveTool("zipinfo"))
        SKIP_MISSING_PEER() << "7zz, unzip or zipinfo missing";
    const QList<Entry> targetEntries = {
        {"a.txt", "old alpha\n", false, false, {}},
        {"keep.txt", "kept\n", true, false, {}},
    };
    struct Case
    {
        const char *what;
        QStringList names;
        bool answer;
        QStringList expectAsked;
        QMap<QString, QByteArray> expected;
    };
    // replaced is the target plus all three source entries, with a.txt taken from the source. kept
    // is the same but with the old a.txt. folderOnly adds only the two files under sub/.
    auto replaced = expectedOf(targetEntries);
    replaced.insert(QStringLiteral("a.txt"), mixedEntries()[0].content);
    replaced.insert(QStringLiteral("sub/b.bin"), mixedEntries()[1].content);
    replaced.insert(QStringLiteral("sub/c.txt"), mixedEntries()[2].content);
    auto kept = replaced;
    kept.insert(QStringLiteral("a.txt"), targetEntries[0].content);
    auto folderOnly = expectedOf(targetEntries);
    folderOnly.insert(QStringLiteral("sub/b.bin"), mixedEntries()[1].content);
    folderOnly.insert(QStringLiteral("sub/c.txt"), mixedEntries()[2].content);
    const std::vector<Case> cases = {
        {"overwrite answered yes", {"a.txt", "sub/"}, true, {"a.txt"}, replaced},
        {"overwrite answered no", {"a.txt", "sub/"}, false, {"a.txt"}, kept},
        {"nothing to ask", {"sub/"}, false, {}, folderOnly},
    };
    const Layout source = makeZip(mixedEntries());
    for (const Case &c : cases) {
        SCOPED_TRACE(c.what);
        QTemporaryDir dir;
        const QString from = dir.filePath(QStringLiteral("from.zip"));
        const QString into = dir.filePath(QStringLiteral("into.zip"));
        writeFile(from, source.archive);
        writeFile(into, makeZip(targetEntries).archive);
        QStringList asked;
        // The callback is asked only about names already in the target, and its answer decides
        // whether the entry is replaced.
        const int copied = ZipVolumes::CopyZipEntries(from, into, c.names, [&](const QString &n) {
            asked << n;
            return c.answer;
        });
        EXPECT_EQ(asked, c.expectAsked);
        // Selecting only "sub/" copies its two files. With a.txt, yes copies 3 entries, while no
        // skips a.txt and copies 2.
        EXPECT_EQ(copied, c.names.size() == 1 ? 2 : (c.answer ? 3 : 2));
        EXPECT_TRUE(sevenZipTestsOk(into));
        EXPECT_EQ(contentsByUnzip(into), c.expected);
        // The compressed record of sub/b.bin is carried over byte for byte.
        const QByteArray record = source.archive.mid(
            source.localOffsets[1], source.localOffsets[2] - source.localOffsets[1]);
        EXPECT_TRUE(readFile(into).contains(record));
    }
}

TEST(ZipCopyEntries, NewTargetAndRefusals)
{
    QTemporaryDir dir;
    const QString from = dir.filePath(QStringLiteral("from.zip"));
    const QString into = dir.filePath(QStringLiteral("new.zip"));
    writeFile(from, makeZip(mixedEntries()).archive);
    // With no callback and no existing target, a new archive is made holding the one named entry.
    EXPECT_EQ(ZipVolumes::CopyZipEntries(from, into, {QStringLiteral("a.txt")}, nullptr), 1);
    const QByteArray written = readFile(into);
    // The new archive must equal, byte for byte, what makeZip writes for that single entry.
    EXPECT_EQ(written, makeZip({mixedEntries()[0]})
                           .archive.replace(QByteArray("\x1e\x03", 2), QByteArray("\x1e\x03", 2)));
    // A name that the source lacks throws, and the existing target keeps its bytes.
    EXPECT_THROW(ZipVolumes::CopyZipEntries(from, into, {QStringLiteral("missing.txt")}, nullptr),
                 EArchiver);
    EXPECT_EQ(readFile(into), written); // left as it was
    // Copying an archive into itself is refused with the same exception.
    EXPECT_THROW(ZipVolumes::CopyZipEntries(from, from, {QStringLiteral("a.txt")}, nullptr),
                 EArchiver);
}

TEST(ZipSpan, VolumeNames)
{
    // The volume number, three digits, goes before the last suffix of the file name. A dot in a
    // folder name such as a.b is not a suffix, the suffix's case is kept, and a name with no
    // suffix gets the number at its end.
    const std::vector<std::pair<const char *, const char *>> cases = {
        {"/out/big.zip", "/out/big001.zip"},
        {"/out/big", "/out/big001"},
        {"/out/a.b/big.ZIP", "/out/a.b/big001.ZIP"},
    };
    for (const auto &[target, first] : cases)
        EXPECT_EQ(ZipVolumes::volumeName(QString::fromLatin1(target), 1),
                  QString::fromLatin1(first));
    // Number 12 is padded to 012.
    EXPECT_EQ(ZipVolumes::volumeName(QStringLiteral("/o/big.zip"), 12),
              QStringLiteral("/o/big012.zip"));
}

// 3,000 KB of entries at 1,000 KB volumes.
TEST(ZipSpan, SplitThenJoinAndOutsideReaders)
{
    if (!haveTool("7zz") || !haveTool("zip") || !haveTool("unzip") || !haveTool("zipinfo"))
        SKIP_MISSING_PEER() << "7zz, zip, unzip or zipinfo missing";
    QTemporaryDir dir;
    QList<Entry> entries = mixedEntries();
    // Six 500 KiB noise entries, the even ones deflated, and part3.bin with a descriptor. Noise
    // barely compresses, so the source passes 3000 KiB, as checked below.
    for (int i = 0; i < 6; ++i)
        entries.push_back({QStringLiteral("part%1.bin").arg(i).toLatin1(),
                           noise(500 * 1024, 10 + i),
                           i % 2 == 0,
                           i == 3,
                           {}});
    const QString source = dir.filePath(QStringLiteral("source.zip"));
    writeFile(source, makeZip(entries).archive);
    const qint64 volumeSize = 1000 * 1024;
    ASSERT_GT(QFileInfo(source).size(), 3000 * 1024);

    const QStringList volumes =
        ZipVolumes::WriteSpan(source, dir.filePath(QStringLiteral("big.zip")), volumeSize);
    // Over 3000 KiB in volumes of 1000 KiB needs at least four volumes, named big001.zip onward,
    // none over the limit.
    ASSERT_GE(volumes.size(), 4);
    for (int i = 0; i < volumes.size(); ++i) {
        EXPECT_EQ(volumes[i],
                  dir.filePath(QStringLiteral("big%1.zip").arg(i + 1, 3, 10, QLatin1Char('0'))));
        EXPECT_LE(QFileInfo(volumes[i]).size(), volumeSize);
    }
    // The first volume begins with the descriptor signature bytes, which the spanning format puts
    // at the start of a split set.
    EXPECT_EQ(readFile(volumes[0]).left(4), QByteArray("PK\x07\x08", 4));

    const QString joined = dir.filePath(QStringLiteral("joined.zip"));
    // Joining starts from the first volume and finds the rest by name.
    ZipVolumes::ReadSpan(volumes[0], joined);
    EXPECT_TRUE(sevenZipTestsOk(joined));
    EXPECT_EQ(contentsByUnzip(joined), expectedOf(entries));

    // The outside readers find volumes by the x.z01 ... x.zip names.
    for (int i = 0; i < volumes.size(); ++i) {
        // With four volumes the copies are t.z01, t.z02, t.z03 and t.zip; the last one takes the
        // .zip name.
        const QString name = i + 1 == volumes.size()
                                 ? QStringLiteral("t.zip")
                                 : QStringLiteral("t.z%1").arg(i + 1, 2, 10, QLatin1Char('0'));
        ASSERT_TRUE(QFile::copy(volumes[i], dir.filePath(name)));
    }
    QByteArray log;
    EXPECT_TRUE(sevenZipTestsOk(dir.filePath(QStringLiteral("t.zip")), &log)) << log.toStdString();
    // zip -s 0 with --out joins the split set into one archive. It runs inside the folder so the
    // relative names resolve.
    EXPECT_EQ(run(QStringLiteral("zip"),
                  {QStringLiteral("-q"), QStringLiteral("-s"), QStringLiteral("0"),
                   QStringLiteral("t.zip"), QStringLiteral("--out"), QStringLiteral("byzip.zip")},
                  &log, dir.path()),
              0)
        << log.toStdString();
    EXPECT_EQ(contentsByUnzip(dir.filePath(QStringLiteral("byzip.zip"))), expectedOf(entries));
}

TEST(ZipSpan, JoinASetMadeByZip)
{
    if (!haveTool("zip") || !haveTool("7zz") || !haveTool("unzip") || !haveTool("zipinfo"))
        SKIP_MISSING_PEER() << "zip, 7zz, unzip or zipinfo missing";
    QTemporaryDir dir;
    QMap<QString, QByteArray> expected;
    // -s 64k splits at 64 KiB. Four files of 80000 bytes, 60000 of them noise, make at least three
    // volumes, and zs.z02 is checked.
    QStringList arguments = {QStringLiteral("-q"), QStringLiteral("-s"), QStringLiteral("64k"),
                             QStringLiteral("zs.zip")};
    for (int i = 0; i < 4; ++i) {
        const QString name = QStringLiteral("f%1.dat").arg(i);
        const QByteArray content = noise(60000, 40 + i) + QByteArray(20000, char('k' + i));
        writeFile(dir.filePath(name), content);
        expected.insert(name, content);
        arguments << name;
    }
    ASSERT_EQ(run(QStringLiteral("zip"), arguments, nullptr, dir.path()), 0);
    ASSERT_TRUE(QFileInfo::exists(dir.filePath(QStringLiteral("zs.z02"))));
    // The join must work whether it starts from the first numbered volume or from the final .zip.
    for (const QString &first : {QStringLiteral("zs.z01"), QStringLiteral("zs.zip")}) {
        SCOPED_TRACE(first.toStdString());
        const QString joined = dir.filePath(QStringLiteral("joined.zip"));
        QFile::remove(joined);
        ZipVolumes::ReadSpan(dir.filePath(first), joined);
        EXPECT_TRUE(sevenZipTestsOk(joined));
        EXPECT_EQ(contentsByUnzip(joined), expected);
    }
    // A missing middle volume is an error, not a short archive.
    QFile::remove(dir.filePath(QStringLiteral("zs.z02")));
    EXPECT_THROW(ZipVolumes::ReadSpan(dir.filePath(QStringLiteral("zs.z01")),
                                      dir.filePath(QStringLiteral("broken.zip"))),
                 EArchiver);
}

TEST(ZipSpan, SmallArchivesAndTinyVolumes)
{
    QTemporaryDir dir;
    const QString source = dir.filePath(QStringLiteral("s.zip"));
    const QByteArray zip = makeZip(mixedEntries()).archive;
    writeFile(source, zip);
    // Fits one volume: a plain archive under the first volume's name.
    const QStringList one =
        ZipVolumes::WriteSpan(source, dir.filePath(QStringLiteral("one.zip")), 1 << 20);
    ASSERT_EQ(one.size(), 1);
    EXPECT_EQ(readFile(one[0]), zip);
    // A name longer than a volume cannot be placed.
    const QList<Entry> longName = {{QByteArray(200, 'n'), noise(5000, 9), false, false, {}}};
    writeFile(source, makeZip(longName).archive);
    EXPECT_THROW(ZipVolumes::WriteSpan(source, dir.filePath(QStringLiteral("tiny.zip")), 100),
                 EArchiver);
}

// Progress climbs to the total; a stop in the middle throws EUserCancel and leaves no volume, no
// joined archive and no temporary file behind.
TEST(ZipSpan, ProgressAndStop)
{
    QTemporaryDir dir;
    QList<Entry> entries;
    // Four stored 3 MiB noise entries give at least 12 MiB, so 4 MiB volumes split them several
    // times and progress is reported many times.
    for (int i = 0; i < 4; ++i)
        entries.push_back({QStringLiteral("p%1.bin").arg(i).toLatin1(),
                           noise(3 << 20, 70 + i),
                           false,
                           false,
                           {}});
    const QString source = dir.filePath(QStringLiteral("s.zip"));
    writeFile(source, makeZip(entries).archive);

    for (const bool split : {true, false}) {
        SCOPED_TRACE(split ? "split" : "join");
        QList<QPair<qint64, qint64>> seen;
        // Always answers true, so the run goes to its end.
        const auto record = [&](qint64 done, qint64 total) {
            seen.append({done, total});
            return true;
        };
        const QString target =
            dir.filePath(split ? QStringLiteral("v.zip") : QStringLiteral("j.zip"));
        if (split)
            ZipVolumes::WriteSpan(source, target, 4 << 20, record);
        else
            ZipVolumes::ReadSpan(source, target, record);
        // Progress never goes back, the total never changes, and the last report equals the total.
        ASSERT_GT(seen.size(), 4);
        const qint64 total = seen.front().second;
        EXPECT_GE(total, 12 << 20);
        for (int i = 1; i < seen.size(); ++i) {
            EXPECT_GE(seen[i].first, seen[i - 1].first);
            EXPECT_EQ(seen[i].second, total);
        }
        EXPECT_EQ(seen.back().first, total);

        const QString stopped = dir.filePath(QStringLiteral("stopped"));
        QDir().mkpath(stopped);
        // Answers false once done reaches half the total; with a 12 MiB total, the first report at
        // 6 MiB or more stops the run.
        const auto stopHalfway = [](qint64 done, qint64 total) { return done < total / 2; };
        if (split)
            EXPECT_THROW(ZipVolumes::WriteSpan(source, stopped + QStringLiteral("/v.zip"), 4 << 20,
                                               stopHalfway),
                         EUserCancel);
        else
            EXPECT_THROW(
                ZipVolumes::ReadSpan(source, stopped + QStringLiteral("/j.zip"), stopHalfway),
                EUserCancel);
        // Hidden entries are listed too, so a leftover temporary file would fail the check.
        EXPECT_TRUE(QDir(stopped)
                        .entryList(QDir::AllEntries | QDir::Hidden | QDir::NoDotAndDotDot)
                        .isEmpty());
    }
}

TEST(ZipUtilityCommandLine, Sfx2zipCopySplitJoin)
{
    QTemporaryDir dir;
    const auto path = [&](const char *name) { return dir.filePath(QString::fromLatin1(name)); };
    const QString cli = QStringLiteral(KESTRA_CLI);
    const QByteArray zip = makeZip(mixedEntries()).archive;
    // p.exe is 2000 noise bytes in front of the archive; sfx2zip must write p.zip equal to the
    // archive alone.
    writeFile(path("p.exe"), noise(2000, 1) + zip);
    EXPECT_EQ(run(cli, {QStringLiteral("sfx2zip"), path("p.exe")}), 0);
    EXPECT_EQ(readFile(path("p.zip")), zip);
    writeFile(path("n.exe"), noise(2000, 1));
    // A program with no archive in it exits with 1.
    EXPECT_EQ(run(cli, {QStringLiteral("sfx2zip"), path("n.exe")}), 1);

    writeFile(path("dst.zip"), makeZip({{"a.txt", "old", false, false, {}}}).archive);
    // --overwrite answers yes to the question about the existing a.txt in dst.zip.
    EXPECT_EQ(run(cli, {QStringLiteral("copy"), QStringLiteral("--overwrite"), path("p.zip"),
                        path("dst.zip"), QStringLiteral("a.txt")}),
              0);
    // The first 60 bytes of p.zip are a.txt's 30-byte local header, its 5-byte name and the start
    // of its deflated data. A raw copy carries them unchanged.
    EXPECT_TRUE(readFile(path("dst.zip")).contains(zip.left(60)));
    // A name that is not in the source exits with 1.
    EXPECT_EQ(run(cli, {QStringLiteral("copy"), path("p.zip"), path("dst.zip"),
                        QStringLiteral("none.txt")}),
              1);

    EXPECT_EQ(
        run(cli, {QStringLiteral("split"), path("p.zip"), path("v.zip"), QStringLiteral("20")}), 0);
    // A size of 20 must give at least a second volume, v002.zip.
    EXPECT_TRUE(QFileInfo::exists(path("v002.zip")));
    EXPECT_EQ(run(cli, {QStringLiteral("join"), path("v001.zip"), path("j.zip")}), 0);
    // A size that is not a number exits with 1, and join without a target exits with 2.
    EXPECT_EQ(
        run(cli, {QStringLiteral("split"), path("p.zip"), path("w.zip"), QStringLiteral("x")}), 1);
    EXPECT_EQ(run(cli, {QStringLiteral("join"), path("v001.zip")}), 2);
    // The contents are compared only when unzip and zipinfo are installed.
    if (haveTool("unzip") && haveTool("zipinfo")) {
        EXPECT_EQ(contentsByUnzip(path("j.zip")), expectedOf(mixedEntries()));
    }
}

} // namespace
