// bench_directory: how the archive directory copes with very large listings. It pushes N
// synthetic entries through TCakDir2::AddListedEntry, then sorts them by name and by size, and
// reports the seconds of each step, the memory per entry and how the time scales from 100,000
// to 1,000,000 entries.
//
// Usage: bench_directory                 runs both sizes, each in a fresh child process
//        bench_directory --entries N     measures one size and prints one RESULT line

#include "engine/CakDir2.h"

#include <QCoreApplication>
#include <QFile>
#include <QProcess>
#include <QStringList>
#include <chrono>
#include <cmath>
#include <cstdio>
#include <random>
#include <vector>

namespace {

using Clock = std::chrono::steady_clock;

// Uses the steady clock, which changes to the wall clock do not move; every timed step in measure
// uses it.
double secondsSince(Clock::time_point start)
{
    return std::chrono::duration<double>(Clock::now() - start).count();
}

// A field of /proc/self/status in bytes (VmRSS, VmHWM).
qint64 statusBytes(const char *field)
{
    // Reads the whole status file and returns the first line that starts with "field:", turning
    // its kB figure into bytes. For example, "VmRSS:   51200 kB" gives 52,428,800. It returns -1
    // when the file cannot be opened or no line matches.
    QFile status(QStringLiteral("/proc/self/status"));
    if (!status.open(QIODevice::ReadOnly))
        return -1;
    const QByteArray key = QByteArray(field) + ':';
    for (const QByteArray &line : status.readAll().split('\n')) {
        if (line.startsWith(key))
            return line.mid(key.size()).trimmed().split(' ').first().toLongLong() * 1024;
    }
    return -1;
}

// The synthetic archive: 50 folders, a few hundred extensions, sizes spread over eight orders
// of magnitude, times over 25 years, CRC text.
class EntryMaker
{
public:
    // Builds the pools that make draws from: 56 common extensions plus 240 numbered ones (296 in
    // all), 50 folders from 5 top folders times 10 subfolders, and 14 name stems. Both counts go
    // out with every result.
    EntryMaker()
    {
        const char *real[] = {".txt",  ".doc", ".pdf", ".jpg", ".png", ".gif", ".bmp",  ".wav",
                              ".mp3",  ".ogg", ".avi", ".mkv", ".exe", ".dll", ".so",   ".c",
                              ".h",    ".cpp", ".hpp", ".py",  ".js",  ".css", ".html", ".xml",
                              ".json", ".ini", ".cfg", ".log", ".bsp", ".mdl", ".lmp",  ".wad",
                              ".pak",  ".zip", ".rar", ".7z",  ".tar", ".gz",  ".iso",  ".ttf",
                              ".svg",  ".psd", ".xcf", ".tga", ".dds", ".csv", ".md",   ".rtf",
                              ".odt",  ".ods", ".sql", ".db",  ".bak", ".tmp", ".dat",  ".bin"};
        for (const char *ext : real)
            m_extensions.append(QString::fromLatin1(ext));
        // Numbered volume and backup extensions make up the rest (".r00", ".001", ".b12" ...).
        for (const char prefix : {'r', 'b', 'v'}) {
            // n runs from 0 to 79 and is padded to two digits, so each prefix gives ".r00" to
            // ".r79".
            for (int n = 0; n < 80; ++n)
                m_extensions.append(
                    QStringLiteral(".%1%2").arg(QChar(prefix)).arg(n, 2, 10, QChar('0')));
        }
        const char *top[] = {"data", "src", "docs", "assets", "maps"};
        const char *sub[] = {"textures", "sound", "include", "lib",     "images",
                             "levels",   "fonts", "config",  "scripts", "misc"};
        // Each folder ends in "/", as in "data/textures/".
        for (const char *t : top) {
            for (const char *s : sub)
                m_folders.append(QStringLiteral("%1/%2/").arg(QLatin1String(t), QLatin1String(s)));
        }
        const char *stems[] = {"readme", "texture", "level", "sound",  "player", "module", "report",
                               "image",  "backup",  "notes", "config", "shader", "model",  "track"};
        for (const char *stem : stems)
            m_stems.append(QString::fromLatin1(stem));
    }

    int extensionCount() const { return int(m_extensions.size()); }
    int folderCount() const { return int(m_folders.size()); }

    // One synthetic listing row, holding the values that AddListedEntry takes.
    struct Entry
    {
        QString folder;
        QString name;
        quint64 size;
        qint64 packed;
        TDateTime time;
        QString crc;
    };

    // Entry i; every entry has a distinct name.
    Entry make(int i)
    {
        // The folder, stem and extension are random draws, but the entry number i sits inside the
        // name, so names differ even when all three draws repeat. Entry 7 might be "sound_7.r12",
        // for example.
        Entry e;
        e.folder = m_folders.at(int(m_random() % quint32(m_folders.size())));
        e.name = m_stems.at(int(m_random() % quint32(m_stems.size()))) + QLatin1Char('_') +
                 QString::number(i) +
                 m_extensions.at(int(m_random() % quint32(m_extensions.size())));
        // The size is log-uniform: u in [0, 1) gives exp(u·ln 1e8) = 1e8^u. So u = 0.5 yields
        // 10,000 bytes, and sizes spread evenly over the orders of magnitude from 1 byte to 1e8.
        e.size = quint64(std::exp(m_uniform(m_random) * std::log(1e8)));
        // The packed size is 10% to 100% of the size. For example, 10,000 bytes with u = 0.5 gives
        // 5,500.
        e.packed = qint64(double(e.size) * (0.1 + 0.9 * m_uniform(m_random)));
        e.time = 36526.0 + m_uniform(m_random) * 9131.0; // 2000 to 2025
        // Eight uppercase hex digits, padded with zeros on the left, so 0x1a2b gives "00001A2B".
        e.crc = QStringLiteral("%1").arg(quint32(m_random()), 8, 16, QChar('0')).toUpper();
        return e;
    }

private:
    QStringList m_extensions;
    QStringList m_folders;
    QStringList m_stems;
    // The fixed seed makes every run produce the same entries, so runs are timed on equal input.
    std::mt19937 m_random{12345};
    std::uniform_real_distribution<double> m_uniform{0.0, 1.0};
};

// Runs in the child process. It builds count entries, lists them into a fresh directory, sorts
// twice and checks each order, then prints one RESULT line. A failed check returns 1, which the
// parent reports as a failed run.
int measure(int count)
{
    EntryMaker maker;

    // The input is made first, so that the listing time is the directory's alone.
    auto start = Clock::now();
    std::vector<EntryMaker::Entry> input;
    // Reserving once keeps vector growth out of the generate time.
    input.reserve(size_t(count));
    for (int i = 0; i < count; ++i)
        input.push_back(maker.make(i));
    const double generate = secondsSince(start);

    auto dir = std::make_unique<TCakDir2>();
    const QString archive = QStringLiteral("/bench/synthetic.zip");
    // Resident memory is read after the input exists, so the listed figure is the directory's
    // growth alone. The input stays alive through the sorts, so it is part of the peak.
    const qint64 rssBefore = statusBytes("VmRSS");

    start = Clock::now();
    for (const EntryMaker::Entry &e : input)
        dir->AddListedEntry(archive, e.folder, e.name, e.size, e.packed, false, e.time, e.crc);
    const double add = secondsSince(start);
    const qint64 rssListed = statusBytes("VmRSS");
    // Each input entry must have become one directory item; any other count stops the run before
    // the sorts are timed.
    if (dir->Count() != count) {
        std::fprintf(stderr, "bench_directory: %d entries listed, %d expected\n", dir->Count(),
                     count);
        return 1;
    }

    start = Clock::now();
    dir->Sort(true, _FName);
    const double sortName = secondsSince(start);
    // Each pair of neighbours must be in non-decreasing name order, compared without regard to
    // case. This check runs outside the timed span.
    for (int i = 1; i < dir->Count(); ++i) {
        if (dir->Items.at(i - 1).FileName.compare(dir->Items.at(i).FileName, Qt::CaseInsensitive) >
            0) {
            std::fprintf(stderr, "bench_directory: not in name order at %d\n", i);
            return 1;
        }
    }

    start = Clock::now();
    dir->Sort(true, _FSize);
    const double sortSize = secondsSince(start);
    // Sizes must not decrease; equal sizes may sit in either order.
    for (int i = 1; i < dir->Count(); ++i) {
        if (dir->Items.at(i - 1).Size > dir->Items.at(i).Size) {
            std::fprintf(stderr, "bench_directory: not in size order at %d\n", i);
            return 1;
        }
    }
    // VmHWM is the high-water mark of the whole process, which is why each size gets its own
    // process.
    const qint64 peak = statusBytes("VmHWM");

    // Ten space-separated fields in a fixed order, which runChild reads by position. The two
    // memory figures are growth from rssBefore.
    std::printf("RESULT %d %.4f %.4f %.4f %.4f %lld %lld %d %d\n", count, generate, add, sortName,
                sortSize, static_cast<long long>(rssListed - rssBefore),
                static_cast<long long>(peak - rssBefore), maker.extensionCount(),
                maker.folderCount());
    return 0;
}

// The byte fields are doubles, so dividing by count in main gives fractional bytes per entry.
struct Result
{
    int count = 0;
    double generate = 0, add = 0, sortName = 0, sortSize = 0;
    double listedBytes = 0, peakBytes = 0;
    int extensions = 0, folders = 0;
};

// Runs this same executable again with --entries N and waits with no time limit; the child's
// stderr passes straight through. It fails on a nonzero exit code, or unless the trimmed stdout is
// exactly ten fields led by RESULT.
bool runChild(int count, Result &result)
{
    QProcess child;
    child.setProcessChannelMode(QProcess::ForwardedErrorChannel);
    child.start(QCoreApplication::applicationFilePath(),
                {QStringLiteral("--entries"), QString::number(count)});
    if (!child.waitForFinished(-1) || child.exitCode() != 0)
        return false;
    const QList<QByteArray> fields = child.readAllStandardOutput().trimmed().split(' ');
    if (fields.size() != 10 || fields.first() != "RESULT")
        return false;
    result.count = fields[1].toInt();
    result.generate = fields[2].toDouble();
    result.add = fields[3].toDouble();
    result.sortName = fields[4].toDouble();
    result.sortSize = fields[5].toDouble();
    result.listedBytes = fields[6].toDouble();
    result.peakBytes = fields[7].toDouble();
    result.extensions = fields[8].toInt();
    result.folders = fields[9].toInt();
    return true;
}

const char *verdict(bool met)
{
    return met ? "met" : "MISSED";
}

} // namespace

int main(int argc, char **argv)
{
    QCoreApplication app(argc, argv);
    const QStringList arguments = QCoreApplication::arguments();
    // Child mode needs exactly "--entries N"; a non-numeric N becomes 0 through toInt.
    if (arguments.size() == 3 && arguments.at(1) == QLatin1String("--entries"))
        return measure(arguments.at(2).toInt());

    std::vector<Result> results;
    // Sizes run small first, then large, so main reads front() as the 100,000 run and back() as
    // the 1,000,000 run.
    for (const int count : {100000, 1000000}) {
        Result result;
        if (!runChild(count, result)) {
            std::fprintf(stderr, "bench_directory: the run with %d entries failed\n", count);
            return 1;
        }
        results.push_back(result);
    }

    std::printf("%d folders, %d extensions; each size measured in a fresh process\n\n",
                results.front().folders, results.front().extensions);
    std::printf("%10s %12s %12s %12s %12s %14s %14s\n", "entries", "input s", "list s",
                "sort name s", "sort size s", "B/entry listed", "B/entry peak");
    for (const Result &r : results) {
        std::printf("%10d %12.3f %12.3f %12.3f %12.3f %14.0f %14.0f\n", r.count, r.generate, r.add,
                    r.sortName, r.sortSize, r.listedBytes / r.count, r.peakBytes / r.count);
    }
    const Result &small = results.front();
    const Result &large = results.back();
    // Each ratio is the large run's time over the small run's, and linear work gives 10x. The 12x
    // allowance used below equals the growth of n·log n here: 10 × log(1e6)/log(1e5) = 10 × 6/5 =
    // 12.
    const double listScale = large.add / small.add;
    const double nameScale = large.sortName / small.sortName;
    const double sizeScale = large.sortSize / small.sortSize;
    std::printf("\n10x entries: list %.2fx, sort by name %.2fx, sort by size %.2fx the time\n",
                listScale, nameScale, sizeScale);
    std::printf("\n(list s is AddListedEntry alone; input s is making the entries beforehand;\n"
                " the peak includes the input kept in memory)\n");
    std::printf("targets:\n");
    std::printf("  list 1M entries < 2 s            %.3f s  %s\n", large.add,
                verdict(large.add < 2.0));
    std::printf("  sort 1M by name < 2 s            %.3f s  %s\n", large.sortName,
                verdict(large.sortName < 2.0));
    std::printf("  sort 1M by size < 2 s            %.3f s  %s\n", large.sortSize,
                verdict(large.sortSize < 2.0));
    // Compares the large run's peak bytes per entry with 1,024. For example, 700,000,000 bytes
    // over 1,000,000 entries is 700 B, which meets the target.
    std::printf("  peak memory < 1 KB per entry     %.0f B  %s\n", large.peakBytes / large.count,
                verdict(large.peakBytes / large.count < 1024.0));
    std::printf("  10x entries <= 12x time (list)   %.2fx  %s\n", listScale,
                verdict(listScale <= 12.0));
    std::printf("  10x entries <= 12x time (sorts)  %.2fx / %.2fx  %s\n", nameScale, sizeScale,
                verdict(nameScale <= 12.0 && sizeScale <= 12.0));
    return 0;
}
