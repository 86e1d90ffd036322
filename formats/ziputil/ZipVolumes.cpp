/*
 * Reads a ZIP archive that may be spread over several volume files as one continuous byte range.
 * It parses the end records and central directory into entries, each with the place and length of
 * its local record, and writes entries again through ArchiveWriter as a single file or as numbered
 * volumes. VolumeSet::read joins the volumes, and readDirectory finds the end record, follows a
 * ZIP64 locator when present and measures each central header with measureEntry. ArchiveWriter
 * copies each local record, rewrites its central header for the new volume and offset, and
 * finish() writes the directory and end record before committing every QSaveFile. ConvertSfxToZip,
 * CopyZipEntries, WriteSpan and ReadSpan combine these steps.
 */
#include "formats/ziputil/ZipVolumes.h"

#include "engine/KestraError.h"

#include "formats/ziputil/ZipSignatures.h"
#include "modules/abi/ZipEndRecord.h"
#include "platform/ByteOrder.h"

#include <QFileInfo>
#include <QRegularExpression>
#include <QSaveFile>
#include <algorithm>
#include <map>

namespace ZipVolumes {

namespace {

// Bytes per read of entry data, and the amount of held output that triggers a write.
constexpr qint64 CopyBlock = 1 << 20;

// Little-endian fields at a byte position of a buffer (the callers check the bounds).
using ByteOrder::readLE16;
using ByteOrder::readLE32;
using ByteOrder::readLE64;
using ByteOrder::writeLE16;
using ByteOrder::writeLE32;
using ByteOrder::writeLE64;

const unsigned char *bytesOf(const QByteArray &b)
{
    return reinterpret_cast<const unsigned char *>(b.constData());
}

// Every structural problem in the input becomes an EArchiver with this prefix.
[[noreturn]] void damaged(const QString &what)
{
    throw EArchiver(QStringLiteral("Not a readable ZIP archive: ") + what);
}

// Where the ZIP64 extended information of a central header (extra block 0x0001) keeps each
// value that does not fit its 32-bit (or 16-bit) field; -1 when the field holds the value.
struct Zip64Fields
{
    qint64 uncompressed = -1, compressed = -1, offset = -1, disk = -1;
};

// Walks the extra blocks after the name, using the name and extra lengths at offsets 28 and 30 of
// the central header; a block that runs past the extra field stops the walk. Inside block 0x0001
// the values come in a fixed order, each present only when its field holds the all-ones marker, so
// take() advances only for needed fields. Example: when only the compressed size is 0xFFFFFFFF,
// its 64-bit value is the block's first 8 bytes.
Zip64Fields zip64Fields(const QByteArray &record)
{
    Zip64Fields fields;
    const int nameLength = readLE16(record, 28);
    const int extraLength = readLE16(record, 30);
    // The record starts at its signature, and its fixed part is 46 bytes.
    qint64 p = 46 + nameLength;
    const qint64 end = p + extraLength;
    while (p + 4 <= end) {
        const quint16 id = readLE16(record, p);
        const quint16 length = readLE16(record, p + 2);
        if (p + 4 + length > end)
            break;
        if (id == 0x0001) {
            qint64 at = p + 4;
            const auto take = [&](bool needed, qint64 &field, int width) {
                // A block too short for a needed value leaves that field at -1.
                if (needed && at + width <= p + 4 + length) {
                    field = at;
                    at += width;
                }
            };
            take(readLE32(record, 24) == 0xFFFFFFFF, fields.uncompressed, 8);
            take(readLE32(record, 20) == 0xFFFFFFFF, fields.compressed, 8);
            take(readLE32(record, 42) == 0xFFFFFFFF, fields.offset, 8);
            take(readLE16(record, 34) == 0xFFFF, fields.disk, 4);
            // Only the first 0x0001 block counts.
            break;
        }
        p += 4 + length;
    }
    return fields;
}

// Writes a ZIP archive as one file, or as volumes no larger than a limit. Headers and records
// never cross a volume boundary; entry data may.
class ArchiveWriter
{
public:
    // maxVolumeSize 0: one file named target.
    ArchiveWriter(const QString &target, qint64 maxVolumeSize)
        : m_target(target), m_maxVolumeSize(maxVolumeSize)
    {
        // The first volume opens at once, so even an archive without entries gets a file.
        openVolume();
        if (m_maxVolumeSize > 0) {
            // The spanning signature opens the first volume of a split archive; it is taken
            // back when the archive fits one volume.
            QByteArray signature(4, '\0');
            writeLE32(signature, 0, ZipSignatures::DataDescriptor);
            writeWhole(signature);
        }
    }

    // Zero-based number of the volume being written, used as the disk number in central headers
    // and in the end record.
    int volume() const { return int(m_volumes.size()) - 1; }
    // Bytes of the current volume so far, held ones included.
    qint64 offset() const { return m_offset; }

    // Reports the entry bytes copied after every block; a false answer stops the writer.
    void reportTo(const Progress &progress, qint64 total)
    {
        m_progress = progress;
        m_total = total;
        m_done = 0;
        report();
    }

    // Keeps the bytes in one volume: when they would overflow the current one, a new volume
    // starts, and bytes longer than a whole volume are refused. Without a limit everything goes to
    // the one file.
    void writeWhole(const QByteArray &bytes)
    {
        if (m_maxVolumeSize > 0 && m_offset + bytes.size() > m_maxVolumeSize) {
            if (bytes.size() > m_maxVolumeSize)
                throw EArchiver(QStringLiteral("The volume size is too small for a header of "
                                               "%1 bytes")
                                    .arg(bytes.size()));
            openVolume();
        }
        put(bytes.constData(), bytes.size());
    }

    // Fills each volume up to the limit and continues in the next one; room is the space left, or
    // everything when there is no limit. Example: limit 100, offset 90, 25 bytes: 10 go here and
    // 15 start the next volume.
    void writeSplittable(const char *bytes, qint64 length)
    {
        while (length > 0) {
            if (m_maxVolumeSize > 0 && m_offset >= m_maxVolumeSize)
                openVolume();
            const qint64 room = m_maxVolumeSize > 0 ? m_maxVolumeSize - m_offset : length;
            const qint64 part = std::min(room, length);
            put(bytes, part);
            bytes += part;
            length -= part;
        }
    }

    // Copies an entry's local record from the set; answers its central header for the new
    // place.
    QByteArray copyEntry(VolumeSet &set, const CentralEntry &entry)
    {
        // The local header is copied unchanged; only the central header is rewritten.
        writeWhole(set.read(entry.localOffset, entry.headerLength));
        QByteArray record = entry.record;
        const Zip64Fields fields = zip64Fields(record);
        const int disk = volume();
        // Taken after writeWhole, which may have opened a new volume, so disk and offset name
        // where the header really landed.
        const qint64 offset = m_offset - entry.headerLength;
        // A ZIP64 offset slot is rewritten in place; otherwise the value must fit the 32-bit
        // field, whose all-ones value is the ZIP64 marker.
        if (fields.offset >= 0)
            writeLE64(record, fields.offset, quint64(offset));
        else if (offset >= 0xFFFFFFFFLL)
            throw EArchiver(QStringLiteral("The archive would need ZIP64 offsets"));
        else
            writeLE32(record, 42, quint32(offset));
        if (fields.disk >= 0)
            writeLE32(record, fields.disk, quint32(disk));
        else if (disk >= 0xFFFF)
            throw EArchiver(QStringLiteral("Too many volumes"));
        else
            writeLE16(record, 34, quint16(disk));

        // Data goes in CopyBlock pieces, each split across volumes as needed and reported to the
        // progress callback.
        for (qint64 done = 0; done < entry.dataLength;) {
            const qint64 part = std::min(CopyBlock, entry.dataLength - done);
            const QByteArray bytes = set.read(entry.localOffset + entry.headerLength + done, part);
            writeSplittable(bytes.constData(), bytes.size());
            done += part;
            m_done += part;
            report();
        }
        // The data descriptor, when one was measured, stays whole in one volume.
        if (entry.descriptorLength > 0)
            writeWhole(set.read(entry.localOffset + entry.headerLength + entry.dataLength,
                                entry.descriptorLength));
        // Header and descriptor bytes are added once the entry is done, so progress also covers
        // them.
        m_done += entry.headerLength + entry.descriptorLength;
        report();
        return record;
    }

    // Writes the central directory and the end record, and puts the files in place.
    QStringList finish(const std::vector<QByteArray> &records, const QByteArray &comment)
    {
        // cdVolume and cdOffset record where the first central header lands, size sums all
        // headers, and volumes notes each header's volume for the end record's count.
        int cdVolume = -1;
        qint64 cdOffset = 0;
        qint64 size = 0;
        std::vector<int> volumes;
        for (const QByteArray &record : records) {
            writeWhole(record);
            if (cdVolume < 0) {
                cdVolume = volume();
                cdOffset = m_offset - record.size();
            }
            volumes.push_back(volume());
            size += record.size();
        }
        // The end record and its comment, cut to the maximum length, go together into one volume.
        QByteArray end(ZipEndRecord::Size, '\0');
        const QByteArray text = comment.left(ZipEndRecord::MaxCommentLength);
        end += text;
        if (m_maxVolumeSize > 0 && m_offset + end.size() > m_maxVolumeSize)
            openVolume();
        // With no entries the directory is empty and begins where the end record begins.
        if (cdVolume < 0) {
            cdVolume = volume();
            cdOffset = m_offset;
        }
        // Counts and sizes beyond the classic fields are refused rather than written as ZIP64
        // records.
        if (records.size() > 0xFFFF || size > 0xFFFFFFFFLL || cdOffset > 0xFFFFFFFFLL)
            throw EArchiver(QStringLiteral("The archive would need ZIP64 records"));
        // The end record's count for its own disk counts only the headers on the last volume.
        const auto onLastVolume = std::count(volumes.begin(), volumes.end(), volume());
        writeLE32(end, 0, ZipSignatures::EndRecord);
        writeLE16(end, 4, quint16(volume()));
        writeLE16(end, 6, quint16(cdVolume));
        writeLE16(end, 8, quint16(onLastVolume));
        writeLE16(end, 10, quint16(records.size()));
        writeLE32(end, 12, quint32(size));
        writeLE32(end, 16, quint32(cdOffset));
        writeLE16(end, 20, quint16(text.size()));
        writeWhole(end);
        return commit();
    }

private:
    void report()
    {
        // The unsaved volumes are discarded when the writer goes out of scope uncommitted.
        if (m_progress && !m_progress(m_done, m_total))
            throw EUserCancel(QStringLiteral("Stopped by the user"));
    }

    // Flushes the held bytes into the previous volume, then starts a QSaveFile for the next name:
    // volumeName numbered from 1 when there is a limit, or the target itself. The cap keeps volume
    // numbers within the 16-bit disk fields.
    void openVolume()
    {
        if (!m_volumes.empty()) {
            flush();
        }
        if (m_volumes.size() >= 0xFFFF)
            throw EArchiver(QStringLiteral("Too many volumes"));
        m_volumes.push_back(std::make_unique<QSaveFile>());
        m_names.push_back(m_maxVolumeSize > 0 ? volumeName(m_target, int(m_volumes.size()))
                                              : m_target);
        m_volumes.back()->setFileName(m_names.back());
        if (!m_volumes.back()->open(QIODevice::WriteOnly))
            throw EInOutError(QStringLiteral("Cannot create ") + m_names.back() +
                              QStringLiteral(": ") + m_volumes.back()->errorString());
        m_offset = 0;
    }

    // Bytes are held in m_buffer until a CopyBlock's worth builds up, and m_offset counts them at
    // once.
    void put(const char *bytes, qint64 length)
    {
        m_buffer.append(bytes, length);
        m_offset += length;
        if (m_buffer.size() >= CopyBlock)
            flush();
    }

    // Writes only to the newest volume, which is why openVolume flushes before adding another.
    void flush()
    {
        QSaveFile &file = *m_volumes.back();
        if (file.write(m_buffer) != m_buffer.size())
            throw EInOutError(QStringLiteral("Cannot write ") + m_names.back() +
                              QStringLiteral(": ") + file.errorString());
        m_buffer.clear();
    }

    // Volumes take their names only here, each QSaveFile committed in order; until then no
    // existing file is replaced.
    QStringList commit()
    {
        flush();
        for (std::size_t i = 0; i < m_volumes.size(); ++i)
            if (!m_volumes[i]->commit())
                throw EInOutError(QStringLiteral("Cannot write ") + m_names[i] +
                                  QStringLiteral(": ") + m_volumes[i]->errorString());
        return m_names;
    }

    QString m_target;
    qint64 m_maxVolumeSize;
    std::vector<std::unique_ptr<QSaveFile>> m_volumes;
    QStringList m_names;
    QByteArray m_buffer;
    qint64 m_offset = 0;
    Progress m_progress;
    qint64 m_total = 0;
    qint64 m_done = 0;
};

// Sum of the local records to copy, the total that progress reports against.
qint64 bytesToCopy(const Directory &directory)
{
    qint64 total = 0;
    for (const CentralEntry &entry : directory.entries)
        total += entry.localLength();
    return total;
}

// Reads the local header behind a central header and measures the entry's local record.
CentralEntry measureEntry(VolumeSet &set, const QByteArray &record, qint64 shift)
{
    CentralEntry entry;
    entry.record = record;
    entry.name = record.mid(46, readLE16(record, 28));
    const Zip64Fields fields = zip64Fields(record);
    const quint64 compressed =
        fields.compressed >= 0 ? readLE64(record, fields.compressed) : readLE32(record, 20);
    const quint64 offset =
        fields.offset >= 0 ? readLE64(record, fields.offset) : readLE32(record, 42);
    const quint32 disk = fields.disk >= 0 ? readLE32(record, fields.disk) : readLE16(record, 34);
    // Disk, offset and compressed size are checked against the set before use. The offset counts
    // within its volume, and that volume's start is added below.
    if (disk >= quint32(set.count()) || offset > quint64(set.size()) ||
        compressed > quint64(set.size()))
        damaged(QStringLiteral("entry ") + QString::fromUtf8(entry.name) +
                QStringLiteral(" lies outside the archive"));
    // Example: disk 1 after a 1000-byte volume 0, with offset 20, gives position 1020 in the
    // joined set.
    entry.localOffset = set.volumeStart(int(disk)) + qint64(offset) + shift;
    const QByteArray local = set.read(entry.localOffset, 30);
    if (readLE32(local, 0) != ZipSignatures::LocalHeader)
        damaged(QStringLiteral("no local header for ") + QString::fromUtf8(entry.name));
    // The local header's own name and extra lengths, at offsets 26 and 28, set its length, which
    // may differ from the central header's.
    entry.headerLength = 30 + readLE16(local, 26) + readLE16(local, 28);
    entry.dataLength = qint64(compressed);
    // Flag bit 3 means a data descriptor follows the data: 12 bytes (CRC and two 32-bit sizes), or
    // 20 with 64-bit sizes when the entry uses ZIP64 sizes, plus 4 when it starts with the
    // optional signature.
    if (readLE16(record, 8) & 8) {
        const qint64 at = entry.localOffset + entry.headerLength + entry.dataLength;
        const bool signed_ =
            at + 4 <= set.size() && readLE32(set.read(at, 4), 0) == ZipSignatures::DataDescriptor;
        const bool wide = fields.compressed >= 0 || fields.uncompressed >= 0;
        entry.descriptorLength = (signed_ ? 4 : 0) + (wide ? 20 : 12);
    }
    // The whole local record, header, data and descriptor, must lie inside the set.
    if (entry.localOffset + entry.localLength() > set.size())
        damaged(QStringLiteral("entry ") + QString::fromUtf8(entry.name) +
                QStringLiteral(" runs past the end"));
    return entry;
}

} // namespace

// Opens the volumes in the order given and records where each begins in the joined range; m_total
// is the sum of their sizes.
VolumeSet::VolumeSet(const QStringList &files)
{
    for (const QString &name : files) {
        auto file = std::make_unique<QFile>(name);
        if (!file->open(QIODevice::ReadOnly))
            throw EInOutError(QStringLiteral("Cannot open ") + name + QStringLiteral(": ") +
                              file->errorString());
        m_starts.push_back(m_total);
        m_total += file->size();
        m_files.push_back(std::move(file));
    }
}

QByteArray VolumeSet::read(qint64 position, qint64 length)
{
    // Length is compared with the room left, so the check cannot overflow.
    if (position < 0 || length < 0 || position > m_total || length > m_total - position)
        damaged(QStringLiteral("a record runs past the end"));
    QByteArray out;
    out.reserve(length);
    // upper_bound finds the first volume that starts after position, so the one before it holds
    // position. Volumes with nothing left to give yield part 0 and are stepped over.
    auto volume = std::upper_bound(m_starts.begin(), m_starts.end(), position) - m_starts.begin();
    while (length > 0) {
        QFile &file = *m_files[std::size_t(volume - 1)];
        const qint64 inVolume = position - m_starts[std::size_t(volume - 1)];
        const qint64 part = std::min(length, file.size() - inVolume);
        if (part > 0) {
            if (!file.seek(inVolume))
                throw EInOutError(QStringLiteral("Cannot read ") + file.fileName());
            const QByteArray bytes = file.read(part);
            if (bytes.size() != part)
                throw EInOutError(QStringLiteral("Cannot read ") + file.fileName());
            out += bytes;
            position += part;
            length -= part;
        }
        ++volume;
    }
    return out;
}

Directory readDirectory(VolumeSet &set)
{
    // Only the tail where an end record can lie is read; ZipEndRecord::searchStart decides how far
    // back that is.
    const qint64 tailStart = ZipEndRecord::searchStart(set.size());
    const QByteArray tail = set.read(tailStart, set.size() - tailStart);
    const qint64 end = ZipEndRecord::find(bytesOf(tail), tail.size());
    if (end < 0)
        damaged(QStringLiteral("no end of central directory record"));
    const ZipEndRecord::Fields endRecord = ZipEndRecord::read(bytesOf(tail) + end);
    Directory directory;
    directory.comment = tail.mid(end + ZipEndRecord::Size, endRecord.commentLength);
    qint64 endPosition = tailStart + end;
    quint32 lastDisk = endRecord.disk;
    quint32 cdDisk = endRecord.directoryDisk;
    quint64 total = endRecord.entries;
    quint64 cdSize = endRecord.directorySize;
    quint64 cdOffset = endRecord.directoryOffset;
    qint64 recordsStart = endPosition; // where the central directory should end
    ZipEndRecord::Zip64Locator locator;
    // A ZIP64 locator directly before the end record replaces the classic values with those of the
    // ZIP64 end record.
    if (endPosition >= ZipEndRecord::Zip64LocatorSize &&
        ZipEndRecord::readZip64Locator(
            bytesOf(set.read(endPosition - ZipEndRecord::Zip64LocatorSize,
                             ZipEndRecord::Zip64LocatorSize)),
            locator)) {
        if (locator.recordDisk >= quint32(set.count()) ||
            locator.recordOffset > quint64(set.size()))
            damaged(QStringLiteral("ZIP64 locator points outside the archive"));
        qint64 at = set.volumeStart(int(locator.recordDisk)) + qint64(locator.recordOffset);
        ZipEndRecord::Zip64Fields record;
        if (!ZipEndRecord::readZip64Record(bytesOf(set.read(at, ZipEndRecord::Zip64RecordSize)),
                                           record)) {
            // A stub in front: the record sits right before its locator.
            at = endPosition - ZipEndRecord::Zip64LocatorSize - ZipEndRecord::Zip64RecordSize;
            if (!ZipEndRecord::readZip64Record(bytesOf(set.read(at, ZipEndRecord::Zip64RecordSize)),
                                               record))
                damaged(QStringLiteral("no ZIP64 end record"));
        }
        lastDisk = record.disk;
        cdDisk = record.directoryDisk;
        total = record.entries;
        cdSize = record.directorySize;
        cdOffset = record.directoryOffset;
        recordsStart = at;
    }
    // The end record's disk is the last volume, so the number of files given must match it.
    if (lastDisk + 1 != quint32(set.count()))
        damaged(QStringLiteral("the archive has %1 volumes, %2 given")
                    .arg(lastDisk + 1)
                    .arg(set.count()));
    // Each central header takes at least 46 bytes, so more entries than cdSize / 46 cannot fit.
    // Example: a 460-byte directory holds at most 10 entries.
    if (cdDisk >= quint32(set.count()) || cdSize > quint64(set.size()) ||
        cdOffset > quint64(set.size()) || total > cdSize / 46)
        damaged(QStringLiteral("central directory outside the archive"));
    qint64 cdStart = set.volumeStart(int(cdDisk)) + qint64(cdOffset);
    // Bytes in front of a single-file archive (a self-extractor stub) move everything; the
    // central directory ends where the end records begin.
    qint64 shift = 0;
    // Example: end records at 1100, a 100-byte directory recorded at 900: shift is 100, so the
    // directory is read from 1000 and every local offset moves by 100 too.
    if (set.count() == 1) {
        shift = recordsStart - qint64(cdSize) - cdStart;
        cdStart += shift;
    }
    const QByteArray central = set.read(cdStart, qint64(cdSize));
    qint64 p = 0;
    for (quint64 i = 0; i < total; ++i) {
        // Each header is checked for its signature and for fitting inside the directory; its
        // length is 46 plus its name, extra and comment lengths.
        if (p + 46 > central.size() || readLE32(central, p) != ZipSignatures::CentralHeader)
            damaged(QStringLiteral("broken central directory"));
        const qint64 length =
            46 + readLE16(central, p + 28) + readLE16(central, p + 30) + readLE16(central, p + 32);
        if (p + length > central.size())
            damaged(QStringLiteral("broken central directory"));
        directory.entries.push_back(measureEntry(set, central.mid(p, length), shift));
        p += length;
    }
    return directory;
}

int ConvertSfxToZip(const QString &sfxFile, QString &zipName, QString &message)
{
    // The last four characters of the input are replaced, so x.exe becomes x.zip.
    zipName = sfxFile.left(sfxFile.size() - 4) + QStringLiteral(".zip");
    // The input is never written over itself.
    if (QFileInfo(zipName).absoluteFilePath() == QFileInfo(sfxFile).absoluteFilePath()) {
        message = QStringLiteral("The self-extractor already has the name ") + zipName;
        return 1;
    }
    // Any KestraError becomes the message and a return of 1, and 0 means written. Entries are
    // copied from their shifted places and their offsets rewritten, so bytes in front of the
    // archive are not carried over.
    try {
        VolumeSet set({sfxFile});
        const Directory directory = readDirectory(set);
        ArchiveWriter writer(zipName, 0);
        std::vector<QByteArray> records;
        for (const CentralEntry &entry : directory.entries)
            records.push_back(writer.copyEntry(set, entry));
        writer.finish(records, directory.comment);
    } catch (const KestraError &error) {
        message = error.message();
        return 1;
    }
    return 0;
}

int CopyZipEntries(const QString &source, const QString &target, const QStringList &names,
                   const OverwriteQuestion &askOverwrite)
{
    if (QFileInfo(source).absoluteFilePath() == QFileInfo(target).absoluteFilePath())
        throw EArchiver(QStringLiteral("Source and target are the same archive"));
    VolumeSet from({source});
    const Directory sourceDirectory = readDirectory(from);
    std::vector<const CentralEntry *> chosen;
    // A name ending in / also takes every entry under it. Each name must match at least one entry,
    // and an entry matched by two names is taken once.
    for (const QString &name : names) {
        const QByteArray wanted = name.toUtf8();
        const auto before = chosen.size();
        for (const CentralEntry &entry : sourceDirectory.entries) {
            const bool match =
                entry.name == wanted || (wanted.endsWith('/') && entry.name.startsWith(wanted));
            if (match && std::find(chosen.begin(), chosen.end(), &entry) == chosen.end())
                chosen.push_back(&entry);
        }
        if (chosen.size() == before)
            throw EArchiver(name + QStringLiteral(": no such entry in ") + source);
    }

    std::unique_ptr<VolumeSet> into;
    Directory targetDirectory;
    // An existing target is read so its entries are kept; otherwise the target starts empty.
    if (QFileInfo::exists(target)) {
        into = std::make_unique<VolumeSet>(QStringList{target});
        targetDirectory = readDirectory(*into);
    }
    std::map<QByteArray, bool> replace;
    std::vector<const CentralEntry *> copied;
    for (const CentralEntry *entry : chosen) {
        const bool present =
            std::any_of(targetDirectory.entries.begin(), targetDirectory.entries.end(),
                        [&](const CentralEntry &e) { return e.name == entry->name; });
        // For a name already in the target, askOverwrite decides; without a callback the target's
        // entry stays and the source entry is skipped.
        if (present) {
            const bool yes = askOverwrite && askOverwrite(QString::fromUtf8(entry->name));
            replace[entry->name] = yes;
            if (!yes)
                continue;
        }
        copied.push_back(entry);
    }

    // QSaveFile writes a new file and only renames it over the target on commit, so reading the
    // old target through into still works while the new one is written.
    ArchiveWriter writer(target, 0);
    std::vector<QByteArray> records;
    // Target entries not marked for replacement come first, in their old order, followed by the
    // copied ones. replace[] yields false for names that were never asked about.
    for (const CentralEntry &entry : targetDirectory.entries)
        if (!replace[entry.name])
            records.push_back(writer.copyEntry(*into, entry));
    for (const CentralEntry *entry : copied)
        records.push_back(writer.copyEntry(from, *entry));
    writer.finish(records, targetDirectory.comment);
    // The count is of source entries written.
    return int(copied.size());
}

QString volumeName(const QString &target, int number)
{
    const QFileInfo info(target);
    const QString suffix = info.suffix();
    // Three digits go before the suffix: big.zip with 2 gives big002.zip; a name without a suffix
    // gets them appended.
    const QString number3 = QStringLiteral("%1").arg(number, 3, 10, QLatin1Char('0'));
    if (suffix.isEmpty())
        return target + number3;
    return target.left(target.size() - suffix.size() - 1) + number3 + QLatin1Char('.') + suffix;
}

QStringList WriteSpan(const QString &source, const QString &target, qint64 maxVolumeSize,
                      const Progress &progress)
{
    // Limits under 64 bytes are refused before anything is read.
    if (maxVolumeSize < 64)
        throw EArchiver(QStringLiteral("The volume size is too small"));
    VolumeSet set({source});
    const Directory directory = readDirectory(set);
    // An archive that fits one volume is written as a plain archive under the first name;
    // the copy is never larger than its source.
    const bool fits = set.size() <= maxVolumeSize;
    ArchiveWriter writer(fits ? volumeName(target, 1) : target, fits ? 0 : maxVolumeSize);
    // Progress counts the local records copied.
    writer.reportTo(progress, bytesToCopy(directory));
    std::vector<QByteArray> records;
    for (const CentralEntry &entry : directory.entries)
        records.push_back(writer.copyEntry(set, entry));
    return writer.finish(records, directory.comment);
}

QStringList findVolumes(const QString &firstVolume)
{
    const QFileInfo info(firstVolume);
    const QString folder = info.absolutePath() + QLatin1Char('/');
    QStringList volumes;
    // x.z01, x.z02, ..., x.zip (named by its first or its last volume).
    static const QRegularExpression zNumbered(QStringLiteral("^(.*)\\.[zZ]\\d\\d$"));
    QString base;
    // x.z05 names its set by any numbered volume, while x.zip counts as the last volume only when
    // x.z01 exists beside it.
    if (const auto match = zNumbered.match(info.fileName()); match.hasMatch())
        base = match.captured(1);
    else if (info.suffix().compare(QStringLiteral("zip"), Qt::CaseInsensitive) == 0 &&
             QFileInfo::exists(folder + info.completeBaseName() + QStringLiteral(".z01")))
        base = info.completeBaseName();
    if (!base.isEmpty()) {
        // Counts up from .z01 until a number is missing, then adds the .zip as the last volume.
        for (int n = 1;; ++n) {
            const QString name =
                folder + base + QStringLiteral(".z%1").arg(n, 2, 10, QLatin1Char('0'));
            if (!QFileInfo::exists(name))
                break;
            volumes << name;
        }
        const QString last = folder + base + QStringLiteral(".zip");
        if (QFileInfo::exists(last))
            volumes << last;
        return volumes;
    }
    // big001.zip, big002.zip, ...
    static const QRegularExpression numbered(QStringLiteral("^(.*)(\\d{3})((\\.[^.]*)?)$"));
    const auto match = numbered.match(info.fileName());
    // Any other name is taken as a single-volume archive.
    if (!match.hasMatch())
        return {info.absoluteFilePath()};
    const QString stem = match.captured(1);
    const QString suffix = match.captured(3);
    // Counts on from the number in the given name, not from 001, until a name is missing.
    for (int n = match.captured(2).toInt();; ++n) {
        const QString name =
            folder + stem + QStringLiteral("%1").arg(n, 3, 10, QLatin1Char('0')) + suffix;
        if (!QFileInfo::exists(name))
            break;
        volumes << name;
    }
    return volumes;
}

void ReadSpan(const QString &firstVolume, const QString &target, const Progress &progress)
{
    const QStringList volumes = findVolumes(firstVolume);
    // Empty when none of the numbered names exists.
    if (volumes.isEmpty())
        throw EInOutError(QStringLiteral("Cannot open ") + firstVolume);
    VolumeSet set(volumes);
    const Directory directory = readDirectory(set);
    // The volumes are joined into one plain archive at target.
    ArchiveWriter writer(target, 0);
    writer.reportTo(progress, bytesToCopy(directory));
    std::vector<QByteArray> records;
    for (const CentralEntry &entry : directory.entries)
        records.push_back(writer.copyEntry(set, entry));
    writer.finish(records, directory.comment);
}

} // namespace ZipVolumes
