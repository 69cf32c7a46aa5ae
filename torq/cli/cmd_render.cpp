// `render` and `render-file`: one frame of the 3D view drawn without a
// window (OSMesa) into a PNG file, through the same scene code as the
// program's view.
#include <charconv>
#include <cmath>
#include <ostream>

#include "torq/cli/cli_session.h"
#include "torq/cli/cli.h"
#include "torq/cli/render_commands.h"
#include "torq/core/file_io.h"
#include "torq/core/json.h"
#include "torq/formats/dff_reader.h"
#include "torq/formats/renderware.h"
#include "torq/formats/txd_reader.h"
#include "torq/render/camera.h"
#include "torq/render/osmesa_context.h"
#include "torq/render/renderer.h"

namespace torq::cli {
namespace {

using namespace torq::render;

// Flags that take no value, shared by both commands.
const std::set<std::string> kRenderFlags = {"--wireframe", "--json"};
// Options that take a value. run_render_file adds --vehicle-txd to a copy of this set, while
// run_render passes the set unchanged.
const std::set<std::string> kRenderOptions = {"-o",         "--size", "--yaw",     "--pitch",
                                              "--distance", "--view", "--primary", "--secondary"};

// Everything parse_options reads from the words. The two colours stay empty unless given, so
// draw_and_write leaves the state's own colours untouched.
struct RenderOptions {
  fs::path output;
  int width = kPictureWidth;
  int height = kPictureHeight;
  ViewerState viewer;
  // Set only by --distance. When false, draw_and_write replaces view_distance with the value
  // frame_model works out.
  bool distance_given = false;
  std::optional<std::uint32_t> primary;
  std::optional<std::uint32_t> secondary;
  bool json = false;
};

// Parses the whole text as a float. "12.5x", "nan" and "inf" all throw UsageError naming the
// option, so a half-read value never reaches the viewer state.
float parse_degrees_or_distance(const std::string& text, const std::string& option) {
  float value = 0;
  const auto [end, ec] = std::from_chars(text.data(), text.data() + text.size(), value);
  if (ec != std::errc{} || end != text.data() + text.size() || !std::isfinite(value))
    throw UsageError("option " + option + " needs a number, not '" + text + "'");
  return value;
}

// "RRGGBB" as a colour value with red in the lowest byte.
std::uint32_t parse_colour(const std::string& text, const std::string& option) {
  std::uint32_t rgb = 0;
  const auto [end, ec] = std::from_chars(text.data(), text.data() + text.size(), rgb, 16);
  // Exactly six hex digits are required: "FFF" and "1FF8000" are refused by the size test even
  // though from_chars reads them.
  if (text.size() != 6 || ec != std::errc{} || end != text.data() + text.size())
    throw UsageError("option " + option + " needs a colour RRGGBB, not '" + text + "'");
  // Swaps the outer bytes. "FF8000" reads as 0xFF8000 and returns 0x0080FF: red 0xFF moves to the
  // lowest byte, green 0x80 stays in place, blue 0x00 moves to the top.
  return ((rgb >> 16) & 0xFF) | (rgb & 0xFF00) | ((rgb & 0xFF) << 16);
}

// Reads every option into a fresh RenderOptions and throws UsageError on the first bad value; the
// callers handle the positional words.
RenderOptions parse_options(const Args& args) {
  RenderOptions o;
  const auto output = args.option("-o");
  // -o is the only required option, and an empty value counts as missing.
  if (!output || output->empty()) throw UsageError("missing -o FILE.png");
  o.output = *output;
  if (const auto size = args.option("--size")) {
    const auto x = size->find('x');
    int w = 0, h = 0;
    const char* s = size->data();
    // Both halves must be read to their ends. "800x600" gives 800 and 600, while "800x600x" stops
    // h at the second x and fails.
    const bool ok = x != std::string::npos && std::from_chars(s, s + x, w).ptr == s + x &&
                    std::from_chars(s + x + 1, s + size->size(), h).ptr == s + size->size();
    // from_chars accepts a minus sign, and an empty half leaves 0, so "-5x5" and "x600" are caught
    // by this range test rather than by the parse.
    if (!ok || w < 1 || h < 1 || w > 8192 || h > 8192)
      throw UsageError("option --size needs WxH between 1x1 and 8192x8192, not '" + *size + "'");
    o.width = w;
    o.height = h;
  }
  if (const auto v = args.option("--yaw")) o.viewer.view_yaw = parse_degrees_or_distance(*v, "--yaw");
  if (const auto v = args.option("--pitch")) o.viewer.view_pitch = parse_degrees_or_distance(*v, "--pitch");
  if (const auto v = args.option("--distance")) {
    o.viewer.view_distance = parse_degrees_or_distance(*v, "--distance");
    o.distance_given = true;
  }
  if (const auto v = args.option("--view")) {
    // Any other word, including an empty one or "Normal" in another case, is a usage error.
    if (*v == "normal")
      o.viewer.view_mode = kViewNormal;
    else if (*v == "lod")
      o.viewer.view_mode = kViewLowDetail;
    else if (*v == "damaged")
      o.viewer.view_mode = kViewDamaged;
    else
      throw UsageError("option --view must be normal, lod or damaged, not '" + *v + "'");
  }
  // Unlike the options, wireframe is always assigned, so it is off unless the flag is given.
  o.viewer.wireframe = args.flag("--wireframe");
  if (const auto v = args.option("--primary")) o.primary = parse_colour(*v, "--primary");
  if (const auto v = args.option("--secondary")) o.secondary = parse_colour(*v, "--secondary");
  o.json = args.flag("--json");
  return o;
}

// An off-screen context and the renderer on it. Mesa's failures end the
// command with exit code 1.
struct Headless {
  // Members are built in declaration order, so the context exists before the renderer takes its
  // loader, and the renderer is destroyed before the context.
  OsMesaContext context{1, 1};
  ModelRenderer renderer{context.loader()};
};

// Building either member can throw RenderError; it is rethrown as Failure with a prefix naming the
// cause.
std::unique_ptr<Headless> make_headless() {
  try {
    return std::make_unique<Headless>();
  } catch (const RenderError& e) {
    throw Failure(std::string("cannot draw without a window: ") + e.what());
  }
}

// Shared tail of both commands; state must already hold a read model. The colours are applied
// before catalogue_changed and selection_changed, so both notifications see the chosen colours.
// Then one picture is drawn and written.
int draw_and_write(Context& ctx, Headless& h, catalogue::CatalogueState& state, RenderOptions& o) {
  if (o.primary) state.selection.colours.primary = *o.primary;
  if (o.secondary) state.selection.colours.secondary = *o.secondary;
  // Framed by the model's own size, as the window does, unless asked.
  if (!o.distance_given) frame_model(o.viewer, state.selection.current_dff.get());
  h.renderer.catalogue_changed(state);
  h.renderer.selection_changed(state);
  RgbImage picture;
  try {
    // Only drawing errors are rewrapped here; errors from write_png pass through as they are.
    picture = h.renderer.render_picture(state, o.viewer, 0, o.width, o.height);
  } catch (const RenderError& e) {
    throw Failure(std::string("cannot draw the picture: ") + e.what());
  }
  // The PNG is written before anything is printed, so the summary line appears only for a picture
  // that was written.
  write_png(o.output, picture);
  // Both output forms read the triangle and vertex counts from o.viewer after drawing.
  if (o.json) {
    JsonWriter j;
    j.begin_object()
        .field("file", o.output.string())
        .field("width", o.width)
        .field("height", o.height)
        .field("triangles", o.viewer.triangle_count)
        .field("vertices", o.viewer.vertex_count)
        .end_object();
    ctx.o() << j.str() << "\n";
  } else {
    ctx.o() << o.output.string() << ": " << o.width << " x " << o.height << ", " << o.viewer.triangle_count
            << " triangles, " << o.viewer.vertex_count << " vertices\n";
  }
  return kExitOk;
}

// The words are checked before ctx.require_game and before any GL work, so a usage error exits 2
// even outside a game folder and never starts Mesa.
int run_render(Context& ctx) {
  const Args args = parse_args(ctx.args, kRenderFlags, kRenderOptions);
  args.expect_at_most(2);
  const catalogue::ListKind kind = parse_list(args.at(0, "the list (cars, weapons or peds)"), true);
  const std::string& what = args.at(1, "the entry (NAME or INDEX)");
  RenderOptions o = parse_options(args);
  ctx.require_game();

  // The context is created before the session because the session needs the renderer's
  // compressed_upload capability.
  const auto headless = make_headless();
  CliSession cli(ctx, headless->renderer.caps().compressed_upload);
  cli.start_and_select(ctx, kind, what);
  catalogue::CatalogueState& s = cli.session.state;
  // A selected entry whose model is missing or has no clumps ends with Failure instead of drawing
  // an empty scene.
  if (!s.selection.current_dff || s.selection.current_dff->clumps.empty())
    throw Failure("the model of '" + what + "' could not be read");
  return draw_and_write(ctx, *headless, s, o);
}

// The game a loose model belongs to, by the library version of its first
// chunk: III up to 3.2, Vice City 3.3 and 3.4, San Andreas from 3.5.
int game_of_model(const std::vector<std::uint8_t>& bytes) {
  basics::ByteReader r(bytes);
  const auto header = rw::read_chunk_header(r);
  // Bytes too short for a chunk header fall back to 2, the last case.
  if (!header) return 2;
  const std::uint32_t version = rw::stamp_version(header->stamp);
  if (version < 0x33000) return 0;
  // For example, a version of 0x34003 passes the first test and fails this one, giving 1.
  if (version < 0x35000) return 1;
  return 2;
}

// Draws a model file with no game folder: ctx.require_game is never called, and the catalogue
// state is built here by hand before the shared draw_and_write.
int run_render_file(Context& ctx) {
  std::set<std::string> options = kRenderOptions;
  options.insert("--vehicle-txd");
  const Args args = parse_args(ctx.args, kRenderFlags, options);
  args.expect_at_most(2);
  const fs::path model_path = args.at(0, "MODEL.dff");
  const std::optional<fs::path> txd_path =
      args.positional.size() > 1 ? std::optional<fs::path>(args.positional[1]) : std::nullopt;
  RenderOptions o = parse_options(args);

  const auto headless = make_headless();
  catalogue::CatalogueState s;
  const std::vector<std::uint8_t> model_bytes = read_file(model_path);
  const auto model = std::make_shared<DffModel>();
  // The model is placed in the state before loading, so whatever loadfrombuffer read before a
  // FormatError is still there to draw.
  s.selection.current_dff = model;
  try {
    model->loadfrombuffer(model_bytes);
  } catch (const FormatError& e) {
    // Whatever was read before the fault is drawn, as the program does.
    ctx.e() << "torq-cli: " << model_path.string() << ": " << e.what() << "\n";
  }
  // The command stops only when the model has no clump at all, whether from an error or an empty
  // file.
  if (s.selection.current_dff->clumps.empty()) throw Failure(model_path.string() + ": no model in the file");
  if (txd_path) {
    const std::vector<std::uint8_t> bytes = read_file(*txd_path);
    // This dictionary's messages go to stderr with the program prefix; the vehicle dictionary
    // below gets a default TxdReporter instead.
    s.selection.current_txd = std::make_unique<TextureDictionary>(
        bytes, txd_path->filename().string(),
        [&ctx](std::string_view message) { ctx.e() << "torq-cli: " << message << "\n"; },
        headless->renderer.caps().compressed_upload);
    // active_txd points into current_txd, which the state owns, so the pointer stays valid as long
    // as s.
    s.selection.active_txd = s.selection.current_txd.get();
  }
  if (const auto vehicle = args.option("--vehicle-txd")) {
    s.catalogue.vehicle_txd =
        std::make_unique<TextureDictionary>(read_file(*vehicle), fs::path(*vehicle).filename().string(), TxdReporter{},
                                            headless->renderer.caps().compressed_upload);
  }
  // Outside a game folder: the game by the model's version, white body
  // colours, San Andreas cars with the wheel they carry themselves.
  s.catalogue.game_kind = game_of_model(model_bytes);
  // Only San Andreas (game_kind 2) is marked as having the vehicle dictionary, whether or not
  // --vehicle-txd was given.
  s.catalogue.has_vehicle_txd = s.catalogue.game_kind == 2;
  // draw_and_write later overrides these white colours with --primary and --secondary; the third
  // colour stays white.
  s.selection.colours.primary = s.selection.colours.secondary = s.selection.colours.third = 0x00FFFFFF;
  s.selection.facts.wheel_scale = 1.0f;
  return draw_and_write(ctx, *headless, s, o);
}

// Registers both commands with run functions that draw; render_launch.cpp registers the same
// Command texts with a launcher.
TORQ_CLI_COMMAND(render_command(run_render));
TORQ_CLI_COMMAND(render_file_command(run_render_file));

}  // namespace
}  // namespace torq::cli
