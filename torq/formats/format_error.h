// The error of the format readers: the bytes are not the format, or fewer
// than asked for. what() names the file (when the reader knows it) and the
// place in it.
#pragma once

#include "torq/core/error.h"

namespace torq {

class FormatError : public Error {
 public:
  using Error::Error;
};

}  // namespace torq
