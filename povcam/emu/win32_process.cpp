// Win32 stubs: process and module identity, the system modules, errors, the C
// runtime's per-process data, start-up and ending.
//
// Left out on purpose (they stop the run and name themselves): RaiseException
// (no structured exception dispatch here) and OpenProcess (the emulated
// process sees no other process).

#include <unistd.h>

#include <array>

#include "win32_stub_shared.h"

namespace povcam::emu {

namespace {

// Reduces a module name as the guest passes it to a bare file name. Everything up to the last
// backslash or slash is dropped, and a name with no dot gets ".dll", so "C:\\Windows\\KERNEL32"
// becomes "KERNEL32.dll". A name that already has a dot, such as "app.exe", is kept as it is.
std::string moduleFileName(std::string name) {
  const std::size_t slash = name.find_last_of("\\/");
  if (slash != std::string::npos) name = name.substr(slash + 1);
  if (name.find('.') == std::string::npos) name += ".dll";
  return name;
}

void registerKernel32Process(Win32State& s) {
  const auto api = kernel32Stub(s);
  const auto ok = integerResult;
  const auto fail = kernel32Failure(s);

  // Pseudo handles of the system DLLs: one read-only page each, "MZ" first.
  const GuestAddr moduleArea = s.process.layout().systemBase + 0x100000;
  // Each DLL gets a page 0x10000 above the previous one, so kernel32.dll sits at moduleArea and
  // ntdll.dll at moduleArea+0x30000. The names are lower-case because moduleHandle lower-cases a
  // name before looking it up here.
  const std::array<const char*, 4> systemDlls{"kernel32.dll", "msvcrt.dll", "user32.dll", "ntdll.dll"};
  for (std::size_t i = 0; i < systemDlls.size(); ++i) {
    const GuestAddr base = moduleArea + static_cast<GuestAddr>(i) * 0x10000;
    // The page is mapped writable only so the two signature bytes can be written, and is then made
    // read-only, so the guest can read "MZ" at the handle but cannot change it.
    s.process.mapAllocation(base, kPageSize, page::ReadWrite, mem::Image);
    s.machine.write(base, std::vector<std::uint8_t>{'M', 'Z'});
    s.machine.protect(base, kPageSize, page::ReadOnly);
    s.systemModules[systemDlls[i]] = base;
  }
  // Resolves a name to a handle. Modules loaded into the process are tried first with the reduced
  // name as given, then the system pseudo modules with it lower-cased; 0 means neither knows the
  // name.
  const auto moduleHandle = [&s](const std::string& given) -> GuestAddr {
    std::string name = moduleFileName(given);
    if (const ModuleRecord* module = s.process.findModule(name)) return module->base;
    const auto it = s.systemModules.find(basics::ascii_lower(name));
    return it == s.systemModules.end() ? 0 : it->second;
  };

  // --- Errors, process and thread identity ---------------------------------
  api("GetLastError", 0, [&s](NativeCall&) { return NativeResult::integer(s.process.lastError()); });
  api("SetLastError", 1, [&s](NativeCall& c) {
    s.process.setLastError(c.arg(0));
    return NativeResult::none();
  });
  api("GetCurrentProcess", 0, [ok](NativeCall&) { return ok(kPseudoProcess); });
  api("GetCurrentThread", 0, [ok](NativeCall&) { return ok(kPseudoThread); });
  api("GetCurrentProcessId", 0, [&s](NativeCall&) { return NativeResult::integer(s.process.processId()); });
  api("GetCurrentThreadId", 0, [&s](NativeCall&) { return NativeResult::integer(s.process.threadId()); });
  api("IsDebuggerPresent", 0, [ok](NativeCall&) { return ok(0); });
  // A null pointer is skipped; any other string is read from guest memory and appended to the
  // debug text with no separator.
  api("OutputDebugStringA", 1, [&s](NativeCall& c) {
    if (c.arg(0) != 0) s.debug += s.readString(c.arg(0));
    return NativeResult::none();
  });
  api("GetThreadPriority", 1, [ok](NativeCall&) { return ok(0); });  // THREAD_PRIORITY_NORMAL
  api("SetThreadPriority", 2, [ok](NativeCall&) { return ok(1); });
  // Writes 1 into both the process mask and the system mask: a single processor.
  api("GetProcessAffinityMask", 3, [&s](NativeCall& c) {
    s.writeU32(c.arg(1), 1);
    s.writeU32(c.arg(2), 1);
    return NativeResult::integer(1);
  });
  // Only the mask 1 is accepted, matching the single processor GetProcessAffinityMask reports; 0,
  // or any mask with another bit set, fails with InvalidParameter.
  api("SetProcessAffinityMask", 2, [ok, fail](NativeCall& c) {
    return (c.arg(1) == 0 || (c.arg(1) & ~1u) != 0) ? fail(error::InvalidParameter) : ok(1);
  });

  // --- Modules --------------------------------------------------------------
  const auto getModule = [&s, moduleHandle, fail](NativeCall& c, bool wide) {
    // A null name asks for the executable's own handle, which is its base address.
    if (c.arg(0) == 0) return NativeResult::integer(s.process.layout().exeBase);
    const std::string name = wide ? utf8FromWide(s.readWide(c.arg(0))) : s.readString(c.arg(0));
    const GuestAddr handle = moduleHandle(name);
    return handle != 0 ? NativeResult::integer(handle) : fail(error::ModNotFound);
  };
  api("GetModuleHandleA", 1, [getModule](NativeCall& c) { return getModule(c, false); });
  api("GetModuleHandleW", 1, [getModule](NativeCall& c) { return getModule(c, true); });
  // No DLL is read from disk: only modules already in the process load.
  api("LoadLibraryA", 1,
      [getModule, fail](NativeCall& c) { return c.arg(0) == 0 ? fail(error::InvalidParameter) : getModule(c, false); });
  // The null check comes first because getModule would otherwise treat a null name as the
  // executable and succeed.
  api("LoadLibraryW", 1,
      [getModule, fail](NativeCall& c) { return c.arg(0) == 0 ? fail(error::InvalidParameter) : getModule(c, true); });
  // Nothing is unloaded. The call succeeds for a loaded module or a system pseudo handle and fails
  // with ModNotFound otherwise; unlike GetProcAddress, it does not require the handle to equal the
  // module's base.
  api("FreeLibrary", 1, [&s, fail](NativeCall& c) {
    if (s.process.moduleAt(c.arg(0)) != nullptr) return NativeResult::integer(1);
    for (const auto& [name, base] : s.systemModules) {
      if (base == c.arg(0)) return NativeResult::integer(1);
    }
    return fail(error::ModNotFound);
  });
  api("GetProcAddress", 2, [&s, fail](NativeCall& c) {
    const GuestAddr module = c.arg(0);
    // A value below 0x10000 has a zero high word, so it is an ordinal rather than a string
    // pointer; it is rejected before anything is read through it.
    if (c.arg(1) < 0x10000) return fail(error::ProcNotFound);  // by ordinal: none known
    const std::string symbol = s.readString(c.arg(1));
    // A loaded module answers only when the handle is exactly its base, and then only from its own
    // export table.
    if (const ModuleRecord* loaded = s.process.moduleAt(module); loaded != nullptr && loaded->base == module) {
      const auto it = loaded->exports.find(symbol);
      return it != loaded->exports.end() ? NativeResult::integer(it->second) : fail(error::ProcNotFound);
    }
    // For a system pseudo handle, the symbol is looked up through bind among that DLL's registered
    // stubs and data; a 0 from bind means nothing by that name is implemented.
    for (const auto& [name, base] : s.systemModules) {
      if (base != module) continue;
      const GuestAddr address = s.bind(name, symbol);
      return address != 0 ? NativeResult::integer(address) : fail(error::ProcNotFound);
    }
    return fail(error::ModNotFound);
  });
}

void registerMsvcrtProcess(Win32State& s) {
  // A fresh CrtState replaces any earlier one, and the local copy is the one this function fills
  // in.
  s.crt = std::make_shared<CrtState>();
  const std::shared_ptr<CrtState> crt = s.crt;
  const auto api = msvcrtStub(s);

  // --- Per-process data ----------------------------------------------------
  s.errnoAddress = s.allocateZeroed(4);
  // Three 32-byte FILE records back stdin, stdout and stderr. Each record gets its descriptor at
  // offset 16, a default CrtFd whose fileId 0 means the console, and a stream keyed by the
  // record's guest address. For example, stderr starts at iob+64 and its descriptor field is at
  // iob+80.
  s.iob = s.allocateZeroed(3 * kFileRecordSize);
  for (int fd = 0; fd < 3; ++fd) {
    const GuestAddr stream = s.iob + static_cast<GuestAddr>(fd) * kFileRecordSize;
    s.machine.writeU32(stream + kFileDescriptorOffset, static_cast<std::uint32_t>(fd));
    crt->fds[fd] = CrtFd{};
    crt->streams[stream] = CrtStream{fd};
  }
  s.addData("msvcrt.dll", "_iob", s.iob);
  const GuestAddr mbCurMax = s.allocateZeroed(4);
  // At most one byte per character, as in the C locale.
  s.machine.writeU32(mbCurMax, 1);
  s.addData("msvcrt.dll", "__mb_cur_max", mbCurMax);
  crt->strerrorBuffer = s.allocateZeroed(128);
  crt->localeName = s.allocateZeroed(4);
  s.machine.write(crt->localeName, std::vector<std::uint8_t>{'C', 0});
  // lconv of the C locale: ten string pointers ("." and nine empty), then
  // eight CHAR_MAX bytes.
  crt->localeConv = s.allocateZeroed(48);
  const GuestAddr dot = s.allocateZeroed(4);
  s.machine.writeU8(dot, '.');
  const GuestAddr empty = s.allocateZeroed(4);
  s.machine.writeU32(crt->localeConv, dot);
  // Entries 1 to 9 all share one empty string. At 4 bytes each, the ten pointers end at offset 40,
  // which is where the CHAR_MAX bytes start.
  for (GuestAddr i = 1; i < 10; ++i) s.machine.writeU32(crt->localeConv + 4 * i, empty);
  s.machine.write(crt->localeConv + 40, std::vector<std::uint8_t>(8, 127));

  // --- Start-up and ending ---------------------------------------------------
  api("_initterm", 2, [&s](NativeCall& c) {
    // Walks the half-open range [first, last) of 4-byte function pointers in order, skips null
    // entries, and calls each one as cdecl with no arguments. A table from 0x1000 to 0x100C holds
    // three entries.
    for (GuestAddr at = c.arg(0); at < c.arg(1); at += 4) {
      const GuestAddr function = s.machine.readU32(at);
      if (function != 0) s.process.call(function, CallConv::Cdecl, {});
    }
    return NativeResult::none();
  });
  // The maths error handler: the runtime calls none, so it is only noted.
  api("__setusermatherr", 1, [](NativeCall&) { return NativeResult::none(); });
  // With a single thread there is nothing to lock.
  api("_lock", 1, [](NativeCall&) { return NativeResult::none(); });
  api("_unlock", 1, [](NativeCall&) { return NativeResult::none(); });
  // Returns the address of the single errno word, through which the guest reads and writes errno.
  api("_errno", 0, [&s](NativeCall&) { return NativeResult::integer(s.errnoAddress); });
  api("abort", 0, [](NativeCall&) -> NativeResult { throw GuestExit("abort()", 3); });
  // The message shows the code as signed, while the raw 32-bit argument becomes the exit status.
  api("exit", 1,
      [](NativeCall& c) -> NativeResult { throw GuestExit("exit(" + std::to_string(c.signedArg(0)) + ")", c.arg(0)); });
  // The message is "R60" followed by the argument, so 19 reads "R6019"; the exit status is always
  // 255.
  api("_amsg_exit", 1,
      [](NativeCall& c) -> NativeResult { throw GuestExit("runtime error R60" + std::to_string(c.arg(0)), 255); });
  // jmp_buf: EBP, EBX, EDI, ESI, ESP, EIP (as the caller of _setjmp3 has them).
  api("_setjmp3", 2, [&s](NativeCall& c) {
    const GuestAddr buffer = c.arg(0);
    // ESP is taken 4 higher, past one stack slot, and EIP is the return address, so a later
    // longjmp resumes as though this _setjmp3 call had just returned.
    const std::array<std::uint32_t, 6> saved{s.machine.reg(Reg::Ebp),     s.machine.reg(Reg::Ebx),
                                             s.machine.reg(Reg::Edi),     s.machine.reg(Reg::Esi),
                                             s.machine.reg(Reg::Esp) + 4, c.returnAddress()};
    for (std::size_t i = 0; i < saved.size(); ++i) s.writeU32(buffer + static_cast<GuestAddr>(4 * i), saved[i]);
    // The direct call returns 0; a later longjmp makes the same point return its own nonzero
    // value.
    return NativeResult::integer(0);
  });
  api("longjmp", 2, [&s](NativeCall& c) {
    const GuestAddr buffer = c.arg(0);
    // The whole 24-byte buffer is checked before any register changes, so a bad buffer faults with
    // the registers untouched.
    s.machine.requireReadable(buffer, 24);
    s.machine.setReg(Reg::Ebp, s.machine.readU32(buffer));
    s.machine.setReg(Reg::Ebx, s.machine.readU32(buffer + 4));
    s.machine.setReg(Reg::Edi, s.machine.readU32(buffer + 8));
    s.machine.setReg(Reg::Esi, s.machine.readU32(buffer + 12));
    // EAX becomes the value _setjmp3 appears to return. A 0 is turned into 1 so the code after
    // _setjmp3 can tell a jump from the first return.
    s.machine.setReg(Reg::Eax, c.arg(1) == 0 ? 1 : c.arg(1));
    s.machine.setReg(Reg::Esp, s.machine.readU32(buffer + 16));
    s.machine.setReg(Reg::Eip, s.machine.readU32(buffer + 20));
    // The result reports a transfer of control instead of a value, because EIP now points back
    // into the caller of _setjmp3.
    return NativeResult::transferred();
  });
}

}  // namespace

// The kernel32 stubs go first, then the C runtime's stubs, whose per-process data is laid out
// there.
void registerProcess(Win32State& s) {
  registerKernel32Process(s);
  registerMsvcrtProcess(s);
}

}  // namespace povcam::emu
