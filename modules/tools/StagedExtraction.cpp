/*
 * A StagingFolder makes a uniquely named hidden folder inside the target and deletes it, with
 * whatever is still in it, when the object is destroyed. moveStaged carries the wanted files out
 * of such a folder into the target. It first normalises and checks the wanted names, then lists
 * every non-folder below the staging folder and picks those that match. For each pick it checks
 * the destination path and any link target, then renames the file into place. A failure on one
 * file is written to output and the walk goes on; only a cancel from progress stops it early.
 */
#include "modules/tools/StagedExtraction.h"

#include <cstdlib>
#include <filesystem>
#include <fnmatch.h>
#include <set>
#include <unistd.h>

namespace fs = std::filesystem;

namespace ModuleTools {

StagingFolder::StagingFolder(const std::string &target)
{
    std::error_code error;
    fs::create_directories(target.empty() ? std::string(".") : target, error);
    // mkdtemp replaces the trailing XXXXXX in place, so the pattern is passed as a writable
    // buffer; on failure m_path stays empty and isValid answers false.
    std::string pattern =
        (fs::path(target.empty() ? std::string(".") : target) / ".kestra-stage-XXXXXX").string();
    // The trailing "/" lets callers append names to path() directly.
    if (::mkdtemp(pattern.data()))
        m_path = pattern + "/";
}

StagingFolder::~StagingFolder()
{
    if (m_path.empty())
        return;
    std::error_code error;
    // Errors are ignored: the error_code overload does not throw, so nothing escapes the
    // destructor.
    fs::remove_all(m_path, error);
}

std::string normalisedName(const std::string &stored)
{
    std::string name = stored;
    for (char &c : name)
        if (c == '\\')
            c = '/';
    // Repeats until neither prefix is left, so "\.\dir\f" becomes "/./dir/f", then "./dir/f", then
    // "dir/f"; ".." parts are kept as they are.
    for (;;) {
        if (!name.empty() && name[0] == '/')
            name.erase(0, 1);
        else if (name.compare(0, 2, "./") == 0)
            name.erase(0, 2);
        else
            break;
    }
    return name;
}

int moveStaged(const std::string &staging, const std::string &target,
               const std::vector<std::string> &wanted, bool flatten, std::string &output,
               const ModuleSupport::ProgressOwner *progress)
{
    int result = ARCHIVER_OK;
    const std::string base = target.empty() ? std::string(".") : target;
    std::vector<std::string> patterns;
    for (const std::string &name : wanted) {
        const std::string normal = normalisedName(name);
        // Every wanted name is checked before anything is moved; a refused name is reported and
        // left out of the patterns.
        if (ModuleSupport::safeTargetPath(base, normal).empty()) {
            output += name + ": refused, it would reach outside the target folder\n";
            result = ARCHIVER_BAD_NAME;
            continue;
        }
        patterns.push_back(normal);
    }
    // When every wanted name was refused, stop here, because an empty pattern list would otherwise
    // mean taking every file.
    if (!wanted.empty() && patterns.empty())
        return result;

    std::set<std::string> matched;
    std::error_code error;
    std::vector<fs::path> files;
    // Paths are collected before anything is renamed, so moving files does not disturb the walk,
    // which stops at the first error. Links are not followed, and only real folders are left out,
    // since folders are recreated as parents below.
    for (auto it = fs::recursive_directory_iterator(staging, error);
         !error && it != fs::recursive_directory_iterator(); it.increment(error)) {
        if (it->is_symlink(error) || !it->is_directory(error))
            files.push_back(it->path());
    }
    for (const fs::path &file : files) {
        const std::string relative = fs::relative(file, staging, error).generic_string();
        bool take = patterns.empty();
        for (const std::string &pattern : patterns) {
            // All patterns are tried so that each one that matches is recorded; fnmatch without
            // flags lets "*" match "/" too.
            if (pattern == relative || fnmatch(pattern.c_str(), relative.c_str(), 0) == 0) {
                matched.insert(pattern);
                take = true;
            }
        }
        if (!take)
            continue;
        // With flatten, files of the same name from different folders land on the same path, and
        // the later rename replaces the earlier one.
        const std::string name = flatten ? file.filename().string() : relative;
        const std::string path = ModuleSupport::safeTargetPath(base, name);
        if (path.empty()) {
            output += relative + ": refused, it would reach outside the target folder\n";
            result = ARCHIVER_BAD_NAME;
            continue;
        }
        if (fs::is_symlink(fs::symlink_status(file, error))) {
            const std::string link = fs::read_symlink(file, error).string();
            if (error || !ModuleSupport::safeLinkTarget(name, link)) {
                output += relative + ": refused, its link points outside the target folder\n";
                result = ARCHIVER_BAD_NAME;
                continue;
            }
        }
        fs::create_directories(fs::path(path).parent_path(), error);
        // A real folder at the destination is removed so the rename can take its place; a link
        // there is left for rename to replace.
        if (fs::is_directory(fs::symlink_status(path, error)) &&
            !fs::is_symlink(fs::symlink_status(path, error)))
            fs::remove_all(path, error);
        fs::rename(file, path, error);
        if (error) {
            output += relative + ": cannot be written (" + error.message() + ")\n";
            result = ARCHIVER_CANNOT_WRITE;
            continue;
        }
        if (progress) {
            const uint64_t size = fs::is_regular_file(fs::symlink_status(path, error))
                                      ? uint64_t(fs::file_size(path, error))
                                      : 0;
            // A cancel returns at once; files not yet moved stay in the staging folder.
            if (progress->report(ARCEXTRACT_INPROCESS, path, size, size))
                return ARCHIVER_USER_CANCEL;
        }
    }
    for (const std::string &pattern : patterns) {
        // A pattern counts as not found only when no other error was set, so refusals and write
        // failures take precedence.
        if (!matched.count(pattern)) {
            output += pattern + ": not found in the archive\n";
            if (result == ARCHIVER_OK)
                result = ARCHIVER_NOT_EXIST;
        }
    }
    return result;
}

} // namespace ModuleTools
