// How console output becomes lines: carriage returns rewrite, line feeds alone end a line, long
// lines are cut, and characters split between blocks stay whole.

#include "adapters/extension/ConsoleLineSplitter.h"

#include <gtest/gtest.h>

namespace {

QStringList split(const QByteArray &output, qsizetype blockSize = 257)
{
    QStringList lines;
    ConsoleLineSplitter splitter(lines);
    for (qsizetype at = 0; at < output.size(); at += blockSize)
        splitter.addBytes(output.constData() + at, qMin(blockSize, output.size() - at));
    splitter.finish();
    return lines;
}

TEST(ConsoleLineSplitter, CutsOutputIntoLinesAsAConsoleShowsThem)
{
    const QString long256(256, QLatin1Char('a'));
    struct Case
    {
        const char *what;
        QByteArray output;
        QStringList lines;
    };
    const Case cases[] = {
        {"CR LF ends lines", "a\r\nb\r\n", {"a", "b", ""}},
        {"a bare CR lets the next line replace the line", "50%\r60%\r\n", {"60%", ""}},
        {"LF alone ends a line", "x\ny\r\n", {"x", "y", ""}},
        {"no line end at all", "tail", {"tail"}},
        {"nothing", "", {""}},
        {"empty lines stay", "a\n\nb\n", {"a", "", "b", ""}},
        {"a long line goes on in a new line", QByteArray(256, 'a') + "bc\n", {long256, "bc", ""}},
        {"a line of exactly the limit adds no empty line",
         QByteArray(256, 'a') + "\r\nz\n",
         {long256, "z", ""}},
        {"UTF-8", "caf\xc3\xa9\n", {QStringLiteral("caf\u00e9"), ""}},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.what);
        EXPECT_EQ(split(c.output), c.lines);
        // The same bytes in blocks of one byte: a line or a character split between reads.
        EXPECT_EQ(split(c.output, 1), c.lines);
    }
}

TEST(ConsoleLineSplitter, TheCallbackSeesEveryEndedLineIncludingRewrites)
{
    QStringList lines;
    QStringList seen;
    ConsoleLineSplitter splitter(lines, [&](const QString &line) { seen << line; });
    splitter.addBytes("10%\r20%\r\ndone\n", 14);
    splitter.finish();
    EXPECT_EQ(seen, (QStringList{"10%", "20%", "done", ""}));
    EXPECT_EQ(lines, (QStringList{"20%", "done", ""}));
}

} // namespace
