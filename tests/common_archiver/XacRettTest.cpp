// The XacRett member and xacrett.so: the old formats through lsar and unar, ARJ through arj, and
// the text encodings and shell archives through the module's own decoders. Listings are held
// against lsar, arj and uudecode, extractions against what unar, arj and uudecode write.

#include "adapters/common_archiver/ArchiveFile.h"
#include "adapters/common_archiver/Arj32.h"
#include "adapters/common_archiver/XacRett32.h"
#include "tests/common_archiver/ModuleFixture.h"

#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>

using namespace CommonArchiverTest;

namespace {

// lsar -j: name -> size; resource forks as "name.rsrc", folders left out.
QMap<QString, quint64> lsarListing(const QString &archive)
{
    QByteArray out;
    QProcess process;
    process.start("lsar", {"-j", archive});
    process.waitForFinished(60000);
    out = process.readAllStandardOutput();
    QMap<QString, quint64> entries;
    const QJsonArray contents =
        QJsonDocument::fromJson(out).object().value("lsarContents").toArray();
    for (const QJsonValue &value : contents) {
        const QJsonObject entry = value.toObject();
        if (entry.value("XADIsDirectory").toInt() != 0 || entry.value("XADIsDirectory").toBool())
            continue;
        QString name = entry.value("XADFileName").toString();
        if (entry.value("XADIsResourceFork").toInt() != 0)
            name += ".rsrc";
        entries.insert(name, quint64(entry.value("XADFileSize").toDouble()));
    }
    return entries;
}

// What unar writes for archive (forks visible, no containing folder), below folder.
QMap<QString, QByteArray> unarFiles(const QString &archive, const QString &folder)
{
    QDir().mkpath(folder);
    run(folder, "unar", {"-q", "-D", "-f", "-k", "visible", "-o", folder, archive});
    return filesBelow(folder);
}

// uuencode output turned into xxencode: the same values in the other alphabet.
QByteArray toXxencode(const QByteArray &uuencoded)
{
    static const char xx[] = "+-0123456789ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz";
    QByteArray result;
    for (const QByteArray &line : uuencoded.split('\n')) {
        if (line.startsWith("begin ") || line == "end" || line.isEmpty()) {
            result += line + '\n';
            continue;
        }
        QByteArray converted;
        for (char c : line)
            converted += xx[(c - 0x20) & 0x3F];
        result += converted + '\n';
    }
    return result;
}

class XacRettTest : public ModuleTest
{
protected:
    // The archive's entries through the directory and their extraction, held against peer's.
    void expectLikePeer(const QString &archive, const QMap<QString, quint64> &listing,
                        const QMap<QString, QByteArray> &files, SupportType kind)
    {
        SCOPED_TRACE(s(archive));
        messages.clear();
        EXPECT_EQ(listThroughDirectory(archive), listing);
        EXPECT_EQ(dir->ArchiveType, kind);
        const QString target = root + "out-" + QFileInfo(archive).fileName() + "/";
        extractAll(archive, target);
        EXPECT_EQ(filesBelow(target), files);
        EXPECT_TRUE(messages.contains("OK")) << s(messages.join(" | "));
    }
};

TEST_F(XacRettTest, OldFormatFixturesListLikeLsarAndExtractLikeUnar)
{
    const QString fixtures = TestSupport::fixturesFolder();
    if (fixtures.isEmpty())
        GTEST_SKIP() << "no shared fixtures (KESTRA_FIXTURES)";
    if (!haveTool("lsar") || !haveTool("unar"))
        SKIP_MISSING_PEER() << "lsar and unar (package unar) are not installed";
    // Fixtures whose extension no row serves (.arc, .sit, .hqx) are read through a copy named
    // like a kind unar serves, as a user renaming them would.
    struct Case
    {
        const char *file;
        const char *copy; // null: read where it is
        SupportType kind;
    };
    const std::vector<Case> cases = {
        {"zoo/unarc_default.zoo", nullptr, _Zoo},
        {"macbinary/testfile.stuffit651_dlx.mac9.sit.bin", nullptr, _Bin},
        {"arc/unarc_store.arc", "store.zoo", _Zoo},
        {"arc/unarc_crunch.arc", "crunch.zoo", _Zoo},
        {"arc/unarc_squashed.arc", "squashed.zoo", _Zoo},
        {"arc/Arc.squeezed.arc", "squeezed.zoo", _Zoo},
        {"stuffit/testfile.stuffit45_dlx.mac9.sit", "classic.cpt", _Cpt},
        {"stuffit/testfile.stuffit7.win.sit", "win.pit", _Pit},
        {"binhex/testfile.stuffit45_dlx.mac9.sit.hqx", "binhex45.bin", _Bin},
        {"binhex/testfile.stuffit7_dlx.mac9.sit.hqx", "binhex7.bin", _Bin},
    };
    for (const Case &c : cases) {
        QString archive = fixtures + c.file;
        if (c.copy) {
            archive = root + c.copy;
            ASSERT_TRUE(QFile::copy(fixtures + c.file, archive)) << c.file;
        }
        expectLikePeer(archive, lsarListing(archive),
                       unarFiles(archive, root + "peer-" + QFileInfo(archive).fileName()), c.kind);
    }
}

TEST_F(XacRettTest, ProtectedAndShellFixtures)
{
    const QString fixtures = TestSupport::fixturesFolder();
    if (fixtures.isEmpty())
        GTEST_SKIP() << "no shared fixtures (KESTRA_FIXTURES)";
    if (!haveTool("lsar") || !haveTool("unar"))
        SKIP_MISSING_PEER() << "lsar and unar (package unar) are not installed";
    // A password-protected StuffIt in MacBinary lists like lsar; without the password its
    // extraction fails and writes nothing.
    const QString locked = fixtures + "macbinary/1234567.sit.bin";
    EXPECT_EQ(listThroughDirectory(locked), lsarListing(locked));
    messages.clear();
    extractAll(locked, root + "locked/");
    EXPECT_FALSE(messages.contains("OK")) << s(messages.join(" | "));
    EXPECT_TRUE(filesBelow(root + "locked/").isEmpty());
    // The shell archive fixture (a sharutils template that no shell can run) is read, not run.
    const QString shar = root + "template.sh";
    ASSERT_TRUE(QFile::copy(fixtures + "shar/shar-1.shar", shar));
    expectLikePeer(shar, {{"shar-1.in", 51}},
                   {{"shar-1.in", "This is a test\nFrom this line, encoding is forced.\n"}}, _Sh);
}

TEST_F(XacRettTest, DamagedAndEscapingFixturesFailWithoutWritingOutside)
{
    const QString fixtures = TestSupport::fixturesFolder();
    if (fixtures.isEmpty())
        GTEST_SKIP() << "no shared fixtures (KESTRA_FIXTURES)";
    if (!haveTool("lsar") || !haveTool("unar"))
        SKIP_MISSING_PEER() << "lsar and unar (package unar) are not installed";
    // A wrong CRC is an error, never "OK".
    for (const QString &file :
         {QString("zoo/unarc_wrongcrc16.zoo"), QString("arj/unarc_wrongcrc32.arj")}) {
        SCOPED_TRACE(s(file));
        messages.clear();
        extractAll(fixtures + file, root + "bad/");
        EXPECT_FALSE(messages.contains("OK")) << s(messages.join(" | "));
        EXPECT_TRUE(messages.contains("CRC Error")) << s(messages.join(" | "));
    }
    // "../license" is listed as stored. Asked for by that name it is refused; extracting
    // everything takes what unar wrote, which stays inside the target too.
    const QString archive = fixtures + "zoo/unarc_store.zoo";
    EXPECT_EQ(listThroughDirectory(archive), (QMap<QString, quint64>{{"../license", 11357}}));
    messages.clear();
    dir->SelectAll();
    dir->ExtractOptions.ExtractTo = root + "inner/target/";
    dir->ExtractOptions.UseFolderNames = true;
    dir->ExtractOptions.ExtractAll = false;
    dir->Extract();
    EXPECT_TRUE(messages.contains("Not valid filename")) << s(messages.join(" | "));
    EXPECT_TRUE(filesBelow(root + "inner").isEmpty());
    extractAll(archive, root + "inner/target/");
    const QStringList written = filesBelow(root + "inner").keys();
    ASSERT_EQ(written.size(), 1);
    EXPECT_TRUE(written.first().startsWith("target/")) << s(written.first());
    EXPECT_FALSE(QFileInfo::exists(root + "license"));
}

TEST_F(XacRettTest, EncodedFixturesListAndExtractLikeUudecode)
{
    const QString fixtures = TestSupport::fixturesFolder();
    if (fixtures.isEmpty())
        GTEST_SKIP() << "no shared fixtures (KESTRA_FIXTURES)";
    if (!haveTool("uudecode"))
        SKIP_MISSING_PEER() << "uudecode (package sharutils) is not installed";
    QStringList files = QDir(fixtures + "uuencode").entryList({"*.uu"}, QDir::Files);
    for (QString &file : files)
        file.prepend("uuencode/");
    files << "base64/test_read_filter_uudecode_base64_raw.b64";
    for (const QString &file : files) {
        SCOPED_TRACE(s(file));
        const QString peer = root + "peer-" + QFileInfo(file).fileName() + "/";
        QDir().mkpath(peer);
        // uudecode writes the names of the begin lines into its working folder.
        EXPECT_EQ(run(peer, "uudecode", {fixtures + file}), 0);
        const QMap<QString, QByteArray> expected = filesBelow(peer);
        QMap<QString, quint64> listing;
        for (auto it = expected.cbegin(); it != expected.cend(); ++it)
            listing.insert(it.key(), quint64(it.value().size()));
        ASSERT_FALSE(listing.isEmpty());
        // ".uu" is typed by content.
        expectLikePeer(fixtures + file, listing, expected, file.endsWith(".b64") ? _B64 : _Uue);
    }
}

TEST_F(XacRettTest, ArjFixturesListAndExtractLikeArj)
{
    const QString fixtures = TestSupport::fixturesFolder();
    if (fixtures.isEmpty())
        GTEST_SKIP() << "no shared fixtures (KESTRA_FIXTURES)";
    if (!haveTool("arj"))
        SKIP_MISSING_PEER() << "arj is not installed";
    const QMap<QString, QMap<QString, quint64>> listings = {
        {"bla.arj", {{"test1.xml", 30}, {"test2.xml", 31}}},
        {"unarc_method1.arj", {{"LICENSE", 11357}}},
        {"unarc_method2.arj", {{"LICENSE", 11357}}},
        {"unarc_method4.arj", {{"LICENSE", 11357}}},
        {"unarc_stored.arj", {{"LICENSE", 11357}}},
        // The three volumes of a set make one entry of the whole size.
        {"test_file.arj", {{"TEST.ICY", 29813}}},
    };
    for (auto it = listings.cbegin(); it != listings.cend(); ++it) {
        const QString archive = fixtures + "arj/" + it.key();
        const QString peer = root + "peer-" + it.key() + "/";
        QDir().mkpath(peer);
        EXPECT_EQ(run(peer, "arj", {"x", "-y", "-v", archive, peer}), 0);
        expectLikePeer(archive, it.value(), filesBelow(peer), _Arj);
    }
    // A garbled archive without its password fails and says why.
    messages.clear();
    extractAll(fixtures + "arj/unarc_license_crypted.arj", root + "garbled/");
    EXPECT_TRUE(messages.contains("A password is needed: the archive is encrypted"))
        << s(messages.join(" | "));
    EXPECT_TRUE(filesBelow(root + "garbled/").isEmpty());
}

TEST_F(XacRettTest, ArchivesMadeByArjListAndExtract)
{
    if (!haveTool("arj"))
        SKIP_MISSING_PEER() << "arj is not installed";
    const QMap<QString, QByteArray> sources = makeSources();
    const QString src = root + "src/";
    // -r: with sub-folders; an upper-case ".ARJ" is typed by content.
    for (const QString &name : {QString("made.arj"), QString("MADE2.ARJ")}) {
        SCOPED_TRACE(s(name));
        const QString archive = root + name;
        QByteArray out;
        ASSERT_EQ(run(src, "arj", {"a", "-r", "-y", archive, "*"}, &out), 0) << out.constData();
        QMap<QString, quint64> listing;
        for (auto it = sources.cbegin(); it != sources.cend(); ++it)
            listing.insert(it.key(), quint64(it.value().size()));
        expectLikePeer(archive, listing, sources, _Arj);
    }
    // A multi-volume set of 30 KB volumes: one listing, one whole extraction.
    QByteArray noise(100000, '\0');
    quint32 state = 12345;
    for (char &c : noise) {
        state = state * 1103515245u + 12345u;
        c = char(state >> 24);
    }
    TestSupport::writeFile(root + "vol/noise.bin", noise);
    TestSupport::writeFile(root + "vol/dir/a.txt", "alpha\n");
    const QString volumes = root + "vol.arj";
    ASSERT_EQ(run(root + "vol/", "arj", {"a", "-r", "-y", "-v30K", volumes, "*"}), 0);
    ASSERT_TRUE(QFileInfo::exists(root + "vol.a02"));
    expectLikePeer(volumes, {{"noise.bin", 100000}, {"dir/a.txt", 6}},
                   {{"noise.bin", noise}, {"dir/a.txt", "alpha\n"}}, _Arj);
}

// An ARJ whose listing stops before the end mark (a header with a bad CRC, or a cut file) is
// reported, never listed or extracted in part as if whole.
TEST_F(XacRettTest, ArjDamagedBeforeTheEndMarkIsReported)
{
    if (!haveTool("arj"))
        SKIP_MISSING_PEER() << "arj is not installed";
    makeSources();
    const QString made = root + "whole.arj";
    ASSERT_EQ(run(root + "src/", "arj", {"a", "-r", "-y", made, "*"}), 0);
    const QByteArray whole = TestSupport::readFile(made);
    const qsizetype name = whole.indexOf("c.txt");
    ASSERT_GT(name, 0);
    QByteArray badHeader = whole;
    badHeader[name] = 'C';
    const std::vector<std::pair<const char *, QByteArray>> cases = {
        {"badheader.arj", badHeader}, {"cut.arj", whole.left(whole.size() - 4)}, // no end mark
    };
    for (const auto &[file, bytes] : cases) {
        SCOPED_TRACE(file);
        const QString archive = root + file;
        TestSupport::writeFile(archive, bytes);
        messages.clear();
        extractAll(archive, root + "out-" + file + "/");
        EXPECT_FALSE(messages.isEmpty());
        EXPECT_FALSE(messages.contains("OK")) << s(messages.join(" | "));
    }
}

TEST_F(XacRettTest, ArjMemberReadsGarbledArchivesAndTypesByContent)
{
    if (!haveTool("arj"))
        SKIP_MISSING_PEER() << "arj is not installed";
    const QMap<QString, QByteArray> sources = makeSources();
    const QString archive = root + "GARBLED.ARJ";
    ASSERT_EQ(run(root + "src/", "arj", {"a", "-r", "-y", "-gs3cret word", archive, "*"}), 0);

    // An upper-case ".ARJ" is typed by content: the ARJ member's check.
    EXPECT_EQ(CommonArchiver::TArchiveFile::DetectArchiverType(archive, true), AtNone);
    EXPECT_EQ(CommonArchiver::TArchiveFile::DetectArchiverType(archive, false), AtArj);

    TArj32 member;
    TArchiverOptions options;
    options.X = 1;
    ArchiverCall call;
    call.ArchiveName = archive;
    call.Options = &options;
    QByteArray output(4096, '\0');
    call.Output = &output;
    struct Case
    {
        const char *password;
        int result;
    };
    for (const Case c : {Case{"", ARCHIVER_PASSWORD}, Case{"wrong", ARCHIVER_PASSWORD},
                         Case{"s3cret word", ARCHIVER_OK}}) {
        SCOPED_TRACE(c.password);
        call.Folder = root + "garbled-" + QString(c.password).replace(' ', '_') + "/";
        options.UserOptions = *c.password ? QStringLiteral("\"-g%1\"").arg(c.password) : QString();
        EXPECT_EQ(member.UnpackFiles(call), c.result) << output.constData();
        const QMap<QString, QByteArray> expected =
            c.result == ARCHIVER_OK ? sources : QMap<QString, QByteArray>();
        EXPECT_EQ(filesBelow(call.Folder), expected);
    }
    // Names asked for, without their folders (X = 0).
    options.X = 0;
    call.Files = {"dir/sub/c.txt"};
    call.Folder = root + "flat/";
    EXPECT_EQ(member.UnpackFiles(call), ARCHIVER_OK);
    EXPECT_EQ(filesBelow(call.Folder),
              (QMap<QString, QByteArray>{{"c.txt", sources["dir/sub/c.txt"]}}));
}

TEST_F(XacRettTest, GarbledArjThroughTheDirectoryTakesThePassword)
{
    if (!haveTool("arj"))
        SKIP_MISSING_PEER() << "arj is not installed";
    const QMap<QString, QByteArray> sources = makeSources();
    const QString archive = root + "garbled.arj";
    ASSERT_EQ(run(root + "src/", "arj", {"a", "-r", "-y", "-gpass", archive, "*"}), 0);
    struct Case
    {
        const char *what;
        const char *known;  // the directory's password before the extraction
        const char *answer; // what the password question answers; null: nobody answers
        const char *message;
    };
    const std::vector<Case> cases = {
        {"known password", "pass", nullptr, "OK"},
        {"asked", "", "pass", "OK"},
        {"wrong answer", "", "nope", "Wrong password"},
        {"nobody to ask", "", nullptr, "A password is needed: the archive is encrypted"},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.what);
        dir->OnCPassword = nullptr;
        if (c.answer)
            dir->OnCPassword = [&c](void *, const QString &, const QString &, QString &answer) {
                answer = c.answer;
            };
        dir->OpenArchive(archive);
        dir->Password = c.known;
        messages.clear();
        const QString target = root + "garbled-" + QString(c.what).replace(' ', '-') + "/";
        dir->ExtractOptions.ExtractTo = target;
        dir->ExtractOptions.UseFolderNames = true;
        dir->ExtractOptions.ExtractAll = true;
        dir->Extract();
        EXPECT_TRUE(messages.contains(c.message)) << s(messages.join(" | "));
        const QMap<QString, QByteArray> expected =
            QString(c.message) == "OK" ? sources : QMap<QString, QByteArray>();
        EXPECT_EQ(filesBelow(target), expected);
    }
}

TEST_F(XacRettTest, UnrequestedNamesStayInTheTemporaryFolder)
{
    if (!haveTool("arj"))
        SKIP_MISSING_PEER() << "arj is not installed";
    const QString src = root + "five/";
    const QStringList names = {"n1.txt", "n2.txt", "n3.txt", "n4.txt", "n5.txt"};
    for (const QString &name : names)
        TestSupport::writeFile(src + name, name.toUtf8());
    const QString archive = root + "five.arj";
    ASSERT_EQ(run(src, "arj", {"a", "-y", archive, "*"}), 0);

    TXacRett32 member;
    TArchiverOptions options;
    ArchiverCall call;
    call.ArchiveName = archive;
    call.Files = {"n2.txt", "n4.txt"};
    call.Folder = root + "dest/";
    call.Options = &options;
    EXPECT_EQ(member.UnpackFiles(call), 0);
    // x "archive" "temporary folder/" "*"
    const QStringList items = member.CommandLine.split('"');
    ASSERT_EQ(items.size(), 7) << s(member.CommandLine);
    EXPECT_EQ(items[0], "x ");
    EXPECT_EQ(items[1], archive);
    EXPECT_EQ(items[5], "*");
    const QString temporary = items[3];
    EXPECT_TRUE(temporary.startsWith(TempRoot()) && temporary.endsWith('/')) << s(temporary);
    EXPECT_EQ(filesBelow(call.Folder),
              (QMap<QString, QByteArray>{{"n2.txt", "n2.txt"}, {"n4.txt", "n4.txt"}}));
    EXPECT_EQ(QDir(temporary).entryList(QDir::Files, QDir::Name),
              (QStringList{"n1.txt", "n3.txt", "n5.txt"}));
    QDir(temporary).removeRecursively();

    // A requested ".." name is refused at both ends, never moved beside the destination.
    call.Files = {"../n1.txt"};
    EXPECT_EQ(member.UnpackFiles(call), ARCHIVER_BAD_NAME);
    EXPECT_FALSE(QFileInfo::exists(root + "n1.txt"));
    QDir(member.CommandLine.split('"').value(3)).removeRecursively();
}

TEST_F(XacRettTest, TextEncodingsMadeByTheToolsDecode)
{
    if (!haveTool("uuencode") || !haveTool("shar"))
        SKIP_MISSING_PEER() << "uuencode and shar (package sharutils) are not installed";
    const QMap<QString, QByteArray> sources = makeSources();
    const QString src = root + "src/";
    QMap<QString, quint64> listing;
    for (auto it = sources.cbegin(); it != sources.cend(); ++it)
        listing.insert(it.key(), quint64(it.value().size()));

    // Several files per input: one begin/end block each, names with folders.
    QByteArray uu, b64;
    for (auto it = sources.cbegin(); it != sources.cend(); ++it) {
        QByteArray out;
        ASSERT_EQ(run(src, "uuencode", {it.key(), it.key()}, &out), 0);
        uu += "some text between blocks\n" + out;
        ASSERT_EQ(run(src, "uuencode", {"-m", it.key(), it.key()}, &out), 0);
        b64 += out;
    }
    TestSupport::writeFile(root + "all.uue", uu);
    TestSupport::writeFile(root + "all.enc", uu); // typed by content
    TestSupport::writeFile(root + "all.xxe", toXxencode(uu));
    TestSupport::writeFile(root + "all.b64", b64);
    expectLikePeer(root + "all.uue", listing, sources, _Uue);
    expectLikePeer(root + "all.enc", listing, sources, _Uue);
    expectLikePeer(root + "all.xxe", listing, sources, _Xxe);
    expectLikePeer(root + "all.b64", listing, sources, _B64);

    // A bare base64 text is one file, named like the archive.
    QByteArray bare;
    ASSERT_EQ(run(src, "base64", {"dir/b.bin"}, &bare), 0);
    TestSupport::writeFile(root + "payload.b64", bare);
    expectLikePeer(root + "payload.b64", {{"payload", sources["dir/b.bin"].size()}},
                   {{"payload", sources["dir/b.bin"]}}, _B64);

    // A shell archive (text files as sed here-documents, binary ones uuencoded inside).
    QByteArray shar;
    ASSERT_EQ(run(src, "shar", {"-q", "a.txt", "dir/b.bin", "dir/sub/c.txt", "empty.dat"}, &shar),
              0);
    TestSupport::writeFile(root + "made.sh", shar);
    expectLikePeer(root + "made.sh", listing, sources, _Sh);

    // The modes of the begin lines are kept.
    EXPECT_EQ(QFileInfo(root + "out-all.uue/a.txt").permissions() & QFile::ExeOwner,
              QFileInfo(src + "a.txt").permissions() & QFile::ExeOwner);
}

TEST_F(XacRettTest, BadTextIsReportedAndNeverLeavesTheTarget)
{
    struct Case
    {
        const char *name;
        QByteArray text;
        QStringList listed;  // names listed
        const char *message; // the adapter's message for the extraction
        QStringList written; // files written below the target
    };
    const std::vector<Case> cases = {
        {"bad-line.uue",
         "begin 644 x.txt\n&:&5L;&\\*\n&:&5~~~\n`\nend\n",
         {"x.txt"},
         "Header broken",
         {"x.txt"}},
        {"no-end.uue", "begin 644 y.txt\n&:&5L;&\\*\n", {"y.txt"}, "Header broken", {"y.txt"}},
        {"not-encoded.uue", "just some text\n", {}, "Not an archive", {}},
        {"escape.uue",
         "begin 644 ../../evil.txt\n&:&5L;&\\*\n`\nend\n",
         {"../../evil.txt"},
         "Not valid filename",
         {}},
        {"escape.sh",
         "#!/bin/sh\ncat > '../evil.txt' << 'EOF'\nbad\nEOF\n",
         {"../evil.txt"},
         "Not valid filename",
         {}},
        // Written by running something: not read, never run.
        {"runs.sh",
         "#!/bin/sh\necho hi > x.txt\ngzip -dc > y.txt << 'EOF'\nzzz\nEOF\n",
         {},
         "Not an archive",
         {}},
        // A check fed to another program writes no file; the real one is still read.
        {"check.sh",
         "#!/bin/sh\nsed 's/^X//' << 'SHAR_EOF' > 'k.txt'\nXkept\nSHAR_EOF\n"
         "md5sum -c << \\SHAR_EOF\nabc  k.txt\nSHAR_EOF\n",
         {"k.txt"},
         "OK",
         {"k.txt"}},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        const QString archive = root + "t/" + c.name;
        TestSupport::writeFile(archive, c.text);
        QStringList listed;
        dir->OpenArchive(archive);
        for (const ContentType &entry : dir->Items)
            listed << entry.Path + entry.FileName;
        EXPECT_EQ(listed, c.listed);
        messages.clear();
        const QString target = root + "t/out-" + c.name + "/deeper/";
        dir->ExtractOptions.ExtractTo = target;
        dir->ExtractOptions.UseFolderNames = true;
        dir->ExtractOptions.ExtractAll = true;
        dir->SelectAll();
        if (c.listed.isEmpty()) {
            // Nothing listed: the module itself is asked, as a caller knowing the names would.
            CommonArchiver::TArchiveFile file;
            file.setFileName(archive);
            file.setOutputSize(4096);
            const int result = file.UnpackFiles(nullptr, nullptr, {}, target);
            EXPECT_EQ(result, ARCHIVER_NOT_ARCHIVE);
            EXPECT_TRUE(QByteArray(file.OutputBuffer.constData()).contains("can be read"))
                << file.OutputBuffer.constData();
        } else {
            dir->Extract();
            EXPECT_TRUE(messages.contains(c.message)) << s(messages.join(" | "));
        }
        EXPECT_EQ(filesBelow(target).keys(), c.written);
        EXPECT_FALSE(QFileInfo::exists(root + "t/out-" + QString(c.name) + "/evil.txt"));
        EXPECT_FALSE(QFileInfo::exists(root + "t/evil.txt"));
        EXPECT_FALSE(QFileInfo::exists(root + "evil.txt"));
    }
}

TEST_F(XacRettTest, KindsAreAvailableOnlyWhereTheirModuleLoads)
{
    // Here the program folder holds the built modules: the XacRett kinds and ARJ can be listed,
    // the kinds whose modules are not shipped cannot.
    struct Case
    {
        const char *extension;
        bool available;
    };
    for (const Case c :
         {Case{".ZOO", true}, Case{".ARJ", true}, Case{".UU", true}, Case{".B64", true},
          Case{".LZH", true}, Case{".GCA", false}, Case{".BEL", false}, Case{".JAM", false},
          Case{".BZA", false}, Case{".NOPE", false}})
        EXPECT_EQ(dir->CanListExtension(c.extension), c.available) << c.extension;
    // Without the modules nothing of the family is available.
    QTemporaryDir empty;
    Folders::setProgramFolderOverride(empty.path() + "/");
    TCakDir2 bare;
    for (const char *extension : {".ZOO", ".ARJ", ".LZH", ".TAR"})
        EXPECT_FALSE(bare.CanListExtension(extension)) << extension;
    EXPECT_TRUE(bare.CanListExtension(".PAK")); // in-process
}

} // namespace
