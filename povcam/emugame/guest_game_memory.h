#pragma once
// The simulated game's memory inside an emulated process: HostMemory over the
// emulated machine, with the rights of the game's own code. A read of memory
// that is not there and a write to a page that does not allow it fail as they
// do in the native simulation; allocate() hands out the game's heap, mapped as
// it grows, at the same addresses as there.

#include <cstdint>

#include "emu/process.h"
#include "host/host.h"

namespace povcam::emugame {

class GuestGameMemory final : public HostMemory {
 public:
  explicit GuestGameMemory(emu::Process& process) : process_(process) {}

  void readBytes(HostAddr address, std::span<std::uint8_t> out) const override;
  void writeBytes(HostAddr address, std::span<const std::uint8_t> bytes) override;
  HostAddr allocate(std::size_t size) override;

  // The loader's write: protection ignored, translated code dropped.
  void writeCode(HostAddr address, std::span<const std::uint8_t> bytes);

 private:
  void requireMapped(HostAddr address, std::size_t size) const;

  emu::Process& process_;
  std::uint32_t heapUsed_ = 0;
  std::uint32_t heapMapped_ = 0;
};

}  // namespace povcam::emugame
