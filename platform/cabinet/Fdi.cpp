/*
 * Implements cabinet decompression on libmspack, running the caller's file callbacks and allocator
 * under libmspack's system record. FDICreate fills that record with the system adapters and makes
 * a decompressor. FDICopy runs one Copy, which opens the named cabinet, reports it and walks its
 * files. Where a folder or the set continues, Copy asks the receiver for the following cabinet and
 * appends it. Each file goes to the notify callback, which skips it, aborts, or answers a handle
 * that libmspack writes through a special name; the running call's context sits in a thread-local
 * pointer that each entry point sets and restores.
 */
#include "platform/cabinet/Fdi.h"

#include "platform/ByteOrder.h"
#include "platform/cabinet/MspackLibrary.h"

#include <mspack.h>

#include <cerrno>
#include <cstdarg>
#include <cstdlib>
#include <cstring>
#include <deque>
#include <dirent.h>
#include <memory>
#include <strings.h>
#include <unistd.h>
#include <unordered_map>
#include <vector>

namespace Cabinet {

namespace {

// Folder indexes in a file record that mark a file continued from, or into, a neighbouring cabinet
// instead of giving a folder number.
constexpr unsigned short continuedFromPrevious = 0xFFFD;
[[maybe_unused]] constexpr unsigned short continuedToNext = 0xFFFE;
constexpr unsigned short continuedBothWays = 0xFFFF;
// A file name the file layer never sees: it stands for a handle the receiver opened.
constexpr char handlePrefix[] = "\x01handle:";
// Attempts at one following cabinet before the copy gives up on a receiver that never aborts.
constexpr int maxNextCabinetAttempts = 64;

// What libmspack receives as a file; base must stay first so that a pointer to it converts back to
// the record.
struct FdiFile
{
    mspack_file base;
    // The handle from the open callback, or the receiver's own handle for a borrowed file.
    FileHandle handle;
    bool borrowed; // opened by the receiver, closed by the receiver
};

} // namespace

struct FdiContext
{
    PFNALLOC alloc = nullptr;
    PFNFREE free = nullptr;
    FileCallbacks files;
    void *fileContext = nullptr;
    ERF *erf = nullptr;
    // The errno of the last failing file callback, copied into erfType when a call fails.
    int lastSystemError = 0;
    // Filled by FDICreate and handed to libmspack; it sits in the context so it lives as long as
    // the decompressor.
    mspack_system system{};
    mscab_decompressor *decompressor = nullptr;

    bool fail(FDIERROR oper)
    {
        erf->erfOper = oper;
        erf->erfType = lastSystemError;
        erf->fError = true;
        return false;
    }
};

namespace {

FdiContext *&currentContext()
{
    // libmspack hands its own copies of the system record to the decoders and frees without
    // one, so the context of the running call is kept here; the open files remember theirs.
    static thread_local FdiContext *context = nullptr;
    return context;
}

// An open file that remembers its context, because libmspack's read and write calls carry no
// system pointer.
struct OwnedFile : FdiFile
{
    FdiContext *fdi;
};

// Opens through the file callbacks, with flags translated from libmspack's mode. A name starting
// with handlePrefix carries a handle number instead: the prefix followed by 7 gives handle 7,
// which is used as it is and left open on close.
mspack_file *systemOpen(mspack_system *, const char *name, int mode)
{
    FdiContext *fdi = currentContext();
    auto file = std::make_unique<OwnedFile>();
    file->fdi = fdi;
    if (std::strncmp(name, handlePrefix, sizeof handlePrefix - 1) == 0) {
        file->handle =
            static_cast<FileHandle>(std::strtoll(name + sizeof handlePrefix - 1, nullptr, 10));
        file->borrowed = true;
        return &file.release()->base;
    }
    int flags = OpenBinary;
    int permission = 0;
    switch (mode) {
    case MSPACK_SYS_OPEN_READ:
        flags |= OpenReadOnly;
        break;
    case MSPACK_SYS_OPEN_WRITE:
        // Writing creates or truncates, with read and write permission for a new file.
        flags |= OpenWriteOnly | OpenCreate | OpenTruncate;
        permission = PermissionRead | PermissionWrite;
        break;
    case MSPACK_SYS_OPEN_UPDATE:
        flags |= OpenReadWrite;
        break;
    case MSPACK_SYS_OPEN_APPEND:
        flags |= OpenWriteOnly | OpenAppend;
        break;
    default:
        // An unknown mode opens nothing; the unique_ptr frees the record.
        return nullptr;
    }
    int error = 0;
    const FileHandle handle = fdi->files.open(name, flags, permission, &error, fdi->fileContext);
    // The callback's errno is kept for the ERF record of the failing call.
    if (handle == -1) {
        fdi->lastSystemError = error;
        return nullptr;
    }
    file->handle = handle;
    file->borrowed = false;
    return &file.release()->base;
}

OwnedFile *fileOf(mspack_file *file)
{
    // Relies on base being the first member of FdiFile, and on every file that libmspack passes
    // back having come from systemOpen.
    return static_cast<OwnedFile *>(reinterpret_cast<FdiFile *>(file));
}

void systemClose(mspack_file *raw)
{
    // Deletes the record; a borrowed handle is left for the receiver, which closes it after
    // fdintCLOSE_FILE_INFO.
    std::unique_ptr<OwnedFile> file(fileOf(raw));
    if (!file->borrowed) {
        int error = 0;
        file->fdi->files.close(file->handle, &error, file->fdi->fileContext);
    }
}

int systemRead(mspack_file *raw, void *buffer, int bytes)
{
    OwnedFile *file = fileOf(raw);
    if (bytes < 0)
        return -1;
    int error = 0;
    const unsigned got = file->fdi->files.read(file->handle, buffer, unsigned(bytes), &error,
                                               file->fdi->fileContext);
    // An error fails the read even when some bytes arrived; a short read without an error is
    // passed on, and 0 means the end of the file.
    if (error != 0) {
        file->fdi->lastSystemError = error;
        return -1;
    }
    return int(got);
}

int systemWrite(mspack_file *raw, void *buffer, int bytes)
{
    OwnedFile *file = fileOf(raw);
    if (bytes < 0)
        return -1;
    int error = 0;
    const unsigned put = file->fdi->files.write(file->handle, buffer, unsigned(bytes), &error,
                                                file->fdi->fileContext);
    // A short write counts as a failure, with whatever error the callback gave, possibly 0.
    if (error != 0 || put != unsigned(bytes)) {
        file->fdi->lastSystemError = error;
        return -1;
    }
    return int(put);
}

int systemSeek(mspack_file *raw, off_t offset, int mode)
{
    OwnedFile *file = fileOf(raw);
    // Any mode other than current and end is taken as a seek from the start.
    const int origin = mode == MSPACK_SYS_SEEK_CUR   ? SeekCurrent
                       : mode == MSPACK_SYS_SEEK_END ? SeekEnd
                                                     : SeekStart;
    int error = 0;
    const long long at =
        file->fdi->files.seek(file->handle, offset, origin, &error, file->fdi->fileContext);
    // Answers 0 on success and -1 on failure, not the new position.
    return at < 0 || error != 0 ? -1 : 0;
}

off_t systemTell(mspack_file *raw)
{
    OwnedFile *file = fileOf(raw);
    int error = 0;
    const long long at =
        file->fdi->files.seek(file->handle, 0, SeekCurrent, &error, file->fdi->fileContext);
    return at < 0 || error != 0 ? -1 : off_t(at);
}

// Messages from libmspack are discarded.
void systemMessage(mspack_file *, const char *, ...) {}

// Uses the context's allocator when the running call has one, else malloc; frees must match, which
// is why systemFree reads the same context.
void *systemAlloc(mspack_system *, size_t bytes)
{
    FdiContext *fdi = currentContext();
    return fdi && fdi->alloc ? fdi->alloc(static_cast<unsigned long>(bytes)) : std::malloc(bytes);
}

void systemFree(void *memory)
{
    // libmspack frees without its system pointer; the allocator in use is the context's.
    FdiContext *fdi = currentContext();
    if (fdi && fdi->free)
        fdi->free(memory);
    else
        std::free(memory);
}

// libmspack passes the source first, the reverse of memmove's order; memmove also allows the
// ranges to overlap.
void systemCopy(void *from, void *to, size_t bytes)
{
    std::memmove(to, from, bytes);
}

// Maps libmspack's error when a cabinet fails to open.
FDIERROR openError(int mspackError)
{
    switch (mspackError) {
    case MSPACK_ERR_OPEN:
        return FDIERROR_CABINET_NOT_FOUND;
    case MSPACK_ERR_SIGNATURE:
    case MSPACK_ERR_READ: // shorter than a cabinet header
        return FDIERROR_NOT_A_CABINET;
    case MSPACK_ERR_NOMEMORY:
        return FDIERROR_ALLOC_FAIL;
    default:
        return FDIERROR_CORRUPT_CABINET;
    }
}

// Maps libmspack's error when a file fails to extract; open and write errors concern the
// receiver's target.
FDIERROR extractError(int mspackError)
{
    switch (mspackError) {
    case MSPACK_ERR_OPEN:
    case MSPACK_ERR_WRITE:
        return FDIERROR_TARGET_FILE;
    case MSPACK_ERR_NOMEMORY:
        return FDIERROR_ALLOC_FAIL;
    case MSPACK_ERR_DECRUNCH:
        return FDIERROR_MDI_FAIL;
    default:
        return FDIERROR_CORRUPT_CABINET;
    }
}

// Name of an entry as UTF-8: names flagged as UTF-8 and names that already are valid UTF-8
// pass through; any other byte string is read as ISO-8859-1.
bool isValidUtf8(const char *text)
{
    const auto *p = reinterpret_cast<const unsigned char *>(text);
    // Lead bytes 0xC0 and 0xC1, and those above 0xF4, are refused. For example, 0xC3 0xA9 passes
    // with one following byte, while 0xE9 followed by a plain letter fails.
    while (*p) {
        int follow = 0;
        if (*p < 0x80)
            follow = 0;
        else if ((*p & 0xE0) == 0xC0 && *p >= 0xC2)
            follow = 1;
        else if ((*p & 0xF0) == 0xE0)
            follow = 2;
        else if ((*p & 0xF8) == 0xF0 && *p <= 0xF4)
            follow = 3;
        else
            return false;
        ++p;
        // A terminating zero is never a following byte, so a sequence cut short by the end fails
        // here before the walk passes the end.
        for (int i = 0; i < follow; ++i, ++p)
            if ((*p & 0xC0) != 0x80)
                return false;
    }
    return true;
}

std::string utf8Name(const mscabd_file *file)
{
    const char *name = file->filename ? file->filename : "";
    if ((file->attribs & MSCAB_ATTRIB_UTF_NAME) || isValidUtf8(name))
        return name;
    // Each byte above 0x7F becomes two: 0xE9 gives 0xC3 (0xC0 | 3) and 0xA9 (0x80 | 0x29).
    std::string converted;
    for (const auto *p = reinterpret_cast<const unsigned char *>(name); *p; ++p) {
        if (*p < 0x80) {
            converted += char(*p);
        } else {
            converted += char(0xC0 | (*p >> 6));
            converted += char(0x80 | (*p & 0x3F));
        }
    }
    return converted;
}

unsigned short dosDate(const mscabd_file *file)
{
    // Years before 1980 cannot be expressed and give 0.
    if (file->date_y < 1980)
        return 0;
    return static_cast<unsigned short>(((file->date_y - 1980) << 9) | (file->date_m << 5) |
                                       file->date_d);
}

unsigned short dosTime(const mscabd_file *file)
{
    // Seconds are stored halved: 13:45:31 packs as (13<<11)|(45<<5)|15, which is 28079.
    return static_cast<unsigned short>((file->time_h << 11) | (file->time_m << 5) |
                                       (file->time_s / 2));
}

// Finds name in folder, letter case ignored (sets name their members in any case).
std::string resolveName(const std::string &folder, const std::string &name)
{
    // An exact match is taken without reading the folder.
    const std::string exact = folder + name;
    if (::access(exact.c_str(), F_OK) == 0)
        return name;
    // An empty folder means the current one.
    std::unique_ptr<DIR, int (*)(DIR *)> listing(::opendir(folder.empty() ? "." : folder.c_str()),
                                                 ::closedir);
    if (!listing)
        return name;
    while (dirent *entry = ::readdir(listing.get()))
        if (::strcasecmp(entry->d_name, name.c_str()) == 0)
            return entry->d_name;
    // With no match, or an unreadable folder, the name is returned as given.
    return name;
}

// One walk through a cabinet and the cabinets that follow it.
class Copy
{
public:
    Copy(FdiContext *fdi, PFNFDINOTIFY notify, void *pvUser)
        : m_fdi(fdi), m_d(fdi->decompressor), m_notify(notify), m_pvUser(pvUser)
    {
    }
    ~Copy()
    {
        // Closing one member of a joined set frees the whole set.
        if (!m_cabinets.empty())
            m_d->close(m_d, m_cabinets.front());
    }

    bool run(const std::string &path, const std::string &name);

private:
    mscabd_cabinet *openCabinet(const std::string &path, const std::string &name, FDIERROR &why);
    void readFolderIndexes(mscabd_cabinet *cabinet);
    bool cabinetInfo(mscabd_cabinet *cabinet, const std::string &path);
    // Followed means the next cabinet was joined; Aborted means the receiver answered -1; Failed
    // means the error is already in the ERF.
    enum class Next { Followed, Aborted, Failed };
    Next followNext();
    bool copyFile(mscabd_file *file);

    FdiContext *m_fdi;
    mscab_decompressor *m_d;
    PFNFDINOTIFY m_notify;
    void *m_pvUser;
    // Every cabinet opened in this walk, the first one first.
    std::vector<mscabd_cabinet *> m_cabinets;
    // Full names handed to libmspack; a deque keeps earlier strings in place while more are added.
    std::deque<std::string> m_names;
    // Folder index of each file record, keyed by pointer and filled by readFolderIndexes.
    std::unordered_map<const mscabd_file *, unsigned short> m_folderIndex;
    // The last cabinet joined so far, and the folder it was found in.
    mscabd_cabinet *m_tail = nullptr;
    std::string m_tailPath;
    mscabd_folder *m_spanningFolder = nullptr; // last folder of the tail, continued in the next
    bool m_followed = false;                   // the tail's successor has been appended
};

mscabd_cabinet *Copy::openCabinet(const std::string &path, const std::string &name, FDIERROR &why)
{
    // libmspack keeps the name it was given for later reads: the text must outlive the copy.
    const std::string &full = m_names.emplace_back(path + name);
    m_fdi->lastSystemError = 0;
    // Cleared first, so that an error left by an earlier call is not reported.
    mscabd_cabinet *cabinet = m_d->open(m_d, full.c_str());
    if (!cabinet) {
        why = openError(m_d->last_error(m_d));
        return nullptr;
    }
    m_cabinets.push_back(cabinet);
    readFolderIndexes(cabinet);
    return cabinet;
}

// The folder index of every file record, which libmspack does not report: it tells the files
// that continue from or into a neighbouring cabinet.
void Copy::readFolderIndexes(mscabd_cabinet *cabinet)
{
    // libmspack's file list, in header order, to be paired with the records read below.
    std::vector<const mscabd_file *> files;
    for (const mscabd_file *file = cabinet->files; file; file = file->next)
        files.push_back(file);
    int error = 0;
    const FileHandle handle = m_fdi->files.open(cabinet->filename, OpenReadOnly | OpenBinary, 0,
                                                &error, m_fdi->fileContext);
    // If the cabinet cannot be reopened, no index is known and every file counts as folder 0.
    if (handle == -1)
        return;
    // Reads count bytes at an absolute offset; a short read or an error counts as failure.
    auto readAt = [&](long long offset, void *buffer, unsigned count) {
        int e = 0;
        if (m_fdi->files.seek(handle, offset, SeekStart, &e, m_fdi->fileContext) != offset)
            return false;
        return m_fdi->files.read(handle, buffer, count, &e, m_fdi->fileContext) == count && e == 0;
    };
    unsigned char header[36];
    // Offsets in the header count from the cabinet's start, which need not be the start of the
    // file.
    const long long base = cabinet->base_offset;
    if (readAt(base, header, sizeof header)) {
        // Header offset 16 holds the offset of the first file record, and offset 28 the number of
        // records.
        const unsigned filesAt = ByteOrder::readLE32(header + 16);
        const unsigned count = ByteOrder::readLE16(header + 28);
        long long at = base + filesAt;
        std::vector<unsigned short> indexes;
        unsigned char record[16];
        char name[257];
        // Each record is 16 fixed bytes, with the folder index at byte 8, followed by a zero-ended
        // name of up to 256 bytes; a record named a.txt is 16+5+1, or 22, bytes long.
        for (unsigned i = 0; i < count && readAt(at, record, sizeof record); ++i) {
            indexes.push_back(ByteOrder::readLE16(record + 8));
            unsigned length = 0;
            if (!readAt(at + 16, name, sizeof name - 1))
                name[0] = 0;
            name[sizeof name - 1] = 0;
            length = unsigned(std::strlen(name));
            at += 16 + length + 1;
        }
        // libmspack keeps the header's order; when it dropped a record the pairing is unknown.
        if (indexes.size() == files.size())
            for (size_t i = 0; i < files.size(); ++i)
                m_folderIndex[files[i]] = indexes[i];
    }
    m_fdi->files.close(handle, &error, m_fdi->fileContext);
}

bool Copy::cabinetInfo(mscabd_cabinet *cabinet, const std::string &path)
{
    FDINOTIFICATION n;
    // Names of the next cabinet and its disk, empty when the header gives none, along with the
    // path the cabinet was found in.
    n.psz1 = cabinet->nextname ? cabinet->nextname : "";
    n.psz2 = cabinet->nextinfo ? cabinet->nextinfo : "";
    n.psz3 = path.c_str();
    n.pv = m_pvUser;
    n.setID = cabinet->set_id;
    n.iCabinet = cabinet->set_index;
    // Only an answer of -1 aborts.
    return m_notify(fdintCABINET_INFO, &n) != -1;
}

Copy::Next Copy::followNext()
{
    // Set first and cleared only once a successor is joined, so the callers' loops stop asking
    // after a failure.
    m_followed = true;
    const std::string nextName = m_tail->nextname ? m_tail->nextname : "";
    const std::string nextDisk = m_tail->nextinfo ? m_tail->nextinfo : "";
    std::string path = m_tailPath;
    FDIERROR why = FDIERROR_NONE;
    for (int attempt = 0; attempt < maxNextCabinetAttempts; ++attempt) {
        const std::string resolved = resolveName(path, nextName);
        // The receiver may put another folder in offered; fdie tells it why the previous attempt
        // failed, and it is FDIERROR_NONE on the first attempt.
        std::string offered = path;
        FDINOTIFICATION n;
        n.psz1 = resolved.c_str();
        n.psz2 = nextDisk.c_str();
        n.psz3 = path.c_str();
        n.cabinetPath = &offered;
        n.pv = m_pvUser;
        n.fdie = why;
        if (m_notify(fdintNEXT_CABINET, &n) == -1)
            return Next::Aborted;
        path = offered;
        // For example, an offered cabs becomes cabs/.
        if (!path.empty() && path.back() != '/')
            path += '/';
        // Resolved again, because the receiver may have named a different folder.
        mscabd_cabinet *next = openCabinet(path, resolveName(path, nextName), why);
        // A cabinet that does not open leads to another question, with why naming the reason.
        if (!next)
            continue;
        // A cabinet that opens but that libmspack will not append to the tail is dropped from the
        // list and closed. The receiver is then asked again with FDIERROR_WRONG_CABINET.
        if (m_d->append(m_d, m_tail, next) != MSPACK_ERR_OK) {
            m_cabinets.pop_back();
            m_d->close(m_d, next);
            why = FDIERROR_WRONG_CABINET;
            continue;
        }
        m_tail = next;
        m_tailPath = path;
        m_followed = false;
        m_spanningFolder = nullptr;
        if (next->flags & MSCAB_HDR_NEXTCAB) {
            // The merged list ends with the folder that continues in the following cabinet.
            for (mscabd_folder *folder = next->folders; folder; folder = folder->next)
                m_spanningFolder = folder;
        }
        if (!cabinetInfo(next, path))
            return Next::Aborted;
        return Next::Followed;
    }
    // After maxNextCabinetAttempts questions, the last reason is reported, or not found when none
    // was recorded.
    m_fdi->fail(why == FDIERROR_NONE ? FDIERROR_CABINET_NOT_FOUND : why);
    return Next::Failed;
}

bool Copy::copyFile(mscabd_file *file)
{
    const std::string name = utf8Name(file);
    const auto found = m_folderIndex.find(file);
    // Files with no known index count as folder 0.
    const unsigned short folderIndex = found == m_folderIndex.end() ? 0 : found->second;
    FDINOTIFICATION n;
    n.psz1 = name.c_str();
    // cb carries the file's length here, and its execute flag in the close notification.
    n.cb = file->length;
    n.date = dosDate(file);
    n.time = dosTime(file);
    n.attribs = static_cast<unsigned short>(file->attribs);
    n.iFolder = folderIndex;
    n.pv = m_pvUser;
    // -1 aborts, 0 skips the file, and anything else is a handle the receiver opened for writing.
    const std::intptr_t answer = m_notify(fdintCOPY_FILE, &n);
    if (answer == -1)
        return m_fdi->fail(FDIERROR_USER_ABORT);
    if (answer == 0)
        return true;

    const FileHandle handle = answer;
    // The handle travels to systemOpen inside the target name, for example the prefix followed by
    // 12; the file is written through that handle and is not closed there.
    const std::string target = handlePrefix + std::to_string(handle);
    m_fdi->lastSystemError = 0;
    const int result = m_d->extract(m_d, file, target.c_str());
    if (result != MSPACK_ERR_OK) {
        int error = 0;
        // On failure the copy closes the receiver's handle itself, and the receiver gets no close
        // notification.
        m_fdi->files.close(handle, &error, m_fdi->fileContext);
        return m_fdi->fail(extractError(result));
    }
    n.hf = handle;
    // cb becomes 1 when the file is marked executable, else 0.
    n.cb = (file->attribs & MSCAB_ATTRIB_EXEC) ? 1 : 0;
    // Here an answer of 0 aborts, unlike the other notifications.
    if (m_notify(fdintCLOSE_FILE_INFO, &n) == 0)
        return m_fdi->fail(FDIERROR_USER_ABORT);
    return true;
}

bool Copy::run(const std::string &path, const std::string &name)
{
    FDIERROR why = FDIERROR_NONE;
    mscabd_cabinet *first = openCabinet(path, name, why);
    if (!first)
        return m_fdi->fail(why);
    m_tail = first;
    m_tailPath = path;
    // When the first cabinet continues, its last folder is the one that spans into the next
    // cabinet.
    if (first->flags & MSCAB_HDR_NEXTCAB)
        for (mscabd_folder *folder = first->folders; folder; folder = folder->next)
            m_spanningFolder = folder;
    if (!cabinetInfo(first, path))
        return m_fdi->fail(FDIERROR_USER_ABORT);

    // done is the last file handled. After a cabinet is appended, its files follow done in the
    // joined list, so the walk resumes at done->next.
    mscabd_file *done = nullptr;
    for (;;) {
        for (mscabd_file *file = done ? done->next : first->files; file;
             done = file, file = file->next) {
            const auto found = m_folderIndex.find(file);
            const unsigned short index = found == m_folderIndex.end() ? 0 : found->second;
            const bool fromPrevious = index == continuedFromPrevious || index == continuedBothWays;
            // m_cabinets holds one entry only until a successor is joined, so this branch runs
            // only for the cabinet first asked for.
            if (fromPrevious && m_cabinets.size() == 1) {
                // Begins in a cabinet before the one asked for: reported, never copied.
                const std::string fileName = utf8Name(file);
                FDINOTIFICATION n;
                n.psz1 = fileName.c_str();
                n.psz2 = first->prevname ? first->prevname : "";
                n.psz3 = first->previnfo ? first->previnfo : "";
                n.pv = m_pvUser;
                if (m_notify(fdintPARTIAL_FILE, &n) == -1)
                    return m_fdi->fail(FDIERROR_USER_ABORT);
                continue;
            }
            if (fromPrevious)
                continue; // already reported from the cabinet it began in
            // No file of a folder that goes on in the next cabinet decodes before that
            // cabinet is joined, so the copy goes there first.
            // A folder may run through several cabinets.
            while (m_spanningFolder && file->folder == m_spanningFolder && !m_followed) {
                // Each join may leave the file's folder spanning further still. The loop ends once
                // that folder no longer continues onward, or once a successor has been asked for
                // without being joined.
                const Next next = followNext();
                if (next == Next::Aborted)
                    return m_fdi->fail(FDIERROR_USER_ABORT);
                if (next == Next::Failed)
                    return false;
            }
            if (!copyFile(file))
                return false;
        }
        // When the files run out, the walk ends if the tail ends the set or its successor was
        // already asked for; otherwise the next cabinet is joined and its files are walked.
        if (!(m_tail->flags & MSCAB_HDR_NEXTCAB) || m_followed)
            break;
        const Next next = followNext();
        if (next == Next::Aborted)
            return m_fdi->fail(FDIERROR_USER_ABORT);
        if (next == Next::Failed)
            return false;
    }
    // Success clears the ERF record that the file callbacks or earlier calls may have set.
    m_fdi->erf->erfOper = FDIERROR_NONE;
    m_fdi->erf->erfType = 0;
    m_fdi->erf->fError = false;
    return true;
}

} // namespace

// The flags argument is ignored.
HFDI FDICreate(PFNALLOC alloc, PFNFREE free, const FileCallbacks &files, void *fileContext, int,
               ERF *erf)
{
    if (!erf)
        return nullptr;
    // All five file callbacks are needed; a missing one is reported as an allocation failure with
    // EINVAL.
    if (!files.open || !files.read || !files.write || !files.close || !files.seek) {
        erf->erfOper = FDIERROR_ALLOC_FAIL;
        erf->erfType = EINVAL;
        erf->fError = true;
        return nullptr;
    }
    auto fdi = std::make_unique<FdiContext>();
    fdi->alloc = alloc;
    fdi->free = free;
    fdi->files = files;
    fdi->fileContext = fileContext;
    fdi->erf = erf;
    mspack_system &sys = fdi->system;
    sys.open = systemOpen;
    sys.close = systemClose;
    sys.read = systemRead;
    sys.write = systemWrite;
    sys.seek = systemSeek;
    sys.tell = systemTell;
    sys.message = systemMessage;
    sys.alloc = systemAlloc;
    sys.free = systemFree;
    sys.copy = systemCopy;
    sys.null_ptr = nullptr;
    // The context is current while the decompressor is made, so its allocations go through this
    // context's allocator; the previous context is restored afterwards.
    FdiContext *&current = currentContext();
    FdiContext *previous = current;
    current = fdi.get();
    const MspackLibrary *library = MspackLibrary::get();
    // Without the loaded library there is no decompressor, and creation fails.
    fdi->decompressor = library ? library->createCabDecompressor(&sys) : nullptr;
    current = previous;
    if (!fdi->decompressor) {
        erf->erfOper = FDIERROR_ALLOC_FAIL;
        erf->erfType = 0;
        erf->fError = true;
        return nullptr;
    }
    erf->erfOper = FDIERROR_NONE;
    erf->erfType = 0;
    erf->fError = false;
    return fdi.release();
}

bool FDICopy(HFDI fdi, const char *cabinetName, const char *cabinetPath, int, PFNFDINOTIFY notify,
             PFNFDIDECRYPT, void *pvUser)
{
    if (!fdi)
        return false;
    // A missing name or notify callback is reported as a cabinet not found.
    if (!cabinetName || !notify)
        return fdi->fail(FDIERROR_CABINET_NOT_FOUND);
    std::string path = cabinetPath ? cabinetPath : "";
    // A folder without a trailing slash gets one, because names are joined by concatenation: cabs
    // and x.cab give cabs/x.cab.
    if (!path.empty() && path.back() != '/')
        path += '/';
    FdiContext *&current = currentContext();
    FdiContext *previous = current;
    current = fdi;
    bool ok;
    {
        // Copy lives in its own scope, so its destructor closes the cabinets, and frees their
        // memory, while this context is still current.
        Copy copy(fdi, notify, pvUser);
        ok = copy.run(path, cabinetName);
    }
    current = previous;
    return ok;
}

bool FDIDestroy(HFDI fdi)
{
    if (!fdi)
        return false;
    // The context is freed on return, after the decompressor that uses its allocator.
    std::unique_ptr<FdiContext> owned(fdi);
    FdiContext *&current = currentContext();
    FdiContext *previous = current;
    // Made current so that the decompressor's memory is freed through this context's free.
    current = fdi;
    // A context exists only when the library was loaded and made its decompressor.
    MspackLibrary::get()->destroyCabDecompressor(fdi->decompressor);
    current = previous;
    return true;
}

} // namespace Cabinet
