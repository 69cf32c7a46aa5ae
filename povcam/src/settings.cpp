#include "settings.h"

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

void loadSettings(Host& host, Settings& settings) {
  // One read straight into the record: a short file replaces only the start,
  // a long one is cut at the record's size.
  std::span<std::uint8_t> record(reinterpret_cast<std::uint8_t*>(&settings), sizeof(Settings));
  if (!host.readFile(kSettingsFileName, record)) applyDefaultSettings(settings);
}

void saveSettings(Host& host, const Settings& settings) {
  const std::span<const std::uint8_t> record(reinterpret_cast<const std::uint8_t*>(&settings), sizeof(Settings));
  static_cast<void>(host.replaceFile(kSettingsFileName, record));
}

Vec3* vehicleOffsetEntry(Settings& settings, int modelId) {
  if (modelId < kFirstVehicleModel || modelId > kLastVehicleModel) return nullptr;
  return &settings.vehicleOffsets[modelId - kFirstVehicleModel];
}

const Vec3* vehicleOffsetEntry(const Settings& settings, int modelId) {
  return vehicleOffsetEntry(const_cast<Settings&>(settings), modelId);
}

}  // namespace povcam
