#pragma once
// TZipMaster: the ZIP engine component TCakDllZip drives. It holds the properties of one
// operation, loads unzdll.so and zipdll.so from the program folder on first use, hands them the
// work and turns their callbacks into its four events.

#include "modules/abi/ZipEngineModule.h"
#include "platform/loader/ModuleLoader.h"

#include <QDateTime>
#include <functional>
#include <memory>

enum ExtrOption {
    ExtrDirNames = 1,
    ExtrOverWrite = 2,
    ExtrFreshen = 4,
    ExtrUpdate = 8,
    ExtrTest = 16,
    ExtrForceDirs = 32
};
enum AddOption {
    AddDirNames = 1,
    AddRecurseDirs = 2,
    AddMove = 4,
    AddFreshen = 8,
    AddUpdate = 16,
    AddZipTime = 32,
    AddForceDOS = 64,
    AddHiddenFiles = 128,
    AddEncrypt = 256,
    AddTraditionalEncrypt = 512
};
enum SFXOption {
    SFXAskCmdLine = 1,
    SFXAskFiles = 2,
    SFXAutoRun = 4,
    SFXHideOverWriteBox = 8,
    SFXCheckSize = 16,
    SFXNoSuccessMsg = 32
};
enum SFXOverWriteModeType { OvrConfirm = 0, OvrAlways = 1, OvrNever = 2 };

struct ZipRenameRec
{
    QString OldName;
    QString NewName;
    int DateTime = 0;
};

class TZipMaster
{
public:
    using ProgressEvent =
        std::function<void(TZipMaster *sender, int kind, const QString &fileName, qint64 size)>;
    using MessageEvent = std::function<void(TZipMaster *sender, int code, const QString &text)>;
    using PasswordErrorEvent =
        std::function<void(TZipMaster *sender, bool isZipAction, QString &newPassword,
                           const QString &forFile, int &repeatCount, int &action)>;
    using ExtractOverwriteEvent = std::function<void(TZipMaster *sender, const QString &forFile,
                                                     bool isOlder, bool &doOverwrite, int index)>;
    // Decides where an entry lands below a folder; empty refuses it (set by the adapter).
    using SafeTargetFunction = std::function<QString(const QString &base, const QString &name)>;
    using EntryEvent = std::function<void(TZipMaster *sender, const ZipEngine::EntryRecord &entry)>;

    TZipMaster();
    ~TZipMaster();
    TZipMaster(const TZipMaster &) = delete;
    TZipMaster &operator=(const TZipMaster &) = delete;

    // Setting the name reads the archive's directory, handing each entry record to OnEntry in
    // the archive's order (none is kept); the name reads back empty when that failed (a name
    // that does not exist yet stays set, so that add can create it).
    QString ZipFileName() const { return m_zipFileName; }
    void setZipFileName(const QString &name);

    QString ExtrBaseDir;
    int ExtrOptions = 0;
    QStringList FSpecArgs;
    int AddCompLevel = 9;
    int AddOptions = 0;
    QString Password;
    QString RootDir;
    bool Unattended = false;
    QString SFXPath, SFXCaption, SFXCommandLine, SFXDefaultDir, SFXMessage;
    int SFXOptions = 0;
    SFXOverWriteModeType SFXOverWriteMode = OvrConfirm;
    bool Cancel = false;

    ProgressEvent OnProgress;
    MessageEvent OnMessage;
    PasswordErrorEvent OnPasswordError;
    ExtractOverwriteEvent OnExtractOverwrite;
    SafeTargetFunction SafeTarget;
    EntryEvent OnEntry;

    // Entries of the archive as last read.
    int Count() const { return m_count; }
    QString ZipComment() const { return m_comment; }
    void setZipComment(const QString &comment);

    void Extract();
    void Add();
    void Delete();
    void Rename(const QList<ZipRenameRec> &names);
    // Writes the program file made of SFXPath and the archive; answers its name (empty on
    // failure).
    QString ConvertSFX();

private:
    class Bridge;
    ZipEngine::UnzipModule *unzipModule();
    ZipEngine::ZipModule *zipModule();
    void reread();

    QString m_zipFileName;
    QString m_target; // the name last set, kept when reading it failed (add creates it)
    int m_count = 0;
    QString m_comment;
    ModuleLoader m_unzipLoader;
    ModuleLoader m_zipLoader;
    std::unique_ptr<ZipEngine::UnzipModule> m_unzip;
    std::unique_ptr<ZipEngine::ZipModule> m_zip;
    std::unique_ptr<Bridge> m_bridge;
};
