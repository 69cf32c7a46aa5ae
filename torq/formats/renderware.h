// RenderWare binary streams as the games' DFF and TXD files hold them:
// every chunk starts with a 12-byte header (type, size of the data that
// follows, library stamp). The chunk types this program acts on live here,
// for the readers, the collision merge and the test fixtures alike.
#pragma once

#include <cstddef>
#include <cstdint>
#include <optional>

#include "basics/byte_reader.h"

namespace torq::rw {

inline constexpr std::size_t kChunkHeaderSize = 12;

inline constexpr std::uint32_t kStruct = 0x01;
inline constexpr std::uint32_t kString = 0x02;
inline constexpr std::uint32_t kExtension = 0x03;
inline constexpr std::uint32_t kTexture = 0x06;
inline constexpr std::uint32_t kMaterial = 0x07;
inline constexpr std::uint32_t kMaterialList = 0x08;
inline constexpr std::uint32_t kFrameList = 0x0E;
inline constexpr std::uint32_t kGeometry = 0x0F;
inline constexpr std::uint32_t kClump = 0x10;
inline constexpr std::uint32_t kAtomic = 0x14;
inline constexpr std::uint32_t kTextureNative = 0x15;
inline constexpr std::uint32_t kTextureDictionary = 0x16;
inline constexpr std::uint32_t kGeometryList = 0x1A;
inline constexpr std::uint32_t kMaterialEffects = 0x120;
inline constexpr std::uint32_t kBinMesh = 0x50E;
inline constexpr std::uint32_t kSpecularMaterial = 0x0253F2F6;
inline constexpr std::uint32_t kCollisionModel = 0x0253F2FA;
inline constexpr std::uint32_t kFrameName = 0x0253F2FE;

struct ChunkHeader {
  std::uint32_t type = 0;
  std::uint32_t size = 0;  // bytes of data after the header
  std::uint32_t stamp = 0;
};

// The header at the reader's position; nullopt (reader failed) when fewer
// than 12 bytes remain.
inline std::optional<ChunkHeader> read_chunk_header(basics::ByteReader& r) {
  ChunkHeader h;
  if (!r.read(h.type) || !r.read(h.size) || !r.read(h.stamp)) return std::nullopt;
  return h;
}

inline void write_chunk_header(basics::ByteWriter& w, std::uint32_t type, std::uint32_t size, std::uint32_t stamp) {
  w.u32(type);
  w.u32(size);
  w.u32(stamp);
}

// Library version of a chunk stamp: 0x0401FFFF -> 0x31001,
// 0x1803FFFF -> 0x36003; an old-style stamp (upper half zero) -> 0x30000.
constexpr std::uint32_t stamp_version(std::uint32_t stamp) {
  return (((stamp >> 26) << 12) | ((stamp >> 16) & 0x3FF)) + 0x30000;
}

}  // namespace torq::rw
