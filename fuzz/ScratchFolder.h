#pragma once
// A folder of its own for a fuzz target's files, made once per process under the temporary
// folder: "<temp>/<prefix>-XXXXXX/".

#include <QByteArray>
#include <QDir>
#include <QString>
#include <cstdlib>

inline QString fuzzScratchFolder(const char *prefix)
{
    QByteArray pattern = QDir::tempPath().toLocal8Bit() + '/' + prefix + "-XXXXXX";
    const char *made = mkdtemp(pattern.data());
    if (!made)
        std::abort();
    return QString::fromLocal8Bit(made) + QLatin1Char('/');
}
