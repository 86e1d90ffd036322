// The in-process adapters TCakAbbrevia (ZIP, TAR, TGZ) and TCakZipForge (ZIP), registered in
// front of the standard rows of their kinds in a directory the test makes: listing, extraction
// with and without folder names, adds (new and existing archives, levels, encryption), deletes,
// tests of sound and damaged archives, comments, stop, unsafe names, and cross-checks with the
// peer tools (bsdtar, unzip, 7zz) where they are installed.

#include "adapters/zip_rar/CakAbbrevia.h"
#include "adapters/zip_rar/CakZipForge.h"
#include "archivers/ArchiverTable.h"
#include "engine/CakDir2.h"
#include "engine/KindExtensions.h"
#include "engine/MessageCodes.h"
#include "engine/Utilities.h"
#include "platform/Folders.h"
#include "tests/support/TestSupport.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QProcess>
#include <QTemporaryDir>
#include <gtest/gtest.h>
#include <zip.h>
#include <zlib.h>

using TestSupport::haveTool;
using TestSupport::readFile;
using TestSupport::writeFile;

namespace {

// Converts a QString for gtest output and SCOPED_TRACE, which take std::string.
std::string s(const QString &text)
{
    return text.toStdString();
}

// A registry with the in-process adapter first for its kinds, then the standard rows (those
// beyond the 40th are dropped, as always).
void abbreviaFirst(TCakDir2 &dir)
{
    // Registered first with kind _WIT and priority 0, so it comes before every row that follows.
    dir.RegisterArchiver(ArchiverClassOf<TCakArchiver>("TCakArchiver"), _WIT, "Unknown Archive", 0,
                         "---------------");
    // Each of the three kinds gets a TCakAbbrevia row at priority 55 with that kind's registry
    // extensions. RegisterStandardArchivers then appends the usual rows, so a lookup for ZIP, TAR
    // or TGZ meets the adapter first.
    for (const auto &[kind, description] :
         {std::pair{_Zip, "Zip Archive"}, {_Tar, "Tar Archive"}, {_Tgz, "Tgz Archive"}})
        dir.RegisterArchiver(ArchiverClassOf<TCakAbbrevia>("TCakAbbrevia"), kind, description, 55,
                             KindExtensions::registry(kind));
    RegisterStandardArchivers(dir);
}

// Same order as abbreviaFirst, but only ZIP gets an in-process row (TCakZipForge); TAR and TGZ are
// left to the standard rows.
void zipForgeFirst(TCakDir2 &dir)
{
    dir.RegisterArchiver(ArchiverClassOf<TCakArchiver>("TCakArchiver"), _WIT, "Unknown Archive", 0,
                         "---------------");
    dir.RegisterArchiver(ArchiverClassOf<TCakZipForge>("TCakZipForge"), _Zip, "Zip Archive", 55,
                         KindExtensions::registry(_Zip));
    RegisterStandardArchivers(dir);
}

// One suite parameter: name gives the test names and PrintTo text, adapter is the class name the
// serving row must carry, registry is installed for the fixture's directory, extension makes the
// archive path, and kind is what the directory must detect.
struct Setup
{
    const char *name;
    const char *adapter;
    TCakDir2::StandardRegistry registry;
    const char *extension;
    SupportType kind;
};

// Abbrevia covers all three kinds and ZipForge only ZIP, so every TEST_P runs four times.
const Setup Setups[] = {
    {"AbbreviaZip", "TCakAbbrevia", &abbreviaFirst, ".zip", _Zip},
    {"AbbreviaTar", "TCakAbbrevia", &abbreviaFirst, ".tar", _Tar},
    {"AbbreviaTgz", "TCakAbbrevia", &abbreviaFirst, ".tgz", _Tgz},
    {"ZipForgeZip", "TCakZipForge", &zipForgeFirst, ".zip", _Zip},
};

// Lets gtest print a Setup by its name instead of its raw bytes when a test fails.
void PrintTo(const Setup &setup, std::ostream *out)
{
    *out << setup.name;
}

// One recorded OnCMessage call, so that reported, saidAbout and errors can search what the
// directory said.
struct Message
{
    int cErrCode;
    int errCode;
    MessageType type;
    QString text;
};

using TestSupport::runTool;

// CRC-32 of the data as eight uppercase hex digits, left-padded with zeros, the form the listing's
// CRC field is compared with. For example, a CRC of 0x1A2B gives "00001A2B".
QString crcText(const QByteArray &data)
{
    const uLong crc =
        crc32(0L, reinterpret_cast<const Bytef *>(data.constData()), uInt(data.size()));
    return QStringLiteral("%1").arg(quint32(crc), 8, 16, QLatin1Char('0')).toUpper();
}

// Bytes that do not compress.
QByteArray noise(qsizetype size, quint32 seed)
{
    // Uninitialized is fine because the loop writes every byte.
    QByteArray bytes(size, Qt::Uninitialized);
    for (qsizetype i = 0; i < size; ++i) {
        // A linear congruential step; the same seed always gives the same bytes, so a test's
        // archive is reproducible.
        seed = seed * 1664525u + 1013904223u;
        // Only the top byte is kept, because the low bits of a power-of-two-modulus generator
        // repeat with short periods.
        bytes[i] = char(seed >> 24);
    }
    return bytes;
}

// One ustar header and its data, padded to whole blocks: enough to make names no tool would.
QByteArray tarMember(const QByteArray &name, const QByteArray &data, char type = '0',
                     const QByteArray &link = QByteArray())
{
    // Starts as 512 NUL bytes, so any field not written stays zero-filled as ustar expects.
    QByteArray header(512, '\0');
    // Overwrites in place with replace over text.size() bytes, so the header stays 512 bytes long.
    const auto put = [&](int offset, const QByteArray &text) {
        header.replace(offset, text.size(), text);
    };
    put(0, name);
    put(100, "0000644");
    put(108, "0001750");
    put(116, "0001750");
    // Size field in octal, 11 digits. For example, "payload\n" is 8 bytes, which gives
    // "00000000010".
    put(124, QByteArray::number(data.size(), 8).rightJustified(11, '0'));
    put(136, QByteArray::number(1700000000, 8).rightJustified(11, '0'));
    // The checksum field must count as eight spaces while the header is summed.
    put(148, "        ");
    header[156] = type;
    put(157, link);
    put(257, QByteArray("ustar\0", 6));
    put(263, "00");
    unsigned sum = 0;
    // The sum is taken over unsigned byte values of the whole header.
    for (char c : header)
        sum += quint8(c);
    // The real checksum replaces the spaces as six octal digits followed by NUL and space.
    put(148, QByteArray::number(sum, 8).rightJustified(6, '0') + QByteArray("\0 ", 2));
    QByteArray member = header + data;
    // Pads the data to whole 512-byte blocks. For 8 bytes, (512-8)%512 gives 504. For empty data
    // the outer modulo gives 0 rather than a needless full block.
    member.append(QByteArray((512 - data.size() % 512) % 512, '\0'));
    return member;
}

// Three files at three depths: repetitive text, 70000 identical bytes, and four binary bytes. The
// explicit length 4 keeps the leading NUL, which a C-string constructor would stop at.
const std::vector<std::pair<QString, QByteArray>> Sources = {
    {"a.txt", "alpha alpha alpha alpha alpha alpha\n"},
    {"sub/b.txt", QByteArray(70000, 'b')},
    {"sub/deeper/c.bin", QByteArray("\x00\x01\x02\xff", 4)},
};

// Each test gets a fresh temporary directory, a TCakDir2 built with the parameter's registry, and
// a log of every message the directory sends.
class InProcessTest : public ::testing::TestWithParam<Setup>
{
protected:
    void SetUp() override
    {
        ASSERT_TRUE(m_temp.isValid());
        // The engine module is found in the build folder.
        Folders::setProgramFolderOverride(QStringLiteral(KESTRA_MODULE_FOLDER));
        // The parameter's registry is installed only while this directory is constructed. The
        // standard one is then put back, so directories built elsewhere, such as in the mapping
        // tests, get the standard rows.
        TCakDir2::setStandardRegistry(GetParam().registry);
        dir = std::make_unique<TCakDir2>();
        TCakDir2::setStandardRegistry(&RegisterStandardArchivers);
        // Collects every message; tests clear the log just before the step whose messages they
        // check.
        dir->OnCMessage = [this](void *, int cErr, int err, MessageType type, const QString &text) {
            messages.push_back({cErr, err, type, text});
        };
        // Writes the Sources tree under src/, which addSources packs.
        for (const auto &[name, content] : Sources)
            writeFile(path("src/" + name), content);
    }

    // Clears the module-folder override so later suites do not inherit it.
    void TearDown() override { Folders::setProgramFolderOverride(QString()); }

    QString path(const QString &name) const { return m_temp.path() + "/" + name; }
    // Stem plus the parameter's extension; for example, archive("peer") in the AbbreviaTgz run is
    // <temp>/peer.tgz.
    QString archive(const QString &stem = "test") const
    {
        return path(stem + QString::fromLatin1(GetParam().extension));
    }
    bool isZip() const { return GetParam().kind == _Zip; }
    bool isAbbrevia() const { return QByteArray(GetParam().adapter) == "TCakAbbrevia"; }
    // The archiver of the row chosen for listing the open archive, i.e. the adapter under test
    // once an archive of its kind is open.
    TCakArchiver *adapter() const { return dir->Archivers[dir->rowFor(_OpList)].Archiver.get(); }

    // Adds the files of src/ (recursing) to the open archive, with folder names.
    void addSources(const QString &name, int level = 9)
    {
        // Opening a path that does not exist yet is how a new archive is started.
        dir->OpenArchive(name);
        // With Recurse, the *.* mask also finds files in subfolders. RelativePaths with BaseFolder
        // src makes the stored names like sub/b.txt.
        dir->AddOptions.Files = QStringList{path("src/*.*")};
        dir->AddOptions.Recurse = true;
        dir->AddOptions.StoreFolderNames = true;
        dir->AddOptions.RelativePaths = true;
        dir->AddOptions.BaseFolder = path("src");
        dir->AddOptions.CompressionLevel = quint8(level);
        dir->Add();
    }

    // Keys are Path+FileName; items with an empty FileName are skipped. The values point into
    // dir->Items, so they are read before anything refills it.
    QMap<QString, const ContentType *> listed() const
    {
        QMap<QString, const ContentType *> names;
        for (const ContentType &entry : dir->Items)
            if (!entry.FileName.isEmpty())
                names[entry.Path + entry.FileName] = &entry;
        return names;
    }

    // Sets Selected on every item, clearing the ones not named, so a selection from an earlier
    // step never carries over.
    void select(const QStringList &names)
    {
        for (ContentType &entry : dir->Items)
            entry.Selected = names.contains(entry.Path + entry.FileName);
    }

    // True if any message carried this cErrCode.
    bool reported(int code) const
    {
        for (const Message &m : messages)
            if (m.cErrCode == code)
                return true;
        return false;
    }

    // Substring search over every message text, so "a.txt OK" also matches inside longer names.
    bool saidAbout(const QString &text) const
    {
        for (const Message &m : messages)
            if (m.text.contains(text))
                return true;
        return false;
    }

    // Counts only messages of type MtError; warnings and info are ignored.
    int errors() const
    {
        int count = 0;
        for (const Message &m : messages)
            count += m.type == MtError;
        return count;
    }

    // Every message as one line of both codes and text, appended to failed expectations.
    std::string allMessages() const
    {
        std::string text;
        for (const Message &m : messages)
            text += std::to_string(m.cErrCode) + " " + std::to_string(m.errCode) + " " + s(m.text) +
                    "\n";
        return text;
    }

    QTemporaryDir m_temp;
    std::unique_ptr<TCakDir2> dir;
    std::vector<Message> messages;
};

} // namespace

TEST_P(InProcessTest, TheAdapterInFrontServesItsKind)
{
    addSources(archive());
    dir->OpenArchive(archive());
    EXPECT_STREQ(dir->Archivers[dir->rowFor(_OpList)].ArchiverClass.Name, GetParam().adapter);
    EXPECT_EQ(dir->ArchiveType, GetParam().kind);
    // Only ZIP can be encrypted, for either adapter.
    EXPECT_TRUE(dir->CanEncrypt(archive()) == isZip());
}

TEST_P(InProcessTest, AddsANewArchiveAndListsIt)
{
    addSources(archive());
    ASSERT_TRUE(QFileInfo::exists(archive())) << allMessages();
    EXPECT_EQ(errors(), 0) << allMessages();
    const auto names = listed();
    // Exactly the three source files must be listed, with no extra entries.
    ASSERT_EQ(names.size(), int(Sources.size())) << allMessages();
    for (const auto &[name, content] : Sources) {
        SCOPED_TRACE(s(name));
        ASSERT_TRUE(names.contains(name));
        const ContentType &entry = *names[name];
        // Sizes are compared as quint32, the type the listing's Size is compared as.
        EXPECT_EQ(entry.Size, quint32(content.size()));
        EXPECT_EQ(entry.Path, ExtractFilePath(name));
        EXPECT_GT(entry.Time, 0.0);
        // A TAR keeps no CRC: the listing shows eight zeros.
        EXPECT_EQ(entry.CRC, isZip() ? crcText(content) : QStringLiteral("00000000"));
        // Abbrevia leaves Extra empty; ZipForge fills it with the full stored name.
        EXPECT_EQ(entry.Extra, isAbbrevia() ? QString() : name);
    }
    if (isAbbrevia()) {
        EXPECT_TRUE(saidAbout("sub/b.txt OK")) << allMessages();
    }
}

// With ExtractAll the selection is ignored (the list is empty). Without folder names, entries land
// flat, by file name alone.
TEST_P(InProcessTest, ExtractsTheSelectedEntriesWithAndWithoutFolderNames)
{
    addSources(archive());
    struct Case
    {
        bool folderNames;
        bool all;
        QStringList selected;
        QStringList expected; // below the target
    };
    const Case cases[] = {
        {true, false, {"sub/b.txt"}, {"sub/b.txt"}},
        {false, false, {"sub/b.txt", "sub/deeper/c.bin"}, {"b.txt", "c.bin"}},
        {true, true, {}, {"a.txt", "sub/b.txt", "sub/deeper/c.bin"}},
        {false, true, {}, {"a.txt", "b.txt", "c.bin"}},
    };
    int n = 0;
    for (const Case &c : cases) {
        // Each case writes into its own out<n>, so files left by an earlier case cannot satisfy a
        // later one.
        const QString target = path(QStringLiteral("out%1").arg(n++));
        SCOPED_TRACE(s(target));
        messages.clear();
        // Reopening reloads the items, so select works on a fresh listing each time.
        dir->OpenArchive(archive());
        select(c.selected);
        dir->ExtractOptions.ExtractTo = target;
        dir->ExtractOptions.UseFolderNames = c.folderNames;
        dir->ExtractOptions.ExtractAll = c.all;
        dir->Extract();
        QStringList files;
        // Recursive expansion, with the target and its slash stripped so the names compare with
        // expected.
        for (const QString &file : ExpandFileList(target + "/*.*", true))
            files << file.mid(target.size() + 1);
        files.sort();
        EXPECT_EQ(files, c.expected) << allMessages();
        for (const QString &file : files) {
            // Maps a flattened name back to its source. For example, "c.bin" with folder names off
            // came from sub/deeper/c.bin.
            const QString source = c.folderNames     ? file
                                   : file == "a.txt" ? QStringLiteral("a.txt")
                                   : file == "b.txt" ? QStringLiteral("sub/b.txt")
                                                     : QStringLiteral("sub/deeper/c.bin");
            EXPECT_EQ(readFile(target + "/" + file), readFile(path("src/" + source)));
        }
        EXPECT_EQ(errors(), 0) << allMessages();
    }
}

TEST_P(InProcessTest, AddingToAnExistingArchiveReplacesAndKeeps)
{
    addSources(archive());
    writeFile(path("more/a.txt"), "a new alpha\n");
    writeFile(path("more/new.txt"), "brand new\n");
    messages.clear();
    dir->OpenArchive(archive());
    dir->AddOptions.Files = QStringList{path("more/*.*")};
    // Without folder names, more/a.txt is stored as a.txt and so replaces the original a.txt,
    // while new.txt is added alongside the sub/ entries.
    dir->AddOptions.StoreFolderNames = false;
    dir->Add();
    EXPECT_EQ(errors(), 0) << allMessages();
    const auto names = listed();
    // QMap keys come out sorted, so the expected list is in sorted order.
    EXPECT_EQ(names.keys(), QStringList({"a.txt", "new.txt", "sub/b.txt", "sub/deeper/c.bin"}));
    dir->ExtractOptions.ExtractTo = path("out");
    dir->ExtractOptions.UseFolderNames = true;
    dir->ExtractOptions.ExtractAll = true;
    dir->Extract();
    EXPECT_EQ(readFile(path("out/a.txt")), QByteArray("a new alpha\n"));
    EXPECT_EQ(readFile(path("out/new.txt")), QByteArray("brand new\n"));
    EXPECT_EQ(readFile(path("out/sub/b.txt")), readFile(path("src/sub/b.txt")));
}

TEST_P(InProcessTest, DeletesTheSelectedEntriesOnly)
{
    addSources(archive());
    dir->OpenArchive(archive());
    select({"a.txt", "sub/deeper/c.bin"});
    messages.clear();
    dir->Delete();
    EXPECT_EQ(errors(), 0) << allMessages();
    EXPECT_EQ(listed().keys(), QStringList({"sub/b.txt"}));
    if (isAbbrevia()) {
        EXPECT_TRUE(saidAbout("a.txt OK")) << allMessages();
    }
    // A peer reads what is left.
    const QString tool = isZip() ? "unzip" : "bsdtar";
    if (!haveTool(isZip() ? "unzip" : "bsdtar"))
        SKIP_MISSING_PEER() << s(tool) << " is not installed";
    QByteArray output;
    const QStringList arguments =
        isZip() ? QStringList{"-p", archive(), "sub/b.txt"} : QStringList{"-xOf", archive()};
    ASSERT_EQ(runTool(path(""), tool, arguments, &output), 0);
    EXPECT_EQ(output, readFile(path("src/sub/b.txt")));
}

TEST_P(InProcessTest, TestFindsASoundArchiveSoundAndReportsADamagedOne)
{
    // Most of the archive is this item's data, so that the damage falls into it.
    writeFile(path("src/big.txt"), noise(100000, 1));
    // The 100000 noise bytes are stored nearly uncompressed, so they fill most of the archive.
    addSources(archive());
    messages.clear();
    dir->OpenArchive(archive());
    dir->Test();
    EXPECT_EQ(errors(), 0) << allMessages();
    if (isAbbrevia()) {
        EXPECT_TRUE(saidAbout("big.txt OK")) << allMessages();
    }

    // Damage the middle of the archive's data (a plain TAR has no checksum over its data: its
    // damage is a cut, which leaves an item short).
    QByteArray bytes = readFile(archive());
    // TAR is cut to half its size plus 100 bytes. The other kinds get 64 bytes from one third in
    // flipped with XOR 0x5A, which falls inside big.txt's data.
    if (GetParam().kind == _Tar)
        bytes.truncate(bytes.size() / 2 + 100);
    else
        for (qsizetype i = bytes.size() / 3; i < bytes.size() / 3 + 64; ++i)
            bytes[i] = char(bytes[i] ^ 0x5A);
    writeFile(archive(), bytes);
    messages.clear();
    dir->Test();
    EXPECT_GT(errors(), 0) << allMessages();
    // Either failure wording is accepted.
    const bool wordSaid = saidAbout(" Read Error") || saidAbout(" FAILED");
    EXPECT_TRUE(wordSaid) << allMessages();
    EXPECT_FALSE(saidAbout("big.txt OK")) << allMessages();
}

TEST_P(InProcessTest, CommentsAreKeptInZipAndRefusedInTar)
{
    addSources(archive());
    dir->OpenArchive(archive());
    messages.clear();
    dir->setArchiveComment("a comment\nof two lines");
    // TAR and TGZ must report an error and keep no comment.
    if (!isZip()) {
        EXPECT_GT(errors(), 0);
        EXPECT_EQ(dir->ArchiveComment(), QString());
        return;
    }
    EXPECT_EQ(errors(), 0) << allMessages();
    EXPECT_EQ(dir->ArchiveComment(), QStringLiteral("a comment\nof two lines"));
    EXPECT_EQ(listed().size(), int(Sources.size())); // the entries stay
    if (!haveTool("unzip"))
        SKIP_MISSING_PEER() << "unzip is not installed";
    QByteArray output;
    // unzip -z prints the archive comment, which must match the text set here, both lines
    // included.
    ASSERT_EQ(runTool(path(""), "unzip", {"-z", archive()}, &output), 0);
    EXPECT_TRUE(output.contains("a comment\nof two lines")) << output.toStdString();
}

TEST_P(InProcessTest, EncryptionIsWrittenForZipAndRefusedForTar)
{
    // The archive does not exist yet; the Add below creates it.
    dir->OpenArchive(archive());
    dir->AddOptions.Files = QStringList{path("src/a.txt")};
    dir->AddOptions.Encrypt = true;
    dir->AddOptions.Password = "s3cret";
    if (!isZip()) {
        // The directory refuses before the adapter sees it; the adapter refuses on its own too.
        const QString refusal =
            cannotEncryptText(archive(), GetParam().kind == _Tar ? "Tar Archive" : "Tgz Archive");
        dir->Add();
        EXPECT_TRUE(saidAbout(refusal)) << allMessages();
        EXPECT_FALSE(QFileInfo::exists(archive()));
        messages.clear();
        // Calls the adapter directly, bypassing the directory's check, to see that it refuses too.
        adapter()->SetDirectory(dir.get());
        adapter()->Process(_OpAdd);
        EXPECT_TRUE(saidAbout(refusal)) << allMessages();
        EXPECT_FALSE(QFileInfo::exists(archive()));
        return;
    }
    dir->Add();
    ASSERT_TRUE(QFileInfo::exists(archive())) << allMessages();
    // Only a.txt was added, so the single item is that entry.
    ASSERT_EQ(dir->Items.size(), 1);
    EXPECT_TRUE(dir->Items[0].Encrypted);
    EXPECT_TRUE(dir->ArchiveNeedPassword);

    // Read back: without a password nothing is written and the failure is said; with the one
    // given on the question the entry comes out whole.
    dir->ExtractOptions.ExtractTo = path("nopass");
    dir->ExtractOptions.UseFolderNames = true;
    dir->ExtractOptions.ExtractAll = true;
    messages.clear();
    dir->Extract();
    EXPECT_FALSE(QFileInfo::exists(path("nopass/a.txt")));
    EXPECT_GT(errors(), 0) << allMessages();
    EXPECT_FALSE(saidAbout("a.txt OK"));

    // Counts password questions. Exactly one is expected: the answer is kept in dir->Password
    // rather than asked again.
    int asked = 0;
    dir->OnCPassword = [&](void *, const QString &, const QString &, QString &answer) {
        ++asked;
        answer = "s3cret";
    };
    dir->ExtractOptions.ExtractTo = path("withpass");
    messages.clear();
    dir->Extract();
    EXPECT_EQ(readFile(path("withpass/a.txt")), readFile(path("src/a.txt"))) << allMessages();
    EXPECT_EQ(asked, 1);
    EXPECT_EQ(dir->Password, QStringLiteral("s3cret"));
    if (!haveTool("7zz"))
        SKIP_MISSING_PEER() << "7zz is not installed";
    QByteArray output;
    // 7zz exits with 0 when the test passes with the right password and non-zero with a wrong one.
    EXPECT_EQ(runTool(path(""), "7zz", {"t", "-ps3cret", archive()}, &output), 0) << output.data();
    EXPECT_NE(runTool(path(""), "7zz", {"t", "-pwrong", archive()}, &output), 0);
}

TEST_P(InProcessTest, StopEndsTheOperationWithUserSkipAndNoHalfFile)
{
    // 4 << 20 is 4194304 bytes of noise, large enough that progress is reported before the entry
    // is finished.
    writeFile(path("src/big.bin"), noise(4 << 20, 7));
    addSources(archive());
    dir->OpenArchive(archive());
    // The adapter is told directly: the directory's stop goes to the row that answers code 0,
    // which TCakZipForge does not.
    TCakArchiver *serving = adapter();
    dir->OnCProgress = [serving](void *, const QString &, qint64, qint64 done) {
        // Stops at the first report of progress past zero, mid-entry.
        if (done > 0)
            serving->SetStop(true);
    };
    select({"big.bin"});
    dir->ExtractOptions.ExtractTo = path("out");
    dir->ExtractOptions.UseFolderNames = true;
    dir->ExtractOptions.ExtractAll = false;
    messages.clear();
    dir->Extract();
    EXPECT_TRUE(reported(MsgUserSkip)) << allMessages();
    EXPECT_FALSE(QFileInfo::exists(path("out/big.bin")));
    // The output folder must hold no file at all, not even a partial one under another name.
    EXPECT_TRUE(ExpandFileList(path("out/*.*"), true).isEmpty());
    EXPECT_FALSE(saidAbout("big.bin OK"));
}

TEST_P(InProcessTest, OverwriteIsAskedAndANoKeepsTheFile)
{
    addSources(archive());
    writeFile(path("out/a.txt"), "mine\n");
    // First pass answers no and must keep "mine"; second answers yes and must bring back the
    // source text.
    for (bool answer : {false, true}) {
        dir->OpenArchive(archive());
        select({"a.txt"});
        int asked = 0;
        dir->OnCOverwrite = [&](void *, const QString &, bool &overwrite, bool &all) {
            ++asked;
            overwrite = answer;
            all = false;
        };
        dir->ExtractOptions.ExtractTo = path("out");
        dir->ExtractOptions.UseFolderNames = true;
        // Overwrite off makes the extractor ask; all=false keeps each pass to one question.
        dir->ExtractOptions.Overwrite = false;
        dir->Extract();
        EXPECT_EQ(asked, 1);
        EXPECT_EQ(readFile(path("out/a.txt")),
                  answer ? readFile(path("src/a.txt")) : QByteArray("mine\n"));
    }
}

TEST_P(InProcessTest, ArchivesOfPeersListAndExtract)
{
    const char *tool = isZip() ? "zip" : "bsdtar";
    if (!haveTool(tool))
        SKIP_MISSING_PEER() << tool << " is not installed";
    const QString made = archive("peer");
    // zip -X leaves out extra file attributes. Both tools run from src, so the stored names are
    // relative, like sub/b.txt.
    const QStringList arguments = isZip() ? QStringList{"-r", "-X", made, "."}
                                  : GetParam().kind == _Tgz
                                      ? QStringList{"-czf", made, "a.txt", "sub"}
                                      : QStringList{"-cf", made, "a.txt", "sub"};
    ASSERT_EQ(runTool(path("src"), tool, arguments), 0);
    dir->OpenArchive(made);
    const auto names = listed();
    for (const auto &[name, content] : Sources)
        EXPECT_TRUE(names.contains(name)) << s(name) << "\n" << allMessages();
    dir->ExtractOptions.ExtractTo = path("out");
    dir->ExtractOptions.UseFolderNames = true;
    dir->ExtractOptions.ExtractAll = true;
    dir->Extract();
    for (const auto &[name, content] : Sources)
        EXPECT_EQ(readFile(path("out/" + name)), content) << s(name);
    EXPECT_EQ(errors(), 0) << allMessages();
}

TEST_P(InProcessTest, NamesThatLeadOutAreRefused)
{
    const QString evil = archive("evil");
    if (isZip()) {
        int error = 0;
        // Builds the ZIP with libzip, which stores a name like ../escaped.txt as given.
        zip_t *za = zip_open(QFile::encodeName(evil).constData(), ZIP_CREATE, &error);
        ASSERT_NE(za, nullptr);
        for (const char *name : {"../escaped.txt", "fine.txt"}) {
            static const char data[] = "payload\n";
            // A freep of 0 means libzip does not free the static buffer; zip_file_add takes the
            // source.
            zip_source_t *source = zip_source_buffer(za, data, sizeof data - 1, 0);
            ASSERT_GE(zip_file_add(za, name, source, 0), 0);
        }
        ASSERT_EQ(zip_close(za), 0);
    } else {
        // A path that climbs out, a symlink (type '2') to ../../outside, and a harmless file,
        // ended by two zero blocks.
        QByteArray tar = tarMember("../escaped.txt", "payload\n") +
                         tarMember("link", "", '2', "../../outside") +
                         tarMember("fine.txt", "payload\n") + QByteArray(1024, '\0');
        if (GetParam().kind == _Tgz) {
            writeFile(path("plain.tar"), tar);
            // gzip -c writes to stdout, which replaces tar with the compressed bytes; -n leaves
            // the name and time out of the header.
            ASSERT_EQ(runTool(path(""), "gzip", {"-c", "-n", path("plain.tar")}, &tar), 0);
        }
        writeFile(evil, tar);
    }
    QDir().mkpath(path("deep/target"));
    dir->OpenArchive(evil);
    dir->ExtractOptions.ExtractTo = path("deep/target");
    dir->ExtractOptions.UseFolderNames = true;
    dir->ExtractOptions.ExtractAll = true;
    dir->Extract();
    // The harmless entry must still come out, so one refused name does not stop the rest.
    EXPECT_EQ(readFile(path("deep/target/fine.txt")), QByteArray("payload\n")) << allMessages();
    // ../escaped.txt would land in deep/, one level above the target.
    EXPECT_FALSE(QFileInfo::exists(path("deep/escaped.txt")));
    // The link entry must not be created as a symlink in the target.
    EXPECT_FALSE(QFileInfo(path("deep/target/link")).isSymLink());
    EXPECT_TRUE(saidAbout("../escaped.txt FAILED")) << allMessages();
}

// Names each instance by its Setup name, as in Adapters/InProcessTest.Deletes.../ZipForgeZip.
INSTANTIATE_TEST_SUITE_P(Adapters, InProcessTest, ::testing::ValuesIn(Setups),
                         [](const ::testing::TestParamInfo<Setup> &info) {
                             return std::string(info.param.name);
                         });

// --- Mappings that need no archive -----------------------------------------------------------

TEST(InProcessMapping, ZipForgeCompressionLevels)
{
    // Levels 0–2 map to 0, 3–5 to 1, 6–8 to 6, and 9 to 9.
    const std::pair<int, int> cases[] = {{0, 0}, {2, 0}, {3, 1}, {5, 1}, {6, 6}, {8, 6}, {9, 9}};
    for (const auto &[level, engine] : cases)
        EXPECT_EQ(TCakZipForge::engineLevel(level), engine) << level;
}

TEST(InProcessMapping, FailureWordsAndCodes)
{
    struct Case
    {
        InProcess::FailureCode code;
        int cErrCode;
        const char *text;
    };
    // FailDamaged gives the same code 1017 and "Read Error" text as FailReadError. errCode always
    // carries the failure code itself.
    const Case cases[] = {
        {InProcess::FailGeneral, 9999, "x.txt FAILED"},
        {InProcess::FailReadOnly, 1020, "x.txt Read Only"},
        {InProcess::FailReadError, 1017, "x.txt Read Error"},
        {InProcess::FailCannotCreate, 1046, "x.txt Cannot Create"},
        {InProcess::FailDamaged, 1017, "x.txt Read Error"},
        {InProcess::FailUnknown, 9999, "x.txt Unknown error"},
    };
    for (const Case &c : cases) {
        const MessageReport report = InProcessArchiver::failureMessage("x.txt", c.code);
        EXPECT_EQ(report.cErrCode, c.cErrCode);
        EXPECT_EQ(report.errCode, int(c.code));
        EXPECT_EQ(report.type, MtError);
        EXPECT_EQ(report.text, QString::fromLatin1(c.text));
    }
}

TEST(InProcessMapping, CanDoCodes)
{
    TCakDir2 dir;
    TCakAbbrevia abbrevia(&dir);
    TCakZipForge zipForge(&dir);
    // Every operation from _OpAny to _OpClose: Abbrevia must accept all up to _OpDelete, ZipForge
    // only those from _OpList to _OpDelete.
    for (int op = _OpAny; op <= _OpClose; ++op) {
        EXPECT_EQ(abbrevia.CanDo(OperationType(op)), op <= _OpDelete) << op;
        EXPECT_EQ(zipForge.CanDo(OperationType(op)), op >= _OpList && op <= _OpDelete) << op;
    }
    EXPECT_TRUE(abbrevia.IsAvailable());
    EXPECT_TRUE(zipForge.IsAvailable());
}

// In the standard registry the primary rows come first: these adapters serve no file.
TEST(InProcessMapping, TheStandardRegistryNeverChoosesThem)
{
    // Built without setStandardRegistry, so it has only the standard rows.
    TCakDir2 dir;
    for (const char *extension : {".zip", ".tar", ".tgz", ".gz", ".z", ".rpm"}) {
        for (int op = _OpList; op <= _OpDelete; ++op) {
            const int row = dir.FindArchiverRow(extension, OperationType(op));
            EXPECT_STRNE(dir.Archivers[row].ArchiverClass.Name, "TCakAbbrevia") << extension;
            EXPECT_STRNE(dir.Archivers[row].ArchiverClass.Name, "TCakZipForge") << extension;
        }
    }
}
