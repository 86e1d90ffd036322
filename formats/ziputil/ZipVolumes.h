#pragma once
// The ZIP engine's archive utilities that work on the raw structure of ZIP archives: turning a
// self-extracting program back into a plain ZIP, copying entries between archives without
// recompressing them, and writing and reading split (multi-volume) archives. Entries are always
// copied byte for byte (local header, data and data descriptor); only the central directory
// and the end record are written anew.

#include <QByteArray>
#include <QFile>
#include <QString>
#include <QStringList>
#include <functional>
#include <memory>
#include <vector>

namespace ZipVolumes {

// One or more files read as one byte stream, one after the other (the volumes of a split
// archive, or a single archive).
class VolumeSet
{
public:
    // Throws EInOutError when a file cannot be opened.
    explicit VolumeSet(const QStringList &files);
    qint64 size() const { return m_total; }
    int count() const { return int(m_files.size()); }
    qint64 volumeStart(int volume) const { return m_starts[volume]; }
    // Reads length bytes at position; throws EArchiver when they are not all inside the set.
    QByteArray read(qint64 position, qint64 length);

private:
    std::vector<std::unique_ptr<QFile>> m_files;
    std::vector<qint64> m_starts;
    qint64 m_total = 0;
};

struct CentralEntry
{
    QByteArray record; // the whole central directory header: signature to comment
    QByteArray name;
    qint64 localOffset = 0;      // local header's position in the set
    qint64 headerLength = 0;     // local header with its name and extra field
    qint64 dataLength = 0;       // compressed data
    qint64 descriptorLength = 0; // data descriptor after the data (flag bit 3), else 0
    qint64 localLength() const { return headerLength + dataLength + descriptorLength; }
};

struct Directory
{
    std::vector<CentralEntry> entries;
    QByteArray comment;
};

// The central directory of the set. Local offsets are corrected for bytes in front of the
// archive (a self-extractor stub whose offsets were not adjusted). Throws EArchiver when the
// set is not a readable ZIP archive.
Directory readDirectory(VolumeSet &set);

// Converts a self-extracting program (any stub followed by a ZIP archive) into a plain ZIP
// archive named like it with the extension ".zip". Answers 0 and the new name in zipName, or a
// non-zero error number and the reason in message.
int ConvertSfxToZip(const QString &sfxFile, QString &zipName, QString &message);

// Whether the existing entry name of the target may be replaced.
using OverwriteQuestion = std::function<bool(const QString &name)>;

// Copies the entries named (a name ending in "/" also takes everything below it) from source
// into target (made when missing) without recompressing them. Entries already in the target go
// through askOverwrite; those refused stay as they are. Answers the number of entries copied.
// Throws EArchiver (unreadable archive, a name not in the source) or EInOutError.
int CopyZipEntries(const QString &source, const QString &target, const QStringList &names,
                   const OverwriteQuestion &askOverwrite);

// The name of volume number (1-based) of target: "big.zip" -> "big001.zip".
QString volumeName(const QString &target, int number);

// Told the bytes of entry records copied so far and the total to copy; answers false to stop.
// A stopped span operation throws EUserCancel and leaves none of its files behind.
using Progress = std::function<bool(qint64 done, qint64 total)>;

// Splits source into volumes of at most maxVolumeSize bytes named after target (see
// volumeName). Answers the volume files written. Throws EArchiver when the size is too small
// for a header, or EInOutError.
QStringList WriteSpan(const QString &source, const QString &target, qint64 maxVolumeSize,
                      const Progress &progress = {});

// The volumes of the split archive whose first (or, for x.z01 ... x.zip sets, last) volume is
// named: "big001.zip" -> big001.zip, big002.zip, ...; "x.z01" or "x.zip" -> x.z01, x.z02, ...,
// x.zip.
QStringList findVolumes(const QString &firstVolume);

// Joins the split archive that begins with firstVolume into the plain ZIP archive target.
// Throws EArchiver (a missing volume, damage) or EInOutError.
void ReadSpan(const QString &firstVolume, const QString &target, const Progress &progress = {});

} // namespace ZipVolumes
