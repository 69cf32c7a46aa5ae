// povcam.dll, built with mingw-w64, in the simulated game on the emulated
// CPU: its patches at load and in the first frame, its settings file, its menu
// keys, the head camera's code bytes, the imports a run calls, and the game it
// leaves when something is wrong. Each test has a fresh emulated process.

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdio>
#include <fstream>
#include <map>
#include <set>
#include <sstream>
#include <string>
#include <vector>

#include "emugame/emulated_target.h"
#include "emulated_test_support.h"
#include "hosts/sim/sim_host.h"
#include "host/vc10_addresses.h"
#include "sim/runner.h"
#include "sim/script.h"
#include "src/plugin.h"

namespace povcam::emugame::test {
namespace {

using Bytes = std::vector<std::uint8_t>;

Bytes slice(const vc::CodePatch& patch, bool on) {
  const auto& bytes = on ? patch.on : patch.off;
  return Bytes(bytes.begin(), bytes.begin() + patch.length);
}

std::string fileText(const Bytes& bytes) { return std::string(bytes.begin(), bytes.end()); }

std::size_t importCalls(const emu::Win32Api& api, const std::string& name) {
  for (const emu::ImportCallCount& call : api.calls()) {
    if (call.name == name) return call.count;
  }
  return 0;
}

// One expected patch: exact bytes, or (routine set) a call or slot naming a
// plugin routine, the same letter for the same routine.
struct ExpectedPatch {
  HostAddr address;
  Bytes bytes;
  char routine = 0;
};

TEST_F(EmulatedGameTest, PatchesAtLoadAndInTheFirstFrameAreThoseOfThePluginByteForByte) {
  loadPlugin();
  std::vector<ExpectedPatch> expected{{vc::kTextureEventSite, {}, 'T'}};
  ASSERT_EQ(game.patchLog().size(), 1u) << "attaching patches the texture set-up call only";

  game.runFrame();
  for (HostAddr slot : vc::kPedPreRenderSlots) expected.push_back({slot, {}, 'P'});
  expected.push_back({vc::kAimSite, {}, 'A'});
  expected.push_back({vc::kColourCaptureSite, {}, 'C'});
  for (HostAddr site : vc::kColourSubstituteSites) expected.push_back({site, {}, 'S'});
  expected.push_back({vc::kHeadCameraEventSite, {}, 'E'});
  expected.push_back({vc::kCameraUpdateSite, {}, 'U'});
  for (int image = 0; image < 16; ++image) {
    expected.push_back({vc::kBmpStreamType, {vc::kStreamMemory}});
    expected.push_back({vc::kBmpStreamType, {vc::kStreamFileName}});
  }
  expected.push_back({vc::kMouseCaptureSite, {}, 'M'});
  expected.push_back({vc::kFrameSite, {}, 'F'});
  expected.push_back({vc::kFontSpriteSite, {}, 'G'});
  // The aim wrapper in the first frame, the head camera off.
  expected.push_back({vc::kSpecialCodeDword, {0x24, 0xD9, 0xA0, 0x00}});
  expected.push_back({vc::kAimCodeDword, {0x64, 0x22, 0x02, 0x00}});

  const std::vector<simgame::PatchRecord>& log = game.patchLog();
  ASSERT_EQ(log.size(), expected.size());
  std::map<char, HostAddr> routines;
  for (std::size_t i = 0; i < log.size(); ++i) {
    SCOPED_TRACE(std::to_string(i) + " " + hexAddress(log[i].address));
    EXPECT_EQ(log[i].address, expected[i].address);
    if (expected[i].routine == 0) {
      EXPECT_EQ(log[i].bytes, expected[i].bytes);
      continue;
    }
    const bool slot = expected[i].routine == 'P';
    ASSERT_EQ(log[i].bytes.size(), slot ? 4u : 5u);
    if (!slot) {
      EXPECT_EQ(log[i].bytes[0], 0xE8);
    }
    const HostAddr routine = namedAddress(log[i]);
    EXPECT_TRUE(inDllThunks(routine)) << hexAddress(routine);
    EXPECT_EQ(game.process().query(routine).protect, emu::page::ExecuteReadWrite);
    const auto [known, added] = routines.emplace(expected[i].routine, routine);
    EXPECT_EQ(known->second, routine) << "one routine for every '" << expected[i].routine << "'";
  }
  std::set<HostAddr> distinct;
  for (const auto& [letter, routine] : routines) distinct.insert(routine);
  EXPECT_EQ(distinct.size(), routines.size()) << "each redirection has a routine of its own";

  // Each patch is what the memory holds now (the stream byte and the aim
  // dwords as the last of them left it), its page is read and execute again,
  // and it went through VirtualProtect lifted and put back.
  std::map<HostAddr, Bytes> last;
  for (const simgame::PatchRecord& patch : log) last[patch.address] = patch.bytes;
  for (const auto& [address, bytes] : last) {
    EXPECT_EQ(bytesAt(address, bytes.size()), bytes) << hexAddress(address);
    EXPECT_EQ(game.process().machine().protection(address), emu::page::ExecuteRead) << hexAddress(address);
  }
  EXPECT_EQ(importCalls(game.api(), "KERNEL32.dll!VirtualProtect"), 2 * log.size());

  // The plugin built into the native simulation makes the same list.
  SimHost host(folder.path("native"));
  Plugin plugin(host);
  plugin.attach();
  host.runFrame();
  EXPECT_EQ(comparePatchLists(host.patchLog(), log, inSimHostRoutines, inDllThunks), "");
}

// The game's memory in the emulated process refuses what the native one
// refuses, with the same reasons, and its heap hands out the same addresses.
TEST_F(EmulatedGameTest, TheGamesMemoryBehavesAsInTheNativeSimulation) {
  simgame::GameImage native;
  HostMemory& emulated = game.memory();
  struct Case {
    const char* what;
    HostAddr address;
    bool write;
    bool refused;
  };
  for (const Case& c :
       {Case{"below the image", 0x10, false, true}, Case{"past the image", simgame::kImageRegion.end, true, true},
        Case{"past the objects", simgame::kObjectRegion.end - 2, false, true},
        Case{"code", simgame::kReadOnlyRegion.begin + 0x100, true, true},
        Case{"a virtual table", vc::kPedPreRenderSlots[0], true, true}, Case{"data", vc::kCamera, true, false},
        Case{"an object", simgame::kCharacter, true, false}}) {
    SCOPED_TRACE(c.what);
    std::string nativeError;
    std::string emulatedError;
    std::array<std::uint8_t, 4> bytes{1, 2, 3, 4};
    try {
      c.write ? native.writeBytes(c.address, bytes) : native.readBytes(c.address, bytes);
    } catch (const std::exception& error) {
      nativeError = error.what();
    }
    try {
      c.write ? emulated.writeBytes(c.address, bytes) : emulated.readBytes(c.address, bytes);
    } catch (const std::exception& error) {
      emulatedError = error.what();
    }
    EXPECT_EQ(emulatedError, nativeError);
    EXPECT_EQ(!emulatedError.empty(), c.refused) << emulatedError;
  }
  EXPECT_THROW(emulated.readDword(0x10), std::out_of_range);
  EXPECT_THROW(emulated.writeByte(simgame::kReadOnlyRegion.begin, 0), std::logic_error);

  // Allocations: the same addresses, zero-filled and writable throughout,
  // across the heap's mapped steps.
  for (std::size_t size : {std::size_t{1}, std::size_t{40}, std::size_t{0x180000}, std::size_t{16}, std::size_t{0}}) {
    const HostAddr address = emulated.allocate(size);
    EXPECT_EQ(address, native.allocate(size)) << size;
    const std::size_t last = std::max<std::size_t>(size, 1) - 1;
    EXPECT_EQ(emulated.readByte(static_cast<HostAddr>(address + last)), 0);
    emulated.writeByte(static_cast<HostAddr>(address + last), 0x5A);
    EXPECT_EQ(emulated.readByte(static_cast<HostAddr>(address + last)), 0x5A);
  }
}

// Code of the game that the simulated game does not answer stops the run
// where the guest got to, instead of running on through empty memory.
TEST_F(EmulatedGameTest, AnUnansweredGameAddressStopsTheRunAtOnce) {
  EXPECT_THROW(game.process().call(0x500000, emu::CallConv::Cdecl, {}), emu::EmulationError);
  EXPECT_EQ(game.process().call(vc::kPadUpdate, emu::CallConv::Cdecl, {}).eax, 0u) << "an answered routine returns";
}

TEST(EmulatedSettingsFile, AfterTheFirstFrame) {
  Bytes shortFile(10, 0xAB);
  Bytes afterShort(1320, 0);
  std::fill_n(afterShort.begin(), 10, std::uint8_t{0xAB});
  Bytes longFile(1400);
  for (std::size_t i = 0; i < longFile.size(); ++i) longFile[i] = static_cast<std::uint8_t>(i * 7);
  const Bytes longCut(longFile.begin(), longFile.begin() + 1320);
  struct Case {
    const char* what;
    std::optional<Bytes> before;
    Bytes after;
  };
  const Case cases[] = {
      {"no file: the defaults", std::nullopt, povcam::test::defaultSettingsFile()},
      {"10 bytes: they start the record, the rest is zero", shortFile, afterShort},
      {"1400 bytes: the first 1320 are the record", longFile, longCut},
      {"1320 bytes: kept as they are, reserved bytes included", longCut, longCut},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    TempFolder folder;
    if (c.before) folder.writeFile("povcam.cfg", *c.before);
    EmulatedGame game(folder.dir_);
    game.loadPlugin(POVCAM_EMU_DLL);
    game.startGame();
    EXPECT_EQ(folder.readFile("povcam.cfg"), c.before.value_or(Bytes{})) << "nothing is read or written at load";
    game.runFrame();
    EXPECT_EQ(folder.readFile("povcam.cfg"), c.after);
    game.runFrame();
    EXPECT_EQ(folder.readFile("povcam.cfg"), c.after);
    EXPECT_FALSE(folder.exists("povcam.cfg.tmp"));
    EXPECT_FALSE(folder.exists("povcam.log"));
  }
}

TEST_F(EmulatedGameTest, TheMenuKeyPairTogglesTheMenuOncePerPressAndTakesTheMouse) {
  loadPlugin();
  struct Step {
    std::set<int> keys;
    bool open;
  };
  const Step steps[] = {{{}, false},     {{0x12, 0x42}, true},  {{0x12, 0x42}, true},  {{0x12, 0x42}, true},
                        {{0x12}, true},  {{0x12, 0x42}, false}, {{0x42, 0x12}, false}, {{}, false},
                        {{0x42}, false}, {{0x42, 0x12}, true},  {{0x41, 0x12}, true}};
  int frame = 0;
  bool wasOpen = false;
  for (const Step& step : steps) {
    ++frame;
    game.game().keysDown = step.keys;
    game.game().mouse = {1, 0, 0, 0, 0, 0, 0, 0, 0x00, 0x00, 0x20, 0x41, 0x00, 0x00, 0xA0, 0xC0};  // 10, -5
    game.runFrame();
    EXPECT_EQ(game.snapshot().menuOpen != 0, step.open) << "frame " << frame;
    // The game sees the mouse only while the menu is closed (the mouse is
    // read at the start of a frame, the keys at its end).
    const Bytes seen = bytesAt(vc::kMouseState, vc::kMouseStateSize);
    const Bytes expectedSeen = wasOpen ? Bytes(16, 0) : Bytes(game.game().mouse.begin(), game.game().mouse.end());
    EXPECT_EQ(seen, expectedSeen) << "frame " << frame;
    wasOpen = step.open;
  }
  EXPECT_GT(game.snapshot().cursorX, 310.0f) << "the menu's cursor followed the captured mouse";
}

TEST_F(EmulatedGameTest, AMenuKeyOf0x80OrAboveNeverOpensTheMenu) {
  loadPlugin();
  for (int key : {0x80, 0x90, 0xA4, 0xFE}) {
    SCOPED_TRACE(key);
    Bytes settings = povcam::test::defaultSettingsFile();
    settings[1316] = static_cast<std::uint8_t>(key);
    for (int frame = 0; frame < 3; ++frame) {
      folder.writeFile("povcam.cfg", settings);
      // The code itself, and the code the sign extension makes of it
      // (which is no key), held down.
      game.game().keysDown = {key, key & 0x7F, 0x42};
      game.runFrame();
      EXPECT_EQ(game.snapshot().menuOpen, 0);
    }
    EXPECT_EQ(folder.readFile("povcam.cfg")[1316], key) << "the key stays as stored";
  }
  // The same settings with a key below 0x80 open it.
  Bytes settings = povcam::test::defaultSettingsFile();
  settings[1316] = 0x7F;
  folder.writeFile("povcam.cfg", settings);
  game.game().keysDown = {0x7F, 0x42};
  game.runFrame();
  EXPECT_EQ(game.snapshot().menuOpen, 1);
}

TEST_F(EmulatedGameTest, TheHeadCameraOnAndOffRestoresEveryPatchedByte) {
  loadPlugin();
  game.runFrame();
  const Bytes loadedCode = region(simgame::kReadOnlyRegion);
  const float floatA = game.memory().readFloat(vc::kLookFloatA);
  const float floatB = game.memory().readFloat(vc::kLookFloatB);
  auto expectPatches = [&](bool on, bool lookOn) {
    for (const vc::CodePatch& patch : vc::kHeadCameraPatches) {
      EXPECT_EQ(bytesAt(patch.address, patch.length), slice(patch, on)) << hexAddress(patch.address);
      EXPECT_EQ(game.process().machine().protection(patch.address), emu::page::ExecuteRead);
    }
    for (const vc::CodePatch& patch : vc::kLookPatches) {
      EXPECT_EQ(bytesAt(patch.address, patch.length), slice(patch, lookOn)) << hexAddress(patch.address);
    }
    EXPECT_EQ(game.memory().readFloat(vc::kLookFloatA), on ? 0.5f : floatA);
    EXPECT_EQ(game.memory().readFloat(vc::kLookFloatB), on ? 0.5f : floatB);
  };
  const HostAddr camera = vc::kCamera;
  for (int round = 0; round < 2; ++round) {
    SCOPED_TRACE(round);
    // On foot: standing still, sub-mode 1 with the look patch on.
    game.memory().writeWord(camera + vc::camera::kOnFootView, 1);
    game.runFrame();
    EXPECT_EQ(game.snapshot().cameraActive, 1);
    EXPECT_EQ(game.snapshot().cameraMode, 1);
    expectPatches(true, true);
    game.memory().writeWord(camera + vc::camera::kOnFootView, 0);
    game.runFrame();
    EXPECT_EQ(game.snapshot().cameraActive, 0);
    expectPatches(false, false);
    EXPECT_TRUE(region(simgame::kReadOnlyRegion) == loadedCode) << "a code byte was left changed";

    // In a vehicle: the view float at 0 switches it on and, again, off.
    simgame::setInVehicle(game.memory(), true);
    game.memory().writeFloat(camera + vc::camera::kVehicleView, 0.0f);
    game.runFrame();
    EXPECT_EQ(game.snapshot().cameraActive, 1);
    EXPECT_EQ(game.snapshot().cameraMode, 3);
    expectPatches(true, false);
    game.memory().writeFloat(camera + vc::camera::kVehicleView, 0.0f);
    game.runFrame();
    EXPECT_EQ(game.snapshot().cameraActive, 0);
    expectPatches(false, false);
    EXPECT_TRUE(region(simgame::kReadOnlyRegion) == loadedCode) << "a code byte was left changed";
    simgame::setInVehicle(game.memory(), false);
  }
}

TEST(EmulatedGameFaults, ASettingsFileThatCannotBeOpenedLeavesTheDefaultsInForceAndWritesNothing) {
  TempFolder folder;
  std::filesystem::create_directory(folder.path("povcam.cfg"));
  EmulatedGame game(folder.dir_);
  game.loadPlugin(POVCAM_EMU_DLL);
  game.game().keysDown = {0x12, 0x42};
  game.runFrame();
  EXPECT_EQ(game.snapshot().menuOpen, 1) << "the default menu keys";
  game.game().keysDown.clear();
  game.memory().writeWord(vc::kCamera + vc::camera::kOnFootView, 1);
  for (int frame = 0; frame < 3; ++frame) game.runFrame();
  EXPECT_EQ(game.snapshot().cameraActive, 1);
  EXPECT_EQ(game.memory().readFloat(vc::kFieldOfView), 100.0f) << "the default field of view";
  EXPECT_EQ(game.memory().readFloat(simgame::kRenderCamera + vc::kRenderCameraNear), 0.03f);

  // Nothing was written, and the plugin stays silent.
  EXPECT_TRUE(std::filesystem::is_directory(folder.path("povcam.cfg")));
  EXPECT_TRUE(std::filesystem::is_empty(folder.path("povcam.cfg")));
  const auto entries = std::distance(std::filesystem::directory_iterator(folder.dir_), {});
  EXPECT_EQ(entries, 1) << "no other file was made";
}

// A game whose bytes differ from the 1.0 executable's at a call the plugin
// binds an event to (an indirect call where 1.0 has a direct one): the plugin
// does not start, every byte it patched is put back, the reason is in
// povcam.log, and the game runs its frames unpatched.
TEST(EmulatedGameFaults, AnotherBytePatternAtABoundCallLeavesTheGameUnpatchedAndSaysWhy) {
  constexpr HostAddr kPointerCell = 0xA20000;  // game data nothing else uses
  struct Case {
    HostAddr site;
    HostAddr target;
    const char* log;
  };
  const Case cases[] = {
      {vc::kHeadCameraEventSite, simgame::kWorldProcess,
       "povcam: could not start, the game was left unchanged: event site holds no call instruction\n"},
      {vc::kTextureEventSite, simgame::kRendererSetup,
       "povcam: could not attach: event site holds no call instruction\n"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(hexAddress(c.site));
    TempFolder folder;
    EmulatedGame game(folder.dir_);
    game.memory().writeDword(kPointerCell, c.target);
    const Bytes indirectCall{0xFF, 0x15, 0x00, 0x00, 0xA2, 0x00};  // call dword ptr [0xA20000]
    game.memory().writeCode(c.site, indirectCall);
    std::vector<std::uint8_t> code(simgame::kReadOnlyRegion.end - simgame::kReadOnlyRegion.begin);
    game.process().machine().read(simgame::kReadOnlyRegion.begin, code);

    game.loadPlugin(POVCAM_EMU_DLL);
    game.game().keysDown = {0x12, 0x42};
    for (int frame = 0; frame < 3; ++frame) game.runFrame();

    std::vector<std::uint8_t> after(code.size());
    game.process().machine().read(simgame::kReadOnlyRegion.begin, after);
    EXPECT_TRUE(after == code) << "a byte of the game's code was left changed";
    EXPECT_EQ(fileText(folder.readFile("povcam.log")), c.log);
    EXPECT_FALSE(folder.exists("povcam.cfg")) << "the plugin never ran a frame";
    EXPECT_EQ(game.snapshot().menuOpen, 0);
    EXPECT_EQ(game.callCount(vc::kFrameRender), 3u);
    EXPECT_EQ(game.callCount(vc::kCameraUpdate), 3u);
    EXPECT_EQ(game.callCount(vc::kPedPreRender), 3u * simgame::peds().size());
    EXPECT_EQ(game.callCount(c.target), c.site == vc::kTextureEventSite ? 1u : 3u);
  }
}

// The imports that a whole scripted run calls (the menu, the head camera on
// foot and in a vehicle): each is in the DLL's import table and implemented;
// the list is printed and recorded with the test.
TEST(EmulatedRun, TheImportsAFullRunCallsAreImplementedAndListed) {
  std::ifstream in(std::string(POVCAM_EXAMPLE_SCRIPTS) + "/menu_and_head_camera.json");
  std::stringstream text;
  text << in.rdbuf();
  TempFolder folder;
  EmulatedTarget target(folder.dir_, POVCAM_EMU_DLL);
  sim::runScript(target, sim::parseScript(text.str()));

  const emu::PeImage image = emu::PeImage::load(POVCAM_EMU_DLL);
  std::set<std::string> imported;
  for (const emu::PeImport& import : image.imports()) imported.insert(import.dll + "!" + import.name);
  const emu::Win32Api& api = target.emulated().api();
  std::string listing;
  for (const emu::ImportCallCount& call : api.calls()) {
    listing += call.name + " x" + std::to_string(call.count) + "\n";
    EXPECT_TRUE(imported.count(call.name)) << call.name;
  }
  RecordProperty("imports_called", listing);
  std::printf("imports a full run calls (%zu of %zu):\n%s", api.calls().size(), imported.size(), listing.c_str());
  // The file calls of the settings file every frame, the key state and the
  // patching.
  for (const char* name :
       {"msvcrt.dll!fopen", "msvcrt.dll!fread", "msvcrt.dll!fwrite", "msvcrt.dll!fclose", "KERNEL32.dll!MoveFileExW",
        "USER32.dll!GetKeyState", "KERNEL32.dll!VirtualProtect", "KERNEL32.dll!FlushInstructionCache"}) {
    EXPECT_GT(importCalls(api, name), 0u) << name;
  }
  EXPECT_GE(importCalls(api, "USER32.dll!GetKeyState"), 2u * 87u) << "both menu keys every frame";
}

}  // namespace
}  // namespace povcam::emugame::test
