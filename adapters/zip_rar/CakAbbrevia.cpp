#include "adapters/zip_rar/CakAbbrevia.h"

bool TCakAbbrevia::CanDo(OperationType)
{
    return false;
}
