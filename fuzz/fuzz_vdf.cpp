// Fuzzes the VDF/ACF reader that reads Steam's library lists and app
// manifests: any bytes either read or give a FieldError.
#include <cstddef>
#include <cstdint>
#include <string_view>

#include "torq/gamedata/game_library.h"
#include "torq/gamedata/textparser.h"

namespace {

// Walks every entry, so a broken tree shows up under the sanitizers.
std::size_t count_entries(const std::vector<torq::VdfEntry>& entries) {
  std::size_t n = entries.size();
  for (const torq::VdfEntry& entry : entries) {
    if (!entry.is_block && !entry.children.empty()) __builtin_trap();
    (void)entry.text("path");
    n += count_entries(entry.children);
  }
  return n;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  const std::string_view text(reinterpret_cast<const char*>(data), size);
  try {
    const auto entries = torq::parse_vdf(text);
    // Every entry costs at least one byte of its key or quotes.
    if (count_entries(entries) > size) __builtin_trap();
  } catch (const torq::FieldError&) {
  }
  return 0;
}
