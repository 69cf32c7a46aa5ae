/*
 * Builds the bytes and folders the catalogue tests load. It writes minimal model and dictionary
 * files from lists of names, pairs them into archive entries, writes a whole small game folder,
 * and builds tab-separated handling lines. Every chunk goes through one helper with the same
 * stamp. Names are written into the files, so a test can tell which entry was loaded from the
 * frame or texture names it reads back.
 */
#include "catalogue_fixture.h"

#include "torq/gamedata/gamefolder.h"
#include "torq/archive/img_archive.h"
#include "torq/catalogue/state.h"
#include "basics/byte_reader.h"
#include "torq/core/file_io.h"
#include "torq/testsupport/dff_fixture.h"

namespace torq::cattest {

namespace {

constexpr std::uint32_t kStamp = 0x1803FFFF;

// Appends a chunk: header (type, size, stamp) and its payload.
void chunk(basics::ByteWriter& w, std::uint32_t type, const std::vector<std::uint8_t>& payload) {
  w.raw(testsupport::rw_chunk(type, payload, kStamp));
}

}  // namespace

std::vector<std::uint8_t> tiny_dff(const std::vector<std::string>& frame_names) {
  basics::ByteWriter frames_struct;
  // The frame struct is the frame count followed by one record per frame: an identity 3 x 3
  // matrix, a zero position, a parent index and a zero word.
  frames_struct.i32(static_cast<std::int32_t>(frame_names.size()));
  for (std::size_t i = 0; i < frame_names.size(); ++i) {
    for (float v : {1.0f, 0.0f, 0.0f, 0.0f, 1.0f, 0.0f, 0.0f, 0.0f, 1.0f}) frames_struct.f32(v);
    for (int k = 0; k < 3; ++k) frames_struct.f32(0.0f);
    // Only frame 0 has parent -1; every later frame names frame 0 as its parent, so the hierarchy
    // is one root with flat children.
    frames_struct.i32(i == 0 ? -1 : 0);
    frames_struct.u32(0);
  }
  basics::ByteWriter frame_list;
  chunk(frame_list, 0x01, frames_struct.bytes());
  // The name chunks follow the struct in the same order as the frame records, one wrapped
  // extension chunk per frame.
  for (const std::string& name : frame_names) {
    basics::ByteWriter name_chunk;
    chunk(name_chunk, 0x0253F2FE, std::vector<std::uint8_t>(name.begin(), name.end()));
    chunk(frame_list, 0x03, name_chunk.bytes());
  }
  basics::ByteWriter geometry_list_struct;
  // The geometry list declares zero geometries, so the model carries frames only.
  geometry_list_struct.i32(0);
  basics::ByteWriter geometry_list;
  chunk(geometry_list, 0x01, geometry_list_struct.bytes());

  basics::ByteWriter clump_struct;
  clump_struct.i32(0);
  basics::ByteWriter clump;
  chunk(clump, 0x01, clump_struct.bytes());
  // The clump holds its struct, then the frame list, then the geometry list, all inside one outer
  // chunk.
  chunk(clump, 0x0E, frame_list.bytes());
  chunk(clump, 0x1A, geometry_list.bytes());
  basics::ByteWriter file;
  chunk(file, 0x10, clump.bytes());
  return file.take();
}

std::vector<std::uint8_t> tiny_txd(const std::vector<std::string>& texture_names) {
  basics::ByteWriter body;
  basics::ByteWriter dict_struct;
  // The texture count is written as a 16-bit value followed by a second 16-bit zero.
  dict_struct.u16(static_cast<std::uint16_t>(texture_names.size()));
  dict_struct.u16(0);
  chunk(body, 0x01, dict_struct.bytes());
  for (const std::string& name : texture_names) {
    basics::ByteWriter native;
    native.u32(8);  // Direct3D 8
    native.u32(0x00001106);
    native.fixed_string(name, 32);
    native.fixed_string("", 32);
    native.u32(0x0500);  // raster format 8888
    native.u32(0);       // no alpha
    // These fields describe a 1 x 1, 32-bit texture; its one pixel is the four bytes written after
    // the data size of 4.
    native.u16(1);
    native.u16(1);
    native.u8(32);
    native.u8(1);
    native.u8(4);
    native.u8(0);
    native.u32(4);
    for (std::uint8_t b : {0x10, 0x20, 0x30, 0xFF}) native.u8(b);
    basics::ByteWriter texture;
    chunk(texture, 0x01, native.bytes());
    chunk(texture, 0x03, {});
    chunk(body, 0x15, texture.bytes());
  }
  // An empty extension chunk closes the dictionary after its textures.
  chunk(body, 0x03, {});
  basics::ByteWriter file;
  chunk(file, 0x16, body.bytes());
  return file.take();
}

std::vector<testsupport::ImgEntryDesc> model_entries(const std::vector<std::string>& names,
                                                     const std::vector<std::string>& extras) {
  std::vector<testsupport::ImgEntryDesc> entries;
  for (const std::string& name : names) {
    // The entry's own name is the root frame and the extras follow it. For example,
    // model_entries({"landstal"}, {"extra1"}) gives landstal.dff with frames "landstal", "extra1"
    // and landstal.txd with the single texture "landstal_body".
    std::vector<std::string> frames{name};
    frames.insert(frames.end(), extras.begin(), extras.end());
    entries.push_back({name + ".dff", tiny_dff(frames)});
    entries.push_back({name + ".txd", tiny_txd({name + "_body"})});
  }
  return entries;
}

std::vector<std::string> archive_names(const catalogue::CatalogueState& state) {
  std::vector<std::string> names;
  // With no archive from the last reload, the result stays empty.
  if (state.catalogue.archive)
    for (const img::Entry& e : state.catalogue.archive->entries()) names.push_back(e.name);
  return names;
}

std::string crlf(const std::vector<std::string>& lines) {
  std::string out;
  for (const std::string& line : lines) out += line + "\r\n";
  return out;
}

void write_mini_game(const fs::path& dir, const MiniGame& game) {
  fs::create_directories(dir / "data");
  fs::create_directories(dir / "models" / "generic");
  // Any kind other than III or Vice City, including the default 0, gets the San Andreas
  // executable. The file is written empty.
  const char* exe = game.game_kind == kGta3 ? "gta3.exe" : game.game_kind == kViceCity ? "gta-vc.exe" : "gta_sa.exe";
  write_file_atomic(dir / exe, std::string_view{});
  write_file_atomic(dir / "data" / "default.ide", game.default_ide);
  if (game.vehicles_ide) write_file_atomic(dir / "data" / "vehicles.ide", *game.vehicles_ide);
  if (game.peds_ide) write_file_atomic(dir / "data" / "peds.ide", *game.peds_ide);
  if (game.carcols) write_file_atomic(dir / "data" / "carcols.dat", *game.carcols);
  if (game.handling) write_file_atomic(dir / "data" / "handling.cfg", *game.handling);
  if (game.write_archive) {
    const fs::path img = dir / "models" / "gta3.img";
    // San Andreas folders get the version 2 archive layout; every other kind gets version 1.
    if (game.game_kind == kSanAndreas)
      testsupport::write_img_v2(img, game.archive);
    else
      testsupport::write_img_v1(img, game.archive);
  }
  if (game.wheels_dff) {
    // The generic wheel model has three frames, so tests can find wheel_rim and wheel_offroad by
    // name.
    write_file_atomic(dir / "models" / "generic" / "wheels.dff", tiny_dff({"wheels", "wheel_rim", "wheel_offroad"}));
  }
  if (game.wheels_txd) write_file_atomic(dir / "models" / "generic" / "wheels.txd", tiny_txd({"wheel_rim"}));
  if (game.misc_txd) write_file_atomic(dir / "models" / "misc.txd", tiny_txd({"misc_a", "misc_b"}));
  if (game.vehicle_txd) {
    write_file_atomic(dir / "models" / "generic" / "vehicle.txd", tiny_txd({"vehiclelights128", "vehiclegrunge256"}));
  }
}

}  // namespace torq::cattest

namespace torq::cattest {

std::string handling_line(const std::string& id, const std::vector<std::pair<int, std::string>>& set, int count) {
  // Every index in `set` must be below `count`. For example, handling_line("INFERNUS", {{2, "5"}},
  // 4) gives "INFERNUS\t1.0\t5\t1.0".
  std::vector<std::string> fields(static_cast<std::size_t>(count), "1.0");
  fields[0] = id;
  for (const auto& [i, v] : set) fields[static_cast<std::size_t>(i)] = v;
  std::string line;
  // A tab goes before every field except the first, so there is no trailing tab.
  for (std::size_t i = 0; i < fields.size(); ++i) line += (i ? "\t" : "") + fields[i];
  return line;
}

}  // namespace torq::cattest
