// A headless renderer for tests: an OSMesa context, the renderer on it, a
// state holding a model built from a description, and helpers to look at
// the pictures it draws.
#pragma once

#include <array>
#include <cstdint>
#include <filesystem>
#include <memory>
#include <optional>
#include <set>
#include <string>
#include <vector>

#include "torq/catalogue/state.h"
#include "torq/render/image.h"
#include "torq/render/osmesa_context.h"
#include "torq/render/renderer.h"
#include "torq/testsupport/dff_fixture.h"

namespace torq::render::test {

using Rgb = std::array<std::uint8_t, 3>;

struct Headless {
  OsMesaContext context;
  ModelRenderer renderer;
  catalogue::CatalogueState state;
  ViewerState viewer;

  explicit Headless(int width = 160, int height = 120);
  // A context whose loader answers nothing for the entry points named: a
  // driver without them.
  Headless(int width, int height, const std::set<std::string>& missing_entry_points);

  // Replaces the selected model (and dictionary, when given) and tells the
  // renderer.
  void select(const testsupport::DffModelDesc& model, const std::vector<std::uint8_t>& txd = {});
  void select_bytes(const std::vector<std::uint8_t>& dff, const std::vector<std::uint8_t>& txd = {});
  // One frame of the render loop into the context's own buffer (tick 0
  // unless given), read back upright.
  RgbImage frame(std::uint32_t tick = 0, bool show_mode_turn = false);
  // A camera looking straight at the model: from behind (game x to the
  // right, z up) or from above (x to the right, y up).
  void look_from_behind(float distance = 40.0f);
  void look_from_above(float distance = 40.0f);
};

// Whether two colours differ by at most `tolerance` in every channel.
bool near(const Rgb& a, const Rgb& b, int tolerance = 4);
// Pixels of the picture close to `colour`.
int count_colour(const RgbImage& image, const Rgb& colour, int tolerance = 4);
// Centre of the pixels close to `colour` (nullopt when there are none).
std::optional<std::array<double, 2>> centre_of(const RgbImage& image, const Rgb& colour, int tolerance = 4);
// Pixels that differ from the pixel at the same place of `backdrop`.
int count_changed(const RgbImage& image, const RgbImage& backdrop, int tolerance = 6);

// A material of one colour (red, green, blue, alpha), untextured.
testsupport::DffMaterialDesc coloured(std::uint8_t r, std::uint8_t g, std::uint8_t b, std::uint8_t a = 255);

// A flat rectangle in the game's x-z plane at y = `y` (facing -y, towards
// a camera behind the model), from (x0, z0) to (x1, z1), with texture
// coordinates 0..1 (u along x, v down z) and normals towards -y.
testsupport::DffGeometryDesc quad_xz(float x0, float z0, float x1, float z1, float y,
                                     const testsupport::DffMaterialDesc& material);

// The folder where tests leave pictures for people to look at.
std::filesystem::path review_dir();
void save_for_review(const RgbImage& image, const std::string& name);

}  // namespace torq::render::test
