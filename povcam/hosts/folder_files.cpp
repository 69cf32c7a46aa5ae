#include "folder_files.h"

#include <cstdio>
#include <system_error>

namespace povcam {

namespace {

std::FILE* openFile(const std::filesystem::path& path, const char* mode) {
  // The narrow name is enough: the plugin only ever names its own ASCII files
  // and the game folder path comes from the caller as it is.
  return std::fopen(path.string().c_str(), mode);
}

}  // namespace

std::optional<std::size_t> readFilePrefix(const std::filesystem::path& path, std::span<std::uint8_t> out) {
  return readFilePrefix(path.string().c_str(), out);
}

std::optional<std::size_t> readFilePrefix(const char* narrowName, std::span<std::uint8_t> out) {
  std::FILE* file = std::fopen(narrowName, "rb");
  if (file == nullptr) return std::nullopt;
  const std::size_t got = out.empty() ? 0 : std::fread(out.data(), 1, out.size(), file);
  std::fclose(file);
  return got;
}

bool replaceFileWhole(const std::filesystem::path& path, std::span<const std::uint8_t> bytes) {
  std::error_code error;
  if (std::FILE* existing = openFile(path, "r+b")) {
    std::fclose(existing);
  } else if (std::filesystem::exists(path, error) || error) {
    return false;
  }

  // A process that dies mid-save never leaves a short file behind: the bytes
  // go whole into a file beside the target, which then replaces it.
  std::filesystem::path temporary = path;
  temporary += kTemporarySuffix;
  std::FILE* file = openFile(temporary, "wb");
  if (file == nullptr) return false;
  const bool written = bytes.empty() || std::fwrite(bytes.data(), 1, bytes.size(), file) == bytes.size();
  const bool closed = std::fclose(file) == 0;
  if (written && closed) std::filesystem::rename(temporary, path, error);
  if (!written || !closed || error) {
    std::error_code ignored;
    std::filesystem::remove(temporary, ignored);
    return false;
  }
  return true;
}

bool appendToFile(const std::filesystem::path& path, std::string_view text) {
  std::FILE* file = openFile(path, "ab");
  if (file == nullptr) return false;
  const bool written = text.empty() || std::fwrite(text.data(), 1, text.size(), file) == text.size();
  const bool closed = std::fclose(file) == 0;
  return written && closed;
}

}  // namespace povcam
