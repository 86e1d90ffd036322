// zip32j.so: writing ZIP archives with libzip for the ZIP member. The command line is the
// member's: no command word to pack (add or replace the names, found below the base folder),
// "-d" to delete names, "-f" to freshen entries that are older than their files, and "-A file" to
// adjust a self-extractor's offsets (done by the zip program). Switches: "-j" stores names without
// folders, "-u" replaces only older entries, "-D" adds no folder entries, "-0".."-9" the level.
// There are no list entry points here; unzip32.so lists.

#include "modules/abi/CommonArchiverModule.h"
#include "modules/abi/ModuleSupport.h"
#include "modules/common/ZipArchiveFile.h"
#include "modules/tools/ToolProcess.h"

#include <QDateTime>
#include <QDir>
#include <QFileInfo>

#include <new>
#include <string>
#include <vector>

namespace {

// The progress callback for the whole process. ZipSetOwnerWindowEx sets it and
// ZipKillOwnerWindowEx clears it. pack asks it after each file whether to stop.
ModuleSupport::ProgressOwner g_owner;

struct Command
{
    std::string word; // "", "-d", "-f" or "-A"
    std::vector<std::string> switches;
    std::string archive;
    // The base folder is the first item ending in "/" that comes after the archive and before any
    // name. Names are resolved against it.
    std::string base;
    // Names from the line and from "@file" response files, in the order they appear.
    std::vector<std::string> names;
    // Matching is exact, so "-j9" does not count as "-j".
    bool has(const char *name) const
    {
        for (const std::string &item : switches)
            if (item == name)
                return true;
        return false;
    }
};

// Items are classified in order. A leading "-d", "-f" or "-A" (at position 0 only) becomes the
// word. Other items starting with "-" are switches, and "@file" appends a response file's names.
// The first plain item is the archive, a first "/"-ended item before any name is the base, and the
// rest are names. Example: "-d -j a.zip src/ x.c" gives word "-d", switch "-j", archive "a.zip",
// base "src/" and name "x.c".
Command parse(const char *line)
{
    Command command;
    const std::vector<std::string> items = ModuleSupport::splitCommandLine(line);
    for (size_t i = 0; i < items.size(); ++i) {
        const std::string &item = items[i];
        if (i == 0 && (item == "-d" || item == "-f" || item == "-A"))
            command.word = item;
        else if (item.size() > 1 && item[0] == '-')
            command.switches.push_back(item);
        else if (item.size() > 1 && item[0] == '@')
            ModuleSupport::readResponseFile(item.substr(1), command.names);
        else if (command.archive.empty())
            command.archive = item;
        else if (command.base.empty() && command.names.empty() && !item.empty() &&
                 item.back() == '/')
            command.base = item;
        else if (!item.empty())
            command.names.push_back(item);
    }
    return command;
}

// The member escapes "[" as "[[]" for the reading modules' wildcards; here names are files.
QString unescaped(const std::string &name)
{
    // Only the three-character sequence "[[]" is undone; a lone "[" or "]" stays as it is.
    return QString::fromStdString(name).replace(QStringLiteral("[[]"), QStringLiteral("["));
}

// The first switch of the form "-N", with N a digit, gives the level. For example, "-9" gives 9
// and "-0" gives 0, which pack turns into storing. With no such switch the answer is -1, which
// leaves libzip's default method.
int compressionLevel(const Command &command)
{
    for (const std::string &item : command.switches)
        if (item.size() == 2 && item[1] >= '0' && item[1] <= '9')
            return item[1] - '0';
    return -1;
}

// Answers 0 when libzip cannot stat the entry or has no time for it. Any real file is then later
// than 0, so such an entry is replaced.
time_t entryTime(zip_t *archive, zip_int64_t index)
{
    zip_stat_t stat;
    zip_stat_init(&stat);
    if (zip_stat_index(archive, zip_uint64_t(index), 0, &stat) != 0 ||
        !(stat.valid & ZIP_STAT_MTIME))
        return 0;
    return stat.mtime;
}

// Opens the archive, creating it unless freshening, and takes each name that is a regular file
// below base. For each file it chooses the stored name, applies the freshen and update tests, adds
// missing folder entries, and queues the file with ZIP_FL_OVERWRITE. It then sets the file's time
// and method and reports progress. libzip writes the queued changes only in commit at the end.
int pack(const Command &command, std::string &output)
{
    const bool freshen = command.word == "-f";
    int error = 0;
    // Freshening opens without ZIP_CREATE, so a missing archive answers ARCHIVER_ARC_NOT_FOUND
    // instead of creating one.
    ZipModules::ZipHandle archive = ZipModules::openZip(QString::fromStdString(command.archive),
                                                        freshen ? 0 : ZIP_CREATE, error);
    if (!archive)
        return freshen ? ARCHIVER_ARC_NOT_FOUND : ARCHIVER_CANNOT_WRITE;
    const int level = compressionLevel(command);
    // "-f" implies the newer-only test; "-u" adds the same test to plain packing.
    const bool onlyNewer = freshen || command.has("-u");
    const QDir base(command.base.empty() ? QDir::currentPath()
                                         : QString::fromStdString(command.base));
    for (const std::string &name : command.names) {
        const QString relative = unescaped(name);
        const QFileInfo file(base.filePath(relative));
        if (!file.isFile())
            continue; // folders come with the files below them
        // With "-j" only the file name is kept. Otherwise cleanPath folds "a/./b" and "a/x/../b"
        // into "a/b", so a name that climbs out begins with "../" and is refused below.
        const QString stored = command.has("-j") ? file.fileName() : QDir::cleanPath(relative);
        if (stored.startsWith(QLatin1String("../")) || stored.startsWith(QLatin1Char('/'))) {
            output += name + ": not stored, it lies outside the base folder\n";
            continue;
        }
        const QByteArray storedName = stored.toUtf8();
        const zip_int64_t existing = zip_name_locate(archive.get(), storedName.constData(), 0);
        // Freshening replaces only entries that already exist.
        if (freshen && existing < 0)
            continue;
        // An entry is replaced only when the file is later than the stored time. A stored time of
        // 1000 with a file at 1000 is skipped, and a file at 1001 replaces it.
        if (onlyNewer && existing >= 0 &&
            entryTime(archive.get(), existing) >= file.lastModified().toSecsSinceEpoch())
            continue;
        if (!command.has("-D")) {
            // The folders on the way, as entries of their own.
            QString folder = QFileInfo(stored).path();
            QStringList folders;
            while (folder != QLatin1String(".") && !folder.isEmpty()) {
                folders.prepend(folder + QLatin1Char('/'));
                folder = QFileInfo(folder).path();
            }
            // Folder entries that already exist are not added again.
            for (const QString &entry : folders)
                if (zip_name_locate(archive.get(), entry.toUtf8().constData(), 0) < 0)
                    zip_dir_add(archive.get(), entry.toUtf8().constData(), ZIP_FL_ENC_UTF_8);
        }
        // A length of -1 takes the file from offset 0 to its end.
        zip_source_t *source =
            zip_source_file(archive.get(), file.absoluteFilePath().toUtf8().constData(), 0, -1);
        if (!source)
            return ARCHIVER_CANNOT_READ;
        const zip_int64_t index = zip_file_add(archive.get(), storedName.constData(), source,
                                               ZIP_FL_OVERWRITE | ZIP_FL_ENC_UTF_8);
        // A source that zip_file_add did not take must be freed here.
        if (index < 0) {
            zip_source_free(source);
            return ARCHIVER_CANNOT_WRITE;
        }
        zip_file_set_mtime(archive.get(), zip_uint64_t(index),
                           time_t(file.lastModified().toSecsSinceEpoch()), 0);
        // Level 0 stores the file, 1 to 9 deflate at that level, and -1 leaves libzip's default.
        if (level == 0)
            zip_set_file_compression(archive.get(), zip_uint64_t(index), ZIP_CM_STORE, 0);
        else if (level > 0)
            zip_set_file_compression(archive.get(), zip_uint64_t(index), ZIP_CM_DEFLATE,
                                     zip_uint32_t(level));
        // A true answer from report stops packing at once.
        if (g_owner.report(ARCEXTRACT_INPROCESS, stored.toStdString(), uint64_t(file.size())))
            return ARCHIVER_USER_CANCEL; // the archive is discarded unchanged
    }
    QString why;
    if (!ZipModules::commit(archive, why)) {
        output += why.toStdString() + "\n";
        return ARCHIVER_CANNOT_WRITE;
    }
    return ARCHIVER_OK;
}

// Marks for deletion each entry that matches any of the names; one matching name is enough. If
// nothing matched, it answers ARCHIVER_NOT_EXIST without committing.
int remove(const Command &command, std::string &output)
{
    int error = 0;
    ZipModules::ZipHandle archive =
        ZipModules::openZip(QString::fromStdString(command.archive), 0, error);
    if (!archive)
        return ARCHIVER_ARC_NOT_FOUND;
    bool any = false;
    // zip_delete only marks an entry, so the indices stay valid throughout the loop.
    const zip_int64_t count = zip_get_num_entries(archive.get(), 0);
    for (zip_int64_t i = 0; i < count; ++i) {
        const char *stored = zip_get_name(archive.get(), zip_uint64_t(i), 0);
        if (!stored)
            continue;
        for (const std::string &name : command.names) {
            if (ZipModules::matchesSpec(QString::fromUtf8(stored), unescaped(name))) {
                zip_delete(archive.get(), zip_uint64_t(i));
                any = true;
                break;
            }
        }
    }
    if (!any)
        return ARCHIVER_NOT_EXIST;
    QString why;
    if (!ZipModules::commit(archive, why)) {
        output += why.toStdString() + "\n";
        return ARCHIVER_CANNOT_WRITE;
    }
    return ARCHIVER_OK;
}

// "-A file": the zip program moves the offsets past the self-extractor's stub.
int adjust(const char *commandLine, std::string &output)
{
    // The file is everything after the three-character "-A " prefix, spaces included; "-A
    // setup.exe" gives "setup.exe". runCommand calls here only for lines starting that way.
    std::string line = commandLine ? commandLine : "";
    const std::string file = line.size() > 3 ? line.substr(3) : std::string();
    const QString program = ModuleTools::findTool(QStringLiteral("zip"));
    if (file.empty())
        return ARCHIVER_ARC_NOT_FOUND;
    if (program.isEmpty()) {
        output += "zip is not installed: the self-extractor's offsets cannot be adjusted\n";
        return ARCHIVER_NOT_SUPPORT;
    }
    const ModuleTools::ToolResult run = ModuleTools::runTool(
        program, {QStringLiteral("-A"), QStringLiteral("-q"), QString::fromStdString(file)});
    // A tool that did not start, crashed or exited non-zero counts as a write failure, and its
    // output is passed on.
    if (!run.started || run.crashed || run.exitCode != 0) {
        output += run.output.toStdString();
        return ARCHIVER_CANNOT_WRITE;
    }
    return ARCHIVER_OK;
}

// "-A " is tested on the raw line before parsing, because adjust takes the rest of the line as one
// file name. Every word except "-d", including "-f" and no word at all, goes to pack, which tells
// freshening apart itself.
int runCommand(const char *commandLine, std::string &output)
{
    const std::string line = commandLine ? commandLine : "";
    if (line.compare(0, 3, "-A ") == 0)
        return adjust(commandLine, output);
    const Command command = parse(commandLine);
    if (command.archive.empty())
        return ARCHIVER_ARC_NOT_FOUND;
    if (command.word == "-d")
        return remove(command, output);
    return pack(command, output);
}

} // namespace

#define ZIP_EXPORT extern "C" __attribute__((visibility("default")))

// Runs the command and copies the collected messages into output whatever the result. Only
// std::bad_alloc is caught, and it becomes ARCHIVER_NO_MEMORY.
ZIP_EXPORT int Zip(void *, const char *commandLine, char *output, uint32_t outputSize)
{
    std::string text;
    int result;
    try {
        result = runCommand(commandLine, text);
    } catch (const std::bad_alloc &) {
        result = ARCHIVER_NO_MEMORY;
    }
    ModuleSupport::copyOutput(text, output, outputSize);
    return result;
}

// The window and callback stay in use for pack's reports until ZipKillOwnerWindowEx resets them.
ZIP_EXPORT int ZipSetOwnerWindowEx(void *window, ArchiverProgressProc proc)
{
    g_owner = {window, proc};
    return 1;
}

ZIP_EXPORT int ZipKillOwnerWindowEx(void *)
{
    g_owner = {};
    return 1;
}
