#include "settings.h"

#include <cstdio>
#include <filesystem>
#include <system_error>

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
    // A file that exists but cannot be opened for writing (read-only, a folder,
    // locked) is left alone for this frame.
    std::error_code error;
    if (std::FILE* existing = std::fopen(kSettingsFileName, "r+b")) {
        std::fclose(existing);
    } else if (std::filesystem::exists(kSettingsFileName, error) || error) {
        return;
    }

    // The record goes whole into a file beside the target, which then replaces
    // it: a game that dies mid-save never leaves a short "povcam.cfg", whose
    // missing tail would come back as zeros on the next start.
    std::FILE* file = std::fopen(kSettingsTempFileName, "wb");
    if (file == nullptr) return;
    const bool written = std::fwrite(&settings, 1, sizeof(Settings), file) == sizeof(Settings);
    const bool closed = std::fclose(file) == 0;
    if (written && closed) std::filesystem::rename(kSettingsTempFileName, kSettingsFileName, error);
    if (!written || !closed || error) std::filesystem::remove(kSettingsTempFileName, error);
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
