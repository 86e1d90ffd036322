/*
 * Adapts the callbacks of the C cabinet layer to C++ objects. A writer builds cabinets through the
 * FCI calls and a reader extracts them through FDICopy, and each passes itself as the callback
 * context. Static callback structs recover the object from that context and forward to virtual
 * methods, whose defaults fire the optional event handlers. An exception raised in a callback is
 * kept and turned into an abort code, because exceptions cannot cross the layer. File input and
 * output go through a handler reached from the same context, and after each layer call check
 * raises any kept exception before the layer's error record.
 */
#include "formats/native/Cabinet.h"

#include "engine/Utilities.h"
#include "platform/Folders.h"

#include <QDir>
#include <QFileInfo>
#include <QTemporaryFile>
#include <cerrno>
#include <cstring>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

using namespace Cabinet;

// The message carries both numbers, for example code 3 and type 2 give "Cabinet error 3 (type 2)";
// the two numbers are also kept as fields.
ECabinetError::ECabinetError(int errorCode, int errorType)
    : KestraError(QStringLiteral("Cabinet error %1 (type %2)").arg(errorCode).arg(errorType)),
      ErrorCode(errorCode), ErrorType(errorType)
{
}

// --- File handlers ---------------------------------------------------------------------------

namespace {

// Used when the callback context is the file handler itself, as set up by
// TCabinetFileHandler::callbacks.
TCabinetFileHandler *handlerOf(void *context)
{
    return static_cast<TCabinetFileHandler *>(context);
}

// A null pointer from the layer becomes an empty string instead of being dereferenced.
QString fromUtf8(const char *text)
{
    return QString::fromUtf8(text ? text : "");
}

} // namespace

namespace {

// The layer's callback table over the handler that Resolve finds from a callback's context.
template <TCabinetFileHandler *(*Resolve)(void *)> FileCallbacks callbacksVia()
{
    // Resolve is a template argument rather than a capture, so each lambda stays captureless. The
    // layer's error pointer is passed on as a reference the handler fills.
    FileCallbacks files;
    files.open = [](const char *name, int flags, int permission, int *error, void *context) {
        return Resolve(context)->Open(fromUtf8(name), flags, permission, *error);
    };
    files.read = [](FileHandle handle, void *buffer, unsigned count, int *error, void *context) {
        return Resolve(context)->Read(handle, buffer, count, *error);
    };
    files.write = [](FileHandle handle, const void *buffer, unsigned count, int *error,
                     void *context) {
        return Resolve(context)->Write(handle, buffer, count, *error);
    };
    files.close = [](FileHandle handle, int *error, void *context) {
        return Resolve(context)->Close(handle, *error);
    };
    files.seek = [](FileHandle handle, long long distance, int origin, int *error, void *context) {
        return Resolve(context)->Seek(handle, distance, origin, *error);
    };
    files.remove = [](const char *name, int *error, void *context) {
        return Resolve(context)->Delete(fromUtf8(name), *error);
    };
    return files;
}

} // namespace

// Callers must pass the handler itself as the context of this table.
FileCallbacks TCabinetFileHandler::callbacks()
{
    return callbacksVia<handlerOf>();
}

// Descriptors the layer opened but never closed are released here.
TStreamCabinetFileHandler::~TStreamCabinetFileHandler()
{
    for (int fd : m_open)
        ::close(fd);
}

FileHandle TStreamCabinetFileHandler::Open(const QString &name, int flags, int permission,
                                           int &error)
{
    // OpenCreate always opens read-write and truncates, and OpenAppend is then not applied.
    // Without OpenCreate, either write flag gives O_RDWR and none gives O_RDONLY.
    int mode;
    if (flags & OpenCreate) {
        mode = O_RDWR | O_CREAT | O_TRUNC;
    } else {
        mode = (flags & (OpenWriteOnly | OpenReadWrite)) ? O_RDWR : O_RDONLY;
        if (flags & OpenAppend)
            mode |= O_APPEND;
    }
    if (flags & OpenExclusive)
        mode |= O_EXCL;
    mode |= O_CLOEXEC;
    // A zero permission, or one with PermissionWrite, creates the file 0666; otherwise it is 0444.
    // The process umask still applies, so 0666 with umask 022 becomes 0644.
    const mode_t rights = (permission & PermissionWrite) || !permission ? 0666 : 0444;
    const int fd = ::open(QFile::encodeName(name).constData(), mode, rights);
    if (fd < 0) {
        error = errno;
        return -1;
    }
    // Only descriptors recorded here are accepted by Read, Write, Seek and Close.
    m_open.insert(fd);
    return fd;
}

unsigned TStreamCabinetFileHandler::Read(FileHandle handle, void *buffer, unsigned count,
                                         int &error)
{
    if (!m_open.count(int(handle))) {
        error = -1;
        return 0;
    }
    // A call interrupted by a signal (EINTR) is retried. A return of 0 is end of file and is
    // passed on with no error set.
    for (;;) {
        const ssize_t got = ::read(int(handle), buffer, count);
        if (got >= 0)
            return unsigned(got);
        if (errno != EINTR) {
            error = errno;
            return 0;
        }
    }
}

unsigned TStreamCabinetFileHandler::Write(FileHandle handle, const void *buffer, unsigned count,
                                          int &error)
{
    if (!m_open.count(int(handle))) {
        error = -1;
        return 0;
    }
    unsigned done = 0;
    // Writes continue until count bytes are out, since one write may take fewer. On an error the
    // bytes written so far are returned with error set, so the caller can compare the result with
    // count.
    while (done < count) {
        const ssize_t put =
            ::write(int(handle), static_cast<const char *>(buffer) + done, count - done);
        if (put < 0) {
            if (errno == EINTR)
                continue;
            error = errno;
            break;
        }
        done += unsigned(put);
    }
    return done;
}

int TStreamCabinetFileHandler::Close(FileHandle handle, int &error)
{
    // The descriptor is forgotten before it is closed, so even a failed close leaves it out of the
    // set and the destructor does not close it again.
    if (!m_open.erase(int(handle))) {
        error = -1;
        return 0;
    }
    if (::close(int(handle)) != 0) {
        error = errno;
        return -1;
    }
    return 0;
}

long long TStreamCabinetFileHandler::Seek(FileHandle handle, long long distance, int origin,
                                          int &error)
{
    if (!m_open.count(int(handle))) {
        error = -1;
        return 0;
    }
    // Origins other than SeekEnd and SeekCurrent count from the start of the file; the new
    // absolute offset is returned.
    const off_t at = ::lseek(int(handle), distance,
                             origin == SeekEnd       ? SEEK_END
                             : origin == SeekCurrent ? SEEK_CUR
                                                     : SEEK_SET);
    if (at < 0) {
        error = errno;
        return -1;
    }
    return at;
}

int TStreamCabinetFileHandler::Delete(const QString &name, int &error)
{
    // Deletion needs no open handle, and the name is passed in the local file-name encoding.
    if (::unlink(QFile::encodeName(name).constData()) != 0) {
        error = errno;
        return -1;
    }
    return 0;
}

// --- Interface ----------------------------------------------------------------------------

void TCabinetInterface::check(bool ok)
{
    // A kept callback exception takes precedence over the error record, because the layer reports
    // the abort caused by the failing callback as its own error.
    rethrowKept();
    // A failed call with no error flag set raises nothing, and neither does an abort requested
    // from a callback.
    if (!ok && ErrorRecord.fError && ErrorRecord.erfOper != FDIERROR_USER_ABORT)
        throw ECabinetError(ErrorRecord.erfOper, ErrorRecord.erfType);
}

void TCabinetInterface::rethrowKept()
{
    if (m_pending) {
        // The pending exception is cleared before it is rethrown, so the next layer call does not
        // raise it again.
        std::exception_ptr error = m_pending;
        m_pending = nullptr;
        std::rethrow_exception(error);
    }
}

// --- Writer ---------------------------------------------------------------------------------

struct TCabinetWriter::Callbacks
{
    static TCabinetWriter *writer(void *context) { return static_cast<TCabinetWriter *>(context); }

    static int filePlaced(CCAB *cab, const char *name, long long length, bool continuation,
                          void *context)
    {
        try {
            // FilePlaced answers true to abort, which the layer receives as -1; 0 lets the writer
            // go on.
            return writer(context)->FilePlaced(*cab, fromUtf8(name), length, continuation) ? -1 : 0;
        } catch (...) {
            writer(context)->keep(std::current_exception());
            return -1;
        }
    }
    static bool tempFile(std::string &name, void *context)
    {
        QString temp;
        // The name is handed to the layer as std::string, and the layer receives the handler's
        // success flag unchanged.
        const bool ok = writer(context)->GetTempFile(temp);
        name = temp.toStdString();
        return ok;
    }
    // False tells the layer no further cabinet follows; an exception is kept and reported the same
    // way.
    static bool nextCabinet(CCAB *cab, unsigned long estimate, void *context)
    {
        try {
            return writer(context)->GetNextCabinet(*cab, estimate);
        } catch (...) {
            writer(context)->keep(std::current_exception());
            return false;
        }
    }
    static long status(unsigned type, unsigned long cb1, unsigned long cb2, void *context)
    {
        try {
            TCabinetWriter *w = writer(context);
            // Only statusFile and statusFolder are dispatched by type; every other type goes to
            // CabinetStatus, whose wanted size is returned as a long.
            switch (type) {
            case statusFile:
                return w->FileStatus(cb1, cb2);
            case statusFolder:
                return w->FolderStatus(cb1, cb2);
            default:
                return long(w->CabinetStatus(cb1, cb2));
            }
        } catch (...) {
            writer(context)->keep(std::current_exception());
            return -1;
        }
    }
    static FileHandle openInfo(const char *name, unsigned short *date, unsigned short *time,
                               unsigned short *attributes, int *error, void *context)
    {
        try {
            // The date, time and attribute pointers from the layer are filled through references.
            // A handle of -1 reports failure.
            return writer(context)->GetOpenInfo(fromUtf8(name), *date, *time, *attributes, *error);
        } catch (...) {
            writer(context)->keep(std::current_exception());
            return -1;
        }
    }
};

TCabinetWriter::TCabinetWriter() = default;

TCabinetWriter::~TCabinetWriter()
{
    // The context exists only between Open and Close.
    if (m_context)
        FCIDestroy(m_context);
}

namespace {

// The writer and reader pass themselves as the layer context, so their file callbacks go to their
// FileHandler member. FileHandler must point to a handler before Open or Copy, because it is
// dereferenced without a check.
TCabinetFileHandler *writerHandler(void *context)
{
    return static_cast<TCabinetWriter *>(context)->FileHandler;
}

TCabinetFileHandler *readerHandler(void *context)
{
    return static_cast<TCabinetReader *>(context)->FileHandler;
}

} // namespace

void TCabinetWriter::Open(const QString &CabinetFileName, const QString &DiskName, int SetId,
                          unsigned long MaxCabinetSize, unsigned long FolderThreshold)
{
    // Calling Open again discards any context that is still open before a new one starts.
    Close();
    m_parameters = CCAB();
    m_parameters.cb = MaxCabinetSize;
    m_parameters.cbFolderThresh = FolderThreshold;
    m_parameters.fFailOnIncompressible = FailOnIncompressible;
    m_parameters.setID = static_cast<unsigned short>(SetId);
    m_parameters.szDisk = DiskName.toStdString();
    // The layer takes the cabinet's name and folder separately. "/tmp/out/a.cab" gives szCab
    // "a.cab" and szCabPath "/tmp/out/", with the trailing slash kept.
    m_parameters.szCab = QFile::encodeName(ExtractFileName(CabinetFileName)).toStdString();
    m_parameters.szCabPath = QFile::encodeName(ExtractFilePath(CabinetFileName)).toStdString();
    // m_parameters is a member, so the pointer handed to the layer stays valid for the life of the
    // context.
    m_context = FCICreate(&ErrorRecord, Callbacks::filePlaced, nullptr, nullptr,
                          callbacksVia<writerHandler>(), Callbacks::tempFile, &m_parameters, this);
    check(m_context != nullptr);
}

void TCabinetWriter::AddFile(const QString &SourceFile, const QString &NameInCabinet,
                             TCOMP Compression, bool Execute)
{
    // The source path uses the local file-name encoding and the stored name uses UTF-8. Execute is
    // stored with the entry and later reaches CloseCopiedFile on extraction.
    check(FCIAddFile(m_context, QFile::encodeName(SourceFile).constData(),
                     NameInCabinet.toUtf8().constData(), Execute, Callbacks::nextCabinet,
                     Callbacks::status, Callbacks::openInfo, Compression));
}

void TCabinetWriter::FlushCabinet(bool GetNextCabinet)
{
    // With GetNextCabinet true, the layer asks nextCabinet for the following cabinet's parameters
    // before it goes on.
    check(FCIFlushCabinet(m_context, GetNextCabinet, Callbacks::nextCabinet, Callbacks::status));
}

void TCabinetWriter::Close()
{
    if (m_context)
        FCIDestroy(m_context);
    m_context = nullptr;
}

// The result defaults to 0 and the handler may replace it; a -1 thrown through the callback
// aborts.
long TCabinetWriter::FileStatus(unsigned long compressedSize, unsigned long uncompressedSize)
{
    long result = 0;
    if (OnFileStatus)
        OnFileStatus(this, compressedSize, uncompressedSize, result);
    return result;
}

long TCabinetWriter::FolderStatus(unsigned long sizeCopied, unsigned long totalSize)
{
    long result = 0;
    if (OnFolderStatus)
        OnFolderStatus(this, sizeCopied, totalSize, result);
    return result;
}

unsigned long TCabinetWriter::CabinetStatus(unsigned long preEstimatedSize,
                                            unsigned long actualSize)
{
    // Without a handler the layer is told to use the actual size it reported.
    unsigned long wanted = actualSize;
    if (OnCabinetStatus)
        OnCabinetStatus(this, preEstimatedSize, actualSize, wanted);
    return wanted;
}

bool TCabinetWriter::GetNextCabinet(CCAB &cab, unsigned long previousEstimate)
{
    // With a handler, abort starts false and the handler can rename the next cabinet through name,
    // which is written back into cab.szCab.
    bool abort = true; // no further cabinet unless someone names one
    if (OnGetNextCabinet) {
        QString name = QString::fromStdString(cab.szCab);
        abort = false;
        OnGetNextCabinet(this, cab, name, previousEstimate, abort);
        cab.szCab = QFile::encodeName(name).toStdString();
    }
    return !abort;
}

bool TCabinetWriter::FilePlaced(CCAB &cab, const QString &fileName, long long fileLength,
                                bool continuation)
{
    // The return value is the abort flag itself, inverted to the layer's code by
    // Callbacks::filePlaced.
    bool abort = false;
    if (OnFilePlacedEvent)
        OnFilePlacedEvent(this, cab, fileName, fileLength, continuation, abort);
    return abort;
}

bool TCabinetWriter::GetTempFile(QString &tempFileName)
{
    bool success = true;
    // A handler, when set, chooses the name and reports success; the default path below is then
    // not used.
    if (OnGetTempFile) {
        OnGetTempFile(this, tempFileName, success);
        return success;
    }
    // A fresh name in the system's temporary folder, prefixed with the program's name.
    QTemporaryFile temp(QDir::tempPath() + QLatin1Char('/') +
                        QFileInfo(Folders::programPath()).fileName().left(3) +
                        QStringLiteral("XXXXXX"));
    // QTemporaryFile replaces "XXXXXX" with random characters when it opens.
    if (temp.open())
        tempFileName = temp.fileName();
    return true;
}

FileHandle TCabinetWriter::GetOpenInfo(const QString &fileName, quint16 &date, quint16 &time,
                                       quint16 &attributes, int &error)
{
    if (OnGetOpenInfo) {
        FileHandle handle = -1;
        OnGetOpenInfo(this, fileName, date, time, attributes, handle, error);
        return handle;
    }
    // Every file is marked archive. Read-only and execute come from the file's permissions, and
    // only when FileSupport is set.
    const QFileInfo info(fileName);
    attributes = AttributeArchive;
    if (FileSupport && info.exists() && !info.isWritable())
        attributes |= AttributeReadOnly;
    if (FileSupport && info.exists() && info.isExecutable())
        attributes |= AttributeExecute;
    date = time = 0;
    // File times outside the DOS range 1980-2107 fall back to the earliest date. Its word packs
    // year-1980 into bits 9-15, the month into bits 5-8 and the day into bits 0-4: 0, 1 and 1 give
    // 33.
    if (!DateTimeToDosDate(FileTimeOf(fileName), date, time)) {
        date = (0 << 9) | (1 << 5) | 1; // 1 January 1980, the earliest a cabinet holds
        time = 0;
    }
    // The layer then reads the source data through this handle and closes it through the handler.
    return FileHandler->Open(fileName, OpenReadOnly | OpenBinary, 0, error);
}

// --- Reader ---------------------------------------------------------------------------------

struct TCabinetReader::Callbacks
{
    static std::intptr_t notify(FDINOTIFICATIONTYPE type, FDINOTIFICATION *n)
    {
        // pv is the reader passed as the last argument of FDICopy.
        auto *reader = static_cast<TCabinetReader *>(n->pv);
        try {
            switch (type) {
            // 0 lets extraction go on and -1 aborts it, for this and for PartialFile.
            case fdintCABINET_INFO:
                return reader->CabinetInfo(fromUtf8(n->psz1), fromUtf8(n->psz2), fromUtf8(n->psz3),
                                           n->setID, n->iCabinet)
                           ? 0
                           : -1;
            case fdintPARTIAL_FILE:
                return reader->PartialFile(fromUtf8(n->psz1), fromUtf8(n->psz2), fromUtf8(n->psz3))
                           ? 0
                           : -1;
            case fdintCOPY_FILE: {
                TFileCopyAction action = fcaDefaultExtract;
                FileHandle handle = 0;
                reader->CopyFile(fromUtf8(n->psz1), quint32(n->cb), n->date, n->time, n->attribs,
                                 action, handle);
                if (action == fcaAbort)
                    return -1;
                if (action == fcaSkip)
                    return 0;
                // Any other handle is where the layer writes the file's data; it comes back in
                // fdintCLOSE_FILE_INFO.
                return handle; // a handle of 0 skips the file too
            }
            case fdintCLOSE_FILE_INFO:
                // For this notification 1 means success and 0 failure; a non-zero cb is taken as
                // the entry's execute flag.
                return reader->CloseCopiedFile(fromUtf8(n->psz1), n->hf, n->date, n->time,
                                               n->attribs, n->iFolder, n->cb != 0)
                           ? 1
                           : 0;
            // The reader's handler may change the folder in which the next cabinet is looked for.
            case fdintNEXT_CABINET: {
                QString path = QFile::decodeName(n->cabinetPath->c_str());
                const bool go =
                    reader->NextCabinet(fromUtf8(n->psz1), fromUtf8(n->psz2), path, n->fdie);
                if (!go)
                    return -1;
                // The layer's path buffer holds at most 255 characters.
                *n->cabinetPath = QFile::encodeName(path).left(255).toStdString();
                return 0;
            }
            default:
                return 0;
            }
        } catch (...) {
            reader->keep(std::current_exception());
            // Failure is 0 for fdintCLOSE_FILE_INFO and -1 for every other notification.
            return type == fdintCLOSE_FILE_INFO ? 0 : -1;
        }
    }
};

TCabinetReader::TCabinetReader() = default;

TCabinetReader::~TCabinetReader()
{
    Close();
}

void TCabinetReader::Copy(const QString &CabinetFileName, const QString &DestinationPath, int Flags)
{
    if (!m_context) {
        // The context is created on the first Copy and reused by later ones until Close. CpuType
        // minus one gives -1 for cptAuto, 0 for cpt80286 and 1 for cpt80386.
        m_context = FDICreate(nullptr, nullptr, callbacksVia<readerHandler>(), this,
                              int(CpuType) - 1, &ErrorRecord);
        check(m_context != nullptr);
    }
    // The destination is kept with a trailing slash for CopyFile and CloseCopiedFile.
    m_destinationPath = AppendSlash(DestinationPath);
    // The layer takes the name and the absolute folder apart. A relative "x.cab" is resolved
    // against the current folder first.
    const QString folder = ExtractFilePath(QFileInfo(CabinetFileName).absoluteFilePath());
    check(FDICopy(m_context, QFile::encodeName(ExtractFileName(CabinetFileName)).constData(),
                  QFile::encodeName(folder).constData(), Flags, Callbacks::notify, nullptr, this));
}

void TCabinetReader::Close()
{
    if (m_context)
        FDIDestroy(m_context);
    m_context = nullptr;
}

// A true answer continues; the handler can stop extraction by setting abort.
bool TCabinetReader::CabinetInfo(const QString &cabinetName, const QString &cabinetDisk,
                                 const QString &cabinetPath, int setId, int cabinetNumber)
{
    bool abort = false;
    if (OnCabinetInfo)
        OnCabinetInfo(this, cabinetName, cabinetDisk, cabinetPath, setId, cabinetNumber, abort);
    return !abort;
}

// Reached for a file that began in an earlier cabinet; the handler can stop extraction with abort.
bool TCabinetReader::PartialFile(const QString &fileName, const QString &firstCabinetName,
                                 const QString &firstCabinetDisk)
{
    bool abort = false;
    if (OnPartialFile)
        OnPartialFile(this, fileName, firstCabinetName, firstCabinetDisk, abort);
    return !abort;
}

void TCabinetReader::CopyFile(const QString &fileName, quint32 uncompressedSize, quint16 date,
                              quint16 time, quint16 attribs, TFileCopyAction &action,
                              FileHandle &destFileHandle)
{
    // A handler may abort, skip, or return fcaExtract with its own handle; only fcaDefaultExtract
    // falls through to the reader creating the file.
    action = fcaDefaultExtract;
    if (OnCopyFile)
        OnCopyFile(this, fileName, uncompressedSize, date, time, attribs, action, destFileHandle);
    if (action != fcaDefaultExtract)
        return;
    // The reader creates the file itself, below DestinationPath and nowhere else.
    const std::optional<QString> target =
        SafeTargetPath(m_destinationPath, SlashToBackslash(fileName));
    if (!target) {
        action = fcaSkip;
        return;
    }
    int error = 0;
    // An existing file is truncated and overwritten.
    destFileHandle =
        FileHandler->Open(*target, OpenReadWrite | OpenCreate | OpenTruncate | OpenBinary,
                          PermissionRead | PermissionWrite, error);
    // The exception is kept by Callbacks::notify, which makes the layer abort; check in Copy then
    // raises it.
    if (destFileHandle == -1)
        throw EInOutError(QStringLiteral("Cannot create %1: %2")
                              .arg(*target, QString::fromLocal8Bit(std::strerror(error))));
    action = fcaExtract;
}

bool TCabinetReader::CloseCopiedFile(const QString &fileName, FileHandle fileHandle, quint16 date,
                                     quint16 time, quint16 attribs, int folderIndex, bool execute)
{
    // A handler takes over completely, closing the handle included.
    if (OnCloseCopiedFile) {
        bool abort = false;
        OnCloseCopiedFile(this, fileName, fileHandle, date, time, attribs, folderIndex, execute,
                          abort);
        return !abort;
    }
    int error = 0;
    // A close error is ignored here; the timestamp and mode are still set when FileSupport allows.
    FileHandler->Close(fileHandle, error);
    if (!FileSupport)
        return true;
    // The target is rebuilt exactly as in CopyFile. A name that was refused there was never
    // created, so it is passed over as success.
    const std::optional<QString> target =
        SafeTargetPath(m_destinationPath, SlashToBackslash(fileName));
    if (!target)
        return true;
    const QByteArray path = QFile::encodeName(*target);
    if (!SetFileTime(*target, DosDateToDateTime(date, time)))
        throw EInOutError(QStringLiteral("System error %1: %2")
                              .arg(errno)
                              .arg(QString::fromLocal8Bit(std::strerror(errno))));
    struct stat info;
    if (::stat(path.constData(), &info) == 0) {
        // Read-only clears all write bits, so 0644 becomes 0444. Execute copies each read bit to
        // the matching execute bit, so 0644 becomes 0755.
        mode_t mode = info.st_mode & 07777;
        if (attribs & AttributeReadOnly)
            mode &= ~mode_t(0222);
        if (execute || (attribs & AttributeExecute))
            mode |= (mode & 0444) >> 2;
        if (::chmod(path.constData(), mode) != 0)
            throw EInOutError(QStringLiteral("System error %1: %2")
                                  .arg(errno)
                                  .arg(QString::fromLocal8Bit(std::strerror(errno))));
    }
    return true;
}

bool TCabinetReader::NextCabinet(const QString &nextCabinetName, const QString &nextCabinetDisk,
                                 QString &cabinetPath, FDIERROR errorIndication)
{
    // cabinetPath may be changed by the handler; errorIndication says why the layer is asking.
    bool abort = false;
    if (OnNextCabinet)
        OnNextCabinet(this, nextCabinetName, nextCabinetDisk, cabinetPath, errorIndication, abort);
    return !abort;
}
