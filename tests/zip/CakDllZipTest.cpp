// ZIP archives through TCakDllZip and the unzdll/zipdll modules: listing, extraction, test,
// changes, passwords, the message table and the missing-module refusal, checked against zip,
// unzip and 7zz run in the same test.

#include "adapters/zip_rar/CakDllZip.h"
#include "engine/CakDir2.h"
#include "engine/MessageCodes.h"
#include "engine/Utilities.h"
#include "platform/ByteOrder.h"
#include "platform/Folders.h"
#include "tests/support/TestSupport.h"

#include <QDir>
#include <QDirIterator>
#include <QFile>
#include <QFileInfo>
#include <QProcess>
#include <QStandardPaths>
#include <QTemporaryDir>
#include <fcntl.h>
#include <gtest/gtest.h>
#include <spawn.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>
#include <zip.h>

using TestSupport::readFile;
using TestSupport::writeFile;

namespace {

std::string s(const QString &text)
{
    return text.toStdString();
}

using TestSupport::haveTool;

using TestSupport::runTool;

quint32 crc32Of(const QByteArray &data)
{
    quint32 crc = 0xFFFFFFFFu;
    for (char byte : data) {
        crc ^= quint8(byte);
        for (int k = 0; k < 8; ++k)
            crc = (crc >> 1) ^ (0xEDB88320u & (0u - (crc & 1u)));
    }
    return ~crc;
}

struct Message
{
    int cErrCode;
    int errCode;
    QString text;
};

// A directory pointed at the build folder's modules, recording what it reports.
class ZipFixture : public ::testing::Test
{
protected:
    void SetUp() override
    {
        ASSERT_TRUE(m_temp.isValid());
        Folders::setProgramFolderOverride(QStringLiteral(KESTRA_MODULE_FOLDER));
        ASSERT_TRUE(QFileInfo::exists(QStringLiteral(KESTRA_MODULE_FOLDER) + "unzdll.so"));
        dir = std::make_unique<TCakDir2>();
        dir->OnCMessage = [this](void *, int cErr, int err, MessageType, const QString &text) {
            messages.push_back({cErr, err, text});
        };
        QDir().mkpath(path("src"));
    }
    void TearDown() override { Folders::setProgramFolderOverride(QString()); }

    QString path(const QString &name) const { return m_temp.path() + "/" + name; }

    // Source files below src/: name -> content.
    void makeSources(const std::vector<std::pair<QString, QByteArray>> &files)
    {
        for (const auto &[name, content] : files)
            writeFile(path("src/" + name), content);
    }

    QMap<QString, QByteArray> extractAll(const QString &archive, const QString &target)
    {
        dir->OpenArchive(archive);
        dir->ExtractOptions.ExtractTo = target;
        dir->ExtractOptions.UseFolderNames = true;
        dir->ExtractOptions.ExtractAll = true;
        dir->Extract();
        return filesBelow(target);
    }

    static QMap<QString, QByteArray> filesBelow(const QString &folder)
    {
        QMap<QString, QByteArray> files;
        const QStringList names = ExpandFileList(AppendSlash(folder) + "*.*", true);
        for (const QString &name : names)
            files[name.mid(AppendSlash(folder).size())] = readFile(name);
        return files;
    }

    std::string allMessages() const
    {
        std::string text;
        for (const Message &m : messages)
            text += std::to_string(m.cErrCode) + " " + std::to_string(m.errCode) + " " + s(m.text) +
                    "\n";
        return text;
    }

    bool reported(int cErrCode) const
    {
        for (const Message &m : messages)
            if (m.cErrCode == cErrCode || m.errCode == cErrCode)
                return true;
        return false;
    }

    QTemporaryDir m_temp;
    std::unique_ptr<TCakDir2> dir;
    std::vector<Message> messages;
};

const std::vector<std::pair<QString, QByteArray>> Sources = {
    {"a.txt", "alpha alpha alpha alpha alpha alpha\n"},
    {"sub/b.txt", QByteArray(70000, 'b')},
    {"sub/deeper/c.bin", QByteArray("\x00\x01\x02\xff", 4)},
    {"empty.txt", ""},
    {QString::fromUtf8("sub/\xc3\xa9t\xc3\xa9.txt"), "unicode name\n"},
};

} // namespace

namespace {

// Bytes that do not compress, so that a stored entry is as large in the archive as on disk.
QByteArray noise(qsizetype size, quint32 seed)
{
    QByteArray bytes(size, Qt::Uninitialized);
    for (qsizetype i = 0; i < size; ++i) {
        seed = seed * 1664525u + 1013904223u;
        bytes[i] = char(seed >> 24);
    }
    return bytes;
}

using ByteOrder::readLE16;
using ByteOrder::readLE32;

// The peak resident size of this process (VmHWM), in KiB.
long ownPeakKiB()
{
    QFile status("/proc/self/status");
    if (!status.open(QIODevice::ReadOnly))
        return 0;
    for (const QByteArray &line : status.readAll().split('\n'))
        if (line.startsWith("VmHWM:"))
            return line.mid(6).trimmed().split(' ').value(0).toLong();
    return 0;
}

// Files below folder whose names end in one of the partial-file suffixes the modules use.
QStringList partialFilesBelow(const QString &folder)
{
    QStringList found;
    for (const QString &name : ExpandFileList(AppendSlash(folder) + "*.*", true))
        if (name.endsWith(".kestra-part") || name.endsWith(".kestra-zip") ||
            name.contains(".zip.") /* libzip's own temporary name */)
            found << name;
    return found;
}

} // namespace

TEST_F(ZipFixture, ArchivesFromOtherProducersListAndExtractIdentically)
{
    makeSources(Sources);
    struct Producer
    {
        const char *tool;
        QStringList arguments; // archive name comes first where the tool wants it
        QString archive;
    };
    std::vector<Producer> producers;
    if (haveTool("zip"))
        producers.push_back({"zip", {"-r", "-X", "../zip.zip", "."}, "zip.zip"});
    if (haveTool("zip"))
        producers.push_back({"zip", {"-r", "-fd", "-X", "../zipfd.zip", "."}, "zipfd.zip"});
    if (haveTool("7zz"))
        producers.push_back({"7zz", {"a", "-tzip", "../7zz.zip", "."}, "7zz.zip"});
    if (haveTool("7zz"))
        producers.push_back(
            {"7zz", {"a", "-tzip", "-mx=0", "../7zz-store.zip", "."}, "7zz-store.zip"});
    if (producers.empty())
        SKIP_MISSING_PEER() << "neither zip nor 7zz is installed";

    for (const Producer &p : producers) {
        SCOPED_TRACE(s(p.archive));
        ASSERT_EQ(runTool(path("src"), p.tool, p.arguments), 0);
        dir->OpenArchive(path(p.archive));
        EXPECT_EQ(dir->ArchiveType, _Zip);
        int files = 0;
        for (const ContentType &entry : dir->Items) {
            const QString full = entry.Path + entry.FileName;
            if (full.endsWith('/') || entry.FileName.isEmpty())
                continue;
            ++files;
            const QByteArray content = readFile(path("src/" + full));
            EXPECT_EQ(entry.Size, quint64(content.size())) << s(full);
            EXPECT_EQ(
                s(entry.CRC),
                s(QStringLiteral("%1").arg(crc32Of(content), 8, 16, QLatin1Char('0')).toUpper()))
                << s(full);
            // Times come from the file's modification time (two-second steps).
            const qint64 stored = DateTimeToQt(entry.Time).toSecsSinceEpoch();
            const qint64 actual = QFileInfo(path("src/" + full)).lastModified().toSecsSinceEpoch();
            EXPECT_LE(std::abs(stored - actual), 2) << s(full);
        }
        EXPECT_EQ(files, int(Sources.size()));

        const auto extracted = extractAll(path(p.archive), path("out-" + p.archive));
        ASSERT_EQ(extracted.size(), qsizetype(Sources.size()));
        for (const auto &[name, content] : Sources)
            EXPECT_EQ(extracted.value(name), content) << s(name);
    }
}

TEST_F(ZipFixture, KestraArchivesPassOtherToolsAndRoundTrip)
{
    makeSources(Sources);
    struct Case
    {
        const char *name;
        int level;
        bool storeFolders;
        quint16 expectedMethod;
    };
    const std::vector<Case> cases = {
        {"stored", 0, true, ZIP_CM_STORE},
        {"deflated", 9, true, ZIP_CM_DEFLATE},
        {"fast, flat names", 1, false, ZIP_CM_DEFLATE},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        const QString archive =
            path(QStringLiteral("k-%1%2.zip").arg(c.level).arg(c.storeFolders ? "" : "f"));
        dir->SetArchiveNameOnly(archive);
        dir->AddOptions.Files = {path("src/*.*")};
        dir->AddOptions.Recurse = true;
        dir->AddOptions.StoreFolderNames = c.storeFolders;
        dir->AddOptions.RelativePaths = true;
        dir->AddOptions.BaseFolder = path("src");
        dir->AddOptions.CompressionLevel = quint8(c.level);
        dir->Add();
        EXPECT_TRUE(dir->AddOptions.Files.isEmpty());
        ASSERT_EQ(dir->Count(), int(Sources.size()));

        int error = 0;
        zip_t *za = zip_open(QFile::encodeName(archive).constData(), ZIP_RDONLY, &error);
        ASSERT_NE(za, nullptr);
        for (zip_int64_t i = 0; i < zip_get_num_entries(za, 0); ++i) {
            zip_stat_t st;
            ASSERT_EQ(zip_stat_index(za, i, 0, &st), 0);
            const QString name = QString::fromUtf8(st.name);
            EXPECT_FALSE(name.startsWith('/')) << s(name);
            if (st.size > 0) {
                EXPECT_EQ(st.comp_method, c.expectedMethod) << s(name);
            }
            if (c.storeFolders)
                EXPECT_TRUE(QFileInfo::exists(path("src/" + name))) << s(name);
            else
                EXPECT_FALSE(name.contains('/')) << s(name);
        }
        zip_discard(za);

        if (haveTool("unzip")) {
            EXPECT_EQ(runTool(m_temp.path(), "unzip", {"-t", archive}), 0);
        }
        if (haveTool("7zz")) {
            EXPECT_EQ(runTool(m_temp.path(), "7zz", {"t", archive}), 0);
        }
    }
    const auto back = extractAll(path("k-9.zip"), path("back"));
    for (const auto &[name, content] : Sources)
        EXPECT_EQ(back.value(name), content) << s(name);
}

TEST_F(ZipFixture, ExtractSelectedWithFolderNamesAndOverwriteQuestions)
{
    makeSources(Sources);
    ASSERT_EQ(runTool(path("src"), "zip", {"-r", "-q", "../sel.zip", "."}), 0);
    dir->OpenArchive(path("sel.zip"));
    dir->SelectByMask("sub/b.txt", QString());
    dir->SelectByMask("a.txt", QString());
    ASSERT_EQ(dir->SelectedCount(), 2);
    dir->ExtractOptions.ExtractTo = path("sel");
    dir->ExtractOptions.UseFolderNames = true;
    dir->Extract();
    EXPECT_EQ(filesBelow(path("sel")).keys(), (QStringList{"a.txt", "sub/b.txt"}));

    // Existing files: the question goes through AskOverwrite; "no" keeps the file.
    writeFile(path("sel/a.txt"), "mine");
    writeFile(path("sel/sub/b.txt"), "mine too");
    QStringList asked;
    dir->OnCOverwrite = [&](void *, const QString &file, bool &overwrite, bool &applyToAll) {
        asked << QFileInfo(file).fileName();
        overwrite = file.endsWith("a.txt");
        applyToAll = false;
    };
    dir->Extract();
    EXPECT_EQ(asked.size(), 2);
    EXPECT_EQ(readFile(path("sel/a.txt")), Sources[0].second);
    EXPECT_EQ(readFile(path("sel/sub/b.txt")), QByteArray("mine too"));
    EXPECT_TRUE(reported(MsgUserSkip));

    // Nothing selected and not extract-all: nothing happens.
    for (ContentType &entry : dir->Items)
        entry.Selected = false;
    dir->ExtractOptions.ExtractTo = path("none");
    dir->Extract();
    EXPECT_TRUE(filesBelow(path("none")).isEmpty());
}

TEST_F(ZipFixture, NamesThatLeaveTheTargetAreRefusedAndTheRestIsExtracted)
{
    // libzip stores whatever names it is given, so the hostile archive is made here.
    const QString archive = path("evil.zip");
    int error = 0;
    zip_t *za = zip_open(QFile::encodeName(archive).constData(), ZIP_CREATE, &error);
    ASSERT_NE(za, nullptr);
    const std::vector<std::pair<const char *, const char *>> entries = {{"../escape.txt", "out"},
                                                                        {"/abs.txt", "abs"},
                                                                        {"a/../../up.txt", "up"},
                                                                        {"good/ok.txt", "ok"}};
    for (const auto &[name, data] : entries) {
        zip_source_t *src = zip_source_buffer(za, data, strlen(data), 0);
        ASSERT_GE(zip_file_add(za, name, src, 0), 0);
    }
    // A link pointing out of the target, and one staying inside.
    for (const auto &[name, target] : std::vector<std::pair<const char *, const char *>>{
             {"link-out", "../../etc"}, {"good/link-in", "ok.txt"}}) {
        zip_source_t *src = zip_source_buffer(za, target, strlen(target), 0);
        const zip_int64_t i = zip_file_add(za, name, src, 0);
        ASSERT_GE(i, 0);
        zip_file_set_external_attributes(za, i, 0, ZIP_OPSYS_UNIX, (0120777u) << 16);
    }
    ASSERT_EQ(zip_close(za), 0);

    QDir().mkpath(path("t/inner"));
    extractAll(archive, path("t/inner"));
    EXPECT_EQ(readFile(path("t/inner/good/ok.txt")), QByteArray("ok"));
    EXPECT_TRUE(QFileInfo(path("t/inner/good/link-in")).isSymLink());
    EXPECT_FALSE(QFileInfo(path("t/inner/link-out")).isSymLink());
    EXPECT_FALSE(QFileInfo::exists(path("t/escape.txt")));
    EXPECT_FALSE(QFileInfo::exists(path("up.txt")));
    EXPECT_FALSE(QFileInfo::exists(path("t/up.txt")));
    int refusals = 0, counts = 0;
    for (const Message &m : messages) {
        if (m.text.contains("entries were not extracted"))
            counts += m.cErrCode == MsgCantRead && m.text.startsWith("4 of ") ? 1 : 0;
        else
            refusals += m.text.contains("not extracted") && m.cErrCode == MsgCantRead ? 1 : 0;
    }
    EXPECT_EQ(refusals, 4);
    // The run ends with the count, as an error: it did not do all it was asked.
    EXPECT_EQ(counts, 1);
}

// Links that each look harmless but lead out once earlier ones are followed: "s -> ." makes
// "s/s/s/s/t" sit in the target itself, so its "../../../../outside" climbs out; and a link whose
// ".." follows a name made a link only later.
TEST_F(ZipFixture, ChainedLinksThatLeadOutAreRefused)
{
    struct Case
    {
        const char *label;
        std::vector<std::pair<const char *, const char *>> links; // name, link text
        std::vector<const char *> refused;                        // names left without a link
        std::vector<const char *> kept;
    };
    const std::vector<Case> cases = {
        {"dot chain",
         {{"s", "."}, {"s/s/s/s/t", "../../../../outside"}, {"u", "s/s/ok"}},
         {"t"},
         {"s", "u"}},
        {"later link", {{"a", "x/y/../../../outside"}, {"x", "."}, {"b", "x"}}, {"a"}, {"x", "b"}},
        {"dotdot behind link",
         {{"d", "e/f"}, {"e", "."}, {"g", "d/../../outside"}},
         {"g"},
         {"d", "e"}},
    };
    int round = 0;
    for (const Case &c : cases) {
        const QString archive = path(QStringLiteral("chain%1.zip").arg(round));
        int error = 0;
        zip_t *za = zip_open(QFile::encodeName(archive).constData(), ZIP_CREATE, &error);
        ASSERT_NE(za, nullptr);
        for (const auto &[name, target] : c.links) {
            zip_source_t *src = zip_source_buffer(za, target, strlen(target), 0);
            const zip_int64_t i = zip_file_add(za, name, src, 0);
            ASSERT_GE(i, 0);
            zip_file_set_external_attributes(za, zip_uint64_t(i), 0, ZIP_OPSYS_UNIX,
                                             (0120777u) << 16);
        }
        ASSERT_EQ(zip_close(za), 0);

        const QString box = path(QStringLiteral("box%1").arg(round));
        const QString target = box + QStringLiteral("/deep/er/than/four/target");
        QDir().mkpath(target);
        messages.clear();
        extractAll(archive, target);
        for (const char *name : c.refused)
            EXPECT_FALSE(QFileInfo(target + QLatin1Char('/') + QLatin1String(name)).isSymLink())
                << c.label << ": " << name;
        for (const char *name : c.kept)
            EXPECT_TRUE(QFileInfo(target + QLatin1Char('/') + QLatin1String(name)).isSymLink())
                << c.label << ": " << name;
        // Whatever stayed resolves inside the target.
        QDirIterator it(target,
                        QDir::AllEntries | QDir::System | QDir::Hidden | QDir::NoDotAndDotDot);
        while (it.hasNext()) {
            const QFileInfo entry(it.next());
            if (entry.isSymLink() && entry.exists()) {
                EXPECT_TRUE(
                    entry.canonicalFilePath().startsWith(QFileInfo(target).canonicalFilePath()))
                    << c.label << ": " << entry.fileName().toStdString() << " -> "
                    << entry.canonicalFilePath().toStdString();
            }
        }
        ++round;
    }
}

// One changed byte in the first entry, stored or deflated: testing reports exactly that entry,
// and extracting skips it without leaving a file while the other entry comes out whole.
TEST_F(ZipFixture, TestReportsDamagedEntries)
{
    const QByteArray first = QByteArray(5000, 'x') + noise(60000, 9);
    const QByteArray second = QByteArray(5000, 'y');
    makeSources({{"one.txt", first}, {"two.txt", second}});
    for (const char *level : {"-0", "-6"}) {
        SCOPED_TRACE(level);
        const QString archive = path(QStringLiteral("dmg%1.zip").arg(level));
        ASSERT_EQ(runTool(path("src"), "zip", {"-q", level, archive, "one.txt", "two.txt"}), 0);
        messages.clear();
        dir->OpenArchive(archive);
        dir->Test();
        EXPECT_FALSE(reported(MsgCantRead)) << allMessages();

        // Flip one byte in the middle of the first entry's data.
        QByteArray bytes = readFile(archive);
        const qsizetype data = 30 + readLE16(bytes, 26) + readLE16(bytes, 28);
        const qsizetype at = data + qsizetype(readLE32(bytes, 18)) / 2;
        bytes[at] = char(bytes[at] ^ 0x55);
        writeFile(archive, bytes);
        messages.clear();
        dir->OpenArchive(archive);
        dir->Test();
        int damaged = 0;
        for (const Message &m : messages)
            damaged += m.cErrCode == MsgCantRead ? 1 : 0;
        EXPECT_EQ(damaged, 1) << allMessages();

        const QString target = path(QStringLiteral("dmg-out%1").arg(level));
        const auto out = extractAll(archive, target);
        EXPECT_FALSE(out.contains("one.txt"));
        EXPECT_EQ(out.value("two.txt"), second);
        EXPECT_TRUE(partialFilesBelow(target).isEmpty());
    }
}

TEST_F(ZipFixture, DeleteRenameAndCommentRewriteTheArchive)
{
    makeSources(Sources);
    ASSERT_EQ(runTool(path("src"), "zip", {"-r", "-q", "../chg.zip", "."}), 0);
    dir->OpenArchive(path("chg.zip"));
    const int before = dir->Count();
    dir->SelectByMask("*.bin", QString());
    dir->Delete();
    EXPECT_EQ(dir->Count(), before - 1);
    EXPECT_EQ(dir->IndexOfEntry("sub/deeper/c.bin"), -1);

    dir->RenameOptions.OldName = "a.txt";
    dir->RenameOptions.NewName = "renamed/a2.txt";
    dir->RunOperation(_OpRename);
    EXPECT_GE(dir->IndexOfEntry("renamed/a2.txt"), 0);
    EXPECT_EQ(dir->IndexOfEntry("a.txt"), -1);

    dir->setArchiveComment("a comment\nwith two lines");
    EXPECT_EQ(s(dir->ArchiveComment()), "a comment\nwith two lines");
    if (haveTool("unzip")) {
        QByteArray out;
        EXPECT_EQ(runTool(m_temp.path(), "unzip", {"-t", path("chg.zip")}, &out), 0)
            << out.constData();
        EXPECT_TRUE(out.contains("with two lines"));
    }
    // No stray temporary files beside the archive.
    EXPECT_EQ(QDir(m_temp.path()).entryList({"chg.zip*"}, QDir::Files), QStringList{"chg.zip"});
}

TEST_F(ZipFixture, AddModesAndHiddenFiles)
{
    makeSources({{"keep.txt", "v1"}, {"new.txt", "new"}, {".hidden", "h"}});
    const QString archive = path("modes.zip");
    const auto add = [&](const QStringList &files, quint8 mode, bool hidden) {
        dir->SetArchiveNameOnly(archive);
        dir->AddOptions.Files = files;
        dir->AddOptions.AddMode = mode;
        dir->AddOptions.IncludeHidden = hidden;
        dir->AddOptions.StoreFolderNames = false;
        dir->Add();
    };
    add({path("src/keep.txt")}, 0, false);
    ASSERT_EQ(dir->Count(), 1);

    // Freshen: only entries already there, and only when the file is newer.
    writeFile(path("src/keep.txt"), "v2");
    SetFileTime(path("src/keep.txt"), Now() + 1.0 / 24);
    add({path("src/*.*")}, AddModeFreshen, true);
    EXPECT_EQ(dir->Count(), 1);
    // Update: new files too; hidden ones only when asked for.
    add({path("src/*.*")}, AddModeUpdate, false);
    EXPECT_EQ(dir->Count(), 2);
    EXPECT_EQ(dir->IndexOfEntry(".hidden"), -1);
    add({path("src/.hidden")}, 0, true);
    EXPECT_GE(dir->IndexOfEntry(".hidden"), 0);
    // Move: added, then the source is gone.
    add({path("src/new.txt")}, AddModeMove, false);
    EXPECT_FALSE(QFileInfo::exists(path("src/new.txt")));

    const auto back = extractAll(archive, path("modes-out"));
    EXPECT_EQ(back.value("keep.txt"), QByteArray("v2"));
    EXPECT_EQ(back.value("new.txt"), QByteArray("new"));
}

TEST_F(ZipFixture, DatedFolderHoldsTheAddedFiles)
{
    makeSources({{"x.txt", "x"}});
    dir->SetArchiveNameOnly(path("dated.zip"));
    dir->AddToDateFolder = true;
    dir->DateFolderTemplate = "backup %YYYY%/%MM%";
    dir->AddOptions.Files = {path("src/x.txt")};
    dir->Add();
    const QString folder = QStringLiteral("backup %1-%2/")
                               .arg(QDate::currentDate().year())
                               .arg(QDate::currentDate().month(), 2, 10, QLatin1Char('0'));
    ASSERT_EQ(dir->Count(), 1);
    EXPECT_EQ(s(dir->Items[0].Path + dir->Items[0].FileName), s(folder + "x.txt"));
    EXPECT_FALSE(QFileInfo::exists(path("src/+x.txt")));
}

TEST_F(ZipFixture, MissingModuleRefusesAndReports1007)
{
    QTemporaryDir empty;
    Folders::setProgramFolderOverride(AppendSlash(empty.path()));
    makeSources({{"a.txt", "a"}});
    ASSERT_EQ(runTool(path("src"), "zip", {"-q", "../m.zip", "a.txt"}), 0);
    dir->OpenArchive(path("m.zip"));
    EXPECT_EQ(dir->Count(), 0);
    EXPECT_EQ(dir->ArchiveType, _WIT);
    ASSERT_FALSE(messages.empty());
    EXPECT_EQ(messages.front().cErrCode, -1);
    EXPECT_EQ(messages.front().errCode, MsgDllNotFound);
    EXPECT_EQ(s(messages.front().text), "Internal error (required dll not found)");
    EXPECT_FALSE(dir->CanHandle(path("m.zip"), _OpExtract));
}

TEST(CakDllZipMessages, EngineCodesTranslateAsTheTableSays)
{
    struct Case
    {
        int code;
        int cErrCode;
        MessageType type;
        const char *text;
    };
    const std::vector<Case> cases = {
        {0, 0, MtInformation, "engine text"},
        {10101, 1001, MtError, "Internal error (related to dll)"},
        {10102, 1013, MtError, "Cant find Archive file"},
        {10104, 1003, MtError, "Wrong password"},
        {10151, 1003, MtError, "Wrong password"},
        {10105, 0, MtInformation, "engine text"},
        {10183, 0, MtInformation, "engine text"},
        {10140, 1004, MtError, "Problem copying SFX header"},
        {10201, 1008, MtError, "Can`t Read"},
        {10202, 1006, MtError, "Internal error (cant list)"},
        {10604, 1007, MtError, "Internal error (required dll not found)"},
        {10703, 1007, MtError, "Internal error (required dll not found)"},
        {11007, 1010, MtError, "User Skip"},
        {10107, 9999, MtError, "engine text"}, // a stop: the engine's own text
        {12345, 9999, MtError, "engine text"},
    };
    for (const Case &c : cases) {
        const auto t = TCakDllZip::translateMessage(c.code, "engine text");
        EXPECT_EQ(t.cErrCode, c.cErrCode) << c.code;
        EXPECT_EQ(t.type, c.type) << c.code;
        EXPECT_EQ(s(t.text), c.text) << c.code;
    }
}

namespace {

struct EncryptedCase
{
    const char *name;
    const char *tool; // producer; empty: Kestra itself
    QStringList arguments;
    bool traditional;
};

} // namespace

// Encrypted archives of every producer extract with the right password, asked once for all
// entries; libzip's false CRC error on AE-2 entries does not surface.
TEST_F(ZipFixture, EncryptedEntriesExtractWithOnePasswordQuestion)
{
    makeSources({{"one.txt", QByteArray(3000, '1')}, {"two.txt", "two\n"}});
    const std::vector<EncryptedCase> cases = {
        {"7zz AES-256 (AE-2)",
         "7zz",
         {"a", "-tzip", "-psecret", "-mem=AES256", "../7aes.zip", "one.txt", "two.txt"},
         false},
        {"7zz traditional",
         "7zz",
         {"a", "-tzip", "-psecret", "-mem=ZipCrypto", "../7trad.zip", "one.txt", "two.txt"},
         false},
        {"zip traditional",
         "zip",
         {"-q", "-P", "secret", "../ztrad.zip", "one.txt", "two.txt"},
         false},
        {"Kestra AES-256", "", {}, false},
        {"Kestra traditional", "", {}, true},
    };
    for (const EncryptedCase &c : cases) {
        SCOPED_TRACE(c.name);
        QString archive;
        if (*c.tool) {
            if (!haveTool(c.tool))
                continue;
            archive = path(c.arguments.at(c.arguments.size() - 3).mid(3));
            ASSERT_EQ(runTool(path("src"), c.tool, c.arguments), 0);
        } else {
            archive = path(c.traditional ? "ktrad.zip" : "kaes.zip");
            dir->SetArchiveNameOnly(archive);
            auto *zipAdapter = dynamic_cast<TCakDllZip *>(dir->Archivers[3].Archiver.get());
            ASSERT_NE(zipAdapter, nullptr);
            zipAdapter->UseTraditionalEncryption = c.traditional;
            dir->AddOptions.Files = {path("src/one.txt"), path("src/two.txt")};
            dir->AddOptions.Encrypt = true;
            dir->AddOptions.Password = "secret";
            dir->Add();
            zipAdapter->UseTraditionalEncryption = false;
            dir->AddOptions.Encrypt = false;
            // The method really used, as libzip reads it.
            int error = 0;
            zip_t *za = zip_open(QFile::encodeName(archive).constData(), ZIP_RDONLY, &error);
            ASSERT_NE(za, nullptr);
            zip_stat_t st;
            ASSERT_EQ(zip_stat_index(za, 0, 0, &st), 0);
            EXPECT_EQ(st.encryption_method, c.traditional ? ZIP_EM_TRAD_PKWARE : ZIP_EM_AES_256);
            zip_discard(za);
            if (haveTool("7zz")) {
                EXPECT_EQ(runTool(m_temp.path(), "7zz", {"t", "-psecret", archive}), 0);
            }
            if (haveTool("unzip") && c.traditional) {
                EXPECT_EQ(runTool(m_temp.path(), "unzip", {"-t", "-P", "secret", archive}), 0);
            }
        }

        int asked = 0;
        dir->OnCPassword = [&](void *, const QString &, const QString &, QString &answer) {
            ++asked;
            answer = "secret";
        };
        messages.clear();
        dir->OpenArchive(archive);
        EXPECT_TRUE(dir->ArchiveNeedPassword);
        const auto out =
            extractAll(archive, path(QStringLiteral("enc-%1").arg(QFileInfo(archive).baseName())));
        EXPECT_EQ(asked, 1);
        EXPECT_EQ(out.value("one.txt"), QByteArray(3000, '1'));
        EXPECT_EQ(out.value("two.txt"), QByteArray("two\n"));
        EXPECT_FALSE(reported(MsgCantRead)) << allMessages();
        EXPECT_FALSE(reported(MsgWrongPassword)) << allMessages();
        dir->OnCPassword = nullptr;
    }
}

// A wrong password, stored or typed, ends in "Wrong password" for each entry without looping,
// and nothing is written.
TEST_F(ZipFixture, WrongPasswordsAreReportedAndNeverLoop)
{
    if (!haveTool("7zz"))
        SKIP_MISSING_PEER() << "7zz is not installed";
    makeSources({{"one.txt", "1"}, {"two.txt", "2"}});
    struct Case
    {
        const char *name;
        QString method;
        QString stored; // the directory's password before extracting
    };
    const std::vector<Case> cases = {
        {"AES, typed", "AES256", ""},
        {"AES, stored", "AES256", "wrong"},
        {"traditional, typed", "ZipCrypto", ""},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        const QString archive = path(QStringLiteral("w-%1.zip").arg(c.method));
        QFile::remove(archive);
        ASSERT_EQ(
            runTool(path("src"), "7zz",
                    {"a", "-tzip", "-psecret", "-mem=" + c.method, archive, "one.txt", "two.txt"}),
            0);
        int asked = 0;
        dir->OnCPassword = [&](void *, const QString &, const QString &, QString &answer) {
            ++asked;
            answer = "wrong";
        };
        messages.clear();
        dir->OpenArchive(archive);
        dir->Password = c.stored;
        dir->ExtractOptions.ExtractTo = path("w-" + c.method + c.stored);
        dir->ExtractOptions.ExtractAll = true;
        dir->Extract();
        int wrong = 0;
        for (const Message &m : messages)
            wrong += (m.cErrCode == MsgWrongPassword && m.text == "Wrong password") ? 1 : 0;
        // Traditional encryption checks only one byte of the key, so a wrong password may get
        // past it and fail on the data instead; either way nothing is written.
        if (c.method == "AES256")
            EXPECT_EQ(wrong, 2);
        else
            EXPECT_GE(wrong + int(std::count_if(
                                  messages.begin(), messages.end(),
                                  [](const Message &m) { return m.cErrCode == MsgCantRead; })),
                      2);
        EXPECT_LE(asked, 1);
        EXPECT_TRUE(filesBelow(dir->ExtractOptions.ExtractTo).isEmpty());
        dir->OnCPassword = nullptr;
    }
}

// Traditional encryption checks one byte of the key, so about one wrong password in 256 opens an
// entry and fails on its data. Such a password is a wrong password like any other, so that the
// window asks again, rather than a damaged entry; nothing is written, and the right one works.
TEST_F(ZipFixture, WrongPasswordPastTheOneByteCheckIsAWrongPassword)
{
    // Incompressible enough that garbage never inflates to the right text by chance.
    QByteArray text;
    for (int i = 0; i < 400; ++i)
        text += QByteArray::number(i * 7919) + ' ';
    makeSources({{"one.txt", text}});
    const QString archive = path("trad.zip");
    dir->SetArchiveNameOnly(archive);
    auto *zipAdapter = dynamic_cast<TCakDllZip *>(dir->Archivers[3].Archiver.get());
    ASSERT_NE(zipAdapter, nullptr);
    zipAdapter->UseTraditionalEncryption = true;
    dir->AddOptions.Files = {path("src/one.txt")};
    dir->AddOptions.Encrypt = true;
    dir->AddOptions.Password = "secret";
    dir->Add();
    zipAdapter->UseTraditionalEncryption = false;
    dir->AddOptions.Encrypt = false;

    // A wrong password that libzip lets open the entry.
    QString falsePassword;
    int error = 0;
    zip_t *za = zip_open(QFile::encodeName(archive).constData(), ZIP_RDONLY, &error);
    ASSERT_NE(za, nullptr);
    for (int i = 0; i < 100000 && falsePassword.isEmpty(); ++i) {
        const QByteArray candidate = "wrong" + QByteArray::number(i);
        if (zip_file_t *file = zip_fopen_index_encrypted(za, 0, 0, candidate.constData())) {
            zip_fclose(file);
            falsePassword = QString::fromLatin1(candidate);
        }
        zip_error_clear(za);
    }
    zip_discard(za);
    ASSERT_FALSE(falsePassword.isEmpty());

    int asked = 0;
    dir->OnCPassword = [&](void *, const QString &, const QString &, QString &answer) {
        ++asked;
        answer = falsePassword;
    };
    const auto out = extractAll(archive, path("out"));
    EXPECT_EQ(asked, 1);
    EXPECT_TRUE(out.isEmpty());
    EXPECT_TRUE(reported(MsgWrongPassword)) << allMessages();
    for (const Message &m : messages) // no "damaged data" besides the closing count
        EXPECT_TRUE(m.cErrCode == MsgWrongPassword || m.text.endsWith(" were not extracted"))
            << allMessages();

    // Asked again, as the window does, the right password extracts the text.
    messages.clear();
    dir->Password = QStringLiteral("secret");
    dir->Extract();
    EXPECT_EQ(filesBelow(path("out")), (QMap<QString, QByteArray>{{"one.txt", text}}));
    EXPECT_TRUE(messages.empty()) << allMessages();
    dir->OnCPassword = nullptr;
}

// A ZIP behind a stub lists and extracts through the self-extractor row, whether its offsets
// count from the file's start (adjusted) or from the ZIP's own start (plain concatenation).
TEST_F(ZipFixture, ZipBehindAStubListsAndExtracts)
{
    makeSources({{"a.txt", "alpha"}, {"sub/b.txt", QByteArray(20000, 'b')}});
    ASSERT_EQ(runTool(path("src"), "zip", {"-r", "-q", "../plain.zip", "."}), 0);
    QByteArray stub = "\x7f"
                      "ELF not really a program ";
    stub += QByteArray(6000, '\x90');
    writeFile(path("unadjusted.exe"), stub + readFile(path("plain.zip")));
    std::vector<QString> archives = {path("unadjusted.exe")};
    if (haveTool("zip")) {
        writeFile(path("adjusted.exe"), stub + readFile(path("plain.zip")));
        ASSERT_EQ(runTool(m_temp.path(), "zip", {"-q", "-A", path("adjusted.exe")}), 0);
        archives.push_back(path("adjusted.exe"));
    }
    for (const QString &archive : archives) {
        SCOPED_TRACE(s(archive));
        dir->OpenArchive(archive);
        EXPECT_EQ(dir->ArchiveType, _Sfx);
        EXPECT_GE(dir->IndexOfEntry("a.txt"), 0);
        EXPECT_GE(dir->IndexOfEntry("sub/b.txt"), 0);
        const auto out = extractAll(archive, path("out-" + QFileInfo(archive).baseName()));
        EXPECT_EQ(out.value("a.txt"), QByteArray("alpha"));
        EXPECT_EQ(out.value("sub/b.txt"), QByteArray(20000, 'b'));
    }
}

// Code 6 makes x.exe from x.zip beside it, keeps x.zip and the backup ~x.zip; the program runs
// here, extracts into the chosen folder and runs its command when auto-run is set.
TEST_F(ZipFixture, SelfExtractorIsMadeAndRuns)
{
    ASSERT_TRUE(QFileInfo::exists(QStringLiteral(KESTRA_MODULE_FOLDER) + "ZipSFX.bin"));
    makeSources({{"a.txt", "alpha"}, {"sub/b.txt", "beta"}});
    const QString archive = path("x.zip");
    dir->SetArchiveNameOnly(archive);
    dir->AddOptions.Files = {path("src/*.*")};
    dir->AddOptions.Recurse = true;
    dir->AddOptions.StoreFolderNames = true;
    dir->AddOptions.RelativePaths = true;
    dir->AddOptions.BaseFolder = path("src");
    dir->Add();
    ASSERT_EQ(dir->Count(), 2);

    dir->SfxOptions.SfxCaption = "Caption";
    dir->SfxOptions.SfxMessage = "Two\nlines";
    dir->SfxOptions.SfxCommandLine = "touch ran.txt";
    dir->SfxOptions.SfxAutoRun = true;
    dir->SfxOptions.SfxOverwrite = true;
    dir->RunOperation(_OpSfx);
    EXPECT_TRUE(QFileInfo::exists(archive));
    EXPECT_TRUE(QFileInfo::exists(path("~x.zip")));
    ASSERT_TRUE(QFileInfo(path("x.exe")).isExecutable());

    QByteArray output;
    writeFile(path("run/a.txt"), "old");
    EXPECT_EQ(runTool(m_temp.path(), path("x.exe"), {"-d", path("run")}, &output), 0)
        << output.constData();
    EXPECT_TRUE(output.contains("Caption"));
    EXPECT_TRUE(output.contains("Two\nlines"));
    EXPECT_EQ(readFile(path("run/a.txt")), QByteArray("alpha"));
    EXPECT_EQ(readFile(path("run/sub/b.txt")), QByteArray("beta"));
    EXPECT_TRUE(QFileInfo::exists(path("run/ran.txt")));

    dir->OpenArchive(path("x.exe"));
    EXPECT_EQ(dir->ArchiveType, _Sfx);
    EXPECT_EQ(dir->Count(), 2);
    if (haveTool("7zz")) {
        EXPECT_EQ(runTool(m_temp.path(), "7zz", {"t", path("x.exe")}), 0);
    }
}

// The extractor refuses names and links that leave its folder, like the adapter does.
TEST_F(ZipFixture, SelfExtractorNeverWritesOutsideItsFolder)
{
    const QString archive = path("evil.zip");
    int error = 0;
    zip_t *za = zip_open(QFile::encodeName(archive).constData(), ZIP_CREATE, &error);
    ASSERT_NE(za, nullptr);
    for (const char *name : {"../escape.txt", "/abs.txt", "ok.txt"}) {
        zip_source_t *src = zip_source_buffer(za, "x", 1, 0);
        ASSERT_GE(zip_file_add(za, name, src, 0), 0);
    }
    ASSERT_EQ(zip_close(za), 0);
    dir->OpenArchive(archive);
    dir->RunOperation(_OpSfx);
    ASSERT_TRUE(QFileInfo::exists(path("evil.exe")));
    QDir().mkpath(path("box/in"));
    EXPECT_NE(runTool(m_temp.path(), path("evil.exe"), {"-d", path("box/in"), "-y"}), 0);
    EXPECT_TRUE(QFileInfo::exists(path("box/in/ok.txt")));
    EXPECT_FALSE(QFileInfo::exists(path("box/escape.txt")));
    EXPECT_FALSE(QFileInfo::exists("/abs.txt"));
}

// Every ZIP operation through kestra-cli, each step checked by what the next one sees.
TEST_F(ZipFixture, CommandLineDrivesEveryOperation)
{
    makeSources({{"a.txt", "alpha"}, {"sub/b.txt", "beta"}});
    const QString cli = QStringLiteral(KESTRA_CLI);
    const QString archive = path("cli.zip");
    struct Step
    {
        const char *name;
        QStringList arguments;
        int status;
        const char *outputHas; // empty: not checked
    };
    const std::vector<Step> steps = {
        {"add",
         {"add", "--recurse", "--encrypt", "--password", "pw", archive, "a.txt", "sub"},
         0,
         ""},
        {"list", {"list", archive}, 0, "sub/b.txt"},
        {"test", {"test", "--password", "pw", archive}, 0, ""},
        {"test, wrong password", {"test", "--password", "nope", archive}, 1, "Wrong password"},
        {"extract", {"extract", "-o", path("cli-out"), "--password", "pw", archive}, 0, ""},
        {"comment", {"comment", archive, "--set", "hello"}, 0, ""},
        {"comment read", {"comment", archive}, 0, "hello"},
        {"delete", {"delete", archive, "a.txt"}, 0, ""},
        {"sfx", {"sfx", archive, "--caption", "Cap"}, 0, "cli.exe"},
        {"list sfx", {"list", path("cli.exe")}, 0, "sub/b.txt"},
    };
    for (const Step &step : steps) {
        SCOPED_TRACE(step.name);
        QByteArray output;
        EXPECT_EQ(runTool(path("src"), cli, step.arguments, &output), step.status)
            << output.constData();
        if (*step.outputHas) {
            EXPECT_TRUE(output.contains(step.outputHas)) << output.constData();
        }
        if (QString(step.name) == "extract") {
            EXPECT_EQ(readFile(path("cli-out/a.txt")), QByteArray("alpha"));
            EXPECT_EQ(readFile(path("cli-out/sub/b.txt")), QByteArray("beta"));
        }
    }
    QByteArray listing;
    runTool(path("src"), cli, {"list", archive}, &listing);
    EXPECT_FALSE(listing.contains("a.txt"));
}

// The shared ZIP fixtures: foreign producers, zip64, data descriptors, AES and traditional
// encryption, legacy methods, odd names, hostile names and damaged files.
TEST_F(ZipFixture, SharedFixturesListExtractAndTestAsExpected)
{
    const QString fixtures = TestSupport::fixturesFolder();
    if (fixtures.isEmpty())
        GTEST_SKIP() << "no shared fixtures folder";
    struct Case
    {
        const char *file;
        const char *password;
        std::vector<std::pair<QString, quint64>> entries; // a subset: name and size
        const char *comment;                              // null: not checked
        bool clean;                                       // extract and test report no error
    };
    const std::vector<Case> cases = {
        {"test.zip",
         "",
         {{"test.txt", 26}, {"gophercolor16x16.png", 785}},
         "This is a zipfile comment.",
         true},
        {"test_read_format_zip_comment_stored_1.zip",
         "",
         {{"file0", 0}, {"build.sh", 23}},
         "This is a sample file for issue 271.",
         true},
        {"zip64.zip", "", {{"README", 36}}, nullptr, true},
        {"test_read_format_zip_zip64a.zip", "", {{"-", 6}}, nullptr, true},
        {"dd.zip", "", {{"filename", 25}}, nullptr, true},
        {"data_descriptor.zip", "", {{"hello.txt", 12}}, nullptr, true},
        {"test_read_format_zip_traditional_encryption_data.zip",
         "12345678",
         {{"bar.txt", 495}, {"foo.txt", 495}},
         nullptr,
         true},
        {"zipcrypto.zip",
         "test",
         {{"brown.txt", 6}, {"over.txt", 0}, {"the.txt", 3}},
         nullptr,
         true},
        {"test_read_format_zip_winzip_aes256.zip", "password", {{"README", 6818}}, nullptr, true},
        {"aes_archive.zip",
         "helloworld",
         {{"secret_data_128", 26},
          {"secret_data_192", 26},
          {"secret_data_256", 26},
          {"secret_data_256_uncompressed", 26}},
         nullptr,
         true},
        {"utf8-winrar.zip", "", {{QString::fromUtf8("世界"), 0}}, nullptr, true},
        {"test_read_format_zip_filename_utf8_jp.zip",
         "",
         {{QString::fromUtf8("表だよ/一覧表.txt"), 5}},
         nullptr,
         true},
        {"test_read_format_zip_sfx.exe",
         "",
         {{"file0", 0}, {"build.sh", 23}},
         "This is a sample file for issue 257.",
         true},
        {"test_read_format_zip_symlink.zip", "", {{"file", 5}}, nullptr, true},
        {"Zip.Evil.zip", "", {{"good.txt", 19}}, nullptr, false},
        {"denormal-paths.zip", "", {}, nullptr, false},
        {"COMPRESS-214_unix_symlinks.zip", "", {}, nullptr, false},
        {"test_read_format_zip_malformed1.zip", "", {}, nullptr, false},
        {"test-baddirsz.zip", "", {}, nullptr, false},
        // libzip refuses its end record; libarchive lists and extracts it.
        {"comment-truncated.zip", "", {{"FILE", 1}}, nullptr, true},
        {"implode.zip", "", {{"first.txt", 1092}}, nullptr, false},
    };
    int index = 0;
    for (const Case &c : cases) {
        SCOPED_TRACE(c.file);
        const QString source = fixtures + "zip/" + c.file;
        if (!QFileInfo::exists(source))
            continue;
        // Work on a copy in a folder of its own, so that nothing outside the target is touched.
        const QString box = path(QStringLiteral("fx%1").arg(index++));
        QDir().mkpath(box + "/target");
        const QString archive = box + "/" + c.file;
        ASSERT_TRUE(QFile::copy(source, archive));
        messages.clear();
        dir->OpenArchive(archive);
        for (const auto &[name, size] : c.entries) {
            const int at = dir->IndexOfEntry(name);
            ASSERT_GE(at, 0) << s(name);
            EXPECT_EQ(dir->Items[at].Size, size) << s(name);
        }
        if (c.comment) {
            EXPECT_EQ(s(dir->ArchiveComment()), c.comment);
        }
        dir->OnCPassword = [&](void *, const QString &, const QString &, QString &answer) {
            answer = QString::fromUtf8(c.password);
        };
        extractAll(archive, box + "/target");
        dir->Test();
        dir->OnCPassword = nullptr;
        if (c.clean) {
            EXPECT_FALSE(std::any_of(messages.begin(), messages.end(), [](const Message &m) {
                return m.cErrCode != 0;
            })) << allMessages();
        }
        // Whatever the archive holds, nothing lands beside the target folder.
        QStringList beside =
            QDir(box).entryList(QDir::AllEntries | QDir::NoDotAndDotDot | QDir::System);
        beside.sort();
        QStringList expected{QString::fromUtf8(c.file), "target"};
        expected.sort();
        EXPECT_EQ(beside.join('|').toStdString(), expected.join('|').toStdString());
    }
}

// Add flags: Encrypt without a password adds in the clear; with several mode bits the first
// of freshen, update, move wins.
TEST_F(ZipFixture, AddFlagsFollowTheirPrecedence)
{
    makeSources({{"old.txt", "old"}, {"new.txt", "new"}});
    struct Case
    {
        const char *name;
        quint8 mode;
        bool encrypt;
        QStringList expected; // entries afterwards
        bool encrypted;
        bool sourceKept;
    };
    const std::vector<Case> cases = {
        // Encryption asked for without a password writes nothing rather than plain data.
        {"encrypt without password adds nothing", 0, true, {"old.txt"}, false, true},
        {"freshen beats update", AddModeFreshen | AddModeUpdate, false, {"old.txt"}, false, true},
        {"update beats move",
         AddModeUpdate | AddModeMove,
         false,
         {"new.txt", "old.txt"},
         false,
         true},
        {"move alone", AddModeMove, false, {"new.txt", "old.txt"}, false, false},
    };
    int n = 0;
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        const QString archive = path(QStringLiteral("flags%1.zip").arg(n++));
        dir->SetArchiveNameOnly(archive);
        dir->AddOptions.Files = {path("src/old.txt")};
        dir->Add();
        writeFile(path("src/new.txt"), "new");
        dir->AddOptions.Files = {path("src/old.txt"), path("src/new.txt")};
        dir->AddOptions.AddMode = c.mode;
        dir->AddOptions.Encrypt = c.encrypt;
        dir->AddOptions.Password.clear();
        dir->Add();
        dir->AddOptions.AddMode = 0;
        dir->AddOptions.Encrypt = false;
        QStringList names;
        bool anyEncrypted = false;
        for (const ContentType &entry : dir->Items) {
            names << entry.FileName;
            anyEncrypted = anyEncrypted || entry.Encrypted;
        }
        names.sort();
        EXPECT_EQ(s(names.join(',')), s(c.expected.join(',')));
        EXPECT_EQ(anyEncrypted, c.encrypted);
        EXPECT_EQ(QFileInfo::exists(path("src/new.txt")), c.sourceKept);
    }
}

// Changing a self-extractor keeps its stub in front: the program still runs and lists, whether
// its offsets were adjusted or not.
TEST_F(ZipFixture, ChangingASelfExtractorKeepsItsStub)
{
    makeSources({{"a.txt", "alpha"}, {"b.txt", "beta"}, {"c.txt", "gamma"}});
    ASSERT_EQ(runTool(path("src"), "zip", {"-q", "../s.zip", "a.txt", "b.txt"}), 0);
    dir->OpenArchive(path("s.zip"));
    dir->RunOperation(_OpSfx);
    ASSERT_TRUE(QFileInfo::exists(path("s.exe")));
    std::vector<QString> programs = {path("s.exe")};
    if (haveTool("zip")) {
        ASSERT_TRUE(QFile::copy(path("s.exe"), path("adj.exe")));
        ASSERT_EQ(runTool(m_temp.path(), "zip", {"-q", "-A", path("adj.exe")}), 0);
        programs.push_back(path("adj.exe"));
    }
    for (const QString &program : programs) {
        SCOPED_TRACE(s(program));
        dir->OpenArchive(program);
        dir->AddOptions.Files = {path("src/c.txt")};
        dir->Add();
        dir->SelectByMask("a.txt", QString());
        dir->Delete();
        EXPECT_EQ(dir->ArchiveType, _Sfx);
        EXPECT_EQ(dir->IndexOfEntry("a.txt"), -1);
        EXPECT_GE(dir->IndexOfEntry("c.txt"), 0);
        EXPECT_GE(dir->IndexOfEntry("b.txt"), 0);
        const QString out = path("run-" + QFileInfo(program).baseName());
        EXPECT_EQ(runTool(m_temp.path(), program, {"-d", out, "-y"}), 0);
        EXPECT_EQ(readFile(out + "/c.txt"), QByteArray("gamma"));
        EXPECT_EQ(readFile(out + "/b.txt"), QByteArray("beta"));
        EXPECT_FALSE(QFileInfo::exists(out + "/a.txt"));
        if (haveTool("7zz")) {
            EXPECT_EQ(runTool(m_temp.path(), "7zz", {"t", program}), 0);
        }
    }
    EXPECT_TRUE(QDir(m_temp.path()).entryList({"*.kestra-*"}, QDir::Files).isEmpty());
}

// A changed byte in an AES entry (AE-2 stores no CRC: only the authentication code tells) fails
// that entry with a clear message and leaves no file behind, while the untouched entry still
// extracts. The first case flips a byte of the encrypted data, the second one of the stored
// authentication code itself, the third a byte of deflated data.
TEST_F(ZipFixture, TamperedAesEntriesFailWithoutLeavingAFile)
{
    if (!haveTool("7zz"))
        SKIP_MISSING_PEER() << "7zz is not installed";
    // Text with a little noise: 7zz deflates it (pure noise it would store).
    QByteArray first;
    for (int i = 0; first.size() < 300000; ++i)
        first += QByteArray::number(i) + " some words to deflate " + noise(4, quint32(i)) + "\n";
    const QByteArray second = "second entry\n";
    makeSources({{"first.bin", first}, {"second.txt", second}});
    struct Case
    {
        const char *name;
        const char *level;     // 7zz -mx value: 0 stores, 5 deflates (method 8 checked below)
        bool inAuthentication; // flip inside the 10-byte code instead of the data
    };
    const std::vector<Case> cases = {
        {"stored, data", "0", false},
        {"stored, authentication code", "0", true},
        {"deflated, data", "5", false},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        const QString archive =
            path(QStringLiteral("aes-%1-%2.zip").arg(c.level).arg(c.inAuthentication));
        ASSERT_EQ(runTool(path("src"), "7zz",
                          {"a", "-tzip", "-psecret", "-mem=AES256",
                           QStringLiteral("-mx=") + c.level, archive, "first.bin", "second.txt"}),
                  0);
        QByteArray bytes = readFile(archive);
        // The first local header: AES-256 data is a 16-byte salt, a 2-byte check value, the
        // encrypted data and a 10-byte authentication code; the vendor version 2 sits in the
        // AES extra field ("AE" after the 0x9901 header).
        ASSERT_EQ(readLE32(bytes, 0), 0x04034b50u);
        const qsizetype nameLength = readLE16(bytes, 26);
        const qsizetype extraLength = readLE16(bytes, 28);
        const qsizetype compressed = readLE32(bytes, 18);
        const QByteArray extra = bytes.mid(30 + nameLength, extraLength);
        const qsizetype aes = extra.indexOf(QByteArray("\x01\x99", 2));
        ASSERT_GE(aes, 0);
        ASSERT_EQ(readLE16(extra, aes + 4), 2) << "not an AE-2 entry";
        EXPECT_EQ(readLE16(extra, aes + 9), QByteArray(c.level) == "0" ? 0 : 8) << "real method";
        ASSERT_GT(compressed, 28 + 1000);
        const qsizetype data = 30 + nameLength + extraLength;
        const qsizetype at = c.inAuthentication ? data + compressed - 5 : data + 18 + 1000;
        bytes[at] = char(bytes[at] ^ 0x20);
        writeFile(archive, bytes);

        messages.clear();
        dir->OnCPassword = [](void *, const QString &, const QString &, QString &answer) {
            answer = "secret";
        };
        const QString target =
            path(QStringLiteral("out-%1-%2").arg(c.level).arg(c.inAuthentication));
        const auto out = extractAll(archive, target);
        EXPECT_FALSE(out.contains("first.bin")) << allMessages();
        EXPECT_EQ(out.value("second.txt"), second);
        EXPECT_TRUE(partialFilesBelow(target).isEmpty());
        int cantRead = 0;
        for (const Message &m : messages)
            cantRead += (m.cErrCode == MsgCantRead && m.text.startsWith("first.bin: ")) ? 1 : 0;
        EXPECT_EQ(cantRead, 1) << allMessages();
        EXPECT_FALSE(reported(MsgWrongPassword)) << allMessages();

        // Testing finds the same entry damaged.
        messages.clear();
        dir->Test();
        EXPECT_TRUE(reported(MsgCantRead)) << allMessages();
        EXPECT_FALSE(reported(MsgWrongPassword)) << allMessages();
        dir->OnCPassword = nullptr;
    }
}

// Stop set from the progress event ends the operation early: the entry being written is not
// left behind, nothing after it is touched, the stop is reported (not as a damaged entry), and
// an archive being changed stays byte for byte what it was; files added with "move" stay too.
TEST_F(ZipFixture, StopFromTheProgressEventEndsTheOperationEarly)
{
    const std::vector<std::pair<QString, QByteArray>> files = {
        {"big1.bin", noise(3 << 20, 1)}, {"big2.bin", noise(3 << 20, 2)}, {"small.txt", "small\n"}};
    makeSources(files);
    const QString archive = path("stop.zip");
    ASSERT_EQ(
        runTool(path("src"), "zip", {"-q", "-0", archive, "big1.bin", "big2.bin", "small.txt"}), 0);
    const QByteArray original = readFile(archive);

    int blocks = 0;
    dir->OnCProgress = [&](void *, const QString &, qint64, qint64 justCompleted) {
        if (justCompleted > 0 && ++blocks == 1)
            dir->setStop(true);
    };
    const auto stopReported = [&] {
        for (const Message &m : messages)
            if (m.errCode == 10107 && m.text.contains("stopped by the user"))
                return true;
        return false;
    };

    // Extraction.
    dir->OpenArchive(archive);
    const auto out = extractAll(archive, path("out"));
    EXPECT_EQ(blocks, 1);
    EXPECT_TRUE(out.isEmpty()) << s(out.keys().join(' '));
    EXPECT_TRUE(partialFilesBelow(path("out")).isEmpty());
    EXPECT_TRUE(stopReported()) << allMessages();
    EXPECT_FALSE(reported(MsgCantRead)) << allMessages();

    // Test.
    blocks = 0;
    messages.clear();
    dir->Test();
    EXPECT_EQ(blocks, 1);
    EXPECT_TRUE(stopReported()) << allMessages();
    EXPECT_FALSE(reported(MsgCantRead)) << allMessages();

    // Add with "move": the archive and the files to add stay as they were.
    makeSources({{"more1.bin", noise(3 << 20, 3)}, {"more2.bin", noise(3 << 20, 4)}});
    blocks = 0;
    messages.clear();
    dir->AddOptions.Files = {path("src/more1.bin"), path("src/more2.bin")};
    dir->AddOptions.CompressionLevel = 0;
    dir->AddOptions.AddMode = AddModeMove;
    dir->Add();
    EXPECT_GE(blocks, 1);
    EXPECT_TRUE(stopReported()) << allMessages();
    EXPECT_EQ(readFile(archive), original);
    EXPECT_TRUE(QFileInfo::exists(path("src/more1.bin")));
    EXPECT_TRUE(QFileInfo::exists(path("src/more2.bin")));
    EXPECT_TRUE(partialFilesBelow(m_temp.path()).isEmpty());

    // A later operation is not stopped by the earlier stop.
    dir->OnCProgress = nullptr;
    messages.clear();
    const auto again = extractAll(archive, path("again"));
    EXPECT_EQ(again.size(), qsizetype(files.size()));
    EXPECT_FALSE(stopReported());
}

// A self-extractor carrying far more than it extracts: the program finds its archive from the
// end of its own file and never holds the whole file in memory. The 160 MB in front of the
// archive are a hole in a sparse file, so the test costs no disk traffic.
TEST_F(ZipFixture, SelfExtractorReadsOnlyWhatItNeedsOfALargeFile)
{
    const QString stub = QStringLiteral(KESTRA_MODULE_FOLDER) + "ZipSFX.bin";
    makeSources({{"a.txt", "alpha"}, {"sub/b.bin", noise(100000, 5)}});
    const QString archive = path("x.zip");
    ASSERT_EQ(runTool(path("src"), "zip", {"-q", "-r", archive, "."}), 0);
    dir->OpenArchive(archive);
    dir->SfxOptions.SfxOverwrite = true;
    dir->RunOperation(_OpSfx);
    const QByteArray program = readFile(path("x.exe"));
    const qint64 stubSize = QFileInfo(stub).size();
    ASSERT_GT(program.size(), stubSize);

    // The program, a hole of 160 MB, then the settings block and the archive.
    constexpr qint64 Hole = qint64(160) << 20;
    const QString large = path("large.exe");
    {
        QFile out(large);
        ASSERT_TRUE(out.open(QIODevice::WriteOnly));
        ASSERT_EQ(out.write(program.left(stubSize)), stubSize);
        ASSERT_TRUE(out.seek(stubSize + Hole));
        ASSERT_EQ(out.write(program.mid(stubSize)), program.size() - stubSize);
        out.setPermissions(out.permissions() | QFileDevice::ExeOwner);
    }
    ASSERT_GT(QFileInfo(large).size(), Hole);

    // Started and reaped here, so that the peak memory is that of this one program.
    const QByteArray file = QFile::encodeName(large);
    const QByteArray folder = QFile::encodeName(path("run"));
    std::vector<char *> argv = {const_cast<char *>(file.constData()), const_cast<char *>("-d"),
                                const_cast<char *>(folder.constData()), const_cast<char *>("-y"),
                                nullptr};
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    posix_spawn_file_actions_addopen(&actions, STDOUT_FILENO, "/dev/null", O_WRONLY, 0);
    pid_t child = 0;
    ASSERT_EQ(posix_spawn(&child, file.constData(), &actions, nullptr, argv.data(), environ), 0);
    posix_spawn_file_actions_destroy(&actions);
    int status = 0;
    rusage usage{};
    ASSERT_EQ(wait4(child, &status, 0, &usage), child);
    ASSERT_TRUE(WIFEXITED(status));
    EXPECT_EQ(WEXITSTATUS(status), 0);
    EXPECT_EQ(readFile(path("run/a.txt")), QByteArray("alpha"));
    EXPECT_EQ(readFile(path("run/sub/b.bin")), noise(100000, 5));
    // ru_maxrss (KiB) starts from this process's own peak, which the child shared until it
    // started the program; reading the file whole would add at least the hole to it.
    EXPECT_LT(usage.ru_maxrss, ownPeakKiB() + 48 * 1024);
}

// A ZIP64 archive (zip -fz writes its directory offset only in the ZIP64 record) becomes a
// self-extractor that finds its archive through that record.
TEST_F(ZipFixture, SelfExtractorOfAZip64Archive)
{
    if (!haveTool("zip"))
        SKIP_MISSING_PEER() << "zip is not installed";
    makeSources({{"a.txt", "alpha"}, {"sub/b.txt", "beta"}});
    const QString archive = path("z64.zip");
    ASSERT_EQ(runTool(path("src"), "zip", {"-q", "-r", "-fz", archive, "."}), 0);
    const QByteArray bytes = readFile(archive);
    ASSERT_GE(bytes.indexOf(QByteArray("PK\x06\x06", 4)), 0) << "no ZIP64 record";
    dir->OpenArchive(archive);
    dir->RunOperation(_OpSfx);
    ASSERT_TRUE(QFileInfo::exists(path("z64.exe")));
    QByteArray output;
    EXPECT_EQ(runTool(m_temp.path(), path("z64.exe"), {"-d", path("run"), "-y"}, &output), 0)
        << output.constData();
    EXPECT_EQ(readFile(path("run/a.txt")), QByteArray("alpha"));
    EXPECT_EQ(readFile(path("run/sub/b.txt")), QByteArray("beta"));
}

namespace {

// What a Unix zip stores about a file comes back: its permission bits (never set-uid or
// set-gid) and its exact time from the extended-timestamp field.
TEST_F(ZipFixture, UnixModesAndTimesComeBack)
{
    if (!TestSupport::haveTool("zip"))
        SKIP_MISSING_PEER() << "zip writes Unix modes and extended timestamps";
    struct Case
    {
        const char *name;
        QFile::Permissions permissions;
        mode_t storedMode; // what chmod gives the source (set-uid included on purpose)
        const char *time;  // UTC, odd seconds: the MS-DOS time cannot hold them
    };
    const std::vector<Case> cases = {
        {"run.sh",
         QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner | QFile::ReadGroup |
             QFile::ExeGroup | QFile::ReadOther | QFile::ExeOther,
         04755, "2019-03-04T05:06:07Z"},
        {"private.txt", QFile::ReadOwner | QFile::WriteOwner, 0600, "2021-11-12T13:14:15Z"},
    };
    QDir().mkpath(path("src"));
    QStringList names;
    for (const Case &c : cases) {
        const QString file = path("src/") + c.name;
        TestSupport::writeFile(file, QByteArray(c.name));
        ASSERT_EQ(::chmod(QFile::encodeName(file).constData(), c.storedMode), 0);
        QFile handle(file);
        ASSERT_TRUE(handle.open(QIODevice::ReadWrite));
        handle.setFileTime(QDateTime::fromString(c.time, Qt::ISODate),
                           QFileDevice::FileModificationTime);
        names << c.name;
    }
    QProcess zip;
    zip.setWorkingDirectory(path("src"));
    zip.start("zip", QStringList{"-q", path("modes.zip")} + names);
    ASSERT_TRUE(zip.waitForFinished());
    ASSERT_EQ(zip.exitCode(), 0);

    extractAll(path("modes.zip"), path("out"));
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        const QFileInfo info(path("out/") + c.name);
        EXPECT_EQ(info.permissions() & ~(QFile::ReadUser | QFile::WriteUser | QFile::ExeUser),
                  c.permissions);
        struct stat st;
        ASSERT_EQ(::stat(QFile::encodeName(info.filePath()).constData(), &st), 0);
        EXPECT_EQ(st.st_mode & 07000, 0u);
        EXPECT_EQ(info.lastModified().toUTC(), QDateTime::fromString(c.time, Qt::ISODate));
    }
}

} // namespace

namespace {

// Entries of the archive the parallel-extraction tests build: name, data, stored or deflated,
// AES-encrypted (password "pw").
struct MixedEntry
{
    const char *name;
    QByteArray data;
    bool store;
    bool encrypt;
};

// Text that deflate shrinks, with a little noise so that it is not a run of one byte.
QByteArray wordy(qsizetype size, quint32 seed)
{
    QByteArray text;
    for (int i = 0; text.size() < size; ++i)
        text += "line " + QByteArray::number(i) + " of some words " + noise(3, seed + quint32(i)) +
                "\n";
    return text.left(size);
}

const std::vector<MixedEntry> &mixedEntries()
{
    static const std::vector<MixedEntry> entries = {
        {"docs/a.txt", wordy(300000, 1), false, false},
        {"docs/b.bin", noise(250000, 2), true, false},
        {"c.bin", noise(200000, 3), false, false},
        {"d.txt", wordy(150000, 4), false, false}, // damaged by the tests that want it
        {"e/f/g.txt", "tiny\n", true, false},
        {"empty.txt", "", false, false},
        {"secret.txt", wordy(90000, 5), false, true},
        {"h.bin", noise(180000, 6), true, false},
    };
    return entries;
}

// Writes the mixed archive with libzip; each entry gets its own time and Unix mode.
void writeMixedArchive(const QString &archive)
{
    int error = 0;
    zip_t *za = zip_open(QFile::encodeName(archive).constData(), ZIP_CREATE | ZIP_TRUNCATE, &error);
    ASSERT_NE(za, nullptr);
    ASSERT_GE(zip_dir_add(za, "docs", 0), 0);
    time_t when = 1600000000;
    for (const MixedEntry &e : mixedEntries()) {
        zip_source_t *src =
            zip_source_buffer(za, e.data.constData(), zip_uint64_t(e.data.size()), 0);
        const zip_int64_t i = zip_file_add(za, e.name, src, 0);
        ASSERT_GE(i, 0) << e.name;
        ASSERT_EQ(zip_set_file_compression(za, zip_uint64_t(i),
                                           e.store ? ZIP_CM_STORE : ZIP_CM_DEFLATE, 1),
                  0);
        if (e.encrypt) {
            ASSERT_EQ(zip_file_set_encryption(za, zip_uint64_t(i), ZIP_EM_AES_256, "pw"), 0);
        }
        zip_file_set_mtime(za, zip_uint64_t(i), when += 3601, 0);
        zip_file_set_external_attributes(za, zip_uint64_t(i), 0, ZIP_OPSYS_UNIX,
                                         (0100000u | (e.store ? 0640u : 0755u)) << 16);
    }
    ASSERT_EQ(zip_close(za), 0);
}

// Changes one byte in the middle of the data of entry name (found by walking the local
// headers, which libzip writes with their sizes).
void damageEntry(const QString &archive, const QByteArray &name)
{
    QByteArray bytes = readFile(archive);
    qsizetype at = 0;
    while (readLE32(bytes, at) == 0x04034b50u) {
        const qsizetype nameLength = readLE16(bytes, at + 26);
        const qsizetype data = at + 30 + nameLength + readLE16(bytes, at + 28);
        const qsizetype packed = readLE32(bytes, at + 18);
        if (bytes.mid(at + 30, nameLength) == name) {
            bytes[data + packed / 2] = char(bytes[data + packed / 2] ^ 0x5a);
            writeFile(archive, bytes);
            return;
        }
        at = data + packed;
    }
    FAIL() << "no entry " << name.constData();
}

// The threads of this process: worker threads show up here while they exist.
int ownThreads()
{
    return int(QDir("/proc/self/task").entryList(QDir::Dirs | QDir::NoDotAndDotDot).size());
}

// What an extraction leaves: each file's bytes, modification time and permission bits.
struct Landed
{
    QByteArray data;
    qint64 mtime;
    QFile::Permissions permissions;
    bool operator==(const Landed &) const = default;
};

QMap<QString, Landed> landedBelow(const QString &folder)
{
    QMap<QString, Landed> files;
    for (const QString &name : ExpandFileList(AppendSlash(folder) + "*.*", true)) {
        const QFileInfo info(name);
        files[name.mid(AppendSlash(folder).size())] = {
            readFile(name), info.lastModified().toSecsSinceEpoch(), info.permissions()};
    }
    return files;
}

// Sets KESTRA_ZIP_PARALLEL for the lifetime of the object ("off": the extraction on one
// thread; "0": every entry to the worker threads, whatever the number of cores).
class ParallelSetting
{
public:
    explicit ParallelSetting(const char *value) { qputenv("KESTRA_ZIP_PARALLEL", value); }
    ~ParallelSetting() { qunsetenv("KESTRA_ZIP_PARALLEL"); }
};

} // namespace

// The same archive extracted on one thread and with worker threads: the same files, bytes,
// times and modes, the same messages in the same order, the damaged entry left out (and no
// partial file left), the encrypted entry read with the password asked once. Then a selection
// with overwrite questions, asked in entry order before anything is written, and a test.
TEST_F(ZipFixture, ParallelExtractionMatchesTheSerialOne)
{
    const QString archive = path("mixed.zip");
    writeMixedArchive(archive);
    damageEntry(archive, "d.txt");
    dir->OnCPassword = [](void *, const QString &, const QString &, QString &answer) {
        answer = "pw";
    };

    struct Run
    {
        const char *setting;
        QMap<QString, Landed> files;
        QStringList messages;
        int mostThreads = 0;
    };
    std::vector<Run> runs = {{"off", {}, {}, 0}, {"0", {}, {}, 0}};
    for (Run &r : runs) {
        SCOPED_TRACE(r.setting);
        ParallelSetting setting(r.setting);
        dir->OnCProgress = [&](void *, const QString &, qint64, qint64) {
            r.mostThreads = std::max(r.mostThreads, ownThreads());
        };
        messages.clear();
        dir->Password.clear();
        const QString target = path(QStringLiteral("mixed-%1").arg(r.setting));
        extractAll(archive, target);
        r.files = landedBelow(target);
        for (const Message &m : messages)
            r.messages << QStringLiteral("%1 %2").arg(m.cErrCode).arg(m.text);
        EXPECT_TRUE(partialFilesBelow(target).isEmpty());
        dir->OnCProgress = nullptr;
    }
    const Run &serial = runs[0];
    const Run &parallel = runs[1];
    EXPECT_GT(parallel.mostThreads, serial.mostThreads) << "no worker threads seen";
    EXPECT_EQ(parallel.messages, serial.messages);
    EXPECT_TRUE(parallel.files == serial.files);
    for (const MixedEntry &e : mixedEntries()) {
        SCOPED_TRACE(e.name);
        if (QByteArray(e.name) == "d.txt") {
            EXPECT_FALSE(parallel.files.contains(e.name));
            continue;
        }
        ASSERT_TRUE(parallel.files.contains(e.name));
        EXPECT_EQ(parallel.files.value(e.name).data, e.data);
        EXPECT_EQ(parallel.files.value(e.name).permissions & QFile::ExeOwner,
                  e.store ? QFile::Permissions() : QFile::ExeOwner);
    }
    int damaged = 0, summaries = 0;
    for (const QString &m : parallel.messages) {
        damaged += m.startsWith(QStringLiteral("%1 d.txt: ").arg(MsgCantRead)) ? 1 : 0;
        summaries += m == QStringLiteral("%1 1 of 9 entries were not extracted").arg(MsgCantRead);
    }
    EXPECT_EQ(damaged, 1) << s(parallel.messages.join('\n'));
    EXPECT_EQ(summaries, 1) << s(parallel.messages.join('\n'));

    // A selection over existing files: "yes" for one, "no" for the other, asked in entry order
    // before any entry is written (c.bin, between the two, is not there yet at the second).
    ParallelSetting setting("0");
    const QString target = path("mixed-0");
    writeFile(target + "/docs/a.txt", "old a");
    writeFile(target + "/h.bin", "old h");
    QStringList asked;
    dir->OnCOverwrite = [&](void *, const QString &file, bool &overwrite, bool &applyToAll) {
        asked << file.mid(target.size() + 1);
        EXPECT_FALSE(QFileInfo::exists(target + "/c.bin"));
        overwrite = file.endsWith("h.bin");
        applyToAll = false;
    };
    for (ContentType &entry : dir->Items)
        entry.Selected = false;
    for (const char *mask : {"docs/a.txt", "c.bin", "h.bin", "d.txt"})
        dir->SelectByMask(mask, QString());
    ASSERT_EQ(dir->SelectedCount(), 4);
    QFile::remove(target + "/c.bin");
    messages.clear();
    dir->ExtractOptions.ExtractAll = false;
    dir->ExtractOptions.Overwrite = false;
    dir->Extract();
    EXPECT_EQ(asked, (QStringList{"docs/a.txt", "h.bin"}));
    EXPECT_EQ(readFile(target + "/docs/a.txt"), QByteArray("old a"));
    EXPECT_EQ(readFile(target + "/h.bin"), mixedEntries()[7].data);
    EXPECT_EQ(readFile(target + "/c.bin"), mixedEntries()[2].data);
    EXPECT_FALSE(QFileInfo::exists(target + "/d.txt"));
    EXPECT_TRUE(reported(MsgUserSkip)) << allMessages();
    EXPECT_TRUE(reported(MsgCantRead)) << allMessages();
    EXPECT_TRUE(partialFilesBelow(target).isEmpty());

    // Testing on the worker threads finds the one damaged entry.
    messages.clear();
    dir->Password.clear();
    dir->Test();
    int cantRead = 0;
    for (const Message &m : messages)
        cantRead += m.cErrCode == MsgCantRead ? 1 : 0;
    EXPECT_EQ(cantRead, 1) << allMessages();
    bool summary = false;
    for (const Message &m : messages)
        summary = summary || m.text == "9 entries tested, 1 damaged";
    EXPECT_TRUE(summary) << allMessages();
}

// A stop in the first progress report of a parallel extraction: nothing is left under the
// target, neither the entry being read nor those the workers finished ahead of it.
TEST_F(ZipFixture, StopDuringAParallelExtractionLeavesNothing)
{
    const QString archive = path("mixed.zip");
    writeMixedArchive(archive);
    ParallelSetting setting("0");
    dir->Password = "pw";
    int blocks = 0;
    dir->OnCProgress = [&](void *, const QString &, qint64, qint64 justCompleted) {
        if (justCompleted > 0 && ++blocks == 1)
            dir->setStop(true);
    };
    const auto out = extractAll(archive, path("out"));
    EXPECT_EQ(blocks, 1);
    EXPECT_TRUE(out.isEmpty()) << s(out.keys().join(' '));
    EXPECT_TRUE(partialFilesBelow(path("out")).isEmpty());
    bool stopped = false;
    for (const Message &m : messages)
        stopped = stopped || m.text == "Extraction stopped by the user";
    EXPECT_TRUE(stopped) << allMessages();
}

// kestra-cli with worker threads: a damaged entry among sound ones ends with exit status 1 and
// the entry named, the others extracted.
TEST_F(ZipFixture, CommandLineParallelExtractionReportsTheDamagedEntry)
{
    const QString archive = path("mixed.zip");
    writeMixedArchive(archive);
    damageEntry(archive, "c.bin");
    QProcess cli;
    QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
    environment.insert("KESTRA_ZIP_PARALLEL", "0");
    cli.setProcessEnvironment(environment);
    cli.setProcessChannelMode(QProcess::MergedChannels);
    cli.start(QStringLiteral(KESTRA_CLI),
              {"extract", "--password", "pw", "-o", path("out"), archive});
    ASSERT_TRUE(cli.waitForFinished(60000));
    const QByteArray output = cli.readAll();
    EXPECT_EQ(cli.exitCode(), 1) << output.constData();
    EXPECT_TRUE(output.contains("c.bin")) << output.constData();
    const auto out = filesBelow(path("out"));
    for (const MixedEntry &e : mixedEntries()) {
        if (QByteArray(e.name) != "c.bin") {
            EXPECT_EQ(out.value(e.name), e.data) << e.name;
        }
    }
    EXPECT_FALSE(out.contains("c.bin"));
    EXPECT_TRUE(partialFilesBelow(path("out")).isEmpty());
}

// A name with backslashes after a sound name in the same folder: the folder was checked for the
// first name, and the second still gets the whole check (a backslash separates folders there).
TEST_F(ZipFixture, BackslashNamesAfterASoundNameAreRefused)
{
    const QString archive = path("back.zip");
    int error = 0;
    zip_t *za = zip_open(QFile::encodeName(archive).constData(), ZIP_CREATE, &error);
    ASSERT_NE(za, nullptr);
    for (const char *name :
         {"good.txt", "..\\..\\escape.txt", "sub/ok.txt", "sub/..\\..\\up.txt"}) {
        zip_source_t *src = zip_source_buffer(za, name, strlen(name), 0);
        ASSERT_GE(zip_file_add(za, name, src, 0), 0) << name;
    }
    ASSERT_EQ(zip_close(za), 0);
    QDir().mkpath(path("t/inner"));
    for (const char *setting : {"off", "0"}) {
        SCOPED_TRACE(setting);
        qputenv("KESTRA_ZIP_PARALLEL", setting);
        messages.clear();
        const auto out = extractAll(archive, path("t/inner"));
        qunsetenv("KESTRA_ZIP_PARALLEL");
        EXPECT_EQ(out.keys(), (QStringList{"good.txt", "sub/ok.txt"}));
        EXPECT_TRUE(filesBelow(path("t")).keys() ==
                    (QStringList{"inner/good.txt", "inner/sub/ok.txt"}));
        EXPECT_FALSE(QFileInfo::exists(path("escape.txt")));
        EXPECT_FALSE(QFileInfo::exists(path("up.txt")));
        EXPECT_TRUE(reported(MsgCantRead)) << allMessages();
    }
}
