// The game catalogue's records: the IDE lines by section, the colour table
// and per-car colour sets of carcols.dat, and the parsers that fill them.
//
// These are plain data; catalogue_reload.h reads the game folder into them.
#pragma once

#include <array>
#include <cstdint>
#include <optional>
#include <stdexcept>
#include <string>
#include <string_view>
#include <vector>

namespace torq::catalogue {

// One catalogue line: its position in the catalogue file (from 0, blank and
// comment lines counted) and its text cut before the first "#".
struct Tideline {
  std::int32_t index = 0;
  std::string text;
};

// The IDE catalogue: the file it came from and four tables, in this order.
struct Tdefaultidefile {
  std::string path;
  std::vector<Tideline> peds;
  std::vector<Tideline> cars;
  std::vector<Tideline> objs;
  std::vector<Tideline> weap;
};

// One car's colour sets from carcols.dat.
struct Tcarcolored {
  std::string name;
  // Twice the number of sets: for a "car" line the number of indices on it,
  // for a "car4" line the field count div 2. Readers take count / 2 sets.
  std::int32_t count = 0;
  // 0: sets of two colours ("car"), 1: sets of four ("car4").
  std::uint8_t kind = 0;
  // Indices into Tcarcolsfile::colours; unused positions stay 0. Holds
  // every set a line touched (at least count / 2 of them).
  std::vector<std::array<std::int32_t, 4>> sets;
};

// The parsed carcols.dat. The tables grow as needed (no fixed capacity).
struct Tcarcolsfile {
  // Red in the lowest byte, then green, then blue, top byte 0.
  std::vector<std::uint32_t> colours;
  std::vector<Tcarcolored> cars;

  std::int32_t colour_count() const { return static_cast<std::int32_t>(colours.size()); }
  std::int32_t car_count() const { return static_cast<std::int32_t>(cars.size()); }
  // The colour an index of a set points to; 0 (black) for an index outside
  // the table, which a hand-edited file can hold.
  std::uint32_t colour_at(std::int32_t index) const;
};

// Packs a colour: red in the lowest byte; each component taken as its low
// byte.
std::uint32_t make_colour(std::int32_t red, std::int32_t green, std::int32_t blue);
inline std::uint8_t colour_red(std::uint32_t c) { return static_cast<std::uint8_t>(c & 0xFF); }
inline std::uint8_t colour_green(std::uint32_t c) { return static_cast<std::uint8_t>((c >> 8) & 0xFF); }
inline std::uint8_t colour_blue(std::uint32_t c) { return static_cast<std::uint8_t>((c >> 16) & 0xFF); }
inline constexpr std::uint32_t kWhite = 0x00FFFFFF;

// Fills the four tables from the lines of a catalogue file (the tables are
// emptied first; the path is left as it is). Sections start at a line that
// is exactly "peds", "cars", "objs", "weap" or "hier" after the comment is
// cut; "end" leaves the section unchanged; lines before the first header
// and lines of "hier" are not kept; lines of fewer than two fields are
// skipped.
void parse_ide_catalogue(const std::vector<std::string>& lines, Tdefaultidefile& catalogue);

// Parses the lines of carcols.dat ("col", "car" and "car4" sections; the
// headers are compared on the raw line).
Tcarcolsfile parse_carcols(const std::vector<std::string>& lines);

// Index of the first car whose name equals `name` ignoring case; -1 when
// there is none.
std::int32_t findcarcols(const Tcarcolsfile& colours, std::string_view name);

}  // namespace torq::catalogue
