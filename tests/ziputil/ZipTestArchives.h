#pragma once
// Small ZIP archives written byte by byte for the ZIP utility tests, and the outside tools that
// check what the utilities wrote.

#include "tests/support/TestSupport.h"

#include <QByteArray>
#include <QList>
#include <QString>
#include <QStringList>

namespace ZipTest {

struct Entry
{
    QByteArray name;
    QByteArray content;
    bool deflate = false;    // deflated with zlib, else stored
    bool descriptor = false; // flag bit 3: zero CRC and sizes in the local header, then a
                             // signed data descriptor
    QByteArray extra = {};   // extra field of the local header (also in the central directory)
};

struct Layout
{
    QByteArray archive;
    QList<qint64> localOffsets; // where each entry's local header begins
    qint64 centralOffset = 0;   // where the central directory begins
};

// A complete archive: local records, central directory, end record.
Layout makeZip(const QList<Entry> &entries);

using TestSupport::haveTool;
// Runs tool with an argument vector; answers its exit status (-1 when it did not run).
int run(const QString &tool, const QStringList &arguments, QByteArray *output = nullptr,
        const QString &folder = QString());
// 7zz t: exit status 0 and "Everything is Ok".
bool sevenZipTestsOk(const QString &archive, QByteArray *output = nullptr);
// Name -> content of every file entry, read back with unzip -p (names from zipinfo -1).
QMap<QString, QByteArray> contentsByUnzip(const QString &archive);

} // namespace ZipTest
