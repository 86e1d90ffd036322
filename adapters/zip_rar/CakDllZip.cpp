#include "adapters/zip_rar/CakDllZip.h"

bool TCakDllZip::CanDo(OperationType)
{
    return false;
}
