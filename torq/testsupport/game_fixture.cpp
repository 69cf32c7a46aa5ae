/*
 * Writes a whole synthetic game folder for one game kind. That means an empty executable whose
 * name marks the game, the data text files, the generic wheel files, a vehicle collision file and,
 * optionally, the model archive. The text generators all take their cars from all_cars, so demo
 * cars and options.extra_cars generated cars (ids from 5001, names car0001 and on) appear in
 * definitions, colours, handling and archive alike. The generators treat any kind other than III
 * or Vice City as San Andreas. write_game_folder rejects unknown kinds before writing anything.
 */
#include "torq/testsupport/game_fixture.h"

#include <cstdio>
#include <stdexcept>

#include "torq/gamedata/gamefolder.h"
#include "torq/core/file_io.h"
#include "torq/testsupport/demo_models.h"

namespace torq::testsupport {

namespace {

std::string crlf(const std::vector<std::string>& lines) {
  // Every line, the last one included, ends in CRLF.
  std::string out;
  for (const auto& l : lines) out += l + "\r\n";
  return out;
}

std::string padded_id(int n) {
  char buf[16];
  // At least four digits, zero padded: 7 gives "0007" and 12345 stays "12345".
  std::snprintf(buf, sizeof buf, "%04d", n);
  return buf;
}

std::string extra_car_name(int n) { return "car" + padded_id(n); }

// Car definition line in the game's own column layout.
std::string car_line(int game_kind, const DemoCar& car) {
  // The game-name column is the first seven characters of the handling id, so "LANDSTAL" gives
  // "LANDSTA".
  const std::string id = std::to_string(car.id);
  const std::string name = car.model;
  const std::string upper = car.handling;
  // The III line names wheel model 250 (kFirstWheelId).
  if (game_kind == kGta3)
    return id + ",\t" + name + ",\t" + name + ",\t" + car.type + ",\t" + upper + ",\t" + upper.substr(0, 7) +
           ",\tricher,\t10,\t7,\t0,\t250,\t0.7";
  // The Vice City line adds a null column and names wheel model 251 (kFirstWheelId + 1).
  if (game_kind == kViceCity)
    return id + ",\t" + name + ",\t" + name + ",\t" + car.type + ",\t" + upper + ",\t" + upper.substr(0, 7) +
           ",\tnull,\tricher,\t10,\t7,\t0,\t251,\t0.8";
  // San Andreas lines give -1 as the wheel model.
  return id + ",\t" + name + ",\t" + name + ",\t" + car.type + ",\t" + upper + ",\t" + upper.substr(0, 7) +
         ",\tnull,\trichfamily,\t10,\t7,\t0,\t-1,\t0.8,\t0.8,\t-1";
}

std::vector<DemoCar> all_cars(int game_kind, const GameFixtureOptions& options) {
  auto cars = demo_cars(game_kind);
  // Generated cars come after the demo cars. Car i has id 5000 + i, model "car000i", handling id
  // upper-cased ("CAR0001") and type "car".
  for (int i = 1; i <= options.extra_cars; ++i) {
    const std::string name = extra_car_name(i);
    std::string handling = name;
    for (char& c : handling) c = static_cast<char>(std::toupper(static_cast<unsigned char>(c)));
    cars.push_back({5000 + i, name, handling, "car"});
  }
  return cars;
}

// Handling line with the game's number of columns. Field 27 (III, VC) or
// 25 (SA) is the suspension lower limit; 30/31 (III, VC) and 31 (SA) hold
// the flags, written as the games write them.
std::string handling_line(int game_kind, const std::string& id, int variant) {
  // San Andreas flags cycle by variant % 3: 0 gives "40002004", 1 gives "2800" and 2 gives "8".
  if (game_kind == kSanAndreas) {
    const char* flags = (variant % 3 == 0) ? "40002004" : (variant % 3 == 1) ? "2800" : "8";
    return id +
           "\t1700.0\t5008.3\t2.5\t0.0\t0.0\t-0.3\t85\t0.75\t0.85\t0.5\t5\t160.0\t25.0\t20.0\t4\tD\t6.2\t0.60\t0\t35."
           "0\t2.4\t0.08\t0.0\t0.28\t-0.14\t0.5\t0.25\t0.27\t0.23\t25000\t" +
           flags + "\t500002\t0\t1\t0";
  }
  // III and Vice City alternate the two flag columns by variant parity.
  const char* model_flags = (variant % 2 == 0) ? "20002" : "8";
  const char* handling_flags = (variant % 2 == 0) ? "0" : "16";
  return id +
         "\t1700.0\t2.5\t4.0\t2.2\t0.0\t0.0\t-0.3\t85\t0.75\t0.85\t0.5\t5\t160.0\t25.0\t4\tD\t6.2\t0.60\t0\t35.0\t2."
         "4\t0.08\t0.0\t0.28\t25000\t0.25\t-0.17\t0.5\t0.0\t" +
         std::string(model_flags) + "\t" + handling_flags + "\t1\t1";
}

}  // namespace

std::vector<DemoCar> demo_cars(int game_kind) {
  // III has no helicopter. Any kind other than III or Vice City gets the San Andreas list.
  switch (game_kind) {
    case kGta3:
      return {{demo::kLandstalIdIII, demo::kLandstal, "LANDSTAL", "car"},
              {demo::kCheetahIdIII, demo::kCheetah, "CHEETAH", "car"}};
    case kViceCity:
      return {{demo::kLandstalIdVC, demo::kLandstal, "LANDSTAL", "car"},
              {demo::kCheetahIdVC, demo::kCheetah, "CHEETAH", "car"},
              {demo::kMaverickIdVC, demo::kMaverick, "MAVERICK", "heli"}};
    default:
      return {{demo::kLandstalIdSA, demo::kLandstal, "LANDSTAL", "car"},
              {demo::kCheetahIdSA, demo::kCheetah, "CHEETAH", "car"},
              {demo::kMaverickIdSA, demo::kMaverick, "MAVERICK", "heli"}};
  }
}

std::string demo_default_ide(int game_kind, const GameFixtureOptions& options) {
  std::vector<std::string> l;
  l.push_back("# IDE generated for a test game folder");
  l.push_back("");
  l.push_back("objs");
  l.push_back("# generic wheels: id, model, txd, meshes, draw distance, flags");
  const auto& wheels = demo::wheel_models();
  // Wheel i gets id kFirstWheelId + i, for example "250, <name>, generic, 1, 20, 0" for i = 0.
  for (std::size_t i = 0; i < wheels.size(); ++i)
    l.push_back(std::to_string(demo::kFirstWheelId + static_cast<int>(i)) + ", " + wheels[i] + ", generic, 1, 20, 0");
  l.push_back("end");
  l.push_back("");
  // San Andreas cars and peds go to vehicles.ide and peds.ide instead of this file.
  if (game_kind != kSanAndreas) {
    l.push_back("cars");
    l.push_back("# id, model, txd, type, handling, game name, ...");
    for (const auto& car : all_cars(game_kind, options)) l.push_back(car_line(game_kind, car));
    l.push_back("end");
    l.push_back("");
    l.push_back("peds");
    l.push_back(std::to_string(demo::kMale01Id) + ",\t" + demo::kMale01 + ",\t" + demo::kMale01 +
                ",\tCIVMALE,\tSTAT_STREET_GUY,\tman,\t03,\t0,\tnull,\t4,\t3");
    l.push_back("end");
    l.push_back("");
  }
  l.push_back("weap");
  l.push_back("# id, model, txd, anim, meshes, draw distance");
  const std::string wid = std::to_string(game_kind == kSanAndreas ? demo::kColt45IdSA
                                         : game_kind == kViceCity ? demo::kColt45IdVC
                                                                  : demo::kColt45IdIII);
  // The cellphone id is the same in every game. write_game_folder adds cellphone archive entries
  // copied from colt45.
  l.push_back("258,\tcellphone,\tcellphone,\tnull,\t1,\t50,\t0");
  l.push_back(wid + ",\t" + demo::kColt45 + ",\t" + demo::kColt45 + ",\tcolt45,\t1,\t30,\t0   # pistol");
  l.push_back("end");
  l.push_back("");
  l.push_back("hier");
  l.push_back("295, cutobj01, generic");
  l.push_back("end");
  return crlf(l);
}

std::string demo_vehicles_ide(const GameFixtureOptions& options) {
  std::vector<std::string> l;
  l.push_back("#");
  l.push_back("# vehicles.ide of a test game folder");
  l.push_back("#");
  l.push_back("cars");
  for (const auto& car : all_cars(kSanAndreas, options)) l.push_back(car_line(kSanAndreas, car));
  l.push_back("end");
  return crlf(l);
}

std::string demo_peds_ide() {
  std::vector<std::string> l;
  l.push_back("peds");
  l.push_back(std::to_string(demo::kMale01Id) + ", " + demo::kMale01 + ", " + demo::kMale01 +
              ", CIVMALE, STAT_STREET_GUY, man, 1FF, 0, null, 4,3, PED_TYPE_GEN, VOICE_GEN_BBDYG1, VOICE_GEN_BBDYG2");
  l.push_back("end");
  return crlf(l);
}

std::string demo_carcols(int game_kind, const GameFixtureOptions& options) {
  std::vector<std::string> l;
  l.push_back("#");
  l.push_back("# car colours of a test game folder");
  l.push_back("#");
  l.push_back("col");
  l.push_back("0,0,0\t\t# 0 black");
  l.push_back("245,245,245\t# 1 white");
  l.push_back("42,119,161\t# 2 police car blue");
  l.push_back("132,4,16\t# 3 cherry red");
  l.push_back("38,55,57\t# 4 midnight blue");
  l.push_back("134,68,110 \t# 5 temple curtain purple");
  l.push_back("215,142,16\t# 6 taxi yellow");
  l.push_back("76,117,183\t# 7 striking blue");
  l.push_back("end");
  l.push_back("car");
  l.push_back("# model, pairs of primary and secondary colour indices");
  l.push_back("landstal,4,1, 5,1, 3,1, 7,6");
  l.push_back("Cheetah,\t3,1,\t6,0,\t2,1");
  // maverick gets colours only where demo_cars lists it.
  if (game_kind != kGta3) l.push_back("maverick,2,1");
  int n = 0;
  // Only generated cars (id 5000 or more) get lines here. The nth gets colours n % 8 and (n + 1) %
  // 8 within the eight-entry palette, so n = 7 gives 7,0.
  for (const auto& car : all_cars(game_kind, options)) {
    if (car.id < 5000) continue;
    l.push_back(car.model + "," + std::to_string(n % 8) + "," + std::to_string((n + 1) % 8));
    ++n;
  }
  l.push_back("end");
  // The car4 section appears only for San Andreas.
  if (game_kind == kSanAndreas) {
    l.push_back("car4");
    l.push_back("# model, sets of four colour indices");
    l.push_back("securica,4,1,3,6, 1,1,2,2");
    l.push_back("end");
  }
  return crlf(l);
}

std::string demo_handling(int game_kind, const GameFixtureOptions& options) {
  std::vector<std::string> l;
  l.push_back(";");
  l.push_back("; handling.cfg of a test game folder");
  l.push_back(";");
  int variant = 0;
  // Helicopters are skipped, and the variant counts only the remaining cars: landstal 0, cheetah
  // 1, and generated cars from 2 on.
  for (const auto& car : all_cars(game_kind, options)) {
    if (car.type == "heli") continue;
    l.push_back(handling_line(game_kind, car.handling, variant++));
  }
  // A MAVERICK line with variant 1 is written for every game, III included.
  l.push_back(handling_line(game_kind, "MAVERICK", 1) + "\t; helicopter");
  l.push_back(";");
  l.push_back("; boats: marker, handling id, then boat data");
  l.push_back("%\tSPEEDER\t0.7\t2.0\t1.2\t0.5\t0.5\t0.7\t0.996\t0.986\t-0.003\t0.996\t0.7\t0.7\t0.7\t0.997");
  l.push_back("%\tCHEETAH\t0.6\t1.5\t1.1\t0.6\t0.4\t0.6\t0.990\t0.980\t-0.002\t0.990\t0.6\t0.6\t0.6\t0.990");
  if (game_kind == kSanAndreas) {
    l.push_back("; bikes and planes");
    l.push_back("!\tPCJ600\t0.16\t0.0\t35.0\t0.45\t-0.14\t-0.2\t0.6\t0.7\t0.2\t0.95\t0.05\t0.85\t0.15\t0.07");
    l.push_back("$\tMAVERICK\t0.7\t0.5\t0.2\t0.0\t1.0\t0.9\t1.5\t0.7\t0.5\t0.1\t1.0\t0.1\t0.1\t0.5\t0.1\t0.2");
  }
  l.push_back(";the end");
  return crlf(l);
}

std::string demo_carmods() {
  std::vector<std::string> l;
  l.push_back("# carmods.dat of a test game folder");
  l.push_back("link");
  l.push_back("exh_b_l, exh_a_l");
  l.push_back("end");
  l.push_back("mods");
  l.push_back("landstal, nto_b_l, nto_b_s, nto_b_tw");
  l.push_back("cheetah, nto_b_l, nto_b_s");
  l.push_back("end");
  l.push_back("wheel");
  l.push_back("1, wheel_sr6, wheel_sr3");
  l.push_back("end");
  return crlf(l);
}

void write_game_folder(const fs::path& dir, int game_kind, const GameFixtureOptions& options) {
  // An unknown kind throws before any directory or file is created.
  if (game_kind != kGta3 && game_kind != kViceCity && game_kind != kSanAndreas)
    throw std::invalid_argument("unknown game kind " + std::to_string(game_kind));
  fs::create_directories(dir / "data");
  fs::create_directories(dir / "models" / "generic");
  fs::create_directories(dir / "models" / "coll");

  const char* exe = game_kind == kGta3 ? "gta3.exe" : game_kind == kViceCity ? "gta-vc.exe" : "gta_sa.exe";
  // The executable is written with no content.
  write_file_atomic(dir / exe, std::string_view{});

  write_file_atomic(dir / "data" / "default.ide", demo_default_ide(game_kind, options));
  write_file_atomic(dir / "data" / "carcols.dat", demo_carcols(game_kind, options));
  write_file_atomic(dir / "data" / "handling.cfg", demo_handling(game_kind, options));
  if (game_kind == kSanAndreas) {
    write_file_atomic(dir / "data" / "vehicles.ide", demo_vehicles_ide(options));
    write_file_atomic(dir / "data" / "peds.ide", demo_peds_ide());
    write_file_atomic(dir / "data" / "carmods.dat", demo_carmods());
  }

  const DemoGenericFiles generic = demo_generic_files(game_kind);
  write_file_atomic(dir / "models" / "generic" / "wheels.dff", generic.wheels_dff);
  write_file_atomic(dir / "models" / "generic" / "wheels.txd", generic.wheels_txd);
  // vehicle.txd is written only for San Andreas and only when there are bytes for it.
  if (game_kind == kSanAndreas && !generic.vehicle_txd.empty())
    write_file_atomic(dir / "models" / "generic" / "vehicle.txd", generic.vehicle_txd);
  write_file_atomic(dir / "models" / "coll" / "vehicles.col", demo_vehicles_col(game_kind));

  // Every file above is written even when the archive is not.
  if (!options.write_archive) return;
  std::vector<ImgEntryDesc> entries = demo_archive_entries(game_kind);
  // The cellphone of the weapon list is drawn with the pistol's model.
  {
    std::vector<ImgEntryDesc> phone;
    for (const auto& e : entries) {
      // Copies the colt45 entries' bytes under the cellphone names. These entries are appended
      // after the demo entries.
      if (e.name == std::string(demo::kColt45) + ".dff") phone.push_back({"cellphone.dff", e.data});
      if (e.name == std::string(demo::kColt45) + ".txd") phone.push_back({"cellphone.txd", e.data});
    }
    entries.insert(entries.end(), phone.begin(), phone.end());
  }
  if (options.extra_cars > 0) {
    // Generated cars reuse the first car's model and dictionary bytes.
    std::vector<std::uint8_t> dff, txd;
    // If no landstal entry is found, the generated cars get empty entries.
    for (const auto& e : entries) {
      if (e.name == std::string(demo::kLandstal) + ".dff") dff = e.data;
      if (e.name == std::string(demo::kLandstal) + ".txd") txd = e.data;
    }
    for (int i = 1; i <= options.extra_cars; ++i) {
      entries.push_back({extra_car_name(i) + ".dff", dff});
      entries.push_back({extra_car_name(i) + ".txd", txd});
    }
  }
  for (int i = 1; i <= options.extra_archive_entries; ++i) {
    char name[32];
    std::snprintf(name, sizeof name, "filler%05d.col", i);
    // Each filler holds 64 copies of i truncated to a byte, so i = 300 gives 44. Its name is i
    // padded to five digits, as in filler00001.col.
    entries.push_back({name, std::vector<std::uint8_t>(64, static_cast<std::uint8_t>(i))});
  }
  const fs::path img = dir / "models" / "gta3.img";
  // San Andreas uses the version 2 archive writer, and the other games use version 1.
  if (game_kind == kSanAndreas)
    write_img_v2(img, entries);
  else
    write_img_v1(img, entries);
}

}  // namespace torq::testsupport
