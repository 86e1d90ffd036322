/*
 * Runs one list, test or extract operation of TdRar3 over the UnRAR-style module, loading the
 * module anew for every run and raising an event before and after each file. run opens the
 * archive, points the file-wide activeRar3 at this component so the static callback can find it,
 * then reads headers until the end, a failure or Stop. The final result goes to OnError unless
 * Stop was set, so a normal end also reports the module's end-of-archive code.
 */
#include "adapters/zip_rar/DRar3.h"

#include "adapters/zip_rar/UnRarLibrary.h"

#include <QFile>
#include <algorithm>
#include <cstring>
#include <memory>

namespace {

// The operation that is running; the module's callback reaches its component through it.
TdRar3 *activeRar3 = nullptr;

// Raises an optional file event; an unset one is passed over.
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
    UnRarLibrary unrar;
    // A module that fails to load is reported as Rar3ModuleMissing rather than as a module code.
    if (!unrar.load(Path2UnrarDll + NameofUnrarDll)) {
        error(Rar3ModuleMissing);
        return;
    }
    QByteArray name = QFile::encodeName(ArchiveFileName);
    RAROpenArchiveDataEx data{};
    data.ArcName = name.constData();
    data.OpenMode = operation == Operation::List ? RAR_OM_LIST : RAR_OM_EXTRACT;
    void *handle = unrar->openArchiveEx(&data);
    if (!handle) {
        // The open result is reported unchanged.
        error(int(data.OpenResult));
        return;
    }
    TdRar3 *previous = activeRar3;
    activeRar3 = this;
    unrar->setCallback(handle, &TdRar3::callback, reinterpret_cast<intptr_t>(this));

    auto raw = std::make_unique<RARHeaderDataEx>();
    int result = ERAR_SUCCESS;
    while (!Stop) {
        result = unrar->readHeaderEx(handle, raw.get());
        if (result != ERAR_SUCCESS)
            break;
        const TdRar3Header header = decodeUnRarHeader(*raw);
        switch (operation) {
        case Operation::List:
            raise(OnFileAboutToBeListed, this, header);
            result = unrar->processFile(handle, RAR_SKIP, nullptr, nullptr);
            raise(OnFileDoneListed, this, header);
            break;
        case Operation::Test:
            raise(OnFileAboutToBeTested, this, header);
            result = unrar->processFile(handle, RAR_TEST, nullptr, nullptr);
            raise(OnFileDoneTested, this, header);
            break;
        case Operation::Extract: {
            // binary_search needs FileListToProcess sorted by QString's operator<; matching is
            // exact and case-sensitive on the stored name.
            const bool wanted = std::binary_search(FileListToProcess.cbegin(),
                                                   FileListToProcess.cend(), header.FileName);
            // TargetFor is asked only for wanted files; with no handler or an empty answer the
            // file is skipped.
            const QString target = wanted && TargetFor ? TargetFor(header) : QString();
            if (target.isEmpty()) {
                raise(OnFileAboutToBeSkipped, this, header);
                result = unrar->processFile(handle, RAR_SKIP, nullptr, nullptr);
                raise(OnFileDoneSkipped, this, header);
            } else {
                raise(OnFileAboutToBeExtracted, this, header);
                const QByteArray dest = QFile::encodeName(target);
                result = unrar->processFile(handle, RAR_EXTRACT, nullptr, dest.constData());
                raise(OnFileDoneExtracted, this, header);
            }
            break;
        }
        }
        if (result != ERAR_SUCCESS)
            break;
    }
    // Also reached on a normal end, when result holds the end-of-archive code.
    if (!Stop)
        error(result);
    unrar->closeArchive(handle);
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
        // Starts empty, so without OnReqPassword an empty password is written.
        QString password;
        if (OnReqPassword)
            OnReqPassword(this, password);
        // The UTF-8 text is cut to the buffer size minus one and terminated.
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
    // A Stop set from any event handler becomes -1, ending the module's work.
    return Stop ? -1 : 0;
}
