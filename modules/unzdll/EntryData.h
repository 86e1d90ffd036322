#pragma once
// Reading the data of one unencrypted ZIP entry through libzip, block by block, into whatever
// the caller does with it (a file, a check only). The extraction on the calling thread and the
// worker threads of a parallel extraction share it.

#include <QString>
#include <functional>
#include <optional>
#include <vector>
#include <zip.h>

namespace ZipModules {

// How reading an entry ended.
enum class Outcome {
    Ok,
    WrongPassword, // the password did not fit (encrypted entries only)
    Failed,        // damaged or unreadable data; the error text says why
    WriteFailed,   // the data was sound, the file it goes to could not be written
    Cancelled,     // stopped by the user
    Unsupported    // a compression method libzip cannot read
};

// Gets each block of an entry's data; answers an outcome when the entry must end there.
using BlockSink = std::function<std::optional<Outcome>(const char *block, qint64 length)>;

// Reads unencrypted entry index of archive into sink: deflated data is inflated here with its
// CRC checked, other methods go through libzip. buffer is reused between calls. error gets
// libzip's text on failure.
Outcome readPlainEntry(zip_t *archive, zip_uint64_t index, std::vector<char> &buffer,
                       const BlockSink &sink, QString &error);

// Whether readPlainEntry can read entry index (not encrypted, a method libzip decodes).
bool isPlainEntry(zip_t *archive, zip_uint64_t index);

} // namespace ZipModules
