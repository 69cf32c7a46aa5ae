/*
 * Exposes one process-wide archive to C callers. IMGLoadImg replaces it, and the other functions
 * check an index against it before copying a record, exporting or replacing an entry. Calls that
 * can throw catch everything, so failures come back as 0.
 */
#include "torq/archive/imgbridge.h"

#include <cstring>
#include <filesystem>
#include <string>
#include <memory>
#include <optional>

#include "torq/archive/img_archive.h"

namespace {

using torq::img::ImgArchive;

// The bridge's current archive, replaced by every IMGLoadImg.
std::optional<ImgArchive>& current() {
  // Function-local static, created on first use and shared by every bridge call.
  static std::optional<ImgArchive> archive;
  return archive;
}

// Callers written for Windows pass "folder\\models\\gta3.img"; elsewhere the
// backslashes are read as separators when the path does not exist as given.
std::filesystem::path bridge_path(const char* text) {
  std::filesystem::path path(text);
#ifndef _WIN32
  std::error_code ec;
  std::string s(text);
  // The exists check takes an error code, so an unreadable path does not throw. A path that exists
  // with its backslashes is used as given.
  if (s.find('\\') != std::string::npos && !std::filesystem::exists(path, ec)) {
    for (char& c : s)
      if (c == '\\') c = '/';
    path = s;
  }
#endif
  return path;
}

bool valid_index(int index) { return current() && index >= 0 && static_cast<std::size_t>(index) < current()->count(); }

}  // namespace

extern "C" {

IMGBRIDGE_API int IMGLoadImg(const char* path) {
  try {
    // Reset first so that a failed open leaves no archive rather than the previous one.
    current().reset();
    if (!path) return 0;
    current().emplace(ImgArchive::open(bridge_path(path)));
    return 1;
  } catch (...) {
    current().reset();
    return 0;
  }
}

IMGBRIDGE_API int IMGFileCount(void) {
  if (!current()) return 0;
  const std::size_t n = current()->count();
  // Clamps to the largest int so the count never turns negative.
  return n > 0x7FFFFFFF ? 0x7FFFFFFF : static_cast<int>(n);
}

IMGBRIDGE_API int IMGGetThisFile(unsigned char* record, int index) {
  if (!record) return 0;
  if (!valid_index(index)) {
    // Zeroes the caller's 32 bytes even on failure, so they never hold stale data.
    std::memset(record, 0, 32);
    return 0;
  }
  const auto& bytes = current()->entries()[static_cast<std::size_t>(index)].record;
  std::memcpy(record, bytes.data(), bytes.size());
  return 1;
}

IMGBRIDGE_API int IMGExportFile(int index, const char* dest_path) {
  if (!dest_path || !valid_index(index)) return 0;
  try {
    current()->export_to(static_cast<std::size_t>(index), bridge_path(dest_path));
    return 1;
  } catch (...) {
    return 0;
  }
}

IMGBRIDGE_API int IMGReplaceFile(int index, const char* source_path, int reserved) {
  (void)reserved;
  if (!source_path || !valid_index(index)) return 0;
  try {
    current()->replace_from_file(static_cast<std::size_t>(index), bridge_path(source_path));
    return 1;
  } catch (...) {
    return 0;
  }
}

}  // extern "C"
