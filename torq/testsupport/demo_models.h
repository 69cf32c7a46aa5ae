// Models and texture dictionaries of the synthetic demo game folders.
//
// The names and ids below are the ones the demo data files (game_fixture)
// list; the archive entries returned here carry "<name>.dff" and
// "<name>.txd" for each of them. The models are simple boxes and cylinders
// laid out like the games' own: cars with a body, four wheel dummies, doors,
// bonnet, boot, bumpers, _ok/_dam/_vlo variants and extras, coloured with
// the colour-key material colours; a helicopter with rotors, a weapon and a
// pedestrian.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "torq/testsupport/img_fixture.h"

namespace torq::testsupport {

namespace demo {

inline constexpr const char* kLandstal = "landstal";
inline constexpr const char* kCheetah = "cheetah";
inline constexpr const char* kMaverick = "maverick";  // helicopter with rotors
inline constexpr const char* kColt45 = "colt45";      // weapon
inline constexpr const char* kMale01 = "male01";      // pedestrian

inline constexpr int kLandstalIdIII = 90;
inline constexpr int kCheetahIdIII = 105;
inline constexpr int kLandstalIdVC = 130;
inline constexpr int kCheetahIdVC = 145;
inline constexpr int kMaverickIdVC = 217;  // one of Vice City's helicopter ids
inline constexpr int kLandstalIdSA = 400;
inline constexpr int kCheetahIdSA = 415;
inline constexpr int kMaverickIdSA = 487;
inline constexpr int kColt45IdIII = 172;
inline constexpr int kColt45IdVC = 274;
inline constexpr int kColt45IdSA = 346;
inline constexpr int kMale01Id = 7;

// Colour keys of car materials: the viewer paints them with the car's
// primary and secondary colours; the light keys are drawn white.
inline constexpr std::uint8_t kPrimaryKey[3] = {60, 255, 0};
inline constexpr std::uint8_t kSecondaryKey[3] = {255, 0, 175};
inline constexpr std::uint8_t kLightKey[3] = {255, 175, 0};

// Generic wheel models, listed in the objs section from kFirstWheelId on
// (id kFirstWheelId + i is wheel_models()[i]); III and Vice City cars name
// kFirstWheelId (III) and kFirstWheelId + 1 (Vice City) as their wheel
// model. models/generic/wheels.dff holds, under its root frame "wheels",
// one frame per name (lower case) with one child "<name>_l0" carrying the
// wheel geometry (radius 0.5, axis along x, rim on the +x side), so the
// viewer's wheel pass finds the name and draws the first child.
inline constexpr int kFirstWheelId = 250;
const std::vector<std::string>& wheel_models();

}  // namespace demo

struct DemoGenericFiles {
  std::vector<std::uint8_t> wheels_dff;   // models/generic/wheels.dff
  std::vector<std::uint8_t> wheels_txd;   // models/generic/wheels.txd
  std::vector<std::uint8_t> vehicle_txd;  // models/generic/vehicle.txd (San Andreas only)
};

// Archive entries of models/gta3.img for the game: "<name>.dff" and
// "<name>.txd" for every demo model above (ten entries, in the order
// landstal, cheetah, maverick, colt45, male01). Model stamps and texture
// formats follow the game: Direct3D 8 natives (DXT1 by compression byte,
// 8-bit palettes, 32-bit) for III and Vice City, Direct3D 9 (DXT1/DXT3 by
// four-character code, 32-bit) and environment-map/specular materials for
// San Andreas, whose cars also carry a collision chunk and their own wheel
// under wheel_rf_dummy.
std::vector<ImgEntryDesc> demo_archive_entries(int game_kind);

DemoGenericFiles demo_generic_files(int game_kind);

// models/coll/vehicles.col: one COLL record per demo car (III, Vice City).
std::vector<std::uint8_t> demo_vehicles_col(int game_kind);

}  // namespace torq::testsupport
