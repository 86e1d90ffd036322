// A stand-in for the SQX module: the thirteen entry points over a trivial container of our own,
// built as sqx.so into a test program folder. The container is a text index and the entries'
// bytes one after the other:
//
//     KESTRA-SQX-TEST
//     <kind>\t<size>\t<MS-DOS date-time>\t<password>\t<stored name>     one line per entry
//     <empty line>
//     <the bytes of every entry, in index order>
//
// kind: F a file, D a folder, X a node that is not to be listed. A file with a password is
// "encrypted": extracting or testing it asks for that password through the callback.
//
// Besides the entry points it exports a test control: SqxTestControl sets a forced result for one
// entry point ("result:SqxExtractFiles" = "7"; "late:SqxAddFiles" fails after the archive is
// written), a name to report in overwrite questions
// ("overwriteName"), or clears everything ("reset"); SqxTestLog hands back one line per call and
// per callback answer; SqxTestOpenLists counts the lists not yet released. SqxRepairFiles lives in
// SqxTestRepair.cpp: the module is linked a second time without it, as a module that lacks one
// function (one the adapter looks up but never calls).

#include "modules/abi/ModuleSupport.h"
#include "modules/abi/SqxModule.h"

#include <cstring>
#include <ctime>
#include <filesystem>
#include <fstream>
#include <map>
#include <memory>
#include <sstream>
#include <string>
#include <vector>

namespace {

// The module's own result codes.
enum Result : int32_t {
    // Every code is non-zero because each entry point treats 0 as success, and forced() returning
    // 0 means that no forced result is set.
    ResultNotArchive = 10,
    ResultStopped = 20,
    ResultNoPassword = 21,
    ResultWrongPassword = 22,
    ResultCannotWrite = 30,
    ResultBadName = 31,
    ResultCannotRead = 32
};

// This is the first line of every archive. readArchive refuses any file whose first line differs,
// and writeArchive writes it first.
const char *const Magic = "KESTRA-SQX-TEST";

// One index line together with its bytes. The container allows F, D and X for kind, but
// readArchive accepts any single character.
struct Entry
{
    char kind = 'F';
    std::string name;
    std::string password;
    // The date sits in the high 16 bits and the time in the low 16, as SqxAddFiles packs them. The
    // value is stored and listed unchanged.
    uint32_t dosDateTime = 0;
    // The index holds only the size of these bytes, written by writeArchive as data.size().
    std::string data;
};

// This test state lasts as long as the module stays loaded. The "reset" control clears the forced
// results, the overwrite name and the log, but never g_openLists.
std::map<std::string, int32_t> g_forced;
std::string g_overwriteName;
std::string g_log;
// Each Init list call raises it and each Done call that finds a list to release lowers it, so a
// non-zero SqxTestOpenLists means a list was left open.
int g_openLists = 0;

void log(const std::string &line)
{
    // Each line ends with a newline, so SqxTestLog returns the whole history since the last reset.
    g_log += line + "\n";
}

// The forced result of an entry point, 0 when none was set.
int32_t forced(const char *function)
{
    // A "result:" setting is stored under the bare entry point name, while a "late:" setting keeps
    // its prefix, so the two never share a key.
    const auto found = g_forced.find(function);
    return found == g_forced.end() ? 0 : found->second;
}

template <size_t N> std::string fieldText(const char (&field)[N])
{
    // Stops at the first NUL or after N bytes, so a field filled to its end with no terminator
    // still yields N characters.
    return std::string(field, strnlen(field, N));
}

// True when every byte after the text's terminating NUL is 0, as a cleared record leaves it.
template <size_t N> bool restIsZero(const char (&field)[N])
{
    // The check starts where the text ends, so text of any length passes as long as its tail is
    // clear. A field with no NUL has no tail and counts as zero.
    for (size_t i = strnlen(field, N); i < N; ++i)
        if (field[i] != 0)
            return false;
    return true;
}

// Appends parsed entries to entries. Returns false when the magic line is missing, when an index
// line lacks a one-character kind and four more fields, or when the data runs short.
bool readArchive(const std::string &path, std::vector<Entry> &entries)
{
    std::ifstream in(path, std::ios::binary);
    std::string line;
    if (!std::getline(in, line) || line != Magic)
        return false;
    std::vector<size_t> sizes;
    // The index ends at the first empty line or at the end of the file.
    while (std::getline(in, line) && !line.empty()) {
        std::vector<std::string> fields;
        std::string field;
        std::istringstream split(line);
        // Only the first four tabs split the line; the rest becomes the name, which may itself
        // hold tabs. For example, "F\t3\t0\t\ta\tb" gives kind F, size 3, time 0, no password and
        // the name "a\tb".
        while (fields.size() < 4 && std::getline(split, field, '\t'))
            fields.push_back(field);
        std::getline(split, field);
        fields.push_back(field);
        if (fields.size() != 5 || fields[0].size() != 1)
            return false;
        Entry entry;
        entry.kind = fields[0][0];
        // The sizes are kept aside because the bytes only come after the whole index.
        sizes.push_back(std::stoul(fields[1]));
        entry.dosDateTime = uint32_t(std::stoul(fields[2]));
        entry.password = fields[3];
        entry.name = fields[4];
        entries.push_back(entry);
    }
    // The data blocks follow in index order with no separators, so each size decides where the
    // next entry starts.
    for (size_t i = 0; i < entries.size(); ++i) {
        entries[i].data.resize(sizes[i]);
        // An entry of size zero reads nothing and cannot fail here.
        if (sizes[i] != 0 && !in.read(entries[i].data.data(), std::streamsize(sizes[i])))
            return false;
    }
    return true;
}

// Writes beside the archive and renames over it.
bool writeArchive(const std::string &path, const std::vector<Entry> &entries)
{
    // Only the rename replaces the archive, so a failed write leaves the old archive untouched.
    const std::string temporary = path + ".new";
    {
        // The inner scope closes the stream before the rename below.
        std::ofstream out(temporary, std::ios::binary | std::ios::trunc);
        out << Magic << "\n";
        for (const Entry &entry : entries)
            out << entry.kind << '\t' << entry.data.size() << '\t' << entry.dosDateTime << '\t'
                << entry.password << '\t' << entry.name << "\n";
        out << "\n";
        for (const Entry &entry : entries)
            out << entry.data;
        // A failed flush returns with the ".new" file left beside an unchanged archive.
        if (!out.flush())
            return false;
    }
    std::error_code error;
    std::filesystem::rename(temporary, path, error);
    return !error;
}

// The items pointer holds the vector that SqxInitFileList allocated, so this may only be used on a
// list that has been initialized and not yet released.
std::vector<std::string> &namesOf(SqxFileList *list)
{
    return *static_cast<std::vector<std::string> *>(list->items);
}

// A name matches either exactly, with case counting, or through the "*.*" pattern. A null or
// released list matches nothing, so SqxListFiles without a list returns no nodes.
bool wanted(SqxFileList *files, const std::string &name)
{
    if (!files || !files->items)
        return false;
    for (const std::string &pattern : namesOf(files))
        if (pattern == "*.*" || pattern == name)
            return true;
    return false;
}

// The arguments of one callback. Each reason sets only the fields it needs, and the rest keep
// these defaults.
struct Call
{
    int32_t reason = 0;
    int32_t detail = 0;
    std::string name;
    int32_t percent = 0;
    // Points at the caller's record on the stack, so it is valid only during the callback.
    const SqxOverwriteInfo *overwrite = nullptr;
};

// Calls the adapter back and records its answer; password, when given, receives what the
// callback wrote into the record's buffer.
int32_t callBack(SqxCallback callback, void *parameter, const Call &call,
                 std::string *password = nullptr)
{
    // The record is zeroed before it is filled, so fileName stays NUL-terminated (strncpy copies
    // at most SqxNameSize - 1 bytes) and password starts empty.
    auto info = std::make_unique<SqxCallbackInfo>();
    *info = SqxCallbackInfo{};
    info->structSize = sizeof(SqxCallbackInfo);
    std::strncpy(info->fileName, call.name.c_str(), SqxNameSize - 1);
    info->reason = call.reason;
    info->detail = call.detail;
    info->percent = call.percent;
    info->overwrite = call.overwrite;
    // With no callback, each question gets SqxAnswerGoOn, and a password question reads back an
    // empty password.
    const int32_t answer = callback ? callback(parameter, info.get()) : SqxAnswerGoOn;
    std::string line = "callback reason=" + std::to_string(call.reason) +
                       " detail=" + std::to_string(call.detail) + " name=" + call.name +
                       " answer=" + std::to_string(answer);
    if (call.reason == SqxReasonProgress)
        line += " percent=" + std::to_string(call.percent);
    // The password is logged only for questions that ask for one.
    if (password) {
        *password = fieldText(info->password);
        line += " password=" + *password;
    }
    log(line);
    return answer;
}

int32_t progress(SqxCallback callback, void *parameter, size_t done, size_t total)
{
    Call call;
    call.reason = SqxReasonProgress;
    // The percent is an integer share of done over total: 2 of 3 gives 66. An empty total counts
    // as finished, at 100.
    call.percent = total == 0 ? 100 : int32_t(done * 100 / total);
    return callBack(callback, parameter, call);
}

// Asks for an encrypted entry's password: 0 when it matches.
int32_t checkPassword(SqxCallback callback, void *parameter, const Entry &entry)
{
    // An entry without a password never triggers a callback.
    if (entry.password.empty())
        return 0;
    Call call;
    call.reason = SqxReasonPassword;
    call.name = entry.name;
    std::string given;
    // Stop means that no password was offered. Any other answer is compared exactly with what the
    // callback wrote.
    if (callBack(callback, parameter, call, &given) == SqxAnswerStop)
        return ResultNoPassword;
    return given == entry.password ? 0 : ResultWrongPassword;
}

std::string optionsLine(const char *what, const SqxOptions *options)
{
    // Logs each field so that tests can check what the adapter passed. clean=1 means both folder
    // fields are zero past their text.
    if (!options)
        return std::string(what) + " options=none";
    const bool clean = restIsZero(options->tempFolder) && restIsZero(options->targetFolder);
    return std::string(what) + " size=" + std::to_string(options->structSize) +
           " extract=" + std::to_string(options->extract) +
           " folders=" + std::to_string(options->useFolderNames) +
           " temp=" + fieldText(options->tempFolder) +
           " target=" + fieldText(options->targetFolder) + " clean=" + (clean ? "1" : "0");
}

} // namespace

// Unmangled and visible names, so that each entry point can be found by its plain name.
#define SQX_EXPORT extern "C" __attribute__((visibility("default")))

// --- Test control -----------------------------------------------------------------------------

SQX_EXPORT void SqxTestControl(const char *key, const char *value)
{
    // Unknown keys are ignored, and a null key acts as empty. For example,
    // "result:SqxExtractFiles" with "7" stores g_forced["SqxExtractFiles"] = 7.
    const std::string name = key ? key : "";
    if (name == "reset") {
        g_forced.clear();
        g_overwriteName.clear();
        g_log.clear();
    } else if (name.rfind("result:", 0) == 0) {
        // A null value stores 0, which forced() treats the same as no setting.
        g_forced[name.substr(7)] = int32_t(std::stol(value ? value : "0"));
    } else if (name.rfind("late:", 0) == 0) {
        g_forced[name] = int32_t(std::stol(value ? value : "0"));
    } else if (name == "overwriteName") {
        g_overwriteName = value ? value : "";
    }
}

SQX_EXPORT uint32_t SqxTestLog(char *buffer, uint32_t size)
{
    // The return value is the full log length whatever size is, so a caller can compare the two.
    ModuleSupport::copyOutput(g_log, buffer, size);
    return uint32_t(g_log.size());
}

SQX_EXPORT int32_t SqxTestOpenLists()
{
    return g_openLists;
}

// --- Lists ----------------------------------------------------------------------------------

SQX_EXPORT void SqxInitFileList(SqxFileList *list)
{
    if (!list)
        return;
    // The vector belongs to the list until SqxDoneFileList deletes it.
    list->items = new std::vector<std::string>;
    list->count = 0;
    ++g_openLists;
}

SQX_EXPORT void SqxDoneFileList(SqxFileList *list)
{
    // A list that was never initialized or is already released is skipped without touching the
    // counter, so a second Done lowers it only once.
    if (!list || !list->items)
        return;
    delete &namesOf(list);
    list->items = nullptr;
    list->count = 0;
    --g_openLists;
}

SQX_EXPORT int32_t SqxAddFileList(const char *fileName, SqxFileList *list)
{
    // The line is logged before the forced check, so even a forced failure leaves its add-list
    // line.
    log(std::string("add-list ") + (fileName ? fileName : ""));
    if (const int32_t result = forced("SqxAddFileList"))
        return result;
    if (!list || !list->items || !fileName)
        return ResultBadName;
    namesOf(list).push_back(fileName);
    // count matches the vector size after every successful add.
    list->count = uint32_t(namesOf(list).size());
    return 0;
}

SQX_EXPORT void SqxInitArcFileList(SqxArcFileList *list)
{
    if (!list)
        return;
    *list = SqxArcFileList{};
    // The list is zeroed, so first is null and count is 0 before SqxListFiles fills it.
    ++g_openLists;
}

SQX_EXPORT void SqxDoneArcFileList(SqxArcFileList *list)
{
    if (!list)
        return;
    // Frees each node that SqxListFiles allocated, reading next before each delete, then zeroes
    // the list.
    for (SqxArcNode *node = list->first; node;) {
        SqxArcNode *next = node->next;
        delete node;
        node = next;
    }
    *list = SqxArcFileList{};
    --g_openLists;
}

// --- Looked up, never called ------------------------------------------------------------------

SQX_EXPORT int32_t SqxAddArchiveComment(const char *, const char *, SqxCallback, void *)
{
    // These only log, so a "comment" or "file-comments" line shows that one of them was called.
    log("comment");
    return 0;
}

SQX_EXPORT int32_t SqxAddFileComments(const char *, SqxFileList *, const char *, SqxCallback,
                                      void *)
{
    log("file-comments");
    return 0;
}

// --- Operations -------------------------------------------------------------------------------

SQX_EXPORT int32_t SqxListFiles(const char *archive, SqxFileList *files, SqxArcFileList *list,
                                SqxArchiveInfo *info, SqxOptions *options, SqxCallback callback,
                                void *parameter)
{
    log(optionsLine("list", options));
    if (const int32_t result = forced("SqxListFiles"))
        return result;
    std::vector<Entry> entries;
    if (!archive || !list || !readArchive(archive, entries))
        return ResultNotArchive;
    // tail points at the link to fill next, so the nodes come out in index order.
    SqxArcNode **tail = &list->first;
    for (const Entry &entry : entries) {
        if (!wanted(files, entry.name))
            continue;
        auto *node = new SqxArcNode{};
        std::strncpy(node->fileName, entry.name.c_str(), SqxNameSize - 1);
        node->size = entry.data.size();
        // The packed size is half the size, rounded up: 5 bytes give 3.
        node->packedSize = (entry.data.size() + 1) / 2;
        node->dosDateTime = entry.dosDateTime;
        // Only D entries get SqxAttributeFolder; every other kind gets the same fixed value.
        node->attributes = entry.kind == 'D' ? SqxAttributeFolder : 0x20;
        node->encrypted = entry.password.empty() ? 0 : 1;
        // An X entry still produces a node, marked with listed 0.
        node->listed = entry.kind == 'X' ? 0 : 1;
        *tail = node;
        tail = &node->next;
        ++list->count;
    }
    // The comment points at a string literal, which stays valid while the module is loaded.
    if (info) {
        info->fileCount = list->count;
        info->comment = "a comment the adapter does not read";
    }
    // A single progress call at 100 percent. A Stop here still leaves the nodes in the list for
    // SqxDoneArcFileList to free.
    if (progress(callback, parameter, 1, 1) == SqxAnswerStop)
        return ResultStopped;
    return 0;
}

SQX_EXPORT int32_t SqxExtractFiles(const char *archive, SqxFileList *files, SqxOptions *options,
                                   SqxCallback callback, void *parameter)
{
    log(optionsLine("extract", options));
    if (const int32_t result = forced("SqxExtractFiles"))
        return result;
    std::vector<Entry> entries;
    // options are required because they carry the target folder and the folder-name choice.
    if (!archive || !options || !readArchive(archive, entries))
        return ResultNotArchive;
    const std::string target = fieldText(options->targetFolder);
    size_t done = 0;
    for (const Entry &entry : entries) {
        // Only F entries are written; D and X entries are skipped.
        if (entry.kind != 'F' || !wanted(files, entry.name))
            continue;
        // The password is asked before anything is written for this entry. A failure ends the run,
        // and files already extracted stay.
        if (const int32_t result = checkPassword(callback, parameter, entry))
            return result;
        // Without folder names only the last path part is kept: "sub/a.txt" lands as "a.txt" in
        // the target.
        const std::string relative = options->useFolderNames
                                         ? entry.name
                                         : std::filesystem::path(entry.name).filename().string();
        const std::string path = ModuleSupport::safeTargetPath(target, relative);
        // An empty path from safeTargetPath ends the whole run with ResultBadName.
        if (path.empty())
            return ResultBadName;
        std::error_code error;
        // The overwrite question shows the target path unless a test set overwriteName. Any answer
        // other than Stop or Overwrite skips this entry.
        if (std::filesystem::exists(path, error)) {
            SqxOverwriteInfo existing{};
            existing.existingSize = std::filesystem::file_size(path, error);
            const std::string shown = g_overwriteName.empty() ? path : g_overwriteName;
            std::strncpy(existing.fileName, shown.c_str(), SqxNameSize - 1);
            Call call;
            call.reason = SqxReasonFileExists;
            call.name = entry.name;
            call.overwrite = &existing;
            const int32_t answer = callBack(callback, parameter, call);
            if (answer == SqxAnswerStop)
                return ResultStopped;
            if (answer != SqxAnswerOverwrite)
                continue;
        }
        Call call;
        call.reason = SqxReasonExtracting;
        call.detail = SqxDetailExtract;
        call.name = entry.name;
        // This is announced just before the write, so a Stop here leaves this file unwritten.
        if (callBack(callback, parameter, call) == SqxAnswerStop)
            return ResultStopped;
        // Missing parent folders are created; if that fails, the open below fails and the run
        // returns ResultCannotWrite.
        std::filesystem::create_directories(std::filesystem::path(path).parent_path(), error);
        std::ofstream out(path, std::ios::binary | std::ios::trunc);
        if (!(out << entry.data) || !out.flush())
            return ResultCannotWrite;
        // done counts written files while the total counts every index entry. With two files and
        // one folder, progress reports 33 and then 66.
        if (progress(callback, parameter, ++done, entries.size()) == SqxAnswerStop)
            return ResultStopped;
    }
    return 0;
}

SQX_EXPORT int32_t SqxTestFiles(const char *archive, SqxCallback callback, void *parameter)
{
    log(std::string("test ") + (archive ? archive : ""));
    if (const int32_t result = forced("SqxTestFiles"))
        return result;
    std::vector<Entry> entries;
    if (!archive || !readArchive(archive, entries))
        return ResultNotArchive;
    size_t done = 0;
    for (const Entry &entry : entries) {
        // The same password and announcement sequence as extraction, with detail 3, and nothing is
        // written.
        if (entry.kind != 'F')
            continue;
        if (const int32_t result = checkPassword(callback, parameter, entry))
            return result;
        Call call;
        call.reason = SqxReasonExtracting;
        call.detail = 3;
        call.name = entry.name;
        if (callBack(callback, parameter, call) == SqxAnswerStop)
            return ResultStopped;
        if (progress(callback, parameter, ++done, entries.size()) == SqxAnswerStop)
            return ResultStopped;
    }
    return 0;
}

SQX_EXPORT int32_t SqxAddFiles(const char *archive, SqxFileList *files, SqxCompression *compression,
                               SqxCallback callback, void *parameter)
{
    // The arguments are checked before logging, so a refused call leaves no add line.
    if (!archive || !files || !files->items || !compression)
        return ResultBadName;
    // Every byte the adapter does not set must be 0.
    bool clean = restIsZero(compression->password);
    // clean=1 only when the password tail and all three reserved fields are zero.
    for (int32_t value : compression->reserved8)
        clean = clean && value == 0;
    for (int32_t value : compression->reserved20)
        clean = clean && value == 0;
    clean = clean && compression->reserved36 == 0;
    const std::string password = fieldText(compression->password);
    log("add size=" + std::to_string(compression->structSize) +
        " dictionary=" + std::to_string(compression->dictionary) +
        " at16=" + std::to_string(compression->optionAt16) +
        " at32=" + std::to_string(compression->optionAt32) + " password=" + password +
        " clean=" + (clean ? "1" : "0"));
    if (const int32_t result = forced("SqxAddFiles"))
        return result;
    std::vector<Entry> entries;
    std::error_code error;
    // A missing archive starts from no entries. An existing file that does not parse is refused
    // before any input is read.
    if (std::filesystem::exists(archive, error) && !readArchive(archive, entries))
        return ResultNotArchive;
    size_t done = 0;
    for (const std::string &file : namesOf(files)) {
        std::ifstream in(file, std::ios::binary);
        // The first file that cannot be opened stops the run before the archive is rewritten.
        if (!in)
            return ResultCannotRead;
        std::ostringstream bytes;
        bytes << in.rdbuf();
        Entry entry;
        // One leading slash is dropped: "/tmp/a" is stored as "tmp/a", while the callback below
        // still sees "/tmp/a".
        entry.name = file[0] == '/' ? file.substr(1) : file;
        entry.data = bytes.str();
        // Every added entry takes the one password from the compression record and the current
        // time.
        entry.password = password;
        uint16_t dosDate = 0, dosTime = 0;
        ModuleSupport::toDosTime(std::time(nullptr), dosDate, dosTime);
        entry.dosDateTime = uint32_t(dosDate) << 16 | dosTime;
        Entry *existing = nullptr;
        // The last entry with the same name is the one replaced, in place, keeping its position.
        // Its callback uses detail 2 rather than SqxDetailNewFile.
        for (Entry &old : entries)
            if (old.name == entry.name)
                existing = &old;
        Call call;
        call.reason = SqxReasonCompressing;
        call.detail = existing ? 2 : SqxDetailNewFile;
        call.name = file;
        if (callBack(callback, parameter, call) == SqxAnswerStop)
            return ResultStopped;
        if (existing)
            *existing = entry;
        else
            entries.push_back(entry);
        if (progress(callback, parameter, ++done, namesOf(files).size()) == SqxAnswerStop)
            return ResultStopped;
    }
    // The archive is written only after every file, so a Stop or a read failure leaves it
    // unchanged.
    if (!writeArchive(archive, entries))
        return ResultCannotWrite;
    // Returns 0 unless a late result was set, and in that case the archive has already been
    // rewritten.
    return forced("late:SqxAddFiles");
}

SQX_EXPORT int32_t SqxDeleteFiles(const char *archive, SqxFileList *files, SqxOptions *options,
                                  SqxCallback callback, void *parameter)
{
    log(optionsLine("delete", options));
    if (const int32_t result = forced("SqxDeleteFiles"))
        return result;
    std::vector<Entry> entries;
    if (!archive || !readArchive(archive, entries))
        return ResultNotArchive;
    // Only matching F entries are dropped, each after a Deleting callback; D and X entries stay
    // even when named.
    std::vector<Entry> kept;
    for (const Entry &entry : entries) {
        if (entry.kind == 'F' && wanted(files, entry.name)) {
            Call call;
            call.reason = SqxReasonDeleting;
            call.name = entry.name;
            // A Stop returns before the write, so nothing is deleted.
            if (callBack(callback, parameter, call) == SqxAnswerStop)
                return ResultStopped;
        } else {
            kept.push_back(entry);
        }
    }
    return writeArchive(archive, kept) ? 0 : ResultCannotWrite;
}
