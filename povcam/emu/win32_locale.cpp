// Win32 stubs: text conversion between code pages and UTF-16, the C locale.

#include <algorithm>
#include <array>
#include <cstring>
#include <ctime>

#include "win32_stub_shared.h"

namespace povcam::emu {

namespace {

// Windows-1252 for the bytes 0x80-0x9F (the ANSI code page of a western
// Windows); the other bytes are their own code points. Unassigned bytes map
// to themselves, as MultiByteToWideChar does.
constexpr std::array<char16_t, 32> kCp1252High{0x20AC, 0x0081, 0x201A, 0x0192, 0x201E, 0x2026, 0x2020, 0x2021,
                                               0x02C6, 0x2030, 0x0160, 0x2039, 0x0152, 0x008D, 0x017D, 0x008F,
                                               0x0090, 0x2018, 0x2019, 0x201C, 0x201D, 0x2022, 0x2013, 0x2014,
                                               0x02DC, 0x2122, 0x0161, 0x203A, 0x0153, 0x009D, 0x017E, 0x0178};

// UTF-8 is recognised by code page 65001 alone; any value that neither this nor isAnsi accepts is
// rejected by both conversion stubs.
bool isUtf8(std::uint32_t codePage) { return codePage == 65001; }

// All four accepted values share the single Windows-1252 table above, so no other single-byte code
// page is ever converted.
bool isAnsi(std::uint32_t codePage) { return codePage == 0 || codePage == 1 || codePage == 3 || codePage == 1252; }

void registerKernel32Locale(Win32State& s) {
  const auto api = kernel32Stub(s);
  const auto fail = kernel32Failure(s);

  // --- Text conversion ----------------------------------------------------
  api("IsDBCSLeadByteEx", 2, [](NativeCall&) { return NativeResult::integer(0); });
  // Arguments are code page, flags, source, source length in bytes, output, and output room in
  // UTF-16 units.
  api("MultiByteToWideChar", 6, [&s, fail](NativeCall& c) {
    const std::uint32_t codePage = c.arg(0);
    const std::uint32_t flags = c.arg(1);
    const std::int32_t length = c.signedArg(3);
    // A null source, a zero length, a length below -1 and a negative room are all rejected before
    // any guest memory is read.
    if (c.arg(2) == 0 || length == 0 || length < -1 || c.signedArg(5) < 0) return fail(error::InvalidParameter);
    if (!isUtf8(codePage) && !isAnsi(codePage)) return fail(error::InvalidParameter);
    // For UTF-8, the only flag bit allowed is 8; the ANSI path never looks at the flags.
    if (isUtf8(codePage) && (flags & ~8u) != 0) return fail(error::InvalidFlags);
    std::string bytes;
    // A length of -1 means nul-terminated, and the terminator is converted and counted too, so
    // "abc" yields 4 units.
    if (length == -1) {
      bytes = s.readString(c.arg(2));
      bytes.push_back('\0');
    } else {
      // An explicit length copies exactly that many bytes, embedded zeros included, and the guest
      // pages are checked.
      bytes.resize(static_cast<std::size_t>(length));
      s.machine.readChecked(c.arg(2),
                            std::span<std::uint8_t>(reinterpret_cast<std::uint8_t*>(bytes.data()), bytes.size()));
    }
    std::u16string wide;
    if (isUtf8(codePage)) {
      wide = wideFromUtf8(bytes);
      // The error is judged on the output: a U+FFFD produced by conversion fails only if the input
      // holds no encoded U+FFFD (EF BF BD) of its own.
      if ((flags & 8u) != 0 && wide.find(u'\xFFFD') != std::u16string::npos &&
          bytes.find("\xEF\xBF\xBD") == std::string::npos) {
        return fail(error::NoUnicodeTranslation);  // MB_ERR_INVALID_CHARS
      }
    } else {
      // Each byte becomes one unit. For example, 0x80 is index 0 and gives U+20AC, while 0xE9
      // stays U+00E9.
      for (unsigned char b : bytes) wide.push_back(b >= 0x80 && b < 0xA0 ? kCp1252High[b - 0x80] : b);
    }
    const std::uint32_t room = c.arg(5);
    // A room of zero is a size query: it returns the unit count and writes nothing.
    if (room == 0) return NativeResult::integer(static_cast<std::uint32_t>(wide.size()));
    // If the buffer is too small, the call fails before anything is written.
    if (room < wide.size()) return fail(error::InsufficientBuffer);
    std::vector<std::uint8_t> out;
    // Units are stored little-endian, low byte first, so 2 × units bytes reach the guest.
    for (char16_t ch : wide) {
      out.push_back(static_cast<std::uint8_t>(ch));
      out.push_back(static_cast<std::uint8_t>(ch >> 8));
    }
    s.writeBytes(c.arg(4), out);
    return NativeResult::integer(static_cast<std::uint32_t>(wide.size()));
  });
  // Arguments are code page, flags, source, source length in UTF-16 units, output, room in bytes,
  // default-char pointer and used-default pointer.
  api("WideCharToMultiByte", 8, [&s, fail](NativeCall& c) {
    const std::uint32_t codePage = c.arg(0);
    const std::int32_t length = c.signedArg(3);
    if (c.arg(2) == 0 || length == 0 || length < -1 || c.signedArg(5) < 0) return fail(error::InvalidParameter);
    if (!isUtf8(codePage) && !isAnsi(codePage)) return fail(error::InvalidParameter);
    // For UTF-8, both the default-char pointer and the used-default pointer must be null.
    if (isUtf8(codePage) && (c.arg(6) != 0 || c.arg(7) != 0)) return fail(error::InvalidParameter);
    std::u16string wide;
    if (length == -1) {
      wide = s.readWide(c.arg(2));
      wide.push_back(u'\0');
    } else {
      for (std::int32_t i = 0; i < length; ++i) {
        // An explicit length reads that many units at a 2-byte stride; embedded zeros are kept.
        wide.push_back(static_cast<char16_t>(s.machine.readU16(c.arg(2) + 2 * static_cast<GuestAddr>(i))));
      }
    }
    std::string bytes;
    bool usedDefault = false;
    if (isUtf8(codePage)) {
      bytes = utf8FromWide(wide);
    } else {
      // The replacement byte is the first byte at the default-char pointer, or '?' when that
      // pointer is null.
      const char fallback = c.arg(6) != 0 ? static_cast<char>(s.machine.readU8(c.arg(6))) : '?';
      for (char16_t ch : wide) {
        // Units 0x80-0x9F fall through to the table search, so U+0081 is found at index 1 and maps
        // back to byte 0x81.
        if (ch < 0x80 || (ch >= 0xA0 && ch < 0x100)) {
          bytes.push_back(static_cast<char>(ch));
          continue;
        }
        // The position in the table gives the byte. For example, U+2122 sits at index 25, giving
        // 0x80 + 25 = 0x99.
        const auto* at = std::find(kCp1252High.begin(), kCp1252High.end(), ch);
        if (at != kCp1252High.end()) {
          bytes.push_back(static_cast<char>(0x80 + (at - kCp1252High.begin())));
        } else {
          // Any other unit, such as U+4E2D or a lone surrogate half, becomes one replacement byte.
          bytes.push_back(fallback);
          usedDefault = true;
        }
      }
      // This flag is written even on a size query, because it comes before the room checks.
      if (c.arg(7) != 0) s.writeU32(c.arg(7), usedDefault ? 1 : 0);
    }
    const std::uint32_t room = c.arg(5);
    // A room of zero returns the byte count without writing anything.
    if (room == 0) return NativeResult::integer(static_cast<std::uint32_t>(bytes.size()));
    if (room < bytes.size()) return fail(error::InsufficientBuffer);
    s.writeBytes(c.arg(4),
                 std::span<const std::uint8_t>(reinterpret_cast<const std::uint8_t*>(bytes.data()), bytes.size()));
    return NativeResult::integer(static_cast<std::uint32_t>(bytes.size()));
  });
  // Argument 2 is the message id, argument 4 the buffer (or where the block address goes), and
  // argument 5 the size; the source, language and inserts are never read.
  api("FormatMessageA", 7, [&s, fail](NativeCall& c) {
    const std::uint32_t flags = c.arg(0);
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
    // The returned count includes the CRLF but not the terminator. For example, id 5 gives 17 + 2
    // = 19.
    const std::string text = std::string(it->second) + "\r\n";
    GuestAddr out = c.arg(4);
    // The block holds at least the text plus its terminator, or argument 5 if that is larger. Its
    // address is stored where argument 4 points, and the text goes into the block.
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
}

void registerMsvcrtLocale(Win32State& s) {
  const std::shared_ptr<CrtState> crt = s.crt;
  const auto api = msvcrtStub(s);

  // --- The C locale ----------------------------------------------------------
  api("setlocale", 2, [&s, crt](NativeCall& c) {
    // A null name is a query and returns the stored name's address. The category argument is never
    // read.
    if (c.arg(1) == 0) return NativeResult::integer(crt->localeName);
    const std::string name = s.readString(c.arg(1));
    // Only "" and "C" succeed, and both return the same name; any other name returns null, so the
    // locale never changes.
    return NativeResult::integer(name.empty() || name == "C" ? crt->localeName : 0);
  });
  // Every call returns the same guest address, which is kept in CrtState.
  api("localeconv", 0, [crt](NativeCall&) { return NativeResult::integer(crt->localeConv); });
  api("towlower", 1, [](NativeCall& c) {
    // Only the low 16 bits count, and only ASCII letters change: 'A' (0x41) becomes 0x61, while
    // U+00C0 is returned as is.
    const std::uint32_t ch = c.arg(0) & 0xFFFF;
    return NativeResult::integer(ch >= 'A' && ch <= 'Z' ? ch + 32 : ch);
  });
  api("towupper", 1, [](NativeCall& c) {
    const std::uint32_t ch = c.arg(0) & 0xFFFF;
    return NativeResult::integer(ch >= 'a' && ch <= 'z' ? ch - 32 : ch);
  });
  // Builds a class mask for the character and returns it ANDed with the requested mask, so a
  // result of zero means "not of that class".
  api("iswctype", 2, [](NativeCall& c) {
    const std::uint32_t ch = c.arg(0) & 0xFFFF;
    std::uint32_t type = 0;
    // ASCII is classified with the host's <cctype> functions. Bit 0x100 is added to both upper and
    // lower case letters.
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
  // Nine 32-bit fields are read in struct tm order at a 4-byte stride. The whole 36 bytes are
  // checked first, so a bad pointer fails before any field is read.
  const auto readTm = [&s](GuestAddr address) {
    std::tm tm{};
    int* fields[9] = {&tm.tm_sec,  &tm.tm_min,  &tm.tm_hour, &tm.tm_mday, &tm.tm_mon,
                      &tm.tm_year, &tm.tm_wday, &tm.tm_yday, &tm.tm_isdst};
    s.machine.requireReadable(address, 36);
    for (int i = 0; i < 9; ++i)
      *fields[i] = static_cast<std::int32_t>(s.machine.readU32(address + 4 * static_cast<GuestAddr>(i)));
    return tm;
  };
  const auto formatTime = [](const std::string& format, const std::tm& tm) {
    // The host strftime returns 0 when its output does not fit, which gives an empty string here.
    std::vector<char> out(format.size() * 8 + 256);
    const std::size_t length = std::strftime(out.data(), out.size(), format.c_str(), &tm);
    return std::string(out.data(), length);
  };
  // Arguments are destination, maximum size, format and tm pointer; the host strftime does the
  // formatting.
  api("strftime", 4, [&s, readTm, formatTime](NativeCall& c) {
    const std::string text = formatTime(s.readString(c.arg(2)), readTm(c.arg(3)));
    // The result plus its terminator must fit: a 10-character result needs a maximum of at least
    // 11. Otherwise 0 is returned and nothing is written.
    if (text.size() + 1 > c.arg(1)) return NativeResult::integer(0);
    s.writeString(c.arg(0), text);
    return NativeResult::integer(static_cast<std::uint32_t>(text.size()));
  });
  api("wcsftime", 4, [&s, readTm, formatTime](NativeCall& c) {
    // The format goes through UTF-8 and the same narrow formatter, and the result is converted
    // back, so the limit is counted in UTF-16 units.
    const std::u16string text = wideFromUtf8(formatTime(utf8FromWide(s.readWide(c.arg(2))), readTm(c.arg(3))));
    if (text.size() + 1 > c.arg(1)) return NativeResult::integer(0);
    s.writeWide(c.arg(0), text);
    return NativeResult::integer(static_cast<std::uint32_t>(text.size()));
  });
}

}  // namespace

void registerLocale(Win32State& s) {
  registerKernel32Locale(s);
  registerMsvcrtLocale(s);
}

}  // namespace povcam::emu
