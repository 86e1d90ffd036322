/*
 * Fills a TCakDir2 with its standard archiver rows, and installs that filling function as the
 * directory's standard registry during static initialization. Each row pairs an adapter class,
 * built by ArchiverClassOf with the class's own name as text, with a supported kind, a
 * description, a features word and an extension list, mostly taken from KindExtensions::registry.
 * The kinds served by the common-archiver adapter come from one table looped over in order, and
 * the rest are single calls. The order of the calls fixes each row's number.
 */
#include "archivers/ArchiverTable.h"

#include "adapters/common_archiver/CakCmArc.h"
#include "adapters/extension/CakExtension.h"
#include "adapters/zip_rar/CakAbbrevia.h"
#include "adapters/zip_rar/CakDfUnRar.h"
#include "adapters/zip_rar/CakDllZip.h"
#include "adapters/zip_rar/CakRtDunRar.h"
#include "adapters/zip_rar/CakZipForge.h"
#include "engine/CakDir2.h"
#include "engine/KindExtensions.h"
#include "formats/native/CakCabinet.h"
#include "formats/native/CakDescentHog.h"
#include "formats/native/CakQuakePak.h"
#include "formats/native/CakSqxSdk.h"
#include "formats/rs/CakReSource.h"

namespace {

// Features words: bit k stands for operation code k.
constexpr quint16 NoFeatures = 0;
// 7 sets bits 0 to 2; 55 adds bits 4 and 5 (32 + 16 + 7); 119 adds bit 6 as well (64 + 55). None
// of the three sets bit 3.
constexpr quint16 ReadOnly = 7;       // any, list, extract
constexpr quint16 ReadWrite = 55;     // ... add, delete
constexpr quint16 ReadWriteSfx = 119; // ... self-extractor

// Row 1 names no extension, and row 2 gets the script archivers' extensions when it is bound.
const char *const NoExtensions = "---------------";

// Turns the adapter's name into text, so KESTRA_CLASS(TCakDllZip) passes "TCakDllZip" along with
// the class, and the name always matches the type.
#define KESTRA_CLASS(Adapter) ArchiverClassOf<Adapter>(#Adapter)

// Installed before main() runs: this library is linked whole for the sake of this one line.
[[maybe_unused]] const bool standardRegistryInstalled =
    (TCakDir2::setStandardRegistry(&RegisterStandardArchivers), true);

} // namespace

void RegisterStandardArchivers(TCakDir2 &dir)
{
    // One row of the table below: every row shares the TCakCmArc adapter and takes its extensions
    // from KindExtensions for its kind.
    struct CommonRow
    {
        SupportType kind;
        const char *description;
        quint16 features;
    };
    // Rows 8-33: the kinds served through the common-archiver modules.
    static const CommonRow commonRows[] = {
        {_Lha, "Lha Archive", ReadWrite},        {_Arj, "Arj Archive", ReadOnly},
        {_Tar, "Tar Archive", ReadWrite},        {_Tgz, "Tgz Archive", ReadWrite},
        {_Bz2, "Binary Zip Archive", ReadWrite}, {_Bza, "Binary Zip Archive", ReadWrite},
        {_7z, "Seven Zip Archive", ReadWrite},   {_Gca, "Gca Archive", ReadOnly},
        {_Bel, "Belon Archive", ReadOnly},       {_Zoo, "Zoo Archive", ReadOnly},
        {_Cpt, "Cpt Archive", ReadOnly},         {_Pit, "Pit Archive", ReadOnly},
        {_Arg, "Arg Archive", ReadOnly},         {_Asd, "Asd Archive", ReadOnly},
        {_Dz, "Dzip Archive", ReadOnly},         {_Sh, "Shar Archive", ReadOnly},
        {_Zac, "Zac Archive", ReadOnly},         {_Bin, "Mac Binary", ReadOnly},
        {_Car, "Compress archive", ReadOnly},    {_Frz, "Freeze Archive", ReadOnly},
        {_Spl, "Splint Archive", ReadOnly},      {_Jam, "Jam Archive", ReadOnly},
        {_Bqx, "Bqx Encode", ReadOnly},          {_Uue, "Uue Encode", ReadOnly},
        {_Xxe, "Xxe Encode", ReadOnly},          {_B64, "B64 Encode", ReadOnly},
    };

    // Rows are numbered by the order of these calls, so moving a call renumbers every row after
    // it. This call makes row 1, the fallback kind with no features.
    dir.RegisterArchiver(KESTRA_CLASS(TCakArchiver), _WIT, "Unknown Archive", NoFeatures,
                         NoExtensions);
    dir.RegisterArchiver(KESTRA_CLASS(TCakExtension), _Ext, "Cak Extensions", ReadWrite,
                         NoExtensions);
    dir.RegisterArchiver(KESTRA_CLASS(TCakDllZip), _Zip, "Zip Archive", ReadWriteSfx,
                         KindExtensions::registry(_Zip));
    dir.RegisterArchiver(KESTRA_CLASS(TCakDllZip), _Sfx, "Zip SFX", ReadOnly,
                         KindExtensions::registry(_Sfx));
    // Rar gets two rows, 5 and 6, one per unrar adapter, with the same kind, description and
    // features.
    dir.RegisterArchiver(KESTRA_CLASS(TCakDfUnRar), _Rar, "Rar Archive", ReadOnly,
                         KindExtensions::registry(_Rar));
    dir.RegisterArchiver(KESTRA_CLASS(TCakRtDunRar), _Rar, "Rar Archive", ReadOnly,
                         KindExtensions::registry(_Rar));
    dir.RegisterArchiver(KESTRA_CLASS(TCakCabinet), _Cab, "Cabinet Archive", ReadWrite,
                         KindExtensions::registry(_Cab));
    // Twenty-six rows, numbered 8 to 33 in table order.
    for (const CommonRow &row : commonRows)
        dir.RegisterArchiver(KESTRA_CLASS(TCakCmArc), row.kind, row.description, row.features,
                             KindExtensions::registry(row.kind));
    dir.RegisterArchiver(KESTRA_CLASS(TCakSqxSdk), _Sqx, "Sqx Archive", ReadWrite,
                         KindExtensions::registry(_Sqx));
    dir.RegisterArchiver(KESTRA_CLASS(TCakQuakePak), _Pak, "Pak Archive", ReadOnly,
                         KindExtensions::registry(_Pak));
    dir.RegisterArchiver(KESTRA_CLASS(TCakDescentHog), _Hog, "Hog Archive", ReadOnly,
                         KindExtensions::registry(_Hog));
    dir.RegisterArchiver(KESTRA_CLASS(TCakReSource), _Rs, "Rs Archive", ReadWrite,
                         KindExtensions::registry(_Rs));
    // Rows 38 to 40 register a second adapter for Zip, Tar and Tgz, which already have rows above.
    dir.RegisterArchiver(KESTRA_CLASS(TCakAbbrevia), _Zip, "Zip Archive", ReadWrite,
                         KindExtensions::registry(_Zip));
    dir.RegisterArchiver(KESTRA_CLASS(TCakAbbrevia), _Tar, "Tar Archive", ReadWrite,
                         KindExtensions::registry(_Tar));
    dir.RegisterArchiver(KESTRA_CLASS(TCakAbbrevia), _Tgz, "Tgz Archive", ReadWrite,
                         KindExtensions::registry(_Tgz));
    // The registry is full at this point: this registration is ignored and creates nothing.
    dir.RegisterArchiver(KESTRA_CLASS(TCakZipForge), _Zip, "Zip Archive", ReadWrite,
                         KindExtensions::registry(_Zip));
}
