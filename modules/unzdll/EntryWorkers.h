#pragma once
// Worker threads that read ZIP entries on all cores: each opens the archive with its own libzip
// handle, takes the next job in entry order, inflates it and writes it to its partial file. The
// thread that made them reports each job in entry order (waitFor), renames finished files into
// place and asks the user whatever needs asking; the workers never call back.

#include "modules/unzdll/EntryData.h"

#include <QByteArray>
#include <QString>
#include <atomic>
#include <chrono>
#include <condition_variable>
#include <deque>
#include <mutex>
#include <thread>
#include <vector>

namespace ZipModules {

class EntryWorkers
{
public:
    struct Job
    {
        zip_uint64_t index = 0;
        QByteArray partial; // the file written (encoded name); empty: the entry is only checked
        QString target;     // the file it becomes, for messages
        qint64 mtime = -1;  // modification time given to the file, unless negative
        int mode = -1;      // permission bits given to the file, unless negative

        std::atomic<qint64> done{0}; // bytes read so far
        // Set by the worker before finished, read after waitFor answered true.
        Outcome outcome = Outcome::Ok;
        QString error;
        bool finished = false; // guarded by the workers' mutex
    };

    // Starts threads workers over jobs (which must outlive this object and not change size).
    EntryWorkers(const QString &archive, std::deque<Job> &jobs, int threads);
    // Cancels what is still running and waits for the threads.
    ~EntryWorkers();
    EntryWorkers(const EntryWorkers &) = delete;
    EntryWorkers &operator=(const EntryWorkers &) = delete;

    // Waits until job is finished, or at most wait; answers whether it is finished.
    bool waitFor(Job &job, std::chrono::milliseconds wait);
    // Workers stop at their next block; jobs not started are left untouched.
    void cancel();

private:
    void run();
    void process(zip_t *archive, Job &job, std::vector<char> &buffer);
    void finish(Job &job, Outcome outcome, const QString &error);

    const QString m_archive;
    std::deque<Job> &m_jobs;
    std::atomic<size_t> m_next{0};
    std::atomic<bool> m_cancelled{false};
    std::mutex m_mutex;
    std::condition_variable m_finished;
    std::vector<std::thread> m_threads;
};

// How many worker threads an extraction of jobs entries may use (0: do it on the calling
// thread), from the cores this process may run on; forced gives at least two whatever the
// cores (tests use it to reach the threads on any machine).
int workerThreadsFor(size_t jobs, bool forced = false);

} // namespace ZipModules
