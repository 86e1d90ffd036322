// The picture viewer: every kind the plug-ins decode (pictures made here), a clear error for the
// rest, the dimensions label and its place, save a copy, and the picture editor.

#include "app/utilities/ViewImageForm.h"

#include "engine/KestraError.h"
#include "platform/ScriptedPrompts.h"
#include "tests/support/TestSupport.h"
#include "tests/utilities/QtPrinters.h"
#include "tests/windows/TestHost.h"

#include <QBuffer>
#include <QDir>
#include <QImage>
#include <QImageWriter>
#include <QLabel>
#include <QPainter>
#include <QToolButton>

using TestSupport::readFile;
using TestSupport::writeFile;

namespace {

// A picture with a recognisable layout: red left half, blue right half, a green square.
QImage samplePicture(int width, int height)
{
    QImage picture(width, height, QImage::Format_RGB32);
    picture.fill(Qt::red);
    QPainter painter(&picture);
    painter.fillRect(width / 2, 0, width - width / 2, height, Qt::blue);
    painter.fillRect(0, 0, 8, 8, Qt::green);
    return picture;
}

// A GIF the tests write themselves (Qt reads GIF but does not write it): four colours, and an
// LZW stream that restarts the code table every two pixels so its codes stay 3 bits wide.
QByteArray gifOf(const QImage &picture)
{
    const QList<QRgb> colours = {qRgb(255, 0, 0), qRgb(0, 0, 255), qRgb(0, 255, 0), qRgb(0, 0, 0)};
    QByteArray out("GIF89a");
    const auto word = [&out](int value) {
        out += char(value & 0xFF);
        out += char(value >> 8);
    };
    word(picture.width());
    word(picture.height());
    out += char(0x91); // global colour table of 4 entries
    out += char(0);
    out += char(0);
    for (QRgb c : colours) {
        out += char(qRed(c));
        out += char(qGreen(c));
        out += char(qBlue(c));
    }
    out += char(0x2C);
    word(0);
    word(0);
    word(picture.width());
    word(picture.height());
    out += char(0);
    out += char(2); // LZW minimum code size
    QByteArray data;
    quint32 bits = 0;
    int count = 0;
    const auto emitCode = [&](int code) {
        bits |= quint32(code) << count;
        count += 3;
        while (count >= 8) {
            data += char(bits & 0xFF);
            bits >>= 8;
            count -= 8;
        }
    };
    int pixel = 0;
    for (int y = 0; y < picture.height(); ++y)
        for (int x = 0; x < picture.width(); ++x, ++pixel) {
            if (pixel % 2 == 0)
                emitCode(4); // clear
            emitCode(int(std::max<qsizetype>(0, colours.indexOf(picture.pixel(x, y)))));
        }
    emitCode(5); // end of information
    if (count > 0)
        data += char(bits & 0xFF);
    for (qsizetype at = 0; at < data.size(); at += 255) {
        const QByteArray block = data.mid(at, 255);
        out += char(block.size());
        out += block;
    }
    out += char(0);
    out += char(0x3B);
    return out;
}

// An uncompressed 24-bit TGA (Qt's plug-in reads TGA but does not write it).
QByteArray tgaOf(const QImage &picture)
{
    QByteArray out(18, '\0');
    out[2] = 2; // true colour, uncompressed
    out[12] = char(picture.width() & 0xFF);
    out[13] = char(picture.width() >> 8);
    out[14] = char(picture.height() & 0xFF);
    out[15] = char(picture.height() >> 8);
    out[16] = 24;
    out[17] = 0x20; // first row at the top
    for (int y = 0; y < picture.height(); ++y)
        for (int x = 0; x < picture.width(); ++x) {
            const QRgb c = picture.pixel(x, y);
            out += char(qBlue(c));
            out += char(qGreen(c));
            out += char(qRed(c));
        }
    // The version 2 footer the plug-in looks for.
    out += QByteArray(8, '\0');
    out += QByteArray("TRUEVISION-XFILE.", 18);
    return out;
}

QByteArray encoded(const QImage &picture, const char *format)
{
    QByteArray bytes;
    QBuffer buffer(&bytes);
    buffer.open(QIODevice::WriteOnly);
    QImageWriter writer(&buffer, format);
    if (QByteArray(format) == "jpeg" || QByteArray(format) == "webp")
        writer.setQuality(100);
    EXPECT_TRUE(writer.write(picture)) << format << ": " << writer.errorString().toStdString();
    return bytes;
}

} // namespace

TEST(ImageViewer, EveryKindTheArchiveWindowListsThatThePlugInsDecode)
{
    TestHost host;
    const QImage picture = samplePicture(64, 48);
    struct Case
    {
        const char *fileName;
        QByteArray bytes;
    };
    const QList<Case> cases = {
        {"photo.png", encoded(picture, "png")},
        {"photo.jpg", encoded(picture, "jpeg")},
        {"photo.gif", gifOf(picture)},
        {"photo.bmp", encoded(picture, "bmp")},
        {"photo.dib", encoded(picture, "bmp")},
        {"photo.tif", encoded(picture, "tiff")},
        {"photo.tiff", encoded(picture, "tiff")},
        {"photo.webp", encoded(picture, "webp")},
        {"photo.tga", tgaOf(picture)},
        {"photo.ppm", encoded(picture, "ppm")},
        {"photo.ico", encoded(picture, "ico")},
        {"photo.vda", tgaOf(picture)},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.fileName);
        const QString file = host.workFolder() + QString::fromLatin1(c.fileName);
        writeFile(file, c.bytes);
        TViewImageForm form(host);
        form.FileName = file;
        ASSERT_NO_THROW(form.loadFile());
        EXPECT_EQ(form.picture().size(), QSize(64, 48));
        // The picture itself, not only its size: the colours are where they were drawn (JPEG
        // and WebP within their loss).
        const QColor left = form.picture().pixelColor(20, 30),
                     right = form.picture().pixelColor(50, 30);
        EXPECT_GT(left.red(), 200);
        EXPECT_LT(left.blue(), 60);
        EXPECT_GT(right.blue(), 200);
        EXPECT_LT(right.red(), 60);
        EXPECT_GT(form.picture().pixelColor(2, 2).green(), 200);
        EXPECT_EQ(form.nameLabel()->text(), QString::fromLatin1(c.fileName));
        EXPECT_EQ(form.sizeLabel()->text(), host.langText(18002) + ": 64x48");
    }
}

TEST(ImageViewer, KindsWithoutADecoderAndDamagedPicturesAreClearErrors)
{
    TestHost host;
    struct Case
    {
        const char *fileName;
        QByteArray bytes;
    };
    const QByteArray png = encoded(samplePicture(10, 10), "png");
    for (const Case &c :
         {Case{"layers.psd", QByteArray("8BPS\0\1", 6) + QByteArray(40, '\0')},
          Case{"scan.pcx", QByteArray(128, '\x0A')}, Case{"cut.png", png.left(png.size() / 2)},
          Case{"empty.jpg", QByteArray()}}) {
        SCOPED_TRACE(c.fileName);
        const QString file = host.workFolder() + QString::fromLatin1(c.fileName);
        writeFile(file, c.bytes);
        TViewImageForm form(host);
        form.FileName = file;
        try {
            form.loadFile();
            ADD_FAILURE() << "loaded";
        } catch (const EInOutError &error) {
            EXPECT_TRUE(error.message().startsWith(QString::fromLatin1(c.fileName) + ": "))
                << error.message().toStdString();
        }
        EXPECT_TRUE(form.picture().isNull());
    }
    // Through ShowFile: one error box, no window.
    ScriptedPrompts prompts;
    ScopedPrompts scope(&prompts);
    TViewImageForm::ShowFile(host, host.workFolder() + "layers.psd");
    ASSERT_EQ(prompts.asked.size(), 1);
    EXPECT_EQ(prompts.asked[0].kind, "message");
}

// 640 x 480: "Dimensioni: 640x480", its right edge 10 pixels from the panel's, the toolbar in the
// middle; a picture under another kind's extension still shows.
TEST(ImageViewer, DimensionsLabelAndLayout)
{
    TestHost host;
    const QString file = host.workFolder() + "wide.bmp";
    writeFile(file, encoded(samplePicture(640, 480), "png")); // PNG bytes under a BMP name
    TViewImageForm form(host);
    form.FileName = file;
    form.resize(700, 600);
    form.show();
    QCoreApplication::processEvents();
    EXPECT_EQ(form.windowTitle(), host.langText(18001));
    EXPECT_EQ(form.sizeLabel()->text(), "Dimensioni: 640x480");
    QWidget *panel = form.sizeLabel()->parentWidget();
    EXPECT_EQ(panel->width() - form.sizeLabel()->geometry().right() - 1, 10);
    QWidget *toolBar = form.saveButton()->parentWidget();
    EXPECT_NEAR(toolBar->geometry().center().x(), panel->width() / 2, 2);
    form.close();
}

TEST(ImageViewer, SaveACopyAndEditWithThePictureEditor)
{
    TestHost host;
    ScriptedPrompts prompts;
    ScopedPrompts scope(&prompts);
    const QString file = host.workFolder() + "pic one.gif";
    const QByteArray bytes = gifOf(samplePicture(16, 16));
    writeFile(file, bytes);
    TViewImageForm form(host);
    form.FileName = file;
    form.loadFile();
    QStringList runs;
    form.setRunner([&](const QString &program, const QString &parameters) {
        runs.append(program + " | " + parameters);
        return true;
    });

    // The copy is the file's own bytes (Qt cannot write GIF), replacing a file of that name.
    const QString out = host.workFolder() + "out";
    QDir().mkpath(out);
    writeFile(out + "/pic one.gif", "old");
    prompts.textAnswers = {out};
    form.saveButton()->click();
    ASSERT_EQ(prompts.asked.size(), 1);
    EXPECT_EQ(prompts.asked[0].caption, host.langText(18002));
    EXPECT_EQ(readFile(out + "/pic one.gif"), bytes);

    // No "Paint" program: the desktop's program for pictures; a "Paint" program that exists:
    // that program, with the path as one argument; one that does not exist: the desktop again.
    form.editButton()->click();
    const QString paint = host.workFolder() + "paint";
    writeFile(paint, "#!/bin/sh\n");
    host.settings().Main.Paint = paint;
    form.editButton()->click();
    host.settings().Main.Paint = host.workFolder() + "missing-paint";
    form.editButton()->click();
    EXPECT_EQ(runs, QStringList({file + " | ", paint + " | \"" + file + "\"", file + " | "}));
}
