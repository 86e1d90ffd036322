/*
 * Builds test container images in eight layouts from named entries and can save them to a file.
 * Every layout but HOG gets a header, then the entry data, then a directory at the end, and its
 * header fields are filled in last. HOG puts a name and a length in front of each entry's bytes.
 * Options let a test alter the image: patchEntry changes each record's offset and length, optional
 * fields override header values, padding shifts the data or lengthens PFF records, and truncateTo
 * cuts the result short.
 */
#include "tests/support/GameContainers.h"

#include "platform/ByteOrder.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>

namespace GameContainers {

namespace {

// A little-endian 32-bit field at the end of out.
void putU32(QByteArray &out, qint64 value)
{
    ByteOrder::appendLE(out, quint64(value), 4);
}

void putName(QByteArray &out, const QByteArray &name, int width)
{
    // Names longer than width are cut and shorter ones are NUL-padded, so a full-width name has no
    // terminator: "ABCDEFGHIJ" in an 8-byte field keeps "ABCDEFGH".
    QByteArray field = name.left(width);
    field.append(QByteArray(width - field.size(), '\0'));
    out.append(field);
}

QByteArray signatureOf(Layout layout)
{
    switch (layout) {
    case Layout::Pack:
        return "PACK";
    case Layout::Spak:
        return "SPAK";
    case Layout::Wad2:
        return "WAD2";
    case Layout::Wad3:
        return "WAD3";
    case Layout::Iwad:
        return "IWAD";
    case Layout::Pwad:
        return "PWAD";
    case Layout::Pff:
        // A 20-byte header size in front of "PFF3", as the real files have it.
        return QByteArray("\x14\x00\x00\x00", 4);
    case Layout::Hog:
        return "DHF";
    }
    return {};
}

int headerSize(Layout layout)
{
    // Bytes reserved before the data. The signature fills the start, and build later overwrites
    // the rest from offset 4.
    switch (layout) {
    case Layout::Pff:
        return 20;
    case Layout::Hog:
        return 3;
    default:
        return 12;
    }
}

QByteArray buildHog(const std::vector<Entry> &entries, const Options &options)
{
    QByteArray out = signatureOf(Layout::Hog);
    for (int i = 0; i < int(entries.size()); ++i) {
        // Each record is a 13-byte name plus a 4-byte length, so the data starts 17 bytes in; the
        // first entry's data is at 3 + 17 = 20. Only the patched length is written, never the
        // offset.
        quint32 offset = quint32(out.size() + 17);
        auto length = quint32(entries[i].data.size());
        if (options.patchEntry)
            options.patchEntry(i, offset, length);
        putName(out, entries[i].name, 13);
        putU32(out, length);
        out.append(entries[i].data);
    }
    return out;
}

} // namespace

int nameFieldWidth(Layout layout)
{
    // Width of the name field in one directory record.
    switch (layout) {
    case Layout::Pack:
        return 56;
    case Layout::Spak:
        return 120;
    case Layout::Iwad:
    case Layout::Pwad:
        return 8;
    case Layout::Hog:
        return 13;
    default:
        return 16;
    }
}

int entrySize(Layout layout)
{
    // Bytes per directory record. PACK and SPAK multiply it by the entry count for the header; a
    // PFF record is 32 bytes plus any record padding.
    switch (layout) {
    case Layout::Pack:
        return 64;
    case Layout::Spak:
        return 128;
    case Layout::Iwad:
    case Layout::Pwad:
        return 16;
    case Layout::Hog:
        return 17;
    default:
        return 32;
    }
}

QString extensionOf(Layout layout)
{
    switch (layout) {
    case Layout::Pack:
    case Layout::Spak:
    case Layout::Pff:
        return QStringLiteral(".pak");
    case Layout::Hog:
        return QStringLiteral(".hog");
    default:
        return QStringLiteral(".wad");
    }
}

const char *layoutName(Layout layout)
{
    switch (layout) {
    case Layout::Pack:
        return "PACK";
    case Layout::Spak:
        return "SPAK";
    case Layout::Wad2:
        return "WAD2";
    case Layout::Wad3:
        return "WAD3";
    case Layout::Iwad:
        return "IWAD";
    case Layout::Pwad:
        return "PWAD";
    case Layout::Pff:
        return "PFF";
    case Layout::Hog:
        return "HOG";
    }
    return "?";
}

std::vector<Layout> allLayouts()
{
    return {Layout::Pack, Layout::Spak, Layout::Wad2, Layout::Wad3,
            Layout::Iwad, Layout::Pwad, Layout::Pff,  Layout::Hog};
}

QByteArray pattern(qint64 length, int seed)
{
    QByteArray out;
    out.resize(length);
    // The bytes depend only on length and seed, so the same pair always gives the same data. Each
    // byte is the top byte of the updated state.
    quint32 state = 0x9E3779B9u ^ quint32(seed * 2654435761u);
    for (qint64 i = 0; i < length; ++i) {
        state = state * 1664525u + 1013904223u;
        out[i] = char(state >> 24);
    }
    return out;
}

QByteArray build(Layout layout, const std::vector<Entry> &entries, const Options &options)
{
    QByteArray out;
    if (layout == Layout::Hog) {
        out = buildHog(entries, options);
    } else {
        // Header first with placeholder fields, then the data, then the directory at the end.
        out = signatureOf(layout);
        // The signature comes first, then zeros up to the header size, because the counts and
        // directory offset are patched in at the end.
        out.append(QByteArray(headerSize(layout) - out.size(), '\0'));
        // The dataPadding zero bytes shift every entry offset.
        out.append(QByteArray(options.dataPadding, '\0'));
        std::vector<quint32> offsets;
        for (const Entry &entry : entries) {
            // Offsets count from the file start. With a 12-byte header, no padding and entries of
            // 5 and 3 bytes, they are 12 and 17, and the directory starts at 20.
            offsets.push_back(quint32(out.size()));
            out.append(entry.data);
        }
        const qint64 directoryOffset = out.size();
        const int width = nameFieldWidth(layout);
        for (int i = 0; i < int(entries.size()); ++i) {
            quint32 offset = offsets[i];
            auto length = quint32(entries[i].data.size());
            // patchEntry sees the true values and may replace what the record stores.
            if (options.patchEntry)
                options.patchEntry(i, offset, length);
            switch (layout) {
            case Layout::Pack:
            case Layout::Spak:
                putName(out, entries[i].name, width);
                putU32(out, offset);
                putU32(out, length);
                break;
            case Layout::Wad2:
            case Layout::Wad3:
                putU32(out, offset);
                putU32(out, length);
                // wadUnused fills the 8 bytes between the length and the name, cut or NUL-padded
                // to 8.
                out.append(options.wadUnused.leftJustified(8, '\0', true));
                putName(out, entries[i].name, width);
                break;
            case Layout::Iwad:
            case Layout::Pwad:
                putU32(out, offset);
                putU32(out, length);
                putName(out, entries[i].name, width);
                break;
            case Layout::Pff:
                putU32(out, 0); // deleted flag
                putU32(out, offset);
                putU32(out, length);
                putU32(out, 0); // time stamp
                putName(out, entries[i].name, width);
                // The header's record size follows this padding unless recordSize overrides it.
                out.append(QByteArray(options.pffRecordPadding, '\x7f'));
                break;
            case Layout::Hog:
                break;
            }
        }

        const qint64 count = qint64(entries.size());
        QByteArray header;
        switch (layout) {
        case Layout::Pack:
        case Layout::Spak:
            // PACK and SPAK store the directory offset and then the directory size in bytes: three
            // 64-byte records give 192.
            putU32(header, options.directoryOffset.value_or(directoryOffset));
            putU32(header, options.countField.value_or(count * entrySize(layout)));
            break;
        case Layout::Pff:
            // PFF puts its own signature after the four header-size bytes, then the count, the
            // record size and the directory offset.
            header.append("PFF3");
            putU32(header, options.countField.value_or(count));
            putU32(header, options.recordSize.value_or(32 + options.pffRecordPadding));
            putU32(header, options.directoryOffset.value_or(directoryOffset));
            break;
        default:
            putU32(header, options.countField.value_or(count));
            putU32(header, options.directoryOffset.value_or(directoryOffset));
            break;
        }
        // Overwrites from offset 4 and keeps the first four bytes. For PFF, the replaced bytes are
        // exactly the 16 zeros after them.
        out.replace(4, header.size(), header);
    }
    // A negative truncateTo, or one at least the image size, leaves the image whole.
    if (options.truncateTo >= 0 && options.truncateTo < out.size())
        out.truncate(options.truncateTo);
    return out;
}

bool write(const QString &path, Layout layout, const std::vector<Entry> &entries,
           const Options &options)
{
    const QByteArray bytes = build(layout, entries, options);
    // The parent folder is created first; a failure there shows up as the open failing.
    QDir().mkpath(QFileInfo(path).absolutePath());
    QFile file(path);
    if (!file.open(QIODevice::WriteOnly | QIODevice::Truncate))
        return false;
    // True only when every byte was written.
    return file.write(bytes) == bytes.size();
}

} // namespace GameContainers
