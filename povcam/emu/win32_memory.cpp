// Win32 stubs: virtual memory, the C runtime's heap, memory and string
// functions (the guest's pages checked on every access).

#include <unistd.h>

#include <algorithm>
#include <array>
#include <cstring>

#include "win32_stub_shared.h"

namespace povcam::emu {

namespace {

void registerKernel32Memory(Win32State& s) {
  const auto api = kernel32Stub(s);
  const auto fail = kernel32Failure(s);

  // --- Virtual memory ---------------------------------------------------
  api("VirtualAlloc", 4, [&s, fail](NativeCall& c) {
    std::uint32_t code = 0;
    // The process decides every part of the request; on failure, the code it fills in is passed to
    // fail.
    const GuestAddr address = s.process.virtualAlloc(c.arg(0), c.arg(1), c.arg(2), c.arg(3), code);
    return address != 0 ? NativeResult::integer(address) : fail(code);
  });
  api("VirtualProtect", 4, [&s, fail](NativeCall& c) {
    // This check comes before virtualProtect, so a missing output pointer leaves the protection
    // unchanged.
    if (c.arg(3) == 0) return fail(998);  // ERROR_NOACCESS: lpflOldProtect is required
    std::uint32_t old = 0;
    std::uint32_t code = 0;
    if (!s.process.virtualProtect(c.arg(0), c.arg(1), c.arg(2), old, code)) return fail(code);
    // The old protection is written only after the change succeeds.
    s.writeU32(c.arg(3), old);
    return NativeResult::integer(1);
  });
  api("VirtualQuery", 3, [&s, fail](NativeCall& c) {
    // The buffer must hold seven 32-bit fields, 28 bytes, which is also the value returned.
    if (c.arg(2) < 28) return fail(24);  // ERROR_BAD_LENGTH
    if (c.arg(0) >= 0x7FFF0000) return fail(error::InvalidParameter);
    const MemoryInfo info = s.process.query(c.arg(0));
    const std::array<std::uint32_t, 7> fields{info.baseAddress, info.allocationBase, info.allocationProtect,
                                              info.regionSize,  info.state,          info.protect,
                                              info.type};
    // Fields are written in order at offsets 0 to 24.
    for (std::size_t i = 0; i < fields.size(); ++i) s.writeU32(c.arg(1) + static_cast<GuestAddr>(4 * i), fields[i]);
    return NativeResult::integer(28);
  });
  api("FlushInstructionCache", 3, [&s](NativeCall& c) {
    // Nothing happens unless both the address and the size are non-zero. The process handle is
    // never read, and the result is always 1.
    if (c.arg(1) != 0 && c.arg(2) != 0) {
      s.machine.invalidateCode(c.arg(1), c.arg(2));
      // The observer is told only after the machine has invalidated the range.
      if (s.codeFlushObserver) s.codeFlushObserver(c.arg(1), c.arg(2));
    }
    return NativeResult::integer(1);
  });
  api("LocalFree", 1, [&s, fail](NativeCall& c) {
    // Null, or any block that heapFree accepts, returns 0; any other value fails with
    // InvalidHandle.
    if (c.arg(0) == 0 || s.process.heapFree(c.arg(0))) return NativeResult::integer(0);
    return fail(error::InvalidHandle, c.arg(0));
  });
}

void registerMsvcrtMemory(Win32State& s) {
  const std::shared_ptr<CrtState> crt = s.crt;
  const auto api = msvcrtStub(s);
  const auto fail = msvcrtFailure(s);

  // --- Heap --------------------------------------------------------------------
  const auto allocate = [&s](std::uint64_t size, std::uint32_t alignment) { return s.heapAllocate(size, alignment); };
  // Freeing an address the heap does not know throws instead of returning an error to the guest;
  // null is ignored.
  const auto release = [&s](GuestAddr address) {
    if (address != 0 && !s.process.heapFree(address)) {
      throw EmulationError("free() of a block the heap never gave out: " + std::to_string(address));
    }
  };
  api("malloc", 1, [allocate, fail](NativeCall& c) {
    // Plain allocations use 16-byte alignment.
    const GuestAddr block = allocate(c.arg(0), 16);
    return block != 0 ? NativeResult::integer(block) : fail(kEnomem, 0);
  });
  api("_aligned_malloc", 2, [allocate, fail](NativeCall& c) {
    const std::uint32_t alignment = c.arg(1);
    // The alignment must be a non-zero power of two; 24 fails because 24 & 23 = 16. Alignments
    // below 16 are raised to 16.
    if (alignment == 0 || (alignment & (alignment - 1)) != 0) return fail(kEinval, 0);
    const GuestAddr block = allocate(c.arg(0), std::max<std::uint32_t>(alignment, 16));
    return block != 0 ? NativeResult::integer(block) : fail(kEnomem, 0);
  });
  api("calloc", 2, [&s, allocate, fail](NativeCall& c) {
    // The product is taken in 64 bits, so 0x10000 × 0x10000 stays 2^32 instead of wrapping to 0.
    const std::uint64_t size = std::uint64_t{c.arg(0)} * c.arg(1);
    const GuestAddr block = allocate(size, 16);
    if (block == 0) return fail(kEnomem, 0);
    // The block is zero-filled explicitly after it is allocated.
    s.machine.write(block, std::vector<std::uint8_t>(static_cast<std::size_t>(size), 0));
    return NativeResult::integer(block);
  });
  api("realloc", 2, [&s, allocate, release, fail](NativeCall& c) {
    const GuestAddr old = c.arg(0);
    const std::uint32_t size = c.arg(1);
    // A null pointer acts like malloc, even for size 0.
    if (old == 0) {
      const GuestAddr block = allocate(size, 16);
      return block != 0 ? NativeResult::integer(block) : fail(kEnomem, 0);
    }
    // The old size comes from the heap's own bookkeeping; an unknown block throws.
    const std::optional<std::uint32_t> oldSize = s.process.heap().blockSize(old);
    if (!oldSize) throw EmulationError("realloc() of a block the heap never gave out");
    // Size 0 frees the block and returns null.
    if (size == 0) {
      release(old);
      return NativeResult::integer(0);
    }
    // The block always moves. min(old, new) bytes are copied, so a 100-byte block shrunk to 40
    // copies 40, and the old block is freed only after the copy.
    const GuestAddr block = allocate(size, 16);
    if (block == 0) return fail(kEnomem, 0);  // the old block stays
    std::vector<std::uint8_t> bytes(std::min(*oldSize, size));
    s.machine.read(old, bytes);
    s.machine.write(block, bytes);
    release(old);
    return NativeResult::integer(block);
  });
  api("free", 1, [release](NativeCall& c) {
    release(c.arg(0));
    return NativeResult::none();
  });

  // --- Memory and strings (the guest's pages checked on every access) --------
  const auto readBytes = [&s](GuestAddr address, std::uint32_t size) { return s.readChecked(address, size); };
  api("memcpy", 3, [&s, readBytes](NativeCall& c) {
    // The destination is checked for the full length first. The source is then read whole into a
    // host buffer before writing, so overlapping ranges copy correctly here and in memmove.
    s.machine.requireWritable(c.arg(0), c.arg(2));
    s.writeBytes(c.arg(0), readBytes(c.arg(1), c.arg(2)));
    return NativeResult::integer(c.arg(0));
  });
  api("memmove", 3, [&s, readBytes](NativeCall& c) {
    s.machine.requireWritable(c.arg(0), c.arg(2));
    s.writeBytes(c.arg(0), readBytes(c.arg(1), c.arg(2)));
    return NativeResult::integer(c.arg(0));
  });
  api("memset", 3, [&s](NativeCall& c) {
    // Only the low byte of the value is used, so 0x1FF fills with 0xFF.
    s.writeBytes(c.arg(0), std::vector<std::uint8_t>(c.arg(2), static_cast<std::uint8_t>(c.arg(1))));
    return NativeResult::integer(c.arg(0));
  });
  api("memcmp", 3, [readBytes](NativeCall& c) {
    const auto a = readBytes(c.arg(0), c.arg(2));
    const auto b = readBytes(c.arg(1), c.arg(2));
    // The result is normalised to -1, 0 or 1, and -1 is returned as 0xFFFFFFFF.
    const int result = std::memcmp(a.data(), b.data(), a.size());
    return NativeResult::integer(static_cast<std::uint32_t>(result < 0 ? -1 : result > 0 ? 1 : 0));
  });
  api("memchr", 3, [&s](NativeCall& c) {
    // Reads one byte at a time, stopping at the first match, so no page past it is touched; no
    // match returns 0.
    for (std::uint32_t i = 0; i < c.arg(2); ++i) {
      std::uint8_t b;
      s.machine.readChecked(c.arg(0) + i, std::span<std::uint8_t>(&b, 1));
      if (b == static_cast<std::uint8_t>(c.arg(1))) return NativeResult::integer(c.arg(0) + i);
    }
    return NativeResult::integer(0);
  });
  // Serves both std::string and std::u16string and returns only the sign of the comparison.
  const auto compare = [](const auto& a, const auto& b) {
    const int r = a.compare(b);
    return NativeResult::integer(static_cast<std::uint32_t>(r < 0 ? -1 : r > 0 ? 1 : 0));
  };
  api("strlen", 1,
      [&s](NativeCall& c) { return NativeResult::integer(static_cast<std::uint32_t>(s.readString(c.arg(0)).size())); });
  api("strcmp", 2, [&s, compare](NativeCall& c) { return compare(s.readString(c.arg(0)), s.readString(c.arg(1))); });
  // Compares the same way as strcmp; no locale is involved.
  api("strcoll", 2, [&s, compare](NativeCall& c) { return compare(s.readString(c.arg(0)), s.readString(c.arg(1))); });
  api("strncmp", 3, [&s, compare](NativeCall& c) {
    // At most n characters are read from each string, then cut to n before comparing.
    return compare(s.readString(c.arg(0), c.arg(2)).substr(0, c.arg(2)),
                   s.readString(c.arg(1), c.arg(2)).substr(0, c.arg(2)));
  });
  api("strchr", 2, [&s](NativeCall& c) {
    const std::string text = s.readString(c.arg(0));
    const char wanted = static_cast<char>(c.arg(1));
    // A search for '\0' returns the terminator's address, so "abc" at 0x1000 gives 0x1003.
    if (wanted == '\0') return NativeResult::integer(c.arg(0) + static_cast<GuestAddr>(text.size()));
    const std::size_t at = text.find(wanted);
    return NativeResult::integer(at == std::string::npos ? 0 : c.arg(0) + static_cast<GuestAddr>(at));
  });
  api("strxfrm", 3, [&s](NativeCall& c) {
    const std::string text = s.readString(c.arg(1));
    // The string is its own transform. It is copied only when the destination is non-null and
    // there is room for the terminator; the length is always returned.
    if (c.arg(0) != 0 && text.size() < c.arg(2)) s.writeString(c.arg(0), text);
    return NativeResult::integer(static_cast<std::uint32_t>(text.size()));
  });
  api("_strdup", 1, [&s, allocate, fail](NativeCall& c) {
    // A null source returns null without setting an error.
    if (c.arg(0) == 0) return NativeResult::integer(0);
    const std::string text = s.readString(c.arg(0));
    const GuestAddr copy = allocate(text.size() + 1, 16);
    if (copy == 0) return fail(kEnomem, 0);
    s.writeString(copy, text);
    return NativeResult::integer(copy);
  });
  api("atoi", 1, [&s](NativeCall& c) {
    const std::string text = s.readString(c.arg(0));
    std::size_t i = 0;
    while (i < text.size() && std::isspace(static_cast<unsigned char>(text[i]))) ++i;
    bool negative = false;
    // An optional single sign follows any leading whitespace; parsing stops at the first
    // non-digit.
    if (i < text.size() && (text[i] == '+' || text[i] == '-')) negative = text[i++] == '-';
    std::int64_t value = 0;
    for (; i < text.size() && std::isdigit(static_cast<unsigned char>(text[i])); ++i) {
      // The value is capped at 2^31 while digits accumulate, so long inputs cannot overflow the
      // 64-bit value.
      value = std::min<std::int64_t>(value * 10 + (text[i] - '0'), std::int64_t{1} << 31);
    }
    // Positive values clamp to 2147483647, so "3000000000" gives 2147483647; negative values reach
    // at most -2^31.
    value = negative ? -value : std::min<std::int64_t>(value, 0x7FFFFFFF);
    return NativeResult::integer(static_cast<std::uint32_t>(static_cast<std::int32_t>(value)));
  });
  api("_ultoa", 3, [&s](NativeCall& c) {
    std::uint32_t value = c.arg(0);
    const std::uint32_t radix = c.arg(2);
    // A radix outside 2-36 writes an empty string and still returns the buffer.
    if (radix < 2 || radix > 36) {
      s.writeString(c.arg(1), "");
      return NativeResult::integer(c.arg(1));
    }
    std::string digits;
    // Digits are produced least significant first and prepended, in lower case; the do-while makes
    // 0 give "0". For example, 255 in radix 16 gives "ff".
    do {
      const std::uint32_t d = value % radix;
      digits.insert(digits.begin(), static_cast<char>(d < 10 ? '0' + d : 'a' + d - 10));
      value /= radix;
    } while (value != 0);
    s.writeString(c.arg(1), digits);
    return NativeResult::integer(c.arg(1));
  });
  api("strerror", 1, [&s, crt](NativeCall& c) {
    static const std::map<std::uint32_t, const char*> kTexts{{0, "No error"},
                                                             {1, "Operation not permitted"},
                                                             {2, "No such file or directory"},
                                                             {5, "Input/output error"},
                                                             {9, "Bad file descriptor"},
                                                             {12, "Not enough space"},
                                                             {13, "Permission denied"},
                                                             {17, "File exists"},
                                                             {22, "Invalid argument"},
                                                             {24, "Too many open files"},
                                                             {28, "No space left on device"},
                                                             {34, "Result too large"},
                                                             {41, "Directory not empty"}};
    const auto it = kTexts.find(c.arg(0));
    // Every call writes into the same CrtState buffer and returns its address, so each call
    // overwrites the previous text. Unlisted numbers give "Unknown error".
    s.writeString(crt->strerrorBuffer, it != kTexts.end() ? it->second : "Unknown error");
    return NativeResult::integer(crt->strerrorBuffer);
  });
  api("wcslen", 1,
      [&s](NativeCall& c) { return NativeResult::integer(static_cast<std::uint32_t>(s.readWide(c.arg(0)).size())); });
  api("wcscpy", 2, [&s](NativeCall& c) {
    s.writeWide(c.arg(0), s.readWide(c.arg(1)));
    return NativeResult::integer(c.arg(0));
  });
  api("wcscat", 2, [&s](NativeCall& c) {
    const std::u16string head = s.readWide(c.arg(0));
    // The source is written at destination + 2 × length, over the old terminator.
    s.writeWide(c.arg(0) + 2 * static_cast<GuestAddr>(head.size()), s.readWide(c.arg(1)));
    return NativeResult::integer(c.arg(0));
  });
  api("wcscmp", 2, [&s, compare](NativeCall& c) { return compare(s.readWide(c.arg(0)), s.readWide(c.arg(1))); });
  // Compares the same way as wcscmp.
  api("wcscoll", 2, [&s, compare](NativeCall& c) { return compare(s.readWide(c.arg(0)), s.readWide(c.arg(1))); });
  api("wcsxfrm", 3, [&s](NativeCall& c) {
    const std::u16string text = s.readWide(c.arg(1));
    // As with strxfrm, but lengths and room are counted in UTF-16 units.
    if (c.arg(0) != 0 && text.size() < c.arg(2)) s.writeWide(c.arg(0), text);
    return NativeResult::integer(static_cast<std::uint32_t>(text.size()));
  });
}

}  // namespace

void registerMemory(Win32State& s) {
  registerKernel32Memory(s);
  registerMsvcrtMemory(s);
}

}  // namespace povcam::emu
