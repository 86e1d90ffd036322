// Language files: GetLangText's line-break rule and "Error", the INFO section, the main window's
// captions, and the two shipped files.

#include "app/settings/LanguageFile.h"
#include "tests/support/TestSupport.h"

#include <QDir>
#include <QFile>
#include <QRegularExpression>
#include <QTemporaryDir>
#include <gtest/gtest.h>
#include <set>

namespace {

TEST(LangText, QuoteEndsLineAndSwallowsSevenCharacters)
{
    struct Case
    {
        const char *raw;
        const char *expected;
    };
    const std::vector<Case> cases = {
        {"plain text", "plain text"},
        {"", ""},
        // The documented shape: line, quote, seven characters, line, quote, seven characters.
        {"first\"+#13#10second\"+#13#10", "first\r\nsecond\r\n"},
        {"a\"1234567\"1234567b", "a\r\n\r\nb"},
        // A tail without a further quote stays as the last line.
        {"one\"+#13#10two", "one\r\ntwo"},
        // Fewer than seven characters after the last quote: all of them are dropped.
        {"end\"abc", "end\r\n"},
        {"\"1234567x", "\r\nx"},
    };
    for (const Case &c : cases)
        EXPECT_EQ(DecodeLangValue(QString::fromUtf8(c.raw)), QString::fromUtf8(c.expected))
            << c.raw;
}

TEST(LangText, ReadsSectionK3LngAndAnswersErrorWhenMissing)
{
    QTemporaryDir dir;
    const QString file = dir.filePath("test.lng");
    TestSupport::writeFile(file,
                           "[INFO]\nVersion=1.2\n[k3lng]\n1044=Niente\n2001=riga\"+#13#10due\n"
                           "[Other]\n1045=wrong section\n");
    struct Case
    {
        QString file;
        int number;
        QString expected;
    };
    const std::vector<Case> cases = {
        {file, 1044, "Niente"}, {file, 2001, "riga\r\ndue"},
        {file, 1045, "Error"}, // present only in another section
        {file, 9999, "Error"},  {dir.filePath("missing.lng"), 1044, "Error"},
    };
    for (const Case &c : cases)
        EXPECT_EQ(GetLangText(c.file, c.number), c.expected) << c.number;

    // Read anew on every call: a changed file shows at once.
    TestSupport::writeFile(file, "[K3Lng]\n1044=Nuovo\n");
    EXPECT_EQ(GetLangText(file, 1044), "Nuovo");
}

TEST(LangText, InfoSectionWithDashesForMissingValues)
{
    QTemporaryDir dir;
    TestSupport::writeFile(dir.filePath("klingon.lng"), "[Info]\nAuthor=Worf\n[K3Lng]\n1=x\n");
    TestSupport::writeFile(dir.filePath("italiano.lng"), "[INFO]\nVersion=3.0\nAuthor=K\n");
    TestSupport::writeFile(dir.filePath("notes.txt"), "[INFO]\n");
    const QList<LanguageInfo> list = ListLanguages(dir.path());
    ASSERT_EQ(list.size(), 2);
    EXPECT_EQ(list[0].Name, "italiano");
    EXPECT_EQ(list[0].Version, "3.0");
    EXPECT_EQ(list[1].Name, "klingon");
    EXPECT_EQ(list[1].Version, "-");
    EXPECT_EQ(list[1].Author, "Worf");
    EXPECT_EQ(list[1].FlagFile, dir.filePath("klingon.bmp"));
}

TEST(LangText, MainWindowCaptionsTakeTheirNumbers)
{
    QTemporaryDir dir;
    const QString file = dir.filePath("n.lng");
    // Every text is its own number, so a caption read from the wrong key shows at once.
    QByteArray content = "[K3Lng]\n";
    for (int n = 1044; n <= 1094; ++n)
        content += QByteArray::number(n) + "=t" + QByteArray::number(n) + "\n";
    content.replace("1070=t1070\n", ""); // one missing text reads "Error"
    TestSupport::writeFile(file, content);

    const MainWindowCaptions c = ReadMainWindowCaptions(file);
    EXPECT_EQ(c.PlaceholderTab, "t1044");
    EXPECT_EQ(c.ToolButtons.front(), "t1045");
    EXPECT_EQ(c.ToolButtons.back(), "t1053");
    EXPECT_EQ(c.MenuHeadings.front(), "t1054");
    EXPECT_EQ(c.MenuHeadings.back(), "t1059");
    EXPECT_EQ(c.FileMenu.back(), "t1066");
    EXPECT_EQ(c.EditMenu[0], "t1067");
    EXPECT_EQ(c.EditMenu[3], "Error");
    EXPECT_EQ(c.ViewMenu.back(), "t1077");
    EXPECT_EQ(c.ActionsMenu.back(), "t1083");
    EXPECT_EQ(c.UtilitiesMenu.back(), "t1089");
    EXPECT_EQ(c.HelpMenu.back(), "t1091");
    EXPECT_EQ(c.RecentFilesItems.back(), "t1093");
    EXPECT_EQ(c.OpenDropDownItem, "t1094");
}

// The shipped files: both languages know the same numbers, every main-window caption is present,
// and line breaks use the quote marker.
TEST(ShippedLanguages, BothFilesHoldTheSameNumbers)
{
    const QString folder = QStringLiteral(KESTRA_SOURCE_DIR "/data/Languages/");
    auto numbers = [](const QString &path) {
        QFile file(path);
        EXPECT_TRUE(file.open(QIODevice::ReadOnly)) << path.toStdString();
        std::set<int> result;
        static const QRegularExpression key(QStringLiteral("^(\\d+)="));
        for (const QByteArray &line : file.readAll().split('\n')) {
            const auto match = key.match(QString::fromUtf8(line));
            if (match.hasMatch())
                result.insert(match.captured(1).toInt());
        }
        return result;
    };
    const std::set<int> italian = numbers(folder + "italiano.lng");
    const std::set<int> english = numbers(folder + "english.lng");
    EXPECT_EQ(italian, english);
    for (int n = 1044; n <= 1094; ++n) {
        EXPECT_NE(GetLangText(folder + "italiano.lng", n), "Error") << n;
        EXPECT_NE(GetLangText(folder + "english.lng", n), "Error") << n;
    }
    EXPECT_EQ(GetLangText(folder + "italiano.lng", 1049), "Estrai");
    EXPECT_EQ(GetLangText(folder + "english.lng", 1049), "Extract");
    EXPECT_EQ(GetLangText(folder + "italiano.lng", 20003).count("\r\n"), 4);
    EXPECT_EQ(ReadLanguageInfo(folder + "english.lng").Version, "3.0");
}

} // namespace
