// A wrong command line: the commands print its message with their usage and
// exit with status 2.
#pragma once

#include <stdexcept>

namespace basics {

class UsageError : public std::runtime_error {
 public:
  using std::runtime_error::runtime_error;
};

}  // namespace basics
