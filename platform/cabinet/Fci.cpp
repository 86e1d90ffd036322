/*
 * Collects the files for one cabinet in memory and writes them all through libgcab when the
 * cabinet is flushed. FCICreate copies the caller's parameters into a context. FCIAddFile reads
 * each source's date, time, attributes and size and queues the file in a pending folder, while
 * FCIFlushFolder only closes the current folder. FCIFlushCabinet joins the queued folders into one
 * and has libgcab write it to a temporary file beside the target. It then commits that file over
 * the target and clears the queue; every call reports through the caller's ERF record.
 */
#include "platform/cabinet/Fci.h"

#include "platform/files/SafeReplace.h"

#include "platform/cabinet/GcabLibrary.h"

#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <memory>
#include <sys/stat.h>
#include <unistd.h>
#include <vector>

namespace Cabinet {

namespace {

// Releases a libgcab object through the loaded library's unref call; an empty pointer releases
// nothing.
template <typename T> struct GObjectDeleter
{
    void operator()(T *object) const
    {
        if (object)
            GcabLibrary::get()->objectUnref(object);
    }
};
template <typename T> using GPtr = std::unique_ptr<T, GObjectDeleter<T>>;

struct GErrorDeleter
{
    void operator()(GError *error) const { GcabLibrary::get()->errorFree(error); }
};

struct GDateTimeDeleter
{
    void operator()(GDateTime *when) const { GcabLibrary::get()->dateTimeUnref(when); }
};

// One file waiting for the flush.
struct PendingFile
{
    // Path the data is read from at flush time; the source is opened only briefly when the file is
    // added.
    std::string source;
    std::string name;
    // Date, time and attributes in the MS-DOS form that the open-info callback fills.
    unsigned short date = 0;
    unsigned short time = 0;
    unsigned short attributes = 0;
    // Uncompressed size, never above 0xFFFFFFFF, because FCIAddFile refuses anything larger.
    unsigned long long size = 0;
};

struct PendingFolder
{
    // Already passed through writtenCompression, so Quantum and LZX files share an MSZIP folder.
    TCOMP type = tcompTYPE_NONE;
    // Sum of the file sizes, compared with cbFolderThresh.
    unsigned long long bytes = 0;
    std::vector<PendingFile> files;
};

} // namespace

struct FciContext
{
    ERF *erf = nullptr;
    PFNFCIFILEPLACED filePlaced = nullptr;
    FileCallbacks files;
    PFNFCIGETTEMPFILE getTempFile = nullptr;
    // A copy taken at creation; later changes to the caller's CCAB are not seen.
    CCAB cab;
    void *context = nullptr;
    std::vector<PendingFolder> folders;
    bool folderClosed = true; // the next file starts a new folder

    // Records the failure and answers false, so a caller can return its result directly.
    bool fail(int oper, int type)
    {
        erf->erfOper = oper;
        erf->erfType = type;
        erf->fError = true;
        return false;
    }
    void succeed()
    {
        erf->erfOper = FCIERR_NONE;
        erf->erfType = 0;
        erf->fError = false;
    }
};

// Example: lzxCompression(21) gives 0x1503, whose low four bits are 3, so it is written as MSZIP;
// a code of 0 stays stored.
TCOMP writtenCompression(TCOMP code)
{
    return compressionType(code) == tcompTYPE_NONE ? tcompTYPE_NONE : tcompTYPE_MSZIP;
}

// The allocator arguments are ignored; the context is made with new, and FCIDestroy deletes it.
HFCI FCICreate(ERF *erf, PFNFCIFILEPLACED filePlaced, PFNALLOC, PFNFREE, const FileCallbacks &files,
               PFNFCIGETTEMPFILE getTempFile, CCAB *cab, void *context)
{
    // Without an error record nothing can be reported, so the null answer is the only sign of
    // failure.
    if (!erf)
        return nullptr;
    // Open and close are the only file callbacks the context cannot do without; seek is optional.
    if (!cab || !files.open || !files.close) {
        erf->erfOper = FCIERR_NONE;
        erf->erfType = EINVAL;
        erf->fError = true;
        return nullptr;
    }
    auto fci = std::make_unique<FciContext>();
    fci->erf = erf;
    fci->filePlaced = filePlaced;
    fci->files = files;
    fci->getTempFile = getTempFile; // libgcab compresses straight into the new cabinet
    fci->cab = *cab;
    fci->context = context;
    fci->succeed();
    return fci.release();
}

bool FCIAddFile(HFCI fci, const char *sourceFile, const char *nameInCabinet, bool execute,
                PFNFCIGETNEXTCABINET, PFNFCISTATUS, PFNFCIGETOPENINFO getOpenInfo,
                TCOMP compression)
{
    if (!fci)
        return false;
    // An empty name inside the cabinet is refused along with the missing pointers.
    if (!sourceFile || !nameInCabinet || !*nameInCabinet || !getOpenInfo)
        return fci->fail(FCIERR_OPEN_SRC, EINVAL);
    const TCOMP type = compressionType(compression);
    // Low-bit values 4 to 15 name no known method.
    if (type > tcompTYPE_LZX)
        return fci->fail(FCIERR_BAD_COMPR_TYPE, 0);

    PendingFile file;
    file.source = sourceFile;
    file.name = nameInCabinet;
    int error = 0;
    // The source is opened only to learn its date, time, attributes and size; libgcab reads its
    // data from the path when the cabinet is written.
    const FileHandle handle =
        getOpenInfo(sourceFile, &file.date, &file.time, &file.attributes, &error, fci->context);
    if (handle == -1)
        return fci->fail(FCIERR_OPEN_SRC, error);
    // Seeking to the end answers the size; when there is no seek callback, or it fails, stat on
    // the path gives the size instead.
    const long long size =
        fci->files.seek ? fci->files.seek(handle, 0, SeekEnd, &error, fci->context) : -1;
    // The handle is closed before the size is checked, so no failure path leaves it open.
    fci->files.close(handle, &error, fci->context);
    if (size < 0) {
        struct stat info;
        if (::stat(sourceFile, &info) != 0)
            return fci->fail(FCIERR_READ_SRC, errno);
        file.size = static_cast<unsigned long long>(info.st_size);
    } else {
        file.size = static_cast<unsigned long long>(size);
    }
    // A cabinet records a file's size in 32 bits.
    if (file.size > 0xFFFFFFFFull)
        return fci->fail(FCIERR_CAB_FORMAT_LIMIT, EFBIG);
    if (execute)
        file.attributes |= AttributeExecute;

    const TCOMP written = writtenCompression(compression);
    // A new folder starts when the last one was closed by a flush or by the threshold, or when the
    // written method changes, for example a stored file after an MSZIP one.
    if (fci->folderClosed || fci->folders.empty() || fci->folders.back().type != written) {
        fci->folders.push_back(PendingFolder{written, 0, {}});
        fci->folderClosed = false;
    }
    PendingFolder &folder = fci->folders.back();
    folder.files.push_back(file);
    folder.bytes += file.size;
    // The file that crosses the threshold stays in its folder and closes it: with a threshold of
    // 1000, files of 600 and 500 bytes share a folder, and the next file starts a new one.
    if (fci->cab.cbFolderThresh != 0 && folder.bytes >= fci->cab.cbFolderThresh)
        fci->folderClosed = true;

    // Reported as placed with no continuation, because one cabinet holds everything.
    if (fci->filePlaced &&
        fci->filePlaced(&fci->cab, nameInCabinet, static_cast<long long>(file.size), false,
                        fci->context) != 0)
        return fci->fail(FCIERR_USER_ABORT, 0);
    fci->succeed();
    return true;
}

// Only marks the folder closed; nothing is written until FCIFlushCabinet, which joins the folders
// anyway.
bool FCIFlushFolder(HFCI fci, PFNFCIGETNEXTCABINET, PFNFCISTATUS)
{
    if (!fci)
        return false;
    fci->folderClosed = true;
    fci->succeed();
    return true;
}

namespace {

// Shared with libgcab's per-file callback: the context for the status callback, and whether that
// callback asked to stop.
struct WriteProgress
{
    FciContext *fci;
    PFNFCISTATUS status;
    bool aborted = false;
};

// Called by libgcab for each file it writes. Reports statusFile with cb1 set to 0 and cb2 to the
// file's size; once the status callback answers a negative number, this and every later call
// answer false.
gboolean fileWritten(GCabFile *file, gpointer data)
{
    auto *progress = static_cast<WriteProgress *>(data);
    if (progress->status) {
        const unsigned long size = GcabLibrary::get()->fileGetSize(file);
        if (progress->status(statusFile, 0, size, progress->fci->context) < 0)
            progress->aborted = true;
    }
    return !progress->aborted;
}

// Decodes MS-DOS fields. The year offset from 1980 is in bits 9-15, the month in bits 5-8 and the
// day in bits 0-4. The hour is in bits 11-15, the minute in bits 5-10 and the halved seconds in
// bits 0-4, so a time of 28079 is 13:45:30.
GDateTime *dosToDateTime(const GcabLibrary &gcab, unsigned short date, unsigned short time)
{
    const int year = 1980 + (date >> 9);
    const int month = (date >> 5) & 0x0F;
    const int day = date & 0x1F;
    // A zero or out-of-range month, or a zero day, falls back to the earliest DOS time instead of
    // a null value.
    if (month < 1 || month > 12 || day < 1)
        return gcab.dateTimeNewLocal(1980, 1, 1, 0, 0, 0);
    GDateTime *when =
        gcab.dateTimeNewLocal(year, month, day, time >> 11, (time >> 5) & 0x3F, (time & 0x1F) * 2);
    // dateTimeNewLocal can still refuse a day past the month's end or an hour above 23; that also
    // falls back.
    return when ? when : gcab.dateTimeNewLocal(1980, 1, 1, 0, 0, 0);
}

// Builds the whole cabinet into a new file beside target and renames it over target.
bool writeCabinet(FciContext *fci, PFNFCISTATUS status)
{
    // Without the loaded library no cabinet can be written.
    const GcabLibrary *library = GcabLibrary::get();
    if (!library)
        return fci->fail(FCIERR_MCI_FAIL, 0);
    const GcabLibrary &gcab = *library;
    // libgcab writes one folder per cabinet: the folders asked for (by the size threshold or
    // FCIFlushFolder) are joined into one, which holds them all; files of two methods cannot be.
    PendingFolder joined;
    // The first non-empty folder sets the method, and each later folder must match it; for
    // example, a stored folder after an MSZIP one fails.
    bool first = true;
    for (const PendingFolder &pending : fci->folders) {
        if (pending.files.empty())
            continue;
        if (!first && pending.type != joined.type)
            return fci->fail(FCIERR_BAD_COMPR_TYPE, 0);
        joined.type = pending.type;
        joined.files.insert(joined.files.end(), pending.files.begin(), pending.files.end());
        first = false;
    }
    // With no files queued, the cabinet is written with no folder.
    GPtr<GCabCabinet> cabinet(gcab.cabinetNew());
    if (!joined.files.empty()) {
        const PendingFolder &pending = joined;
        GPtr<GCabFolder> folder(gcab.folderNew(
            pending.type == tcompTYPE_NONE ? GCAB_COMPRESSION_NONE : GCAB_COMPRESSION_MSZIP));
        for (const PendingFile &pending : pending.files) {
            GPtr<GFile> source(gcab.fileNewForPath(pending.source.c_str()));
            GPtr<GCabFile> file(gcab.fileNewWithFile(pending.name.c_str(), source.get()));
            std::unique_ptr<GDateTime, GDateTimeDeleter> when(
                dosToDateTime(gcab, pending.date, pending.time));
            gcab.fileSetDateTime(file.get(), when.get());
            gcab.fileSetAttributes(file.get(), pending.attributes);
            GError *raw = nullptr;
            // The error text is dropped; only the operation code reaches the ERF record.
            if (!gcab.folderAddFile(folder.get(), file.get(), FALSE, nullptr, &raw)) {
                std::unique_ptr<GError, GErrorDeleter> error(raw);
                return fci->fail(FCIERR_OPEN_SRC, 0);
            }
        }
        GError *raw = nullptr;
        if (!gcab.cabinetAddFolder(cabinet.get(), folder.get(), &raw)) {
            std::unique_ptr<GError, GErrorDeleter> error(raw);
            return fci->fail(FCIERR_MCI_FAIL, 0);
        }
    }

    // Written through a link to the real file, into a temporary a later run recognises.
    const std::string target = SafeReplace::realTarget(fci->cab.szCabPath + fci->cab.szCab);
    std::string temporary;
    // createTemporary opens a new file beside target and puts its name in temporary; the
    // descriptor is closed because libgcab reopens the file by path.
    const int fd = SafeReplace::createTemporary(target, temporary);
    if (fd < 0)
        return fci->fail(FCIERR_TEMP_FILE, errno);
    ::close(fd);

    bool written = false;
    int writeError = 0; // the system's error of a failed write (a full disk), else 0
    // Lives on the stack for the whole write, because fileWritten reads it through the pointer it
    // is given.
    WriteProgress progress{fci, status};
    {
        GPtr<GFile> output(gcab.fileNewForPath(temporary.c_str()));
        GError *raw = nullptr;
        GPtr<GFileOutputStream> stream(
            gcab.fileReplace(output.get(), nullptr, FALSE, G_FILE_CREATE_NONE, nullptr, &raw));
        if (stream) {
            // A file output stream is an output stream; the checked cast would call into
            // GObject's type system through the linker.
            auto *out = reinterpret_cast<GOutputStream *>(stream.get());
            // errno is cleared so that a value found after the write belongs to that write.
            errno = 0;
            written =
                gcab.cabinetWriteSimple(cabinet.get(), out, fileWritten, &progress, nullptr, &raw);
            if (!written)
                writeError = errno;
            errno = 0;
            // After a failed write the close is asked for no error, so raw keeps the write's
            // error. A failed close fails the whole write and keeps the first errno found.
            if (!gcab.outputStreamClose(out, nullptr, written ? &raw : nullptr)) {
                written = false;
                writeError = writeError != 0 ? writeError : errno;
            }
        }
        if (raw)
            gcab.errorFree(raw);
    }
    // The new cabinet takes the old one's mode and owner, or the usual ones for a new file.
    struct stat info;
    // stat gives the size reported to the status callback, and commit renames the temporary over
    // target; only then is the new cabinet in place.
    if (written && !progress.aborted && ::stat(temporary.c_str(), &info) == 0 &&
        SafeReplace::commit(temporary, target)) {
        // statusCabinet carries the actual size in both cb1 and cb2; the answer is not used.
        if (status)
            status(statusCabinet, static_cast<unsigned long>(info.st_size),
                   static_cast<unsigned long>(info.st_size), fci->context);
        return true;
    }
    // After a good write, the failure came from stat or commit, so errno names it. Otherwise the
    // write's or the close's error is used, or EIO when neither set one.
    const int reason = written ? errno : (writeError != 0 ? writeError : EIO);
    ::unlink(temporary.c_str());
    // A user abort is reported instead of the file error, even when the write itself also failed.
    if (progress.aborted)
        return fci->fail(FCIERR_USER_ABORT, 0);
    return fci->fail(FCIERR_CAB_FILE, reason);
}

} // namespace

// The getNextCabinet flag and callback are ignored.
bool FCIFlushCabinet(HFCI fci, bool, PFNFCIGETNEXTCABINET, PFNFCISTATUS status)
{
    if (!fci)
        return false;
    // One cabinet holds everything: libgcab writes no cabinet sets.
    if (!writeCabinet(fci, status))
        return false;
    // Cleared only after a successful write; on failure the queue is kept.
    fci->folders.clear();
    fci->folderClosed = true;
    fci->succeed();
    return true;
}

bool FCIDestroy(HFCI fci)
{
    if (!fci)
        return false;
    // Taking ownership frees the context, its queued files and its copy of the CCAB; the caller's
    // ERF is left as it is.
    std::unique_ptr<FciContext> owned(fci);
    return true;
}

} // namespace Cabinet
