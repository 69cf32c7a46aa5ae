/*
 * Gives the per-list views of the catalogue state. One helper maps a list kind onto the matching
 * one of three parallel members, so GameCatalogue::lines and Selection::line share the same
 * mapping. CatalogueState combines the two to find the selected line, and reads the picked car's
 * colour entry to size its grid. The caption splits the stored entry line again on every call.
 */
#include "torq/catalogue/state.h"

#include "torq/archive/img_archive.h"
#include "torq/catalogue/selection.h"
#include "torq/formats/dff_reader.h"
#include "torq/formats/txd_reader.h"
#include "torq/gamedata/textparser.h"

namespace torq::catalogue {

namespace {

// The one of three per-list members that belongs to `kind`.
template <typename T>
T& of_list(ListKind kind, T& cars, T& weap, T& peds) {
  // There is no default: peds breaks out to the final return, so any kind outside cars and weap
  // yields the peds member.
  switch (kind) {
    case ListKind::cars:
      return cars;
    case ListKind::weap:
      return weap;
    case ListKind::peds:
      break;
  }
  return peds;
}

}  // namespace

std::vector<std::string>& GameCatalogue::lines(ListKind kind) {
  return of_list(kind, car_lines, weap_lines, ped_lines);
}

const std::vector<std::string>& GameCatalogue::lines(ListKind kind) const {
  return of_list(kind, car_lines, weap_lines, ped_lines);
}

int& Selection::line(ListKind kind) { return of_list(kind, cars_line, weap_line, peds_line); }

int Selection::line(ListKind kind) const { return of_list(kind, cars_line, weap_line, peds_line); }

std::string Selection::caption() const {
  // Before the first selection the entry is empty, so the caption is "" rather than a caption
  // built from empty fields.
  if (entry.empty()) return {};
  const FieldList fields(entry);
  return entry_caption(fields.fieldstr(0), fields.fieldstr(1));
}

const std::string* CatalogueState::selected(ListKind kind) const {
  const std::vector<std::string>& lines = catalogue.lines(kind);
  const int index = selection.line(kind);
  // Both the -1 "none" value and an index past the end land here; for example, index 5 on a 5-line
  // list gives nullptr.
  if (index < 0 || index >= static_cast<int>(lines.size())) return nullptr;
  return &lines[static_cast<std::size_t>(index)];
}

std::optional<ColourGrid> CatalogueState::colour_grid() const {
  const int car = selection.colours.car;
  // A car without a carcols entry keeps car at -1, which fails the first test.
  if (car < 0 || car >= catalogue.car_colours.car_count()) return std::nullopt;
  const Tcarcolored& colours = catalogue.car_colours.cars[static_cast<std::size_t>(car)];
  // Each pair of colour indices in count makes one column. Kind 1 entries carry four colours per
  // set, the others two. For example, count 4 with kind 1 gives 2 columns and 4 rows.
  return ColourGrid{colours.count / 2, colours.kind == 1 ? 4 : 2};
}

}  // namespace torq::catalogue
