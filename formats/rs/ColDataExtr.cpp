/*
 * Implements the .RS listing columns. Each GetText formats one header field, and each Compare
 * orders two headers by that field, reduced to -1, 0 or 1. The time and type texts are cached in
 * the header's display fields, where "?" marks a value not yet computed.
 */
#include "formats/rs/ColDataExtr.h"

#include "engine/Utilities.h"
#include "platform/ShellInfo.h"

#include <QLocale>

namespace {

template <class T> int order(T a, T b)
{
    // Only operator< is used; for example, order(3u, 7u) is -1 and equal values give 0.
    return a < b ? -1 : (b < a ? 1 : 0);
}

} // namespace

QString TNameColDataExtr::GetText(TCentralFileHeader &header) const
{
    return header.FileName;
}

int TNameColDataExtr::Compare(TCentralFileHeader &a, TCentralFileHeader &b) const
{
    // QString::compare may return any negative or positive int; comparing that result with 0
    // reduces it to -1, 0 or 1.
    return order(a.FileName.compare(b.FileName, Qt::CaseSensitive), 0);
}

QString TSizeColDataExtr::GetText(TCentralFileHeader &header) const
{
    return QString::number(header.UnpackedSize);
}

int TSizeColDataExtr::Compare(TCentralFileHeader &a, TCentralFileHeader &b) const
{
    return order(a.UnpackedSize, b.UnpackedSize);
}

QString TPackedColDataExtr::GetText(TCentralFileHeader &header) const
{
    return QString::number(header.PackedSize);
}

int TPackedColDataExtr::Compare(TCentralFileHeader &a, TCentralFileHeader &b) const
{
    return order(a.PackedSize, b.PackedSize);
}

QString TTimeColDataExtr::GetText(TCentralFileHeader &header) const
{
    // The text is built once per header in the current locale; later calls return the cached text.
    if (header.CachedTimeText == QLatin1String("?")) {
        const TDateTime time =
            DosDateToDateTime(quint16(header.FileTime >> 16), quint16(header.FileTime));
        const QLocale locale;
        const QDateTime when = DateTimeToQt(time);
        header.CachedTimeText = locale.toString(when.date(), QLocale::ShortFormat) +
                                QLatin1Char(' ') +
                                locale.toString(when.time(), QLocale::LongFormat);
    }
    return header.CachedTimeText;
}

int TTimeColDataExtr::Compare(TCentralFileHeader &a, TCentralFileHeader &b) const
{
    // FileTime holds the date above the time, so ordering the raw number orders by date and then
    // by time.
    return order(a.FileTime, b.FileTime);
}

int TRatioColDataExtr::Ratio(const TCentralFileHeader &header)
{
    // An empty member shows 0% instead of dividing by zero.
    if (header.UnpackedSize == 0)
        return 0;
    // For example, packed 30 and unpacked 100 give 70; a packed size larger than the unpacked size
    // gives a negative ratio.
    return int(100 - qint64(header.PackedSize) * 100 / qint64(header.UnpackedSize));
}

QString TRatioColDataExtr::GetText(TCentralFileHeader &header) const
{
    return QString::number(Ratio(header)) + QLatin1Char('%');
}

int TRatioColDataExtr::Compare(TCentralFileHeader &a, TCentralFileHeader &b) const
{
    return order(Ratio(a), Ratio(b));
}

QString TTypeNameColDataExtr::GetText(TCentralFileHeader &header) const
{
    if (header.CachedTypeName == QLatin1String("?")) {
        const QString extension = ExtractFileExt(header.FileName);
        // The type name comes from the shell, by extension, and is cached in the header.
        header.CachedTypeName = ShellInfo::current().typeName(extension);
        header.CachedIconIndex = 0;
    }
    return header.CachedTypeName;
}

int TTypeNameColDataExtr::Compare(TCentralFileHeader &a, TCentralFileHeader &b) const
{
    // Comparing may fill both headers' caches through GetText.
    return order(GetText(a).compare(GetText(b), Qt::CaseSensitive), 0);
}

QString TNumBlocksColDataExtr::GetText(TCentralFileHeader &header) const
{
    return QString::number(header.NumBlocks);
}
