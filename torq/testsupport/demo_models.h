// Models and texture dictionaries of the synthetic demo game folders.
//
// The names and ids below are the ones the demo data files (game_fixture)
// list; the archive entries returned here carry "<name>.dff" and
// "<name>.txd" for each of them.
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

// Generic wheel models, listed in the objs section from kFirstWheelId on;
// III and Vice City cars name kFirstWheelId (III) and kFirstWheelId + 1
// (Vice City) as their wheel model.
inline constexpr int kFirstWheelId = 250;
const std::vector<std::string>& wheel_models();

}  // namespace demo

struct DemoGenericFiles {
  std::vector<std::uint8_t> wheels_dff;   // models/generic/wheels.dff
  std::vector<std::uint8_t> wheels_txd;   // models/generic/wheels.txd
  std::vector<std::uint8_t> vehicle_txd;  // models/generic/vehicle.txd (San Andreas only)
};

// Archive entries of models/gta3.img for the game: "<name>.dff" and
// "<name>.txd" for every demo model above.
std::vector<ImgEntrySpec> demo_archive_entries(int game_kind);

DemoGenericFiles demo_generic_files(int game_kind);

// models/coll/vehicles.col: one COLL record per demo car (III, Vice City).
std::vector<std::uint8_t> demo_vehicles_col(int game_kind);

}  // namespace torq::testsupport
