#pragma once
// TCakCabinet: cabinet (.CAB) archives through the cabinet components. Lists, extracts and
// tests through the reader, and creates cabinets through the writer; adding rebuilds the
// cabinet from the new files alone.

#include "engine/CakArchiver.h"
#include "formats/native/Cabinet.h"

#include <memory>

class TCakCabinet : public TCakArchiver
{
public:
    using TCakArchiver::TCakArchiver;
    ~TCakCabinet() override;

    bool CanDo(OperationType op) override;
    void PrepareEngine() override;
    void ReleaseEngine() override;
    bool IsAvailable() override;

protected:
    void List() override;
    void ExtractEntries() override;
    void TestArchive() override;
    void AddFiles() override;      // creates the cabinet from the new files alone
    void DeleteEntries() override; // accepted; a cabinet is never changed in place

private:
    enum class Mode { Listing = 0, Extracting = 1 };

    void makeEntryFolders(const QString &tempFolder, bool all);
    // Copy-file and close-copied-file handlers of the reader, file-placed of the writer.
    void copyFile(const QString &fileName, quint32 size, TDateTime time, TFileCopyAction &action,
                  Cabinet::FileHandle &handle);
    void closeCopiedFile(const QString &fileName, Cabinet::FileHandle handle, TDateTime time,
                         bool &abort);
    void nextCabinet(const QString &name, const QString &disk, QString &cabinetPath,
                     Cabinet::FDIERROR why, bool &abort);
    void filePlaced(const QString &fileName, long long length, bool &abort);

    std::unique_ptr<TStreamCabinetFileHandler> m_fileHandler;
    std::unique_ptr<TCabinetWriter> m_writer;
    std::unique_ptr<TCabinetReader> m_reader;
    Mode m_mode = Mode::Listing;
    QString m_tempFolder; // the running extraction's or test's temporary folder
};
