#pragma once
// TArchiveFile: an open .RS file with its central directory.

#include "formats/rs/BitFile.h"
#include "formats/rs/CentralDir.h"

#include <QByteArray>
#include <memory>

class TArchiveFile : public TBitFile
{
public:
    static constexpr qint64 DataStart = 4;

    // existing: opens the file for reading and loads its directory (ESignatureWrong on a bad
    // header). Otherwise creates or truncates it and writes a complete empty archive.
    TArchiveFile(const QString &fileName, bool existing);
    ~TArchiveFile() override;

    quint32 ReadLong();
    QByteArray ReadString();
    void WriteLong(quint32 value);
    void WriteString(const QByteArray &text);
    void WriteZeros(int n);
    void SeekDataStart() { SmartSeek(DataStart, 0); }

    TCentralDir &CentralDir() { return *m_centralDir; }

private:
    std::unique_ptr<TCentralDir> m_centralDir;
};
