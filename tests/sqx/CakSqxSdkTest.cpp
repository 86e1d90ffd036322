// Row 34, TCakSqxSdk, driven through the directory against the stand-in module
// (SqxTestModule.cpp): listing, extraction, test, adding and deleting; the records the module
// receives; the callback's answers to overwrite and password questions; messages, the closing
// "OK" and failures; a module lacking one function; stopping.

#include "engine/CakDir2.h"
#include "engine/KestraError.h"
#include "engine/MessageCodes.h"
#include "engine/Utilities.h"
#include "modules/abi/SqxModule.h"
#include "platform/Folders.h"
#include "platform/loader/ModuleLoader.h"
#include "tests/support/TestSupport.h"

#include <QDateTime>
#include <QDir>
#include <QFileInfo>
#include <QRegularExpression>
#include <QTemporaryDir>
#include <functional>
#include <gtest/gtest.h>
#include <memory>

namespace {

std::string s(const QString &text)
{
    return text.toStdString();
}

// 15 March 2024, 10:20:30 as an MS-DOS date (high word) and time (low word).
constexpr quint32 FixedDosTime =
    (quint32((44 << 9) | (3 << 5) | 15) << 16) | quint32((10 << 11) | (20 << 5) | (30 / 2));

// One entry of a stand-in container: kind F file, D folder, X a node not to be listed.
struct Item
{
    char kind;
    QString name;
    QByteArray data = {};
    QString password = {};
    quint32 dosTime = FixedDosTime;
};

struct Message
{
    int cErrCode;
    int errCode;
    MessageType type;
    QString text;
};

struct Progress
{
    void *sender;
    QString fileName;
    qint64 fileSize;
    qint64 justCompleted;
};

class SqxTest : public ::testing::Test
{
protected:
    void SetUp() override
    {
        ASSERT_TRUE(m_temp.isValid());
        root = m_temp.path() + QLatin1Char('/');
        Folders::setProgramFolderOverride(QStringLiteral(SQX_MODULE_FOLDER));
        // Held loaded for the whole test, so the module's record of calls outlives each
        // operation's own load and release.
        ASSERT_TRUE(m_module.load(QStringLiteral(SQX_MODULE_FOLDER) + "sqx.so"))
            << s(m_module.errorString());
        control("reset");
        dir = std::make_unique<TCakDir2>();
        dir->OnCMessage = [this](void *, int cErr, int err, MessageType type, const QString &text) {
            messages.append({cErr, err, type, text});
        };
        dir->OnCProgress = [this](void *sender, const QString &name, qint64 size, qint64 done) {
            progress.append({sender, name, size, done});
            if (onProgress)
                onProgress();
        };
    }
    void TearDown() override
    {
        dir.reset();
        Folders::setProgramFolderOverride(QString());
    }

    void control(const char *key, const QString &value = QString())
    {
        const auto set = m_module.bind<void (*)(const char *, const char *)>("SqxTestControl");
        ASSERT_TRUE(set);
        set(key, value.toUtf8().constData());
    }
    // The module's record: one line per call and per callback answer.
    QStringList moduleLog() const
    {
        const auto get = m_module.bind<uint32_t (*)(char *, uint32_t)>("SqxTestLog");
        QByteArray buffer(1 << 20, '\0');
        get(buffer.data(), uint32_t(buffer.size()));
        return QString::fromUtf8(buffer.constData()).split('\n', Qt::SkipEmptyParts);
    }
    QStringList logLines(const QString &prefix) const
    {
        QStringList lines;
        for (const QString &line : moduleLog())
            if (line.startsWith(prefix))
                lines << line;
        return lines;
    }
    // The names the adapter put into file lists, in order.
    QStringList listedToModule() const
    {
        QStringList names;
        for (const QString &line : logLines("add-list "))
            names << line.mid(9);
        return names;
    }
    // The answers the callback gave to one reason, in order.
    QList<int> answers(int reason) const
    {
        QList<int> result;
        const QRegularExpression pattern(
            QStringLiteral("^callback reason=%1 .*answer=(-?\\d+)").arg(reason));
        for (const QString &line : moduleLog()) {
            const QRegularExpressionMatch match = pattern.match(line);
            if (match.hasMatch())
                result << match.captured(1).toInt();
        }
        return result;
    }
    int openLists() const { return m_module.bind<int32_t (*)()>("SqxTestOpenLists")(); }

    QString makeArchive(const QString &name, const QList<Item> &items)
    {
        QByteArray text = "KESTRA-SQX-TEST\n";
        QByteArray data;
        for (const Item &item : items) {
            text += item.kind + QByteArray("\t") + QByteArray::number(item.data.size()) + '\t' +
                    QByteArray::number(item.dosTime) + '\t' + item.password.toUtf8() + '\t' +
                    item.name.toUtf8() + '\n';
            data += item.data;
        }
        TestSupport::writeFile(root + name, text + '\n' + data);
        return root + name;
    }
    QString threeFiles()
    {
        return makeArchive("three.sqx", {{'D', "docs/", {}},
                                         {'F', "docs/one.txt", "first"},
                                         {'F', "docs/deep/two.txt", "second!"},
                                         {'F', "three.bin", QByteArray(300, 'x')}});
    }

    void extractAllTo(const QString &target, bool folders = true)
    {
        dir->ExtractOptions.ExtractTo = target;
        dir->ExtractOptions.UseFolderNames = folders;
        dir->ExtractOptions.ExtractAll = true;
        dir->Extract();
    }

    QStringList shown() const
    {
        QStringList names;
        for (const ContentType &entry : dir->Items)
            names << entry.Path + entry.FileName;
        return names;
    }
    int count(const QString &text) const
    {
        int n = 0;
        for (const Message &m : messages)
            n += m.text == text ? 1 : 0;
        return n;
    }
    // CErrCode of every "Unknown error", which must come with 9999 and the error type.
    QList<int> unknownErrors() const
    {
        QList<int> codes;
        for (const Message &m : messages) {
            if (m.text != "Unknown error")
                continue;
            EXPECT_EQ(m.errCode, MsgOther);
            EXPECT_EQ(m.type, MtError);
            codes << m.cErrCode;
        }
        return codes;
    }
    bool anyMessageContains(const QString &text) const
    {
        for (const Message &m : messages)
            if (m.text.contains(text))
                return true;
        return false;
    }
    void *adapter() const { return dir->Archivers[dir->FindKindRow(_Sqx)].Archiver.get(); }
    void clearRecords()
    {
        messages.clear();
        progress.clear();
        control("reset");
    }

    QString root;
    std::unique_ptr<TCakDir2> dir;
    QList<Message> messages;
    QList<Progress> progress;
    std::function<void()> onProgress;

private:
    QTemporaryDir m_temp;
    ModuleLoader m_module;
};

TEST_F(SqxTest, AvailableOnlyWithTheModuleInTheProgramFolder)
{
    EXPECT_TRUE(dir->CanListExtension(".sqx"));
    EXPECT_TRUE(dir->CanHandle(root + "a.sqx", _OpDelete));
    QTemporaryDir empty;
    Folders::setProgramFolderOverride(empty.path() + '/');
    EXPECT_FALSE(dir->CanListExtension(".SQX"));
    EXPECT_FALSE(dir->CanHandle(root + "a.sqx", _OpList));
}

// Folder nodes and nodes not marked for listing are left out; the rest carry the module's
// sizes, time and encrypted flag, a fixed CRC, and no closing "OK".
TEST_F(SqxTest, ListingShowsOnlyTheFiles)
{
    const QString archive = makeArchive("list.sqx", {{'D', "docs/", {}},
                                                     {'F', "docs/readme.txt", "0123456789"},
                                                     {'X', "volume label", "zz"},
                                                     {'D', "docs/empty/", {}},
                                                     {'F', "locked.bin", "12345", "pw"},
                                                     {'F', "undated.txt", "abc", {}, 0}});
    const TDateTime before = Now();
    dir->OpenArchive(archive);
    ASSERT_EQ(shown(), QStringList({"docs/readme.txt", "locked.bin", "undated.txt"}));

    const ContentType &readme = dir->Items[0];
    EXPECT_EQ(readme.Path, "docs/");
    EXPECT_EQ(readme.Size, 10u);
    EXPECT_EQ(readme.PackedSize, 5);
    EXPECT_EQ(readme.CRC, "FFFFFFFF");
    EXPECT_FALSE(readme.Encrypted);
    EXPECT_NEAR(readme.Time, DateTimeFromQt(QDateTime(QDate(2024, 3, 15), QTime(10, 20, 30))),
                1e-6);
    EXPECT_TRUE(dir->Items[1].Encrypted);
    EXPECT_TRUE(dir->ArchiveNeedPassword);
    EXPECT_GE(dir->Items[2].Time, before) << "an undated node gets the current time";

    EXPECT_EQ(listedToModule(), QStringList({"*.*"}));
    EXPECT_EQ(logLines("list "),
              QStringList({"list size=828 extract=0 folders=1 temp= target= clean=1"}));
    EXPECT_EQ(count("OK"), 0);
    EXPECT_EQ(openLists(), 0) << "both lists released";
}

// The options record of an extraction, which entries are asked for, where they land, and the
// messages and progress that come back.
TEST_F(SqxTest, ExtractionAsksForTheEntriesTakingPart)
{
    struct Case
    {
        const char *what;
        bool folders;
        QStringList select; // empty: ExtractAll
        QStringList expected;
    };
    const QList<Case> cases = {
        {"all, with folders", true, {}, {"docs/one.txt", "docs/deep/two.txt", "three.bin"}},
        {"all, without folders", false, {}, {"one.txt", "two.txt", "three.bin"}},
        {"a selection", true, {"docs/deep/two.txt"}, {"docs/deep/two.txt"}},
    };
    const QString archive = threeFiles();
    for (const Case &c : cases) {
        SCOPED_TRACE(c.what);
        dir->OpenArchive(archive);
        clearRecords();
        const QString target = root + "out-" + QString::number(&c - cases.data()) + "/";
        dir->ExtractOptions.ExtractTo = target;
        dir->ExtractOptions.UseFolderNames = c.folders;
        dir->ExtractOptions.ExtractAll = c.select.isEmpty();
        for (ContentType &entry : dir->Items)
            entry.Selected = c.select.contains(entry.Path + entry.FileName);
        dir->Extract();

        EXPECT_EQ(listedToModule(),
                  c.select.isEmpty()
                      ? QStringList({"docs/one.txt", "docs/deep/two.txt", "three.bin"})
                      : c.select);
        EXPECT_EQ(logLines("extract "),
                  QStringList({QStringLiteral("extract size=828 extract=1 folders=%1 temp=%2 "
                                              "target=%3 clean=1")
                                   .arg(c.folders ? 1 : 0)
                                   .arg(TempRoot(), target)}));
        for (const QString &file : c.expected)
            EXPECT_TRUE(QFileInfo::exists(target + file)) << s(file);
        EXPECT_EQ(count("OK"), 1);
        EXPECT_TRUE(unknownErrors().isEmpty());
        for (const QString &file : c.expected) {
            const auto it = std::find_if(messages.cbegin(), messages.cend(), [&](const Message &m) {
                return m.text == "Extracting " + ExtractFileName(file);
            });
            ASSERT_NE(it, messages.cend()) << s(file);
            EXPECT_EQ(it->errCode, MsgEntryOk);
        }
        EXPECT_EQ(openLists(), 0);
    }
}

// Progress from the module is scaled to the directory's operation size; the closing progress
// follows the "OK".
TEST_F(SqxTest, ProgressIsScaledToTheOperationSize)
{
    dir->OpenArchive(threeFiles());
    clearRecords();
    const qint64 total = 5 + 7 + 300; // nothing selected: the whole archive
    extractAllTo(root + "out/");

    QList<int> percents;
    const QRegularExpression pattern(QStringLiteral("^callback reason=0 .*percent=(\\d+)"));
    for (const QString &line : moduleLog()) {
        const QRegularExpressionMatch match = pattern.match(line);
        if (match.hasMatch())
            percents << match.captured(1).toInt();
    }
    ASSERT_EQ(percents.size(), 3);
    ASSERT_EQ(progress.size(), 4);
    for (int i = 0; i < 3; ++i) {
        EXPECT_EQ(progress[i].sender, adapter());
        EXPECT_EQ(progress[i].fileSize, total);
        EXPECT_EQ(progress[i].justCompleted, total / 100 * percents[i]);
    }
    EXPECT_EQ(progress[3].fileSize, 1) << "the closing progress";
    EXPECT_EQ(progress[3].justCompleted, total);
}

// Stored names that lead out of the target folder are never asked for; the rest are extracted
// and the operation ends without "OK".
TEST_F(SqxTest, NamesLeadingOutOfTheTargetAreNotAskedFor)
{
    const QString archive = makeArchive(
        "evil.sqx",
        {{'F', "../evil.txt", "x"}, {'F', "good.txt", "fine"}, {'F', "a/../../evil2.txt", "y"}});
    dir->OpenArchive(archive);
    clearRecords();
    extractAllTo(root + "out/");
    EXPECT_EQ(listedToModule(), QStringList({"good.txt"}));
    EXPECT_TRUE(QFileInfo::exists(root + "out/good.txt"));
    EXPECT_FALSE(QFileInfo::exists(root + "evil.txt"));
    EXPECT_TRUE(anyMessageContains("leads outside the target folder"));
    EXPECT_EQ(count("OK"), 0);
}

// The callback answers the module's overwrite question through AskOverwrite: 2 replaces, 1
// keeps; a "to all" answer is given once and holds for every later file.
TEST_F(SqxTest, OverwriteQuestionsAreAnsweredThroughAskOverwrite)
{
    struct Case
    {
        const char *what;
        bool overwrite;
        bool toAll;
        int questions;
        QList<int> answers;
    };
    const QList<Case> cases = {
        {"no to all", false, true, 1, {1, 1, 1}},
        {"yes to all", true, true, 1, {2, 2, 2}},
        {"no each time", false, false, 3, {1, 1, 1}},
        {"yes each time", true, false, 3, {2, 2, 2}},
    };
    const QString archive = threeFiles();
    const QString target = root + "out/";
    const QStringList files = {"docs/one.txt", "docs/deep/two.txt", "three.bin"};
    for (const Case &c : cases) {
        SCOPED_TRACE(c.what);
        for (const QString &file : files)
            TestSupport::writeFile(target + file, "old");
        dir->OpenArchive(archive);
        dir->OverwriteAll = 0;
        clearRecords();
        QStringList asked;
        dir->OnCOverwrite = [&](void *, const QString &name, bool &overwrite, bool &toAll) {
            asked << name;
            overwrite = c.overwrite;
            toAll = c.toAll;
        };
        extractAllTo(target);
        EXPECT_EQ(asked.size(), c.questions);
        if (!asked.isEmpty()) {
            EXPECT_EQ(asked.first(), target + "docs/one.txt");
        }
        EXPECT_EQ(answers(SqxReasonFileExists), c.answers);
        for (const QString &file : files)
            EXPECT_EQ(TestSupport::readFile(target + file) == "old", !c.overwrite) << s(file);
        EXPECT_EQ(count("OK"), 1);
    }
}

// A name the module gives in an overwrite question is only agreed to below the target folder.
TEST_F(SqxTest, OverwriteOfAFileOutsideTheTargetIsRefused)
{
    const QString target = root + "out/";
    const QList<QPair<QString, bool>> cases = {
        {root + "elsewhere/docs/one.txt", false},
        {target + "../elsewhere.txt", false},
        {"../elsewhere.txt", false},
        {"/etc/passwd", false},
        {target + "docs/one.txt", true},
        {"docs/one.txt", true},
    };
    const QString archive = makeArchive("one.sqx", {{'F', "docs/one.txt", "new"}});
    for (const auto &[name, allowed] : cases) {
        SCOPED_TRACE(s(name));
        TestSupport::writeFile(target + "docs/one.txt", "old");
        dir->OpenArchive(archive);
        clearRecords();
        control("overwriteName", name);
        QStringList asked;
        dir->OnCOverwrite = [&](void *, const QString &file, bool &overwrite, bool &) {
            asked << file;
            overwrite = true;
        };
        extractAllTo(target);
        EXPECT_EQ(answers(SqxReasonFileExists), QList<int>({allowed ? 2 : 1}));
        EXPECT_EQ(asked, allowed ? QStringList({target + "docs/one.txt"}) : QStringList());
        EXPECT_EQ(count("OK"), allowed ? 1 : 0);
        EXPECT_EQ(anyMessageContains("leads outside the target folder"), !allowed);
    }
}

// The module asks for an encrypted entry's password; the answer is copied into its buffer, an
// empty answer or no handler answers 0. The password never appears in a message.
TEST_F(SqxTest, PasswordIsAskedAndPassedToTheModule)
{
    struct Case
    {
        const char *what;
        bool handler;
        QString answer;
        int answerToModule;
        int failure; // the module's result; 0 for success
    };
    const QList<Case> cases = {
        {"right password", true, "sesame", 1, 0},
        {"wrong password", true, "open up", 1, 22},
        {"empty answer", true, "", 0, 21},
        {"nobody to ask", false, "", 0, 21},
    };
    const QString archive = makeArchive(
        "locked.sqx", {{'F', "plain.txt", "open"}, {'F', "secret.txt", "hidden", "sesame"}});
    for (const Case &c : cases) {
        SCOPED_TRACE(c.what);
        dir->OpenArchive(archive);
        clearRecords();
        QStringList asked;
        if (c.handler)
            dir->OnCPassword = [&](void *sender, const QString &arc, const QString &file,
                                   QString &password) {
                EXPECT_EQ(sender, adapter());
                asked << arc + "|" + file;
                password = c.answer;
            };
        else
            dir->OnCPassword = nullptr;
        const QString target = root + "out-" + QString::number(&c - cases.data()) + "/";
        extractAllTo(target);
        EXPECT_EQ(asked, c.handler ? QStringList({archive + "|"}) : QStringList());
        EXPECT_EQ(answers(SqxReasonPassword), QList<int>({c.answerToModule}));
        if (c.answerToModule == 1) {
            EXPECT_EQ(logLines("callback reason=3").value(0).section(" password=", 1), c.answer);
        }
        EXPECT_EQ(QFileInfo::exists(target + "secret.txt"), c.failure == 0);
        EXPECT_EQ(unknownErrors(), c.failure ? QList<int>({c.failure}) : QList<int>());
        EXPECT_EQ(count("OK"), c.failure ? 0 : 1);
        EXPECT_FALSE(anyMessageContains("sesame"));
        EXPECT_FALSE(anyMessageContains("open up"));
    }
}

// Each file once, in the order first met, however many specs name it; the compression record
// as the module receives it; "Compressing" and "Re-Compressing" messages.
TEST_F(SqxTest, AddPassesEachFileOnceWithTheCompressionRecord)
{
    const QString src = root + "src/";
    for (const char *name : {"a.txt", "B.txt", "b.txt", "c.dat", "sub/d.txt"})
        TestSupport::writeFile(src + name, QByteArray("content of ") + name);
    const QString archive = root + "new.sqx";
    dir->OpenArchive(archive);
    clearRecords();
    dir->AddOptions.Files = {src + "a.txt", src + "*.txt", src + "../src/a.txt"};
    dir->AddOptions.Recurse = true;
    dir->Add();

    // The listings after the add put "*.*" last.
    const QStringList passed = listedToModule().filter(QRegularExpression("^(?!\\*\\.\\*$)"));
    ASSERT_EQ(passed.size(), 4) << s(passed.join(", "));
    EXPECT_EQ(passed[0], src + "a.txt") << "in the order first met";
    QStringList rest = passed.mid(1, 3);
    rest.sort();
    EXPECT_EQ(rest, QStringList({src + "B.txt", src + "b.txt", src + "sub/d.txt"}))
        << "files that differ only in case are different files here";
    EXPECT_EQ(logLines("add "),
              QStringList({"add size=3740 dictionary=3 at16=4 at32=1 password= clean=1"}));
    EXPECT_EQ(count("Compressing a.txt"), 1);
    for (const Message &m : messages)
        if (m.text.startsWith("Compressing")) {
            EXPECT_EQ(m.errCode, MsgCompressing);
        }
    EXPECT_EQ(count("OK"), 1);
    EXPECT_EQ(dir->Count(), 4) << "listed again after the add";
    EXPECT_FALSE(dir->Items[0].Encrypted);

    // The same file again replaces it; with a password it is stored encrypted.
    clearRecords();
    dir->AddOptions.Files = {src + "a.txt"};
    dir->AddOptions.Encrypt = true;
    dir->AddOptions.Password = "sesame";
    dir->Add();
    EXPECT_EQ(count("Re-Compressing a.txt"), 1);
    EXPECT_EQ(logLines("add "),
              QStringList({"add size=3740 dictionary=3 at16=4 at32=1 password=sesame clean=1"}));
    EXPECT_EQ(dir->Count(), 4);
    const int a = dir->IndexOfEntry(RemoveDrive(src) + "a.txt");
    ASSERT_GE(a, 0);
    EXPECT_TRUE(dir->Items[a].Encrypted);
    EXPECT_FALSE(anyMessageContains("sesame"));
    EXPECT_EQ(openLists(), 0);
}

// An archive that a failed add was to create is removed; one that was there before is not.
TEST_F(SqxTest, FailedAddRemovesTheArchiveItCreated)
{
    TestSupport::writeFile(root + "src/new.txt", "new");
    for (const bool existed : {false, true}) {
        SCOPED_TRACE(existed ? "archive existed" : "new archive");
        const QString archive = existed ? threeFiles() : root + "created.sqx";
        dir->OpenArchive(archive);
        clearRecords();
        control("late:SqxAddFiles", "9");
        dir->AddOptions.Files = {root + "src/new.txt"};
        dir->Add();
        EXPECT_EQ(unknownErrors(), QList<int>({9}));
        EXPECT_EQ(count("OK"), 0);
        EXPECT_EQ(QFileInfo::exists(archive), existed);
    }
}

// Deleting with ExtractAll passes every entry to the module, which reports each; the archive
// is listed again afterwards.
TEST_F(SqxTest, DeleteWithExtractAllPassesEveryEntry)
{
    dir->OpenArchive(threeFiles());
    clearRecords();
    dir->ExtractOptions.ExtractAll = true;
    dir->Delete();
    const QStringList passed = listedToModule();
    ASSERT_EQ(passed.size(), 4);
    EXPECT_EQ(passed.mid(0, 3), QStringList({"docs/one.txt", "docs/deep/two.txt", "three.bin"}));
    EXPECT_EQ(logLines("delete "),
              QStringList({"delete size=828 extract=0 folders=1 temp= target= clean=1"}));
    for (const char *name : {"one.txt", "two.txt", "three.bin"}) {
        const auto it = std::find_if(messages.cbegin(), messages.cend(), [&](const Message &m) {
            return m.text == QStringLiteral("Deleting %1").arg(name);
        });
        ASSERT_NE(it, messages.cend()) << name;
        EXPECT_EQ(it->errCode, MsgDeleting);
    }
    int deleteTicks = 0;
    for (const Progress &p : progress)
        deleteTicks += (p.fileSize == 1 && p.justCompleted == 1) ? 1 : 0;
    EXPECT_GE(deleteTicks, 3);
    EXPECT_EQ(count("OK"), 1);
    EXPECT_EQ(dir->Count(), 0);

    // Nothing selected and no ExtractAll: the module is not asked to delete anything.
    dir->OpenArchive(threeFiles());
    clearRecords();
    dir->ExtractOptions.ExtractAll = false;
    dir->Delete();
    EXPECT_TRUE(logLines("delete ").isEmpty());
    EXPECT_EQ(dir->Count(), 3);
}

// Exactly one "OK" after each operation that succeeded; after a failure the module's result as
// "Unknown error" and no "OK", while the closing progress still comes.
TEST_F(SqxTest, OneOkPerSuccessfulOperationAndNoneAfterAFailure)
{
    enum class Op { Extract, Test, Add, Delete };
    struct Case
    {
        const char *what;
        Op op;
        const char *function; // the one that fails
        const char *message;  // one of the messages a success brings
        int errCode;
    };
    const QList<Case> cases = {
        {"extract", Op::Extract, "SqxExtractFiles", "Extracting one.txt", MsgEntryOk},
        {"test", Op::Test, "SqxTestFiles", "Testing one.txt", MsgTesting},
        {"add", Op::Add, "SqxAddFiles", "Compressing new.txt", MsgCompressing},
        {"delete", Op::Delete, "SqxDeleteFiles", "Deleting one.txt", MsgDeleting},
        {"extract, file list refused", Op::Extract, "SqxAddFileList", "Extracting one.txt",
         MsgEntryOk},
    };
    TestSupport::writeFile(root + "src/new.txt", "new");
    int run = 0;
    for (const Case &c : cases) {
        for (const int result : {0, 7}) {
            SCOPED_TRACE(std::string(c.what) + (result ? " failing" : " succeeding"));
            const QString archive = threeFiles();
            dir->OpenArchive(archive);
            clearRecords();
            if (result)
                control(QStringLiteral("result:%1").arg(c.function).toUtf8().constData(),
                        QString::number(result));
            dir->ExtractOptions.ExtractAll = true;
            dir->ExtractOptions.ExtractTo = root + "out-" + QString::number(++run) + "/";
            dir->AddOptions.Files = {root + "src/new.txt"};
            switch (c.op) {
            case Op::Extract:
                dir->Extract();
                break;
            case Op::Test:
                dir->Test();
                break;
            case Op::Add:
                dir->Add();
                break;
            case Op::Delete:
                dir->Delete();
                break;
            }
            control("reset");
            const auto message =
                std::find_if(messages.cbegin(), messages.cend(),
                             [&](const Message &m) { return m.text == c.message; });
            if (result) {
                EXPECT_EQ(message, messages.cend());
            } else {
                ASSERT_NE(message, messages.cend());
                EXPECT_EQ(message->errCode, c.errCode);
                EXPECT_EQ(message->type, MtInformation);
            }
            EXPECT_EQ(count("OK"), result ? 0 : 1);
            EXPECT_EQ(unknownErrors(), result ? QList<int>({result}) : QList<int>());
            const auto closing = std::find_if(progress.cbegin(), progress.cend(),
                                              [](const Progress &p) { return p.fileSize == 1; });
            EXPECT_NE(closing, progress.cend()) << "the closing progress";
            EXPECT_EQ(openLists(), 0);
        }
    }
}

// A listing the module fails shows nothing and says so once.
TEST_F(SqxTest, FailedListingShowsNothing)
{
    for (const char *function : {"SqxListFiles", "SqxAddFileList"}) {
        SCOPED_TRACE(function);
        const QString archive = threeFiles();
        clearRecords();
        control(QStringLiteral("result:%1").arg(function).toUtf8().constData(), "42");
        dir->OpenArchive(archive);
        EXPECT_EQ(dir->Count(), 0);
        EXPECT_EQ(unknownErrors(), QList<int>({42}));
        EXPECT_EQ(openLists(), 0);
        dir->CloseArchive();
    }
}

// A module that lacks one of the thirteen functions (here one the adapter never calls) is not
// used at all: each operation reports "Unknown error" with -1, and never "OK".
TEST_F(SqxTest, ModuleLackingOneFunctionIsNotUsed)
{
    struct Case
    {
        const char *what;
        std::function<void(TCakDir2 &, const QString &archive)> run;
        int reports; // test and delete go on after the failed load, as documented
    };
    TestSupport::writeFile(root + "src/new.txt", "new");
    const QList<Case> cases = {
        {"list", [](TCakDir2 &d, const QString &archive) { d.OpenArchive(archive); }, 1},
        {"extract", [](TCakDir2 &d, const QString &) { d.Extract(); }, 1},
        {"test", [](TCakDir2 &d, const QString &) { d.Test(); }, 2},
        // Add and delete list the archive again afterwards, which fails the same way.
        {"add", [](TCakDir2 &d, const QString &) { d.Add(); }, 1 + 1},
        {"delete", [](TCakDir2 &d, const QString &) { d.Delete(); }, 2 + 1},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.what);
        const QString archive = threeFiles();
        Folders::setProgramFolderOverride(QStringLiteral(SQX_MODULE_FOLDER));
        dir->OpenArchive(archive);
        ASSERT_EQ(dir->Count(), 3);
        Folders::setProgramFolderOverride(QStringLiteral(SQX_INCOMPLETE_MODULE_FOLDER));
        ASSERT_TRUE(dir->CanHandle(archive, _OpList)) << "the module file is there";
        clearRecords();
        dir->ExtractOptions.ExtractAll = true;
        dir->ExtractOptions.ExtractTo = root + "out/";
        dir->AddOptions.Files = {root + "src/new.txt"};
        c.run(*dir, archive);
        EXPECT_EQ(unknownErrors(), QList<int>(c.reports, -1));
        EXPECT_EQ(count("OK"), 0);
        EXPECT_TRUE(moduleLog().isEmpty()) << "the complete module was not called";
    }
}

// Stop makes the callback answer 0: the module ends the operation, which reports its result and
// no "OK". The next operation runs normally.
TEST_F(SqxTest, StopEndsTheOperationThroughTheCallback)
{
    dir->OpenArchive(threeFiles());
    clearRecords();
    onProgress = [this] { dir->setStop(true); };
    const QString target = root + "out/";
    extractAllTo(target);
    onProgress = nullptr;
    EXPECT_TRUE(QFileInfo::exists(target + "docs/one.txt")) << "written before the stop";
    EXPECT_FALSE(QFileInfo::exists(target + "docs/deep/two.txt"));
    EXPECT_EQ(answers(SqxReasonExtracting), QList<int>({1, 0}));
    EXPECT_EQ(unknownErrors(), QList<int>({20})) << "the module's own code for a stop";
    EXPECT_EQ(count("OK"), 0);

    clearRecords();
    extractAllTo(target);
    EXPECT_TRUE(QFileInfo::exists(target + "docs/deep/two.txt"));
    EXPECT_EQ(count("OK"), 1);
}

// What a handler throws while the module runs does not unwind through the module: the module is
// told to stop, cleans up, and the exception reaches the caller afterwards.
TEST_F(SqxTest, ExceptionFromAHandlerWaitsForTheModule)
{
    const QString target = root + "out/";
    TestSupport::writeFile(target + "docs/one.txt", "old");
    dir->OpenArchive(threeFiles());
    clearRecords();
    dir->OnCOverwrite = [](void *, const QString &, bool &, bool &) {
        throw EUserCancel(QStringLiteral("cancelled"));
    };
    EXPECT_THROW(extractAllTo(target), EUserCancel);
    EXPECT_EQ(answers(SqxReasonFileExists), QList<int>({0}));
    EXPECT_EQ(openLists(), 0);
    EXPECT_FALSE(QFileInfo::exists(target + "three.bin"));
}

} // namespace
