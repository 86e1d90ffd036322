#pragma once
// Reads the block headers of RAR 4 and RAR 5 archives and their volumes without decompressing:
// the archive flags, the stored comment and one record per file with the fields libarchive
// does not report (packed size, CRC, host system, method, version, attributes). A file split
// over volumes becomes one record: its packed sizes are summed, its CRC is the last part's.

#include "modules/abi/UnRarHeader.h"

#include <QByteArray>
#include <QFile>
#include <QList>
#include <QString>
#include <QStringList>

namespace UnRarModule {

// A file as the archive's headers give it: the fields the module reports (the name with "/"
// between folders, Flags in RarHeaderFlag bits), and where it lies in the volume set.
struct RarFileRecord : UnRarHeader
{
    RarFileRecord() { Method = 0x30; }

    int volume = 0;     // index of the volume the file starts in
    int lastVolume = 0; // and of the one it ends in
    bool directory = false;
    bool encrypted = false;
    bool incomplete = false; // a later part lies in a volume that is missing
};

class RarHeaderReader
{
public:
    // Reads the first volume; false when it is not a RAR archive or cannot be read.
    bool open(const QString &firstVolume);
    // Reads the next volume of the set; false when it does not exist or is unreadable.
    bool appendVolume(const QString &path);

    bool isRar5() const { return m_rar5; }
    unsigned archiveFlags() const { return m_archiveFlags; } // RarArchiveFlag bits
    bool encryptedHeaders() const { return m_encryptedHeaders; }
    bool damaged() const { return m_damaged; }
    const QByteArray &comment() const { return m_comment; }
    const QList<RarFileRecord> &files() const { return m_files; }
    const QStringList &volumes() const { return m_volumes; }
    // Whether the last volume read says that another one follows.
    bool wantsNextVolume() const { return m_wantsNext; }
    // Name of the volume after the last one read.
    QString nextVolumeName() const;

private:
    bool readVolume(const QString &path);
    bool readRar4(QFile &file, qint64 position);
    bool readRar5(QFile &file, qint64 position);
    void addRecord(RarFileRecord record, bool splitBefore);

    QStringList m_volumes;
    QList<RarFileRecord> m_files;
    QByteArray m_comment;
    unsigned m_archiveFlags = 0;
    bool m_rar5 = false;
    bool m_encryptedHeaders = false;
    bool m_damaged = false;
    bool m_wantsNext = false;
};

// The volume that follows path: "x.part01.rar" -> "x.part02.rar"; "x.rar" -> "x.r00",
// "x.r00" -> "x.r01", "x.r99" -> "x.s00".
QString nextVolumeName(const QString &path, bool newNumbering);

// MS-DOS date (high word) and time (low word) of a Unix time, in local time; 0 when out of range.
quint32 dosTimeFromUnix(qint64 seconds);

} // namespace UnRarModule
