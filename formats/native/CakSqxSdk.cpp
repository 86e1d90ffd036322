#include "formats/native/CakSqxSdk.h"

bool TCakSqxSdk::CanDo(OperationType)
{
    return false;
}
