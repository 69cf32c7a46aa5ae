#include "torq/render/builtin_textures.h"

#include <algorithm>
#include <cmath>

namespace torq::render {

namespace {

std::uint8_t clamp_byte(double v) { return static_cast<std::uint8_t>(std::clamp(std::lround(v), 0L, 255L)); }

// Deterministic grain in [-1, 1] for a pixel.
double grain(int x, int y) {
  std::uint32_t h = static_cast<std::uint32_t>(x) * 374761393u + static_cast<std::uint32_t>(y) * 668265263u;
  h = (h ^ (h >> 13)) * 1274126177u;
  h ^= h >> 16;
  return static_cast<double>(h & 0xFFFF) / 32767.5 - 1.0;
}

}  // namespace

std::vector<std::uint8_t> backdrop_artwork() {
  std::vector<std::uint8_t> px(static_cast<std::size_t>(kBackdropSize) * kBackdropSize * 4);
  for (int row = 0; row < kBackdropSize; ++row) {
    // Rows are stored bottom-up: row 0 is the bottom of the picture.
    const double up = static_cast<double>(row) / (kBackdropSize - 1);
    for (int x = 0; x < kBackdropSize; ++x) {
      const double across = static_cast<double>(x) / (kBackdropSize - 1) - 0.5;
      // Slate: blue above green above red, brighter at the top and in the
      // middle, with a faint grain so the large quad does not band.
      const double light = 0.62 + 0.30 * up - 0.18 * across * across + 0.012 * grain(x, row);
      std::uint8_t* p = &px[(static_cast<std::size_t>(row) * kBackdropSize + x) * 4];
      p[0] = clamp_byte(150 * light);  // blue
      p[1] = clamp_byte(128 * light);  // green
      p[2] = clamp_byte(112 * light);  // red
      p[3] = 255;
    }
  }
  return px;
}

std::vector<std::uint8_t> plate_artwork() {
  std::vector<std::uint8_t> px(static_cast<std::size_t>(kPlateWidth) * kPlateHeight * 3);
  for (int row = 0; row < kPlateHeight; ++row) {
    const double up = static_cast<double>(row) / (kPlateHeight - 1);
    for (int x = 0; x < kPlateWidth; ++x) {
      const double along = static_cast<double>(x) / (kPlateWidth - 1);
      // Brushed grey, darker at the bottom edge.
      double v = 168 + 40 * up + 6 * std::sin(along * 40.0) * (0.5 + 0.5 * grain(x, row));
      // A diagonal highlight from the lower left to the upper right.
      const double d = (along - 0.15) * 0.5 - (up - 0.5) * 0.5;
      v += 60 * std::exp(-(d * d) / 0.004);
      // A darker border frames the plate.
      if (x == 0 || row == 0 || x == kPlateWidth - 1 || row == kPlateHeight - 1) v -= 60;
      std::uint8_t* p = &px[(static_cast<std::size_t>(row) * kPlateWidth + x) * 3];
      p[0] = clamp_byte(v + 4);  // a touch of blue in the steel
      p[1] = clamp_byte(v);
      p[2] = clamp_byte(v - 2);
    }
  }
  return px;
}

std::vector<std::uint8_t> envmap_artwork() {
  std::vector<std::uint8_t> px(static_cast<std::size_t>(kEnvmapSize) * kEnvmapSize * 4);
  for (int row = 0; row < kEnvmapSize; ++row) {
    const double up = static_cast<double>(row) / (kEnvmapSize - 1);
    for (int x = 0; x < kEnvmapSize; ++x) {
      const double across = static_cast<double>(x) / (kEnvmapSize - 1);
      // A bright band slightly above the middle, tilted a little, over a
      // dark field that is lighter above (sky) than below (ground).
      const double centre = 0.56 + 0.08 * (across - 0.5);
      const double d = up - centre;
      const double band = std::exp(-(d * d) / 0.0045);
      const double field = up > centre ? 70 + 40 * (up - centre) : 30 + 25 * up;
      const double v = field + (235 - field) * band;
      std::uint8_t* p = &px[(static_cast<std::size_t>(row) * kEnvmapSize + x) * 4];
      p[0] = p[1] = p[2] = clamp_byte(v);
      p[3] = 255;
    }
  }
  return px;
}

namespace {

GLuint make_texture(const GlFunctions& gl, GLint internal_format, int width, int height, GLenum format,
                    const std::vector<std::uint8_t>& pixels, bool clamp) {
  GLuint name = 0;
  gl.glGenTextures(1, &name);
  gl.glBindTexture(GL_TEXTURE_2D, name);
  gl.glTexEnvi(GL_TEXTURE_ENV, GL_TEXTURE_ENV_MODE, GL_MODULATE);
  gl.glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MIN_FILTER, GL_LINEAR);
  gl.glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MAG_FILTER, GL_LINEAR);
  if (clamp) {
    gl.glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_WRAP_S, GL_CLAMP_TO_EDGE);
    gl.glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_WRAP_T, GL_CLAMP_TO_EDGE);
  }
  gl.glPixelStorei(GL_UNPACK_ALIGNMENT, 1);
  gl.glTexImage2D(GL_TEXTURE_2D, 0, internal_format, width, height, 0, format, GL_UNSIGNED_BYTE, pixels.data());
  gl.glBindTexture(GL_TEXTURE_2D, 0);
  return name;
}

}  // namespace

BuiltinTextureNames create_builtin_textures(const GlFunctions& gl) {
  BuiltinTextureNames t;
  t.backdrop_tex = make_texture(gl, 3, kBackdropSize, kBackdropSize, GL_BGRA, backdrop_artwork(), true);
  t.plate_tex = make_texture(gl, 3, kPlateWidth, kPlateHeight, GL_BGR, plate_artwork(), false);
  t.envmap_tex = make_texture(gl, 1, kEnvmapSize, kEnvmapSize, GL_BGRA, envmap_artwork(), false);
  return t;
}

void release_builtin_textures(const GlFunctions& gl, BuiltinTextureNames& names) {
  const GLuint all[] = {names.backdrop_tex, names.plate_tex, names.envmap_tex};
  gl.glDeleteTextures(3, all);
  names = {};
}

}  // namespace torq::render
