/*
 * Runs ZIP entry jobs on worker threads. workerThreadsFor picks the thread count from the CPU
 * affinity. Each thread opens its own libzip handle, claims jobs in deque order through an atomic
 * counter, reads the entry through readPlainEntry into its partial file, and marks the job
 * finished under the mutex. Cancellation is a shared flag checked before each job and at each
 * block. The destructor sets it and joins every thread; each job a thread claims after that is
 * finished as Cancelled without being read.
 */
#include "modules/unzdll/EntryWorkers.h"

#include "modules/common/ZipArchiveFile.h"

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <fcntl.h>
#include <sched.h>
#include <sys/stat.h>
#include <unistd.h>

namespace ZipModules {

namespace {

// More threads than this only wait for the disk.
constexpr int MaxWorkers = 8;

QString systemError(const QString &file, int code)
{
    return file + QStringLiteral(": ") + QString::fromLocal8Bit(std::strerror(code));
}

bool writeAll(int fd, const char *data, qint64 length)
{
    // Loops because write may take fewer bytes than asked; EINTR retries the same block.
    while (length > 0) {
        const ssize_t written = ::write(fd, data, size_t(length));
        if (written < 0 && errno == EINTR)
            continue;
        if (written <= 0) {
            // A write of zero bytes sets ENOSPC, so the caller's strerror text gives a reason.
            if (written == 0)
                errno = ENOSPC;
            return false;
        }
        data += written;
        length -= written;
    }
    return true;
}

} // namespace

int workerThreadsFor(size_t jobs, bool forced)
{
    cpu_set_t set;
    CPU_ZERO(&set);
    // Counts the cores this process may run on, not all of the machine's, and takes 1 if the call
    // fails.
    int cores = sched_getaffinity(0, sizeof set, &set) == 0 ? CPU_COUNT(&set) : 1;
    if (forced)
        cores = std::max(cores, 2);
    // 0 leaves the work to the calling thread. Example: 6 cores and 20 jobs give min(6, 8, 20) = 6
    // threads; 16 cores and 3 jobs give 3.
    if (cores < 2 || jobs < 2)
        return 0;
    return int(std::min<size_t>(size_t(std::min(cores, MaxWorkers)), jobs));
}

EntryWorkers::EntryWorkers(const QString &archive, std::deque<Job> &jobs, int threads)
    : m_archive(archive), m_jobs(jobs)
{
    m_threads.reserve(size_t(threads));
    for (int i = 0; i < threads; ++i)
        m_threads.emplace_back([this] { run(); });
}

EntryWorkers::~EntryWorkers()
{
    cancel();
    for (std::thread &thread : m_threads)
        thread.join();
}

void EntryWorkers::cancel()
{
    m_cancelled = true;
}

bool EntryWorkers::waitFor(Job &job, std::chrono::milliseconds wait)
{
    std::unique_lock lock(m_mutex);
    // The predicate reads job.finished under m_mutex, as finish sets it, so a notify between the
    // check and the wait is not lost.
    return m_finished.wait_for(lock, wait, [&] { return job.finished; });
}

void EntryWorkers::finish(Job &job, Outcome outcome, const QString &error)
{
    // outcome and error are written before finished is set under the lock; the waiter reads them
    // only after seeing finished, and the mutex orders these writes.
    job.outcome = outcome;
    job.error = error;
    {
        std::lock_guard lock(m_mutex);
        job.finished = true;
    }
    m_finished.notify_all();
}

void EntryWorkers::run()
{
    int error = 0;
    ZipHandle archive = openZipForReading(m_archive, error);
    std::vector<char> buffer;
    for (;;) {
        // fetch_add hands each index to exactly one thread; a thread exits once the counter passes
        // the deque's size.
        const size_t next = m_next.fetch_add(1);
        if (next >= m_jobs.size())
            return;
        Job &job = m_jobs[next];
        if (m_cancelled) {
            finish(job, Outcome::Cancelled, QString());
            continue;
        }
        // If this thread's open failed, each job it claims fails with libzip's text and the thread
        // keeps claiming, so every job still gets finished.
        if (!archive) {
            finish(job, Outcome::Failed, libzipErrorText(error));
            continue;
        }
        process(archive.get(), job, buffer);
    }
}

void EntryWorkers::process(zip_t *archive, Job &job, std::vector<char> &buffer)
{
    int fd = -1;
    if (!job.partial.isEmpty()) {
        // Never through a link that happens to carry the partial file's name.
        fd = ::open(job.partial.constData(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC | O_NOFOLLOW,
                    0666);
        if (fd < 0) {
            finish(job, Outcome::WriteFailed, systemError(job.target, errno));
            return;
        }
    }
    QString error;
    const BlockSink sink = [&](const char *block, qint64 length) -> std::optional<Outcome> {
        if (fd >= 0 && !writeAll(fd, block, length)) {
            error = systemError(job.target, errno);
            return Outcome::WriteFailed;
        }
        // Relaxed order is enough: the counter only feeds progress shown by the waiting thread and
        // signals nothing.
        job.done.fetch_add(length, std::memory_order_relaxed);
        if (m_cancelled)
            return Outcome::Cancelled;
        return std::nullopt;
    };
    Outcome outcome = readPlainEntry(archive, job.index, buffer, sink, error);
    if (fd >= 0) {
        if (outcome == Outcome::Ok) {
            // Time and mode are set only on a complete file, and a failing futimens or fchmod is
            // ignored.
            if (job.mtime >= 0) {
                const struct timespec times[2] = {{time_t(job.mtime), 0}, {time_t(job.mtime), 0}};
                ::futimens(fd, times);
            }
            if (job.mode >= 0)
                ::fchmod(fd, mode_t(job.mode));
        }
        // close can report a delayed write error; it turns an Ok read into WriteFailed.
        if (::close(fd) != 0 && outcome == Outcome::Ok) {
            error = systemError(job.target, errno);
            outcome = Outcome::WriteFailed;
        }
        // The partial file of any job that did not end Ok is removed; renaming finished ones into
        // place is left to the caller.
        if (outcome != Outcome::Ok)
            ::unlink(job.partial.constData());
    }
    finish(job, outcome, error);
}

} // namespace ZipModules
