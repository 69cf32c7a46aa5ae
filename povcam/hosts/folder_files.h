#pragma once
// File access of the hosts, over a path: the Win32 host passes the bare name
// (the process's current directory), the simulated host a name inside the game
// folder it was given. One implementation keeps both hosts' rules the same.

#include <cstddef>
#include <cstdint>
#include <filesystem>
#include <optional>
#include <span>
#include <string_view>

namespace povcam {

// Appended to a file's name for the temporary file that replaces it.
inline constexpr const char* kTemporarySuffix = ".tmp";

// Reads up to out.size() bytes from the start of the file in one read; nothing
// when it cannot be opened for reading.
std::optional<std::size_t> readFilePrefix(const std::filesystem::path& path, std::span<std::uint8_t> out);
// The same for a name already in the narrow form the C library opens, which
// spares a frame's read the two conversions of a path on Windows.
std::optional<std::size_t> readFilePrefix(const char* narrowName, std::span<std::uint8_t> out);

// Replaces the file whole through "<name>.tmp" beside it. A file that exists but
// cannot be opened for writing (read-only, a folder, locked) is left alone, as
// is the file when the temporary file cannot be written or renamed over it.
bool replaceFileWhole(const std::filesystem::path& path, std::span<const std::uint8_t> bytes);

// Appends `text` to the file, creating it.
bool appendToFile(const std::filesystem::path& path, std::string_view text);

}  // namespace povcam
