// Pictures of the tool windows for a person to look at; only when KESTRA_SHOTS_DIR is set.

#include "app/utilities/ReadSpanForm.h"
#include "app/utilities/RepairForm.h"
#include "app/utilities/ViewImageForm.h"
#include "app/utilities/ViewTextForm.h"
#include "app/utilities/WriteSpanForm.h"

#include "platform/ScriptedPrompts.h"
#include "tests/support/TestSupport.h"
#include "tests/windows/TestHost.h"
#include "tests/ziputil/ZipTestArchives.h"

#include <QDir>
#include <QFile>
#include <QImage>
#include <QLabel>
#include <QLineEdit>
#include <QPainter>
#include <QPushButton>
#include <QRadialGradient>

using TestSupport::writeFile;

// Fills each tool window with sample content and saves its picture under KESTRA_SHOTS_DIR; the
// only checks are that the log file opens and each grab saves.
TEST(UtilityPictures, WrittenWhenAsked)
{
    const QString folder = qEnvironmentVariable("KESTRA_SHOTS_DIR");
    if (folder.isEmpty())
        GTEST_SKIP() << "KESTRA_SHOTS_DIR is not set";
    QDir().mkpath(folder);
    TestHost host;
    ScriptedPrompts prompts;
    ScopedPrompts scope(&prompts);
    const auto save = [&folder](QWidget &window, const char *name) {
        window.show();
        // Gives the shown window 300 ms to lay out and paint before it is grabbed.
        processEventsFor(300);
        EXPECT_TRUE(window.grab().save(folder + QLatin1Char('/') + QLatin1String(name)));
        window.hide();
    };

    const QString text = host.workFolder() + "leggimi.txt";
    writeFile(text, QStringLiteral("Kestra 3 — note di rilascio\n\nNovità:\n  • visualizzatore di "
                                   "testo e immagini\n  • divisione e unione di archivi "
                                   "multi-volume\n  • riparazione degli archivi ZIP\n\nSito: "
                                   "https://example.org/kestra\nUna riga molto lunga che va a "
                                   "capo quando l'opzione A capo automatico è attiva, come "
                                   "questa, che continua ancora un poco.\n")
                        .toUtf8());
    // Turns wrapping on so the long last line of the text can show wrapped.
    host.settings().TextView.WordWrap = true;
    TViewTextForm textForm(host);
    textForm.FileName = text;
    textForm.loadFile();
    textForm.resize(560, 360);
    save(textForm, "textviewer.png");

    // A file larger than the viewer shows: its first part, read-only, and a line saying so.
    const QString log = host.workFolder() + "registro.log";
    {
        // The inner scope closes the file, so every line is on disk before the viewer reads it.
        QFile out(log);
        ASSERT_TRUE(out.open(QIODevice::WriteOnly));
        // At most 45 bytes a line, so roughly 17 MB in all.
        for (int i = 0; i < 400000; ++i)
            out.write(QByteArray("2026-12-14 20:45:") + QByteArray::number(i % 60) + " riga " +
                      QByteArray::number(i) + " del registro\n");
    }
    TViewTextForm hugeForm(host);
    hugeForm.FileName = log;
    hugeForm.loadFile();
    hugeForm.resize(560, 300);
    save(hugeForm, "textviewer-partial.png");

    const QString rtf = host.workFolder() + "lettera.rtf";
    writeFile(rtf, "{\\rtf1\\ansi{\\fonttbl{\\f0 Arial;}}{\\colortbl;\\red200\\green0\\blue0;}"
                   "\\f0\\fs32 {\\b Lettera} di prova\\par\\fs22 Testo {\\i corsivo}, "
                   "{\\b grassetto} e {\\cf1 colorato}.\\par Saluti\\par}");
    TViewTextForm rtfForm(host);
    rtfForm.FileName = rtf;
    rtfForm.loadFile();
    rtfForm.resize(560, 300);
    save(rtfForm, "textviewer-rtf.png");

    // A "photo": a sky, a sun and hills.
    QImage photo(800, 600, QImage::Format_RGB32);
    {
        QPainter painter(&photo);
        QLinearGradient sky(0, 0, 0, 600);
        sky.setColorAt(0, QColor(40, 90, 180));
        sky.setColorAt(1, QColor(250, 200, 150));
        painter.fillRect(photo.rect(), sky);
        QRadialGradient sun(600, 180, 90);
        sun.setColorAt(0, Qt::yellow);
        sun.setColorAt(1, Qt::transparent);
        painter.setBrush(sun);
        painter.setPen(Qt::NoPen);
        painter.drawEllipse(QPoint(600, 180), 90, 90);
        painter.setBrush(QColor(40, 120, 50));
        // The hill centres lie below the 600-pixel bottom edge, so only their tops show.
        painter.drawEllipse(QPoint(200, 700), 420, 260);
        painter.setBrush(QColor(30, 95, 40));
        painter.drawEllipse(QPoint(650, 720), 380, 230);
    }
    const QString jpeg = host.workFolder() + "tramonto.jpg";
    // Quality 90 gives the viewer an ordinary lossy JPEG.
    photo.save(jpeg, "JPEG", 90);
    TViewImageForm imageForm(host);
    imageForm.FileName = jpeg;
    imageForm.loadFile();
    imageForm.resize(640, 520);
    save(imageForm, "imageviewer.png");

    QList<ZipTest::Entry> entries;
    // Three entries of 1 MiB, each filled with a single byte value: 0, 1 and 2.
    for (int i = 0; i < 3; ++i)
        entries.push_back({QStringLiteral("f%1.bin").arg(i).toLatin1(),
                           QByteArray(1 << 20, char(i)),
                           false,
                           false,
                           {}});
    const QString zip = host.workFolder() + "grande.zip";
    writeFile(zip, ZipTest::makeZip(entries).archive);
    TWriteSpanForm split(host);
    split.show();
    // The queued answer is taken by the prompt Button1 raises, picking the zip written above.
    prompts.textAnswers = {zip};
    split.findChild<QPushButton *>("Button1")->click();
    split.OutFile()->setText("grande_vol");
    split.Dim()->setText("1000");
    save(split, "split.png");

    TReadSpanForm join(host);
    join.show();
    // Two answers, used in order: the first volume for Button1, the output folder for Button2.
    prompts.textAnswers = {host.workFolder() + "grande_vol001.zip", host.workFolder() + "uniti"};
    join.findChild<QPushButton *>("Button1")->click();
    join.findChild<QPushButton *>("Button2")->click();
    join.OutFile()->setText("grande_unito");
    save(join, "join.png");

    // The layout also yields centralOffset; keeping only the bytes before it leaves the entries
    // but drops the central directory and end record.
    const ZipTest::Layout layout = ZipTest::makeZip(entries);
    const QString damaged = host.workFolder() + "danneggiato.zip";
    writeFile(damaged, layout.archive.left(layout.centralOffset));
    TRepairForm repair(host);
    repair.Edit1()->setText(damaged);
    // Captured once before repairing and again after ButtonRep has run on the cut file.
    save(repair, "repair.png");
    repair.show();
    // save() hid the window, so it is shown again before the click.
    repair.ButtonRep()->click();
    save(repair, "repair-done.png");
}
