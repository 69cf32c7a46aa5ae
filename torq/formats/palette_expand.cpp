#include "torq/formats/palette_expand.h"

#include <algorithm>
#include <cstring>

#if defined(__x86_64__) && (defined(__GNUC__) || defined(__clang__))
#define TORQ_PALETTE_VBMI 1
// GCC 12 warns, wrongly, of the deliberately undefined register behind the
// permute intrinsics once they are inlined here; the warning points into
// the intrinsics header, so it is switched off for this file.
#if !defined(__clang__)
#pragma GCC diagnostic ignored "-Wmaybe-uninitialized"
#endif
#include <immintrin.h>
#endif

namespace torq {

void load_palette(std::span<const std::uint8_t> stored, Palette& palette) {
  const std::size_t n = std::min(stored.size(), sizeof palette);
  std::memcpy(palette.data(), stored.data(), n);
  std::memset(reinterpret_cast<std::uint8_t*>(palette.data()) + n, 0, sizeof palette - n);
}

// Eight indices are taken as one word and their colours stored two at a
// time, which halves the stores. (The host is little-endian, so the lower
// half of each stored pair is the first pixel.)
void expand_palette_portable(const Palette& palette, std::span<const std::uint8_t> indices, std::uint8_t* out) {
  const std::uint8_t* in = indices.data();
  std::size_t left = indices.size();
  for (; left >= 8; left -= 8, in += 8, out += 32) {
    std::uint64_t eight;
    std::memcpy(&eight, in, 8);
    for (int k = 0; k < 4; ++k, eight >>= 16) {
      const std::uint64_t pair = palette[eight & 0xFF] | std::uint64_t{palette[(eight >> 8) & 0xFF]} << 32;
      std::memcpy(out + 8 * k, &pair, 8);
    }
  }
  for (; left > 0; --left, ++in, out += 4) std::memcpy(out, &palette[*in], 4);
}

#ifdef TORQ_PALETTE_VBMI

namespace {

#define TORQ_VBMI __attribute__((target("avx512f,avx512bw,avx512vbmi")))

// Within one register of 16 colours: their reds, then greens, blues, alphas.
alignas(64) constexpr std::array<std::uint8_t, 64> kByChannel = [] {
  std::array<std::uint8_t, 64> a{};
  for (int c = 0; c < 4; ++c)
    for (int i = 0; i < 16; ++i) a[static_cast<std::size_t>(16 * c + i)] = static_cast<std::uint8_t>(4 * i + c);
  return a;
}();

// The index byte at 128-bit lane L, group k, slot s is that of pixel
// 16k + 4L + s: interleaving within lanes then yields pixels in order.
alignas(64) constexpr std::array<std::uint8_t, 64> kPixelOrder = [] {
  std::array<std::uint8_t, 64> a{};
  for (int lane = 0; lane < 4; ++lane)
    for (int k = 0; k < 4; ++k)
      for (int s = 0; s < 4; ++s)
        a[static_cast<std::size_t>(16 * lane + 4 * k + s)] = static_cast<std::uint8_t>(16 * k + 4 * lane + s);
  return a;
}();

// One channel of 64 consecutive palette entries in each register.
struct ChannelBlock {
  __m512i red, green, blue, alpha;
};

// Channel planes of colours 64b .. 64b + 63 of the palette.
TORQ_VBMI inline ChannelBlock channel_block(const std::uint32_t* colours, __m512i by_channel) {
  // Lane c of x_r holds channel c of the block's colours 16r .. 16r + 15.
  const __m512i x0 = _mm512_permutexvar_epi8(by_channel, _mm512_loadu_si512(colours));
  const __m512i x1 = _mm512_permutexvar_epi8(by_channel, _mm512_loadu_si512(colours + 16));
  const __m512i x2 = _mm512_permutexvar_epi8(by_channel, _mm512_loadu_si512(colours + 32));
  const __m512i x3 = _mm512_permutexvar_epi8(by_channel, _mm512_loadu_si512(colours + 48));
  const __m512i t0 = _mm512_shuffle_i32x4(x0, x1, 0x44);
  const __m512i t1 = _mm512_shuffle_i32x4(x2, x3, 0x44);
  const __m512i t2 = _mm512_shuffle_i32x4(x0, x1, 0xEE);
  const __m512i t3 = _mm512_shuffle_i32x4(x2, x3, 0xEE);
  return {_mm512_shuffle_i32x4(t0, t1, 0x88), _mm512_shuffle_i32x4(t0, t1, 0xDD), _mm512_shuffle_i32x4(t2, t3, 0x88),
          _mm512_shuffle_i32x4(t2, t3, 0xDD)};
}

// Looks up 64 indices in one 256-entry channel held in four registers: a
// two-register byte permute covers 128 entries, the index's top bit picks
// the half.
TORQ_VBMI inline __m512i look_up(__m512i idx, __mmask64 upper, __m512i q0, __m512i q1, __m512i q2, __m512i q3) {
  return _mm512_mask_blend_epi8(upper, _mm512_permutex2var_epi8(q0, idx, q1), _mm512_permutex2var_epi8(q2, idx, q3));
}

// 64 pixels at a time: each channel is looked up separately and the four
// results interleaved into pixels. Interleaving works within 128-bit lanes,
// so the indices are first reordered to make the pixels come out in order.
TORQ_VBMI void expand_palette_vbmi(const Palette& palette, std::span<const std::uint8_t> indices, std::uint8_t* out) {
  const std::uint8_t* in = indices.data();
  std::size_t left = indices.size();
  if (left >= 64) {
    const __m512i by_channel = _mm512_load_si512(kByChannel.data());
    const __m512i order = _mm512_load_si512(kPixelOrder.data());
    const ChannelBlock b0 = channel_block(palette.data(), by_channel);
    const ChannelBlock b1 = channel_block(palette.data() + 64, by_channel);
    const ChannelBlock b2 = channel_block(palette.data() + 128, by_channel);
    const ChannelBlock b3 = channel_block(palette.data() + 192, by_channel);
    for (; left >= 64; left -= 64, in += 64, out += 256) {
      const __m512i idx = _mm512_permutexvar_epi8(order, _mm512_loadu_si512(in));
      const __mmask64 upper = _mm512_movepi8_mask(idx);
      const __m512i r = look_up(idx, upper, b0.red, b1.red, b2.red, b3.red);
      const __m512i g = look_up(idx, upper, b0.green, b1.green, b2.green, b3.green);
      const __m512i b = look_up(idx, upper, b0.blue, b1.blue, b2.blue, b3.blue);
      const __m512i a = look_up(idx, upper, b0.alpha, b1.alpha, b2.alpha, b3.alpha);
      const __m512i rg_lo = _mm512_unpacklo_epi8(r, g);
      const __m512i rg_hi = _mm512_unpackhi_epi8(r, g);
      const __m512i ba_lo = _mm512_unpacklo_epi8(b, a);
      const __m512i ba_hi = _mm512_unpackhi_epi8(b, a);
      _mm512_storeu_si512(out, _mm512_unpacklo_epi16(rg_lo, ba_lo));
      _mm512_storeu_si512(out + 64, _mm512_unpackhi_epi16(rg_lo, ba_lo));
      _mm512_storeu_si512(out + 128, _mm512_unpacklo_epi16(rg_hi, ba_hi));
      _mm512_storeu_si512(out + 192, _mm512_unpackhi_epi16(rg_hi, ba_hi));
    }
  }
  expand_palette_portable(palette, {in, left}, out);
}

#undef TORQ_VBMI

bool has_vbmi() {
  static const bool has = [] {
    __builtin_cpu_init();
    return __builtin_cpu_supports("avx512f") && __builtin_cpu_supports("avx512bw") &&
           __builtin_cpu_supports("avx512vbmi");
  }();
  return has;
}

}  // namespace

bool palette_expansion_is_vectorised() { return has_vbmi(); }

void expand_palette(const Palette& palette, std::span<const std::uint8_t> indices, std::uint8_t* out) {
  if (has_vbmi())
    expand_palette_vbmi(palette, indices, out);
  else
    expand_palette_portable(palette, indices, out);
}

#else

bool palette_expansion_is_vectorised() { return false; }

void expand_palette(const Palette& palette, std::span<const std::uint8_t> indices, std::uint8_t* out) {
  expand_palette_portable(palette, indices, out);
}

#endif

}  // namespace torq
