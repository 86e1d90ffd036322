// Skin records: layout, round trip, short files refused, the built-in skin.

#include "app/settings/Skin.h"
#include "engine/KestraError.h"
#include "tests/support/TestSupport.h"

#include <QTemporaryDir>
#include <QtEndian>
#include <gtest/gtest.h>

namespace {

// Toolbar cells are indexed 33 * x + y and Background cells 66 * x + y, so (5, 7) is Toolbar cell
// 172 at byte 688. The toolbar block holds 289 columns of 33 cells, 9537 values or 38148 bytes,
// which is where the background starts.
TEST(Skin, RecordLayoutAndRoundTrip)
{
    SkinRecord skin;
    skin.Toolbar[33 * 5 + 7] = 0x00112233;       // pixel (5, 7)
    skin.Background[66 * 299 + 64] = 0x00ABCDEF; // pixel (299, 64)
    skin.AuthorName = "Ann";
    skin.AuthorMail = "ann@example.org";
    skin.AuthorWeb = QString(300, 'w'); // cut to 255

    const QByteArray bytes = skin.toBytes();
    // 38148 toolbar bytes plus 301 * 66 * 4 = 79464 background bytes reach 117612, and three
    // author strings of one length byte plus 255 characters each bring the total to 118380.
    ASSERT_EQ(bytes.size(), 118380);
    const auto *data = reinterpret_cast<const uchar *>(bytes.constData());
    EXPECT_EQ(qFromLittleEndian<quint32>(data + 4 * (33 * 5 + 7)), 0x00112233u);
    EXPECT_EQ(qFromLittleEndian<quint32>(data + 38148 + 4 * (66 * 299 + 64)), 0x00ABCDEFu);
    // AuthorName starts right after the background at 117612; its first byte holds the length 3.
    EXPECT_EQ(bytes[117612], char(3));
    EXPECT_EQ(bytes.mid(117613, 3), "Ann");
    EXPECT_EQ(quint8(bytes[117868]), 15);
    // The 300-character AuthorWeb is stored with length 255.
    EXPECT_EQ(quint8(bytes[118124]), 255);

    QTemporaryDir dir;
    WriteSkin(dir.filePath("s.ksk"), skin);
    const SkinRecord back = ReadSkin(dir.filePath("s.ksk"));
    // The round trip through a file gives back every stored cell, not just the two that were set.
    EXPECT_EQ(back.Toolbar, skin.Toolbar);
    EXPECT_EQ(back.Background, skin.Background);
    EXPECT_EQ(back.AuthorName, "Ann");
    EXPECT_EQ(back.AuthorMail, "ann@example.org");
    EXPECT_EQ(back.AuthorWeb, QString(255, 'w'));

    // 0x00BBGGRR: red in the low byte.
    EXPECT_EQ(SkinToolbarPicture(back).pixel(5, 7), qRgb(0x33, 0x22, 0x11));
    EXPECT_EQ(SkinBackgroundPicture(back).pixel(299, 64), qRgb(0xEF, 0xCD, 0xAB));
}

// 118379 bytes is one byte short of a full record; every short size, and a missing file, throws
// EInOutError.
TEST(Skin, ShortOrMissingFileIsAnInputOutputError)
{
    QTemporaryDir dir;
    const std::vector<std::pair<const char *, qint64>> cases = {
        {"empty.ksk", 0}, {"one short.ksk", 118379}, {"half.ksk", 60000}};
    // Each file is filled with 0x7F bytes, so only its length can make it fail.
    for (const auto &[name, size] : cases) {
        TestSupport::writeFile(dir.filePath(name), QByteArray(size, '\x7F'));
        EXPECT_THROW(ReadSkin(dir.filePath(name)), EInOutError) << name;
    }
    EXPECT_THROW(ReadSkin(dir.filePath("absent.ksk")), EInOutError);
    // A longer file reads its first record.
    TestSupport::writeFile(dir.filePath("long.ksk"), SkinRecord().toBytes() + "tail");
    // Bytes after the 118380-byte record are ignored rather than refused.
    EXPECT_NO_THROW(ReadSkin(dir.filePath("long.ksk")));
}

TEST(Skin, ToolbarImagesUseBottomLeftColourAsTransparent)
{
    // 288 / 32 gives the nine 32 by 32 toolbar images; the green that fills it is also the
    // bottom-left colour.
    QImage strip(288, 32, QImage::Format_RGB32);
    strip.fill(QColor(0, 255, 0));
    // x = 40 falls in image 1 (columns 32 to 63), at local x = 8.
    strip.setPixel(40, 10, qRgb(9, 9, 9)); // inside the second image
    const SkinRecord skin = MakeSkinRecord(strip, QImage(300, 65, QImage::Format_RGB32));
    const std::vector<QImage> images = SkinToolbarImages(skin);
    ASSERT_EQ(images.size(), 9u);
    // Green, the bottom-left colour, reads back with alpha 0.
    EXPECT_EQ(qAlpha(images[0].pixel(3, 3)), 0);
    EXPECT_EQ(images[1].pixel(8, 10), qRgb(9, 9, 9));
    // The unused last column and row keep 0xFFFFFFFF.
    EXPECT_EQ(skin.Toolbar[33 * 288], 0xFFFFFFFFu);
    EXPECT_EQ(skin.Toolbar[32], 0xFFFFFFFFu);
}

TEST(Skin, DefaultSkinHasNineDrawnPictures)
{
    QTemporaryDir dir;
    const QString folder = dir.path() + '/';
    // The old three-byte file must be replaced, which the size check below proves.
    TestSupport::writeFile(folder + "kestra.ksk", "old");
    WriteDefaultSkin(folder);
    const SkinRecord skin = ReadSkin(folder + "kestra.ksk");
    EXPECT_EQ(QFileInfo(folder + "kestra.ksk").size(), 118380);
    EXPECT_EQ(skin.AuthorName, "Kestra");
    for (int y = 0; y < 33; ++y)
        EXPECT_EQ(skin.Toolbar[33 * 288 + y], 0xFFFFFFFFu);
    // Row 65 of every background column is outside the 300 by 65 picture.
    for (int x = 0; x < 301; ++x)
        EXPECT_EQ(skin.Background[66 * x + 65], 0xFFFFFFFFu);

    const std::vector<QImage> images = SkinToolbarImages(skin);
    // Each image needs more than 20 opaque pixels and at least one transparent one out of 1024.
    for (std::size_t i = 0; i < images.size(); ++i) {
        int opaque = 0;
        for (int y = 0; y < 32; ++y)
            for (int x = 0; x < 32; ++x)
                opaque += qAlpha(images[i].pixel(x, y)) != 0;
        EXPECT_GT(opaque, 20) << "picture " << i << " is empty";
        EXPECT_LT(opaque, 32 * 32) << "picture " << i << " has no transparent part";
    }
}

} // namespace
