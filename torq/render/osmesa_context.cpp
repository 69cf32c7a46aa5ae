/*
 * Wraps a Mesa off-screen context that renders into a buffer this object owns. The constructor
 * asks for RGBA colour, 24-bit depth, no stencil and the 2.1 compatibility profile. It then sizes
 * the buffer to width*height*4 bytes and binds it through make_current. read_image waits for
 * pending GL work and turns the bottom-up buffer into an upright RgbImage.
 */
#include "torq/render/osmesa_context.h"

#include <GL/osmesa.h>

#include "torq/render/gl_functions.h"

namespace torq::render {

struct OsMesaContext::Impl {
  OSMesaContext context = nullptr;
};

OsMesaContext::OsMesaContext(int width, int height) : impl_(std::make_unique<Impl>()), width_(width), height_(height) {
  if (width <= 0 || height <= 0) throw RenderError("the context size must be positive");
  // Key/value pairs, ended by a single 0.
  const int attributes[] = {OSMESA_FORMAT,
                            OSMESA_RGBA,
                            OSMESA_DEPTH_BITS,
                            24,
                            OSMESA_STENCIL_BITS,
                            0,
                            OSMESA_PROFILE,
                            OSMESA_COMPAT_PROFILE,
                            OSMESA_CONTEXT_MAJOR_VERSION,
                            2,
                            OSMESA_CONTEXT_MINOR_VERSION,
                            1,
                            0};
  impl_->context = OSMesaCreateContextAttribs(attributes, nullptr);
  if (!impl_->context) throw RenderError("Mesa could not create an off-screen OpenGL context");
  // Sized before make_current, because Mesa draws into this memory. Resizing it later would leave
  // the context pointing at freed storage.
  buffer_.resize(static_cast<std::size_t>(width) * static_cast<std::size_t>(height) * 4);
  make_current();
}

OsMesaContext::~OsMesaContext() {
  if (impl_->context) OSMesaDestroyContext(impl_->context);
}

void OsMesaContext::make_current() {
  if (!OSMesaMakeCurrent(impl_->context, buffer_.data(), GL_UNSIGNED_BYTE, width_, height_))
    throw RenderError("Mesa could not make the off-screen context current");
}

GlProcLoader OsMesaContext::loader() const {
  // The lambda captures nothing, so the loader does not depend on this object.
  return [](const char* name) { return reinterpret_cast<void*>(OSMesaGetProcAddress(name)); };
}

RgbImage OsMesaContext::read_image() const {
  // The buffer holds RGBA rows, bottom row first.
  if (auto finish = reinterpret_cast<void (*)()>(OSMesaGetProcAddress("glFinish"))) finish();
  return image_from_gl_rows(width_, height_, buffer_);
}

}  // namespace torq::render
