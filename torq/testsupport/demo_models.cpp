// PLACEHOLDER until the model and dictionary fixture writers land: the
// archive entries carry marker bytes, not models. Replaced by the real
// demo models.
#include "torq/testsupport/demo_models.h"

#include "torq/app/gamefolder.h"
#include "torq/core/byte_reader.h"

namespace torq::testsupport {

namespace demo {
const std::vector<std::string>& wheel_models() {
  static const std::vector<std::string> names = {"wheel_rim", "wheel_offroad", "wheel_truck",
                                                 "wheel_sport", "wheel_saloon", "wheel_lightvan",
                                                 "wheel_classic", "wheel_alloy"};
  return names;
}
}  // namespace demo

namespace {
std::vector<std::uint8_t> marker(const std::string& what) { return {what.begin(), what.end()}; }
}  // namespace

std::vector<ImgEntrySpec> demo_archive_entries(int) {
  std::vector<ImgEntrySpec> entries;
  for (const char* name : {demo::kLandstal, demo::kCheetah, demo::kMaverick, demo::kColt45, demo::kMale01}) {
    entries.push_back({std::string(name) + ".dff", marker(std::string("model ") + name)});
    entries.push_back({std::string(name) + ".txd", marker(std::string("textures ") + name)});
  }
  return entries;
}

DemoGenericFiles demo_generic_files(int game_kind) {
  DemoGenericFiles files;
  files.wheels_dff = marker("wheels model");
  files.wheels_txd = marker("wheels textures");
  if (game_kind == kSanAndreas) files.vehicle_txd = marker("vehicle textures");
  return files;
}

namespace {

// One COL1 record with empty geometry: "COLL", size, 22-byte name, model
// id, bounds (radius, centre, min, max), then five zero counts.
void append_col1(ByteWriter& w, const std::string& name, std::uint16_t id) {
  ByteWriter body;
  body.fixed_string(name, 22);
  body.u16(id);
  body.f32(3.0f);
  for (float v : {0.0f, 0.0f, 0.0f, -1.5f, -2.5f, -1.0f, 1.5f, 2.5f, 1.0f}) body.f32(v);
  for (int i = 0; i < 5; ++i) body.u32(0);
  w.raw(std::string_view("COLL"));
  w.u32(static_cast<std::uint32_t>(body.size()));
  w.raw(std::span<const std::uint8_t>(body.bytes()));
}

}  // namespace

std::vector<std::uint8_t> demo_vehicles_col(int game_kind) {
  ByteWriter w;
  const bool vc = game_kind == kViceCity;
  append_col1(w, demo::kLandstal, static_cast<std::uint16_t>(vc ? demo::kLandstalIdVC : demo::kLandstalIdIII));
  append_col1(w, demo::kCheetah, static_cast<std::uint16_t>(vc ? demo::kCheetahIdVC : demo::kCheetahIdIII));
  if (vc) append_col1(w, demo::kMaverick, demo::kMaverickIdVC);
  return w.take();
}

}  // namespace torq::testsupport
