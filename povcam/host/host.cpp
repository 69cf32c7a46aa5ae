/*
 * Formats addresses as hexadecimal text and builds the typed reads, writes and patches of
 * HostMemory and Host on their byte-span primitives, with every multi-byte value in little-endian
 * order. Each typed call packs or unpacks its bytes here and hands a single span to readBytes,
 * writeBytes or patchBytes, so whatever those primitives check or refuse applies alike to every
 * width.
 */
#include "host.h"

#include <array>
#include <cstdio>

namespace povcam {

// Uppercase digits without leading zeros: 0xA20000 gives "0xA20000" and 0 gives "0x0"; sixteen
// chars hold "0x", eight digits and the terminator.
std::string hexAddress(HostAddr address) {
  char text[16];
  std::snprintf(text, sizeof text, "0x%X", static_cast<unsigned>(address));
  return text;
}

// Lowest byte first: 0x00A20000 is stored as 00 00 A2 00.
void storeLe32(std::uint8_t* out, std::uint32_t value) {
  for (int i = 0; i < 4; ++i) out[i] = static_cast<std::uint8_t>(value >> (8 * i));
}

std::uint32_t loadLe32(const std::uint8_t* in) {
  std::uint32_t value = 0;
  // Starting from the top byte, each step shifts the value up and puts the next lower byte in, so
  // 00 00 A2 00 gives 0x00A20000.
  for (int i = 3; i >= 0; --i) value = (value << 8) | in[i];
  return value;
}

namespace {

std::array<std::uint8_t, 2> le16(std::uint16_t value) {
  return {static_cast<std::uint8_t>(value), static_cast<std::uint8_t>(value >> 8)};
}

std::array<std::uint8_t, 4> le32(std::uint32_t value) {
  std::array<std::uint8_t, 4> bytes{};
  storeLe32(bytes.data(), value);
  return bytes;
}

}  // namespace

std::uint8_t HostMemory::readByte(HostAddr address) const {
  std::array<std::uint8_t, 1> b{};
  readBytes(address, b);
  return b[0];
}

std::uint16_t HostMemory::readWord(HostAddr address) const {
  std::array<std::uint8_t, 2> b{};
  readBytes(address, b);
  // The shift is done in int, so the high byte cannot overflow before the cast back to 16 bits.
  return static_cast<std::uint16_t>(b[0] | (b[1] << 8));
}

std::uint32_t HostMemory::readDword(HostAddr address) const {
  std::array<std::uint8_t, 4> b{};
  readBytes(address, b);
  return loadLe32(b.data());
}

float HostMemory::readFloat(HostAddr address) const { return floatFromWord(readDword(address)); }

void HostMemory::writeByte(HostAddr address, std::uint8_t value) {
  const std::array<std::uint8_t, 1> b{value};
  writeBytes(address, b);
}

void HostMemory::writeWord(HostAddr address, std::uint16_t value) { writeBytes(address, le16(value)); }

void HostMemory::writeDword(HostAddr address, std::uint32_t value) { writeBytes(address, le32(value)); }

void HostMemory::writeFloat(HostAddr address, float value) { writeDword(address, wordFromFloat(value)); }

void Host::patchByte(HostAddr address, std::uint8_t value) {
  const std::array<std::uint8_t, 1> b{value};
  patchBytes(address, std::span<const std::uint8_t>(b));
}

void Host::patchWord(HostAddr address, std::uint16_t value) {
  const auto b = le16(value);
  patchBytes(address, std::span<const std::uint8_t>(b));
}

void Host::patchDword(HostAddr address, std::uint32_t value) {
  const auto b = le32(value);
  patchBytes(address, std::span<const std::uint8_t>(b));
}

// The span views the initializer list's storage, which lives only for this call, so the span
// overload must not keep it.
void Host::patchBytes(HostAddr address, std::initializer_list<std::uint8_t> bytes) {
  patchBytes(address, std::span<const std::uint8_t>(bytes.begin(), bytes.size()));
}

}  // namespace povcam
