// `list` and `select`: the game catalogue and the model selection as the
// program sees them right after start.
#include <charconv>
#include <memory>
#include <ostream>
#include <vector>

#include "torq/catalogue/reload.h"
#include "torq/catalogue/selection.h"
#include "torq/cli/cli.h"
#include "torq/cli/cli_session.h"
#include "torq/core/file_io.h"
#include "torq/core/json.h"
#include "torq/core/text.h"
#include "torq/formats/txd_reader.h"
#include "torq/formats/dff_reader.h"

namespace torq::cli {
namespace {

using catalogue::CatalogueState;
using catalogue::ListKind;
using catalogue::SelectionResult;
using catalogue::SelectionStatus;

// Takes exactly one word naming the list, with peds allowed. It builds a CliSession, which throws
// NoGameError when the folder holds no game, and reloads the catalogue with warnings on stderr. It
// then prints every line of the chosen list. The exit code is decided only after printing.
int run_list(Context& ctx) {
  const Args args = parse_args(ctx.args, {}, {});
  args.expect_at_most(1);
  const ListKind kind = parse_list(args.at(0, "the list (cars, weapons or peds)"), true);
  CliSession cli(ctx);
  const std::string failure = cli.reload_reporting(ctx);
  // This runs before the failure check, so the lines the reload filled before its failing step
  // still reach stdout.
  for (const std::string& line : cli.session.state.catalogue.lines(kind)) ctx.o() << line << "\n";
  if (!failure.empty()) {
    // The lists are filled before the later steps of the reload; what the
    // program shows is printed, and the failure is not hidden.
    ctx.e() << "torq-cli: " << failure << "\n";
    return kExitFailed;
  }
  return kExitOk;
}

// The shortest decimal text of a float, read back as a double so that 0.8f
// prints as 0.8.
double shortest(float f) {
  char buf[32];
  auto res = std::to_chars(buf, buf + sizeof buf, f);
  double d = 0;
  // res.ptr - buf is the length of the text to_chars wrote; d starts at 0.
  parse_float(std::string_view(buf, static_cast<std::size_t>(res.ptr - buf)), d);
  return d;
}

// Writes `name` as a three-number array of the red, green and blue channels unpacked from `c`. The
// int casts make the writer emit numbers.
void colour(JsonWriter& w, std::string_view name, std::uint32_t c) {
  w.key(name).begin_array();
  w.value(static_cast<int>(catalogue::colour_red(c)));
  w.value(static_cast<int>(catalogue::colour_green(c)));
  w.value(static_cast<int>(catalogue::colour_blue(c)));
  w.end_array();
}

// The sizes of what the selection loaded; each stays 0 when that part was not loaded.
struct ModelCounts {
  std::size_t frames = 0;
  std::size_t geometries = 0;
  std::size_t textures = 0;
};

// Frames and geometries come only from the first clump; a missing model or one with no clumps
// gives 0 for both. The texture count depends only on whether a dictionary was loaded.
ModelCounts counts(const CatalogueState& s) {
  ModelCounts c;
  if (s.selection.current_dff && !s.selection.current_dff->clumps.empty()) {
    c.frames = s.selection.current_dff->clumps[0].frame_list.frames.size();
    c.geometries = s.selection.current_dff->clumps[0].geometry_list.geometries.size();
  }
  if (s.selection.current_txd) c.textures = s.selection.current_txd->textures.size();
  return c;
}

// Looks up the carcols.dat entry by the model name of the car list's selected entry, so it needs a
// selected car. Both callers call it only for the cars list. A negative index means no entry and
// gives 0. Otherwise the entry's count is halved, so a count of 8 gives 4.
int colour_sets(const CatalogueState& s) {
  const std::int32_t i = catalogue::findcarcols(s.catalogue.car_colours,
                                                catalogue::entry_model_name(*s.selected(catalogue::ListKind::cars)));
  return i < 0 ? 0 : s.catalogue.car_colours.cars[static_cast<std::size_t>(i)].count / 2;
}

// Builds one JSON object. The car facts are written only for the cars list, "error" only for a
// stopped selection, and "notice" whenever one is set, even next to "error".
std::string to_json(const CatalogueState& s, ListKind kind, const SelectionResult& result) {
  JsonWriter w;
  w.begin_object();
  w.field("caption", s.selection.caption());
  if (kind == ListKind::cars) {
    w.field("model_id", static_cast<int>(s.selection.facts.model_id));
    w.field("wheel_model_id", static_cast<int>(s.selection.facts.wheel_model_id));
    // Passed through shortest so 0.8f is written as 0.8.
    w.field("wheel_scale", shortest(s.selection.facts.wheel_scale));
    w.field("is_heli", s.selection.facts.is_heli);
    w.field("is_plane", s.selection.facts.is_plane);
    colour(w, "primary_colour", s.selection.colours.primary);
    colour(w, "secondary_colour", s.selection.colours.secondary);
    w.field("colour_sets", colour_sets(s));
    w.field("bonnet_flag", s.selection.facts.bonnet_flag);
    w.field("boot_flag", s.selection.facts.boot_flag);
    w.field("susp_lower_limit", shortest(s.selection.facts.susp_lower_limit));
  }
  w.key("extras").begin_array();
  for (const auto& e : s.selection.extras) w.value(e);
  w.end_array();
  const ModelCounts c = counts(s);
  w.field("frames", static_cast<std::uint64_t>(c.frames));
  w.field("geometries", static_cast<std::uint64_t>(c.geometries));
  w.field("textures", static_cast<std::uint64_t>(c.textures));
  // A selection that stops still exits 0 from run_select. Only this field tells a script that the
  // selection ended early.
  if (result.status == SelectionStatus::stopped) w.field("error", result.message);
  if (!s.selection.notice.empty()) w.field("notice", s.selection.notice);
  w.end_object();
  return w.str();
}

// Text form of to_json. Labels are padded to one column width. Unlike the JSON, a stopped
// selection prints its message instead of the notice, never both.
void print_text(std::ostream& out, const CatalogueState& s, ListKind kind, const SelectionResult& result) {
  out << s.selection.caption() << "\n";
  if (kind == ListKind::cars) {
    // Formats a packed colour as "r,g,b" in decimal.
    auto rgb = [](std::uint32_t c) {
      return std::to_string(catalogue::colour_red(c)) + "," + std::to_string(catalogue::colour_green(c)) + "," +
             std::to_string(catalogue::colour_blue(c));
    };
    out << "model id:          " << s.selection.facts.model_id << "\n"
        << "wheel model id:    " << s.selection.facts.wheel_model_id << "\n"
        << "wheel scale:       " << format_float(shortest(s.selection.facts.wheel_scale)) << "\n"
        << "helicopter:        " << (s.selection.facts.is_heli ? "yes" : "no") << "\n"
        << "plane:             " << (s.selection.facts.is_plane ? "yes" : "no") << "\n"
        << "primary colour:    " << rgb(s.selection.colours.primary) << "\n"
        << "secondary colour:  " << rgb(s.selection.colours.secondary) << "\n"
        << "colour sets:       " << colour_sets(s) << "\n"
        << "bonnet opens:      " << (s.selection.facts.bonnet_flag ? "yes" : "no") << "\n"
        << "boot opens:        " << (s.selection.facts.boot_flag ? "yes" : "no") << "\n"
        << "suspension lower:  " << format_float(shortest(s.selection.facts.susp_lower_limit)) << "\n";
  }
  // The extras are joined with ", ", so no extras gives an empty value after the label.
  const ModelCounts c = counts(s);
  out << "extras:            " << join_with(s.selection.extras, ", ") << "\n"
      << "frames:            " << c.frames << "\n"
      << "geometries:        " << c.geometries << "\n"
      << "textures:          " << c.textures << "\n";
  if (result.status == SelectionStatus::stopped) {
    out << "stopped early:     " << result.message << "\n";
  } else if (!s.selection.notice.empty()) {
    out << "notice:            " << s.selection.notice << "\n";
  }
}

// Takes a list word and an entry (NAME or INDEX), plus an optional --json flag. Entry lookup and
// loading happen in start_and_select; whatever it throws decides the exit code. Once it returns,
// even with a stopped selection, the command prints the result and exits 0.
int run_select(Context& ctx) {
  const Args args = parse_args(ctx.args, {"--json"}, {});
  args.expect_at_most(2);
  const ListKind kind = parse_list(args.at(0, "the list (cars, weapons or peds)"), true);
  const std::string& what = args.at(1, "the entry (NAME or INDEX)");

  CliSession cli(ctx);
  const SelectionResult result = cli.start_and_select(ctx, kind, what);
  // A reference into the session. It stays valid while `cli` lives, which covers both printers
  // below.
  const CatalogueState& s = cli.session.state;
  if (args.flag("--json")) {
    ctx.o() << to_json(s, kind, result) << "\n";
  } else {
    print_text(ctx.o(), s, kind, result);
  }
  return kExitOk;
}

// Registers the command with its name, summary, help text and handler. The help text is what users
// see, so keep it matching the code above.
TORQ_CLI_COMMAND(Command{"list", "print the cars, weapons or pedestrians of the game catalogue",
                         "Usage: torq-cli [--game DIR] list cars|weapons|peds\n"
                         "\n"
                         "Loads the game catalogue as the program does at start (archive directory,\n"
                         "data\\default.ide, or default.ide + vehicles.ide + peds.ide merged when\n"
                         "vehicles.ide exists, carcols.dat, the generic wheels) and prints one\n"
                         "catalogue line per row, in list order: cars and pedestrians in file order,\n"
                         "weapons last line first. Each line is printed as the list holds it, cut\n"
                         "before its \"#\" comment.\n"
                         "\n"
                         "Exits 1 when a file the catalogue needs is missing (\"Cannot open file ...\" on\n"
                         "stderr; the list is still printed as far as it was filled), 2 when the\n"
                         "folder holds no game.\n",
                         run_list});

TORQ_CLI_COMMAND(Command{"select", "load one catalogue entry and print what the viewer gets",
                         "Usage: torq-cli [--game DIR] select cars|weapons|peds NAME|INDEX [--json]\n"
                         "\n"
                         "Starts like the program (catalogue loaded, the first car selected), then\n"
                         "selects one entry of the list: INDEX is a position counted from 0 in the\n"
                         "order `list` prints; NAME is the first entry whose model name equals it\n"
                         "(letter case ignored). The entry's model and texture dictionary are\n"
                         "extracted from models\\gta3.img into a private temporary folder and loaded.\n"
                         "\n"
                         "Prints the caption, the extras (frames named \"extra...\") and the counts of\n"
                         "frames, geometries and textures; for cars also the facts taken from the\n"
                         "definition line, carcols.dat and handling.cfg:\n"
                         "  {\"caption\":\"Landstal (400)\",\"model_id\":400,\"wheel_model_id\":0,\n"
                         "   \"wheel_scale\":0.8,\"is_heli\":false,\"is_plane\":false,\n"
                         "   \"primary_colour\":[r,g,b],\"secondary_colour\":[r,g,b],\"colour_sets\":4,\n"
                         "   \"bonnet_flag\":false,\"boot_flag\":true,\"susp_lower_limit\":-0.14,\n"
                         "   \"extras\":[\"extra1\"],\"frames\":12,\"geometries\":5,\"textures\":8}\n"
                         "colour_sets is 0 (and both colours white) when carcols.dat has no entry.\n"
                         "When a step after the extraction fails (for example no handling line), the\n"
                         "selection ends there like the program's does: what was set is printed, with\n"
                         "\"error\" naming the failure, and a note goes to stderr.\n"
                         "\n"
                         "  --json   print one JSON object instead of text\n"
                         "\n"
                         "Exits 1 when the entry does not exist, its model or dictionary is not in\n"
                         "the archive, or the archive cannot be read; 2 when the folder holds no game.\n",
                         run_select});

}  // namespace
}  // namespace torq::cli
