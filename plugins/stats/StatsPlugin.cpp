// The statistics plug-in's two entry points (see app/settings/PluginApi.h). The library is loaded
// into kestra's own process, so its window lives in kestra's QApplication.

#include "ArchiveStatistics.h"
#include "StatsWindow.h"

#include <QApplication>
#include <QRect>
#include <cstdio>
#include <cstring>

namespace {

QString lengthPrefixed(const unsigned char *text)
{
    return text ? QString::fromUtf8(reinterpret_cast<const char *>(text) + 1, text[0]) : QString();
}

void setLengthPrefixed(unsigned char *buffer, const QByteArray &text)
{
    const int length = int(qMin<qsizetype>(text.size(), 255));
    buffer[0] = static_cast<unsigned char>(length);
    std::memcpy(buffer + 1, text.constData(), size_t(length));
}

} // namespace

extern "C" __attribute__((visibility("default"))) void ShowForm(const unsigned char *archiveName,
                                                                int x, int y)
{
    const QString archive = lengthPrefixed(archiveName);
    const ArchiveStatistics statistics = ReadArchiveStatistics(archive);
    if (!qobject_cast<QApplication *>(QCoreApplication::instance())) {
        // Without kestra's window system there is nothing to show a window in.
        std::fprintf(stderr, "stats plug-in: no application window to show the statistics in\n");
        return;
    }
    StatsWindow window(archive, statistics);
    window.adjustSize();
    QRect frame = window.frameGeometry();
    frame.moveCenter(QPoint(x, y));
    window.move(frame.topLeft());
    window.exec();
}

extern "C" __attribute__((visibility("default"))) const unsigned char *
GetInfo(int kind, unsigned char *buffer)
{
    static const char *const texts[] = {
        "",
        "The Kestra developers",
        "1.0",
        "english",
        ("Shows the open archive's statistics: files, folders, unpacked and packed sizes and "
         "the share of the unpacked size the archive keeps."),
    };
    setLengthPrefixed(buffer, QByteArray(texts[kind >= 1 && kind <= 4 ? kind : 0]));
    return buffer;
}
