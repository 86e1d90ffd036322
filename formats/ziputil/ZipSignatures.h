#pragma once
// Signatures of the ZIP records, as the little-endian numbers read from the file.

#include "modules/abi/ZipEndRecord.h"

#include <QtGlobal>

namespace ZipSignatures {
constexpr quint32 LocalHeader = 0x04034B50;
constexpr quint32 DataDescriptor = 0x08074B50;
constexpr quint32 CentralHeader = 0x02014B50;
constexpr quint32 EndRecord = ZipEndRecord::Signature;
constexpr quint32 Zip64EndRecord = ZipEndRecord::Zip64RecordSignature;
constexpr quint32 Zip64Locator = ZipEndRecord::Zip64LocatorSignature;
} // namespace ZipSignatures
