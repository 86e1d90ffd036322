// Listing ZIP archives through the central directory reader: every field the window and
// kestra-cli show is what libzip itself reads from the same archive, for the names, extra fields
// and ZIP64 records the reader takes; archives it leaves to libzip (DOS code page names, a
// directory that does not add up) list as libzip lists them.

#include "engine/CakDir2.h"
#include "engine/Utilities.h"
#include "modules/common/ZipCentralDirectory.h"
#include "platform/ByteOrder.h"
#include "platform/Folders.h"
#include "tests/support/TestSupport.h"

#include <QDateTime>
#include <QFile>
#include <QTemporaryDir>
#include <gtest/gtest.h>
#include <zip.h>

namespace {

// One entry for writeZip to add; a name ending in '/' is added as a directory, and its data is
// then never read.
struct ZipEntrySpec
{
    QByteArray name;
    QByteArray data;
    // Passed to zip_file_add or zip_dir_add, so it decides how libzip treats the name bytes;
    // ZIP_FL_ENC_RAW keeps them unconverted.
    zip_flags_t encoding = ZIP_FL_ENC_GUESS;
    // Written under id 0x5455 into the central header only; libzipView reads it back as a flag
    // byte whose bit 0 means a little-endian 32-bit time follows.
    QByteArray unixTimeField{}; // central extended-timestamp field, when not empty
    // When set, writeZip gives the entry AES-256 encryption, so libzip reports a method other than
    // ZIP_EM_NONE.
    bool encrypted = false;
    time_t mtime = 1500000000; // 2017-07-14
    bool stored = false;       // no compression: a deflater per entry is slow under the sanitizers
};

// Bitwise CRC-32 with the reflected polynomial 0xEDB88320, starting from all ones and
// complementing at the end, so the CRCs the listing shows can be checked without libzip.
quint32 crcOf(const QByteArray &bytes)
{
    quint32 crc = 0xFFFFFFFFu;
    for (char byte : bytes) {
        crc ^= quint8(byte);
        for (int k = 0; k < 8; ++k)
            crc = (crc >> 1) ^ (0xEDB88320u & (0u - (crc & 1u)));
    }
    return ~crc;
}

// Writes the archive with libzip; false when libzip refused.
bool writeZip(const QString &path, const std::vector<ZipEntrySpec> &entries)
{
    int error = 0;
    zip_t *archive =
        zip_open(QFile::encodeName(path).constData(), ZIP_CREATE | ZIP_TRUNCATE, &error);
    if (!archive)
        return false;
    for (const ZipEntrySpec &e : entries) {
        zip_int64_t index;
        if (e.name.endsWith('/')) {
            index = zip_dir_add(archive, e.name.constData(), e.encoding);
        } else {
            // With freep 0 libzip does not own the bytes, so e.data must stay alive until
            // zip_close reads them; the caller's vector guarantees that.
            zip_source_t *source =
                zip_source_buffer(archive, e.data.constData(), zip_uint64_t(e.data.size()), 0);
            index = zip_file_add(archive, e.name.constData(), source, e.encoding);
            // A source that zip_file_add rejected still belongs to the caller and is freed here;
            // an accepted one is freed by libzip.
            if (index < 0)
                zip_source_free(source);
            else if (e.stored)
                zip_set_file_compression(archive, zip_uint64_t(index), ZIP_CM_STORE, 0);
        }
        // zip_discard drops the archive without writing anything, and the comma operator then
        // returns false.
        if (index < 0)
            return zip_discard(archive), false;
        // Set after the add because libzip addresses an entry only by its index; the result is not
        // checked.
        zip_file_set_mtime(archive, zip_uint64_t(index), e.mtime, 0);
        if (!e.unixTimeField.isEmpty())
            zip_file_extra_field_set(archive, zip_uint64_t(index), 0x5455, ZIP_EXTRA_FIELD_NEW,
                                     reinterpret_cast<const zip_uint8_t *>(e.unixTimeField.data()),
                                     zip_uint16_t(e.unixTimeField.size()), ZIP_FL_CENTRAL);
        if (e.encrypted)
            zip_file_set_encryption(archive, zip_uint64_t(index), ZIP_EM_AES_256, "secret");
    }
    // The file is written only here, so a failure to compress or encrypt shows up as a nonzero
    // result.
    return zip_close(archive) == 0;
}

// One entry as the listing shows it.
struct Shown
{
    QString name;
    quint64 size = 0;
    qint64 packed = 0;
    QString crc;
    bool encrypted = false;
    TDateTime time = 0;
};

// What libzip reads from the archive, turned into what the listing shows: the extended time
// when there is one, else the stored MS-DOS time; both to MS-DOS precision.
std::vector<Shown> libzipView(const QString &path)
{
    std::vector<Shown> shown;
    int error = 0;
    zip_t *archive = zip_open(QFile::encodeName(path).constData(), ZIP_RDONLY, &error);
    if (!archive)
        return shown;
    for (zip_int64_t i = 0; i < zip_get_num_entries(archive, 0); ++i) {
        zip_stat_t st;
        // An entry libzip cannot stat is left out, so the comparison sees only what libzip shows.
        if (zip_stat_index(archive, zip_uint64_t(i), ZIP_FL_ENC_GUESS, &st) != 0)
            continue;
        Shown entry;
        entry.name = QString::fromUtf8(st.name);
        entry.size = st.size;
        entry.packed = qint64(st.comp_size);
        // Directories get an empty CRC text, since the listing is expected to show none for them.
        entry.crc =
            entry.name.endsWith('/') ? QString() : QString::asprintf("%08X", unsigned(st.crc));
        entry.encrypted = st.encryption_method != ZIP_EM_NONE;
        time_t when = st.mtime;
        zip_uint16_t length = 0;
        const zip_uint8_t *field = zip_file_extra_field_get_by_id(
            archive, zip_uint64_t(i), 0x5455, 0, &length, ZIP_FL_CENTRAL | ZIP_FL_LOCAL);
        // The extended time is used only when the field holds at least the flag byte plus four
        // time bytes and flag bit 0 is set; otherwise libzip's own mtime stays.
        if (field && length >= 5 && (field[0] & 1))
            when = time_t(ByteOrder::readLE32(field + 1));
        QDateTime local = QDateTime::fromSecsSinceEpoch(qint64(when));
        // Drops an odd second to match MS-DOS two-second precision: a local time ending in :31
        // becomes :30, and :30 stays.
        local = local.addSecs(-(local.time().second() % 2));
        entry.time = DateTimeFromQt(local);
        shown.push_back(entry);
    }
    zip_discard(archive);
    return shown;
}

class ZipListing : public ::testing::Test
{
protected:
    void SetUp() override
    {
        ASSERT_TRUE(m_temp.isValid());
        // Every test runs with the program folder pointed at KESTRA_MODULE_FOLDER; TearDown clears
        // the override so it does not carry past the test.
        Folders::setProgramFolderOverride(QStringLiteral(KESTRA_MODULE_FOLDER));
    }
    void TearDown() override { Folders::setProgramFolderOverride(QString()); }

    QString path(const QString &name) const { return m_temp.path() + "/" + name; }

    // Opens the archive in the fixture's own dir, so tests can still inspect dir.Items and
    // dir.FolderSizes after the call; each name is Path joined to FileName.
    std::vector<Shown> listed(const QString &archive)
    {
        dir.OpenArchive(archive);
        std::vector<Shown> shown;
        for (const ContentType &entry : dir.Items)
            shown.push_back({entry.Path + entry.FileName, entry.Size, entry.PackedSize,
                             entry.CRC.toString(), entry.Encrypted, entry.Time});
        return shown;
    }

    // True only when open succeeds and walk then succeeds as well; archives for which this is
    // false are the ones the listing leaves to libzip.
    static bool readerTakes(const QString &archive)
    {
        ZipModules::CentralDirectory directory;
        return directory.open(archive) && directory.walk(nullptr);
    }

    // Compares entries by position, so both lists must be in the same order; a size mismatch stops
    // the test before any indexing.
    void expectSame(const std::vector<Shown> &listed, const std::vector<Shown> &expected)
    {
        ASSERT_EQ(listed.size(), expected.size());
        for (size_t i = 0; i < listed.size(); ++i) {
            const std::string name = expected[i].name.toStdString();
            EXPECT_EQ(listed[i].name, expected[i].name) << i;
            EXPECT_EQ(listed[i].size, expected[i].size) << name;
            EXPECT_EQ(listed[i].packed, expected[i].packed) << name;
            EXPECT_EQ(listed[i].crc, expected[i].crc) << name;
            EXPECT_EQ(listed[i].encrypted, expected[i].encrypted) << name;
            // TDateTime counts in days, so 0.5 / 86400 allows half a second of difference.
            EXPECT_NEAR(listed[i].time, expected[i].time, 0.5 / 86400) << name;
        }
    }

    QTemporaryDir m_temp;
    TCakDir2 dir;
};

TEST_F(ZipListing, EveryFieldIsWhatLibzipReads)
{
    // Builds the extended-timestamp field: flag byte 1, then 1234567891 as four little-endian
    // bytes. That odd value lands on an even second in libzipView.
    QByteArray time(5, '\0');
    time[0] = 1;
    ByteOrder::writeLE32(reinterpret_cast<unsigned char *>(time.data() + 1), 1234567891u);
    const std::vector<ZipEntrySpec> specs = {
        {"plain.txt", QByteArray(5000, 'a')},
        {"folder/", {}},
        {"folder/sub/\xc3\xa9t\xc3\xa9.txt", "utf-8 name", ZIP_FL_ENC_UTF_8},
        {"folder/timed.bin", "x", ZIP_FL_ENC_GUESS, time},
        {"folder/secret.txt", QByteArray(300, 's'), ZIP_FL_ENC_GUESS, {}, true},
        {"Tab\tand\rreturn.txt", "w"},
    };
    const QString archive = path("kinds.zip");
    ASSERT_TRUE(writeZip(archive, specs));
    EXPECT_TRUE(readerTakes(archive));
    const std::vector<Shown> expected = libzipView(archive);
    // Guards against libzip silently dropping entries, which would make the comparison prove less
    // than it should.
    ASSERT_EQ(expected.size(), specs.size());
    expectSame(listed(archive), expected);
}

TEST_F(ZipListing, ArchivesTheReaderLeavesToLibzipListAsBefore)
{
    // A DOS code page name (libzip converts it), a control character, and a directory whose
    // entry count is one too many (libzip refuses; libarchive lists it).
    const QString codePage = path("dos.zip");
    // Byte 0x82 is stored raw, so the name is not valid UTF-8 and the reader turns the archive
    // down.
    ASSERT_TRUE(writeZip(codePage, {{"caf\x82.txt", "x", ZIP_FL_ENC_RAW}, {"b.txt", "y"}}));
    EXPECT_FALSE(readerTakes(codePage));
    expectSame(listed(codePage), libzipView(codePage));
    // The listing must hold the converted UTF-8 name, not the raw byte.
    EXPECT_EQ(dir.Items.value(0).FileName, QString::fromUtf8("caf\xc3\xa9.txt"));

    const QString control = path("control.zip");
    ASSERT_TRUE(writeZip(control, {{"bell\x07.txt", "x", ZIP_FL_ENC_RAW}}));
    EXPECT_FALSE(readerTakes(control));
    expectSame(listed(control), libzipView(control));

    const QString counted = path("counted.zip");
    ASSERT_TRUE(writeZip(counted, {{"a.txt", "x"}, {"b.txt", "y"}}));
    QByteArray bytes = TestSupport::readFile(counted);
    // The signature's last occurrence is taken as the end record, since the archive has no
    // comment.
    const qsizetype end = bytes.lastIndexOf(QByteArray("PK\x05\x06", 4));
    ASSERT_GT(end, 0);
    // In the end record, offset 8 is the entry count on this disk and offset 10 is the total
    // count; each becomes 3 for an archive holding 2 entries.
    bytes[end + 8] = 3;
    bytes[end + 10] = 3;
    TestSupport::writeFile(counted, bytes);
    // Only the reader's refusal is checked here; the listing of this archive is not compared.
    EXPECT_FALSE(readerTakes(counted));
}

TEST_F(ZipListing, LargeZip64ListingKeepsEveryEntryAndSharesFolderTexts)
{
    // More entries than the plain end record counts: libzip writes the ZIP64 end records.
    constexpr int Count = 70000;
    std::vector<ZipEntrySpec> specs;
    specs.reserve(Count);
    for (int i = 0; i < Count; ++i) {
        // For example, i = 9 gives "d2/f9.c" and i = 10 gives "d3/f10.txt"; entries 0 to 6 cover
        // the seven folders d0 to d6.
        ZipEntrySpec spec{QStringLiteral("d%1/f%2.%3")
                              .arg(i % 7)
                              .arg(i)
                              .arg(i % 3 ? QStringLiteral("txt") : QStringLiteral("c"))
                              .toUtf8(),
                          QByteArray::number(i)};
        spec.stored = true;
        specs.push_back(spec);
    }
    const QString archive = path("many.zip");
    ASSERT_TRUE(writeZip(archive, specs));
    EXPECT_TRUE(readerTakes(archive));
    const std::vector<Shown> shown = listed(archive);
    expectSame(shown, libzipView(archive));
    ASSERT_EQ(dir.Count(), Count);
    for (int i = 0; i < Count; ++i) {
        const ContentType &entry = dir.Items.at(i);
        // Entry i must share its folder text with entry i % 7, the first entry in the same folder,
        // so the 70000 paths use only seven strings.
        ASSERT_TRUE(entry.Path.isSharedWith(dir.Items.at(i % 7).Path)) << i;
        // The CRC is computed separately with crcOf, not taken from libzip.
        ASSERT_EQ(entry.CRC, CrcText::fromValue(crcOf(QByteArray::number(i)))) << i;
    }
    EXPECT_EQ(dir.FolderSizes.size(), 7);
}

} // namespace
