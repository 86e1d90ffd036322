// The platform stand-ins: folders, prompts, shell info, event pump, module loader, registry
// store and the desktop mail hand-over.

#include "platform/DesktopShell.h"
#include "platform/EventPump.h"
#include "platform/Folders.h"
#include "platform/MimeShellInfo.h"
#include "platform/Prompts.h"
#include "platform/RegistryStore.h"
#include "platform/ScriptedPrompts.h"
#include "platform/ShellInfo.h"
#include "platform/loader/ModuleLoader.h"
#include "tests/support/TestSupport.h"

#include <QCoreApplication>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QTemporaryDir>
#include <gtest/gtest.h>

using TestSupport::readFile;
using TestSupport::writeFile;

namespace {

// Both sides are converted to std::string so that gtest can print them as text when a check fails.
std::string s(const QString &text)
{
    return text.toStdString();
}

// Sets or unsets an environment variable for one scope.
class ScopedEnv
{
public:
    // The constructor records whether the variable was set, and its old value, before changing it.
    // A nullopt value means unset rather than set to an empty string.
    ScopedEnv(const char *name, const std::optional<QByteArray> &value)
        : m_name(name), m_had(qEnvironmentVariableIsSet(name)), m_old(qgetenv(name))
    {
        if (value)
            qputenv(name, *value);
        else
            qunsetenv(name);
    }
    // m_had is what tells "was set to empty" apart from "was unset", since qgetenv returns an
    // empty array for both. The destructor restores whichever of the two held.
    ~ScopedEnv()
    {
        if (m_had)
            qputenv(m_name, m_old);
        else
            qunsetenv(m_name);
    }

private:
    // Only the pointer is kept, so the name must outlive the object. The string literals used here
    // do.
    const char *m_name;
    bool m_had;
    QByteArray m_old;
};

} // namespace

TEST(PlatformFolders, FollowTheEnvironmentAndEndInSlash)
{
    const QString home = qEnvironmentVariable("HOME") + "/";
    struct Case
    {
        const char *variable;
        std::optional<QByteArray> value;
        std::function<QString()> folder;
        QString expected;
    };
    // An unset XDG_CONFIG_HOME and a relative one both fall back to HOME plus ".config/". Every
    // answer ends in exactly one slash, including a TMPDIR that already has one.
    const std::vector<Case> cases = {
        {"XDG_CONFIG_HOME", QByteArray("/srv/conf"), Folders::configHome, "/srv/conf/"},
        {"XDG_CONFIG_HOME", QByteArray("/srv/conf"), Folders::settingsFolder, "/srv/conf/Kestra3/"},
        {"XDG_CONFIG_HOME", std::nullopt, Folders::configHome, home + ".config/"},
        {"XDG_CONFIG_HOME", QByteArray("relative"), Folders::configHome, home + ".config/"},
        {"TMPDIR", QByteArray("/var/tmp/"), Folders::systemTempFolder, "/var/tmp/"},
        {"TMPDIR", std::nullopt, Folders::systemTempFolder, "/tmp/"},
    };
    for (const Case &c : cases) {
        // The variable is changed only for this loop iteration, so each case starts from the real
        // environment.
        ScopedEnv env(c.variable, c.value);
        EXPECT_EQ(s(c.folder()), s(c.expected)) << c.variable;
    }
}

TEST(PlatformFolders, ProgramFolderIsTheExecutablesFolderUnlessOverridden)
{
    EXPECT_EQ(s(Folders::programFolder()), s(QCoreApplication::applicationDirPath() + "/"));
    Folders::setProgramFolderOverride("/opt/kestra");
    EXPECT_EQ(s(Folders::programFolder()), "/opt/kestra/");
    Folders::setProgramFolderOverride("");
    EXPECT_EQ(s(Folders::programFolder()), s(QCoreApplication::applicationDirPath() + "/"));
}

TEST(PlatformFolders, UserFoldersComeFromUserDirsElseHomeNames)
{
    const QString home = qEnvironmentVariable("HOME") + "/";
    // Any user-dirs.dirs is removed first so that the checks below see the fallback names under
    // HOME.
    QFile::remove(Folders::configHome() + "user-dirs.dirs");
    EXPECT_EQ(s(Folders::documentsFolder()), s(home + "Documents/"));
    EXPECT_EQ(s(Folders::desktopFolder()), s(home + "Desktop/"));

    // The entries are written relative to $HOME. The expected results show the variable expanded
    // and a slash added.
    writeFile(Folders::configHome() + "user-dirs.dirs",
              "XDG_DOCUMENTS_DIR=\"$HOME/Carte\"\nXDG_DESKTOP_DIR=\"$HOME/Scrivania\"\n");
    EXPECT_EQ(s(Folders::documentsFolder()), s(home + "Carte/"));
    EXPECT_EQ(s(Folders::desktopFolder()), s(home + "Scrivania/"));
    // The file is removed again so that later folder lookups go back to the fallback names.
    QFile::remove(Folders::configHome() + "user-dirs.dirs");
}

TEST(PlatformPrompts, HeadlessByDefaultAndScriptedWhenInstalled)
{
    using Button = Prompts::Button;
    // With no scripted prompts installed, current() answers None, or no value, to every kind of
    // prompt.
    Prompts &headless = Prompts::current();
    EXPECT_EQ(headless.messageBox("c", "t", Prompts::Icon::Question, {Button::Yes, Button::No}),
              Button::None);
    EXPECT_FALSE(headless.inputBox("c", "p", "d", true).has_value());
    EXPECT_FALSE(headless.openFile("c", "/", "*").has_value());
    EXPECT_FALSE(headless.chooseFolder("c", "/").has_value());

    ScriptedPrompts scripted;
    scripted.buttonAnswers = {Button::Yes, Button::NoToAll};
    // The answers are used up in call order. Buttons serve messageBox, and the text queue serves
    // inputBox, chooseFolder and openFile alike. The nullopt is taken by chooseFolder, so that
    // call gives no value. Once a queue is empty the answer is None or no value.
    scripted.textAnswers = {QString("secret"), std::nullopt, QString("/tmp/x.zip")};
    {
        ScopedPrompts scope(&scripted);
        Prompts &p = Prompts::current();
        EXPECT_EQ(&p, &scripted);
        EXPECT_EQ(
            p.messageBox("Cap", "Overwrite?", Prompts::Icon::Question, {Button::Yes, Button::No}),
            Button::Yes);
        // NoToAll comes back even though only Ok was offered. Queued answers are returned as they
        // stand, without being checked against the buttons.
        EXPECT_EQ(p.messageBox("Cap", "Again?", Prompts::Icon::Question, {Button::Ok}),
                  Button::NoToAll);
        EXPECT_EQ(p.messageBox("Cap", "Queue empty", Prompts::Icon::Error, {Button::Ok}),
                  Button::None);
        EXPECT_EQ(p.inputBox("Password", "Enter it", "", true), std::optional<QString>("secret"));
        EXPECT_FALSE(p.chooseFolder("Folder", "/home").has_value());
        EXPECT_EQ(p.openFile("Open", "/tmp", "*"), std::optional<QString>("/tmp/x.zip"));
        EXPECT_FALSE(p.inputBox("More", "Queue empty", "", false).has_value());
    }
    EXPECT_EQ(&Prompts::current(), &headless);

    struct Expected
    {
        const char *kind;
        const char *caption;
        const char *text;
    };
    const std::vector<Expected> expected = {
        {"message", "Cap", "Overwrite?"},  {"message", "Cap", "Again?"},
        {"message", "Cap", "Queue empty"}, {"input", "Password", "Enter it"},
        {"folder", "Folder", "/home"},     {"file", "Open", "/tmp"},
        {"input", "More", "Queue empty"},
    };
    // Every call is recorded, including those made after the queues ran dry, so seven calls give
    // seven entries. For the folder and file prompts, text holds the starting directory.
    ASSERT_EQ(scripted.asked.size(), qsizetype(expected.size()));
    for (size_t i = 0; i < expected.size(); ++i) {
        EXPECT_EQ(s(scripted.asked[i].kind), expected[i].kind) << i;
        EXPECT_EQ(s(scripted.asked[i].caption), expected[i].caption) << i;
        EXPECT_EQ(s(scripted.asked[i].text), expected[i].text) << i;
    }
    EXPECT_EQ(scripted.asked[0].buttons, QList<Button>({Button::Yes, Button::No}));

    // The main caption is shared state, so it is set back to its earlier text after the check.
    Prompts::setMainCaption("Kestra - a.zip");
    EXPECT_EQ(s(Prompts::mainCaption()), "Kestra - a.zip");
    Prompts::setMainCaption("Kestra");
}

TEST(PlatformShellInfo, GenericNamesUnlessAnotherIsInstalled)
{
    struct Case
    {
        QString ext;
        QString name;
    };
    // The generic name is the extension without its dot, upper-cased, followed by " file". An
    // empty extension or a lone dot gives "File". The 100 x's are cut to 80 characters, and the
    // expected value shows that no suffix remains after the cut.
    const std::vector<Case> cases = {
        {".txt", "TXT file"},
        {"zip", "ZIP file"},
        {"", "File"},
        {".", "File"},
        {"." + QString(100, 'x'), QString(80, 'X')}, // cut to 80 characters
    };
    for (const Case &c : cases) {
        EXPECT_EQ(s(ShellInfo::current().typeName(c.ext)), s(c.name)) << s(c.ext);
    }
    EXPECT_FALSE(ShellInfo::current().iconName(".txt").isEmpty());

    struct Fixed : ShellInfo
    {
        QString typeName(const QString &ext) override { return "Kind of " + ext; }
        QString iconName(const QString &) override { return "fixed"; }
    } fixed;
    // fixed is a local object, so it must be uninstalled with set(nullptr) before it goes out of
    // scope. After that, the generic answers return, such as "RS file".
    ShellInfo::set(&fixed);
    EXPECT_EQ(s(ShellInfo::current().typeName(".rs")), "Kind of .rs");
    ShellInfo::set(nullptr);
    EXPECT_EQ(s(ShellInfo::current().typeName(".rs")), "RS file");
}

// The desktop's names come from the MIME database; extensions it does not know keep the
// generic answer instead of the database's catch-all type.
TEST(PlatformShellInfo, MimeDatabaseNamesKnownKindsOnly)
{
    MimeShellInfo mime;
    EXPECT_EQ(s(mime.iconName(".txt")), "text-plain");
    // The extension is matched regardless of case. For an unknown extension such as ".qqqzz", both
    // the name and the icon fall back to the generic shell info.
    EXPECT_EQ(s(mime.iconName(".PNG")), "image-png");
    EXPECT_NE(s(mime.typeName(".txt")), "TXT file");
    EXPECT_FALSE(mime.typeName(".txt").isEmpty());
    EXPECT_EQ(s(mime.typeName(".qqqzz")), "QQQZZ file");
    EXPECT_EQ(s(mime.iconName(".qqqzz")), s(GenericShellInfo().iconName(".qqqzz")));
    EXPECT_EQ(s(mime.typeName("")), "File");
}

TEST(PlatformEventPump, CallsTheInstalledPumpOnly)
{
    int calls = 0;
    EventPump::pump(); // nothing installed: nothing happens
    // The installed function replaces any earlier one, and installing an empty function turns
    // pumping back into a no-op.
    EventPump::install([&] { ++calls; });
    EventPump::pump();
    EventPump::pump();
    EXPECT_EQ(calls, 2);
    EventPump::install({});
    EventPump::pump();
    EXPECT_EQ(calls, 2);
}

TEST(PlatformModuleLoader, LoadsByFullPathAndFindsSymbols)
{
    // The path comes from a macro defined outside this file. The test stops early if that file is
    // absent.
    const QString path = QStringLiteral(KESTRA_TEST_MODULE);
    ASSERT_TRUE(QFileInfo(path).isFile()) << s(path);

    ModuleLoader loader;
    ASSERT_TRUE(loader.load(path)) << s(loader.errorString());
    EXPECT_TRUE(loader.isLoaded());
    // path() reports the absolute path of the loaded file.
    EXPECT_EQ(s(loader.path()), s(QFileInfo(path).absoluteFilePath()));
    // bind returns the symbol cast to the requested function-pointer type, so it can be called
    // directly.
    const auto answer = loader.bind<int (*)()>("kestra_test_answer");
    ASSERT_NE(answer, nullptr);
    EXPECT_EQ(answer(), 42);
    EXPECT_STREQ(static_cast<const char *>(loader.symbol("kestra_test_name")), "test module");
    EXPECT_EQ(loader.symbol("no_such_symbol"), nullptr);

    // Ownership moves with the object; the moved-from loader holds nothing.
    ModuleLoader moved(std::move(loader));
    // After the move, the source loader reports nothing loaded, and symbol lookups on it return
    // null instead of failing.
    EXPECT_FALSE(loader.isLoaded());
    EXPECT_EQ(loader.symbol("kestra_test_answer"), nullptr);
    ASSERT_TRUE(moved.isLoaded());
    EXPECT_EQ(moved.bind<int (*)()>("kestra_test_answer")(), 42);
    ModuleLoader assigned;
    // Move assignment carries the module over in the same way, and unload() leaves the loader
    // empty again.
    assigned = std::move(moved);
    EXPECT_TRUE(assigned.isLoaded());
    EXPECT_FALSE(moved.isLoaded());
    assigned.unload();
    EXPECT_FALSE(assigned.isLoaded());
    EXPECT_EQ(assigned.symbol("kestra_test_answer"), nullptr);
}

TEST(PlatformModuleLoader, FailsCleanlyOnMissingOrBrokenModules)
{
    QTemporaryDir dir;
    ASSERT_TRUE(dir.isValid());
    writeFile(dir.filePath("broken.so"), "not an ELF file");
    struct Case
    {
        QString path;
        const char *why;
    };
    // A bare library name fails like a missing file, because only the path as given is tried. An
    // empty path also fails.
    const std::vector<Case> cases = {
        {dir.filePath("missing.so"), "missing file"},
        {"libm.so.6", "bare name: never searched for"},
        {dir.filePath("broken.so"), "not a shared object"},
        {"", "empty path"},
    };
    for (const Case &c : cases) {
        ModuleLoader loader;
        // Each failure must leave the loader unloaded, give a non-empty errorString, and answer
        // null to symbol lookups.
        EXPECT_FALSE(loader.load(c.path)) << c.why;
        EXPECT_FALSE(loader.isLoaded()) << c.why;
        EXPECT_FALSE(loader.errorString().isEmpty()) << c.why;
        EXPECT_EQ(loader.symbol("cos"), nullptr) << c.why;
    }
}

namespace {
// Each test gets its own temporary folder. The "conf" subfolder of file() does not exist
// beforehand, so the store has to create it when it saves.
class PlatformRegistryStoreTest : public ::testing::Test
{
protected:
    void SetUp() override { ASSERT_TRUE(m_dir.isValid()); }
    QString file() const { return m_dir.filePath("conf/registry.ini"); }
    QTemporaryDir m_dir;
};
} // namespace

TEST_F(PlatformRegistryStoreTest, KeysIgnoreCaseAndKeepTheirCase)
{
    RegistryStore store(file());
    const RegistryRoot cr = RegistryRoot::ClassesRoot;
    store.setValue(cr, "Kestra3.Zip\\Shell", "Name", "v1");
    store.setValue(cr, "KESTRA3.ZIP\\shell", "NAME", "v2");
    // All three calls name the same key: case differs, and leading and trailing backslashes are
    // ignored. Names keep the case of their first spelling ("Kestra3.Zip", "Shell", "Name"), while
    // the data of the second write, v2, replaces v1.
    store.setValue(cr, "\\kestra3.zip\\SHELL\\", "Other", "v3");

    EXPECT_EQ(store.subKeyNames(cr, ""), QStringList({"Kestra3.Zip"}));
    EXPECT_EQ(store.subKeyNames(cr, "kestra3.zip"), QStringList({"Shell"}));
    EXPECT_EQ(store.valueNames(cr, "kestra3.zip\\shell"), QStringList({"Name", "Other"}));
    EXPECT_EQ(store.value(cr, "kestra3.zip\\shell", "name"), std::optional<QString>("v2"));
    // The empty name refers to the key's default value, which was never set here.
    EXPECT_FALSE(store.value(cr, "kestra3.zip\\shell", "").has_value());
    // Each root holds its own keys, so the same path under CurrentUser does not exist.
    EXPECT_FALSE(store.value(RegistryRoot::CurrentUser, "kestra3.zip\\shell", "name").has_value());
    EXPECT_FALSE(store.keyExists(RegistryRoot::CurrentUser, "Kestra3.Zip"));

    // deleteKey refuses a key that still has sub-keys, an absent key, and the root itself. Here
    // the leaf must go before its parent.
    EXPECT_FALSE(store.deleteKey(cr, "Kestra3.Zip")) << "has a sub-key";
    EXPECT_FALSE(store.deleteKey(cr, "Absent"));
    EXPECT_FALSE(store.deleteKey(cr, ""));
    EXPECT_TRUE(store.deleteKey(cr, "kestra3.zip\\shell"));
    EXPECT_TRUE(store.deleteKey(cr, "kestra3.zip"));
    EXPECT_FALSE(store.keyExists(cr, "Kestra3.Zip"));
}

TEST_F(PlatformRegistryStoreTest, EveryChangeIsSavedAndAnyTextRoundTrips)
{
    const RegistryRoot cu = RegistryRoot::CurrentUser;
    // The names and data contain the characters the file's text relies on: '=', quotes,
    // backslashes, brackets, semicolons, line breaks, non-ASCII text, empty text and padded text.
    // Each must read back unchanged.
    const std::vector<std::pair<QString, QString>> values = {
        {"", "default value"},
        {"@", "a value named @"},
        {"eq=uals", "a=b=c"},
        {"\"quoted\"", "say \"hi\""},
        {"back\\slash", "C:\\dir\\ and \\\\server\\n"},
        {"lines", "one\ntwo\r\nthree\n"},
        {"[section]", "[HKEY_CLASSES_ROOT\\fake]"},
        {"; comment", "; not a comment"},
        {"unicode", QString::fromUtf8("città ✓ 日本")},
        {"empty", ""},
        {"spaces", "  padded  "},
    };
    {
        RegistryStore store(file());
        for (const auto &[name, data] : values)
            store.setValue(cu, "Software\\Kestra", name, data);
        store.createKey(cu, "Software\\Kestra\\Empty Key");
        store.setValue(RegistryRoot::ClassesRoot, ".zip", "", "KESTRA3.zip");
        EXPECT_TRUE(QFileInfo(file()).isFile());
    }
    RegistryStore reloaded(file());
    for (const auto &[name, data] : values) {
        // The key is looked up in a different case from the one it was written in.
        const auto got = reloaded.value(cu, "software\\kestra", name);
        ASSERT_TRUE(got.has_value()) << s(name);
        EXPECT_EQ(s(*got), s(data)) << s(name);
    }
    QStringList names;
    for (const auto &value : values)
        names << value.first;
    // Value names come back in the order they were created, starting with the empty name.
    EXPECT_EQ(reloaded.valueNames(cu, "Software\\Kestra"), names) << "creation order kept";
    EXPECT_TRUE(reloaded.keyExists(cu, "Software\\Kestra\\Empty Key"));
    EXPECT_EQ(reloaded.value(RegistryRoot::ClassesRoot, ".ZIP", ""),
              std::optional<QString>("KESTRA3.zip"));

    // A change by one store reaches another through the file.
    reloaded.deleteValue(cu, "Software\\Kestra", "lines");
    RegistryStore third(file());
    EXPECT_FALSE(third.value(cu, "Software\\Kestra", "lines").has_value());
    // Only registry.ini remains in the folder, so saving leaves no temporary files behind.
    EXPECT_EQ(QDir(QFileInfo(file()).absolutePath()).entryList(QDir::Files),
              QStringList({"registry.ini"}))
        << "no temporary files left behind";
}

TEST_F(PlatformRegistryStoreTest, LoadsLazilyAndReloadsOnRequest)
{
    // early reads nothing at construction. Its first value() call therefore sees the "1" written
    // later by writer. From then on it keeps its loaded copy, so the "2" stays invisible until
    // reload().
    RegistryStore early(file()); // the file does not exist yet
    RegistryStore writer(file());
    writer.setValue(RegistryRoot::CurrentUser, "K", "v", "1");
    EXPECT_EQ(early.value(RegistryRoot::CurrentUser, "K", "v"), std::optional<QString>("1"))
        << "nothing read before first use";
    writer.setValue(RegistryRoot::CurrentUser, "K", "v", "2");
    EXPECT_EQ(early.value(RegistryRoot::CurrentUser, "K", "v"), std::optional<QString>("1"));
    early.reload();
    EXPECT_EQ(early.value(RegistryRoot::CurrentUser, "K", "v"), std::optional<QString>("2"));
}

TEST_F(PlatformRegistryStoreTest, SharedInstanceLivesInTheSettingsFolder)
{
    // instance() always returns the same object. setDefaultPath retargets that object, and an
    // empty path sends it back to the settings folder's file, where the "Shared" key does not
    // exist.
    RegistryStore &store = RegistryStore::instance();
    EXPECT_EQ(s(store.filePath()), s(Folders::settingsFolder() + "registry.ini"));
    RegistryStore::setDefaultPath(file());
    EXPECT_EQ(&RegistryStore::instance(), &store) << "references stay valid";
    EXPECT_EQ(s(store.filePath()), s(file()));
    store.setValue(RegistryRoot::CurrentUser, "Shared", "x", "y");
    EXPECT_EQ(RegistryStore(file()).value(RegistryRoot::CurrentUser, "Shared", "x"),
              std::optional<QString>("y"));
    RegistryStore::setDefaultPath("");
    EXPECT_EQ(s(store.filePath()), s(Folders::settingsFolder() + "registry.ini"));
    EXPECT_FALSE(store.keyExists(RegistryRoot::CurrentUser, "Shared"));
}

TEST(PlatformDesktopShell, ComposeMailAnswersTheToolsStatus)
{
    QTemporaryDir dir;
    ASSERT_TRUE(dir.isValid());
    const QString bin = dir.filePath("bin");
    // The fake tool writes each argument it receives on its own line into the file named by
    // FAKE_ARGS, then exits with status 4. composeMail is expected to return that status.
    writeFile(bin + "/xdg-email", "#!/bin/sh\nprintf '%s\\n' \"$@\" > \"$FAKE_ARGS\"\nexit 4\n");
    QFile::setPermissions(bin + "/xdg-email", QFileDevice::ReadOwner | QFileDevice::ExeOwner);
    // FAKE_ARGS stays set for the whole test so the tool's process inherits it. PATH is narrowed
    // only for the block, so that only the fake tool is found.
    ScopedEnv args("FAKE_ARGS", dir.filePath("args").toUtf8());
    {
        ScopedEnv path("PATH", bin.toUtf8());
        EXPECT_EQ(DesktopShell::composeMail("Sub", "Body", "to@example.org", "/tmp/a.zip"), 4);
    }
    // The arguments are expected in this order, with the recipient last.
    EXPECT_EQ(QString::fromUtf8(readFile(dir.filePath("args"))).split('\n', Qt::SkipEmptyParts),
              QStringList({"--utf8", "--subject", "Sub", "--body", "Body", "--attach", "/tmp/a.zip",
                           "to@example.org"}));
    // With PATH pointing at a folder that does not exist, the tool cannot be found, and the answer
    // is -1.
    ScopedEnv path("PATH", dir.filePath("nothing").toUtf8());
    EXPECT_EQ(DesktopShell::composeMail("Sub", "Body", "", ""), -1);
}

TEST(PlatformDesktopShell, NothingStartsForAMissingFile)
{
    // An empty path or a missing file starts nothing: openDetached returns false and
    // startDefaultApplication returns nullptr.
    EXPECT_FALSE(DesktopShell::openDetached("", {}));
    EXPECT_FALSE(DesktopShell::openDetached("/no/such/file.txt", {}));
    EXPECT_EQ(DesktopShell::startDefaultApplication("/no/such/file.txt", {}), nullptr);
}
