#pragma once
// The headers of the 7z archive read last, kept for the operation that usually follows on the
// same archive: an extraction reads the headers again to report each file's size, which for
// 100,000 files was a second decoding of several megabytes right after the listing's.

#include "modules/7-zip32/SevenZipHeader.h"

#include <memory>
#include <string>

namespace SevenZipWork {

class HeaderCache
{
public:
    // The archive's headers: those kept when the file has not changed since they were read
    // (same file, size, modification and change times), else read now and kept in their place.
    // Null when SevenZipHeader cannot read them.
    static std::shared_ptr<const SevenZipHeader::Listing> get(const std::string &path);
};

} // namespace SevenZipWork
