// Byte layout of the .RS file structure: CRC-32, bit file, header records, central directory.

#include "formats/rs/ArchiveFile.h"
#include "formats/rs/CRC32.h"
#include "formats/rs/CentralDirEndHeader.h"
#include "formats/rs/DataBlockHeader.h"
#include "formats/rs/RsErrors.h"
#include "platform/ByteOrder.h"
#include "tests/support/TestSupport.h"

#include <QTemporaryDir>
#include <gtest/gtest.h>
#include <random>

using TestSupport::readFile;
using TestSupport::writeFile;

namespace {

QByteArray le32(quint32 v)
{
    // Four bytes, least significant first, the order the records use for their numbers.
    QByteArray b(4, 0);
    ByteOrder::writeLE32(b.data(), v);
    return b;
}

// The smallest archive, 16 bytes: the header signature, then the end record with block size 409600
// and directory offset 4, which with no members is the end record's own position.
const QByteArray emptyArchive = QByteArray("RSQB") + "ECDR" + le32(409600) + le32(4);

TEST(RsCrc32, KnownValues)
{
    struct Case
    {
        QByteArray input;
        quint32 crc;
    };
    // These are the standard CRC-32 values: "123456789" gives the usual check value CBF43926, and
    // empty input gives 0.
    const std::vector<Case> cases = {
        {"", 0x00000000u},
        {"a", 0xE8B7BE43u},
        {"123456789", 0xCBF43926u},
        {"The quick brown fox jumps over the lazy dog", 0x414FA339u},
    };
    for (const Case &c : cases) {
        EXPECT_EQ(
            TCRC32::Compute(reinterpret_cast<const quint8 *>(c.input.constData()), c.input.size()),
            c.crc)
            << c.input.constData();
    }
    // Split updates give the same result as one pass.
    const QByteArray text = "123456789";
    const auto *d = reinterpret_cast<const quint8 *>(text.constData());
    // Splitting 9 bytes as 4 and 5 leaves each Update call with a partial eight-byte step.
    EXPECT_EQ(TCRC32::Finish(TCRC32::Update(TCRC32::Update(TCRC32::Start(), d, 4), d + 4, 5)),
              0xCBF43926u);
}

// The table-driven CRC takes eight bytes at a time; every length and start offset around that
// step must give what the polynomial gives bit by bit.
TEST(RsCrc32, MatchesTheBitwiseDefinitionAtEveryLengthAndOffset)
{
    std::mt19937 rng(5);
    std::vector<quint8> data(200);
    for (quint8 &b : data)
        b = quint8(rng());
    const auto bitwise = [](const quint8 *p, size_t n) {
        // The register starts at all ones, each byte is folded in with the reflected polynomial
        // 0xEDB88320 one bit at a time, and the result is inverted: the well-known CRC-32
        // definition.
        quint32 reg = 0xFFFFFFFFu;
        for (size_t i = 0; i < n; ++i) {
            reg ^= p[i];
            for (int k = 0; k < 8; ++k)
                reg = (reg & 1) ? (reg >> 1) ^ 0xEDB88320u : reg >> 1;
        }
        return reg ^ 0xFFFFFFFFu;
    };
    // Offsets 0..7 cover every alignment of the eight-byte step, and lengths run from 0 up to the
    // rest of the 200 bytes.
    for (size_t offset = 0; offset < 8; ++offset)
        for (size_t n = 0; offset + n <= data.size(); ++n)
            ASSERT_EQ(TCRC32::Compute(data.data() + offset, n), bitwise(data.data() + offset, n))
                << "offset " << offset << " length " << n;
}

TEST(RsBitFile, BitsFillBytesFromTheTop)
{
    struct Case
    {
        std::vector<int> bits;
        QByteArray bytes;
    };
    // The first bit lands in bit 7, and Close pads a partial last byte with zero bits: one 1 bit
    // gives 80, nine bits give 01 80, and no bits give an empty file.
    const std::vector<Case> cases = {
        {{1, 0, 1, 1, 0, 0, 0, 1}, QByteArray::fromHex("b1")},
        {{1}, QByteArray::fromHex("80")},
        {{0, 0, 0, 0, 0, 0, 0, 1, 1}, QByteArray::fromHex("0180")},
        {{}, QByteArray()},
    };
    QTemporaryDir tmp;
    for (const Case &c : cases) {
        const QString path = tmp.filePath("bits");
        {
            TBitFile file(path, TBitFile::OpenMode::Create);
            for (int bit : c.bits)
                file.PutBit(bit != 0);
            file.Close();
        }
        EXPECT_EQ(readFile(path).toHex(), c.bytes.toHex());
        TBitFile in(path, TBitFile::OpenMode::Read);
        for (int bit : c.bits)
            EXPECT_EQ(in.GetBit(), bit != 0);
    }
}

TEST(RsBitFile, PutBitsAndGetBitsAreMostSignificantFirst)
{
    QTemporaryDir tmp;
    const QString path = tmp.filePath("bits");
    {
        TBitFile file(path, TBitFile::OpenMode::Create);
        // 0x2AB as 10 bits is 1010101011 and 0x5 as 3 bits is 101; with three zero pad bits the 16
        // bits are 10101010 11101000, that is AA E8.
        file.PutBits(0x2AB, 10);
        file.PutBits(0x5, 3);
        file.Close();
    }
    EXPECT_EQ(readFile(path).toHex(), QByteArray("aae8"));
    TBitFile in(path, TBitFile::OpenMode::Read);
    EXPECT_EQ(in.GetBits(10), 0x2ABu);
    EXPECT_EQ(in.GetBits(3), 0x5u);
}

TEST(RsBitFile, ByteLimitGivesTwentyZeroBytesThenFails)
{
    QTemporaryDir tmp;
    const QString path = tmp.filePath("bits");
    // The file holds 42 bytes of 0xFF, so any zero read after the limit comes from the limit, not
    // the file.
    writeFile(path, QByteArray::fromHex("ffff") + QByteArray(40, char(0xFF)));
    TBitFile in(path, TBitFile::OpenMode::Read);
    in.SetByteLimit(2);
    EXPECT_EQ(in.GetBits(16), 0xFFFFu);
    for (int i = 0; i < 20; ++i)
        EXPECT_EQ(in.GetBits(8), 0u) << "zero byte " << i;
    // After twenty zero bytes past the limit, even a single further bit raises ECorruptBlock.
    EXPECT_THROW(in.GetBit(), ECorruptBlock);
}

TEST(RsBufferedStream, SeeksWritesAndReadsAtTheLogicalPosition)
{
    QTemporaryDir tmp;
    const QString path = tmp.filePath("stream");
    {
        // With a 16-byte buffer, the 40 writes cross two buffer boundaries, and the seeks below
        // land both inside and outside the buffer.
        TBufferedFileStream out(path, 16, TBufferedFileStream::OpenMode::Create);
        for (int i = 0; i < 40; ++i) // more than two buffers
            out.WriteByte(quint8(i));
        EXPECT_EQ(out.Position(), 40);
        // Origin 0 counts from the start, 1 from the current position and 2 from the end, as the
        // expected bytes show: (-1, 2) overwrites byte 39 and (0, 2) appends byte 40.
        out.SmartSeek(3, 0);
        out.WriteByte(0xAA);
        out.SmartSeek(-1, 2);
        out.WriteByte(0xBB);
        out.SmartSeek(0, 2);
        out.WriteByte(0xCC);
        // From position 41, -100 would land before the start of the file.
        EXPECT_THROW(out.SmartSeek(-100, 1), ESeekError);
        out.Close();
    }
    QByteArray expected;
    for (int i = 0; i < 40; ++i)
        expected.append(char(i));
    expected[3] = char(0xAA);
    expected[39] = char(0xBB);
    expected.append(char(0xCC));
    EXPECT_EQ(readFile(path).toHex(), expected.toHex());

    TBufferedFileStream in(path, 16, TBufferedFileStream::OpenMode::Read);
    quint8 b = 0;
    in.SmartSeek(5, 0);
    ASSERT_EQ(in.ReadByte(b), 1);
    EXPECT_EQ(b, 5);
    // After byte 5 is read the position is 6, so -3 lands on byte 3, which holds 0xAA.
    in.SmartSeek(-3, 1); // back inside the buffer
    ASSERT_EQ(in.ReadByte(b), 1);
    EXPECT_EQ(b, 0xAA);
    in.SmartSeek(40, 0);
    ASSERT_EQ(in.ReadByte(b), 1);
    EXPECT_EQ(b, 0xCC);
    // At end of file ReadByte returns 0 and sets the output byte to 0.
    EXPECT_EQ(in.ReadByte(b), 0);
    EXPECT_EQ(b, 0);
}

TEST(RsArchiveFile, FreshArchiveIsSixteenBytesWithoutMembers)
{
    QTemporaryDir tmp;
    const QString path = tmp.filePath("x.rs");
    {
        // With false as the second argument the archive is created; the reopen below passes true
        // to read an existing one.
        TArchiveFile archive(path, false);
        EXPECT_EQ(archive.CentralDir().Count(), 0);
        archive.Close();
    }
    EXPECT_EQ(readFile(path), emptyArchive);
    TArchiveFile reopened(path, true);
    EXPECT_EQ(reopened.CentralDir().Count(), 0);
    EXPECT_EQ(reopened.CentralDir().BlockSize(), 409600u);
    EXPECT_EQ(reopened.CentralDir().CentralDirOffset(), 4);
}

TEST(RsArchiveFile, RecordsHaveTheirByteLayout)
{
    QTemporaryDir tmp;
    const QString path = tmp.filePath("records");
    TDataBlockHeader block;
    block.BlockCRC = 0x11223344;
    block.PackedSize = 5;
    block.PrimaryIndex = 7;
    block.virtual_char_index = 0x01020304;
    TCentralFileHeader member;
    member.PackedSize = 5;
    member.UnpackedSize = 9;
    member.NumBlocks = 1;
    member.DataOffset = 4;
    member.FileTime = 0x5A215C00;
    member.Attributes = 0x20;
    // The stored name is split after its last backslash, and the folder part keeps that separator.
    member.SetStoredName("docs\\sub\\Read Me.txt");
    EXPECT_EQ(member.FolderPath, "docs\\sub\\");
    EXPECT_EQ(member.FileName, "Read Me.txt");
    {
        TBufferedFileStream out(path, 64, TBufferedFileStream::OpenMode::Create);
        block.Write(out);
        member.Write(out);
        out.Close();
    }
    // A DATA record is its signature and four little-endian words, 20 bytes. A CFHS record is its
    // signature, six words, and the stored name with folder and file joined again and a
    // terminating zero byte.
    const QByteArray expected = QByteArray("DATA") + le32(0x11223344) + le32(5) + le32(7) +
                                le32(0x01020304) + "CFHS" + le32(5) + le32(9) + le32(1) + le32(4) +
                                le32(0x5A215C00) + le32(0x20) +
                                QByteArray("docs\\sub\\Read Me.txt") + QByteArray(1, 0);
    EXPECT_EQ(readFile(path).toHex(), expected.toHex());
}

// Builds an archive file with the given members by hand, as another writer would.
QByteArray archiveWith(const std::vector<QByteArray> &names)
{
    QByteArray bytes = "RSQB";
    // Records start right after the four-byte "RSQB", so the directory offset is 4 whatever the
    // member count.
    const quint32 offset = 4;
    for (const QByteArray &name : names)
        bytes += QByteArray("CFHS") + le32(0) + le32(0) + le32(0) + le32(4) + le32(0) + le32(0x20) +
                 name + QByteArray(1, 0);
    bytes += QByteArray("ECDR") + le32(409600) + le32(offset);
    return bytes;
}

TEST(RsCentralDir, LoadsMembersAndMatchesNamesIgnoringCase)
{
    QTemporaryDir tmp;
    const QString path = tmp.filePath("m.rs");
    writeFile(path, archiveWith({"readme.txt", "dir\\data.bin", "c:x.dat"}));
    TArchiveFile archive(path, true);
    TCentralDir &dir = archive.CentralDir();
    ASSERT_EQ(dir.Count(), 3);
    EXPECT_EQ(dir[0].FileName, "readme.txt");
    EXPECT_EQ(dir[1].FolderPath, "dir\\");
    EXPECT_EQ(dir[1].FileName, "data.bin");
    // A drive prefix ending in a colon also goes to FolderPath.
    EXPECT_EQ(dir[2].FolderPath, "c:");
    EXPECT_EQ(dir[2].FileName, "x.dat");
    // HasName compares only the file name, without regard to case.
    EXPECT_TRUE(dir.HasName("README.TXT"));
    EXPECT_TRUE(dir.HasName("data.bin"));
    EXPECT_FALSE(dir.HasName("dir\\data.bin")); // FolderPath takes no part
    EXPECT_FALSE(dir.HasName("readme"));
}

TEST(RsCentralDir, CorruptFilesRaiseWrongSignature)
{
    struct Case
    {
        const char *what;
        QByteArray bytes;
    };
    QByteArray badRecord = archiveWith({"a"});
    // Byte 4 is the first letter of the first member's signature.
    badRecord[4] = 'X'; // "CFHS" -> "XFHS"
    QByteArray pastEnd = emptyArchive;
    // Bytes 12..15 hold the directory offset, and 1000 lies past the end of the 16-byte file.
    pastEnd.replace(12, 4, le32(1000));
    QByteArray badHeader = emptyArchive;
    // The lowercase letter must fail, so the header signature is compared with case.
    badHeader[0] = 'r';
    const std::vector<Case> cases = {
        {"record signature", badRecord},    {"offset past the end", pastEnd},
        {"archive header", badHeader},      {"empty file", QByteArray()},
        {"three bytes", QByteArray("RSQ")},
    };
    QTemporaryDir tmp;
    for (const Case &c : cases) {
        const QString path = tmp.filePath("bad.rs");
        writeFile(path, c.bytes);
        // Every case, including files too short to hold the four-byte header, must raise
        // ESignatureWrong from the constructor.
        EXPECT_THROW(TArchiveFile(path, true), ESignatureWrong) << c.what;
    }
}

TEST(RsCentralDir, NegativeOffsetLoadsNoMembers)
{
    QTemporaryDir tmp;
    const QString path = tmp.filePath("neg.rs");
    QByteArray bytes = emptyArchive;
    // Read as a signed 32-bit value, 0xFFFFFFF0 is -16; it must give an empty directory and no
    // exception.
    bytes.replace(12, 4, le32(0xFFFFFFF0u));
    writeFile(path, bytes);
    TArchiveFile archive(path, true);
    EXPECT_EQ(archive.CentralDir().Count(), 0);
}

TEST(RsCentralDir, SaveWritesOffsetAsLastFourBytes)
{
    QTemporaryDir tmp;
    const QString path = tmp.filePath("s.rs");
    {
        TArchiveFile archive(path, false);
        // Data starts at byte 4, after the header, so the ten zeros fill bytes 4..13 and the
        // directory starts at 14.
        archive.SeekDataStart();
        archive.WriteZeros(10); // stands for a data area
        auto member = std::make_unique<TCentralFileHeader>();
        member->SetStoredName("one");
        archive.CentralDir().Add(std::move(member));
        archive.CentralDir().Save(archive);
        archive.Close();
    }
    const QByteArray bytes = readFile(path);
    // The end record's last word is the directory offset, 14, where the first CFHS record sits.
    EXPECT_EQ(bytes.right(4), le32(14));
    EXPECT_EQ(bytes.mid(14, 4), "CFHS");
    TArchiveFile reopened(path, true);
    ASSERT_EQ(reopened.CentralDir().Count(), 1);
    EXPECT_EQ(reopened.CentralDir()[0].FileName, "one");
}

} // namespace
