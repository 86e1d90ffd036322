// LHA archive rewriting. New entries get level-2 headers: the base record (sizes, Unix time,
// method, data CRC, OS 'U'), then extended headers for the header CRC, the file name, the folder
// (parts ended by 0xFF), Unix permissions and owner ids.

#include "modules/unlha32/LhaArchiveWriter.h"

#include "modules/unlha32/LhaEncoder.h"

extern "C" {
#include <lhasa.h>
}

#include <algorithm>
#include <cerrno>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <fnmatch.h>
#include <memory>
#include <sys/stat.h>
#include <unistd.h>

namespace fs = std::filesystem;

namespace {

// Bitwise CRC-16 with the reflected polynomial 0xA001, low bit first; the running value is passed
// in, so callers start from 0.
uint16_t crc16(uint16_t crc, const uint8_t *data, size_t size)
{
    for (size_t i = 0; i < size; ++i) {
        crc ^= data[i];
        for (int k = 0; k < 8; ++k)
            crc = (crc & 1) ? uint16_t((crc >> 1) ^ 0xA001) : uint16_t(crc >> 1);
    }
    return crc;
}

struct FileCloser
{
    void operator()(std::FILE *file) const
    {
        // The null check lets File hold the result of a failed fopen.
        if (file)
            std::fclose(file);
    }
};
using File = std::unique_ptr<std::FILE, FileCloser>;

// A read stream for liblhasa that knows its offset, so that each entry's data can be found again.
struct CountingStream
{
    std::FILE *file;
    // Bytes read or skipped since liblhasa got the stream; readEntries hands it a freshly opened
    // file, so this is the file position.
    uint64_t offset = 0;
    static int read(void *handle, void *buffer, size_t size)
    {
        auto *self = static_cast<CountingStream *>(handle);
        const size_t got = std::fread(buffer, 1, size, self->file);
        self->offset += got;
        // A short read counts only the bytes actually read.
        return int(got);
    }
    static int skip(void *handle, size_t bytes)
    {
        auto *self = static_cast<CountingStream *>(handle);
        // Answers 0 on a failed seek and leaves the offset unchanged.
        if (std::fseek(self->file, long(bytes), SEEK_CUR) != 0)
            return 0;
        self->offset += bytes;
        return 1;
    }
    // Nothing to close: the File in readEntries owns the handle.
    static void close(void *) {}
};

bool matches(const std::string &name, const std::vector<std::string> &patterns)
{
    for (const std::string &pattern : patterns) {
        if (name == pattern || fnmatch(pattern.c_str(), name.c_str(), 0) == 0)
            return true;
        // A folder named removes what lies below it.
        std::string folder = pattern;
        // A "/" is added so that "docs" takes "docs/" and "docs/a.txt" but not "docsx/a.txt".
        if (!folder.empty() && folder.back() != '/')
            folder += '/';
        if (name.compare(0, folder.size(), folder) == 0)
            return true;
    }
    return false;
}

// name without "." and ".." parts and leading separators.
std::string cleanName(const std::string &name)
{
    std::string result;
    // Parts are dropped, not resolved: "/a/./b/../c" becomes "a/b/c", and the empty part after a
    // trailing "/" is skipped too.
    for (const fs::path &part : fs::path(name)) {
        const std::string text = part.string();
        if (text.empty() || text == "." || text == ".." || text == "/")
            continue;
        if (!result.empty())
            result += '/';
        result += text;
    }
    return result;
}

// Little-endian, as LHA headers store numbers; put32 writes the low half first.
void put16(std::vector<uint8_t> &out, uint32_t value)
{
    out.push_back(uint8_t(value));
    out.push_back(uint8_t(value >> 8));
}

void put32(std::vector<uint8_t> &out, uint32_t value)
{
    put16(out, value & 0xFFFF);
    put16(out, value >> 16);
}

void addExtension(std::vector<uint8_t> &header, size_t &sizeField, uint8_t type,
                  const std::vector<uint8_t> &data)
{
    // In a level-2 header each extension is announced by the two-byte size word before it,
    // counting its type byte, its data and the next size word. sizeField points at that word; a
    // zero size word is then appended and sizeField moves to it, so the chain ends with zero. Two
    // data bytes give a size of 5.
    const size_t size = 1 + data.size() + 2;
    header[sizeField] = uint8_t(size);
    header[sizeField + 1] = uint8_t(size >> 8);
    header.push_back(type);
    header.insert(header.end(), data.begin(), data.end());
    sizeField = header.size();
    put16(header, 0);
}

} // namespace

struct LhaArchiveWriter::Entry
{
    std::string name; // stored name, "/" between folders, folders ending in "/"
    // Unix modification time: from the stored header for kept entries, from lstat for new ones.
    uint32_t time = 0;
    bool isNew = false;
    // A kept entry: where its header and data lie in the old archive, copied as they are.
    uint64_t offset = 0;
    uint64_t size = 0;
    // A new entry: index into m_sources.
    size_t source = 0;
};

int LhaArchiveWriter::readEntries(std::vector<Entry> &entries)
{
    std::error_code error;
    // A missing archive is a new one: no entries and no error.
    if (!fs::exists(m_archive, error))
        return ARCHIVER_OK;
    File file(std::fopen(m_archive.c_str(), "rb"));
    if (!file)
        return ARCHIVER_ARC_FILE_OPEN;
    const uint64_t size = fs::file_size(m_archive, error);
    // The stream counts from the start of the freshly opened file.
    CountingStream counting{file.get()};
    LHAInputStreamType type{CountingStream::read, CountingStream::skip, CountingStream::close};
    LHAInputStream *stream = lha_input_stream_new(&type, &counting);
    if (!stream)
        return ARCHIVER_NO_MEMORY;
    LHAReader *reader = lha_reader_new(stream);
    int result = ARCHIVER_OK;
    while (LHAFileHeader *h = lha_reader_next_file(reader)) {
        Entry entry;
        entry.name = h->path ? h->path : "";
        if (h->filename)
            entry.name += h->filename;
        entry.time = h->timestamp;
        // The reader stops right after the header, whose bytes it holds (with its CRC field
        // cleared, so the bytes are taken from the file again when copying).
        if (counting.offset < h->raw_data_len) {
            result = ARCHIVER_HEADER_BROKEN;
            break;
        }
        // The span to copy starts at the header and covers header plus packed data.
        entry.offset = counting.offset - h->raw_data_len;
        entry.size = h->raw_data_len + h->compressed_length;
        // An entry that claims to run past the end of the file stops the read.
        if (entry.offset + entry.size > size) {
            result = ARCHIVER_HEADER_BROKEN;
            break;
        }
        entries.push_back(std::move(entry));
    }
    lha_reader_free(reader);
    lha_input_stream_free(stream);
    // A non-empty file in which no entry was found is not an LHA archive (an archive of no
    // entries is the single end byte).
    if (result == ARCHIVER_OK && entries.empty() && size > 1)
        return ARCHIVER_NOT_ARCHIVE;
    // A file of 0 or 1 bytes with no entries counts as an empty archive and answers OK.
    if (result != ARCHIVER_OK || entries.empty())
        return result;
    // A self-extractor's program before the first entry would be lost by the rewrite.
    if (entries.front().offset != 0)
        return ARCHIVER_NOT_SUPPORT;
    // The reader stops quietly at a damaged header: unless the entries end at the end byte (or
    // the end of the file), rewriting would drop what follows the damage.
    const uint64_t end = entries.back().offset + entries.back().size;
    if (end < size) {
        // A failed seek or read leaves next at EOF, which also counts as broken.
        int next = EOF;
        if (std::fseek(file.get(), long(end), SEEK_SET) == 0)
            next = std::fgetc(file.get());
        if (next != 0)
            return ARCHIVER_HEADER_BROKEN;
    }
    return ARCHIVER_OK;
}

int LhaArchiveWriter::collect(const std::string &name, std::vector<Source> &sources,
                              std::string &output)
{
    // m_folder keeps its trailing "/" from run, so names are simply appended.
    const std::string path = m_folder.empty() ? name : m_folder + name;
    Source source;
    source.path = path;
    // lstat, so a link is archived as a link and not as what it points to.
    if (::lstat(path.c_str(), &source.info) != 0) {
        output += name + ": not found\n";
        return ARCHIVER_NOT_EXIST;
    }
    // Without -x1 only the last part is stored. Names such as "." or "dir/.." clean to nothing, so
    // the filename of the full path is tried; an entry still without a name is skipped without
    // error.
    std::string stored = m_storePaths ? cleanName(name) : cleanName(fs::path(name).filename());
    if (stored.empty())
        stored = cleanName(fs::path(path).filename());
    if (stored.empty())
        return ARCHIVER_OK;
    if (S_ISDIR(source.info.st_mode)) {
        if (m_storePaths) {
            // A folder gets its own entry, ending in "/", only when paths are stored; otherwise
            // only the files below it are taken.
            source.stored = stored + '/';
            sources.push_back(source);
        }
        std::error_code error;
        std::vector<std::string> children;
        for (const fs::directory_entry &child : fs::directory_iterator(path, error))
            children.push_back(child.path().filename().string());
        // Sorted so that the order of entries does not depend on directory order.
        std::sort(children.begin(), children.end());
        const std::string base = name.empty() || name.back() == '/' ? name : name + '/';
        // The first failing child stops the whole collection and passes its code up.
        for (const std::string &child : children)
            if (const int r = collect(base + child, sources, output))
                return r;
        return ARCHIVER_OK;
    }
    if (!S_ISREG(source.info.st_mode) && !S_ISLNK(source.info.st_mode))
        return ARCHIVER_OK; // devices, pipes and sockets are not archived
    source.stored = stored;
    sources.push_back(source);
    return ARCHIVER_OK;
}

int LhaArchiveWriter::writeNew(std::FILE *out, const Source &source, std::string &output)
{
    std::vector<uint8_t> data;
    std::string linkTarget;
    const bool isFolder = S_ISDIR(source.info.st_mode);
    const bool isLink = S_ISLNK(source.info.st_mode);
    if (isLink) {
        std::error_code error;
        linkTarget = fs::read_symlink(source.path, error).string();
        if (error)
            return ARCHIVER_FILE_OPEN;
    } else if (!isFolder) {
        // Sizes are 32-bit fields in the header.
        if (uint64_t(source.info.st_size) > 0xFFFFFFFFu) {
            output += source.stored + ": larger than 4 GiB, which LHA sizes cannot hold\n";
            return ARCHIVER_NOT_SUPPORT;
        }
        File in(std::fopen(source.path.c_str(), "rb"));
        if (!in)
            return ARCHIVER_FILE_OPEN;
        // The whole file is read into memory for the CRC and the encoder.
        data.resize(size_t(source.info.st_size));
        if (!data.empty() && std::fread(data.data(), 1, data.size(), in.get()) != data.size())
            return ARCHIVER_CANNOT_READ;
    }
    std::string storedMethod = isFolder || isLink ? "-lhd-" : "-lh0-";
    std::vector<uint8_t> packed;
    if (!isFolder && !isLink && !data.empty() && method != "-lh0-") {
        // Window bits per method: -lh7- 16, -lh6- 15, anything else 13.
        const int bits = method == "-lh7-" ? 16 : method == "-lh6-" ? 15 : 13;
        packed = LhaEncoder(bits).compress(data.data(), data.size());
        // Compressed data is kept only when smaller; otherwise the entry is stored as -lh0-. An
        // empty file is always stored.
        if (packed.size() < data.size())
            storedMethod = method;
        else
            packed.clear();
    }
    // Folders and links have empty data, so their body is the empty packed vector and no data
    // follows their header.
    const std::vector<uint8_t> &body = storedMethod == "-lh0-" ? data : packed;

    // Name and folder: "dir/sub/name" stores "name" and "dir\xFFsub\xFF"; a folder stores only
    // its parts; a link stores "name|target" as its name.
    std::string folderPart, filePart;
    std::string stored = source.stored;
    if (isFolder) {
        folderPart = stored;
    } else {
        const size_t slash = stored.rfind('/');
        // The folder part keeps its final "/", so the file part starts just after it; with no "/"
        // the whole name is the file part.
        folderPart = slash == std::string::npos ? std::string() : stored.substr(0, slash + 1);
        filePart = stored.substr(folderPart.size());
        if (isLink)
            filePart += '|' + linkTarget;
    }

    std::vector<uint8_t> header;
    put16(header, 0); // header size, filled below
    header.insert(header.end(), storedMethod.begin(), storedMethod.end());
    // Packed size first, then original size; for -lh0- the two are equal.
    put32(header, uint32_t(body.size()));
    put32(header, uint32_t(data.size()));
    put32(header, uint32_t(source.info.st_mtime));
    header.push_back(0x20); // fixed in level 2 (readers check it); folders are told by method
    header.push_back(2);
    put16(header, crc16(0, data.data(), data.size()));
    header.push_back('U');
    size_t sizeField = header.size();
    put16(header, 0);
    addExtension(header, sizeField, 0x00, {0, 0}); // header CRC, filled below
    // After the type-0 extension the header ends with its two CRC bytes and the next size word, so
    // the CRC bytes lie four bytes back.
    const size_t crcField = header.size() - 4;
    if (!filePart.empty())
        addExtension(header, sizeField, 0x01, {filePart.begin(), filePart.end()});
    if (!folderPart.empty()) {
        std::vector<uint8_t> folder(folderPart.begin(), folderPart.end());
        for (uint8_t &c : folder)
            if (c == '/')
                c = 0xFF;
        addExtension(header, sizeField, 0x02, folder);
    }
    std::vector<uint8_t> mode, owner;
    // Only the low 16 bits of the mode and of each id are stored; gid goes before uid.
    put16(mode, source.info.st_mode & 0xFFFF);
    addExtension(header, sizeField, 0x50, mode);
    put16(owner, source.info.st_gid & 0xFFFF);
    put16(owner, source.info.st_uid & 0xFFFF);
    addExtension(header, sizeField, 0x51, owner);
    // A level-2 header may not begin with a zero byte (that ends the archive): pad by one.
    if ((header.size() & 0xFF) == 0)
        header.push_back(0);
    // The header size is a 16-bit field; a long enough name or link target would overflow it.
    if (header.size() > 0xFFFF)
        return ARCHIVER_LONG_FILE_NAME;
    header[0] = uint8_t(header.size());
    header[1] = uint8_t(header.size() >> 8);
    // The CRC is taken over the finished header while its own field is still zero, then written
    // into that field.
    const uint16_t headerCrc = crc16(0, header.data(), header.size());
    header[crcField] = uint8_t(headerCrc);
    header[crcField + 1] = uint8_t(headerCrc >> 8);

    if (std::fwrite(header.data(), 1, header.size(), out) != header.size() ||
        (!body.empty() && std::fwrite(body.data(), 1, body.size(), out) != body.size()))
        return errno == ENOSPC ? ARCHIVER_DISK_SPACE : ARCHIVER_CANNOT_WRITE;
    // Each entry written gets its own line in output.
    output += source.stored + '\n';
    return ARCHIVER_OK;
}

int LhaArchiveWriter::run(const std::vector<std::string> &items, std::string &output)
{
    // items[0] is the command; only its first letter is used.
    m_command = items[0][0];
    for (size_t i = 1; i < items.size(); ++i) {
        const std::string &item = items[i];
        // "-o5" gives "-lh5-" and so on, -z1 stores without compression, and a later method switch
        // overrides an earlier one; other switches are ignored. The first plain item is the
        // archive, and a later one ending in "/" is the base folder only if no name came before
        // it.
        if (item == "-x1")
            m_storePaths = true;
        else if (item == "-c1")
            m_ignoreTimes = true;
        else if (item == "-o5" || item == "-o6" || item == "-o7")
            method = std::string("-lh") + item[2] + '-';
        else if (item == "-z1")
            method = "-lh0-";
        else if (item[0] == '@') {
            if (!ModuleSupport::readResponseFile(item.substr(1), m_names))
                return ARCHIVER_RESPONSE_READ;
        } else if (item[0] == '-')
            continue;
        else if (m_archive.empty())
            m_archive = item;
        else if (m_folder.empty() && m_names.empty() && item.back() == '/')
            m_folder = item;
        else
            m_names.push_back(item);
    }
    if (m_archive.empty())
        return ARCHIVER_ARC_NOT_FOUND;
    std::vector<Entry> entries;
    if (const int r = readEntries(entries))
        return r;
    if (m_command == 'd') {
        // Deleting from a missing or empty archive reports the archive as not found.
        if (entries.empty())
            return ARCHIVER_ARC_NOT_FOUND;
        const size_t before = entries.size();
        // Names match by equality, by wildcard or as a folder prefix.
        std::erase_if(entries, [&](const Entry &e) { return matches(e.name, m_names); });
        if (entries.size() == before)
            return ARCHIVER_OK; // nothing matched: the archive stays untouched
        return write(entries, output);
    }

    m_sources.clear();
    // Collection stops at the first name that is missing or fails.
    for (const std::string &name : m_names)
        if (const int r = collect(name, m_sources, output))
            return r;
    bool changed = false;
    for (size_t i = 0; i < m_sources.size(); ++i) {
        const Source &source = m_sources[i];
        const uint32_t time = uint32_t(source.info.st_mtime);
        // A collected name replaces the existing entry with the same stored name, in its place;
        // names not yet in the archive are appended at the end.
        auto existing = std::find_if(entries.begin(), entries.end(),
                                     [&](const Entry &e) { return e.name == source.stored; });
        Entry entry;
        entry.name = source.stored;
        entry.time = time;
        entry.isNew = true;
        entry.source = i;
        if (existing == entries.end()) {
            // "f" only refreshes entries already present.
            if (m_command == 'f')
                continue;
            entries.push_back(entry);
        } else {
            // "a" always replaces; other commands replace only with a newer file unless -c1 was
            // given.
            if (m_command != 'a' && !m_ignoreTimes && time <= existing->time)
                continue;
            *existing = entry;
        }
        changed = true;
    }
    // When nothing changed and the archive exists, it is left untouched; a missing archive is
    // still written, possibly as just the end byte.
    if (!changed && fs::exists(m_archive))
        return ARCHIVER_OK;
    return write(entries, output);
}

int LhaArchiveWriter::write(const std::vector<Entry> &entries, std::string &output)
{
    // The temporary file sits beside the archive so the final rename replaces it in one step;
    // mkstemp fills in the XXXXXX.
    std::string temporary = m_archive + ".XXXXXX";
    const int fd = ::mkstemp(temporary.data());
    if (fd < 0)
        return ARCHIVER_TMP_OPEN;
    // From here the File owns the descriptor.
    File out(::fdopen(fd, "wb"));
    if (!out) {
        ::close(fd);
        ::unlink(temporary.c_str());
        return ARCHIVER_TMP_OPEN;
    }
    File old;
    int result = ARCHIVER_OK;
    std::vector<char> buffer(1 << 16);
    for (const Entry &entry : entries) {
        if (entry.isNew) {
            const Source &source = m_sources[entry.source];
            // A nonzero answer from progress cancels; the temporary file is then removed and the
            // archive stays as it was.
            if (m_owner.report(ARCEXTRACT_INPROCESS, source.stored, uint64_t(source.info.st_size),
                               0)) {
                result = ARCHIVER_USER_CANCEL;
                break;
            }
            result = writeNew(out.get(), source, output);
            if (result)
                break;
            continue;
        }
        // The old archive is opened once, at the first kept entry.
        if (!old)
            old.reset(std::fopen(m_archive.c_str(), "rb"));
        if (!old || std::fseek(old.get(), long(entry.offset), SEEK_SET) != 0) {
            result = ARCHIVER_ARC_FILE_OPEN;
            break;
        }
        // Kept entries are copied byte for byte in 64 KiB chunks, header included.
        for (uint64_t left = entry.size; left > 0 && result == ARCHIVER_OK;) {
            const size_t chunk = size_t(std::min<uint64_t>(left, buffer.size()));
            if (std::fread(buffer.data(), 1, chunk, old.get()) != chunk)
                result = ARCHIVER_CANNOT_READ;
            else if (std::fwrite(buffer.data(), 1, chunk, out.get()) != chunk)
                result = ARCHIVER_CANNOT_WRITE;
            left -= chunk;
        }
        if (result)
            break;
    }
    // The single zero byte that ends an LHA archive.
    if (result == ARCHIVER_OK && std::fputc(0, out.get()) == EOF)
        result = ARCHIVER_CANNOT_WRITE;
    // Data is flushed and synced before the rename, so the new archive is complete on disk when it
    // replaces the old one.
    if (result == ARCHIVER_OK && (std::fflush(out.get()) != 0 || ::fsync(fd) != 0))
        result = errno == ENOSPC ? ARCHIVER_DISK_SPACE : ARCHIVER_CANNOT_WRITE;
    // release() hands the stream to fclose so its result can be checked; that also closes the
    // descriptor.
    if (std::fclose(out.release()) != 0 && result == ARCHIVER_OK)
        result = errno == ENOSPC ? ARCHIVER_DISK_SPACE : ARCHIVER_CANNOT_WRITE;
    if (result == ARCHIVER_OK) {
        // A new archive gets the usual file mode; a rewritten one keeps its own.
        struct stat info;
        ::chmod(temporary.c_str(),
                ::stat(m_archive.c_str(), &info) == 0 ? info.st_mode & 07777 : 0644);
        // The temporary file takes the archive's name, replacing the old archive.
        if (::rename(temporary.c_str(), m_archive.c_str()) != 0)
            result = ARCHIVER_CANNOT_WRITE;
    }
    // On any failure the old archive stays in place and the temporary file is removed.
    if (result != ARCHIVER_OK)
        ::unlink(temporary.c_str());
    return result;
}
