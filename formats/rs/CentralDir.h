#pragma once
// TCentralDir: the members of an .RS archive in file order, read from and written to the
// central directory at the end of the file.

#include "formats/rs/CentralFileHeader.h"

#include <memory>
#include <vector>

class TArchiveFile;
class TBufferedFileStream;

class TCentralDir
{
public:
    explicit TCentralDir(TArchiveFile *file) : m_file(file) {}

    // Offset of the first central record, read from the last four bytes (-1 for an empty file
    // or a negative stored offset).
    qint64 CentralDirOffset();
    bool SeekCentralDir();
    void Load();
    // Writes every header and the end record at the stream's position.
    void Save(TBufferedFileStream &stream) const;
    // Only FileName is compared, letter case ignored.
    bool HasName(const QString &name) const;

    int Count() const { return int(m_headers.size()); }
    TCentralFileHeader &operator[](int i) { return *m_headers[i]; }
    const TCentralFileHeader &operator[](int i) const { return *m_headers[i]; }
    void Add(std::unique_ptr<TCentralFileHeader> header) { m_headers.push_back(std::move(header)); }
    quint32 BlockSize() const { return m_blockSize; }

    // Writes the records of headers (in order) and an end record at the stream's position,
    // with the block size the members were written with.
    static void SaveHeaders(TBufferedFileStream &stream,
                            const std::vector<const TCentralFileHeader *> &headers,
                            quint32 blockSize = 409600);

private:
    TArchiveFile *m_file;
    std::vector<std::unique_ptr<TCentralFileHeader>> m_headers;
    qint64 m_offset = -1;
    quint32 m_blockSize = 409600;
};
