// The emulated process against a test DLL of our own (fixture/fixture_dll.cpp,
// built with mingw-w64 like povcam.dll): what a real plugin relies on, one
// behaviour per test, each in a fresh process.

#include <gtest/gtest.h>

#include <cmath>
#include <fstream>
#include <map>
#include <utility>
#include <vector>
#include <sstream>
#include <string>

#include "emu_test_support.h"

namespace povcam::emu::test {
namespace {

// Routines and call sites in the plain game image's code range.
constexpr GuestAddr kCdeclRoutine = 0x00401100;
// Each address below lies in the code range that mapPlainGameImage maps execute-read, so guest
// code can be written there and calls into it are held to that protection.
constexpr GuestAddr kStdcallRoutine = 0x00401200;
constexpr GuestAddr kThiscallRoutine = 0x00401300;
constexpr GuestAddr kDoubleRoutine = 0x00401400;
constexpr GuestAddr kGuestRoutine = 0x00401500;
constexpr GuestAddr kCallSite = 0x00401800;
constexpr GuestAddr kSiteRoutine = 0x00401900;
constexpr GuestAddr kGameData = 0x00800000;

// Each test gets a fresh temporary folder, a fresh process whose Win32 layer treats that folder as
// C:\GAME, and the fixture DLL loaded into it.
class FixtureDll : public ::testing::Test {
 protected:
  void SetUp() override {
    // The game range is mapped before the DLL loads, so the routine addresses, data address and
    // protections used by the tests exist from the first call.
    mapPlainGameImage(emu.process);
    module = loadLibrary(emu.process, emu.api, POVCAM_EMU_FIXTURE_DLL);
  }

  // Calls resolve the export by name on every use; exportAddress is asked for names the fixture
  // exports.
  GuestAddr fn(const char* name) const { return module.exportAddress(name); }
  std::uint32_t call(const char* name, std::initializer_list<std::uint32_t> args) {
    // Every export is entered as cdecl and only eax of the returned register state is kept, so
    // 64-bit or floating results need callFloat.
    return emu.process.call(fn(name), CallConv::Cdecl, args).eax;
  }
  double callFloat(const char* name, std::initializer_list<std::uint32_t> args) {
    // callFloat reads the result the routine leaves on the x87 stack, which is how both float and
    // double returns come back.
    return emu.process.callFloat(fn(name), CallConv::Cdecl, args);
  }
  // A zero-terminated copy of `text` in guest memory.
  GuestAddr guestString(const std::string& text) {
    // One byte more than the text for the terminating zero pushed below.
    const GuestAddr address = emu.process.heapAllocate(static_cast<std::uint32_t>(text.size() + 1));
    std::vector<std::uint8_t> bytes(text.begin(), text.end());
    bytes.push_back(0);
    emu.process.machine().write(address, bytes);
    return address;
  }
  std::string readGuestString(GuestAddr address) const {
    std::string text;
    // Reads until a zero byte with no length bound, so the address must point at a terminated
    // string.
    for (std::uint8_t c; (c = emu.process.machine().readU8(address)) != 0; ++address)
      text.push_back(static_cast<char>(c));
    return text;
  }
  std::string hostFile(const std::string& name) const {
    // Reads the file from the host side of the temporary folder in binary mode, so the exact bytes
    // are compared, including any carriage returns added by the guest's text mode.
    std::ifstream in(folder.path() / name, std::ios::binary);
    std::stringstream content;
    content << in.rdbuf();
    return content.str();
  }
  // Guest code written into the game image (loader rights).
  void writeCode(GuestAddr address, std::vector<std::uint8_t> code) { emu.process.machine().write(address, code); }

  // Declared before emu so it is constructed first and destroyed last: emu's Win32 layer is built
  // over this path and the folder outlives the process using it.
  TempFolder folder;
  EmulatedProcess emu{folder.path()};
  LoadedModule module;
};

// A double argument takes two 32-bit stack slots; lowWord and highWord give the halves in the
// order they are pushed, low word first (3.0 is passed as lowWord(3.0), highWord(3.0)).
std::uint32_t lowWord(double value) {
  std::uint64_t bits;
  std::memcpy(&bits, &value, sizeof bits);
  return static_cast<std::uint32_t>(bits);
}

std::uint32_t highWord(double value) {
  std::uint64_t bits;
  std::memcpy(&bits, &value, sizeof bits);
  return static_cast<std::uint32_t>(bits >> 32);
}

TEST_F(FixtureDll, TlsCallbacksRunBeforeStaticConstructionAndDllMainOnAttachAndFirstOnDetach) {
  // The fixture records one letter per event in a guest string and returns its address; upper case
  // marks attach events in order TLS callback, static construction, DllMain.
  const GuestAddr events = call("fixture_events", {});
  EXPECT_EQ(readGuestString(events), "TCM");
  // Detaching appends to the same guest string, so the earlier address still reads the full log.
  ASSERT_TRUE(detachModule(emu.process, module));
  // The runtime's own entry calls DllMain, then runs the static destructors.
  EXPECT_EQ(readGuestString(events), "TCMtmc");
}

TEST_F(FixtureDll, PointersAreRelocatedWhenTheImageMovesOffItsBase) {
  const PeImage image = PeImage::load(POVCAM_EMU_FIXTURE_DLL);
  // Two offsets from the preferred base, each loaded into a separate process and folder so the
  // fixture's own module does not overlap the moved one.
  for (const GuestAddr shift : {0x01000000u, 0x02340000u}) {
    SCOPED_TRACE(shift);
    TempFolder otherFolder;
    EmulatedProcess other(otherFolder.path());
    const LoadedModule moved =
        mapImage(other.process, image, "emu_fixture.dll", other.api.resolver(), image.preferredBase() + shift);
    // attachModule runs the moved image's initialisation, so the constructors and TLS callbacks
    // run on relocated pointers too.
    ASSERT_TRUE(attachModule(other.process, moved));
    const auto callMoved = [&](const char* name, std::initializer_list<std::uint32_t> args) {
      return other.process.call(moved.exportAddress(name), CallConv::Cdecl, args).eax;
    };
    const GuestAddr slot = callMoved("fixture_pointer_slot", {});
    const GuestAddr value = callMoved("fixture_value_address", {});
    // The value's address must lie inside the moved image, not at its preferred place.
    EXPECT_GE(value, moved.base);
    EXPECT_LT(value, moved.base + moved.size);
    // The slot holds an absolute pointer; it equals the moved address only if base relocations
    // were applied.
    EXPECT_EQ(other.process.machine().readU32(slot), value);
    EXPECT_EQ(callMoved("fixture_relocated_value", {}), 1234u);
    // A virtual call reaches its target through a table of absolute addresses, which also must be
    // relocated.
    EXPECT_EQ(callMoved("fixture_virtual_sides", {0}), 3u);
    EXPECT_EQ(callMoved("fixture_virtual_sides", {1}), 4u);
  }
}

TEST_F(FixtureDll, CxxExceptionsAreThrownAndCaughtThroughTheUnwinder) {
  struct Case {
    std::int32_t n;
    std::int32_t result;
  };
  // The two negative cases expect the length of the caught message, e.g. "negative -5" is 11
  // characters long.
  const Case cases[] = {
      {0, 7},                                                              // nothing thrown
      {-5, static_cast<std::int32_t>(std::string("negative -5").size())},  // through four frames
      {-123, static_cast<std::int32_t>(std::string("negative -123").size())},
      {3, -2},  // std::out_of_range from the library
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.n);
    // The fixture counts destroyed guards; the difference before and after each call isolates that
    // call's unwinding.
    const std::uint32_t before = call("fixture_unwound", {});
    EXPECT_EQ(static_cast<std::int32_t>(call("fixture_exception", {static_cast<std::uint32_t>(c.n)})), c.result);
    // Each of the four frames a runtime_error crosses destroys its guard.
    EXPECT_EQ(call("fixture_unwound", {}) - before, c.n < 0 ? 4u : 0u);
  }
}

TEST_F(FixtureDll, FloatAndDoubleResultsComeBackOnTheX87Stack) {
  // Twenty in a row: each result must be popped, or the x87 stack would
  // overflow after eight and give NaN.
  for (int i = 0; i < 20; ++i) {
    // With i = 19 the second factor is -23, so the expected product is 1.5 * -23 = -34.5.
    EXPECT_FLOAT_EQ(static_cast<float>(callFloat("fixture_scale", {floatBits(1.5f), floatBits(-4.0f - i)})),
                    1.5f * (-4.0f - i));
  }
  // Each double is split into two words: hypot(3, 4) = 5.
  EXPECT_DOUBLE_EQ(callFloat("fixture_hypot", {lowWord(3.0), highWord(3.0), lowWord(4.0), highWord(4.0)}), 5.0);
  // Eight floats, 32 bytes: the first vector at vectors and the second 16 bytes on.
  const GuestAddr vectors = emu.process.heapAllocate(32);
  const float values[8] = {1, 2, 3, 4, 5, 6, 7, 8};
  std::vector<std::uint8_t> bytes(sizeof values);
  std::memcpy(bytes.data(), values, sizeof values);
  emu.process.machine().write(vectors, bytes);
  // (1,2,3,4)·(5,6,7,8) = 5 + 12 + 21 + 32 = 70, computed through SSE instructions.
  EXPECT_FLOAT_EQ(static_cast<float>(callFloat("fixture_sse_dot4", {vectors, vectors + 16})), 70.0f);
}

TEST_F(FixtureDll, TheThreadStartsWithWindowsFloatingPointControl) {
  // The fixture reads the x87 control word and MXCSR as the thread starts; the expected values are
  // the ones a Windows thread starts with.
  EXPECT_EQ(call("fixture_fpu_control_word", {}), 0x27Fu);
  EXPECT_EQ(call("fixture_mxcsr", {}), 0x1F80u);
}

TEST_F(FixtureDll, InterceptedGameRoutinesAnswerByTheirCallingConvention) {
  // Each intercept is given its argument count; with the stdcall one, the emulator pops the
  // arguments for the routine.
  emu.process.intercept(kCdeclRoutine, "cdecl add", CallConv::Cdecl, 2,
                        [](NativeCall& c) { return NativeResult::integer(c.arg(0) + 100 * c.arg(1)); });
  emu.process.intercept(kStdcallRoutine, "stdcall sub", CallConv::Stdcall, 2,
                        [](NativeCall& c) { return NativeResult::integer(c.arg(0) - c.arg(1)); });
  std::uint32_t seenObject = 0;
  // For thiscall the object arrives as arg(0) and the declared arguments follow, so the float is
  // arg(1).
  emu.process.intercept(kThiscallRoutine, "thiscall scale", CallConv::Thiscall, 2, [&seenObject](NativeCall& c) {
    seenObject = c.arg(0);
    return NativeResult::x87(static_cast<double>(c.floatArg(1)) * 3.0);
  });
  emu.process.intercept(kDoubleRoutine, "cdecl double", CallConv::Cdecl, 2, [](NativeCall& c) {
    // The double arrives as two stack words, low word in arg(0) and high word in arg(1), and is
    // put back together here.
    const std::uint64_t bits = (std::uint64_t{c.arg(1)} << 32) | c.arg(0);
    double value;
    std::memcpy(&value, &bits, sizeof value);
    return NativeResult::x87(value * 2.0);
  });

  // 3 + 100 * 4 = 403.
  EXPECT_EQ(call("fixture_call_cdecl", {kCdeclRoutine, 3, 4}), 403u);
  // 10 - 3 = 7.
  EXPECT_EQ(call("fixture_call_stdcall", {kStdcallRoutine, 10, 3}), 7u);
  // A thousand stdcall calls from optimised code: the routine must pop its
  // arguments or the caller's stack drifts.
  EXPECT_EQ(call("fixture_call_stdcall_loop", {kStdcallRoutine, 1000}), 498500u);
  // 2.5 * 3.0 = 7.5, returned through the x87 stack and read back as float.
  EXPECT_FLOAT_EQ(
      static_cast<float>(callFloat("fixture_call_thiscall_float", {kThiscallRoutine, 0xABCD1234, floatBits(2.5f)})),
      7.5f);
  // The object pointer passed by the fixture reached the intercept unchanged.
  EXPECT_EQ(seenObject, 0xABCD1234u);
  EXPECT_DOUBLE_EQ(callFloat("fixture_call_cdecl_double", {kDoubleRoutine, lowWord(1.25), highWord(1.25)}), 3.0);
}

TEST_F(FixtureDll, AnInterceptAddedAfterTheCodeRanTakesOver) {
  writeCode(kGuestRoutine, {0xB8, 11, 0, 0, 0, 0xC3});  // mov eax, 11; ret
  // The guest bytes run as written, answering 11.
  EXPECT_EQ(call("fixture_call_cdecl", {kGuestRoutine, 0, 0}), 11u);
  emu.process.intercept(kGuestRoutine, "late", CallConv::Cdecl, 2,
                        [](NativeCall&) { return NativeResult::integer(22); });
  // After intercept is added at an address that already ran, the next call runs the host routine
  // instead.
  EXPECT_EQ(call("fixture_call_cdecl", {kGuestRoutine, 0, 0}), 22u);
}

TEST_F(FixtureDll, HostWritesIntoCodeThatAlreadyRanAreSeen) {
  writeCode(kGuestRoutine, {0xB8, 1, 0, 0, 0, 0xC3});  // mov eax, 1; ret
  EXPECT_EQ(emu.process.call(kGuestRoutine, CallConv::Cdecl, {}).eax, 1u);
  // Changes the immediate of mov eax, 1 to 2; the second call must see it, not an earlier decoding
  // of the bytes.
  emu.process.machine().writeU8(kGuestRoutine + 1, 2);
  EXPECT_EQ(emu.process.call(kGuestRoutine, CallConv::Cdecl, {}).eax, 2u);
}

TEST_F(FixtureDll, WritesAreHeldToPageProtection) {
  const GuestAddr code = 0x00401700;
  // Four 0x90 bytes as the copy source, so a write that goes through leaves 0x90 at the target.
  const GuestAddr source = guestString("\x90\x90\x90\x90");
  struct Case {
    const char* what;
    const char* routine;
    GuestAddr address;
    bool faults;
    bool mapped;
  };
  const Case cases[] = {
      {"guest store into code", "fixture_poke", code, true, true},
      {"guest store into the headers", "fixture_poke", kGameBase + 0x10, true, true},
      {"guest store into unmapped memory", "fixture_poke", 0x00001000, true, false},
      {"guest store into data", "fixture_poke", kGameData, false, true},
      {"runtime memcpy into code", "fixture_copy", code + 8, true, true},
      {"runtime memcpy into data", "fixture_copy", kGameData + 8, false, true},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    // Protection violations reach the host as a GuestFault thrown out of call.
    try {
      if (std::string(c.routine) == "fixture_poke") {
        call(c.routine, {c.address, 0x90});
      } else {
        call(c.routine, {c.address, source, 4});
      }
      // Reaching here means no fault, which only the data cases expect.
      EXPECT_FALSE(c.faults);
      EXPECT_EQ(emu.process.machine().readU8(c.address), 0x90);
    } catch (const GuestFault& fault) {
      EXPECT_TRUE(c.faults) << fault.what();
      // Each fault must be a write at exactly the target address, and mapped tells a protection
      // fault from a write to unmapped memory.
      EXPECT_EQ(fault.kind(), GuestFault::Kind::Write);
      EXPECT_EQ(fault.address(), c.address);
      EXPECT_EQ(fault.mapped(), c.mapped);
      if (c.mapped) {
        // A refused write leaves the mapped byte as it was, zero in the fresh image.
        EXPECT_EQ(emu.process.machine().readU8(c.address), 0x00);
      }
    }
  }
  // With the page made writable first, the write goes through and the
  // protection is put back.
  EXPECT_EQ(call("fixture_protect_and_write", {code, 0xC3}), page::ExecuteRead);
  EXPECT_EQ(emu.process.machine().readU8(code), 0xC3);
  EXPECT_EQ(emu.process.machine().protection(code), page::ExecuteRead);
}

TEST_F(FixtureDll, ACallSiteRunsWhereverThePatchedBytesSendIt) {
  emu.process.intercept(kSiteRoutine, "game routine", CallConv::Cdecl, 2,
                        [](NativeCall& c) { return NativeResult::integer(c.arg(0) + c.arg(1)); });
  // Before the patch, the site calls the intercept: 4 + 2 = 6.
  writeCall(emu.process, kCallSite, kSiteRoutine);
  EXPECT_EQ(emu.process.callThroughSite(kCallSite, CallConv::Cdecl, {4, 2}).eax, 6u);
  // The plugin's way: page made writable, the runtime's memcpy, protection
  // restored, instruction cache flushed; the flush is seen with its range,
  // once the new bytes are in place.
  std::vector<std::pair<GuestAddr, std::uint32_t>> flushed;
  std::uint8_t opcodeAtFlush = 0;
  // The observer is called from the instruction cache flush; reading the opcode there shows
  // whether the bytes were written before the flush.
  emu.api.setCodeFlushObserver([&](GuestAddr address, std::uint32_t size) {
    flushed.emplace_back(address, size);
    opcodeAtFlush = emu.process.machine().readU8(address);
  });
  const GuestAddr target = call("fixture_site_target", {});
  // fixture_make_call returns ExecuteRead, the same protection the code page reports after a
  // restore.
  EXPECT_EQ(call("fixture_make_call", {kCallSite, target}), page::ExecuteRead);
  // Exactly one flush, covering the five bytes of the call instruction at the site.
  EXPECT_EQ(flushed, (std::vector<std::pair<GuestAddr, std::uint32_t>>{{kCallSite, 5}}));
  EXPECT_EQ(opcodeAtFlush, 0xE8);
  // The displacement is relative to the end of the five-byte instruction, as writeCall encodes it.
  EXPECT_EQ(emu.process.machine().readU32(kCallSite + 1), target - (kCallSite + 5));
  // The plugin's target answers 42 for (4, 2).
  EXPECT_EQ(emu.process.callThroughSite(kCallSite, CallConv::Cdecl, {4, 2}).eax, 42u);
  // A caller that expects the callee to pop its arguments is told it did not.
  EXPECT_THROW(emu.process.callThroughSite(kCallSite, CallConv::Stdcall, {4, 2}), EmulationError);
}

TEST_F(FixtureDll, AGameRoutineCanReachThePluginThroughACallSiteWhileThePluginWaitsForIt) {
  // The plugin calls a game routine, which calls back into the plugin
  // through another patched call site (a frame routine drawing queued text).
  writeCall(emu.process, kCallSite, call("fixture_site_target", {}));
  emu.process.intercept(kCdeclRoutine, "draws through a site", CallConv::Cdecl, 2, [this](NativeCall& c) {
    // The host re-enters the guest while the outer guest call is still running; the inner call
    // must return to here and leave the outer frame intact.
    const std::uint32_t inner = emu.process.callThroughSite(kCallSite, CallConv::Cdecl, {c.arg(0), c.arg(1)}).eax;
    return NativeResult::integer(inner + 1000);
  });
  // Three rounds show the nested entry leaves nothing behind; round 0 gives 10 * 4 + 2 = 42, plus
  // 1000.
  for (std::uint32_t round = 0; round < 3; ++round) {
    EXPECT_EQ(call("fixture_call_cdecl", {kCdeclRoutine, 4 + round, 2}), 1000u + 10 * (4 + round) + 2);
  }
}

TEST_F(FixtureDll, VirtualAllocAndVirtualQueryAnswerAsWindows) {
  // A block allocated by the fixture and asked for as executable code; zero means allocation
  // failed.
  const GuestAddr block = call("fixture_allocate_code", {});
  ASSERT_NE(block, 0u);
  // Windows places VirtualAlloc reservations on 64 KiB boundaries.
  EXPECT_EQ(block % 0x10000, 0u);
  EXPECT_EQ(call("fixture_query_protection", {block}), page::ExecuteReadWrite);
  EXPECT_EQ(call("fixture_query_protection", {kGameCodeBegin}), page::ExecuteRead);
  EXPECT_EQ(call("fixture_query_protection", {kGameData}), page::ReadWrite);
  // The module base holds the DLL's headers, mapped read-only.
  EXPECT_EQ(call("fixture_query_protection", {module.base}), page::ReadOnly);
}

TEST_F(FixtureDll, HeapAndThreadLocalsWorkUnderLoad) {
  std::uint32_t expected = 0;
  for (int r = 0; r < 30; ++r) {
    // Expected sum per round: i + r over 0..49, plus key times (50 - key + 6) / 7, the count of i
    // in 0..49 with i % 7 == key, e.g. 8 for key 0 and 7 for key 1.
    for (int i = 0; i < 50; ++i) expected += static_cast<std::uint32_t>(i + r);
    for (int key = 0; key < 7; ++key) expected += static_cast<std::uint32_t>(key) * ((50 - key + 6) / 7);
  }
  // Heap use is measured around the call, so allocations from loading the DLL do not count.
  const std::uint32_t before = emu.process.heap().bytesInUse();
  EXPECT_EQ(call("fixture_heap_churn", {30}), expected);
  EXPECT_EQ(emu.process.heap().bytesInUse(), before);  // everything given back
  // The thread-local counter answers 41 on its first call and goes up by one each call.
  EXPECT_EQ(call("fixture_tls_counter", {}), 41u);
  EXPECT_EQ(call("fixture_tls_counter", {}), 42u);
}

TEST_F(FixtureDll, FilesLiveInTheGuestsFolderAndNowhereElse) {
  const GuestAddr buffer = emu.process.heapAllocate(256);
  // Returns the 3 characters written; "wb" keeps the newline as one byte.
  EXPECT_EQ(call("fixture_write_file", {guestString("binary.dat"), guestString("wb"), guestString("a\nb")}), 3u);
  EXPECT_EQ(hostFile("binary.dat"), "a\nb");
  EXPECT_EQ(call("fixture_write_file", {guestString("text.txt"), guestString("w"), guestString("a\nb")}), 3u);
  // Text mode "w" writes the newline as carriage return and line feed on the host, though the
  // count is still 3.
  EXPECT_EQ(hostFile("text.txt"), "a\r\nb");
  // A full guest path under C:\GAME names the same file as the bare name.
  EXPECT_EQ(call("fixture_read_file", {guestString("C:\\GAME\\binary.dat"), buffer, 256}), 3u);
  EXPECT_EQ(readGuestString(buffer), "a\nb");
  // The 28 characters counted in the guest become 29 bytes on the host, since the final newline
  // gains a carriage return.
  EXPECT_EQ(call("fixture_print_file",
                 {guestString("printed.txt"), 42, lowWord(3.14159), highWord(3.14159), guestString("xyz")}),
            28u);
  EXPECT_EQ(hostFile("printed.txt"), "42|3.142|xyz|   ab|ff|7   |\r\n");

  // std::filesystem as the plugin uses it: exists, rename over a file, remove.
  EXPECT_EQ(call("fixture_exists", {guestString("text.txt")}), 1u);
  EXPECT_EQ(call("fixture_exists", {guestString("missing.txt")}), 0u);
  // Renaming onto an existing file replaces it, and the call reports 0.
  EXPECT_EQ(call("fixture_rename", {guestString("binary.dat"), guestString("text.txt")}), 0u);
  EXPECT_EQ(hostFile("text.txt"), "a\nb");
  EXPECT_FALSE(std::filesystem::exists(folder.path() / "binary.dat"));
  EXPECT_EQ(call("fixture_remove", {guestString("text.txt")}), 1u);
  EXPECT_FALSE(std::filesystem::exists(folder.path() / "text.txt"));

  // Paths that lead out of the folder open nothing and write nothing.
  for (const char* outside : {"..\\escaped.txt", "D:\\escaped.txt", "C:\\OTHER\\escaped.txt", "\\\\host\\share\\x"}) {
    SCOPED_TRACE(outside);
    EXPECT_EQ(static_cast<std::int32_t>(
                  call("fixture_write_file", {guestString(outside), guestString("wb"), guestString("x")})),
              -1);
  }
  // The parent escape would land beside the temporary folder, so that place is checked too.
  EXPECT_FALSE(std::filesystem::exists(folder.path().parent_path() / "escaped.txt"));
}

TEST_F(FixtureDll, KeyStateAndTextConversionAnswerAsWindows) {
  emu.api.setKeyDown(0x12, true);
  // The high bit of the answer marks a key as down.
  EXPECT_NE(call("fixture_key_state", {0x12}) & 0x8000u, 0u);
  EXPECT_EQ(call("fixture_key_state", {0x42}), 0u);
  // A code of 0x80 or more, sign-extended as a signed byte, names no key.
  emu.api.setKeyDown(0x80, true);
  // 0x80 passed as a signed byte arrives as 0xFFFFFF80 and must answer 0, though key 0x80 was set
  // down.
  EXPECT_EQ(call("fixture_key_state", {0xFFFFFF80u}), 0u);

  const GuestAddr wide = emu.process.heapAllocate(64);
  // Seven wide characters are written: six of text and the terminator.
  EXPECT_EQ(call("fixture_widen", {guestString("caf\xE9 \x80"), wide, 32}), 7u);
  const char16_t expected[] = u"café €";
  for (std::size_t i = 0; i < 7; ++i)
    EXPECT_EQ(emu.process.machine().readU16(wide + 2 * static_cast<GuestAddr>(i)), expected[i]);
  // With a zero output size the call writes nothing and returns the size needed: three characters
  // plus the terminator.
  EXPECT_EQ(call("fixture_widen", {guestString("abc"), wide, 0}), 4u);  // size query
}

TEST_F(FixtureDll, ImportCallsAreRecordedWithTheirCounts) {
  const auto count = [this](const std::string& name) -> std::uint32_t {
    for (const ImportCallCount& c : emu.api.calls()) {
      if (c.name == name) return c.count;
    }
    return 0;
  };
  // Counts are taken before, since loading and earlier calls may already have called memcpy.
  const std::uint32_t before = count("msvcrt.dll!memcpy");
  const GuestAddr source = guestString("abcd");
  call("fixture_copy", {kGameData, source, 4});
  call("fixture_copy", {kGameData + 4, source, 4});
  EXPECT_EQ(count("msvcrt.dll!memcpy"), before + 2);
}

TEST(Imports, AnUnimplementedImportStopsTheRunAndNamesItself) {
  TempFolder folder;
  EmulatedProcess emu(folder.path());
  struct Case {
    const char* dll;
    const char* name;
    const char* stop;
  };
  const Case cases[] = {
      {"KERNEL32.dll", "SuspendThread", "unimplemented import called: KERNEL32.dll!SuspendThread"},
      {"KERNEL32.dll", "NoSuchFunction", "unimplemented import called: KERNEL32.dll!NoSuchFunction"},
      {"msvcrt.dll", "_beginthreadex", "unimplemented import called: msvcrt.dll!_beginthreadex"},
      {"msvcrt.dll", "abort", "the guest ended the process: abort()"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    PeImport import;
    import.dll = c.dll;
    import.name = c.name;
    // Resolving any import, known or not, gives a stub address; the failure shows only when the
    // stub is called.
    const GuestAddr stub = emu.api.resolve(import);
    try {
      emu.process.call(stub, CallConv::Cdecl, {});
      ADD_FAILURE() << "the run went on";
    } catch (const EmulationError& error) {
      // An unimplemented import names its DLL and function, while abort stops the run with its own
      // message.
      EXPECT_EQ(std::string(error.what()), c.stop);
    }
  }
}

}  // namespace
}  // namespace povcam::emu::test
