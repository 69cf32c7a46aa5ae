// The local calendar time of a moment, with each platform's thread-safe
// call.
#pragma once

#include <ctime>

namespace torq {

inline std::tm local_time(std::time_t t) {
  std::tm local{};
#ifdef _WIN32
  localtime_s(&local, &t);
#else
  localtime_r(&t, &local);
#endif
  return local;
}

}  // namespace torq
