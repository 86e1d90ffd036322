#pragma once
// TArchiveManager: keeps one .RS archive open, creates new ones, adds files by writing a new
// archive beside the old one and renaming it over, and extracts members. It reports through
// log lines.

#include "formats/rs/ArchiveFile.h"
#include "formats/rs/BlockPipeline.h"
#include "formats/rs/Compressor.h"
#include "formats/rs/Expander.h"

#include <QStringList>
#include <functional>
#include <memory>
#include <vector>

class QFile;

class TArchiveManager
{
public:
    TArchiveManager();
    virtual ~TArchiveManager();

    virtual void DoProgress(int percent);
    virtual void DoStatus(const QString &text);
    virtual void AddLog(const QString &text);

    // Opens name (".rs" appended when it has no extension); when it does not exist, creates it,
    // after asking when ask is set (EUserCancel when the answer is not Yes).
    void OpenArchive(const QString &fileName, bool ask);
    void CloseArchive();
    // Adds the files (names relative to folder unless absolute); returns the number added.
    int AddFiles(const QStringList &names, const QString &folder);
    // Extracts the members into ExtractFolder. count and bytes grow with every member
    // extracted, so they are right also when an exception ends the call.
    void ExtractFiles(const std::vector<const TCentralFileHeader *> &headers, int &count,
                      qint64 &bytes);

    TExpander Expander;
    std::unique_ptr<TArchiveFile> ArchiveFile;
    QString ArchiveFullName;
    QString ArchiveFolder;
    QString ArchiveShortName;
    QString TempFolder;
    QString ExtractFolder;
    bool UseStoredFolders = false;
    qint64 LastFileSize = 0;

    std::function<void(void *sender)> OnCentralDirChange;
    std::function<void(void *sender, const QString &text)> OnAddLog;
    std::function<void(void *sender, int percent)> OnProgress;

    TCompressor &Compressor() { return *m_compressor; }

    // Blocks are compressed and expanded on this many threads (0: TBlockPipeline's default,
    // the number of cores); the archive's bytes are the same whatever the number.
    void SetWorkers(int workers) { m_workers = workers; }
    int Workers() const;
    // The sorter of every worker's compressor.
    void SetSorter(TCompressor::Sorter sorter);
    // Members added from now on are cut into blocks of this size (1 to 409,600), which the end
    // record keeps. Only tests need anything but 409,600: small blocks make many of them.
    void SetBlockSize(int size);
    int BlockSize() const { return m_blockSize; }

private:
    void centralDirChanged();
    // Compresses the open file into the new archive and fills the header's sizes and blocks.
    void compressFile(QFile &file, TCentralFileHeader &header, TArchiveFile &target);
    void extractOne(const TCentralFileHeader &header);

    TBlockPipeline &pipeline();
    void prepareCompressors(int workers);
    void prepareExpanders(int workers);
    // Worker 0 uses Compressor() and Expander; the others have their own.
    TCompressor &compressor(int worker);
    TExpander &expander(int worker);

    std::unique_ptr<TCompressor> m_compressor;
    std::vector<std::unique_ptr<TCompressor>> m_moreCompressors;
    std::vector<std::unique_ptr<TExpander>> m_moreExpanders;
    std::unique_ptr<TBlockPipeline> m_pipeline;
    int m_workers = 0;
    int m_blockSize = TBlockMan::BlockSize;
    TCompressor::Sorter m_sorter = TCompressor::DefaultSorter;
};
