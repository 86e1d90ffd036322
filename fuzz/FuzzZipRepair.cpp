// Rebuilds whatever bytes it is given as a damaged ZIP archive, into memory, once with a window
// larger than the input and once with each of two small windows; the three rebuilt archives
// must be identical, so that whatever crosses a window's end is handled like anything else.

#include "engine/KestraError.h"
#include "formats/ziputil/ZipRepair.h"
#include "formats/ziputil/ZipRepairReader.h"

#include <QBuffer>
#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <cstdlib>

namespace {

// The rebuilt archive, or "refused" when it would exceed the ZIP limits (never half-written
// silently).
QByteArray repaired(const uint8_t *data, size_t size, qint64 window)
{
    ZipRepairReader input(data, qint64(size), window);
    QBuffer output;
    output.open(QIODevice::WriteOnly);
    try {
        ZipRepair::WriteRepaired(input, output);
    } catch (const KestraError &) {
        return QByteArrayLiteral("refused");
    }
    return output.data();
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size)
{
    const QByteArray whole = repaired(data, size, qint64(size) + 64);
    for (const qint64 window : {16, 45}) {
        if (repaired(data, size, window) != whole) {
            std::fprintf(stderr, "window of %lld bytes: a different rebuilt archive\n",
                         static_cast<long long>(window));
            std::abort();
        }
    }
    return 0;
}
