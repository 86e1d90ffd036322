// .RS compression benchmark: compresses and expands each input with the archive manager on one
// worker and on W workers, with bzip2 (-9 / -d) and with lbzip2 on W threads (-9 -n W / -d -n
// W) in the same run, taking turns so that load on the machine falls on all of them, and
// prints throughput, compressed size, the speed ratios and the peak memory of every step. Each
// step runs in its own child process (this program with --child-...), so wait4() gives that
// step's CPU time and peak resident memory alone. The worker count reaches the children
// through KESTRA_RS_WORKERS.
//
//   bench_rs [--runs N] [--workers W] [--no-fast-sorter] INPUT...

#include "formats/rs/ArchiveManager.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QString>
#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fcntl.h>
#include <spawn.h>
#include <string>
#include <sys/resource.h>
#include <sys/wait.h>
#include <thread>
#include <unistd.h>
#include <vector>

// The parent's environment, which is copied into each child's environment with KESTRA_RS_WORKERS
// replaced.
extern char **environ;

namespace {

// ---- child steps ------------------------------------------------------------------------------

int childCompress(const char *sorter, const char *input, const char *archive)
{
    // Deleting any earlier archive first means each run starts without the previous run's archive.
    QFile::remove(QString::fromLocal8Bit(archive));
    TArchiveManager manager;
    // "fast" and "divsufsort" map to their own sorters; any other name, including "divbwt",
    // selects DivBwt.
    manager.SetSorter(std::strcmp(sorter, "fast") == 0         ? TCompressor::Sorter::Fast
                      : std::strcmp(sorter, "divsufsort") == 0 ? TCompressor::Sorter::DivSufSort
                                                               : TCompressor::Sorter::DivBwt);
    manager.OpenArchive(QString::fromLocal8Bit(archive), false);
    const QFileInfo info(QString::fromLocal8Bit(input));
    // The input is added by its bare name, relative to its own folder. The child exits 0 only when
    // AddFiles returns 1.
    return manager.AddFiles({info.fileName()}, info.absolutePath()) == 1 ? 0 : 1;
}

int childExpand(const char *archive, const char *folder)
{
    // The output folder is emptied and made again, so the round-trip checks in main see only this
    // run's files.
    QDir(QString::fromLocal8Bit(folder)).removeRecursively();
    QDir().mkpath(QString::fromLocal8Bit(folder));
    TArchiveManager manager;
    manager.ExtractFolder = QString::fromLocal8Bit(folder) + QLatin1Char('/');
    manager.OpenArchive(QString::fromLocal8Bit(archive), false);
    // Collects pointers to every central-directory header, so ExtractFiles expands the whole
    // archive; success needs count to equal the number of headers.
    std::vector<const TCentralFileHeader *> headers;
    for (int i = 0; i < manager.ArchiveFile->CentralDir().Count(); ++i)
        headers.push_back(&manager.ArchiveFile->CentralDir()[i]);
    int count = 0;
    qint64 bytes = 0;
    manager.ExtractFiles(headers, count, bytes);
    return count == int(headers.size()) ? 0 : 1;
}

// ---- measuring --------------------------------------------------------------------------------

struct Measure
{
    double wall = 0; // seconds
    double cpu = 0;  // user + system seconds
    long peakKiB = 0;
};

// Runs argv with stdout sent to outFile (when given) and measures it; exits on failure.
// workers > 0 sets KESTRA_RS_WORKERS for the child.
Measure run(const std::vector<std::string> &args, const std::string &outFile = {}, int workers = 0)
{
    // Copies the environment minus any entry starting with the 18 characters "KESTRA_RS_WORKERS=",
    // then adds the requested count. With workers 0 the child runs with no such variable, as the
    // bzip2 and lbzip2 steps do.
    std::vector<std::string> envText;
    for (char **e = environ; *e; ++e)
        if (std::strncmp(*e, "KESTRA_RS_WORKERS=", 18) != 0)
            envText.push_back(*e);
    if (workers > 0)
        envText.push_back("KESTRA_RS_WORKERS=" + std::to_string(workers));
    std::vector<char *> env;
    for (std::string &e : envText)
        env.push_back(e.data());
    env.push_back(nullptr);

    std::vector<char *> argv;
    for (const std::string &a : args)
        argv.push_back(const_cast<char *>(a.c_str()));
    argv.push_back(nullptr);
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    // Sends stdout to outFile, created or truncated. This is how the -c output of bzip2 and lbzip2
    // becomes a file.
    if (!outFile.empty())
        posix_spawn_file_actions_addopen(&actions, 1, outFile.c_str(), O_WRONLY | O_CREAT | O_TRUNC,
                                         0644);
    const auto start = std::chrono::steady_clock::now();
    pid_t pid = 0;
    // posix_spawnp searches PATH, so bare names such as "bzip2" work. Any failure to start ends
    // the whole benchmark.
    if (posix_spawnp(&pid, argv[0], &actions, nullptr, argv.data(), env.data()) != 0) {
        std::fprintf(stderr, "bench_rs: cannot start %s\n", argv[0]);
        std::exit(1);
    }
    posix_spawn_file_actions_destroy(&actions);
    int status = 0;
    rusage usage{};
    // wait4 returns the resource use of this one child. On Linux, ru_maxrss is its peak resident
    // size in KiB, and its user plus system time is its own CPU time alone.
    wait4(pid, &status, 0, &usage);
    const auto end = std::chrono::steady_clock::now();
    // A signal or a nonzero exit ends the benchmark with status 1.
    if (!WIFEXITED(status) || WEXITSTATUS(status) != 0) {
        std::fprintf(stderr, "bench_rs: %s failed\n", argv[0]);
        std::exit(1);
    }
    Measure m;
    m.wall = std::chrono::duration<double>(end - start).count();
    m.cpu = double(usage.ru_utime.tv_sec + usage.ru_stime.tv_sec) +
            double(usage.ru_utime.tv_usec + usage.ru_stime.tv_usec) / 1e6;
    m.peakKiB = usage.ru_maxrss;
    return m;
}

// Keeps the fastest run of each step: load from other work only ever adds time.
void keepBest(Measure &best, const Measure &m, bool first)
{
    if (first) {
        best = m;
        return;
    }
    // The wall and CPU minima are taken separately, so they can come from different runs. For
    // example, walls of 2.1 and 1.9 with CPU times of 1.8 and 1.9 keep 1.9 s wall and 1.8 s CPU.
    // Peak memory keeps the largest run instead.
    best.wall = std::min(best.wall, m.wall);
    best.cpu = std::min(best.cpu, m.cpu);
    best.peakKiB = std::max(best.peakKiB, m.peakKiB);
}

// Files are equal only when both open, their sizes match and every 1 MiB chunk matches; a missing
// file counts as different.
bool sameFiles(const std::string &a, const std::string &b)
{
    QFile fa(QString::fromStdString(a)), fb(QString::fromStdString(b));
    if (!fa.open(QIODevice::ReadOnly) || !fb.open(QIODevice::ReadOnly) || fa.size() != fb.size())
        return false;
    while (!fa.atEnd())
        if (fa.read(1 << 20) != fb.read(1 << 20))
            return false;
    return true;
}

// QFileInfo reports 0 for a file that does not exist.
qint64 sizeOf(const std::string &file)
{
    return QFileInfo(QString::fromStdString(file)).size();
}

// MB/s divides the input bytes by CPU seconds, not wall seconds. For example, 100,000,000 bytes in
// 4 s of CPU prints 25.00 MB/s.
void printRow(const char *step, const Measure &m, qint64 bytes)
{
    std::printf("  %-26s %8.3f s wall %8.3f s cpu %8.2f MB/s %9.1f MiB peak\n", step, m.wall, m.cpu,
                double(bytes) / 1e6 / m.cpu, double(m.peakKiB) / 1024.0);
}

} // namespace

int main(int argc, char **argv)
{
    // The child modes are checked before the options are parsed, so a child never sees the
    // benchmark's options.
    if (argc == 5 && std::strcmp(argv[1], "--child-compress") == 0)
        return childCompress(argv[2], argv[3], argv[4]);
    if (argc == 4 && std::strcmp(argv[1], "--child-expand") == 0)
        return childExpand(argv[2], argv[3]);

    int runs = 3;
    // hardware_concurrency may return 0, so the default is at least one worker.
    int workers = int(std::max(1u, std::thread::hardware_concurrency()));
    bool fastSorter = true;
    std::vector<std::string> inputs;
    for (int i = 1; i < argc; ++i) {
        // An option missing its value, such as a trailing "--runs", is taken as an input file
        // name. A non-numeric value gives 0, which is raised to 1.
        if (std::strcmp(argv[i], "--runs") == 0 && i + 1 < argc)
            runs = std::max(1, std::atoi(argv[++i]));
        else if (std::strcmp(argv[i], "--workers") == 0 && i + 1 < argc)
            workers = std::max(1, std::atoi(argv[++i]));
        else if (std::strcmp(argv[i], "--no-fast-sorter") == 0)
            fastSorter = false;
        else
            inputs.push_back(argv[i]);
    }
    if (inputs.empty()) {
        std::fprintf(stderr,
                     "usage: bench_rs [--runs N] [--workers W] [--no-fast-sorter] INPUT...\n");
        return 2;
    }

    // mkdtemp replaces the XXXXXX in place, so afterwards work holds the name of the folder it
    // created.
    char work[] = "/tmp/bench-rs-XXXXXX";
    if (!mkdtemp(work))
        return 1;
    // Children run this same binary, found through /proc/self/exe.
    const std::string self =
        QFileInfo(QStringLiteral("/proc/self/exe")).canonicalFilePath().toStdString();
    const std::string dir = work;
    const std::string archive = dir + "/bench.rs";
    const std::string archiveOne = dir + "/bench1.rs";
    const std::string extractDir = dir + "/out";
    const std::string bz = dir + "/bench.bz2";
    const std::string bzOut = dir + "/bench.bzout";
    const std::string lbz = dir + "/bench.lbz2";
    const std::string lbzOut = dir + "/bench.lbzout";
    const std::string n = std::to_string(workers);

    double load[3] = {};
    getloadavg(load, 3);
    std::printf("bench_rs: best of %d runs per step; %d workers (rs) and threads (lbzip2 -n %d); "
                "%u cores; load average %.2f %.2f %.2f\n",
                runs, workers, workers, std::thread::hardware_concurrency(), load[0], load[1],
                load[2]);
    std::printf("single-thread ratios compare CPU seconds (wall in brackets); the ratios against "
                "lbzip2 compare wall seconds (CPU in brackets)\n");
    for (const std::string &input : inputs) {
        const qint64 size = sizeOf(input);
        const std::string expanded =
            extractDir + "/" + QFileInfo(QString::fromStdString(input)).fileName().toStdString();
        Measure rsC, rsC1, rsFast, rsTable, rsD, rsD1, bzC, bzD, lbzC, lbzD;
        // Each run alternates rs and the bzip2 tools step by step, so a burst of load falls on
        // several of them rather than on every run of one step.
        for (int r = 0; r < runs; ++r) {
            const bool first = r == 0;
            keepBest(rsC, run({self, "--child-compress", "divbwt", input, archive}, {}, workers),
                     first);
            keepBest(lbzC, run({"lbzip2", "-9", "-n", n, "-c", input}, lbz), first);
            keepBest(rsC1, run({self, "--child-compress", "divbwt", input, archiveOne}, {}, 1),
                     first);
            keepBest(bzC, run({"bzip2", "-9", "-c", input}, bz), first);
            // rsD expands the archive with all workers into extractDir. The check below runs
            // before rsD1 overwrites that same file.
            keepBest(rsD, run({self, "--child-expand", archive, extractDir}, {}, workers), first);
            keepBest(lbzD, run({"lbzip2", "-d", "-n", n, "-c", lbz}, lbzOut), first);
            if (!sameFiles(input, expanded)) {
                std::fprintf(stderr, "bench_rs: %s does not round-trip\n", input.c_str());
                return 1;
            }
            // rsD1 expands the same archive again on one worker, and its output is checked along
            // with the output of both tools.
            keepBest(rsD1, run({self, "--child-expand", archive, extractDir}, {}, 1), first);
            keepBest(bzD, run({"bzip2", "-d", "-c", bz}, bzOut), first);
            if (!sameFiles(input, expanded) || !sameFiles(input, bzOut) ||
                !sameFiles(input, lbzOut)) {
                std::fprintf(stderr, "bench_rs: %s does not round-trip\n", input.c_str());
                return 1;
            }
            // The archive written by W workers must match the one written by one worker byte for
            // byte.
            if (!sameFiles(archive, archiveOne)) {
                std::fprintf(stderr, "bench_rs: %d workers and one wrote different archives\n",
                             workers);
                return 1;
            }
        }
        // The sizes are read now because the sorter runs below write over the archive.
        const qint64 rsSize = sizeOf(archive);
        const qint64 bzSize = sizeOf(bz);
        if (fastSorter) {
            // The prefix-doubling sorter and the library's suffix table write the same archive;
            // only their speed is of interest (on one worker, as bzip2).
            for (int r = 0; r < runs; ++r) {
                keepBest(rsFast, run({self, "--child-compress", "fast", input, archive}, {}, 1),
                         r == 0);
                keepBest(rsTable,
                         run({self, "--child-compress", "divsufsort", input, archive}, {}, 1),
                         r == 0);
            }
            // Only the size is compared with rsSize, since each sorter run rewrites the same
            // archive path.
            if (sizeOf(archive) != rsSize) {
                std::fprintf(stderr, "bench_rs: the sorters wrote different archives\n");
                return 1;
            }
        }

        const std::string rsN = "rs compress, " + n + " workers";
        const std::string rsDN = "rs expand, " + n + " workers";
        const std::string lbzCN = "lbzip2 -9 -n " + n;
        const std::string lbzDN = "lbzip2 -d -n " + n;
        std::printf("\n%s: %lld bytes\n", input.c_str(), static_cast<long long>(size));
        printRow(rsN.c_str(), rsC, size);
        printRow(lbzCN.c_str(), lbzC, size);
        printRow("rs compress, 1 worker", rsC1, size);
        if (fastSorter) {
            printRow("rs compress (divsufsort)", rsTable, size);
            printRow("rs compress (TFastSorter)", rsFast, size);
        }
        printRow("bzip2 -9", bzC, size);
        printRow(rsDN.c_str(), rsD, size);
        printRow(lbzDN.c_str(), lbzD, size);
        printRow("rs expand, 1 worker", rsD1, size);
        printRow("bzip2 -d", bzD, size);
        std::printf("  size: rs %lld bytes (%.3f bits/byte), bzip2 -9 %lld bytes (%.3f bits/byte), "
                    "rs/bzip2 %.3f\n",
                    static_cast<long long>(rsSize), 8.0 * double(rsSize) / double(size),
                    static_cast<long long>(bzSize), 8.0 * double(bzSize) / double(size),
                    double(rsSize) / double(bzSize));
        // Each ratio puts the other tool's time over rs's time, so a value above 1.00 means rs was
        // faster. For example, lbzip2 at 3.0 s against rs at 2.0 s gives 1.50.
        std::printf("  compression speed, rs %d workers / lbzip2 -n %d: %.2f (%.2f)   target >= "
                    "1.00\n",
                    workers, workers, lbzC.wall / rsC.wall, lbzC.cpu / rsC.cpu);
        std::printf("  expansion speed,   rs %d workers / lbzip2 -n %d: %.2f (%.2f)   target >= "
                    "1.00\n",
                    workers, workers, lbzD.wall / rsD.wall, lbzD.cpu / rsD.cpu);
        // Against single-thread bzip2, the CPU ratio comes first with the wall ratio in brackets,
        // as the header line says.
        std::printf("  compression speed, rs 1 worker / bzip2 -9: %.2f (%.2f)   target >= 1.00\n",
                    bzC.cpu / rsC1.cpu, bzC.wall / rsC1.wall);
        if (fastSorter)
            std::printf("  compression speed, rs / bzip2 -9, with the divsufsort table: %.2f "
                        "(%.2f), with TFastSorter: %.2f (%.2f)\n",
                        bzC.cpu / rsTable.cpu, bzC.wall / rsTable.wall, bzC.cpu / rsFast.cpu,
                        bzC.wall / rsFast.wall);
        std::printf("  expansion speed,   rs 1 worker / bzip2 -d: %.2f (%.2f)   target >= 1.00\n",
                    bzD.cpu / rsD1.cpu, bzD.wall / rsD1.wall);
        // With --no-fast-sorter, rsFast and rsTable stay at 0 KiB and do not affect this maximum.
        const long peak1 = std::max({rsC1.peakKiB, rsFast.peakKiB, rsTable.peakKiB, rsD1.peakKiB});
        const long peakN = std::max(rsC.peakKiB, rsD.peakKiB);
        // The many-worker target grows by 16 MiB per worker, so 4 workers get 64 MiB.
        std::printf("  rs peak memory: 1 worker %.1f MiB (target < 16 MiB), %d workers %.1f MiB "
                    "(target < %d MiB)\n",
                    double(peak1) / 1024.0, workers, double(peakN) / 1024.0, 16 * workers);
    }
    // Removes the work folder with every archive and output in it; the error returns above leave
    // the folder in place.
    QDir(QString::fromStdString(dir)).removeRecursively();
    return 0;
}
