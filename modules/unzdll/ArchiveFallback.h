#pragma once
// Reading entries through libarchive where libzip cannot: AES entries of version AE-2 (no CRC
// stored, which this libzip takes for a CRC error) are checked by their authentication code there.

#include <QIODevice>
#include <QList>
#include <QString>
#include <functional>

namespace ZipModules {

struct FallbackEntry
{
    QString name;
    qint64 size = 0;
    qint64 mtime = 0; // seconds since the epoch
    bool encrypted = false;
    bool isLink = false;
    QString linkTarget;
};

// Lists a ZIP that libzip refuses (a stub it cannot place, a damaged end record); false with
// the library's text in error when libarchive cannot read it either.
bool listWithLibarchive(const QString &archive, QList<FallbackEntry> &entries, QString &error);

enum class FallbackResult { Ok, WrongPassword, Failed };

// Copies the data of the entry stored as name into out (null: read and check only).
// onBlock gets each block's size; error receives the library's text on failure.
FallbackResult readEntryWithLibarchive(const QString &archive, const QString &name,
                                       const QString &password, QIODevice *out,
                                       const std::function<bool(qint64)> &onBlock, QString &error);

} // namespace ZipModules
