#pragma once
// Signatures of the ZIP records, as the little-endian numbers read from the file.

#include <QtGlobal>

namespace ZipSignatures {
constexpr quint32 LocalHeader = 0x04034B50;
constexpr quint32 DataDescriptor = 0x08074B50;
constexpr quint32 CentralHeader = 0x02014B50;
constexpr quint32 EndRecord = 0x06054B50;
constexpr quint32 Zip64EndRecord = 0x06064B50;
constexpr quint32 Zip64Locator = 0x07064B50;
} // namespace ZipSignatures
