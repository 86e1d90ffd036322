/*
 * Reads ARJ headers directly and hands the data to the external arj program. openVolume finds the
 * main header, possibly behind a stub within the first MiB, and leaves the stream just after it.
 * readHeader then checks each following header's CRC and skips its extended headers, and
 * appendEntries turns those headers into Entry records while skipping their compressed data.
 * readEntries follows the volume flag of each main header through the names volumeName builds,
 * merging parts continued across volumes. extract lists first, runs arj into a staging folder,
 * maps its exit status and then moves the staged files into the target.
 */
#include "modules/tools/ArjArchive.h"

#include "modules/tools/StagedExtraction.h"
#include "modules/tools/ToolProcess.h"
#include "platform/ByteOrder.h"

#include <QString>

#include <cstdio>
#include <filesystem>
#include <fstream>
#include <zlib.h>

namespace fs = std::filesystem;

namespace ArjArchive {
namespace {

// The two bytes that begin every ARJ header, the end mark included.
constexpr uint8_t HeaderId0 = 0x60, HeaderId1 = 0xEA;
// A larger size is taken as damage before anything more is read.
constexpr size_t MaxBasicHeader = 2600;
// Bits of the flags byte at basic[4].
constexpr uint8_t GarbledFlag = 0x01, VolumeFlag = 0x04, ContinuedFlag = 0x08;
// Values of the file-type byte at basic[6].
constexpr uint8_t FolderType = 3, MainType = 2;

// Holds the basic header bytes only, without the id, size and trailing CRC. readHeader guarantees
// at least 30 bytes and basic[0] within them, so the fixed offsets read below stay inside.
struct Header
{
    std::vector<uint8_t> basic;
    uint8_t flags() const { return basic[4]; }
    uint8_t fileType() const { return basic[6]; }
    // Little-endian 32-bit value at offset; every offset used (8 to 20) ends within the 30-byte
    // minimum.
    uint32_t field(size_t offset) const { return ByteOrder::readLE32(basic.data() + offset); }
    // The name starts at the offset held in basic[0] and runs to a NUL byte or the end of the
    // header. With basic[0] = 30 and bytes "dir\a.txt" then NUL at 30, the result is "dir/a.txt".
    std::string name() const
    {
        const size_t start = basic[0];
        std::string text;
        for (size_t i = start; i < basic.size() && basic[i]; ++i)
            text += char(basic[i]);
        for (char &c : text)
            if (c == '\\')
                c = '/';
        return text;
    }
};

enum class Read { Header, End, Damaged };

// Reads the header that starts at the stream's position. The archive ends with a header of
// size 0; anything else that is not a sound header (a bad CRC, a cut file) is damage.
Read readHeader(std::istream &in, Header &header)
{
    // The id bytes are followed by a 16-bit little-endian size: bytes 0x2C 0x01 give 300.
    uint8_t head[4];
    if (!in.read(reinterpret_cast<char *>(head), 4) || head[0] != HeaderId0 || head[1] != HeaderId1)
        return Read::Damaged;
    const size_t size = size_t(head[2]) | size_t(head[3]) << 8;
    if (size == 0)
        return Read::End;
    if (size > MaxBasicHeader)
        return Read::Damaged;
    header.basic.resize(size);
    uint8_t crc[4];
    if (!in.read(reinterpret_cast<char *>(header.basic.data()), std::streamsize(size)) ||
        !in.read(reinterpret_cast<char *>(crc), 4))
        return Read::Damaged;
    // zlib's crc32 over the basic bytes must equal the little-endian CRC stored after them.
    if (uint32_t(::crc32(0, header.basic.data(), uInt(size))) != ByteOrder::readLE32(crc))
        return Read::Damaged;
    // 30 bytes cover every fixed field Header reads; a basic[0] past the size would put the name
    // start outside the header.
    if (size < 30 || header.basic[0] > size)
        return Read::Damaged;
    // Extended headers: a size, that many bytes and their CRC, until a size of 0.
    for (;;) {
        uint8_t extended[2];
        if (!in.read(reinterpret_cast<char *>(extended), 2))
            return Read::Damaged;
        const size_t length = size_t(extended[0]) | size_t(extended[1]) << 8;
        if (length == 0)
            break;
        // Each extended header's data and its 4-byte CRC are skipped unchecked.
        in.seekg(std::streamoff(length + 4), std::ios::cur);
    }
    return Read::Header;
}

// Positions the stream after the main header; false when there is none.
bool openVolume(std::ifstream &in, const std::string &path, Header &main)
{
    in.open(path, std::ios::binary);
    if (!in)
        return false;
    // The main header may follow a self-extractor stub: look for the first valid one.
    std::vector<char> data(1 << 20);
    // Only the first MiB is searched, so a longer stub makes the file look like no archive.
    in.read(data.data(), std::streamsize(data.size()));
    const size_t got = size_t(in.gcount());
    for (size_t at = 0; at + 1 < got; ++at) {
        if (uint8_t(data[at]) != HeaderId0 || uint8_t(data[at + 1]) != HeaderId1)
            continue;
        // The large read sets the failure state on a short file, and a failed try at an earlier
        // candidate can too, so the state is cleared before each seek.
        in.clear();
        in.seekg(std::streamoff(at));
        // Id bytes that occur by chance in stub code pass only if the CRC holds and the type is
        // the main one. main is overwritten by each try; on success the stream sits after the main
        // header and its extended headers.
        if (readHeader(in, main) == Read::Header && main.fileType() == MainType)
            return true;
    }
    return false;
}

// Appends the entries up to the end mark; false when damage comes first.
bool appendEntries(std::ifstream &in, std::vector<Entry> &entries)
{
    Header header;
    Read read;
    while ((read = readHeader(in, header)) == Read::Header) {
        Entry entry;
        entry.name = header.name();
        entry.compressedSize = header.field(12);
        entry.originalSize = header.field(16);
        entry.crc = header.field(20);
        // The DOS time is the low 16 bits of the stamp at offset 8 and the DOS date the high 16
        // bits.
        const uint32_t stamp = header.field(8);
        entry.dosTime = uint16_t(stamp & 0xFFFF);
        entry.dosDate = uint16_t(stamp >> 16);
        entry.folder = header.fileType() == FolderType;
        entry.garbled = (header.flags() & GarbledFlag) != 0;
        // Skipping the compressed data leaves the stream at the next header.
        in.seekg(std::streamoff(entry.compressedSize), std::ios::cur);
        // A continued part whose name matches the last entry adds its sizes to it: 700 compressed
        // bytes in one volume and 300 in the next give one entry of 1000. Without a match it is
        // kept as a new entry.
        if ((header.flags() & ContinuedFlag) && !entries.empty() &&
            entries.back().name == entry.name) {
            entries.back().originalSize += entry.originalSize;
            entries.back().compressedSize += entry.compressedSize;
            continue;
        }
        entries.push_back(entry);
    }
    // Entries appended before damage stay in the vector even when this answers false.
    return read == Read::End;
}

// A tool that never started counts as unsupported and a crash as unreadable. When any entry is
// garbled, status 3, and status 1 without a password, are read as a password problem; statuses not
// listed are unreadable.
int resultOf(const ModuleTools::ToolResult &run, bool garbled, bool withPassword)
{
    if (!run.started)
        return ARCHIVER_NOT_SUPPORT;
    if (run.crashed)
        return ARCHIVER_CANNOT_READ;
    switch (run.exitCode) {
    case 0:
        return ARCHIVER_OK;
    case 1:
        return garbled && !withPassword ? ARCHIVER_PASSWORD : ARCHIVER_CANNOT_READ;
    case 3:
        return garbled ? ARCHIVER_PASSWORD : ARCHIVER_FILE_CRC;
    case 5:
        return ARCHIVER_DISK_SPACE;
    case 6:
        return ARCHIVER_CANNOT_READ;
    case 8:
        return ARCHIVER_NO_MEMORY;
    case 9:
        return ARCHIVER_NOT_ARCHIVE;
    case 11:
        return ARCHIVER_USER_CANCEL;
    default:
        return ARCHIVER_CANNOT_READ;
    }
}

} // namespace

// The letter after the dot picks the case: 'A' gives uppercase volume names, any other letter or
// no extension gives lowercase. "set.ARJ" with 1 gives "set.A01"; "set.arj" with 12 gives
// "set.a12"; numbers wrap at 100.
std::string volumeName(const std::string &archive, int number)
{
    const fs::path path(archive);
    const std::string extension = path.extension().string();
    const char letter = extension.size() > 1 ? extension[1] : 'a';
    char suffix[8];
    std::snprintf(suffix, sizeof suffix, ".%c%02d", letter == 'A' ? 'A' : 'a', number % 100);
    fs::path result = path;
    result.replace_extension(suffix);
    return result.string();
}

bool isArj(const std::string &path)
{
    std::ifstream in;
    Header main;
    return openVolume(in, path, main);
}

int readEntries(const std::string &path, std::vector<Entry> &entries)
{
    std::ifstream in;
    Header main;
    if (!openVolume(in, path, main))
        return ARCHIVER_NOT_ARCHIVE;
    if (!appendEntries(in, entries))
        return ARCHIVER_HEADER_BROKEN;
    // A main header with the volume flag says that the set goes on in the next volume.
    for (int number = 1; (main.flags() & VolumeFlag) && number < 100; ++number) {
        std::ifstream next;
        if (!openVolume(next, volumeName(path, number), main))
            break;
        if (!appendEntries(next, entries))
            return ARCHIVER_HEADER_BROKEN;
    }
    return ARCHIVER_OK;
}

int extract(const std::string &archive, const std::string &folder,
            const std::vector<std::string> &wanted, bool flatten, const std::string &password,
            std::string &output, const ModuleSupport::ProgressOwner *progress)
{
    std::vector<Entry> entries;
    if (!fs::exists(archive))
        return ARCHIVER_ARC_NOT_FOUND;
    // Reading every header first makes a damaged or non-ARJ file fail before arj is looked up or
    // started.
    if (const int read = readEntries(archive, entries); read != ARCHIVER_OK)
        return read;
    const QString program = ModuleTools::findTool(QStringLiteral("arj"));
    if (program.isEmpty()) {
        output += "arj is not installed: ARJ archives cannot be extracted\n";
        return ARCHIVER_NOT_SUPPORT;
    }
    // One garbled entry is enough for resultOf to read arj's failures as password problems.
    bool garbled = false;
    for (const Entry &entry : entries)
        garbled = garbled || entry.garbled;
    ModuleTools::StagingFolder staging(folder);
    if (!staging.isValid())
        return ARCHIVER_CANNOT_WRITE;
    // x: with folders; -y: yes to every question (the next volume); -v: the whole set;
    // -g?: the password is read from standard input, never from the command line.
    QStringList arguments{QStringLiteral("x"), QStringLiteral("-y"), QStringLiteral("-v")};
    if (!password.empty())
        arguments << QStringLiteral("-g?");
    // The archive path is made absolute because arj runs with the staging folder as its working
    // folder.
    arguments << QString::fromStdString(fs::absolute(archive).string())
              << QString::fromStdString(staging.path());
    const ModuleTools::ToolResult run = ModuleTools::runTool(
        program, arguments, QString::fromStdString(staging.path()),
        password.empty() ? QByteArray() : QByteArray::fromStdString(password + "\n"));
    int result = resultOf(run, garbled, !password.empty());
    if (result != ARCHIVER_OK) {
        output += run.output.toStdString();
        if (result == ARCHIVER_PASSWORD)
            output += "the archive is garbled: a right password is needed\n";
        // Nothing half-written reaches the target.
        return result;
    }
    // arj was given no names, so it extracted everything; picking the wanted names and flattening
    // are left to moveStaged.
    return ModuleTools::moveStaged(staging.path(), folder, wanted, flatten, output, progress);
}

} // namespace ArjArchive
