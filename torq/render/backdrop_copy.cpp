#include "torq/render/backdrop_copy.h"

namespace torq::render {

BackdropCopy::Key BackdropCopy::current_key(int width, int height) const {
  Key key;
  key.width = width;
  key.height = height;
  gl_.glGetIntegerv(GL_RED_BITS, &key.bits[0]);
  gl_.glGetIntegerv(GL_GREEN_BITS, &key.bits[1]);
  gl_.glGetIntegerv(GL_BLUE_BITS, &key.bits[2]);
  gl_.glGetIntegerv(GL_ALPHA_BITS, &key.bits[3]);
  return key;
}

bool BackdropCopy::usable(const Key& key) const {
  if (key.width <= 0 || key.height <= 0) return false;
  const GlCapabilities& caps = state_.caps();
  // Textures of any size: GL 2.0, or the extension.
  const bool any_size = caps.version_major >= 2 || caps.has_extension("GL_ARB_texture_non_power_of_two");
  GLint max_size = 0;
  gl_.glGetIntegerv(GL_MAX_TEXTURE_SIZE, &max_size);
  // A multisampled target cannot be copied from, and a copy at other bit
  // depths than 8 per channel would not hold the pixels exactly.
  GLint samples = 0;
  gl_.glGetIntegerv(GL_SAMPLE_BUFFERS, &samples);
  GLint viewport[4] = {-1, -1, -1, -1};
  gl_.glGetIntegerv(GL_VIEWPORT, viewport);
  for (int i = 0; i < 3; ++i)
    if (key.bits[i] != 8) return false;
  return any_size && key.width <= max_size && key.height <= max_size && samples == 0 && viewport[0] == 0 &&
         viewport[1] == 0 && viewport[2] == key.width && viewport[3] == key.height;
}

void BackdropCopy::draw(int width, int height, const std::function<void()>& draw_quad) {
  const Key key = current_key(width, height);
  copied_ = false;
  if (!usable(key)) {
    draw_quad();
    return;
  }
  if (texture_ != 0 && key == key_) {
    draw_copy(key);
    copied_ = true;
    return;
  }
  draw_quad();
  capture(key);
}

// Keeps the pixels just drawn: the whole area into a texture of its size.
void BackdropCopy::capture(const Key& key) {
  if (texture_ == 0) gl_.glGenTextures(1, &texture_);
  GLint bound = 0;
  gl_.glGetIntegerv(GL_TEXTURE_BINDING_2D, &bound);
  gl_.glBindTexture(GL_TEXTURE_2D, texture_);
  gl_.glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MIN_FILTER, GL_NEAREST);
  gl_.glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MAG_FILTER, GL_NEAREST);
  gl_.glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_WRAP_S, GL_CLAMP_TO_EDGE);
  gl_.glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_WRAP_T, GL_CLAMP_TO_EDGE);
  while (gl_.glGetError() != GL_NO_ERROR) {
  }
  gl_.glCopyTexImage2D(GL_TEXTURE_2D, 0, GL_RGBA8, 0, 0, key.width, key.height, 0);
  const bool ok = gl_.glGetError() == GL_NO_ERROR;
  gl_.glBindTexture(GL_TEXTURE_2D, static_cast<GLuint>(bound));
  if (ok) {
    key_ = key;
  } else {
    release();
  }
}

// One texel per pixel: the quad's corners on the area's corners and
// nearest sampling put texel (x, y) on pixel (x, y); replacing the colour
// by the texel copies it as it is.
void BackdropCopy::draw_copy(const Key& key) {
  GLint mode = GL_MODULATE;
  gl_.glGetTexEnviv(GL_TEXTURE_ENV, GL_TEXTURE_ENV_MODE, &mode);
  gl_.glTexEnvi(GL_TEXTURE_ENV, GL_TEXTURE_ENV_MODE, GL_REPLACE);
  gl_.glBindTexture(GL_TEXTURE_2D, texture_);
  gl_.glMatrixMode(GL_PROJECTION);
  gl_.glPushMatrix();
  gl_.glLoadIdentity();
  gl_.glOrtho(0, key.width, 0, key.height, -1, 1);
  gl_.glMatrixMode(GL_MODELVIEW);
  gl_.glPushMatrix();
  gl_.glLoadIdentity();
  const auto w = static_cast<GLfloat>(key.width);
  const auto h = static_cast<GLfloat>(key.height);
  gl_.glBegin(GL_QUADS);
  gl_.glTexCoord2f(0, 0);
  gl_.glVertex3f(0, 0, 0);
  gl_.glTexCoord2f(1, 0);
  gl_.glVertex3f(w, 0, 0);
  gl_.glTexCoord2f(1, 1);
  gl_.glVertex3f(w, h, 0);
  gl_.glTexCoord2f(0, 1);
  gl_.glVertex3f(0, h, 0);
  gl_.glEnd();
  gl_.glMatrixMode(GL_PROJECTION);
  gl_.glPopMatrix();
  gl_.glMatrixMode(GL_MODELVIEW);
  gl_.glPopMatrix();
  gl_.glTexEnvi(GL_TEXTURE_ENV, GL_TEXTURE_ENV_MODE, mode);
}

void BackdropCopy::release() {
  if (texture_ != 0) gl_.glDeleteTextures(1, &texture_);
  texture_ = 0;
  key_ = {};
  copied_ = false;
}

}  // namespace torq::render
