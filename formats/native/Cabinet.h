#pragma once
// The cabinet components: TCabinetWriter and TCabinetReader turn the callbacks of the cabinet
// layer (platform/cabinet) into events, and a file handler performs the layer's file input and
// output. ECabinetError carries a failing layer call's error record.

#include "engine/KestraError.h"
#include "platform/cabinet/Fci.h"
#include "platform/cabinet/Fdi.h"

#include <QString>
#include <exception>
#include <functional>
#include <set>

class ECabinetError : public KestraError
{
public:
    ECabinetError(int errorCode, int errorType);
    int ErrorCode;
    int ErrorType;
};

// The file operations the layer calls back for. Handles are operating-system descriptors.
class TCabinetFileHandler
{
public:
    virtual ~TCabinetFileHandler() = default;
    virtual Cabinet::FileHandle Open(const QString &name, int flags, int permission,
                                     int &error) = 0;
    virtual unsigned Read(Cabinet::FileHandle handle, void *buffer, unsigned count, int &error) = 0;
    virtual unsigned Write(Cabinet::FileHandle handle, const void *buffer, unsigned count,
                           int &error) = 0;
    virtual int Close(Cabinet::FileHandle handle, int &error) = 0;
    virtual long long Seek(Cabinet::FileHandle handle, long long distance, int origin,
                           int &error) = 0;
    virtual int Delete(const QString &name, int &error) = 0;

    // The layer's callback table, calling this handler (the context is the handler).
    static Cabinet::FileCallbacks callbacks();
};

// Keeps every file it opened until it is closed (or the handler is destroyed); a handle it
// does not hold gives error -1 and result 0.
class TStreamCabinetFileHandler : public TCabinetFileHandler
{
public:
    ~TStreamCabinetFileHandler() override;
    Cabinet::FileHandle Open(const QString &name, int flags, int permission, int &error) override;
    unsigned Read(Cabinet::FileHandle handle, void *buffer, unsigned count, int &error) override;
    unsigned Write(Cabinet::FileHandle handle, const void *buffer, unsigned count,
                   int &error) override;
    int Close(Cabinet::FileHandle handle, int &error) override;
    long long Seek(Cabinet::FileHandle handle, long long distance, int origin, int &error) override;
    int Delete(const QString &name, int &error) override;

    int openCount() const { return int(m_open.size()); }

private:
    std::set<int> m_open;
};

// The error record, the layer context and the file handler of a writer or reader.
class TCabinetInterface
{
public:
    virtual ~TCabinetInterface() = default;
    Cabinet::ERF ErrorRecord;
    TCabinetFileHandler *FileHandler = nullptr;

protected:
    // Raises ECabinetError for a failed call, except for an abort asked from a callback (11).
    void check(bool ok);
    // Exceptions cannot cross the C libraries under the layer: a callback keeps one here and
    // makes the layer abort; it is raised again when the call returns.
    void keep(std::exception_ptr error) { m_pending = error; }
    void rethrowKept();

private:
    std::exception_ptr m_pending;
};

class TCabinetWriter : public TCabinetInterface
{
public:
    TCabinetWriter();
    ~TCabinetWriter() override;

    bool FailOnIncompressible = true;
    bool FileSupport = true;

    std::function<void(void *Sender, unsigned long CompressedSize, unsigned long UncompressedSize,
                       long &ResultCode)>
        OnFileStatus;
    std::function<void(void *Sender, unsigned long SizeCopied, unsigned long TotalSize,
                       long &ResultCode)>
        OnFolderStatus;
    std::function<void(void *Sender, unsigned long PreEstimatedSize, unsigned long ActualSize,
                       unsigned long &WantedSize)>
        OnCabinetStatus;
    std::function<void(void *Sender, Cabinet::CCAB &CabParameters, QString &NewCabFileName,
                       unsigned long PreviousCabEstimatedSize, bool &AbortCreation)>
        OnGetNextCabinet;
    std::function<void(void *Sender, Cabinet::CCAB &CabParameters, const QString &FileName,
                       long long FileLength, bool Continuation, bool &AbortProcessing)>
        OnFilePlacedEvent;
    std::function<void(void *Sender, const QString &FileName, quint16 &Date, quint16 &Time,
                       quint16 &Attributes, Cabinet::FileHandle &FileHandle, int &ResultCode)>
        OnGetOpenInfo;
    std::function<void(void *Sender, QString &TempFileName, bool &Success)> OnGetTempFile;

    void Open(const QString &CabinetFileName, const QString &DiskName, int SetId,
              unsigned long MaxCabinetSize, unsigned long FolderThreshold);
    void AddFile(const QString &SourceFile, const QString &NameInCabinet,
                 Cabinet::TCOMP Compression, bool Execute);
    void FlushCabinet(bool GetNextCabinet);
    void Close();

protected:
    virtual long FileStatus(unsigned long compressedSize, unsigned long uncompressedSize);
    virtual long FolderStatus(unsigned long sizeCopied, unsigned long totalSize);
    virtual unsigned long CabinetStatus(unsigned long preEstimatedSize, unsigned long actualSize);
    virtual bool GetNextCabinet(Cabinet::CCAB &cab, unsigned long previousEstimate);
    virtual bool FilePlaced(Cabinet::CCAB &cab, const QString &fileName, long long fileLength,
                            bool continuation);
    virtual bool GetTempFile(QString &tempFileName);
    virtual Cabinet::FileHandle GetOpenInfo(const QString &fileName, quint16 &date, quint16 &time,
                                            quint16 &attributes, int &error);

private:
    struct Callbacks;
    Cabinet::HFCI m_context = nullptr;
    Cabinet::CCAB m_parameters;
};

enum TCpuType { cptAuto, cpt80286, cpt80386 };
// What the reader does with a file the cabinet holds.
enum TFileCopyAction { fcaAbort = 0, fcaSkip = 1, fcaExtract = 2, fcaDefaultExtract = 3 };

class TCabinetReader : public TCabinetInterface
{
public:
    TCabinetReader();
    ~TCabinetReader() override;

    TCpuType CpuType = cptAuto;
    const QString &DestinationPath() const { return m_destinationPath; }
    bool FileSupport = true;

    std::function<void(void *Sender, const QString &CabinetName, const QString &CabinetDisk,
                       const QString &CabinetPath, int SetId, int CabinetNumber, bool &Abort)>
        OnCabinetInfo;
    std::function<void(void *Sender, const QString &FileName, const QString &FirstCabinetName,
                       const QString &FirstCabinetDisk, bool &Abort)>
        OnPartialFile;
    std::function<void(void *Sender, const QString &FileName, quint32 UncompressedSize,
                       quint16 Date, quint16 Time, quint16 Attribs, TFileCopyAction &Action,
                       Cabinet::FileHandle &DestFileHandle)>
        OnCopyFile;
    std::function<void(void *Sender, const QString &FileName, Cabinet::FileHandle FileHandle,
                       quint16 Date, quint16 Time, quint16 Attribs, int FolderIndex, bool Execute,
                       bool &Abort)>
        OnCloseCopiedFile;
    std::function<void(void *Sender, const QString &NextCabinetName, const QString &NextCabinetDisk,
                       QString &CabinetPath, Cabinet::FDIERROR ErrorIndication, bool &Abort)>
        OnNextCabinet;

    void Copy(const QString &CabinetFileName, const QString &DestinationPath, int Flags);
    void Close();

protected:
    virtual bool CabinetInfo(const QString &cabinetName, const QString &cabinetDisk,
                             const QString &cabinetPath, int setId, int cabinetNumber);
    virtual bool PartialFile(const QString &fileName, const QString &firstCabinetName,
                             const QString &firstCabinetDisk);
    virtual void CopyFile(const QString &fileName, quint32 uncompressedSize, quint16 date,
                          quint16 time, quint16 attribs, TFileCopyAction &action,
                          Cabinet::FileHandle &destFileHandle);
    virtual bool CloseCopiedFile(const QString &fileName, Cabinet::FileHandle fileHandle,
                                 quint16 date, quint16 time, quint16 attribs, int folderIndex,
                                 bool execute);
    virtual bool NextCabinet(const QString &nextCabinetName, const QString &nextCabinetDisk,
                             QString &cabinetPath, Cabinet::FDIERROR errorIndication);

private:
    struct Callbacks;
    Cabinet::HFDI m_context = nullptr;
    QString m_destinationPath;
};
