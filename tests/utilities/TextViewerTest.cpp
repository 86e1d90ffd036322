// The text viewer: encodings, the partial view of huge files, rich text, word wrap and font
// kept in the settings, save a copy, print to PDF, the clipboard and links.

#include "app/utilities/ViewTextForm.h"

#include "engine/KestraError.h"
#include "platform/ScriptedPrompts.h"
#include "tests/support/TestSupport.h"
#include "tests/utilities/QtPrinters.h"
#include "tests/windows/TestHost.h"

#include <QAction>
#include <QClipboard>
#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QGuiApplication>
#include <QLabel>
#include <QMenu>
#include <QPrinter>
#include <QProcess>
#include <QTextEdit>
#include <QtTest/QTest>

using TestSupport::readFile;
using TestSupport::writeFile;

namespace {

QByteArray utf16(const QString &text, bool bigEndian, bool bom)
{
    QByteArray out;
    if (bom)
        out += bigEndian ? QByteArray("\xFE\xFF", 2) : QByteArray("\xFF\xFE", 2);
    for (const QChar c : text) {
        const char high = char(c.unicode() >> 8), low = char(c.unicode() & 0xFF);
        out += bigEndian ? QByteArray(1, high) + QByteArray(1, low)
                         : QByteArray(1, low) + QByteArray(1, high);
    }
    return out;
}

} // namespace

TEST(TextViewer, EncodingsShowReadablyAndSaveBackUnchanged)
{
    const QString sample = QStringLiteral("Perché è così? Größe 5 €\nzweite Zeile");
    struct Case
    {
        const char *name;
        QByteArray bytes;
        const char *encoding;
    };
    const QList<Case> cases = {
        {"utf8", sample.toUtf8(), "UTF-8"},
        {"utf8-bom", "\xEF\xBB\xBF" + sample.toUtf8(), "UTF-8"},
        {"utf16le-bom", utf16(sample, false, true), "UTF-16LE"},
        {"utf16be-bom", utf16(sample, true, true), "UTF-16BE"},
        {"utf16le-no-bom", utf16(sample, false, false), "UTF-16LE"},
        // Windows text: "è" 0xE8 and "€" 0x80 are not UTF-8.
        {"cp1252",
         "Perch\xE9 \xE8 cos\xEC? Gr\xF6\xDF"
         "e 5 \x80\r\nzweite Zeile",
         "Windows-1252"},
    };
    TestHost host;
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        const QString file = host.workFolder() + QString::fromLatin1(c.name) + ".txt";
        writeFile(file, c.bytes);
        TViewTextForm form(host);
        form.FileName = file;
        form.loadFile();
        EXPECT_EQ(form.content().encodingName, QString::fromLatin1(c.encoding));
        EXPECT_EQ(form.editor()->toPlainText(), sample);
        // Changed text goes back in the file's own encoding and line breaks.
        form.editor()->setPlainText(form.editor()->toPlainText());
        form.editor()->document()->setModified(true);
        const QString out = host.workFolder() + "out/";
        QDir().mkpath(out);
        form.saveCopyTo(out);
        EXPECT_EQ(readFile(out + QFileInfo(file).fileName()), c.bytes);
    }
}

TEST(TextViewer, DecodingEdgeCases)
{
    // A zero byte shows as a mark; a lone CR is a line break and is written back as CR.
    TextFileContent zero = TextFileContent::decode(QByteArray("a\0b\rc", 5), false);
    EXPECT_EQ(zero.text, QStringLiteral("a\u2400b\nc"));
    EXPECT_EQ(zero.lineBreak, "\r");
    EXPECT_EQ(zero.encode("x\ny"), QByteArray("x\ry"));
    // A single-byte text given a character Windows-1252 lacks is written as UTF-8.
    TextFileContent latin = TextFileContent::decode("caf\xE9", false);
    EXPECT_EQ(latin.text, QStringLiteral("café"));
    EXPECT_EQ(latin.encode(QStringLiteral("café ∑")), QStringLiteral("café ∑").toUtf8());
    // A partial read ends on a whole line, also when the cut falls inside a UTF-8 character.
    const QByteArray lines = QStringLiteral("èèè\nààà\nùù").toUtf8();
    TextFileContent part = TextFileContent::decode(lines.left(lines.size() - 1), true);
    EXPECT_EQ(part.encodingName, "UTF-8");
    EXPECT_EQ(part.text, QStringLiteral("èèè\nààà\n"));
    EXPECT_EQ(TextFileContent::decode("{\\rtf1 x}", false).kind, TextFileContent::Kind::Rich);
}

// A 500 MB file opens at once with its first part, read-only, and says so; a copy saved from
// it is the whole file.
TEST(TextViewer, HugeFileShowsItsFirstPartQuickly)
{
    TestHost host;
    const QString file = host.workFolder() + "huge.log";
    {
        QFile out(file);
        ASSERT_TRUE(out.open(QIODevice::WriteOnly));
        for (int i = 0; i < 200000; ++i)
            out.write(QByteArray("line ") + QByteArray::number(i) + " of the log\n");
        ASSERT_TRUE(out.resize(500LL * 1000 * 1000)); // the rest is a hole: no disk is used
    }
    QElapsedTimer clock;
    clock.start();
    TViewTextForm form(host);
    form.FileName = file;
    form.loadFile();
    const qint64 loaded = clock.elapsed();
    form.show();
    QCoreApplication::processEvents();
    const qint64 elapsed = clock.elapsed();
    std::cout << "500 MB file: loaded in " << loaded << " ms, shown in " << elapsed << " ms\n";
    EXPECT_LT(elapsed, 15000);
    EXPECT_TRUE(form.content().partial);
    EXPECT_TRUE(form.editor()->isReadOnly());
    EXPECT_TRUE(form.partialNotice()->isVisible());
    EXPECT_LE(form.editor()->document()->characterCount(), TViewTextForm::ShownLimit + 1);
    EXPECT_TRUE(form.editor()->toPlainText().startsWith("line 0 of the log\nline 1 of the log\n"));
    QDir().mkpath(host.workFolder() + "copy");
    form.saveCopyTo(host.workFolder() + "copy/");
    EXPECT_EQ(QFileInfo(host.workFolder() + "copy/huge.log").size(), 500LL * 1000 * 1000);
    form.close();
}

TEST(TextViewer, RichTextThroughTheRtfRoute)
{
    if (!TestSupport::haveTool("unrtf"))
        SKIP_MISSING_PEER() << "unrtf is not installed";
    TestHost host;
    const QString file = host.workFolder() + "letter.rtf";
    writeFile(file, "{\\rtf1\\ansi{\\fonttbl{\\f0 Arial;}}\\f0 Caro {\\b amico}, ecco "
                    "l'archivio.\\par Saluti\\par}");
    TViewTextForm form(host);
    form.FileName = file;
    form.loadFile();
    EXPECT_EQ(form.content().kind, TextFileContent::Kind::Rich);
    const QString shown = form.editor()->toPlainText();
    EXPECT_TRUE(shown.contains("Caro amico, ecco l'archivio.")) << shown.toStdString();
    EXPECT_TRUE(shown.contains("Saluti"));
    EXPECT_TRUE(form.editor()->toHtml().contains("font-weight")); // the bold word stays bold
    // Unchanged: the copy is the RTF itself; changed: a plain RTF document with the new text.
    QDir().mkpath(host.workFolder() + "a");
    QDir().mkpath(host.workFolder() + "b");
    form.saveCopyTo(host.workFolder() + "a/");
    EXPECT_EQ(readFile(host.workFolder() + "a/letter.rtf"), readFile(file));
    form.editor()->setPlainText("Nuovo {testo} è qui");
    form.editor()->document()->setModified(true); // as typing does
    form.saveCopyTo(host.workFolder() + "b/");
    const QByteArray rewritten = readFile(host.workFolder() + "b/letter.rtf");
    EXPECT_TRUE(rewritten.startsWith("{\\rtf1"));
    EXPECT_TRUE(rewritten.contains("Nuovo \\{testo\\} \\u232?")) << rewritten.toStdString();
}

// Word wrap and the font name outlive the window through the settings; the Formato menu shows
// the editor's state when it opens.
TEST(TextViewer, WordWrapAndFontKeptInTheSettings)
{
    TestHost host;
    host.settings().TextView.WordWrap = true;
    const QString file = host.workFolder() + "a.txt";
    writeFile(file, "text\n");
    {
        TViewTextForm form(host);
        form.FileName = file;
        form.show();
        EXPECT_TRUE(form.wordWrap());
        EXPECT_EQ(form.windowTitle(), host.langText(19001));
        emit form.formatMenu()->aboutToShow();
        EXPECT_TRUE(form.wordWrapItem()->isChecked());
        form.wordWrapItem()->trigger();
        EXPECT_FALSE(form.wordWrap());
        QFont font = form.editor()->font();
        font.setFamily("DejaVu Sans Mono");
        form.editor()->setFont(font);
        form.close();
    }
    EXPECT_FALSE(host.settings().TextView.WordWrap);
    EXPECT_EQ(host.settings().TextView.Font, QFont("DejaVu Sans Mono").family());
    TViewTextForm next(host);
    EXPECT_FALSE(next.wordWrap());
    EXPECT_EQ(next.editor()->font().family(), host.settings().TextView.Font);
}

// Each viewer keeps its size and place in config.ini, in a section of its own.
TEST(TextViewer, PlacementKeptInConfigIni)
{
    TestHost host;
    const QString file = host.workFolder() + "p.txt";
    writeFile(file, "p");
    {
        TViewTextForm form(host);
        form.FileName = file;
        form.show();
        form.resize(701, 403);
        QCoreApplication::processEvents();
        form.close();
    }
    EXPECT_TRUE(readFile(host.settingsFolder() + "config.ini").contains("[TViewTextForm]"));
    TViewTextForm again(host);
    again.FileName = file;
    again.show();
    EXPECT_EQ(again.size(), QSize(701, 403));
    again.close();
}

// "Salva in..." asks for a folder (title "Salva file in:") and writes the file there under its
// name; cancelling writes nothing.
TEST(TextViewer, SaveIntoAChosenFolder)
{
    TestHost host;
    ScriptedPrompts prompts;
    ScopedPrompts scope(&prompts);
    const QString file = host.workFolder() + "notes.txt";
    writeFile(file, "uno\ndue\n");
    TViewTextForm form(host);
    form.FileName = file;
    form.loadFile();
    const QString out = host.workFolder() + "out";
    QDir().mkpath(out);
    writeFile(out + "/notes.txt", "old");
    prompts.textAnswers = {std::nullopt, out};
    form.findChild<QAction *>("Salvaconnme1")->trigger();
    EXPECT_EQ(readFile(out + "/notes.txt"), "old");
    form.findChild<QAction *>("Salvaconnme1")->trigger();
    ASSERT_EQ(prompts.asked.size(), 2);
    EXPECT_EQ(prompts.asked[1].kind, "folder");
    EXPECT_EQ(prompts.asked[1].caption, "Salva file in:");
    EXPECT_EQ(readFile(out + "/notes.txt"), "uno\ndue\n");
}

TEST(TextViewer, PrintToPdfHoldsTheText)
{
    if (!TestSupport::haveTool("pdftotext"))
        SKIP_MISSING_PEER() << "pdftotext (poppler-utils) is not installed";
    TestHost host;
    const QString file = host.workFolder() + "readme.txt";
    writeFile(file, "Kestra printed line one\nSecond line: 12345\n");
    TViewTextForm form(host);
    form.FileName = file;
    form.loadFile();
    const QString pdf = host.workFolder() + "out.pdf";
    QPrinter printer(QPrinter::HighResolution);
    printer.setOutputFormat(QPrinter::PdfFormat);
    printer.setOutputFileName(pdf);
    form.printTo(printer);
    EXPECT_EQ(printer.docName(), file);
    ASSERT_TRUE(readFile(pdf).startsWith("%PDF"));
    QProcess text;
    text.start("pdftotext", {pdf, "-"});
    ASSERT_TRUE(text.waitForFinished(30000));
    const QString printed = QString::fromUtf8(text.readAllStandardOutput());
    EXPECT_TRUE(printed.contains("Kestra printed line one")) << printed.toStdString();
    EXPECT_TRUE(printed.contains("Second line: 12345"));
}

TEST(TextViewer, ClipboardCommands)
{
    TestHost host;
    const QString file = host.workFolder() + "c.txt";
    writeFile(file, "copy me");
    TViewTextForm form(host);
    form.FileName = file;
    form.loadFile();
    form.findChild<QAction *>("Selezionautto1")->trigger();
    form.findChild<QAction *>("Copia1")->trigger();
    EXPECT_EQ(QGuiApplication::clipboard()->text(), "copy me");
    form.findChild<QAction *>("Taglia1")->trigger();
    EXPECT_EQ(form.editor()->toPlainText(), "");
    form.findChild<QAction *>("Incolla1")->trigger();
    form.findChild<QAction *>("Incolla1")->trigger();
    EXPECT_EQ(form.editor()->toPlainText(), "copy mecopy me");
}

// A click on an address written in the text hands it to the runner; a click on other text,
// or the end of a selection, does not.
TEST(TextViewer, LinksOpenWithTheRunner)
{
    TestHost host;
    const QString file = host.workFolder() + "links.txt";
    writeFile(file, "Sito: https://example.org/path?q=1. Altro: www.example.com\nniente qui\n");
    TViewTextForm form(host);
    form.FileName = file;
    form.resize(800, 300);
    form.show();
    QStringList opened;
    form.setLinkRunner([&](const QString &link) { opened.append(link); });
    QTextEdit *editor = form.editor();
    const auto pointAt = [&](const QString &word) {
        QTextCursor cursor(editor->document());
        cursor.setPosition(int(editor->toPlainText().indexOf(word)) + 2);
        return editor->cursorRect(cursor).center();
    };
    struct Case
    {
        const char *word;
        const char *link; // empty: no link
    };
    for (const Case &c :
         {Case{"https://", "https://example.org/path?q=1"},
          Case{"path?q", "https://example.org/path?q=1"}, Case{"www.", "http://www.example.com"},
          Case{"niente", ""}, Case{"Sito", ""}}) {
        SCOPED_TRACE(c.word);
        opened.clear();
        EXPECT_EQ(form.linkAt(pointAt(c.word)), QString::fromLatin1(c.link));
        QTest::mouseClick(editor->viewport(), Qt::LeftButton, {}, pointAt(c.word));
        EXPECT_EQ(opened, *c.link ? QStringList{c.link} : QStringList{});
    }
    form.close();
}

// Rich-text anchors open only when they are web or mail addresses.
TEST(TextViewer, OnlyWebAndMailAnchorsAreLinks)
{
    TestHost host;
    TViewTextForm form(host);
    form.resize(600, 300);
    form.show();
    QStringList opened;
    form.setLinkRunner([&](const QString &link) { opened.append(link); });
    form.editor()->setHtml("<p><a href='https://example.org/'>web</a></p>"
                           "<p><a href='file:///bin/sh'>local</a></p>"
                           "<p><a href='payload.sh'>relative</a></p>"
                           "<p><a href='mailto:a@example.org'>mail</a></p>");
    QTextEdit *editor = form.editor();
    for (const auto &[word, link] :
         {std::pair{"web", "https://example.org/"}, std::pair{"local", ""},
          std::pair{"relative", ""}, std::pair{"mail", "mailto:a@example.org"}}) {
        SCOPED_TRACE(word);
        QTextCursor cursor(editor->document());
        cursor.setPosition(int(editor->toPlainText().indexOf(word)) + 1);
        const QPoint at = editor->cursorRect(cursor).center();
        EXPECT_EQ(form.linkAt(at), QString::fromLatin1(link));
        opened.clear();
        QTest::mouseClick(editor->viewport(), Qt::LeftButton, {}, at);
        EXPECT_EQ(opened, *link ? QStringList{link} : QStringList{});
    }
}

TEST(TextViewer, UnreadableFileIsAnError)
{
    TestHost host;
    TViewTextForm form(host);
    form.FileName = host.workFolder() + "missing.txt";
    EXPECT_THROW(form.loadFile(), EInOutError);
    // Shown through ShowFile, it is an error box and no window.
    ScriptedPrompts prompts;
    ScopedPrompts scope(&prompts);
    TViewTextForm::ShowFile(host, host.workFolder() + "missing.txt");
    ASSERT_EQ(prompts.asked.size(), 1);
    EXPECT_TRUE(prompts.asked[0].text.contains("missing.txt"));
}
