// Reading a script and expanding its command templates: placeholders, nesting and its bounds,
// words and quotes, and outside values that stay one piece.

#include "adapters/extension/ExtensionScript.h"
#include "tests/support/TestSupport.h"

#include <QTemporaryDir>
#include <gtest/gtest.h>

namespace {

// The [paths] keys are written in mixed case, so every case shows they are read without regard to
// case. Callers append their own [Commands] and [Strings] sections.
ExtensionScript scriptWith(const QTemporaryDir &dir, const QByteArray &commandsAndStrings)
{
    const QString path = dir.path() + "/TEST.INI";
    TestSupport::writeFile(path, "[paths]\nexepath=/usr/bin/packer\nUnExePath=/usr/bin/unpacker\n" +
                                     commandsAndStrings);
    return ExtensionScript(path);
}

TEST(ExtensionScript, ExpandsCommandTemplates)
{
    // Several values contain blanks, to show that an expanded value stays one argument.
    ScriptValues values;
    values.archiveName = "/data/my archive";
    values.archiveExt = ".ace";
    values.extractTo = "/out dir/";
    values.fileToExtract = "docs/read me.txt";
    values.fileToDelete = "old.txt";
    values.addFile = "new.txt";
    values.password = "se cret";
    values.encrypt = true;

    struct Case
    {
        const char *what;
        QByteArray ini; // [Commands] TEST= and anything after it
        QString program;
        QStringList arguments;
        QString parameterText;
    };
    // Arguments are split at the blanks of the script text, not at blanks inside values. When a
    // program is named, parameterText starts with a blank. "%%" expands to nothing, so it adds a
    // blank to the text but no argument. In the length case, eight levels that each hold four
    // copies of the next, ending in 32 characters, would come to 4^7 × 32 = 524288 characters, and
    // the expansion is refused before that.
    const Case cases[] = {
        {"the extraction template",
         "TEST=%UNEXEPATH% e %ARCHIVE-NAME%%ARCHIVE-EXT% %EXTRACTTO%",
         "/usr/bin/unpacker",
         {"e", "/data/my archive.ace", "/out dir/"},
         " e /data/my archive.ace /out dir/"},
        {"the operation texts",
         "TEST=%EXEPATH% x %FILE2EXTR% %FILE2DEL% %ADDFILE% %FILE2ADD%",
         "/usr/bin/packer",
         {"x", "docs/read me.txt", "old.txt", "new.txt", "new.txt"},
         " x docs/read me.txt old.txt new.txt new.txt"},
        {"a lone % spoils the whole command",
         "TEST=%EXEPATH% x 50%",
         "/usr/bin/packer",
         {"Error!"},
         "Error!"},
        {"user strings expand in turn",
         "TEST=%EXEPATH% %FLAGS% a\n[Strings]\nFLAGS=-m%LEVEL% -r\nlevel=5",
         "/usr/bin/packer",
         {"-m5", "-r", "a"},
         " -m5 -r a"},
        {"an unknown name is empty",
         "TEST=%EXEPATH% a%NOTHING%b %% c",
         "/usr/bin/packer",
         {"ab", "c"},
         " ab  c"},
        {"a name that holds itself is refused",
         "TEST=%EXEPATH% %LOOP%\n[Strings]\nLOOP=x%LOOP%",
         "/usr/bin/packer",
         {"Error!"},
         "Error!"},
        {"names that hold each other are refused",
         "TEST=%EXEPATH% %A%\n[Strings]\nA=%B%\nB=%A%",
         "/usr/bin/packer",
         {"Error!"},
         "Error!"},
        {"a command that names itself is refused",
         "TEST=%EXEPATH% %TEST%",
         "/usr/bin/packer",
         {"Error!"},
         "Error!"},
        {"doubling at every level stops at the length bound",
         "TEST=%EXEPATH% %A%\n[Strings]\nA=%B%%B%%B%%B%\nB=%C%%C%%C%%C%\nC=%D%%D%%D%%D%\n"
         "D=%E%%E%%E%%E%\nE=%F%%F%%F%%F%\nF=%G%%G%%G%%G%\nG=%H%%H%%H%%H%\n"
         "H=xxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxx",
         "/usr/bin/packer",
         {"Error!"},
         "Error!"},
        {"another command's template",
         "TEST=%LIST% -v\nLIST=%EXEPATH% l",
         "/usr/bin/packer",
         {"l", "-v"},
         " l -v"},
        {"OPTIONS is a blank and the password switch when encrypting",
         "TEST=%EXEPATH% a%OPTIONS% %ARCHIVE-NAME%\n[Strings]\nUSEPASSWORD=-p%PASSWORD%",
         "/usr/bin/packer",
         {"a", "-pse cret", "/data/my archive"},
         " a -pse cret /data/my archive"},
        {"quotes group script text and may hold nothing",
         "TEST=%EXEPATH% \"%FILE2EXTR%\" \"a b\" \"\"",
         "/usr/bin/packer",
         {"docs/read me.txt", "a b", ""},
         " \"docs/read me.txt\" \"a b\" \"\""},
        {"a quoted value in the file loses its quotes",
         "TEST=\"%EXEPATH% l\"",
         "/usr/bin/packer",
         {"l"},
         " l"},
        {"no program named",
         "TEST=l %ARCHIVE-NAME%",
         "",
         {"l", "/data/my archive"},
         "l /data/my archive"},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.what);
        QTemporaryDir dir;
        // The heading is upper case here, while the reading test uses lower case.
        const ExtensionScript script = scriptWith(dir, "[COMMANDS]\n" + c.ini + "\n");
        const ScriptCommand command = script.expand(_OpTest, values);
        EXPECT_EQ(command.program, c.program);
        EXPECT_EQ(command.arguments, c.arguments);
        EXPECT_EQ(command.parameterText, c.parameterText);
        // malformed is true exactly when the parameter text is Error!.
        EXPECT_EQ(command.malformed, c.parameterText == "Error!");
    }
}

TEST(ExtensionScript, OutsideValuesAreNeverReadForPlaceholdersOrSplit)
{
    QTemporaryDir dir;
    const ExtensionScript script =
        scriptWith(dir, "[Commands]\nTEST=%EXEPATH% x %FILE2EXTR%\n[Strings]\nX=bad\n");
    ScriptValues values;
    // The value contains %, a name known to [Strings], a path placeholder, quotes and a shell
    // command, yet it must come through as one unchanged argument.
    values.fileToExtract = "100% %X% %EXEPATH% \"q\" ; rm -rf ~";
    const ScriptCommand command = script.expand(_OpTest, values);
    EXPECT_EQ(command.program, "/usr/bin/packer");
    EXPECT_EQ(command.arguments, (QStringList{"x", values.fileToExtract}));
}

TEST(ExtensionScript, OptionsStayEmptyWithoutPasswordOrEncryption)
{
    QTemporaryDir dir;
    const ExtensionScript script = scriptWith(
        dir, "[Commands]\nTEST=%EXEPATH% a%OPTIONS%\n[Strings]\nUSEPASSWORD=-p%PASSWORD%\n");
    ScriptValues values;
    values.password = "secret";
    values.encrypt = false;
    // %OPTIONS% expands only when there is both a password and the encrypt flag, so with either
    // one missing it adds nothing.
    EXPECT_EQ(script.expand(_OpTest, values).arguments, QStringList{"a"});
    values.password.clear();
    values.encrypt = true;
    EXPECT_EQ(script.expand(_OpTest, values).arguments, QStringList{"a"});
}

TEST(ExtensionScript, ReadsFeaturesModeAndInfoWithoutRegardToCase)
{
    QTemporaryDir dir;
    const QString path = dir.path() + "/X.INI";
    // "DELETE = 1 " has blanks around the key and value and still enables deleting. Values such as
    // 2 and yes do not enable anything.
    TestSupport::writeFile(path, "[features]\nlist=1\nExtract=2\nadd=yes\nDELETE = 1 \n"
                                 "[commands]\nmode=1\n");
    const ExtensionScript script(path);
    EXPECT_TRUE(script.enables(_OpList));
    EXPECT_FALSE(script.enables(_OpExtract)); // only 1 enables
    EXPECT_FALSE(script.enables(_OpAdd));
    EXPECT_TRUE(script.enables(_OpDelete));
    EXPECT_FALSE(script.enables(_OpTest)); // absent
    EXPECT_FALSE(script.enables(_OpRename));
    EXPECT_EQ(script.mode(), 1);
    EXPECT_EQ(script.download(), "<none>");

    // A script file that does not exist enables nothing and gives mode 0.
    const ExtensionScript missing(dir.path() + "/none.ini");
    EXPECT_FALSE(missing.enables(_OpList));
    EXPECT_EQ(missing.mode(), 0);
}

} // namespace
