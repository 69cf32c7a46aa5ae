// An OpenGL context without any window system: Mesa's off-screen renderer
// with the compatibility profile, version 2.1, drawing into memory. For
// torq-cli, benchmarks and tests. Binaries that use it must not link libGL.
#pragma once

#include <cstdint>
#include <memory>
#include <vector>

#include "torq/render/gl_functions.h"
#include "torq/render/image.h"

namespace torq::render {

class OsMesaContext {
 public:
  // A context with a width x height colour buffer (RGBA) and a 24-bit
  // depth buffer, made current. Throws RenderError when Mesa cannot make
  // one.
  OsMesaContext(int width, int height);
  ~OsMesaContext();
  OsMesaContext(const OsMesaContext&) = delete;
  OsMesaContext& operator=(const OsMesaContext&) = delete;

  void make_current();
  GlProcLoader loader() const;
  int width() const { return width_; }
  int height() const { return height_; }
  // The colour buffer as an upright picture (after glFinish).
  RgbImage read_image() const;

 private:
  struct Impl;
  std::unique_ptr<Impl> impl_;
  int width_;
  int height_;
  std::vector<std::uint8_t> buffer_;
};

}  // namespace torq::render
