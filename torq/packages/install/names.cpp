/*
 * Screens a name byte by byte for path separators, ":" and control characters, then for "..", and
 * turns the first reason found into an UnsafeNameError.
 */
#include "torq/packages/install/names.h"

#include "torq/core/text.h"

namespace torq::install {

std::string unsafe_name_reason(std::string_view name) {
  for (char c : name) {
    // The unsigned cast keeps bytes above 127 from reading as negative, so they pass while 0–31
    // and 127 are refused.
    const auto u = static_cast<unsigned char>(c);
    if (c == '/' || c == '\\') return "it holds a path separator";
    if (c == ':') return "it holds a drive or stream separator \":\"";
    if (u < 32 || u == 127) return "it holds a control character";
  }
  if (name.find("..") != std::string_view::npos) return "it holds \"..\"";
  return {};
}

void require_safe_name(std::string_view name, std::string_view what) {
  const std::string reason = unsafe_name_reason(name);
  if (reason.empty()) return;
  throw UnsafeNameError(std::string(what) + " \"" + escape_bytes(name) + "\" cannot be used as a file name: " + reason);
}

}  // namespace torq::install
