// LHA archives through TCakCmArc and unlha32.so (liblhasa): the shared fixtures of several
// methods and header levels extract like lhasa's own tool; packing is refused.

#include "tests/common_archiver/ModuleFixture.h"

using namespace CommonArchiverTest;

namespace {

TEST_F(ModuleTest, LhaFixturesExtractLikeLhasa)
{
    const QString fixtures = TestSupport::fixturesFolder();
    if (fixtures.isEmpty())
        GTEST_SKIP() << "no shared fixtures (KESTRA_FIXTURES)";
    if (!haveTool("lha"))
        GTEST_SKIP() << "lhasa's lha is not installed";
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
    }
}

TEST_F(ModuleTest, LhaPackingIsNotSupported)
{
    makeSources();
    dir->SetArchiveNameOnly(root + "new.lzh");
    dir->AddOptions.Files = {root + "src/a.txt"};
    dir->Add();
    EXPECT_EQ(messages, QStringList{"Method not support"});
    EXPECT_FALSE(QFileInfo::exists(root + "new.lzh"));
}

} // namespace
