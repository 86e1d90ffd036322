#pragma once
// A file being extracted. Its data is written under a hidden temporary name in the destination
// folder and renamed over the destination only when it is complete and checked, so a failed or
// stopped extraction leaves no partial file and keeps any file that was already there.

#include <QByteArray>
#include <QString>
#include <cstddef>

namespace UnRarModule {

class OutputFile
{
public:
    explicit OutputFile(const QString &target);
    ~OutputFile(); // removes the temporary file unless it was committed
    OutputFile(const OutputFile &) = delete;
    OutputFile &operator=(const OutputFile &) = delete;

    // Creates the destination's folders and the temporary file; a RarResult.
    int open();
    bool write(const char *data, size_t size);
    // Closes the data, sets the time (MS-DOS, local) and, for Unix hosts, the permission bits,
    // then renames it over the destination; a RarResult.
    int commit(quint32 dosTime, unsigned hostOs, quint32 attributes);

private:
    void discard();

    QString m_target;
    QByteArray m_temporary;
    int m_fd = -1;
};

} // namespace UnRarModule
