// unrar.so driven through its C entry points: listing against bsdtar, extraction against bsdtar,
// unar and the stored CRCs, volume sets, a missing volume, encrypted archives and damaged input;
// the data libarchive cannot decode (solid RAR 4, RAR 2.0) through unar, and each RAR 4 archive
// through both decoders. No tool here writes RAR (nor a solid RAR), so every test reads the shared
// fixtures and skips without them.

#include "modules/abi/UnRarModule.h"
#include "adapters/zip_rar/UnRarLibrary.h"
#include "platform/loader/ModuleLoader.h"
#include "tests/rar/RarTestSupport.h"
#include "tests/support/TestSupport.h"

#include <QDir>
#include <QDirIterator>
#include <QFile>
#include <QSet>
#include <QTemporaryDir>
#include <functional>
#include <gtest/gtest.h>
#include <unistd.h>

using namespace RarTest;

namespace {

struct Entry
{
    QString name;
    RARHeaderDataEx header;
};

// What the callback heard, and what it answers to a volume request.
struct CallbackLog
{
    QStringList asked;    // volumes asked for (RAR_VOL_ASK)
    QStringList notified; // volumes changed to (RAR_VOL_NOTIFY)
    qint64 dataBytes = 0;
    QByteArray answer; // written back on RAR_VOL_ASK when not empty
    bool stopOnData = false;
};

// Every extracted file carries the CRC of its header, and the data callbacks delivered exactly
// the bytes written. Returns those bytes.
qint64 expectFilesMatchHeaders(const QMap<QString, QByteArray> &got,
                               const std::vector<Entry> &entries, const CallbackLog &log)
{
    qint64 total = 0;
    for (const Entry &e : entries) {
        const auto file = got.constFind(e.name);
        if (file == got.cend())
            continue;
        total += file->size();
        EXPECT_EQ(crc32Of(*file), e.header.FileCRC) << e.name.toStdString();
    }
    EXPECT_EQ(log.dataBytes, total);
    return total;
}

int CALLBACK_recorder(unsigned msg, intptr_t userData, intptr_t p1, intptr_t p2)
{
    auto *log = reinterpret_cast<CallbackLog *>(userData);
    if (msg == UCM_CHANGEVOLUME) {
        auto *name = reinterpret_cast<char *>(p1);
        if (p2 == RAR_VOL_ASK) {
            log->asked << QFile::decodeName(name);
            if (!log->answer.isEmpty())
                qstrncpy(name, log->answer.constData(), RarNameSize);
        } else {
            log->notified << QFile::decodeName(name);
        }
    } else if (msg == UCM_PROCESSDATA) {
        log->dataBytes += p2;
        if (log->stopOnData)
            return -1;
    }
    return 0;
}

// Sets an environment variable for the life of the object and puts the old value back.
class ScopedEnvironment
{
public:
    ScopedEnvironment(const char *name, const QByteArray &value)
        : m_name(name), m_had(qEnvironmentVariableIsSet(name)), m_old(qgetenv(name))
    {
        qputenv(name, value);
    }
    ~ScopedEnvironment()
    {
        if (m_had)
            qputenv(m_name, m_old);
        else
            qunsetenv(m_name);
    }

private:
    const char *m_name;
    bool m_had;
    QByteArray m_old;
};

// Relative name -> target of every link below folder.
QMap<QString, QByteArray> linksBelow(const QString &folder)
{
    QMap<QString, QByteArray> links;
    QDirIterator it(folder, QDir::AllEntries | QDir::System | QDir::Hidden | QDir::NoDotAndDotDot,
                    QDirIterator::Subdirectories);
    while (it.hasNext()) {
        const QString path = it.next();
        if (!QFileInfo(path).isSymLink())
            continue;
        char target[4096];
        const ssize_t length =
            ::readlink(QFile::encodeName(path).constData(), target, sizeof target);
        links[QDir(folder).relativeFilePath(path)] =
            QByteArray(target, int(qMax<ssize_t>(length, 0)));
    }
    return links;
}

class UnRarModuleTest : public ::testing::Test
{
protected:
    void SetUp() override
    {
        m_fixtures = rarFixtures();
        if (m_fixtures.isEmpty())
            GTEST_SKIP() << "no RAR fixtures (KESTRA_FIXTURES); no tool here writes RAR";
        ASSERT_TRUE(m_loader.load(QStringLiteral(KESTRA_MODULE_FOLDER) + "unrar.so"))
            << m_loader.errorString().toStdString();
        for (const char *name :
             {"RAROpenArchive", "RAROpenArchiveEx", "RARCloseArchive", "RARReadHeader",
              "RARReadHeaderEx", "RARProcessFile", "RARSetCallback", "RARSetChangeVolProc",
              "RARSetProcessDataProc", "RARSetPassword", "RARGetDllVersion"})
            ASSERT_NE(m_loader.symbol(name), nullptr) << name;
        // The entry points the tests call, bound as the RAR components bind them.
        ASSERT_TRUE(api.load(QStringLiteral(KESTRA_MODULE_FOLDER) + "unrar.so"));
        ASSERT_TRUE(m_temp.isValid());
    }

    QString fixture(const QString &name) const { return m_fixtures + name; }
    QString temp(const QString &name) const { return m_temp.path() + "/" + name; }

    // Runs one pass over archive: every file gets operation (extract goes below destPath).
    // Answers the last result that was not success (0 when none) and fills entries.
    int pass(const QString &archive, unsigned mode, int operation, const QString &destPath,
             std::vector<Entry> &entries, CallbackLog *log = nullptr,
             unsigned *openResult = nullptr, unsigned *flags = nullptr)
    {
        return passWith(
            archive, mode, [operation](int) { return operation; }, destPath, entries, log,
            openResult, flags);
    }

    // As pass, with the operation chosen per file by its position in the archive.
    int passWith(const QString &archive, unsigned mode, const std::function<int(int)> &operationOf,
                 const QString &destPath, std::vector<Entry> &entries, CallbackLog *log = nullptr,
                 unsigned *openResult = nullptr, unsigned *flags = nullptr)
    {
        QByteArray name = QFile::encodeName(archive);
        RAROpenArchiveDataEx data{};
        data.ArcName = name.constData();
        data.OpenMode = mode;
        if (log) {
            data.Callback = &CALLBACK_recorder;
            data.UserData = reinterpret_cast<intptr_t>(log);
        }
        void *handle = api->openArchiveEx(&data);
        if (openResult)
            *openResult = data.OpenResult;
        if (flags)
            *flags = data.Flags;
        if (!handle)
            return int(data.OpenResult);
        const QByteArray dest = QFile::encodeName(destPath);
        int result = 0;
        auto header = std::make_unique<RARHeaderDataEx>();
        for (int guard = 0; guard < 10000; ++guard) {
            const int read = api->readHeaderEx(handle, header.get());
            if (read == ERAR_END_ARCHIVE)
                break;
            if (read != ERAR_SUCCESS) {
                result = read;
                break;
            }
            const int operation = operationOf(int(entries.size()));
            entries.push_back({QString::fromUtf8(header->FileName), *header});
            const int processed = api->processFile(handle, operation, dest.constData(), nullptr);
            if (processed != ERAR_SUCCESS) {
                result = processed;
                break;
            }
        }
        EXPECT_EQ(api->closeArchive(handle), ERAR_SUCCESS);
        return result;
    }

    // Copies the named fixtures into the temporary folder.
    void copyFixtures(const QStringList &names)
    {
        for (const QString &name : names)
            ASSERT_TRUE(QFile::copy(fixture(name), temp(name))) << name.toStdString();
    }

    UnRarLibrary api;
    QString m_fixtures;
    ModuleLoader m_loader;
    QTemporaryDir m_temp;
};

// Single-volume archives that bsdtar reads completely: names and sizes as bsdtar lists them.
TEST_F(UnRarModuleTest, ListingMatchesBsdtar)
{
    const QStringList archives = {"Rar.rar",
                                  "Rar5.comment.rar",
                                  "test_read_format_rar.rar",
                                  "test_read_format_rar_unicode.rar",
                                  "test_read_format_rar5_multiple_files.rar",
                                  "test_read_format_rar5_compressed.rar",
                                  "testfile.rar3.rr.rar",
                                  "testfile.rar5.locked.rar",
                                  "test_read_format_rar_sfx.exe"};
    for (const QString &archive : archives) {
        SCOPED_TRACE(archive.toStdString());
        const QMap<QString, qint64> expected = bsdtarListing(fixture(archive));
        ASSERT_FALSE(expected.isEmpty()) << "bsdtar could not list it";
        std::vector<Entry> entries;
        EXPECT_EQ(pass(fixture(archive), RAR_OM_LIST, RAR_SKIP, QString(), entries), 0);
        QMap<QString, qint64> listed;
        for (const Entry &e : entries) {
            listed[e.name] = qint64(e.header.UnpSize);
            if ((e.header.Flags & RHDF_DIRECTORY) == RHDF_DIRECTORY)
                listed[e.name] = 0;
        }
        // bsdtar shows links with size 0, so those are compared by name only.
        for (auto it = expected.begin(); it != expected.end(); ++it)
            if (it.value() == 0)
                listed[it.key()] = 0;
        EXPECT_EQ(listed, expected);
    }
}

// Every file of these archives extracts to the bytes bsdtar extracts, and its data has the
// CRC-32 its header lists.
TEST_F(UnRarModuleTest, ExtractionMatchesBsdtarAndStoredCrc)
{
    const QStringList archives = {"Rar.rar",
                                  "Rar5.comment.rar",
                                  "test_read_format_rar5_multiple_files.rar",
                                  "test_read_format_rar_unicode.rar",
                                  "testfile.rar3.solid.rar",
                                  "test_read_format_rar_sfx.exe"};
    for (const QString &archive : archives) {
        SCOPED_TRACE(archive.toStdString());
        const QString ours = temp(archive + ".ours");
        const QString theirs = temp(archive + ".bsdtar");
        std::vector<Entry> entries;
        CallbackLog log;
        EXPECT_EQ(pass(fixture(archive), RAR_OM_EXTRACT, RAR_EXTRACT, ours, entries, &log), 0);
        ASSERT_TRUE(bsdtarExtract(fixture(archive), theirs));
        const QMap<QString, QByteArray> got = filesBelow(ours);
        EXPECT_EQ(got, filesBelow(theirs));
        expectFilesMatchHeaders(got, entries, log);
    }
}

// Volume sets in both namings list each file once and extract across the volumes.
TEST_F(UnRarModuleTest, VolumeSetsListAndExtractAcrossVolumes)
{
    struct Case
    {
        QString first;
        QMap<QString, qint64> files; // the fixtures' documented contents
        int volumes;
        int extractResult; // RAR 2.0 data needs unar
    };
    const QMap<QString, qint64> common = {
        {"exe/test.exe", 45056}, {"jpg/test.jpg", 40372}, {"тест.txt", 15498}};
    const std::vector<Case> cases = {
        {"Rar5.multi.part01.rar", common, 6, 0},
        {"Rar2.multi.rar", common, 7, unarInstalled() ? 0 : ERAR_UNKNOWN_FORMAT},
        {"test_rar_multivolume_single_file.part1.rar",
         {{"LibarchiveAddingTest.html", 20111}},
         3,
         0},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.first.toStdString());
        std::vector<Entry> listed;
        EXPECT_EQ(pass(fixture(c.first), RAR_OM_LIST, RAR_SKIP, QString(), listed), 0);
        QMap<QString, qint64> files;
        for (const Entry &e : listed)
            if ((e.header.Flags & RHDF_DIRECTORY) != RHDF_DIRECTORY)
                files[e.name] = qint64(e.header.UnpSize);
        EXPECT_EQ(files, c.files);

        std::vector<Entry> extracted;
        CallbackLog log;
        const QString out = temp(c.first + ".out");
        EXPECT_EQ(pass(fixture(c.first), RAR_OM_EXTRACT, RAR_EXTRACT, out, extracted, &log),
                  c.extractResult);
        EXPECT_TRUE(log.asked.isEmpty());
        if (c.extractResult != 0)
            continue;
        const QMap<QString, QByteArray> got = filesBelow(out);
        ASSERT_EQ(got.keys(), c.files.keys());
        for (const Entry &e : extracted) {
            if (!got.contains(e.name))
                continue;
            EXPECT_EQ(got[e.name].size(), c.files[e.name]);
            EXPECT_EQ(crc32Of(got[e.name]), e.header.FileCRC) << e.name.toStdString();
        }
        EXPECT_EQ(log.notified.size(), c.volumes - 1);
    }
}

// A set with a volume missing: the callback is asked for it once, and an unchanged answer ends
// the operation with the open error; the name of the real volume lets it go on.
TEST_F(UnRarModuleTest, MissingVolumeEndsTheOperation)
{
    QStringList present = {"Rar5.multi.part01.rar", "Rar5.multi.part02.rar",
                           "Rar5.multi.part04.rar", "Rar5.multi.part05.rar",
                           "Rar5.multi.part06.rar"};
    copyFixtures(present);
    struct Case
    {
        unsigned mode;
        int operation;
        bool answerWithRealVolume;
        int expected;
    };
    const std::vector<Case> cases = {
        {RAR_OM_EXTRACT, RAR_EXTRACT, false, ERAR_EOPEN},
        {RAR_OM_EXTRACT, RAR_TEST, false, ERAR_EOPEN},
        {RAR_OM_LIST, RAR_SKIP, false, ERAR_EOPEN},
        {RAR_OM_EXTRACT, RAR_TEST, true, 0},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(std::to_string(c.mode) + "/" + std::to_string(c.operation));
        CallbackLog log;
        if (c.answerWithRealVolume)
            log.answer = QFile::encodeName(fixture("Rar5.multi.part03.rar"));
        std::vector<Entry> entries;
        EXPECT_EQ(
            pass(temp("Rar5.multi.part01.rar"), c.mode, c.operation, temp("out"), entries, &log),
            c.expected);
        ASSERT_GE(log.asked.size(), 1);
        EXPECT_EQ(log.asked.first(), temp("Rar5.multi.part03.rar"));
        if (!c.answerWithRealVolume) {
            EXPECT_EQ(log.asked.size(), 1);
        }
    }
}

// Encrypted data or headers cannot be decoded through libarchive: the files list with their
// encrypted flag, and processing them (or opening hidden headers) gives the unknown-format code
// and writes nothing.
TEST_F(UnRarModuleTest, EncryptedArchivesGiveUnknownFormat)
{
    struct Case
    {
        QString archive;
        unsigned openResult;
        bool headersHidden;
    };
    const std::vector<Case> cases = {
        {"test_read_format_rar_encryption_data.rar", ERAR_SUCCESS, false},
        {"test_read_format_rar5_encrypted.rar", ERAR_SUCCESS, false},
        {"test_read_format_rar_encryption_header.rar", ERAR_UNKNOWN_FORMAT, true},
        {"Rar5.encrypted_filesAndHeader.rar", ERAR_UNKNOWN_FORMAT, true},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.archive.toStdString());
        std::vector<Entry> listed;
        unsigned openResult = 99, flags = 0;
        pass(fixture(c.archive), RAR_OM_LIST, RAR_SKIP, QString(), listed, nullptr, &openResult,
             &flags);
        EXPECT_EQ(openResult, c.openResult);
        EXPECT_EQ(bool(flags & ROADF_ENCHEADERS), c.headersHidden);
        if (c.headersHidden)
            continue;
        bool anyEncrypted = false;
        for (const Entry &e : listed)
            anyEncrypted |= bool(e.header.Flags & RHDF_ENCRYPTED);
        EXPECT_TRUE(anyEncrypted);

        // Process every file; the encrypted ones fail, the others extract.
        QByteArray name = QFile::encodeName(fixture(c.archive));
        RAROpenArchiveDataEx data{};
        data.ArcName = name.constData();
        data.OpenMode = RAR_OM_EXTRACT;
        void *handle = api->openArchiveEx(&data);
        ASSERT_NE(handle, nullptr);
        auto header = std::make_unique<RARHeaderDataEx>();
        const QString out = temp(c.archive + ".out");
        const QByteArray dest = QFile::encodeName(out);
        while (api->readHeaderEx(handle, header.get()) == ERAR_SUCCESS) {
            const int result = api->processFile(handle, RAR_EXTRACT, dest.constData(), nullptr);
            const QString file = out + "/" + QString::fromUtf8(header->FileName);
            if (header->Flags & RHDF_ENCRYPTED) {
                EXPECT_EQ(result, ERAR_UNKNOWN_FORMAT) << header->FileName;
                EXPECT_FALSE(QFile::exists(file)) << header->FileName;
            } else {
                EXPECT_EQ(result, ERAR_SUCCESS) << header->FileName;
                EXPECT_EQ(crc32Of(TestSupport::readFile(file)), header->FileCRC);
            }
        }
        api->closeArchive(handle);
    }
}

// A stored comment reaches the caller's buffer; a small buffer gives the small-buffer state.
TEST_F(UnRarModuleTest, CommentIsCopiedIntoTheBuffer)
{
    QByteArray name = QFile::encodeName(fixture("Rar5.comment.rar"));
    struct Case
    {
        unsigned bufferSize;
        unsigned state;
    };
    for (const Case &c : std::vector<Case>{{65536, 1}, {5, ERAR_SMALL_BUF}}) {
        std::vector<char> buffer(c.bufferSize, 'x');
        RAROpenArchiveDataEx data{};
        data.ArcName = name.constData();
        data.CmtBuf = buffer.data();
        data.CmtBufSize = c.bufferSize;
        void *handle = api->openArchiveEx(&data);
        ASSERT_NE(handle, nullptr);
        EXPECT_EQ(data.CmtState, c.state);
        EXPECT_TRUE(data.Flags & ROADF_COMMENT);
        if (c.state == 1)
            EXPECT_EQ(QByteArray(buffer.data()).trimmed(), "This is another comment");
        else
            EXPECT_EQ(buffer[c.bufferSize - 1], '\0');
        api->closeArchive(handle);
    }
}

// Stopping from the data callback ends the file with a failure and leaves no partial file.
TEST_F(UnRarModuleTest, StopFromDataCallbackEndsTheFile)
{
    CallbackLog log;
    log.stopOnData = true;
    std::vector<Entry> entries;
    const QString out = temp("stopped");
    EXPECT_EQ(pass(fixture("Rar.rar"), RAR_OM_EXTRACT, RAR_EXTRACT, out, entries, &log),
              ERAR_UNKNOWN);
    EXPECT_TRUE(filesBelow(out).isEmpty());
}

// Not an archive, a missing file, and damaged copies of real archives: a result code, never a
// crash, and never an endless pass.
TEST_F(UnRarModuleTest, DamagedInputGivesResultCodes)
{
    std::vector<Entry> entries;
    TestSupport::writeFile(temp("plain.rar"), "this is no archive at all");
    EXPECT_EQ(pass(temp("plain.rar"), RAR_OM_LIST, RAR_SKIP, QString(), entries), ERAR_BAD_ARCHIVE);
    EXPECT_EQ(pass(temp("missing.rar"), RAR_OM_LIST, RAR_SKIP, QString(), entries), ERAR_EOPEN);

    for (const QString &archive : {QStringLiteral("Rar.rar"), QStringLiteral("Rar5.comment.rar")}) {
        const QByteArray original = TestSupport::readFile(fixture(archive));
        for (int cut : {25, 40, 100, 1000, 30000}) {
            SCOPED_TRACE(archive.toStdString() + " cut " + std::to_string(cut));
            TestSupport::writeFile(temp("cut.rar"), original.left(cut));
            entries.clear();
            const int result = pass(temp("cut.rar"), RAR_OM_EXTRACT, RAR_TEST, QString(), entries);
            EXPECT_NE(result, ERAR_SUCCESS);
        }
        for (int at : {30, 60, 200, 5000, 40000}) {
            SCOPED_TRACE(archive.toStdString() + " flip " + std::to_string(at));
            QByteArray damaged = original;
            damaged[at] = char(damaged[at] ^ 0x5a);
            TestSupport::writeFile(temp("flip.rar"), damaged);
            entries.clear();
            pass(temp("flip.rar"), RAR_OM_EXTRACT, RAR_TEST, QString(), entries);
            EXPECT_LE(entries.size(), 6u);
        }
    }
}

// Solid RAR 4 and RAR 2.0 data, which libarchive cannot decode, goes through unar; the RAR 3 and
// RAR 5 volume sets through libarchive. Either way extraction gives the files unar itself
// writes, each with its stored CRC, the data callback sees every byte, volume changes are
// announced, and a test pass writes nothing.
TEST_F(UnRarModuleTest, SolidOldAndVolumeSetsExtractLikeUnar)
{
    if (!unarInstalled())
        SKIP_MISSING_PEER() << "unar is not installed";
    struct Case
    {
        QString archive;
        int volumes;
        int files;
    };
    const std::vector<Case> cases = {{"Rar.solid.rar", 1, 3},
                                     {"Rar.comment.rar", 1, 3},
                                     {"Rar2.multi.rar", 7, 3},
                                     {"test_rar_multivolume_single_file.part1.rar", 3, 1},
                                     {"Rar5.multi.part01.rar", 6, 3}};
    for (const Case &c : cases) {
        SCOPED_TRACE(c.archive.toStdString());
        const QString ours = temp(c.archive + ".ours");
        const QString theirs = temp(c.archive + ".unar");
        std::vector<Entry> entries;
        CallbackLog log;
        EXPECT_EQ(pass(fixture(c.archive), RAR_OM_EXTRACT, RAR_EXTRACT, ours, entries, &log), 0);
        ASSERT_TRUE(unarExtract(fixture(c.archive), theirs));
        const QMap<QString, QByteArray> got = filesBelow(ours);
        EXPECT_EQ(got.size(), c.files);
        EXPECT_EQ(got, filesBelow(theirs));
        const qint64 total = expectFilesMatchHeaders(got, entries, log);
        EXPECT_EQ(log.notified.size(), c.volumes - 1);

        std::vector<Entry> tested;
        CallbackLog testLog;
        const QString untouched = temp(c.archive + ".test");
        EXPECT_EQ(pass(fixture(c.archive), RAR_OM_EXTRACT, RAR_TEST, untouched, tested, &testLog),
                  0);
        EXPECT_EQ(testLog.dataBytes, total);
        EXPECT_FALSE(QFileInfo::exists(untouched));
    }
}

// Every RAR 4 archive that libarchive decodes gives the same files and links through unar:
// the two decoders agree on which data belongs to which entry.
TEST_F(UnRarModuleTest, BothDecodersGiveTheSameFiles)
{
    if (!unarInstalled())
        SKIP_MISSING_PEER() << "unar is not installed";
    const QStringList archives = {"Rar.rar",
                                  "test_read_format_rar.rar",
                                  "test_read_format_rar_unicode.rar",
                                  "testfile.rar3.rr.rar",
                                  "testfile.rar3.solid.rar",
                                  "test_read_format_rar_sfx.exe",
                                  "test_rar_multivolume_single_file.part1.rar"};
    for (const QString &archive : archives) {
        SCOPED_TRACE(archive.toStdString());
        QMap<QString, QMap<QString, QByteArray>> files;
        QMap<QString, QMap<QString, QByteArray>> links;
        for (const char *decoder : {"libarchive", "unar"}) {
            ScopedEnvironment chosen("KESTRA_RAR_DECODER", decoder);
            const QString out = temp(archive + "." + decoder);
            std::vector<Entry> entries;
            EXPECT_EQ(pass(fixture(archive), RAR_OM_EXTRACT, RAR_EXTRACT, out, entries), 0)
                << decoder;
            files[decoder] = filesBelow(out);
            links[decoder] = linksBelow(out);
        }
        EXPECT_FALSE(files["unar"].isEmpty());
        EXPECT_EQ(files["unar"], files["libarchive"]);
        EXPECT_EQ(links["unar"], links["libarchive"]);
    }
}

// Files of a solid archive picked out of order: only those are written, with the right bytes,
// whether the files before them were skipped or extracted.
TEST_F(UnRarModuleTest, SelectedFilesOfASolidArchive)
{
    if (!unarInstalled())
        SKIP_MISSING_PEER() << "unar is not installed";
    const QString archive = fixture("Rar.solid.rar");
    const QString all = temp("all");
    ASSERT_TRUE(unarExtract(archive, all));
    const QMap<QString, QByteArray> expected = filesBelow(all);
    // Positions in the archive: 0 тест.txt, 1 exe/test.exe, 2 jpg/test.jpg, then folders.
    const QList<QSet<int>> selections = {{1, 2}, {2}, {0, 2}, {1}};
    for (const QSet<int> &selection : selections) {
        const QString out = temp(QStringLiteral("pick%1").arg(qHash(selection)));
        std::vector<Entry> entries;
        EXPECT_EQ(passWith(
                      archive, RAR_OM_EXTRACT,
                      [&](int index) { return selection.contains(index) ? RAR_EXTRACT : RAR_SKIP; },
                      out, entries),
                  0);
        QMap<QString, QByteArray> wanted;
        for (const int index : selection)
            wanted[entries[size_t(index)].name] = expected[entries[size_t(index)].name];
        EXPECT_EQ(filesBelow(out), wanted);
    }
}

// Damaged data: the file it belongs to fails its check and is not written, a file already at
// its place keeps its content, the files before it are whole, and no temporary file is left.
// Cut archives end with an error. Both decoders.
TEST_F(UnRarModuleTest, DamagedDataKeepsExistingFiles)
{
    struct Case
    {
        QString archive;
        int flipAt;          // a byte inside the data of the file named below
        QString damagedFile; // its name
        QString wholeBefore; // a file before it, extracted intact
        bool needsUnar;
    };
    const std::vector<Case> cases = {
        {"Rar.solid.rar", 10000, "exe/test.exe", "тест.txt", true},
        {"Rar.solid.rar", 40000, "jpg/test.jpg", "exe/test.exe", true},
        {"Rar.rar", 10000, "exe/test.exe", "тест.txt", false},
        {"Rar.rar", 40000, "jpg/test.jpg", "exe/test.exe", false},
    };
    for (const Case &c : cases) {
        if (c.needsUnar && !unarInstalled())
            continue;
        SCOPED_TRACE(c.archive.toStdString() + " at " + std::to_string(c.flipAt));
        QByteArray bytes = TestSupport::readFile(fixture(c.archive));
        const QString whole = temp("whole" + c.archive);
        std::vector<Entry> entries;
        ASSERT_EQ(pass(fixture(c.archive), RAR_OM_EXTRACT, RAR_EXTRACT, whole, entries), 0);
        bytes[c.flipAt] = char(bytes[c.flipAt] ^ 0x5a);
        const QString damaged = temp("damaged.rar");
        TestSupport::writeFile(damaged, bytes);

        const QString out = temp(c.archive + QString::number(c.flipAt));
        TestSupport::writeFile(out + "/" + c.damagedFile, "kept");
        entries.clear();
        EXPECT_NE(pass(damaged, RAR_OM_EXTRACT, RAR_EXTRACT, out, entries), 0);
        const QMap<QString, QByteArray> got = filesBelow(out);
        EXPECT_EQ(got.value(c.damagedFile), "kept");
        EXPECT_EQ(got.value(c.wholeBefore), TestSupport::readFile(whole + "/" + c.wholeBefore));
        EXPECT_LE(got.size(), 3);
        for (const QString &name : got.keys())
            EXPECT_FALSE(name.contains("/.") || name.startsWith('.')) << name.toStdString();
    }
    for (const QString &archive :
         {QStringLiteral("Rar.solid.rar"), QStringLiteral("Rar2.multi.rar")}) {
        const QByteArray bytes = TestSupport::readFile(fixture(archive));
        for (const qsizetype cut :
             {qsizetype(100), qsizetype(5000), bytes.size() / 2, bytes.size() - 200}) {
            SCOPED_TRACE(archive.toStdString() + " cut " + std::to_string(cut));
            TestSupport::writeFile(temp("cut.rar"), bytes.left(cut));
            std::vector<Entry> entries;
            EXPECT_NE(pass(temp("cut.rar"), RAR_OM_EXTRACT, RAR_TEST, QString(), entries), 0);
        }
    }
}

// Stop from the data callback while unar decodes: the file ends with the stop code, nothing,
// not even a temporary file, is left, and unar is gone.
TEST_F(UnRarModuleTest, StopWhileUnarDecodes)
{
    if (!unarInstalled())
        SKIP_MISSING_PEER() << "unar is not installed";
    CallbackLog log;
    log.stopOnData = true;
    std::vector<Entry> entries;
    const QString out = temp("stopped");
    EXPECT_EQ(pass(fixture("Rar.solid.rar"), RAR_OM_EXTRACT, RAR_EXTRACT, out, entries, &log),
              ERAR_UNKNOWN);
    EXPECT_EQ(entries.size(), 1u);
    EXPECT_GT(log.dataBytes, 0);
    EXPECT_TRUE(filesBelow(out).isEmpty());
    EXPECT_EQ(childProcesses(), QStringList());
}

// Without unar the module decodes what libarchive can (the first file of a solid archive) and
// gives the unknown-format code for the rest.
TEST_F(UnRarModuleTest, WithoutUnarSolidFilesAreUnknownFormat)
{
    QTemporaryDir emptyPath;
    ASSERT_TRUE(emptyPath.isValid());
    ScopedEnvironment path("PATH", QFile::encodeName(emptyPath.path()));
    const QString out = temp("nounar");
    std::vector<Entry> entries;
    EXPECT_EQ(pass(fixture("Rar.solid.rar"), RAR_OM_EXTRACT, RAR_EXTRACT, out, entries),
              ERAR_UNKNOWN_FORMAT);
    ASSERT_EQ(entries.size(), 2u);
    const QMap<QString, QByteArray> got = filesBelow(out);
    EXPECT_EQ(got.keys(), QStringList{entries[0].name});
    EXPECT_EQ(crc32Of(got.value(entries[0].name)), entries[0].header.FileCRC);
}

// An old-style set with a volume missing, on the unar path: asked for once; the volume given
// under another name is used, and the set extracts whole.
TEST_F(UnRarModuleTest, MissingOldStyleVolumeOnTheUnarPath)
{
    if (!unarInstalled())
        SKIP_MISSING_PEER() << "unar is not installed";
    for (const char *name : {"Rar2.multi.rar", "Rar2.multi.r00", "Rar2.multi.r01", "Rar2.multi.r03",
                             "Rar2.multi.r04", "Rar2.multi.r05"})
        copyFixtures({name});
    ASSERT_TRUE(QFile::copy(fixture("Rar2.multi.r02"), temp("renamed volume")));
    const QString full = temp("full");
    ASSERT_TRUE(unarExtract(fixture("Rar2.multi.rar"), full));
    for (const bool answer : {false, true}) {
        SCOPED_TRACE(answer ? "answered" : "not answered");
        CallbackLog log;
        if (answer)
            log.answer = QFile::encodeName(temp("renamed volume"));
        std::vector<Entry> entries;
        const QString out = temp(answer ? "answered" : "unanswered");
        EXPECT_EQ(pass(temp("Rar2.multi.rar"), RAR_OM_EXTRACT, RAR_EXTRACT, out, entries, &log),
                  answer ? 0 : ERAR_EOPEN);
        ASSERT_EQ(log.asked.size(), 1);
        EXPECT_EQ(log.asked.first(), temp("Rar2.multi.r02"));
        if (answer) {
            EXPECT_EQ(filesBelow(out), filesBelow(full));
        }
    }
}

} // namespace
