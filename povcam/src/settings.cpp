#include "settings.h"

#include <cstdio>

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

void loadSettings(Settings& settings) {
    std::FILE* file = std::fopen(kSettingsFileName, "rb");
    if (file == nullptr) {
        applyDefaultSettings(settings);
        return;
    }
    // One read straight into the record: a short file replaces only the start,
    // a long one is cut at the record's size.
    const std::size_t got = std::fread(&settings, 1, sizeof(Settings), file);
    static_cast<void>(got);
    std::fclose(file);
}

void saveSettings(const Settings& settings) {
    std::FILE* file = std::fopen(kSettingsFileName, "wb");
    if (file == nullptr) return;
    const std::size_t put = std::fwrite(&settings, 1, sizeof(Settings), file);
    static_cast<void>(put);
    std::fclose(file);
}

Vec3* vehicleOffsetEntry(Settings& settings, int modelId) {
    if (modelId < kFirstVehicleModel || modelId > kLastVehicleModel) return nullptr;
    return &settings.vehicleOffsets[modelId - kFirstVehicleModel];
}

const Vec3* vehicleOffsetEntry(const Settings& settings, int modelId) {
    if (modelId < kFirstVehicleModel || modelId > kLastVehicleModel) return nullptr;
    return &settings.vehicleOffsets[modelId - kFirstVehicleModel];
}

}  // namespace povcam
