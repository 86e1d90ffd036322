#pragma once
// TDFUnRar: the component over the UnRAR-style module unrar.so that TCakDfUnRar drives. It runs
// list, extract and test passes over one archive and reports through its events. One pass runs
// at a time: the module's callback finds the component through one process-wide reference.

#include "adapters/zip_rar/UnRarLibrary.h"
#include "engine/ArchiveTypes.h"

#include <QSet>
#include <QStringList>
#include <functional>

enum TDFRarMode { DFRAR_EXTRACT = 0, DFRAR_LIST = 1 };
enum TDFRarOverride { OR_ALWAYS = 0, OR_NEVER = 1, OR_EVENT = 2 };

// One file header as OnFileProcessing passes it.
struct TDFRarHeaderData
{
    QString ArchiveName;
    QString FileName; // with its folder, as stored
    bool ContinuedOnNext = false;
    bool ContinuedFromPrev = false;
    bool Encrypted = false;
    bool Directory = false;
    quint32 DictionarySize = 0;
    qint64 PackSize = 0;
    qint64 UnpSize = 0;
    QString HostOS;
    QString CRC; // upper-case hexadecimal without leading zeros
    TDateTime FileTime = 0;
    int UnpVerMajor = 0;
    int UnpVerMinor = 0;
    QString Method;
    bool AttrArchive = false, AttrCompressed = false, AttrDirectory = false, AttrHidden = false,
         AttrNormal = false, AttrOffline = false, AttrReadOnly = false, AttrSystem = false,
         AttrTemporary = false;
};

class TDFUnRar
{
public:
    using TCommentEvent = std::function<void(TDFUnRar *sender, const QString &comment)>;
    using TErrorEvent = std::function<void(TDFUnRar *sender, const QString &message, int id)>;
    using TFileProcessingEvent =
        std::function<void(TDFUnRar *sender, const TDFRarHeaderData &header, int status)>;
    using TOverrideEventHandler =
        std::function<void(TDFUnRar *sender, const QString &fileName, bool &canOverride)>;
    using TPasswordEvent = std::function<void(TDFUnRar *sender, QString &password)>;
    using TProgressEvent =
        std::function<void(TDFUnRar *sender, qint64 filesProcessed, qint64 fileCount,
                           qint64 sizeProcessed, qint64 sizeCount)>;
    using TRarStatusEvent =
        std::function<void(TDFUnRar *sender, const QString &message, int status)>;
    using TVolChangeEvent =
        std::function<void(TDFUnRar *sender, const QString &archiveName, int mode)>;

    // Loads unrar.so from the program folder.
    TDFUnRar();
    ~TDFUnRar();
    TDFUnRar(const TDFUnRar &) = delete;
    TDFUnRar &operator=(const TDFUnRar &) = delete;

    QString ArchivComment() const { return m_comment; }
    int CommentSize() const { return int(m_comment.toUtf8().size()); }
    int DllVersion() const { return m_dllVersion; }
    bool CanProgress = false;
    QString Directory;
    QStringList FileList; // target names extraction is restricted to
    QString FileName;
    int Mode = DFRAR_LIST;
    int OverrideEvent = OR_ALWAYS;
    QString Password;
    bool PromptForPass = false;
    bool PromptForVolumn = false;
    bool StopProcessing = false;

    TCommentEvent OnComment;
    TErrorEvent OnError;
    TFileProcessingEvent OnFileProcessing;
    TOverrideEventHandler OnOverride;
    TPasswordEvent OnPassword;
    TProgressEvent OnProgress;
    TRarStatusEvent OnRarStatus;
    TVolChangeEvent OnVolChange;

    // A list or extract pass, as Mode says.
    void Process();
    // Tests every file of the archive, whatever FileList holds.
    void Test();

    // The decoded form of a module header.
    static TDFRarHeaderData decodeHeader(const RARHeaderDataEx &header);
    // The text OnError gives for a processing result (12-19), empty for others.
    static QString processingErrorText(int result);

private:
    void runPass(bool testPass);
    void countingPass();
    int processOne(void *handle, const RARHeaderDataEx &header, bool testPass,
                   const QString &headerName);
    void error(const QString &message, int id);
    void status(const QString &message, int state);
    int onCallback(unsigned msg, intptr_t p1, intptr_t p2);
    static int callback(unsigned msg, intptr_t userData, intptr_t p1, intptr_t p2);

    UnRarLibrary m_unrar;
    int m_dllVersion = 0;
    QString m_comment;
    unsigned m_archiveFlags = 0;
    qint64 m_filesDone = 0, m_sizeDone = 0, m_fileCount = 0, m_sizeCount = 0;
    QString m_currentFile;
    // FileList case-folded, made at the start of each pass: one look-up per file instead of a
    // walk through the whole list.
    QSet<QString> m_fileListKeys;
};
