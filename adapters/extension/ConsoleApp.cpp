/*
 * Starts a console program and gathers what it writes. checkProgram resolves the name and accepts
 * only regular files the user may execute that begin with "#!" or are ELF executables or shared
 * objects for the host's machine and word size. run prepares every byte the child needs before
 * forking. It starts the child on pipes in its own process group, or on a pseudo-terminal, and
 * learns of a failed exec through a close-on-exec pipe. It then polls the output, splits it into
 * lines, pumps events, honours stop requests and size limits, and finally waits for the child or
 * ends it. RunConsoleApp is a thin form of run for callers that need only the lines and the exit
 * code.
 */
#include "adapters/extension/ConsoleApp.h"

#include "adapters/extension/ConsoleLineSplitter.h"
#include "engine/KestraError.h"
#include "platform/EventPump.h"

#include <QDir>
#include <QElapsedTimer>
#include <QFileInfo>
#include <QStandardPaths>

#include <cerrno>
#include <csignal>
#include <cstring>
#include <elf.h>
#include <fcntl.h>
#include <optional>
#include <poll.h>
#include <pty.h>
#include <sys/prctl.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <termios.h>
#include <unistd.h>
#include <vector>

namespace ConsoleApp {
namespace {

#if defined(__x86_64__)
constexpr quint16 HostMachine = EM_X86_64;
#elif defined(__aarch64__)
constexpr quint16 HostMachine = EM_AARCH64;
#elif defined(__i386__)
constexpr quint16 HostMachine = EM_386;
#else
// On other CPUs no real ELF machine equals EM_NONE, so every ELF program is refused there.
constexpr quint16 HostMachine = EM_NONE;
#endif

QString systemError(int error)
{
    return QString::fromLocal8Bit(std::strerror(error));
}

// A file descriptor closed when it goes out of scope.
class Descriptor
{
public:
    Descriptor() = default;
    explicit Descriptor(int fd) : m_fd(fd) {}
    ~Descriptor() { reset(); }
    Descriptor(const Descriptor &) = delete;
    Descriptor &operator=(const Descriptor &) = delete;
    int get() const { return m_fd; }
    // forkpty writes the terminal descriptor straight into this slot; a descriptor already held
    // there is overwritten without being closed.
    int *receive() { return &m_fd; }
    void reset(int fd = -1)
    {
        if (m_fd >= 0)
            ::close(m_fd);
        m_fd = fd;
    }

private:
    int m_fd = -1;
};

struct Pipe
{
    Descriptor read;
    Descriptor write;
    void open()
    {
        int fds[2];
        // O_CLOEXEC keeps these ends out of the executed program. dup2 copies onto 0 to 2 do not
        // carry the flag, so the redirected streams survive exec.
        if (::pipe2(fds, O_CLOEXEC) != 0)
            throw EInOutError(systemError(errno));
        read.reset(fds[0]);
        write.reset(fds[1]);
    }
};

// Terminal settings for the pseudo-terminal: lines as typed, output line ends as CR LF, no echo.
termios terminalSettings()
{
    termios settings{};
    settings.c_iflag = ICRNL;
    settings.c_oflag = OPOST | ONLCR;
    settings.c_cflag = CS8 | CREAD;
    settings.c_lflag = ICANON | ISIG;
    // These are the usual control keys: Ctrl-C, Ctrl-\, DEL, Ctrl-U and Ctrl-D.
    settings.c_cc[VINTR] = 3;
    settings.c_cc[VQUIT] = 28;
    settings.c_cc[VERASE] = 127;
    settings.c_cc[VKILL] = 21;
    settings.c_cc[VEOF] = 4;
    // VMIN 1 with VTIME 0 makes a read in the child wait for at least one byte, with no timer.
    settings.c_cc[VMIN] = 1;
    settings.c_cc[VTIME] = 0;
    cfsetispeed(&settings, B38400);
    cfsetospeed(&settings, B38400);
    return settings;
}

int statusToExitCode(int status)
{
    if (WIFEXITED(status))
        return WEXITSTATUS(status);
    if (WIFSIGNALED(status))
        return 128 + WTERMSIG(status);
    return -1;
}

// The child's side after fork: only async-signal-safe calls until exec. A failure goes back as
// errno through the exec-error pipe.
[[noreturn]] void startChild(pid_t parent, int stdinFd, int stdoutFd, int stderrFd,
                             const char *folder, const char *path, char *const argv[], int errorFd,
                             bool ownGroup)
{
    ::prctl(PR_SET_PDEATHSIG, SIGKILL);
    // The parent may have died before prctl took effect; in that case no death signal would ever
    // come, so the child gives up at once.
    if (::getppid() != parent)
        _exit(127);
    // Only the pipe mode asks for its own group; a forkpty child already leads a new session.
    if (ownGroup)
        ::setpgid(0, 0);
    // Signals the parent ignores or blocks would be inherited across exec.
    sigset_t none;
    sigemptyset(&none);
    ::sigprocmask(SIG_SETMASK, &none, nullptr);
    ::signal(SIGPIPE, SIG_DFL);
    // A descriptor of -1 is left alone: in terminal mode forkpty has already tied stdout and
    // stderr to the terminal.
    if ((stdinFd >= 0 && ::dup2(stdinFd, 0) < 0) || (stdoutFd >= 0 && ::dup2(stdoutFd, 1) < 0) ||
        (stderrFd >= 0 && ::dup2(stderrFd, 2) < 0) || (folder && ::chdir(folder) != 0)) {
        const int error = errno;
        // The four errno bytes are the only thing ever written to this pipe; a successful exec
        // closes it with nothing written.
        [[maybe_unused]] ssize_t written = ::write(errorFd, &error, sizeof error);
        _exit(127);
    }
    ::execv(path, argv);
    const int error = errno;
    [[maybe_unused]] ssize_t written = ::write(errorFd, &error, sizeof error);
    _exit(127);
}

void endGroup(pid_t pid, int signal)
{
    // The child leads its own process group (or session): what it started ends with it.
    if (::kill(-pid, signal) != 0)
        ::kill(pid, signal);
}

// Waits for the child up to timeoutMs (negative: without limit); the exit code, or nullopt.
std::optional<int> waitChild(pid_t pid, int timeoutMs)
{
    QElapsedTimer timer;
    timer.start();
    for (;;) {
        int status = 0;
        // The wait polls every 5 ms instead of blocking, so a time limit can be kept.
        const pid_t done = ::waitpid(pid, &status, WNOHANG);
        if (done == pid)
            return statusToExitCode(status);
        // A waitpid failure other than EINTR gives -1 as the exit code, not nullopt, so callers
        // stop waiting.
        if (done < 0 && errno != EINTR)
            return -1;
        if (timeoutMs >= 0 && timer.elapsed() >= timeoutMs)
            return std::nullopt;
        ::usleep(5000);
    }
}

int endChild(pid_t pid)
{
    // SIGTERM first, a 2-second grace, then SIGKILL and an unbounded wait.
    endGroup(pid, SIGTERM);
    if (std::optional<int> code = waitChild(pid, 2000))
        return *code;
    endGroup(pid, SIGKILL);
    return waitChild(pid, -1).value_or(-1);
}

} // namespace

QString findProgram(const QString &program, const QString &baseFolder)
{
    if (program.isEmpty())
        return QString();
    QString path;
    // "7z" is searched on PATH, "/usr/bin/7z" is taken as given, and "bin/7z" is resolved under
    // baseFolder; the result is cleaned, or empty when nothing exists there.
    if (!program.contains(QLatin1Char('/')))
        path = QStandardPaths::findExecutable(program);
    else if (QDir::isAbsolutePath(program))
        path = program;
    else
        path = QDir(baseFolder).filePath(program);
    if (path.isEmpty() || !QFileInfo::exists(path))
        return QString();
    return QDir::cleanPath(path);
}

QString checkProgram(const QString &program, const QString &baseFolder)
{
    const QString path = findProgram(program, baseFolder);
    if (path.isEmpty())
        throw EInOutError(QStringLiteral("Could not find file %1").arg(program));
    const QByteArray local = QFile::encodeName(path);
    struct stat info;
    if (::stat(local.constData(), &info) != 0 || !S_ISREG(info.st_mode) ||
        ::access(local.constData(), X_OK) != 0)
        throw EInOutError(QStringLiteral("File is not executable"));

    QFile file(path);
    if (!file.open(QIODevice::ReadOnly))
        throw EInOutError(QStringLiteral("File is not executable"));
    // At most 64 bytes are read. A script is accepted on its "#!" alone, without the ELF checks.
    const QByteArray head = file.read(sizeof(Elf64_Ehdr));
    if (head.startsWith("#!"))
        return path;
    // 52 bytes, the smaller header, is the least that lets the fields below be read.
    if (!head.startsWith(ELFMAG) || head.size() < qsizetype(sizeof(Elf32_Ehdr)))
        throw EInOutError(QStringLiteral("Executable image is not a supported type"));
    // e_type and e_machine sit at the same places in both ELF classes.
    Elf32_Ehdr header;
    std::memcpy(&header, head.constData(), sizeof header);
    if (header.e_type != ET_EXEC && header.e_type != ET_DYN)
        throw EInOutError(QStringLiteral("File is not executable"));
    // A 32-bit program on a 64-bit host is refused, and so is the reverse.
    const unsigned char hostClass = sizeof(void *) == 8 ? ELFCLASS64 : ELFCLASS32;
    if (header.e_machine != HostMachine || header.e_ident[EI_CLASS] != hostClass)
        throw EInOutError(QStringLiteral("Executable image is not a supported type"));
    return path;
}

ConsoleResult run(const ConsoleRun &request, const QString &baseFolder)
{
    const QString path = checkProgram(request.program, baseFolder);

    // Everything the child needs is made before fork: after it, only plain system calls.
    const QByteArray pathBytes = QFile::encodeName(path);
    std::vector<QByteArray> argumentBytes;
    // argv[0] is the name as the caller gave it, while execv receives the resolved path.
    argumentBytes.push_back(QFile::encodeName(request.program));
    for (const QString &argument : request.arguments)
        argumentBytes.push_back(argument.toUtf8());
    std::vector<char *> argv;
    for (QByteArray &argument : argumentBytes)
        argv.push_back(argument.data());
    argv.push_back(nullptr);
    const QByteArray folderBytes = QFile::encodeName(request.workingFolder);
    // An empty working folder means no chdir: the child stays in the parent's folder.
    const char *folder = request.workingFolder.isEmpty() ? nullptr : folderBytes.constData();

    // stdin is /dev/null in both modes, so a program that asks for input reads end of file instead
    // of hanging.
    Descriptor nullInput(::open("/dev/null", O_RDONLY | O_CLOEXEC));
    if (nullInput.get() < 0)
        throw EInOutError(systemError(errno));
    Pipe execError;
    execError.open();
    Pipe output;
    Pipe errors;
    Descriptor terminal;
    const pid_t parent = ::getpid();
    pid_t pid = -1;
    if (request.pseudoTerminal) {
        termios settings = terminalSettings();
        winsize size{};
        size.ws_row = 24;
        size.ws_col = 80;
        // In terminal mode stdout and stderr share the terminal, so errors stay empty and
        // everything lands in output.
        pid = ::forkpty(terminal.receive(), nullptr, &settings, &size);
        if (pid == 0)
            startChild(parent, nullInput.get(), -1, -1, folder, pathBytes.constData(), argv.data(),
                       execError.write.get(), false);
        // Close-on-exec keeps the master side out of any later child.
        if (terminal.get() >= 0)
            ::fcntl(terminal.get(), F_SETFD, FD_CLOEXEC);
    } else {
        output.open();
        errors.open();
        pid = ::fork();
        if (pid == 0)
            startChild(parent, nullInput.get(), output.write.get(), errors.write.get(), folder,
                       pathBytes.constData(), argv.data(), execError.write.get(), true);
    }
    if (pid < 0)
        throw EInOutError(systemError(errno));
    // The parent's write ends must close, or the reads below would never see end of file; for the
    // exec pipe the first read would block forever.
    execError.write.reset();
    output.write.reset();
    errors.write.reset();

    // exec succeeded when the error pipe closes without a word.
    int childError = 0;
    ssize_t got;
    do
        got = ::read(execError.read.get(), &childError, sizeof childError);
    while (got < 0 && errno == EINTR);
    // Four bytes mean exec or setup failed. The child is reaped before the throw, so no zombie is
    // left.
    if (got == ssize_t(sizeof childError)) {
        waitChild(pid, -1);
        throw EInOutError(QStringLiteral("%1: %2").arg(path, systemError(childError)));
    }

    ConsoleResult result;
    ConsoleLineSplitter outputLines(result.output, request.onLine);
    QStringList errorList;
    ConsoleLineSplitter errorLines(errorList);
    const int outputFd = request.pseudoTerminal ? terminal.get() : output.read.get();
    const int errorFd = request.pseudoTerminal ? -1 : errors.read.get();
    bool outputOpen = true;
    bool errorOpen = errorFd >= 0;
    bool errorSeen = false;
    qint64 total = 0;
    QElapsedTimer sincePump;
    sincePump.start();
    char block[4096];
    std::optional<int> exitCode;

    while (outputOpen || errorOpen) {
        pollfd fds[2];
        int count = 0;
        if (outputOpen)
            fds[count++] = {outputFd, POLLIN, 0};
        if (errorOpen)
            fds[count++] = {errorFd, POLLIN, 0};
        // The 100 ms timeout keeps the stop and pump checks running while the child is silent.
        const int ready = ::poll(fds, nfds_t(count), 100);
        if (ready < 0 && errno != EINTR)
            break;
        for (int i = 0; i < count && ready > 0; ++i) {
            if (!fds[i].revents)
                continue;
            const bool isOutput = fds[i].fd == outputFd;
            // A hang-up also sets revents; the read then returns 0, or EIO on a terminal, and that
            // stream counts as closed.
            const ssize_t size = ::read(fds[i].fd, block, sizeof block);
            if (size < 0 && errno == EINTR)
                continue;
            if (size <= 0) {
                // A pseudo-terminal reports EIO once the child's side is closed.
                (isOutput ? outputOpen : errorOpen) = false;
                continue;
            }
            total += size;
            if (isOutput) {
                result.rawOutput.append(block, size);
                outputLines.addBytes(block, size);
            } else {
                errorSeen = true;
                errorLines.addBytes(block, size);
            }
        }
        // Events are pumped at most about every 100 ms, even while output pours in.
        if (sincePump.elapsed() >= 100) {
            EventPump::pump();
            sincePump.restart();
        }
        if (request.stopRequested && request.stopRequested()) {
            result.stopped = true;
            exitCode = endChild(pid);
            break;
        }
        // The byte limit counts both streams together, and the line limit counts output and error
        // lines together.
        if (total > request.maxOutputBytes ||
            result.output.size() + errorList.size() > request.maxOutputLines) {
            result.truncated = true;
            exitCode = endChild(pid);
            break;
        }
    }
    if (!exitCode) {
        // Both streams closing does not prove the child has exited: it gets 5 seconds, then it is
        // ended.
        exitCode = waitChild(pid, 5000);
        if (!exitCode)
            exitCode = endChild(pid);
    }
    // finish flushes a last line that had no line end.
    outputLines.finish();
    if (errorSeen) {
        errorLines.finish();
        // The empty line the end of the output leaves is not an error text.
        if (!errorList.isEmpty() && errorList.last().isEmpty())
            errorList.removeLast();
    }
    result.errors = errorList;
    result.exitCode = *exitCode;
    return result;
}

} // namespace ConsoleApp

int RunConsoleApp(const QString &program, const QStringList &parameters, QStringList &output,
                  const std::function<void(const QString &)> &callback)
{
    ConsoleRun request;
    request.program = program;
    request.arguments = parameters;
    request.onLine = callback;
    // Only the output lines are added to the caller's list; error lines are dropped.
    ConsoleResult result = ConsoleApp::run(request);
    output += result.output;
    return result.exitCode;
}
