// LHA archives through TCakCmArc and unlha32.so (liblhasa): the shared fixtures of several
// methods and header levels list like bsdtar and extract like lhasa's own tool.

#include "tests/common_archiver/ModuleFixture.h"

using namespace CommonArchiverTest;

namespace {

TEST_F(ModuleTest, LhaFixturesExtractLikeLhasa)
{
    const QString fixtures = TestSupport::fixturesFolder();
    if (fixtures.isEmpty())
        GTEST_SKIP() << "no shared fixtures (KESTRA_FIXTURES)";
    if (!haveTool("lha"))
        SKIP_MISSING_PEER() << "lhasa's lha is not installed";
    const QStringList names = QDir(fixtures + "lha").entryList({"*.lzh"}, QDir::Files);
    ASSERT_FALSE(names.isEmpty());
    for (const QString &name : names) {
        SCOPED_TRACE(s(name));
        const QString archive = fixtures + "lha/" + name;
        const QString peer = root + "peer-" + name + "/";
        QDir().mkpath(peer);
        run(peer, "lha", {"xq", archive});
        QMap<QString, QByteArray> expected = filesBelow(peer);
        for (auto it = expected.begin(); it != expected.end();)
            it = QFileInfo(peer + it.key()).isSymLink() ? expected.erase(it) : std::next(it);
        const QString target = root + "out-" + name + "/";
        messages.clear();
        extractAll(archive, target);
        EXPECT_EQ(filesBelow(target), expected);
        EXPECT_EQ(dir->ArchiveType, _Lha);
        // Links that stay inside the target are made as links, pointing where lhasa's do.
        QDirIterator links(peer, QDir::AllEntries | QDir::System | QDir::NoDotAndDotDot,
                           QDirIterator::Subdirectories);
        while (links.hasNext()) {
            const QString link = links.next();
            if (!QFileInfo(link).isSymLink())
                continue;
            const QString relative = QDir(peer).relativeFilePath(link);
            std::error_code error;
            EXPECT_EQ(std::filesystem::read_symlink(s(target + relative), error),
                      std::filesystem::read_symlink(s(link)))
                << s(relative);
        }
    }
}

TEST_F(ModuleTest, LhaFixturesListLikeBsdtar)
{
    const QString fixtures = TestSupport::fixturesFolder();
    if (fixtures.isEmpty())
        GTEST_SKIP() << "no shared fixtures (KESTRA_FIXTURES)";
    if (!haveTool("bsdtar"))
        SKIP_MISSING_PEER() << "bsdtar is not installed";
    // Every method (lh0, lh1, lh5, lh6, lh7) and header level (0 to 3) among them.
    const QStringList names = QDir(fixtures + "lha").entryList({"*.lzh"}, QDir::Files);
    ASSERT_FALSE(names.isEmpty());
    for (const QString &name : names) {
        SCOPED_TRACE(s(name));
        const QString archive = fixtures + "lha/" + name;
        // liblhasa gives all-capital MS-DOS names in lower case, as LHA tools on Unix do (the
        // same names it extracts); bsdtar keeps them as stored.
        const auto folded = [](const QMap<QString, quint64> &entries) {
            QMap<QString, quint64> result;
            for (auto it = entries.cbegin(); it != entries.cend(); ++it)
                result.insert(it.key().toLower(), it.value());
            return result;
        };
        const QMap<QString, quint64> ours = listThroughDirectory(archive);
        const QMap<QString, quint64> peer = bsdtarListing(archive);
        EXPECT_EQ(dir->ArchiveType, _Lha);
        if (name == "test_read_format_lha_filename_utf16.lzh") {
            // liblhasa 0.3.1 does not read the UTF-16 name extensions: the entries are all
            // there, under the archive's stand-in names.
            QList<quint64> ourSizes = ours.values(), peerSizes = peer.values();
            std::sort(ourSizes.begin(), ourSizes.end());
            std::sort(peerSizes.begin(), peerSizes.end());
            EXPECT_EQ(ourSizes, peerSizes);
            continue;
        }
        EXPECT_EQ(folded(ours), folded(peer));
    }
}

} // namespace
