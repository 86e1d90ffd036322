/*
 * TCakExtension's CanDo answers false for every operation code, so it refuses every operation.
 */
#include "engine/CakExtension.h"

bool TCakExtension::CanDo(OperationType)
{
    return false;
}
