#pragma once
// The records and enumerations every part of the engine shares: one archive entry, the archive
// kinds, the operation codes and the option records the user interface fills before an operation.

#include "engine/EntryText.h"

#include <QList>
#include <QString>
#include <QStringList>
#include <QtGlobal>

// A point in time as days since 30 December 1899 (local time); the fraction is the time of day.
using TDateTime = double;

// Archive kinds. The numbering is fixed: the registry and ArchiveType use these numbers.
enum SupportType : quint8 {
    _Zip = 0,
    _7z,
    _Ace,
    _Arc,
    _Asd,
    _Arg,
    _Arj,
    _Bel,
    _Bin,
    _Bz2,
    _Bza,
    _Cab,
    _Car,
    _Cpt,
    _Czip,
    _Dz,
    _Frz,
    _Gca,
    _Hog,
    _Imp,
    _Jam,
    _Lha,
    _Pit,
    _Qze,
    _Rar,
    _Rs,
    _Sh,
    _Spl,
    _Sqx,
    _Tar,
    _Tgz,
    _Yz1,
    _Zac,
    _Zoo,
    _Bqx,
    _Uue,
    _Xxe,
    _B64,
    _Pak,
    _Ext,
    _Sfx,
    _Aks,
    _WIT,
    _PGP
};

// The members of the common-archiver family: the library a common-archiver kind is served by.
enum TArchiverType : quint8 {
    At7z = 0,
    AtLha,
    AtZip,
    AtCab,
    AtArj,
    AtTar,
    AtTgz,
    AtBZ2,
    AtRar,
    AtBga,
    AtYz1,
    AtGCA,
    AtBel,
    AtImp,
    AtXacRett,
    AtNone,
    AtAutoDetect
};

// Operation codes handed to the dispatcher and to the adapters' CanDo and Process.
enum OperationType : quint8 {
    _OpAny = 0, // no operation: finds the adapter that owns a file
    _OpList,
    _OpExtract,
    _OpTest,
    _OpAdd,
    _OpDelete,
    _OpSfx,
    _OpRename,
    _OpEncrypt,
    _OpClose
};

// Kind of an OnCMessage report.
enum MessageType : quint8 {
    MtInformation = 0,
    MtError = 1,
    MtStatus = 3 // status line of the RAR component
};

// One entry of an archive's table of contents. Sizes and offsets are 64-bit so that archives
// beyond 4 GiB list correctly. A listing holds one per entry, so the texts most entries share
// with others (folder, archive, type name) are SharedText and the CRC is held as its number
// (engine/EntryText.h): 136 bytes a record, and no allocation of its own besides the name.
struct ContentType
{
    quint16 Ratio = 0;      // compression ratio in percent, 0-100
    quint16 IconIndex = 0;  // index into the directory's icon and type-name lists
    quint64 DataOffset = 0; // data offset inside a container (PAK, HOG); 0 elsewhere
    quint64 Size = 0;
    qint64 PackedSize = 0;
    TDateTime Time = 0;
    CrcText CRC;      // upper-case hexadecimal, or a placeholder where the format has none
    QString FileName; // name without folder
    QString Extra;    // adapter's spare text
    SharedText Path;  // folder inside the archive, ending in "/", or empty for the root
    SharedText ArchiveName;
    SharedText TypeName;
    bool Encrypted = false;
    bool Selected = false;
};

// Entries are moved in memory as plain bytes when the array grows.
Q_DECLARE_TYPEINFO(ContentType, Q_RELOCATABLE_TYPE);

using ContentArray = QList<ContentType>;

// AddOptionsType::AddMode values.
enum AddModeFlag : quint8 {
    AddModeFreshen = 1, // only replace entries already in the archive
    AddModeUpdate = 2,  // add new files and replace changed ones
    AddModeMove = 4     // add, then delete the source files
};

struct ExtractOptionsType
{
    QString ExtractTo;
    bool UseFolderNames = false;
    bool Overwrite = false;
    bool ExtractAll = false;
};

struct EncryptoptionsType
{
    quint8 Method = 0; // 0-3 route to _Czip, 4-7 to _Qze
    QString Key;
};

struct RenameOptionsType
{
    QString OldName; // full names inside the archive
    QString NewName;
};

struct AddOptionsType
{
    QString Password;
    bool Recurse = false;
    bool Encrypt = false;
    bool StoreFolderNames = false;
    quint8 AddMode = 0; // AddModeFlag bits
    bool IncludeHidden = false;
    QStringList Files; // file names, "folder/*.*" or wildcard specs
    QString BaseFolder;
    QStringList Exclude;
    bool DosNames = false;
    bool RelativePaths = false;
    quint8 CompressionLevel = 9;
    // ZIP: encrypt with the old, weak method instead of AES-256, for peers that cannot read AES.
    bool TraditionalEncryption = false;
    // 7z: encrypt the names too (the archive cannot even be listed without the password).
    bool EncryptNames = false;
};

struct SfxOptionsType
{
    QString SfxMessage;
    QString SfxCommandLine;
    QString SfxCaption;
    QString SfxDefaultFolder;
    bool SfxAutoRun = false;
    bool SfxOverwrite = false;
};

struct FinderOptionsType
{
    QString Text1;
    QString Text2;
    QString Text3;
    QString Text4;
};
