#include "adapters/zip_rar/CakRtDunRar.h"

bool TCakRtDunRar::CanDo(OperationType)
{
    return false;
}
