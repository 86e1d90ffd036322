#pragma once
// A file header of the UnRAR-style module in Qt types, and its conversion from and to the C
// record RARHeaderDataEx: the module fills the C record from its own, the RAR components decode
// it. The numeric fields are listed once, in forEachNumericField, for both directions.

#include "modules/abi/UnRarModule.h"

#include <QFile>
#include <QString>
#include <type_traits>

struct UnRarHeader
{
    QString ArchiveName; // the volume the header was read from
    QString FileName;    // "/" between folders
    unsigned Flags = 0;  // RarHeaderFlag bits
    qint64 PackSize = 0;
    qint64 UnpSize = 0;
    unsigned HostOS = 0;
    quint32 FileCRC = 0;
    quint32 FileTime = 0; // MS-DOS date (high word) and time (low word)
    unsigned UnpVer = 0;
    unsigned Method = 0;
    quint32 FileAttr = 0;
};

// Calls visit(&UnRarHeader::X, &RARHeaderDataEx::X) for every numeric field the two share.
template <class Visit> void forEachNumericField(Visit visit)
{
    visit(&UnRarHeader::Flags, &RARHeaderDataEx::Flags);
    visit(&UnRarHeader::PackSize, &RARHeaderDataEx::PackSize);
    visit(&UnRarHeader::UnpSize, &RARHeaderDataEx::UnpSize);
    visit(&UnRarHeader::HostOS, &RARHeaderDataEx::HostOS);
    visit(&UnRarHeader::FileCRC, &RARHeaderDataEx::FileCRC);
    visit(&UnRarHeader::FileTime, &RARHeaderDataEx::FileTime);
    visit(&UnRarHeader::UnpVer, &RARHeaderDataEx::UnpVer);
    visit(&UnRarHeader::Method, &RARHeaderDataEx::Method);
    visit(&UnRarHeader::FileAttr, &RARHeaderDataEx::FileAttr);
}

// The header of a C record: names from the module's encodings (the volume in the file system's,
// the stored name in UTF-8), numbers as they are.
inline UnRarHeader decodeUnRarHeader(const RARHeaderDataEx &raw)
{
    UnRarHeader header;
    header.ArchiveName = QFile::decodeName(raw.ArcName);
    header.FileName = QString::fromUtf8(raw.FileName);
    forEachNumericField([&](auto ours, auto theirs) {
        header.*ours = static_cast<std::remove_reference_t<decltype(header.*ours)>>(raw.*theirs);
    });
    return header;
}

// The numeric fields of header into the C record; the names are the caller's to fill.
inline void encodeUnRarNumbers(const UnRarHeader &header, RARHeaderDataEx &raw)
{
    forEachNumericField([&](auto ours, auto theirs) {
        raw.*theirs = static_cast<std::remove_reference_t<decltype(raw.*theirs)>>(header.*ours);
    });
}
