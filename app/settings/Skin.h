#pragma once
// Skin files (".ksk"): one little-endian record of exactly 118380 bytes holding the toolbar
// strip (nine 32 x 32 pictures), the toolbar background and three texts about the skin's maker.

#include <QImage>
#include <QString>
#include <vector>

struct SkinRecord
{
    static constexpr int ToolbarColumns = 289, ToolbarRows = 33;
    static constexpr int BackgroundColumns = 301, BackgroundRows = 66;
    static constexpr int ToolbarWidth = 288, ToolbarHeight = 32; // the picture in use
    static constexpr int BackgroundWidth = 300, BackgroundHeight = 65;
    static constexpr int ButtonCount = 9; // new, open, favorites, add, extract, delete, test,
                                          // view, configure
    static constexpr qint64 Size = 118380;

    // Colours 0x00BBGGRR stored column by column: pixel (x, y) at [rows * x + y].
    std::vector<quint32> Toolbar = std::vector<quint32>(ToolbarColumns * ToolbarRows, 0xFFFFFFFF);
    std::vector<quint32> Background =
        std::vector<quint32>(BackgroundColumns * BackgroundRows, 0xFFFFFFFF);
    QString AuthorName, AuthorMail, AuthorWeb; // up to 255 characters each

    QByteArray toBytes() const;
    // Throws EInOutError when bytes is shorter than Size.
    static SkinRecord fromBytes(const QByteArray &bytes);
};

// Whole-file access; both throw EInOutError (a missing, short or unwritable file).
SkinRecord ReadSkin(const QString &file);
void WriteSkin(const QString &file, const SkinRecord &skin);

// The pictures in use (288 x 32 and 300 x 65), and a record made from two such pictures
// (0xFFFFFFFF wherever a picture has no point).
QImage SkinToolbarPicture(const SkinRecord &skin);
QImage SkinBackgroundPicture(const SkinRecord &skin);
SkinRecord MakeSkinRecord(const QImage &toolbar, const QImage &background);

// What ApplySkin puts on the toolbar: the nine 32 x 32 images cut from the toolbar picture, with
// the colour of its bottom-left pixel made transparent.
std::vector<QImage> SkinToolbarImages(const SkinRecord &skin);

// Writes the built-in skin to skinsFolder + "kestra.ksk", replacing any file of that name. Its
// pictures come from the desktop's icon theme, drawn shapes standing in where the theme has none.
void WriteDefaultSkin(const QString &skinsFolder);
