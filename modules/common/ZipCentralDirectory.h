#pragma once
// Reading a ZIP archive's central directory record by record through a buffer of fixed size,
// for listing. Opening an archive with libzip builds its own copy of the whole directory (a few
// hundred bytes an entry) and reads every local header for its extra fields; this reads each
// central record once and keeps none of them, so a listing's memory is the entries the caller
// keeps.
//
// It takes the plain case: one file, one end record in the last 64 KiB, a consistent directory
// (ZIP64 included) at the offset the end record gives, names and comment in ASCII or UTF-8. For
// anything else (an archive behind a stub whose offsets count from the ZIP's start, DOS code
// page names, a damaged directory, several candidate end records) it answers false and the
// caller opens the archive with libzip, which decides as it always has.

#include <QByteArray>
#include <QString>
#include <QtGlobal>

#include <functional>

namespace ZipModules {

// One central directory record as a listing reads it. name points into the reader's buffer and
// holds only during the call that hands the record over.
struct CentralRecord
{
    const char *name = nullptr; // stored name, or that of a Unicode path field that applies
    int nameLength = 0;
    quint16 flags = 0; // general purpose bits: 0 encrypted
    quint16 method = 0;
    quint16 dosTime = 0;
    quint16 dosDate = 0;
    quint32 crc = 0;
    quint64 packedSize = 0;
    quint64 size = 0;
    bool hasUnixTime = false; // an extended-timestamp field with the modification time
    quint32 unixTime = 0;     // its time, seconds since 1970 (UTC)
};

class CentralDirectory
{
public:
    // Finds the archive's end records and its central directory; false when the archive is not
    // one this reader takes.
    bool open(const QString &path);

    quint64 count() const { return m_count; }
    // The archive comment's bytes (ASCII or UTF-8).
    const QByteArray &comment() const { return m_comment; }

    // Hands every record to visit, in order; false, having stopped there, at the first record
    // that is not consistent or that this reader does not take. A first walk with a visitor
    // that keeps nothing tells whether a second one will hand over every record.
    bool walk(const std::function<void(const CentralRecord &)> &visit) const;

private:
    QString m_path;
    quint64 m_offset = 0; // where the directory starts
    quint64 m_size = 0;   // its length in bytes
    quint64 m_count = 0;  // records it holds
    QByteArray m_comment;
};

// How libzip takes a name or comment it is asked for with its encoding guessed: ASCII and UTF-8
// as stored, anything else converted from DOS code page 437 (which this reader leaves to it).
enum class StoredTextForm { Ascii, Utf8, CodePage };
StoredTextForm storedTextForm(const char *text, qsizetype length);

} // namespace ZipModules
