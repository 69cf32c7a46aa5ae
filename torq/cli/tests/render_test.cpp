// Black-box tests of `torq-cli render` and `render-file`: every demo entry
// and every corpus model draws, the options reach the picture, and wrong
// command lines and missing files end with their exit codes.
#include <gtest/gtest.h>

#include <png.h>
#include <sys/wait.h>

#include <array>
#include <cstdlib>
#include <cstring>
#include <optional>

#include "cli_runner.h"
#include "torq/core/file_io.h"
#include "torq/core/text.h"
#include "torq/testsupport/corpus_models.h"

namespace torq {
namespace {

using clitest::run_cli;

// Runs `render` on every demo entry and `render-file` on corpus models, reads the resulting PNGs
// back with libpng's simplified API, and checks image sizes, reported counts and pixel colours.
// Picture holds the RGB bytes and counts pixels close to a colour; json_number pulls a counter out
// of the one-line JSON output; DemoGame builds a demo folder and prefixes --game to each command.
// The corpus tests skip themselves when TORQ_CORPUS_DIR has no files, and the last test runs a
// lone copy of torq-cli through the shell to check its message when the drawing program is
// missing.
struct Picture {
  int width = 0;
  int height = 0;
  std::vector<std::uint8_t> rgb;  // top row first

  std::array<int, 3> at(int x, int y) const {
    // Three bytes per pixel, row by row: with width 160, pixel x = 2, y = 1 starts at byte (1 *
    // 160 + 2) * 3 = 486.
    const std::uint8_t* p =
        &rgb[(static_cast<std::size_t>(y) * static_cast<std::size_t>(width) + static_cast<std::size_t>(x)) * 3];
    return {p[0], p[1], p[2]};
  }
  // Pixels within `tolerance` of the colour in every channel.
  int count(std::array<int, 3> colour, int tolerance) const {
    int n = 0;
    for (int y = 0; y < height; ++y)
      for (int x = 0; x < width; ++x) {
        const auto c = at(x, y);
        // Every channel must be within tolerance; for example (30, 10, 220) counts as (0, 0, 255)
        // with tolerance 40.
        if (std::abs(c[0] - colour[0]) <= tolerance && std::abs(c[1] - colour[1]) <= tolerance &&
            std::abs(c[2] - colour[2]) <= tolerance)
          ++n;
      }
    return n;
  }
};

std::optional<Picture> read_png(const fs::path& path) {
  png_image image;
  std::memset(&image, 0, sizeof image);
  image.version = PNG_IMAGE_VERSION;
  // Returns no picture if the file is missing or is not a readable PNG. The format is set after
  // the header is read so that the pixels come back as 8-bit RGB, whatever the file stores.
  if (!png_image_begin_read_from_file(&image, path.string().c_str())) return std::nullopt;
  image.format = PNG_FORMAT_RGB;
  Picture p;
  p.width = static_cast<int>(image.width);
  p.height = static_cast<int>(image.height);
  p.rgb.resize(PNG_IMAGE_SIZE(image));
  if (!png_image_finish_read(&image, nullptr, p.rgb.data(), 0, nullptr)) return std::nullopt;
  return p;
}

// A JSON field's number in the one-line output.
long json_number(const std::string& out, const std::string& name) {
  const auto at = out.find("\"" + name + "\":");
  if (at == std::string::npos) return -1;
  // Skips the opening quote, the name, the closing quote and the colon: for "triangles" (9
  // characters) the number starts 9 + 3 = 12 bytes after the match. A missing field gives -1, and
  // std::stol throws if no number follows.
  return std::stol(out.substr(at + name.size() + 3));
}

struct DemoGame {
  TempDir dir;
  fs::path game;
  // dir is declared before game, so it already exists when game's initializer takes dir.path().
  explicit DemoGame(const char* kind) : game(dir.path() / "game") {
    EXPECT_EQ(run_cli({"demo", game.string(), "--game", kind}).exit_code, 0);
  }
  clitest::CliResult run(std::vector<std::string> args) const {
    args.insert(args.begin(), {"--game", game.string()});
    return run_cli(args);
  }
  std::size_t count(const char* list) const {
    const auto r = run({"list", list});
    // The number of entries is taken as the number of lines that `list` prints.
    return split_lines(r.out).size();
  }
};

TEST(CliRender, EveryDemoEntryOfEveryGameIsDrawn) {
  for (const char* game : {"gta3", "vc", "sa"}) {
    DemoGame demo(game);
    for (const char* list : {"cars", "weapons", "peds"}) {
      const std::size_t n = demo.count(list);
      ASSERT_GT(n, 0u) << game << " " << list;
      for (std::size_t i = 0; i < n; ++i) {
        SCOPED_TRACE(std::string(game) + " " + list + " " + std::to_string(i));
        const auto png = demo.dir.path() / (std::string(list) + std::to_string(i) + ".png");
        const auto r = demo.run(
            {"render", list, std::to_string(i), "-o", png.string(), "--size", "160x120", "--json", "--distance", "80"});
        ASSERT_EQ(r.exit_code, 0) << r.err;
        // The expected text is rebuilt from the counts it reports, so field order, spacing and the
        // trailing newline are fixed while the counts may take any value.
        EXPECT_EQ(r.out, "{\"file\":\"" + png.string() + "\",\"width\":160,\"height\":120,\"triangles\":" +
                             std::to_string(json_number(r.out, "triangles")) +
                             ",\"vertices\":" + std::to_string(json_number(r.out, "vertices")) + "}\n");
        EXPECT_GT(json_number(r.out, "triangles"), 0);
        EXPECT_GE(json_number(r.out, "vertices"), json_number(r.out, "triangles"));
        const auto picture = read_png(png);
        ASSERT_TRUE(picture);
        EXPECT_EQ(picture->width, 160);
        EXPECT_EQ(picture->height, 120);
      }
    }
  }
}

TEST(CliRender, OptionsReachThePicture) {
  DemoGame demo("sa");
  const auto render = [&](std::vector<std::string> extra) {
    const auto png = demo.dir.path() / "car.png";
    std::vector<std::string> args = {"render", "cars", "landstal", "-o",  png.string(), "--size", "200x150",
                                     "--yaw",  "-130", "--pitch",  "340", "--distance", "70"};
    args.insert(args.end(), extra.begin(), extra.end());
    const auto r = demo.run(args);
    EXPECT_EQ(r.exit_code, 0) << r.err;
    auto picture = read_png(png);
    EXPECT_TRUE(picture);
    // An unreadable PNG gives an empty Picture, in which every count is 0, so the colour checks
    // fail without a crash.
    return std::make_pair(r.out, picture.value_or(Picture{}));
  };
  // The body takes the primary colour given.
  const auto [blue_out, blue] = render({"--primary", "0000FF"});
  const auto [red_out, red] = render({"--primary", "FF0000", "--secondary", "00FF00"});
  EXPECT_GT(blue.count({0, 0, 255}, 40), 400);
  EXPECT_LT(red.count({0, 0, 255}, 40), 50);
  EXPECT_GT(red.count({255, 0, 0}, 40), 400);
  // Text output: file, size and the counters.
  EXPECT_NE(blue_out.find(": 200 x 150, "), std::string::npos) << blue_out;
  EXPECT_NE(blue_out.find(" triangles, "), std::string::npos);
  EXPECT_NE(blue_out.find(" vertices\n"), std::string::npos);

  // Damaged parts replace the intact ones: other triangles are drawn.
  const auto normal = render({"--primary", "0000FF", "--json"}).first;
  const auto damaged = render({"--primary", "0000FF", "--json", "--view", "damaged"}).first;
  const auto lod = render({"--primary", "0000FF", "--json", "--view", "lod"}).first;
  EXPECT_NE(json_number(normal, "triangles"), json_number(damaged, "triangles"));
  EXPECT_LT(json_number(lod, "triangles"), json_number(normal, "triangles"));
  // Wireframe leaves much of the body's faces to the backdrop.
  const auto wire = render({"--primary", "0000FF", "--wireframe"}).second;
  // The wireframe must have under 60% of the blue pixels of the filled picture: with 1000 filled
  // pixels it must stay below 600.
  EXPECT_LT(wire.count({0, 0, 255}, 40) * 10, blue.count({0, 0, 255}, 40) * 6);
  // The camera options turn the view: another yaw, another picture.
  const auto turned = render({"--primary", "0000FF", "--yaw", "0"}).second;
  // Only the yaw differs from the first blue render, so any change in the pixels comes from the
  // camera.
  EXPECT_NE(turned.rgb, blue.rgb);
}

TEST(CliRender, WrongCommandLinesAndMissingEntries) {
  DemoGame demo("vc");
  const auto png = (demo.dir.path() / "x.png").string();
  struct Case {
    std::vector<std::string> args;
    int exit_code;
    const char* message;
  };
  const Case cases[] = {
      {{"render", "cars", "landstal"}, 2, "missing -o FILE.png"},
      {{"render", "cars", "-o", png}, 2, "missing the entry"},
      {{"render", "boats", "0", "-o", png}, 2, "the list must be"},
      {{"render", "cars", "0", "-o", png, "--view", "side"}, 2, "--view must be normal, lod or damaged"},
      {{"render", "cars", "0", "-o", png, "--primary", "red"}, 2, "needs a colour RRGGBB"},
      {{"render", "cars", "0", "-o", png, "--yaw", "left"}, 2, "needs a number"},
      {{"render", "cars", "0", "-o", png, "--size", "0x10"}, 2, "needs WxH"},
      {{"render", "cars", "0", "-o", png, "--fast"}, 2, "unknown option"},
      {{"render", "cars", "nothing", "-o", png}, 1, "no model named 'nothing'"},
      {{"render", "cars", "99", "-o", png}, 1, "there is no entry 99"},
  };
  // Usage mistakes exit 2 and lookup failures exit 1; in both cases stdout stays empty and no PNG
  // may be left behind.
  for (const Case& c : cases) {
    const auto r = demo.run(c.args);
    EXPECT_EQ(r.exit_code, c.exit_code) << c.message;
    EXPECT_NE(r.err.find(c.message), std::string::npos) << r.err;
    EXPECT_TRUE(r.out.empty());
  }
  EXPECT_FALSE(fs::exists(png));

  // No game in the folder.
  TempDir empty;
  EXPECT_EQ(run_cli({"--game", empty.path().string(), "render", "cars", "0", "-o", png}).exit_code, 2);

  // A model missing from the archive.
  std::vector<std::string> lines = read_lines(demo.game / "data/default.ide");
  for (auto& line : lines)
    if (line.find("landstal,") != std::string::npos) {
      // The model name only; the dictionary keeps its name.
      line.replace(line.find("landstal,"), 8, "nowhere");
      break;
    }
  write_lines(demo.game / "data/default.ide", lines);
  const auto r = demo.run({"render", "cars", "nowhere", "-o", png});
  EXPECT_EQ(r.exit_code, 1);
  EXPECT_NE(r.err.find("nowhere"), std::string::npos) << r.err;
}

TEST(CliRenderFile, EveryCorpusModelIsDrawnWithItsDictionary) {
  const auto models = testsupport::corpus_models(TORQ_CORPUS_DIR);
  // Without the corpus there is nothing to draw, so the test is skipped rather than failed.
  if (models.empty()) GTEST_SKIP() << "corpus not found at " << TORQ_CORPUS_DIR;
  TempDir dir;
  int with_dictionary = 0;
  for (const auto& m : models) {
    SCOPED_TRACE(m.dff.string());
    const auto png = dir.path() / "model.png";
    std::vector<std::string> args = {"render-file", m.dff.string()};
    if (!m.txd.empty()) {
      args.push_back(m.txd.string());
      ++with_dictionary;
    }
    args.insert(args.end(), {"-o", png.string(), "--size", "96x72", "--json"});
    const auto r = run_cli(args);
    ASSERT_EQ(r.exit_code, 0) << r.err;
    // Zero triangles is accepted here; the test checks only that every model produces a readable
    // picture of the requested width.
    EXPECT_GE(json_number(r.out, "triangles"), 0);
    const auto picture = read_png(png);
    ASSERT_TRUE(picture);
    EXPECT_EQ(picture->width, 96);
    fs::remove(png);
  }
  // More than ten models must have come with a dictionary, so drawing with textures is exercised
  // and not only the bare-model path.
  EXPECT_GT(with_dictionary, 10);
}

TEST(CliRenderFile, LooseModelWithItsTextures) {
  const fs::path corpus = TORQ_CORPUS_DIR;
  const fs::path dff = corpus / "dff/sa/rw-parser/assets/copcarla.dff";
  const fs::path txd = corpus / "txd/sa/rw-parser/assets/copcarla.txd";
  const fs::path vehicle = corpus / "txd/sa/star-and-stripes/models/generic/vehicle.txd";
  if (!fs::exists(dff) || !fs::exists(txd) || !fs::exists(vehicle)) GTEST_SKIP() << "corpus not found";
  TempDir dir;
  const auto png = dir.path() / "copcar.png";
  const auto r = run_cli({"render-file", dff.string(), txd.string(), "--vehicle-txd", vehicle.string(), "-o",
                          png.string(), "--size", "256x192", "--yaw", "-130", "--pitch", "340", "--primary", "0000FF"});
  ASSERT_EQ(r.exit_code, 0) << r.err;
  // The exact counts belong to this corpus model, so a change in what the reader loads shows up
  // here.
  EXPECT_EQ(r.out, png.string() + ": 256 x 192, 4976 triangles, 5136 vertices\n");
  const auto picture = read_png(png);
  ASSERT_TRUE(picture);
  // Blue body, textured: many shades, not a few flat colours.
  int blueish = 0;
  for (int y = 0; y < picture->height; ++y)
    for (int x = 0; x < picture->width; ++x) {
      const auto c = picture->at(x, y);
      if (c[2] > 150 && c[0] < 100) ++blueish;
    }
  // A pixel counts as blue when its blue channel is above 150 and its red channel below 100; at
  // least 1500 of the 256 * 192 = 49152 pixels must be.
  EXPECT_GT(blueish, 1500);
}

TEST(CliRenderFile, UnreadableFiles) {
  TempDir dir;
  const auto png = (dir.path() / "x.png").string();
  const auto not_a_model = dir.path() / "notes.dff";
  write_file_atomic(not_a_model, std::string_view("just some text, no chunks"));
  struct Case {
    std::vector<std::string> args;
    int exit_code;
  };
  const Case cases[] = {
      {{"render-file", (dir.path() / "missing.dff").string(), "-o", png}, 1},
      {{"render-file", not_a_model.string(), "-o", png}, 1},
      {{"render-file", not_a_model.string()}, 2},
      {{"render-file", "-o", png}, 2},
  };
  for (const Case& c : cases) {
    const auto r = run_cli(c.args);
    // The second argument is printed because it tells the cases apart: a file path, or -o for the
    // case with no model.
    EXPECT_EQ(r.exit_code, c.exit_code) << c.args[1];
    EXPECT_FALSE(r.err.empty());
  }
  EXPECT_FALSE(fs::exists(png));
}

// torq-cli itself links no drawing code: `render` and `render-file` run
// torq-cli-render from its own folder. A torq-cli without it still prints
// the commands' help and fails the commands clearly (exit 1).
TEST(CliRenderProgram, ATorqCliWithoutTheDrawingProgramSaysWhatIsMissing) {
  TempDir dir("torq-cli-alone");
  const fs::path alone = dir.path() / "torq-cli";
  // A copy placed in its own folder has no torq-cli-render beside it, which is the setup this test
  // needs.
  fs::copy_file(TORQ_CLI_PATH, alone);
  const fs::path err = dir.path() / "stderr";
  const fs::path out = dir.path() / "stdout";
  const auto run = [&](const std::string& words) {
    const std::string command =
        "'" + alone.string() + "' " + words + " >'" + out.string() + "' 2>'" + err.string() + "'";
    const int status = std::system(command.c_str());
    // A process killed by a signal has no exit code and is reported as -1.
    return WIFEXITED(status) ? WEXITSTATUS(status) : -1;
  };
  const auto text = [](const fs::path& file) {
    const std::vector<std::uint8_t> bytes = read_file(file);
    return std::string(bytes.begin(), bytes.end());
  };
  EXPECT_EQ(run("render-file --help"), 0);
  EXPECT_NE(text(out).find("Usage: torq-cli render-file"), std::string::npos);
  const fs::path picture = dir.path() / "picture.png";
  // The model path does not have to exist: the expected error names torq-cli-render as missing,
  // and no picture may appear.
  EXPECT_EQ(run("render-file '" + (dir.path() / "model.dff").string() + "' -o '" + picture.string() + "'"), 1);
  const std::string message = text(err);
  EXPECT_NE(message.find("torq-cli-render"), std::string::npos) << message;
  EXPECT_NE(message.find("is missing"), std::string::npos) << message;
  EXPECT_FALSE(fs::exists(picture));
}

}  // namespace
}  // namespace torq
