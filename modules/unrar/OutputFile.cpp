/*
 * Writes one extracted file under a randomly named hidden file in the destination folder, then
 * moves it into place with rename. open creates the folders and the temporary file, write appends
 * to it, and commit closes it, applies the mode bits and time, then renames it. discard, which the
 * destructor also runs, closes and unlinks whatever commit did not finish. m_fd is -1 whenever no
 * descriptor is open, and an empty m_temporary means there is nothing to remove.
 */
#include "modules/unrar/OutputFile.h"

#include "modules/abi/UnRarModule.h"
#include "platform/files/SafeReplace.h"

#include <QDateTime>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QRandomGenerator>
#include <cerrno>
#include <fcntl.h>
#include <sys/stat.h>
#include <sys/time.h>
#include <unistd.h>

namespace UnRarModule {

OutputFile::OutputFile(const QString &target) : m_target(target) {}

OutputFile::~OutputFile()
{
    discard();
}

int OutputFile::open()
{
    const QString folder = QFileInfo(m_target).path();
    if (!QDir().mkpath(folder))
        return ERAR_ECREATE;
    // A short name of our own: the destination's name may already be at the length limit.
    for (int attempt = 0; attempt < 16 && m_fd < 0; ++attempt) {
        const QString name =
            QStringLiteral("/.kestra-part-%1")
                .arg(QRandomGenerator::global()->generate64(), 16, 16, QLatin1Char('0'));
        m_temporary = QFile::encodeName(folder + name);
        // O_NOFOLLOW keeps a link at that name from being followed, and the umask trims the 0666
        // mode.
        m_fd = ::open(m_temporary.constData(), O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC,
                      0666);
        if (m_fd < 0 && errno != EEXIST)
            break;
    }
    if (m_fd < 0) {
        m_temporary.clear();
        return ERAR_ECREATE;
    }
    return ERAR_SUCCESS;
}

bool OutputFile::write(const char *data, size_t size)
{
    while (size > 0) {
        // A short write leaves the rest for the next pass. EINTR retries without moving on, and a
        // zero return counts as failure so the loop cannot spin.
        const ssize_t written = ::write(m_fd, data, size);
        if (written < 0 && errno == EINTR)
            continue;
        if (written <= 0)
            return false;
        data += written;
        size -= size_t(written);
    }
    return true;
}

int OutputFile::commit(quint32 dosTime, unsigned hostOs, quint32 attributes)
{
    if (m_fd < 0)
        return ERAR_ECREATE;
    // The stored mode, less what the user's umask takes away (as any program creating files).
    if (hostOs == RarHostUnix && (attributes & 0777))
        ::fchmod(m_fd, mode_t(attributes & 0777 & ~SafeReplace::currentUmask()));
    // The descriptor is marked closed even when close fails, so discard does not close it a second
    // time; the temporary file stays for discard to unlink.
    const int closed = ::close(m_fd);
    m_fd = -1;
    if (closed != 0)
        return ERAR_ECLOSE;
    if (dosTime != 0) {
        const quint32 t = dosTime;
        // Local time unpacked from DOS fields, seconds stored halved; e.g. 0x586F53CA gives
        // 2024-03-15 10:30:20 (date 0x586F = 44<<9 | 3<<5 | 15, time 0x53CA = 10<<11 | 30<<5 |
        // 10).
        const QDateTime when(
            QDate(int((t >> 25) & 0x7f) + 1980, int((t >> 21) & 0xf), int((t >> 16) & 0x1f)),
            QTime(int((t >> 11) & 0x1f), int((t >> 5) & 0x3f), int(t & 0x1f) * 2));
        // A field out of range, such as month 0, makes the date invalid, and the file then keeps
        // the time it was written.
        if (when.isValid()) {
            struct timeval times[2];
            // Access and modification times both get the stored time.
            times[0].tv_sec = times[1].tv_sec = time_t(when.toSecsSinceEpoch());
            times[0].tv_usec = times[1].tv_usec = 0;
            ::utimes(m_temporary.constData(), times);
        }
    }
    // rename replaces a link standing at the destination instead of writing through it.
    if (::rename(m_temporary.constData(), QFile::encodeName(m_target).constData()) != 0)
        return ERAR_ECREATE;
    // Cleared so discard leaves the renamed file alone.
    m_temporary.clear();
    return ERAR_SUCCESS;
}

void OutputFile::discard()
{
    if (m_fd >= 0) {
        ::close(m_fd);
        m_fd = -1;
    }
    if (!m_temporary.isEmpty()) {
        ::unlink(m_temporary.constData());
        m_temporary.clear();
    }
}

} // namespace UnRarModule
