/*
 * Wraps one archive for callers. A type, set directly, by extension or by content, picks a member
 * from CreateArchiverMember. Each operation resolves a pending auto-detect, checks that a member
 * exists and builds an ArchiverCall from the stored name, options and OutputBuffer. It then runs
 * the member inside a frame that hooks progress and copies the member's CommandLine into
 * LastCommandLine. Listing needs FindOpen before FindFirst and FindNext, which reuse FindHandle;
 * progress reaches OnProgress through the static progressProc, which receives this object as
 * owner.
 */
#include "adapters/common_archiver/ArchiveFile.h"

#include "engine/KindExtensions.h"

#include "adapters/common_archiver/ArchiverMembers.h"
#include "adapters/common_archiver/Filters.h"
#include "engine/KestraError.h"

#include <QFileInfo>

namespace CommonArchiver {

TArchiveFile::TArchiveFile() = default;
TArchiveFile::~TArchiveFile() = default;

void TArchiveFile::setArchiverType(int type)
{
    // Values below At7z or above AtAutoDetect throw; AtNone passes this check and is handled next.
    if (type < At7z || type > AtAutoDetect)
        throw EArchiver(QStringLiteral("CsReading not found in ComponentState Exception"));
    if (type == AtNone)
        return;
    if (type != AtAutoDetect)
        m_member = CreateArchiverMember(TArchiverType(type));
    m_type = TArchiverType(type);
}

void TArchiveFile::setFileName(const QString &name)
{
    // The type is set from the new name before the name is stored; an unknown extension gives
    // AtNone, which leaves the previous type and member in place, and a ".exe" name is typed by
    // content.
    setArchiverType(DetectArchiverType(name, true));
    m_fileName = name;
}

void TArchiveFile::setOutputSize(int size)
{
    // A negative size is clamped to zero, giving an empty buffer, which runCommand then hands to
    // the module as null with size 0.
    OutputBuffer = QByteArray(qMax(size, 0), '\0');
}

TArchiverType TArchiveFile::DetectArchiverType(const QString &fileName, bool byExtension)
{
    if (byExtension) {
        const int dot = fileName.lastIndexOf(QLatin1Char('.'));
        const int slash = fileName.lastIndexOf(QLatin1Char('/'));
        // The extension counts only when its dot follows the last slash, so "dir.v2/readme" has
        // none and "a/b.tar.gz" gives ".gz".
        const QString extension = dot > slash ? fileName.mid(dot) : QString();
        const QString lower = extension.toLower();
        TArchiverType result = KindExtensions::readingMember(extension);
        // ARJ by extension only when it is written with a lower-case ".a".
        if (result == AtNone && lower == QLatin1String(".arj") &&
            extension.startsWith(QLatin1String(".a")))
            result = AtArj;
        // Any name but ".exe" returns the extension result, even when it is AtNone; only ".exe"
        // names go on to the content checks.
        if (lower != QLatin1String(".exe"))
            return result;
    }

    // By content: every check runs, and the last positive one wins.
    TArchiverType result = AtNone;
    // The tar module's own typing comes first, so any positive check in the list below overrides
    // it; code 1 maps to tar, 2 to 5 to tgz, 6 or 7 to bz2, and any other code, including the 0
    // returned on failure, leaves AtNone.
    switch (TTar32::GetArchiveType(fileName)) {
    case 1:
        result = AtTar;
        break;
    case 2:
    case 3:
    case 4:
    case 5:
        result = AtTgz;
        break;
    case 6:
    case 7:
        result = AtBZ2;
        break;
    default:
        break;
    }
    // The second value makes isArchive run the module's CheckArchive before opening; a file
    // accepted by both the Zip and the Lha checks ends as AtLha, the later entry.
    const std::pair<TArchiverType, bool> checks[] = {{At7z, true},   {AtRar, false}, {AtArj, false},
                                                     {AtZip, false}, {AtBga, false}, {AtYz1, false},
                                                     {AtCab, false}, {AtLha, true}};
    for (const auto &[type, checkFirst] : checks) {
        // A type whose member is not a TModuleArchiver gives null and is skipped.
        std::unique_ptr<TModuleArchiver> member = CreateCheckingMember(type);
        if (member && member->isArchive(fileName, checkFirst))
            result = type;
    }
    // A file none of them takes may still be one the XacRett module reads (".uu" and ".enc"
    // texts are typed by content, and no other check knows them).
    if (result == AtNone) {
        std::unique_ptr<TModuleArchiver> member = CreateCheckingMember(AtXacRett);
        if (member && member->isArchive(fileName, false))
            result = AtXacRett;
    }
    return result;
}

void TArchiveFile::ResolveArchiverType()
{
    if (m_type == AtAutoDetect)
        setArchiverType(DetectArchiverType(m_fileName, false));
}

void TArchiveFile::CheckArchiverType() const
{
    if (!m_member)
        throw EArchiver(QStringLiteral("CheckArchiverType Exception"));
}

int TArchiveFile::progressProc(void *owner, unsigned state, const ExtractingInfoEx *info)
{
    // owner is the pointer HookProgress registered, this object; returning 1 tells the module to
    // stop and 0 to go on, and with no handler it always goes on.
    auto *self = static_cast<TArchiveFile *>(owner);
    bool abort = false;
    if (self && self->OnProgress)
        self->OnProgress(self, int(state), info, abort);
    return abort ? 1 : 0;
}

void TArchiveFile::HookProgress()
{
    // Without a handler nothing is registered, which is why UnhookProgress makes the same test.
    if (!OnProgress)
        return;
    try {
        // Called only after CheckArchiverType, so m_member is set here.
        m_member->SetOwnerWindow(this, &TArchiveFile::progressProc);
    } catch (const KestraError &) {
        // The operation then runs without progress reports.
    }
}

void TArchiveFile::UnhookProgress()
{
    if (!OnProgress)
        return;
    try {
        m_member->KillOwnerWindow(this);
    } catch (const KestraError &) {
    }
}

ArchiverCall TArchiveFile::call(void *ownerWindow, const TArchiverOptions *options,
                                const QStringList &files, const QString &folder, TResFileUse use)
{
    ArchiverCall c;
    c.OwnerWindow = ownerWindow;
    c.ArchiveName = m_fileName;
    c.Output = &OutputBuffer;
    // A null options points at this object's Options; the ArchiverCall keeps pointers to Options
    // and OutputBuffer, so it is valid only while this object lives.
    c.Options = options ? options : &Options;
    // The response file is used only when this operation's TResFileUse bit is set in ResFileUsage.
    c.UseResponseFile = (c.Options->ResFileUsage & resFileBit(use)) != 0;
    c.Files = files;
    c.Folder = folder;
    return c;
}

int TArchiveFile::framed(const std::function<int()> &operation)
{
    HookProgress();
    int result;
    try {
        result = operation();
    } catch (...) {
        // On an exception the command line is still copied and progress unhooked before the error
        // is passed on, so LastCommandLine shows the command that failed.
        LastCommandLine = m_member->CommandLine;
        UnhookProgress();
        throw;
    }
    LastCommandLine = m_member->CommandLine;
    UnhookProgress();
    return result;
}

int TArchiveFile::UnpackFiles(void *ownerWindow, const TArchiverOptions *options,
                              const QStringList &files, const QString &destFolder)
{
    ResolveArchiverType();
    CheckArchiverType();
    // The module is loaded before progress is registered, so that registration reaches it.
    m_member->LoadDLL();
    const ArchiverCall c = call(ownerWindow, options, files, destFolder, RuOnUnpack);
    return framed([&] { return m_member->UnpackFiles(c); });
}

int TArchiveFile::RemoveItems(void *ownerWindow, const TArchiverOptions *options,
                              const QStringList &files, const QString &folder)
{
    ResolveArchiverType();
    CheckArchiverType();
    m_member->LoadDLL();
    const ArchiverCall c = call(ownerWindow, options, files, folder, RuOnRemoveItem);
    return framed([&] { return m_member->RemoveItems(c); });
}

int TArchiveFile::MakeSfx(void *ownerWindow, const TArchiverOptions *options,
                          const QString &destFolder)
{
    ResolveArchiverType();
    CheckArchiverType();
    const ArchiverCall c = call(ownerWindow, options, {}, destFolder, RuOnPack);
    return framed([&] { return m_member->MakeSfx(c); });
}

int TArchiveFile::PackFiles(void *ownerWindow, const TArchiverOptions *options,
                            const QStringList &files, const QString &baseFolder)
{
    ResolveArchiverType();
    CheckArchiverType();
    m_member->LoadPackDLL();
    const TArchiverOptions &given = options ? *options : Options;
    // PfArchiver leaves selection to the module: the names go through unfiltered.
    if (given.PackFilter == PfArchiver) {
        const ArchiverCall c = call(ownerWindow, &given, files, baseFolder, RuOnPack);
        return framed([&] { return m_member->PackFiles(c); });
    }
    // The filter works on a copy so Options itself is not changed; its progress goes straight to
    // OnProgress, since no module hook is registered while filtering.
    TArchiverOptions copy = given;
    bool abort = false;
    const QStringList filtered =
        FilterFiles(copy, baseFolder, files, abort,
                    [this](int state, const ExtractingInfoEx *info, bool &stop) {
                        if (OnProgress)
                            OnProgress(this, state, info, stop);
                    });
    // A cancel during filtering runs no command; LastCommandLine then holds the member's earlier
    // command line.
    if (abort) {
        LastCommandLine = m_member->CommandLine;
        return ARCHIVER_USER_CANCEL;
    }
    // Nothing left to pack counts as success: the first output byte is zeroed so the buffer reads
    // as empty text, and no command runs.
    if (filtered.isEmpty()) {
        if (!OutputBuffer.isEmpty())
            OutputBuffer[0] = '\0';
        LastCommandLine = m_member->CommandLine;
        return 0;
    }
    // The copy's Jx list is emptied before the call, so the member receives no jx names along with
    // the filtered files.
    copy.Jx.clear();
    const ArchiverCall c = call(ownerWindow, &copy, filtered, baseFolder, RuOnPack);
    return framed([&] { return m_member->PackFiles(c); });
}

int TArchiveFile::CheckArchive(int mode, int extra)
{
    ResolveArchiverType();
    CheckArchiverType();
    // The two arguments are summed into one mode, e.g. mode 16 with extra 1 gives 17.
    return m_member->CheckArchive(m_fileName, mode + extra);
}

int TArchiveFile::FindOpen(void *ownerWindow, quint32 mode, const QString &password)
{
    ResolveArchiverType();
    CheckArchiverType();
    FindHandle = m_member->FindOpenWithPassword(ownerWindow, m_fileName, mode, password);
    // A null handle is stored too, so after a failed FindOpen, FindFirst and FindNext receive a
    // null handle.
    return FindHandle ? 0 : 1;
}

int TArchiveFile::FindFirst(const QString &wildName, ArchiveEntryInfo &info)
{
    // The type is not resolved here: FindOpen must have been called first to set the member and
    // FindHandle.
    CheckArchiverType();
    return m_member->FindFirst(FindHandle, info, wildName);
}

int TArchiveFile::FindNext(ArchiveEntryInfo &info)
{
    CheckArchiverType();
    return m_member->FindNext(FindHandle, info);
}

} // namespace CommonArchiver
