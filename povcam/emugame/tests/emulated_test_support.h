#pragma once
// Shared pieces of the emulated game's tests: a fresh emulated game with
// povcam.dll in it for each test, and the comparison of two patch lists, one
// made by the DLL and one by the plugin built in.

#include <gtest/gtest.h>

#include <cstdint>
#include <functional>
#include <map>
#include <span>
#include <string>
#include <vector>

#include "emugame/emulated_game.h"
#include "simgame/game_image.h"
#include "temp_dir.h"

namespace povcam::emugame::test {

using povcam::test::TempFolder;

// Where each build keeps the routines it makes the game call: povcam.dll in
// memory it gets from VirtualAlloc, the plugin built in at SimHost's plugin
// routine addresses.
inline bool inDllThunks(HostAddr address) {
  const emu::ProcessLayout layout;
  return address >= layout.virtualBase && address < layout.virtualEnd;
}
inline bool inSimHostRoutines(HostAddr address) { return address >= 0x10001000 && address < simgame::kHeapBase; }

// The address a patch names: the target of a call instruction, or the dword a
// virtual-table slot (or any four-byte patch) holds; 0 for other patches.
inline HostAddr namedAddress(const simgame::PatchRecord& patch) {
  if (patch.bytes.size() == 5 && patch.bytes[0] == 0xE8) return patch.address + 5 + loadLe32(&patch.bytes[1]);
  if (patch.bytes.size() == 4) return loadLe32(patch.bytes.data());
  return 0;
}

// Two patch lists agree when they write the same addresses in the same order
// with the same bytes, except where a call instruction or a slot names a
// routine of the plugin: then each names one of its own build's routines,
// one-to-one across the lists (one routine in one list is one routine in the
// other). Returns an empty text, or what differs first.
inline std::string comparePatchLists(std::span<const simgame::PatchRecord> a, std::span<const simgame::PatchRecord> b,
                                     const std::function<bool(HostAddr)>& pluginA,
                                     const std::function<bool(HostAddr)>& pluginB) {
  if (a.size() != b.size()) return std::to_string(a.size()) + " patches against " + std::to_string(b.size());
  std::map<HostAddr, HostAddr> aToB;
  std::map<HostAddr, HostAddr> bToA;
  for (std::size_t i = 0; i < a.size(); ++i) {
    const std::string where = "patch " + std::to_string(i) + " at " + hexAddress(a[i].address);
    if (a[i].address != b[i].address) return where + ": the other is at " + hexAddress(b[i].address);
    if (a[i].bytes == b[i].bytes) continue;
    const HostAddr namedA = namedAddress(a[i]);
    const HostAddr namedB = namedAddress(b[i]);
    if (a[i].bytes.size() != b[i].bytes.size() || !pluginA(namedA) || !pluginB(namedB)) {
      return where + ": different bytes";
    }
    const auto [toB, newA] = aToB.emplace(namedA, namedB);
    const auto [toA, newB] = bToA.emplace(namedB, namedA);
    if (toB->second != namedB || toA->second != namedA) {
      return where + ": names a routine that the other list gives another place";
    }
  }
  return "";
}

// A fresh emulated game with a temporary folder as its current directory.
class EmulatedGameTest : public ::testing::Test {
 protected:
  void loadPlugin() { game.loadPlugin(POVCAM_EMU_DLL); }
  void frames(int count) {
    for (int i = 0; i < count; ++i) game.runFrame();
  }
  std::vector<std::uint8_t> bytesAt(HostAddr address, std::size_t size) {
    std::vector<std::uint8_t> bytes(size);
    game.process().machine().read(address, bytes);
    return bytes;
  }
  std::vector<std::uint8_t> region(simgame::Region r) { return bytesAt(r.begin, r.end - r.begin); }

  TempFolder folder;
  EmulatedGame game{folder.dir_};
};

}  // namespace povcam::emugame::test
