// povcam.dll itself, built from this tree with mingw-w64, loaded into an
// emulated game process whose executable range is a plain image (code pages
// read and execute, data read and write) with the two host calls the plugin
// binds its events to.

#include <gtest/gtest.h>

#include <algorithm>
#include <set>
#include <string>
#include <utility>
#include <vector>

#include "../../host/vc10_addresses.h"
#include "emu_test_support.h"

namespace povcam::emu::test {
namespace {

// A routine of the plain game image the event sites call.
constexpr GuestAddr kGameRoutine = kGameCodeBegin;

class PovcamDll : public ::testing::Test {
 protected:
  void SetUp() override {
    mapPlainGameImage(emu.process);
    writeCall(emu.process, vc::kHeadCameraEventSite, kGameRoutine);
    writeCall(emu.process, vc::kTextureEventSite, kGameRoutine);
  }

  LoadedModule load() { return loadLibrary(emu.process, emu.api, POVCAM_EMU_DLL); }

  std::set<std::string> called() const {
    const std::vector<std::string> names = emu.api.calledNames();
    return {names.begin(), names.end()};
  }

  GuestAddr callTarget(GuestAddr site) const { return site + 5 + emu.process.machine().readU32(site + 1); }

  TempFolder folder;
  EmulatedProcess emu{folder.path()};
};

TEST_F(PovcamDll, RunsItsStartUpAndDllMainAttachAndDetach) {
  const LoadedModule module = load();  // throws on an unimplemented import, a fault or a refused attach
  EXPECT_EQ(module.name, "povcam.dll");
  EXPECT_TRUE(detachModule(emu.process, module));
  EXPECT_EQ(emu.api.consoleOutput(), "");
  EXPECT_EQ(emu.api.debugOutput(), "");
}

TEST_F(PovcamDll, LoadsAtAnotherBaseThroughItsRelocations) {
  const PeImage image = PeImage::load(POVCAM_EMU_DLL);
  const GuestAddr base = image.preferredBase() == 0x62000000 ? 0x63000000 : 0x62000000;
  const LoadedModule module = mapImage(emu.process, image, "povcam.dll", emu.api.resolver(), base);
  ASSERT_EQ(module.base, base);
  EXPECT_TRUE(attachModule(emu.process, module));
  EXPECT_TRUE(detachModule(emu.process, module));
}

// Attaching binds the plugin's start to the texture set-up call and patches
// nothing else: one call instruction, written through VirtualProtect (the page
// is read and execute again afterwards) and flushed. (The load itself, which
// needs the game's routines, is run against the simulated game.)
TEST_F(PovcamDll, ItsAttachPatchesTheGameThroughVirtualProtectAndRestoresProtection) {
  std::vector<std::pair<GuestAddr, std::uint32_t>> flushedInGame;
  emu.api.setCodeFlushObserver([&](GuestAddr address, std::uint32_t size) {
    if (address >= kGameBase && address < kGameEnd) flushedInGame.emplace_back(address, size);
  });
  std::vector<std::uint8_t> before(kGameCodeEnd - kGameCodeBegin);
  emu.process.machine().read(kGameCodeBegin, before);
  load();

  EXPECT_EQ(flushedInGame, (std::vector<std::pair<GuestAddr, std::uint32_t>>{{vc::kTextureEventSite, 5}}));
  EXPECT_EQ(emu.process.machine().readU8(vc::kTextureEventSite), 0xE8);
  const MemoryInfo thunk = emu.process.query(callTarget(vc::kTextureEventSite));
  EXPECT_EQ(thunk.type, mem::Private);
  EXPECT_EQ(thunk.protect, page::ExecuteReadWrite);
  EXPECT_EQ(emu.process.machine().protection(vc::kTextureEventSite), page::ExecuteRead);
  const auto virtualProtect =
      std::find_if(emu.api.calls().begin(), emu.api.calls().end(),
                   [](const ImportCallCount& c) { return c.name == "KERNEL32.dll!VirtualProtect"; });
  ASSERT_NE(virtualProtect, emu.api.calls().end());
  EXPECT_EQ(virtualProtect->count, 2u) << "lifted once and put back once";

  // Every other byte of the code is as it was.
  std::vector<std::uint8_t> after(before.size());
  emu.process.machine().read(kGameCodeBegin, after);
  const GuestAddr site = vc::kTextureEventSite - kGameCodeBegin;
  std::copy_n(before.begin() + site, 5, after.begin() + site);
  EXPECT_TRUE(after == before);
}

TEST_F(PovcamDll, ImportsCalledByItsStartUpAreImplementedAndListed) {
  const PeImage image = PeImage::load(POVCAM_EMU_DLL);
  std::set<std::string> imported;
  for (const PeImport& import : image.imports()) imported.insert(import.dll + "!" + import.name);
  std::set<std::string> unimplemented;
  for (const PeImport& import : image.imports()) {
    if (!emu.api.implements(import.dll, import.name)) unimplemented.insert(import.dll + "!" + import.name);
  }
  const std::size_t implemented = imported.size() - unimplemented.size();

  const LoadedModule module = load();
  detachModule(emu.process, module);

  std::string listing;
  for (const ImportCallCount& call : emu.api.calls()) {
    listing += call.name + " x" + std::to_string(call.count) + "\n";
    EXPECT_TRUE(imported.count(call.name)) << call.name << " is not in the import table";
  }
  RecordProperty("imports_called", listing);
  RecordProperty("imports_total", static_cast<int>(imported.size()));
  RecordProperty("imports_implemented", static_cast<int>(implemented));
  std::string missing;
  for (const std::string& name : unimplemented) missing += " " + name;
  std::printf("imports in the table: %zu, implemented: %zu, left out:%s\ncalled by the start-up and attach:\n%s",
              imported.size(), implemented, missing.c_str(), listing.c_str());
  // Only what needs a second thread, another process or exception dispatch
  // is left out.
  for (const std::string& name : unimplemented) {
    EXPECT_TRUE(name.find("Thread") != std::string::npos || name.find("thread") != std::string::npos ||
                name == "KERNEL32.dll!OpenProcess" || name == "KERNEL32.dll!RaiseException" ||
                name == "msvcrt.dll!_wchdir")
        << name;
  }

  // The runtime's start-up and the plugin's load, as a static mingw DLL
  // does them: runtime initialisers, the threading runtime's TLS and
  // events, the heap, and the patching.
  for (const char* name :
       {"msvcrt.dll!_initterm", "KERNEL32.dll!TlsAlloc", "KERNEL32.dll!TlsSetValue", "KERNEL32.dll!CreateEventA",
        "msvcrt.dll!malloc", "msvcrt.dll!free", "KERNEL32.dll!VirtualAlloc", "KERNEL32.dll!VirtualProtect",
        "KERNEL32.dll!FlushInstructionCache", "msvcrt.dll!memcpy"}) {
    EXPECT_TRUE(called().count(name)) << name;
  }
}

}  // namespace
}  // namespace povcam::emu::test
