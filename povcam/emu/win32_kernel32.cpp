// KERNEL32 stubs: memory, modules, thread basics and synchronisation for one
// thread, text conversion, time, files and volumes.
//
// Left out on purpose (they stop the run and name themselves): RaiseException
// (no structured exception dispatch here), SuspendThread, ResumeThread,
// GetThreadContext, SetThreadContext and OpenProcess (the emulated process has
// one thread and sees no other process).

#include <fcntl.h>
#include <sys/stat.h>
#include <sys/statvfs.h>
#include <unistd.h>

#include <array>
#include <cerrno>
#include <chrono>
#include <cstring>

#include "ascii.h"
#include "win32_state.h"

namespace povcam::emu {

namespace {

// kPseudoProcess and kInvalidHandle share the value 0xFFFFFFFF, so a handle of that value reaching
// CloseHandle or a wait is treated as the current process rather than as an invalid handle.
constexpr std::uint32_t kPseudoProcess = 0xFFFFFFFF;
constexpr std::uint32_t kPseudoThread = 0xFFFFFFFE;
constexpr std::uint32_t kInvalidHandle = 0xFFFFFFFF;
constexpr std::uint32_t kInfinite = 0xFFFFFFFF;
constexpr std::uint32_t kWaitTimeout = 0x102;
constexpr std::uint32_t kWaitFailed = 0xFFFFFFFF;
// Byte offset in the thread's TEB where the TLS slot values sit; slot i lives at teb + 0xE10 + 4 *
// i, so slot 3 is at teb + 0xE1C.
constexpr std::uint32_t kTebTlsSlots = 0xE10;
// TlsAlloc tracks slot use in the 64 bits of s.tlsSlotsUsed, so this count must not exceed 64.
constexpr std::uint32_t kTlsSlotCount = 64;
constexpr std::uint64_t kFileTimeUnixEpoch = 116444736000000000ull;  // 1601 -> 1970 in 100 ns
constexpr std::uint32_t kFileAttributeReadOnly = 0x01;
constexpr std::uint32_t kFileAttributeDirectory = 0x10;
constexpr std::uint32_t kFileAttributeArchive = 0x20;
constexpr std::uint32_t kInvalidFileAttributes = 0xFFFFFFFF;
constexpr std::uint32_t kVolumeSerial = 0x1234ABCD;

// Windows-1252 for the bytes 0x80-0x9F (the ANSI code page of a western
// Windows); the other bytes are their own code points. Unassigned bytes map
// to themselves, as MultiByteToWideChar does.
constexpr std::array<char16_t, 32> kCp1252High{0x20AC, 0x0081, 0x201A, 0x0192, 0x201E, 0x2026, 0x2020, 0x2021,
                                               0x02C6, 0x2030, 0x0160, 0x2039, 0x0152, 0x008D, 0x017D, 0x008F,
                                               0x0090, 0x2018, 0x2019, 0x201C, 0x201D, 0x2022, 0x2013, 0x2014,
                                               0x02DC, 0x2122, 0x0161, 0x203A, 0x0153, 0x009D, 0x017E, 0x0178};

bool isUtf8(std::uint32_t codePage) { return codePage == 65001; }
// Code pages 0, 1, 3 and 1252 are all converted with the same Windows-1252 table below; any code
// page not accepted here or by isUtf8 makes both conversion calls fail with InvalidParameter.
bool isAnsi(std::uint32_t codePage) { return codePage == 0 || codePage == 1 || codePage == 3 || codePage == 1252; }

// Converts a POSIX timestamp to a FILETIME count of 100 ns ticks since 1601. For example, tv_sec 1
// and tv_nsec 500 give the epoch constant + 10,000,000 + 5.
std::uint64_t fileTime(const struct timespec& t) {
  return kFileTimeUnixEpoch + static_cast<std::uint64_t>(t.tv_sec) * 10000000ull +
         static_cast<std::uint64_t>(t.tv_nsec) / 100;
}

// A directory gets only the directory bit; any other entry is reported as archive. The read-only
// bit follows only the owner's write permission, so mode 0444 on a regular file gives 0x21.
std::uint32_t attributesOf(const struct stat& st) {
  std::uint32_t attributes = S_ISDIR(st.st_mode) ? kFileAttributeDirectory : kFileAttributeArchive;
  if ((st.st_mode & S_IWUSR) == 0) attributes |= kFileAttributeReadOnly;
  return attributes;
}

// Reduces a module name to the form used for lookups: the path is cut at the last slash or
// backslash, and ".dll" is added only when no dot remains. For example, "C:\\sys\\KERNEL32"
// becomes "KERNEL32.dll", and "msvcrt.dll" is unchanged.
std::string moduleFileName(std::string name) {
  const std::size_t slash = name.find_last_of("\\/");
  if (slash != std::string::npos) name = name.substr(slash + 1);
  if (name.find('.') == std::string::npos) name += ".dll";
  return name;
}

}  // namespace

// Registers each KERNEL32 export with s as a stdcall native handler taking the given argument
// count. Every handler reads its arguments from NativeCall and works on the shared Win32State,
// which holds the handles, TLS bits, slept time and module table.
void registerKernel32(Win32State& s) {
  // Each handler's argc is the number of 32-bit stdcall arguments passed to s.add with the
  // handler.
  const auto api = [&s](std::string_view name, std::size_t argc, NativeHandler handler) {
    s.add("KERNEL32.dll", name, CallConv::Stdcall, argc, std::move(handler));
  };
  const auto ok = [](std::uint32_t value) { return NativeResult::integer(value); };
  // Sets the guest's last-error value and then returns value; the default of 0 serves the
  // BOOL-returning APIs, and callers pass another value, such as kInvalidHandle or kWaitFailed,
  // where the API reports failure differently.
  const auto fail = [&s](std::uint32_t error, std::uint32_t value = 0) {
    s.process.setLastError(error);
    return NativeResult::integer(value);
  };
  const auto guestPath = [&s](GuestAddr wide) { return utf8FromWide(s.readWide(wide)); };

  // Pseudo handles of the system DLLs: one read-only page each, "MZ" first.
  const GuestAddr moduleArea = s.process.layout().systemBase + 0x100000;
  // Each DLL gets a page 0x10000 apart from the one before: kernel32.dll at moduleArea, msvcrt.dll
  // at +0x10000, user32.dll at +0x20000 and ntdll.dll at +0x30000. The keys are lower case because
  // moduleHandle lowers the name before searching this map.
  const std::array<const char*, 4> systemDlls{"kernel32.dll", "msvcrt.dll", "user32.dll", "ntdll.dll"};
  for (std::size_t i = 0; i < systemDlls.size(); ++i) {
    const GuestAddr base = moduleArea + static_cast<GuestAddr>(i) * 0x10000;
    // The page is mapped writable first so that the "MZ" bytes can be stored, and only then is it
    // switched to read-only; protecting it first would make the write fail.
    s.process.mapAllocation(base, kPageSize, page::ReadWrite, mem::Image);
    s.machine.write(base, std::vector<std::uint8_t>{'M', 'Z'});
    s.machine.protect(base, kPageSize, page::ReadOnly);
    s.systemModules[systemDlls[i]] = base;
  }
  // A module loaded in the process wins over a system DLL of the same name. The system map is
  // searched with the name lowered, so "USER32" finds user32.dll, and 0 means neither lookup found
  // the module.
  const auto moduleHandle = [&s](const std::string& given) -> GuestAddr {
    std::string name = moduleFileName(given);
    if (const ModuleRecord* module = s.process.findModule(name)) return module->base;
    const auto it = s.systemModules.find(asciiLower(name));
    return it == s.systemModules.end() ? 0 : it->second;
  };

  // --- Errors, process and thread identity ---------------------------------
  api("GetLastError", 0, [&s](NativeCall&) { return NativeResult::integer(s.process.lastError()); });
  // The value is stored unchanged, and nothing else is done.
  api("SetLastError", 1, [&s](NativeCall& c) {
    s.process.setLastError(c.arg(0));
    return NativeResult::none();
  });
  api("GetCurrentProcess", 0, [ok](NativeCall&) { return ok(kPseudoProcess); });
  api("GetCurrentThread", 0, [ok](NativeCall&) { return ok(kPseudoThread); });
  api("GetCurrentProcessId", 0, [&s](NativeCall&) { return NativeResult::integer(s.process.processId()); });
  api("GetCurrentThreadId", 0, [&s](NativeCall&) { return NativeResult::integer(s.process.threadId()); });
  api("IsDebuggerPresent", 0, [ok](NativeCall&) { return ok(0); });
  // A null pointer is ignored; otherwise the text is appended to s.debug, and no separator is
  // added between calls.
  api("OutputDebugStringA", 1, [&s](NativeCall& c) {
    if (c.arg(0) != 0) s.debug += s.readString(c.arg(0));
    return NativeResult::none();
  });
  api("GetThreadPriority", 1, [ok](NativeCall&) { return ok(0); });  // THREAD_PRIORITY_NORMAL
  api("SetThreadPriority", 2, [ok](NativeCall&) { return ok(1); });
  // Reports one CPU by writing 1 to both the process mask and the system mask; both pointers are
  // written with no null check.
  api("GetProcessAffinityMask", 3, [&s](NativeCall& c) {
    s.writeU32(c.arg(1), 1);
    s.writeU32(c.arg(2), 1);
    return NativeResult::integer(1);
  });
  // Only the mask 1 is accepted; for example, 0 or 3 (which has bit 1 set) fails with
  // InvalidParameter.
  api("SetProcessAffinityMask", 2, [ok, fail](NativeCall& c) {
    return (c.arg(1) == 0 || (c.arg(1) & ~1u) != 0) ? fail(error::InvalidParameter) : ok(1);
  });

  // --- Time ----------------------------------------------------------------
  const auto start = std::chrono::steady_clock::now();
  // The result is 3,600,000 ms plus the real time since registration plus all emulated Sleep time.
  // A guest that sleeps 500 ms therefore sees the count move by at least 500.
  api("GetTickCount64", 0, [&s, start](NativeCall&) {
    const auto elapsed =
        std::chrono::duration_cast<std::chrono::milliseconds>(std::chrono::steady_clock::now() - start);
    return NativeResult::integer64(3600000ull + static_cast<std::uint64_t>(elapsed.count()) + s.sleptMs);
  });
  // Sleep time is kept in milliseconds, while FILETIME uses 100 ns ticks, so it is multiplied by
  // 10,000. For example, Sleep(1500) moves the reported time forward by 15,000,000 ticks on top of
  // the host clock.
  api("GetSystemTimeAsFileTime", 1, [&s](NativeCall& c) {
    const auto now = std::chrono::system_clock::now().time_since_epoch();
    const auto ticks = std::chrono::duration_cast<std::chrono::nanoseconds>(now).count() / 100;
    s.writeU64(c.arg(0), kFileTimeUnixEpoch + static_cast<std::uint64_t>(ticks) + s.sleptMs * 10000ull);
    return NativeResult::none();
  });
  // No host time passes; the delay only adds to sleptMs, and both clock APIs above add that sum.
  api("Sleep", 1, [&s](NativeCall& c) {
    s.sleptMs += c.arg(0);
    return NativeResult::none();
  });

  // --- Thread-local storage ----------------------------------------------
  api("TlsAlloc", 0, [&s, fail](NativeCall&) {
    // Takes the lowest clear bit and zeroes that slot's TEB value, so a reused index never shows a
    // value left from an earlier owner.
    for (std::uint32_t i = 0; i < kTlsSlotCount; ++i) {
      if ((s.tlsSlotsUsed >> i & 1u) == 0) {
        s.tlsSlotsUsed |= std::uint64_t{1} << i;
        s.machine.writeU32(s.process.teb() + kTebTlsSlots + 4 * i, 0);
        return NativeResult::integer(i);
      }
    }
    return fail(259, 0xFFFFFFFF);  // ERROR_NO_MORE_ITEMS, TLS_OUT_OF_INDEXES
  });
  // The last error is cleared on success because 0 is a valid stored value; a caller can tell a
  // stored 0 from a failure only through GetLastError.
  api("TlsGetValue", 1, [&s, fail](NativeCall& c) {
    if (c.arg(0) >= kTlsSlotCount) return fail(error::InvalidParameter);
    s.process.setLastError(error::Success);
    return NativeResult::integer(s.machine.readU32(s.process.teb() + kTebTlsSlots + 4 * c.arg(0)));
  });
  // Any index below 64 is accepted, whether or not TlsAlloc has handed it out; the value is
  // written straight into the TEB.
  api("TlsSetValue", 2, [&s, fail](NativeCall& c) {
    if (c.arg(0) >= kTlsSlotCount) return fail(error::InvalidParameter);
    s.machine.writeU32(s.process.teb() + kTebTlsSlots + 4 * c.arg(0), c.arg(1));
    return NativeResult::integer(1);
  });

  // --- Critical sections (one thread: never contended) --------------------
  // Layout: DebugInfo, LockCount, RecursionCount, OwningThread,
  // LockSemaphore, SpinCount.
  api("InitializeCriticalSection", 1, [&s](NativeCall& c) {
    // LockCount starts at -1 (0xFFFFFFFF), so the first enter brings it to 0 and RecursionCount to
    // 1.
    const std::array<std::uint32_t, 6> fields{0, 0xFFFFFFFF, 0, 0, 0, 0};
    for (std::size_t i = 0; i < fields.size(); ++i) s.writeU32(c.arg(0) + static_cast<GuestAddr>(4 * i), fields[i]);
    return NativeResult::none();
  });
  // Offsets 4, 8 and 12 are LockCount, RecursionCount and OwningThread. Re-entry by the owning
  // thread just increments both counts, as in Windows recursion. An owner that is neither 0 nor
  // this thread can never release the section here, so the run stops.
  const auto enter = [&s](GuestAddr cs) {
    s.machine.requireWritable(cs, 24);
    const std::uint32_t owner = s.machine.readU32(cs + 12);
    if (owner != 0 && owner != s.process.threadId()) {
      throw EmulationError("deadlock: a critical section held by another thread");
    }
    s.writeU32(cs + 4, s.machine.readU32(cs + 4) + 1);
    s.writeU32(cs + 8, s.machine.readU32(cs + 8) + 1);
    s.writeU32(cs + 12, s.process.threadId());
  };
  api("EnterCriticalSection", 1, [enter](NativeCall& c) {
    enter(c.arg(0));
    return NativeResult::none();
  });
  // With a single thread the section is always free or already held by this thread, so the attempt
  // always succeeds and returns 1.
  api("TryEnterCriticalSection", 1, [enter](NativeCall& c) {
    enter(c.arg(0));
    return NativeResult::integer(1);
  });
  // Leaving a section with RecursionCount 0 or an owner other than this thread stops the run. The
  // owner is cleared only when depth goes from 1 to 0, so after two enters the first leave keeps
  // ownership.
  api("LeaveCriticalSection", 1, [&s](NativeCall& c) {
    const GuestAddr cs = c.arg(0);
    s.machine.requireWritable(cs, 24);
    const std::uint32_t depth = s.machine.readU32(cs + 8);
    if (depth == 0 || s.machine.readU32(cs + 12) != s.process.threadId()) {
      throw EmulationError("LeaveCriticalSection on a section this thread does not hold");
    }
    s.writeU32(cs + 4, s.machine.readU32(cs + 4) - 1);
    s.writeU32(cs + 8, depth - 1);
    if (depth == 1) s.writeU32(cs + 12, 0);
    return NativeResult::none();
  });
  api("DeleteCriticalSection", 1, [](NativeCall&) { return NativeResult::none(); });

  // --- Kernel objects -------------------------------------------------------
  api("CreateEventA", 4, [&s](NativeCall& c) {
    // Argument 1 is the manual-reset flag and argument 2 the initial state; the security
    // attributes and name arguments are ignored.
    auto event = std::make_shared<KernelObject>(KernelObject{KernelObject::Kind::Event});
    event->manualReset = c.arg(1) != 0;
    event->signaled = c.arg(2) != 0;
    s.process.setLastError(error::Success);
    return NativeResult::integer(s.addHandle(event));
  });
  // Shared by SetEvent and ResetEvent. Setting an event does not wake any waiter; a later wait
  // through tryAcquire sees the new state.
  const auto setEvent = [&s, fail](NativeCall& c, bool state) {
    const auto object = s.object(c.arg(0));
    if (!object || object->kind != KernelObject::Kind::Event) return fail(error::InvalidHandle);
    object->signaled = state;
    return NativeResult::integer(1);
  };
  api("SetEvent", 1, [setEvent](NativeCall& c) { return setEvent(c, true); });
  api("ResetEvent", 1, [setEvent](NativeCall& c) { return setEvent(c, false); });
  // Requires maximum > 0 and 0 <= initial <= maximum; for example, initial 2 with maximum 1 fails.
  api("CreateSemaphoreA", 4, [&s, fail](NativeCall& c) {
    const std::int32_t initial = c.signedArg(1);
    const std::int32_t maximum = c.signedArg(2);
    if (maximum <= 0 || initial < 0 || initial > maximum) return fail(error::InvalidParameter);
    auto semaphore = std::make_shared<KernelObject>(KernelObject{KernelObject::Kind::Semaphore});
    semaphore->count = initial;
    semaphore->maximum = maximum;
    s.process.setLastError(error::Success);
    return NativeResult::integer(s.addHandle(semaphore));
  });
  // The test is written as count > maximum - release so that count + release cannot overflow. For
  // example, count 3, maximum 4 and release 2 fail because 3 > 2. The previous count, not the new
  // one, is written to the optional pointer.
  api("ReleaseSemaphore", 3, [&s, fail](NativeCall& c) {
    const auto object = s.object(c.arg(0));
    if (!object || object->kind != KernelObject::Kind::Semaphore) return fail(error::InvalidHandle);
    const std::int32_t release = c.signedArg(1);
    if (release <= 0 || object->count > object->maximum - release) return fail(298);  // ERROR_TOO_MANY_POSTS
    if (c.arg(2) != 0) s.writeU32(c.arg(2), static_cast<std::uint32_t>(object->count));
    object->count += release;
    return NativeResult::integer(1);
  });
  // Whether a wait on `handle` is satisfied now; consumes it if so.
  // nullopt for a handle that is not a waitable object.
  const auto tryAcquire = [&s](std::uint32_t handle, bool consume) -> std::optional<bool> {
    // A pseudo handle stands for this process or its only thread; neither ends while the guest
    // runs, so a wait on it is never satisfied.
    if (handle == kPseudoProcess || handle == kPseudoThread) return false;  // ends only with the run
    const auto object = s.object(handle);
    if (!object) return std::nullopt;
    switch (object->kind) {
      case KernelObject::Kind::Event:
        if (!object->signaled) return false;
        // An auto-reset event is cleared by the wait that takes it; a manual-reset event stays
        // signaled for later waits.
        if (consume && !object->manualReset) object->signaled = false;
        return true;
      case KernelObject::Kind::Semaphore:
        if (object->count == 0) return false;
        if (consume) --object->count;
        return true;
      // Thread and Process objects created by DuplicateHandle are never signaled, for the same
      // reason as the pseudo handles.
      case KernelObject::Kind::Thread:
      case KernelObject::Kind::Process:
        return false;
      // Files, volume searches and any other kind cannot be waited on, so the wait fails with
      // InvalidHandle.
      default:
        return std::nullopt;
    }
  };
  // A finite timeout is treated as fully elapsed: it is added to sleptMs, and WAIT_TIMEOUT is
  // returned at once. A timeout of 0 is a pure poll that adds nothing.
  const auto blocked = [&s](const char* what, std::uint32_t timeout) {
    // Nothing else runs while this thread waits: a finite wait times out,
    // an endless one can never end.
    if (timeout == kInfinite) {
      throw EmulationError(std::string("deadlock: ") + what + " waits forever on an object no other thread can signal");
    }
    s.sleptMs += timeout;
    return NativeResult::integer(kWaitTimeout);
  };
  // Returns WAIT_OBJECT_0 (0) when the object was taken. A handle that is not waitable gives
  // WAIT_FAILED with InvalidHandle.
  api("WaitForSingleObject", 2, [tryAcquire, blocked, fail](NativeCall& c) {
    const std::optional<bool> acquired = tryAcquire(c.arg(0), true);
    if (!acquired) return fail(error::InvalidHandle, kWaitFailed);
    return *acquired ? NativeResult::integer(0) : blocked("WaitForSingleObject", c.arg(1));
  });
  api("WaitForMultipleObjects", 4, [&s, tryAcquire, blocked, fail](NativeCall& c) {
    const std::uint32_t count = c.arg(0);
    // A count of 0 or a count above 64 fails; at most 64 handles are read from the array at
    // argument 1.
    if (count == 0 || count > 64) return fail(error::InvalidParameter, kWaitFailed);
    std::vector<std::uint32_t> handles(count);
    for (std::uint32_t i = 0; i < count; ++i) handles[i] = s.machine.readU32(c.arg(1) + 4 * i);
    // Wait-all first checks every handle without consuming any. Only when all are ready are they
    // all taken, so a semaphore is not decremented when another handle in the set blocks the wait.
    if (c.arg(2) != 0) {
      for (std::uint32_t h : handles) {
        const std::optional<bool> ready = tryAcquire(h, false);
        if (!ready) return fail(error::InvalidHandle, kWaitFailed);
        if (!*ready) return blocked("WaitForMultipleObjects", c.arg(3));
      }
      for (std::uint32_t h : handles) tryAcquire(h, true);
      return NativeResult::integer(0);
    }
    // Wait-any consumes only the first ready handle in array order and returns its index
    // (WAIT_OBJECT_0 + i); handles after it are left untouched.
    for (std::uint32_t i = 0; i < count; ++i) {
      const std::optional<bool> ready = tryAcquire(handles[i], true);
      if (!ready) return fail(error::InvalidHandle, kWaitFailed);
      if (*ready) return NativeResult::integer(i);
    }
    return blocked("WaitForMultipleObjects", c.arg(3));
  });
  // Closing a pseudo handle always succeeds and does nothing.
  api("CloseHandle", 1, [&s, fail](NativeCall& c) {
    const std::uint32_t handle = c.arg(0);
    if (handle == kPseudoProcess || handle == kPseudoThread) return NativeResult::integer(1);
    const auto it = s.handles.find(handle);
    if (it == s.handles.end()) return fail(error::InvalidHandle);
    // The object is copied before the map entry is erased, so use_count then counts only this copy
    // and other handles from DuplicateHandle. The host file is closed only when no other handle
    // still shares the object.
    const std::shared_ptr<KernelObject> object = it->second;
    s.handles.erase(it);
    if (object->kind == KernelObject::Kind::File && object.use_count() == 1) s.files.close(object->fileId);
    return NativeResult::integer(1);
  });
  // Duplicating a pseudo handle gives a real handle to a new Thread or Process object rather than
  // a copy of the pseudo value. For any other handle, both the new handle and the old one share
  // the same object.
  api("DuplicateHandle", 7, [&s, fail](NativeCall& c) {
    const std::uint32_t source = c.arg(1);
    std::shared_ptr<KernelObject> object;
    if (source == kPseudoThread) {
      object = std::make_shared<KernelObject>(KernelObject{KernelObject::Kind::Thread});
    } else if (source == kPseudoProcess) {
      object = std::make_shared<KernelObject>(KernelObject{KernelObject::Kind::Process});
    } else {
      object = s.object(source);
    }
    if (!object) return fail(error::InvalidHandle);
    // The target handle pointer (argument 3) is required; a null pointer fails before any handle
    // is added.
    if (c.arg(3) == 0) return fail(error::InvalidParameter);
    s.writeU32(c.arg(3), s.addHandle(object));
    if ((c.arg(6) & 1u) != 0) s.handles.erase(source);  // DUPLICATE_CLOSE_SOURCE
    return NativeResult::integer(1);
  });
  // Reports handle flags of 0 for any valid handle; a pseudo handle has no entry in s.object, so
  // it is rejected.
  api("GetHandleInformation", 2, [&s, fail](NativeCall& c) {
    if (!s.object(c.arg(0))) return fail(error::InvalidHandle);
    s.writeU32(c.arg(1), 0);
    return NativeResult::integer(1);
  });
  // Argument 0 nonzero puts the new handler at the front of s.vectoredHandlers, and zero appends
  // it. The handler address is stored at offset 0 of the block that is returned.
  api("AddVectoredExceptionHandler", 2, [&s](NativeCall& c) {
    // The handle is a small block of its own, as Windows returns a pointer.
    const GuestAddr handle = s.allocateZeroed(8);
    s.machine.writeU32(handle, c.arg(1));
    if (c.arg(0) != 0) {
      s.vectoredHandlers.insert(s.vectoredHandlers.begin(), handle);
    } else {
      s.vectoredHandlers.push_back(handle);
    }
    return NativeResult::integer(handle);
  });
  // Only a handle returned by AddVectoredExceptionHandler is found; on success its block is given
  // back to the process heap, and an unknown handle returns 0 without setting the last error.
  api("RemoveVectoredExceptionHandler", 1, [&s](NativeCall& c) {
    const auto it = std::find(s.vectoredHandlers.begin(), s.vectoredHandlers.end(), c.arg(0));
    if (it == s.vectoredHandlers.end()) return NativeResult::integer(0);
    s.vectoredHandlers.erase(it);
    s.process.heapFree(c.arg(0));
    return NativeResult::integer(1);
  });

  // --- Modules --------------------------------------------------------------
  const auto getModule = [&s, moduleHandle, fail](NativeCall& c, bool wide) {
    // A null name returns the executable's base, as GetModuleHandle(NULL) does.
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
  api("LoadLibraryW", 1,
      [getModule, fail](NativeCall& c) { return c.arg(0) == 0 ? fail(error::InvalidParameter) : getModule(c, true); });
  // Succeeds for the base of any process module or system DLL without unloading anything, so a
  // module stays reachable after FreeLibrary.
  api("FreeLibrary", 1, [&s, fail](NativeCall& c) {
    if (s.process.moduleAt(c.arg(0)) != nullptr) return NativeResult::integer(1);
    for (const auto& [name, base] : s.systemModules) {
      if (base == c.arg(0)) return NativeResult::integer(1);
    }
    return fail(error::ModNotFound);
  });
  api("GetProcAddress", 2, [&s, fail](NativeCall& c) {
    const GuestAddr module = c.arg(0);
    // A name pointer below 0x10000 is an ordinal in the usual MAKEINTRESOURCE form; no ordinal
    // lookup is done, so those always fail with ProcNotFound.
    if (c.arg(1) < 0x10000) return fail(error::ProcNotFound);  // by ordinal: none known
    const std::string symbol = s.readString(c.arg(1));
    // The handle must equal the module's base exactly; an address inside the module finds a record
    // through moduleAt but does not match base, so the search falls through to the system DLLs.
    if (const ModuleRecord* loaded = s.process.moduleAt(module); loaded != nullptr && loaded->base == module) {
      const auto it = loaded->exports.find(symbol);
      return it != loaded->exports.end() ? NativeResult::integer(it->second) : fail(error::ProcNotFound);
    }
    // For a system DLL, the export comes from s.bind under the map's lower-case DLL name, and an
    // address of 0 means the stub does not exist.
    for (const auto& [name, base] : s.systemModules) {
      if (base != module) continue;
      const GuestAddr address = s.bind(name, symbol);
      return address != 0 ? NativeResult::integer(address) : fail(error::ProcNotFound);
    }
    return fail(error::ModNotFound);
  });

  // --- Virtual memory ---------------------------------------------------
  api("VirtualAlloc", 4, [&s, fail](NativeCall& c) {
    std::uint32_t code = 0;
    const GuestAddr address = s.process.virtualAlloc(c.arg(0), c.arg(1), c.arg(2), c.arg(3), code);
    return address != 0 ? NativeResult::integer(address) : fail(code);
  });
  api("VirtualProtect", 4, [&s, fail](NativeCall& c) {
    // A null lpflOldProtect fails before any protection changes, so no memory is touched.
    if (c.arg(3) == 0) return fail(998);  // ERROR_NOACCESS: lpflOldProtect is required
    std::uint32_t old = 0;
    std::uint32_t code = 0;
    if (!s.process.virtualProtect(c.arg(0), c.arg(1), c.arg(2), old, code)) return fail(code);
    s.writeU32(c.arg(3), old);
    return NativeResult::integer(1);
  });
  // The result is seven 32-bit fields (28 bytes) of MEMORY_BASIC_INFORMATION; a smaller buffer
  // fails with ERROR_BAD_LENGTH, and addresses at or above 0x7FFF0000 are rejected.
  api("VirtualQuery", 3, [&s, fail](NativeCall& c) {
    if (c.arg(2) < 28) return fail(24);  // ERROR_BAD_LENGTH
    if (c.arg(0) >= 0x7FFF0000) return fail(error::InvalidParameter);
    const MemoryInfo info = s.process.query(c.arg(0));
    const std::array<std::uint32_t, 7> fields{info.baseAddress, info.allocationBase, info.allocationProtect,
                                              info.regionSize,  info.state,          info.protect,
                                              info.type};
    for (std::size_t i = 0; i < fields.size(); ++i) s.writeU32(c.arg(1) + static_cast<GuestAddr>(4 * i), fields[i]);
    return NativeResult::integer(28);
  });
  // A null address or zero size does nothing and still returns 1. Otherwise the machine is told
  // the code in that range changed, and the optional observer is called with the same range.
  api("FlushInstructionCache", 3, [&s](NativeCall& c) {
    if (c.arg(1) != 0 && c.arg(2) != 0) {
      s.machine.invalidateCode(c.arg(1), c.arg(2));
      if (s.codeFlushObserver) s.codeFlushObserver(c.arg(1), c.arg(2));
    }
    return NativeResult::integer(1);
  });
  // Returns 0 on success and on a null pointer. A block that heapFree does not accept returns the
  // pointer itself and sets InvalidHandle.
  api("LocalFree", 1, [&s, fail](NativeCall& c) {
    if (c.arg(0) == 0 || s.process.heapFree(c.arg(0))) return NativeResult::integer(0);
    return fail(error::InvalidHandle, c.arg(0));
  });

  // --- Text conversion ----------------------------------------------------
  api("IsDBCSLeadByteEx", 2, [](NativeCall&) { return NativeResult::integer(0); });
  // With length -1, the string is read up to its NUL and the NUL is kept, so the count includes
  // it; for example, "abc" gives 4. Only flag 8 (MB_ERR_INVALID_CHARS) is allowed with UTF-8.
  api("MultiByteToWideChar", 6, [&s, fail](NativeCall& c) {
    const std::uint32_t codePage = c.arg(0);
    const std::uint32_t flags = c.arg(1);
    const std::int32_t length = c.signedArg(3);
    if (c.arg(2) == 0 || length == 0 || length < -1 || c.signedArg(5) < 0) return fail(error::InvalidParameter);
    if (!isUtf8(codePage) && !isAnsi(codePage)) return fail(error::InvalidParameter);
    if (isUtf8(codePage) && (flags & ~8u) != 0) return fail(error::InvalidFlags);
    std::string bytes;
    if (length == -1) {
      bytes = s.readString(c.arg(2));
      bytes.push_back('\0');
    } else {
      bytes.resize(static_cast<std::size_t>(length));
      s.machine.readChecked(c.arg(2),
                            std::span<std::uint8_t>(reinterpret_cast<std::uint8_t*>(bytes.data()), bytes.size()));
    }
    std::u16string wide;
    if (isUtf8(codePage)) {
      wide = wideFromUtf8(bytes);
      // U+FFFD in the output counts as a conversion error only when the input did not already hold
      // the UTF-8 bytes of U+FFFD itself; otherwise an encoded U+FFFD would be reported as invalid
      // input.
      if ((flags & 8u) != 0 && wide.find(u'\xFFFD') != std::u16string::npos &&
          bytes.find("\xEF\xBF\xBD") == std::string::npos) {
        return fail(error::NoUnicodeTranslation);  // MB_ERR_INVALID_CHARS
      }
    } else {
      // Only 0x80-0x9F go through the table; for example, 0x80 gives U+20AC and 0xE9 stays U+00E9.
      for (unsigned char b : bytes) wide.push_back(b >= 0x80 && b < 0xA0 ? kCp1252High[b - 0x80] : b);
    }
    // room counts UTF-16 units. A room of 0 asks only for the needed count, and a room that is too
    // small writes nothing and fails. The output is written little-endian, two bytes per unit.
    const std::uint32_t room = c.arg(5);
    if (room == 0) return NativeResult::integer(static_cast<std::uint32_t>(wide.size()));
    if (room < wide.size()) return fail(error::InsufficientBuffer);
    std::vector<std::uint8_t> out;
    for (char16_t ch : wide) {
      out.push_back(static_cast<std::uint8_t>(ch));
      out.push_back(static_cast<std::uint8_t>(ch >> 8));
    }
    s.writeBytes(c.arg(4), out);
    return NativeResult::integer(static_cast<std::uint32_t>(wide.size()));
  });
  api("WideCharToMultiByte", 8, [&s, fail](NativeCall& c) {
    const std::uint32_t codePage = c.arg(0);
    const std::int32_t length = c.signedArg(3);
    if (c.arg(2) == 0 || length == 0 || length < -1 || c.signedArg(5) < 0) return fail(error::InvalidParameter);
    if (!isUtf8(codePage) && !isAnsi(codePage)) return fail(error::InvalidParameter);
    // With UTF-8, the default-character pointer (argument 6) and the used-default pointer
    // (argument 7) must both be null; the UTF-8 path never substitutes a character.
    if (isUtf8(codePage) && (c.arg(6) != 0 || c.arg(7) != 0)) return fail(error::InvalidParameter);
    std::u16string wide;
    if (length == -1) {
      wide = s.readWide(c.arg(2));
      wide.push_back(u'\0');
    } else {
      for (std::int32_t i = 0; i < length; ++i) {
        // An explicit length reads exactly that many 16-bit units, embedded NULs included; no NUL
        // is added.
        wide.push_back(static_cast<char16_t>(s.machine.readU16(c.arg(2) + 2 * static_cast<GuestAddr>(i))));
      }
    }
    std::string bytes;
    bool usedDefault = false;
    if (isUtf8(codePage)) {
      bytes = utf8FromWide(wide);
    } else {
      // The fallback is the first byte at argument 6 when given, and '?' otherwise.
      const char fallback = c.arg(6) != 0 ? static_cast<char>(s.machine.readU8(c.arg(6))) : '?';
      for (char16_t ch : wide) {
        // Units below 0x80 and from 0xA0 to 0xFF map to the same byte. Anything else is looked up
        // in kCp1252High: U+20AC is found at index 0 and gives 0x80, while U+4E2D is not found and
        // gives the fallback byte and sets usedDefault.
        if (ch < 0x80 || (ch >= 0xA0 && ch < 0x100)) {
          bytes.push_back(static_cast<char>(ch));
          continue;
        }
        const auto* at = std::find(kCp1252High.begin(), kCp1252High.end(), ch);
        if (at != kCp1252High.end()) {
          bytes.push_back(static_cast<char>(0x80 + (at - kCp1252High.begin())));
        } else {
          bytes.push_back(fallback);
          usedDefault = true;
        }
      }
      if (c.arg(7) != 0) s.writeU32(c.arg(7), usedDefault ? 1 : 0);
    }
    // room counts bytes and follows the same rules as above: 0 queries the size, and too small
    // writes nothing and fails.
    const std::uint32_t room = c.arg(5);
    if (room == 0) return NativeResult::integer(static_cast<std::uint32_t>(bytes.size()));
    if (room < bytes.size()) return fail(error::InsufficientBuffer);
    s.writeBytes(c.arg(4),
                 std::span<const std::uint8_t>(reinterpret_cast<const std::uint8_t*>(bytes.data()), bytes.size()));
    return NativeResult::integer(static_cast<std::uint32_t>(bytes.size()));
  });
  api("FormatMessageA", 7, [&s, fail](NativeCall& c) {
    const std::uint32_t flags = c.arg(0);
    // FORMAT_MESSAGE_FROM_SYSTEM must be set. The message id is argument 2, and both the insert
    // arguments and the language are ignored.
    if ((flags & 0x1000u) == 0) return fail(error::InvalidParameter);  // only FORMAT_MESSAGE_FROM_SYSTEM
    static const std::map<std::uint32_t, const char*> kMessages{
        {0, "The operation completed successfully."},
        {2, "The system cannot find the file specified."},
        {3, "The system cannot find the path specified."},
        {5, "Access is denied."},
        {6, "The handle is invalid."},
        {8, "Not enough memory resources are available to process this command."},
        {18, "There are no more files."},
        {80, "The file exists."},
        {87, "The parameter is incorrect."},
        {122, "The data area passed to a system call is too small."},
        {145, "The directory is not empty."},
        {183, "Cannot create a file when that file already exists."},
    };
    const auto it = kMessages.find(c.arg(2));
    if (it == kMessages.end()) return fail(317);  // ERROR_MR_MID_NOT_FOUND
    // The text always ends in CRLF, and the return value leaves out the NUL. For example, error 5
    // gives "Access is denied.\r\n", which returns 19 and needs 20 bytes.
    const std::string text = std::string(it->second) + "\r\n";
    GuestAddr out = c.arg(4);
    // With FORMAT_MESSAGE_ALLOCATE_BUFFER, argument 4 is the address where the block pointer is
    // stored. The block is at least the text plus NUL, or nSize when that is larger, and the
    // caller releases it with LocalFree.
    if ((flags & 0x100u) != 0) {  // FORMAT_MESSAGE_ALLOCATE_BUFFER: a LocalAlloc block
      const GuestAddr block =
          s.allocateZeroed(std::max<std::uint32_t>(static_cast<std::uint32_t>(text.size() + 1), c.arg(5)));
      if (block == 0) return fail(error::NotEnoughMemory);
      s.writeU32(out, block);
      out = block;
    } else if (c.arg(5) < text.size() + 1) {
      return fail(error::InsufficientBuffer);
    }
    s.writeString(out, text);
    return NativeResult::integer(static_cast<std::uint32_t>(text.size()));
  });

  // --- Files ------------------------------------------------------------------
  const auto hostOf = [&s](GuestAddr wide) { return s.files.hostPath(utf8FromWide(s.readWide(wide))); };
  // Returns null for an unknown handle and for any handle that is not a file, so each file API
  // below fails with InvalidHandle in both cases.
  const auto fileObject = [&s](std::uint32_t handle) -> std::shared_ptr<KernelObject> {
    auto object = s.object(handle);
    return object && object->kind == KernelObject::Kind::File ? object : nullptr;
  };
  // Argument 0 is the buffer size in wide characters. When it is too small, the result is the
  // needed size including the NUL and nothing is written; otherwise the result is the length
  // without the NUL.
  api("GetTempPathW", 2, [&s](NativeCall& c) {
    const std::u16string path = wideFromUtf8(s.files.guestDirectory() + "\\");
    if (c.arg(0) < path.size() + 1) return NativeResult::integer(static_cast<std::uint32_t>(path.size() + 1));
    s.writeWide(c.arg(1), path);
    return NativeResult::integer(static_cast<std::uint32_t>(path.size()));
  });
  api("GetFullPathNameW", 4, [&s, guestPath, fail](NativeCall& c) {
    const std::optional<std::string> full = s.files.fullPath(guestPath(c.arg(0)));
    if (!full) return fail(error::AccessDenied);
    const std::u16string wide = wideFromUtf8(*full);
    // Uses the same size rule as GetTempPathW. The file-part pointer points just past the last
    // backslash; for "C:\\dir\\a.txt" it points at "a.txt", and for a path ending in a backslash
    // it is 0.
    if (c.arg(1) < wide.size() + 1) return NativeResult::integer(static_cast<std::uint32_t>(wide.size() + 1));
    s.writeWide(c.arg(2), wide);
    if (c.arg(3) != 0) {
      const std::size_t last = wide.find_last_of(u'\\');
      const bool hasName = last != std::u16string::npos && last + 1 < wide.size();
      s.writeU32(c.arg(3), hasName ? c.arg(2) + 2 * static_cast<GuestAddr>(last + 1) : 0);
    }
    return NativeResult::integer(static_cast<std::uint32_t>(wide.size()));
  });
  // A path that s.files cannot map gives PathNotFound, and a host stat failure maps errno to a
  // Windows error; both cases return INVALID_FILE_ATTRIBUTES.
  api("GetFileAttributesW", 1, [hostOf, fail](NativeCall& c) {
    const auto host = hostOf(c.arg(0));
    struct stat st {};
    if (!host) return fail(error::PathNotFound, kInvalidFileAttributes);
    if (::stat(host->c_str(), &st) != 0) return fail(windowsErrorFromErrno(errno), kInvalidFileAttributes);
    return NativeResult::integer(attributesOf(st));
  });
  api("CreateFileW", 7, [&s, guestPath, fail](NativeCall& c) {
    const std::string path = guestPath(c.arg(0));
    const std::uint32_t access = c.arg(1);
    const std::uint32_t disposition = c.arg(4);
    // FILE_FLAG_BACKUP_SEMANTICS is the only flag read from argument 5. Write access means
    // GENERIC_WRITE, GENERIC_ALL, FILE_WRITE_DATA or FILE_APPEND_DATA; any of these opens the file
    // O_RDWR.
    const bool backupSemantics = (c.arg(5) & 0x02000000u) != 0;
    const bool write = (access & (0x40000000u | 0x10000000u | 0x2u | 0x4u)) != 0;
    const auto host = s.files.hostPath(path);
    if (!host) return fail(error::PathNotFound, kInvalidHandle);
    struct stat st {};
    const bool exists = ::stat(host->c_str(), &st) == 0;
    int flags = write ? O_RDWR : O_RDONLY;
    switch (disposition) {
      case 1:
        flags |= O_CREAT | O_EXCL;
        break;  // CREATE_NEW
      case 2:
        flags |= O_CREAT | O_TRUNC;
        break;  // CREATE_ALWAYS
      case 3:
        break;  // OPEN_EXISTING
      case 4:
        flags |= O_CREAT;
        break;  // OPEN_ALWAYS
      case 5:
        flags |= O_TRUNC;
        break;  // TRUNCATE_EXISTING
      default:
        return fail(error::InvalidParameter, kInvalidHandle);
    }
    // A directory opens only with backup semantics and no write access, and it is then opened
    // read-only as a directory. This also drops O_CREAT and O_TRUNC, so the disposition has no
    // effect on it.
    if (exists && S_ISDIR(st.st_mode)) {
      if (!backupSemantics || write) return fail(error::AccessDenied, kInvalidHandle);
      flags = O_RDONLY | O_DIRECTORY;
    }
    const GuestFiles::OpenResult opened = s.files.open(path, flags);
    if (opened.id == 0) {
      return fail(opened.error == EEXIST ? error::FileExists : windowsErrorFromErrno(opened.error), kInvalidHandle);
    }
    auto file = std::make_shared<KernelObject>(KernelObject{KernelObject::Kind::File});
    file->fileId = opened.id;
    // Windows reports ERROR_ALREADY_EXISTS on success when CREATE_ALWAYS or OPEN_ALWAYS finds an
    // existing file; in every other successful case the last error is cleared.
    s.process.setLastError(exists && (disposition == 2 || disposition == 4) ? error::AlreadyExists : error::Success);
    return NativeResult::integer(s.addHandle(file));
  });
  api("GetFileType", 1, [fileObject, fail](NativeCall& c) {
    return fileObject(c.arg(0)) ? NativeResult::integer(1) : fail(error::InvalidHandle);  // FILE_TYPE_DISK
  });
  api("GetFileSizeEx", 2, [&s, fileObject, fail](NativeCall& c) {
    const auto file = fileObject(c.arg(0));
    struct stat st {};
    if (!file || ::fstat(s.files.hostDescriptor(file->fileId), &st) != 0) return fail(error::InvalidHandle);
    s.writeU64(c.arg(1), static_cast<std::uint64_t>(st.st_size));
    return NativeResult::integer(1);
  });
  // Fills BY_HANDLE_FILE_INFORMATION (52 bytes). The creation time is taken from st_ctim, the host
  // status-change time. Size and inode are each split into a high dword followed by a low dword,
  // and the volume serial matches GetVolumeInformationW.
  api("GetFileInformationByHandle", 2, [&s, fileObject, fail](NativeCall& c) {
    const auto file = fileObject(c.arg(0));
    struct stat st {};
    if (!file || ::fstat(s.files.hostDescriptor(file->fileId), &st) != 0) return fail(error::InvalidHandle);
    const GuestAddr out = c.arg(1);
    s.writeU32(out, attributesOf(st));
    s.writeU64(out + 4, fileTime(st.st_ctim));
    s.writeU64(out + 12, fileTime(st.st_atim));
    s.writeU64(out + 20, fileTime(st.st_mtim));
    s.writeU32(out + 28, kVolumeSerial);
    s.writeU32(out + 32, static_cast<std::uint32_t>(static_cast<std::uint64_t>(st.st_size) >> 32));
    s.writeU32(out + 36, static_cast<std::uint32_t>(st.st_size));
    s.writeU32(out + 40, static_cast<std::uint32_t>(st.st_nlink));
    s.writeU32(out + 44, static_cast<std::uint32_t>(static_cast<std::uint64_t>(st.st_ino) >> 32));
    s.writeU32(out + 48, static_cast<std::uint32_t>(st.st_ino));
    return NativeResult::integer(1);
  });
  api("SetFilePointer", 4, [&s, fileObject, fail](NativeCall& c) {
    const auto file = fileObject(c.arg(0));
    if (!file) return fail(error::InvalidHandle, 0xFFFFFFFF);
    // Without a high-part pointer, the move is the signed 32-bit argument 1, so -4 with FILE_END
    // seeks 4 bytes before the end. With the pointer, the stored high dword and argument 1 form a
    // 64-bit offset; for example, high 1 and low 0x10 give 0x100000010.
    std::int64_t offset = c.signedArg(1);
    if (c.arg(2) != 0) {
      offset = static_cast<std::int64_t>((static_cast<std::uint64_t>(s.machine.readU32(c.arg(2))) << 32) | c.arg(1));
    }
    if (c.arg(3) > 2) return fail(error::InvalidParameter, 0xFFFFFFFF);
    const int whence = c.arg(3) == 0 ? SEEK_SET : c.arg(3) == 1 ? SEEK_CUR : SEEK_END;
    const std::int64_t at = s.files.seek(file->fileId, offset, whence);
    if (at < 0) return fail(131, 0xFFFFFFFF);  // ERROR_NEGATIVE_SEEK
    if (c.arg(2) != 0) s.writeU32(c.arg(2), static_cast<std::uint32_t>(static_cast<std::uint64_t>(at) >> 32));
    // The last error is cleared because a low part of 0xFFFFFFFF is also a valid position, and
    // callers tell that apart from failure through GetLastError.
    s.process.setLastError(error::Success);
    return NativeResult::integer(static_cast<std::uint32_t>(at));
  });
  // s.files.truncateHere does the work, and any failure it reports is returned as AccessDenied.
  api("SetEndOfFile", 1, [&s, fileObject, fail](NativeCall& c) {
    const auto file = fileObject(c.arg(0));
    if (!file) return fail(error::InvalidHandle);
    return s.files.truncateHere(file->fileId) ? NativeResult::integer(1) : fail(error::AccessDenied);
  });
  api("DeleteFileW", 1, [hostOf, fail](NativeCall& c) {
    const auto host = hostOf(c.arg(0));
    struct stat st {};
    if (!host) return fail(error::PathNotFound);
    // unlink would not remove a directory anyway; the check makes that case report AccessDenied.
    if (::stat(host->c_str(), &st) == 0 && S_ISDIR(st.st_mode)) return fail(error::AccessDenied);
    return ::unlink(host->c_str()) == 0 ? NativeResult::integer(1) : fail(windowsErrorFromErrno(errno));
  });
  api("RemoveDirectoryW", 1, [hostOf, fail](NativeCall& c) {
    const auto host = hostOf(c.arg(0));
    if (!host) return fail(error::PathNotFound);
    if (::rmdir(host->c_str()) == 0) return NativeResult::integer(1);
    // Removing a path that is not a directory reports ERROR_DIRECTORY (267).
    return fail(errno == ENOTDIR ? 267u : windowsErrorFromErrno(errno));  // ERROR_DIRECTORY
  });
  api("MoveFileExW", 3, [hostOf, fail](NativeCall& c) {
    const std::uint32_t flags = c.arg(2);
    if (c.arg(1) == 0 || (flags & 0x4u) != 0) return fail(error::InvalidParameter);  // no delayed moves
    const auto from = hostOf(c.arg(0));
    const auto to = hostOf(c.arg(1));
    if (!from || !to) return fail(error::PathNotFound);
    struct stat source {};
    struct stat target {};
    if (::stat(from->c_str(), &source) != 0) return fail(windowsErrorFromErrno(errno));
    // An existing target is replaced only with MOVEFILE_REPLACE_EXISTING, and never when either
    // side is a directory. rename then replaces the target in one step on the host.
    if (::stat(to->c_str(), &target) == 0) {
      if ((flags & 0x1u) == 0) return fail(error::AlreadyExists);  // MOVEFILE_REPLACE_EXISTING
      if (S_ISDIR(target.st_mode) || S_ISDIR(source.st_mode)) return fail(error::AccessDenied);
    }
    return ::rename(from->c_str(), to->c_str()) == 0 ? NativeResult::integer(1) : fail(windowsErrorFromErrno(errno));
  });
  // Argument 0 is the new link and argument 1 the existing file, the reverse of the order link()
  // takes.
  api("CreateHardLinkW", 3, [hostOf, fail](NativeCall& c) {
    const auto link = hostOf(c.arg(0));
    const auto existing = hostOf(c.arg(1));
    if (!link || !existing) return fail(error::PathNotFound);
    if (::link(existing->c_str(), link->c_str()) == 0) return NativeResult::integer(1);
    return fail(errno == EEXIST ? error::AlreadyExists : windowsErrorFromErrno(errno));
  });
  // The directory argument is ignored and the root of s.files is measured instead. The three
  // outputs are the bytes free to the caller, the total bytes and the total free bytes, each in
  // units of f_frsize.
  api("GetDiskFreeSpaceExW", 4, [&s, fail](NativeCall& c) {
    struct statvfs fs {};
    if (::statvfs(s.files.root().c_str(), &fs) != 0) return fail(windowsErrorFromErrno(errno));
    const std::uint64_t unit = fs.f_frsize;
    if (c.arg(1) != 0) s.writeU64(c.arg(1), unit * fs.f_bavail);
    if (c.arg(2) != 0) s.writeU64(c.arg(2), unit * fs.f_blocks);
    if (c.arg(3) != 0) s.writeU64(c.arg(3), unit * fs.f_bfree);
    return NativeResult::integer(1);
  });
  // The volume name is always empty and needs room for its NUL. The file-system name "NTFS" needs
  // 5 wide characters, and the maximum component length is reported as 255.
  api("GetVolumeInformationW", 8, [&s, fail](NativeCall& c) {
    if (c.arg(1) != 0) {
      if (c.arg(2) < 1) return fail(error::InsufficientBuffer);
      s.writeWide(c.arg(1), u"");
    }
    if (c.arg(3) != 0) s.writeU32(c.arg(3), kVolumeSerial);
    if (c.arg(4) != 0) s.writeU32(c.arg(4), 255);
    if (c.arg(5) != 0) s.writeU32(c.arg(5), 0x00000003);  // case-preserved, case-sensitive search
    if (c.arg(6) != 0) {
      if (c.arg(7) < 5) return fail(error::InsufficientBuffer);
      s.writeWide(c.arg(6), u"NTFS");
    }
    return NativeResult::integer(1);
  });
  // One volume: the drive of the guest's folder.
  api("FindFirstVolumeW", 2, [&s, fail](NativeCall& c) {
    // The size check at argument 1 includes the terminating NUL; a buffer that is too small gets
    // nothing and an invalid handle.
    const std::u16string name = u"\\\\?\\Volume{00000000-0000-0000-0000-000000000001}\\";
    if (c.arg(1) < name.size() + 1) return fail(206, kInvalidHandle);  // ERROR_FILENAME_EXCED_RANGE
    s.writeWide(c.arg(0), name);
    return NativeResult::integer(
        s.addHandle(std::make_shared<KernelObject>(KernelObject{KernelObject::Kind::FindVolume})));
  });
  // Only one volume is ever enumerated, so a valid search handle always ends here with
  // NoMoreFiles.
  api("FindNextVolumeW", 3, [&s, fail](NativeCall& c) {
    const auto object = s.object(c.arg(0));
    if (!object || object->kind != KernelObject::Kind::FindVolume) return fail(error::InvalidHandle);
    return fail(error::NoMoreFiles);
  });
  // Only FindVolume handles are accepted; closing one removes its entry from the handle map.
  api("FindVolumeClose", 1, [&s, fail](NativeCall& c) {
    const auto object = s.object(c.arg(0));
    if (!object || object->kind != KernelObject::Kind::FindVolume) return fail(error::InvalidHandle);
    s.handles.erase(c.arg(0));
    return NativeResult::integer(1);
  });
}

}  // namespace povcam::emu
