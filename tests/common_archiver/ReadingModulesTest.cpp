// The ZIP, CAB and RAR members over their reading modules (unzip32.so, cab32.so, unrar32.so):
// archives made by zip, gcab and the test support list and extract like the files they hold, and
// each member's archive check types them by content.

#include "adapters/common_archiver/ArchiveFile.h"
#include "adapters/common_archiver/Cab32.h"
#include "adapters/common_archiver/Rar32.h"
#include "adapters/common_archiver/Zip32.h"
#include "tests/common_archiver/ModuleFixture.h"
#include "tests/support/StoredRar.h"

using namespace CommonArchiverTest;

namespace {

// Each of the three members goes through the same steps: open a find handle, walk the entries with
// FindFirst and FindNext until a nonzero result, close it, unpack everything, unpack one name,
// then type a renamed copy by its content.
TEST_F(ModuleTest, ZipCabAndRarMembersReadThroughTheirModules)
{
    if (!haveTool("zip") || !haveTool("gcab"))
        SKIP_MISSING_PEER() << "zip and gcab are not installed";
    const QMap<QString, QByteArray> sources = makeSources();
    const QString src = root + "src/";
    ASSERT_EQ(run(src, "zip", {"-qr", root + "made.zip", "."}), 0);
    ASSERT_EQ(run(src, "gcab",
                  {"-cz", root + "made.cab", "a.txt", "dir/b.bin", "dir/sub/c.txt", "empty.dat"}),
              0);
    // The RAR is built in memory by the test support from the same sources, with every entry
    // stamped with one fixed DOS time, so all three archives hold the same files.
    std::vector<StoredRar::Entry> rarEntries;
    for (auto it = sources.cbegin(); it != sources.cend(); ++it)
        rarEntries.push_back(
            {it.key().toUtf8(), it.value(), StoredRar::dosTime(2020, 1, 2, 3, 4, 6)});
    TestSupport::writeFile(root + "made.rar", StoredRar::archive(rarEntries));

    struct Case
    {
        const char *archive;
        // A factory rather than an instance, so each case gets a fresh member and nothing left
        // over from the previous archive carries into the next.
        std::function<std::unique_ptr<TArchiver>()> member;
        TArchiverType type;
    };
    const std::vector<Case> cases = {
        {"made.zip", [] { return std::make_unique<TZip32>(); }, AtZip},
        {"made.cab", [] { return std::make_unique<TCab32>(); }, AtCab},
        {"made.rar", [] { return std::make_unique<TRar32>(); }, AtRar},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.archive);
        const QString archive = root + c.archive;
        std::unique_ptr<TArchiver> member = c.member();
        void *handle = member->FindOpen(nullptr, archive, 0);
        ASSERT_NE(handle, nullptr);
        QMap<QString, QByteArray> listed;
        // Value-initialised, so any field the member leaves unset reads as zero.
        ArchiveEntryInfo info{};
        // The loop ends at the first nonzero result; if FindFirst already returns nonzero, listed
        // stays empty and the comparison below fails.
        for (int result = member->FindFirst(handle, info, "*.*"); result == 0;
             result = member->FindNext(handle, info))
            if (!(info.Attributes & 0x10))
                listed.insert(QString::fromUtf8(info.FileName).replace('\\', '/'),
                              QByteArray::number(qulonglong(info.OriginalSize)));
        // Closed before unpacking, so the find handle is not still open while UnpackFiles works on
        // the same archive.
        member->FindClose(handle);
        QMap<QString, QByteArray> sizes;
        for (auto it = sources.cbegin(); it != sources.cend(); ++it)
            sizes.insert(it.key(), QByteArray::number(it.value().size()));
        EXPECT_EQ(listed, sizes);

        TArchiverOptions options;
        // With X at 1 the whole tree is rebuilt under call.Folder; the second unpack sets it to 0
        // and expects the folder part of the name dropped.
        options.X = 1;
        ArchiverCall call;
        call.ArchiveName = archive;
        call.Folder = root + "out-" + c.archive + "/";
        call.Options = &options;
        EXPECT_EQ(member->UnpackFiles(call), 0) << s(member->CommandLine);
        EXPECT_EQ(filesBelow(call.Folder), sources);
        // One name, without its folder.
        options.X = 0;
        // call keeps ArchiveName and Options from the first unpack, so only Files, Folder and X
        // differ between the two calls.
        call.Files = {"dir/sub/c.txt"};
        call.Folder = root + "one-" + c.archive + "/";
        EXPECT_EQ(member->UnpackFiles(call), 0) << s(member->CommandLine);
        EXPECT_EQ(filesBelow(call.Folder),
                  (QMap<QString, QByteArray>{{"c.txt", sources["dir/sub/c.txt"]}}));

        // Typed by content under a name no rule knows.
        const QString renamed = root + "renamed-" + QString(c.archive).replace('.', '-') + ".ENC";
        ASSERT_TRUE(QFile::copy(archive, renamed));
        EXPECT_EQ(CommonArchiver::TArchiveFile::DetectArchiverType(renamed, false), c.type);
    }
}

// The same TZip32 object packs, removes and makes the self-extractor, so each step works on the
// archive the previous step left.
TEST_F(ModuleTest, ZipMemberWritesThroughZip32j)
{
    if (!haveTool("unzip") || !haveTool("zip"))
        SKIP_MISSING_PEER() << "unzip and zip are not installed";
    const QMap<QString, QByteArray> sources = makeSources();
    const QString archive = root + "packed.zip";
    TArchiverOptions options;
    // Jm at 9 is the option the check below expects to appear as " -9" right after " -D" in the
    // first eight characters of the command line.
    options.Jm = 9;
    ArchiverCall call;
    call.ArchiveName = archive;
    call.Folder = root + "src";
    call.Files = sources.keys();
    call.Options = &options;
    TZip32 zip;
    EXPECT_EQ(zip.PackFiles(call), 0) << s(zip.CommandLine);
    EXPECT_EQ(s(zip.CommandLine).substr(0, 8), " -D -9  ");
    // What unzip extracts is what was packed.
    const QString peer = root + "peer/";
    QDir().mkpath(peer);
    EXPECT_EQ(run(peer, "unzip", {"-q", archive}), 0);
    EXPECT_EQ(filesBelow(peer), sources);

    // Delete one name, then list through the reading module.
    call.Files = {"dir/b.bin"};
    // call.Files now names only the entry to delete; the listing afterwards must still hold the
    // other three names in their stored order.
    EXPECT_EQ(zip.RemoveItems(call), 0) << s(zip.CommandLine);
    void *handle = zip.FindOpen(nullptr, archive, 0);
    ASSERT_NE(handle, nullptr);
    QStringList names;
    ArchiveEntryInfo info{};
    for (int result = zip.FindFirst(handle, info, "*.*"); result == 0;
         result = zip.FindNext(handle, info))
        names << QString::fromUtf8(info.FileName);
    zip.FindClose(handle);
    EXPECT_EQ(names, (QStringList{"a.txt", "dir/sub/c.txt", "empty.dat"}));

    // A self-extractor: stub + archive, then "-A" moves the offsets so that unzip reads it.
    TestSupport::writeFile(root + "sfx32gui.dat", QByteArray(512, 'S'));
    // MakeSfx takes its stub from the program folder, so the override points at root, where the
    // 512-byte placeholder was just written. It is set back afterwards so later tests find the
    // real modules again.
    Folders::setProgramFolderOverride(root);
    options.Gw = 3;
    call.Folder = root + "sfx";
    QDir().mkpath(call.Folder);
    EXPECT_EQ(zip.MakeSfx(call), 0) << s(zip.CommandLine);
    Folders::setProgramFolderOverride(QStringLiteral(KESTRA_MODULE_FOLDER));
    QByteArray out;
    // An exit code of 0 is not enough on its own; the captured output must also carry no warning,
    // which shows the offsets were moved past the stub.
    EXPECT_EQ(run(root, "unzip", {"-t", root + "sfx/packed.EXE"}, &out), 0) << out.constData();
    EXPECT_FALSE(out.contains("warning")) << out.constData();
}

} // namespace
