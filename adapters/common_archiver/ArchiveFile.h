#pragma once
// TArchiveFile: one archive handled through a common-archiver member: the archive's type and
// member, the option set, the text output buffer, the listing handle and the progress event.
// (Not the ".RS" archive file of formats/rs, hence the namespace.)

#include "adapters/common_archiver/Archiver.h"
#include "adapters/common_archiver/ArchiverOptions.h"

#include <QByteArray>
#include <QString>
#include <QStringList>
#include <functional>
#include <memory>

namespace CommonArchiver {

class TArchiveFile;

using TArchiverProgressEvent =
    std::function<void(TArchiveFile *sender, int state, const ExtractingInfoEx *info, bool &abort)>;

class TArchiveFile
{
public:
    TArchiveFile();
    ~TArchiveFile();
    TArchiveFile(const TArchiveFile &) = delete;
    TArchiveFile &operator=(const TArchiveFile &) = delete;

    TArchiverType ArchiverType() const { return m_type; }
    // A type with a member replaces the member; AtAutoDetect is only stored; AtNone changes
    // nothing. A value outside the enumeration throws EArchiver.
    void setArchiverType(int type);
    TArchiver *Archiver() const { return m_member.get(); }

    const QString &FileName() const { return m_fileName; }
    // Types the archive by its extension, then stores the name.
    void setFileName(const QString &name);

    int OutputSize() const { return int(OutputBuffer.size()); }
    // A positive size makes a buffer of that many bytes whose first byte is zero.
    void setOutputSize(int size);

    TArchiverOptions Options;
    QString LastCommandLine;
    QByteArray OutputBuffer;
    TArchiverProgressEvent OnProgress;
    void *FindHandle = nullptr;

    // Each returns the module's result code (0 success). options null means Options.
    int UnpackFiles(void *ownerWindow, const TArchiverOptions *options, const QStringList &files,
                    const QString &destFolder);
    int PackFiles(void *ownerWindow, const TArchiverOptions *options, const QStringList &files,
                  const QString &baseFolder);
    int RemoveItems(void *ownerWindow, const TArchiverOptions *options, const QStringList &files,
                    const QString &folder);
    int MakeSfx(void *ownerWindow, const TArchiverOptions *options, const QString &destFolder);
    int CheckArchive(int mode, int extra);
    // 0 when the module returned a handle, 1 when it returned none. password (may be empty)
    // opens an archive whose names are encrypted, where the member can take one.
    int FindOpen(void *ownerWindow, quint32 mode, const QString &password = QString());
    int FindFirst(const QString &wildName, ArchiveEntryInfo &info);
    int FindNext(ArchiveEntryInfo &info);

    static TArchiverType DetectArchiverType(const QString &fileName, bool byExtension);

private:
    void ResolveArchiverType();
    void CheckArchiverType() const;
    void HookProgress();
    void UnhookProgress();
    ArchiverCall call(void *ownerWindow, const TArchiverOptions *options, const QStringList &files,
                      const QString &folder, TResFileUse use);
    // Runs one member operation inside the frame: hook, run, copy the command line, unhook.
    int framed(const std::function<int()> &operation);
    static int progressProc(void *owner, unsigned state, const ExtractingInfoEx *info);

    TArchiverType m_type = AtAutoDetect;
    std::unique_ptr<TArchiver> m_member;
    QString m_fileName;
};

} // namespace CommonArchiver
