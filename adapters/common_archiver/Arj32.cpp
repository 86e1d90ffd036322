/*
 * Sends every write request (pack, remove, update, self-extractor) to TArchiver's own versions
 * instead of the command lines inherited from TLha32. The owner window goes straight to the
 * module's SetOwnerWindowEx.
 */
#include "adapters/common_archiver/Arj32.h"

ArchiverModule &TArj32::Module()
{
    return FamilyModule(ArjModule);
}

int TArj32::PackFiles(const ArchiverCall &call)
{
    return TArchiver::PackFiles(call);
}

int TArj32::RemoveItems(const ArchiverCall &call)
{
    return TArchiver::RemoveItems(call);
}

int TArj32::UpdateArchive(const ArchiverCall &call)
{
    return TArchiver::UpdateArchive(call);
}

int TArj32::MakeSfx(const ArchiverCall &call)
{
    return TArchiver::MakeSfx(call);
}

bool TArj32::SetOwnerWindow(void *window, ArchiverProgressProc proc)
{
    // The entry point is looked up on each call, and a non-zero answer from the module counts as
    // success.
    auto set =
        reinterpret_cast<ArchiverSetOwnerWindowExFunction>(module().proc("SetOwnerWindowEx"));
    return set(window, proc) != 0;
}
