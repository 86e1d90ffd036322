// unrar.so driven through its C entry points: listing against bsdtar, extraction against bsdtar
// and the stored CRCs, volume sets, a missing volume, encrypted archives and damaged input.
// No tool here writes RAR, so every test reads the shared fixtures and skips without them.

#include "adapters/zip_rar/UnRarModule.h"
#include "platform/ModuleLoader.h"
#include "tests/rar/RarTestSupport.h"
#include "tests/support/TestSupport.h"

#include <QDir>
#include <QFile>
#include <QTemporaryDir>
#include <gtest/gtest.h>

using namespace RarTest;

namespace {

struct Api
{
    RAROpenArchiveExFn open = nullptr;
    RARCloseArchiveFn close = nullptr;
    RARReadHeaderExFn readHeader = nullptr;
    RARProcessFileFn process = nullptr;
    RARSetCallbackFn setCallback = nullptr;
};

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
        api.open = m_loader.bind<RAROpenArchiveExFn>("RAROpenArchiveEx");
        api.close = m_loader.bind<RARCloseArchiveFn>("RARCloseArchive");
        api.readHeader = m_loader.bind<RARReadHeaderExFn>("RARReadHeaderEx");
        api.process = m_loader.bind<RARProcessFileFn>("RARProcessFile");
        api.setCallback = m_loader.bind<RARSetCallbackFn>("RARSetCallback");
        for (const char *name :
             {"RAROpenArchive", "RAROpenArchiveEx", "RARCloseArchive", "RARReadHeader",
              "RARReadHeaderEx", "RARProcessFile", "RARSetCallback", "RARSetChangeVolProc",
              "RARSetProcessDataProc", "RARSetPassword", "RARGetDllVersion"})
            ASSERT_NE(m_loader.symbol(name), nullptr) << name;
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
        QByteArray name = QFile::encodeName(archive);
        RAROpenArchiveDataEx data{};
        data.ArcName = name.constData();
        data.OpenMode = mode;
        if (log) {
            data.Callback = &CALLBACK_recorder;
            data.UserData = reinterpret_cast<intptr_t>(log);
        }
        void *handle = api.open(&data);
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
            const int read = api.readHeader(handle, header.get());
            if (read == ERAR_END_ARCHIVE)
                break;
            if (read != ERAR_SUCCESS) {
                result = read;
                break;
            }
            entries.push_back({QString::fromUtf8(header->FileName), *header});
            const int processed = api.process(handle, operation, dest.constData(), nullptr);
            if (processed != ERAR_SUCCESS) {
                result = processed;
                break;
            }
        }
        EXPECT_EQ(api.close(handle), ERAR_SUCCESS);
        return result;
    }

    // Copies the named fixtures into the temporary folder.
    void copyFixtures(const QStringList &names)
    {
        for (const QString &name : names)
            ASSERT_TRUE(QFile::copy(fixture(name), temp(name))) << name.toStdString();
    }

    Api api;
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
        qint64 total = 0;
        for (const Entry &e : entries) {
            if (!got.contains(e.name))
                continue;
            total += got[e.name].size();
            EXPECT_EQ(crc32Of(got[e.name]), e.header.FileCRC) << e.name.toStdString();
        }
        EXPECT_EQ(log.dataBytes, total);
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
        int extractResult; // libarchive decodes RAR 2.9 and later compression only
    };
    const QMap<QString, qint64> common = {
        {"exe/test.exe", 45056}, {"jpg/test.jpg", 40372}, {"тест.txt", 15498}};
    const std::vector<Case> cases = {
        {"Rar5.multi.part01.rar", common, 6, 0},
        {"Rar2.multi.rar", common, 7, ERAR_UNKNOWN_FORMAT},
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
        if (!c.answerWithRealVolume)
            EXPECT_EQ(log.asked.size(), 1);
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
        void *handle = api.open(&data);
        ASSERT_NE(handle, nullptr);
        auto header = std::make_unique<RARHeaderDataEx>();
        const QString out = temp(c.archive + ".out");
        const QByteArray dest = QFile::encodeName(out);
        while (api.readHeader(handle, header.get()) == ERAR_SUCCESS) {
            const int result = api.process(handle, RAR_EXTRACT, dest.constData(), nullptr);
            const QString file = out + "/" + QString::fromUtf8(header->FileName);
            if (header->Flags & RHDF_ENCRYPTED) {
                EXPECT_EQ(result, ERAR_UNKNOWN_FORMAT) << header->FileName;
                EXPECT_FALSE(QFile::exists(file)) << header->FileName;
            } else {
                EXPECT_EQ(result, ERAR_SUCCESS) << header->FileName;
                EXPECT_EQ(crc32Of(TestSupport::readFile(file)), header->FileCRC);
            }
        }
        api.close(handle);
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
        void *handle = api.open(&data);
        ASSERT_NE(handle, nullptr);
        EXPECT_EQ(data.CmtState, c.state);
        EXPECT_TRUE(data.Flags & ROADF_COMMENT);
        if (c.state == 1)
            EXPECT_EQ(QByteArray(buffer.data()).trimmed(), "This is another comment");
        else
            EXPECT_EQ(buffer[c.bufferSize - 1], '\0');
        api.close(handle);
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

} // namespace
