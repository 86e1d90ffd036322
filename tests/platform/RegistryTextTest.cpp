// RegistryText: the reader shared by the registry store's own file and .reg files. Each case is
// a text, the dialect, and the key and value lines the reader hands on.

#include "platform/RegistryText.h"

#include <QStringList>
#include <gtest/gtest.h>
#include <vector>

namespace {

// Each case holds a text, the dialect to read it in, the expected return value, and the callbacks
// the reader is expected to make, written as strings.
struct TextCase
{
    const char *name;
    RegistryDialect dialect;
    QString text;
    bool result;
    // "K root|key" or "K- root|key" for key lines, "V name=data" for value lines.
    QStringList seen;
    // Key lines whose values are wanted (by key text); the others answer false.
    QStringList wanted = {"HKEY_CLASSES_ROOT|.abc", "HKEY_CURRENT_USER|Software\\K"};
};

// The handler records each callback as one string. The key callback's return value tells the
// reader whether it wants the value lines that follow, and the return value of readRegistryText is
// passed back through result.
QStringList read(const TextCase &c, bool &result)
{
    QStringList seen;
    RegistryTextHandler handler;
    handler.key = [&](const QString &root, const QString &key, bool remove) {
        const QString text = root + QLatin1Char('|') + key;
        seen << (remove ? QStringLiteral("K- ") : QStringLiteral("K ")) + text;
        // A removed key ("K-") never asks for values, even when it appears in wanted.
        return !remove && c.wanted.contains(text);
    };
    handler.value = [&](const QString &name, const QString &data) {
        seen << QStringLiteral("V ") + name + QLatin1Char('=') + data;
    };
    result = readRegistryText(c.text, c.dialect, handler);
    return seen;
}

TEST(RegistryText, HandsOnKeyAndValueLinesInEachDialect)
{
    const RegistryDialect store = RegistryDialect::Store, reg = RegistryDialect::RegEdit;
    // In the store dialect, lines are taken untrimmed and blanks around '=' make a line
    // unreadable. The data is handed on raw, quotes included, and "@" becomes the empty name. The
    // RegEdit dialect needs a header first and trims lines. A trailing backslash joins the next
    // line without its leading blanks: "25,00,\" plus "   41,00" gives "25,00,41,00".
    const std::vector<TextCase> cases = {
        {"store file as written",
         store,
         "; Kestra registry store\r\n\r\n[HKEY_CLASSES_ROOT\\.abc]\r\n@=\"Abc\"\r\n"
         "\"n\"=\"v\"\r\n\r\n[HKEY_CURRENT_USER]\n",
         true,
         {"K HKEY_CLASSES_ROOT|.abc", "V =\"Abc\"", "V n=\"v\"", "K HKEY_CURRENT_USER|"}},
        {"store: values before any key and below unwanted keys are dropped",
         store,
         "\"early\"=\"x\"\n[HKEY_USERS\\x]\n\"a\"=\"b\"\n[-HKEY_CLASSES_ROOT\\.abc]\n\"c\"=\"d\"\n",
         true,
         {"K HKEY_USERS|x", "K- HKEY_CLASSES_ROOT|.abc"}},
        {"store: no blanks allowed, lines are not trimmed",
         store,
         "[HKEY_CLASSES_ROOT\\.abc]\n\"a\" = \"b\"\n  \"c\"=\"d\"\n@ =\"e\"\n@=\"f\" \n",
         true,
         {"K HKEY_CLASSES_ROOT|.abc", "V =\"f\" "}},
        {"store: a trailing backslash does not join lines",
         store,
         "[HKEY_CLASSES_ROOT\\.abc]\n\"a\"=hex:01,\\\n\"b\"=\"c\"\n",
         true,
         {"K HKEY_CLASSES_ROOT|.abc", "V a=hex:01,\\", "V b=\"c\""}},
        {"regedit: header, trimmed lines, blanks around =, joined lines",
         reg,
         "\r\n  REGEDIT4  \r\n  [HKEY_CURRENT_USER\\Software\\K]  \r\n  \"a\"  =  \"b\"\r\n"
         "@ = dword:1\r\n\"h\"=hex(2):25,00,\\\r\n   41,00\r\n; note\r\n",
         true,
         {"K HKEY_CURRENT_USER|Software\\K", "V a=\"b\"", "V =dword:1", "V h=hex(2):25,00,41,00"}},
        {"regedit: version 5 header and a removed key",
         reg,
         "Windows Registry Editor Version 5.00\n[-HKEY_CLASSES_ROOT\\.abc]\n\"a\"=\"b\"\n",
         true,
         {"K- HKEY_CLASSES_ROOT|.abc"}},
        {"regedit: a file without the header is refused before any line",
         reg,
         "[HKEY_CLASSES_ROOT\\.abc]\n@=\"x\"\n",
         false,
         {}},
        {"regedit: an empty file is refused", reg, "\n  \n", false, {}},
        {"store: no header needed, empty text", store, "", true, {}},
    };
    for (const TextCase &c : cases) {
        SCOPED_TRACE(c.name);
        // result starts as the opposite of the expected value, so the check fails unless
        // readRegistryText actually sets it.
        bool result = !c.result;
        const QStringList seen = read(c, result);
        EXPECT_EQ(result, c.result);
        EXPECT_EQ(seen.join(QLatin1String(" / ")).toStdString(),
                  c.seen.join(QLatin1String(" / ")).toStdString());
    }
}

TEST(RegistryText, QuotedTextsFollowTheDialectsEscapes)
{
    struct QuoteCase
    {
        const char *line;
        int start;
        RegistryDialect dialect;
        std::optional<QString> text;
        int end; // pos after the call, when text is given
    };
    const RegistryDialect store = RegistryDialect::Store, reg = RegistryDialect::RegEdit;
    // Reading starts at the opening quote at pos, and on success pos moves just past the closing
    // quote. For "a\\b\"c"=x the closing quote is at index 8, so pos becomes 9. The store dialect
    // turns \n and \r into line breaks and an unknown escape such as \q into q. The RegEdit
    // dialect turns \n and \r into plain n and r, giving "onentwor". The four failing cases are:
    // no closing quote, a final quote that is escaped, no quote at the start, and a start at the
    // end of the line.
    const std::vector<QuoteCase> cases = {
        {R"("a\\b\"c"=x)", 0, store, QString("a\\b\"c"), 9},
        {R"("a\\b\"c"=x)", 0, reg, QString("a\\b\"c"), 9},
        {R"(x="one\ntwo\r")", 2, store, QString("one\ntwo\r"), 14},
        {R"(x="one\ntwo\r")", 2, reg, QString("onentwor"), 14},
        {R"("\q")", 0, store, QString("q"), 4},
        {R"("")", 0, reg, QString(""), 2},
        {R"("not closed)", 0, reg, std::nullopt, 0},
        {R"("ends in \")", 0, store, std::nullopt, 0},
        {R"(no quote)", 0, store, std::nullopt, 0},
        {R"("a")", 3, reg, std::nullopt, 0},
    };
    for (const QuoteCase &c : cases) {
        SCOPED_TRACE(c.line);
        int pos = c.start;
        const std::optional<QString> text = readRegistryQuoted(c.line, pos, c.dialect);
        ASSERT_EQ(text.has_value(), c.text.has_value());
        if (c.text) {
            EXPECT_EQ(text->toStdString(), c.text->toStdString());
            // pos is checked only when a text is returned. For failing cases its value is not part
            // of the expectation.
            EXPECT_EQ(pos, c.end);
        }
    }
}

} // namespace
