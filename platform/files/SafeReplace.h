#pragma once
// Replacing a file so that nothing is lost or leaked: the new content is written to a temporary
// beside the file, synced, given the file's mode and owner and renamed over it. A symlink is
// written through (its target is replaced, the link stays). Temporaries carry the writer's pid in
// their name, so that a later run removes those whose writer is gone.

#include <string>

namespace SafeReplace {

// The file a write to path must replace: path with every symlink resolved, so that the link
// stays a link. A path that does not exist yet is returned with its folder resolved.
std::string realTarget(const std::string &path);

// Whether name (without folder) is a temporary of ours; pid receives its writer's process id.
bool isTemporaryName(const std::string &name, long &pid);

// Removes the temporaries of ours in folder whose writer process no longer runs; the count.
int removeStaleTemporaries(const std::string &folder);

// Creates a new empty temporary beside target (mode 0600) after removing stale ones; the open
// descriptor, or -1 with errno set. temporary receives its full name.
int createTemporary(const std::string &target, std::string &temporary);

// A temporary beside target that holds target's current content: a hard link to it where the
// file system allows one (the writer then replaces the link, never the file), a copy otherwise.
// False with errno set; nothing is left behind then.
bool temporaryCopy(const std::string &target, std::string &temporary);

// Syncs temporary, gives it target's mode and owner (a new file gets 0666 less the umask), renames
// it over target and syncs the folder. On failure temporary is removed, target is untouched and
// errno is set.
bool commit(const std::string &temporary, const std::string &target);

// Moves the file from to the new name to (which must not exist): a rename, or across file
// systems a checked copy into a temporary beside to that is renamed into place, after which from
// is removed. False with errno set; a partial copy is never left behind.
bool moveFile(const std::string &from, const std::string &to);

// The process's umask, read without changing it.
unsigned currentUmask();

// "No space left on device: /path" and the like, for errno.
std::string errorText(int error, const std::string &path);

} // namespace SafeReplace
