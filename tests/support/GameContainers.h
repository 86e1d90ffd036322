#pragma once
// Builders for the uncompressed game-data containers (PAK, SPAK, WAD2, WAD3, IWAD, PWAD, PFF and
// HOG) used by the format, command-line and benchmark tests. Each builder lays out a correct file
// from a list of entries; the options bend single header or directory fields so that tests can
// feed the readers lying or truncated files.

#include <QByteArray>
#include <QString>
#include <functional>
#include <optional>
#include <vector>

namespace GameContainers {

enum class Layout { Pack, Spak, Wad2, Wad3, Iwad, Pwad, Pff, Hog };

struct Entry
{
    QByteArray name; // raw name bytes; cut to the layout's name field, NUL-padded when shorter
    QByteArray data;
};

struct Options
{
    // Filler bytes between the header and the first entry's data, e.g. to push data offsets
    // beyond 64 KiB. Directory layouts only: HOG has no room for filler (use a large entry).
    qint64 dataPadding = 0;
    // Header fields written instead of the true ones (directory layouts only).
    // directoryOffset: PACK/SPAK/WAD/PFF directory offset.
    // countField: PACK/SPAK directory length in bytes; WAD entry count; PFF entry-count field.
    // recordSize: the PFF record-size field (the true value is 32).
    std::optional<qint64> directoryOffset;
    std::optional<qint64> countField;
    std::optional<qint64> recordSize;
    // Bytes added after each 32-byte PFF entry; the record-size field then says 32 + this.
    int pffRecordPadding = 0;
    // Bytes written into the eight unused bytes after a WAD2/WAD3 entry's stored length.
    QByteArray wadUnused = QByteArray(8, '\0');
    // Called for every directory entry (HOG: every entry header) before it is written; may
    // change the data offset (ignored by HOG) and the length to make lying entries.
    std::function<void(int index, quint32 &offset, quint32 &length)> patchEntry;
    // When >= 0 the finished file is cut to this many bytes.
    qint64 truncateTo = -1;
};

// The finished file as bytes.
QByteArray build(Layout layout, const std::vector<Entry> &entries, const Options &options = {});
// Builds and writes the file (parent folders are created); false when it cannot be written.
bool write(const QString &path, Layout layout, const std::vector<Entry> &entries,
           const Options &options = {});

// Width of the layout's name field (56, 120, 16, 8, 16 or 13).
int nameFieldWidth(Layout layout);
// Size of one directory entry (64, 128, 32, 16, 32; 17-byte header for HOG).
int entrySize(Layout layout);
// The extension the registry serves the layout under: ".pak", ".wad" or ".hog".
QString extensionOf(Layout layout);
// A short readable name ("PACK", "WAD2", "HOG", ...) for test output.
const char *layoutName(Layout layout);
// Every layout, for table-driven tests.
std::vector<Layout> allLayouts();

// Deterministic filler bytes (not all equal) of the given length, distinct per seed.
QByteArray pattern(qint64 length, int seed = 0);

} // namespace GameContainers
