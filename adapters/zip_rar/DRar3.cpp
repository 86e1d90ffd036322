#include "adapters/zip_rar/DRar3.h"

#include "platform/loader/ModuleLoader.h"

#include <QFile>
#include <algorithm>
#include <cstring>
#include <memory>

namespace {

// The operation that is running; the module's callback reaches its component through it.
TdRar3 *activeRar3 = nullptr;

struct Functions
{
    RAROpenArchiveExFn open = nullptr;
    RARCloseArchiveFn close = nullptr;
    RARReadHeaderExFn readHeader = nullptr;
    RARProcessFileFn processFile = nullptr;
    RARSetCallbackFn setCallback = nullptr;
    RARSetPasswordFn setPassword = nullptr;
    RARSetChangeVolProcFn setChangeVolProc = nullptr;
    RARSetProcessDataProcFn setProcessDataProc = nullptr;

    bool bind(const ModuleLoader &loader)
    {
        open = loader.bind<RAROpenArchiveExFn>("RAROpenArchiveEx");
        close = loader.bind<RARCloseArchiveFn>("RARCloseArchive");
        readHeader = loader.bind<RARReadHeaderExFn>("RARReadHeaderEx");
        processFile = loader.bind<RARProcessFileFn>("RARProcessFile");
        setCallback = loader.bind<RARSetCallbackFn>("RARSetCallback");
        setPassword = loader.bind<RARSetPasswordFn>("RARSetPassword");
        setChangeVolProc = loader.bind<RARSetChangeVolProcFn>("RARSetChangeVolProc");
        setProcessDataProc = loader.bind<RARSetProcessDataProcFn>("RARSetProcessDataProc");
        return open && close && readHeader && processFile && setCallback && setPassword &&
               setChangeVolProc && setProcessDataProc;
    }
};

TdRar3Header headerOf(const RARHeaderDataEx &h)
{
    TdRar3Header header;
    header.ArchiveName = QFile::decodeName(h.ArcName);
    header.FileName = QString::fromUtf8(h.FileName);
    header.Flags = h.Flags;
    header.PackSize = qint64(h.PackSize);
    header.UnpSize = qint64(h.UnpSize);
    header.HostOS = h.HostOS;
    header.FileCRC = h.FileCRC;
    header.FileTime = h.FileTime;
    header.UnpVer = h.UnpVer;
    header.Method = h.Method;
    header.FileAttr = h.FileAttr;
    return header;
}

void raise(const TdRar3::TFileEvent &event, TdRar3 *sender, const TdRar3Header &header)
{
    if (event)
        event(sender, header);
}

} // namespace

void TdRar3::List()
{
    run(Operation::List);
}

void TdRar3::Test()
{
    run(Operation::Test);
}

void TdRar3::Extract()
{
    run(Operation::Extract);
}

void TdRar3::error(int code)
{
    if (OnError)
        OnError(this, code);
}

void TdRar3::run(Operation operation)
{
    Stop = false;
    ModuleLoader loader;
    Functions f;
    if (!loader.load(Path2UnrarDll + NameofUnrarDll) || !f.bind(loader)) {
        error(Rar3ModuleMissing);
        return;
    }
    QByteArray name = QFile::encodeName(ArchiveFileName);
    RAROpenArchiveDataEx data{};
    data.ArcName = name.constData();
    data.OpenMode = operation == Operation::List ? RAR_OM_LIST : RAR_OM_EXTRACT;
    void *handle = f.open(&data);
    if (!handle) {
        error(int(data.OpenResult));
        return;
    }
    TdRar3 *previous = activeRar3;
    activeRar3 = this;
    f.setCallback(handle, &TdRar3::callback, reinterpret_cast<intptr_t>(this));

    auto raw = std::make_unique<RARHeaderDataEx>();
    int result = ERAR_SUCCESS;
    while (!Stop) {
        result = f.readHeader(handle, raw.get());
        if (result != ERAR_SUCCESS)
            break;
        const TdRar3Header header = headerOf(*raw);
        switch (operation) {
        case Operation::List:
            raise(OnFileAboutToBeListed, this, header);
            result = f.processFile(handle, RAR_SKIP, nullptr, nullptr);
            raise(OnFileDoneListed, this, header);
            break;
        case Operation::Test:
            raise(OnFileAboutToBeTested, this, header);
            result = f.processFile(handle, RAR_TEST, nullptr, nullptr);
            raise(OnFileDoneTested, this, header);
            break;
        case Operation::Extract: {
            const bool wanted = std::binary_search(FileListToProcess.cbegin(),
                                                   FileListToProcess.cend(), header.FileName);
            const QString target = wanted && TargetFor ? TargetFor(header) : QString();
            if (target.isEmpty()) {
                raise(OnFileAboutToBeSkipped, this, header);
                result = f.processFile(handle, RAR_SKIP, nullptr, nullptr);
                raise(OnFileDoneSkipped, this, header);
            } else {
                raise(OnFileAboutToBeExtracted, this, header);
                const QByteArray dest = QFile::encodeName(target);
                result = f.processFile(handle, RAR_EXTRACT, nullptr, dest.constData());
                raise(OnFileDoneExtracted, this, header);
            }
            break;
        }
        }
        if (result != ERAR_SUCCESS)
            break;
    }
    if (!Stop)
        error(result);
    f.close(handle);
    activeRar3 = previous;
}

int TdRar3::callback(unsigned msg, intptr_t, intptr_t p1, intptr_t p2)
{
    return activeRar3 ? activeRar3->onCallback(msg, p1, p2) : -1;
}

int TdRar3::onCallback(unsigned msg, intptr_t p1, intptr_t p2)
{
    switch (msg) {
    case UCM_CHANGEVOLUME:
        if (OnVolumeChange)
            OnVolumeChange(this, QFile::decodeName(reinterpret_cast<char *>(p1)), int(p2));
        break;
    case UCM_PROCESSDATA:
        if (OnProcessData)
            OnProcessData(this, qint64(p2));
        break;
    case UCM_NEEDPASSWORD: {
        QString password;
        if (OnReqPassword)
            OnReqPassword(this, password);
        const QByteArray utf8 = password.toUtf8();
        auto *buffer = reinterpret_cast<char *>(p1);
        const size_t length = qMin(size_t(p2) - 1, size_t(utf8.size()));
        std::memcpy(buffer, utf8.constData(), length);
        buffer[length] = '\0';
        break;
    }
    default:
        break;
    }
    return Stop ? -1 : 0;
}
