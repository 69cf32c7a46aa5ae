/*
 * Sets up and runs a 32-bit Windows process on the emulated machine. The constructor lays down the
 * GDT and segment registers, the thread's stack with TEB and PEB, and a system area of trampolines
 * and hooked stub slots, then maps the heap. Memory calls keep two records in step: `allocations_`
 * (one entry per allocation, keyed by base) and `committed_` (one flag per page), which together
 * give Windows' reserve/commit states. When the guest reaches a stub slot or an intercepted
 * address, a code hook calls `runNative`, which runs the handler and performs the return the
 * convention requires. Host calls push their arguments and a return address that leads to stub
 * slot 0, whose hook stops the run; nested calls save and restore the interrupted context.
 */
#include "process.h"

#include <algorithm>
#include <array>
#include <cstdio>
#include <cstring>

#include "basics/ascii.h"

namespace povcam::emu {

namespace {

// System area, from layout.systemBase: trampolines (one page, execute),
// native stub slots (execute, 4 bytes each, hooked), scratch data (read/write).
constexpr std::uint32_t kTrampolineOffset = 0x0000;
constexpr std::uint32_t kStubOffset = 0x1000;
constexpr std::uint32_t kStubAreaSize = 0x10000;
constexpr std::uint32_t kStubStride = 4;
// The scratch page starts right after the stub area, at systemBase + 0x11000.
constexpr std::uint32_t kScratchOffset = kStubOffset + kStubAreaSize;
// The two trampolines sit at these offsets inside the trampoline page; they are ten bytes and
// eleven bytes long.
constexpr std::uint32_t kFldReturnOffset = 0x00;  // fld qword [scratch+0]; ret
constexpr std::uint32_t kFstpStopOffset = 0x10;   // fstp qword [scratch+8]; jmp return-to-host
// Each slot is an 8-byte double in the scratch page: natives leave results in slot 0, and the
// guest leaves results for the host in slot 8.
constexpr std::uint32_t kNativeResultSlot = 0;
constexpr std::uint32_t kHostResultSlot = 8;

// VirtualAlloc flag bits; `virtualAlloc` rejects every other bit. Reservations start on 64 KiB
// boundaries.
constexpr std::uint32_t kMemCommit = 0x1000;
constexpr std::uint32_t kMemReserve = 0x2000;
constexpr std::uint32_t kMemTopDown = 0x100000;
constexpr std::uint32_t kAllocationGranularity = 0x10000;

// Below the current stack pointer before a nested call, so nothing of the
// interrupted guest frame is overwritten.
constexpr std::uint32_t kNestedStackGap = 256;

// Field offsets inside the 32-bit TEB and PEB that this process fills in or reads.
constexpr std::uint32_t kTebExceptionList = 0x00;
constexpr std::uint32_t kTebStackBase = 0x04;
constexpr std::uint32_t kTebStackLimit = 0x08;
constexpr std::uint32_t kTebSelf = 0x18;
constexpr std::uint32_t kTebProcessId = 0x20;
constexpr std::uint32_t kTebThreadId = 0x24;
constexpr std::uint32_t kTebTlsPointer = 0x2C;
constexpr std::uint32_t kTebPeb = 0x30;
constexpr std::uint32_t kTebLastError = 0x34;
constexpr std::uint32_t kPebImageBase = 0x08;
constexpr std::uint32_t kPebProcessHeap = 0x18;
constexpr std::uint32_t kPebProcessorCount = 0x64;
// 64 pointer slots of 4 bytes each, 256 bytes in all.
constexpr std::uint32_t kTlsArraySlots = 64;

// Integer rounding, for example roundDown(0x12345, 0x1000) = 0x12000. roundUp works in 64 bits, so
// roundUp(0xFFFFF001, 0x1000) = 0x100000000 does not wrap to 0.
std::uint32_t roundDown(std::uint32_t value, std::uint32_t to) { return value / to * to; }
std::uint64_t roundUp(std::uint64_t value, std::uint64_t to) { return (value + to - 1) / to * to; }

// A GDT descriptor with 4 KiB or byte granularity, 32-bit, ring 0.
std::array<std::uint8_t, 8> descriptor(std::uint32_t base, std::uint32_t limit, std::uint8_t access, bool pages) {
  // The flags nibble is placed in the high half of byte 6. With G set, the limit counts 4 KiB
  // units, so 0xFFFFF covers all 4 GiB; without it, the limit counts bytes.
  const std::uint8_t flags = static_cast<std::uint8_t>((pages ? 0x8 : 0x0) | 0x4);  // G, D/B = 32-bit
  // Byte order of a descriptor: limit bits 0-15, base bits 0-23, access, limit bits 16-19 with the
  // flags, then base bits 24-31.
  return {static_cast<std::uint8_t>(limit),
          static_cast<std::uint8_t>(limit >> 8),
          static_cast<std::uint8_t>(base),
          static_cast<std::uint8_t>(base >> 8),
          static_cast<std::uint8_t>(base >> 16),
          access,
          static_cast<std::uint8_t>(((limit >> 16) & 0x0F) | (flags << 4)),
          static_cast<std::uint8_t>(base >> 24)};
}

}  // namespace

// `stackPointer` is ESP on entry, so it points at the return address the guest's call pushed;
// stack arguments follow it.
NativeCall::NativeCall(Process& process, CallConv conv, GuestAddr stackPointer, std::uint32_t ecx)
    : process_(process), conv_(conv), stackPointer_(stackPointer), ecx_(ecx) {}

Machine& NativeCall::machine() const { return process_.machine(); }

std::uint32_t NativeCall::arg(std::size_t index) const {
  // For thiscall, slot 0 is the ECX object and stack slots shift down by one. For example, arg(2)
  // reads stackArgAddress(1), which is ESP+8.
  if (conv_ == CallConv::Thiscall) {
    if (index == 0) return ecx_;
    --index;
  }
  return process_.machine().readU32(stackArgAddress(index));
}

float NativeCall::floatArg(std::size_t index) const {
  // The argument's 32 bits are reinterpreted as a float; no conversion from an integer takes
  // place.
  const std::uint32_t bits = arg(index);
  float value;
  std::memcpy(&value, &bits, sizeof value);
  return value;
}

GuestAddr NativeCall::returnAddress() const { return process_.machine().readU32(stackPointer_); }

// The order matters: setUpSegments maps the TEB and PEB pages that setUpThread then writes into,
// and the heap is mapped last, outside the system area.
Process::Process(ProcessLayout layout)
    : layout_(layout), heap_(layout.heapBase, layout.heapSize), committed_(std::size_t{1} << 20, 0) {
  setUpSegments();
  setUpThread();
  setUpSystemPages();
  mapAllocation(layout_.heapBase, layout_.heapSize, page::ReadWrite, mem::Private);
}

void Process::setUpSegments() {
  mapAllocation(layout_.gdtAddress, kPageSize, page::ReadWrite, mem::Private);
  mapAllocation(layout_.pebAddress, kPageSize, page::ReadWrite, mem::Private);
  mapAllocation(layout_.tebAddress, kPageSize, page::ReadWrite, mem::Private);
  // Null, code, data, and a one-page data segment over the TEB for FS.
  // Access bytes have the accessed bit set, so the CPU never writes them.
  const std::array<std::array<std::uint8_t, 8>, 4> gdt{{
      {},
      descriptor(0, 0xFFFFF, 0x9B, true),
      descriptor(0, 0xFFFFF, 0x93, true),
      descriptor(layout_.tebAddress, kPageSize - 1, 0x93, false),
  }};
  for (std::size_t i = 0; i < gdt.size(); ++i) {
    // Descriptor i goes to gdtAddress + 8*i, so the selector for entry i is 8*i.
    machine_.write(layout_.gdtAddress + static_cast<GuestAddr>(8 * i), gdt[i]);
  }
  // The GDT limit is the last byte offset: 8*4 - 1 = 31.
  machine_.setGdt(layout_.gdtAddress, static_cast<std::uint16_t>(8 * gdt.size() - 1));
  // A 32-bit stack segment: Unicorn's default one is 16-bit.
  machine_.loadSegment(Machine::Segment::Ss, 0x10);
  // Selector 0x10 is GDT entry 2 (flat data), 0x18 is entry 3 (the TEB window for FS), and 0x08 is
  // entry 1 (flat code); all use ring 0 and the GDT.
  machine_.loadSegment(Machine::Segment::Ds, 0x10);
  machine_.loadSegment(Machine::Segment::Es, 0x10);
  machine_.loadSegment(Machine::Segment::Gs, 0x10);
  machine_.loadSegment(Machine::Segment::Fs, 0x18);
  machine_.loadSegment(Machine::Segment::Cs, 0x08);
}

void Process::setUpThread() {
  mapAllocation(layout_.stackBottom, layout_.stackSize, page::ReadWrite, mem::Private);
  const GuestAddr top = layout_.stackBottom + layout_.stackSize;
  const GuestAddr teb = layout_.tebAddress;
  // 0xFFFFFFFF is the end marker of the SEH chain, so the exception list starts out empty.
  machine_.writeU32(teb + kTebExceptionList, 0xFFFFFFFF);
  // StackBase holds the high end of the stack and StackLimit its low end.
  machine_.writeU32(teb + kTebStackBase, top);
  machine_.writeU32(teb + kTebStackLimit, layout_.stackBottom);
  machine_.writeU32(teb + kTebSelf, teb);
  machine_.writeU32(teb + kTebProcessId, processId());
  machine_.writeU32(teb + kTebThreadId, threadId());
  machine_.writeU32(teb + kTebPeb, layout_.pebAddress);
  machine_.writeU32(layout_.pebAddress + kPebImageBase, layout_.exeBase);
  machine_.writeU32(layout_.pebAddress + kPebProcessHeap, layout_.heapBase);
  machine_.writeU32(layout_.pebAddress + kPebProcessorCount, 1);
  // With the default layout, top is 0x300000, so ESP starts at 0x2FFFF0. callStackPointer uses the
  // same place for outermost host calls.
  machine_.setReg(Reg::Esp, top - 16);
  // EBP 0 gives frame-pointer walks a terminator.
  machine_.setReg(Reg::Ebp, 0);
  // As Windows starts a thread: x87 with all exceptions masked, 53-bit
  // precision, round to nearest (0x27F); SSE exceptions masked (0x1F80).
  machine_.setFpuControlWord(0x27F);
  machine_.setMxcsr(0x1F80);
}

void Process::setUpSystemPages() {
  const GuestAddr base = layout_.systemBase;
  // The trampoline page and the stub area form one execute-read allocation of 0x11000 bytes; the
  // scratch page after it is a separate read/write allocation.
  mapAllocation(base, kStubOffset + kStubAreaSize, page::ExecuteRead, mem::Private);
  mapAllocation(base + kScratchOffset, kPageSize, page::ReadWrite, mem::Private);
  const GuestAddr scratch = base + kScratchOffset;

  // Stub slots hold int3: a slot without a routine never runs silently.
  machine_.write(base + kStubOffset, std::vector<std::uint8_t>(kStubAreaSize, 0xCC));

  // The unused bytes of the trampoline buffer stay int3, so a jump between the two trampolines
  // traps.
  std::vector<std::uint8_t> code(0x20, 0xCC);
  auto put32 = [&code](std::size_t at, std::uint32_t value) {
    for (int i = 0; i < 4; ++i) code[at + i] = static_cast<std::uint8_t>(value >> (8 * i));
  };
  // fld qword ptr [scratch + native slot]; ret
  code[kFldReturnOffset + 0] = 0xDD;
  code[kFldReturnOffset + 1] = 0x05;
  put32(kFldReturnOffset + 2, scratch + kNativeResultSlot);
  code[kFldReturnOffset + 6] = 0xC3;
  // fstp qword ptr [scratch + host slot]; jmp return-to-host (stub slot 0)
  code[kFstpStopOffset + 0] = 0xDD;
  code[kFstpStopOffset + 1] = 0x1D;
  put32(kFstpStopOffset + 2, scratch + kHostResultSlot);
  code[kFstpStopOffset + 6] = 0xE9;
  // The fstp is 6 bytes and the jmp 5, so the jump ends at offset 0x10 + 11 = 0x1B. Its rel32 is
  // counted from there, giving 0x1000 - 0x1B = 0xFE5 to reach stub slot 0.
  const GuestAddr jumpEnd = base + kTrampolineOffset + kFstpStopOffset + 11;
  put32(kFstpStopOffset + 7, base + kStubOffset - jumpEnd);
  machine_.write(base + kTrampolineOffset, code);

  // Slot 0 is reserved for returns to the host. Its handler is null because the hook stops the run
  // before reaching runNative.
  stubs_.push_back(Routine{"return to host", CallConv::Cdecl, 0, nullptr});
  // One hook covers the whole stub area, and the slot is the offset divided by 4. For example,
  // systemBase + 0x1008 is slot 2.
  machine_.addCodeHook(base + kStubOffset, base + kStubOffset + kStubAreaSize - 1, [this](GuestAddr address) {
    const GuestAddr offset = address - (layout_.systemBase + kStubOffset);
    const std::size_t slot = offset / kStubStride;
    // A misaligned address, or one past the last registered slot, throws instead of running into
    // the int3 bytes.
    if (offset % kStubStride != 0 || slot >= stubs_.size()) {
      throw EmulationError("jump into the native stub area at " + hexAddress(address));
    }
    // Host calls return through slot 0, so stopping here hands control back to runGuestCall or
    // callFloat.
    if (slot == 0) {
      machine_.stopRun();
      return;
    }
    runNative(stubs_[slot]);
  });
}

void Process::mapAllocation(GuestAddr base, std::uint32_t size, std::uint32_t protect, std::uint32_t type) {
  // The range is widened to whole pages. For example, base 0x1234 with size 0x100 gives bytes =
  // roundUp(0x234 + 0x100) = 0x1000 at base 0x1000.
  const std::uint32_t bytes = static_cast<std::uint32_t>(roundUp(std::uint64_t{base % kPageSize} + size, kPageSize));
  base = roundDown(base, kPageSize);
  machine_.map(base, bytes, protect);
  allocations_[base] = Allocation{base, bytes, protect, type};
  std::fill_n(committed_.begin() + base / kPageSize, bytes / kPageSize, std::uint8_t{1});
}

// Runs are mapped one after another from `base`. The recorded allocation protection is always
// ExecuteWriteCopy; each page's own protection comes from its run.
void Process::mapImageAllocation(GuestAddr base, std::span<const PageRun> runs) {
  if (base % kPageSize != 0) throw std::invalid_argument("image allocation not page-aligned");
  GuestAddr at = base;
  for (const PageRun& run : runs) {
    if (run.size % kPageSize != 0) throw std::invalid_argument("image run not a whole number of pages");
    machine_.map(at, run.size, run.protect);
    at += run.size;
  }
  allocations_[base] = Allocation{base, at - base, page::ExecuteWriteCopy, mem::Image};
  std::fill_n(committed_.begin() + base / kPageSize, (at - base) / kPageSize, std::uint8_t{1});
}

// upper_bound finds the first base above `address`, and stepping back gives the last base at or
// below it. The end is compared in 64 bits so an allocation reaching 4 GiB does not wrap.
const Process::Allocation* Process::allocationAt(GuestAddr address) const {
  auto it = allocations_.upper_bound(address);
  if (it == allocations_.begin()) return nullptr;
  --it;
  const Allocation& a = it->second;
  return std::uint64_t{address} < std::uint64_t{a.base} + a.size ? &a : nullptr;
}

GuestAddr Process::virtualAlloc(GuestAddr address, std::uint32_t size, std::uint32_t allocationType,
                                std::uint32_t protect, std::uint32_t& errorCode) {
  errorCode = 0;
  const bool commit = (allocationType & kMemCommit) != 0;
  // Commit with a null address implies reserve, so that request makes a new committed allocation.
  const bool reserve = (allocationType & kMemReserve) != 0 || (commit && address == 0);
  // Rejects zero size, unknown flag bits, neither commit nor reserve, and an invalid protection
  // value.
  if (size == 0 || (allocationType & ~(kMemCommit | kMemReserve | kMemTopDown)) != 0 || (!commit && !reserve) ||
      !isPageProtection(protect)) {
    errorCode = error::InvalidParameter;
    return 0;
  }
  if (reserve) {
    // The start is rounded down to 64 KiB and the end up to a page. For example, address
    // 0x12345678 with size 0x10 gives base 0x12340000 and bytes = 0x12346000 - 0x12340000 =
    // 0x6000.
    GuestAddr base = roundDown(address, kAllocationGranularity);
    const std::uint64_t bytes = roundUp(std::uint64_t{address} + size, kPageSize) - base;
    // A request larger than the whole virtual range fails with NotEnoughMemory, even when it names
    // its own address.
    if (bytes > layout_.virtualEnd - layout_.virtualBase) {
      errorCode = error::NotEnoughMemory;
      return 0;
    }
    if (address == 0) {
      base = 0;
      // A first fit in 64 KiB steps through [virtualBase, virtualEnd); base 0 means nothing was
      // found.
      for (GuestAddr at = layout_.virtualBase; at + bytes <= layout_.virtualEnd; at += kAllocationGranularity) {
        if (machine_.isFree(at, static_cast<std::uint32_t>(bytes))) {
          base = at;
          break;
        }
      }
      if (base == 0) {
        errorCode = error::NotEnoughMemory;
        return 0;
      }
    } else if (!machine_.isFree(base, static_cast<std::uint32_t>(bytes))) {
      errorCode = error::InvalidAddress;
      return 0;
    }
    // Pages are mapped NoAccess first, so reserved pages stay inaccessible and their `committed_`
    // flags stay 0.
    machine_.map(base, static_cast<std::uint32_t>(bytes), page::NoAccess);
    allocations_[base] = Allocation{base, static_cast<std::uint32_t>(bytes), protect, mem::Private};
    if (!commit) return base;
    machine_.protect(base, static_cast<std::uint32_t>(bytes), protect);
    std::fill_n(committed_.begin() + base / kPageSize, bytes / kPageSize, std::uint8_t{1});
    // For an explicit address, the page-rounded address is returned, not the 64 KiB base:
    // 0x12345678 gives 0x12345000, while the allocation starts at 0x12340000.
    return address == 0 ? base : roundDown(address, kPageSize);
  }
  // Commit inside an existing reservation.
  const GuestAddr first = roundDown(address, kPageSize);
  const std::uint64_t bytes = roundUp(std::uint64_t{address} + size, kPageSize) - first;
  const Allocation* allocation = allocationAt(first);
  if (allocation == nullptr || allocation->type != mem::Private ||
      first + bytes > std::uint64_t{allocation->base} + allocation->size) {
    errorCode = error::InvalidAddress;
    return 0;
  }
  machine_.protect(first, static_cast<std::uint32_t>(bytes), protect);
  std::fill_n(committed_.begin() + first / kPageSize, bytes / kPageSize, std::uint8_t{1});
  return first;
}

bool Process::virtualProtect(GuestAddr address, std::uint32_t size, std::uint32_t protect, std::uint32_t& oldProtect,
                             std::uint32_t& errorCode) {
  errorCode = 0;
  if (!isPageProtection(protect)) {
    errorCode = error::InvalidParameter;
    return false;
  }
  const GuestAddr first = roundDown(address, kPageSize);
  // Size 0 counts as one byte, so address 0x5010 with size 0 covers just the page 0x5000-0x6000.
  const std::uint64_t end = roundUp(std::uint64_t{address} + (size == 0 ? 1 : size), kPageSize);
  const Allocation* allocation = allocationAt(first);
  if (allocation == nullptr || end > std::uint64_t{allocation->base} + allocation->size) {
    errorCode = error::InvalidAddress;
    return false;
  }
  // Every page must be committed before any protection changes, so a failure leaves all pages as
  // they were.
  for (std::uint64_t p = first; p < end; p += kPageSize) {
    if (committed_[p / kPageSize] == 0) {
      errorCode = error::InvalidAddress;
      return false;
    }
  }
  oldProtect = machine_.protect(first, static_cast<std::uint32_t>(end - first), protect);
  return true;
}

MemoryInfo Process::query(GuestAddr address) const {
  MemoryInfo info;
  info.baseAddress = roundDown(address, kPageSize);
  const Allocation* allocation = allocationAt(address);
  if (allocation == nullptr) {
    auto next = allocations_.upper_bound(address);
    // A free region runs up to the next allocation or to 4 GiB, capped at 0xFFFFF000 so it fits 32
    // bits. For example, 0xFFFF0000 with nothing above it gives 0x10000.
    const std::uint64_t end = next == allocations_.end() ? (std::uint64_t{1} << 32) : next->first;
    info.regionSize = static_cast<std::uint32_t>(std::min<std::uint64_t>(end - info.baseAddress, 0xFFFFF000u));
    info.state = mem::Free;
    info.protect = page::NoAccess;
    return info;
  }
  info.allocationBase = allocation->base;
  info.allocationProtect = allocation->protect;
  info.type = allocation->type;
  // Pages are compared by (committed, protection); reserved pages report protection 0, so they
  // group together regardless of machine state.
  const auto pageState = [this](std::uint64_t page) {
    return std::pair{committed_[page],
                     committed_[page] ? machine_.protection(static_cast<GuestAddr>(page * kPageSize)) : 0u};
  };
  const auto first = pageState(info.baseAddress / kPageSize);
  const std::uint64_t allocationEnd = std::uint64_t{allocation->base} + allocation->size;
  std::uint64_t end = std::uint64_t{info.baseAddress} + kPageSize;
  while (end < allocationEnd && pageState(end / kPageSize) == first) end += kPageSize;
  info.regionSize = static_cast<std::uint32_t>(end - info.baseAddress);
  info.state = first.first ? mem::Commit : mem::Reserve;
  info.protect = first.second;
  return info;
}

GuestAddr Process::heapAllocate(std::uint32_t size, std::uint32_t alignment) {
  return heap_.allocate(size, alignment).value_or(0);
}

bool Process::heapFree(GuestAddr address) { return heap_.release(address); }

// The last error lives in the TEB at +0x34, so guest code that reads the TEB directly sees the
// same value.
std::uint32_t Process::lastError() const { return machine_.readU32(layout_.tebAddress + kTebLastError); }

void Process::setLastError(std::uint32_t error) { machine_.writeU32(layout_.tebAddress + kTebLastError, error); }

GuestAddr Process::tlsBlockArray() {
  // Made on first use from the guest heap, zeroed, and linked from TEB+0x2C; later calls return
  // the same block.
  if (tlsArray_ == 0) {
    tlsArray_ = heapAllocate(kTlsArraySlots * 4);
    if (tlsArray_ == 0) throw EmulationError("guest heap full");
    machine_.write(tlsArray_, std::vector<std::uint8_t>(kTlsArraySlots * 4, 0));
    machine_.writeU32(layout_.tebAddress + kTebTlsPointer, tlsArray_);
  }
  return tlsArray_;
}

void Process::addModule(ModuleRecord module) { modules_.push_back(std::move(module)); }

const ModuleRecord* Process::findModule(std::string_view name) const {
  for (const ModuleRecord& module : modules_) {
    // The first registered module with a matching name wins; the comparison ignores ASCII case.
    if (basics::iequals(module.name, name)) return &module;
  }
  return nullptr;
}

const ModuleRecord* Process::moduleAt(GuestAddr address) const {
  for (const ModuleRecord& module : modules_) {
    if (address >= module.base && std::uint64_t{address} < std::uint64_t{module.base} + module.size) return &module;
  }
  return nullptr;
}

GuestAddr Process::addNativeRoutine(std::string name, CallConv conv, std::size_t argCount, NativeHandler handler) {
  // The capacity is 0x10000 / 4 = 16384 slots, slot 0 included. Each new routine takes the next
  // slot, so the first one gets slot 1.
  if (stubs_.size() >= kStubAreaSize / kStubStride) throw EmulationError("no room for more native routines");
  // A thiscall routine needs slot 0 for the ECX object.
  if (conv == CallConv::Thiscall && argCount == 0) throw std::invalid_argument("thiscall routine without an object");
  const GuestAddr address = layout_.systemBase + kStubOffset + static_cast<GuestAddr>(stubs_.size()) * kStubStride;
  stubs_.push_back(Routine{std::move(name), conv, argCount, std::move(handler)});
  return address;
}

void Process::intercept(GuestAddr address, std::string name, CallConv conv, std::size_t argCount,
                        NativeHandler handler) {
  if (conv == CallConv::Thiscall && argCount == 0) throw std::invalid_argument("thiscall routine without an object");
  const auto [it, inserted] =
      intercepts_.insert_or_assign(address, Routine{std::move(name), conv, argCount, std::move(handler)});
  if (!inserted) return;  // the hook already there now runs the new handler
  // The hook looks up its routine by address on every hit, so a later insert_or_assign reaches it;
  // only the first intercept at an address adds a hook.
  machine_.addCodeHook(address, address, [this, address](GuestAddr) { runNative(intercepts_.at(address)); });
}

std::optional<std::string> Process::nativeRoutineName(GuestAddr address) const {
  const GuestAddr stubBase = layout_.systemBase + kStubOffset;
  if (address >= stubBase && address < stubBase + kStubAreaSize && (address - stubBase) % kStubStride == 0) {
    const std::size_t slot = (address - stubBase) / kStubStride;
    if (slot < stubs_.size()) return stubs_[slot].name;
  }
  if (const auto it = intercepts_.find(address); it != intercepts_.end()) return it->second.name;
  return std::nullopt;
}

// The number of bytes the callee pops. For thiscall, the ECX slot is not on the stack, so 3 slots
// give 8 bytes.
std::uint32_t Process::calleeCleanup(CallConv conv, std::size_t argCount) const {
  switch (conv) {
    case CallConv::Cdecl:
      return 0;
    case CallConv::Stdcall:
      return static_cast<std::uint32_t>(4 * argCount);
    case CallConv::Thiscall:
      return static_cast<std::uint32_t>(4 * (argCount == 0 ? 0 : argCount - 1));
  }
  return 0;
}

void Process::runNative(const Routine& routine) {
  const GuestAddr esp = machine_.reg(Reg::Esp);
  NativeCall call(*this, routine.conv, esp, machine_.reg(Reg::Ecx));
  // The handler runs while ESP still points at the return address, so NativeCall reads the
  // arguments in place.
  const NativeResult result = routine.handler(call);
  const GuestAddr returnAddress = machine_.readU32(esp);
  // This is ESP after a ret plus callee cleanup. For example, stdcall with 2 arguments at ESP
  // 0x1000 gives 0x100C.
  const GuestAddr after = esp + 4 + calleeCleanup(routine.conv, routine.argCount);
  switch (result.kind) {
    case NativeResult::Kind::Integer:
      machine_.setReg(Reg::Eax, result.eax);
      machine_.setReg(Reg::Edx, result.edx);
      // An integer result sets EAX:EDX, then returns the same way as None.
      [[fallthrough]];
    case NativeResult::Kind::None:
      machine_.setReg(Reg::Esp, after);
      machine_.setReg(Reg::Eip, returnAddress);
      break;
    // The handler has already set EIP and ESP itself, so no return is performed.
    case NativeResult::Kind::Transferred:
      break;
    case NativeResult::Kind::X87: {
      // The guest itself loads the value, so the x87 stack is pushed
      // exactly as a real routine would leave it.
      std::uint8_t bits[8];
      std::memcpy(bits, &result.st0, sizeof bits);
      machine_.write(layout_.systemBase + kScratchOffset + kNativeResultSlot, bits);
      // The return address is rewritten just below `after` for the trampoline's ret to pop. For
      // stdcall with 1 argument at ESP 0x1000, it goes to 0x1004, and after fld and ret, ESP is
      // 0x1008.
      machine_.writeU32(after - 4, returnAddress);
      machine_.setReg(Reg::Esp, after - 4);
      machine_.setReg(Reg::Eip, layout_.systemBase + kTrampolineOffset + kFldReturnOffset);
      break;
    }
  }
}

void Process::requireStackAt(GuestAddr expected, const std::string& what) const {
  const GuestAddr esp = machine_.reg(Reg::Esp);
  if (esp != expected) {
    // The offset is signed: ESP 0x2FFFE8 against an expected 0x2FFFF0 reports -8 bytes.
    throw EmulationError(what + " returned with the stack " +
                         std::to_string(static_cast<std::int32_t>(esp - expected)) + " bytes off its convention's");
  }
}

GuestAddr Process::callStackPointer() const {
  // An outermost call gets a fresh stack. A nested call goes 256 bytes below the current ESP,
  // aligned down to 16: ESP 0x2FF123 gives 0x2FF020.
  if (machine_.runDepth() == 0) return layout_.stackBottom + layout_.stackSize - 16;
  return (machine_.reg(Reg::Esp) - kNestedStackGap) & ~GuestAddr{15};
}

GuestAddr Process::pushArguments(GuestAddr stackPointer, CallConv conv, std::span<const std::uint32_t> args) {
  std::size_t first = 0;
  if (conv == CallConv::Thiscall) {
    if (args.empty()) throw std::invalid_argument("thiscall without an object");
    machine_.setReg(Reg::Ecx, args[0]);
    first = 1;
  }
  // Arguments are pushed last first, so args[first] ends up at the lowest address, next to the
  // return address.
  for (std::size_t i = args.size(); i > first; --i) {
    stackPointer -= 4;
    machine_.writeU32(stackPointer, args[i - 1]);
  }
  return stackPointer;
}

Process::CallResult Process::runGuestCall(GuestAddr target, CallConv conv, std::span<const std::uint32_t> args,
                                          GuestAddr returnAddress) {
  std::optional<Machine::Context> saved;
  // A call made during a run (from a native handler) saves the interrupted registers and restores
  // them after the call.
  if (machine_.runDepth() > 0) saved.emplace(machine_);
  GuestAddr sp = pushArguments(callStackPointer(), conv, args);
  sp -= 4;
  machine_.writeU32(sp, returnAddress);
  machine_.setReg(Reg::Esp, sp);
  // This is ESP after the callee's ret and its cleanup. For cdecl with 2 arguments from sp0, the
  // result is sp0 - 8; for stdcall, it is sp0.
  const GuestAddr expected = sp + 4 + calleeCleanup(conv, args.size());
  machine_.run(target);
  requireStackAt(expected, "the routine at " + hexAddress(target));
  const CallResult result{machine_.reg(Reg::Eax), machine_.reg(Reg::Edx)};
  if (saved) saved->restore();
  return result;
}

Process::CallResult Process::call(GuestAddr target, CallConv conv, std::span<const std::uint32_t> args) {
  return runGuestCall(target, conv, args, layout_.systemBase + kStubOffset);
}

double Process::callFloat(GuestAddr target, CallConv conv, std::span<const std::uint32_t> args) {
  // The fstp trampoline stores and pops ST0 into the host slot, then jumps to slot 0, which stops
  // the run; the 8 bytes are read back here.
  runGuestCall(target, conv, args, layout_.systemBase + kTrampolineOffset + kFstpStopOffset);
  std::uint8_t bits[8];
  machine_.read(layout_.systemBase + kScratchOffset + kHostResultSlot, bits);
  double value;
  std::memcpy(&value, bits, sizeof value);
  return value;
}

std::uint32_t Process::callInstructionLength(GuestAddr address) const {
  const std::uint8_t opcode = machine_.readU8(address);
  // E8 rel32 is 5 bytes. Only FF with reg field 2 is accepted from FF; any other first byte, a
  // prefix included, throws.
  if (opcode == 0xE8) return 5;
  if (opcode == 0xFF) {
    const std::uint8_t modrm = machine_.readU8(address + 1);
    const std::uint8_t mod = modrm >> 6;
    const std::uint8_t rm = modrm & 7;
    // The ModRM byte decides the length: mod 3 is a register (2 bytes); rm 4 adds a SIB byte, plus
    // disp32 when the SIB base is 5 under mod 0; mod 0 with rm 5 adds disp32; mod 1 adds disp8;
    // mod 2 adds disp32. For example, FF 15 gives 6 and FF 54 24 08 gives 4.
    if (((modrm >> 3) & 7) == 2) {
      if (mod == 3) return 2;
      std::uint32_t length = 2;
      if (rm == 4) {
        const std::uint8_t sib = machine_.readU8(address + 2);
        length += 1;
        if (mod == 0 && (sib & 7) == 5) length += 4;
      } else if (mod == 0 && rm == 5) {
        length += 4;
      }
      if (mod == 1) length += 1;
      if (mod == 2) length += 4;
      return length;
    }
  }
  throw std::logic_error("no call instruction at " + hexAddress(address));
}

Process::CallResult Process::callThroughSite(GuestAddr site, CallConv conv, std::span<const std::uint32_t> args) {
  const GuestAddr returnPoint = site + callInstructionLength(site);
  // Each return point gets its hook once. The hook stops only when the innermost pending site call
  // expects this address, so other passes through the address, and outer calls' return points,
  // keep running.
  if (siteReturnHooks_.emplace(returnPoint, true).second) {
    machine_.addCodeHook(returnPoint, returnPoint, [this](GuestAddr address) {
      if (!siteReturns_.empty() && siteReturns_.back().address == address) machine_.stopRun();
    });
  }
  std::optional<Machine::Context> saved;
  if (machine_.runDepth() > 0) saved.emplace(machine_);
  const GuestAddr sp = pushArguments(callStackPointer(), conv, args);
  machine_.setReg(Reg::Esp, sp);
  // No return address is pushed here, because the call instruction pushes it and the callee's ret
  // pops it. Stdcall with 2 arguments therefore expects ESP back at sp + 8.
  const GuestAddr expected = sp + calleeCleanup(conv, args.size());
  siteReturns_.push_back(SiteReturn{returnPoint});
  try {
    machine_.run(site);
  } catch (...) {
    // Popping on an exception keeps `siteReturns_` matched to the nesting of runs.
    siteReturns_.pop_back();
    throw;
  }
  siteReturns_.pop_back();
  requireStackAt(expected, "the call at " + hexAddress(site));
  const CallResult result{machine_.reg(Reg::Eax), machine_.reg(Reg::Edx)};
  if (saved) saved->restore();
  return result;
}

}  // namespace povcam::emu
