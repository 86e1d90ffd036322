#pragma once
// Opening a ZIP archive with libzip, including one that sits behind a self-extractor stub whose
// offsets were never adjusted (they count from the start of the ZIP, not of the file).

#include <QString>
#include <memory>
#include <zip.h>

namespace ZipModules {

struct ZipDiscard
{
    void operator()(zip_t *archive) const
    {
        if (archive)
            zip_discard(archive);
    }
};
// An open archive; discarded (changes dropped) unless committed with commit().
using ZipHandle = std::unique_ptr<zip_t, ZipDiscard>;

struct ZipFileClose
{
    void operator()(zip_file_t *file) const
    {
        if (file)
            zip_fclose(file);
    }
};
using ZipFileHandle = std::unique_ptr<zip_file_t, ZipFileClose>;

// Bytes in front of the ZIP when the archive's offsets count from the ZIP's own start; 0 for a
// plain archive, for one whose offsets include its stub, and for anything unreadable.
qint64 unadjustedStubLength(const QString &path);

// Bytes in front of the ZIP whatever its offsets count from (0 for a plain archive): the
// unadjusted stub length, else the offset of the first entry's local header.
qint64 stubLength(const QString &path);

// Opens path with the zip_open flags; error receives libzip's code on failure. An archive
// behind an unadjusted stub is opened read-only from the start of the ZIP.
ZipHandle openZip(const QString &path, int flags, int &error);

// Opens path read-only like openZip, reading it with pread on a descriptor of its own: libzip's
// file source seeks before most reads (about nine system calls per entry extracted), which a
// position kept in memory does without. Each handle has its own descriptor, so handles of one
// archive can be read on different threads.
ZipHandle openZipForReading(const QString &path, int &error);

// Writes the changes and closes (libzip writes a new file and renames it over the old one).
// False with the library's text in error when that fails; the old archive is then unchanged.
bool commit(ZipHandle &archive, QString &error);

// Whether a stored name is picked by spec: "*.*" and "*" pick everything, a spec with "*" or
// "?" is a mask over the full name (case ignored), anything else names one entry (or, ending in
// "/", a folder and everything below it).
bool matchesSpec(const QString &name, const QString &spec);

QString libzipErrorText(int code);

} // namespace ZipModules
