// povcam.dll itself, built from this tree with mingw-w64, loaded into an
// emulated game process whose executable range is a plain image (code pages
// read and execute, data read and write) with the two host calls the plugin
// binds its events to.

#include <gtest/gtest.h>

#include <algorithm>
#include <set>
#include <string>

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

    GuestAddr callTarget(GuestAddr site) const {
        return site + 5 + emu.process.machine().readU32(site + 1);
    }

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

TEST_F(PovcamDll, ItsLoadPatchesTheGameThroughVirtualProtectAndRestoresProtection) {
    load();
    // Five virtual-table slots now name one routine in memory the plugin
    // allocated for its thunks.
    const GuestAddr routine = emu.process.machine().readU32(vc::kPedPreRenderSlots[0]);
    for (GuestAddr slot : vc::kPedPreRenderSlots) EXPECT_EQ(emu.process.machine().readU32(slot), routine);
    const MemoryInfo thunks = emu.process.query(routine);
    EXPECT_EQ(thunks.type, mem::Private);
    EXPECT_EQ(thunks.protect, page::ExecuteReadWrite);
    // Call instructions at the redirected sites, into the same thunk memory;
    // the event sites now go through thunks too.
    std::vector<GuestAddr> sites{vc::kAimSite, vc::kColourCaptureSite, vc::kCameraUpdateSite,
                                 vc::kHeadCameraEventSite, vc::kTextureEventSite};
    sites.insert(sites.end(), vc::kColourSubstituteSites.begin(), vc::kColourSubstituteSites.end());
    for (GuestAddr site : sites) {
        SCOPED_TRACE(site);
        EXPECT_EQ(emu.process.machine().readU8(site), 0xE8);
        EXPECT_EQ(emu.process.query(callTarget(site)).allocationBase, thunks.allocationBase);
    }
    // Every page it wrote is read and execute again.
    for (GuestAddr site : sites) EXPECT_EQ(emu.process.machine().protection(site), page::ExecuteRead);
    for (GuestAddr slot : vc::kPedPreRenderSlots) EXPECT_EQ(emu.process.machine().protection(slot), page::ExecuteRead);
    EXPECT_EQ(emu.api.calls().end(),
              std::find_if(emu.api.calls().begin(), emu.api.calls().end(), [](const ImportCallCount& c) {
                  return c.name == "KERNEL32.dll!VirtualProtect" && c.count % 2 != 0;
              }));
}

TEST_F(PovcamDll, ImportsCalledByAFullLoadAreImplementedAndListed) {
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
    std::printf("imports in the table: %zu, implemented: %zu, left out:%s\ncalled by a load:\n%s", imported.size(),
                implemented, missing.c_str(), listing.c_str());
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
    for (const char* name : {"msvcrt.dll!_initterm", "KERNEL32.dll!TlsAlloc", "KERNEL32.dll!TlsSetValue",
                             "KERNEL32.dll!CreateEventA", "msvcrt.dll!malloc", "msvcrt.dll!free",
                             "KERNEL32.dll!VirtualAlloc", "KERNEL32.dll!VirtualProtect",
                             "KERNEL32.dll!FlushInstructionCache", "msvcrt.dll!memcpy"}) {
        EXPECT_TRUE(called().count(name)) << name;
    }
}

}  // namespace
}  // namespace povcam::emu::test
