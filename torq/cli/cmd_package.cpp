// torq-cli package: .trq packages. Each subcommand is one run_* function
// listed in kSubcommands.
#include <ostream>

#include "torq/cli/cli.h"
#include "torq/cli/install_actions.h"
#include "torq/core/json.h"
#include "torq/core/text.h"
#include "torq/packages/compression.h"
#include "torq/packages/package.h"

namespace torq::cli {
namespace {

// Reads a package file; decompression and record errors become failures
// that name the file.
Package load_package(const std::string& path) {
  // Prints the contents of a .trq package and dispatches the package subcommands. run_info reads
  // the file through load_package, then lists the kind, the game and each record, either as one
  // JSON object or as aligned text lines. Only text tags contribute their text. create and install
  // are implemented with the other installation actions and are only listed in this table.
  // run_package hands the table to run_subcommand.
  try {
    return read_package_file(path);
  } catch (const ZlibError& e) {
    // Both failures carry the path: zlib errors give full_message after a "damaged" phrase, and
    // package record errors give their what() text.
    throw Failure(path + ": not a package or damaged: " + e.full_message());
  } catch (const PackageError& e) {
    throw Failure(path + ": " + e.what());
  }
}

// Any tag other than the two known kinds gives "unknown".
std::string kind_label(std::uint32_t kind) {
  if (kind == tags::kCARM) return "vehicle";
  if (kind == tags::kWMOD) return "weapon";
  return "unknown";
}

// Any value other than the three game tags gives "unknown game".
std::string game_label(std::uint32_t game) {
  if (game == tags::kGTA3) return "Grand Theft Auto III";
  if (game == tags::kGTVC) return "Vice City";
  if (game == tags::kGTSA) return "San Andreas";
  return "unknown game";
}

// Text for one line of a terminal listing: control bytes escaped.
std::string printable(std::string_view text) { return escape_bytes(text, {.named_controls = true}); }

int run_info(Context& ctx, const std::vector<std::string>& words) {
  // Only --json and one FILE word are accepted.
  const Args args = parse_args(words, {"--json"}, {});
  args.expect_at_most(1);
  const Package package = load_package(args.at(0, "FILE"));
  if (args.flag("--json")) {
    JsonWriter json;
    // The object holds the kind, the game and a records array. Each record gives its tag and byte
    // length, and a text field only when is_text_tag holds.
    json.begin_object()
        .field("kind", tag_name(package.kind))
        .field("game", tag_name(package.game))
        .key("records")
        .begin_array();
    for (const auto& record : package.records) {
      json.begin_object()
          .field("tag", tag_name(record.tag))
          .field("length", static_cast<std::uint64_t>(record.bytes.size()));
      if (is_text_tag(record.tag)) json.field("text", record.text());
      json.end_object();
    }
    json.end_array().end_object();
    ctx.o() << json.str() << "\n";
    return kExitOk;
  }
  ctx.o() << "kind: " << tag_name(package.kind) << " (" << kind_label(package.kind) << ")\n"
          << "game: " << tag_name(package.game) << " (" << game_label(package.game) << ")\n"
          << "records: " << package.records.size() << "\n";
  for (const auto& record : package.records) {
    std::string length = std::to_string(record.bytes.size());
    // Lengths are right-aligned in 8 columns: a size of 42 becomes six spaces then 42. A length of
    // 8 digits or more prints as is.
    if (length.size() < 8) length.insert(0, 8 - length.size(), ' ');
    ctx.o() << "  " << tag_name(record.tag) << " " << length;
    // The text goes through printable so that control bytes are escaped and cannot break the
    // one-line-per-record listing.
    if (is_text_tag(record.tag)) ctx.o() << "  " << printable(record.text());
    ctx.o() << "\n";
  }
  return kExitOk;
}

// run_package_create and run_package_install live in torq::cli outside any anonymous namespace, so
// this table can refer to them.
constexpr Subcommand kSubcommands[] = {
    {"info", run_info},
    // Package actions on the game folder (cmd_install.cpp).
    {"create", run_package_create},
    {"install", run_package_install},
};

int run_package(Context& ctx) { return run_subcommand(ctx, kSubcommands); }

TORQ_CLI_COMMAND(Command{"package", "show, create and install .trq mod packages",
                         "Usage: torq-cli package info FILE [--json]\n"
                         "       torq-cli [--game DIR] package create cars|weapons NAME -o FILE\n"
                         "                [--description TEXT]\n"
                         "       torq-cli [--game DIR] package install FILE [--yes]\n"
                         "\n"
                         "A .trq package holds one vehicle or weapon mod: a 4-byte length, then one\n"
                         "zlib stream with the kind tag (CARM vehicle, WMOD weapon), the game tag\n"
                         "(GTA3, GTVC, GTSA) and tagged records back to back.\n"
                         "\n"
                         "  info      lists the kind, the game and every record in order: tag, payload\n"
                         "            length and, for the text records IDEL, CFGL, CFG2, COLR, CMOD and\n"
                         "            TEXT, the text (up to its first zero byte; control characters\n"
                         "            shown as \\r, \\n, \\t or \\xNN). Unknown tags are listed too.\n"
                         "            --json prints {\"kind\":\"CARM\",\"game\":\"GTVC\",\"records\":\n"
                         "            [{\"tag\":\"IDEL\",\"length\":N,\"text\":\"...\"},...]}, text only for\n"
                         "            the text records; bytes of 128 and above as Latin-1 characters.\n"
                         "\n"
                         "Creating and installing (in the game folder):\n"
                         "  create cars|weapons NAME -o FILE [--description TEXT]\n"
                         "            writes the model NAME as it is in the game folder (its data lines,\n"
                         "            model, textures and, for III and Vice City cars, its collision\n"
                         "            records) to FILE with the extension .trq; the description is\n"
                         "            empty without --description (\\n in TEXT starts a new line)\n"
                         "  install FILE [--yes]\n"
                         "            installs the package into the game folder: prints its\n"
                         "            description, asks y/N on the terminal (--yes: does not ask;\n"
                         "            without --yes and without a terminal it refuses), backs up the\n"
                         "            model it replaces to CarBackups when that has no backup yet,\n"
                         "            and prints the installation summary\n"
                         "\n"
                         "A file that does not inflate is reported with zlib's message (\"data error\",\n"
                         "\"buffer error\", ...); one that inflates to more than 256 MiB, whose records\n"
                         "run past the end of the data (\"damaged package\"), or whose first tag is not\n"
                         "CARM or WMOD is refused.\n"
                         "\n"
                         "Exit codes: 0 success, 1 unreadable, damaged or foreign package, a refused or\n"
                         "failed installation, 2 usage error.\n",
                         run_package});

}  // namespace
}  // namespace torq::cli
