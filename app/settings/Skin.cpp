/*
 * Converts skins between a fixed byte layout, the SkinRecord arrays and QImage pictures, and
 * builds the built-in skin. The layout is the toolbar colours from offset 0, the background
 * colours right after them, then three length-prefixed Latin-1 texts in 256-byte slots. Both
 * colour arrays hold one more column and row than the visible picture, and picture and fillArray
 * touch only the visible part. WriteDefaultSkin draws a toolbar strip from theme icons or drawn
 * tiles plus a gradient background, then passes them through MakeSkinRecord and WriteSkin.
 */
#include "app/settings/Skin.h"

#include "engine/KestraError.h"

#include <QDir>
#include <QFile>
#include <QLinearGradient>
#include <QPainter>
#include <QPainterPath>
#include <QtEndian>

namespace {

// The toolbar array takes 289 x 33 x 4 = 38148 bytes, so the background starts right after it.
constexpr qint64 kBackgroundOffset = 38148;
// 38148 + 301 x 66 x 4 = 117612, the first byte after the background.
constexpr qint64 kTextsOffset = 117612;
// One length byte plus up to 255 characters; three slots end at 117612 + 768 = 118380, which is
// SkinRecord::Size.
constexpr int kTextSize = 256;
// The built-in toolbar strip's transparent colour (its bottom-left pixel).
const QColor kMaskColour(255, 0, 255);

quint32 toSkinColour(QRgb rgb)
{
    // Red goes to the low byte and alpha is dropped: qRgb(255, 0, 255) becomes 0x00FF00FF.
    return quint32(qRed(rgb)) | quint32(qGreen(rgb)) << 8 | quint32(qBlue(rgb)) << 16;
}

QRgb fromSkinColour(quint32 colour)
{
    // The top byte is ignored, so the 0xFFFFFFFF filler shows as white.
    return qRgb(colour & 0xFF, (colour >> 8) & 0xFF, (colour >> 16) & 0xFF);
}

void putText(QByteArray &bytes, qint64 offset, const QString &text)
{
    // Cut to 255 characters so the length fits one byte; characters outside Latin-1 do not survive
    // the conversion.
    const QByteArray latin = text.left(kTextSize - 1).toLatin1();
    bytes[offset] = char(latin.size());
    std::copy(latin.begin(), latin.end(), bytes.begin() + offset + 1);
}

QString getText(const QByteArray &bytes, qint64 offset)
{
    // Read as unsigned so lengths 128 to 255 do not turn negative.
    const int length = quint8(bytes[offset]);
    return QString::fromLatin1(bytes.constData() + offset + 1, length);
}

QImage picture(const std::vector<quint32> &colours, int rows, int width, int height)
{
    QImage image(width, height, QImage::Format_RGB32);
    // Columns come first because the array is column by column: toolbar pixel (1, 0) is entry 33,
    // since rows is 33, not the visible height of 32.
    for (int x = 0; x < width; ++x)
        for (int y = 0; y < height; ++y)
            image.setPixel(x, y, fromSkinColour(colours[std::size_t(rows * x + y)]));
    return image;
}

void fillArray(std::vector<quint32> &colours, int rows, const QImage &image, int width, int height)
{
    // Converted so pixel() gives RGB for any source format; the min() bounds let a smaller image
    // fill only its own area, leaving the rest at the record's default.
    const QImage source = image.convertToFormat(QImage::Format_RGB32);
    for (int x = 0; x < std::min(width, source.width()); ++x)
        for (int y = 0; y < std::min(height, source.height()); ++y)
            colours[std::size_t(rows * x + y)] = toSkinColour(source.pixel(x, y));
}

// An icon of the desktop theme by its freedesktop name, looked up in the usual theme layouts.
QImage themeIcon(const QStringList &names)
{
    // Names are tried first, then roots, themes and contexts, so an earlier name in any theme
    // beats a later name; the first image that loads wins and is scaled to fit 32 x 32 keeping its
    // aspect.
    const QStringList roots = {QDir::homePath() + "/.local/share/icons", "/usr/share/icons"};
    const QStringList themes = {"breeze", "Adwaita", "hicolor"};
    const QStringList contexts = {"actions", "places", "categories", "emblems", "status", "apps"};
    for (const QString &name : names)
        for (const QString &root : roots)
            for (const QString &theme : themes)
                for (const QString &context : contexts) {
                    const QString base = root + '/' + theme + '/';
                    const QStringList candidates = {
                        base + "32x32/" + context + '/' + name + ".png",
                        base + context + "/32/" + name + ".svg",
                        base + "32x32/" + context + '/' + name + "-symbolic.symbolic.png",
                        base + "48x48/" + context + '/' + name + ".png",
                        base + "scalable/" + context + '/' + name + ".svg",
                        base + "scalable/" + context + '/' + name + "-symbolic.svg",
                    };
                    for (const QString &file : candidates) {
                        QImage image;
                        // A file that exists but fails to load, such as an SVG without an image
                        // plug-in, moves the search to the next candidate.
                        if (QFile::exists(file) && image.load(file) && !image.isNull())
                            return image.scaled(32, 32, Qt::KeepAspectRatio,
                                                Qt::SmoothTransformation);
                    }
                }
    // A null image tells WriteDefaultSkin to draw a fallback tile.
    return {};
}

// Copies icon into strip at origin with hard edges: a pixel is either the strip's transparent
// colour or opaque, its partial coverage blended over a neutral grey, so no fringe of the
// transparent colour is left around the picture.
void drawMasked(QImage &strip, const QImage &icon, const QPoint &origin)
{
    // Converted so the alpha channel can be read whatever the icon's format.
    const QImage source = icon.convertToFormat(QImage::Format_ARGB32);
    const QColor under(212, 208, 200);
    for (int y = 0; y < source.height(); ++y)
        for (int x = 0; x < source.width(); ++x) {
            const QRgb pixel = source.pixel(x, y);
            const int alpha = qAlpha(pixel);
            // Pixels below alpha 96 keep the strip's transparent colour: alpha 95 is skipped, 96
            // is drawn.
            if (alpha < 96)
                continue;
            auto mix = [alpha](int top, int bottom) {
                // Blends over the grey: alpha 128, top 0, bottom 212 gives (0 x 128 + 212 x 127) /
                // 255 = 105.
                return (top * alpha + bottom * (255 - alpha)) / 255;
            };
            strip.setPixel(origin + QPoint(x, y),
                           qRgb(mix(qRed(pixel), under.red()), mix(qGreen(pixel), under.green()),
                                mix(qBlue(pixel), under.blue())));
        }
}

// A plain drawn picture for a button whose icon the theme lacks: a coloured tile with a mark.
void drawFallback(QPainter &painter, int index, const QRect &cell)
{
    // One colour per button index, so index must be below ButtonCount.
    static const QColor colours[SkinRecord::ButtonCount] = {
        QColor(70, 130, 180), QColor(218, 165, 32), QColor(220, 20, 60),
        QColor(46, 139, 87),  QColor(65, 105, 225), QColor(178, 34, 34),
        QColor(107, 142, 35), QColor(72, 61, 139),  QColor(112, 128, 144)};
    painter.setRenderHint(QPainter::Antialiasing);
    painter.setPen(Qt::NoPen);
    painter.setBrush(colours[index]);
    // A 4-pixel inset leaves a 24 x 24 tile with 5-pixel corners.
    painter.drawRoundedRect(cell.adjusted(4, 4, -4, -4), 5, 5);
    painter.setBrush(Qt::white);
    const QPoint c = cell.center();
    // The dot's radius cycles through 3, 4 and 5 with the index.
    painter.drawEllipse(c, 3 + index % 3, 3 + index % 3);
}

} // namespace

QByteArray SkinRecord::toBytes() const
{
    // Zero-filled, so the text slots beyond each string stay zero.
    QByteArray bytes(Size, '\0');
    auto *data = reinterpret_cast<uchar *>(bytes.data());
    // The buffer is sized by Size, not by the vectors, so both arrays must keep their built-in
    // lengths.
    for (std::size_t i = 0; i < Toolbar.size(); ++i)
        qToLittleEndian(Toolbar[i], data + 4 * i);
    for (std::size_t i = 0; i < Background.size(); ++i)
        qToLittleEndian(Background[i], data + kBackgroundOffset + 4 * i);
    putText(bytes, kTextsOffset, AuthorName);
    putText(bytes, kTextsOffset + kTextSize, AuthorMail);
    putText(bytes, kTextsOffset + 2 * kTextSize, AuthorWeb);
    return bytes;
}

SkinRecord SkinRecord::fromBytes(const QByteArray &bytes)
{
    // Checked before any read so the offsets below stay inside the buffer.
    if (bytes.size() < Size)
        throw EInOutError(QStringLiteral("Read beyond end of file"));
    SkinRecord skin;
    const auto *data = reinterpret_cast<const uchar *>(bytes.constData());
    for (std::size_t i = 0; i < skin.Toolbar.size(); ++i)
        skin.Toolbar[i] = qFromLittleEndian<quint32>(data + 4 * i);
    for (std::size_t i = 0; i < skin.Background.size(); ++i)
        skin.Background[i] = qFromLittleEndian<quint32>(data + kBackgroundOffset + 4 * i);
    skin.AuthorName = getText(bytes, kTextsOffset);
    skin.AuthorMail = getText(bytes, kTextsOffset + kTextSize);
    skin.AuthorWeb = getText(bytes, kTextsOffset + 2 * kTextSize);
    return skin;
}

SkinRecord ReadSkin(const QString &file)
{
    QFile input(file);
    if (!input.open(QIODevice::ReadOnly))
        throw EInOutError(QStringLiteral("Cannot open \"%1\"").arg(file));
    // At most Size bytes are read; anything after them in the file is ignored.
    const QByteArray bytes = input.read(SkinRecord::Size);
    if (bytes.size() < SkinRecord::Size)
        throw EInOutError(QStringLiteral("\"%1\" is shorter than a skin").arg(file));
    return SkinRecord::fromBytes(bytes);
}

void WriteSkin(const QString &file, const SkinRecord &skin)
{
    QFile output(file);
    // A short write also throws, with the file already truncated or partly written.
    if (!output.open(QIODevice::WriteOnly | QIODevice::Truncate) ||
        output.write(skin.toBytes()) != SkinRecord::Size)
        throw EInOutError(QStringLiteral("Cannot write \"%1\"").arg(file));
}

QImage SkinToolbarPicture(const SkinRecord &skin)
{
    // Shows the visible 288 x 32 of the 289 x 33 stored points.
    return picture(skin.Toolbar, SkinRecord::ToolbarRows, SkinRecord::ToolbarWidth,
                   SkinRecord::ToolbarHeight);
}

QImage SkinBackgroundPicture(const SkinRecord &skin)
{
    return picture(skin.Background, SkinRecord::BackgroundRows, SkinRecord::BackgroundWidth,
                   SkinRecord::BackgroundHeight);
}

SkinRecord MakeSkinRecord(const QImage &toolbar, const QImage &background)
{
    SkinRecord skin;
    fillArray(skin.Toolbar, SkinRecord::ToolbarRows, toolbar, SkinRecord::ToolbarWidth,
              SkinRecord::ToolbarHeight);
    fillArray(skin.Background, SkinRecord::BackgroundRows, background, SkinRecord::BackgroundWidth,
              SkinRecord::BackgroundHeight);
    return skin;
}

std::vector<QImage> SkinToolbarImages(const SkinRecord &skin)
{
    const QImage strip = SkinToolbarPicture(skin);
    // The bottom-left pixel (0, 31) names the transparent colour; matches below ignore the top
    // byte.
    const QRgb transparent = strip.pixel(0, SkinRecord::ToolbarHeight - 1);
    std::vector<QImage> images;
    for (int i = 0; i < SkinRecord::ButtonCount; ++i) {
        // Button i starts at x = 32 x i, so nine cells cover the 288-pixel width exactly.
        QImage image = strip.copy(32 * i, 0, 32, 32).convertToFormat(QImage::Format_ARGB32);
        for (int y = 0; y < 32; ++y)
            for (int x = 0; x < 32; ++x)
                if ((image.pixel(x, y) & 0xFFFFFF) == (transparent & 0xFFFFFF))
                    image.setPixel(x, y, 0);
        images.push_back(image);
    }
    return images;
}

void WriteDefaultSkin(const QString &skinsFolder)
{
    // Each button's candidate icon names, tried in order by themeIcon.
    static const QStringList names[SkinRecord::ButtonCount] = {
        {"document-new"},
        {"document-open", "folder-open"},
        {"emblem-favorite", "starred", "bookmark-new"},
        {"list-add", "archive-insert"},
        {"archive-extract", "document-save"},
        {"edit-delete", "user-trash"},
        {"dialog-ok", "emblem-ok", "object-select", "system-run"},
        {"edit-find", "zoom-in", "document-preview"},
        {"preferences-system", "document-properties", "configure"}};

    QImage toolbar(SkinRecord::ToolbarWidth, SkinRecord::ToolbarHeight, QImage::Format_RGB32);
    // Filling with the mask colour makes every pixel no icon touches transparent once
    // SkinToolbarImages cuts the strip.
    toolbar.fill(kMaskColour);
    {
        // The painter is scoped so it ends before the strip is changed again and read by
        // MakeSkinRecord.
        QPainter painter(&toolbar);
        for (int i = 0; i < SkinRecord::ButtonCount; ++i) {
            const QRect cell(32 * i, 0, 32, 32);
            const QImage icon = themeIcon(names[i]);
            if (icon.isNull())
                drawFallback(painter, i, cell);
            else
                drawMasked(toolbar, icon,
                           cell.topLeft() +
                               QPoint((32 - icon.width()) / 2, (32 - icon.height()) / 2));
        }
    }
    // The bottom-left pixel names the transparent colour; keep it whatever an icon drew there.
    toolbar.setPixel(0, SkinRecord::ToolbarHeight - 1, kMaskColour.rgb());

    QImage background(SkinRecord::BackgroundWidth, SkinRecord::BackgroundHeight,
                      QImage::Format_RGB32);
    {
        QPainter painter(&background);
        // A vertical gradient, light at the top and darker at the bottom.
        QLinearGradient gradient(0, 0, 0, SkinRecord::BackgroundHeight);
        gradient.setColorAt(0, QColor(236, 240, 246));
        gradient.setColorAt(1, QColor(196, 208, 226));
        painter.fillRect(background.rect(), gradient);
    }

    // Both pictures are exactly the visible size, so every visible point of the record is filled.
    SkinRecord skin = MakeSkinRecord(toolbar, background);
    skin.AuthorName = QStringLiteral("Kestra");
    skin.AuthorMail = QStringLiteral("-");
    skin.AuthorWeb = QStringLiteral("-");
    WriteSkin(skinsFolder + QStringLiteral("kestra.ksk"), skin);
}
