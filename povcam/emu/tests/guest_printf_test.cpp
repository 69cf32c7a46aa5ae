/*
 * Tests formatPrintf, which expands an msvcrt-style format against a PrintfArguments source. Each
 * conversion pulls 32-bit stack slots through nextSlot and resolves %s and %S addresses through
 * narrowString and wideString. Slots scripts that source with a slot vector and two string maps,
 * so each case checks both the text and that exactly its slots were consumed.
 */
#include "../guest_printf.h"

#include <gtest/gtest.h>

#include <cstring>
#include <map>
#include <vector>

namespace povcam::emu {
namespace {

class Slots final : public PrintfArguments {
 public:
  std::vector<std::uint32_t> slots;
  std::map<std::uint32_t, std::string> narrow;
  std::map<std::uint32_t, std::u16string> wide;
  std::size_t next = 0;

  // The at calls throw on reading past the scripted slots or on an unknown address, so any
  // over-read fails the case.
  std::uint32_t nextSlot() override { return slots.at(next++); }
  std::string narrowString(std::uint32_t address) override { return narrow.at(address); }
  std::u16string wideString(std::uint32_t address) override { return wide.at(address); }
};

// A double takes two slots, low 32 bits first, as it lies on a 32-bit stack.
std::vector<std::uint32_t> doubleSlots(double value) {
  std::uint64_t bits;
  std::memcpy(&bits, &value, sizeof bits);
  return {static_cast<std::uint32_t>(bits), static_cast<std::uint32_t>(bits >> 32)};
}

TEST(GuestPrintf, ConversionsReadTheirSlotsAsMsvcrtDoes) {
  struct Case {
    const char* format;
    std::vector<std::uint32_t> slots;
    const char* expected;
  };
  const std::vector<std::uint32_t> pi = doubleSlots(3.14159);
  // 64-bit conversions read two slots, low word first: {0xFFFFFFFF, 0x7FFFFFFF} is
  // 0x7FFFFFFFFFFFFFFF and {0, 1} is 0x100000000. %hd keeps the low 16 bits of 0x12345, which is
  // 0x2345 = 9029. A * width or precision takes its own slot before the value.
  const Case cases[] = {
      {"%d|%i", {static_cast<std::uint32_t>(-5), 7}, "-5|7"},
      {"%5.2f|", pi, " 3.14|"},
      {"%e", doubleSlots(1500.0), "1.500000e+03"},
      {"%g", doubleSlots(0.0001), "0.0001"},
      {"%-4d|%04d", {7, 42}, "7   |0042"},
      {"%x %X %o %#x", {255, 255, 8, 16}, "ff FF 10 0x10"},
      {"%p", {0xABCD}, "0000ABCD"},
      {"%u", {0xFFFFFFFF}, "4294967295"},
      {"%I64d %lld", {0xFFFFFFFF, 0x7FFFFFFF, 5, 0}, "9223372036854775807 5"},
      {"%I64u", {0, 1}, "4294967296"},
      {"%hd %hhu", {0x12345, 0x1FF}, "9029 255"},
      {"%c%c", {'o', 'k'}, "ok"},
      {"%%d", {}, "%d"},
      {"%*d|%-*d|", {4, 1, 3, 2}, "   1|2  |"},
      {"%.*f", {1, pi[0], pi[1]}, "3.1"},
      {"%s|%5s|%.2s", {0x100, 0x100, 0x100}, "abc|  abc|ab"},
      {"%s", {0}, "(null)"},
      {"%S|%ls|%ws", {0x200, 0x200, 0x200}, "wé|wé|wé"},
      {"plain", {}, "plain"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.format);
    Slots args;
    args.slots = c.slots;
    args.narrow[0x100] = "abc";
    args.wide[0x200] = u"wé";
    EXPECT_EQ(formatPrintf(c.format, args), c.expected);
    EXPECT_EQ(args.next, c.slots.size());  // every slot consumed, none more
  }
}

TEST(GuestPrintf, RefusesWhatMsvcrtRefuses) {
  // Each is refused with PrintfError: %n, a lone trailing %, an unknown conversion letter, and a
  // width with no conversion after it.
  for (const char* format : {"%n", "%d%", "%y", "%5"}) {
    SCOPED_TRACE(format);
    Slots args;
    args.slots = {1, 2};
    EXPECT_THROW(formatPrintf(format, args), PrintfError);
  }
}

}  // namespace
}  // namespace povcam::emu
