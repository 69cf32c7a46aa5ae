// Fuzzes the field parser and the text-file readers built on it: any bytes
// are one or more game data lines.
#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>

#include "torq/gamedata/textparser.h"
#include "torq/catalogue/catalogue.h"
#include "torq/core/text.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  const std::string_view text(reinterpret_cast<const char*>(data), size);
  const auto lines = torq::split_lines(text);

  for (const auto& line : lines) {
    torq::FieldList fields(torq::cutbefore("#", line));
    for (int i = 0; i <= fields.fieldcount(); ++i) {
      (void)fields.fieldstr(i);
      (void)fields.fieldint(i);
      try {
        (void)fields.fieldfloat(i);
      } catch (const torq::FieldError&) {
      }
    }
    const torq::IntScan scan = torq::scan_int(line);
    if (scan.end > line.size()) __builtin_trap();
    // Halving runs of spaces can only shorten a line.
    if (torq::replacetext(line, "  ", " ").size() > line.size()) __builtin_trap();
  }

  torq::catalogue::Tdefaultidefile catalogue;
  torq::catalogue::parse_ide_catalogue(lines, catalogue);
  const auto colours = torq::catalogue::parse_carcols(lines);
  if (!lines.empty()) (void)torq::catalogue::findcarcols(colours, lines.front());
  return 0;
}
