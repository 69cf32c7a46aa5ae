// The three textures the program draws with besides the models' own: the
// backdrop behind the model, the number plate and the reflection band.
// The artwork is generated here; the pixel layouts are those of the
// upload (rows bottom-up, blue before red).
#pragma once

#include <cstdint>
#include <vector>

#include "torq/render/gl_functions.h"
#include "torq/render/gl_state.h"

namespace torq::render {

inline constexpr int kBackdropSize = 128;  // 128 x 128, B, G, R, A
inline constexpr int kPlateWidth = 64;     // 64 x 32, B, G, R
inline constexpr int kPlateHeight = 32;
inline constexpr int kEnvmapSize = 64;  // 64 x 64, B, G, R, A

// A slate blue-grey tile, lighter towards the top, with a faint grain.
std::vector<std::uint8_t> backdrop_artwork();
// A light grey metallic gradient crossed by a diagonal highlight.
std::vector<std::uint8_t> plate_artwork();
// A reflection band: a light horizontal stripe across a dark field.
std::vector<std::uint8_t> envmap_artwork();

// Creates the three textures in the order backdrop, plate, envmap (the
// context must be current).
BuiltinTextureNames create_builtin_textures(const GlFunctions& gl);
void release_builtin_textures(const GlFunctions& gl, BuiltinTextureNames& names);

}  // namespace torq::render
