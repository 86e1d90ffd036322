#include "adapters/common_archiver/CakCmArc.h"

bool TCakCmArc::CanDo(OperationType)
{
    return false;
}
