#pragma once
// The in-process archive engine that TCakAbbrevia and TCakZipForge drive: ZIP through the ZIP
// engine's reader and writer (libzip), TAR and compressed TAR through libarchive. It is built as
// the module inprocess.so, loaded when an archive is first opened through it, so that the
// programs do not load libzip and libarchive at every start. The adapters map their options onto
// the settings below and the engine's events onto the directory's messages, progress, questions and
// passwords.
//
// Every change writes a new archive beside the old one and renames it over it; every name taken
// from an archive goes through SafeTargetPath before anything is written.

#include <QList>
#include <QString>
#include <QStringList>
#include <memory>

namespace InProcess {

enum class Format { Zip, Tar };

enum class ProcessType { Extract, Test, Add, Delete };

// Why an item failed.
enum FailureCode : int {
    FailGeneral = 0,      // the engine's text says why (an unsafe name, a wrong password ...)
    FailReadOnly = 1,     // an existing file could not be replaced
    FailReadError = 2,    // a file to add could not be read
    FailCannotCreate = 3, // a file, folder or the changed archive could not be written
    FailDamaged = 4,      // the stored data is damaged
    FailUnknown = 5       // a library call failed unexpectedly
};

struct Item
{
    QString name; // as stored, "/" between folders; folders end in "/"
    qint64 size = 0;
    qint64 packedSize = 0;
    quint32 crc = 0;
    bool hasCrc = false; // TAR keeps no CRC
    bool encrypted = false;
    quint16 dosDate = 0; // local time; both 0 when the item has no time
    quint16 dosTime = 0;
};

// What the engine asks of its caller while it works.
class Events
{
public:
    virtual ~Events() = default;
    // bytes more of item are done (0 when an item starts); true asks the engine to stop.
    virtual bool itemProgress(const QString &item, qint64 bytes) = 0;
    // item was extracted, tested, added or deleted without a fault.
    virtual void itemProcessed(const QString &item, ProcessType type) = 0;
    // item (the archive's name for a fault of the whole archive) failed; why is the engine's
    // own text.
    virtual void itemFailed(const QString &item, ProcessType type, FailureCode code,
                            const QString &why) = 0;
    // Whether the existing file may be replaced.
    virtual bool confirmOverwrite(const QString &file) = 0;
    // The next password to try for item after the last one did not fit; empty gives up.
    virtual QString needPassword(const QString &item) = 0;
    // Whether a stop was asked for.
    virtual bool aborted() = 0;
    // The file an item named name is written to below baseDirectory; empty when it would land
    // outside it.
    virtual QString safeTarget(const QString &baseDirectory, const QString &name) = 0;
};

struct ExtractSettings
{
    QString baseDirectory;   // target folder
    bool restorePath = true; // recreate the stored folders below it
    QString password;        // tried first for encrypted items
};

struct AddItem
{
    QString source; // file on disk
    QString stored; // name inside the archive
};

struct AddSettings
{
    int level = -1;   // 0 store, 1-9 deflate or gzip; -1 the engine's normal level
    QString password; // non-empty: encrypt (ZIP only; a TAR refuses)
};

class Engine
{
public:
    virtual ~Engine() = default;

    const QString &archive() const { return m_archive; }
    virtual Format format() const = 0;
    virtual bool canEncrypt() const = 0;

    // The items and the comment; false (after itemFailed for the archive) when it cannot be read.
    virtual bool list(QList<Item> &items, QString &comment, Events &events) = 0;
    // Extracts the items stored under these names (exact names).
    virtual bool extract(const QStringList &names, const ExtractSettings &settings,
                         Events &events) = 0;
    // Reads every item matching one of the masks and checks it; password as for extract.
    virtual bool test(const QStringList &masks, const QString &password, Events &events) = 0;
    // Adds the files (an existing item of the same name is replaced); creates the archive.
    virtual bool add(const QList<AddItem> &items, const AddSettings &settings, Events &events) = 0;
    // Removes the items stored under these names (a folder name takes what lies below it).
    virtual bool remove(const QStringList &names, Events &events) = 0;
    virtual bool setComment(const QString &comment, Events &events) = 0;

protected:
    explicit Engine(const QString &archive) : m_archive(archive) {}
    QString m_archive;
};

constexpr int InterfaceVersion = 1;
inline constexpr const char *FactoryName = "KestraCreateInProcessEngine";
// A new engine for archive in format (a Format value); null for another interface version.
using Factory = Engine *(*)(int interfaceVersion, int format, const QString &archive);

} // namespace InProcess
