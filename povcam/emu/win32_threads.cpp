// Win32 stubs: thread-local storage, critical sections and kernel objects for
// one thread.
//
// Left out on purpose (they stop the run and name themselves): SuspendThread,
// ResumeThread, GetThreadContext, SetThreadContext, _beginthreadex and
// _endthreadex (the emulated process has one thread).

#include <unistd.h>

#include <algorithm>
#include <array>
#include <cstring>

#include "win32_stub_shared.h"

namespace povcam::emu {

namespace {

constexpr std::uint32_t kInfinite = 0xFFFFFFFF;
constexpr std::uint32_t kWaitTimeout = 0x102;
constexpr std::uint32_t kWaitFailed = 0xFFFFFFFF;
// Offset of the TLS slot array within the TEB. Slot i lives at teb+0xE10+4*i, so slot 3 is at
// teb+0xE1C.
constexpr std::uint32_t kTebTlsSlots = 0xE10;
// 64 slots, one for each bit of the 64-bit tlsSlotsUsed mask.
constexpr std::uint32_t kTlsSlotCount = 64;

void registerKernel32Threads(Win32State& s) {
  const auto api = kernel32Stub(s);
  const auto fail = kernel32Failure(s);

  // --- Thread-local storage ----------------------------------------------
  api("TlsAlloc", 0, [&s, fail](NativeCall&) {
    // Hands out the lowest free slot, marks its bit, and zeroes its TEB entry so a fresh slot
    // reads 0. When all 64 bits are set, it fails with TLS_OUT_OF_INDEXES.
    for (std::uint32_t i = 0; i < kTlsSlotCount; ++i) {
      if ((s.tlsSlotsUsed >> i & 1u) == 0) {
        s.tlsSlotsUsed |= std::uint64_t{1} << i;
        s.machine.writeU32(s.process.teb() + kTebTlsSlots + 4 * i, 0);
        return NativeResult::integer(i);
      }
    }
    return fail(259, 0xFFFFFFFF);  // ERROR_NO_MORE_ITEMS, TLS_OUT_OF_INDEXES
  });
  api("TlsGetValue", 1, [&s, fail](NativeCall& c) {
    // Only the index range is checked, not whether TlsAlloc has given out the slot.
    if (c.arg(0) >= kTlsSlotCount) return fail(error::InvalidParameter);
    // The last error is cleared because 0 is also a valid stored value; a caller tells the two
    // apart through GetLastError.
    s.process.setLastError(error::Success);
    return NativeResult::integer(s.machine.readU32(s.process.teb() + kTebTlsSlots + 4 * c.arg(0)));
  });
  api("TlsSetValue", 2, [&s, fail](NativeCall& c) {
    if (c.arg(0) >= kTlsSlotCount) return fail(error::InvalidParameter);
    s.machine.writeU32(s.process.teb() + kTebTlsSlots + 4 * c.arg(0), c.arg(1));
    return NativeResult::integer(1);
  });

  // --- Critical sections (one thread: never contended) --------------------
  // Layout: DebugInfo, LockCount, RecursionCount, OwningThread,
  // LockSemaphore, SpinCount.
  api("InitializeCriticalSection", 1, [&s](NativeCall& c) {
    // A LockCount of 0xFFFFFFFF (-1) marks a free section; the other five fields start at 0.
    const std::array<std::uint32_t, 6> fields{0, 0xFFFFFFFF, 0, 0, 0, 0};
    for (std::size_t i = 0; i < fields.size(); ++i) s.writeU32(c.arg(0) + static_cast<GuestAddr>(4 * i), fields[i]);
    return NativeResult::none();
  });
  const auto enter = [&s](GuestAddr cs) {
    // All six fields are checked writable first, so a bad pointer faults before any field changes.
    s.machine.requireWritable(cs, 24);
    const std::uint32_t owner = s.machine.readU32(cs + 12);
    // With only one thread, an owner other than this thread can never leave, so the run stops
    // instead of waiting.
    if (owner != 0 && owner != s.process.threadId()) {
      throw EmulationError("deadlock: a critical section held by another thread");
    }
    // LockCount and RecursionCount both rise and the owner is set. Entering twice takes LockCount
    // from -1 to 0 to 1 and RecursionCount from 0 to 1 to 2.
    s.writeU32(cs + 4, s.machine.readU32(cs + 4) + 1);
    s.writeU32(cs + 8, s.machine.readU32(cs + 8) + 1);
    s.writeU32(cs + 12, s.process.threadId());
  };
  api("EnterCriticalSection", 1, [enter](NativeCall& c) {
    enter(c.arg(0));
    return NativeResult::none();
  });
  api("TryEnterCriticalSection", 1, [enter](NativeCall& c) {
    // No other thread can hold the section, so the try always enters and reports success.
    enter(c.arg(0));
    return NativeResult::integer(1);
  });
  api("LeaveCriticalSection", 1, [&s](NativeCall& c) {
    const GuestAddr cs = c.arg(0);
    s.machine.requireWritable(cs, 24);
    const std::uint32_t depth = s.machine.readU32(cs + 8);
    // Leaving requires a held section owned by this thread; anything else stops the run.
    if (depth == 0 || s.machine.readU32(cs + 12) != s.process.threadId()) {
      throw EmulationError("LeaveCriticalSection on a section this thread does not hold");
    }
    s.writeU32(cs + 4, s.machine.readU32(cs + 4) - 1);
    s.writeU32(cs + 8, depth - 1);
    // The owner is cleared only when the last nested entry leaves. After two enters, the second
    // leave frees the section and LockCount is back at -1.
    if (depth == 1) s.writeU32(cs + 12, 0);
    return NativeResult::none();
  });
  api("DeleteCriticalSection", 1, [](NativeCall&) { return NativeResult::none(); });

  // --- Kernel objects -------------------------------------------------------
  api("CreateEventA", 4, [&s](NativeCall& c) {
    // Arguments 1 and 2 are the manual-reset flag and the initial state. The attributes and the
    // name are not read, and the last error is always set to success.
    auto event = std::make_shared<KernelObject>(KernelObject{KernelObject::Kind::Event});
    event->manualReset = c.arg(1) != 0;
    event->signaled = c.arg(2) != 0;
    s.process.setLastError(error::Success);
    return NativeResult::integer(s.addHandle(event));
  });
  const auto setEvent = [&s, fail](NativeCall& c, bool state) {
    const auto object = s.object(c.arg(0));
    if (!object || object->kind != KernelObject::Kind::Event) return fail(error::InvalidHandle);
    object->signaled = state;
    return NativeResult::integer(1);
  };
  api("SetEvent", 1, [setEvent](NativeCall& c) { return setEvent(c, true); });
  api("ResetEvent", 1, [setEvent](NativeCall& c) { return setEvent(c, false); });
  api("CreateSemaphoreA", 4, [&s, fail](NativeCall& c) {
    const std::int32_t initial = c.signedArg(1);
    const std::int32_t maximum = c.signedArg(2);
    // The maximum must be positive, and the initial count must lie between 0 and the maximum.
    if (maximum <= 0 || initial < 0 || initial > maximum) return fail(error::InvalidParameter);
    auto semaphore = std::make_shared<KernelObject>(KernelObject{KernelObject::Kind::Semaphore});
    semaphore->count = initial;
    semaphore->maximum = maximum;
    s.process.setLastError(error::Success);
    return NativeResult::integer(s.addHandle(semaphore));
  });
  api("ReleaseSemaphore", 3, [&s, fail](NativeCall& c) {
    const auto object = s.object(c.arg(0));
    if (!object || object->kind != KernelObject::Kind::Semaphore) return fail(error::InvalidHandle);
    const std::int32_t release = c.signedArg(1);
    // The test is written as count > maximum - release so that count + release cannot overflow.
    // With count 2, maximum 3 and release 2 it fails, since 2 > 1. The previous count goes to the
    // optional out pointer before the increment.
    if (release <= 0 || object->count > object->maximum - release) return fail(298);  // ERROR_TOO_MANY_POSTS
    if (c.arg(2) != 0) s.writeU32(c.arg(2), static_cast<std::uint32_t>(object->count));
    object->count += release;
    return NativeResult::integer(1);
  });
  // Whether a wait on `handle` is satisfied now; consumes it if so.
  // nullopt for a handle that is not a waitable object.
  const auto tryAcquire = [&s](std::uint32_t handle, bool consume) -> std::optional<bool> {
    if (handle == kPseudoProcess || handle == kPseudoThread) return false;  // ends only with the run
    const auto object = s.object(handle);
    if (!object) return std::nullopt;
    switch (object->kind) {
      case KernelObject::Kind::Event:
        if (!object->signaled) return false;
        // A wait that consumes an auto-reset event resets it; a manual-reset event stays signaled.
        if (consume && !object->manualReset) object->signaled = false;
        return true;
      case KernelObject::Kind::Semaphore:
        if (object->count == 0) return false;
        if (consume) --object->count;
        return true;
      // Thread and process objects, such as those made by DuplicateHandle from the pseudo handles,
      // never become signaled here.
      case KernelObject::Kind::Thread:
      case KernelObject::Kind::Process:
        return false;
      // Other kinds, such as files, cannot be waited on, so they are treated as invalid handles.
      default:
        return std::nullopt;
    }
  };
  const auto blocked = [&s](const char* what, std::uint32_t timeout) {
    // Nothing else runs while this thread waits: a finite wait times out,
    // an endless one can never end.
    if (timeout == kInfinite) {
      throw EmulationError(std::string("deadlock: ") + what + " waits forever on an object no other thread can signal");
    }
    // A finite wait is counted as slept time and returns WAIT_TIMEOUT at once, even with a timeout
    // of 0.
    s.sleptMs += timeout;
    return NativeResult::integer(kWaitTimeout);
  };
  api("WaitForSingleObject", 2, [tryAcquire, blocked, fail](NativeCall& c) {
    const std::optional<bool> acquired = tryAcquire(c.arg(0), true);
    if (!acquired) return fail(error::InvalidHandle, kWaitFailed);
    return *acquired ? NativeResult::integer(0) : blocked("WaitForSingleObject", c.arg(1));
  });
  api("WaitForMultipleObjects", 4, [&s, tryAcquire, blocked, fail](NativeCall& c) {
    const std::uint32_t count = c.arg(0);
    // Between 1 and 64 handles are accepted, the Win32 limit for a single wait.
    if (count == 0 || count > 64) return fail(error::InvalidParameter, kWaitFailed);
    std::vector<std::uint32_t> handles(count);
    for (std::uint32_t i = 0; i < count; ++i) handles[i] = s.machine.readU32(c.arg(1) + 4 * i);
    // Wait-all first checks every handle without consuming anything, so nothing is taken unless
    // all are ready; only then is each one consumed.
    if (c.arg(2) != 0) {
      for (std::uint32_t h : handles) {
        const std::optional<bool> ready = tryAcquire(h, false);
        if (!ready) return fail(error::InvalidHandle, kWaitFailed);
        if (!*ready) return blocked("WaitForMultipleObjects", c.arg(3));
      }
      for (std::uint32_t h : handles) tryAcquire(h, true);
      return NativeResult::integer(0);
    }
    // Wait-any returns the index of the first ready handle and consumes only that one. Handles
    // before it were not ready, so they are unchanged. An invalid handle fails the call even when
    // a later handle is ready.
    for (std::uint32_t i = 0; i < count; ++i) {
      const std::optional<bool> ready = tryAcquire(handles[i], true);
      if (!ready) return fail(error::InvalidHandle, kWaitFailed);
      if (*ready) return NativeResult::integer(i);
    }
    return blocked("WaitForMultipleObjects", c.arg(3));
  });
  api("CloseHandle", 1, [&s, fail](NativeCall& c) {
    const std::uint32_t handle = c.arg(0);
    // Closing a pseudo handle always succeeds and changes nothing.
    if (handle == kPseudoProcess || handle == kPseudoThread) return NativeResult::integer(1);
    const auto it = s.handles.find(handle);
    if (it == s.handles.end()) return fail(error::InvalidHandle);
    // The object is kept alive past the erase so its use count can be checked. Duplicates share
    // the object, and a count of 1 means this was the last handle, so a file is closed only with
    // its last handle.
    const std::shared_ptr<KernelObject> object = it->second;
    s.handles.erase(it);
    if (object->kind == KernelObject::Kind::File && object.use_count() == 1) s.files.close(object->fileId);
    return NativeResult::integer(1);
  });
  api("DuplicateHandle", 7, [&s, fail](NativeCall& c) {
    const std::uint32_t source = c.arg(1);
    std::shared_ptr<KernelObject> object;
    // A pseudo handle gets a new thread or process object so that the duplicate is a real handle.
    // Any other source shares its object with the new handle.
    if (source == kPseudoThread) {
      object = std::make_shared<KernelObject>(KernelObject{KernelObject::Kind::Thread});
    } else if (source == kPseudoProcess) {
      object = std::make_shared<KernelObject>(KernelObject{KernelObject::Kind::Process});
    } else {
      object = s.object(source);
    }
    if (!object) return fail(error::InvalidHandle);
    if (c.arg(3) == 0) return fail(error::InvalidParameter);
    s.writeU32(c.arg(3), s.addHandle(object));
    // Bit 1 of the options drops the source handle from the table.
    if ((c.arg(6) & 1u) != 0) s.handles.erase(source);  // DUPLICATE_CLOSE_SOURCE
    return NativeResult::integer(1);
  });
  api("GetHandleInformation", 2, [&s, fail](NativeCall& c) {
    if (!s.object(c.arg(0))) return fail(error::InvalidHandle);
    // No handle flags are ever kept, so 0 is written.
    s.writeU32(c.arg(1), 0);
    return NativeResult::integer(1);
  });
  api("AddVectoredExceptionHandler", 2, [&s](NativeCall& c) {
    // The handle is a small block of its own, as Windows returns a pointer.
    const GuestAddr handle = s.allocateZeroed(8);
    // The handler's address goes in the first word of the block. A nonzero first argument puts the
    // block at the front of the list; otherwise it goes at the back.
    s.machine.writeU32(handle, c.arg(1));
    if (c.arg(0) != 0) {
      s.vectoredHandlers.insert(s.vectoredHandlers.begin(), handle);
    } else {
      s.vectoredHandlers.push_back(handle);
    }
    return NativeResult::integer(handle);
  });
  api("RemoveVectoredExceptionHandler", 1, [&s](NativeCall& c) {
    // The argument must be a block returned by AddVectoredExceptionHandler; for an unknown value
    // the call returns 0 and frees nothing.
    const auto it = std::find(s.vectoredHandlers.begin(), s.vectoredHandlers.end(), c.arg(0));
    if (it == s.vectoredHandlers.end()) return NativeResult::integer(0);
    s.vectoredHandlers.erase(it);
    s.process.heapFree(c.arg(0));
    return NativeResult::integer(1);
  });
}

}  // namespace

void registerThreads(Win32State& s) { registerKernel32Threads(s); }

}  // namespace povcam::emu
