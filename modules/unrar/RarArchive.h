#pragma once
// One open RAR archive of the module: the headers come from RarHeaderReader, the file data from
// libarchive, which is opened on the first file that is tested or extracted and moved forward
// in step with the headers. Volumes are fed to libarchive as one sequence; the callbacks hear of
// each change, and a missing volume is asked for once and otherwise ends the operation.
// A RAR 4 archive holding data libarchive cannot decode (solid files, RAR 1.5/2.0 compression)
// has all its data decoded by unar instead, when unar is installed (UnarStream).

#include "modules/abi/UnRarModule.h"
#include "modules/unrar/RarHeaders.h"
#include "modules/unrar/UnarStream.h"

#include <QString>
#include <archive.h>
#include <archive_entry.h>
#include <memory>
#include <vector>

namespace UnRarModule {

class OutputFile;

class RarArchive
{
public:
    RarArchive();
    ~RarArchive();
    RarArchive(const RarArchive &) = delete;
    RarArchive &operator=(const RarArchive &) = delete;

    // Reads the headers of the archive and of the volumes that follow it; answers a RarResult.
    int open(const QString &path, unsigned openMode);
    unsigned archiveFlags() const;
    const QByteArray &comment() const { return m_headers.comment(); }

    // Fills header with the next file; ERAR_END_ARCHIVE after the last.
    int readHeader(RARHeaderDataEx &header);
    int processFile(int operation, const QString &destPath, const QString &destName);

    UNRARCALLBACK callback = nullptr;
    intptr_t userData = 0;
    CHANGEVOLPROC changeVolProc = nullptr;
    PROCESSDATAPROC processDataProc = nullptr;
    QByteArray password;

private:
    struct Volume;
    struct ReaderFree
    {
        void operator()(archive *reader) const;
    };

    int openData();
    int advanceDataTo(int index);
    // Asks the callbacks for the volume after the last one read; ERAR_EOPEN when none comes.
    int askForMissingVolume();
    int writeEntry(const RarFileRecord &record, const QString &target);
    int writeLink(const QString &target, const QString &link);
    // Hands one block of a file's data to the output (when there is one) and to the data
    // callbacks; ERAR_EWRITE when writing fails, ERAR_UNKNOWN when a callback asks to stop.
    int writeBlock(OutputFile *output, const char *data, size_t size);
    int writeZeros(OutputFile *output, la_int64_t count);
    // Whether this archive's data goes through unar (decided on the first data operation).
    bool usesUnar();
    int decodeWithUnar(const RarFileRecord &record, const QString &target);
    // Puts unar's stream on the current file: skips the files before it, or starts unar anew.
    int positionUnar();
    // Raises the volume notifications up to volume; false when a callback asks to stop.
    bool notifyVolumesUpTo(int volume);
    int resultOfError() const;
    // Raises the volume callbacks; false when one of them asks to stop.
    bool volumeCallback(QByteArray &name, int mode);
    bool dataCallback(const void *block, size_t size);

    static la_ssize_t readVolume(archive *, void *clientData, const void **buffer);
    static la_int64_t skipVolume(archive *, void *clientData, la_int64_t request);
    static int openVolume(archive *, void *clientData);
    static int closeVolume(archive *, void *clientData);
    static int switchVolume(archive *, void *from, void *to);

    RarHeaderReader m_headers;
    unsigned m_openMode = RAR_OM_LIST;
    int m_current = -1;      // index of the file whose header was read last
    bool m_processed = true; // whether that file's data was handled already
    std::unique_ptr<archive, ReaderFree> m_reader;
    std::vector<std::unique_ptr<Volume>> m_dataVolumes;
    int m_dataIndex = -1;             // index of the file libarchive stands on
    archive_entry *m_entry = nullptr; // its header
    bool m_stopped = false;
    enum class Decoder { Undecided, Libarchive, Unar };
    Decoder m_decoder = Decoder::Undecided;
    UnarStream m_unar;
    int m_notifiedVolume = 0; // last volume announced on the unar path
};

} // namespace UnRarModule
