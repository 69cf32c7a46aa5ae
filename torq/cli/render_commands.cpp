// The names, summaries and help texts of `render` and `render-file`, shared
// by torq-cli (which hands these commands to torq-cli-render) and
// torq-cli-render (which runs them).
#include "torq/cli/render_commands.h"

#include <utility>

namespace torq::cli {

namespace {

// The option list shared by both help texts, so the two commands always describe their common
// options the same way.
const char* const kOptionsHelp =
    "  -o FILE.png        the picture to write (required)\n"
    "  --size WxH         picture size (default 1024x768)\n"
    "  --yaw D            camera turn in degrees (default -90)\n"
    "  --pitch D          camera tilt in degrees (default 350)\n"
    "  --distance D       camera distance in eighths of a model unit (default: the\n"
    "                     distance that frames the model by its size)\n"
    "  --view normal|lod|damaged\n"
    "                     which variants of the parts show (default normal)\n"
    "  --wireframe        polygons as lines\n"
    "  --primary RRGGBB   primary body colour instead of the car's first colour set\n"
    "  --secondary RRGGBB secondary body colour\n"
    "  --json             print {\"file\":...,\"width\":...,\"height\":...,\"triangles\":...,\"vertices\":...}\n";

}  // namespace

// Builds the render Command around the run function the caller supplies: a launcher in torq-cli,
// the drawing code in torq-cli-render. run is moved into the Command.
Command render_command(std::function<int(Context&)> run) {
  // The first literal is wrapped in std::string so + can join it to kOptionsHelp, which is a plain
  // char pointer; two pointers cannot be added.
  return Command{"render", "draw one catalogue entry into a PNG picture, without a window",
                 std::string("Usage: torq-cli [--game DIR] render cars|weapons|peds NAME|INDEX -o FILE.png [options]\n"
                             "\n"
                             "Starts like the program, selects the entry as `select` does (INDEX counted\n"
                             "from 0, or the model NAME), and draws one frame of the 3D view with the\n"
                             "program's scene code into an off-screen OpenGL context (no X server\n"
                             "needed): textures, the car's first colour set, wheels, the backdrop.\n"
                             "Prints the picture's size and the triangle and vertex counters.\n"
                             "\n"
                             "Options:\n") +
                     kOptionsHelp +
                     "\n"
                     "Exits 1 when the entry, its model or dictionary is missing or the picture\n"
                     "cannot be drawn or written; 2 on a usage error or when the folder holds no\n"
                     "game.\n",
                 std::move(run)};
}

// Same layout as render_command, with --vehicle-txd appended after the shared list because only
// run_render_file adds that option.
Command render_file_command(std::function<int(Context&)> run) {
  // The usage line has no --game, since run_render_file never requires a game folder.
  return Command{"render-file", "draw a loose DFF model (and its TXD) into a PNG picture",
                 std::string("Usage: torq-cli render-file MODEL.dff [TEXTURES.txd] -o FILE.png [options]\n"
                             "\n"
                             "Draws a model file outside any game folder, like `render`. The game is\n"
                             "taken from the model's version (III, Vice City, San Andreas); body colours\n"
                             "are white unless given; San Andreas cars show the wheel they carry.\n"
                             "\n"
                             "Options:\n") +
                     kOptionsHelp +
                     "  --vehicle-txd FILE the San Andreas generic vehicle dictionary\n"
                     "                     (models\\generic\\vehicle.txd): shared car textures\n"
                     "                     and the specular map\n" +
                     "\n"
                     "Exits 1 when a file cannot be read, holds no model, or the picture cannot\n"
                     "be drawn or written; 2 on a usage error.\n",
                 std::move(run)};
}

}  // namespace torq::cli
