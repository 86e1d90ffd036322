/*
 * Reads a 7z archive's headers directly, without running 7zz, and turns them into a listing. read
 * checks the 32-byte start header and its CRC, then reads the end header. While that header is
 * encoded, it unpacks it with liblzma and parses the result again. readHeader then walks the
 * streams info into a Streams value, and readFiles pairs each file with its unpacked stream,
 * folder, size, CRC and method text. Anything the reader does not handle throws Unsupported, and
 * read catches it (along with bad_alloc and out_of_range) and returns nullopt, so the caller can
 * fall back to 7zz.
 */
#include "modules/7-zip32/SevenZipHeader.h"

#include "platform/ByteOrder.h"

#include <lzma.h>

#include <algorithm>
#include <cstring>
#include <fcntl.h>
#include <memory>
#include <sys/stat.h>
#include <unistd.h>

namespace SevenZipWork {
namespace {

// Thrown for anything the reader leaves to 7zz; never leaves this file.
struct Unsupported
{
};

// Property identifiers of the 7z header.
enum Id : uint64_t {
    kEnd = 0x00,
    kHeader = 0x01,
    kArchiveProperties = 0x02,
    kAdditionalStreamsInfo = 0x03,
    kMainStreamsInfo = 0x04,
    kFilesInfo = 0x05,
    kPackInfo = 0x06,
    kUnpackInfo = 0x07,
    kSubStreamsInfo = 0x08,
    kSize = 0x09,
    kCRC = 0x0A,
    kFolder = 0x0B,
    kCodersUnpackSize = 0x0C,
    kNumUnpackStream = 0x0D,
    kEmptyStream = 0x0E,
    kEmptyFile = 0x0F,
    kAnti = 0x10,
    kName = 0x11,
    kMTime = 0x14,
    kWinAttributes = 0x15,
    kEncodedHeader = 0x17,
    kDummy = 0x19,
};

// Bounds both File::read and Bytes::count.
constexpr uint64_t kLimit = uint64_t(1) << 32; // no count or header above this is plausible
// An unpacked header larger than this is left to 7zz (a listing of millions of files stays below).
constexpr uint64_t kHeaderLimit = uint64_t(256) << 20;

// Bounds-checked reading of header bytes.
class Bytes
{
public:
    // Only points into the caller's buffer, which must outlive this reader; every read goes
    // through need first, so a short buffer throws Unsupported instead of reading past its end.
    Bytes(const uint8_t *data, size_t size) : m_data(data), m_size(size) {}

    uint8_t byte()
    {
        need(1);
        return m_data[m_at++];
    }
    uint32_t uint32()
    {
        need(4);
        m_at += 4;
        // The position moves only after need has passed, so it never passes m_size.
        return ByteOrder::readLE32(m_data + m_at - 4);
    }
    uint64_t uint64()
    {
        need(8);
        m_at += 8;
        return ByteOrder::readLE64(m_data + m_at - 8);
    }
    // The header's variable-length number: the leading one bits of the first byte count the
    // little-endian bytes that follow; the rest of the first byte is the highest part.
    uint64_t number()
    {
        // Example: bytes 0x81 0x23 give 0x23 from the byte that follows, then the first byte's low
        // six bits 0x01 shifted by 8, so 0x123. A first byte of 0xFF reads eight full bytes and
        // contributes nothing itself.
        const uint8_t first = byte();
        uint8_t mask = 0x80;
        uint64_t value = 0;
        for (int i = 0; i < 8; ++i) {
            if ((first & mask) == 0)
                return value | (uint64_t(first & (mask - 1)) << (8 * i));
            value |= uint64_t(byte()) << (8 * i);
            mask >>= 1;
        }
        return value;
    }
    // A number of items, each of which takes at least a bit of what is left of the header: a
    // damaged or hostile count never makes a large allocation.
    uint64_t count()
    {
        const uint64_t value = number();
        // Example: with 10 bytes left, at most 88 items are accepted.
        if (value > kLimit || value > uint64_t(left()) * 8 + 8)
            throw Unsupported{};
        return value;
    }
    const uint8_t *take(uint64_t size)
    {
        // need compares against what is left, so a huge size cannot wrap the position; after it,
        // the size fits in size_t.
        need(size);
        const uint8_t *at = m_data + m_at;
        m_at += size_t(size);
        return at;
    }
    void skip(uint64_t size) { take(size); }
    size_t left() const { return m_size - m_at; }

private:
    void need(uint64_t size) const
    {
        if (size > m_size - m_at)
            throw Unsupported{};
    }
    const uint8_t *m_data;
    size_t m_size;
    size_t m_at = 0;
};

// Bits are taken from the highest bit of each byte down, in ceil(count/8) bytes; 10 bits read two
// bytes and use the first two bits of the second.
std::vector<bool> bits(Bytes &in, size_t count)
{
    std::vector<bool> result(count);
    uint8_t mask = 0, value = 0;
    for (size_t i = 0; i < count; ++i) {
        if (mask == 0) {
            value = in.byte();
            mask = 0x80;
        }
        result[i] = (value & mask) != 0;
        mask >>= 1;
    }
    return result;
}

// "All defined" byte, else a bit vector.
std::vector<bool> definedBits(Bytes &in, size_t count)
{
    // A nonzero byte means every item is defined and no vector follows.
    if (in.byte() != 0)
        return std::vector<bool>(count, true);
    return bits(in, count);
}

// Both the method id and its properties are kept as the raw header bytes.
struct Coder
{
    std::string id;
    std::string properties;
    uint64_t inStreams = 1;
    uint64_t outStreams = 1;
};

struct Folder
{
    std::vector<Coder> coders;
    std::vector<std::pair<uint64_t, uint64_t>> bindPairs; // in index, out index
    uint64_t packedStreams = 0;
    std::vector<uint64_t> unpackSizes; // one per out stream
    bool hasCrc = false;
    uint32_t crc = 0;
    uint64_t firstPackStream = 0;

    // The folder's result is its first output stream that no bind pair feeds into another coder;
    // if all are bound, the folder cannot be sized.
    uint64_t unpackSize() const
    {
        for (size_t out = 0; out < unpackSizes.size(); ++out) {
            bool bound = false;
            for (const auto &pair : bindPairs)
                bound = bound || pair.second == out;
            if (!bound)
                return unpackSizes[out];
        }
        throw Unsupported{};
    }
};

// sizes and crcs run in parallel, one entry per unpacked stream.
struct Streams
{
    uint64_t packPosition = 0;
    std::vector<uint64_t> packSizes;
    std::vector<Folder> folders;
    std::vector<uint64_t> streamsPerFolder;
    std::vector<uint64_t> sizes; // every unpacked stream, folder by folder
    std::vector<std::pair<bool, uint32_t>> crcs;
};

// packPosition counts from the end of the 32-byte start header (see its use as 32 + packPosition).
// Pack CRCs are read only to step past them; unknown properties are skipped by their stated
// length.
void readPackInfo(Bytes &in, Streams &s)
{
    s.packPosition = in.number();
    s.packSizes.resize(in.count());
    for (;;) {
        const uint64_t id = in.number();
        if (id == kEnd)
            return;
        if (id == kSize) {
            for (uint64_t &size : s.packSizes)
                size = in.number();
        } else if (id == kCRC) {
            const std::vector<bool> defined = definedBits(in, s.packSizes.size());
            for (bool d : defined)
                if (d)
                    in.uint32();
        } else {
            in.skip(in.number());
        }
    }
}

void readFolder(Bytes &in, Folder &folder)
{
    // A folder has between 1 and 64 coders.
    const uint64_t coders = in.count();
    if (coders == 0 || coders > 64)
        throw Unsupported{};
    uint64_t inTotal = 0, outTotal = 0;
    for (uint64_t i = 0; i < coders; ++i) {
        const uint8_t flags = in.byte();
        // The low four bits give the id length, 0x10 marks explicit stream counts and 0x20 marks
        // properties.
        if (flags & 0xC0) // alternative methods: never written
            throw Unsupported{};
        Coder coder;
        const uint8_t *id = in.take(flags & 0x0F);
        coder.id.assign(reinterpret_cast<const char *>(id), flags & 0x0F);
        if (flags & 0x10) {
            coder.inStreams = in.count();
            coder.outStreams = in.count();
            // Only coders with a single output are accepted.
            if (coder.inStreams > 64 || coder.outStreams != 1)
                throw Unsupported{};
        }
        if (flags & 0x20) {
            const uint64_t size = in.count();
            const uint8_t *p = in.take(size);
            coder.properties.assign(reinterpret_cast<const char *>(p), size_t(size));
        }
        inTotal += coder.inStreams;
        outTotal += coder.outStreams;
        folder.coders.push_back(std::move(coder));
    }
    if (outTotal == 0)
        throw Unsupported{};
    // Every output but one is bound. Example: a coder with 4 inputs plus three 1-in/1-out coders
    // gives 7 inputs and 4 outputs, so 3 bind pairs and 4 packed streams.
    for (uint64_t i = 0; i + 1 < outTotal; ++i) {
        const uint64_t inIndex = in.count();
        const uint64_t outIndex = in.count();
        folder.bindPairs.emplace_back(inIndex, outIndex);
    }
    if (inTotal < folder.bindPairs.size())
        throw Unsupported{};
    folder.packedStreams = inTotal - folder.bindPairs.size();
    // The packed-stream indices are stepped over; with a single packed stream none are stored.
    if (folder.packedStreams > 1)
        for (uint64_t i = 0; i < folder.packedStreams; ++i)
            in.count();
    // Filled in by readUnpackInfo once every folder is read.
    folder.unpackSizes.resize(size_t(outTotal));
}

void readUnpackInfo(Bytes &in, Streams &s)
{
    if (in.number() != kFolder)
        throw Unsupported{};
    s.folders.resize(in.count());
    // A nonzero byte means the folders are stored outside this header.
    if (in.byte() != 0) // folders kept elsewhere
        throw Unsupported{};
    uint64_t packStream = 0;
    for (Folder &folder : s.folders) {
        readFolder(in, folder);
        // Folders use pack streams consecutively, so each one starts where the previous one's
        // packed streams end.
        folder.firstPackStream = packStream;
        packStream += folder.packedStreams;
    }
    // Rejects folders that would need more pack sizes than readPackInfo listed.
    if (packStream > s.packSizes.size())
        throw Unsupported{};
    if (in.number() != kCodersUnpackSize)
        throw Unsupported{};
    // One size per output stream, folder by folder.
    for (Folder &folder : s.folders)
        for (uint64_t &size : folder.unpackSizes)
            size = in.number();
    for (;;) {
        const uint64_t id = in.number();
        if (id == kEnd)
            return;
        if (id == kCRC) {
            const std::vector<bool> defined = definedBits(in, s.folders.size());
            for (size_t i = 0; i < s.folders.size(); ++i) {
                s.folders[i].hasCrc = defined[i];
                if (defined[i])
                    s.folders[i].crc = in.uint32();
            }
        } else {
            in.skip(in.number());
        }
    }
}

void readSubStreamsInfo(Bytes &in, Streams &s)
{
    // Each folder holds one stream unless kNumUnpackStream says otherwise; the loop stops at the
    // first CRC, size or end id and keeps that id for the steps below.
    s.streamsPerFolder.assign(s.folders.size(), 1);
    uint64_t id;
    for (;;) {
        id = in.number();
        if (id == kNumUnpackStream) {
            for (uint64_t &streams : s.streamsPerFolder)
                streams = in.count();
            continue;
        }
        if (id == kCRC || id == kSize || id == kEnd)
            break;
        in.skip(in.number());
    }
    for (size_t i = 0; i < s.folders.size(); ++i) {
        const uint64_t streams = s.streamsPerFolder[i];
        if (streams == 0)
            continue;
        // Without a size list, a folder holding several streams cannot be split.
        if (id != kSize && streams > 1)
            throw Unsupported{};
        uint64_t sum = 0;
        // Only the first n-1 sizes are stored, and the last stream gets what remains. Example: a
        // 100-byte folder with 3 streams sized 30 and 50 gives the third 20. The sum < size check
        // catches wraparound.
        for (uint64_t j = 1; id == kSize && j < streams; ++j) {
            const uint64_t size = in.number();
            s.sizes.push_back(size);
            sum += size;
            if (sum < size)
                throw Unsupported{};
        }
        const uint64_t total = s.folders[i].unpackSize();
        if (total < sum)
            throw Unsupported{};
        s.sizes.push_back(total - sum);
    }
    // Past the size list, the next property id is read.
    if (id == kSize)
        id = in.number();

    // A folder of one stream with a folder CRC gives that stream its CRC; the others come from
    // the digest list, in order.
    size_t listed = 0;
    // Digests are listed only for streams that do not get the folder's own CRC.
    for (size_t i = 0; i < s.folders.size(); ++i)
        if (s.streamsPerFolder[i] != 1 || !s.folders[i].hasCrc)
            listed += size_t(s.streamsPerFolder[i]);
    std::vector<std::pair<bool, uint32_t>> digests;
    for (;;) {
        if (id == kEnd)
            break;
        if (id == kCRC) {
            const std::vector<bool> defined = definedBits(in, listed);
            for (bool d : defined)
                digests.emplace_back(d, d ? in.uint32() : 0);
        } else {
            in.skip(in.number());
        }
        id = in.number();
    }
    // Streams left without a listed digest get an undefined CRC.
    size_t next = 0;
    for (size_t i = 0; i < s.folders.size(); ++i) {
        const uint64_t streams = s.streamsPerFolder[i];
        if (streams == 1 && s.folders[i].hasCrc) {
            s.crcs.emplace_back(true, s.folders[i].crc);
            continue;
        }
        for (uint64_t j = 0; j < streams; ++j)
            s.crcs.push_back(next < digests.size() ? digests[next++]
                                                   : std::pair<bool, uint32_t>(false, 0));
    }
}

// Unlike the inner loops, any unknown id here throws. Without substreams info, each folder is
// taken as a single stream with the folder's size and CRC.
Streams readStreamsInfo(Bytes &in)
{
    Streams s;
    bool haveSubStreams = false;
    for (;;) {
        const uint64_t id = in.number();
        if (id == kEnd)
            break;
        if (id == kPackInfo) {
            readPackInfo(in, s);
        } else if (id == kUnpackInfo) {
            readUnpackInfo(in, s);
        } else if (id == kSubStreamsInfo) {
            readSubStreamsInfo(in, s);
            haveSubStreams = true;
        } else {
            throw Unsupported{};
        }
    }
    if (!haveSubStreams) {
        s.streamsPerFolder.assign(s.folders.size(), 1);
        for (const Folder &folder : s.folders) {
            s.sizes.push_back(folder.unpackSize());
            s.crcs.emplace_back(folder.hasCrc, folder.crc);
        }
    }
    return s;
}

// The file, read whole into memory at an offset; empty on failure.
class File
{
public:
    // A failed open leaves m_fd at -1, so size returns 0 and read stops at its size check.
    explicit File(const std::string &path) : m_fd(::open(path.c_str(), O_RDONLY | O_CLOEXEC)) {}
    ~File()
    {
        if (m_fd >= 0)
            ::close(m_fd);
    }
    File(const File &) = delete;
    File &operator=(const File &) = delete;

    // Anything other than a regular file counts as size 0.
    uint64_t size() const
    {
        struct stat st;
        return m_fd >= 0 && ::fstat(m_fd, &st) == 0 && S_ISREG(st.st_mode) ? uint64_t(st.st_size)
                                                                           : 0;
    }
    std::vector<uint8_t> read(uint64_t offset, uint64_t size) const
    {
        // Short reads continue the loop; end of file or an error throws.
        if (size > kLimit)
            throw Unsupported{};
        std::vector<uint8_t> data(static_cast<size_t>(size));
        size_t done = 0;
        while (done < data.size()) {
            const ssize_t got =
                ::pread(m_fd, data.data() + done, data.size() - done, off_t(offset + done));
            if (got <= 0)
                throw Unsupported{};
            done += size_t(got);
        }
        return data;
    }

private:
    int m_fd;
};

// Compared with Coder::id in unpackHeader to pick the LZMA1 or LZMA2 filter.
const std::string kLzmaId("\x03\x01\x01", 3);
const std::string kLzma2Id("\x21", 1);

// Unpacks the one folder an encoded header names (LZMA or LZMA2 only: an encrypted or filtered
// header is left to 7zz).
std::vector<uint8_t> unpackHeader(const File &file, const Streams &s)
{
    // Only a header packed as exactly one folder, one coder and one packed stream is decoded here.
    if (s.folders.size() != 1 || s.folders[0].coders.size() != 1 ||
        s.folders[0].packedStreams != 1 || s.packSizes.empty())
        throw Unsupported{};
    const Folder &folder = s.folders[0];
    const Coder &coder = folder.coders[0];
    lzma_filter filters[2] = {{LZMA_VLI_UNKNOWN, nullptr}, {LZMA_VLI_UNKNOWN, nullptr}};
    if (coder.id == kLzmaId)
        filters[0].id = LZMA_FILTER_LZMA1;
    else if (coder.id == kLzma2Id)
        filters[0].id = LZMA_FILTER_LZMA2;
    else
        throw Unsupported{};
    // Decoding the properties allocates filters[0].options, which is freed on every path by the
    // unique_ptr below.
    if (lzma_properties_decode(&filters[0], nullptr,
                               reinterpret_cast<const uint8_t *>(coder.properties.data()),
                               coder.properties.size()) != LZMA_OK)
        throw Unsupported{};
    std::unique_ptr<void, void (*)(void *)> options(filters[0].options, ::free);
    const uint64_t packed = s.packSizes[0];
    // The encoded header's packed bytes start after the 32-byte start header.
    const std::vector<uint8_t> input = file.read(32 + s.packPosition, packed);
    const uint64_t unpacked = folder.unpackSize();
    if (unpacked > kHeaderLimit)
        throw Unsupported{};
    // The dictionary never needs to be larger than what it decodes; the coder's own figure (up
    // to 4 GiB) would be allocated as it stands.
    auto *lzma = static_cast<lzma_options_lzma *>(filters[0].options);
    // Example: a 1 MiB header with a 64 MiB dictionary decodes with 1 MiB; a 100-byte header gets
    // LZMA_DICT_SIZE_MIN.
    if (lzma->dict_size > unpacked)
        lzma->dict_size = uint32_t(std::max<uint64_t>(unpacked, LZMA_DICT_SIZE_MIN));
    std::vector<uint8_t> output(static_cast<size_t>(unpacked));
    lzma_stream stream = LZMA_STREAM_INIT;
    if (lzma_raw_decoder(&stream, filters) != LZMA_OK)
        throw Unsupported{};
    std::unique_ptr<lzma_stream, void (*)(lzma_stream *)> end(&stream, lzma_end);
    stream.next_in = input.data();
    stream.avail_in = input.size();
    stream.next_out = output.data();
    stream.avail_out = output.size();
    // LZMA1 has no end mark here: decoding stops when the known size is out.
    while (stream.avail_out > 0) {
        const lzma_ret r = lzma_code(&stream, LZMA_FINISH);
        if (r == LZMA_STREAM_END)
            break;
        // Stops when input runs out before the output is full, so truncated data cannot make the
        // loop spin.
        if (r != LZMA_OK || (stream.avail_in == 0 && stream.avail_out > 0))
            throw Unsupported{};
    }
    if (stream.avail_out != 0)
        throw Unsupported{};
    // A folder CRC, when present, must match the unpacked header.
    if (folder.hasCrc && lzma_crc32(output.data(), output.size(), 0) != folder.crc)
        throw Unsupported{};
    return output;
}

// 7zz's way of showing a dictionary or memory size: a power of two as its exponent, else in
// kilobytes or megabytes.
std::string sizeText(uint32_t size)
{
    // Example: 1<<24 gives "24", 3 MiB gives "3m", 3072 gives "3k" and 1536 gives "1536b".
    for (int i = 0; i < 32; ++i)
        if (size == (uint32_t(1) << i))
            return std::to_string(i);
    if (size % (1 << 20) == 0)
        return std::to_string(size >> 20) + "m";
    if (size % (1 << 10) == 0)
        return std::to_string(size >> 10) + "k";
    return std::to_string(size) + "b";
}

std::string coderName(const Coder &coder)
{
    const std::string &p = coder.properties;
    // Bytes 1 to 4 of the LZMA properties hold the dictionary size.
    if (coder.id == kLzmaId && p.size() >= 5)
        return "LZMA:" + sizeText(ByteOrder::readLE32(p, 1));
    if (coder.id == kLzma2Id && p.size() == 1 && uint8_t(p[0]) <= 40) {
        const unsigned bits = uint8_t(p[0]);
        // Example: a property byte of 18 gives 2<<20 = 2 MiB, shown as "21", and 19 gives 3<<20,
        // shown as "3m"; 40 stands for the largest size.
        const uint32_t dictionary =
            bits == 40 ? 0xFFFFFFFFu : (uint32_t(2) | (bits & 1)) << (bits / 2 + 11);
        return "LZMA2:" + sizeText(dictionary);
    }
    // The first property byte is shown as the order and bytes 1 to 4 as the memory size.
    if (coder.id == std::string("\x03\x04\x01", 3) && p.size() >= 5)
        return "PPMD:o" + std::to_string(uint8_t(p[0])) + ":mem" +
               sizeText(ByteOrder::readLE32(p, 1));
    struct Named
    {
        const char *id;
        size_t size;
        const char *name;
    };
    static const Named names[] = {
        {"\x00", 1, "Copy"},
        {"\x03\x03\x01\x1B", 4, "BCJ2"},
        {"\x03\x03\x01\x03", 4, "BCJ"},
        {"\x04\x01\x08", 3, "Deflate"},
        {"\x04\x02\x02", 3, "BZip2"},
        {"\x06\xF1\x07\x01", 4, "7zAES"},
        {"\x03", 1, "Delta"},
    };
    for (const Named &named : names)
        if (coder.id == std::string(named.id, named.size))
            return named.name;
    // An id that matches no entry gives an empty name.
    return {};
}

// Coder names are joined in coder order and separated by single spaces; readFiles keeps one such
// text per folder in listing.methods.
std::string methodOf(const Folder &folder)
{
    std::string text;
    for (const Coder &coder : folder.coders) {
        const std::string name = coderName(coder);
        if (!text.empty())
            text += ' ';
        text += name;
    }
    return text;
}

// UTF-16LE names, each ended by a zero unit, as UTF-8. Names this reader cannot be sure 7zz
// prints unchanged (control characters, backslashes, broken surrogates) are left to 7zz.
std::vector<std::string> readNames(Bytes &in, size_t count, uint64_t size)
{
    // size includes the external byte, and a size of 0 already throws on that byte, so size - 1
    // cannot wrap.
    if (in.byte() != 0) // names kept elsewhere
        throw Unsupported{};
    Bytes names(in.take(size - 1), size_t(size - 1));
    std::vector<std::string> result(count);
    for (std::string &name : result) {
        for (;;) {
            uint32_t unit = names.byte();
            unit |= uint32_t(names.byte()) << 8;
            if (unit == 0)
                break;
            if (unit < 0x20 || unit == '\\')
                throw Unsupported{};
            if (unit >= 0xD800 && unit <= 0xDBFF) {
                uint32_t low = names.byte();
                low |= uint32_t(names.byte()) << 8;
                if (low < 0xDC00 || low > 0xDFFF)
                    throw Unsupported{};
                // Example: 0xD83D followed by 0xDE00 gives 0x10000 + (0x3D<<10) + 0x200 = 0x1F600.
                unit = 0x10000 + ((unit - 0xD800) << 10) + (low - 0xDC00);
            } else if (unit >= 0xDC00 && unit <= 0xDFFF) {
                throw Unsupported{};
            }
            // Encoded as one to four bytes of UTF-8, depending on the code point.
            if (unit < 0x80) {
                name += char(unit);
            } else if (unit < 0x800) {
                name += char(0xC0 | (unit >> 6));
                name += char(0x80 | (unit & 0x3F));
            } else if (unit < 0x10000) {
                name += char(0xE0 | (unit >> 12));
                name += char(0x80 | ((unit >> 6) & 0x3F));
                name += char(0x80 | (unit & 0x3F));
            } else {
                name += char(0xF0 | (unit >> 18));
                name += char(0x80 | ((unit >> 12) & 0x3F));
                name += char(0x80 | ((unit >> 6) & 0x3F));
                name += char(0x80 | (unit & 0x3F));
            }
        }
        // An empty name or one starting with '/' is rejected.
        if (name.empty() || name[0] == '/')
            throw Unsupported{};
    }
    return result;
}

SevenZipHeader::Listing readFiles(Bytes &in, const Streams &streams)
{
    const size_t count = size_t(in.count());
    // Without kEmptyStream, every file has a stream, so emptyFile is never indexed.
    std::vector<bool> emptyStream(count, false), emptyFile, timeDefined, attributeDefined;
    std::vector<std::string> names;
    std::vector<uint64_t> times;
    std::vector<uint32_t> attributes;
    size_t emptyStreams = 0;
    for (;;) {
        const uint64_t id = in.number();
        if (id == kEnd)
            break;
        const uint64_t size = in.number();
        Bytes property(in.take(size), size_t(size));
        switch (id) {
        case kEmptyStream:
            // Resets emptyFile to one false per empty stream; a kEmptyFile that comes later marks
            // which of them are files.
            emptyStream = bits(property, count);
            emptyStreams = 0;
            for (bool empty : emptyStream)
                emptyStreams += empty ? 1 : 0;
            emptyFile.assign(emptyStreams, false);
            break;
        case kEmptyFile:
            emptyFile = bits(property, emptyStreams);
            break;
        case kAnti:
            // Archives with anti-items are left to 7zz.
            for (bool anti : bits(property, emptyStreams))
                if (anti)
                    throw Unsupported{};
            break;
        case kName:
            names = readNames(property, count, size);
            break;
        case kMTime:
            timeDefined = definedBits(property, count);
            // A nonzero byte means the data is stored elsewhere.
            if (property.byte() != 0)
                throw Unsupported{};
            times.assign(count, 0);
            for (size_t i = 0; i < count; ++i)
                if (timeDefined[i])
                    times[i] = property.uint64();
            break;
        case kWinAttributes:
            attributeDefined = definedBits(property, count);
            if (property.byte() != 0)
                throw Unsupported{};
            attributes.assign(count, 0);
            for (size_t i = 0; i < count; ++i)
                if (attributeDefined[i])
                    attributes[i] = property.uint32();
            break;
        default:
            // Properties not listed here are skipped by their stated size.
            break; // times not shown in a listing, padding, start positions
        }
    }
    // Every file must have a name.
    if (names.size() != count)
        throw Unsupported{};

    SevenZipHeader::Listing listing;
    for (const Folder &folder : streams.folders)
        listing.methods.push_back(methodOf(folder));
    listing.entries.resize(count);
    // emptyIndex indexes emptyFile, stream indexes sizes and crcs, and folder plus inFolder track
    // the current folder and the position inside it.
    size_t emptyIndex = 0, stream = 0, folder = 0, inFolder = 0;
    for (size_t i = 0; i < count; ++i) {
        HeaderEntry &entry = listing.entries[i];
        entry.name = std::move(names[i]);
        const bool hasStream = !emptyStream[i];
        // An entry with no stream is a directory unless emptyFile marks it as an empty file.
        const bool isFolder = !hasStream && !emptyFile[emptyIndex];
        if (!hasStream)
            ++emptyIndex;
        // Attribute bit 0x10 marks a directory.
        const bool folderAttribute =
            !attributeDefined.empty() && attributeDefined[i] && (attributes[i] & 0x10) != 0;
        // A folder is shown by its attribute: one without it (or a file with it) is left to 7zz.
        if (isFolder != folderAttribute)
            throw Unsupported{};
        entry.folder = isFolder;
        if (!timeDefined.empty() && timeDefined[i]) {
            // 100 ns units since 1601.
            constexpr int64_t kUnitsPerSecond = 10000000, kSecondsTo1970 = 11644473600LL;
            entry.hasTime = true;
            // Integer division drops the sub-second part. Example: 116444736000000000 gives
            // 11644473600 - 11644473600 = 0, the start of 1970.
            entry.mtime = int64_t(times[i] / kUnitsPerSecond) - kSecondsTo1970;
        }
        if (!hasStream)
            continue;
        // Only a folder's first stream gets its packed bytes, so each folder is counted once;
        // folders holding no streams are skipped.
        if (inFolder == 0) {
            while (folder < streams.folders.size() && streams.streamsPerFolder[folder] == 0)
                ++folder;
            if (folder >= streams.folders.size())
                throw Unsupported{};
            const Folder &f = streams.folders[folder];
            for (uint64_t p = 0; p < f.packedStreams; ++p)
                entry.packedSize += streams.packSizes.at(size_t(f.firstPackStream + p));
        }
        if (stream >= streams.sizes.size())
            throw Unsupported{};
        entry.size = streams.sizes[stream];
        if (stream < streams.crcs.size() && streams.crcs[stream].first)
            entry.crc = streams.crcs[stream].second;
        // The folder index also selects this entry's text in listing.methods.
        entry.block = int(folder);
        ++stream;
        if (++inFolder >= streams.streamsPerFolder[folder]) {
            ++folder;
            inFolder = 0;
        }
    }
    return listing;
}

// An end id before kFilesInfo gives an empty listing; archive properties are skipped, and
// additional streams throw.
SevenZipHeader::Listing readHeader(Bytes &in)
{
    Streams main;
    for (;;) {
        const uint64_t id = in.number();
        if (id == kEnd)
            return {};
        if (id == kArchiveProperties) {
            for (;;) {
                // A property id of 0 ends the archive properties.
                if (in.number() == 0)
                    break;
                in.skip(in.number());
            }
        } else if (id == kMainStreamsInfo) {
            main = readStreamsInfo(in);
        } else if (id == kFilesInfo) {
            return readFiles(in, main);
        } else {
            throw Unsupported{}; // additional streams
        }
    }
}

} // namespace

std::optional<SevenZipHeader::Listing> SevenZipHeader::read(const std::string &path)
{
    try {
        const File file(path);
        const uint64_t fileSize = file.size();
        // Files under 32 bytes, irregular files and files that cannot be opened have no start
        // header.
        if (fileSize < 32)
            return std::nullopt;
        const std::vector<uint8_t> start = file.read(0, 32);
        static const uint8_t signature[6] = {'7', 'z', 0xBC, 0xAF, 0x27, 0x1C};
        // Checks the six signature bytes and requires a major version of 0.
        if (std::memcmp(start.data(), signature, 6) != 0 || start[6] != 0)
            return std::nullopt;
        // The CRC stored at byte 8 covers bytes 12 to 31.
        if (lzma_crc32(start.data() + 12, 20, 0) != Bytes(start.data() + 8, 4).uint32())
            return std::nullopt;
        Bytes startHeader(start.data() + 12, 20);
        const uint64_t offset = startHeader.uint64();
        const uint64_t size = startHeader.uint64();
        const uint32_t crc = startHeader.uint32();
        // The header must end exactly at the end of the file. Example: a file of 1000 bytes with
        // offset 900 needs size 68.
        if (size == 0 || offset > fileSize || size > fileSize - 32 - std::min(offset, fileSize) ||
            32 + offset + size != fileSize)
            return std::nullopt; // empty, volume or trailing data: 7zz knows what to show
        std::vector<uint8_t> header = file.read(32 + offset, size);
        if (lzma_crc32(header.data(), header.size(), 0) != crc)
            return std::nullopt;
        // An unpacked encoded header is parsed again, so it may be a plain header or another
        // encoded one.
        for (;;) {
            Bytes in(header.data(), header.size());
            const uint64_t id = in.number();
            if (id == kHeader)
                return readHeader(in);
            if (id != kEncodedHeader)
                return std::nullopt;
            const Streams encoded = readStreamsInfo(in);
            header = unpackHeader(file, encoded);
        }
    } catch (const Unsupported &) {
        // Every failure, whether unsupported data, lack of memory or a bad pack index, returns
        // nullopt.
        return std::nullopt;
    } catch (const std::bad_alloc &) {
        return std::nullopt;
    } catch (const std::out_of_range &) {
        return std::nullopt;
    }
}

} // namespace SevenZipWork
