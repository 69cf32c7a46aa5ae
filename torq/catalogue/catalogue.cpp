#include "torq/catalogue/catalogue.h"

#include "torq/gamedata/textparser.h"
#include "torq/core/text.h"

namespace torq::catalogue {

std::uint32_t make_colour(std::int32_t red, std::int32_t green, std::int32_t blue) {
  return (static_cast<std::uint32_t>(red) & 0xFFu) | ((static_cast<std::uint32_t>(green) & 0xFFu) << 8) |
         ((static_cast<std::uint32_t>(blue) & 0xFFu) << 16);
}

std::uint32_t Tcarcolsfile::colour_at(std::int32_t index) const {
  if (index < 0 || index >= colour_count()) return 0;
  return colours[static_cast<std::size_t>(index)];
}

void parse_ide_catalogue(const std::vector<std::string>& lines, Tdefaultidefile& catalogue) {
  catalogue.peds.clear();
  catalogue.cars.clear();
  catalogue.objs.clear();
  catalogue.weap.clear();
  // "STFU" matches no table, so lines before the first header are dropped.
  std::vector<Tideline>* table = nullptr;
  FieldList fields;
  for (std::size_t i = 0; i < lines.size(); ++i) {
    std::string cut = cutbefore("#", lines[i]);
    // Headers are compared on the whole cut text: "CARS" or "cars " are
    // ordinary lines of the current section.
    if (cut == "peds") {
      table = &catalogue.peds;
      continue;
    }
    if (cut == "cars") {
      table = &catalogue.cars;
      continue;
    }
    if (cut == "objs") {
      table = &catalogue.objs;
      continue;
    }
    if (cut == "weap") {
      table = &catalogue.weap;
      continue;
    }
    if (cut == "hier") {
      table = nullptr;
      continue;
    }
    // "end" closes nothing: the lines of unknown sections that follow land
    // in the table of the section before them.
    if (cut == "end") continue;
    fields.parseline(cut);
    if (fields.fieldcount() < 2 || table == nullptr) continue;
    table->push_back(Tideline{static_cast<std::int32_t>(i), std::move(cut)});
  }
}

namespace {

enum class ColSection { none, col, car, car4 };

// Stores one index of a car line, growing the sets as the line needs.
void put_index(Tcarcolored& car, std::size_t set, std::size_t position, std::int32_t value) {
  if (car.sets.size() <= set) car.sets.resize(set + 1, std::array<std::int32_t, 4>{});
  car.sets[set][position] = value;
}

}  // namespace

Tcarcolsfile parse_carcols(const std::vector<std::string>& lines) {
  Tcarcolsfile result;
  ColSection section = ColSection::none;
  FieldList fields;
  for (const std::string& line : lines) {
    // The raw line decides: "col # colours" is not a header.
    if (line == "col") {
      section = ColSection::col;
      continue;
    }
    if (line == "car") {
      section = ColSection::car;
      continue;
    }
    if (line == "car4") {
      section = ColSection::car4;
      continue;
    }
    if (line == "end") continue;
    fields.parseline(cutbefore("#", line));
    const int n = fields.fieldcount();
    if (n == 0) continue;
    switch (section) {
      case ColSection::none:
        break;
      case ColSection::col:
        result.colours.push_back(make_colour(fields.fieldint(0), fields.fieldint(1), fields.fieldint(2)));
        break;
      case ColSection::car:
      case ColSection::car4: {
        const std::size_t width = section == ColSection::car ? 2 : 4;
        Tcarcolored car;
        car.name = fields.fieldstr(0);
        car.kind = section == ColSection::car ? 0 : 1;
        for (int j = 1; j < n; ++j) {
          const auto k = static_cast<std::size_t>(j - 1);
          put_index(car, k / width, k % width, fields.fieldint(j));
        }
        car.count = section == ColSection::car ? n - 1 : n / 2;
        // count / 2 sets are read; keep at least that many.
        const auto readable = static_cast<std::size_t>(car.count / 2);
        if (car.sets.size() < readable) car.sets.resize(readable, std::array<std::int32_t, 4>{});
        result.cars.push_back(std::move(car));
        break;
      }
    }
  }
  return result;
}

std::int32_t findcarcols(const Tcarcolsfile& colours, std::string_view name) {
  for (std::size_t i = 0; i < colours.cars.size(); ++i) {
    if (iequals(colours.cars[i].name, name)) return static_cast<std::int32_t>(i);
  }
  return -1;
}

}  // namespace torq::catalogue
