#include "formats/native/CakCabinet.h"

bool TCakCabinet::CanDo(OperationType)
{
    return false;
}
