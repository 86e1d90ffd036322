// ZipEndRecord: the end record found in the last bytes of an archive, as a table of the tails
// that matter, and the fields of the end record and the ZIP64 records read from their bytes.

#include "modules/abi/ZipEndRecord.h"

#include <QByteArray>
#include <gtest/gtest.h>
#include <vector>

namespace {

using ByteOrder::appendLE;

// An end record with recognisable fields and the comment length given (the comment itself is
// appended by the cases).
QByteArray endRecord(quint16 commentLength, quint32 directoryOffset = 0x1234)
{
    QByteArray r;
    appendLE(r, ZipEndRecord::Signature, 4);
    appendLE(r, 2, 2);      // this disk
    appendLE(r, 1, 2);      // directory disk
    appendLE(r, 3, 2);      // entries on this disk
    appendLE(r, 7, 2);      // entries
    appendLE(r, 0x0456, 4); // directory size
    appendLE(r, directoryOffset, 4);
    appendLE(r, commentLength, 2);
    return r;
}

const unsigned char *bytesOf(const QByteArray &b)
{
    return reinterpret_cast<const unsigned char *>(b.constData());
}

qint64 find(const QByteArray &tail)
{
    return ZipEndRecord::find(bytesOf(tail), tail.size());
}

TEST(ZipEndRecord, FindsTheArchivesOwnRecord)
{
    const QByteArray stub(100, 'x');
    const QByteArray comment("a comment");
    const QByteArray signature("PK\x05\x06", 4);
    struct Case
    {
        const char *name;
        QByteArray tail;
        qint64 expected;
    };
    const std::vector<Case> cases = {
        {"record at the very end", stub + endRecord(0), 100},
        {"record alone", endRecord(0), 0},
        {"comment after it", stub + endRecord(quint16(comment.size())) + comment, 100},
        {"a false signature inside the comment, too near the end to be a record",
         stub + endRecord(12) + "abc" + signature + "defgh", 100},
        {"a false record inside the comment whose own comment ends before the end",
         stub + endRecord(25) + endRecord(0) + "xyz", 100},
        {"a false record inside the comment whose comment length runs past the end",
         stub + endRecord(24) + signature + QByteArray(16, '\0') + QByteArray("\xFF\x00", 2) + "zz",
         100},
        {"a comment holding a whole record of its own that ends at the end: the later one",
         stub + endRecord(22) + endRecord(0), 122},
        {"comment cut short: the record is still taken", stub + endRecord(10) + "12345", 100},
        {"a record with its comment cut short after an archive inside the data",
         endRecord(0) + "inner data" + endRecord(1), 32},
        {"a whole record followed by other bytes", endRecord(6) + "abcdef" + endRecord(0).left(20),
         0},
        {"record cut short", stub + endRecord(0).left(21), -1},
        {"no signature", stub, -1},
        {"shorter than a record", signature, -1},
        {"empty", QByteArray(), -1},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(find(c.tail), c.expected);
    }
}

TEST(ZipEndRecord, SearchCoversTheLongestComment)
{
    EXPECT_EQ(ZipEndRecord::searchStart(0), 0);
    EXPECT_EQ(ZipEndRecord::searchStart(22), 0);
    EXPECT_EQ(ZipEndRecord::searchStart(22 + 0xFFFF), 0);
    EXPECT_EQ(ZipEndRecord::searchStart(22 + 0xFFFF + 5), 5);

    // A record with the longest comment, at the start of the search window, is found.
    const QByteArray file = QByteArray(5, 's') + endRecord(0xFFFF) + QByteArray(0xFFFF, 'c');
    const qint64 start = ZipEndRecord::searchStart(file.size());
    EXPECT_EQ(find(file.mid(start)), 0);
}

TEST(ZipEndRecord, ReadsTheFieldsOfTheThreeRecords)
{
    const QByteArray end = endRecord(9, 0xFFFFFFFF);
    const ZipEndRecord::Fields f = ZipEndRecord::read(bytesOf(end));
    EXPECT_EQ(f.disk, 2);
    EXPECT_EQ(f.directoryDisk, 1);
    EXPECT_EQ(f.entriesOnDisk, 3);
    EXPECT_EQ(f.entries, 7);
    EXPECT_EQ(f.directorySize, 0x0456u);
    EXPECT_EQ(f.directoryOffset, ZipEndRecord::InZip64);
    EXPECT_EQ(f.commentLength, 9);

    QByteArray record;
    appendLE(record, ZipEndRecord::Zip64RecordSignature, 4);
    appendLE(record, 44, 8);                 // size of the rest
    appendLE(record, 0x2D2D, 4);             // versions
    appendLE(record, 5, 4);                  // this disk
    appendLE(record, 4, 4);                  // directory disk
    appendLE(record, 0x100000001, 8);        // entries on this disk
    appendLE(record, 0x100000002, 8);        // entries
    appendLE(record, 0x300000000, 8);        // directory size
    appendLE(record, 0x1122334455667788, 8); // directory offset
    ASSERT_EQ(record.size(), ZipEndRecord::Zip64RecordSize);
    QByteArray locator;
    appendLE(locator, ZipEndRecord::Zip64LocatorSignature, 4);
    appendLE(locator, 4, 4);
    appendLE(locator, 0x0000000500000006, 8);
    appendLE(locator, 6, 4);
    ASSERT_EQ(locator.size(), ZipEndRecord::Zip64LocatorSize);

    ZipEndRecord::Zip64Fields z;
    ASSERT_TRUE(ZipEndRecord::readZip64Record(bytesOf(record), z));
    EXPECT_EQ(z.disk, 5u);
    EXPECT_EQ(z.directoryDisk, 4u);
    EXPECT_EQ(z.entriesOnDisk, 0x100000001u);
    EXPECT_EQ(z.entries, 0x100000002u);
    EXPECT_EQ(z.directorySize, 0x300000000u);
    EXPECT_EQ(z.directoryOffset, 0x1122334455667788u);
    ZipEndRecord::Zip64Locator l;
    ASSERT_TRUE(ZipEndRecord::readZip64Locator(bytesOf(locator), l));
    EXPECT_EQ(l.recordDisk, 4u);
    EXPECT_EQ(l.recordOffset, 0x0000000500000006u);
    EXPECT_EQ(l.diskCount, 6u);

    // Each refuses the other's bytes.
    EXPECT_FALSE(ZipEndRecord::readZip64Record(bytesOf(locator), z));
    EXPECT_FALSE(ZipEndRecord::readZip64Locator(bytesOf(record), l));
}

} // namespace
