#include "formats/rs/DivSufSorter.h"

#include "platform/loader/ModuleLoader.h"

#include <divsufsort.h>

#include <type_traits>

static_assert(std::is_same_v<saidx_t, qint32>, "libdivsufsort with 32-bit indexes expected");

namespace {

// libdivsufsort is resolved when the first block is sorted: linked into the programs it was
// loaded at every start, while most runs compress nothing.
struct DivSufSortLibrary
{
    decltype(&::divsufsort) sortSuffixes = nullptr;
    decltype(&::divbwt) outputColumn = nullptr;
};

const DivSufSortLibrary *library()
{
    static const DivSufSortLibrary *const loaded = loadSystemFunctions<DivSufSortLibrary>(
        QStringLiteral("libdivsufsort.so.3"), [](const ModuleLoader &loader, DivSufSortLibrary &f) {
            return loader.bindTo(f.sortSuffixes, "divsufsort") &&
                   loader.bindTo(f.outputColumn, "divbwt");
        });
    return loaded;
}

} // namespace

bool TDivSufSorter::Available()
{
    return library() != nullptr;
}

void TDivSufSorter::SortSuffixes(const quint8 *block, qint32 *table, int n)
{
    table[0] = n;
    if (n > 0)
        library()->sortSuffixes(block, table + 1, n);
}

int TDivSufSorter::OutputColumn(const quint8 *block, quint8 *column, qint32 *work, int n)
{
    // The library's column starts with the marker row's byte (the block's last) and leaves out
    // the row of the whole block; its answer counts the rows before that one, the marker row
    // included. Both are the transform's.
    return int(library()->outputColumn(block, column, work, n));
}
