// Expansion of paletted pixels (one index byte per pixel) into the 32-bit
// colours of their palette.
#pragma once

#include <array>
#include <cstdint>
#include <span>

namespace torq {

// A palette as 32-bit words, one per index (bytes red, green, blue, alpha
// in memory order); entries a file does not store are 0.
using Palette = std::array<std::uint32_t, 256>;

// Fills `palette` from `stored` (4 bytes an entry, at most 256 entries).
void load_palette(std::span<const std::uint8_t> stored, Palette& palette);

// Writes the colour of every index to `out` (4 bytes a pixel, 4 x
// indices.size() bytes). Uses the widest path the processor has.
void expand_palette(const Palette& palette, std::span<const std::uint8_t> indices, std::uint8_t* out);

// The same with plain integer code on every processor.
void expand_palette_portable(const Palette& palette, std::span<const std::uint8_t> indices, std::uint8_t* out);

// Whether expand_palette takes a wider path than expand_palette_portable
// on this processor.
bool palette_expansion_is_vectorised();

}  // namespace torq
