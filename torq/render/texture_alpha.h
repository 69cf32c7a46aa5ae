// Whether a texture can lower a fragment's alpha. A split whose colour is
// opaque and whose texture has alpha 1 everywhere gives fragments of alpha
// exactly 1: blending them over the picture and testing their alpha change
// nothing, so the drawing may switch both off for it (and the driver may
// then test depth before shading).
#pragma once

#include "torq/formats/texture_upload.h"

namespace torq::render {

// True when every texel of every level of `image` has alpha 1 as the GL
// will sample it: formats without alpha, and data whose alpha is 255 (or,
// in DXT3, 15) throughout. A texture without levels counts as opaque: the
// GL then samples nothing (an incomplete texture leaves the alpha as it
// is). Unknown formats count as not opaque.
bool texture_fully_opaque(const TextureImage& image);

}  // namespace torq::render
