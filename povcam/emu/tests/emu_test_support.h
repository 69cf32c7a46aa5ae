#pragma once
// Shared set-up of the emulator's tests: a fresh process with the Win32 API
// over a temporary folder, and a plain game image.

#include <chrono>
#include <cstdint>
#include <cstring>
#include <filesystem>
#include <memory>
#include <random>
#include <string>

#include "../pe_image.h"
#include "../process.h"
#include "../win32_api.h"

namespace povcam::emu::test {

// A folder of its own under the system's temporary folder, removed at the end.
class TempFolder {
 public:
  TempFolder() {
    std::random_device random;
    path_ = std::filesystem::temp_directory_path() /
            ("povcam-emu-" + std::to_string(random()) + "-" +
             std::to_string(std::chrono::steady_clock::now().time_since_epoch().count()));
    std::filesystem::create_directories(path_);
  }
  ~TempFolder() {
    std::error_code error;
    std::filesystem::remove_all(path_, error);
  }
  TempFolder(const TempFolder&) = delete;
  TempFolder& operator=(const TempFolder&) = delete;
  const std::filesystem::path& path() const { return path_; }

 private:
  std::filesystem::path path_;
};

// The executable's range as the game maps it: headers read-only, code (and
// its tables) read and execute, data read and write.
inline constexpr GuestAddr kGameBase = 0x00400000;
inline constexpr GuestAddr kGameCodeBegin = 0x00401000;
inline constexpr GuestAddr kGameCodeEnd = 0x00696000;
inline constexpr GuestAddr kGameEnd = 0x00A30000;

inline void mapPlainGameImage(Process& process) {
  const Process::PageRun runs[] = {{kGameCodeBegin - kGameBase, page::ReadOnly},
                                   {kGameCodeEnd - kGameCodeBegin, page::ExecuteRead},
                                   {kGameEnd - kGameCodeEnd, page::ReadWrite}};
  process.mapImageAllocation(kGameBase, runs);
}

// Writes a near call instruction at `site` (loader rights: no protection).
inline void writeCall(Process& process, GuestAddr site, GuestAddr target) {
  process.machine().writeU8(site, 0xE8);
  process.machine().writeU32(site + 1, target - (site + 5));
}

inline std::uint32_t floatBits(float value) {
  std::uint32_t bits;
  std::memcpy(&bits, &value, sizeof bits);
  return bits;
}

inline float bitsFloat(std::uint32_t bits) {
  float value;
  std::memcpy(&value, &bits, sizeof value);
  return value;
}

struct EmulatedProcess {
  explicit EmulatedProcess(const std::filesystem::path& folder) : api(process, Win32Options{folder, "C:\\GAME"}) {}
  Process process;
  Win32Api api;
};

}  // namespace povcam::emu::test
