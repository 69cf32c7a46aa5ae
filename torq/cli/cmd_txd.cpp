// torq-cli txd info: what the texture dictionary reader sees in a TXD file.
#include <ostream>

#include "torq/cli/cli.h"
#include "torq/core/file_io.h"
#include "torq/core/json.h"
#include "torq/formats/txd_reader.h"

namespace torq::cli {
namespace {

// Writes one JSON object whose textures array holds one object per texture, in the dictionary's
// order. The narrow fields are cast to int so they are written as numbers.
void write_json(std::ostream& out, const TextureDictionary& txd) {
  JsonWriter j;
  j.begin_object().key("textures").begin_array();
  for (const auto& t : txd.textures)
    j.begin_object()
        .field("name", t.name)
        .field("mask", t.mask_name)
        .field("width", t.width)
        .field("height", t.height)
        .field("depth", static_cast<int>(t.depth))
        .field("format", t.format_word)
        .field("mip_levels", static_cast<int>(t.mip_level_count))
        .field("raster_type", static_cast<int>(t.raster_type))
        .field("compression", static_cast<int>(t.compression))
        .field("platform", t.platform)
        .end_object();
  j.end_array().end_object();
  out << j.str() << "\n";
}

// Text form: a count line, then one indented line per texture. The mask appears only when it has a
// name, and raster_type is left out.
void write_text(std::ostream& out, const TextureDictionary& txd) {
  out << "textures: " << txd.textures.size() << "\n";
  for (const auto& t : txd.textures) {
    out << "  \"" << t.name << "\"";
    if (!t.mask_name.empty()) out << " mask \"" << t.mask_name << "\"";
    // std::hex covers only the format word. std::dec switches back so compression and the next
    // texture's sizes print in decimal.
    out << " " << t.width << "x" << t.height << " depth " << static_cast<int>(t.depth) << " mips "
        << static_cast<int>(t.mip_level_count) << " platform " << t.platform << " format 0x" << std::hex
        << t.format_word << std::dec << " compression " << static_cast<int>(t.compression) << "\n";
  }
}

// Reads the whole file and decodes it without any GL context. It prints what was decoded before
// checking txd.error, so a damaged dictionary still shows the textures read up to the damage.
int run_txd_info(Context& ctx, const std::vector<std::string>& words) {
  const Args args = parse_args(words, {"--json"}, {});
  args.expect_at_most(1);
  const fs::path file = args.at(0, "FILE");
  const auto bytes = read_file(file);
  const TextureDictionary txd(bytes, file.filename().string());
  if (args.flag("--json"))
    write_json(ctx.o(), txd);
  else
    write_text(ctx.o(), txd);
  // A non-empty error becomes Failure only after printing, giving exit 1.
  if (!txd.error.empty()) throw Failure(file.string() + ": " + txd.error);
  return kExitOk;
}

int run_txd(Context& ctx) {
  // The only subcommand; run_subcommand dispatches on the first word.
  static constexpr Subcommand kSubcommands[] = {{"info", run_txd_info}};
  return run_subcommand(ctx, kSubcommands);
}

// Registers txd; its help describes the output that both writers above produce.
TORQ_CLI_COMMAND(Command{"txd", "show what the texture dictionary reader reads from a TXD file",
                         "Usage: torq-cli txd info FILE [--json]\n"
                         "\n"
                         "Decodes the texture dictionary FILE with the viewer's reader (no GL is\n"
                         "needed) and prints its textures.\n"
                         "\n"
                         "  --json   one JSON object:\n"
                         "           {\"textures\":[{\"name\",\"mask\",\"width\",\"height\",\"depth\",\n"
                         "            \"format\",\"mip_levels\",\"raster_type\",\"compression\",\n"
                         "            \"platform\"}]}\n"
                         "           format is the format word as the reader keeps it (Direct3D\n"
                         "           format or four-character code on platform 9, the alpha flag on\n"
                         "           platform 8; for 32-bit platform-9 textures the flags byte).\n"
                         "\n"
                         "A file that cannot be read exits 1 with the reason on stderr. A damaged\n"
                         "dictionary prints the textures read before the damage, then exits 1\n"
                         "with \"TXD corrupt.\" on stderr.\n",
                         run_txd});

}  // namespace
}  // namespace torq::cli
