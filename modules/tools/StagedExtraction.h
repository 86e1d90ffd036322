#pragma once
// Extraction through an outside program that writes a whole archive: the program writes into a
// scratch folder made inside the target, and only then are its files moved into the target, each
// name through the check that keeps it inside. Names that would land outside, and links that
// point out, are refused with a line in the output; what the program wrote beyond the wanted
// names is removed with the scratch folder.

#include "modules/abi/ModuleSupport.h"

#include <string>
#include <vector>

namespace ModuleTools {

class StagingFolder
{
public:
    // Makes a fresh folder below target (which is created when missing).
    explicit StagingFolder(const std::string &target);
    ~StagingFolder();
    StagingFolder(const StagingFolder &) = delete;
    StagingFolder &operator=(const StagingFolder &) = delete;

    bool isValid() const { return !m_path.empty(); }
    const std::string &path() const { return m_path; } // ends in "/"

private:
    std::string m_path;
};

// A stored name as a relative path: "\" becomes "/", leading "/" and "./" are dropped.
std::string normalisedName(const std::string &stored);

// Moves the files below staging into target: every file when wanted is empty, else those whose
// relative name equals or matches (wildcards) a wanted name. flatten drops the folders. Each moved
// file is reported to progress. Answers ARCHIVER_OK, ARCHIVER_BAD_NAME when a name was refused
// (a wanted name that is unsafe counts too), ARCHIVER_NOT_EXIST when a wanted name was not
// written, ARCHIVER_CANNOT_WRITE when a move failed, ARCHIVER_USER_CANCEL when progress said stop.
int moveStaged(const std::string &staging, const std::string &target,
               const std::vector<std::string> &wanted, bool flatten, std::string &output,
               const ModuleSupport::ProgressOwner *progress = nullptr);

} // namespace ModuleTools
