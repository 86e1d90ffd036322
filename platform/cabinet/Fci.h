#pragma once
// Cabinet compression: create a context, add files with a compression code, flush, destroy.
// Cabinets are written by libgcab, which encodes stored and MSZIP data only; Quantum and LZX
// codes are written as MSZIP (see writtenCompression). The cabinet is written to a new file
// beside the target and renamed over it, so a failure leaves an existing cabinet intact.

#include "platform/cabinet/CabinetTypes.h"

#include <string>

namespace Cabinet {

// The cabinet parameter record.
struct CCAB
{
    unsigned long cb = 0;             // maximum cabinet size; 0 for no limit
    unsigned long cbFolderThresh = 0; // start a new folder once a folder holds this many bytes
    unsigned cbReserveCFHeader = 0;
    unsigned cbReserveCFFolder = 0;
    unsigned cbReserveCFData = 0;
    int iCab = 0;
    int iDisk = 0;
    bool fFailOnIncompressible = false;
    unsigned short setID = 0;
    std::string szDisk;
    std::string szCab;     // file name of the cabinet
    std::string szCabPath; // folder of the cabinet, ending in "/" (or empty for the current one)
};

// Called once per file as it is placed in a folder. Non-zero aborts.
using PFNFCIFILEPLACED = int (*)(CCAB *cab, const char *fileName, long long fileLength,
                                 bool continuation, void *context);
// Asks for a temporary file name; false when none could be made.
using PFNFCIGETTEMPFILE = bool (*)(std::string &tempName, void *context);
// Asks for the cabinet that follows the current one. false aborts.
using PFNFCIGETNEXTCABINET = bool (*)(CCAB *cab, unsigned long previousEstimate, void *context);
// Status while compressing: typeStatus statusFile (cb1 compressed, cb2 uncompressed bytes of a
// file), statusFolder (cb1 copied, cb2 total), statusCabinet (cb1 estimated, cb2 actual size;
// the answer is the wanted size). A negative answer aborts.
enum FciStatus : unsigned { statusFile = 0, statusFolder = 1, statusCabinet = 2 };
using PFNFCISTATUS = long (*)(unsigned typeStatus, unsigned long cb1, unsigned long cb2,
                              void *context);
// Opens a source file through the file callbacks and reports its MS-DOS date, time and
// attributes. Answers the handle, or -1 with *error set.
using PFNFCIGETOPENINFO = FileHandle (*)(const char *sourceFile, unsigned short *date,
                                         unsigned short *time, unsigned short *attributes,
                                         int *error, void *context);

struct FciContext;
using HFCI = FciContext *;

HFCI FCICreate(ERF *erf, PFNFCIFILEPLACED filePlaced, PFNALLOC alloc, PFNFREE free,
               const FileCallbacks &files, PFNFCIGETTEMPFILE getTempFile, CCAB *cab, void *context);
bool FCIAddFile(HFCI hfci, const char *sourceFile, const char *nameInCabinet, bool execute,
                PFNFCIGETNEXTCABINET getNextCabinet, PFNFCISTATUS status,
                PFNFCIGETOPENINFO getOpenInfo, TCOMP compression);
bool FCIFlushFolder(HFCI hfci, PFNFCIGETNEXTCABINET getNextCabinet, PFNFCISTATUS status);
bool FCIFlushCabinet(HFCI hfci, bool getNextCabinet, PFNFCIGETNEXTCABINET getNext,
                     PFNFCISTATUS status);
bool FCIDestroy(HFCI hfci);

// The compression type a code is really written with: none and MSZIP as asked, every other
// code as MSZIP (no Quantum or LZX encoder is at hand).
TCOMP writtenCompression(TCOMP code);

} // namespace Cabinet
