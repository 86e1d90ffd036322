// kestra_artwork: draws the small pictures the program folder ships, so that no artwork is
// copied from anywhere: the language flags beside the .lng files and the sample plug-in's menu
// picture. Run at build time as
//     kestra_artwork flag-italiano|flag-english|plugin-stats OUTPUT.bmp
// Only QImage and QPainter shapes are used (no fonts), so no display is needed.

#include <QColor>
#include <QImage>
#include <QPainter>
#include <QString>
#include <cstdio>
#include <functional>
#include <map>

namespace {

constexpr int kFlagWidth = 30;
constexpr int kFlagHeight = 20;

void border(QImage &image)
{
    QPainter painter(&image);
    painter.setPen(QColor(96, 96, 96));
    painter.drawRect(0, 0, image.width() - 1, image.height() - 1);
}

// Green, white and red in three upright bands.
QImage italianFlag()
{
    QImage image(kFlagWidth, kFlagHeight, QImage::Format_RGB32);
    QPainter painter(&image);
    const int band = kFlagWidth / 3;
    painter.fillRect(0, 0, band, kFlagHeight, QColor(0, 146, 70));
    painter.fillRect(band, 0, band, kFlagHeight, Qt::white);
    painter.fillRect(2 * band, 0, kFlagWidth - 2 * band, kFlagHeight, QColor(206, 43, 55));
    painter.end();
    border(image);
    return image;
}

// A plain design for English: a red cross on white.
QImage englishFlag()
{
    QImage image(kFlagWidth, kFlagHeight, QImage::Format_RGB32);
    QPainter painter(&image);
    painter.fillRect(image.rect(), Qt::white);
    const QColor red(200, 16, 46);
    painter.fillRect(kFlagWidth / 2 - 2, 0, 4, kFlagHeight, red);
    painter.fillRect(0, kFlagHeight / 2 - 2, kFlagWidth, 4, red);
    painter.end();
    border(image);
    return image;
}

// Three rising bars on a light ground: the statistics plug-in's menu picture.
QImage statsPicture()
{
    QImage image(16, 16, QImage::Format_RGB32);
    QPainter painter(&image);
    painter.fillRect(image.rect(), QColor(240, 240, 240));
    painter.fillRect(2, 10, 3, 5, QColor(52, 101, 164));
    painter.fillRect(7, 6, 3, 9, QColor(78, 154, 6));
    painter.fillRect(12, 2, 3, 13, QColor(204, 0, 0));
    painter.setPen(QColor(46, 52, 54));
    painter.drawLine(1, 15, 15, 15);
    return image;
}

} // namespace

int main(int argc, char **argv)
{
    const std::map<QString, std::function<QImage()>> pictures{
        {QStringLiteral("flag-italiano"), italianFlag},
        {QStringLiteral("flag-english"), englishFlag},
        {QStringLiteral("plugin-stats"), statsPicture},
    };
    if (argc != 3 || !pictures.count(QString::fromLocal8Bit(argv[1]))) {
        std::fprintf(stderr,
                     "usage: kestra_artwork flag-italiano|flag-english|plugin-stats OUT.bmp\n");
        return 2;
    }
    const QImage image = pictures.at(QString::fromLocal8Bit(argv[1]))();
    if (!image.save(QString::fromLocal8Bit(argv[2]), "BMP")) {
        std::fprintf(stderr, "kestra_artwork: cannot write %s\n", argv[2]);
        return 1;
    }
    return 0;
}
