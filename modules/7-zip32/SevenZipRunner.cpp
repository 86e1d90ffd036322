#include "modules/7-zip32/SevenZipRunner.h"

#include "modules/7-zip32/HeaderCache.h"
#include "platform/files/SafeReplace.h"

#include <QFileInfo>
#include <QProcess>
#include <QStandardPaths>
#include <QStringList>

#include <cerrno>
#include <charconv>
#include <csignal>
#include <cstring>
#include <fstream>
#include <sys/prctl.h>
#include <tuple>
#include <unistd.h>
#include <vector>

namespace SevenZipWork {
namespace {

QString fromUtf8(const std::string &text)
{
    return QString::fromUtf8(text.data(), qsizetype(text.size()));
}

// 7zz dies with us: a killed kestra must not leave it writing on for minutes.
void dieWithParent(QProcess &process)
{
    const pid_t parent = ::getpid();
    process.setChildProcessModifier([parent] {
        ::prctl(PR_SET_PDEATHSIG, SIGKILL);
        if (::getppid() != parent) // the parent died before the line above
            ::_exit(127);
    });
}

// Result of a finished 7zz run, from its exit status and its messages.
int resultOf(int exitCode, const QByteArray &messages)
{
    if (messages.contains("No space left on device") ||
        messages.contains("There is not enough space on the disk"))
        return ARCHIVER_DISK_SPACE;
    switch (exitCode) {
    case 0:
    case 1: // warnings only
        return ARCHIVER_OK;
    case 7:
        return ARCHIVER_COMMAND_NAME;
    case 8:
        return ARCHIVER_NO_MEMORY;
    case 255:
        return ARCHIVER_USER_CANCEL;
    default:
        break;
    }
    if (messages.contains("Wrong password") || messages.contains("encrypted"))
        return ARCHIVER_PASSWORD;
    if (messages.contains("Cannot open the file as archive") ||
        messages.contains("Can not open the file as archive"))
        return ARCHIVER_NOT_ARCHIVE;
    if (messages.contains("CRC Failed") || messages.contains("Data Error"))
        return ARCHIVER_FILE_CRC;
    if (messages.contains("No more files") || messages.contains("cannot find"))
        return ARCHIVER_NOT_EXIST;
    return ARCHIVER_CANNOT_READ;
}

} // namespace

std::string programPath()
{
    return QStandardPaths::findExecutable(QStringLiteral("7zz")).toStdString();
}

Listing::~Listing()
{
    if (m_process && m_process->state() != QProcess::NotRunning) {
        m_process->kill();
        m_process->waitForFinished(5000);
    }
}

std::unique_ptr<Listing> Listing::open(const std::string &archive, const std::string &password)
{
    const std::string program = programPath();
    if (program.empty() || !QFileInfo::exists(fromUtf8(archive)))
        return nullptr;
    auto listing = std::unique_ptr<Listing>(new Listing);
    // KESTRA_7Z_LISTING=7zz or =headers chooses one way for every archive (the second lists
    // nothing it cannot read itself); it lets the tests hold the two ways against each other.
    const QByteArray chosen = qgetenv("KESTRA_7Z_LISTING");
    if (chosen != "7zz") {
        listing->m_header = HeaderCache::get(archive);
        if (listing->m_header)
            return listing;
        if (chosen == "headers")
            return nullptr;
    }
    listing->m_process = std::make_unique<QProcess>();
    listing->m_process->setProcessChannelMode(QProcess::SeparateChannels);
    dieWithParent(*listing->m_process);
    // A password goes on standard input, never on the command line; "-p" with no password makes
    // an archive with encrypted names fail instead of prompting.
    QStringList arguments = {QStringLiteral("l"), QStringLiteral("-slt"),
                             QStringLiteral("-sccUTF-8")};
    if (password.empty())
        arguments.append(QStringLiteral("-p"));
    arguments += {QStringLiteral("--"), fromUtf8(archive)};
    listing->m_process->start(fromUtf8(program), arguments);
    if (!listing->m_process->waitForStarted(10000))
        return nullptr;
    if (!password.empty())
        listing->m_process->write(QByteArray::fromStdString(password) + '\n');
    listing->m_process->closeWriteChannel();
    return listing;
}

bool Listing::readLine(std::string_view &line)
{
    // Lines are cut out of large blocks: 7zz prints about ten lines per entry.
    for (;;) {
        const size_t end = m_buffer.find('\n', m_position);
        if (end != std::string::npos) {
            line = std::string_view(m_buffer).substr(m_position, end - m_position);
            m_position = end + 1;
            while (!line.empty() && line.back() == '\r')
                line.remove_suffix(1);
            return true;
        }
        m_buffer.erase(0, m_position);
        m_position = 0;
        // 7zz may think for seconds before it prints on a huge archive: wait as long as it runs.
        if (m_process->bytesAvailable() == 0 && m_process->state() != QProcess::NotRunning)
            m_process->waitForReadyRead(1000);
        const QByteArray block = m_process->readAllStandardOutput();
        if (block.isEmpty() && m_process->state() == QProcess::NotRunning) {
            if (m_buffer.empty())
                return false;
            m_buffer += '\n'; // a last line without its end
            continue;
        }
        m_buffer.append(block.constData(), size_t(block.size()));
    }
}

namespace {

// "2026-12-13 23:16:44.4790627" (local time) as MS-DOS date and time words; 0 when it is not one.
void dosTimeOf(std::string_view text, uint16_t &date, uint16_t &time)
{
    date = time = 0;
    int fields[6] = {};
    const int widths[6] = {4, 2, 2, 2, 2, 2};
    size_t at = 0;
    for (int i = 0; i < 6; ++i) {
        if (at + size_t(widths[i]) > text.size())
            return;
        const auto [end, error] =
            std::from_chars(text.data() + at, text.data() + at + widths[i], fields[i]);
        if (error != std::errc() || end != text.data() + at + widths[i])
            return;
        at += size_t(widths[i]) + 1;
    }
    const auto [year, month, day, hour, minute, second] =
        std::tuple(fields[0], fields[1], fields[2], fields[3], fields[4], fields[5]);
    if (year < 1980 || year > 2107 || month < 1 || month > 12 || day < 1 || day > 31)
        return;
    date = uint16_t(((year - 1980) << 9) | (month << 5) | day);
    time = uint16_t((hour << 11) | (minute << 5) | (second / 2));
}

uint64_t numberOf(std::string_view text, int base = 10)
{
    uint64_t value = 0;
    std::from_chars(text.data(), text.data() + text.size(), value, base);
    return value;
}

} // namespace

int Listing::nextFromHeader(ArchiveEntryInfo &info)
{
    if (m_next >= m_header->entries.size())
        return ARCHIVER_FIND_END;
    const HeaderEntry &entry = m_header->entries[m_next++];
    info = ArchiveEntryInfo{};
    ModuleSupport::copyName(info.FileName, entry.name);
    info.OriginalSize = entry.size;
    info.CompressedSize = entry.packedSize;
    info.Crc = entry.crc;
    if (entry.folder)
        info.Attributes = 0x10;
    if (entry.hasTime)
        ModuleSupport::toDosTime(time_t(entry.mtime), info.DosDate, info.DosTime);
    if (entry.block >= 0) {
        const std::string &method = m_header->methods[size_t(entry.block)];
        const size_t length = std::min(method.size(), sizeof info.Method - 1);
        std::memcpy(info.Method, method.data(), length);
        info.Method[length] = '\0';
    }
    return 0;
}

int Listing::next(ArchiveEntryInfo &info)
{
    if (m_header)
        return nextFromHeader(info);
    if (m_ended)
        return m_result;
    // Once 7zz's output is over, its exit status says whether that was all or a failure.
    const auto end = [this] {
        m_ended = true;
        m_process->waitForFinished(-1);
        const QByteArray messages =
            m_process->readAllStandardError() + m_process->readAllStandardOutput();
        if (m_process->exitStatus() != QProcess::NormalExit)
            m_result = ARCHIVER_CANNOT_READ;
        else if (m_process->exitCode() > 1)
            m_result = resultOf(m_process->exitCode(), messages);
        else if (!m_inEntries && messages.contains("Errors:"))
            m_result = ARCHIVER_HEADER_BROKEN;
        return m_result;
    };
    std::string_view line;
    if (!m_inEntries) {
        while (readLine(line))
            if (line == "----------") {
                m_inEntries = true;
                break;
            }
        if (!m_inEntries)
            return end();
    }
    info = ArchiveEntryInfo{};
    bool any = false;
    while (readLine(line)) {
        if (line.empty()) {
            if (any)
                return 0;
            continue;
        }
        const size_t equals = line.find(" = ");
        const std::string_view key =
            equals == std::string_view::npos ? line : line.substr(0, equals);
        const std::string_view value =
            equals == std::string_view::npos ? std::string_view() : line.substr(equals + 3);
        if (key == "Path") {
            any = true;
            ModuleSupport::copyName(info.FileName, std::string(value));
        } else if (key == "Folder") {
            if (value == "+")
                info.Attributes = 0x10;
        } else if (key == "Size") {
            info.OriginalSize = numberOf(value);
        } else if (key == "Packed Size") {
            info.CompressedSize = numberOf(value);
        } else if (key == "CRC") {
            info.Crc = uint32_t(numberOf(value, 16));
        } else if (key == "Attributes") {
            if (!value.empty() && value[0] == 'D')
                info.Attributes = 0x10;
        } else if (key == "Method") {
            const size_t length = std::min(value.size(), sizeof info.Method - 1);
            std::memcpy(info.Method, value.data(), length);
            info.Method[length] = '\0';
        } else if (key == "Modified") {
            dosTimeOf(value, info.DosDate, info.DosTime);
        }
    }
    return any ? 0 : end();
}

namespace {
// Runs 7zz for one command on archive as it is named; the result code.
int runProgram(const std::string &command, const std::string &archive, const std::string &folder,
               const QStringList &switches, const std::vector<std::string> &names,
               const std::string *password, std::string &output,
               const ModuleSupport::ProgressOwner &progress);
} // namespace

int runCommand(const char *commandLine, std::string &output,
               const ModuleSupport::ProgressOwner &progress)
{
    std::vector<std::string> items = ModuleSupport::splitCommandLine(commandLine);
    if (items.empty())
        return ARCHIVER_OK; // an empty command asks for nothing
    const std::string command = items[0];
    if (command != "x" && command != "e" && command != "a" && command != "d")
        return ARCHIVER_COMMAND_NAME;
    const std::string program = programPath();
    if (program.empty())
        return ARCHIVER_METHOD;

    QStringList switches;
    std::string archive, folder, password;
    bool havePassword = false;
    std::vector<std::string> names;
    for (size_t i = 1; i < items.size(); ++i) {
        const std::string &item = items[i];
        if (item.rfind("-p", 0) == 0) {
            password = item.substr(2);
            havePassword = true;
        } else if (item.rfind("-o", 0) == 0) {
            folder = item.substr(2);
        } else if (item == "-hide") {
            // Our output is never shown in a window of 7zz's own.
        } else if (item.rfind("-m", 0) == 0 || item.rfind("-t", 0) == 0) {
            switches.append(QString::fromStdString(item));
        } else if (!item.empty() && item[0] == '-') {
            // Other switches are not passed on: 7zz might take them as anything.
        } else if (item[0] == '@') {
            if (!ModuleSupport::readResponseFile(item.substr(1), names))
                return ARCHIVER_CANNOT_READ;
        } else if (archive.empty()) {
            archive = item;
        } else {
            names.push_back(item);
        }
    }
    if (archive.empty())
        return ARCHIVER_COMMAND_NAME;
    if (command != "a" && !QFileInfo::exists(fromUtf8(archive)))
        return ARCHIVER_ARC_NOT_FOUND;

    // A change is made on a temporary beside the archive (a hard link to it, which 7zz replaces
    // rather than rewrites) and renamed over the archive at the end: a failure or a kill leaves
    // the archive as it was, and a later run removes the temporary of a killed one.
    const bool changes = command == "a" || command == "d";
    std::string realArchive, work;
    if (changes) {
        realArchive = SafeReplace::realTarget(archive);
        bool ok = false;
        if (QFileInfo::exists(fromUtf8(realArchive))) {
            ok = SafeReplace::temporaryCopy(realArchive, work);
        } else {
            const int fd = SafeReplace::createTemporary(realArchive, work);
            ok = fd >= 0;
            if (ok) {
                // 7zz makes the archive itself: it refuses an empty file.
                ::close(fd);
                ::unlink(work.c_str());
            }
        }
        if (!ok) {
            const int error = errno;
            output = SafeReplace::errorText(error, realArchive);
            return error == ENOSPC ? ARCHIVER_DISK_SPACE : ARCHIVER_CANNOT_WRITE;
        }
    }
    const int result = runProgram(command, changes ? work : archive, folder, switches, names,
                                  havePassword ? &password : nullptr, output, progress);
    if (!changes)
        return result;
    if (result != ARCHIVER_OK) {
        ::unlink(work.c_str());
        return result;
    }
    if (!SafeReplace::commit(work, realArchive)) {
        const int error = errno;
        output = SafeReplace::errorText(error, realArchive);
        return error == ENOSPC ? ARCHIVER_DISK_SPACE : ARCHIVER_CANNOT_WRITE;
    }
    return ARCHIVER_OK;
}

namespace {

int runProgram(const std::string &command, const std::string &archive, const std::string &folder,
               const QStringList &switches, const std::vector<std::string> &names,
               const std::string *password, std::string &output,
               const ModuleSupport::ProgressOwner &progress)
{
    const std::string program = programPath();

    QStringList arguments = {QString::fromStdString(command), QStringLiteral("-y"),
                             QStringLiteral("-bb1"),          QStringLiteral("-bso1"),
                             QStringLiteral("-bse2"),         QStringLiteral("-sccUTF-8")};
    if (command == "x" || command == "e") {
        if (!folder.empty())
            arguments.append(QStringLiteral("-o") + fromUtf8(folder));
        arguments.append(QStringLiteral("-aoa"));
        // Without a password, encrypted entries fail at once (the others are extracted)
        // instead of 7zz waiting for one.
        if (!password)
            arguments.append(QStringLiteral("-p"));
    }
    // "-p" without a value: 7zz reads the password from its standard input.
    if (password && command == "a")
        arguments.append(QStringLiteral("-p"));
    arguments += switches;
    arguments.append(QStringLiteral("--"));
    arguments.append(fromUtf8(archive));
    for (const std::string &name : names)
        arguments.append(fromUtf8(name));

    QProcess process;
    process.setProcessChannelMode(QProcess::SeparateChannels);
    dieWithParent(process);
    process.start(fromUtf8(program), arguments);
    if (!process.waitForStarted(10000))
        return ARCHIVER_METHOD;
    // The password travels on 7zz's standard input; without one, end of input answers a prompt.
    // An add may read it twice: to open an archive with encrypted names, and for the new data.
    if (password) {
        const QByteArray line = QByteArray::fromStdString(*password) + '\n';
        process.write(command == "a" ? line + line : line);
    }
    process.closeWriteChannel();

    QByteArray pending;
    bool stopped = false;
    const QString base = folder.empty() ? QString() : fromUtf8(folder) + QLatin1Char('/');
    // 7zz names each file as it starts on it and writes the files one after another, so a file
    // is complete when the next is named (or 7zz ends): it is reported then, with its size from
    // the archive's headers, walked in step with 7zz's order. Without headers to walk, the file
    // on disk gives its size.
    const bool extracting = command == "x" || command == "e";
    std::shared_ptr<const SevenZipHeader::Listing> header =
        extracting ? HeaderCache::get(archive) : nullptr;
    size_t headerAt = 0;
    std::string done; // the named file not yet reported
    const HeaderEntry *doneEntry = nullptr;
    const auto report = [&](const std::string &path, const HeaderEntry *entry) {
        uint64_t size = 0, written = 0;
        if (entry) {
            size = written = entry->folder ? 0 : entry->size;
        } else {
            const QFileInfo file(fromUtf8(path));
            size = file.isFile() ? uint64_t(file.size()) : 0;
        }
        if (!stopped && progress.report(ARCEXTRACT_INPROCESS, path, size, written)) {
            stopped = true;
            process.kill();
        }
    };
    const auto entryNamed = [&](QByteArrayView name) -> const HeaderEntry * {
        if (!header)
            return nullptr;
        std::string_view wanted(name.data(), size_t(name.size()));
        if (wanted.size() > 1 && wanted.back() == '/')
            wanted.remove_suffix(1); // 7zz shows folders with a slash after the name
        for (size_t i = headerAt; i < header->entries.size(); ++i) {
            if (header->entries[i].name == wanted) {
                headerAt = i + 1;
                return &header->entries[i];
            }
        }
        header.reset(); // 7zz's order is not the headers': the disk gives the sizes from here
        return nullptr;
    };
    while (process.state() != QProcess::NotRunning || process.bytesAvailable() > 0) {
        if (!process.waitForReadyRead(200) && process.state() == QProcess::NotRunning &&
            process.bytesAvailable() == 0)
            break;
        pending += process.readAllStandardOutput();
        // The complete lines are taken in place; what is left of the block waits for the next.
        qsizetype start = 0, end;
        while ((end = pending.indexOf('\n', start)) >= 0) {
            QByteArrayView line(pending.constData() + start, end - start);
            start = end + 1;
            while (line.endsWith('\r'))
                line.chop(1);
            // "- name" for every file 7zz extracts, "+ name" for every file it adds.
            if (line.size() < 3 || (line[0] != '-' && line[0] != '+') || line[1] != ' ')
                continue;
            const QByteArrayView stored = line.sliced(2);
            QString name = QString::fromUtf8(stored);
            if (command == "e")
                name = name.mid(name.lastIndexOf(QLatin1Char('/')) + 1);
            if (line[0] != '-') {
                report(name.toStdString(), nullptr);
                continue;
            }
            if (!done.empty())
                report(done, doneEntry);
            done = (base + name).toStdString();
            doneEntry = entryNamed(stored);
        }
        pending.remove(0, start);
    }
    process.waitForFinished(-1);
    const QByteArray errors = process.readAllStandardError();
    // "ERROR: <why> : <name>" becomes "<name>: <why>", one line per entry that failed; the
    // archive's own errors stay as 7zz words them.
    output.clear();
    for (QByteArray line : errors.split('\n')) {
        line = line.trimmed();
        if (line.isEmpty() || line == "ERRORS:" || line.startsWith("WARNINGS:"))
            continue;
        if (line.startsWith("ERROR: "))
            line = line.mid(7);
        const qsizetype separator = line.lastIndexOf(" : ");
        if (separator > 0 && line.left(separator) != QByteArrayView(archive))
            line = line.mid(separator + 3) + ": " + line.left(separator);
        else if (separator > 0)
            line = line.left(separator) + ": " + line.mid(separator + 3);
        output += line.toStdString() + '\n';
    }
    const int result = stopped ? ARCHIVER_USER_CANCEL
                       : process.exitStatus() != QProcess::NormalExit
                           ? ARCHIVER_CANNOT_READ
                           : resultOf(process.exitCode(), errors);
    // The file 7zz was writing when it failed is partial: it goes, the finished ones stay.
    if (extracting && result != ARCHIVER_OK && !done.empty()) {
        const QFileInfo partial(fromUtf8(done));
        if (partial.isFile() && !partial.isSymLink())
            QFile::remove(partial.filePath());
        done.clear();
    }
    if (!done.empty())
        report(done, doneEntry);
    return result;
}

} // namespace

bool isSevenZip(const std::string &archive)
{
    // The signature at the start, or behind a self-extractor's stub in the first megabyte.
    std::ifstream in(archive, std::ios::binary);
    if (!in)
        return false;
    std::vector<char> head(1 << 20);
    in.read(head.data(), std::streamsize(head.size()));
    const std::string bytes(head.data(), size_t(in.gcount()));
    static const std::string signature("7z\xBC\xAF\x27\x1C", 6);
    return bytes.find(signature) != std::string::npos;
}

} // namespace SevenZipWork
