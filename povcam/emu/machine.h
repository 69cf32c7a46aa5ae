#pragma once
// The CPU and memory of an emulated 32-bit x86 process (Unicorn underneath).
//
// Memory is mapped in 4 KiB pages, each with a Windows page protection. Guest
// instructions are held to it by the CPU; host code has two kinds of access:
//   - raw (read/write): the loader's and the emulator's own bookkeeping,
//     ignoring protection;
//   - checked (readChecked/writeChecked): what a routine of the OS or the C
//     runtime does on the guest's behalf, faulting like the guest would.
// Every host write into a page that has ever been executable drops the
// translated code of exactly that range, so the guest sees the new bytes.
//
// Runs nest: a hook may call back into the guest (run() again) while an outer
// run is paused in that hook. A C++ exception thrown in a hook stops the
// innermost run and is rethrown by its run(); guest faults come back as
// GuestFault.

#include <cstdint>
#include <deque>
#include <functional>
#include <map>
#include <memory>
#include <span>
#include <stdexcept>
#include <string>
#include <vector>

struct uc_struct;

namespace povcam::emu {

using GuestAddr = std::uint32_t;

inline constexpr std::uint32_t kPageSize = 0x1000;

// Windows page protection values (the PAGE_* constants).
namespace page {
inline constexpr std::uint32_t NoAccess = 0x01;
inline constexpr std::uint32_t ReadOnly = 0x02;
inline constexpr std::uint32_t ReadWrite = 0x04;
inline constexpr std::uint32_t WriteCopy = 0x08;
inline constexpr std::uint32_t Execute = 0x10;
inline constexpr std::uint32_t ExecuteRead = 0x20;
inline constexpr std::uint32_t ExecuteReadWrite = 0x40;
inline constexpr std::uint32_t ExecuteWriteCopy = 0x80;
}  // namespace page

// "0x0040A1B2": how addresses appear in messages.
std::string hexAddress(std::uint32_t value);

// True for the eight plain protection values (no modifier bits).
bool isPageProtection(std::uint32_t protect);
bool protectionAllowsRead(std::uint32_t protect);
bool protectionAllowsWrite(std::uint32_t protect);
bool protectionAllowsExecute(std::uint32_t protect);

// A guest access that the page protections (or the absence of memory) refuse.
class GuestFault : public std::runtime_error {
 public:
  enum class Kind : std::uint8_t { Read, Write, Execute };
  GuestFault(Kind kind, GuestAddr address, GuestAddr eip, bool mapped);

  Kind kind() const { return kind_; }
  GuestAddr address() const { return address_; }
  GuestAddr eip() const { return eip_; }
  bool mapped() const { return mapped_; }

 private:
  Kind kind_;
  GuestAddr address_;
  GuestAddr eip_;
  bool mapped_;
};

// The emulation could not go on (a CPU exception, an unexpected stop).
class EmulationError : public std::runtime_error {
 public:
  using std::runtime_error::runtime_error;
};

enum class Reg : std::uint8_t { Eax, Ecx, Edx, Ebx, Esp, Ebp, Esi, Edi, Eip, Eflags };

class Machine {
 public:
  Machine();
  ~Machine();
  Machine(const Machine&) = delete;
  Machine& operator=(const Machine&) = delete;

  // Memory. Addresses and sizes are rounded out to whole pages; new memory
  // is zero-filled. map() throws when any page is already mapped.
  void map(GuestAddr base, std::uint32_t size, std::uint32_t protect);
  void unmap(GuestAddr base, std::uint32_t size);
  bool isFree(GuestAddr base, std::uint32_t size) const;
  // Changes the protection of every page in the range and returns the old
  // protection of the first page; throws std::out_of_range when a page of
  // the range is not mapped and std::invalid_argument for a bad value.
  std::uint32_t protect(GuestAddr base, std::uint32_t size, std::uint32_t protect);
  // The protection of the page holding `address`, 0 when it is not mapped.
  std::uint32_t protection(GuestAddr address) const;

  void read(GuestAddr address, std::span<std::uint8_t> out) const;
  void write(GuestAddr address, std::span<const std::uint8_t> bytes);
  void readChecked(GuestAddr address, std::span<std::uint8_t> out) const;
  void writeChecked(GuestAddr address, std::span<const std::uint8_t> bytes);
  // Faults (as readChecked/writeChecked would) unless the whole range is
  // readable / writable.
  void requireReadable(GuestAddr address, std::uint32_t size) const;
  void requireWritable(GuestAddr address, std::uint32_t size) const;

  std::uint8_t readU8(GuestAddr address) const;
  std::uint16_t readU16(GuestAddr address) const;
  std::uint32_t readU32(GuestAddr address) const;
  void writeU8(GuestAddr address, std::uint8_t value);
  void writeU16(GuestAddr address, std::uint16_t value);
  void writeU32(GuestAddr address, std::uint32_t value);

  // Drops the translated code of [address, address + size): needed after a
  // host write into code and after a hook is added over code already run.
  // write() and addCodeHook() do it themselves.
  void invalidateCode(GuestAddr address, std::uint32_t size);

  // Registers.
  std::uint32_t reg(Reg r) const;
  void setReg(Reg r, std::uint32_t value);
  // x87 and SSE control registers.
  std::uint16_t fpuControlWord() const;
  void setFpuControlWord(std::uint16_t value);
  std::uint32_t mxcsr() const;
  void setMxcsr(std::uint32_t value);
  // Loads a segment register with a selector of the current GDT.
  enum class Segment : std::uint8_t { Cs, Ds, Es, Fs, Gs, Ss };
  void loadSegment(Segment segment, std::uint16_t selector);
  void setGdt(GuestAddr base, std::uint16_t limit);

  // Code hooks: `callback(address)` runs before the guest executes any
  // instruction in [begin, end] (end inclusive). The range's translated
  // code is dropped so that the hook fires even on code already run. A
  // callback may change EIP to send the guest elsewhere.
  using CodeCallback = std::function<void(GuestAddr address)>;
  void addCodeHook(GuestAddr begin, GuestAddr end, CodeCallback callback);

  // Runs the guest from `begin` until a hook calls stopRun(). Throws what a
  // hook threw, GuestFault for a refused access, EmulationError otherwise.
  void run(GuestAddr begin);
  // Ends the innermost run normally once the current hook returns.
  void stopRun();
  int runDepth() const { return static_cast<int>(runs_.size()); }

  // Saved registers, for a host call into the guest from inside a hook.
  class Context {
   public:
    explicit Context(Machine& machine);
    ~Context();
    Context(const Context&) = delete;
    Context& operator=(const Context&) = delete;
    void restore();

   private:
    Machine& machine_;
    void* context_ = nullptr;
  };

 private:
  struct HookEntry {
    Machine* machine;
    CodeCallback callback;
  };
  struct RunFrame {
    bool stopped = false;
    std::exception_ptr error;
    bool faulted = false;
    GuestFault::Kind faultKind = GuestFault::Kind::Read;
    GuestAddr faultAddress = 0;
    GuestAddr faultEip = 0;
    bool faultMapped = false;
  };

  static void onCode(uc_struct* uc, std::uint64_t address, std::uint32_t size, void* user);
  static bool onInvalidAccess(uc_struct* uc, int type, std::uint64_t address, int size, std::int64_t value, void* user);
  static void onInterrupt(uc_struct* uc, std::uint32_t number, void* user);
  void fail(std::exception_ptr error);
  void check(int error, const char* what) const;
  void requireAccess(GuestAddr address, std::uint32_t size, GuestFault::Kind kind,
                     bool (*allowed)(std::uint32_t)) const;
  // The host bytes behind [address, address + size), which requireAccess has
  // found mapped, piece by piece: visit(host, offset into the range, length).
  template <typename Visit>
  void forEachHostPiece(GuestAddr address, std::size_t size, Visit visit) const;

  // Host memory behind a run of mapped pages, handed to Unicorn with
  // uc_mem_map_ptr. Pieces left by a partial unmap share their allocation.
  struct HostBlock {
    std::shared_ptr<std::uint8_t> allocation;
    std::uint8_t* at;
    std::uint64_t pages;
  };

  uc_struct* uc_ = nullptr;
  // Per page: the Windows protection (0 = not mapped), the access Unicorn
  // was last given for it (see protect()), and whether the page has ever been
  // executable (so host writes must drop translated code).
  std::vector<std::uint32_t> pageProtect_;
  std::vector<std::uint8_t> pageUnicornAccess_;
  std::vector<std::uint8_t> pageEverExecutable_;
  std::map<std::uint64_t, HostBlock> hostBlocks_;  // by first page
  std::deque<HookEntry> hooks_;
  std::vector<RunFrame> runs_;
};

}  // namespace povcam::emu
