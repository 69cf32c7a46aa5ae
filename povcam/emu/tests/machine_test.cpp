// The emulated process without any DLL: segments and TEB, the 32-bit stack,
// nested calls between host and guest, call instruction decoding, faults,
// and Windows' virtual memory rules.

#include <gtest/gtest.h>

#include <vector>

#include "emu_test_support.h"

namespace povcam::emu::test {
namespace {

constexpr GuestAddr kCode = 0x00401000;

class ProcessTest : public ::testing::Test {
 protected:
  void SetUp() override { mapPlainGameImage(process); }
  void code(GuestAddr at, std::vector<std::uint8_t> bytes) { process.machine().write(at, bytes); }
  std::uint32_t run(GuestAddr at) { return process.call(at, CallConv::Cdecl, {}).eax; }

  Process process;
};

TEST_F(ProcessTest, FsReachesTheThreadEnvironmentBlock) {
  const ProcessLayout& layout = process.layout();
  struct Case {
    std::uint32_t offset;
    std::uint32_t value;
  };
  const Case cases[] = {
      {0x00, 0xFFFFFFFF},                             // no exception handler registered
      {0x04, layout.stackBottom + layout.stackSize},  // stack base (top)
      {0x08, layout.stackBottom},                     // stack limit
      {0x18, layout.tebAddress},                      // the TEB itself
      {0x24, process.threadId()},
      {0x30, layout.pebAddress},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.offset);
    // mov eax, fs:[offset]; ret
    code(kCode, {0x64, 0xA1, static_cast<std::uint8_t>(c.offset), 0, 0, 0, 0xC3});
    EXPECT_EQ(run(kCode), c.value);
  }
  EXPECT_EQ(process.machine().readU32(layout.pebAddress + 0x08), layout.exeBase);
}

TEST_F(ProcessTest, TheStackIs32BitAndLastErrorLivesInTheTeb) {
  // push 0x12345678; pop eax; ret (a 16-bit stack would push below 64 KiB)
  code(kCode, {0x68, 0x78, 0x56, 0x34, 0x12, 0x58, 0xC3});
  EXPECT_EQ(run(kCode), 0x12345678u);
  process.setLastError(0x57);
  code(kCode, {0x64, 0xA1, 0x34, 0, 0, 0, 0xC3});  // mov eax, fs:[0x34]
  EXPECT_EQ(run(kCode), 0x57u);
}

TEST_F(ProcessTest, ANativeRoutineCanCallBackIntoTheGuestWithoutDisturbingIt) {
  const GuestAddr outer = kCode;
  const GuestAddr native = kCode + 0x100;
  const GuestAddr inner = kCode + 0x200;
  // outer: mov ebx, 0x1111; push 5; call native; add esp, 4; add eax, ebx; ret
  std::vector<std::uint8_t> outerCode{0xBB, 0x11, 0x11, 0,    0,    0x6A, 0x05, 0xE8, 0,
                                      0,    0,    0,    0x83, 0xC4, 0x04, 0x01, 0xD8, 0xC3};
  const std::uint32_t rel = native - (outer + 12);
  for (int i = 0; i < 4; ++i) outerCode[8 + i] = static_cast<std::uint8_t>(rel >> (8 * i));
  code(outer, outerCode);
  // inner: mov ebx, 0x9999; mov eax, [esp+4]; imul eax, eax, 3; ret
  code(inner, {0xBB, 0x99, 0x99, 0, 0, 0x8B, 0x44, 0x24, 0x04, 0x6B, 0xC0, 0x03, 0xC3});
  process.intercept(native, "calls back", CallConv::Cdecl, 1, [this, inner](NativeCall& c) {
    return NativeResult::integer(process.call(inner, CallConv::Cdecl, {c.arg(0)}).eax + 1);
  });
  EXPECT_EQ(run(outer), 16u + 0x1111u);
}

TEST_F(ProcessTest, CallInstructionsAreDecodedInEveryForm) {
  struct Case {
    std::vector<std::uint8_t> bytes;
    std::uint32_t length;
  };
  const Case cases[] = {
      {{0xE8, 1, 2, 3, 4}, 5},              // call rel32
      {{0xFF, 0x15, 1, 2, 3, 4}, 6},        // call [abs32]
      {{0xFF, 0xD0}, 2},                    // call eax
      {{0xFF, 0x50, 0x08}, 3},              // call [eax+8]
      {{0xFF, 0x14, 0x24}, 3},              // call [esp]
      {{0xFF, 0x94, 0x24, 1, 2, 3, 4}, 7},  // call [esp+disp32]
      {{0xFF, 0x14, 0x85, 1, 2, 3, 4}, 7},  // call [eax*4+disp32]
      {{0xFF, 0x90, 1, 2, 3, 4}, 6},        // call [eax+disp32]
  };
  for (const Case& c : cases) {
    code(kCode, c.bytes);
    EXPECT_EQ(process.callInstructionLength(kCode), c.length);
  }
  for (const std::vector<std::uint8_t>& bytes : {std::vector<std::uint8_t>{0x90}, {0xE9, 0, 0, 0, 0}, {0xFF, 0xE0}}) {
    code(kCode, bytes);
    EXPECT_THROW(process.callInstructionLength(kCode), std::logic_error);
  }
}

TEST_F(ProcessTest, BadGuestControlFlowStopsTheRunWithItsReason) {
  // xor eax, eax; jmp eax: execution at 0 faults (and is no normal stop).
  code(kCode, {0x31, 0xC0, 0xFF, 0xE0});
  try {
    run(kCode);
    FAIL() << "ran on";
  } catch (const GuestFault& fault) {
    EXPECT_EQ(fault.kind(), GuestFault::Kind::Execute);
    EXPECT_EQ(fault.address(), 0u);
    EXPECT_FALSE(fault.mapped());
  }
  // Data is not executable.
  try {
    run(0x00800000);
    FAIL() << "ran data";
  } catch (const GuestFault& fault) {
    EXPECT_EQ(fault.kind(), GuestFault::Kind::Execute);
    EXPECT_TRUE(fault.mapped());
  }
  for (const std::vector<std::uint8_t>& bytes : {std::vector<std::uint8_t>{0xCC},  // int3
                                                 {0x0F, 0x0B},                     // ud2
                                                 {0x31, 0xC9, 0xF7, 0xF1}}) {      // div by zero
    code(kCode, bytes);
    EXPECT_THROW(run(kCode), EmulationError);
  }
}

TEST_F(ProcessTest, HostAccessIsCheckedOnlyWhereTheGuestWouldBe) {
  Machine& machine = process.machine();
  const std::uint8_t byte[1] = {0xAA};
  EXPECT_THROW(machine.writeChecked(kCode, byte), GuestFault);
  machine.write(kCode, byte);  // the loader's right
  EXPECT_EQ(machine.readU8(kCode), 0xAA);
  machine.writeChecked(0x00800000, byte);
  EXPECT_EQ(machine.readU8(0x00800000), 0xAA);
  std::uint32_t old = 0;
  std::uint32_t error = 0;
  ASSERT_TRUE(process.virtualProtect(0x00800000, 1, page::NoAccess, old, error));
  std::uint8_t out[1];
  EXPECT_THROW(machine.readChecked(0x00800000, out), GuestFault);
  EXPECT_THROW(machine.readU8(0x00000010), GuestFault);  // nothing mapped there at all
}

TEST_F(ProcessTest, VirtualProtectFollowsWindowsRules) {
  struct Case {
    const char* what;
    GuestAddr address;
    std::uint32_t size;
    std::uint32_t protect;
    bool ok;
    std::uint32_t old;    // when ok
    std::uint32_t error;  // when not
  };
  const Case cases[] = {
      {"a code byte", 0x00401234, 1, page::ExecuteReadWrite, true, page::ExecuteRead, 0},
      {"back again", 0x00401234, 1, page::ExecuteRead, true, page::ExecuteReadWrite, 0},
      {"code into data, one allocation", kGameCodeEnd - 2, 4, page::ReadWrite, true, page::ExecuteRead, 0},
      {"size zero is the page", 0x00402000, 0, page::ReadOnly, true, page::ExecuteRead, 0},
      {"not mapped", 0x00001000, 4, page::ReadWrite, false, 0, 487},
      {"past the allocation's end", kGameEnd - 4, 8, page::ReadWrite, false, 0, 487},
      {"not a protection", 0x00401234, 1, 0x3, false, 0, 87},
      {"with a modifier bit", 0x00401234, 1, page::ReadWrite | 0x100, false, 0, 87},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    std::uint32_t old = 0;
    std::uint32_t error = 0;
    EXPECT_EQ(process.virtualProtect(c.address, c.size, c.protect, old, error), c.ok);
    if (c.ok) {
      EXPECT_EQ(old, c.old);
      EXPECT_EQ(process.machine().protection(c.address), c.protect);
    } else {
      EXPECT_EQ(error, c.error);
    }
  }
}

TEST_F(ProcessTest, GuestStoresFollowEveryProtectionChange) {
  // Code at kCode stores EAX at [ECX] (mov [ecx], eax; ret), run with the
  // target address and value set up by a small stub per case.
  const GuestAddr store = kCode + 0x800;
  code(store, {0x89, 0x01, 0xC3});
  const auto storeAt = [&](GuestAddr target, std::uint32_t value) {
    const std::uint8_t a[4] = {static_cast<std::uint8_t>(target), static_cast<std::uint8_t>(target >> 8),
                               static_cast<std::uint8_t>(target >> 16), static_cast<std::uint8_t>(target >> 24)};
    const std::uint8_t v[4] = {static_cast<std::uint8_t>(value), static_cast<std::uint8_t>(value >> 8),
                               static_cast<std::uint8_t>(value >> 16), static_cast<std::uint8_t>(value >> 24)};
    // mov ecx, target; mov eax, value; jmp store
    std::vector<std::uint8_t> stub{0xB9, a[0], a[1], a[2], a[3], 0xB8, v[0], v[1], v[2], v[3], 0xE9, 0, 0, 0, 0};
    const std::uint32_t rel = store - (kCode + 15);
    for (int i = 0; i < 4; ++i) stub[11 + i] = static_cast<std::uint8_t>(rel >> (8 * i));
    code(kCode, stub);
    run(kCode);
  };
  const auto protect = [&](GuestAddr at, std::uint32_t size, std::uint32_t protection) {
    std::uint32_t old = 0;
    std::uint32_t error = 0;
    ASSERT_TRUE(process.virtualProtect(at, size, protection, old, error));
  };
  const GuestAddr codePage = 0x00410000;
  const GuestAddr dataPage = 0x00800000;
  struct Case {
    const char* what;
    GuestAddr page;
    std::uint32_t protection;  // given to `page` before the store
    GuestAddr target;
    bool faults;
  };
  const Case cases[] = {
      {"code as it is", codePage, page::ExecuteRead, codePage + 0x10, true},
      {"code made writable", codePage, page::ExecuteReadWrite, codePage + 0x10, false},
      {"code given its protection back", codePage, page::ExecuteRead, codePage + 0x20, true},
      {"data made read-only", dataPage, page::ReadOnly, dataPage + 0x40, true},
      {"data made writable again", dataPage, page::ReadWrite, dataPage + 0x40, false},
      {"data made writable copy-on-write", dataPage, page::WriteCopy, dataPage + 0x44, false},
  };
  std::uint32_t value = 0x11223344;
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    protect(c.page, 1, c.protection);
    const std::uint32_t before = process.machine().readU32(c.target);
    ++value;
    try {
      storeAt(c.target, value);
      EXPECT_FALSE(c.faults);
      EXPECT_EQ(process.machine().readU32(c.target), value);
    } catch (const GuestFault& fault) {
      EXPECT_TRUE(c.faults) << fault.what();
      EXPECT_EQ(fault.kind(), GuestFault::Kind::Write);
      EXPECT_EQ(process.machine().readU32(c.target), before);
    }
  }
  // Both pages made writable: a store across their boundary lands whole.
  protect(codePage + 0x1000, 1, page::ExecuteReadWrite);
  protect(codePage, 1, page::ExecuteReadWrite);
  storeAt(codePage + 0xFFE, 0xAABBCCDD);
  EXPECT_EQ(process.machine().readU32(codePage + 0xFFE), 0xAABBCCDDu);
  // Code that ran, rewritten by a guest store once its page is writable,
  // runs as rewritten: mov eax, imm32; ret.
  const GuestAddr routine = codePage + 0x100;
  code(routine, {0xB8, 1, 0, 0, 0, 0xC3});
  EXPECT_EQ(run(routine), 1u);
  storeAt(routine + 1, 2);
  EXPECT_EQ(run(routine), 2u);
}

TEST_F(ProcessTest, UnmappingPartOfAMappingKeepsTheRest) {
  Machine& machine = process.machine();
  const GuestAddr base = 0x05000000;
  machine.map(base, 4 * 0x1000, page::ReadWrite);
  for (std::uint32_t i = 0; i < 4; ++i) machine.writeU32(base + i * 0x1000, 0xA0 + i);
  machine.unmap(base + 0x1000, 2 * 0x1000);
  EXPECT_EQ(machine.readU32(base), 0xA0u);
  EXPECT_EQ(machine.readU32(base + 0x3000), 0xA3u);
  EXPECT_THROW(machine.readU32(base + 0x1000), GuestFault);
  EXPECT_TRUE(machine.isFree(base + 0x1000, 2 * 0x1000));
  // Mapped again, the pages are new and zero; their neighbours are untouched.
  machine.map(base + 0x1000, 2 * 0x1000, page::ReadWrite);
  EXPECT_EQ(machine.readU32(base + 0x1000), 0u);
  machine.writeU32(base + 0x1FFE, 0x11223344);  // across the two new pages
  EXPECT_EQ(machine.readU32(base + 0x1FFE), 0x11223344u);
  EXPECT_EQ(machine.readU32(base + 0x3000), 0xA3u);
  machine.unmap(base, 4 * 0x1000);
  EXPECT_TRUE(machine.isFree(base, 4 * 0x1000));
}

TEST_F(ProcessTest, VirtualAllocReservesAndCommitsAsWindows) {
  std::uint32_t error = 0;
  const GuestAddr reserved = process.virtualAlloc(0, 0x20000, 0x2000, page::ReadWrite, error);  // MEM_RESERVE
  ASSERT_NE(reserved, 0u);
  EXPECT_EQ(reserved % 0x10000, 0u);
  EXPECT_EQ(process.query(reserved).state, mem::Reserve);
  std::uint8_t byte[1];
  EXPECT_THROW(process.machine().readChecked(reserved, byte), GuestFault);
  std::uint32_t old = 0;
  EXPECT_FALSE(process.virtualProtect(reserved, 1, page::ReadOnly, old, error));  // not committed
  EXPECT_EQ(error, 487u);

  const GuestAddr committed = process.virtualAlloc(reserved + 0x1800, 0x100, 0x1000, page::ReadWrite, error);
  EXPECT_EQ(committed, reserved + 0x1000);
  const MemoryInfo info = process.query(reserved + 0x1000);
  EXPECT_EQ(info.state, mem::Commit);
  EXPECT_EQ(info.protect, page::ReadWrite);
  EXPECT_EQ(info.regionSize, 0x1000u);
  EXPECT_EQ(info.allocationBase, reserved);
  EXPECT_EQ(info.type, mem::Private);
  const std::uint8_t bytes[3] = {1, 2, 3};
  process.machine().writeChecked(reserved + 0x1800, bytes);

  EXPECT_EQ(process.virtualAlloc(reserved, 0x1000, 0x3000, page::ReadWrite, error), 0u);  // taken
  EXPECT_EQ(error, 487u);
  EXPECT_EQ(process.virtualAlloc(0, 0, 0x3000, page::ReadWrite, error), 0u);
  EXPECT_EQ(error, 87u);
  EXPECT_EQ(process.virtualAlloc(0x00110000, 0x1000, 0x1000, page::ReadWrite, error), 0u);  // commit without reserve
  EXPECT_EQ(error, 487u);
  EXPECT_EQ(process.query(0x00010000).state, mem::Free);
}

}  // namespace
}  // namespace povcam::emu::test
