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

bool loadSettings(Host& host, Settings& settings) {
  // One read of one byte more than the record: a short file replaces only the
  // start, a long one is cut at the record's size, and either is rewritten.
  std::array<std::uint8_t, sizeof(Settings) + 1> file;
  const std::optional<std::size_t> got = host.readFile(kSettingsFileName, file);
  if (!got) {
    applyDefaultSettings(settings);
    return false;
  }
  std::memcpy(&settings, file.data(), std::min(*got, sizeof(Settings)));
  return *got == sizeof(Settings);
}

void saveSettings(Host& host, const Settings& settings) {
  const std::span<const std::uint8_t> record(reinterpret_cast<const std::uint8_t*>(&settings), sizeof(Settings));
  static_cast<void>(host.replaceFile(kSettingsFileName, record));
}

void SettingsFile::load(Host& host, Settings& settings) {
  fileIsRecord_ = loadSettings(host, settings);
  if (fileIsRecord_) asRead_ = settings;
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
