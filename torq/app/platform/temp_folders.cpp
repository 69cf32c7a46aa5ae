/*
 * Marks a temporary folder with the id of the process that owns it and, at start, deletes sibling
 * folders whose recorded owner no longer runs. claim_temp_folder writes the owner file and
 * owner_of reads it back. remove_abandoned_temp_folders walks the parent folder, skips anything
 * without a readable positive id or with a live owner, and counts successful removals. Liveness
 * comes from the ProcessAlive callback passed in, by default process_alive.
 */
#include "torq/app/platform/temp_folders.h"

#include <charconv>
#include <string>
#include <system_error>

#ifdef _WIN32
#include <windows.h>
#else
#include <signal.h>
#include <unistd.h>

#include <cerrno>
#endif

#include "torq/core/file_io.h"
#include "torq/core/text.h"

namespace torq::app {

namespace {

long current_pid() {
#ifdef _WIN32
  return static_cast<long>(GetCurrentProcessId());
#else
  return static_cast<long>(getpid());
#endif
}

// The owner's id, or 0 when the file is missing or holds no number.
long owner_of(const fs::path& folder) {
  std::string text;
  try {
    // Any failure to read the owner file counts as no owner, so the folder is kept.
    const auto bytes = read_file(folder / kOwnerFileName);
    text.assign(bytes.begin(), bytes.end());
  } catch (const std::exception&) {
    return 0;
  }
  const std::string_view digits = trim_blanks(text);
  long pid = 0;
  // The whole trimmed text must parse: "4711" gives 4711, while "12ab" (parsing stops early), "-5"
  // and "0" all give 0, which the caller treats as unowned.
  const auto [end, ec] = std::from_chars(digits.data(), digits.data() + digits.size(), pid);
  if (ec != std::errc{} || end != digits.data() + digits.size() || pid <= 0) return 0;
  return pid;
}

}  // namespace

bool process_alive(long pid) {
  if (pid <= 0) return false;
#ifdef _WIN32
  HANDLE process = OpenProcess(PROCESS_QUERY_LIMITED_INFORMATION, FALSE, static_cast<DWORD>(pid));
  // A process that exists but may not be queried still counts as alive, so its folder is kept.
  if (process == nullptr) return GetLastError() == ERROR_ACCESS_DENIED;
  DWORD code = 0;
  // An open handle can belong to a process that has already exited; only STILL_ACTIVE counts as
  // running.
  const bool running = GetExitCodeProcess(process, &code) && code == STILL_ACTIVE;
  CloseHandle(process);
  return running;
#else
  // Signal 0 checks only; a process of another user answers EPERM.
  return kill(static_cast<pid_t>(pid), 0) == 0 || errno == EPERM;
#endif
}

void claim_temp_folder(const fs::path& folder) {
  write_file_atomic(folder / kOwnerFileName, std::to_string(current_pid()));
}

int remove_abandoned_temp_folders(const fs::path& parent, std::string_view prefix, const fs::path& keep,
                                  const ProcessAlive& alive) {
  const std::string start = std::string(prefix) + "-";
  int removed = 0;
  std::error_code ec;
  for (fs::directory_iterator it(parent, ec), end; !ec && it != end; it.increment(ec)) {
    const fs::path folder = it->path();
    // Only names that start with the prefix and a dash are considered ("torq-" for "torq"), and
    // never the caller's own folder.
    if (folder.filename().string().rfind(start, 0) != 0 || folder == keep) continue;
    std::error_code kind;
    // Only real directories are removed; symlinks and entries whose type cannot be read are left
    // alone.
    if (!it->is_directory(kind) || it->is_symlink(kind)) continue;
    const long owner = owner_of(folder);
    if (owner == 0 || alive(owner)) continue;
    std::error_code gone;
    // remove_all signals failure by returning -1 and setting gone; a partly removed folder is not
    // counted.
    if (fs::remove_all(folder, gone) != static_cast<std::uintmax_t>(-1) && !gone) ++removed;
  }
  return removed;
}

}  // namespace torq::app
