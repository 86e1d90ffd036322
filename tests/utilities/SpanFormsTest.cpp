// The split and join windows: their field checks and messages, the names of what they write,
// and the progress window's "Annulla".

#include "app/utilities/ReadSpanForm.h"
#include "app/utilities/WriteSpanForm.h"

#include "app/windows/ProgressForm.h"
#include "formats/ziputil/ZipVolumes.h"
#include "platform/ScriptedPrompts.h"
#include "tests/support/TestSupport.h"
#include "tests/utilities/QtPrinters.h"
#include "tests/windows/TestHost.h"
#include "tests/ziputil/ZipTestArchives.h"

#include <QDir>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QTimer>

using TestSupport::readFile;
using TestSupport::writeFile;

namespace {

// Builds deterministic pseudo-random bytes: the same seed always gives the same bytes, and
// different seeds give different entry bodies.
QByteArray noise(int size, quint32 seed)
{
    QByteArray out(size, '\0');
    for (int i = 0; i < size; ++i) {
        // quint32 arithmetic wraps modulo 2^32; the top byte of each state is used because the low
        // bits of this step repeat with short periods.
        seed = seed * 1664525u + 1013904223u;
        out[i] = char(seed >> 24);
    }
    return out;
}

// A stored archive of about 3,000 KB.
QByteArray bigArchive()
{
    // Six bodies of 500 KB make 3000 KB of data; headers push the archive just past 3000 KB. Split
    // at 1000 KB that gives four volumes, and at 2000 KB it gives two.
    QList<ZipTest::Entry> entries;
    for (int i = 0; i < 6; ++i)
        entries.push_back({QStringLiteral("part%1.bin").arg(i).toLatin1(),
                           noise(500 * 1024, i),
                           false,
                           i == 2,
                           {}});
    return ZipTest::makeZip(entries).archive;
}

// Sorted by name and including hidden files, so a leftover dot-file in the target folder also
// makes a comparison fail.
QStringList filesIn(const QString &folder)
{
    return QDir(folder).entryList(QDir::Files | QDir::Hidden, QDir::Name);
}

// Flattens every recorded prompt to "caption | text", joined by " / ", so one string comparison
// checks both how many boxes there were and what they said, and a failure prints them.
QString boxes(const ScriptedPrompts &prompts)
{
    QStringList list;
    for (const auto &q : prompts.asked)
        list.append(q.caption + " | " + q.text);
    return list.join(" / ");
}

} // namespace

TEST(WriteSpanForm, FieldsChecksAndVolumeNames)
{
    TestHost host;
    const QString in = host.workFolder() + "in/";
    writeFile(in + "source.zip", bigArchive());
    const qint64 sourceSize = QFileInfo(in + "source.zip").size();
    // Being above 3000 KB makes 5000 a size larger than the archive, and makes 1000 KB split into
    // exactly four volumes.
    ASSERT_GT(sourceSize, 3000 * 1024);

    struct Case
    {
        const char *name;
        const char *outFile;
        const char *dim;
        QStringList written; // files in the target folder afterwards
        bool completion;     // 21011 shown
        bool error;          // an error box
    };
    // Empty name, empty size and a size above the archive do nothing and show no box; a non-number
    // or 0 shows one error. Valid splits number the volumes from 001, keep a .zip extension in its
    // own case, and otherwise keep the whole name and add .zip.
    const QList<Case> cases = {
        {"empty name: nothing", "", "1000", {}, false, false},
        {"empty size: nothing", "big", "", {}, false, false},
        {"size above the archive: nothing", "big", "5000", {}, false, false},
        {"not a number", "big", "10x", {}, false, true},
        {"too small for a header", "big", "0", {}, false, true},
        {"1000 KB into big",
         "big",
         "1000",
         {"big001.zip", "big002.zip", "big003.zip", "big004.zip"},
         true,
         false},
        {"extension kept whatever its case",
         "big.ZIP",
         "1000",
         {"big001.ZIP", "big002.ZIP", "big003.ZIP", "big004.ZIP"},
         true,
         false},
        {"another extension gets .zip",
         "big.dat",
         "2000",
         {"big.dat001.zip", "big.dat002.zip"},
         true,
         false},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        const QString out = host.workFolder() + "out/";
        // Each case starts from an empty target folder, so filesIn sees only what that case wrote.
        QDir(out).removeRecursively();
        QDir().mkpath(out);
        ScriptedPrompts prompts;
        ScopedPrompts scope(&prompts);
        TWriteSpanForm form(host);
        form.show();
        EXPECT_EQ(form.windowTitle(), host.langText(21001));
        // chopped(1) drops the trailing "/" from the answer, so the check after Button2 shows the
        // form adding it back.
        prompts.textAnswers = {in + "source.zip", out.chopped(1)};
        form.findChild<QPushButton *>("Button1")->click();
        EXPECT_EQ(form.InFile()->text(), in + "source.zip");
        // Picking the input also proposes its own folder as the output path.
        EXPECT_EQ(form.OutPath()->text(), in);
        // The size label is whole KB: sourceSize / 1024 with integer division.
        EXPECT_EQ(form.DimLabel()->text(), QStringLiteral("%1 Kb").arg(sourceSize / 1024));
        form.findChild<QPushButton *>("Button2")->click();
        EXPECT_EQ(form.OutPath()->text(), out); // "/" appended
        form.OutFile()->setText(c.outFile);
        form.Dim()->setText(c.dim);
        // Clears the picker prompts, so only the boxes raised by Btn1 are counted.
        prompts.asked.clear();
        form.Btn1()->click();
        EXPECT_EQ(filesIn(out), c.written);
        if (QString(c.name).startsWith("size above")) {
            // The window has to be active and the events processed before focusWidget reflects
            // where the form put the focus.
            form.activateWindow();
            QCoreApplication::processEvents();
            EXPECT_EQ(form.focusWidget(), form.Dim()); // the size field has the focus
        }
        if (c.completion) {
            // A completed split shows exactly one box, with caption 21012 and text 21011, and
            // closes the window.
            EXPECT_EQ(boxes(prompts), host.langText(21012) + " | " + host.langText(21011));
            EXPECT_FALSE(form.isVisible());
            for (const QString &volume : c.written)
                EXPECT_LE(QFileInfo(out + volume).size(), QString(c.dim).toLongLong() * 1024);
        } else {
            EXPECT_EQ(prompts.asked.size(), c.error ? 1 : 0) << boxes(prompts).toStdString();
            EXPECT_TRUE(form.isVisible()); // the window stays for another try
            EXPECT_EQ(form.OutFile()->text(), c.outFile);
        }
        form.close();
    }
    EXPECT_EQ(filesIn(in), QStringList{"source.zip"});
}

// big002.zip is both the source and the name the second volume of "big" at 1000 KB would take,
// since the output folder defaults to the source's folder.
TEST(WriteSpanForm, VolumesNeverReplaceTheArchiveBeingSplit)
{
    TestHost host;
    ScriptedPrompts prompts;
    ScopedPrompts scope(&prompts);
    const QString folder = host.workFolder();
    const QByteArray zip = bigArchive();
    writeFile(folder + "big002.zip", zip);
    TWriteSpanForm form(host);
    form.show();
    prompts.textAnswers = {folder + "big002.zip"};
    form.findChild<QPushButton *>("Button1")->click();
    form.OutFile()->setText("big");
    form.Dim()->setText("1000");
    form.Btn1()->click();
    EXPECT_EQ(prompts.asked.size(), 2); // the picker and the error
    // The source is unchanged and no first volume exists either, so the clash is refused before
    // any volume is written.
    EXPECT_EQ(readFile(folder + "big002.zip"), zip);
    EXPECT_FALSE(QFileInfo::exists(folder + "big001.zip"));
}

TEST(WriteSpanForm, AnnullaStopsAndLeavesNoVolume)
{
    TestHost host;
    ScriptedPrompts prompts;
    ScopedPrompts scope(&prompts);
    QList<ZipTest::Entry> entries;
    // 24 bodies of 1 MiB make an archive large enough that the copy runs the event loop before it
    // ends.
    for (int i = 0; i < 24; ++i)
        entries.push_back(
            {QStringLiteral("p%1").arg(i).toLatin1(), noise(1 << 20, 90 + i), false, false, {}});
    writeFile(host.workFolder() + "in/large.zip", ZipTest::makeZip(entries).archive);
    const QString out = host.workFolder() + "out/";
    QDir().mkpath(out);
    TWriteSpanForm form(host);
    form.show();
    prompts.textAnswers = {host.workFolder() + "in/large.zip", out};
    form.findChild<QPushButton *>("Button1")->click();
    form.findChild<QPushButton *>("Button2")->click();
    form.OutFile()->setText("v");
    form.Dim()->setText("2000");
    // The first turn of the event loop during the copy clicks "Annulla".
    QTimer::singleShot(0, &host.progressForm(), [&host] {
        host.progressForm().findChild<QPushButton *>("cancelButton")->click();
    });
    prompts.asked.clear();
    form.Btn1()->click();
    // A cancel removes the volumes already begun, raises no box, keeps the split window open and
    // hides the progress window.
    EXPECT_TRUE(filesIn(out).isEmpty()) << filesIn(out).join(", ").toStdString();
    EXPECT_TRUE(prompts.asked.isEmpty()) << boxes(prompts).toStdString();
    EXPECT_TRUE(form.isVisible());
    EXPECT_FALSE(host.progressForm().isVisible());
}

TEST(ReadSpanForm, FieldsChecksAndMessages)
{
    TestHost host;
    const QString in = host.workFolder() + "in/";
    QDir().mkpath(in);
    const QByteArray zip = bigArchive();
    writeFile(host.workFolder() + "source.zip", zip);
    // The volumes big001.zip to big004.zip are made directly, without the split window, so the
    // join form is tested on its own.
    ZipVolumes::WriteSpan(host.workFolder() + "source.zip", in + "big.zip", 1000 * 1024);
    ASSERT_TRUE(QFileInfo::exists(in + "big004.zip"));
    const QString out = host.workFolder() + "out";
    QDir().mkpath(out);
    // taken.zip gives the "target exists" cases something to clash with; its content is checked
    // unchanged after every case.
    writeFile(out + "/taken.zip", "keep");

    struct Case
    {
        const char *name;
        bool pickSource;
        const char *outFile;
        QString box;         // "caption | text" of the one box, empty: none
        const char *written; // file expected in out, empty: none new
    };
    // Text 15009 is the box text when a join is refused and the caption when it completes, so the
    // order of the two halves in box tells those cases apart.
    const QString fill = host.langText(15009);
    const QList<Case> cases = {
        {"no source", false, "joined", host.langText(15012) + " | " + fill, ""},
        {"no name", true, "", host.langText(15012) + " | " + fill, ""},
        {"target exists", true, "taken", host.langText(15011) + " | " + fill, ""},
        {"target exists, named with its extension", true, "taken.zip",
         host.langText(15011) + " | " + fill, ""},
        {"joined", true, "joined", fill + " | " + host.langText(15010), "joined.zip"},
        {"another extension gets .zip", true, "j.dat", fill + " | " + host.langText(15010),
         "j.dat.zip"},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        ScriptedPrompts prompts;
        ScopedPrompts scope(&prompts);
        TReadSpanForm form(host);
        form.show();
        EXPECT_EQ(form.windowTitle(), host.langText(15001));
        if (c.pickSource) {
            // Choosing big001.zip sets the source folder to the volumes' folder; the second answer
            // is the output folder for Button2.
            prompts.textAnswers = {in + "big001.zip", out};
            form.findChild<QPushButton *>("Button1")->click();
            EXPECT_EQ(form.PathFile()->text(), in.chopped(1)); // no "/" added here
            form.findChild<QPushButton *>("Button2")->click();
        }
        form.OutFile()->setText(c.outFile);
        const QStringList before = filesIn(out);
        prompts.asked.clear();
        form.Btn1()->click();
        EXPECT_EQ(boxes(prompts), c.box);
        // An empty written string means that no new file is expected.
        if (*c.written) {
            EXPECT_EQ(form.PathFile()->text(), out + "/"); // the field shows the "/" it got
            QStringList expected = QStringList(before) << c.written;
            expected.sort();
            EXPECT_EQ(filesIn(out), expected);
            EXPECT_EQ(readFile(out + "/" + c.written), zip); // joined byte for byte
            EXPECT_FALSE(form.isVisible());
        } else {
            EXPECT_EQ(filesIn(out), before);
        }
        // Even the cases that name taken or taken.zip leave the existing file as it was.
        EXPECT_EQ(readFile(out + "/taken.zip"), "keep");
    }
}

TEST(ReadSpanForm, AMissingVolumeIsAnErrorAndNoCompletion)
{
    TestHost host;
    ScriptedPrompts prompts;
    ScopedPrompts scope(&prompts);
    const QString in = host.workFolder() + "in/";
    QDir().mkpath(in);
    writeFile(host.workFolder() + "source.zip", bigArchive());
    ZipVolumes::WriteSpan(host.workFolder() + "source.zip", in + "big.zip", 1000 * 1024);
    // Removing a volume in the middle of the series leaves a gap the join must detect.
    QFile::remove(in + "big003.zip");
    TReadSpanForm form(host);
    form.show();
    prompts.textAnswers = {in + "big001.zip"};
    form.findChild<QPushButton *>("Button1")->click();
    form.OutFile()->setText("joined");
    prompts.asked.clear();
    form.Btn1()->click();
    ASSERT_EQ(prompts.asked.size(), 1);
    // The one box is an error, not the completion text.
    EXPECT_NE(prompts.asked[0].text, host.langText(15010));
    // Without Button2 the output folder stays the volumes' folder, so that is where a partial
    // joined.zip would be left.
    EXPECT_FALSE(QFileInfo::exists(in + "joined.zip"));
    EXPECT_TRUE(form.isVisible());
}
