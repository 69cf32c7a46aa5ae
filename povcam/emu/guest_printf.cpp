/*
 * Formats a printf format the way msvcrt does, taking each argument from PrintfArguments as 32-bit
 * slots. formatPrintf() parses each directive by hand into flags, width, precision, a length
 * modifier and a conversion, pulls as many slots as the conversion needs, and rebuilds a plain
 * directive that the host snprintf formats through hostFormat(). 64-bit integers and doubles take
 * two slots, low half first, and strings are read from guest addresses through the arguments
 * object.
 */
#include "guest_printf.h"

#include <cstdio>
#include <cstring>
#include <vector>

namespace povcam::emu {

std::string utf8FromWide(std::u16string_view text);

namespace {

// Measures with a null buffer first, then formats into a buffer of exactly that length plus the
// terminator; a negative length means the host snprintf rejected the directive.
std::string hostFormat(const std::string& directive, auto value) {
  const int length = std::snprintf(nullptr, 0, directive.c_str(), value);
  if (length < 0) throw PrintfError("bad conversion " + directive);
  std::vector<char> out(static_cast<std::size_t>(length) + 1);
  std::snprintf(out.data(), out.size(), directive.c_str(), value);
  return std::string(out.data(), static_cast<std::size_t>(length));
}

}  // namespace

std::string formatPrintf(std::string_view format, PrintfArguments& args) {
  std::string out;
  for (std::size_t i = 0; i < format.size(); ++i) {
    if (format[i] != '%') {
      out.push_back(format[i]);
      continue;
    }
    std::string flags;
    std::size_t j = i + 1;
    while (j < format.size() && std::strchr("-+ #0", format[j]) != nullptr) flags.push_back(format[j++]);
    std::string width;
    if (j < format.size() && format[j] == '*') {
      // A `*` width takes a slot as signed; a negative one such as -5 becomes "-5" in the
      // directive, which the host reads as the '-' flag and width 5.
      width = std::to_string(static_cast<std::int32_t>(args.nextSlot()));
      ++j;
    } else {
      while (j < format.size() && format[j] >= '0' && format[j] <= '9') width.push_back(format[j++]);
    }
    std::string precision;
    bool hasPrecision = false;
    if (j < format.size() && format[j] == '.') {
      hasPrecision = true;
      ++j;
      if (j < format.size() && format[j] == '*') {
        const auto p = static_cast<std::int32_t>(args.nextSlot());
        if (p >= 0) {
          precision = std::to_string(p);
        } else {
          hasPrecision = false;  // a negative precision counts as none
        }
        ++j;
      } else {
        while (j < format.size() && format[j] >= '0' && format[j] <= '9') precision.push_back(format[j++]);
      }
    }
    // Length: h, hh, l, ll, L, I32, I64, I (pointer-sized), w.
    int size = 32;
    bool wide = false;
    bool shortInt = false;
    bool charInt = false;
    if (format.substr(j, 3) == "I64") {
      size = 64;
      j += 3;
    } else if (format.substr(j, 3) == "I32") {
      j += 3;
    } else if (format.substr(j, 2) == "ll") {
      size = 64;
      j += 2;
    } else if (format.substr(j, 2) == "hh") {
      charInt = true;
      j += 2;
    } else if (j < format.size() && (format[j] == 'l' || format[j] == 'w')) {
      wide = true;
      ++j;
    } else if (j < format.size() && format[j] == 'h') {
      shortInt = true;
      ++j;
    } else if (j < format.size() && (format[j] == 'L' || format[j] == 'I')) {
      ++j;
    }
    // A format such as "%5" or "%-" ends before any conversion letter.
    if (j >= format.size()) throw PrintfError("format ends inside a conversion");
    const char conversion = format[j];
    // The outer loop resumes after the conversion letter.
    i = j;
    // The length modifier is dropped here; each case adds the host modifier that matches the C++
    // type it passes.
    std::string directive = "%" + flags + width + (hasPrecision ? "." + precision : "");
    switch (conversion) {
      case '%':
        out.push_back('%');
        break;
      case 'd':
      case 'i':
        // Two slots, low word first: low 0xFFFFFFFF and high 0xFFFFFFFF combine to -1.
        if (size == 64) {
          const std::uint64_t low = args.nextSlot();
          const std::uint64_t high = args.nextSlot();
          out += hostFormat(directive + "lld", static_cast<long long>((high << 32) | low));
        } else {
          auto value = static_cast<std::int32_t>(args.nextSlot());
          // %hd and %hhd keep only the low 16 or 8 bits and sign-extend them, so a slot of
          // 0x0000FFFF prints as -1 with "%hd".
          if (shortInt) value = static_cast<std::int16_t>(value);
          if (charInt) value = static_cast<std::int8_t>(value);
          out += hostFormat(directive + "d", value);
        }
        break;
      case 'u':
      case 'x':
      case 'X':
      case 'o':
        if (size == 64) {
          const std::uint64_t low = args.nextSlot();
          const std::uint64_t high = args.nextSlot();
          out += hostFormat(directive + "ll" + conversion, static_cast<unsigned long long>((high << 32) | low));
        } else {
          std::uint32_t value = args.nextSlot();
          // The unsigned forms mask instead, so 0x0001FFFF prints as 65535 with "%hu".
          if (shortInt) value &= 0xFFFF;
          if (charInt) value &= 0xFF;
          out += hostFormat(directive + conversion, value);
        }
        break;
      case 'p': {
        // msvcrt prints pointers as eight upper-case hex digits.
        const std::string digits = hostFormat("%08X", args.nextSlot());
        // Only flags and width apply to the eight digits; a precision is ignored.
        out += hostFormat("%" + flags + width + "s", digits.c_str());
        break;
      }
      case 'c':
      case 'C': {
        const std::uint32_t value = args.nextSlot();
        if (wide || conversion == 'C') {
          // One UTF-16 unit converted to UTF-8, so a lone surrogate stands on its own.
          out += utf8FromWide(std::u16string(1, static_cast<char16_t>(value)));
        } else {
          // The narrow character is passed as an int, the type %c expects after promotion.
          out += hostFormat(directive + "c", static_cast<int>(static_cast<unsigned char>(value)));
        }
        break;
      }
      case 's':
      case 'S': {
        const std::uint32_t address = args.nextSlot();
        std::string text;
        // A null address prints "(null)" rather than reading guest memory.
        if (address == 0) {
          text = "(null)";
        } else if (wide || conversion == 'S') {
          text = utf8FromWide(args.wideString(address));
        } else {
          text = args.narrowString(address);
        }
        // Width and precision apply to the UTF-8 bytes, so a precision may cut a multi-byte
        // character.
        out += hostFormat(directive + "s", text.c_str());
        break;
      }
      case 'f':
      case 'F':
      case 'e':
      case 'E':
      case 'g':
      case 'G':
      case 'a':
      case 'A': {
        // Variadic floats arrive as doubles in two slots; the bits are rebuilt and reinterpreted
        // with memcpy.
        const std::uint64_t low = args.nextSlot();
        const std::uint64_t high = args.nextSlot();
        const std::uint64_t bits = (high << 32) | low;
        double value;
        std::memcpy(&value, &bits, sizeof value);
        out += hostFormat(directive + conversion, value);
        break;
      }
      case 'n':
        // %n is refused outright, never written through.
        throw PrintfError("%n in a format");
      default:
        throw PrintfError(std::string("unknown conversion %") + conversion);
    }
  }
  return out;
}

}  // namespace povcam::emu
