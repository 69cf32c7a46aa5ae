/*
 * Runs 32-bit x86 guest code in Unicorn while keeping the guest page table on the host: a
 * protection per 4 KiB page in pageProtect_, the access Unicorn was last told in
 * pageUnicornAccess_, and a lasting executable mark in pageEverExecutable_. Guest memory is
 * anonymous host memory recorded in hostBlocks_ and handed to Unicorn with uc_mem_map_ptr, so host
 * reads and writes are memcpy calls through forEachHostPiece. protect() tells Unicorn of as few
 * changes as it can, and onInvalidAccess finishes stores that Unicorn blocks but the page table
 * allows. run() pushes a RunFrame that fail(), stopRun() and onInvalidAccess fill in, and turns it
 * into a return or an exception once Unicorn stops.
 */
#include "machine.h"

#include <sys/mman.h>
#include <unicorn/unicorn.h>

#include <algorithm>
#include <array>
#include <cstdio>
#include <cstring>
#include <new>

namespace povcam::emu {

namespace {

// One entry per page of the 32-bit space in each of the three page vectors, so a page number
// always indexes them directly.
constexpr std::uint64_t kPageCount = std::uint64_t{1} << 20;  // 4 GiB / 4 KiB
// Mappings are made in pieces that never cross a 2 MiB boundary: Unicorn
// rebuilds its whole physical memory map on every write-permission change,
// and a piece aligned to 2 MiB costs one entry there instead of one per page.
constexpr std::uint64_t kMapChunkPages = 512;  // 2 MiB

// Builds Unicorn access bits from the guest protection, so a page's read, write and execute rights
// each map to one bit.
std::uint32_t ucProtection(std::uint32_t protect) {
  std::uint32_t prot = UC_PROT_NONE;
  if (protectionAllowsRead(protect)) prot |= UC_PROT_READ;
  if (protectionAllowsWrite(protect)) prot |= UC_PROT_WRITE;
  if (protectionAllowsExecute(protect)) prot |= UC_PROT_EXEC;
  return prot;
}

// Page-aligned [first, last] page numbers of a byte range (size > 0).
struct PageSpan {
  std::uint64_t first;
  std::uint64_t end;  // one past the last page
};

// A size of 0 counts as one byte, so the span always has at least one page. Example: address
// 0x1FFF, size 2 gives pages 1 and 2, end 3.
PageSpan pagesOf(GuestAddr address, std::uint64_t size) {
  const std::uint64_t begin = address / kPageSize;
  const std::uint64_t last = (std::uint64_t{address} + (size == 0 ? 1 : size) - 1) / kPageSize;
  return {begin, last + 1};
}

// An enumerator outside the switch yields UC_X86_REG_INVALID, which reaches Unicorn unchanged.
int ucRegister(Reg r) {
  switch (r) {
    case Reg::Eax:
      return UC_X86_REG_EAX;
    case Reg::Ecx:
      return UC_X86_REG_ECX;
    case Reg::Edx:
      return UC_X86_REG_EDX;
    case Reg::Ebx:
      return UC_X86_REG_EBX;
    case Reg::Esp:
      return UC_X86_REG_ESP;
    case Reg::Ebp:
      return UC_X86_REG_EBP;
    case Reg::Esi:
      return UC_X86_REG_ESI;
    case Reg::Edi:
      return UC_X86_REG_EDI;
    case Reg::Eip:
      return UC_X86_REG_EIP;
    case Reg::Eflags:
      return UC_X86_REG_EFLAGS;
  }
  return UC_X86_REG_INVALID;
}

int ucSegment(Machine::Segment s) {
  switch (s) {
    case Machine::Segment::Cs:
      return UC_X86_REG_CS;
    case Machine::Segment::Ds:
      return UC_X86_REG_DS;
    case Machine::Segment::Es:
      return UC_X86_REG_ES;
    case Machine::Segment::Fs:
      return UC_X86_REG_FS;
    case Machine::Segment::Gs:
      return UC_X86_REG_GS;
    case Machine::Segment::Ss:
      return UC_X86_REG_SS;
  }
  return UC_X86_REG_INVALID;
}

// Words for GuestFault's message, chosen so it reads "write to 0x...".
const char* kindName(GuestFault::Kind kind) {
  switch (kind) {
    case GuestFault::Kind::Read:
      return "read of";
    case GuestFault::Kind::Write:
      return "write to";
    case GuestFault::Kind::Execute:
      return "execution at";
  }
  return "access to";
}

}  // namespace

// Always eight upper-case hex digits after "0x", e.g. 0x00401000.
std::string hexAddress(std::uint32_t value) {
  char text[16];
  std::snprintf(text, sizeof text, "0x%08X", value);
  return text;
}

// Only the eight plain values listed are accepted; any other value, including one with extra bits
// set, is refused by map() and protect().
bool isPageProtection(std::uint32_t protect) {
  switch (protect) {
    case page::NoAccess:
    case page::ReadOnly:
    case page::ReadWrite:
    case page::WriteCopy:
    case page::Execute:
    case page::ExecuteRead:
    case page::ExecuteReadWrite:
    case page::ExecuteWriteCopy:
      return true;
    default:
      return false;
  }
}

// Zero stands for an unmapped page in pageProtect_, so it never allows reading; every mapped value
// except NoAccess does, Execute included.
bool protectionAllowsRead(std::uint32_t protect) { return protect != 0 && protect != page::NoAccess; }

bool protectionAllowsWrite(std::uint32_t protect) {
  return protect == page::ReadWrite || protect == page::WriteCopy || protect == page::ExecuteReadWrite ||
         protect == page::ExecuteWriteCopy;
}

bool protectionAllowsExecute(std::uint32_t protect) {
  return protect == page::Execute || protect == page::ExecuteRead || protect == page::ExecuteReadWrite ||
         protect == page::ExecuteWriteCopy;
}

// Example message: "access violation: write to 0x00001000 (not mapped) at EIP 0x00401234".
GuestFault::GuestFault(Kind kind, GuestAddr address, GuestAddr eip, bool mapped)
    : std::runtime_error(std::string("access violation: ") + kindName(kind) + " " + hexAddress(address) +
                         (mapped ? " (page protection)" : " (not mapped)") + " at EIP " + hexAddress(eip)),
      kind_(kind),
      address_(address),
      eip_(eip),
      mapped_(mapped) {}

// All three page vectors start at 0, meaning no page is mapped.
Machine::Machine()
    : pageProtect_(kPageCount, 0), pageUnicornAccess_(kPageCount, 0), pageEverExecutable_(kPageCount, 0) {
  check(uc_open(UC_ARCH_X86, UC_MODE_32, &uc_), "uc_open");
  uc_hook hook;
  // The begin 1, end 0 range makes Unicorn call these hooks for every address; `this` is the user
  // data, so the Machine must not move while uc_ is open.
  check(uc_hook_add(uc_, &hook, UC_HOOK_MEM_INVALID, reinterpret_cast<void*>(&Machine::onInvalidAccess), this, 1, 0),
        "uc_hook_add");
  check(uc_hook_add(uc_, &hook, UC_HOOK_INTR, reinterpret_cast<void*>(&Machine::onInterrupt), this, 1, 0),
        "uc_hook_add");
}

Machine::~Machine() {
  if (uc_ != nullptr) uc_close(uc_);
}

// Turns any Unicorn error code into an EmulationError that names the step which failed.
void Machine::check(int error, const char* what) const {
  if (error != UC_ERR_OK) {
    throw EmulationError(std::string(what) + ": " + uc_strerror(static_cast<uc_err>(error)));
  }
}

// Maps whole pages covering [base, base + size) with one protection, and throws before changing
// anything if any of those pages is already mapped.
void Machine::map(GuestAddr base, std::uint32_t size, std::uint32_t protect) {
  if (!isPageProtection(protect)) throw std::invalid_argument("bad page protection " + hexAddress(protect));
  const PageSpan pages = pagesOf(base, size);
  for (std::uint64_t p = pages.first; p < pages.end; ++p) {
    if (pageProtect_[p] != 0) throw std::invalid_argument("memory already mapped at " + hexAddress(base));
  }
  // The memory is the emulator's own, so that host reads and writes are plain
  // copies: Unicorn's own write toggles a read-only mapping writable and back,
  // two rebuilds of its memory map. Untouched pages cost nothing.
  const std::size_t bytes = (pages.end - pages.first) * kPageSize;
  // Anonymous private memory is zero-filled, so fresh guest pages read as zeros.
  void* memory = mmap(nullptr, bytes, PROT_READ | PROT_WRITE, MAP_PRIVATE | MAP_ANONYMOUS, -1, 0);
  if (memory == MAP_FAILED) throw std::bad_alloc();
  // The munmap runs when the last HostBlock sharing this allocation is dropped, which may be after
  // unmap() has split or removed pieces of it.
  const std::shared_ptr<std::uint8_t> allocation(static_cast<std::uint8_t*>(memory),
                                                 [bytes](std::uint8_t* at) { munmap(at, bytes); });
  // Recorded first, so the memory outlives every piece Unicorn has mapped
  // even if mapping a later piece fails.
  hostBlocks_[pages.first] = HostBlock{allocation, allocation.get(), pages.end - pages.first};
  // Code and reservations in pieces: Unicorn rebuilds the mappings around a
  // change of protection of part of one, so a patch into a large code range
  // would remap megabytes. Plain data (the heaps, the stack) is one mapping:
  // Unicorn looks code up through a list of its mappings, largest first.
  const bool whole = protect == page::ReadWrite;
  // Example: mapping pages 0x400 to 0x700 ExecuteRead makes two Unicorn mappings, 0x400 to 0x600
  // and 0x600 to 0x700, split at the 512-page boundary; ReadWrite would make one.
  for (std::uint64_t p = pages.first; p < pages.end;) {
    const std::uint64_t next =
        whole ? pages.end : std::min<std::uint64_t>((p / kMapChunkPages + 1) * kMapChunkPages, pages.end);
    check(uc_mem_map_ptr(uc_, p * kPageSize, (next - p) * kPageSize, ucProtection(protect),
                         allocation.get() + (p - pages.first) * kPageSize),
          "uc_mem_map_ptr");
    p = next;
  }
  // The page table is filled only after every Unicorn mapping succeeded.
  for (std::uint64_t p = pages.first; p < pages.end; ++p) {
    pageProtect_[p] = protect;
    pageUnicornAccess_[p] = static_cast<std::uint8_t>(ucProtection(protect));
    // This mark is never cleared, not even by unmap(), so any later write to the page still drops
    // translated code there.
    if (protectionAllowsExecute(protect)) pageEverExecutable_[p] = 1;
  }
}

// Every page of the range must be mapped, or nothing is changed; unmapping may cut through the
// middle of an earlier map() call.
void Machine::unmap(GuestAddr base, std::uint32_t size) {
  const PageSpan pages = pagesOf(base, size);
  for (std::uint64_t p = pages.first; p < pages.end; ++p) {
    if (pageProtect_[p] == 0) throw std::out_of_range("memory not mapped at " + hexAddress(base));
  }
  const std::uint64_t begin = pages.first * kPageSize;
  const std::uint64_t bytes = (pages.end - pages.first) * kPageSize;
  // Translations of code in the range are dropped before the memory leaves Unicorn.
  invalidateCode(static_cast<GuestAddr>(begin), static_cast<std::uint32_t>(bytes));
  check(uc_mem_unmap(uc_, begin, bytes), "uc_mem_unmap");
  for (std::uint64_t p = pages.first; p < pages.end; ++p) {
    pageProtect_[p] = 0;
    pageUnicornAccess_[p] = 0;
  }
  // Blocks overlapping the range keep only their pages outside it.
  auto it = hostBlocks_.upper_bound(pages.first);
  if (it != hostBlocks_.begin()) --it;
  // Example: a block at page 100 of 10 pages and an unmap of pages 103 to 104 leave a 3-page block
  // at 100 and a 5-page block at 105 whose host pointer is advanced by 5 pages.
  while (it != hostBlocks_.end() && it->first < pages.end) {
    const std::uint64_t first = it->first;
    const HostBlock block = it->second;
    it = hostBlocks_.erase(it);
    const std::uint64_t end = first + block.pages;
    if (end <= pages.first) continue;
    if (first < pages.first) hostBlocks_[first] = HostBlock{block.allocation, block.at, pages.first - first};
    if (end > pages.end) {
      it = hostBlocks_
               .emplace(pages.end,
                        HostBlock{block.allocation, block.at + (pages.end - first) * kPageSize, end - pages.end})
               .first;
      // Steps past the new tail so the loop does not visit it again.
      ++it;
    }
  }
}

template <typename Visit>
void Machine::forEachHostPiece(GuestAddr address, std::size_t size, Visit visit) const {
  std::size_t done = 0;
  while (done < size) {
    const std::uint64_t at = std::uint64_t{address} + done;
    const std::uint64_t page = at / kPageSize;
    auto it = hostBlocks_.upper_bound(page);
    if (it == hostBlocks_.begin())
      throw std::logic_error("no host memory at " + hexAddress(static_cast<GuestAddr>(at)));
    --it;
    const std::uint64_t blockBegin = it->first * kPageSize;
    const std::uint64_t blockEnd = blockBegin + it->second.pages * kPageSize;
    if (at >= blockEnd) throw std::logic_error("no host memory at " + hexAddress(static_cast<GuestAddr>(at)));
    const std::size_t length = static_cast<std::size_t>(std::min<std::uint64_t>(blockEnd - at, size - done));
    visit(it->second.at + (at - blockBegin), done, length);
    done += length;
  }
}

bool Machine::isFree(GuestAddr base, std::uint32_t size) const {
  // A range running past 4 GiB is never free.
  if (std::uint64_t{base} + size > (kPageCount * kPageSize)) return false;
  const PageSpan pages = pagesOf(base, size);
  for (std::uint64_t p = pages.first; p < pages.end; ++p) {
    if (pageProtect_[p] != 0) return false;
  }
  return true;
}

// Sets one protection on every page of the range and returns the old protection of the first page
// only; all pages must be mapped.
std::uint32_t Machine::protect(GuestAddr base, std::uint32_t size, std::uint32_t protect) {
  if (!isPageProtection(protect)) throw std::invalid_argument("bad page protection " + hexAddress(protect));
  const PageSpan pages = pagesOf(base, size);
  for (std::uint64_t p = pages.first; p < pages.end; ++p) {
    if (pageProtect_[p] == 0) throw std::out_of_range("memory not mapped at " + hexAddress(base));
  }
  const std::uint32_t old = pageProtect_[pages.first];
  // Every change Unicorn is told of rebuilds its memory map and flushes its
  // TLB, tens of microseconds each. So it is told only of the pages whose
  // access it must enforce differently, in runs, and not of write access
  // added: such a page stays read-only in Unicorn, and a guest store into it
  // is carried out by onInvalidAccess, which checks the protection here. A
  // patch (code made writable, written through the runtime's memcpy, given
  // its protection back) thus costs Unicorn no change at all.
  const auto unicornAccess = static_cast<std::uint8_t>(ucProtection(protect));
  // A page needs a Unicorn change unless Unicorn already enforces the new access, or the new
  // access is the current one with only write added. Example: ExecuteRead to ExecuteReadWrite is
  // not told, ReadWrite to ReadOnly is.
  const auto mustTell = [this, unicornAccess](std::uint64_t page) {
    const std::uint8_t current = pageUnicornAccess_[page];
    return current != unicornAccess && (current | UC_PROT_WRITE) != unicornAccess;
  };
  for (std::uint64_t p = pages.first; p < pages.end;) {
    if (!mustTell(p)) {
      ++p;
      continue;
    }
    std::uint64_t runEnd = p;
    while (runEnd < pages.end && mustTell(runEnd)) ++runEnd;
    check(uc_mem_protect(uc_, p * kPageSize, (runEnd - p) * kPageSize, unicornAccess), "uc_mem_protect");
    // Pages left out keep their older Unicorn access, so a page made writable and later read-only
    // again is never told of either change.
    for (; p < runEnd; ++p) pageUnicornAccess_[p] = unicornAccess;
  }
  for (std::uint64_t p = pages.first; p < pages.end; ++p) pageProtect_[p] = protect;
  if (protectionAllowsExecute(protect)) {
    for (std::uint64_t q = pages.first; q < pages.end; ++q) pageEverExecutable_[q] = 1;
  }
  return old;
}

std::uint32_t Machine::protection(GuestAddr address) const { return pageProtect_[address / kPageSize]; }

// Checks that every page of the range is mapped and that `allowed` accepts its protection,
// throwing a GuestFault at the first page that fails; eip is read from the current registers.
void Machine::requireAccess(GuestAddr address, std::uint32_t size, GuestFault::Kind kind,
                            bool (*allowed)(std::uint32_t)) const {
  if (size == 0) return;
  // A range past 4 GiB is reported as an unmapped access at the last byte of the space.
  if (std::uint64_t{address} + size > kPageCount * kPageSize) {
    throw GuestFault(kind, static_cast<GuestAddr>(kPageCount * kPageSize - 1), reg(Reg::Eip), false);
  }
  const PageSpan pages = pagesOf(address, size);
  for (std::uint64_t p = pages.first; p < pages.end; ++p) {
    const std::uint32_t prot = pageProtect_[p];
    if (prot == 0 || !allowed(prot)) {
      // The first failing page reports the exact address, a later one its first byte.
      const GuestAddr at = p == pages.first ? address : static_cast<GuestAddr>(p * kPageSize);
      throw GuestFault(kind, at, reg(Reg::Eip), prot != 0);
    }
  }
}

void Machine::requireReadable(GuestAddr address, std::uint32_t size) const {
  requireAccess(address, size, GuestFault::Kind::Read, &protectionAllowsRead);
}

void Machine::requireWritable(GuestAddr address, std::uint32_t size) const {
  requireAccess(address, size, GuestFault::Kind::Write, &protectionAllowsWrite);
}

void Machine::read(GuestAddr address, std::span<std::uint8_t> out) const {
  if (out.empty()) return;
  // The always-true check only requires the pages to be mapped: host reads ignore the guest
  // protection, while readChecked() enforces it.
  requireAccess(address, static_cast<std::uint32_t>(out.size()), GuestFault::Kind::Read,
                [](std::uint32_t) { return true; });
  forEachHostPiece(address, out.size(), [&out](const std::uint8_t* host, std::size_t offset, std::size_t length) {
    std::memcpy(out.data() + offset, host, length);
  });
}

void Machine::write(GuestAddr address, std::span<const std::uint8_t> bytes) {
  if (bytes.empty()) return;
  // As for read(): host writes go into read-only and code pages too, which writeChecked() forbids.
  requireAccess(address, static_cast<std::uint32_t>(bytes.size()), GuestFault::Kind::Write,
                [](std::uint32_t) { return true; });
  forEachHostPiece(address, bytes.size(), [&bytes](std::uint8_t* host, std::size_t offset, std::size_t length) {
    std::memcpy(host, bytes.data() + offset, length);
  });
  // Writing into any page that was ever executable drops translations of exactly the written
  // bytes, so patched code takes effect.
  const PageSpan pages = pagesOf(address, bytes.size());
  for (std::uint64_t p = pages.first; p < pages.end; ++p) {
    if (pageEverExecutable_[p] != 0) {
      invalidateCode(address, static_cast<std::uint32_t>(bytes.size()));
      break;
    }
  }
}

void Machine::readChecked(GuestAddr address, std::span<std::uint8_t> out) const {
  requireReadable(address, static_cast<std::uint32_t>(out.size()));
  read(address, out);
}

void Machine::writeChecked(GuestAddr address, std::span<const std::uint8_t> bytes) {
  requireWritable(address, static_cast<std::uint32_t>(bytes.size()));
  write(address, bytes);
}

std::uint8_t Machine::readU8(GuestAddr address) const {
  std::uint8_t value = 0;
  read(address, std::span<std::uint8_t>(&value, 1));
  return value;
}

std::uint16_t Machine::readU16(GuestAddr address) const {
  std::uint8_t b[2];
  read(address, b);
  // Guest memory is little-endian; the U16 and U32 forms assemble and split bytes in that order
  // and follow read() and write() in ignoring protection.
  return static_cast<std::uint16_t>(b[0] | (b[1] << 8));
}

std::uint32_t Machine::readU32(GuestAddr address) const {
  std::uint8_t b[4];
  read(address, b);
  return std::uint32_t{b[0]} | (std::uint32_t{b[1]} << 8) | (std::uint32_t{b[2]} << 16) | (std::uint32_t{b[3]} << 24);
}

void Machine::writeU8(GuestAddr address, std::uint8_t value) {
  write(address, std::span<const std::uint8_t>(&value, 1));
}

void Machine::writeU16(GuestAddr address, std::uint16_t value) {
  const std::uint8_t b[2] = {static_cast<std::uint8_t>(value), static_cast<std::uint8_t>(value >> 8)};
  write(address, b);
}

void Machine::writeU32(GuestAddr address, std::uint32_t value) {
  const std::uint8_t b[4] = {static_cast<std::uint8_t>(value), static_cast<std::uint8_t>(value >> 8),
                             static_cast<std::uint8_t>(value >> 16), static_cast<std::uint8_t>(value >> 24)};
  write(address, b);
}

void Machine::invalidateCode(GuestAddr address, std::uint32_t size) {
  if (size == 0) return;
  // A range, never the whole cache: a full flush costs seconds and a gigabyte.
  check(uc_ctl_remove_cache(uc_, std::uint64_t{address}, std::uint64_t{address} + size), "uc_ctl_remove_cache");
}

std::uint32_t Machine::reg(Reg r) const {
  std::uint32_t value = 0;
  check(uc_reg_read(uc_, ucRegister(r), &value), "uc_reg_read");
  return value;
}

void Machine::setReg(Reg r, std::uint32_t value) { check(uc_reg_write(uc_, ucRegister(r), &value), "uc_reg_write"); }

std::uint16_t Machine::fpuControlWord() const {
  std::uint32_t value = 0;
  check(uc_reg_read(uc_, UC_X86_REG_FPCW, &value), "uc_reg_read");
  // Unicorn reads the control word into a 32-bit value; only the low 16 bits are kept.
  return static_cast<std::uint16_t>(value);
}

void Machine::setFpuControlWord(std::uint16_t value) {
  std::uint32_t word = value;
  check(uc_reg_write(uc_, UC_X86_REG_FPCW, &word), "uc_reg_write");
}

std::uint32_t Machine::mxcsr() const {
  std::uint32_t value = 0;
  check(uc_reg_read(uc_, UC_X86_REG_MXCSR, &value), "uc_reg_read");
  return value;
}

void Machine::setMxcsr(std::uint32_t value) { check(uc_reg_write(uc_, UC_X86_REG_MXCSR, &value), "uc_reg_write"); }

void Machine::loadSegment(Segment segment, std::uint16_t selector) {
  std::uint32_t value = selector;
  check(uc_reg_write(uc_, ucSegment(segment), &value), "loading a segment register");
}

void Machine::setGdt(GuestAddr base, std::uint16_t limit) {
  uc_x86_mmr gdtr{};
  gdtr.base = base;
  gdtr.limit = limit;
  // Unicorn takes the GDT base and limit together as one x86 memory-management register.
  check(uc_reg_write(uc_, UC_X86_REG_GDTR, &gdtr), "uc_reg_write");
}

// begin and end are inclusive, so begin == end hooks one address.
void Machine::addCodeHook(GuestAddr begin, GuestAddr end, CodeCallback callback) {
  if (end < begin) throw std::invalid_argument("code hook with an empty range");
  // The entry's address is Unicorn's user data for this hook, so hooks_ must keep its elements in
  // place for as long as uc_ is open.
  HookEntry& entry = hooks_.emplace_back(HookEntry{this, std::move(callback)});
  uc_hook handle;
  check(uc_hook_add(uc_, &handle, UC_HOOK_CODE, reinterpret_cast<void*>(&Machine::onCode), &entry, std::uint64_t{begin},
                    std::uint64_t{end}),
        "uc_hook_add");
  // Code translated before the hook existed would not call it.
  invalidateCode(begin, end - begin + 1);
}

void Machine::onCode(uc_struct* uc, std::uint64_t address, std::uint32_t, void* user) {
  static_cast<void>(uc);
  auto* entry = static_cast<HookEntry*>(user);
  // Exceptions are caught here so none leaves the callback into Unicorn; fail() keeps it and stops
  // the run, and run() rethrows it.
  try {
    entry->callback(static_cast<GuestAddr>(address));
  } catch (...) {
    entry->machine->fail(std::current_exception());
  }
}

// Returning true tells Unicorn the access was handled and emulation goes on; false stops it with a
// memory error.
bool Machine::onInvalidAccess(uc_struct*, int type, std::uint64_t address, int size, std::int64_t value, void* user) {
  auto* machine = static_cast<Machine*>(user);
  // A store into a page whose write access protect() did not pass on: made
  // here, and Unicorn drops its own store into what it holds read-only.
  if (type == UC_MEM_WRITE_PROT && size > 0 && size <= 8 &&
      address + static_cast<std::uint64_t>(size) <= kPageCount * kPageSize) {
    const PageSpan pages = pagesOf(static_cast<GuestAddr>(address), static_cast<std::uint64_t>(size));
    bool writable = true;
    for (std::uint64_t p = pages.first; p < pages.end; ++p)
      writable = writable && protectionAllowsWrite(machine->pageProtect_[p]);
    if (writable) {
      std::array<std::uint8_t, 8> bytes{};
      for (std::size_t i = 0; i < bytes.size(); ++i)
        bytes[i] = static_cast<std::uint8_t>(static_cast<std::uint64_t>(value) >> (8 * i));
      // write() also drops translated code if the page was ever executable.
      machine->write(static_cast<GuestAddr>(address),
                     std::span<const std::uint8_t>(bytes.data(), static_cast<std::size_t>(size)));
      return true;
    }
  }
  // Outside a run, or once a fault or error is already recorded, only Unicorn's error remains; the
  // first fault of the innermost run is what run() reports.
  if (machine->runs_.empty()) return false;
  RunFrame& frame = machine->runs_.back();
  if (frame.faulted || frame.error) return false;
  frame.faulted = true;
  frame.faultAddress = static_cast<GuestAddr>(address);
  frame.faultEip = machine->reg(Reg::Eip);
  switch (type) {
    case UC_MEM_WRITE_UNMAPPED:
    case UC_MEM_WRITE_PROT:
      frame.faultKind = GuestFault::Kind::Write;
      break;
    case UC_MEM_FETCH_UNMAPPED:
    case UC_MEM_FETCH_PROT:
      frame.faultKind = GuestFault::Kind::Execute;
      break;
    default:
      frame.faultKind = GuestFault::Kind::Read;
      break;
  }
  // Protection faults happen on mapped pages; the unmapped kinds do not.
  frame.faultMapped = type == UC_MEM_WRITE_PROT || type == UC_MEM_READ_PROT || type == UC_MEM_FETCH_PROT;
  return false;
}

// Every interrupt or CPU exception, whatever its number, ends the run as an EmulationError.
void Machine::onInterrupt(uc_struct* uc, std::uint32_t number, void* user) {
  auto* machine = static_cast<Machine*>(user);
  machine->fail(std::make_exception_ptr(
      EmulationError("CPU exception " + std::to_string(number) + " at EIP " + hexAddress(machine->reg(Reg::Eip)))));
  static_cast<void>(uc);
}

void Machine::fail(std::exception_ptr error) {
  // Only the first error of the innermost run is kept; later ones are dropped, but the emulator is
  // stopped each time.
  if (!runs_.empty() && !runs_.back().error) runs_.back().error = std::move(error);
  uc_emu_stop(uc_);
}

// A hook calls this for a normal return; without it, run() treats the guest stopping as an error.
void Machine::stopRun() {
  if (runs_.empty()) throw std::logic_error("stopRun outside a run");
  runs_.back().stopped = true;
  uc_emu_stop(uc_);
}

// Runs may nest, for example a hook calling run() again; each has its own RunFrame and Unicorn's
// stop ends the innermost.
void Machine::run(GuestAddr begin) {
  runs_.emplace_back();
  // Unicorn stops at its `until` address as if asked to: give it one no
  // instruction can start at, so a jump to 0 faults like any other.
  const uc_err err = uc_emu_start(uc_, begin, 0xFFFFFFFF, 0, 0);
  // Copied before pop_back, which destroys the frame.
  const RunFrame frame = runs_.back();
  runs_.pop_back();
  // Order of reports: a hook's error first, then a memory fault, then any other Unicorn error,
  // then a stop no hook asked for.
  if (frame.error) std::rethrow_exception(frame.error);
  if (frame.faulted) throw GuestFault(frame.faultKind, frame.faultAddress, frame.faultEip, frame.faultMapped);
  if (err != UC_ERR_OK) {
    throw EmulationError(std::string("emulation stopped: ") + uc_strerror(err) + " at EIP " +
                         hexAddress(reg(Reg::Eip)));
  }
  if (!frame.stopped) throw EmulationError("the guest stopped without returning, at EIP " + hexAddress(reg(Reg::Eip)));
}

// Saves Unicorn's CPU context when made; restore() puts it back, any number of times, until
// destruction.
Machine::Context::Context(Machine& machine) : machine_(machine) {
  uc_context* context = nullptr;
  machine_.check(uc_context_alloc(machine_.uc_, &context), "uc_context_alloc");
  context_ = context;
  machine_.check(uc_context_save(machine_.uc_, context), "uc_context_save");
}

Machine::Context::~Context() { uc_context_free(static_cast<uc_context*>(context_)); }

void Machine::Context::restore() {
  machine_.check(uc_context_restore(machine_.uc_, static_cast<uc_context*>(context_)), "uc_context_restore");
}

}  // namespace povcam::emu
