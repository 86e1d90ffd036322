// Rebuilds whatever bytes it is given as a damaged ZIP archive, into memory.

#include "adapters/zip_rar/ZipRepair.h"
#include "engine/KestraError.h"

#include <QBuffer>
#include <cstddef>
#include <cstdint>

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size)
{
    QBuffer output;
    output.open(QIODevice::WriteOnly);
    try {
        ZipRepair::WriteRepaired(data, qint64(size), output);
    } catch (const KestraError &) {
        // A rebuilt archive beyond the ZIP limits is refused, never half-written silently.
    }
    return 0;
}
