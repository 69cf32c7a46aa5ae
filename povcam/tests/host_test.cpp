/*
 * Checks the simulated host on its own, without the plugin. The tests cover typed little-endian
 * memory access, code that only patch operations may change, with each patch logged, and an
 * initial image that holds the off bytes and the relative calls the plugin expects. They also
 * cover calls through patched sites to plugin routines, errors for calls that break a routine's
 * contract, and key state. The built-in matrix, arctangent, text, sprite and rectangle routines
 * are checked, along with event registration, injected patch faults, constant data and file access
 * confined to the given folder.
 */
#include <gtest/gtest.h>

#include <cmath>
#include <stdexcept>

#include "host/matrix_memory.h"
#include "hosts/sim/sim_host.h"
#include "host/vc10_addresses.h"
#include "temp_dir.h"

namespace povcam {
namespace {

// An address the tests use as writable data inside the simulated image.
constexpr HostAddr kScratch = 0x00900000;  // writable data in the simulated image

// Routines and memory only: the host is given a folder it never uses.
struct PlainHost : SimHost {
  PlainHost() : SimHost(std::filesystem::temp_directory_path() / "povcam-unused") {}
};

TEST(SimHostMemory, TypedAccessIsLittleEndian) {
  PlainHost host;
  host.writeDword(kScratch, 0x11223344);
  std::array<std::uint8_t, 4> bytes{};
  host.readBytes(kScratch, bytes);
  // Bytes are stored least significant first.
  EXPECT_EQ(bytes, (std::array<std::uint8_t, 4>{0x44, 0x33, 0x22, 0x11}));
  // Two bytes starting at the second byte, 0x33 then 0x22, read back as 0x2233.
  EXPECT_EQ(host.readWord(kScratch + 1), 0x2233);
  EXPECT_EQ(host.readByte(kScratch + 3), 0x11);

  host.writeFloat(kScratch + 8, -2.5f);
  // The IEEE single bit pattern of -2.5, which is -1.25 times 2 to the first power.
  EXPECT_EQ(host.readDword(kScratch + 8), 0xC0200000u);
  EXPECT_EQ(host.readFloat(kScratch + 8), -2.5f);

  const HostAddr block = host.allocate(6);
  // Allocations are aligned to 16 bytes and start zeroed, as the zero dword read below shows.
  EXPECT_EQ(block % 16, 0u);
  host.writeWord(block + 4, 0xBEEF);
  EXPECT_EQ(host.readWord(block + 4), 0xBEEF);
  EXPECT_EQ(host.readDword(block), 0u);
}

TEST(SimHostMemory, OnlyPatchOperationsChangeCodeAndTheyAreLogged) {
  PlainHost host;
  // Plain writes into code throw logic_error; addresses outside the image throw out_of_range,
  // whether reading or writing.
  EXPECT_THROW(host.writeDword(vc::kAimCodeDword, 1), std::logic_error);
  EXPECT_THROW(host.writeByte(0x691BDC, 1), std::logic_error);
  EXPECT_THROW(host.readByte(0x00300000), std::out_of_range);
  EXPECT_THROW(host.writeByte(simgame::kImageRegion.end, 1), std::out_of_range);
  EXPECT_TRUE(host.patchLog().empty());

  // Only patchDword and patchByte may change code, and each one appends its address and
  // little-endian bytes to the log.
  host.patchDword(vc::kAimCodeDword, 0x00024EC4);
  host.patchByte(vc::kBmpStreamType, 3);
  ASSERT_EQ(host.patchLog().size(), 2u);
  EXPECT_EQ(host.patchLog()[0].address, vc::kAimCodeDword);
  EXPECT_EQ(host.patchLog()[0].bytes, (std::vector<std::uint8_t>{0xC4, 0x4E, 0x02, 0x00}));
  EXPECT_EQ(host.patchLog()[1].bytes, (std::vector<std::uint8_t>{0x03}));
  EXPECT_EQ(host.readDword(vc::kAimCodeDword), 0x00024EC4u);
}

TEST(SimHostImage, StartsWithTheExecutablesBytes) {
  PlainHost host;
  for (const auto& table :
       {std::span<const vc::CodePatch>(vc::kHeadCameraPatches), std::span<const vc::CodePatch>(vc::kLookPatches)}) {
    for (const vc::CodePatch& patch : table) {
      std::vector<std::uint8_t> bytes(patch.length);
      host.readBytes(patch.address, bytes);
      // Before anything is patched, every listed patch site holds the off bytes of its table
      // entry.
      EXPECT_EQ(bytes, std::vector<std::uint8_t>(patch.off.begin(), patch.off.begin() + patch.length))
          << SimHost::hex(patch.address);
    }
  }
  for (HostAddr slot : vc::kPedPreRenderSlots) EXPECT_EQ(host.readDword(slot), vc::kPedPreRender);
  EXPECT_EQ(host.readDword(vc::kAimCodeDword), vc::kAimCodeNormal);
  EXPECT_EQ(host.readDword(vc::kSpecialCodeDword), vc::kSpecialCodeTrue);
  EXPECT_EQ(host.readByte(vc::kBmpStreamType), 2);

  struct Site {
    HostAddr site;
    HostAddr target;
  };
  for (const Site& s :
       {Site{vc::kAimSite, vc::kPedAimProcess}, Site{vc::kColourCaptureSite, vc::kSpriteDrawQuad},
        Site{0x53F437, vc::kSpriteDrawQuad}, Site{0x53F590, vc::kSpriteDrawQuad}, Site{0x53F63B, vc::kSpriteDrawQuad},
        Site{vc::kCameraUpdateSite, vc::kCameraUpdate}, Site{vc::kMouseCaptureSite, vc::kPadUpdate},
        Site{vc::kFrameSite, vc::kFrameRender}, Site{vc::kFontSpriteSite, vc::kFontSpriteDraw}}) {
    // 0xE8 is the x86 relative call; its target is the address after the 5-byte instruction plus
    // the 32-bit displacement.
    EXPECT_EQ(host.readByte(s.site), 0xE8) << SimHost::hex(s.site);
    EXPECT_EQ(s.site + 5 + host.readDword(s.site + 1), s.target) << SimHost::hex(s.site);
  }
  EXPECT_EQ(vc::playerCharacter(host), host.player());
}

TEST(SimHostCalls, PatchedCallSiteReachesThePluginRoutine) {
  PlainHost host;
  std::vector<HostWord> seen;
  // The returned address runs the given callback when called with one thiscall argument, and
  // records that argument in seen.
  const HostAddr routine = host.pluginRoutineAddress(CallConv::Thiscall, 1, [&](std::span<const HostWord> a) {
    seen.assign(a.begin(), a.end());
    return HostWord{77};
  });
  const std::array<HostWord, 1> camera{vc::kCamera};

  // Unpatched: the host's own routine runs.
  host.callThroughSite(vc::kCameraUpdateSite, CallConv::Thiscall, camera);
  EXPECT_EQ(host.callCount(vc::kCameraUpdate), 1u);
  EXPECT_TRUE(seen.empty());

  // makeCall writes a single call instruction, which is logged. From then on the site reaches the
  // plugin routine, and the game's routine count stays at 1.
  host.makeCall(vc::kCameraUpdateSite, routine);
  ASSERT_EQ(host.patchLog().size(), 1u);
  EXPECT_EQ(host.patchLog()[0].bytes[0], 0xE8);
  EXPECT_EQ(host.callThroughSite(vc::kCameraUpdateSite, CallConv::Thiscall, camera), 77u);
  EXPECT_EQ(seen, std::vector<HostWord>{vc::kCamera});
  EXPECT_EQ(host.callCount(vc::kCameraUpdate), 1u);
}

TEST(SimHostCalls, ContractViolationsAreErrors) {
  PlainHost host;
  // Each of these calls breaks a contract the host checks: a thiscall with no object, the wrong
  // convention, an address with no routine, a float routine called for an integer result, and a
  // call through an address not set up as a site.
  EXPECT_THROW(host.call(CallConv::Thiscall, vc::kCameraUpdate, {}), std::logic_error);
  EXPECT_THROW(host.call(CallConv::Cdecl, vc::kCameraUpdate, {vc::kCamera}), std::logic_error);
  EXPECT_THROW(host.call(CallConv::Cdecl, 0x401234, {}), std::logic_error);
  EXPECT_THROW(host.call(CallConv::Cdecl, vc::kATanOfXY, {0, 0}), std::logic_error);
  EXPECT_THROW(host.callThroughSite(0x401000, CallConv::Cdecl, {}), std::logic_error);
}

TEST(SimHostKeys, HighBitWhileDownAndNegativeCodesNeverDown) {
  PlainHost host;
  host.setKeyDown(0x42, true);
  host.setKeyDown(0x90, true);
  EXPECT_LT(host.keyState(0x42), 0);
  EXPECT_EQ(host.keyState(0x43), 0);
  EXPECT_LT(host.keyState(0x90), 0);
  // Cast to a signed byte, 0x90 becomes -112, and a negative code is never reported as down, even
  // while 0x90 is held.
  EXPECT_EQ(host.keyState(static_cast<std::int8_t>(0x90)), 0);
  host.setKeyDown(0x42, false);
  EXPECT_EQ(host.keyState(0x42), 0);
}

// Reads the 16 floats of a game matrix in memory order; indices 12 to 14 are the position.
std::array<float, 16> readMatrix(const SimHost& host, HostAddr at) {
  std::array<float, 16> m{};
  for (HostAddr i = 0; i < 16; ++i) m[i] = host.readFloat(at + 4 * i);
  return m;
}

TEST(SimHostRoutines, MatrixRotateTranslateProductAndArctangent) {
  PlainHost host;
  constexpr float kHalfPi = 1.57079633f;
  const HostAddr a = host.allocate(64);
  const HostAddr b = host.allocate(64);
  const HostAddr out = host.allocate(64);

  // a: quarter turn about z, placed at (1, 2, 3).
  host.call(CallConv::Thiscall, vc::kMatrixRotate, {a, wordFromFloat(0), wordFromFloat(0), wordFromFloat(kHalfPi)});
  host.call(CallConv::Thiscall, vc::kMatrixSetTranslation, {a, wordFromFloat(1), wordFromFloat(2), wordFromFloat(3)});
  const auto ma = readMatrix(host, a);
  EXPECT_NEAR(ma[0], 0.0f, 1e-6f);  // right -> +y
  EXPECT_NEAR(ma[1], 1.0f, 1e-6f);
  EXPECT_NEAR(ma[4], -1.0f, 1e-6f);  // forward -> -x
  EXPECT_NEAR(ma[10], 1.0f, 1e-6f);  // up stays
  EXPECT_EQ(ma[12], 1.0f);

  // b: identity rotation at (0.1, 0.1, 0); a * b puts b's origin into a's axes.
  host.call(CallConv::Thiscall, vc::kMatrixRotate, {b, wordFromFloat(0), wordFromFloat(0), wordFromFloat(0)});
  host.call(CallConv::Thiscall, vc::kMatrixSetTranslation,
            {b, wordFromFloat(0.1f), wordFromFloat(0.1f), wordFromFloat(0)});
  // The product routine returns its output pointer. Rotating b's origin (0.1, 0.1, 0) by a gives
  // (-0.1, 0.1, 0), and adding a's position (1, 2, 3) gives (0.9, 2.1, 3).
  EXPECT_EQ(host.call(CallConv::Cdecl, vc::kMatrixProduct, {out, a, b}), out);
  const auto mo = readMatrix(host, out);
  EXPECT_NEAR(mo[12], 1.0f - 0.1f, 1e-6f);
  EXPECT_NEAR(mo[13], 2.0f + 0.1f, 1e-6f);
  EXPECT_NEAR(mo[14], 3.0f, 1e-6f);
  EXPECT_NEAR(mo[1], 1.0f, 1e-6f);

  struct Case {
    float x, y, radians;
  };
  // The angle comes back in [0, 2 pi): the point (0, -1) gives 3 pi / 2, not -pi / 2.
  for (const Case& c : {Case{1, 0, 0}, Case{0, 1, kHalfPi}, Case{-1, 0, 2 * kHalfPi}, Case{0, -1, 3 * kHalfPi}}) {
    EXPECT_NEAR(host.callFloat(CallConv::Cdecl, vc::kATanOfXY, {wordFromFloat(c.x), wordFromFloat(c.y)}), c.radians,
                1e-5f);
  }
}

TEST(SimHostRoutines, QueuedTextIsDrawnThroughTheFontSite) {
  PlainHost host;
  const HostAddr text = host.allocate(8);
  host.writeWord(text, u'O');
  host.writeWord(text + 2, u'K');
  host.call(CallConv::Cdecl, vc::kTextStyle, {1});
  host.call(CallConv::Cdecl, vc::kTextScale, {wordFromFloat(0.5f), wordFromFloat(0.75f)});
  host.call(CallConv::Cdecl, vc::kTextColour, {0xFF0102FDu});
  host.writeByte(vc::kTextCentred, 1);
  host.call(CallConv::Cdecl, vc::kTextQueue, {wordFromFloat(5), wordFromFloat(7), text});
  // Queueing records one Text entry with the current style, scale, colour and centring, and draws
  // no character yet.
  ASSERT_EQ(host.draws().size(), 1u) << "queueing draws no character yet";
  const SimHost::DrawCall queued = host.draws()[0];
  EXPECT_EQ(queued.kind, SimHost::DrawKind::Text);
  EXPECT_EQ(queued.text, u"OK");
  EXPECT_EQ(queued.style, 1);
  EXPECT_EQ(queued.scale, (std::array<float, 2>{0.5f, 0.75f}));
  EXPECT_EQ(queued.colours[0], 0xFF0102FDu);
  EXPECT_TRUE(queued.centred);

  // Drawing the queue adds one FontChar entry for each character, drawn with the game's font
  // sprite, each further right than the one before.
  host.call(CallConv::Cdecl, vc::kTextDrawQueued, {});
  ASSERT_EQ(host.draws().size(), 3u);
  EXPECT_EQ(host.draws()[1].kind, SimHost::DrawKind::FontChar);
  EXPECT_EQ(host.draws()[1].sprite, host.gameFontSprite());
  EXPECT_EQ(host.draws()[1].character, u'O');
  EXPECT_EQ(host.draws()[2].character, u'K');
  EXPECT_GT(host.draws()[2].coords[0], host.draws()[1].coords[0]);

  // Drawn once: the queue is empty afterwards.
  host.call(CallConv::Cdecl, vc::kTextDrawQueued, {});
  EXPECT_EQ(host.draws().size(), 3u);
}

TEST(SimHostRoutines, SpritesTexturesAndRectanglesAreRecorded) {
  PlainHost host;
  // The host stores the first argument at offset 0 of the raster and the fourth at offset 12; the
  // texture is a separate block that points to the raster.
  const HostAddr raster = host.call(CallConv::Cdecl, vc::kRasterCreate, {64, 32, 32, 0x504});
  EXPECT_EQ(host.readDword(raster), 64u);
  EXPECT_EQ(host.readDword(raster + 12), 0x504u);
  const HostAddr texture = host.call(CallConv::Cdecl, vc::kTextureCreate, {raster});
  EXPECT_EQ(host.readDword(texture), raster);
  EXPECT_NE(texture, raster);

  const HostAddr sprite = host.allocate(4);
  host.writeDword(sprite, 0xDEAD);
  // Constructing a sprite returns the same pointer and zeroes its first dword.
  EXPECT_EQ(host.call(CallConv::Thiscall, vc::kSpriteConstruct, {sprite}), sprite);
  EXPECT_EQ(host.readDword(sprite), 0u);

  const HostAddr colour = host.allocate(4);
  host.call(CallConv::Thiscall, vc::kMakeColour, {colour, 10, 20, 30, 250});
  // The components are packed one byte each, lowest first: 10 is 0x0A, 20 is 0x14, 30 is 0x1E and
  // 250 is 0xFA.
  EXPECT_EQ(host.readDword(colour), 0xFA1E140Au);

  const HostAddr rect = host.allocate(16);
  const float corners[4] = {1.0f, 200.0f, 300.0f, 4.0f};
  for (HostAddr i = 0; i < 4; ++i) host.writeFloat(rect + 4 * i, corners[i]);
  host.call(CallConv::Cdecl, vc::kFillRect, {rect, colour});
  host.call(CallConv::Thiscall, vc::kSpriteDrawRect, {sprite, rect, colour});
  ASSERT_EQ(host.draws().size(), 2u);
  EXPECT_EQ(host.draws()[0].kind, SimHost::DrawKind::FillRect);
  EXPECT_EQ(host.draws()[1].kind, SimHost::DrawKind::SpriteRect);
  EXPECT_EQ(host.draws()[1].sprite, sprite);
  // Both draw routines record the corners and the colour exactly as they were passed.
  for (const auto& draw : host.draws()) {
    EXPECT_EQ(draw.coords[1], 200.0f);
    EXPECT_EQ(draw.coords[3], 4.0f);
    EXPECT_EQ(draw.colours[0], 0xFA1E140Au);
  }
}

}  // namespace
}  // namespace povcam

namespace povcam {
namespace {

TEST(SimHostRoutines, RotationConventionOfTheMatrixRoutine) {
  PlainHost host;
  constexpr float kPi = 3.14159265f;
  const HostAddr m = host.allocate(64);
  host.call(CallConv::Thiscall, vc::kMatrixSetTranslation, {m, wordFromFloat(4), wordFromFloat(5), wordFromFloat(6)});
  struct Case {
    const char* what;
    float x, y, z;
    Rows3 rows;  // right, forward, up
  };
  // The rows are right, forward and up after each call with angles about x, y and z in radians.
  // The last case shows that pitch is applied before heading: forward ends at 90 degrees left and
  // 30 up.
  const Case cases[] = {
      {"none", 0, 0, 0, {{{1, 0, 0}, {0, 1, 0}, {0, 0, 1}}}},
      {"z turns forward towards -x", 0, 0, kPi / 2, {{{0, 1, 0}, {-1, 0, 0}, {0, 0, 1}}}},
      {"x raises forward towards up", kPi / 2, 0, 0, {{{1, 0, 0}, {0, 0, 1}, {0, -1, 0}}}},
      {"y raises right towards up", 0, kPi / 2, 0, {{{0, 0, 1}, {0, 1, 0}, {-1, 0, 0}}}},
      {"the head's correction", kPi, 3 * kPi / 2, kPi, {{{0, 0, -1}, {0, 1, 0}, {1, 0, 0}}}},
      // Pitch first, then heading: looking 90 degrees left and 30 up.
      {"pitch then heading", kPi / 6, 0, kPi / 2, {{{0, 1, 0}, {-0.8660254f, 0, 0.5f}, {0.5f, 0, 0.8660254f}}}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    host.call(CallConv::Thiscall, vc::kMatrixRotate, {m, wordFromFloat(c.x), wordFromFloat(c.y), wordFromFloat(c.z)});
    const Rows3 rows = readRows(host, m);
    for (int r = 0; r < 3; ++r) {
      for (int col = 0; col < 3; ++col) EXPECT_NEAR(rows[r][col], c.rows[r][col], 1e-6f) << r << "," << col;
    }
    // Rotating rewrites only the rotation rows; the translation set earlier stays.
    EXPECT_EQ(readVec3(host, m + kMatrixPosition), (Vec3f{4, 5, 6})) << "the position is kept";
  }
}

TEST(SimHostCalls, PluginRoutinesMayReturnFloats) {
  PlainHost host;
  // Float routines return their result as a float, so they have to be called through callFloat.
  const HostAddr ratio = host.pluginFloatRoutineAddress(
      CallConv::Cdecl, 2, [](std::span<const HostWord> a) { return floatFromWord(a[0]) / floatFromWord(a[1]); });
  const HostAddr plain =
      host.pluginRoutineAddress(CallConv::Cdecl, 0, [](std::span<const HostWord>) { return HostWord{7}; });
  EXPECT_EQ(host.callFloat(CallConv::Cdecl, ratio, {wordFromFloat(3.0f), wordFromFloat(4.0f)}), 0.75f);
  EXPECT_EQ(host.call(CallConv::Cdecl, plain, {}), 7u);
  // Asking for the wrong result register is a broken contract, both ways.
  EXPECT_THROW(host.call(CallConv::Cdecl, ratio, {wordFromFloat(1.0f), wordFromFloat(2.0f)}), std::logic_error);
  EXPECT_THROW(host.callFloat(CallConv::Cdecl, plain, {}), std::logic_error);
  EXPECT_THROW(host.call(CallConv::Cdecl, vc::kATanOfXY, {0, 0}), std::logic_error);
}

TEST(SimHostCalls, EventsRunBeforeTheSitesCallAndCanBeUndoneByRestoringItsBytes) {
  PlainHost host;
  std::array<std::uint8_t, 5> original{};
  host.readBytes(vc::kHeadCameraEventSite, original);
  std::vector<std::string> seen;
  host.defineRoutine(simgame::kWorldProcess, {CallConv::Cdecl, 0,
                                              [&](std::span<const HostWord>) -> HostWord {
                                                seen.push_back("game");
                                                return 0;
                                              },
                                              nullptr});
  // Callbacks run in registration order, before the game's own routine at the site.
  host.registerEvent(vc::kHeadCameraEventSite, [&] { seen.push_back("first"); });
  host.registerEvent(vc::kHeadCameraEventSite, [&] { seen.push_back("second"); });
  // A second registration at the same site adds its callback without patching again.
  ASSERT_EQ(host.patchLog().size(), 1u) << "one call patched at the site for both callbacks";
  EXPECT_EQ(host.patchLog()[0].address, vc::kHeadCameraEventSite);

  host.callThroughSite(vc::kHeadCameraEventSite, CallConv::Cdecl, {});
  EXPECT_EQ(seen, (std::vector<std::string>{"first", "second", "game"}));

  // Writing the site's original bytes back removes every callback, so only the game routine runs.
  host.patchBytes(vc::kHeadCameraEventSite, original);
  seen.clear();
  host.callThroughSite(vc::kHeadCameraEventSite, CallConv::Cdecl, {});
  EXPECT_EQ(seen, std::vector<std::string>{"game"});

  // Registering again takes the site over again.
  host.registerEvent(vc::kHeadCameraEventSite, [&] { seen.push_back("third"); });
  seen.clear();
  host.callThroughSite(vc::kHeadCameraEventSite, CallConv::Cdecl, {});
  EXPECT_EQ(seen, (std::vector<std::string>{"first", "second", "third", "game"}));
}

TEST(SimHostMemory, InjectedPatchFaultsThrowOnceAndWriteNothing) {
  PlainHost host;
  // A fault at any byte inside the patched range makes that one patch throw runtime_error, leaving
  // memory and the log unchanged; the next patch succeeds.
  host.failNextPatchAt(vc::kAimCodeDword + 2);
  EXPECT_THROW(host.patchDword(vc::kAimCodeDword, 0x11111111), std::runtime_error);
  EXPECT_EQ(host.readDword(vc::kAimCodeDword), vc::kAimCodeNormal);
  EXPECT_TRUE(host.patchLog().empty());
  host.patchDword(vc::kAimCodeDword, 0x11111111);
  EXPECT_EQ(host.readDword(vc::kAimCodeDword), 0x11111111u);
}

TEST(SimHostMemory, ConstantDataIsCopiedInOnce) {
  PlainHost host;
  static const std::array<std::uint8_t, 5> data{1, 2, 3, 4, 5};
  const HostAddr at = host.constantAddress(data);
  // Asking again for the same data returns the same address, so the bytes are copied in only once.
  EXPECT_EQ(host.constantAddress(data), at);
  std::array<std::uint8_t, 5> seen{};
  host.readBytes(at, seen);
  EXPECT_EQ(seen, data);
}

class SimHostFiles : public test::TempDirTest {};

TEST_F(SimHostFiles, FilesAreThoseOfTheGivenFolder) {
  SimHost host(dir_);
  std::array<std::uint8_t, 8> buffer{};
  // A file that is missing reads as no value rather than as zero bytes.
  EXPECT_FALSE(host.readFile("povcam.cfg", buffer).has_value());

  const std::array<std::uint8_t, 3> bytes{7, 8, 9};
  EXPECT_TRUE(host.replaceFile("povcam.cfg", bytes));
  EXPECT_EQ(readFile("povcam.cfg"), (std::vector<std::uint8_t>{7, 8, 9}));
  // readFile returns the number of bytes read, which may be fewer than the buffer holds.
  EXPECT_EQ(host.readFile("povcam.cfg", buffer), std::optional<std::size_t>(3));
  EXPECT_EQ(buffer[2], 9);

  // appendFile adds to the end of the file, creating it on the first call.
  EXPECT_TRUE(host.appendFile("povcam.log", "one\n"));
  EXPECT_TRUE(host.appendFile("povcam.log", "two\n"));
  const std::vector<std::uint8_t> log = readFile("povcam.log");
  EXPECT_EQ(std::string(log.begin(), log.end()), "one\ntwo\n");
}

}  // namespace
}  // namespace povcam
