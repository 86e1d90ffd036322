#pragma once
// ZipSignatureScan: finds the first 4-byte ZIP record signature ("PK" and two more bytes) in a
// block of bytes. The damaged-archive repair scans whole files with it.

#include <QtGlobal>

namespace ZipSignatureScan {

// Offset of the first place in [data, data + length) where all four bytes of signature
// (little-endian; its four bytes differ from each other, as in every ZIP signature) begin, or -1.
// Sixteen positions at a time where the processor allows.
qint64 find(const unsigned char *data, qint64 length, quint32 signature);

// The same answer with the skip-table search: the window's last byte decides how far the window
// may move (4 for bytes foreign to the signature, 3 for "P", 2 for "K", 1 for the third byte),
// and only the signature's fourth byte leads to a full comparison. The portable form of find().
qint64 findWithSkipTable(const unsigned char *data, qint64 length, quint32 signature);

} // namespace ZipSignatureScan
