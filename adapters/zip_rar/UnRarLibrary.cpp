/*
 * Binds the unrar module's entry points by name into one UnRarFunctions record, and loads the
 * module by handing the loader, that record and bindAll to loadModuleFunctions.
 */
#include "adapters/zip_rar/UnRarLibrary.h"

bool UnRarFunctions::bindAll(const ModuleLoader &loader, UnRarFunctions &f)
{
    // The && chain stops at the first name that does not bind, so the pointers after it stay null.
    return loader.bindTo(f.openArchiveEx, "RAROpenArchiveEx") &&
           loader.bindTo(f.closeArchive, "RARCloseArchive") &&
           loader.bindTo(f.readHeaderEx, "RARReadHeaderEx") &&
           loader.bindTo(f.processFile, "RARProcessFile") &&
           loader.bindTo(f.setCallback, "RARSetCallback") &&
           loader.bindTo(f.setPassword, "RARSetPassword") &&
           loader.bindTo(f.setChangeVolProc, "RARSetChangeVolProc") &&
           loader.bindTo(f.setProcessDataProc, "RARSetProcessDataProc") &&
           loader.bindTo(f.getDllVersion, "RARGetDllVersion");
}

bool UnRarLibrary::load(const QString &path)
{
    return loadModuleFunctions(m_loader, path, m_functions, &UnRarFunctions::bindAll);
}
