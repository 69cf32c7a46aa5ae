// The result of an operation that logs and goes on (an installation, a
// package installation, a recovery after a crash): what became of it, the
// text to show the user, and the whole log. Such operations never throw
// past their entry point; their failures are in the result.
#pragma once

#include <string>
#include <vector>

namespace torq {

template <typename StatusEnum, StatusEnum kInitial = StatusEnum{}>
struct FlowResult {
  using Status = StatusEnum;
  Status status = kInitial;
  // The first failure or the text shown last ("" when there is none).
  std::string message;
  // Every log line, in order.
  std::vector<std::string> log;
};

}  // namespace torq
