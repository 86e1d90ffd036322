#pragma once
// Cabinet decompression: create a context, copy (walk a cabinet and its set, raising one
// notification per event), destroy. Reading is done by libmspack (stored, MSZIP, Quantum, LZX);
// every file it touches goes through the caller's file callbacks.
//
// A copy walks the whole set: when a cabinet names a following one, fdintNEXT_CABINET asks for
// it (with the name resolved in the current folder, letter case ignored) and the copy goes on
// there; files that continue from one cabinet into the next are reported once.

#include "platform/cabinet/CabinetTypes.h"

#include <string>

namespace Cabinet {

enum FDINOTIFICATIONTYPE : int {
    fdintCABINET_INFO = 0,
    fdintPARTIAL_FILE = 1,
    fdintCOPY_FILE = 2,
    fdintCLOSE_FILE_INFO = 3,
    fdintNEXT_CABINET = 4,
    fdintENUMERATE = 5
};

// What a notification carries. Names are UTF-8; stored names keep the cabinet's "\" separators.
//  CABINET_INFO: psz1 next cabinet, psz2 next disk, psz3 cabinet path, setID, iCabinet.
//  PARTIAL_FILE: psz1 file, psz2 first cabinet, psz3 first disk.
//  COPY_FILE: psz1 file, cb size, date, time, attribs, iFolder. Answer a handle to write the
//    file into, 0 to skip it, -1 to abort.
//  CLOSE_FILE_INFO: psz1 file, hf the handle, date, time, attribs, cb the execute flag, iFolder.
//    Answer true, or false to abort; the receiver closes hf.
//  NEXT_CABINET: psz1 next cabinet, psz2 next disk, cabinetPath the folder to look in (the
//    receiver may change it), fdie why the last attempt failed. Answer -1 to abort.
struct FDINOTIFICATION
{
    long long cb = 0;
    const char *psz1 = "";
    const char *psz2 = "";
    const char *psz3 = "";
    std::string *cabinetPath = nullptr;
    void *pv = nullptr;
    FileHandle hf = 0;
    unsigned short date = 0;
    unsigned short time = 0;
    unsigned short attribs = 0;
    unsigned short setID = 0;
    unsigned short iCabinet = 0;
    unsigned short iFolder = 0;
    FDIERROR fdie = FDIERROR_NONE;
};

using PFNFDINOTIFY = std::intptr_t (*)(FDINOTIFICATIONTYPE type, FDINOTIFICATION *notification);
using PFNFDIDECRYPT = int (*)(void *decrypt);

// CPU type of FDICreate: kept for the shape; the decoder does not depend on it.
enum FdiCpu : int { cpuUNKNOWN = -1, cpu80286 = 0, cpu80386 = 1 };

struct FdiContext;
using HFDI = FdiContext *;

// fileContext is handed to every file callback.
HFDI FDICreate(PFNALLOC alloc, PFNFREE free, const FileCallbacks &files, void *fileContext,
               int cpuType, ERF *erf);
// cabinetPath is the folder (ending in "/") and cabinetName the file name of the first
// cabinet to read; pvUser comes back in every notification's pv.
bool FDICopy(HFDI hfdi, const char *cabinetName, const char *cabinetPath, int flags,
             PFNFDINOTIFY notify, PFNFDIDECRYPT decrypt, void *pvUser);
bool FDIDestroy(HFDI hfdi);

} // namespace Cabinet
