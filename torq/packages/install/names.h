// Names that become part of a file name (model and texture dictionary
// names from a package's IDE line, or from the game's own lists). Such a
// name must never lead a path out of the folder it is meant for.
#pragma once

#include <string>
#include <string_view>

#include "torq/packages/package_error.h"

namespace torq::install {

class UnsafeNameError : public PackageError {
 public:
  explicit UnsafeNameError(const std::string& message) : PackageError(Kind::UnsafeName, message) {}
};

// Why `name` cannot be used as part of a file name ("" when it can): a path
// separator ("/" or "\"), "..", a drive letter's ":" or a control
// character. The empty name is allowed.
std::string unsafe_name_reason(std::string_view name);

// Throws UnsafeNameError "<what> "<name>" cannot be used as a file name:
// <reason>" when the name is unsafe.
void require_safe_name(std::string_view name, std::string_view what);

}  // namespace torq::install
