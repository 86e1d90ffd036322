#include "modules/unrar/UnarStream.h"

#include "modules/unrar/RarHeaders.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QStandardPaths>
#include <cerrno>
#include <csignal>
#include <fcntl.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>
#include <vector>
#include <zlib.h>

extern char **environ;

namespace UnRarModule {

namespace {

constexpr qint64 BlockSize = 1024 * 1024;
constexpr int PipeSize = 1024 * 1024;

} // namespace

UnarStream::UnarStream() = default;

UnarStream::~UnarStream()
{
    stop();
}

QString UnarStream::programPath()
{
    return QStandardPaths::findExecutable(QStringLiteral("unar"));
}

bool UnarStream::linkVolumes(const QStringList &volumes, bool newNumbering, QString &first)
{
    m_links =
        std::make_unique<QTemporaryDir>(QDir::tempPath() + QStringLiteral("/kestra-unar-XXXXXX"));
    if (!m_links->isValid())
        return false;
    // Names unar recognises as one set: set.rar, set.r00, ... or set.part1.rar, set.part2.rar, ...
    const int width = int(QString::number(volumes.size()).size());
    QString name = newNumbering && volumes.size() > 1
                       ? QStringLiteral("set.part%1.rar").arg(1, width, 10, QLatin1Char('0'))
                       : QStringLiteral("set.rar");
    name = m_links->path() + QLatin1Char('/') + name;
    first = name;
    for (const QString &volume : volumes) {
        const QString target = QFileInfo(volume).absoluteFilePath();
        if (::symlink(QFile::encodeName(target).constData(), QFile::encodeName(name).constData()) !=
            0)
            return false;
        name = nextVolumeName(name, newNumbering);
    }
    return true;
}

bool UnarStream::spawn(const QString &program, const QStringList &arguments)
{
    int fds[2];
    if (::pipe2(fds, O_CLOEXEC) != 0)
        return false;
    ::fcntl(fds[0], F_SETPIPE_SZ, PipeSize); // a smaller pipe only costs speed
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    // Standard output is the pipe; standard input and error are /dev/null, so unar never waits
    // for an answer and its words are not read.
    posix_spawn_file_actions_adddup2(&actions, fds[1], STDOUT_FILENO);
    posix_spawn_file_actions_addopen(&actions, STDIN_FILENO, "/dev/null", O_RDONLY, 0);
    posix_spawn_file_actions_addopen(&actions, STDERR_FILENO, "/dev/null", O_WRONLY, 0);
    std::vector<QByteArray> words = {QFile::encodeName(program)};
    for (const QString &argument : arguments)
        words.push_back(QFile::encodeName(argument));
    std::vector<char *> argv;
    for (QByteArray &word : words)
        argv.push_back(word.data());
    argv.push_back(nullptr);
    const int spawned =
        ::posix_spawn(&m_pid, words[0].constData(), &actions, nullptr, argv.data(), environ);
    posix_spawn_file_actions_destroy(&actions);
    ::close(fds[1]);
    if (spawned != 0) {
        m_pid = -1;
        ::close(fds[0]);
        return false;
    }
    m_pipe = fds[0];
    return true;
}

bool UnarStream::start(const QStringList &volumes, bool newNumbering, const QList<int> &indexes)
{
    stop();
    const QString program = programPath();
    if (program.isEmpty() || volumes.isEmpty() || indexes.isEmpty())
        return false;
    QString first;
    if (!linkVolumes(volumes, newNumbering, first))
        return false;
    // Quiet, data to standard output, no unpacking of archives found inside, files by index.
    QStringList arguments = {QStringLiteral("-q"),  QStringLiteral("-o"), QStringLiteral("-"),
                             QStringLiteral("-nr"), QStringLiteral("-i"), first};
    for (const int index : indexes)
        arguments << QString::number(index);
    if (!spawn(program, arguments)) {
        stop();
        return false;
    }
    m_indexes = indexes;
    m_next = 0;
    return true;
}

int UnarStream::nextIndex() const
{
    return m_pid > 0 && m_next < m_indexes.size() ? m_indexes[m_next] : -1;
}

qint64 UnarStream::readPipe(char *data, qint64 size)
{
    for (;;) {
        const ssize_t got = ::read(m_pipe, data, size_t(size));
        if (got >= 0)
            return got;
        if (errno != EINTR)
            return -1;
    }
}

bool UnarStream::endedCleanly()
{
    char extra;
    const bool drained = readPipe(&extra, 1) == 0;
    if (!drained)
        ::kill(m_pid, SIGKILL); // it would wait for us to read what it still has to write
    int status = 0;
    pid_t waited;
    do {
        waited = ::waitpid(m_pid, &status, 0);
    } while (waited < 0 && errno == EINTR);
    m_pid = -1;
    return drained && waited > 0 && WIFEXITED(status) && WEXITSTATUS(status) == 0;
}

UnarStream::Outcome UnarStream::readFile(quint64 size, quint32 &crc,
                                         const std::function<bool(const char *, size_t)> &sink)
{
    if (nextIndex() < 0)
        return Outcome::Failed;
    // One buffer serves every file of the stream. It is left uninitialised, so that only the
    // pages reads fill are touched: small files touch few of its 256.
    if (!m_buffer)
        m_buffer.reset(new char[size_t(BlockSize)]);
    char *buffer = m_buffer.get();
    uLong sum = crc32(0L, Z_NULL, 0);
    quint64 left = size;
    while (left > 0) {
        const qint64 got = readPipe(buffer, qint64(qMin<quint64>(left, quint64(BlockSize))));
        if (got <= 0) {
            stop();
            return Outcome::Failed;
        }
        sum = crc32(sum, reinterpret_cast<const Bytef *>(buffer), uInt(got));
        left -= quint64(got);
        if (!sink(buffer, size_t(got))) {
            stop();
            return Outcome::Stopped;
        }
    }
    crc = quint32(sum);
    ++m_next;
    // After the last file unar must end, with nothing more written and status 0.
    if (m_next == m_indexes.size()) {
        const bool clean = endedCleanly();
        stop();
        if (!clean)
            return Outcome::Failed;
    }
    return Outcome::Complete;
}

void UnarStream::stop()
{
    if (m_pid > 0) {
        ::kill(m_pid, SIGKILL);
        while (::waitpid(m_pid, nullptr, 0) < 0 && errno == EINTR) {
        }
        m_pid = -1;
    }
    if (m_pipe >= 0) {
        ::close(m_pipe);
        m_pipe = -1;
    }
    m_links.reset();
    m_indexes.clear();
    m_next = 0;
}

} // namespace UnRarModule
