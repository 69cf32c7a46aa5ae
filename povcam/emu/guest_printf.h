#pragma once
// printf formatting as msvcrt does it, with the arguments taken from a
// source of 32-bit stack slots (the guest's variadic arguments). "%n" is
// refused, as msvcrt refuses it by default.

#include <cstdint>
#include <functional>
#include <stdexcept>
#include <string>
#include <string_view>

namespace povcam::emu {

class PrintfArguments {
 public:
  virtual ~PrintfArguments() = default;
  virtual std::uint32_t nextSlot() = 0;  // the next 32-bit argument slot
  virtual std::string narrowString(std::uint32_t address) = 0;
  virtual std::u16string wideString(std::uint32_t address) = 0;
};

class PrintfError : public std::runtime_error {
 public:
  using std::runtime_error::runtime_error;
};

// Formats `format` (narrow); wide strings (%S, %ls) are converted to UTF-8.
std::string formatPrintf(std::string_view format, PrintfArguments& args);

}  // namespace povcam::emu
