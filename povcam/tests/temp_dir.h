#pragma once
// Gives each test a fresh temporary folder to serve as the game's folder, so
// tests that read and write "povcam.cfg" never share a file. The simulated host
// is handed the folder; nothing changes the working directory.

#include <gtest/gtest.h>

#include <cstdint>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <random>
#include <string>
#include <vector>

namespace povcam::test {

class TempFolder {
 public:
  TempFolder() {
    std::random_device random;
    for (int attempt = 0; attempt < 100 && dir_.empty(); ++attempt) {
      const auto candidate = std::filesystem::temp_directory_path() /
                             ("povcam-test-" + std::to_string(random()) + std::to_string(attempt));
      if (std::filesystem::create_directory(candidate)) dir_ = candidate;
    }
    if (dir_.empty()) throw std::runtime_error("no fresh temporary directory");
  }

  ~TempFolder() {
    std::error_code ignored;
    std::filesystem::remove_all(dir_, ignored);
  }

  std::filesystem::path path(const std::string& name) const { return dir_ / name; }
  bool exists(const std::string& name) const { return std::filesystem::exists(path(name)); }

  std::vector<std::uint8_t> readFile(const std::string& name) const {
    std::ifstream in(path(name), std::ios::binary);
    return std::vector<std::uint8_t>(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
  }

  void writeFile(const std::string& name, const std::vector<std::uint8_t>& bytes) const {
    std::ofstream out(path(name), std::ios::binary | std::ios::trunc);
    out.write(reinterpret_cast<const char*>(bytes.data()), static_cast<std::streamsize>(bytes.size()));
  }

  TempFolder(const TempFolder&) = delete;
  TempFolder& operator=(const TempFolder&) = delete;

  std::filesystem::path dir_;
};

class TempDirTest : public ::testing::Test, public TempFolder {};

// The file a first frame writes when there is none: the defaults, zero reserved bytes.
inline std::vector<std::uint8_t> defaultSettingsFile() {
  std::vector<std::uint8_t> bytes(1320, 0);
  bytes[0] = 0x01;
  auto putFloat = [&](std::size_t offset, std::uint32_t bits) {
    for (int i = 0; i < 4; ++i) bytes[offset + i] = static_cast<std::uint8_t>(bits >> (8 * i));
  };
  putFloat(4, 0x3CF5C28F);   // 0.03
  putFloat(8, 0x3CF5C28F);   // 0.03
  putFloat(12, 0x3F800000);  // 1.0
  putFloat(16, 0x42C80000);  // 100.0
  bytes[1316] = 0x12;
  bytes[1317] = 0x42;
  return bytes;
}

}  // namespace povcam::test
