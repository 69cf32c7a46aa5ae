#pragma once

#include <string>

#include "torq/core/error.h"

namespace torq {

// The error of the package engines: a package that cannot be used (not a
// car or weapon package, a damaged record stream, a stream that does not
// inflate: ZlibError), a text record too long to write, or a name that
// cannot be a file name (UnsafeNameError).
class PackageError : public Error {
 public:
  enum class Kind { NotCarOrWeapon, Damaged, TextTooLong, TooLarge, Compression, UnsafeName };
  PackageError(Kind kind, const std::string& message) : Error(message), kind_(kind) {}
  Kind kind() const { return kind_; }

 private:
  Kind kind_;
};

}  // namespace torq
