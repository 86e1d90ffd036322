#pragma once
// TdRar3: the second component over the UnRAR-style module, used by TCakRtDunRar. It loads the
// module for each operation from Path2UnrarDll + NameofUnrarDll and reports every file before
// and after it is listed, tested, extracted or skipped.

#include "adapters/zip_rar/UnRarLibrary.h"

#include <QString>
#include <QStringList>
#include <functional>

// The result TdRar3 reports when the module or one of its functions is missing.
constexpr int Rar3ModuleMissing = -111;
// Further result codes of the component's own (besides the module's ERAR_ codes); the adapter
// translates them though this component does not raise them.
constexpr int Rar3Done = 100;
constexpr int Rar3ReadError = 101;
constexpr int Rar3AllDone = 128;
constexpr int Rar3Unsupported = 132;
constexpr int Rar3UserBreak = 255;

// The header record the file events carry.
using TdRar3Header = UnRarHeader;

class TdRar3
{
public:
    using TErrorEvent = std::function<void(TdRar3 *sender, int code)>;
    using TFileEvent = std::function<void(TdRar3 *sender, const TdRar3Header &header)>;
    using TVolumeEvent = std::function<void(TdRar3 *sender, const QString &volume, int mode)>;
    using TDataEvent = std::function<void(TdRar3 *sender, qint64 size)>;
    using TPasswordEvent = std::function<void(TdRar3 *sender, QString &password)>;

    QString ArchiveFileName;
    QString TargetDirectory;
    QString Path2UnrarDll; // ends in "/"
    QString NameofUnrarDll = QStringLiteral("unrar.so");
    QStringList FileListToProcess; // stored names to extract; kept sorted by the caller
    bool Stop = false;

    TErrorEvent OnError;
    TFileEvent OnFileAboutToBeListed, OnFileDoneListed;
    TFileEvent OnFileAboutToBeTested, OnFileDoneTested;
    TFileEvent OnFileAboutToBeExtracted, OnFileDoneExtracted;
    TFileEvent OnFileAboutToBeSkipped, OnFileDoneSkipped;
    TVolumeEvent OnVolumeChange;
    TDataEvent OnProcessData;
    TPasswordEvent OnReqPassword;
    // Whether the file of an extraction may be written there; set by the adapter (overwrite
    // question, names that would land outside the target). Empty target: skip it.
    std::function<QString(const TdRar3Header &header)> TargetFor;

    void List();
    void Test();
    void Extract();

private:
    enum class Operation { List, Test, Extract };
    void run(Operation operation);
    int onCallback(unsigned msg, intptr_t p1, intptr_t p2);
    static int callback(unsigned msg, intptr_t userData, intptr_t p1, intptr_t p2);
    void error(int code);
};
