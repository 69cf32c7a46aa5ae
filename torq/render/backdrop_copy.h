// The backdrop of the 3D view, drawn as a textured quad once per size of
// the drawing area and then copied back into every frame from a texture of
// exactly that size: one texel per pixel, no filtering, no colour maths,
// which a software rasteriser turns into a block copy. The pixels are the
// ones the quad drew.
#pragma once

#include <functional>

#include "torq/render/gl_state.h"

namespace torq::render {

class BackdropCopy {
 public:
  explicit BackdropCopy(const GlState& state) : state_(state), gl_(state.gl()) {}
  BackdropCopy(const BackdropCopy&) = delete;
  BackdropCopy& operator=(const BackdropCopy&) = delete;

  // Draws the backdrop over the width x height area of the current draw
  // target: from the copy when there is one of this size and colour
  // format, else by calling `draw_quad` (which draws it with the state the
  // frame has set) and keeping what it drew. Falls back to `draw_quad`
  // every frame where a copy cannot stand in: a multisampled target, a
  // viewport other than the whole area, a texture of that size out of
  // reach.
  void draw(int width, int height, const std::function<void()>& draw_quad);
  // Whether the last draw() came from the copy (for tests).
  bool copied() const { return copied_; }
  // Gives the texture back (the context must be current).
  void release();

 private:
  struct Key {
    int width = 0;
    int height = 0;
    int bits[4] = {0, 0, 0, 0};  // red, green, blue, alpha of the target
    bool operator==(const Key&) const = default;
  };
  bool usable(const Key& key) const;
  Key current_key(int width, int height) const;
  void capture(const Key& key);
  void draw_copy(const Key& key);

  const GlState& state_;
  const GlFunctions& gl_;
  GLuint texture_ = 0;
  Key key_;
  bool copied_ = false;
};

}  // namespace torq::render
