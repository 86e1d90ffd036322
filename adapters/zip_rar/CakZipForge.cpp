#include "adapters/zip_rar/CakZipForge.h"

bool TCakZipForge::CanDo(OperationType)
{
    return false;
}
