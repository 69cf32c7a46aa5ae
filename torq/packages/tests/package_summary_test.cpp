// The one-line summary shown before a package is installed.
#include <gtest/gtest.h>

#include "torq/packages/package_summary.h"

namespace torq {
namespace {

// The game and the car or weapon kind come from the package's tags. The name and model number
// (landstal, 400) are read from the IDEL line. Text records are listed in a fixed order under
// their own words, and TEXT is left out. Two items are joined by "and", three or more by commas
// plus a final "and". Without IDEL the summary says "replaces no model", and with no other records
// "carries nothing".
TEST(PackageSummary, NamesTheGameTheReplacedModelAndWhatItCarries) {
  struct Case {
    std::uint32_t kind;
    std::uint32_t game;
    std::vector<std::uint32_t> records;
    std::string expected;
  };
  const std::vector<std::uint32_t> everything = {tags::kIDEL, tags::kCFGL, tags::kCFG2, tags::kCOLR, tags::kCMOD,
                                                 tags::kTEXT, tags::kMODL, tags::kTEXD, tags::kCOLL};
  const Case cases[] = {
      {tags::kCARM, tags::kGTSA, everything,
       "For San Andreas: replaces the car landstal (400) with data lines (IDE, handling, special handling, "
       "colours and carmods), a model, textures and a collision model."},
      {tags::kCARM,
       tags::kGTVC,
       {tags::kIDEL, tags::kCOLR, tags::kMODL},
       "For Vice City: replaces the car landstal (400) with data lines (IDE and colours) and a model."},
      {tags::kWMOD,
       tags::kGTA3,
       {tags::kIDEL, tags::kTEXD},
       "For GTA III: replaces the weapon landstal (400) with data lines (IDE) and textures."},
      {tags::kCARM, tags::kGTA3, {tags::kTEXT}, "For GTA III: replaces no model; carries nothing."},
  };
  for (const Case& c : cases) {
    Package p;
    p.kind = c.kind;
    p.game = c.game;
    // IDEL gets a full IDE line, other text tags a one-letter text, and binary tags three bytes;
    // is_text_tag decides.
    for (std::uint32_t tag : c.records) {
      if (tag == tags::kIDEL) {
        p.add_text(tag, "400, landstal, landstal, car, LANDSTAL, LANDSTK, null, normal, 10, 0, 0, -1, 0.7, 0.7, -1");
      } else if (is_text_tag(tag)) {
        p.add_text(tag, "x");
      } else {
        p.add(tag, {1, 2, 3});
      }
    }
    EXPECT_EQ(package_summary(p), c.expected);
  }
}

}  // namespace
}  // namespace torq
