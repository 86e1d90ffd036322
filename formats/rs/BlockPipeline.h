#pragma once
// TBlockPipeline: runs the blocks of one member through worker threads and hands them back in
// their order. The calling thread reads (produce) and writes (consume); the workers do the
// block work, each with a worker number of its own, so that each uses its own buffers. At
// most twice as many blocks as workers are in flight, so memory does not grow with the member.
//
// An error raised while a block is produced or worked on is raised on the calling thread when
// that block's turn comes, after the blocks before it have been consumed: whatever the number
// of workers, the same blocks are written before an error ends the run. With one worker
// everything runs on the calling thread, block after block.

#include "formats/rs/BlockJob.h"

#include <condition_variable>
#include <deque>
#include <functional>
#include <memory>
#include <mutex>
#include <thread>
#include <vector>

class TBlockPipeline
{
public:
    // KESTRA_RS_WORKERS when it holds a number from 1 up, else the number of cores.
    static int DefaultWorkers();

    explicit TBlockPipeline(int workers);
    ~TBlockPipeline();
    TBlockPipeline(const TBlockPipeline &) = delete;
    TBlockPipeline &operator=(const TBlockPipeline &) = delete;

    int Workers() const { return m_workers; }
    int MaxInFlight() const { return 2 * m_workers; }

    // produce fills the next block and answers false when there is none; work(block, worker)
    // runs on a worker (worker from 0 to Workers() - 1); consume takes the blocks in order.
    using Produce = std::function<bool(TBlockJob &)>;
    using Work = std::function<void(TBlockJob &, int worker)>;
    using Consume = std::function<void(TBlockJob &)>;
    void Run(const Produce &produce, const Work &work, const Consume &consume);

private:
    struct Task
    {
        TBlockJob *job;
        const Work *work;
    };

    void workerLoop(int worker);
    // Takes the queued blocks back and waits for those being worked on.
    void drain(std::deque<std::unique_ptr<TBlockJob>> &inFlight);

    int m_workers;
    std::vector<std::thread> m_threads;
    std::mutex m_mutex;
    std::condition_variable m_taskReady;
    std::condition_variable m_taskDone;
    std::deque<Task> m_tasks;
    bool m_quit = false;
    // Blocks kept between runs, so that their buffers are reused.
    std::vector<std::unique_ptr<TBlockJob>> m_spare;
};
