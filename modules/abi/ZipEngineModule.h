#pragma once
// The interface between the ZIP engine component (TZipMaster) and the two runtime modules that
// do the ZIP work: unzdll.so reads (list, extract, test, comment) and zipdll.so writes (add,
// delete, rename, comment, self-extractor). Each module exports one C factory that returns an
// object of the matching abstract class; both sides are built from this header together.

#include <QList>
#include <QPair>
#include <QString>
#include <QStringList>
#include <QtGlobal>

namespace ZipEngine {

constexpr int InterfaceVersion = 2;

// Exported factory names and their types.
inline constexpr const char *UnzipFactoryName = "KestraCreateUnzipModule";
inline constexpr const char *ZipFactoryName = "KestraCreateZipModule";

// Message codes the modules raise; the adapter translates them into the engine's codes.
enum Code : int {
    CodeInfo = 0,                // plain information, text shown as it is
    CodeInternal = 10101,        // a library call failed unexpectedly
    CodeArchiveNotFound = 10102, // the archive file does not exist
    CodeWrongPassword = 10104,   // no usable password for an encrypted entry
    CodeNotice = 10105,          // a notice with its own text
    CodeNotExtracted = 10106,    // an entry was not extracted; the text names it and says why
    CodeCancelled = 10107,       // the operation was stopped by the user; its text says what
    CodeSfxHeader = 10140,       // the self-extractor stub cannot be read or written
    CodeCantRead = 10201,        // an entry cannot be read (damaged data, CRC error)
    CodeCantList = 10202,        // the archive cannot be opened as a ZIP
    CodeUnzipMissing = 10604,    // unzdll.so missing
    CodeZipMissing = 10703,      // zipdll.so missing
    CodeUserSkip = 11007,        // an existing file was kept
    CodeWriteFailed = 10301,     // the changed archive could not be written
    // Codes the engine component may raise that these modules do not: a second wrong-password
    // code, and notices about self-extractors and single items shown with their own text.
    CodeWrongPasswordAgain = 10151,
    CodeSfxNotice1 = 10142,
    CodeSfxNotice2 = 10143,
    CodeItemNotice1 = 10181,
    CodeItemNotice2 = 10182,
    CodeItemNotice3 = 10183,
    CodeItemNotice4 = 10184,
    CodeItemNotice5 = 10185,
    CodeItemNotice6 = 10186
};

// Progress kinds: 0 an operation starts (size = its byte total), 2 an item starts (size = its
// size), 1 a block of an item is done (size = its bytes), 4 the operation ends.
enum ProgressKind : int { ProgressStart = 0, ProgressBlock = 1, ProgressItem = 2, ProgressEnd = 4 };

struct EntryRecord
{
    QString name; // full stored name with "/" between folders; folders end in "/"
    qint64 packedSize = 0;
    qint64 size = 0;
    quint32 crc = 0;
    quint16 dosDate = 0;
    quint16 dosTime = 0;
    bool encrypted = false;
};

// Receives a listing's entries one at a time, in the archive's order: neither side holds a list
// of its own, however many entries the archive has.
class EntrySink
{
public:
    virtual ~EntrySink() = default;
    virtual void entry(const EntryRecord &record) = 0;
};

// What a module asks of its caller while it works.
class Events
{
public:
    virtual ~Events() = default;
    virtual void progress(int kind, const QString &fileName, qint64 size) = 0;
    virtual void message(int code, const QString &text) = 0;
    // The password tried for forFile did not fit. newPassword receives the next one to try
    // (empty: give up on this entry); repeatCount is the caller's hint (1: a stored password).
    virtual void passwordError(const QString &forFile, QString &newPassword, int &repeatCount) = 0;
    // Whether the existing file target may be replaced by entry index.
    virtual bool extractOverwrite(const QString &target, bool isOlder, int index) = 0;
    // The file an entry named name is written to below baseDir; empty when it would land
    // outside it (the caller reports nothing: the module does).
    virtual QString safeTarget(const QString &baseDir, const QString &name) = 0;
    virtual bool cancelled() = 0;
};

struct ExtractRequest
{
    QString archive;
    QString baseDir;   // ends in "/"
    QStringList specs; // stored names or wildcard masks; "*.*" is every entry
    bool dirNames = true;
    bool overwrite = false;
    bool test = false;
    QString password; // tried first; the module updates it with the one that worked
};

struct AddItem
{
    QString source; // file on disk
    QString stored; // name inside the archive
};

struct AddRequest
{
    QString archive;
    QList<AddItem> items;
    int level = 9; // 0 store, 1-9 deflate
    bool freshen = false;
    bool update = false;
    bool move = false;
    bool encrypt = false;
    bool traditional = false; // traditional PKWARE encryption instead of AES-256
    QString password;
};

struct SfxRequest
{
    QString archive;
    QString stub;   // extractor program the archive is appended to
    QString target; // program file to write
    QString caption;
    QString message;
    QString commandLine;
    QString defaultDir;
    bool autoRun = false;
    int overwriteMode = 0; // 0 confirm, 1 always, 2 never
};

class UnzipModule
{
public:
    virtual ~UnzipModule() = default;
    // Hands the entries of archive to entries and gives its comment; false (after a message)
    // when it cannot be read.
    virtual bool list(const QString &archive, EntrySink &entries, QString &comment,
                      Events &events) = 0;
    // Extracts (or tests) the entries the specs name; false when the archive cannot be read.
    virtual bool extract(ExtractRequest &request, Events &events) = 0;
};

class ZipModule
{
public:
    virtual ~ZipModule() = default;
    // Every change writes a new file and renames it over the archive.
    virtual bool add(const AddRequest &request, Events &events) = 0;
    virtual bool remove(const QString &archive, const QStringList &specs, Events &events) = 0;
    virtual bool rename(const QString &archive, const QList<QPair<QString, QString>> &names,
                        Events &events) = 0;
    virtual bool setComment(const QString &archive, const QString &comment, Events &events) = 0;
    virtual bool makeSfx(const SfxRequest &request, Events &events) = 0;
};

using UnzipFactory = UnzipModule *(*)(int interfaceVersion);
using ZipFactory = ZipModule *(*)(int interfaceVersion);

} // namespace ZipEngine
