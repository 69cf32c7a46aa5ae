/*
 * Builds a one-sentence English summary of a package from its tags: the game, the replaced model
 * taken from the IDEL line, and a list of what it carries. For example, a Vice City car package
 * whose IDEL line starts "130, landstal" and which has IDEL, CFGL, MODL and TEXD records reads
 * "For Vice City: replaces the car landstal (130) with data lines (IDE and handling), a model and
 * textures.". TEXT records are never mentioned.
 */
#include "torq/packages/package_summary.h"

#include <vector>

#include "torq/gamedata/textparser.h"

namespace torq {

namespace {

std::string game_name(std::uint32_t game) {
  switch (game) {
    case tags::kGTA3:
      return "GTA III";
    case tags::kGTVC:
      return "Vice City";
    case tags::kGTSA:
      return "San Andreas";
    default:
      // Unknown game tags are shown by their escaped four characters.
      return "an unknown game (" + tag_name(game) + ")";
  }
}

// "a", "a and b", "a, b and c".
std::string listed(const std::vector<std::string>& parts) {
  std::string text;
  for (std::size_t i = 0; i < parts.size(); ++i) {
    // For {a, b, c}: i = 1 adds ", " and i = 2 adds " and "; a single part gets no separator.
    if (i > 0) text += i + 1 == parts.size() ? " and " : ", ";
    text += parts[i];
  }
  return text;
}

}  // namespace

std::string package_summary(const Package& package) {
  // Any kind other than WMOD is described as a car.
  const std::string kind = package.kind == tags::kWMOD ? "weapon" : "car";
  std::string text = "For " + game_name(package.game) + ": ";
  if (package.has(tags::kIDEL)) {
    const FieldList ide(package.text(tags::kIDEL));
    // The model name comes from field 1 and is followed by field 0 in brackets.
    text += "replaces the " + kind + " " + ide.fieldstr(1) + " (" + ide.fieldstr(0) + ")";
  } else {
    text += "replaces no model";
  }

  struct Line {
    std::uint32_t tag;
    const char* name;
  };
  // The order of data lines in the summary is fixed here and does not follow the record order in
  // the package.
  constexpr Line kLines[] = {{tags::kIDEL, "IDE"},
                             {tags::kCFGL, "handling"},
                             {tags::kCFG2, "special handling"},
                             {tags::kCOLR, "colours"},
                             {tags::kCMOD, "carmods"}};
  std::vector<std::string> lines;
  for (const Line& line : kLines) {
    if (package.has(line.tag)) lines.emplace_back(line.name);
  }
  std::vector<std::string> carried;
  if (!lines.empty()) carried.push_back("data lines (" + listed(lines) + ")");
  if (package.has(tags::kMODL)) carried.emplace_back("a model");
  if (package.has(tags::kTEXD)) carried.emplace_back("textures");
  if (package.has(tags::kCOLL)) carried.emplace_back("a collision model");
  // A package with none of the listed tags ends with "; carries nothing." instead of a "with"
  // clause.
  text += carried.empty() ? "; carries nothing." : " with " + listed(carried) + ".";
  return text;
}

}  // namespace torq
