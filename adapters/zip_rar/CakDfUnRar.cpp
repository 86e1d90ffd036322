#include "adapters/zip_rar/CakDfUnRar.h"

bool TCakDfUnRar::CanDo(OperationType)
{
    return false;
}
