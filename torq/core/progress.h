// How long operations (an installation, a package installation, the
// catalogue reload, an archive rebuild) tell their caller what happens
// while it happens: each log line as it is written and each step reached.
// A window shows them live; the operation's result still carries the whole
// log. Everything is called on the operation's own thread, before the
// operation goes on.
#pragma once

#include <cstdint>
#include <functional>
#include <string>
#include <string_view>
#include <vector>

namespace torq {

// Receives log lines one at a time, as they are written.
using LogSink = std::function<void(const std::string& line)>;

// A LogSink that appends to a vector.
inline LogSink log_to(std::vector<std::string>& lines) {
  return [&lines](const std::string& line) { lines.push_back(line); };
}

// A step an operation has just reached: `done` of `total` units (steps,
// entries or bytes, as the operation says) are behind it.
struct ProgressStep {
  // Who reports: "install", "package", "reload" or "archive". An operation
  // passes the steps of the operations it runs on with their own name.
  std::string_view operation;
  std::string_view step;
  std::uint64_t done = 0;
  std::uint64_t total = 0;
};

// Both parts are optional; an empty sink receives nothing.
struct ProgressSink {
  LogSink on_line;
  std::function<void(const ProgressStep&)> on_step;

  void line(const std::string& text) const {
    if (on_line) on_line(text);
  }
  void step(std::string_view operation, std::string_view name, std::uint64_t done, std::uint64_t total) const {
    if (on_step) on_step(ProgressStep{operation, name, done, total});
  }
};

}  // namespace torq
