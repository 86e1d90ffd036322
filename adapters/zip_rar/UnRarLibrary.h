#pragma once
// The UnRAR-style module unrar.so as the two RAR components (TDFUnRar, TdRar3) and the tests use
// it: its entry points bound in one record. The headers it reports are decoded with
// decodeUnRarHeader (modules/abi/UnRarHeader.h).

#include "modules/abi/UnRarHeader.h"
#include "modules/abi/UnRarModule.h"
#include "platform/loader/ModuleLoader.h"

#include <QString>

// The module's entry points that the components call.
struct UnRarFunctions
{
    RAROpenArchiveExFn openArchiveEx = nullptr;
    RARCloseArchiveFn closeArchive = nullptr;
    RARReadHeaderExFn readHeaderEx = nullptr;
    RARProcessFileFn processFile = nullptr;
    RARSetCallbackFn setCallback = nullptr;
    RARSetPasswordFn setPassword = nullptr;
    RARSetChangeVolProcFn setChangeVolProc = nullptr;
    RARSetProcessDataProcFn setProcessDataProc = nullptr;
    RARGetDllVersionFn getDllVersion = nullptr;

    // Binds every entry point; false when one is missing.
    static bool bindAll(const ModuleLoader &loader, UnRarFunctions &functions);
};

// The module loaded from a path with its entry points bound; unloaded with the object.
class UnRarLibrary
{
public:
    // False when the module or one of its entry points is missing; it is then not loaded.
    bool load(const QString &path);
    bool isLoaded() const { return m_loader.isLoaded(); }
    const UnRarFunctions *operator->() const { return &m_functions; }

private:
    ModuleLoader m_loader;
    UnRarFunctions m_functions;
};
