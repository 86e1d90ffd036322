// RepairZip: damaged archives rebuilt from their local headers; every rebuilt archive is checked
// with 7zz t and read back with unzip.

#include "formats/ziputil/ZipRepair.h"
#include "engine/KestraError.h"
#include "formats/ziputil/ZipRepairReader.h"
#include "platform/ByteOrder.h"
#include "tests/support/TestSupport.h"
#include "tests/ziputil/ZipTestArchives.h"

#include <QBuffer>
#include <QFile>
#include <QMap>
#include <QTemporaryDir>
#include <gtest/gtest.h>

using namespace ZipTest;
using TestSupport::readFile;
using TestSupport::writeFile;

namespace {

using ByteOrder::readLE16;
using ByteOrder::readLE32;

// Linear congruential generator; each output byte is bits 16 to 23 of the new state. The same size
// and seed always give the same bytes, and the caller's seed is left unchanged.
QByteArray pseudoRandom(int size, quint32 seed)
{
    QByteArray out(size, '\0');
    for (int i = 0; i < size; ++i) {
        seed = seed * 1103515245u + 12345u;
        out[i] = char(seed >> 16);
    }
    return out;
}

// A local header whose name holds a control character, followed by a little data.
QByteArray fakeHeaderWithControlName()
{
    QByteArray b = makeZip({{"a\x01z.txt", "looks like an entry"}}).archive;
    // Keeps the 30-byte fixed header, the 7 name bytes and the 19 data bytes. The result has no
    // central directory, so only a header scan can meet it.
    return b.left(30 + 7 + 19);
}

const QList<Entry> &threeEntries()
{
    // The fields are name, content, deflated, flag bit 3 with a descriptor, and extra field. The
    // first entry's 9-byte extra field is what the central-directory test expects the first
    // rebuilt local header to keep.
    static const QList<Entry> entries = {
        {"first.txt", "hello, first entry\n", false, false,
         QByteArray("\x55\x54\x05\x00\x01\x00\x00\x00\x00", 9)},
        {"dir/second.bin", pseudoRandom(70000, 7), true, false, {}},
        {"dir/third.txt", QByteArray(5000, 'x'), true, false, {}},
    };
    return entries;
}

// Name to content, the same shape contentsByUnzip returns; entries with the same name would keep
// only the last content.
QMap<QString, QByteArray> expectedOf(const QList<Entry> &entries)
{
    QMap<QString, QByteArray> map;
    for (const Entry &e : entries)
        map.insert(QString::fromLatin1(e.name), e.content);
    return map;
}

struct RepairCase
{
    const char *what;
    QByteArray damaged;
    QMap<QString, QByteArray> expected;
};

std::vector<RepairCase> repairCases()
{
    const Layout whole = makeZip(threeEntries());
    const QList<Entry> described = {
        {"stored-described.txt",
         QByteArray("data with a descriptor behind it\n").repeated(30),
         false,
         true,
         {}},
        {"deflated-described.bin", pseudoRandom(30000, 3), true, true, {}},
        {"plain.txt", "plain\n", false, false, {}},
    };
    const Layout withDescriptors = makeZip(described);
    // The fake header sits among garbage ahead of the real archive, so the scan has to reject it
    // and still find the real entries.
    const QByteArray garbage =
        QByteArray(1000, 'G') + fakeHeaderWithControlName() + QByteArray(100, 'g');
    // In the "data cut short" case, the third header's 30 bytes and 13 name bytes leave only 17 of
    // its 5000 data bytes, so that entry cannot be rebuilt.
    auto firstTwo = expectedOf(threeEntries());
    firstTwo.remove(QStringLiteral("dir/third.txt"));

    // Cutting at centralOffset + 40 leaves part of the first 46-byte central header; dropping 22
    // bytes removes exactly the comment-less end record.
    return {
        {"intact archive", whole.archive, expectedOf(threeEntries())},
        {"central directory cut off", whole.archive.left(whole.centralOffset + 40),
         expectedOf(threeEntries())},
        {"no central directory at all", whole.archive.left(whole.centralOffset),
         expectedOf(threeEntries())},
        {"end record missing", whole.archive.left(whole.archive.size() - 22),
         expectedOf(threeEntries())},
        {"garbage before and after", garbage + whole.archive + pseudoRandom(3000, 11),
         expectedOf(threeEntries())},
        {"last entry's data cut short", whole.archive.left(whole.localOffsets[2] + 60), firstTwo},
        {"data descriptors, central directory gone",
         withDescriptors.archive.left(withDescriptors.centralOffset), expectedOf(described)},
        {"control character name among entries",
         whole.archive.left(whole.localOffsets[2]) + fakeHeaderWithControlName() +
             whole.archive.mid(whole.localOffsets[2]),
         expectedOf(threeEntries())},
        {"empty file", QByteArray(), {}},
        {"nothing but noise", pseudoRandom(50000, 5), {}},
    };
}

TEST(ZipRepair, RebuiltArchivesPassSevenZipAndHoldTheEntries)
{
    if (!haveTool("7zz") || !haveTool("unzip") || !haveTool("zipinfo"))
        SKIP_MISSING_PEER() << "7zz, unzip or zipinfo missing";
    QTemporaryDir dir;
    for (const RepairCase &c : repairCases()) {
        SCOPED_TRACE(c.what);
        const QString damaged = dir.filePath(QStringLiteral("damaged.zip"));
        const QString output = dir.filePath(QStringLiteral("Recover_damaged.zip"));
        writeFile(damaged, c.damaged);
        // RepairZip must succeed even for empty or noise input, producing an archive with zero
        // entries.
        ASSERT_TRUE(ZipRepair::RepairZip(damaged, output));
        QByteArray log;
        EXPECT_TRUE(sevenZipTestsOk(output, &log)) << log.toStdString();
        const QByteArray rebuilt = readFile(output);
        ASSERT_GE(rebuilt.size(), 22);
        // With no comment the end record starts 22 bytes from the end, and its total entry count
        // at offset 10 sits 12 bytes from the end.
        EXPECT_EQ(readLE16(rebuilt, rebuilt.size() - 12), c.expected.size());
        // unzip is run only when there are entries to compare.
        if (!c.expected.isEmpty()) {
            EXPECT_EQ(contentsByUnzip(output), c.expected);
        }
    }
}

// The central directory of a rebuilt archive: extra fields, version made by, attributes and
// comments are not carried over; offsets point at the rebuilt local headers.
TEST(ZipRepair, CentralDirectoryFieldsOfTheRebuiltArchive)
{
    const QByteArray damaged = makeZip(threeEntries()).archive;
    QBuffer out;
    out.open(QIODevice::WriteOnly);
    ZipRepair::WriteRepaired(reinterpret_cast<const uchar *>(damaged.constData()), damaged.size(),
                             out);
    const QByteArray b = out.data();
    // The rebuilt archive carries no comment, so the end record is its last 22 bytes.
    const qint64 end = b.size() - 22;
    ASSERT_EQ(readLE32(b, end), 0x06054B50u);
    ASSERT_EQ(readLE16(b, end + 10), 3);
    qint64 p = readLE32(b, end + 16);
    // The directory's offset plus its size must reach the end record, so nothing lies between
    // them.
    EXPECT_EQ(p + readLE32(b, end + 12), end);
    for (int i = 0; i < 3; ++i) {
        SCOPED_TRACE(i);
        ASSERT_EQ(readLE32(b, p), 0x02014B50u);
        EXPECT_EQ(readLE16(b, p + 4), 0);   // version made by
        EXPECT_EQ(readLE16(b, p + 30), 0);  // extra length
        EXPECT_EQ(readLE16(b, p + 32), 0);  // comment length
        EXPECT_EQ(readLE32(b, p + 38), 0u); // external attributes
        // The local header offset, stored at offset 42 of each central header.
        const quint32 local = readLE32(b, p + 42);
        EXPECT_EQ(readLE32(b, local), 0x04034B50u);
        const int nameLength = readLE16(b, p + 28);
        EXPECT_EQ(b.mid(local + 30, nameLength), b.mid(p + 46, nameLength));
        EXPECT_EQ(QString::fromLatin1(b.mid(p + 46, nameLength)),
                  QString::fromLatin1(threeEntries()[i].name));
        // 46 fixed bytes plus the name, since extra and comment lengths were just checked to be
        // zero.
        p += 46 + nameLength;
    }
    // The local header of the first entry keeps its extra field.
    EXPECT_EQ(readLE16(b, 28), 9);
}

// Entries with flag bit 3 take CRC and sizes from the descriptor; the local header keeps the
// flag and the data is followed by a fresh signed descriptor with the same values.
TEST(ZipRepair, DescriptorValuesAreTakenOver)
{
    const Entry entry{"d.bin", pseudoRandom(4000, 9), true, true, {}};
    const QByteArray damaged = makeZip({entry}).archive;
    const auto entries = ZipRepair::CollectEntries(
        reinterpret_cast<const uchar *>(damaged.constData()), damaged.size());
    ASSERT_EQ(entries.size(), 1u);
    const ZipRepair::TFileInfo &info = entries[0];
    const qint64 packed = info.dword(ZipRepair::CompressedSize);
    // 30 header bytes plus 5 for "d.bin", with no extra field, then the packed data, so the
    // descriptor starts right after it.
    const qint64 descriptor = 30 + 5 + packed;
    ASSERT_EQ(readLE32(damaged, descriptor), 0x08074B50u);
    // In the descriptor, the CRC is at offset 4 and the compressed size at offset 8.
    EXPECT_EQ(info.dword(ZipRepair::Crc32), readLE32(damaged, descriptor + 4));
    EXPECT_EQ(packed, readLE32(damaged, descriptor + 8));
    EXPECT_EQ(info.dword(ZipRepair::UncompressedSize), 4000u);
    EXPECT_EQ(info.word(ZipRepair::Flags) & 8, 8);
}

TEST(ZipRepair, RejectedCandidates)
{
    struct Case
    {
        const char *what;
        QByteArray bytes;
    };
    QByteArray emptyName = makeZip({{"x", "data"}}).archive;
    // Offset 26 is the low byte of the name length; for the one-character name the high byte is
    // already zero.
    emptyName[26] = 0; // name length 0
    // One byte more than the 260 the reader accepts.
    QByteArray longName = makeZip({{QByteArray(261, 'n'), "data"}}).archive;
    QByteArray noDescriptor =
        makeZip({{"nd.txt", "no descriptor follows", false, true, {}}}).archive;
    // Breaking the descriptor signature means no descriptor can be found; the case is then cut
    // before the central directory.
    noDescriptor.replace(QByteArray("PK\x07\x08", 4), QByteArray("XX\x07\x08", 4));
    // 40 bytes hold the 30-byte header, the 5-byte name and the 5 data bytes.
    QByteArray extraPastEnd = makeZip({{"e.txt", "data"}}).archive.left(40);
    // Offsets 28 and 29 hold the extra length; 0xFFFF runs far past the 40 bytes.
    extraPastEnd[28] = char(0xFF); // extra length 0xFF.. runs past the end
    extraPastEnd[29] = char(0xFF);
    const std::vector<Case> cases = {
        {"empty name", emptyName},
        {"name longer than 260 bytes", longName},
        {"control character in the name", fakeHeaderWithControlName()},
        {"flag bit 3 without a descriptor", noDescriptor.left(noDescriptor.indexOf("PK\x01\x02"))},
        {"extra field past the end", extraPastEnd},
        {"header signature at the very end", QByteArray("PK\x03\x04", 4)},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.what);
        // None of these headers may yield an entry.
        EXPECT_TRUE(ZipRepair::CollectEntries(reinterpret_cast<const uchar *>(c.bytes.constData()),
                                              c.bytes.size())
                        .empty());
    }
}

QByteArray repairedInMemory(const QByteArray &damaged, qint64 windowSize)
{
    // Reads the in-memory bytes through a window of windowSize bytes.
    ZipRepairReader input(reinterpret_cast<const uchar *>(damaged.constData()), damaged.size(),
                          windowSize);
    QBuffer out;
    out.open(QIODevice::WriteOnly);
    ZipRepair::WriteRepaired(input, out);
    return out.data();
}

// The damaged file is read through a window of fixed size. Whatever crosses the window's end (a
// signature, the rest of a header, a name, entry data, a descriptor) is found and copied as if
// the file were read whole: the rebuilt bytes equal those read with one window over everything,
// for small windows and every shift of the archive against them, from memory and from a file.
TEST(ZipRepair, WindowBoundariesChangeNothing)
{
    const QList<Entry> entries = {
        {"a.txt", "first", false, false, {}},
        {"described.txt", QByteArray("descriptor after this\n").repeated(5), false, true, {}},
        {QByteArray(200, 'n'), pseudoRandom(300, 4), false, false, QByteArray(40, '\0')},
        {"deflated-described.bin", pseudoRandom(900, 8), true, true, {}},
        {"last.bin", pseudoRandom(40000, 6), false, false, {}},
    };
    const Layout whole = makeZip(entries);
    // Before the last entry: a header with flag bit 3 whose descriptor never comes (the search
    // runs to the end of the file), and one with a control character in its name.
    QByteArray noDescriptor = makeZip({{"lost.txt", "lost", false, true, {}}}).archive;
    // Cut at the descriptor signature, so the header promises a descriptor that never comes.
    noDescriptor = noDescriptor.left(noDescriptor.indexOf(QByteArray("PK\x07\x08", 4)));
    const qint64 last = whole.localOffsets[4];
    // The central directory is kept only for its first 50 bytes.
    const QByteArray body = whole.archive.left(last) + noDescriptor + fakeHeaderWithControlName() +
                            whole.archive.mid(last, whole.centralOffset + 50 - last);
    // Larger than any damaged input plus its shift, so the reference repair reads everything
    // through one window.
    const qint64 bigWindow = body.size() + 1000;
    const auto entryCount = [](const QByteArray &rebuilt) {
        return readLE16(rebuilt, rebuilt.size() - 12);
    };
    QTemporaryDir dir;
    int compared = 0;
    for (const qint64 window : {16, 29, 64, 301}) {
        // Windows up to 64 take every shift from 0 to window + 3, which covers each alignment; the
        // 301-byte window steps by 7.
        for (int shift = 0; shift < window + 4; shift += (window > 64 ? 7 : 1)) {
            SCOPED_TRACE(testing::Message() << "window " << window << ", shift " << shift);
            // The noise prefix is seeded with the shift, so each run is reproducible.
            const QByteArray damaged = pseudoRandom(shift, shift) + body;
            const QByteArray expected = repairedInMemory(damaged, bigWindow + shift);
            // Only the five real entries count; the lost header and the control-character header
            // are not rebuilt.
            ASSERT_EQ(entryCount(expected), entries.size());
            ASSERT_EQ(repairedInMemory(damaged, window), expected);
            ++compared;
            // Only every fifth shift is also run from a file, to keep the test short.
            if (shift % 5 != 0)
                continue;
            // From a file: small ranges through the window, large ones file to file.
            const QString path = dir.filePath(QStringLiteral("damaged.zip"));
            writeFile(path, damaged);
            QFile in(path);
            ASSERT_TRUE(in.open(QIODevice::ReadOnly));
            ZipRepairReader input(in.handle(), in.size(), path, window);
            QFile out(dir.filePath(QStringLiteral("rebuilt.zip")));
            ASSERT_TRUE(out.open(QIODevice::WriteOnly | QIODevice::Truncate));
            ZipRepair::WriteRepaired(input, out);
            // Closed before being read so that every byte is on disk.
            out.close();
            EXPECT_EQ(readFile(out.fileName()), expected);
        }
    }
    // The loops run 20 + 33 + 68 + 44 = 165 comparisons.
    EXPECT_GT(compared, 100);
}

TEST(ZipRepair, MissingInputThrowsAndOutputIsReplaced)
{
    QTemporaryDir dir;
    const QString output = dir.filePath(QStringLiteral("out.zip"));
    // A missing input throws EInOutError rather than returning false.
    EXPECT_THROW(ZipRepair::RepairZip(dir.filePath(QStringLiteral("none.zip")), output),
                 EInOutError);
    writeFile(output, QByteArray(5000, 'o'));
    writeFile(dir.filePath(QStringLiteral("in.zip")), makeZip(threeEntries()).archive);
    ASSERT_TRUE(ZipRepair::RepairZip(dir.filePath(QStringLiteral("in.zip")), output));
    const QByteArray rebuilt = readFile(output);
    // The 5000 'o' bytes are gone: the output starts with a local header, so it was replaced, not
    // appended to.
    EXPECT_EQ(readLE32(rebuilt, 0), 0x04034B50u);
    EXPECT_EQ(readLE16(rebuilt, rebuilt.size() - 12), 3);
}

TEST(ZipRepair, ArchiveMadeByZipWithCentralDirectoryCut)
{
    if (!haveTool("zip") || !haveTool("7zz") || !haveTool("unzip"))
        SKIP_MISSING_PEER() << "zip, 7zz or unzip missing";
    QTemporaryDir dir;
    QMap<QString, QByteArray> expected;
    for (int i = 0; i < 5; ++i) {
        const QString name = QStringLiteral("f%1.dat").arg(i);
        const QByteArray content =
            pseudoRandom(20000 * (i + 1), i) + QByteArray(30000, char('a' + i));
        writeFile(dir.filePath(name), content);
        expected.insert(name, content);
    }
    ASSERT_EQ(run(QStringLiteral("zip"),
                  {QStringLiteral("-q"), QStringLiteral("whole.zip"), QStringLiteral("f0.dat"),
                   QStringLiteral("f1.dat"), QStringLiteral("f2.dat"), QStringLiteral("f3.dat"),
                   QStringLiteral("f4.dat")},
                  nullptr, dir.path()),
              0);
    const QByteArray whole = readFile(dir.filePath(QStringLiteral("whole.zip")));
    // Cutting 10 bytes before the last central header breaks the directory inside an earlier
    // header.
    const qint64 central = whole.lastIndexOf(QByteArray("PK\x01\x02", 4)) - 10;
    writeFile(dir.filePath(QStringLiteral("cut.zip")), whole.left(central));
    ASSERT_TRUE(ZipRepair::RepairZip(dir.filePath(QStringLiteral("cut.zip")),
                                     dir.filePath(QStringLiteral("fixed.zip"))));
    QByteArray log;
    EXPECT_TRUE(sevenZipTestsOk(dir.filePath(QStringLiteral("fixed.zip")), &log))
        << log.toStdString();
    EXPECT_EQ(contentsByUnzip(dir.filePath(QStringLiteral("fixed.zip"))), expected);
}

TEST(ZipRepair, CommandLine)
{
    if (!haveTool("7zz"))
        SKIP_MISSING_PEER() << "7zz missing";
    QTemporaryDir dir;
    const Layout whole = makeZip(threeEntries());
    writeFile(dir.filePath(QStringLiteral("d.zip")), whole.archive.left(whole.centralOffset));
    QByteArray text;
    // The command line exits with 0 on success, 1 for a missing input and 2 when no files are
    // given.
    EXPECT_EQ(run(QStringLiteral(KESTRA_CLI),
                  {QStringLiteral("repair"), dir.filePath(QStringLiteral("d.zip")),
                   dir.filePath(QStringLiteral("r.zip"))},
                  &text),
              0)
        << text.toStdString();
    EXPECT_TRUE(sevenZipTestsOk(dir.filePath(QStringLiteral("r.zip"))));
    EXPECT_EQ(run(QStringLiteral(KESTRA_CLI),
                  {QStringLiteral("repair"), dir.filePath(QStringLiteral("missing.zip")),
                   dir.filePath(QStringLiteral("r2.zip"))}),
              1);
    EXPECT_EQ(run(QStringLiteral(KESTRA_CLI), {QStringLiteral("repair")}), 2);
}

} // namespace
