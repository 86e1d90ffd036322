/*
 * Runs a produce, work, consume loop over blocks. The calling thread produces and consumes in
 * order, while worker threads run the work step on up to MaxInFlight blocks at a time. Workers
 * take tasks from a mutex-guarded queue, store any exception in the job, and mark it Done, waking
 * the caller through m_taskDone. Jobs are recycled through m_spare across runs. With one worker no
 * threads start, and everything runs inline on one reused job.
 */
#include "formats/rs/BlockPipeline.h"

#include <algorithm>
#include <cstdlib>

int TBlockPipeline::DefaultWorkers()
{
    // KESTRA_RS_WORKERS counts only when it is a whole positive number, capped at 256: "8" gives
    // 8, while "8x" or "0" fall back to the core count.
    if (const char *text = std::getenv("KESTRA_RS_WORKERS")) {
        char *end = nullptr;
        const long n = std::strtol(text, &end, 10);
        if (end != text && *end == '\0' && n >= 1)
            return int(std::min<long>(n, 256));
    }
    // hardware_concurrency may return 0 when unknown, hence the floor of 1.
    return int(std::max(1u, std::thread::hardware_concurrency()));
}

TBlockPipeline::TBlockPipeline(int workers) : m_workers(std::max(1, workers))
{
    // One worker runs on the calling thread.
    if (m_workers > 1)
        for (int w = 0; w < m_workers; ++w)
            m_threads.emplace_back([this, w] { workerLoop(w); });
}

TBlockPipeline::~TBlockPipeline()
{
    {
        std::lock_guard<std::mutex> lock(m_mutex);
        // Set under the lock so that a worker between its predicate check and its wait cannot miss
        // the wake-up.
        m_quit = true;
    }
    m_taskReady.notify_all();
    for (std::thread &thread : m_threads)
        thread.join();
}

void TBlockPipeline::workerLoop(int worker)
{
    std::unique_lock<std::mutex> lock(m_mutex);
    for (;;) {
        m_taskReady.wait(lock, [this] { return m_quit || !m_tasks.empty(); });
        // Quit is checked before the queue, so tasks still queued at shutdown are abandoned.
        if (m_quit)
            return;
        const Task task = m_tasks.front();
        m_tasks.pop_front();
        // The work runs unlocked so workers proceed in parallel. An exception travels back in the
        // job instead of escaping the thread.
        lock.unlock();
        std::exception_ptr error;
        try {
            (*task.work)(*task.job, worker);
        } catch (...) {
            error = std::current_exception();
        }
        lock.lock();
        task.job->Error = error;
        task.job->Done = true;
        m_taskDone.notify_all();
    }
}

void TBlockPipeline::Run(const Produce &produce, const Work &work, const Consume &consume)
{
    if (m_threads.empty()) {
        if (m_spare.empty())
            m_spare.push_back(std::make_unique<TBlockJob>());
        TBlockJob &job = *m_spare.front();
        while (produce(job)) {
            work(job, 0);
            consume(job);
        }
        return;
    }

    std::deque<std::unique_ptr<TBlockJob>> inFlight; // in production order
    struct Drain
    {
        TBlockPipeline &pipeline;
        std::deque<std::unique_ptr<TBlockJob>> &inFlight;
        // On every exit, including an exception from produce's rethrow or from consume, in-flight
        // jobs are settled before their deque is destroyed.
        ~Drain() { pipeline.drain(inFlight); }
    } drainAtExit{*this, inFlight};

    bool more = true;
    for (;;) {
        while (more && int(inFlight.size()) < MaxInFlight()) {
            std::unique_ptr<TBlockJob> job;
            if (m_spare.empty()) {
                job = std::make_unique<TBlockJob>();
            } else {
                job = std::move(m_spare.back());
                m_spare.pop_back();
            }
            job->Error = nullptr;
            job->Done = false;
            bool produced = false;
            try {
                produced = produce(*job);
            } catch (...) {
                // Raised when the blocks before this one have been consumed.
                job->Error = std::current_exception();
                job->Done = true;
                inFlight.push_back(std::move(job));
                more = false;
                break;
            }
            if (!produced) {
                m_spare.push_back(std::move(job));
                more = false;
                break;
            }
            TBlockJob *queued = job.get();
            inFlight.push_back(std::move(job));
            {
                std::lock_guard<std::mutex> lock(m_mutex);
                m_tasks.push_back({queued, &work});
            }
            m_taskReady.notify_one();
        }
        if (inFlight.empty())
            return;
        TBlockJob &next = *inFlight.front();
        {
            std::unique_lock<std::mutex> lock(m_mutex);
            // Blocks are consumed strictly in production order, so a later block that finishes
            // first waits. A stored error is rethrown here, on the caller's thread.
            m_taskDone.wait(lock, [&next] { return next.Done; });
        }
        if (next.Error)
            std::rethrow_exception(next.Error);
        consume(next);
        m_spare.push_back(std::move(inFlight.front()));
        inFlight.pop_front();
    }
}

void TBlockPipeline::drain(std::deque<std::unique_ptr<TBlockJob>> &inFlight)
{
    std::unique_lock<std::mutex> lock(m_mutex);
    // Blocks no worker has started are simply dropped; the others are waited for, as they
    // write into buffers this run owns.
    std::erase_if(m_tasks, [](const Task &task) {
        // Marking dropped tasks Done lets the wait below finish for jobs that no worker will pick
        // up.
        task.job->Done = true;
        return true;
    });
    m_taskDone.wait(lock, [&inFlight] {
        return std::all_of(inFlight.begin(), inFlight.end(),
                           [](const std::unique_ptr<TBlockJob> &job) { return job->Done; });
    });
    lock.unlock();
    for (auto &job : inFlight)
        m_spare.push_back(std::move(job));
    inFlight.clear();
}
