#include "host.h"

#include <array>

namespace povcam {

void storeLe32(std::uint8_t* out, std::uint32_t value) {
    for (int i = 0; i < 4; ++i) out[i] = static_cast<std::uint8_t>(value >> (8 * i));
}

std::uint32_t loadLe32(const std::uint8_t* in) {
    std::uint32_t value = 0;
    for (int i = 3; i >= 0; --i) value = (value << 8) | in[i];
    return value;
}

std::uint8_t Host::readByte(HostAddr address) const {
    std::array<std::uint8_t, 1> b{};
    readBytes(address, b);
    return b[0];
}

std::uint16_t Host::readWord(HostAddr address) const {
    std::array<std::uint8_t, 2> b{};
    readBytes(address, b);
    return static_cast<std::uint16_t>(b[0] | (b[1] << 8));
}

std::uint32_t Host::readDword(HostAddr address) const {
    std::array<std::uint8_t, 4> b{};
    readBytes(address, b);
    return loadLe32(b.data());
}

float Host::readFloat(HostAddr address) const { return floatFromWord(readDword(address)); }

void Host::writeByte(HostAddr address, std::uint8_t value) {
    const std::array<std::uint8_t, 1> b{value};
    writeBytes(address, b);
}

void Host::writeWord(HostAddr address, std::uint16_t value) {
    const std::array<std::uint8_t, 2> b{static_cast<std::uint8_t>(value),
                                        static_cast<std::uint8_t>(value >> 8)};
    writeBytes(address, b);
}

void Host::writeDword(HostAddr address, std::uint32_t value) {
    std::array<std::uint8_t, 4> b{};
    storeLe32(b.data(), value);
    writeBytes(address, b);
}

void Host::writeFloat(HostAddr address, float value) { writeDword(address, wordFromFloat(value)); }

void Host::patchByte(HostAddr address, std::uint8_t value) {
    const std::array<std::uint8_t, 1> b{value};
    patchBytes(address, std::span<const std::uint8_t>(b));
}

void Host::patchWord(HostAddr address, std::uint16_t value) {
    const std::array<std::uint8_t, 2> b{static_cast<std::uint8_t>(value),
                                        static_cast<std::uint8_t>(value >> 8)};
    patchBytes(address, std::span<const std::uint8_t>(b));
}

void Host::patchDword(HostAddr address, std::uint32_t value) {
    std::array<std::uint8_t, 4> b{};
    storeLe32(b.data(), value);
    patchBytes(address, std::span<const std::uint8_t>(b));
}

void Host::patchBytes(HostAddr address, std::initializer_list<std::uint8_t> bytes) {
    patchBytes(address, std::span<const std::uint8_t>(bytes.begin(), bytes.size()));
}

}  // namespace povcam
