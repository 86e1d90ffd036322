// 7-zip32.so lists 7z archives from their headers in-process and through `7zz l -slt` otherwise:
// both ways must give every entry the same fields. KESTRA_7Z_LISTING chooses one way.

#include "modules/abi/CommonArchiverModule.h"
#include "platform/loader/ModuleLoader.h"
#include "tests/common_archiver/ModuleFixture.h"

#include <cstring>
#include <tuple>

using namespace CommonArchiverTest;

namespace {

struct Listed
{
    std::string name;
    uint64_t size, packed;
    uint32_t crc;
    uint16_t date, time;
    uint32_t attributes;
    std::string method;

    bool operator==(const Listed &other) const
    {
        return std::tie(name, size, packed, crc, date, time, attributes) ==
               std::tie(other.name, other.size, other.packed, other.crc, other.date, other.time,
                        other.attributes);
    }
};

void PrintTo(const Listed &e, std::ostream *out)
{
    *out << e.name << " size " << e.size << " packed " << e.packed << " crc " << e.crc << " date "
         << e.date << " time " << e.time << " attributes " << e.attributes << " method "
         << e.method;
}

class SevenZipListing : public ModuleTest
{
protected:
    void SetUp() override
    {
        ModuleTest::SetUp();
        if (!haveTool("7zz"))
            SKIP_MISSING_PEER() << "7zz is not installed";
        ASSERT_TRUE(m_module.load(QStringLiteral(KESTRA_MODULE_FOLDER "7-zip32.so")));
        m_open =
            reinterpret_cast<ArchiverOpenArchiveFunction>(m_module.symbol("SevenZipOpenArchive"));
        m_first = reinterpret_cast<ArchiverFindFirstFunction>(m_module.symbol("SevenZipFindFirst"));
        m_next = reinterpret_cast<ArchiverFindNextFunction>(m_module.symbol("SevenZipFindNext"));
        m_close =
            reinterpret_cast<ArchiverCloseArchiveFunction>(m_module.symbol("SevenZipCloseArchive"));
        ASSERT_TRUE(m_open && m_first && m_next && m_close);
    }
    void TearDown() override
    {
        qunsetenv("KESTRA_7Z_LISTING");
        ModuleTest::TearDown();
    }

    // The entries the module lists the chosen way; nullopt when it does not open the archive.
    std::optional<std::vector<Listed>> list(const QString &archive, const char *way)
    {
        qputenv("KESTRA_7Z_LISTING", way);
        void *handle = m_open(nullptr, archive.toUtf8().constData(), 0);
        if (!handle)
            return std::nullopt;
        std::vector<Listed> entries;
        auto info = std::make_unique<ArchiveEntryInfo>();
        for (int r = m_first(handle, "*.*", info.get()); r == 0; r = m_next(handle, info.get()))
            entries.push_back({info->FileName, info->OriginalSize, info->CompressedSize, info->Crc,
                               info->DosDate, info->DosTime, info->Attributes, info->Method});
        m_close(handle);
        return entries;
    }

    // Sources with folders (one empty), empty files, a name outside ASCII, and times before
    // and after 1980.
    void makeTree()
    {
        makeSources();
        TestSupport::writeFile(root + "src/dir/\xC3\xBC-\xC3\x9F.txt", "umlaut\n");
        TestSupport::writeFile(root + "src/dir/sub/empty2.dat", QByteArray());
        TestSupport::writeFile(root + "src/old.txt", QByteArray("old ").repeated(50));
        TestSupport::writeFile(root + "src/older.txt", "before DOS times\n");
        QDir(root + "src").mkpath("emptydir");
        ASSERT_EQ(run(root + "src", "touch", {"-d", "1985-06-01 12:34:56", "old.txt"}), 0);
        ASSERT_EQ(run(root + "src", "touch", {"-d", "1975-01-01 00:00:00", "older.txt"}), 0);
    }

private:
    ModuleLoader m_module;
    ArchiverOpenArchiveFunction m_open = nullptr;
    ArchiverFindFirstFunction m_first = nullptr;
    ArchiverFindNextFunction m_next = nullptr;
    ArchiverCloseArchiveFunction m_close = nullptr;
};

TEST_F(SevenZipListing, HeadersListLike7zz)
{
    makeTree();
    struct Case
    {
        const char *name;
        QStringList switches;
        bool sameMethod; // the method text 7zz shows for one plain coder
    };
    const std::vector<Case> cases = {
        {"lzma.7z", {"-m0=LZMA"}, true},
        {"lzma2.7z", {"-m0=LZMA2"}, true},
        {"ppmd.7z", {"-m0=PPMd"}, false},
        {"bcj2.7z",
         {"-m0=BCJ2", "-m1=LZMA", "-m2=LZMA", "-m3=LZMA", "-mb0:1", "-mb0s1:2", "-mb0s2:3"},
         false},
        {"password.7z", {"-m0=LZMA2", "-psecret word"}, false},
        {"plain-header.7z", {"-mhc=off"}, true},
        {"not-solid.7z", {"-ms=off", "-m0=LZMA2"}, true},
        {"copy.7z", {"-m0=Copy"}, true},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        const QString archive = root + c.name;
        ASSERT_EQ(
            run(root + "src", "7zz", QStringList{"a", archive} + c.switches + QStringList{"."}), 0);
        const std::optional<std::vector<Listed>> fromHeaders = list(archive, "headers");
        const std::optional<std::vector<Listed>> from7zz = list(archive, "7zz");
        ASSERT_TRUE(fromHeaders.has_value());
        ASSERT_TRUE(from7zz.has_value());
        EXPECT_EQ(*fromHeaders, *from7zz);
        EXPECT_GE(fromHeaders->size(), 10u);
        if (c.sameMethod) {
            for (size_t i = 0; i < std::min(fromHeaders->size(), from7zz->size()); ++i)
                EXPECT_EQ((*fromHeaders)[i].method, (*from7zz)[i].method) << (*from7zz)[i].name;
        }
        // The default way takes the headers and lists the same.
        EXPECT_EQ(list(archive, ""), fromHeaders);
    }
}

TEST_F(SevenZipListing, EncryptedHeadersAreLeftTo7zz)
{
    makeTree();
    const QString archive = root + "hidden.7z";
    ASSERT_EQ(run(root + "src", "7zz", {"a", archive, "-mhe=on", "-psecret", "."}), 0);
    EXPECT_FALSE(list(archive, "headers").has_value());
    // Without the password 7zz lists nothing either way; the default way is 7zz's.
    const std::optional<std::vector<Listed>> from7zz = list(archive, "7zz");
    ASSERT_TRUE(from7zz.has_value());
    EXPECT_EQ(list(archive, ""), from7zz);
}

TEST_F(SevenZipListing, DamagedHeadersAreNotTrusted)
{
    makeTree();
    const QString archive = root + "good.7z";
    ASSERT_EQ(run(root + "src", "7zz", {"a", archive, "-m0=LZMA2", "."}), 0);
    const QByteArray good = TestSupport::readFile(archive);
    ASSERT_GT(good.size(), 64);
    quint64 offset = 0, size = 0;
    std::memcpy(&offset, good.constData() + 12, 8);
    std::memcpy(&size, good.constData() + 20, 8);
    ASSERT_EQ(32 + offset + size, quint64(good.size()));

    // Every byte of the start header and of the header itself is covered by a CRC: a change
    // anywhere there is never listed from the headers. Cut archives are not either.
    std::vector<QByteArray> damaged;
    for (qsizetype at = 8; at < 32; ++at) {
        QByteArray bad = good;
        bad[at] = char(bad[at] ^ 0x41);
        damaged.push_back(bad);
    }
    for (qsizetype at = qsizetype(32 + offset); at < good.size(); ++at) {
        QByteArray bad = good;
        bad[at] = char(bad[at] ^ 0x10);
        damaged.push_back(bad);
    }
    for (const qsizetype cut : {qsizetype(0), qsizetype(20), qsizetype(40), good.size() - 1})
        damaged.push_back(good.left(cut));
    const QString copy = root + "bad.7z";
    for (size_t i = 0; i < damaged.size(); ++i) {
        SCOPED_TRACE(i);
        TestSupport::writeFile(copy, damaged[i]);
        EXPECT_FALSE(list(copy, "headers").has_value());
    }
    // The default way then asks 7zz, which lists nothing of a cut archive.
    TestSupport::writeFile(copy, damaged.back());
    const std::optional<std::vector<Listed>> cut = list(copy, "");
    EXPECT_TRUE(!cut || cut->empty());
}

} // namespace
