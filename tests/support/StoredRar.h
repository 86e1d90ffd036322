#pragma once
// Writes small RAR 4 archives of stored (uncompressed) entries for the tests: no program here
// writes RAR, and stored entries need no encoder.

#include <QByteArray>
#include <QString>
#include <vector>

namespace StoredRar {

struct Entry
{
    QByteArray name; // "/" separates folders; stored with "\" as RAR 4 does
    QByteArray data;
    quint32 dosTime;        // MS-DOS date in the high half, time in the low half
    quint32 mode = 0100644; // Unix mode stored with the entry
};

// MS-DOS date-time of the given fields (seconds are kept to two-second steps).
quint32 dosTime(int year, int month, int day, int hour, int minute, int second);

// The archive's bytes, behind prefix (as a self-extractor's program would stand there).
QByteArray archive(const std::vector<Entry> &entries, const QByteArray &prefix = {});

} // namespace StoredRar
