#include "modules/7-zip32/SevenZipRunner.h"

#include <QDateTime>
#include <QFileInfo>
#include <QProcess>
#include <QStandardPaths>
#include <QStringList>

#include <fstream>
#include <vector>

namespace SevenZipWork {
namespace {

QString fromUtf8(const std::string &text)
{
    return QString::fromUtf8(text.data(), qsizetype(text.size()));
}

// Result of a finished 7zz run, from its exit status and its messages.
int resultOf(int exitCode, const QByteArray &messages)
{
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

std::unique_ptr<Listing> Listing::open(const std::string &archive)
{
    const std::string program = programPath();
    if (program.empty() || !QFileInfo::exists(fromUtf8(archive)))
        return nullptr;
    auto listing = std::unique_ptr<Listing>(new Listing);
    listing->m_process = std::make_unique<QProcess>();
    listing->m_process->setProcessChannelMode(QProcess::SeparateChannels);
    // "-p" with no password: an archive with encrypted names fails instead of prompting.
    listing->m_process->start(fromUtf8(program), {QStringLiteral("l"), QStringLiteral("-slt"),
                                                  QStringLiteral("-sccUTF-8"), QStringLiteral("-p"),
                                                  QStringLiteral("--"), fromUtf8(archive)});
    listing->m_process->closeWriteChannel();
    if (!listing->m_process->waitForStarted(10000))
        return nullptr;
    return listing;
}

bool Listing::readLine(std::string &line)
{
    // 7zz may think for seconds before it prints on a huge archive: wait as long as it runs.
    while (!m_process->canReadLine()) {
        if (m_process->state() == QProcess::NotRunning) {
            if (m_process->bytesAvailable() == 0)
                return false;
            break;
        }
        m_process->waitForReadyRead(1000);
    }
    QByteArray bytes = m_process->readLine();
    while (bytes.endsWith('\n') || bytes.endsWith('\r'))
        bytes.chop(1);
    line = bytes.toStdString();
    return true;
}

int Listing::next(ArchiveEntryInfo &info)
{
    std::string line;
    if (!m_inEntries) {
        while (readLine(line))
            if (line == "----------") {
                m_inEntries = true;
                break;
            }
        if (!m_inEntries)
            return ARCHIVER_FIND_END;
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
        const std::string key = equals == std::string::npos ? line : line.substr(0, equals);
        const std::string value = equals == std::string::npos ? "" : line.substr(equals + 3);
        if (key == "Path") {
            any = true;
            ModuleSupport::copyName(info.FileName, value);
        } else if (key == "Size") {
            info.OriginalSize = std::strtoull(value.c_str(), nullptr, 10);
        } else if (key == "Packed Size") {
            info.CompressedSize = std::strtoull(value.c_str(), nullptr, 10);
        } else if (key == "CRC") {
            info.Crc = uint32_t(std::strtoul(value.c_str(), nullptr, 16));
        } else if (key == "Attributes") {
            if (!value.empty() && value[0] == 'D')
                info.Attributes = 0x10;
        } else if (key == "Method") {
            std::strncpy(info.Method, value.c_str(), sizeof info.Method - 1);
        } else if (key == "Modified" && !value.empty()) {
            const QDateTime when =
                QDateTime::fromString(fromUtf8(value.substr(0, 19)), "yyyy-MM-dd HH:mm:ss");
            if (when.isValid())
                ModuleSupport::toDosTime(time_t(when.toSecsSinceEpoch()), info.DosDate,
                                         info.DosTime);
        }
    }
    return any ? 0 : ARCHIVER_FIND_END;
}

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

    QStringList arguments = {QString::fromStdString(command), QStringLiteral("-y"),
                             QStringLiteral("-bb1"),          QStringLiteral("-bso1"),
                             QStringLiteral("-bse2"),         QStringLiteral("-sccUTF-8")};
    if (command == "x" || command == "e") {
        if (!folder.empty())
            arguments.append(QStringLiteral("-o") + fromUtf8(folder));
        arguments.append(QStringLiteral("-aoa"));
    }
    arguments += switches;
    arguments.append(QStringLiteral("--"));
    arguments.append(fromUtf8(archive));
    for (const std::string &name : names)
        arguments.append(fromUtf8(name));

    QProcess process;
    process.setProcessChannelMode(QProcess::SeparateChannels);
    process.start(fromUtf8(program), arguments);
    if (!process.waitForStarted(10000))
        return ARCHIVER_METHOD;
    // The password travels on 7zz's standard input; without one, end of input answers a prompt.
    if (havePassword)
        process.write(QByteArray::fromStdString(password) + '\n');
    process.closeWriteChannel();

    QByteArray pending;
    bool stopped = false;
    const QString base = folder.empty() ? QString() : fromUtf8(folder) + QLatin1Char('/');
    while (process.state() != QProcess::NotRunning || process.bytesAvailable() > 0) {
        if (!process.waitForReadyRead(200) && process.state() == QProcess::NotRunning &&
            process.bytesAvailable() == 0)
            break;
        pending += process.readAllStandardOutput();
        qsizetype end;
        while ((end = pending.indexOf('\n')) >= 0) {
            QByteArray line = pending.left(end);
            pending.remove(0, end + 1);
            while (line.endsWith('\r'))
                line.chop(1);
            // "- name" for every file 7zz extracts, "+ name" for every file it adds.
            if (line.size() < 3 || (line[0] != '-' && line[0] != '+') || line[1] != ' ')
                continue;
            QString name = QString::fromUtf8(line.mid(2));
            if (command == "e")
                name = name.mid(name.lastIndexOf(QLatin1Char('/')) + 1);
            const QString path = line[0] == '-' ? base + name : name;
            const QFileInfo file(path);
            if (!stopped && progress.report(ARCEXTRACT_INPROCESS, path.toStdString(),
                                            file.isFile() ? uint64_t(file.size()) : 0)) {
                stopped = true;
                process.kill();
            }
        }
    }
    process.waitForFinished(-1);
    const QByteArray errors = process.readAllStandardError();
    output = errors.toStdString();
    if (stopped)
        return ARCHIVER_USER_CANCEL;
    if (process.exitStatus() != QProcess::NormalExit)
        return ARCHIVER_CANNOT_READ;
    return resultOf(process.exitCode(), errors);
}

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
