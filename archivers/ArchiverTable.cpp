#include "archivers/ArchiverTable.h"

#include "adapters/common_archiver/CakCmArc.h"
#include "adapters/zip_rar/CakAbbrevia.h"
#include "adapters/zip_rar/CakDfUnRar.h"
#include "adapters/zip_rar/CakDllZip.h"
#include "adapters/zip_rar/CakRtDunRar.h"
#include "adapters/zip_rar/CakZipForge.h"
#include "engine/CakDir2.h"
#include "engine/CakExtension.h"
#include "formats/native/CakCabinet.h"
#include "formats/native/CakDescentHog.h"
#include "formats/native/CakQuakePak.h"
#include "formats/native/CakSqxSdk.h"
#include "formats/rs/CakReSource.h"

namespace {

// Features words: bit k stands for operation code k.
constexpr quint16 NoFeatures = 0;
constexpr quint16 ReadOnly = 7;          // any, list, extract
constexpr quint16 ReadWrite = 55;        // ... add, delete
constexpr quint16 ReadWriteSfx = 119;    // ... self-extractor

const char *const ZipExtensions = ".ZIP .PK3 .JAR .WSZ .SIT .EAR .WAR .KPG";
const char *const TarExtensions = ".TAZ .TAR .RPM";
const char *const TgzExtensions = ".TGZ .GZ .Z";
const char *const NoExtensions = "---------------";

#define KESTRA_CLASS(Adapter) ArchiverClassOf<Adapter>(#Adapter)

// Installed before main() runs: this library is linked whole for the sake of this one line.
[[maybe_unused]] const bool standardRegistryInstalled =
    (TCakDir2::setStandardRegistry(&RegisterStandardArchivers), true);

} // namespace

void RegisterStandardArchivers(TCakDir2 &dir)
{
    struct CommonRow
    {
        SupportType kind;
        const char *description;
        quint16 features;
        const char *extensions;
    };
    // Rows 8-33: the kinds served through the common-archiver modules.
    static const CommonRow commonRows[] = {
        {_Lha, "Lha Archive", ReadWrite, ".LHA .LZH"},
        {_Arj, "Arj Archive", ReadOnly, ".ARJ"},
        {_Tar, "Tar Archive", ReadWrite, TarExtensions},
        {_Tgz, "Tgz Archive", ReadWrite, TgzExtensions},
        {_Bz2, "Binary Zip Archive", ReadWrite, ".BZ2 .TB2"},
        {_Bza, "Binary Zip Archive", ReadWrite, ".BZA .GZA"},
        {_7z, "Seven Zip Archive", ReadWrite, ".7Z .7ZIP"},
        {_Gca, "Gca Archive", ReadOnly, ".GCA"},
        {_Bel, "Belon Archive", ReadOnly, ".BEL"},
        {_Zoo, "Zoo Archive", ReadOnly, ".ZOO"},
        {_Cpt, "Cpt Archive", ReadOnly, ".CPT"},
        {_Pit, "Pit Archive", ReadOnly, ".PIT"},
        {_Arg, "Arg Archive", ReadOnly, ".ARG"},
        {_Asd, "Asd Archive", ReadOnly, ".ASD"},
        {_Dz, "Dzip Archive", ReadOnly, ".DZ"},
        {_Sh, "Shar Archive", ReadOnly, ".SH"},
        {_Zac, "Zac Archive", ReadOnly, ".ZAC"},
        {_Bin, "Mac Binary", ReadOnly, ".BIN"},
        {_Car, "Compress archive", ReadOnly, ".CAR"},
        {_Frz, "Freeze Archive", ReadOnly, ".FRZ"},
        {_Spl, "Splint Archive", ReadOnly, ".SPL"},
        {_Jam, "Jam Archive", ReadOnly, ".JAM"},
        {_Bqx, "Bqx Encode", ReadOnly, ".BQX"},
        {_Uue, "Uue Encode", ReadOnly, ".UUE .UU .ENC"},
        {_Xxe, "Xxe Encode", ReadOnly, ".XXE"},
        {_B64, "B64 Encode", ReadOnly, ".B64"},
    };

    dir.RegisterArchiver(KESTRA_CLASS(TCakArchiver), _WIT, "Unknown Archive", NoFeatures,
                         NoExtensions);
    dir.RegisterArchiver(KESTRA_CLASS(TCakExtension), _Ext, "Cak Extensions", ReadWrite,
                         NoExtensions);
    dir.RegisterArchiver(KESTRA_CLASS(TCakDllZip), _Zip, "Zip Archive", ReadWriteSfx,
                         ZipExtensions);
    dir.RegisterArchiver(KESTRA_CLASS(TCakDllZip), _Sfx, "Zip SFX", ReadOnly, ".EXE");
    dir.RegisterArchiver(KESTRA_CLASS(TCakDfUnRar), _Rar, "Rar Archive", ReadOnly, ".RAR");
    dir.RegisterArchiver(KESTRA_CLASS(TCakRtDunRar), _Rar, "Rar Archive", ReadOnly, ".RAR");
    dir.RegisterArchiver(KESTRA_CLASS(TCakCabinet), _Cab, "Cabinet Archive", ReadWrite, ".CAB");
    for (const CommonRow &row : commonRows)
        dir.RegisterArchiver(KESTRA_CLASS(TCakCmArc), row.kind, row.description, row.features,
                             row.extensions);
    dir.RegisterArchiver(KESTRA_CLASS(TCakSqxSdk), _Sqx, "Sqx Archive", ReadWrite, ".SQX");
    dir.RegisterArchiver(KESTRA_CLASS(TCakQuakePak), _Pak, "Pak Archive", ReadOnly, ".PAK .WAD");
    dir.RegisterArchiver(KESTRA_CLASS(TCakDescentHog), _Hog, "Hog Archive", ReadOnly, ".HOG");
    dir.RegisterArchiver(KESTRA_CLASS(TCakReSource), _Rs, "Rs Archive", ReadWrite, ".RS");
    dir.RegisterArchiver(KESTRA_CLASS(TCakAbbrevia), _Zip, "Zip Archive", ReadWrite,
                         ZipExtensions);
    dir.RegisterArchiver(KESTRA_CLASS(TCakAbbrevia), _Tar, "Tar Archive", ReadWrite,
                         TarExtensions);
    dir.RegisterArchiver(KESTRA_CLASS(TCakAbbrevia), _Tgz, "Tgz Archive", ReadWrite,
                         TgzExtensions);
    // The registry is full at this point: this registration is ignored and creates nothing.
    dir.RegisterArchiver(KESTRA_CLASS(TCakZipForge), _Zip, "Zip Archive", ReadWrite,
                         ZipExtensions);
}
