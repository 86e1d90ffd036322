#include "formats/rs/CakReSource.h"

bool TCakReSource::CanDo(OperationType)
{
    return false;
}
