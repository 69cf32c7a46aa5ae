/*
 * Builds the headless test harness and the picture helpers the render tests share. The constructor
 * makes the OSMesa context first and then the renderer, whose entry-point loader is the context's
 * own loader filtered by a set of names that it answers with null. select turns a model
 * description into DFF bytes. select_bytes loads those bytes and an optional dictionary into the
 * state, then notifies the renderer. frame draws into the context and reads the buffer back. The
 * pixel helpers all compare colours channel by channel against a tolerance.
 */
#include "render_fixture.h"

#include <cstdlib>

#include "torq/formats/dff_reader.h"
#include "torq/formats/txd_reader.h"

namespace torq::render::test {

Headless::Headless(int width, int height) : Headless(width, height, std::set<std::string>{}) {}

// The lambda captures `missing` by value, so the caller's set may go out of scope after
// construction; the context must already exist here because its loader is captured.
Headless::Headless(int width, int height, const std::set<std::string>& missing)
    : context(width, height), renderer([loader = context.loader(), missing](const char* name) -> void* {
        return missing.count(name) ? nullptr : loader(name);
      }) {
  renderer.resize(width, height);
  // Fixed selection settings so every test starts from the same state before picking a model.
  state.catalogue.game_kind = 2;
  state.selection.colours.primary = 0x00FFFFFF;
  state.selection.colours.secondary = 0x00FFFFFF;
  viewer.show_mode = false;
}

void Headless::select(const testsupport::DffModelDesc& model, const std::vector<std::uint8_t>& txd) {
  select_bytes(testsupport::write_dff_clump(model), txd);
}

void Headless::select_bytes(const std::vector<std::uint8_t>& dff, const std::vector<std::uint8_t>& txd) {
  const auto model = std::make_shared<DffModel>();
  // The new model is placed in the state before it is parsed, so it replaces the previous model
  // even when loading from the buffer fails.
  state.selection.current_dff = model;
  model->loadfrombuffer(dff);
  // The raw active pointer points into current_txd, so it is cleared before the dictionary it
  // refers to is destroyed.
  state.selection.active_txd = nullptr;
  state.selection.current_txd.reset();
  // An empty byte vector means no dictionary; active_txd then stays null.
  if (!txd.empty()) {
    state.selection.current_txd = std::make_unique<TextureDictionary>(txd, "test.txd");
    state.selection.active_txd = state.selection.current_txd.get();
  }
  // Called last so the renderer sees the complete new selection.
  renderer.selection_changed(state);
}

// The frame is drawn into the context's buffer, so the image read back is whatever that draw left
// there.
RgbImage Headless::frame(std::uint32_t tick, bool show_mode_turn) {
  renderer.draw_frame(state, viewer, tick, show_mode_turn);
  return context.read_image();
}

void Headless::look_from_behind(float distance) {
  viewer.view_yaw = 90.0f;
  viewer.view_pitch = 0.0f;
  viewer.view_distance = distance;
}

// Same yaw and distance handling as look_from_behind; only the pitch differs.
void Headless::look_from_above(float distance) {
  viewer.view_yaw = 90.0f;
  viewer.view_pitch = 270.0f;
  viewer.view_distance = distance;
}

// Channels are widened to int before subtracting. For example, {10,20,30} against {14,20,26}
// differs by 4 per channel and is near at tolerance 4, but not at 3.
bool near(const Rgb& a, const Rgb& b, int tolerance) {
  for (int i = 0; i < 3; ++i)
    if (std::abs(int(a[static_cast<std::size_t>(i)]) - int(b[static_cast<std::size_t>(i)])) > tolerance) return false;
  return true;
}

int count_colour(const RgbImage& image, const Rgb& colour, int tolerance) {
  int n = 0;
  for (int y = 0; y < image.height; ++y)
    for (int x = 0; x < image.width; ++x)
      if (near(image.at(x, y), colour, tolerance)) ++n;
  return n;
}

// Averages the x and y of every matching pixel, so two matches at (2,4) and (6,8) give (4,6).
std::optional<std::array<double, 2>> centre_of(const RgbImage& image, const Rgb& colour, int tolerance) {
  double sx = 0, sy = 0;
  int n = 0;
  for (int y = 0; y < image.height; ++y)
    for (int x = 0; x < image.width; ++x)
      if (near(image.at(x, y), colour, tolerance)) {
        sx += x;
        sy += y;
        ++n;
      }
  // With no matching pixel there is nothing to average, and dividing by zero is avoided.
  if (n == 0) return std::nullopt;
  return std::array<double, 2>{sx / n, sy / n};
}

// The backdrop is read at the coordinates of `image`, so it must be at least as wide and as tall.
int count_changed(const RgbImage& image, const RgbImage& backdrop, int tolerance) {
  int n = 0;
  for (int y = 0; y < image.height; ++y)
    for (int x = 0; x < image.width; ++x)
      if (!near(image.at(x, y), backdrop.at(x, y), tolerance)) ++n;
  return n;
}

testsupport::DffMaterialDesc coloured(std::uint8_t r, std::uint8_t g, std::uint8_t b, std::uint8_t a) {
  testsupport::DffMaterialDesc m;
  m.colour = {r, g, b, a};
  return m;
}

testsupport::DffGeometryDesc quad_xz(float x0, float z0, float x1, float z1, float y,
                                     const testsupport::DffMaterialDesc& material) {
  testsupport::DffGeometryDesc g;
  // Corners go round the rectangle: 0 at (x0,z1), 1 at (x1,z1), 2 at (x1,z0), 3 at (x0,z0); the
  // UVs below follow the same order.
  g.vertices = {{x0, y, z1}, {x1, y, z1}, {x1, y, z0}, {x0, y, z0}};
  g.normals = {{0, -1, 0}, {0, -1, 0}, {0, -1, 0}, {0, -1, 0}};
  g.uvs = {{{0, 0}, {1, 0}, {1, 1}, {0, 1}}};
  g.triangles = {{0, 1, 0, 2}, {0, 2, 0, 3}};
  g.materials = {material};
  // Two triangles, 0-1-2 and 0-2-3, that share the diagonal 0-2 and cover the whole rectangle with
  // material 0.
  g.splits = {{0, {0, 1, 2, 0, 2, 3}}};
  // The bounding sphere is centred on the quad with a fixed radius of 10, whatever the quad's
  // size.
  g.sphere = {(x0 + x1) / 2, y, (z0 + z1) / 2, 10};
  return g;
}

std::filesystem::path review_dir() {
  const std::filesystem::path dir = std::filesystem::path(TORQ_RENDER_REVIEW_DIR);
  // create_directories does nothing when the folder already exists, so this is safe to call before
  // every save.
  std::filesystem::create_directories(dir);
  return dir;
}

void save_for_review(const RgbImage& image, const std::string& name) {
  write_png(review_dir() / (name + ".png"), image);
}

}  // namespace torq::render::test
