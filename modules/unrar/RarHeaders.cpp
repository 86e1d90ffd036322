/*
 * Parses the block headers of RAR 4 and RAR 5 volumes into RarFileRecords, without decoding any
 * data, and derives the names of the volumes that follow. readVolume finds the signature, then
 * readRar4 or readRar5 walks the headers from just after it through a FileWindow, each header's
 * sizes giving the next position. File records go through addRecord, which joins the parts of a
 * file split across volumes into one record. m_wantsNext, set for each volume from its end header
 * or its last file's split flag, tells callers whether to try nextVolumeName. A parse failure
 * marks the reader damaged but keeps the records read so far.
 */
#include "modules/unrar/RarHeaders.h"

#include "modules/abi/UnRarModule.h"
#include "platform/ByteOrder.h"

#include <QDateTime>
#include <QFileInfo>

namespace UnRarModule {

namespace {

const QByteArray Rar4Signature("Rar!\x1a\x07\x00", 7);
const QByteArray Rar5Signature("Rar!\x1a\x07\x01\x00", 8);
// Self-extracting archives put the archive behind a program; it is looked for this far in.
constexpr qint64 SignatureSearchLimit = 4 << 20;
// Larger headers are taken for damage rather than read.
constexpr qint64 MaxHeaderSize = 2 << 20;

using ByteOrder::readLE16;
using ByteOrder::readLE32;

// RAR 5 variable-length integer; false when it runs past the end.
bool vint(const QByteArray &b, qsizetype &at, quint64 &value)
{
    value = 0;
    // Seven bits per byte, lowest group first; a set top bit means more bytes follow. For example,
    // 0x85 0x01 gives 5 + (1 << 7) = 133. A value longer than ten bytes fails.
    for (int shift = 0; shift < 64; shift += 7) {
        if (at >= b.size())
            return false;
        const quint8 byte = quint8(b[at++]);
        value |= quint64(byte & 0x7f) << shift;
        if (!(byte & 0x80))
            return true;
    }
    return false;
}

// Names of RAR 4 headers with the Unicode flag: the OEM name, a zero byte and the Unicode name
// packed against it. Without the zero byte the name is UTF-8.
QString decodeRar4UnicodeName(const QByteArray &raw)
{
    const qsizetype zero = raw.indexOf('\0');
    if (zero < 0)
        return QString::fromUtf8(raw);
    const QByteArray ascii = raw.left(zero);
    const QByteArray enc = raw.mid(zero + 1);
    QList<char16_t> out;
    // The Unicode name has as many characters as the OEM name, which caps the output.
    const qsizetype nameLength = ascii.size();
    qsizetype pos = 0;
    if (enc.isEmpty())
        return QString::fromLatin1(ascii);
    // The first byte is a high byte, shared by the 8-bit codes of modes 1 and 3.
    const unsigned highByte = quint8(enc[pos++]);
    unsigned flags = 0;
    int flagBits = 0;
    while (pos < enc.size() && out.size() < nameLength) {
        // Each flag byte holds four 2-bit modes, used from its top bits down.
        if (flagBits == 0) {
            flags = quint8(enc[pos++]);
            flagBits = 8;
        }
        // Mode 0 takes one byte as the character, mode 1 adds the high byte, mode 2 takes two
        // bytes little-endian, and mode 3 copies a run from the OEM name at the same positions.
        switch (flags >> 6) {
        case 0:
            // Data that ends early falls back to the OEM name read as Latin-1.
            if (pos >= enc.size())
                return QString::fromLatin1(ascii);
            out << char16_t(quint8(enc[pos++]));
            break;
        case 1:
            if (pos >= enc.size())
                return QString::fromLatin1(ascii);
            out << char16_t(quint8(enc[pos++]) + (highByte << 8));
            break;
        case 2:
            if (pos + 1 >= enc.size())
                return QString::fromLatin1(ascii);
            out << char16_t(quint8(enc[pos]) | quint8(enc[pos + 1]) << 8);
            pos += 2;
            break;
        default: {
            if (pos >= enc.size())
                return QString::fromLatin1(ascii);
            unsigned length = quint8(enc[pos++]);
            // With the length's top bit set, each copied byte is shifted by correction and given
            // the high byte; e.g. length 0x81 copies 3 characters that way, while 0x03 copies 5
            // unchanged.
            if (length & 0x80) {
                if (pos >= enc.size())
                    return QString::fromLatin1(ascii);
                const unsigned correction = quint8(enc[pos++]);
                for (length = (length & 0x7f) + 2; length > 0 && out.size() < nameLength; --length)
                    out << char16_t(((quint8(ascii[out.size()]) + correction) & 0xff) +
                                    (highByte << 8));
            } else {
                for (length += 2; length > 0 && out.size() < nameLength; --length)
                    out << char16_t(quint8(ascii[out.size()]));
            }
            break;
        }
        }
        flags = (flags << 2) & 0xff;
        flagBits -= 2;
    }
    return QString(reinterpret_cast<const QChar *>(out.constData()), out.size());
}

// Names without the Unicode flag: UTF-8 when they decode as such, else single bytes.
QString decodePlainName(const QByteArray &raw)
{
    const QString utf8 = QString::fromUtf8(raw);
    // Invalid UTF-8 produces replacement characters, which send the name to Latin-1; a name that
    // truly holds U+FFFD goes the same way.
    return utf8.contains(QChar::ReplacementCharacter) ? QString::fromLatin1(raw) : utf8;
}

// Finds the first RAR 4 or RAR 5 signature that lies wholly within the first
// SignatureSearchLimit bytes. The file is scanned in blocks, so an archive that starts at offset
// 0 (the usual case) costs one small read instead of reading the whole search range; the first
// block is a page, the later ones larger for a self-extractor's stub.
struct SignatureMatch
{
    qint64 offset = -1;
    bool rar5 = false;
};

SignatureMatch findSignature(QFile &file)
{
    constexpr qint64 FirstBlock = 4 * 1024;
    constexpr qint64 ScanBlock = 64 * 1024;
    // 7 bytes, one less than the longer signature.
    const qsizetype overlap = Rar5Signature.size() - 1;
    QByteArray window;
    qint64 windowStart = 0;
    while (windowStart + window.size() < SignatureSearchLimit) {
        // The first read is 4 KiB and later ones 64 KiB, none going past the limit.
        const qint64 block = windowStart == 0 && window.isEmpty() ? FirstBlock : ScanBlock;
        const qint64 wanted = qMin(block, SignatureSearchLimit - (windowStart + window.size()));
        const QByteArray more = file.read(wanted);
        if (more.isEmpty())
            break;
        window += more;
        // No signature lay wholly in the earlier blocks, so the first one here is the first.
        const qsizetype at4 = window.indexOf(Rar4Signature);
        const qsizetype at5 = window.indexOf(Rar5Signature);
        if (at4 >= 0 || at5 >= 0) {
            // When both signatures occur, the one nearer the start wins.
            const bool rar5 = at5 >= 0 && (at4 < 0 || at5 <= at4);
            return {windowStart + (rar5 ? at5 : at4), rar5};
        }
        // Keep the tail that could begin a signature completed by the next block.
        if (window.size() > overlap) {
            // Example: after a 4096-byte first block without a match, windowStart becomes 4089 and
            // the last 7 bytes stay, so a signature split across two blocks is still found.
            windowStart += window.size() - overlap;
            window = window.right(overlap);
        }
    }
    return {};
}

// Reads a volume's headers through a window of the file. A header is read twice (its size
// first, then the whole), and headers lie close together when files are small: one read of the
// file serves them all, where seeking back and forth through a buffered file read it again each
// time.
class FileWindow
{
public:
    explicit FileWindow(QFile &file) : m_file(file) {}

    // length bytes at position; false when the file ends before them.
    bool read(qint64 position, qint64 length, QByteArray &out)
    {
        // Requests larger than MaxHeaderSize fail outright.
        if (length < 0 || length > MaxHeaderSize || position < 0)
            return false;
        // A range outside the cached bytes refills the window from position with at least
        // WindowSize bytes, so the small reads that follow come from memory.
        if (position < m_start || position + length > m_start + m_bytes.size()) {
            if (!m_file.seek(position))
                return false;
            m_bytes = m_file.read(qMax(length, WindowSize));
            m_start = position;
        }
        // A short read at the end of the file leaves too few bytes.
        if (position + length > m_start + m_bytes.size())
            return false;
        out = m_bytes.mid(position - m_start, length);
        return true;
    }

private:
    static constexpr qint64 WindowSize = 4096;
    QFile &m_file;
    qint64 m_start = 0;
    QByteArray m_bytes;
};

} // namespace

// Packs local time into the DOS date and time that OutputFile::commit unpacks. Years outside
// 1980-2107 do not fit the 7-bit year and give 0, which commit takes as no time.
quint32 dosTimeFromUnix(qint64 seconds)
{
    const QDateTime when = QDateTime::fromSecsSinceEpoch(seconds).toLocalTime();
    const QDate d = when.date();
    const QTime t = when.time();
    if (d.year() < 1980 || d.year() > 2107)
        return 0;
    const quint32 date = quint32((d.year() - 1980) << 9 | d.month() << 5 | d.day());
    const quint32 time = quint32(t.hour() << 11 | t.minute() << 5 | t.second() / 2);
    return date << 16 | time;
}

// Where the number of a "name.partN.rar" volume name stands: [start, end) of its ASCII digits,
// which follow ".part" and precede ".rar" (both in any case); false for other names.
bool findPartNumber(const QString &name, qsizetype &start, qsizetype &end)
{
    // For "set.part07.rar", start and end bound "07"; "set.rar" and "part7.rar" (with no room for
    // ".part") fail.
    const QLatin1String part(".part"), rar(".rar");
    if (!name.endsWith(rar, Qt::CaseInsensitive))
        return false;
    end = name.size() - rar.size();
    start = end;
    while (start > 0 && name[start - 1] >= QLatin1Char('0') && name[start - 1] <= QLatin1Char('9'))
        --start;
    return start < end && start >= part.size() &&
           QStringView(name)
                   .mid(start - part.size(), part.size())
                   .compare(part, Qt::CaseInsensitive) == 0;
}

QString nextVolumeName(const QString &path, bool newNumbering)
{
    Q_UNUSED(newNumbering) // a ".partN.rar" name is numbered the new way whatever the flag says
    const QFileInfo info(path);
    // folder keeps the path's own prefix and separators as written.
    const QString folder = path.left(path.size() - info.fileName().size());
    QString name = info.fileName();
    qsizetype digitsStart = 0, digitsEnd = 0;
    if (findPartNumber(name, digitsStart, digitsEnd)) {
        const QString digits = name.mid(digitsStart, digitsEnd - digitsStart);
        // Same width, zero-padded, growing when needed: part09 -> part10, part9 -> part10, part99
        // -> part100.
        const QString next =
            QStringLiteral("%1").arg(digits.toLongLong() + 1, digits.size(), 10, QLatin1Char('0'));
        return folder + name.left(digitsStart) + next + name.mid(digitsEnd);
    }
    // Old numbering: .rar -> .r00 .. .r99 -> .s00 ..
    const qsizetype dot = name.lastIndexOf(QLatin1Char('.'));
    // A name without a three-character extension gets ".r00" appended, e.g. "set" -> "set.r00".
    if (dot < 0 || name.size() - dot != 4)
        return folder + name + QStringLiteral(".r00");
    const QString extension = name.mid(dot + 1);
    if (extension.compare(QLatin1String("rar"), Qt::CaseInsensitive) == 0) {
        // The letter keeps the case of the extension: "SET.RAR" -> "SET.R00".
        const QChar r = extension[0];
        return folder + name.left(dot + 1) + r + QStringLiteral("00");
    }
    bool ok = false;
    const int number = extension.mid(1).toInt(&ok);
    if (!ok)
        return folder + name + QStringLiteral(".r00");
    QChar letter = extension[0];
    int next = number + 1;
    // After .r99 comes .s00, as the letter moves on by one.
    if (next > 99) {
        letter = QChar(letter.unicode() + 1);
        next = 0;
    }
    return folder + name.left(dot + 1) + letter +
           QStringLiteral("%1").arg(next, 2, 10, QLatin1Char('0'));
}

QString RarHeaderReader::nextVolumeName() const
{
    if (m_volumes.isEmpty())
        return QString();
    return UnRarModule::nextVolumeName(m_volumes.last(),
                                       m_rar5 || (m_archiveFlags & ROADF_NEWNUMBERING));
}

bool RarHeaderReader::open(const QString &firstVolume)
{
    *this = RarHeaderReader();
    return readVolume(firstVolume);
}

bool RarHeaderReader::appendVolume(const QString &path)
{
    if (!QFileInfo(path).isFile())
        return false;
    return readVolume(path);
}

bool RarHeaderReader::readVolume(const QString &path)
{
    QFile file(path);
    // Unbuffered: the reads below are few and sized for what they need.
    if (!file.open(QIODevice::ReadOnly | QIODevice::Unbuffered))
        return false;
    const SignatureMatch signature = findSignature(file);
    if (signature.offset < 0)
        return false;
    const bool rar5 = signature.rar5;
    // Every volume must have the same format as the first.
    if (!m_volumes.isEmpty() && rar5 != m_rar5)
        return false;
    m_rar5 = rar5;
    m_volumes << path;
    // Reset for each volume; the parser sets it again.
    m_wantsNext = false;
    const bool ok = rar5 ? readRar5(file, signature.offset + Rar5Signature.size())
                         : readRar4(file, signature.offset + Rar4Signature.size());
    // A volume whose headers fail to parse still counts as appended; the reader is marked damaged
    // and keeps what it read.
    if (!ok)
        m_damaged = true;
    return true;
}

void RarHeaderReader::addRecord(RarFileRecord record, bool splitBefore)
{
    record.volume = int(m_volumes.size()) - 1;
    record.lastVolume = record.volume;
    // A continuation merges into the previous record when that record is split after. The sizes
    // add up, while the CRC and split-after flag come from the latest part. Example: parts of 10
    // and 6 packed bytes in volumes 0 and 1 give one record with PackSize 16, volume 0 and
    // lastVolume 1.
    if (splitBefore && !m_files.isEmpty() && (m_files.last().Flags & RHDF_SPLITAFTER)) {
        RarFileRecord &first = m_files.last();
        first.PackSize += record.PackSize;
        first.FileCRC = record.FileCRC;
        first.lastVolume = record.volume;
        first.Flags = (first.Flags & ~unsigned(RHDF_SPLITAFTER)) | (record.Flags & RHDF_SPLITAFTER);
        return;
    }
    m_files << record;
}

bool RarHeaderReader::readRar4(QFile &file, qint64 position)
{
    const qint64 size = file.size();
    FileWindow window(file);
    QByteArray block;
    // Each header opens with 7 fixed bytes: CRC, type, flags and its own size.
    while (position + 7 <= size) {
        if (!window.read(position, 7, block))
            return false;
        const unsigned type = quint8(block[2]);
        const unsigned flags = readLE16(block, 3);
        const qint64 headSize = readLE16(block, 5);
        // Read again in full now that its size is known.
        if (headSize < 7 || !window.read(position, headSize, block))
            return false;
        qint64 addSize = 0;
        // Type 0x74 is read as a file and 0x7a as a comment when it is named CMT. Both carry a
        // packed size of data that follows the header.
        if (type == 0x74 || type == 0x7a) {
            if (headSize < 32)
                return false;
            quint64 packSize = readLE32(block, 7);
            quint64 unpSize = readLE32(block, 11);
            qsizetype nameAt = 32;
            // Flag 0x100 adds the high 32 bits of both sizes and moves the name to offset 40.
            if (flags & 0x100) {
                if (headSize < 40)
                    return false;
                packSize |= quint64(readLE32(block, 32)) << 32;
                unpSize |= quint64(readLE32(block, 36)) << 32;
                nameAt = 40;
            }
            const qsizetype nameSize = readLE16(block, 26);
            if (nameAt + nameSize > headSize)
                return false;
            const QByteArray rawName = block.mid(nameAt, nameSize);
            addSize = qint64(packSize);
            if (type == 0x74) {
                RarFileRecord record;
                record.FileName =
                    (flags & 0x200) ? decodeRar4UnicodeName(rawName) : decodePlainName(rawName);
                // Backslashes become slashes, so isSafeRelativeName checks them as separators.
                record.FileName.replace(QLatin1Char('\\'), QLatin1Char('/'));
                // Only the low byte of the flags is kept.
                record.Flags = flags & 0xff;
                record.PackSize = packSize;
                record.UnpSize = unpSize;
                record.HostOS = quint8(block[15]);
                record.FileCRC = readLE32(block, 16);
                record.FileTime = readLE32(block, 20);
                record.UnpVer = quint8(block[24]);
                record.Method = quint8(block[25]);
                record.FileAttr = readLE32(block, 28);
                // All three bits of mask 0xE0 set mark a directory.
                record.directory = (flags & 0xE0) == 0xE0;
                record.encrypted = flags & 0x04;
                // Flag 0x01 marks a continuation from the previous volume.
                addRecord(record, flags & 0x01);
            } else if (rawName == "CMT" && quint8(block[25]) == 0x30 && m_volumes.size() == 1 &&
                       packSize <= quint64(MaxHeaderSize)) {
                QByteArray text;
                if (window.read(position + headSize, qint64(packSize), text))
                    m_comment = text;
            }
        } else if (flags & 0x8000) {
            if (headSize < 11)
                return false;
            addSize = readLE32(block, 7);
        }
        // Only the first volume sets the archive flags. With flag 0x80 set, everything after is
        // encrypted and parsing stops.
        if (type == 0x73 && m_volumes.size() == 1) {
            m_archiveFlags = flags & 0x1ff;
            if (flags & 0x80) {
                m_encryptedHeaders = true;
                return true;
            }
        }
        // An end block ends the volume, and its first flag says whether another volume follows.
        if (type == 0x7b) {
            m_wantsNext = flags & 0x01;
            return true;
        }
        position += headSize + addSize;
    }
    // Old volumes end without an end block: the last file's flag tells whether one follows.
    m_wantsNext = (m_archiveFlags & ROADF_VOLUME) && !m_files.isEmpty() &&
                  (m_files.last().Flags & RHDF_SPLITAFTER);
    // Leftover bytes, or a header reaching past the end, count as damage.
    return position == size;
}

bool RarHeaderReader::readRar5(QFile &file, qint64 position)
{
    const qint64 size = file.size();
    FileWindow window(file);
    QByteArray block;
    while (position + 7 <= size) {
        // CRC32, then the header size as a vint of at most three bytes.
        if (!window.read(position, qMin<qint64>(7, size - position), block))
            return false;
        // The size vint comes after the 4-byte CRC, and the header it measures starts right after
        // it.
        qsizetype at = 4;
        quint64 headSize = 0;
        if (!vint(block, at, headSize) || headSize == 0 || qint64(headSize) > MaxHeaderSize)
            return false;
        const qint64 headerStart = position + at;
        if (!window.read(headerStart, qint64(headSize), block))
            return false;
        at = 0;
        quint64 type = 0, headerFlags = 0, extraSize = 0, dataSize = 0;
        if (!vint(block, at, type) || !vint(block, at, headerFlags))
            return false;
        // Flag 1 adds an extra-area size and flag 2 a data size.
        if ((headerFlags & 0x1) && !vint(block, at, extraSize))
            return false;
        if ((headerFlags & 0x2) && !vint(block, at, dataSize))
            return false;
        // Neither the extra area nor the data may reach past what is there; this also keeps
        // the sums below within range.
        if (extraSize > headSize || dataSize > quint64(size))
            return false;
        // The extra area takes the last extraSize bytes of the header.
        const qsizetype extraStart = qsizetype(headSize - extraSize);

        if (type == 4) { // archive encryption header: everything after it is encrypted
            m_encryptedHeaders = true;
            if (m_volumes.size() == 1)
                m_archiveFlags |= ROADF_ENCHEADERS;
            return true;
        }
        // The first volume's main header gives the archive flags; RAR 5 always numbers its volumes
        // the new way.
        if (type == 1 && m_volumes.size() == 1) {
            quint64 archiveFlags = 0;
            if (!vint(block, at, archiveFlags))
                return false;
            m_archiveFlags = ROADF_NEWNUMBERING;
            if (archiveFlags & 0x1)
                m_archiveFlags |= ROADF_VOLUME;
            if (archiveFlags & 0x4)
                m_archiveFlags |= ROADF_SOLID;
            if (archiveFlags & 0x8)
                m_archiveFlags |= ROADF_RECOVERY;
            if (archiveFlags & 0x10)
                m_archiveFlags |= ROADF_LOCK;
            quint64 number = 0;
            if ((archiveFlags & 0x2) && !vint(block, at, number))
                return false;
            // A volume without a number, or with number 0, is the first.
            if ((archiveFlags & 0x1) && number == 0)
                m_archiveFlags |= ROADF_FIRSTVOLUME;
        } else if (type == 2 || type == 3) {
            quint64 fileFlags = 0, unpSize = 0, attributes = 0, compression = 0, host = 0,
                    nameLength = 0;
            if (!vint(block, at, fileFlags) || !vint(block, at, unpSize) ||
                !vint(block, at, attributes))
                return false;
            quint32 mtime = 0, crc = 0;
            bool haveMtime = false;
            // Flag 2 adds a 32-bit Unix modification time and flag 4 a CRC.
            if (fileFlags & 0x2) {
                if (at + 4 > block.size())
                    return false;
                mtime = readLE32(block, at);
                at += 4;
                haveMtime = true;
            }
            if (fileFlags & 0x4) {
                if (at + 4 > block.size())
                    return false;
                crc = readLE32(block, at);
                at += 4;
            }
            if (!vint(block, at, compression) || !vint(block, at, host) ||
                !vint(block, at, nameLength) || at > extraStart ||
                nameLength > quint64(extraStart - at))
                return false;
            const QByteArray rawName = block.mid(at, qsizetype(nameLength));

            bool encrypted = false;
            qint64 unixTime = haveMtime ? qint64(mtime) : -1;
            qsizetype e = extraStart;
            // Extra records each start with their size, counted from after that vint, then their
            // type. A malformed record ends the scan but not the header.
            while (e < qsizetype(headSize)) {
                quint64 recordSize = 0, recordType = 0;
                if (!vint(block, e, recordSize) || recordSize == 0 ||
                    recordSize > headSize - quint64(e))
                    break;
                const qsizetype next = e + qsizetype(recordSize);
                if (!vint(block, e, recordType))
                    break;
                if (recordType == 1) {
                    encrypted = true;
                } else if (recordType == 3) {
                    quint64 timeFlags = 0;
                    // A time record with bit 2 holds the modification time, which replaces the one
                    // in the header. It is 4 bytes of Unix seconds when bit 1 is set, and
                    // otherwise an 8-byte count of 100-nanosecond ticks since 1601, turned into
                    // Unix seconds.
                    if (vint(block, e, timeFlags) && (timeFlags & 0x2)) {
                        if ((timeFlags & 0x1) && e + 4 <= next)
                            unixTime = readLE32(block, e);
                        else if (!(timeFlags & 0x1) && e + 8 <= next) {
                            const quint64 fileTime =
                                quint64(readLE32(block, e)) | quint64(readLE32(block, e + 4)) << 32;
                            unixTime = qint64(fileTime / 10000000ULL) - 11644473600LL;
                        }
                    }
                }
                e = next;
            }

            // Type 2 is a file; type 3 named CMT, unencrypted and uncompressed, is the comment.
            if (type == 2) {
                RarFileRecord record;
                record.FileName = QString::fromUtf8(rawName);
                record.directory = fileFlags & 0x1;
                record.encrypted = encrypted;
                record.Flags = (headerFlags & 0x08 ? unsigned(RHDF_SPLITBEFORE) : 0u) |
                               (headerFlags & 0x10 ? unsigned(RHDF_SPLITAFTER) : 0u) |
                               (encrypted ? unsigned(RHDF_ENCRYPTED) : 0u) |
                               (compression & 0x40 ? unsigned(RHDF_SOLID) : 0u) |
                               (record.directory ? unsigned(RHDF_DIRECTORY) : 0u);
                record.PackSize = dataSize;
                record.UnpSize = unpSize;
                // Host 0 counts as Windows and any other value as Unix.
                record.HostOS = host == 0 ? RarHostWindows : RarHostUnix;
                record.FileCRC = crc;
                // No time, or one before 1970, leaves FileTime at 0.
                record.FileTime = unixTime >= 0 ? dosTimeFromUnix(unixTime) : 0;
                record.UnpVer = 50;
                // The 3-bit method field at bit 7, offset by 0x30; bit 0x40 of the same value
                // marks a solid file.
                record.Method = 0x30 + unsigned((compression >> 7) & 0x7);
                record.FileAttr = quint32(attributes);
                addRecord(record, headerFlags & 0x08);
            } else if (rawName == "CMT" && ((compression >> 7) & 0x7) == 0 && !encrypted &&
                       m_volumes.size() == 1 && qint64(dataSize) <= MaxHeaderSize) {
                QByteArray text;
                if (window.read(headerStart + qint64(headSize), qint64(dataSize), text))
                    m_comment = text;
            }
        } else if (type == 5) {
            quint64 endFlags = 0;
            // The end header's flag 1 says another volume follows; a header too short for the vint
            // leaves endFlags at 0.
            vint(block, at, endFlags);
            m_wantsNext = endFlags & 0x1;
            return true;
        }
        // The next header follows this one's data.
        position = headerStart + qint64(headSize) + qint64(dataSize);
    }
    m_wantsNext = (m_archiveFlags & ROADF_VOLUME) && !m_files.isEmpty() &&
                  (m_files.last().Flags & RHDF_SPLITAFTER);
    return position == size;
}

} // namespace UnRarModule
