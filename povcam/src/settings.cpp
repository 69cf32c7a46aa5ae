#include "settings.h"

#include <algorithm>
#include <array>
#include <cstring>
#include <optional>

namespace povcam {

void applyDefaultSettings(Settings& settings) {
  settings.linkGameSpeed = 1;
  settings.linkGameSensitivity = 0;
  settings.nearClipOnFoot = 0.03f;
  settings.nearClipInVehicle = 0.03f;
  settings.mouseSensitivity = 1.0f;
  settings.fieldOfView = 100.0f;
  settings.pedOffset = Vec3{0.0f, 0.0f, 0.0f};
  for (Vec3& entry : settings.vehicleOffsets) entry = Vec3{0.0f, 0.0f, 0.0f};
  settings.menuKeys[0] = 0x12;  // Alt
  settings.menuKeys[1] = 0x42;  // B
}

namespace {

// Copies `size` bytes of the record through the C library's memcpy. With the
// length hidden from the compiler it cannot expand the copy into a string
// instruction of one store per dword: a call is as fast natively, and an
// emulated CPU copies in one step what it would otherwise store 330 times.
void copyRecordBytes(void* to, const void* from, std::size_t size) {
  const volatile std::size_t length = size;
  std::memcpy(to, from, length);
}

}  // namespace

bool loadSettings(Host& host, Settings& settings) {
  // One read of one byte more than the record: a short file replaces only the
  // start, a long one is cut at the record's size, and either is rewritten.
  std::array<std::uint8_t, sizeof(Settings) + 1> file;
  const std::optional<std::size_t> got = host.readFile(kSettingsFileName, file);
  if (!got) {
    applyDefaultSettings(settings);
    return false;
  }
  copyRecordBytes(&settings, file.data(), std::min(*got, sizeof(Settings)));
  return *got == sizeof(Settings);
}

void saveSettings(Host& host, const Settings& settings) {
  const std::span<const std::uint8_t> record(reinterpret_cast<const std::uint8_t*>(&settings), sizeof(Settings));
  static_cast<void>(host.replaceFile(kSettingsFileName, record));
}

void SettingsFile::load(Host& host, Settings& settings) {
  fileIsRecord_ = loadSettings(host, settings);
  if (fileIsRecord_) copyRecordBytes(&asRead_, &settings, sizeof(Settings));
}

void SettingsFile::save(Host& host, const Settings& settings) {
  if (fileIsRecord_ && std::memcmp(&asRead_, &settings, sizeof(Settings)) == 0) return;
  saveSettings(host, settings);
}

Vec3* vehicleOffsetEntry(Settings& settings, int modelId) {
  if (modelId < kFirstVehicleModel || modelId > kLastVehicleModel) return nullptr;
  return &settings.vehicleOffsets[modelId - kFirstVehicleModel];
}

const Vec3* vehicleOffsetEntry(const Settings& settings, int modelId) {
  return vehicleOffsetEntry(const_cast<Settings&>(settings), modelId);
}

}  // namespace povcam
