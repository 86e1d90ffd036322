// Blocks compressed and expanded on several worker threads: the archive's bytes, the expanded
// files, the questions and the log lines must be those of one worker, also for damaged blocks.
// Small blocks (recorded in the end record) make many blocks from small inputs.

#include "formats/rs/ArchiveManager.h"
#include "formats/rs/BlockPipeline.h"
#include "platform/ScriptedPrompts.h"
#include "tests/support/TestSupport.h"

#include <QDir>
#include <QTemporaryDir>
#include <QtEndian>
#include <atomic>
#include <functional>
#include <gtest/gtest.h>
#include <random>
#include <thread>

using TestSupport::readFile;
using TestSupport::writeFile;

namespace {

constexpr int ManyWorkers = 4;

QByteArray textLike(int n, unsigned seed)
{
    std::mt19937 rng(seed);
    static const char *words[] = {"block ",  "sorting ", "archive ", "the ", "of ",
                                  "worker ", "thread ",  "order ",   "\n",   "bytes "};
    QByteArray b;
    while (b.size() < n)
        b += words[rng() % 10];
    b.truncate(n);
    return b;
}

QByteArray noise(int n, unsigned seed)
{
    std::mt19937 rng(seed);
    QByteArray b(n, 0);
    for (char &c : b)
        c = char(rng());
    return b;
}

// What one extraction did, to compare between worker counts.
struct Outcome
{
    QString error; // the exception's text, empty when none
    QByteArray output;
    QStringList log;
    QStringList questions;
    int count = 0;

    bool operator==(const Outcome &) const = default;
};

class RsParallel : public ::testing::Test
{
protected:
    void SetUp() override { Prompts::set(&m_prompts); }
    void TearDown() override { Prompts::set(nullptr); }

    QString source(const QString &name) const { return m_tmp.filePath("src/") + name; }

    // Writes the files and adds them, one AddFiles call per group, to a new archive.
    QByteArray compress(const QString &archive, const std::vector<QStringList> &groups, int workers,
                        int blockSize)
    {
        QFile::remove(archive);
        TArchiveManager manager;
        manager.SetWorkers(workers);
        manager.SetBlockSize(blockSize);
        manager.OpenArchive(archive, false);
        for (const QStringList &names : groups)
            EXPECT_EQ(manager.AddFiles(names, m_tmp.filePath("src")), names.size());
        manager.CloseArchive();
        return readFile(archive);
    }

    Outcome extract(const QString &archive, int workers)
    {
        Outcome outcome;
        const QString folder = m_tmp.filePath(QStringLiteral("out%1/").arg(workers));
        QDir(folder).removeRecursively();
        QDir().mkpath(folder);
        m_prompts.asked.clear();
        TArchiveManager manager;
        manager.SetWorkers(workers);
        manager.OnAddLog = [&](void *, const QString &text) { outcome.log << text; };
        manager.ExtractFolder = folder;
        qint64 bytes = 0;
        try {
            manager.OpenArchive(archive, false);
            std::vector<const TCentralFileHeader *> headers;
            for (int i = 0; i < manager.ArchiveFile->CentralDir().Count(); ++i)
                headers.push_back(&manager.ArchiveFile->CentralDir()[i]);
            manager.ExtractFiles(headers, outcome.count, bytes);
        } catch (const KestraError &e) {
            outcome.error = e.message();
        }
        // The folder differs between worker counts; the rest of each line must not.
        for (QString &line : outcome.log)
            line.replace(folder, QStringLiteral("OUT/"));
        for (const QString &name : QDir(folder).entryList(QDir::Files, QDir::Name))
            outcome.output += name.toUtf8() + ':' + readFile(folder + name) + '\n';
        for (const auto &q : m_prompts.asked)
            outcome.questions << q.text;
        return outcome;
    }

    ScriptedPrompts m_prompts;
    QTemporaryDir m_tmp;
};

TEST_F(RsParallel, ArchiveBytesAndExpansionMatchOneWorker)
{
    QDir().mkpath(m_tmp.filePath("src"));
    struct Case
    {
        const char *what;
        std::vector<std::pair<QString, QByteArray>> files;
        std::vector<QStringList> groups; // AddFiles calls
        int blockSize;
    };
    const std::vector<Case> cases = {
        {"empty file", {{"empty", {}}}, {{"empty"}}, 1000},
        {"one byte", {{"one", "x"}}, {{"one"}}, 1000},
        {"many blocks", {{"text", textLike(97000, 1)}}, {{"text"}}, 1000},
        {"blocks of one byte", {{"tiny", textLike(300, 2)}}, {{"tiny"}}, 1},
        {"incompressible", {{"noise", noise(60000, 3)}}, {{"noise"}}, 2048},
        {"several files in two adds",
         {{"a", textLike(20000, 4)}, {"b", {}}, {"c", noise(7000, 5)}, {"d", textLike(33333, 6)}},
         {{"a", "b"}, {"c", "d"}},
         1500},
        {"full-size blocks", {{"large", textLike(1000000, 7)}}, {{"large"}}, 409600},
    };
    for (const Case &c : cases) {
        for (const auto &[name, bytes] : c.files)
            writeFile(source(name), bytes);
        const QString archive = m_tmp.filePath("parallel.rs");
        const QByteArray one = compress(archive, c.groups, 1, c.blockSize);
        for (int workers : {2, ManyWorkers}) {
            EXPECT_TRUE(compress(archive, c.groups, workers, c.blockSize) == one)
                << c.what << ", " << workers << " workers";
            // The end record keeps the block size the members were cut with.
            TArchiveFile file(archive, true);
            EXPECT_EQ(file.CentralDir().BlockSize(), quint32(c.blockSize)) << c.what;
        }
        const Outcome expected = extract(archive, 1);
        EXPECT_TRUE(expected.error.isEmpty()) << c.what << ": " << expected.error.toStdString();
        EXPECT_EQ(expected.count, int(c.files.size())) << c.what;
        for (const auto &[name, bytes] : c.files)
            EXPECT_TRUE(expected.output.contains(name.toUtf8() + ':' + bytes + '\n')) << c.what;
        for (int workers : {2, ManyWorkers})
            EXPECT_TRUE(extract(archive, workers) == expected) << c.what << ", " << workers;
        EXPECT_TRUE(m_prompts.asked.isEmpty()) << c.what;
        for (const auto &[name, bytes] : c.files)
            QFile::remove(source(name));
    }
}

// One member of 40 blocks with block 17 damaged in several ways: with any number of workers the
// same blocks are written, the same questions asked, the same lines logged and the same error
// ends the extraction.
TEST_F(RsParallel, DamagedBlockInTheMiddleBehavesAsWithOneWorker)
{
    constexpr int BlockSize = 2000;
    constexpr int Damaged = 17;
    QDir().mkpath(m_tmp.filePath("src"));
    const QByteArray data = textLike(40 * BlockSize, 11);
    writeFile(source("data.txt"), data);
    const QString archive = m_tmp.filePath("good.rs");
    const QByteArray good = compress(archive, {{"data.txt"}}, 1, BlockSize);

    // Offsets of the block headers, walked through their PackedSize fields.
    std::vector<int> blocks;
    for (int at = 4; blocks.size() < 40;
         at += 20 + qFromLittleEndian<quint32>(good.constData() + at + 8))
        blocks.push_back(at);
    const int header = blocks[Damaged];
    const int bits = header + 20;
    const int bitsSize = blocks[Damaged + 1] - bits;

    const auto setLong = [](QByteArray &b, int at, quint32 value) {
        qToLittleEndian(value, b.data() + at);
    };
    struct Case
    {
        const char *what;
        std::function<void(QByteArray &)> damage;
        // -1: all blocks are written and the CRC question comes once; else the error ends the
        // extraction after this many bytes.
        int bytesWritten;
    };
    const std::vector<Case> cases = {
        {"wrong CRC", [&](QByteArray &b) { setLong(b, header + 4, 0x12345678); }, -1},
        {"signature", [&](QByteArray &b) { b[header] = 'X'; }, Damaged * BlockSize},
        {"primary index", [&](QByteArray &b) { setLong(b, header + 12, 0xFFFFFFF0u); },
         Damaged * BlockSize},
        {"packed size beyond any block",
         [&](QByteArray &b) { setLong(b, header + 8, 0x7FFFFFFFu); }, Damaged * BlockSize},
        // Whatever these decode to, both worker counts must agree (checked below).
        {"packed bits overwritten",
         [&](QByteArray &b) {
             for (int i = bitsSize / 3; i < bitsSize / 3 + 16; ++i)
                 b[bits + i] = char(0xA5 ^ i);
         },
         -2},
        {"packed bits cut short",
         [&](QByteArray &b) { setLong(b, header + 8, quint32(bitsSize / 2)); }, -2},
    };
    for (const Case &c : cases) {
        QByteArray bad = good;
        c.damage(bad);
        const QString path = m_tmp.filePath("bad.rs");
        writeFile(path, bad);
        const Outcome one = extract(path, 1);
        for (int workers : {2, ManyWorkers}) {
            const Outcome many = extract(path, workers);
            EXPECT_EQ(many.error, one.error) << c.what << ", " << workers;
            EXPECT_TRUE(many.output == one.output) << c.what << ", " << workers;
            EXPECT_EQ(many.log, one.log) << c.what << ", " << workers;
            EXPECT_EQ(many.questions, one.questions) << c.what << ", " << workers;
            EXPECT_EQ(many.count, one.count) << c.what << ", " << workers;
        }
        const QByteArray written = one.output.mid(9, one.output.size() - 10); // "data.txt:" .. "\n"
        if (c.bytesWritten == -1) {
            EXPECT_TRUE(one.error.isEmpty()) << c.what;
            EXPECT_EQ(one.questions, QStringList{"CRC does not match!"}) << c.what;
            EXPECT_TRUE(
                one.log.contains(QStringLiteral("ArchiveMan: Block %1 Expand Error.").arg(Damaged)))
                << c.what;
            EXPECT_TRUE(written == data) << c.what;
        } else if (c.bytesWritten >= 0) {
            EXPECT_FALSE(one.error.isEmpty()) << c.what;
            EXPECT_TRUE(written == data.left(c.bytesWritten)) << c.what;
        } else {
            // A decode error or a CRC mismatch; either way the blocks before are intact.
            EXPECT_TRUE(!one.error.isEmpty() || one.questions.contains("CRC does not match!"))
                << c.what;
            EXPECT_TRUE(written.left(Damaged * BlockSize) == data.left(Damaged * BlockSize))
                << c.what;
        }
    }
}

// The pipeline on its own: blocks come back in order, no more than MaxInFlight are read ahead
// of the one written, and an error in block k is raised after blocks 0..k-1 were written,
// whether it comes from reading the block or from working on it.
TEST(RsBlockPipeline, OrderBoundAndErrors)
{
    struct Case
    {
        int workers;
        int failAt; // -1: no failure
        bool inProduce;
    };
    const std::vector<Case> cases = {{1, -1, false}, {3, -1, false}, {3, 5, false}, {3, 5, true},
                                     {4, 0, false},  {2, 0, true},   {1, 7, false}, {1, 7, true}};
    for (const Case &c : cases) {
        TBlockPipeline pipeline(c.workers);
        constexpr int Blocks = 60;
        int produced = 0;
        std::vector<int> consumed;
        int mostAhead = 0;
        std::atomic<int> maxWorker{0};
        QString error;
        try {
            pipeline.Run(
                [&](TBlockJob &job) {
                    if (produced == Blocks)
                        return false;
                    if (c.inProduce && produced == c.failAt)
                        throw EInOutError(QStringLiteral("read %1").arg(produced));
                    job.Bytes.assign(1, quint8(produced));
                    ++produced;
                    mostAhead = std::max(mostAhead, produced - int(consumed.size()));
                    return true;
                },
                [&](TBlockJob &job, int worker) {
                    int seen = maxWorker.load();
                    while (worker > seen && !maxWorker.compare_exchange_weak(seen, worker)) {
                    }
                    if (!c.inProduce && job.Bytes[0] == c.failAt)
                        throw ECorruptBlock(QStringLiteral("work %1").arg(job.Bytes[0]));
                    job.Bits.assign(1, quint8(job.Bytes[0] * 3));
                },
                [&](TBlockJob &job) { consumed.push_back(job.Bits[0] / 3); });
        } catch (const KestraError &e) {
            error = e.message();
        }
        const int expectedCount = c.failAt < 0 ? Blocks : c.failAt;
        ASSERT_EQ(int(consumed.size()), expectedCount) << c.workers << " " << c.failAt;
        for (int k = 0; k < expectedCount; ++k)
            EXPECT_EQ(consumed[size_t(k)], k);
        EXPECT_EQ(error,
                  c.failAt < 0
                      ? QString()
                      : QStringLiteral("%1 %2").arg(c.inProduce ? "read" : "work").arg(c.failAt));
        EXPECT_LE(mostAhead, pipeline.MaxInFlight());
        EXPECT_LT(maxWorker.load(), c.workers);
    }
}

TEST(RsBlockPipeline, WorkerCountFromEnvironment)
{
    const QByteArray saved = qgetenv("KESTRA_RS_WORKERS");
    const int cores = int(std::max(1u, std::thread::hardware_concurrency()));
    const std::vector<std::pair<const char *, int>> cases = {
        {"3", 3}, {"1", 1}, {"0", cores}, {"-2", cores}, {"two", cores}, {"", cores}};
    for (const auto &[text, expected] : cases) {
        qputenv("KESTRA_RS_WORKERS", text);
        EXPECT_EQ(TBlockPipeline::DefaultWorkers(), expected) << text;
    }
    if (saved.isNull())
        qunsetenv("KESTRA_RS_WORKERS");
    else
        qputenv("KESTRA_RS_WORKERS", saved);
}

} // namespace
