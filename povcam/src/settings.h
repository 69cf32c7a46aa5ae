#pragma once
// The plugin's one settings record. It is the same 1320 bytes in memory and in
// "povcam.cfg", so loading and saving are a single read and a single write.

#include <bit>
#include <cstddef>
#include <cstdint>
#include <type_traits>

#include "../host/host.h"

namespace povcam {

static_assert(std::endian::native == std::endian::little,
              "the settings file is the in-memory record, which is little-endian");

struct Vec3 {
  float x;
  float y;
  float z;
};

inline constexpr int kFirstVehicleModel = 130;
inline constexpr int kLastVehicleModel = 236;
inline constexpr int kVehicleEntryCount = kLastVehicleModel - kFirstVehicleModel + 1;

struct Settings {
  std::uint8_t linkGameSpeed;
  std::uint8_t linkGameSensitivity;
  std::uint8_t reserved0[2];  // never read; kept as loaded
  float nearClipOnFoot;
  float nearClipInVehicle;
  float mouseSensitivity;
  float fieldOfView;
  Vec3 pedOffset;
  Vec3 vehicleOffsets[kVehicleEntryCount];  // entry i belongs to model id 130 + i
  std::uint8_t menuKeys[2];                 // Windows virtual-key codes
  std::uint8_t reserved1[2];                // never read; kept as loaded
};

inline constexpr std::size_t kSettingsSize = 1320;

static_assert(std::is_standard_layout_v<Settings>);
static_assert(std::is_trivially_copyable_v<Settings>);
static_assert(sizeof(Vec3) == 12);
static_assert(sizeof(Settings) == kSettingsSize);
static_assert(offsetof(Settings, linkGameSpeed) == 0);
static_assert(offsetof(Settings, linkGameSensitivity) == 1);
static_assert(offsetof(Settings, reserved0) == 2);
static_assert(offsetof(Settings, nearClipOnFoot) == 4);
static_assert(offsetof(Settings, nearClipInVehicle) == 8);
static_assert(offsetof(Settings, mouseSensitivity) == 12);
static_assert(offsetof(Settings, fieldOfView) == 16);
static_assert(offsetof(Settings, pedOffset) == 20);
static_assert(offsetof(Settings, pedOffset) + offsetof(Vec3, y) == 24);
static_assert(offsetof(Settings, pedOffset) + offsetof(Vec3, z) == 28);
static_assert(offsetof(Settings, vehicleOffsets) == 32);
static_assert(sizeof(Settings::vehicleOffsets) == 1284);
static_assert(offsetof(Settings, menuKeys) == 1316);
static_assert(offsetof(Settings, reserved1) == 1318);

// The file lives in the game's folder under this bare name; the plugin never
// builds a path: the host resolves the name.
inline constexpr const char* kSettingsFileName = "povcam.cfg";
// Where the plugin writes why it could not start, beside the settings file.
inline constexpr const char* kLogFileName = "povcam.log";

// Reads up to 1320 bytes of "povcam.cfg" over the start of `settings`; when the
// file cannot be opened, writes the defaults and leaves the reserved bytes alone.
// A short file replaces only the bytes it has. Nothing is validated or clamped.
// Returns true when the file is exactly the record now in `settings` (it held
// 1320 bytes, no fewer and no more).
bool loadSettings(Host& host, Settings& settings);

// Writes the whole record to "povcam.cfg", creating it or replacing it as a
// whole. A file that cannot be written is skipped silently; the next frame
// tries again.
void saveSettings(Host& host, const Settings& settings);

// The frame's settings file access: what the frame read, and the write at its
// end, skipped when the file already holds the record byte for byte.
class SettingsFile {
 public:
  void load(Host& host, Settings& settings);
  void save(Host& host, const Settings& settings);

 private:
  bool fileIsRecord_ = false;  // the last load read exactly these bytes
  Settings asRead_{};
};

// Puts the default values into every field except the reserved bytes.
void applyDefaultSettings(Settings& settings);

// The eye offset entry of a vehicle model, or nullptr when the model id lies
// outside 130..236 and so has no entry.
Vec3* vehicleOffsetEntry(Settings& settings, int modelId);
const Vec3* vehicleOffsetEntry(const Settings& settings, int modelId);

}  // namespace povcam
