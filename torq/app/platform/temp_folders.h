// The program's private temporary folder carries the id of the process
// that owns it; at start, the folders of instances that were killed (their
// owner is gone) are removed. A folder whose owner still runs, or that
// names no owner, is never touched.
#pragma once

#include <filesystem>
#include <functional>
#include <string_view>

namespace torq::app {

namespace fs = std::filesystem;

inline constexpr const char* kOwnerFileName = "owner.pid";

// Whether a process with this id runs now.
using ProcessAlive = std::function<bool(long pid)>;
// The system's answer (POSIX: kill with signal 0; Windows: an open process
// that has not exited).
bool process_alive(long pid);

// Writes the current process's id into `folder` (its owner file).
void claim_temp_folder(const fs::path& folder);

// Removes the folders in `parent` named "<prefix>-..." whose owner file
// names a process that is gone, except `keep`. Returns how many were
// removed; a folder that cannot be removed is left for the next start.
int remove_abandoned_temp_folders(const fs::path& parent, std::string_view prefix, const fs::path& keep,
                                  const ProcessAlive& alive = process_alive);

}  // namespace torq::app
