/*
 * Builds small synthetic game files: car, helicopter, weapon and pedestrian clumps with their
 * texture dictionaries, generic wheel and vehicle dictionaries, and a collision file. Images are
 * painted per pixel, then stored as S3TC blocks, 32-bit pixels or an 8-bit palette; models are
 * assembled by ModelBuilder, whose returned frame indices serve as parent links for later frames.
 * Game picks the version stamp and the platform, 9 for San Andreas and 8 otherwise, so one set of
 * builders yields each game's variant, and San Andreas cars additionally get shared-dictionary
 * materials, a wheel part and embedded collision.
 */
#include "torq/testsupport/demo_models.h"

#include <algorithm>
#include <array>
#include <cmath>
#include <functional>
#include <map>

#include "torq/gamedata/gamefolder.h"
#include "basics/byte_reader.h"
#include "torq/testsupport/dff_fixture.h"
#include "torq/testsupport/txd_fixture.h"

namespace torq::testsupport {

namespace demo {
// Built once; the order fixes each wheel's x position and rim shade in demo_generic_files.
const std::vector<std::string>& wheel_models() {
  static const std::vector<std::string> names = {"wheel_rim",    "wheel_offroad",  "wheel_truck",   "wheel_sport",
                                                 "wheel_saloon", "wheel_lightvan", "wheel_classic", "wheel_alloy"};
  return names;
}
}  // namespace demo

namespace {

using Vec3 = std::array<float, 3>;
using Rgba = std::array<std::uint8_t, 4>;

// ---------------------------------------------------------------- textures

struct Image {
  // Pixels are stored row by row from the top, 4 bytes RGBA each.
  int w = 0;
  int h = 0;
  std::vector<std::uint8_t> rgba;
};

// Calls pixel for every x of each row before the next row, so the bytes come out in the row-major
// layout that at() indexes.
Image paint(int w, int h, const std::function<Rgba(int, int)>& pixel) {
  Image img{w, h, {}};
  img.rgba.reserve(static_cast<std::size_t>(w * h * 4));
  for (int y = 0; y < h; ++y)
    for (int x = 0; x < w; ++x)
      for (auto b : pixel(x, y)) img.rgba.push_back(b);
  return img;
}

// No bounds check: callers clamp coordinates into the image first.
Rgba at(const Image& img, int x, int y) {
  const auto* p = &img.rgba[static_cast<std::size_t>((y * img.w + x) * 4)];
  return {p[0], p[1], p[2], p[3]};
}

// Keeps the top 5, 6 and 5 bits of red, green and blue: (235,235,235) gives 29<<11 | 58<<5 | 29 =
// 61277.
std::uint16_t to565(const Rgba& c) {
  return static_cast<std::uint16_t>(((c[0] >> 3) << 11) | ((c[1] >> 2) << 5) | (c[2] >> 3));
}

// Scales each field back to 0..255 with integer division, so 29 of 31 gives 238, not the 235 it
// came from; alpha is always 255.
Rgba from565(std::uint16_t v) {
  const int r = (v >> 11) & 31, g = (v >> 5) & 63, b = v & 31;
  return {static_cast<std::uint8_t>(r * 255 / 31), static_cast<std::uint8_t>(g * 255 / 63),
          static_cast<std::uint8_t>(b * 255 / 31), 255};
}

// A rough weighted brightness, used only to compare pixels.
int luma(const Rgba& c) { return c[0] * 3 + c[1] * 6 + c[2]; }

// S3TC colour block of a 4x4 block: end points at the brightest and
// darkest pixel, every pixel at the nearest of the four colours.
void colour_block(basics::ByteWriter& out, const std::array<Rgba, 16>& px) {
  // End points are chosen by brightness, not colour distance, so a block of two equally bright
  // hues loses one of them.
  Rgba hi = px[0], lo = px[0];
  for (const auto& p : px) {
    if (luma(p) > luma(hi)) hi = p;
    if (luma(p) < luma(lo)) lo = p;
  }
  std::uint16_t q0 = to565(hi), q1 = to565(lo);
  // Puts the larger 565 value first; S3TC decoders read colour0 > colour1 as the four-colour mode
  // that pal below assumes.
  if (q0 < q1) std::swap(q0, q1);
  std::uint32_t indices = 0;
  // When both ends quantise to the same value, indices stay 0 and every pixel takes colour 0.
  if (q0 != q1) {
    const Rgba c0 = from565(q0), c1 = from565(q1);
    std::array<Rgba, 4> pal{c0, c1, Rgba{}, Rgba{}};
    // The two middle colours sit a third and two thirds of the way from c0 to c1; their alpha
    // stays 0 but only three channels are compared.
    for (int k = 0; k < 3; ++k) {
      pal[2][static_cast<std::size_t>(k)] =
          static_cast<std::uint8_t>((2 * c0[static_cast<std::size_t>(k)] + c1[static_cast<std::size_t>(k)]) / 3);
      pal[3][static_cast<std::size_t>(k)] =
          static_cast<std::uint8_t>((c0[static_cast<std::size_t>(k)] + 2 * c1[static_cast<std::size_t>(k)]) / 3);
    }
    // Squared RGB distance to each palette entry; on ties the lower index wins. Pixel i's 2-bit
    // index lands in bits 2i and 2i+1.
    for (std::size_t i = 0; i < 16; ++i) {
      std::uint32_t best = 0;
      int best_d = 1 << 30;
      for (std::uint32_t k = 0; k < 4; ++k) {
        int d = 0;
        for (std::size_t c = 0; c < 3; ++c) {
          const int e = px[i][c] - pal[k][c];
          d += e * e;
        }
        if (d < best_d) {
          best_d = d;
          best = k;
        }
      }
      indices |= best << (2 * i);
    }
  }
  // Eight bytes per block: both end points, then the 32 bits of indices.
  out.u16(q0);
  out.u16(q1);
  out.u32(indices);
}

// Walks 4x4 blocks left to right, top to bottom; edge blocks repeat the last row and column
// through min(), so sizes not a multiple of 4 still fill whole blocks. With explicit_alpha each
// block first gets 8 bytes of 4-bit alpha, even pixel in the low nibble: alphas 255 and 128 give
// 0x8F.
std::vector<std::uint8_t> encode_dxt(const Image& img, bool explicit_alpha) {
  basics::ByteWriter out;
  for (int by = 0; by < img.h; by += 4)
    for (int bx = 0; bx < img.w; bx += 4) {
      std::array<Rgba, 16> px;
      for (int i = 0; i < 16; ++i)
        px[static_cast<std::size_t>(i)] = at(img, std::min(img.w - 1, bx + i % 4), std::min(img.h - 1, by + i / 4));
      if (explicit_alpha) {
        for (int i = 0; i < 16; i += 2)
          out.u8(static_cast<std::uint8_t>((px[static_cast<std::size_t>(i)][3] >> 4) |
                                           ((px[static_cast<std::size_t>(i + 1)][3] >> 4) << 4)));
      }
      colour_block(out, px);
    }
  return out.take();
}

// Direct3D 8 natives name their compression in the byte after the raster
// type, Direct3D 9 ones with a four-character code.
TxdTextureDesc dxt_texture(const std::string& name, std::uint32_t platform, const Image& img, bool alpha) {
  TxdTextureDesc t;
  t.platform = platform;
  t.name = name;
  t.width = static_cast<std::uint16_t>(img.w);
  t.height = static_cast<std::uint16_t>(img.h);
  // Single level only: no mipmaps are written.
  t.depth = 16;
  t.raster_format = alpha ? 0x0300 : 0x0200;
  if (platform == 9) {
    t.format_word = alpha ? kFourccDXT3 : kFourccDXT1;
    t.compression = alpha ? 9 : 8;
  } else {
    t.format_word = alpha ? 1 : 0;
    t.compression = alpha ? 3 : 1;
  }
  t.levels = {encode_dxt(img, alpha)};
  return t;
}

TxdTextureDesc rgba_texture(const std::string& name, std::uint32_t platform, const Image& img, bool alpha) {
  // Copy of the pixels with bytes 0 and 2 swapped in every pixel, turning RGBA into BGRA for
  // txd_rgba32; img is left unchanged.
  std::vector<std::uint8_t> bgra(img.rgba);
  for (std::size_t k = 0; k + 3 < bgra.size(); k += 4) std::swap(bgra[k], bgra[k + 2]);
  return txd_rgba32(name, platform, static_cast<std::uint16_t>(img.w), static_cast<std::uint16_t>(img.h), alpha, bgra);
}

// 8-bit palette of the image's colours (the images here use few).
TxdTextureDesc paletted_texture(const std::string& name, const Image& img) {
  std::map<std::uint32_t, std::uint8_t> index;
  std::vector<std::uint8_t> palette, pixels;
  for (std::size_t k = 0; k < img.rgba.size(); k += 4) {
    std::uint32_t key = 0;
    // Packs R, G, B, A into one key; colours get palette indices in the order they first appear.
    for (std::size_t c = 0; c < 4; ++c) key |= static_cast<std::uint32_t>(img.rgba[k + c]) << (8 * c);
    auto it = index.find(key);
    if (it == index.end()) {
      // A 257th distinct colour abandons the palette and returns a 32-bit texture on platform 8
      // with the alpha flag set.
      if (index.size() == 256) return rgba_texture(name, 8, img, true);
      it = index.emplace(key, static_cast<std::uint8_t>(index.size())).first;
      palette.insert(palette.end(), img.rgba.begin() + static_cast<std::ptrdiff_t>(k),
                     img.rgba.begin() + static_cast<std::ptrdiff_t>(k + 4));
    }
    pixels.push_back(it->second);
  }
  // Pads the palette to 256 entries of 4 bytes, whatever the number of colours used.
  palette.resize(1024, 0);
  TxdTextureDesc t;
  t.platform = 8;
  t.name = name;
  t.raster_format = 0x2500;
  t.format_word = 1;
  t.width = static_cast<std::uint16_t>(img.w);
  t.height = static_cast<std::uint16_t>(img.h);
  t.depth = 8;
  t.palette = palette;
  t.levels = {pixels};
  return t;
}

Image body_image() {
  // Near white so the body colour shows; dark panel seams.
  return paint(32, 32, [](int x, int y) -> Rgba {
    if (y == 10 || y == 22 || x == 15) return {120, 120, 120, 255};
    return {235, 235, 235, 255};
  });
}

Image lights_image(bool on) {
  return paint(32, 32, [on](int x, int y) -> Rgba {
    // Two round lamps, one per 16-pixel half: centres at x 8 and 24 on row 16, squared radius
    // under 36, so under 6 pixels.
    const int dx = x % 16 - 8, dy = y - 16;
    if (dx * dx + dy * dy < 36) return on ? Rgba{255, 255, 220, 255} : Rgba{200, 200, 170, 255};
    return {90, 90, 90, 255};
  });
}

Image tyre_image() {
  // Vertical stripes 4 pixels wide, alternating two dark greys.
  return paint(32, 32, [](int x, int) -> Rgba { return (x / 4) % 2 ? Rgba{40, 40, 40, 255} : Rgba{25, 25, 25, 255}; });
}

Image rim_image(int shade) {
  return paint(32, 32, [shade](int x, int y) -> Rgba {
    const int dx = x - 16, dy = y - 16;
    // Pixels within 2 of the horizontal, vertical or diagonal lines through the centre are spokes
    // at full shade, the rest half: shade 200 gives (200,200,210) and (100,100,110).
    const bool spoke = std::abs(dx) < 2 || std::abs(dy) < 2 || std::abs(dx - dy) < 2 || std::abs(dx + dy) < 2;
    const auto v = static_cast<std::uint8_t>(spoke ? shade : shade / 2);
    return {v, v, static_cast<std::uint8_t>(std::min(255, v + 10)), 255};
  });
}

Image flat_image(Rgba c, int noise = 0) {
  return paint(16, 16, [c, noise](int x, int y) -> Rgba {
    // A fixed pattern ((7x+13y) mod 5 - 2) times noise, so offsets run from -2 to 2 times noise;
    // at (0,0) with noise 3 it is -6. Alpha keeps c's value.
    const int n = noise ? ((x * 7 + y * 13) % 5 - 2) * noise : 0;
    Rgba out = c;
    for (std::size_t k = 0; k < 3; ++k) out[k] = static_cast<std::uint8_t>(std::clamp(c[k] + n, 0, 255));
    return out;
  });
}

Image envmap_image() {
  return paint(32, 32, [](int, int y) -> Rgba {
    // Vertical gradient: v runs from 120 on the top row to 244 on row 31, red at half and green 20
    // below it.
    const auto v = static_cast<std::uint8_t>(120 + y * 4);
    return {static_cast<std::uint8_t>(v / 2), static_cast<std::uint8_t>(v - 20), v, 255};
  });
}

Image specdot_image() {
  return paint(32, 32, [](int x, int y) -> Rgba {
    const int d = (x - 16) * (x - 16) + (y - 16) * (y - 16);
    // Three rings by squared distance from the centre: white within 4 pixels, grey 128 within 8,
    // black outside.
    const auto v = static_cast<std::uint8_t>(d < 16 ? 255 : d < 64 ? 128 : 0);
    return {v, v, v, 255};
  });
}

// ------------------------------------------------------------------ models

struct Game {
  // Compared with kSanAndreas and kViceCity; any other value gets the III stamp.
  int kind;
  bool sa() const { return kind == kSanAndreas; }
  std::uint32_t stamp() const { return sa() ? kStampSA : kind == kViceCity ? kStampVC : kStampIII; }
  // dxt_texture takes its four-character-code branch for 9.
  std::uint32_t platform() const { return sa() ? 9 : 8; }
};

DffMaterialDesc material(const std::string& texture, Rgba colour) {
  DffMaterialDesc m;
  m.texture = texture;
  m.colour = colour;
  return m;
}

// Turns a demo colour key into an opaque material colour.
Rgba key(const std::uint8_t (&k)[3]) { return {k[0], k[1], k[2], 255}; }

// Body paint: colour key, and in San Andreas the environment map and the
// specular dot of the generic vehicle dictionary.
DffMaterialDesc paint_material(const Game& g, const std::string& texture, const std::uint8_t (&k)[3]) {
  // In San Andreas the texture argument is ignored and every paint material uses the shared grunge
  // texture.
  DffMaterialDesc m = material(g.sa() ? "vehiclegrunge256" : texture, key(k));
  if (g.sa()) {
    m.reflection = "xvehicleenv128";
    m.specular = "vehiclespecdot64";
  }
  return m;
}

DffGeometryDesc box(Vec3 c, Vec3 h, const DffMaterialDesc& m) { return box_geometry(c, h, m); }

// Moves some vertices a little, as a damaged part looks.
DffGeometryDesc dented(DffGeometryDesc g) {
  for (std::size_t i = 0; i < g.vertices.size(); ++i) {
    // (i*37) mod 7 runs 0 to 6, so z moves between -0.04 and +0.08 and x by half that; the pattern
    // repeats every 7 vertices and is the same on every build.
    const float d = static_cast<float>((i * 37) % 7) * 0.02f - 0.04f;
    g.vertices[i][2] += d;
    g.vertices[i][0] += d * 0.5f;
  }
  return g;
}

DffGeometryDesc wheel_geometry(float radius, float half_width, const std::string& tyre, const std::string& rim) {
  // A 16-sided tyre cylinder plus a thin rim disc of 62% of its radius, set 0.01 past the tyre's
  // +x face.
  auto g = cylinder_geometry({0, 0, 0}, radius, half_width, 16, material(tyre, {255, 255, 255, 255}));
  merge_geometry(g, cylinder_geometry({half_width + 0.01f, 0, 0}, radius * 0.62f, 0.015f, 16,
                                      material(rim, {255, 255, 255, 255})));
  return g;
}

class ModelBuilder {
 public:
  explicit ModelBuilder(const Game& g) { desc_.stamp = g.stamp(); }

  // Appends a frame and returns its index; a parent must be created before its children, since
  // later frames refer to it by this index.
  int frame(const std::string& name, int parent, Vec3 position = {0, 0, 0}) {
    DffFrameDesc f;
    f.name = name;
    f.parent = parent;
    f.position = position;
    desc_.frames.push_back(f);
    return static_cast<int>(desc_.frames.size()) - 1;
  }

  // Adds a frame, a geometry and an atomic that ties the two together, and returns the frame
  // index.
  int part(const std::string& name, int parent, Vec3 position, const DffGeometryDesc& geometry) {
    const int f = frame(name, parent, position);
    desc_.geometries.push_back(geometry);
    desc_.atomics.push_back({f, static_cast<int>(desc_.geometries.size()) - 1, false});
    return f;
  }

  DffModelDesc& desc() { return desc_; }

 private:
  DffModelDesc desc_;
};

struct CarShape {
  // Half extents along x, y and z; cabin_length_share is the cabin's half length as a share of
  // half_length.
  float half_width, half_length, body_half_height, cabin_half_height, cabin_length_share;
  // Axles sit at plus and minus wheel_base along y, at height wheel_z.
  float wheel_base, wheel_z, wheel_radius;
  bool four_doors;
  const char* extra_kind;  // "rack" or "spoiler"
};

std::vector<std::uint8_t> car_dff(const Game& g, const std::string& name, const CarShape& s) {
  ModelBuilder b(g);
  const std::string body_tex = name + "body";
  const auto primary = paint_material(g, body_tex, demo::kPrimaryKey);
  const auto secondary = paint_material(g, body_tex, demo::kSecondaryKey);
  const DffMaterialDesc glass = material("", {30, 40, 50, 150});
  const DffMaterialDesc head_light = material("vehiclelights128", key(demo::kLightKey));
  const DffMaterialDesc tail_light = material("vehiclelights128", {200, 10, 10, 255});
  // The cabin stacks on the body: glass centred at H+C so its floor meets the body top, and a thin
  // roof slab at H+2C.
  const float W = s.half_width, L = s.half_length, H = s.body_half_height, C = s.cabin_half_height;

  const int root = b.frame(name, -1);
  const int chassis_dummy = b.frame("chassis_dummy", root);
  auto chassis = box({0, 0, 0}, {W, L, H}, primary);
  merge_geometry(chassis, box({0, -L * 0.15f, H + C}, {W * 0.85f, L * s.cabin_length_share, C}, glass));
  merge_geometry(chassis, box({0, -L * 0.15f, H + 2 * C}, {W * 0.8f, L * s.cabin_length_share * 0.9f, 0.03f}, primary));
  for (float x : {-W * 0.65f, W * 0.65f}) {
    merge_geometry(chassis, box({x, L, H * 0.4f}, {0.2f, 0.03f, 0.1f}, head_light));
    merge_geometry(chassis, box({x, -L, H * 0.4f}, {0.2f, 0.03f, 0.1f}, tail_light));
  }
  b.part("chassis", chassis_dummy, {0, 0, 0}, chassis);
  // The low-detail chassis is one box covering the body and the lower half of the cabin.
  b.part("chassis_vlo", chassis_dummy, {0, 0, 0}, box({0, 0, C * 0.5f}, {W, L, H + C * 0.5f}, primary));

  // Wheel dummies sit 0.12 inside the body sides. Only San Andreas gets wheel geometry, and only
  // under the right front dummy.
  const float wx = W - 0.12f, wz = s.wheel_z;
  const int rf = b.frame("wheel_rf_dummy", root, {wx, s.wheel_base, wz});
  b.frame("wheel_lf_dummy", root, {-wx, s.wheel_base, wz});
  b.frame("wheel_rb_dummy", root, {wx, -s.wheel_base, wz});
  b.frame("wheel_lb_dummy", root, {-wx, -s.wheel_base, wz});
  if (g.sa()) b.part("wheel", rf, {0, 0, 0}, wheel_geometry(s.wheel_radius, 0.13f, "tyre64a", "rim64"));

  // Doors hinge at their front edge and reach back along -y.
  const float door_len = s.four_doors ? L * 0.45f : L * 0.6f;
  struct Door {
    const char* name;
    float x, y;
  };
  // Front doors hinge at 0.35L; rear doors one door length further back, so each begins where the
  // front one ends. Landstal: L 2.45, door_len 1.1025, hinges at 0.8575 and -0.245.
  std::vector<Door> doors{{"door_lf", -W, L * 0.35f}, {"door_rf", W, L * 0.35f}};
  if (s.four_doors) {
    doors.push_back({"door_lr", -W, L * 0.35f - door_len});
    doors.push_back({"door_rr", W, L * 0.35f - door_len});
  }
  for (const auto& d : doors) {
    const int dummy = b.frame(std::string(d.name) + "_dummy", root, {d.x, d.y, 0});
    // The panel is pushed 0.04 away from the centre line so it sits outside the body side.
    const float out = d.x < 0 ? -0.04f : 0.04f;
    const auto panel = box({out, -door_len / 2, 0}, {0.04f, door_len / 2, H * 0.95f}, primary);
    b.part(std::string(d.name) + "_ok", dummy, {0, 0, 0}, panel);
    // The damaged variant is a dented copy of the same panel; panel itself is not changed.
    b.part(std::string(d.name) + "_dam", dummy, {0, 0, 0}, dented(panel));
  }
  // Bonnet hinges at the windscreen and reaches forward; the boot at the
  // rear window and reaches back.
  const float bonnet_len = L * 0.6f, boot_len = L * 0.25f;
  // The bonnet panel reaches from its hinge at L - bonnet_len forward to the front face L; the
  // boot from -L + boot_len back to -L.
  const int bonnet = b.frame("bonnet_dummy", root, {0, L - bonnet_len, H});
  const auto bonnet_panel = box({0, bonnet_len / 2, 0.03f}, {W * 0.9f, bonnet_len / 2, 0.03f}, primary);
  b.part("bonnet_ok", bonnet, {0, 0, 0}, bonnet_panel);
  b.part("bonnet_dam", bonnet, {0, 0, 0}, dented(bonnet_panel));
  const int boot = b.frame("boot_dummy", root, {0, -L + boot_len, H});
  const auto boot_panel = box({0, -boot_len / 2, 0.03f}, {W * 0.9f, boot_len / 2, 0.03f}, primary);
  b.part("boot_ok", boot, {0, 0, 0}, boot_panel);
  b.part("boot_dam", boot, {0, 0, 0}, dented(boot_panel));
  for (const auto& [bump, y] : {std::pair<const char*, float>{"bump_front", L}, {"bump_rear", -L}}) {
    // Bumpers hang at -0.6H, each bar pushed 0.08 outward from the face it covers.
    const int dummy = b.frame(std::string(bump) + "_dummy", root, {0, y, -H * 0.6f});
    const auto bar = box({0, y > 0 ? 0.08f : -0.08f, 0}, {W, 0.08f, 0.12f}, secondary);
    b.part(std::string(bump) + "_ok", dummy, {0, 0, 0}, bar);
    b.part(std::string(bump) + "_dam", dummy, {0, 0, 0}, dented(bar));
  }
  const int windscreen = b.frame("windscreen_dummy", root, {0, L * 0.25f, H + C});
  b.part("windscreen_ok", windscreen, {0, 0, 0}, box({0, 0, 0}, {W * 0.8f, 0.02f, C * 0.9f}, glass));
  // Extras: a roof rack and a light bar, or a spoiler and a scoop.
  if (std::string(s.extra_kind) == "rack") {
    b.part("extra1", chassis_dummy, {0, -L * 0.15f, H + 2 * C + 0.1f},
           box({0, 0, 0}, {W * 0.75f, L * 0.3f, 0.05f}, secondary));
    b.part("extra2", chassis_dummy, {0, L * 0.2f, H + 2 * C + 0.08f},
           box({0, 0, 0}, {W * 0.6f, 0.08f, 0.06f}, material("vehiclelights128", key(demo::kLightKey))));
  } else {
    b.part("extra1", chassis_dummy, {0, -L + 0.15f, H + 0.25f}, box({0, 0, 0}, {W * 0.9f, 0.12f, 0.03f}, secondary));
    b.part("extra2", chassis_dummy, {0, L * 0.55f, H + 0.07f}, box({0, 0, 0}, {0.25f, 0.3f, 0.05f}, primary));
  }
  if (g.sa()) {
    // San Andreas models carry their collision in the clump.
    basics::ByteWriter col;
    // Record layout: "COL3", a size counting only the body bytes after it, then name, a zero id,
    // radius L, a zero centre and a box from (-W,-L,-H) to (W,L,H+2C) that takes in the roof.
    col.raw(std::string_view("COL3"));
    basics::ByteWriter body;
    body.fixed_string(name, 22);
    body.u16(0);
    body.f32(L);
    for (float v : {0.0f, 0.0f, 0.0f, -W, -L, -H, W, L, H + 2 * C}) body.f32(v);
    body.zeros(12 + 24 + 12);  // counts and flags, six offsets, shadow mesh
    col.u32(static_cast<std::uint32_t>(body.size()));
    col.raw(body.bytes());
    b.desc().collision = col.take();
  }
  return write_dff_clump(b.desc());
}

std::vector<std::uint8_t> car_txd(const Game& g, const std::string& name) {
  std::vector<TxdTextureDesc> t;
  const auto p = g.platform();
  // San Andreas dictionaries carry only the tyre and rim the wheel part uses; lights come from the
  // generic vehicle dictionary there. Other games hold the lights, off as a platform-8 palette and
  // on as 32-bit pixels.
  t.push_back(dxt_texture(name + "body", p, body_image(), false));
  if (g.sa()) {
    t.push_back(dxt_texture("tyre64a", p, tyre_image(), false));
    t.push_back(dxt_texture("rim64", p, rim_image(200), false));
  } else {
    t.push_back(paletted_texture("vehiclelights128", lights_image(false)));
    t.push_back(rgba_texture("vehiclelightson128", p, lights_image(true), false));
  }
  return write_txd(t, g.stamp());
}

std::vector<std::uint8_t> heli_dff(const Game& g) {
  ModelBuilder b(g);
  const auto primary = paint_material(g, "maverickbody", demo::kPrimaryKey);
  const auto secondary = paint_material(g, "maverickbody", demo::kSecondaryKey);
  const DffMaterialDesc glass = material("", {30, 40, 60, 140});
  const DffMaterialDesc metal = material("maverickrotor", {80, 80, 80, 255});
  const int root = b.frame(demo::kMaverick, -1);
  const int chassis_dummy = b.frame("chassis_dummy", root);
  auto body = box({0, 0, 0}, {0.9f, 2.0f, 0.8f}, primary);
  merge_geometry(body, box({0, 2.1f, 0.1f}, {0.8f, 0.5f, 0.6f}, glass));
  merge_geometry(body, box({0, -3.8f, 0.3f}, {0.15f, 1.9f, 0.18f}, secondary));
  merge_geometry(body, box({0, -5.4f, 0.8f}, {0.05f, 0.3f, 0.55f}, secondary));
  // Two skids along y under the body, on the rotor material.
  for (float x : {-0.8f, 0.8f}) merge_geometry(body, box({x, 0.2f, -1.15f}, {0.05f, 1.6f, 0.04f}, metal));
  b.part("chassis", chassis_dummy, {0, 0, 0}, body);
  b.part("chassis_vlo", chassis_dummy, {0, 0, 0}, box({0, -1.0f, 0}, {0.9f, 3.0f, 0.8f}, primary));
  auto blades = box({0, 0, 0}, {4.5f, 0.12f, 0.02f}, metal);
  merge_geometry(blades, box({0, 0, 0}, {0.12f, 4.5f, 0.02f}, metal));
  merge_geometry(blades, cylinder_geometry({0, 0, -0.2f}, 0.1f, 0.2f, 8, metal));
  // The rotors hang from the root, not the chassis dummy; the main one is a cross of two blades
  // with a hub cylinder.
  b.part("moving_rotor", root, {0, 0, 1.05f}, blades);
  auto tail = box({0, 0, 0}, {0.02f, 0.7f, 0.06f}, metal);
  merge_geometry(tail, box({0, 0, 0}, {0.02f, 0.06f, 0.7f}, metal));
  // The tail rotor sits at the end of the tail fin built into the body at y -5.4, z 0.8.
  b.part("moving_rotor2", root, {0.15f, -5.4f, 0.8f}, tail);
  return write_dff_clump(b.desc());
}

std::vector<std::uint8_t> weapon_dff(const Game& g) {
  ModelBuilder b(g);
  const DffMaterialDesc metal = material("colt45", {255, 255, 255, 255});
  const DffMaterialDesc grip = material("colt45grip", {255, 255, 255, 255});
  auto gun = box({0, 0.08f, 0.04f}, {0.015f, 0.1f, 0.02f}, metal);                 // slide
  merge_geometry(gun, box({0, -0.005f, -0.03f}, {0.014f, 0.025f, 0.055f}, grip));  // grip
  merge_geometry(gun, box({0, 0.04f, -0.01f}, {0.004f, 0.02f, 0.004f}, metal));    // trigger guard
  // One frame without a parent holds the whole gun.
  b.part(demo::kColt45, -1, {0, 0, 0}, gun);
  return write_dff_clump(b.desc());
}

std::vector<std::uint8_t> ped_dff(const Game& g) {
  ModelBuilder b(g);
  const auto skin = material("male01head", {255, 255, 255, 255});
  const auto shirt = material("male01shirt", {255, 255, 255, 255});
  const auto trousers = material("male01legs", {255, 255, 255, 255});
  const int root = b.frame(demo::kMale01, -1);
  auto body = box({0, 0, 0.25f}, {0.2f, 0.12f, 0.3f}, shirt);            // torso
  merge_geometry(body, box({0, 0, 0.68f}, {0.1f, 0.11f, 0.12f}, skin));  // head
  for (float x : {-0.1f, 0.1f}) merge_geometry(body, box({x, 0, -0.45f}, {0.08f, 0.09f, 0.42f}, trousers));
  for (float x : {-0.27f, 0.27f}) {
    merge_geometry(body, box({x, 0, 0.2f}, {0.06f, 0.06f, 0.3f}, shirt));    // arms
    merge_geometry(body, box({x, 0, -0.15f}, {0.05f, 0.05f, 0.06f}, skin));  // hands
  }
  // The whole figure is one geometry under one frame, without separate limbs.
  b.part("body", root, {0, 0, 0}, body);
  return write_dff_clump(b.desc());
}

std::vector<std::uint8_t> heli_txd(const Game& g) {
  // Texture names match the materials of heli_dff; weapon_txd and ped_txd do the same for their
  // models.
  return write_txd({dxt_texture("maverickbody", g.platform(), body_image(), false),
                    rgba_texture("maverickrotor", g.platform(), flat_image({70, 70, 75, 255}, 3), false)},
                   g.stamp());
}

std::vector<std::uint8_t> weapon_txd(const Game& g) {
  return write_txd({dxt_texture("colt45", g.platform(), flat_image({60, 62, 66, 255}, 4), false),
                    rgba_texture("colt45grip", g.platform(), flat_image({50, 35, 25, 255}, 6), false)},
                   g.stamp());
}

std::vector<std::uint8_t> ped_txd(const Game& g) {
  return write_txd({rgba_texture("male01head", g.platform(), flat_image({205, 160, 120, 255}, 2), false),
                    dxt_texture("male01shirt", g.platform(), flat_image({40, 90, 170, 255}, 5), false),
                    dxt_texture("male01legs", g.platform(), flat_image({45, 45, 55, 255}, 3), false)},
                   g.stamp());
}

// Fields in CarShape order: the Landstal is a four-door with a roof rack, the Cheetah a low
// two-door with a spoiler.
const CarShape kLandstalShape{1.05f, 2.45f, 0.45f, 0.35f, 0.55f, 1.45f, -0.35f, 0.42f, true, "rack"};
const CarShape kCheetahShape{1.0f, 2.25f, 0.3f, 0.22f, 0.35f, 1.35f, -0.2f, 0.36f, false, "spoiler"};

}  // namespace

// Each model and its dictionary are named by the demo name plus ".dff" or ".txd", and all are
// built on every call.
std::vector<ImgEntryDesc> demo_archive_entries(int game_kind) {
  const Game g{game_kind};
  return {
      {std::string(demo::kLandstal) + ".dff", car_dff(g, demo::kLandstal, kLandstalShape)},
      {std::string(demo::kLandstal) + ".txd", car_txd(g, demo::kLandstal)},
      {std::string(demo::kCheetah) + ".dff", car_dff(g, demo::kCheetah, kCheetahShape)},
      {std::string(demo::kCheetah) + ".txd", car_txd(g, demo::kCheetah)},
      {std::string(demo::kMaverick) + ".dff", heli_dff(g)},
      {std::string(demo::kMaverick) + ".txd", heli_txd(g)},
      {std::string(demo::kColt45) + ".dff", weapon_dff(g)},
      {std::string(demo::kColt45) + ".txd", weapon_txd(g)},
      {std::string(demo::kMale01) + ".dff", ped_dff(g)},
      {std::string(demo::kMale01) + ".txd", ped_txd(g)},
  };
}

DemoGenericFiles demo_generic_files(int game_kind) {
  const Game g{game_kind};
  DemoGenericFiles files;
  // Generic wheels: root "wheels", one frame per wheel model, its geometry
  // in the first child.
  ModelBuilder b(g);
  // Each wheel model gets a frame 1.2 further along x, its geometry in a child named "<name>_l0".
  const int root = b.frame("wheels", -1);
  const auto& names = demo::wheel_models();
  std::vector<TxdTextureDesc> textures{dxt_texture("tyre64a", 8, tyre_image(), false)};
  for (std::size_t i = 0; i < names.size(); ++i) {
    const int holder = b.frame(names[i], root, {static_cast<float>(i) * 1.2f, 0, 0});
    const std::string rim = names[i] + "64";
    b.part(names[i] + "_l0", holder, {0, 0, 0}, wheel_geometry(0.5f, 0.2f, "tyre64a", rim));
    // Rim textures are "<name>64", shaded from 140 in steps of 14, so the eighth is 238.
    textures.push_back(dxt_texture(rim, 8, rim_image(140 + static_cast<int>(i) * 14), false));
  }
  files.wheels_dff = write_dff_clump(b.desc());
  // Wheel textures are always built for platform 8, while the stamp follows the game.
  files.wheels_txd = write_txd(textures, g.stamp());
  // Only San Andreas gets the generic vehicle dictionary; all its textures are 32-bit on platform
  // 9 and only the specular dot is flagged with alpha.
  if (game_kind == kSanAndreas) {
    files.vehicle_txd = write_txd({rgba_texture("vehiclelights128", 9, lights_image(false), false),
                                   rgba_texture("vehiclelightson128", 9, lights_image(true), false),
                                   rgba_texture("vehiclegrunge256", 9, flat_image({235, 235, 235, 255}, 3), false),
                                   rgba_texture("vehiclegeneric256", 9, flat_image({150, 150, 150, 255}, 4), false),
                                   rgba_texture("xvehicleenv128", 9, envmap_image(), false),
                                   rgba_texture("vehicleenvmap128", 9, envmap_image(), false),
                                   rgba_texture("vehiclespecdot64", 9, specdot_image(), true)},
                                  g.stamp());
  }
  return files;
}

namespace {

// One COL1 record with empty geometry: "COLL", size, 22-byte name, model
// id, bounds (radius, centre, min, max), then five zero counts.
void append_col1(basics::ByteWriter& w, const std::string& name, std::uint16_t id) {
  basics::ByteWriter body;
  body.fixed_string(name, 22);
  body.u16(id);
  body.f32(3.0f);
  // Radius, centre, then the box from (-1.5,-2.5,-1) to (1.5,2.5,1); the body is 22+2+4+36+20 = 84
  // bytes, and the size field counts only those.
  for (float v : {0.0f, 0.0f, 0.0f, -1.5f, -2.5f, -1.0f, 1.5f, 2.5f, 1.0f}) body.f32(v);
  for (int i = 0; i < 5; ++i) body.u32(0);
  w.raw(std::string_view("COLL"));
  w.u32(static_cast<std::uint32_t>(body.size()));
  w.raw(std::span<const std::uint8_t>(body.bytes()));
}

}  // namespace

std::vector<std::uint8_t> demo_vehicles_col(int game_kind) {
  basics::ByteWriter w;
  // Any kind other than Vice City takes the III model ids, San Andreas included; only Vice City
  // gets a Maverick record.
  const bool vc = game_kind == kViceCity;
  append_col1(w, demo::kLandstal, static_cast<std::uint16_t>(vc ? demo::kLandstalIdVC : demo::kLandstalIdIII));
  append_col1(w, demo::kCheetah, static_cast<std::uint16_t>(vc ? demo::kCheetahIdVC : demo::kCheetahIdIII));
  if (vc) append_col1(w, demo::kMaverick, demo::kMaverickIdVC);
  return w.take();
}

}  // namespace torq::testsupport
