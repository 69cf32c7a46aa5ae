/*
 * Implements the command line the simulators share. parseArguments turns the arguments into
 * Options, and runCommand turns those into a Script, either built from --frames and --keys or
 * parsed from the --script file. runCommand then checks every picture frame against the script's
 * length and runs a fresh target through runSimulation, writing the JSON report to `out`. Screens
 * are captured by a FrameObserver after their frame and saved as PNG files only after the whole
 * run has returned. Usage errors and unusable scripts exit with 2; a std::exception during the
 * run, or a failed `out`, exits with 1.
 */
#include "sim_cli.h"

#include <algorithm>
#include <charconv>
#include <exception>
#include <fstream>
#include <iterator>
#include <sstream>

#include "../simgame/screen.h"
#include "png_file.h"
#include "runner.h"
#include "sim_target.h"
#include "torq/version.h"

namespace povcam::sim {

namespace {

// The help after its first paragraph, the same for every simulator.
constexpr const char* kUsageBody =
    "frames and prints JSON: every memory write the plugin made through its patch\n"
    "operations, in order, with the frame it was made in (0: before the first\n"
    "frame), and for each frame the menu (open, cursor, active control, its\n"
    "draws), the head camera (on, sub-mode, yaw, pitch, body heading, blend, field\n"
    "of view, near clip, eye) and the settings file.\n"
    "\n"
    "  --frames N              number of frames to run (0 to 1000000, default 1)\n"
    "  --keys VK1,VK2@FROM-TO  hold these virtual keys (decimal or 0x hex, 0 to 255)\n"
    "                          during frames FROM to TO, counted from 1; repeatable\n"
    "  --script FILE           run the steps of a JSON script instead (below)\n"
    "  --precise               numbers with all the digits of their float (nine\n"
    "                          significant) instead of four decimals\n"
    "  --picture FRAME FILE    save the screen of that frame as a PNG file: the\n"
    "                          plugin's sprites, rectangles and menu texts over a\n"
    "                          plain dark backdrop, at the game's screen size;\n"
    "                          repeatable\n"
    "  --help                  show this text\n"
    "  --version               show the version\n"
    "\n"
    "A script is a list of steps, each with the frames it covers and any of:\n"
    "  {\"frames\": [FROM, TO], \"keys\": [VK, ...],\n"
    "   \"mouse\": {\"dx\": F, \"dy\": F, \"left\": BOOL}, \"screen\": [W, H],\n"
    "   \"frame_ms\": F, \"camera_mode\": N, \"on_foot_view\": N, \"vehicle_view\": F,\n"
    "   \"in_vehicle\": BOOL, \"vehicle_kind\": N, \"vehicle_model\": N,\n"
    "   \"ped_state\": N, \"ped_byte\": N, \"ped_flags\": N, \"ped_test\": BOOL,\n"
    "   \"weapon\": N, \"animation\": \"NAME\", \"halt\": N, \"stop\": N,\n"
    "   \"pads\": {\"0x26\": N, ...},\n"
    "   \"poke\": [{\"addr\": \"0x...\", \"type\": \"u8|u16|u32|f32\", \"value\": V}, ...]}\n"
    "A step's keys are held and its mouse movement repeats on every frame it\n"
    "covers; its other values are written at its first frame and then stand (the\n"
    "plugin's own writes included) until a later step writes them again. Before\n"
    "any step the game is a normal game in progress: not halted, camera enabled,\n"
    "player dword 0, the character on foot and standing (\"IDLE_stance\"), the ped\n"
    "test true, no pad pressed, a 640 x 480 screen, 16 ms frames.\n"
    "\n"
    "Where the values live (for \"poke\"):\n"
    "  camera 0x7E4688: mode word +0x194, on-foot view word +0x144, vehicle view\n"
    "    float +0xDC, look-behind byte +0x18F, enabled byte +0x5B, matrix +0\n"
    "  pad 0x7DBCB0: words +0x0A (look left), +0x0C, +0x0E (look right),\n"
    "    +0x22 (aim), +0x26 (look behind)\n"
    "  character 0x01000000: matrix +4, state dword +0x244, flags byte +0x14C,\n"
    "    vehicle pointer +0x3A8, in-vehicle byte +0x3AC, weapon slots +0x408,\n"
    "    current slot byte +0x504, byte +0x63D\n"
    "  vehicle 0x01004000: matrix +4, model id +0x5C, kind dword +0x29C\n"
    "  render camera 0x01008000: near plane +0x80\n"
    "  halt byte 0xA10B63, stop byte 0x86968B, screen 0x9B48E4 and 0x9B48E8,\n"
    "  game mouse sensitivity float 0x94DBD0, time scale float 0x97F264,\n"
    "  field of view float 0x696658, clock 0x974B2C\n"
    "\n"
    "Exit status: 0 done, 1 failed, 2 bad arguments or an unusable script.\n";

// Accepts a non-negative decimal number, or hex after "0x" or "0X", and the whole text must be
// digits: "0x1F" gives 31. "0x" alone is not over two characters, so it is read as decimal and
// fails at the 'x'. "", "12a", "-3" and values beyond int all throw UsageError naming `what`.
int parseNumber(std::string_view text, const char* what) {
  int base = 10;
  std::string_view digits = text;
  if (digits.size() > 2 && digits[0] == '0' && (digits[1] == 'x' || digits[1] == 'X')) {
    base = 16;
    digits.remove_prefix(2);
  }
  int value = 0;
  const auto [end, error] = std::from_chars(digits.data(), digits.data() + digits.size(), value, base);
  if (digits.empty() || error != std::errc() || end != digits.data() + digits.size() || value < 0) {
    throw UsageError(std::string("invalid ") + what + ": '" + std::string(text) + "'");
  }
  return value;
}

// Reads the file as raw bytes. A file that cannot be opened or read throws UsageError, so
// runCommand answers with status 2 and the help text.
std::string readScriptFile(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  if (!in) throw UsageError("cannot read the script " + path);
  std::string text((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
  if (in.bad()) throw UsageError("cannot read the script " + path);
  return text;
}

}  // namespace

// Built once, on the first call. Its makeTarget constructs a new SimHostTarget each time, so every
// run starts from a fresh game with the plugin attached. The empty notes add nothing after the
// shared help.
const Simulator& nativeSimulator() {
  static const Simulator simulator{"povcam-sim", "Loads the povcam plugin, its code built into this program,", "",
                                   [](const std::filesystem::path& gameFolder) -> std::unique_ptr<SimulationTarget> {
                                     return std::make_unique<SimHostTarget>(gameFolder);
                                   }};
  return simulator;
}

// The simulator's runsThePlugin sentence opens the help's first paragraph, and kUsageBody
// completes it. Notes follow after a blank line only when they are non-empty.
std::string usage(const Simulator& simulator) {
  std::string text = "usage: " + simulator.name +
                     " [--frames N] [--keys VK1,VK2@FROM-TO]... [--precise] [--picture FRAME FILE]...\n" + "       " +
                     simulator.name + " --script FILE [--precise] [--picture FRAME FILE]...\n\n" +
                     simulator.runsThePlugin +
                     "\ninto a simulated Vice City 1.0 with the current directory as the game's\n"
                     "directory (povcam.cfg and povcam.log are read and written there), runs\n" +
                     kUsageBody;
  if (!simulator.notes.empty()) text += "\n" + simulator.notes;
  return text;
}

// Splits at the first '@' and then splits the key list at commas. Because the loop runs while
// start <= size, an empty list or an empty piece ("37,,38", a trailing comma) still reaches
// parseNumber and throws. For example, "0x25,39@5-10" gives keys {37, 39} over frames 5 to 10. TO
// is not capped here; scriptFromOptions clips it to the frame count.
KeyHold parseKeyHold(std::string_view text) {
  const std::size_t at = text.find('@');
  if (at == std::string_view::npos) throw UsageError("--keys needs VK1,VK2@FROM-TO, got '" + std::string(text) + "'");
  const std::string_view keyList = text.substr(0, at);
  const std::string_view range = text.substr(at + 1);
  KeyHold hold;
  std::size_t start = 0;
  while (start <= keyList.size()) {
    const std::size_t comma = keyList.find(',', start);
    const std::string_view key =
        keyList.substr(start, comma == std::string_view::npos ? std::string_view::npos : comma - start);
    const int code = parseNumber(key, "virtual key");
    if (code > 255) throw UsageError("virtual key out of range 0 to 255: '" + std::string(key) + "'");
    hold.keys.push_back(code);
    if (comma == std::string_view::npos) break;
    start = comma + 1;
  }
  const std::size_t dash = range.find('-');
  if (dash == std::string_view::npos)
    throw UsageError("--keys needs a frame range FROM-TO, got '" + std::string(range) + "'");
  hold.from = parseNumber(range.substr(0, dash), "first frame");
  hold.to = parseNumber(range.substr(dash + 1), "last frame");
  if (hold.from < 1 || hold.to < hold.from) {
    throw UsageError("frame range must satisfy 1 <= FROM <= TO: '" + std::string(range) + "'");
  }
  return hold;
}

// Options may come in any order, and a repeated --frames or --script keeps the last value. --help
// does not stop parsing, so a bad argument after it still throws.
Options parseArguments(std::span<const std::string_view> args) {
  Options options;
  bool framesGiven = false;
  for (std::size_t i = 0; i < args.size(); ++i) {
    const std::string_view arg = args[i];
    if (arg == "--help" || arg == "-h") {
      options.help = true;
    } else if (arg == "--version") {
      options.version = true;
    } else if (arg == "--precise") {
      options.precise = true;
    } else if (arg == "--picture") {
      // --picture needs both the frame and the file name after it: with only "--picture 3" left, i
      // + 2 equals the size and this throws.
      if (i + 2 >= args.size()) throw UsageError("--picture needs a frame and a file name");
      PictureRequest picture;
      picture.frame = parseNumber(args[++i], "picture frame");
      picture.file = std::string(args[++i]);
      if (picture.frame < 1) throw UsageError("picture frames count from 1");
      if (picture.file.empty()) throw UsageError("--picture needs a file name");
      options.pictures.push_back(std::move(picture));
    } else if (arg == "--frames" || arg == "--keys" || arg == "--script") {
      if (i + 1 >= args.size()) throw UsageError(std::string(arg) + " needs a value");
      const std::string_view value = args[++i];
      if (arg == "--frames") {
        options.frames = parseNumber(value, "frame count");
        if (options.frames > kMaxFrames) throw UsageError("frame count above 1000000");
        framesGiven = true;
      } else if (arg == "--keys") {
        options.holds.push_back(parseKeyHold(value));
      } else {
        options.scriptFile = std::string(value);
      }
    } else {
      throw UsageError("unknown argument '" + std::string(arg) + "'");
    }
  }
  // framesGiven catches an explicit "--frames 1" too, which options.frames alone could not tell
  // from the default.
  if (!options.scriptFile.empty() && (framesGiven || !options.holds.empty())) {
    throw UsageError("--script takes its frames and keys from the script, not from --frames or --keys");
  }
  return options;
}

// The first step covers frames 1 to the frame count with no keys or values, and only sets the
// script's length. Each hold becomes a step clipped to that count, and holds that start after it
// are dropped. For example, "--frames 10 --keys 37@8-20" gives steps 1-10 and 8-10 holding 37.
// "--frames 0" gives no steps, so every hold (FROM at least 1) is dropped.
Script scriptFromOptions(const Options& options) {
  Script script;
  if (options.frames > 0) {
    ScriptStep all;
    all.to = options.frames;
    script.steps.push_back(all);
  }
  for (const KeyHold& hold : options.holds) {
    if (hold.from > options.frames) continue;
    ScriptStep step;
    step.from = hold.from;
    step.to = std::min(hold.to, options.frames);
    step.keys = hold.keys;
    script.steps.push_back(step);
  }
  return script;
}

// The target lives only for this call and is destroyed when runScript returns or throws.
std::string runSimulation(const Simulator& simulator, const Script& script, const std::filesystem::path& gameFolder,
                          const ReportOptions& report, const FrameObserver& afterFrame) {
  const std::unique_ptr<SimulationTarget> target = simulator.makeTarget(gameFolder);
  return runScript(*target, script, report, afterFrame);
}

// Help and version are answered before the script is built, so "--help --script f" never reads f.
// Options and script live outside the try block so the ScriptError handler can name the file.
int runCommand(const Simulator& simulator, std::span<const std::string_view> args, std::ostream& out, std::ostream& err,
               const std::filesystem::path& gameFolder) {
  const std::string prefix = simulator.name + ": ";
  Options options;
  Script script;
  try {
    options = parseArguments(args);
    if (options.help) {
      out << usage(simulator);
      return 0;
    }
    if (options.version) {
      out << simulator.name << ' ' << torq::kVersion << '\n';
      return 0;
    }
    script = options.scriptFile.empty() ? scriptFromOptions(options) : parseScript(readScriptFile(options.scriptFile));
  } catch (const UsageError& error) {
    err << prefix << error.what() << '\n' << usage(simulator);
    return 2;
  } catch (const ScriptError& error) {
    err << prefix << "script " << options.scriptFile << ": " << error.what() << '\n';
    return 2;
  }
  // A frame past the script's end would never be drawn, so it is refused with status 2 before
  // anything runs. For example, "--frames 5 --picture 6 a.png" is refused.
  for (const PictureRequest& picture : options.pictures) {
    if (picture.frame > script.frameCount()) {
      err << prefix << "--picture " << picture.frame << ": the run ends at frame " << script.frameCount() << '\n';
      return 2;
    }
  }
  try {
    std::vector<std::pair<std::string, simgame::ScreenImage>> screens;
    FrameObserver takePictures;
    // The observer is left empty when no pictures are requested. It captures `screens` and
    // `options` by reference, which both outlive runSimulation. Two requests for the same frame
    // each draw their own screen.
    if (!options.pictures.empty()) {
      takePictures = [&](int frame, SimulationTarget& target) {
        for (const PictureRequest& picture : options.pictures) {
          if (picture.frame == frame)
            screens.emplace_back(picture.file, simgame::drawScreen(target.memory(), target.game()));
        }
      };
    }
    const std::string text = runSimulation(simulator, script, gameFolder, ReportOptions{options.precise}, takePictures);
    // The PNG files are written before the report is printed. An exception from writePng lands in
    // the catch below, so the report is then not printed and the status is 1.
    for (const auto& [file, screen] : screens) writePng(file, screen);
    out << text;
  } catch (const std::exception& error) {
    err << prefix << error.what() << '\n';
    return 1;
  }
  if (!out) {
    err << prefix << "cannot write the report\n";
    return 1;
  }
  return 0;
}

}  // namespace povcam::sim
