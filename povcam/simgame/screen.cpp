/*
 * Renders the game's recorded draw list into an RGB picture of the game's screen. drawScreen reads
 * the screen size from game memory and starts a Canvas filled with the backdrop colour. It then
 * walks the draw records from frameWrapperDrawsBegin onwards: solid rectangles fill directly,
 * while sprite rectangles and font characters sample a texture. Each texture is found by following
 * sprite → texture → raster → pixels, and is read once per sprite. Every pixel is blended with
 * premultiplied alpha, and textures are box-filtered so that shrinking or enlarging them averages
 * the texels each pixel covers.
 */
#include "screen.h"

#include <algorithm>
#include <cmath>
#include <map>
#include <stdexcept>

#include "../host/vc10_addresses.h"
#include "routines.h"

namespace povcam::simgame {

namespace {

// A screen above kMaxScreenSide on a side makes drawScreen throw; a texture above kMaxTextureSide
// is treated as having nothing to draw.
constexpr std::uint32_t kMaxScreenSide = 8192;
constexpr std::uint32_t kMaxTextureSide = 4096;

struct Texture {
  std::uint32_t width = 0;
  std::uint32_t height = 0;
  std::vector<std::uint8_t> rgba;  // empty: nothing to draw
};

// Colour of a pixel being drawn: red, green, blue premultiplied by alpha.
struct Colour {
  float r = 0.0f, g = 0.0f, b = 0.0f, a = 0.0f;
};

class Canvas {
 public:
  // Each channel is taken from kBackdropRgb by i % 3, so every pixel starts as the backdrop
  // colour. 8192 x 8192 x 3 still fits the 32-bit product.
  Canvas(std::uint32_t width, std::uint32_t height) : width_(width), height_(height), pixels_(width * height * 3) {
    for (std::size_t i = 0; i < pixels_.size(); ++i) pixels_[i] = static_cast<float>(kBackdropRgb[i % 3]) / 255.0f;
  }

  // Calls `shade(x, y)` for every pixel whose centre lies in the rectangle and
  // blends what it returns over the pixel.
  template <typename Shade>
  void fill(float left, float top, float right, float bottom, Shade shade) {
    // The negated comparisons also reject NaN edges, so an empty, inverted or NaN rectangle draws
    // nothing.
    if (!(left < right) || !(top < bottom)) return;
    // Pixel x is covered when its centre x + 0.5 lies in [left, right). For example, left 10.2
    // gives ceil(9.7) = 10 and right 12.6 gives ceil(12.1) = 13, so pixels 10 to 12 are drawn. The
    // bounds are clamped to the canvas.
    const long x0 = std::max(0L, std::lround(std::ceil(left - 0.5f)));
    const long x1 = std::min(static_cast<long>(width_), std::lround(std::ceil(right - 0.5f)));
    const long y0 = std::max(0L, std::lround(std::ceil(top - 0.5f)));
    const long y1 = std::min(static_cast<long>(height_), std::lround(std::ceil(bottom - 0.5f)));
    for (long y = y0; y < y1; ++y) {
      for (long x = x0; x < x1; ++x) {
        const Colour c = shade(x, y);
        float* p = &pixels_[(static_cast<std::size_t>(y) * width_ + static_cast<std::size_t>(x)) * 3];
        // This is the "over" blend for a premultiplied source: result = source + destination × (1
        // − alpha).
        p[0] = c.r + p[0] * (1.0f - c.a);
        p[1] = c.g + p[1] * (1.0f - c.a);
        p[2] = c.b + p[2] * (1.0f - c.a);
      }
    }
  }

  ScreenImage image() const {
    ScreenImage out{width_, height_, std::vector<std::uint8_t>(pixels_.size())};
    for (std::size_t i = 0; i < pixels_.size(); ++i) {
      // Rounding and clamping to 0–255 is needed because blended sums can leave the 0 to 1 range.
      out.rgb[i] = static_cast<std::uint8_t>(std::clamp(std::lround(pixels_[i] * 255.0f), 0L, 255L));
    }
    return out;
  }

 private:
  std::uint32_t width_;
  std::uint32_t height_;
  std::vector<float> pixels_;  // red, green, blue from 0 to 1
};

// index counts bytes from the low end; solid treats byte 0 as red and byte 3 as alpha.
float channel(std::uint32_t colour, int index) { return static_cast<float>((colour >> (8 * index)) & 0xFF) / 255.0f; }

Colour solid(std::uint32_t colour) {
  const float a = channel(colour, 3);
  return {channel(colour, 0) * a, channel(colour, 1) * a, channel(colour, 2) * a, a};
}

// The texture of a sprite object: its texture, that texture's raster and the
// raster's pixels.
Texture textureOfSprite(const HostMemory& memory, HostAddr sprite) {
  // A null link, a zero or oversized side, or missing pixels leaves rgba empty, which drawTextured
  // skips.
  Texture texture;
  const HostAddr textureObject = memory.readPointer(sprite);
  if (textureObject == 0) return texture;
  const HostAddr rasterObject = memory.readPointer(textureObject + texture::kRaster);
  if (rasterObject == 0) return texture;
  const HostAddr pixels = memory.readPointer(rasterObject + raster::kPixels);
  const std::uint32_t width = memory.readDword(rasterObject + raster::kWidth);
  const std::uint32_t height = memory.readDword(rasterObject + raster::kHeight);
  if (pixels == 0 || width == 0 || height == 0 || width > kMaxTextureSide || height > kMaxTextureSide) return texture;
  texture.width = width;
  texture.height = height;
  texture.rgba.resize(static_cast<std::size_t>(width) * height * 4);
  memory.readBytes(pixels, texture.rgba);
  return texture;
}

// The mean of the texels under [u0, u1) x [v0, v1) (texel units), each
// weighted by how much of it lies inside, premultiplied by alpha.
Colour average(const Texture& t, float u0, float v0, float u1, float v1) {
  // Clamping keeps any part of the box outside the texture from contributing. For example, [0.5,
  // 1.5) x [0, 1) weights texels 0 and 1 by 0.5 each.
  u0 = std::clamp(u0, 0.0f, static_cast<float>(t.width));
  u1 = std::clamp(u1, 0.0f, static_cast<float>(t.width));
  v0 = std::clamp(v0, 0.0f, static_cast<float>(t.height));
  v1 = std::clamp(v1, 0.0f, static_cast<float>(t.height));
  Colour sum;
  float weights = 0.0f;
  const auto firstColumn = static_cast<std::uint32_t>(u0);
  const auto firstRow = static_cast<std::uint32_t>(v0);
  for (std::uint32_t y = firstRow; y < t.height && static_cast<float>(y) < v1; ++y) {
    const float wy = std::min(v1, static_cast<float>(y + 1)) - std::max(v0, static_cast<float>(y));
    for (std::uint32_t x = firstColumn; x < t.width && static_cast<float>(x) < u1; ++x) {
      const float w = wy * (std::min(u1, static_cast<float>(x + 1)) - std::max(u0, static_cast<float>(x)));
      // Transparent texels still add their weight, so they lower the mean alpha rather than being
      // ignored.
      if (w <= 0.0f) continue;
      const std::uint8_t* texel = &t.rgba[(static_cast<std::size_t>(y) * t.width + x) * 4];
      const float a = static_cast<float>(texel[3]) / 255.0f * w;
      sum.r += static_cast<float>(texel[0]) / 255.0f * a;
      sum.g += static_cast<float>(texel[1]) / 255.0f * a;
      sum.b += static_cast<float>(texel[2]) / 255.0f * a;
      sum.a += a;
      weights += w;
    }
  }
  // A box wholly outside the texture yields a fully transparent colour.
  if (weights <= 0.0f) return {};
  return {sum.r / weights, sum.g / weights, sum.b / weights, sum.a / weights};
}

// Draws the part [su0, su1) x [sv0, sv1) of the texture (texel units) over the
// screen rectangle, each texel multiplied by `colour`.
void drawTextured(Canvas& canvas, const Texture& t, float left, float top, float right, float bottom, float su0,
                  float sv0, float su1, float sv1, std::uint32_t colour) {
  if (t.rgba.empty()) return;
  // du and dv are texels per screen pixel; pixel x samples [u, u + du) from its left edge. For
  // example, 24 texels over 48 pixels gives du = 0.5.
  const float du = (su1 - su0) / (right - left);
  const float dv = (sv1 - sv0) / (bottom - top);
  const float cr = channel(colour, 0), cg = channel(colour, 1), cb = channel(colour, 2), ca = channel(colour, 3);
  canvas.fill(left, top, right, bottom, [&](long x, long y) {
    const float u = su0 + (static_cast<float>(x) - left) * du;
    const float v = sv0 + (static_cast<float>(y) - top) * dv;
    const Colour c = average(t, u, v, u + du, v + dv);
    // Because c is premultiplied, the tint's alpha scales all four channels.
    return Colour{c.r * cr * ca, c.g * cg * ca, c.b * cb * ca, c.a * ca};
  });
}

}  // namespace

ScreenImage drawScreen(const HostMemory& memory, const GameState& state) {
  const std::uint32_t width = memory.readDword(vc::kScreenWidth);
  const std::uint32_t height = memory.readDword(vc::kScreenHeight);
  // This throws rather than drawing a zero-sized or oversized screen.
  if (width == 0 || height == 0 || width > kMaxScreenSide || height > kMaxScreenSide) {
    throw std::runtime_error("the game's screen size " + std::to_string(width) + " x " + std::to_string(height) +
                             " cannot be drawn");
  }
  Canvas canvas(width, height);
  // Caching by sprite address means a sprite drawn many times is read from memory only once per
  // drawScreen call.
  std::map<HostAddr, Texture> textures;  // by sprite, read once
  const auto textureOf = [&](HostAddr sprite) -> const Texture& {
    auto found = textures.find(sprite);
    if (found == textures.end()) found = textures.emplace(sprite, textureOfSprite(memory, sprite)).first;
    return found->second;
  };

  // Records before frameWrapperDrawsBegin are never drawn.
  for (std::size_t i = state.frameWrapperDrawsBegin; i < state.draws.size(); ++i) {
    const DrawRecord& draw = state.draws[i];
    // Rectangles are (left, bottom, right, top), top above bottom.
    const float left = std::min(draw.coords[0], draw.coords[2]);
    const float right = std::max(draw.coords[0], draw.coords[2]);
    const float top = std::min(draw.coords[1], draw.coords[3]);
    const float bottom = std::max(draw.coords[1], draw.coords[3]);
    switch (draw.kind) {
      case DrawRecord::Kind::FillRect: {
        const Colour c = solid(draw.colours[0]);
        canvas.fill(left, top, right, bottom, [&](long, long) { return c; });
        break;
      }
      case DrawRecord::Kind::SpriteRect: {
        const Texture& t = textureOf(draw.sprite);
        drawTextured(canvas, t, left, top, right, bottom, 0.0f, 0.0f, static_cast<float>(t.width),
                     static_cast<float>(t.height), draw.colours[0]);
        break;
      }
      case DrawRecord::Kind::FontChar: {
        const Texture& t = textureOf(draw.sprite);
        // Characters map to sheet cells from 32; anything outside the 256 cells draws nothing. For
        // example, 'A' (65) is cell 33, which is column 1, row 2. On a 384 x 224 sheet that gives
        // u = 24 and v = 28.
        const int cell = static_cast<int>(draw.character) - font::kFirstCharacter;
        if (cell < 0 || cell >= font::kSheetCells * font::kSheetCells) break;
        const float cellWidth = static_cast<float>(t.width) / font::kSheetCells;
        const float cellHeight = static_cast<float>(t.height) / font::kSheetCells;
        const float u = static_cast<float>(cell % font::kSheetCells) * cellWidth;
        const float v = static_cast<float>(cell / font::kSheetCells) * cellHeight;
        // Font records hold the top-left corner in coords 0–1 and the size in coords 2–3, so the
        // min/max rectangle above does not apply to them.
        const float x = draw.coords[0];
        const float y = draw.coords[1];
        drawTextured(canvas, t, x, y, x + draw.coords[2], y + draw.coords[3], u, v, u + cellWidth, v + cellHeight,
                     draw.colours[0]);
        break;
      }
      // Quads and text records draw nothing here; a text's characters arrive as their own FontChar
      // records.
      case DrawRecord::Kind::SpriteQuad:
      case DrawRecord::Kind::Text:
        break;
    }
  }
  return canvas.image();
}

}  // namespace povcam::simgame
