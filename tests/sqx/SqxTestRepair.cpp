// The one entry point of the SQX stand-in that the incomplete variant leaves out. The adapter
// looks it up but never calls it.

#include "modules/abi/SqxModule.h"

extern "C" __attribute__((visibility("default"))) int32_t SqxRepairFiles(const char *, SqxCallback,
                                                                         void *)
{
    return 0;
}
