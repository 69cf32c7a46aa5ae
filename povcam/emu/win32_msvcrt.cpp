// msvcrt stubs: heap, strings and memory (checked against page protection),
// the C locale, start-up helpers, stdio streams and low-level file I/O over
// the guest's folder.
//
// Left out on purpose (they stop the run and name themselves):
// _beginthreadex and _endthreadex (one thread), _wchdir (the guest's folder is
// fixed).

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <array>
#include <cerrno>
#include <cstring>
#include <ctime>
#include <filesystem>

#include "ascii.h"
#include "guest_printf.h"
#include "win32_state.h"

namespace povcam::emu {

namespace {

// msvcrt's errno values where they differ from Linux's or matter here.
constexpr int kEperm = 1;
constexpr int kEnoent = 2;
constexpr int kEbadf = 9;
constexpr int kEnomem = 12;
constexpr int kEacces = 13;
constexpr int kEexist = 17;
constexpr int kEinval = 22;
constexpr int kEmfile = 24;
constexpr int kEnospc = 28;
constexpr int kErange = 34;
// Linux numbers ENOTEMPTY 39, so this is one of the codes that crtErrno must translate rather than
// pass through.
constexpr int kEnotempty = 41;

// Maps a host errno to its msvcrt number. ENOTDIR folds into ENOENT, and EROFS and EISDIR fold
// into EACCES. Any host code not listed becomes EINVAL, so the guest never receives a raw Linux
// number.
int crtErrno(int hostErrno) {
  switch (hostErrno) {
    case EPERM:
      return kEperm;
    case ENOENT:
    case ENOTDIR:
      return kEnoent;
    case EBADF:
      return kEbadf;
    case ENOMEM:
      return kEnomem;
    case EACCES:
    case EROFS:
    case EISDIR:
      return kEacces;
    case EEXIST:
      return kEexist;
    case EMFILE:
      return kEmfile;
    case ENOSPC:
      return kEnospc;
    case ENOTEMPTY:
      return kEnotempty;
    default:
      return kEinval;
  }
}

// A FILE record is 32 bytes, of which only the flag word at 12 and the descriptor at 16 are
// written. _iob holds three records back to back, so stdout is at _iob + 32.
constexpr std::uint32_t kFileRecordSize = 32;  // msvcrt's FILE
constexpr std::uint32_t kFileFlagOffset = 12;
constexpr std::uint32_t kFileDescriptorOffset = 16;

// msvcrt _open flags.
constexpr std::uint32_t kOWronly = 0x1;
// Read-only is the absence of both kOWronly and kORdwr; openFd checks kORdwr first, so it wins
// when both are set. Only these bits of an _open flag word are examined.
constexpr std::uint32_t kORdwr = 0x2;
constexpr std::uint32_t kOAppend = 0x8;
constexpr std::uint32_t kOCreat = 0x100;
constexpr std::uint32_t kOTrunc = 0x200;
constexpr std::uint32_t kOExcl = 0x400;
constexpr std::uint32_t kOText = 0x4000;

// One open low-level descriptor. text and append come from the _open flags and are applied by
// writeFd and readFd on every call. osHandle stays 0 until _get_osfhandle makes a handle, which
// closeFd then erases.
struct CrtFd {
  std::uint32_t fileId = 0;  // 0: the console
  bool text = false;
  bool append = false;
  std::uint32_t osHandle = 0;  // made by _get_osfhandle
};

// Emulator-side state of one guest FILE, keyed by the FILE's guest address in CrtState::streams.
// fd is a key into CrtState::fds, and the error and eof flags are set by fread, fwrite, fputc and
// writeText.
struct CrtStream {
  int fd = -1;
  bool eof = false;
  bool error = false;
};

// The sorted results of one _wfindfirst. next is the index the following _wfindnext returns, and
// next reaching entries.size() gives ENOENT.
struct FindSearch {
  std::vector<std::filesystem::directory_entry> entries;
  std::size_t next = 0;
};

// One instance is shared by every msvcrt handler through a shared_ptr. Descriptors 0 to 2 are made
// at registration, and openFd hands out the lowest free number from 3. Search handles count up
// from 1. The three GuestAddr buffers are allocated once, so each strerror call overwrites the
// previous text.
struct CrtState {
  std::map<int, CrtFd> fds;
  std::map<GuestAddr, CrtStream> streams;
  std::map<std::int32_t, FindSearch> searches;
  std::int32_t nextSearch = 1;
  GuestAddr strerrorBuffer = 0;
  GuestAddr localeName = 0;
  GuestAddr localeConv = 0;
};

// Feeds formatPrintf from guest memory. Each nextSlot reads one 32-bit slot at the current address
// and moves 4 bytes on, matching the 32-bit cdecl stack layout. Strings are read from guest memory
// only when the formatter asks for them.
class GuestPrintfArguments final : public PrintfArguments {
 public:
  GuestPrintfArguments(Win32State& state, GuestAddr first) : state_(state), next_(first) {}
  std::uint32_t nextSlot() override {
    const std::uint32_t value = state_.machine.readU32(next_);
    next_ += 4;
    return value;
  }
  std::string narrowString(std::uint32_t address) override { return state_.readString(address); }
  std::u16string wideString(std::uint32_t address) override { return state_.readWide(address); }

 private:
  Win32State& state_;
  GuestAddr next_;
};

// Case-insensitive Windows wildcard match with one backtrack point: after a mismatch past a '*',
// the star swallows one more name character and matching resumes just after the star. "*" and
// "*.*" match everything, including names with no dot. Example: "ab.txt" against "*.txt": the star
// records starP 0 and starN 0, '.' fails on 'a' and then 'b', starN grows to 2, and ".txt" matches
// to the end.
bool matchesPattern(std::string_view name, std::string_view pattern) {
  // Windows wildcards: '*' any run, '?' one character; case-insensitive.
  if (pattern == "*" || pattern == "*.*") return true;
  std::size_t n = 0, p = 0, starP = std::string_view::npos, starN = 0;
  const auto same = [](char a, char b) { return asciiLower(a) == asciiLower(b); };
  while (n < name.size()) {
    if (p < pattern.size() && (pattern[p] == '?' || same(pattern[p], name[n]))) {
      ++n;
      ++p;
    } else if (p < pattern.size() && pattern[p] == '*') {
      starP = p++;
      starN = n;
    } else if (starP != std::string_view::npos) {
      p = starP + 1;
      n = ++starN;
    } else {
      return false;
    }
  }
  while (p < pattern.size() && pattern[p] == '*') ++p;
  // Trailing stars match the empty rest, so "ab" matches "ab*".
  return p == pattern.size();
}

// Builds the msvcrt st_mode: the type, always readable, writable when the owner write bit is set,
// and executable for folders and the four listed extensions (case-insensitive).
std::uint32_t crtMode(const struct stat& st, const std::string& name) {
  std::uint32_t mode = S_ISDIR(st.st_mode) ? 0x4000u : 0x8000u;  // _S_IFDIR, _S_IFREG
  mode |= 0x100;                                                 // _S_IREAD
  if ((st.st_mode & S_IWUSR) != 0) mode |= 0x80;                 // _S_IWRITE
  const std::string lowered = asciiLower(name);
  const auto endsWith = [&lowered](std::string_view suffix) {
    return lowered.size() >= suffix.size() &&
           lowered.compare(lowered.size() - suffix.size(), suffix.size(), suffix) == 0;
  };
  if (S_ISDIR(st.st_mode) || endsWith(".exe") || endsWith(".com") || endsWith(".bat") || endsWith(".cmd")) {
    mode |= 0x40;  // _S_IEXEC
  }
  // Copies the owner bits to group and other. Example: a writable "RUN.BAT" gives
  // 0x8000|0x100|0x80|0x40 = 0x81C0; the shifts add 0x38 and 0x07, giving 0x81FF.
  return mode | ((mode & 0700) >> 3) | ((mode & 0700) >> 6);
}

}  // namespace

// Registers each msvcrt export as a cdecl native handler on s, plus the data exports _iob and
// __mb_cur_max. Handlers hold s by reference, so s must outlive them. Helper lambdas are captured
// by value and all share crt.
void registerMsvcrt(Win32State& s) {
  const auto crt = std::make_shared<CrtState>();
  const auto api = [&s](std::string_view name, std::size_t argc, NativeHandler handler) {
    s.add("msvcrt.dll", name, CallConv::Cdecl, argc, std::move(handler));
  };
  // Sets the guest errno and returns the given value as the result. Pointer results pass 0 here
  // and int results pass 0xFFFFFFFF (-1).
  const auto fail = [&s](int crtError, std::uint32_t value) {
    s.setErrno(crtError);
    return NativeResult::integer(value);
  };

  // --- Per-process data ----------------------------------------------------
  s.errnoAddress = s.allocateZeroed(4);
  // stdin, stdout and stderr are three FILE records whose descriptor fields are 0, 1 and 2. Each
  // is backed by a console CrtFd with fileId 0.
  s.iob = s.allocateZeroed(3 * kFileRecordSize);
  for (int fd = 0; fd < 3; ++fd) {
    const GuestAddr stream = s.iob + static_cast<GuestAddr>(fd) * kFileRecordSize;
    s.machine.writeU32(stream + kFileDescriptorOffset, static_cast<std::uint32_t>(fd));
    crt->fds[fd] = CrtFd{};
    crt->streams[stream] = CrtStream{fd};
  }
  s.addData("msvcrt.dll", "_iob", s.iob);
  // __mb_cur_max is 1: in the C locale every multibyte character is one byte.
  const GuestAddr mbCurMax = s.allocateZeroed(4);
  s.machine.writeU32(mbCurMax, 1);
  s.addData("msvcrt.dll", "__mb_cur_max", mbCurMax);
  // A single 128-byte buffer reused by every strerror call; each listed text fits within it.
  crt->strerrorBuffer = s.allocateZeroed(128);
  // setlocale returns this "C" string both for queries and when "" or "C" is selected.
  crt->localeName = s.allocateZeroed(4);
  s.machine.write(crt->localeName, std::vector<std::uint8_t>{'C', 0});
  // lconv of the C locale: ten string pointers ("." and nine empty), then
  // eight CHAR_MAX bytes.
  crt->localeConv = s.allocateZeroed(48);
  // The decimal point string. empty is a zeroed cell, so the other nine pointers all point at an
  // empty string.
  const GuestAddr dot = s.allocateZeroed(4);
  s.machine.writeU8(dot, '.');
  const GuestAddr empty = s.allocateZeroed(4);
  s.machine.writeU32(crt->localeConv, dot);
  for (GuestAddr i = 1; i < 10; ++i) s.machine.writeU32(crt->localeConv + 4 * i, empty);
  // The CHAR_MAX bytes start right after the ten 4-byte pointers (offset 40) and fill the 48-byte
  // record exactly.
  s.machine.write(crt->localeConv + 40, std::vector<std::uint8_t>(8, 127));

  // --- Start-up and ending ---------------------------------------------------
  api("_initterm", 2, [&s](NativeCall& c) {
    // Calls each non-null function pointer in the half-open range [first, last), in address order,
    // as cdecl with no arguments. Null entries are skipped.
    for (GuestAddr at = c.arg(0); at < c.arg(1); at += 4) {
      const GuestAddr function = s.machine.readU32(at);
      if (function != 0) s.process.call(function, CallConv::Cdecl, {});
    }
    return NativeResult::none();
  });
  // The maths error handler: the runtime calls none, so it is only noted.
  api("__setusermatherr", 1, [](NativeCall&) { return NativeResult::none(); });
  // _lock and _unlock do nothing, since the guest runs on one thread.
  api("_lock", 1, [](NativeCall&) { return NativeResult::none(); });
  api("_unlock", 1, [](NativeCall&) { return NativeResult::none(); });
  // Returns the address of the single errno cell allocated at registration.
  api("_errno", 0, [&s](NativeCall&) { return NativeResult::integer(s.errnoAddress); });
  // abort, exit and _amsg_exit all end the run by throwing GuestExit with a text and an exit code.
  // abort uses 3, _amsg_exit uses 255, and exit passes the guest's own code through.
  api("abort", 0, [](NativeCall&) -> NativeResult { throw GuestExit("abort()", 3); });
  api("exit", 1,
      [](NativeCall& c) -> NativeResult { throw GuestExit("exit(" + std::to_string(c.signedArg(0)) + ")", c.arg(0)); });
  // The text is "R60" followed by the decimal argument, so 16 gives "runtime error R6016".
  api("_amsg_exit", 1,
      [](NativeCall& c) -> NativeResult { throw GuestExit("runtime error R60" + std::to_string(c.arg(0)), 255); });
  // jmp_buf: EBP, EBX, EDI, ESI, ESP, EIP (as the caller of _setjmp3 has them).
  api("_setjmp3", 2, [&s](NativeCall& c) {
    // ESP is saved 4 higher to skip the return address the call pushed, and EIP is saved as that
    // return address. longjmp can therefore resume as if _setjmp3 had just returned. The second
    // argument is not read.
    const GuestAddr buffer = c.arg(0);
    const std::array<std::uint32_t, 6> saved{s.machine.reg(Reg::Ebp),     s.machine.reg(Reg::Ebx),
                                             s.machine.reg(Reg::Edi),     s.machine.reg(Reg::Esi),
                                             s.machine.reg(Reg::Esp) + 4, c.returnAddress()};
    for (std::size_t i = 0; i < saved.size(); ++i) s.writeU32(buffer + static_cast<GuestAddr>(4 * i), saved[i]);
    // The direct call returns 0; a later longjmp makes this point appear to return again with a
    // non-zero value.
    return NativeResult::integer(0);
  });
  // Restores the five saved registers and jumps to the saved EIP, putting the return value in EAX.
  api("longjmp", 2, [&s](NativeCall& c) {
    const GuestAddr buffer = c.arg(0);
    // Checks the whole 24-byte buffer first, so a bad pointer fails before any register has
    // changed.
    s.machine.requireReadable(buffer, 24);
    s.machine.setReg(Reg::Ebp, s.machine.readU32(buffer));
    s.machine.setReg(Reg::Ebx, s.machine.readU32(buffer + 4));
    s.machine.setReg(Reg::Edi, s.machine.readU32(buffer + 8));
    s.machine.setReg(Reg::Esi, s.machine.readU32(buffer + 12));
    // A value of 0 becomes 1, so the resumed _setjmp3 never looks like a first return.
    s.machine.setReg(Reg::Eax, c.arg(1) == 0 ? 1 : c.arg(1));
    s.machine.setReg(Reg::Esp, s.machine.readU32(buffer + 16));
    s.machine.setReg(Reg::Eip, s.machine.readU32(buffer + 20));
    // transferred() is returned instead of a value, because EIP and ESP now point back into the
    // caller of _setjmp3.
    return NativeResult::transferred();
  });

  // --- Heap --------------------------------------------------------------------
  const auto allocate = [&s](std::uint64_t size, std::uint32_t alignment) -> GuestAddr {
    if (size > 0x7FFFFFFF) return 0;
    return s.process.heapAllocate(static_cast<std::uint32_t>(size), alignment);
  };
  // free(NULL) does nothing. Freeing an address the heap does not accept stops the emulation with
  // EmulationError rather than returning to the guest.
  const auto release = [&s](GuestAddr address) {
    if (address != 0 && !s.process.heapFree(address)) {
      throw EmulationError("free() of a block the heap never gave out: " + std::to_string(address));
    }
  };
  // Blocks are 16-byte aligned. On failure, malloc sets ENOMEM and returns NULL.
  api("malloc", 1, [allocate, fail](NativeCall& c) {
    const GuestAddr block = allocate(c.arg(0), 16);
    return block != 0 ? NativeResult::integer(block) : fail(kEnomem, 0);
  });
  api("_aligned_malloc", 2, [allocate, fail](NativeCall& c) {
    const std::uint32_t alignment = c.arg(1);
    // Alignment must be a power of two: 24 & 23 = 16 is non-zero, so it fails with EINVAL, while
    // 32 & 31 = 0 passes. Alignments below 16 are raised to 16.
    if (alignment == 0 || (alignment & (alignment - 1)) != 0) return fail(kEinval, 0);
    const GuestAddr block = allocate(c.arg(0), std::max<std::uint32_t>(alignment, 16));
    return block != 0 ? NativeResult::integer(block) : fail(kEnomem, 0);
  });
  api("calloc", 2, [&s, allocate, fail](NativeCall& c) {
    // The product is taken in 64 bits, so 0x10000 × 0x10000 = 2^32 is rejected by allocate instead
    // of wrapping to 0.
    const std::uint64_t size = std::uint64_t{c.arg(0)} * c.arg(1);
    const GuestAddr block = allocate(size, 16);
    if (block == 0) return fail(kEnomem, 0);
    s.machine.write(block, std::vector<std::uint8_t>(static_cast<std::size_t>(size), 0));
    return NativeResult::integer(block);
  });
  // realloc(NULL, n) acts as malloc(n), and realloc(p, 0) frees p and returns NULL. Otherwise the
  // data moves to a new block, and min(old size, new size) bytes are copied.
  api("realloc", 2, [&s, allocate, release, fail](NativeCall& c) {
    const GuestAddr old = c.arg(0);
    const std::uint32_t size = c.arg(1);
    if (old == 0) {
      const GuestAddr block = allocate(size, 16);
      return block != 0 ? NativeResult::integer(block) : fail(kEnomem, 0);
    }
    const std::optional<std::uint32_t> oldSize = s.process.heap().blockSize(old);
    // A pointer the heap has no size for stops the emulation.
    if (!oldSize) throw EmulationError("realloc() of a block the heap never gave out");
    if (size == 0) {
      release(old);
      return NativeResult::integer(0);
    }
    const GuestAddr block = allocate(size, 16);
    if (block == 0) return fail(kEnomem, 0);  // the old block stays
    std::vector<std::uint8_t> bytes(std::min(*oldSize, size));
    s.machine.read(old, bytes);
    s.machine.write(block, bytes);
    // The old block is released only after its bytes are copied.
    release(old);
    return NativeResult::integer(block);
  });
  api("free", 1, [release](NativeCall& c) {
    release(c.arg(0));
    return NativeResult::none();
  });

  // --- Memory and strings (the guest's pages checked on every access) --------
  const auto readBytes = [&s](GuestAddr address, std::uint32_t size) {
    std::vector<std::uint8_t> bytes(size);
    s.machine.readChecked(address, bytes);
    return bytes;
  };
  // The destination is checked before the source is read. The whole source goes into a host buffer
  // before anything is written, so memcpy and memmove behave the same even when the ranges
  // overlap.
  api("memcpy", 3, [&s, readBytes](NativeCall& c) {
    s.machine.requireWritable(c.arg(0), c.arg(2));
    s.writeBytes(c.arg(0), readBytes(c.arg(1), c.arg(2)));
    return NativeResult::integer(c.arg(0));
  });
  api("memmove", 3, [&s, readBytes](NativeCall& c) {
    s.machine.requireWritable(c.arg(0), c.arg(2));
    s.writeBytes(c.arg(0), readBytes(c.arg(1), c.arg(2)));
    return NativeResult::integer(c.arg(0));
  });
  // Only the low byte of the fill value is used: 0x1FF fills with 0xFF.
  api("memset", 3, [&s](NativeCall& c) {
    s.writeBytes(c.arg(0), std::vector<std::uint8_t>(c.arg(2), static_cast<std::uint8_t>(c.arg(1))));
    return NativeResult::integer(c.arg(0));
  });
  // Both ranges are read in full first. The result is reduced to -1, 0 or 1 rather than a byte
  // difference. A count of 0 gives 0.
  api("memcmp", 3, [readBytes](NativeCall& c) {
    const auto a = readBytes(c.arg(0), c.arg(2));
    const auto b = readBytes(c.arg(1), c.arg(2));
    const int result = std::memcmp(a.data(), b.data(), a.size());
    return NativeResult::integer(static_cast<std::uint32_t>(result < 0 ? -1 : result > 0 ? 1 : 0));
  });
  // Reads one checked byte at a time and stops at the first match, so bytes after the match are
  // never read. Returns 0 when there is no match.
  api("memchr", 3, [&s](NativeCall& c) {
    for (std::uint32_t i = 0; i < c.arg(2); ++i) {
      std::uint8_t b;
      s.machine.readChecked(c.arg(0) + i, std::span<std::uint8_t>(&b, 1));
      if (b == static_cast<std::uint8_t>(c.arg(1))) return NativeResult::integer(c.arg(0) + i);
    }
    return NativeResult::integer(0);
  });
  // Works for both std::string and std::u16string and reduces compare() to -1, 0 or 1. strcoll and
  // wcscoll therefore order exactly like strcmp and wcscmp.
  const auto compare = [](const auto& a, const auto& b) {
    const int r = a.compare(b);
    return NativeResult::integer(static_cast<std::uint32_t>(r < 0 ? -1 : r > 0 ? 1 : 0));
  };
  // Returns the length up to, but not counting, the terminator.
  api("strlen", 1,
      [&s](NativeCall& c) { return NativeResult::integer(static_cast<std::uint32_t>(s.readString(c.arg(0)).size())); });
  api("strcmp", 2, [&s, compare](NativeCall& c) { return compare(s.readString(c.arg(0)), s.readString(c.arg(1))); });
  api("strcoll", 2, [&s, compare](NativeCall& c) { return compare(s.readString(c.arg(0)), s.readString(c.arg(1))); });
  // Each side is cut to at most n characters before comparing. So "abcX" and "abcY" with n = 3
  // compare equal, and n = 0 gives 0.
  api("strncmp", 3, [&s, compare](NativeCall& c) {
    return compare(s.readString(c.arg(0), c.arg(2)).substr(0, c.arg(2)),
                   s.readString(c.arg(1), c.arg(2)).substr(0, c.arg(2)));
  });
  // Searching for '\0' returns the address of the terminator. Only the low byte of the character
  // argument is used.
  api("strchr", 2, [&s](NativeCall& c) {
    const std::string text = s.readString(c.arg(0));
    const char wanted = static_cast<char>(c.arg(1));
    if (wanted == '\0') return NativeResult::integer(c.arg(0) + static_cast<GuestAddr>(text.size()));
    const std::size_t at = text.find(wanted);
    return NativeResult::integer(at == std::string::npos ? 0 : c.arg(0) + static_cast<GuestAddr>(at));
  });
  // In the C locale the transform is the string itself. It is copied only when the destination is
  // non-null and the string plus terminator fits in n. The length is returned either way, so a
  // caller can size a buffer.
  api("strxfrm", 3, [&s](NativeCall& c) {
    const std::string text = s.readString(c.arg(1));
    if (c.arg(0) != 0 && text.size() < c.arg(2)) s.writeString(c.arg(0), text);
    return NativeResult::integer(static_cast<std::uint32_t>(text.size()));
  });
  // _strdup(NULL) returns NULL without setting errno. The copy includes the terminator and is a
  // heap block for free.
  api("_strdup", 1, [&s, allocate, fail](NativeCall& c) {
    if (c.arg(0) == 0) return NativeResult::integer(0);
    const std::string text = s.readString(c.arg(0));
    const GuestAddr copy = allocate(text.size() + 1, 16);
    if (copy == 0) return fail(kEnomem, 0);
    s.writeString(copy, text);
    return NativeResult::integer(copy);
  });
  // Skips leading whitespace, reads one optional sign, then reads decimal digits up to the first
  // other character. The magnitude is capped at 2^31 while accumulating, so it cannot overflow.
  api("atoi", 1, [&s](NativeCall& c) {
    const std::string text = s.readString(c.arg(0));
    std::size_t i = 0;
    while (i < text.size() && std::isspace(static_cast<unsigned char>(text[i]))) ++i;
    bool negative = false;
    if (i < text.size() && (text[i] == '+' || text[i] == '-')) negative = text[i++] == '-';
    std::int64_t value = 0;
    for (; i < text.size() && std::isdigit(static_cast<unsigned char>(text[i])); ++i) {
      value = std::min<std::int64_t>(value * 10 + (text[i] - '0'), std::int64_t{1} << 31);
    }
    // A positive value is capped at 0x7FFFFFFF while a negative one may reach -2^31. "99999999999"
    // gives INT_MAX and "-99999999999" gives INT_MIN.
    value = negative ? -value : std::min<std::int64_t>(value, 0x7FFFFFFF);
    return NativeResult::integer(static_cast<std::uint32_t>(static_cast<std::int32_t>(value)));
  });
  // Digits are produced least significant first and each is inserted at the front; letters are
  // lower case. 255 in radix 16 gives "ff", and 0 gives "0" because the loop body runs once. A
  // radix outside 2 to 36 writes an empty string.
  api("_ultoa", 3, [&s](NativeCall& c) {
    std::uint32_t value = c.arg(0);
    const std::uint32_t radix = c.arg(2);
    if (radix < 2 || radix > 36) {
      s.writeString(c.arg(1), "");
      return NativeResult::integer(c.arg(1));
    }
    std::string digits;
    do {
      const std::uint32_t d = value % radix;
      digits.insert(digits.begin(), static_cast<char>(d < 10 ? '0' + d : 'a' + d - 10));
      value /= radix;
    } while (value != 0);
    s.writeString(c.arg(1), digits);
    return NativeResult::integer(c.arg(1));
  });
  // Unlisted numbers give "Unknown error". The text goes into the one shared buffer, so the
  // returned pointer is only valid until the next strerror call.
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
    s.writeString(crt->strerrorBuffer, it != kTexts.end() ? it->second : "Unknown error");
    return NativeResult::integer(crt->strerrorBuffer);
  });
  api("wcslen", 1,
      [&s](NativeCall& c) { return NativeResult::integer(static_cast<std::uint32_t>(s.readWide(c.arg(0)).size())); });
  api("wcscpy", 2, [&s](NativeCall& c) {
    s.writeWide(c.arg(0), s.readWide(c.arg(1)));
    return NativeResult::integer(c.arg(0));
  });
  // Writes the source starting at the destination's terminator, which sits head.size() two-byte
  // units past the start.
  api("wcscat", 2, [&s](NativeCall& c) {
    const std::u16string head = s.readWide(c.arg(0));
    s.writeWide(c.arg(0) + 2 * static_cast<GuestAddr>(head.size()), s.readWide(c.arg(1)));
    return NativeResult::integer(c.arg(0));
  });
  api("wcscmp", 2, [&s, compare](NativeCall& c) { return compare(s.readWide(c.arg(0)), s.readWide(c.arg(1))); });
  api("wcscoll", 2, [&s, compare](NativeCall& c) { return compare(s.readWide(c.arg(0)), s.readWide(c.arg(1))); });
  // The wide form of strxfrm, with n counted in UTF-16 units.
  api("wcsxfrm", 3, [&s](NativeCall& c) {
    const std::u16string text = s.readWide(c.arg(1));
    if (c.arg(0) != 0 && text.size() < c.arg(2)) s.writeWide(c.arg(0), text);
    return NativeResult::integer(static_cast<std::uint32_t>(text.size()));
  });

  // --- The C locale ----------------------------------------------------------
  api("setlocale", 2, [&s, crt](NativeCall& c) {
    if (c.arg(1) == 0) return NativeResult::integer(crt->localeName);
    const std::string name = s.readString(c.arg(1));
    return NativeResult::integer(name.empty() || name == "C" ? crt->localeName : 0);
  });
  api("localeconv", 0, [crt](NativeCall&) { return NativeResult::integer(crt->localeConv); });
  // Only ASCII letters change case. The argument is cut to 16 bits first, so 0x10041 is treated as
  // 'A' and gives 0x61.
  api("towlower", 1, [](NativeCall& c) {
    const std::uint32_t ch = c.arg(0) & 0xFFFF;
    return NativeResult::integer(ch >= 'A' && ch <= 'Z' ? ch + 32 : ch);
  });
  api("towupper", 1, [](NativeCall& c) {
    const std::uint32_t ch = c.arg(0) & 0xFFFF;
    return NativeResult::integer(ch >= 'a' && ch <= 'z' ? ch - 32 : ch);
  });
  // Builds a class mask for the character and returns only the bits the caller asked for. The bits
  // are 0x1 upper, 0x2 lower, 0x4 digit, 0x8 space, 0x10 punctuation, 0x20 control, 0x40 blank,
  // 0x80 hex digit and 0x100 alphabetic. Example: 'a' with mask 0x104 gives 0x100.
  api("iswctype", 2, [](NativeCall& c) {
    const std::uint32_t ch = c.arg(0) & 0xFFFF;
    std::uint32_t type = 0;
    if (ch < 0x80) {
      const int x = static_cast<int>(ch);
      if (std::isupper(x)) type |= 0x1 | 0x100;
      if (std::islower(x)) type |= 0x2 | 0x100;
      if (std::isdigit(x)) type |= 0x4;
      if (std::isspace(x)) type |= 0x8;
      if (std::ispunct(x)) type |= 0x10;
      if (std::iscntrl(x)) type |= 0x20;
      if (x == ' ' || x == '\t') type |= 0x40;
      if (std::isxdigit(x)) type |= 0x80;
    } else if (ch >= 0xC0 && ch <= 0xFF && ch != 0xD7 && ch != 0xF7) {
      // Latin-1 letters: 0xC0 to 0xDE are upper case and 0xDF to 0xFF are lower case, except 0xD7
      // and 0xF7. Above that, 0xA0 counts as space and blank, 0xA1 to 0xBF as punctuation, and
      // 0x80 to 0x9F as control.
      type |= 0x100 | (ch < 0xDF ? 0x1 : 0x2);
    } else if (ch == 0xA0) {
      type |= 0x8 | 0x40;
    } else if (ch > 0xA0 && ch < 0xC0) {
      type |= 0x10;
    } else if (ch >= 0x80 && ch < 0xA0) {
      type |= 0x20;
    }
    return NativeResult::integer(type & (c.arg(1) & 0xFFFF));
  });
  // Checks that all 36 bytes are readable, then reads nine 32-bit signed ints in struct tm's field
  // order.
  const auto readTm = [&s](GuestAddr address) {
    std::tm tm{};
    int* fields[9] = {&tm.tm_sec,  &tm.tm_min,  &tm.tm_hour, &tm.tm_mday, &tm.tm_mon,
                      &tm.tm_year, &tm.tm_wday, &tm.tm_yday, &tm.tm_isdst};
    s.machine.requireReadable(address, 36);
    for (int i = 0; i < 9; ++i)
      *fields[i] = static_cast<std::int32_t>(s.machine.readU32(address + 4 * static_cast<GuestAddr>(i)));
    return tm;
  };
  // Formats with the host strftime into a buffer of eight bytes per format character plus 256.
  // When strftime returns 0, the result is an empty string.
  const auto formatTime = [](const std::string& format, const std::tm& tm) {
    std::vector<char> out(format.size() * 8 + 256);
    const std::size_t length = std::strftime(out.data(), out.size(), format.c_str(), &tm);
    return std::string(out.data(), length);
  };
  // Returns 0 without writing when the text plus terminator exceeds maxsize. With maxsize 5,
  // "12:00" needs 6 bytes and fails.
  api("strftime", 4, [&s, readTm, formatTime](NativeCall& c) {
    const std::string text = formatTime(s.readString(c.arg(2)), readTm(c.arg(3)));
    if (text.size() + 1 > c.arg(1)) return NativeResult::integer(0);
    s.writeString(c.arg(0), text);
    return NativeResult::integer(static_cast<std::uint32_t>(text.size()));
  });
  // Converts the wide format to UTF-8, formats it as narrow text and converts back. The size rule
  // is then applied in UTF-16 units.
  api("wcsftime", 4, [&s, readTm, formatTime](NativeCall& c) {
    const std::u16string text = wideFromUtf8(formatTime(utf8FromWide(s.readWide(c.arg(2))), readTm(c.arg(3))));
    if (text.size() + 1 > c.arg(1)) return NativeResult::integer(0);
    s.writeWide(c.arg(0), text);
    return NativeResult::integer(static_cast<std::uint32_t>(text.size()));
  });

  // --- Low-level I/O -----------------------------------------------------------
  const auto openFd = [&s, crt](const std::string& path, std::uint32_t flags) -> std::pair<int, int> {
    int host = (flags & kORdwr) != 0 ? O_RDWR : (flags & kOWronly) != 0 ? O_WRONLY : O_RDONLY;
    if ((flags & kOCreat) != 0) host |= O_CREAT;
    if ((flags & kOTrunc) != 0) host |= O_TRUNC;
    if ((flags & kOExcl) != 0) host |= O_EXCL;
    const GuestFiles::OpenResult opened = s.files.open(path, host);
    // A failed open is signalled by id 0, so a stored fileId is never 0. That is what lets CrtFd
    // use 0 for the console.
    if (opened.id == 0) return {-1, crtErrno(opened.error)};
    // With 0, 1, 2, 3 and 5 in use, the next open gets 4.
    int fd = 3;
    while (crt->fds.count(fd) != 0) ++fd;
    crt->fds[fd] = CrtFd{opened.id, (flags & kOText) != 0, (flags & kOAppend) != 0, 0};
    return {fd, 0};
  };
  // Closes the backing file (never for the console), erases any handle _get_osfhandle made, and
  // forgets the descriptor. Returns false for an unknown descriptor.
  const auto closeFd = [&s, crt](int fd) {
    const auto it = crt->fds.find(fd);
    if (it == crt->fds.end()) return false;
    if (it->second.fileId != 0) s.files.close(it->second.fileId);
    if (it->second.osHandle != 0) s.handles.erase(it->second.osHandle);
    crt->fds.erase(it);
    return true;
  };
  // Writes to a descriptor (text mode: LF becomes CR LF); -1 on failure.
  const auto writeFd = [&s, crt](int fd, std::vector<std::uint8_t> bytes) -> std::int64_t {
    const auto it = crt->fds.find(fd);
    if (it == crt->fds.end()) return -1;
    const CrtFd& file = it->second;
    // Console descriptors: bytes for 1 and 2 are appended to s.console unchanged, with no CR
    // added. Descriptor 0 cannot be written.
    if (file.fileId == 0) {
      if (fd == 0) return -1;
      s.console.append(bytes.begin(), bytes.end());
      return static_cast<std::int64_t>(bytes.size());
    }
    // given is the count before translation, so success reports the caller's byte count. In text
    // mode "a\nb" writes four bytes and returns 3.
    const std::size_t given = bytes.size();
    if (file.text) {
      std::vector<std::uint8_t> translated;
      for (std::uint8_t b : bytes) {
        if (b == '\n') translated.push_back('\r');
        translated.push_back(b);
      }
      bytes = std::move(translated);
    }
    // In append mode, each write first seeks to the end of the file.
    if (file.append) s.files.seek(file.fileId, 0, SEEK_END);
    const std::int64_t written = s.files.write(file.fileId, bytes.data(), bytes.size());
    // A short write is reported as failure, not as a partial count.
    return written == static_cast<std::int64_t>(bytes.size()) ? static_cast<std::int64_t>(given) : -1;
  };
  // Reads from a descriptor (text mode: CR LF becomes LF); -1 on failure.
  const auto readFd = [&s, crt](int fd, std::uint32_t size) -> std::optional<std::vector<std::uint8_t>> {
    const auto it = crt->fds.find(fd);
    // Console descriptors, stdin included, cannot be read.
    if (it == crt->fds.end() || it->second.fileId == 0) return std::nullopt;
    std::vector<std::uint8_t> bytes(size);
    const std::int64_t got = s.files.read(it->second.fileId, bytes.data(), bytes.size());
    if (got < 0) return std::nullopt;
    bytes.resize(static_cast<std::size_t>(got));
    // Text mode removes every CR, not only those before LF. The returned count can therefore be
    // smaller than what the file supplied.
    if (it->second.text) std::erase(bytes, std::uint8_t{'\r'});
    return bytes;
  };
  // The path is converted from UTF-16 to UTF-8. The third (permission) argument is not read.
  api("_wopen", 3, [&s, openFd, fail](NativeCall& c) {
    const auto [fd, error] = openFd(utf8FromWide(s.readWide(c.arg(0))), c.arg(1));
    return fd >= 0 ? NativeResult::integer(static_cast<std::uint32_t>(fd)) : fail(error, 0xFFFFFFFF);
  });
  api("_close", 1, [closeFd, fail](NativeCall& c) {
    return closeFd(c.signedArg(0)) ? NativeResult::integer(0) : fail(kEbadf, 0xFFFFFFFF);
  });
  // The whole buffer is checked writable before anything is read from the file.
  api("_read", 3, [&s, readFd, fail](NativeCall& c) {
    s.machine.requireWritable(c.arg(1), c.arg(2));
    const auto bytes = readFd(c.signedArg(0), c.arg(2));
    if (!bytes) return fail(kEbadf, 0xFFFFFFFF);
    s.writeBytes(c.arg(1), *bytes);
    return NativeResult::integer(static_cast<std::uint32_t>(bytes->size()));
  });
  // Any write failure, including a short write, is reported as EBADF.
  api("_write", 3, [readBytes, writeFd, fail](NativeCall& c) {
    const std::int64_t written = writeFd(c.signedArg(0), readBytes(c.arg(1), c.arg(2)));
    return written >= 0 ? NativeResult::integer(static_cast<std::uint32_t>(written)) : fail(kEbadf, 0xFFFFFFFF);
  });
  // Maps origin 0, 1 and 2 to SEEK_SET, SEEK_CUR and SEEK_END. Other origins, console descriptors
  // and unknown descriptors give -1.
  const auto seekFd = [&s, crt](int fd, std::int64_t offset, std::uint32_t origin) -> std::int64_t {
    const auto it = crt->fds.find(fd);
    if (it == crt->fds.end() || it->second.fileId == 0 || origin > 2) return -1;
    return s.files.seek(it->second.fileId, offset, origin == 0 ? SEEK_SET : origin == 1 ? SEEK_CUR : SEEK_END);
  };
  api("_lseeki64", 4, [seekFd, fail](NativeCall& c) {
    // The 64-bit offset arrives as two 32-bit stack slots, with the low word in arg(1) and the
    // high word in arg(2).
    const auto offset = static_cast<std::int64_t>((std::uint64_t{c.arg(2)} << 32) | c.arg(1));
    const std::int64_t at = seekFd(c.signedArg(0), offset, c.arg(3));
    if (at < 0) {
      // fail is called only to set errno; the result is -1 in all 64 bits.
      fail(kEinval, 0);
      return NativeResult::integer64(~std::uint64_t{0});
    }
    return NativeResult::integer64(static_cast<std::uint64_t>(at));
  });
  api("_telli64", 1, [seekFd, fail](NativeCall& c) {
    // _telli64 is a seek of 0 from the current position.
    const std::int64_t at = seekFd(c.signedArg(0), 0, 1);
    if (at < 0) {
      fail(kEbadf, 0);
      return NativeResult::integer64(~std::uint64_t{0});
    }
    return NativeResult::integer64(static_cast<std::uint64_t>(at));
  });
  // struct _stat64: dev, ino(16), mode(16), nlink(16), uid(16), gid(16),
  // rdev, size(64, at 24), atime, mtime, ctime (64-bit); 56 bytes.
  const auto writeStat = [&s](GuestAddr out, const struct stat& st, const std::string& name) {
    std::vector<std::uint8_t> record(56, 0);
    const auto put = [&record](std::size_t at, std::uint64_t value, int bytes) {
      for (int i = 0; i < bytes; ++i)
        record[at + static_cast<std::size_t>(i)] = static_cast<std::uint8_t>(value >> (8 * i));
    };
    put(0, 2, 4);  // drive C:
    put(6, crtMode(st, name), 2);
    put(8, 1, 2);
    put(16, 2, 4);
    put(24, static_cast<std::uint64_t>(st.st_size), 8);
    put(32, static_cast<std::uint64_t>(st.st_atim.tv_sec), 8);
    put(40, static_cast<std::uint64_t>(st.st_mtim.tv_sec), 8);
    put(48, static_cast<std::uint64_t>(st.st_ctim.tv_sec), 8);
    s.writeBytes(out, record);
  };
  api("_fstat64", 2, [&s, crt, writeStat, fail](NativeCall& c) {
    const auto it = crt->fds.find(c.signedArg(0));
    if (it == crt->fds.end()) return fail(kEbadf, 0xFFFFFFFF);
    struct stat st {};
    // A console descriptor reports a character device. writeStat is given a zeroed stat, so size
    // and times are 0, and then the mode at offset 6 is overwritten.
    if (it->second.fileId == 0) {
      writeStat(c.arg(1), st, "");
      s.machine.writeU16(c.arg(1) + 6, 0x2000 | 0x1B6);  // _S_IFCHR, read and write for all
      return NativeResult::integer(0);
    }
    // hostDescriptor supplies the host fd behind the file. pathOf supplies the name used to detect
    // executable extensions.
    if (::fstat(s.files.hostDescriptor(it->second.fileId), &st) != 0) return fail(crtErrno(errno), 0xFFFFFFFF);
    writeStat(c.arg(1), st, s.files.pathOf(it->second.fileId).value_or(""));
    return NativeResult::integer(0);
  });
  // Any failure to map the path or stat it is reported as ENOENT.
  api("_wstat64", 2, [&s, writeStat, fail](NativeCall& c) {
    const std::string path = utf8FromWide(s.readWide(c.arg(0)));
    const auto host = s.files.hostPath(path);
    struct stat st {};
    if (!host || ::stat(host->c_str(), &st) != 0) return fail(kEnoent, 0xFFFFFFFF);
    writeStat(c.arg(1), st, path);
    return NativeResult::integer(0);
  });
  // Creates the handle once per descriptor and returns that same handle on later calls. The
  // KernelObject refers to the descriptor's fileId.
  api("_get_osfhandle", 1, [&s, crt, fail](NativeCall& c) {
    const auto it = crt->fds.find(c.signedArg(0));
    if (it == crt->fds.end()) return fail(kEbadf, 0xFFFFFFFF);
    if (it->second.osHandle == 0) {
      auto object = std::make_shared<KernelObject>(KernelObject{KernelObject::Kind::File});
      object->fileId = it->second.fileId;
      // The descriptor owns the file; the handle only shares it.
      it->second.osHandle = s.addHandle(object);
    }
    return NativeResult::integer(it->second.osHandle);
  });
  api("_wchmod", 2, [&s, fail](NativeCall& c) {
    const auto host = s.files.hostPath(utf8FromWide(s.readWide(c.arg(0))));
    struct stat st {};
    if (!host || ::stat(host->c_str(), &st) != 0) return fail(kEnoent, 0xFFFFFFFF);
    // Only _S_IWRITE (0x80) is read. When set, it adds the owner write bit; when clear, it removes
    // write for owner, group and other. Read and execute bits are kept.
    const mode_t mode = (c.arg(1) & 0x80) != 0 ? (st.st_mode | S_IWUSR) : (st.st_mode & ~mode_t{0222});
    return ::chmod(host->c_str(), mode & 07777) == 0 ? NativeResult::integer(0) : fail(crtErrno(errno), 0xFFFFFFFF);
  });
  // New folders are created with mode 0755.
  api("_wmkdir", 1, [&s, fail](NativeCall& c) {
    const auto host = s.files.hostPath(utf8FromWide(s.readWide(c.arg(0))));
    if (!host) return fail(kEnoent, 0xFFFFFFFF);
    return ::mkdir(host->c_str(), 0755) == 0 ? NativeResult::integer(0) : fail(crtErrno(errno), 0xFFFFFFFF);
  });
  // Used by _wgetcwd and _wfullpath. A NULL buffer is allocated with max(size, length + 1) UTF-16
  // units and becomes the caller's to free. A given buffer that is too small fails with ERANGE:
  // "C:\a" needs 5 units, so a size of 4 fails.
  const auto returnWide = [&s, allocate, fail](GuestAddr buffer, std::uint32_t size, const std::u16string& text) {
    const std::uint32_t needed = static_cast<std::uint32_t>(text.size() + 1);
    if (buffer == 0) {
      buffer = allocate(2 * std::uint64_t{std::max(size, needed)}, 16);
      if (buffer == 0) return fail(kEnomem, 0);
    } else if (size < needed) {
      return fail(kErange, 0);
    }
    s.writeWide(buffer, text);
    return NativeResult::integer(buffer);
  };
  api("_wgetcwd", 2, [&s, returnWide](NativeCall& c) {
    return returnWide(c.arg(0), c.arg(1), wideFromUtf8(s.files.guestDirectory()));
  });
  // When the buffer is NULL, 260 units is used as the minimum size.
  api("_wfullpath", 3, [&s, returnWide, fail](NativeCall& c) {
    const std::optional<std::string> full = s.files.fullPath(utf8FromWide(s.readWide(c.arg(1))));
    if (!full) return fail(kEnoent, 0);
    return returnWide(c.arg(0), c.arg(0) == 0 ? 260 : c.arg(2), wideFromUtf8(*full));
  });
  // A NULL times pointer sets both access and modification times to now.
  api("_wutime", 2, [&s, fail](NativeCall& c) {
    const auto host = s.files.hostPath(utf8FromWide(s.readWide(c.arg(0))));
    if (!host) return fail(kEnoent, 0xFFFFFFFF);
    struct timespec times[2] = {{0, UTIME_NOW}, {0, UTIME_NOW}};
    if (c.arg(1) != 0) {  // struct _utimbuf with 32-bit times: access, modification
      // The 32-bit values are sign-extended to whole seconds, with nanoseconds set to 0.
      times[0] = {static_cast<std::int32_t>(s.machine.readU32(c.arg(1))), 0};
      times[1] = {static_cast<std::int32_t>(s.machine.readU32(c.arg(1) + 4)), 0};
    }
    return ::utimensat(AT_FDCWD, host->c_str(), times, 0) == 0 ? NativeResult::integer(0)
                                                               : fail(crtErrno(errno), 0xFFFFFFFF);
  });
  // struct _wfinddata32_t: attrib, create, access, write (32-bit times),
  // size (32-bit), name[260] (UTF-16); 540 bytes.
  const auto writeFindData = [&s](GuestAddr out, const std::filesystem::directory_entry& entry) {
    struct stat st {};
    ::stat(entry.path().c_str(), &st);
    const std::array<std::uint32_t, 5> head{
        S_ISDIR(st.st_mode) ? 0x10u : 0x20u, static_cast<std::uint32_t>(st.st_ctim.tv_sec),
        static_cast<std::uint32_t>(st.st_atim.tv_sec), static_cast<std::uint32_t>(st.st_mtim.tv_sec),
        static_cast<std::uint32_t>(st.st_size)};
    for (std::size_t i = 0; i < head.size(); ++i) s.writeU32(out + static_cast<GuestAddr>(4 * i), head[i]);
    std::u16string name = wideFromUtf8(entry.path().filename().string());
    if (name.size() > 259) name.resize(259);
    s.writeWide(out + 20, name);
  };
  // Splits the pattern at its last slash or backslash into a folder and a name pattern, then lists
  // the folder and keeps the names that match. The first entry is written at once; the rest wait
  // in a FindSearch under a new handle.
  api("_wfindfirst", 2, [&s, crt, writeFindData, fail](NativeCall& c) {
    const std::string pattern = utf8FromWide(s.readWide(c.arg(0)));
    const std::size_t cut = pattern.find_last_of("\\/");
    // The folder keeps its trailing separator, and "." is used when the pattern has none.
    const std::string folder = cut == std::string::npos ? "." : pattern.substr(0, cut + 1);
    const std::string names = cut == std::string::npos ? pattern : pattern.substr(cut + 1);
    const auto host = s.files.hostPath(folder);
    std::error_code error;
    if (!host || !std::filesystem::is_directory(*host, error)) return fail(kEnoent, 0xFFFFFFFF);
    FindSearch search;
    // std::filesystem::directory_iterator never yields "." or "..". An error while opening the
    // folder leaves the list empty, which gives ENOENT.
    for (const auto& entry : std::filesystem::directory_iterator(*host, error)) {
      if (matchesPattern(entry.path().filename().string(), names)) search.entries.push_back(entry);
    }
    // Entries are sorted by path, so results come back in a fixed order.
    std::sort(search.entries.begin(), search.entries.end());
    if (search.entries.empty()) return fail(kEnoent, 0xFFFFFFFF);
    writeFindData(c.arg(1), search.entries[0]);
    search.next = 1;
    // Handles start at 1 and only grow, so a closed handle number is not given out again.
    const std::int32_t handle = crt->nextSearch++;
    crt->searches[handle] = std::move(search);
    return NativeResult::integer(static_cast<std::uint32_t>(handle));
  });
  api("_wfindnext", 2, [crt, writeFindData, fail](NativeCall& c) {
    const auto it = crt->searches.find(c.signedArg(0));
    if (it == crt->searches.end()) return fail(kEinval, 0xFFFFFFFF);
    // Once every entry has been returned, each further call fails with ENOENT until _findclose.
    if (it->second.next >= it->second.entries.size()) return fail(kEnoent, 0xFFFFFFFF);
    writeFindData(c.arg(1), it->second.entries[it->second.next++]);
    return NativeResult::integer(0);
  });
  api("_findclose", 1, [crt, fail](NativeCall& c) {
    return crt->searches.erase(c.signedArg(0)) != 0 ? NativeResult::integer(0) : fail(kEinval, 0xFFFFFFFF);
  });

  // --- Streams -------------------------------------------------------------------
  const auto stream = [crt](GuestAddr file) -> CrtStream& {
    const auto it = crt->streams.find(file);
    if (it == crt->streams.end()) throw EmulationError("stdio call on a FILE the runtime never opened");
    return it->second;
  };
  // Allocates a zeroed 32-byte FILE, writes its descriptor and flag words, and registers it.
  // Returns 0 when allocation fails.
  const auto makeStream = [&s, crt](int fd) -> GuestAddr {
    const GuestAddr file = s.allocateZeroed(kFileRecordSize);
    if (file == 0) return 0;
    s.machine.writeU32(file + kFileDescriptorOffset, static_cast<std::uint32_t>(fd));
    s.machine.writeU32(file + kFileFlagOffset, 0x3);  // _IOREAD | _IOWRT, as the mode allows
    crt->streams[file] = CrtStream{fd};
    return file;
  };
  // fopen's mode: r, w, a, each with an optional '+', then 'b' or 't'.
  const auto modeFlags = [](const std::string& mode) -> std::optional<std::uint32_t> {
    if (mode.empty()) return std::nullopt;
    std::uint32_t flags = 0;
    switch (mode[0]) {
      case 'r':
        break;
      case 'w':
        flags = kOWronly | kOCreat | kOTrunc;
        break;
      case 'a':
        flags = kOWronly | kOCreat | kOAppend;
        break;
      default:
        return std::nullopt;
    }
    // Text mode is the default when neither 'b' nor 't' appears; if both appear, the last one
    // wins.
    bool text = true;
    // '+' swaps kOWronly for kORdwr, so "r+" becomes read-write with no create or truncate. The
    // other listed msvcrt letters are accepted and ignored, and any other character makes the mode
    // invalid.
    for (char ch : mode.substr(1)) {
      if (ch == '+')
        flags = (flags & ~kOWronly) | kORdwr;
      else if (ch == 'b')
        text = false;
      else if (ch == 't')
        text = true;
      else if (ch != ' ' && ch != 'c' && ch != 'n' && ch != 'S' && ch != 'R' && ch != 'T' && ch != 'D')
        return std::nullopt;
    }
    return text ? flags | kOText : flags;
  };
  // Shared by fopen and _wfopen. A bad mode gives EINVAL, and a failed open passes on the mapped
  // errno.
  const auto openStream = [openFd, makeStream, modeFlags, fail, closeFd](const std::string& path,
                                                                         const std::string& mode) {
    const std::optional<std::uint32_t> flags = modeFlags(mode);
    if (!flags) return fail(kEinval, 0);
    const auto [fd, error] = openFd(path, *flags);
    if (fd < 0) return fail(error, 0);
    const GuestAddr file = makeStream(fd);
    // If the FILE record cannot be allocated, the new descriptor is closed again so it does not
    // stay open without a stream.
    if (file == 0) {
      closeFd(fd);
      return fail(kEnomem, 0);
    }
    return NativeResult::integer(file);
  };
  api("fopen", 2,
      [&s, openStream](NativeCall& c) { return openStream(s.readString(c.arg(0)), s.readString(c.arg(1))); });
  api("_wfopen", 2, [&s, openStream](NativeCall& c) {
    return openStream(utf8FromWide(s.readWide(c.arg(0))), utf8FromWide(s.readWide(c.arg(1))));
  });
  // The mode argument is not read. The new FILE uses the existing descriptor, so fclose on it also
  // closes that descriptor.
  api("_fdopen", 2, [&s, crt, makeStream, fail](NativeCall& c) {
    if (crt->fds.count(c.signedArg(0)) == 0) return fail(kEbadf, 0);
    static_cast<void>(s);
    const GuestAddr file = makeStream(c.signedArg(0));
    return file != 0 ? NativeResult::integer(file) : fail(kEnomem, 0);
  });
  // Forgets the stream and closes its descriptor. The FILE record is freed unless it is one of
  // _iob's three. The return value reflects only whether the descriptor close succeeded.
  api("fclose", 1, [&s, crt, stream, closeFd, fail](NativeCall& c) {
    if (c.arg(0) == 0) return fail(kEinval, 0xFFFFFFFF);
    const int fd = stream(c.arg(0)).fd;
    crt->streams.erase(c.arg(0));
    const bool closed = closeFd(fd);
    if (c.arg(0) < s.iob || c.arg(0) >= s.iob + 3 * kFileRecordSize) s.process.heapFree(c.arg(0));
    return closed ? NativeResult::integer(0) : fail(kEbadf, 0xFFFFFFFF);
  });
  // Keeps reading until size × count bytes are gathered, a read comes back empty (end of file), or
  // a read fails.
  api("fread", 4, [&s, stream, readFd](NativeCall& c) {
    CrtStream& file = stream(c.arg(3));
    const std::uint64_t total = std::uint64_t{c.arg(1)} * c.arg(2);
    if (total == 0) return NativeResult::integer(0);
    if (total > 0x7FFFFFFF) throw EmulationError("fread of more than 2 GiB");
    // The whole destination is checked before any read.
    s.machine.requireWritable(c.arg(0), static_cast<std::uint32_t>(total));
    std::vector<std::uint8_t> bytes;
    while (bytes.size() < total) {
      const auto got = readFd(file.fd, static_cast<std::uint32_t>(total - bytes.size()));
      if (!got) {
        file.error = true;
        break;
      }
      if (got->empty()) {
        file.eof = true;
        break;
      }
      bytes.insert(bytes.end(), got->begin(), got->end());
    }
    s.writeBytes(c.arg(0), bytes);
    // Only whole items are counted: with size 4 and 10 bytes gathered, fread returns 2.
    return NativeResult::integer(static_cast<std::uint32_t>(bytes.size() / c.arg(1)));
  });
  // Writes everything in one call. Success returns count; any failure returns 0 and sets the
  // stream's error flag.
  api("fwrite", 4, [stream, readBytes, writeFd](NativeCall& c) {
    CrtStream& file = stream(c.arg(3));
    const std::uint64_t total = std::uint64_t{c.arg(1)} * c.arg(2);
    if (total == 0) return NativeResult::integer(0);
    if (total > 0x7FFFFFFF) throw EmulationError("fwrite of more than 2 GiB");
    if (writeFd(file.fd, readBytes(c.arg(0), static_cast<std::uint32_t>(total))) < 0) {
      file.error = true;
      return NativeResult::integer(0);
    }
    return NativeResult::integer(c.arg(2));
  });
  // fflush(NULL) succeeds at once. Otherwise the stream is only looked up, so an unknown FILE
  // still stops the emulation.
  api("fflush", 1, [stream](NativeCall& c) {
    if (c.arg(0) != 0) stream(c.arg(0));  // unbuffered: nothing waits
    return NativeResult::integer(0);
  });
  // Checks that the stream exists and accepts any buffering request without changing anything.
  api("setvbuf", 4, [stream](NativeCall& c) {
    stream(c.arg(0));
    return NativeResult::integer(0);
  });
  api("_fileno", 1,
      [stream](NativeCall& c) { return NativeResult::integer(static_cast<std::uint32_t>(stream(c.arg(0)).fd)); });
  // Writes the low byte and returns it as an unsigned value, or -1 on failure.
  api("fputc", 2, [stream, writeFd](NativeCall& c) {
    CrtStream& file = stream(c.arg(1));
    if (writeFd(file.fd, {static_cast<std::uint8_t>(c.arg(0))}) < 0) {
      file.error = true;
      return NativeResult::integer(0xFFFFFFFF);
    }
    return NativeResult::integer(c.arg(0) & 0xFF);
  });
  // Sends the text to the stream's descriptor and returns its length, or -1 after setting the
  // error flag. The printf family's results come from here.
  const auto writeText = [stream, writeFd](GuestAddr file, const std::string& text) {
    CrtStream& target = stream(file);
    if (writeFd(target.fd, std::vector<std::uint8_t>(text.begin(), text.end())) < 0) {
      target.error = true;
      return NativeResult::integer(0xFFFFFFFF);
    }
    return NativeResult::integer(static_cast<std::uint32_t>(text.size()));
  };
  // Turns writeText's length into 0 on success and keeps -1 on failure.
  api("fputs", 2, [&s, writeText](NativeCall& c) {
    const NativeResult result = writeText(c.arg(1), s.readString(c.arg(0)));
    return result.eax == 0xFFFFFFFF ? result : NativeResult::integer(0);
  });
  // Variadic: the format's arguments follow the fixed ones on the stack.
  api("printf", 1, [&s, writeText](NativeCall& c) {
    GuestPrintfArguments args(s, c.stackArgAddress(1));
    // printf writes to stdout, the second record in _iob.
    return writeText(s.iob + kFileRecordSize, formatPrintf(s.readString(c.arg(0)), args));
  });
  api("fprintf", 2, [&s, writeText](NativeCall& c) {
    GuestPrintfArguments args(s, c.stackArgAddress(2));
    return writeText(c.arg(0), formatPrintf(s.readString(c.arg(1)), args));
  });
  api("vfprintf", 3, [&s, writeText](NativeCall& c) {
    // vfprintf's va_list is read as a plain pointer to the first argument slot, so it is walked
    // the same way as the stack.
    GuestPrintfArguments args(s, c.arg(2));
    return writeText(c.arg(0), formatPrintf(s.readString(c.arg(1)), args));
  });
}

}  // namespace povcam::emu
